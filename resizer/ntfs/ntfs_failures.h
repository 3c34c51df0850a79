// The failures the NTFS processor reports, one row each, grouped by the step that
// reports them. The texts are the ones the disk engine shows and the tests compare.
#pragma once

#include "resizer/generic/error_table.h"

namespace resizer::ntfs_failures {

// ---- Check: boot sector, backup boot sectors and $MFTMirr ---------------------------
RESIZER_ERROR_ROW(kBackupNotUsed, ErrInternal,
                  "Internal error: backup boot sector is not marked as used in ntfs/fs_ntfs");
// An ErrInternal row has a text that starts with "Internal error:" and ends with a source name
// such as ntfs/fs_ntfs2. That ending is part of the compared text, so changing it changes the
// message.
RESIZER_ERROR_ROW(kSectorSize, ErrInternal, "Internal error: invalid sector size in ntfs/fs_ntfs");
RESIZER_ERROR_ROW(kInvalidInfo, ErrInternal, "Internal error: invalid partition information in ntfs/fs_ntfs");
// What ntfsfix calls damaged and a relocation would carry over, or fall back on: a
// volume that says so is refused before anything is written. Not codes 1 to 6, which
// the disk engine takes for a place without a file system.
RESIZER_ERROR_ROW(kBackupBootSector, ErrResizeImpossible,
                  "Backup boot sector damaged: the backup boot sector in the volume's last sector is not a copy "
                  "of its boot sector");
// The text opens exactly as kBackupBootSector's does; only the words after the colon tell the last
// sector from the middle cluster. The code is ErrResizeImpossible for both, so a caller that looks
// at the code alone cannot tell which copy differs.
RESIZER_ERROR_ROW(kMiddleBootSector, ErrResizeImpossible,
                  "Backup boot sector damaged: the backup boot sector in the volume's middle cluster is not a "
                  "copy of its boot sector");
// $MFTMirr repeats the first records of $MFT so that they can be found when $MFT itself cannot be
// read. This row has a code of its own, unlike the boot sector rows above, which share
// ErrResizeImpossible.
RESIZER_ERROR_ROW(kMirrorDiffers, ErrFileRecordCorrupted,
                  "File record corrupted: $MFTMirr does not match the first records of $MFT");
// ---- Check: run lists a relocation would have to rewrite ----------------------------
RESIZER_ERROR_ROW(kUnsoundRewrite, ErrResizeImpossible,
                  "Resize impossible: a file's run list is too long to be rewritten in its record without "
                  "a stop losing the file");

// ---- Snapshot check -------------------------------------------------------------------
RESIZER_ERROR_ROW(kSnapshotRecordNumber, ErrInternal,
                  "Internal error: invalid record number for snapshot check in ntfs/fs_ntfs");
RESIZER_ERROR_ROW(kRecordProcessed, ErrInternal, "Internal error: MFT record already processed in ntfs/fs_ntfs");
RESIZER_ERROR_ROW(kMFTBitmapProcessed, ErrInternal,
                  "Internal error: MFT bitmap block already processed in ntfs/fs_ntfs");
RESIZER_ERROR_ROW(kBitmapProcessed, ErrInternal,
                  "Internal error: block bitmap block already processed in ntfs/fs_ntfs");

// ---- File records and run lists -------------------------------------------------------
RESIZER_ERROR_ROW(kNotLoaded, ErrInternal,
                  "Internal error: attempt to read non-initialized file record in ntfs/fs_ntfs3");
// RewriteOrder::Decode tests InUse() before it asks for the attributes: for an unused record it
// returns true with the header's fields alone.
RESIZER_ERROR_ROW(kUnusedRecord, ErrInternal,
                  "Internal error: FileRecord::Atributes called for unused record in ntfs/fs_ntfs3");
RESIZER_ERROR_ROW(kFindAttrType, ErrInternal,
                  "Internal error: invalid attribute type in FileRecord::FindAttr in ntfs/fs_ntfs3");
RESIZER_ERROR_ROW(kEnumAttrsType, ErrInternal,
                  "Internal error: invalid attribute type in FileRecord::EnumAttrs in ntfs/fs_ntfs3");
RESIZER_ERROR_ROW(kCheckFileRef, ErrInternal,
                  "Internal error: invalid call of FileRecord::CheckFileRef in ntfs/fs_ntfs3");
// A record has a fixed size, 1024 bytes for two sectors of 512. RewriteOrder::BehindOld tests for
// room before it builds its longer layout and returns an empty image when there is none, so a lack
// of room there just means that layout is not tried.
RESIZER_ERROR_ROW(kRecordOverflow, ErrInternal, "Internal error: file record has overflowed in ntfs/fs_ntfs3");
RESIZER_ERROR_ROW(kSaveInvalid, ErrInternal, "Internal error: attempt to save invalid record in ntfs/fs_ntfs3");
// The two kinds of attribute share only the start of their header: a resident one goes on with its
// value's length and offset, a non-resident one with its VCN range and the offset of its runs.
// Reading runs from a resident one would take other fields for that offset.
RESIZER_ERROR_ROW(kResidentRunlist, ErrInternal,
                  "Internal error: only non-resident attribute has runlist in ntfs/fs_ntfs3");
RESIZER_ERROR_ROW(kRunlistClosed, ErrInternal, "Internal error: runlist already closed in ntfs/fs_ntfs3");
RESIZER_ERROR_ROW(kEmptyRun, ErrInternal, "Internal error: attempt to add empty run in ntfs/fs_ntfs3");
// A stored run takes one byte plus the two sizes in that byte's halves: a first byte of 0x31 makes
// 1 + 1 + 3 = 5 bytes. The zero byte that ends the list needs room too.
RESIZER_ERROR_ROW(kRunlistOverflow, ErrInternal, "Internal error: runlist has overflowed in ntfs/fs_ntfs3");
RESIZER_ERROR_ROW(kClosedTwice, ErrInternal, "Internal error: runlist closed twice in ntfs/fs_ntfs3");
RESIZER_ERROR_ROW(kInvalidAdd, ErrInternal, "Internal error: invalid call of StoredRunlist::Add in ntfs/fs_ntfs3");
RESIZER_ERROR_ROW(kAlreadySorting, ErrInternal, "Internal error: runlist is already sorting in ntfs/fs_ntfs3");
RESIZER_ERROR_ROW(kNotSorting, ErrInternal, "Internal error: runlist is not sorting yet in ntfs/fs_ntfs3");

// ---- System files' attribute lists ----------------------------------------------------
RESIZER_ERROR_ROW(kListNotResident, ErrInternal,
                  "Internal error: attribute list of a system file is not resident in ntfs/fs_ntfs");
RESIZER_ERROR_ROW(kNoRoom, ErrInternal, "Internal error: system file does not fit its base record in ntfs/fs_ntfs");
RESIZER_ERROR_ROW(kRecordBitmapPlace, ErrInternal,
                  "Internal error: MFT bitmap cannot be updated in place in ntfs/fs_ntfs");

// ---- Format -----------------------------------------------------------------------------
RESIZER_ERROR_ROW(kFirstBlock, ErrInternal,
                  "Internal error: invalid FILE record number in FileFirstBlock in ntfs/fs_ntfs2");
RESIZER_ERROR_ROW(kNameStream, ErrInternal,
                  "Internal error: invalid FILE record number in GetFileNameStream in ntfs/fs_ntfs2");
// RewriteOrder::Decode does accept an attribute without clusters: a highest VCN of all ones plus 1
// wraps to 0, which equals a lowest VCN of 0, so no runs are expected.
RESIZER_ERROR_ROW(kZeroSize, ErrInternal,
                  "Internal error: non-resident attribute can't have zero size in ntfs/fs_ntfs2");
RESIZER_ERROR_ROW(kRootOverflow, ErrInternal, "Internal error: root directory has overflowed in ntfs/fs_ntfs2");
RESIZER_ERROR_ROW(kFormatCount, ErrInternal,
                  "Internal error: number of copied sectors differs from counted in ntfs/fs_ntfs2");

// ---- Resize and move ----------------------------------------------------------------------
RESIZER_ERROR_ROW(kNoResizePlan, ErrInternal, "Internal error: no planned layout in ntfs/fs_ntfs");
// Differs from kFormatCount only in the ending, fs_ntfs against fs_ntfs2; keep the endings
// distinct, or the two messages become the same.
RESIZER_ERROR_ROW(kResizeCount, ErrInternal,
                  "Internal error: number of copied sectors differs from counted in ntfs/fs_ntfs");
RESIZER_ERROR_ROW(kInvalidBlock, ErrInternal, "Internal error: invalid block in RemapBlock in ntfs/fs_ntfs");
RESIZER_ERROR_ROW(kFreeBlock, ErrInternal, "Internal error: free block in RemapBlock in ntfs/fs_ntfs");
RESIZER_ERROR_ROW(kUpdateUnusedRecord, ErrInternal,
                  "Internal error: attempt to update unused FILE record in ntfs/fs_ntfs");
RESIZER_ERROR_ROW(kRemapOrder, ErrInternal, "Internal error: block remap function is incorrect in ntfs/fs_ntfs");
// RewriteOrder::Acceptable lets a stream map a cluster to its old or its new place, which holds
// only while the data lies at both.
RESIZER_ERROR_ROW(kLosesFiles, ErrResizeImpossible,
                  "Resize impossible: too little room free in both places to keep the files while the volume "
                  "moves");

// ---- Stream-out ---------------------------------------------------------------------------
RESIZER_ERROR_ROW(kStreamGeometry, ErrInternal,
                  "Internal error: unexpected cluster size or count in ntfs/fs_ntfs");

} // namespace resizer::ntfs_failures
