// The failures the generic layer reports, one row each, grouped by the step that
// reports them: the processor base's sector transfers and partition information, the
// engine entry that runs an operation, and the copies the kernel makes. The texts are
// the ones the disk engine shows.
#pragma once

#include "resizer/generic/error_table.h"

namespace resizer::generic_failures {

// ---- Processor base: sector size, transfers, partition information ----------------
RESIZER_ERROR_ROW(kSizeMismatch, ErrInternal, "Internal error: sector size does not match in generic/fs");
RESIZER_ERROR_ROW(kNoSectorSize, ErrInternal, "Internal error: sector size not specified in generic/fs");
RESIZER_ERROR_ROW(kReadOutside, ErrInternal, "Internal error: attempt to read outside partition in generic/fs");
RESIZER_ERROR_ROW(kWriteOutside, ErrInternal, "Internal error: attempt to write outside partition in generic/fs");
RESIZER_ERROR_ROW(kUnalignedRead, ErrInternal, "Internal error: unaligned read in generic/fs");
RESIZER_ERROR_ROW(kUnalignedWrite, ErrInternal, "Internal error: unaligned write in generic/fs");
RESIZER_ERROR_ROW(kNoDrive, ErrInternal, "Internal error: transfer without a drive in generic/fs");
RESIZER_ERROR_ROW(kInvalidInfo, ErrInternal, "Internal error: invalid partition information in generic/fs");
RESIZER_ERROR_ROW(kForceBlockSize, ErrInternal,
                  "Internal error: block size can be forced for FS NONE only in generic/fs");
RESIZER_ERROR_ROW(kNoVellox, ErrInternal,
                  "Internal error: Vellox is not supported for this filesystem in generic/fs");
RESIZER_ERROR_ROW(kPlaceTooLarge, ErrInternal,
                  "Internal error: partition beyond the last addressable sector in generic/fs");

// ---- Engine entry: drives, backup, snapshot ------------------------------------------
RESIZER_ERROR_ROW(kNoSourceDrive, ErrInternal, "Internal error: source drive not specified in generic/iface");
RESIZER_ERROR_ROW(kNoDestinationDrive, ErrInternal,
                  "Internal error: destination drive not specified in generic/iface");
RESIZER_ERROR_ROW(kUncheckedBackup, ErrInternal,
                  "Internal error: unable to backup unchecked filesystem in generic/iface");
RESIZER_ERROR_ROW(kUnexpectedResize, ErrInternal,
                  "Internal error: unexpected ResizeRequired exception in generic/iface");
RESIZER_ERROR_ROW(kBitmapSize, ErrInternal, "Internal error: invalid bitmap size in generic/iface");
RESIZER_ERROR_ROW(kNoSnapshotDrive, ErrInternal, "Internal error: snapshot drive not specified in generic/iface");

// ---- Kernel copies --------------------------------------------------------------------
RESIZER_ERROR_ROW(kCopyOutside, ErrInternal,
                  "Internal error: attempt to copy outside partition in generic/kcopies");

} // namespace resizer::generic_failures
