// Edits: the engine's plan of one partition. An edit edits a partition in place, copies
// one or creates a new one; after every parameter it computes the region the partition
// may occupy, its size limits and its placement, and when it ends it turns the plan into
// a holder of the disk's table. With journalling off a create edit at a start sector is a
// probe: it asks the file-system engine what lies there and forgets the answer's entry.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/pending.h"
#include "engine/records.h"
#include "engine/volume_cache.h"

class holder;
class stddisk;
struct partition_state;
struct partition_snapshot;

enum edit_kind : int32_t {
    EDIT_IN_PLACE = 6,
    EDIT_COPY = 7,
    EDIT_COPY_EMPTY = 8,
    EDIT_CREATE = 9,
    EDIT_FS_CHANGE = 0x38,
    EDIT_CREATED_AT_START = 0x4a,
};

struct edit_state {
    bool open = false;
    holder* editItem = nullptr;
    // The state the edit plans into. An in-place edit's lies with its partition's holder
    // and a placed partition's with the holder placed; any other (a create's or a copy's
    // not yet placed) is the edit's own, in `ownState`.
    partition_state* editState = nullptr;
    std::unique_ptr<partition_state> ownState;
    PartitionInfo editInfo{};
    uint8_t paramsChanged = 0;
    holder* copySource = nullptr;
    uint8_t fsChangedOnly = 0;
    // An in-place edit of a partition that a pending operation placed away from its
    // analysed volume (the result of a pending copy or move): the record that operation
    // planned, as the edit began. The volume the commit finds there is that one.
    uint8_t fromPlanned = 0;
    PartitionInfo plannedSource{};
    uint8_t fsParamsChanged = 0; // a file-system parameter was set in this edit
    uint8_t copyFromSource = 0;
    int32_t createMode = 0;
    int32_t editKind = 0;
    stddisk* targetDisk = nullptr;
    uint32_t targetStart = 0, targetLength = 0;
    // The caller gave the length (else it is the edited partition's own).
    bool lengthGiven = false;
    uint8_t active = 0, hidden = 0, primary = 1, tableIndex = 4, type = 0, editFlag = 0, lbaType = 0;
    holder* targetItem = nullptr;
    // The target as it was before a target item was chosen.
    struct saved_target {
        stddisk* disk = nullptr;
        uint32_t start = 0, length = 0;
        uint8_t primary = 1, active = 0, tableIndex = 4;
        bool valid = false;
    } savedTarget;
    uint8_t requestedLetter = 0, letterChosen = 0, plannedLetter = 0, keptLetter = 0;
    uint32_t letterComputer = 0;
    uint8_t letterPlanned = 0; // this edit took plannedLetter from its computer's mask
    // The item as it was when the edit began (plan replay only).
    std::unique_ptr<partition_snapshot> beforeSnapshot;
    // The holder this edit placed in the table (the edited partition's new holder).
    holder* placed = nullptr;
    uint32_t regionStart = 0, regionLength = 0;
    uint8_t placementFixed = 0, regionValid = 0;
    uint32_t minSize = 0, maxSize = 0;
    uint8_t sizesValid = 0;
    uint32_t newStart = 0, newLength = 0;
    uint8_t placementValid = 0, ready = 0;
    uint32_t workStart = 0, workLength = 0, tableGap = 0;
    // A create that takes over the extended boot record just before its gap, which
    // describes the logical partition behind the gap: that record moves from `recordFrom`
    // to `recordTo`, before that partition (0 when nothing moves).
    uint32_t recordFrom = 0, recordTo = 0;
    uint8_t wasLocked = 0;
    // Options given (0x44, 0x45, 0x46 as bits 4, 8, 2) and of those the ones set on.
    uint32_t optionsGiven = 0, optionsOn = 0;
    uint32_t paramWord = 0;
};

edit_state& get_edit();
bool edit_is_open();
// Opens an edit of a kind on the selected item (none for a create); returns the kind
// to journal, 0 on failure (lastError set).
int32_t begin_edit(int32_t kind);
void compute_limits();
void end_edit();
void finish_edit();
bool place_partition();
// The planned kind of a new partition's type (the planned type, or the kind's type).
uint8_t edit_planned_type();

// Edit parameters (the ids of the edit group); false when the id is none of them.
bool set_edit_param(uint32_t id, uint32_t value);
// The edited partition takes the place of this partition; null returns to the target
// kept when the first target item was chosen.
void set_target_item(holder* item);
// Gives up the edit's file system (`ATTR_NO_VOLUME_ENTRY`): a copy becomes a create, an
// in-place edit a file-system change.
void drop_file_system();
