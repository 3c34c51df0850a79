// The exception family of the file-system engine. Every failure inside the engine is a
// thrown `resizer::Error` carrying a static error record; the engine entry turns it into
// the record pointer that the disk engine receives.
#pragma once

#include "engine/records.h"

namespace resizer {

class Error {
public:
    explicit Error(ErrorRecord* record) : record(record) {}
    explicit Error(ErrorCode code) : record(ErrorRecordOf(code)) {}
    virtual ~Error() = default;
    uint8_t code() const { return record ? record->code : 0; }
    const char* text() const { return record ? record->text() : ""; }

    ErrorRecord* record;
};

// The partition does not hold a file system of the processor's kind: detection goes on
// with the next kind.
class InvalidFileSystem : public Error {
public:
    InvalidFileSystem() : Error(ErrInvalidFormat) {}
    explicit InvalidFileSystem(ErrorRecord* record) : Error(record) {}
};

// The kind is recognised but its boot sector or superblock is unusable. The entry fills
// `fsKind` with the kind of the processor that threw it.
class ErrorInSuperblock : public Error {
public:
    explicit ErrorInSuperblock(ErrorRecord* record) : Error(record) {}
    explicit ErrorInSuperblock(ErrorCode code) : Error(code) {}
    uint32_t fsKind = 0;
};

// The operation can only be done by laying the volume out anew.
class ResizeRequired : public Error {
public:
    explicit ResizeRequired(ErrorRecord* record) : Error(record) {}
    explicit ResizeRequired(ErrorCode code) : Error(code) {}
};

} // namespace resizer
