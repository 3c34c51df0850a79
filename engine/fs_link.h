// The door from the disk engine to the file-system engine.
//
// The disk engine links without the file-system engine: it calls the file-system
// wrappers and the processor registrations through this table, which the file-system
// engine fills when the program (or a test) links it in before `engine_init`. A test of
// the disk engine alone installs a table of its own. With no table installed every
// wrapper answers "no file system recognised" and nothing is registered.
#pragma once

#include <cstdint>

struct PartitionInfo;
struct OperationParams;
struct ErrorRecord;
class simpledisk;
namespace resizer {
class SignatureView;
struct SignatureMark;
}

struct fs_engine_link {
    ErrorRecord* (*quick_check)(PartitionInfo* record) = nullptr;
    ErrorRecord* (*full_check)(PartitionInfo* record) = nullptr;
    ErrorRecord* (*plan_layout)(PartitionInfo* destination, OperationParams* params) = nullptr;
    ErrorRecord* (*plan_layout_from_info)(PartitionInfo* destination, PartitionInfo* source,
                                          OperationParams* params) = nullptr;
    ErrorRecord* (*format)(PartitionInfo* destination, OperationParams* params) = nullptr;
    ErrorRecord* (*copy)(PartitionInfo* destination, PartitionInfo* source, OperationParams* params,
                         uint8_t* touched) = nullptr;
    ErrorRecord* (*set_label)(PartitionInfo* record, OperationParams* params, uint8_t* touched) = nullptr;
    // What the processor of a kind declared it can do (a set of FSCapability).
    uint32_t (*capabilities)(uint32_t kind) = nullptr;
    // Called by engine_init: registers the processors of kinds 1 to 8 in the engine's order.
    void (*register_kinds)() = nullptr;
    // Called by engine_start: registers the processor for space without a file system.
    void (*register_none)() = nullptr;
    // The registered kinds' cheap signature tests of a place (resizer/generic/signature.h):
    // false only when every recogniser would refuse it. Null: every place is probed.
    bool (*may_begin_volume)(resizer::SignatureView& place) = nullptr;
    // The marks those tests cannot pass without (resizer::VolumeMarks): their number, or
    // -1 when some place must be tested without one. Null: none known.
    int (*volume_marks)(resizer::SignatureMark* out, uint32_t capacity) = nullptr;
    // The start of the volume whose backup boot sector a recogniser met at sector `lba`
    // of `disk` while the volume's own first sector holds none any more, or 0xFFFFFFFF.
    uint32_t (*lost_start_named_at)(simpledisk* disk, uint32_t lba) = nullptr;
};

// Installs the table (copied); a null pointer removes it.
void set_fs_engine_link(const fs_engine_link* link);
// The installed table; every member may be null.
const fs_engine_link& get_fs_engine_link();
