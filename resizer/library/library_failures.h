// The failures the containers of the library report, one row each, grouped by the
// container. All are faults of the caller: an index or value out of range.
#pragma once

#include "resizer/generic/error_table.h"

namespace resizer::library_failures {

// ---- Compact arrays -----------------------------------------------------------------
RESIZER_ERROR_ROW(kGetIndex, ErrInternal, "Internal error: invalid array index to get in library/array");
RESIZER_ERROR_ROW(kGetEmpty, ErrInternal,
                  "Internal error: attempt to get element from empty array in library/array");
RESIZER_ERROR_ROW(kSetIndex, ErrInternal, "Internal error: invalid array index to set in library/array");
RESIZER_ERROR_ROW(kSetEmpty, ErrInternal,
                  "Internal error: attempt to set element in empty array in library/array");
RESIZER_ERROR_ROW(kSetValue, ErrInternal, "Internal error: invalid array value to set in library/array");

// ---- Bitmaps ------------------------------------------------------------------------
RESIZER_ERROR_ROW(kShrinkOnly, ErrInternal, "Internal error: shrink only shrinks in library/bitmap");
RESIZER_ERROR_ROW(kBadIndex, ErrInternal, "Internal error: invalid bitmap index in library/bitmap");

// ---- Run lists ----------------------------------------------------------------------
RESIZER_ERROR_ROW(kRunListRange, ErrInternal, "Internal error: value out of range in library/run_list");
RESIZER_ERROR_ROW(kRunListIndex, ErrInternal, "Internal error: invalid index in library/run_list");

} // namespace resizer::library_failures
