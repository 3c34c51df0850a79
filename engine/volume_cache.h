// The volume cache: what the file-system engine found in an area of a disk, kept per
// (disk, start, length) so that repeated probes, replays and checks of one area read the
// disk once; and the planned state that every partition carries.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/records.h"

class holder;
class stddisk;

struct volume_entry {
    PartitionInfo info{};
    // Names block: filled from the holder when the entry is made with names.
    int32_t diskNumber = 0;
    uint8_t letters[8] = {0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f};
    int32_t letterValues[8] = {};
    int32_t numbers[3] = {0xffff, 0xffff, 0xffff};
    holder* owner = nullptr;
    uint8_t inUse = 0;
    uint8_t changeFlag = 0;
    int64_t changeStamp = 0;

    stddisk* disk() const;
};

// The planned state of a partition (one per partition, pointed to by its holder). Its
// entry is the cache's: the state only points at it.
struct partition_state {
    PartitionInfo info{};
    volume_entry* entry = nullptr;
    OperationParams params{};
    uint8_t editFlag = 0;
    uint8_t plannedType = 0;
    uint8_t diskClass = 0;
    int32_t callerWord = 0;
    uint8_t archiveSource = 0;
    uint8_t plannedLetter = 0;
    uint8_t letterChosen = 0;
    uint8_t newLetter = 0;
};

// The area is the holder's when `disk` is null. Analyses a new area with the quick check
// (detection on, the holder's type as the hint); never returns null. The entry stays the
// cache's.
volume_entry* get_volume_entry(holder* h, bool with_names, const uint8_t* stop, stddisk* disk, uint32_t start,
                               uint32_t length);
// Makes an entry for an area without looking into the cache or analysing it; the caller
// owns it until it drops it or hands it to the cache.
std::unique_ptr<volume_entry> new_volume_entry(stddisk* disk, uint32_t start, uint32_t length);
// The cache takes the entry and adds it at the head; returns it (null for null), valid
// until the cache drops it.
volume_entry* cache_volume_entry(std::unique_ptr<volume_entry> e);
// The cache drops the entry (one it does not hold is left alone).
void delete_volume_entry(volume_entry* e);
// Deletes every entry of the disk that overlaps [start, start + length - 1], one sector
// past an entry's end counting as overlap.
void invalidate_volumes(stddisk* disk, uint32_t start, uint32_t length);
void clear_volume_cache();
uint32_t volume_cache_count();
volume_entry* volume_cache_head();

bool volume_changed(volume_entry* e, holder* h, bool update);
bool needs_check(volume_entry* e, holder* h);
const ErrorRecord* check_volume(volume_entry* e, holder* h, uint8_t flag, uint8_t* checked_out, bool quiet);
const ErrorRecord* check_partition(partition_state* state, holder* h, uint8_t flag, bool quiet);
// Attaches a state (and its analysed entry) to every partition of the disk that has none.
void refresh_disk_states(stddisk* disk, bool announce);
// The same over every disk of every computer (after a scan, a commit and each replay):
// each computer's tables are rebuilt first, the progress batch counts every partition
// without a state, and the disks that got states have their speed measured.
void refresh_partition_states(bool announce);
uint32_t count_unchecked(stddisk* disk);
uint8_t check_disk(stddisk* disk, bool stoppable);

partition_state* state_of(holder* h);
// The stop flag as the cancel byte a PartitionInfo carries.
const uint8_t* engine_stop_byte();
