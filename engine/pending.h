// Pending operations: while the journal is replayed into the plan, every planned change
// is recorded with the partition before and after and an estimate of how long it takes.
// The operation view of the attribute interface reads them; the status record is a
// second source, fed by pending-change words an application sets on disks and partitions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/disk.h"
#include "engine/records.h"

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

using snapshot_ptr = std::unique_ptr<partition_snapshot>;

// Null for a null holder.
snapshot_ptr take_snapshot(const holder* h);

struct pending_operation {
    int32_t kind = 0;
    snapshot_ptr before;
    snapshot_ptr after;
    uint32_t weight = 1;
    int32_t word = 0;
    int32_t user_word_1 = 0;
    int32_t user_word_2 = 0;
    uint32_t volume_count = 0;
};

// The pending operations in the order planned, each owned by the list, and the
// operation view's current one: none, or one of them.
class operation_list {
public:
    // Takes the operation over and puts it last; it stays where it is until the list is
    // cleared.
    pending_operation& append(std::unique_ptr<pending_operation> op);
    void clear();
    uint32_t size() const { return uint32_t(operations_.size()); }
    // From 1; 0 or past the last leaves none.
    void set_cursor(uint32_t position);
    pending_operation* current() const;
    // The operation recorded just before the current one: null for the first, or
    // without a current one.
    const pending_operation* before_current() const;

private:
    static constexpr size_t no_current = SIZE_MAX;
    std::vector<std::unique_ptr<pending_operation>> operations_;
    size_t current_ = no_current;
};

// Takes both snapshots (either may be null). The weight is the estimate in
// microseconds, at least 1, saturated at the largest 32-bit value.
pending_operation* record_operation(int32_t kind, snapshot_ptr before, snapshot_ptr after, uint32_t count,
                                    int32_t word);
// The same with snapshots made elsewhere, which it takes over.
pending_operation* record_operation(int32_t kind, partition_snapshot* before, partition_snapshot* after,
                                    uint32_t count, int32_t word);
// The estimate record_operation would give.
uint64_t operation_weight(int32_t kind, const partition_snapshot* before, const partition_snapshot* after,
                          uint32_t count, int32_t word);
// The engine context's list: emptied (no current operation left), and its length.
void drop_pending_operations();
uint32_t pending_count();

// The operation view: ATTR_OP_CURSOR moves the current operation (from 1; 0 or past
// the last leaves none); the reads answer from it.
void set_operation_cursor(uint32_t position);
// The operation stage of query_value: lastError 7 and 0 without a current operation.
uint64_t operation_value(uint32_t id);

// What status_apply hands the application's object for a disk with a pending-change
// word: 108 bytes, as the object's interface fixes them.
struct pending_disk_description {
    uint32_t index = 0;        // 1-based position of the disk in its computer
    uint32_t sector_size = 0;
    uint32_t last_sector = 0;
    uint32_t sectors_per_track = 0;
    uint32_t highest_head = 0;
    uint32_t last_cylinder = 0;
    uint8_t bios_known = 0;
    uint8_t bios_number = 0;
    uint8_t spare[2] = {};
    uint32_t bus_class = 0;
    uint32_t host = 0;
    uint32_t bus = 0;
    uint32_t target = 0;
    char model[64] = {}; // at most 63 characters and a NUL
};
static_assert(sizeof(pending_disk_description) == 108);

// ... and for a partition with a pending-change word and an analysed volume.
struct pending_partition_description {
    uint8_t full_copy = 0; // the word is above 1, or the volume is in use and not checked
    uint8_t primary = 0;
    uint8_t active = 0;
    uint8_t type = 0;
    int32_t hidden = 0;
    uint8_t letters[8] = {};
    uint32_t numbers[3] = {};
    const boot_location* boot = nullptr; // the disk's boot-location record when it points here
};

struct volume_entry;
// The object an application gives ATTR_ANY_PENDING: it carries the pending changes out.
// The engine calls it in this order: take the heap value, process each disk, process each
// partition, finish; it deletes the object at the end. A record returned (other than a
// stop) ends the walk and is reported.
class pending_change_object {
public:
    virtual ~pending_change_object() = default;
    virtual void take_value(uintptr_t value) = 0;
    // The disk's data is read through `disk` (the whole disk when `whole`).
    virtual const ErrorRecord* process_disk(const pending_disk_description& description, stddisk* disk, bool whole,
                                            const uint8_t* stop, void (*subprogress)(uint32_t, uint32_t),
                                            bool target_disk) = 0;
    virtual const ErrorRecord* process_partition(const pending_partition_description& description,
                                                 volume_entry* entry) = 0;
    virtual const ErrorRecord* finish() = 0;
};

// The status record.
void status_reset();
// Carries out the pending changes with the application's object (ATTR_ANY_PENDING),
// which it takes over; the object goes once its record has been copied.
void status_apply(std::unique_ptr<pending_change_object> object);
void status_switch_list(bool on);
void status_store_value(uintptr_t value);
void set_status_word(uint32_t value);
