// Pending operations: while the journal is replayed into the plan, every planned change
// is recorded with the partition before and after and an estimate of how long it takes.
// The operation view of the attribute interface reads them; the status record is a
// second source, fed by pending-change words an application sets on disks and partitions.
#pragma once

#include <cstdint>

#include "resizer/generic/records.h"

class holder;
class stddisk;

// A copy of a holder's own data as of the moment.
struct partition_snapshot {
    uint32_t start = 0;
    uint32_t length = 0;
    uint32_t entry_index = 0;
    stddisk* disk = nullptr;
    uint32_t disk_number = 0;
    uint32_t id = 0;
    uint32_t numbers[3] = {0xffff, 0xffff, 0xffff};
    uint8_t letters[8] = {0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f};
    uint32_t letter_values[8] = {};
    bool is_partition = false;
    bool primary = false;
    uint8_t active = 0;
    int32_t hidden = 0;
    uint8_t type = 0;
    uint32_t tables_on_disk = 0; // partition tables of the disk at the time
    PartitionInfo info{};
};

// Null for a null holder.
partition_snapshot* take_snapshot(const holder* h);

struct pending_operation {
    pending_operation* next = nullptr;
    pending_operation* previous = nullptr;
    int32_t kind = 0;
    partition_snapshot* before = nullptr;
    partition_snapshot* after = nullptr;
    uint32_t weight = 1;
    int32_t word = 0;
    int32_t user_word_1 = 0;
    int32_t user_word_2 = 0;
    uint32_t volume_count = 0;
    ~pending_operation();
};

// Takes both snapshots (either may be null). The weight is the estimate in
// microseconds, at least 1, saturated at the largest 32-bit value.
pending_operation* record_operation(int32_t kind, partition_snapshot* before, partition_snapshot* after,
                                    uint32_t count, int32_t word);
// The estimate record_operation would give.
uint64_t operation_weight(int32_t kind, const partition_snapshot* before, const partition_snapshot* after,
                          uint32_t count, int32_t word);
void drop_pending_operations();
pending_operation* pending_head();
uint32_t pending_count();

// The operation view: ATTR_OP_CURSOR moves the current operation (from 1; 0 or past
// the last leaves none); the reads answer from it.
void set_operation_cursor(uint32_t position);
pending_operation* current_operation();
// The operation stage of query_value: lastError 7 and 0 without a current operation.
uint64_t operation_value(uint32_t id);

// The status record.
void status_reset();
void status_switch_list(bool on);
void status_store_value(uintptr_t value);
void set_status_word(uint32_t value);
