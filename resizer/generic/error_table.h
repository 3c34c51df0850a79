// The rows of a file-system kind's failure table. Each kind gathers the failures it
// reports in one header of rows, grouped by the step that reports them, for example
//
//   namespace resizer::ntfs_failures {
//   // Check
//   RESIZER_ERROR_ROW(kSectorSize, ErrInternal, "Internal error: invalid sector size in ntfs/fs_ntfs");
//   } // namespace resizer::ntfs_failures
//
// and its processors raise them by name: `throw Error(kSectorSize)`. A row is laid out as
// an `ErrorRecord`, the code byte directly followed by the NUL-terminated text, so the
// engine reads it as it reads the records of its own table. The rows are inline
// variables: every unit that includes the table sees the same record, and two failures
// are the same failure exactly when their pointers are equal. Keep each kind's rows in a
// namespace of its own, as names repeat across kinds with different texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/records.h"

namespace resizer {

template <std::size_t N>
struct ErrorRow {
    uint8_t code;
    char text[N];
    ErrorRecord* record() { return reinterpret_cast<ErrorRecord*>(this); }
};
static_assert(offsetof(ErrorRow<2>, text) == 1 && sizeof(ErrorRow<2>) == 3,
              "a row must read as an ErrorRecord: the code byte, then the text");

} // namespace resizer

// Defines the row `name` with a code named from `ErrorCode` and its text.
#define RESIZER_ERROR_ROW(name, error_code, text_literal)                                      \
    inline ::resizer::ErrorRow<sizeof(text_literal)> name##_row_{                              \
        static_cast<uint8_t>(error_code), text_literal};                                       \
    inline ErrorRecord* const name = name##_row_.record()
