/*
 * Turns numeric attribute ids into reads and changes of one shared engine context that holds the
 * selected computer, disk and item, the list settings, the switches and the last error.
 * query_value sorts an id by scope and answers it from the computer, the disk, the engine, the
 * pending operation or the item. execute_command checks that the selection an id needs exists,
 * tries the engine's command groups, then the model's commands, and at the end offers the command
 * to the journal in a form that a replay can resolve. Save, restore and parameter replay call
 * execute_command again from inside a command, so the depth counter and the journal switch matter
 * there. engine_start resets whatever an earlier run left before it opens the local computer.
 */
#include "engine/engine.h"

#include <algorithm>
#include <cstring>

#include "engine/archive.h"
#include "engine/attr_dispatch.h"
#include "engine/computer.h"
#include "engine/edit.h"
#include "engine/engine_hooks.h"
#include "engine/fs_link.h"
#include "engine/pending.h"
#include "engine/planner.h"
#include "engine/ptable.h"
#include "engine/vol_handler.h"
#include "engine/volume_cache.h"

// From the command journal (its header is not included: its journal_append is not the
// application's journal writer that the context holds).
uint32_t journal_length();
void rebuild_plan(int32_t mode);

namespace {

// The rows must be in ascending id order, because find_attr searches them by halving. A row out of
// place in the .def can make its own id or its neighbours' look unknown.
constexpr attr_info rows[] = {
#define ENGINE_ATTR(id, name, readable, scope, width) {id, #name, readable != 0, scope, width},
#include "engine/attr_table.def"
#undef ENGINE_ATTR
};

// Constant-initialised, so that it is in place before any other file's static
// initialisation could make a disk or a computer.
constinit engine_context context;

// The range of ids that can be recorded, both ends included. Slot 0 of the recorded arrays belongs
// to 0x35 and slot 22 to 0x4b, so widening the range needs larger arrays in the context.
constexpr uint32_t first_recorded = 0x35;
constexpr uint32_t last_recorded = 0x4b;

// Both bounds belong to the range: in(0x75, 0x62, 0x75) is true.
bool in(uint32_t id, uint32_t lo, uint32_t hi) { return id >= lo && id <= hi; }

// query_value and get_scope_of both test these lists in the order computer, disk, engine, and take
// what is left as item or edit ids. An id moved between lists changes which selection it needs and
// which function answers it.
bool is_computer_id(uint32_t id)
{
    switch (id) {
    case 0x04: case 0x05: case 0x80: case 0x81: case 0xaf: case 0xd4: case 0xdb:
        return true;
    default:
        return false;
    }
}

bool is_disk_id(uint32_t id)
{
    switch (id) {
    case 0x13: case 0x21: case 0x22: case 0x28: case 0x51: case 0x5c: case 0x5d: case 0xe2:
        return true;
    default:
        return in(id, 0x8f, 0xa7) || in(id, 0xce, 0xd1);
    }
}

// Ids answered by engine_id_value with no selection required. Since query_value tests them before
// it looks at the operation view, they keep their meaning while that view is on. Each readable id
// added here also needs a case there, or reading it ends in ERR_UNKNOWN_ID.
bool is_engine_id(uint32_t id)
{
    switch (id) {
    case 0x1c: case 0x50: case 0x52: case 0x53: case 0x55: case 0x56: case 0x57: case 0x59: case 0x5f:
    case 0xa8: case 0xb3: case 0xb8: case 0xd7: case 0xd8: case 0xd9: case 0xde: case 0xdf: case 0xe5:
    case 0xe6:
        return true;
    default:
        return in(id, 0x62, 0x75);
    }
}

// Only records the code and does not stop the caller, so the return has to follow separately. A
// later failure in the same command overwrites an earlier one.
void fail(int32_t code) { context.lastError = code; }

// With a create or copy edit open and nothing selected, a property command goes to the
// edit's new partition.
bool new_partition_property(uint32_t id)
{
    const edit_state& e = get_edit();
    // An edit that has its own item is excluded: execute_command then still demands a selected
    // item for these ids.
    if (!e.open || e.editItem)
        return false;
    switch (id) {
    case ATTR_PART_ACTIVE: case ATTR_PART_HIDDEN: case ATTR_PART_TYPE: case ATTR_TABLE_INDEX:
    case ATTR_DRIVE_LETTER: case ATTR_VOLUME_LABEL:
        return true;
    default:
        return false;
    }
}

// Null stands both for no computer and for a missing hook, and callers treat it as a computer
// without disks.
disk_list* computer_disks(vox_computer* c)
{
    return (c && context.computerOps.disks_of) ? context.computerOps.disks_of(c) : nullptr;
}

void rebuild_ordered_list()
{
    partition_order_list(context.orderedList, context.listSettings);
    context.orderedListValid = true;
}

// Drops the list's pointers to holders without building a new one. The next listed-item step or
// count sees the cleared flag and rebuilds it then.
void invalidate_ordered_list()
{
    context.orderedList = {};
    context.orderedListValid = false;
}

// The holder behind a handle, when it is still a live item of some disk.
holder* live_holder(engine_value handle)
{
    // The handle is compared with the address of each holder still linked to a registered disk and
    // is not dereferenced, so a stale or invented number just gives null. The cost is a walk over
    // all the items.
    for (disk_list* list : registered_disk_lists())
        for (stddisk* d = list->first(); d; d = d->next_disk)
            for (holder* h = d->holders.first; h; h = h->next)
                if (reinterpret_cast<engine_value>(h) == handle)
                    return h;
    return nullptr;
}

// True as soon as one disk or one of its holders has a pending change. The disk's own change is
// asked first, since it can exist without any on its holders.
bool any_pending_word()
{
    for (disk_list* list : registered_disk_lists())
        for (stddisk* d = list->first(); d; d = d->next_disk) {
            if (d->pending_change())
                return true;
            for (holder* h = d->holders.first; h; h = h->next)
                if (h->pending_change())
                    return true;
        }
    return false;
}

uint64_t engine_id_value(uint32_t id)
{
    engine_context& c = context;
    switch (id) {
    case ATTR_COMPUTER_ID: return (c.computer && context.computerOps.id_of) ? context.computerOps.id_of(c.computer) : 0;
    case ATTR_ANY_PENDING: return any_pending_word();
    case ATTR_OP_LIST_MODE: return c.operationListFlag;
    case ATTR_STATUS_VALUE: return c.statusValue;
    case ATTR_STATUS_WORD_2: return c.statusWord2;
    case ATTR_LOCAL_ITEM_ID: return c.localItemId;
    case ATTR_STOP: return c.stop.load();
    case ATTR_VERIFY_MODE: return c.verify;
    // Readable only because query_value skips its usual clearing of lastError for this id.
    case ATTR_LAST_ERROR: return uint32_t(c.lastError);
    case ATTR_NO_AUTO_MARKER: return c.noAutoMarker;
    case ATTR_QUIET_COMMIT: return c.quietCommit;
    case ATTR_OP_VIEW: return c.opView;
    case ATTR_OP_CURSOR: return c.pendingOperations.current() != nullptr;
    case ATTR_OP_VIEW_SECOND: return c.opViewSecond;
    case ATTR_SHOW_VOLUME_STATE: return c.showVolumeState;
    case ATTR_LIST_WITH_TABLES: return c.listSettings.with_tables;
    case ATTR_LIST_COMPUTER: return context.listComputerId;
    case ATTR_LIST_OPTION: return c.listSettings.descending;
    case ATTR_LIST_DISK: return context.listDiskNumber;
    case ATTR_LETTER_SCHEME: return c.listSettings.letter_scheme;
    case ATTR_LIST_SORT: return c.listSettings.sort_mode;
    case ATTR_LIST_BY_NUMBER: return c.listSettings.by_number;
    case ATTR_NUMBER_SCHEME: return c.listSettings.numbering_scheme;
    case ATTR_LIST_NO_FREE: return c.listSettings.no_free_space;
    case ATTR_NO_JOURNAL: return c.noJournal;
    case ATTR_USER_VALUE_1: return uint32_t(c.userValue1);
    case ATTR_USER_VALUE_2: return uint32_t(c.userValue2);
    case ATTR_DISK_COUNT: {
        disk_list* disks = computer_disks(c.computer);
        return disks ? disks->count() : 0;
    }
    case ATTR_VOLUME_CACHE_COUNT: return volume_cache_count();
    case ATTR_JOURNAL_LENGTH: return journal_length();
    case ATTR_OP_KIND: case ATTR_OP_WEIGHT: return operation_value(id);
    case ATTR_UNDO_COUNT: return pending_count();
    case ATTR_ERROR_CODE: return c.errorRecord ? c.errorRecord->code : 0;
    case ATTR_ERROR_TEXT:
        // Hands out a pointer, not a copy. For a record stored by keep_error_record it points into
        // context.keptRecord and dies when the next record replaces those bytes.
        return reinterpret_cast<engine_value>(c.errorRecord ? c.errorRecord->text() : "No error");
    case ATTR_LISTED_COUNT:
        // The count must come from a current list, so one that was invalidated is rebuilt here
        // first.
        if (!c.orderedListValid)
            rebuild_ordered_list();
        return c.orderedList.count;
    case ATTR_SAVED_COUNT: return c.savedValues.size();
    default:
        fail(ERR_UNKNOWN_ID);
        return 0;
    }
}

uint64_t item_stage_value(uint32_t id)
{
    engine_context& c = context;
    switch (id) {
    case ATTR_PART_NUMBER: {
        if (!c.item)
            return 0;
        uint32_t n = c.item->number(0);
        // Numbers from 0xffff up mean that the item has no usable number and read as 0: 3 stays 3,
        // 0xffff becomes 0.
        return n >= 0xffff ? 0 : n;
    }
    case ATTR_DISK_NUMBER: return c.disk ? c.disk->disk_number : 0;
    case ATTR_ITEM_HANDLE: return reinterpret_cast<engine_value>(c.item);
    case ATTR_USER_OPERATION: return uint32_t(c.userOperation);
    case ATTR_ANY_COMPUTER_FLAGGED: return computer_attr_value(c.computer, id);
    case ATTR_LOCKED_VOLUME_COUNT: return busy_volume_count();
    default: break;
    }
    // The values of the model: the selected item, its file system and the open edit.
    return item_attr_value(id);
}

// What a command is journalled as. A selection that needs the disk chosen first carries
// that choice as a preceding entry.
struct journal_form {
    // The handlers may rewrite id and value, so that what is journalled differs from what was
    // called. A pre_id of 0 means that there is no preceding entry.
    uint32_t id;
    engine_value value;
    uint32_t pre_id = 0;
    engine_value pre_value = 0;
};

// How a selection of this item is journalled. A replay frees and re-creates every
// holder, so an address means nothing there (or, reused, another item): a partition is
// named by its id, which survives the rebuild; an item without an id (a table, a free
// region) by its disk and its first sector; anything else as no selection, so that
// later commands fail rather than act on the wrong item.
journal_form selection_form(holder* h)
{
    const edit_state& e = get_edit();
    if (!h)
        return {ATTR_ITEM_ID, 0};
    // The edited item is written as id 1, which ATTR_ITEM_ID resolves to the open edit's item.
    // This test comes before the one on the item's own id, so an edited partition with id 57 is
    // journalled as 1.
    if (e.open && e.editItem == h)
        return {ATTR_ITEM_ID, 1};
    if (h->id() > 1)
        return {ATTR_ITEM_ID, h->id()};
    // The disk and sector are used only if looking them up now leads back to this very holder. If
    // the sector lookup gives another holder that starts there, the entry would select the wrong
    // item, so the code falls through to no selection.
    if (h->disk && h->disk->disk_number && find_holder_at_sector(h->disk, h->start) == h &&
        find_disk_by_number(h->disk->disk_number) == h->disk)
        return {ATTR_ITEM_AT_SECTOR, h->start, ATTR_DISK_NUMBER, h->disk->disk_number};
    return {ATTR_ITEM_ID, 0};
}

bool journal_admits(const journal_form& j, uint32_t original)
{
    const engine_context& c = context;
    // The check on the table uses the id as called, while the range checks below use the id as
    // rewritten. A selection by handle is therefore judged as the ATTR_ITEM_ID or
    // ATTR_ITEM_AT_SECTOR entry it became.
    if (!find_attr(original) || find_attr(original)->set_scope == SET_NONE)
        return false; // an unknown id is never replayed
    if (in(j.id, 0x10, 0x17) || in(j.id, 0x4e, 0x75))
        return false;
    // Saving or restoring an id whose own commands stay out of the journal is kept out too.
    if ((j.id == ATTR_SAVE || j.id == ATTR_RESTORE) && in(uint32_t(j.value), 0x4e, 0x75))
        return false;
    // Any one of these states is enough to stop journalling. During a replay or a commit the
    // commands come from the journal itself, and appending them would make it grow from its own
    // entries.
    return c.replayMode == 0 && c.noJournal == 0 && c.commitReplay == 0 && c.opView == 0 &&
           c.operationListFlag == 0;
}

// The ids must lie between first_recorded and last_recorded, as the index is not checked. Only the
// mark goes; the old value stays in its slot, unused until the id is recorded again.
void clear_recorded_marks(std::initializer_list<uint32_t> ids)
{
    for (uint32_t id : ids)
        context.recorded[id - first_recorded] = 0;
}

void save_value(uint32_t id)
{
    engine_context& c = context;
    if (id == ATTR_SAVE_MARK) {
        c.savedValues.push_back({ATTR_SAVE_MARK, 0});
        return;
    }
    // A pointer-valued attribute is never saved: restoring it would hand the engine a
    // pointer it may already have freed.
    if (attr_get_is_wide(id) || attr_set_is_wide(id)) {
        fail(ERR_UNKNOWN_ID);
        return;
    }
    // A query that fails for want of a selection returns 0, and that 0 is pushed like a real
    // value. The error is cleared afterwards, so the caller does not see it. The entry still has
    // to exist, or a later restore would pop the one below it.
    engine_value v = engine_value(query_value(id) & 0xFFFFFFFFu);
    c.lastError = 0;
    c.savedValues.push_back({id, v});
}

bool restore_one(uint32_t id)
{
    engine_context& c = context;
    if (c.savedValues.empty()) {
        fail(ERR_NOTHING_SAVED);
        return false;
    }
    // Copied and popped before it is applied, because the command run below may itself push or pop
    // saved values.
    saved_value top = c.savedValues.back();
    c.savedValues.pop_back();
    // An id of 0 puts the value back where it came from. Any other id receives the top value
    // whatever it was saved from: with 5 saved from 0x6a on top, restoring 0x68 sets 0x68 to 5.
    uint32_t target = id ? id : top.id;
    if (target == ATTR_SAVE_MARK)
        return true;
    // The restore is journalled as one ATTR_RESTORE entry, which repeats this change on replay.
    // Without the switch the inner command would be journalled as well and the change would appear
    // twice. Ids 0x4e to 0x75 need no such care, since journal_admits turns them away.
    if (target < 0x4e) {
        uint8_t previous = c.noJournal;
        c.noJournal = 1;
        execute_command(target, top.value);
        c.noJournal = previous;
    } else {
        execute_command(target, top.value);
    }
    return true;
}

void restore_value(uint32_t id)
{
    engine_context& c = context;
    if (id != ATTR_SAVE_MARK) {
        restore_one(id);
        return;
    }
    // Looked for before anything is popped, so that a restore without a marker fails and leaves
    // the stack as it was.
    bool marker = std::any_of(c.savedValues.begin(), c.savedValues.end(),
                              [](const saved_value& s) { return s.id == ATTR_SAVE_MARK; });
    if (!marker) {
        fail(ERR_NOTHING_SAVED);
        return;
    }
    // Goes back to the newest marker, last saved first. With marker, A, B on the stack it restores
    // B, then A, then removes the marker; entries below stay for an outer restore.
    while (!c.savedValues.empty()) {
        bool is_marker = c.savedValues.back().id == ATTR_SAVE_MARK;
        if (is_marker) {
            c.savedValues.pop_back();
            break;
        }
        restore_one(0);
    }
    // Errors of the single restored commands are dropped; a restore up to a marker reports only a
    // missing marker.
    c.lastError = 0;
}

void select_disk(stddisk* d)
{
    // The item goes because it belonged to the earlier disk. The computer follows the disk when
    // the disk has one; selecting no disk leaves the computer selected.
    context.disk = d;
    context.item = nullptr;
    if (d && d->computer)
        context.computer = d->computer;
}

// Selecting by value: a computer, a disk, an item (by handle, id or number), or the
// local computer's item the application's key names. Selecting a computer or a disk
// clears the selection below it.
bool select_command(uint32_t id, engine_value value, journal_form& j)
{
    engine_context& c = context;
    uint32_t v = uint32_t(value);
    switch (id) {
    case ATTR_COMPUTER_ID:
        // An id that finds nothing clears the whole selection and sets no error here; the next
        // command that needs a computer reports it.
        c.computer = (v && context.computerOps.find_by_id) ? context.computerOps.find_by_id(v) : nullptr;
        c.disk = nullptr;
        c.item = nullptr;
        return true;
    case ATTR_DISK_NUMBER:
        select_disk(v ? find_disk_by_number(v) : nullptr);
        return true;
    case ATTR_ITEM_HANDLE: {
        // An unknown handle is only compared, never followed.
        holder* h = live_holder(value);
        c.item = h;
        if (h)
            c.disk = h->disk;
        j = selection_form(h);
        return true;
    }
    case ATTR_ITEM_ID: {
        // Value 1 means the open edit's item and 0 means none. If nothing is found the item is
        // cleared but the disk stays selected.
        holder* h = v == 1 ? (get_edit().open ? get_edit().editItem : nullptr)
                           : v ? find_holder_by_id(v) : nullptr;
        c.item = h;
        if (h)
            c.disk = h->disk;
        return true;
    }
    case ATTR_PART_NUMBER: {
        // Partition numbers count within the selected disk, so without one the result is no item.
        holder* h = (v && c.disk) ? find_holder_by_number(c.disk, v, 0) : nullptr;
        c.item = h;
        // Journalled by id, so that a replay selects the same partition.
        if (h)
            j = {ATTR_ITEM_ID, (get_edit().open && get_edit().editItem == h) ? 1u : h->id()};
        return true;
    }
    case ATTR_LOCAL_ITEM_ID: {
        if (!v) {
            c.localItemId = 0;
            return true;
        }
        local_computer* local = get_local_computer();
        if (!local) {
            fail(ERR_NO_COMPUTER);
            return true;
        }
        uint32_t found = local->map_key_to_id(v);
        // Ids 0 and 1 name no partition of their own: 0 is none and 1 is the edited item. The
        // found item is also kept only if its disk belongs to the local computer; otherwise the
        // stored id becomes 0.
        holder* h = found > 1 ? find_holder_by_id(found) : nullptr;
        c.localItemId = (h && h->disk && h->disk->computer == local) ? found : 0;
        return true;
    }
    default:
        return false;
    }
}

// Stepping: to the next disk, the next item of the disk, of every disk, or of the
// ordered list (the first one when nothing is selected).
bool step_command(uint32_t id, engine_value value, journal_form&)
{
    engine_context& c = context;
    uint32_t v = uint32_t(value);
    switch (id) {
    case ATTR_NEXT_DISK: {
        // A nonzero value steps through the disks of the computer the list is filtered to, instead
        // of those of the selected computer. If the selected disk is not in the chosen list,
        // stepping starts at that list's first disk.
        disk_list* disks = v ? c.listSettings.computer_filter : computer_disks(c.computer);
        stddisk* d = nullptr;
        if (disks)
            d = (c.disk && c.disk->owner_list == disks) ? c.disk->next_disk : disks->first();
        else if (!c.computer)
            d = next_disk(c.disk); // over all computers
        // After the last disk this is null, which ends a caller's loop; a further step starts
        // again from the beginning.
        c.disk = d;
        c.item = nullptr;
        return true;
    }
    case ATTR_NEXT_ITEM_ALL: {
        holder* h = c.item ? next_holder(c.item, true) : nullptr;
        // With nothing selected, disks without holders are passed over until one with a first item
        // is found.
        if (!c.item)
            for (disk_list* list : registered_disk_lists()) {
                for (stddisk* d = list->first(); d && !h; d = d->next_disk)
                    h = d->holders.first;
                if (h)
                    break;
            }
        c.item = h;
        if (h)
            c.disk = h->disk;
        return true;
    }
    case ATTR_NEXT_ITEM:
        if (!c.disk) {
            fail(ERR_NO_DISK);
            return true;
        }
        // The step stays within the disk. Past the last item the selection becomes empty, and the
        // next call would begin at the first item again, so a caller must test the selection after
        // each step.
        c.item = c.item ? c.item->next : c.disk->holders.first;
        return true;
    case ATTR_NEXT_LISTED_ITEM:
        if (!c.orderedListValid)
            rebuild_ordered_list();
        // Follows next_listed, the order of the sorted list, which can cross disks; that is why
        // the disk selection is updated with the item.
        c.item = c.item ? c.item->next_listed : c.orderedList.first;
        if (c.item)
            c.disk = c.item->disk;
        return true;
    default:
        return false;
    }
}

// Opening a computer, journalled as the selection of the computer opened.
bool open_command(uint32_t id, engine_value value, journal_form& j)
{
    engine_context& c = context;
    switch (id) {
    case ATTR_OPEN_LOCAL_COMPUTER: {
        vox_computer* local = context.computerOps.open_local ? context.computerOps.open_local(c.startOptions) : nullptr;
        if (!local) {
            fail(ERR_NO_COMPUTER);
        } else {
            c.computer = local;
            // Runs once the new computer is selected. When opening fails, the earlier computer
            // stays selected and only the error is set.
            refresh_partition_states(true);
        }
        uint32_t cid = (local && context.computerOps.id_of) ? context.computerOps.id_of(local) : 0;
        j = {ATTR_COMPUTER_ID, cid};
        return true;
    }
    case ATTR_OPEN_ARCHIVE_COMPUTER: {
        // A value that names no living archive is never followed. The archive object
        // stays the caller's.
        archive_computer* archive = open_archive_computer(value);
        if (!archive) {
            fail(ERR_NO_COMPUTER);
        } else {
            c.computer = archive;
            c.disk = nullptr;
            c.item = nullptr;
        }
        // The caller's value is an address that means nothing in a replay, so the archive's id is
        // journalled in its place, or 0 when it could not be opened.
        j = {ATTR_COMPUTER_ID, archive ? archive->id : 0u};
        return true;
    }
    default:
        return false;
    }
}

// The saved values and the recorded parameters: save, restore, record and replay.
bool saved_value_command(uint32_t id, engine_value value, journal_form& j)
{
    engine_context& c = context;
    uint32_t v = uint32_t(value);
    switch (id) {
    case ATTR_REPLAY_RECORDED:
        // Recording stops first, because the commands run below pass through execute_command and
        // would mark their slots again.
        c.recording = 0;
        // Replays in ascending id order, not in the order the parameters were given. Each mark is
        // cleared before its command runs, so a second replay does nothing.
        for (uint32_t rid = first_recorded; rid <= last_recorded; ++rid)
            if (c.recorded[rid - first_recorded]) {
                c.recorded[rid - first_recorded] = 0;
                execute_command(rid, c.recordedValue[rid - first_recorded]);
            }
        return true;
    case ATTR_SAVE_LIST_SETTINGS:
        // The marker goes under the eight settings, so that one restore up to the marker takes
        // back the whole group.
        save_value(ATTR_SAVE_MARK);
        for (uint32_t sid : {0x68u, 0x6au, 0x6bu, 0x6cu, 0x6du, 0x6eu, 0x6fu, 0x70u})
            save_value(sid);
        return true;
    // Changes no state; its only effect is the entry it may leave in the journal.
    case ATTR_STEP_MARK:
        return true;
    case ATTR_SAVE:
        save_value(v);
        return true;
    case ATTR_RESTORE:
        restore_value(v);
        j = {ATTR_RESTORE, v};
        return true;
    case ATTR_RECORD_PARAMS:
        // The marks are wiped when recording is switched off as well as on. To carry out what was
        // recorded, use ATTR_REPLAY_RECORDED while recording is still on; sending 0 first discards
        // it.
        std::fill(std::begin(c.recorded), std::end(c.recorded), 0);
        std::fill(std::begin(c.recordedValue), std::end(c.recordedValue), 0);
        c.recording = v != 0;
        return true;
    default:
        return false;
    }
}

// The settings of the ordered list; a setting the order depends on rebuilds it.
bool list_command(uint32_t id, engine_value value, journal_form&)
{
    engine_context& c = context;
    uint32_t v = uint32_t(value);
    switch (id) {
    case ATTR_LIST_WITH_TABLES: c.listSettings.with_tables = v != 0; rebuild_ordered_list(); return true;
    case ATTR_LIST_COMPUTER:
        context.listComputerId = v;
        // An id without a computer leaves the list unfiltered, and the stored id goes back to 0 so
        // that reading it agrees with the filter in force.
        c.listSettings.computer_filter =
            (v && context.computerOps.find_by_id) ? computer_disks(context.computerOps.find_by_id(v)) : nullptr;
        if (v && !c.listSettings.computer_filter)
            context.listComputerId = 0;
        rebuild_ordered_list();
        return true;
    case ATTR_LIST_OPTION: c.listSettings.descending = v != 0; rebuild_ordered_list(); return true;
    case ATTR_LIST_DISK:
        c.listSettings.disk_filter = v ? find_disk_by_number(v) : nullptr;
        context.listDiskNumber = c.listSettings.disk_filter ? v : 0;
        rebuild_ordered_list();
        return true;
    case ATTR_LETTER_SCHEME:
        c.listSettings.letter_scheme = v;
        // Letters decide the order only in sort mode 1 when it does not go by number. In other
        // modes the new scheme is stored and takes effect at the next rebuild.
        if (c.listSettings.sort_mode == 1 && !c.listSettings.by_number)
            rebuild_ordered_list();
        return true;
    case ATTR_LIST_SORT: c.listSettings.sort_mode = v; rebuild_ordered_list(); return true;
    case ATTR_LIST_BY_NUMBER: c.listSettings.by_number = v != 0; rebuild_ordered_list(); return true;
    case ATTR_NUMBER_SCHEME:
        c.listSettings.numbering_scheme = v;
        // The counterpart of the letter scheme: numbering matters only in sort mode 1 when it goes
        // by number.
        if (c.listSettings.sort_mode == 1 && c.listSettings.by_number)
            rebuild_ordered_list();
        return true;
    case ATTR_LIST_NO_FREE: c.listSettings.no_free_space = v != 0; rebuild_ordered_list(); return true;
    default:
        return false;
    }
}

// The pending operations: the user's operation, the operation view and the status record.
bool status_command(uint32_t id, engine_value value, journal_form&)
{
    engine_context& c = context;
    uint32_t v = uint32_t(value);
    switch (id) {
    case ATTR_USER_OPERATION:
        run_user_operation(v);
        return true;
    case ATTR_OP_VIEW:
        // The view shows the plan as the journal makes it.
        if (v)
            rebuild_plan(1);
        c.opView = v != 0;
        return true;
    case ATTR_STATUS_RESET: status_reset(); return true;
    case ATTR_STATUS_WORD: set_status_word(v); return true;
    // The value is the address of an object that the caller gives up: it is owned by the
    // unique_ptr from here on, and the caller must not delete it.
    case ATTR_ANY_PENDING:
        // A number that cannot be an object's address (the first page, misaligned) is
        // refused as no object rather than called.
        status_apply(std::unique_ptr<pending_change_object>(
            (value < 4096 || value % alignof(pending_change_object)) ? nullptr
                                                                     : reinterpret_cast<pending_change_object*>(value)));
        return true;
    case ATTR_OP_LIST_MODE: status_switch_list(v != 0); return true;
    case ATTR_STATUS_VALUE: status_store_value(value); return true;
    case ATTR_STATUS_WORD_2: c.statusWord2 = v; return true;
    case ATTR_OP_CURSOR: set_operation_cursor(v); return true;
    case ATTR_OP_VIEW_SECOND: c.opViewSecond = v != 0; return true;
    default:
        return false;
    }
}

// The engine's switches and the caller's values.
bool flag_command(uint32_t id, engine_value value, journal_form&)
{
    engine_context& c = context;
    uint32_t v = uint32_t(value);
    switch (id) {
    case ATTR_VERIFY_MODE: c.verify = v != 0; return true;
    // Works because execute_command clears lastError before it calls the handler, not after, so
    // the value set here survives the command.
    case ATTR_LAST_ERROR: c.lastError = int32_t(v); return true;
    case ATTR_NO_AUTO_MARKER: c.noAutoMarker = v != 0; return true;
    case ATTR_QUIET_COMMIT: c.quietCommit = v != 0; return true;
    case ATTR_SHOW_VOLUME_STATE: c.showVolumeState = v != 0; return true;
    // journal_admits runs after this handler, so the new setting already applies to this very
    // command.
    case ATTR_NO_JOURNAL: c.noJournal = v != 0; return true;
    case ATTR_USER_VALUE_1: c.userValue1 = int32_t(v); return true;
    case ATTR_USER_VALUE_2: c.userValue2 = int32_t(v); return true;
    default:
        return false;
    }
}

using command_handler = bool (*)(uint32_t id, engine_value value, journal_form& j);

// The groups of engine-scope commands, each a handler that takes the ids of its group.
constexpr command_handler command_groups[] = {select_command, step_command, open_command, saved_value_command,
                                              list_command, status_command, flag_command};

// Runs the handler of an engine-scope command; false when the id has none.
bool run_engine_command(uint32_t id, engine_value value, journal_form& j)
{
    // A handler returns true when the id is its own, even if the command failed and set lastError.
    // False means only that the id belongs to another group, so an id handled in two groups would
    // reach just the first.
    for (command_handler run : command_groups)
        if (run(id, value, j))
            return true;
    return false;
}

bool holds_disk(const disk_list* disks, const stddisk* disk)
{
    // Compares addresses only, so the disk asked about is not dereferenced. A null list or a null
    // disk gives false.
    for (stddisk* d = disks ? disks->first() : nullptr; d && disk; d = d->next_disk)
        if (d == disk)
            return true;
    return false;
}

// ATTR_CLOSE_COMPUTER. Nothing the engine keeps may name a disk of the deleted computer
// afterwards: the selection, the list filters, the locked item, an open edit on one of
// its disks and the cached volumes of its disks go before the computer does.
void close_selected_computer()
{
    engine_context& c = context;
    vox_computer* closing = c.computer;
    disk_list* disks = computer_disks(closing);
    // Reads h->disk, so these tests have to run while the computer and its holders still exist.
    auto on_it = [disks](const holder* h) { return h && holds_disk(disks, h->disk); };
    if (c.listSettings.computer_filter == disks) {
        c.listSettings.computer_filter = nullptr;
        context.listComputerId = 0;
    }
    if (holds_disk(disks, c.listSettings.disk_filter)) {
        c.listSettings.disk_filter = nullptr;
        context.listDiskNumber = 0;
    }
    if (holds_disk(disks, c.disk))
        c.disk = nullptr;
    if (on_it(c.item))
        c.item = nullptr;
    if (on_it(c.lockedItem))
        c.lockedItem = nullptr;
    const edit_state& e = get_edit();
    if (e.open && (on_it(e.editItem) || on_it(e.copySource) || holds_disk(disks, e.targetDisk)))
        drop_open_edit();
    // Covers the full sector range of each disk, so that no cached volume outlasts the disk it was
    // read from.
    for (stddisk* d = disks ? disks->first() : nullptr; d; d = d->next_disk)
        invalidate_volumes(d, 0, UINT32_MAX);
    // Must be settled before the delete, as afterwards the closed computer's address can no longer
    // be compared with the local one.
    bool was_local = closing == get_local_computer();
    delete closing;
    // Closing an archive or another computer falls back to the local one; closing the local one
    // leaves no computer selected.
    c.computer = was_local ? nullptr : get_local_computer();
    // The old list still links holders of the deleted disks, so it is rebuilt at once rather than
    // left for the next use.
    rebuild_ordered_list();
}

} // namespace

attr_get_scope get_scope_of(uint32_t id)
{
    const attr_info* a = find_attr(id);
    if (!a || !a->readable || id == ATTR_FS_OPTION_16 || id == ATTR_OP_WORD)
        return GET_UNKNOWN;
    // The same order of tests as in query_value, which keeps the reported scope in step with what
    // a query really needs. For example 0x85 is in none of the three lists, falls in 0x83 to 0x8b
    // and gives GET_EDIT.
    if (is_computer_id(id))
        return GET_COMPUTER;
    if (is_disk_id(id))
        return GET_DISK;
    if (is_engine_id(id))
        return GET_ENGINE;
    switch (id) {
    case 0x1f: case 0x20: case 0x25: case 0x32: case 0x7e: case 0xbc: case 0xd5:
        return GET_FREE;
    case 0x37: case 0x82: case 0xae: case 0xb0: case 0xb6: case 0xb7: case 0xbd: case 0xc6: case 0xd2:
    case 0xd3:
        return GET_EDIT;
    case 0x38: case 0x3c: case 0x3e: case 0x43: case 0x47:
        return GET_EDIT_OR_ITEM;
    default:
        return in(id, 0x83, 0x8b) ? GET_EDIT : GET_ITEM;
    }
}

const attr_info* find_attr(uint32_t id)
{
    auto it = std::lower_bound(std::begin(rows), std::end(rows), id,
                               [](const attr_info& a, uint32_t v) { return a.id < v; });
    // The search stops at the first row whose id is not smaller, so equality must still be
    // checked; a gap in the table gives null.
    return (it != std::end(rows) && it->id == id) ? it : nullptr;
}

const attr_info* attr_rows(size_t& count)
{
    count = std::size(rows);
    return rows;
}

// A wide value uses the full engine_value, as a pointer does. Unknown ids count as not wide.
bool attr_get_is_wide(uint32_t id)
{
    const attr_info* a = find_attr(id);
    return a && (a->width & WIDE_GET);
}

bool attr_set_is_wide(uint32_t id)
{
    const attr_info* a = find_attr(id);
    return a && (a->width & WIDE_SET);
}

// These accessors expose parts of the one static context, so the references and pointers stay
// valid for the life of the program, but a change made through them is seen by the whole engine.
engine_context& get_engine_context() { return context; }
disk_layer_state& get_disk_layer_state() { return context.diskLayer; }
linux_disk_state& get_linux_disk_state() { return context.linuxDisks; }
bios_data& get_bios_data() { return context.bios; }
volume_busy_counts& get_volume_busy_counts() { return context.busyCounts; }
engine_progress_record* get_progress_record() { return &context.progressRecord; }
volume_progress_record* get_volume_progress() { return &context.volumeProgress; }

std::vector<char> record_bytes(const ErrorRecord* r)
{
    if (!r)
        return {};
    const char* text = r->text();
    const size_t length = std::strlen(text);
    // One byte for the code, the text and its closing zero: a text of 3 characters takes 5 bytes.
    // keep_error_record casts this buffer back to an ErrorRecord, so the layout must match that
    // type.
    std::vector<char> bytes(length + 2);
    bytes[0] = char(r->code);
    std::memcpy(bytes.data() + 1, text, length + 1);
    return bytes;
}

const ErrorRecord* keep_error_record(const ErrorRecord* r)
{
    std::vector<char>& kept = context.keptRecord;
    // A record that already is the kept copy is left alone, since copying it again would replace
    // the buffer under pointers already handed out. Any other record is copied, so it need not
    // outlive the call.
    if (r && !(kept.size() && r == reinterpret_cast<const ErrorRecord*>(kept.data()))) {
        kept = record_bytes(r);
        r = reinterpret_cast<const ErrorRecord*>(kept.data());
    }
    context.errorRecord = r;
    return r;
}

void report_fs_error(int32_t disk, int32_t item, int32_t place, const ErrorRecord* r)
{
    // The kept copy replaces the caller's record before the hook is called, so the text passed on
    // is the engine's own. A cancellation is kept as the current record but not reported through
    // the hook.
    r = keep_error_record(r);
    if (r && r->code != ErrCanceled)
        call_error_hook(disk, item, place, r->code, r->text(), 0);
}

// The table is copied, so the caller's need not stay alive. Null empties every hook, which is why
// each use in this code tests its hook first.
void set_engine_computer_ops(const engine_computer_ops* ops) { context.computerOps = ops ? *ops : engine_computer_ops{}; }
void set_journal_append(journal_append_fn fn) { context.journalAppend = fn; }

// Clears a stop request left from the run before, which would otherwise end the new one at its
// first check.
void engine_begin_run() { context.stop.store(0); }

uint64_t query_value(uint32_t id)
{
    engine_context& c = context;
    if (id != ATTR_LAST_ERROR)
        c.lastError = 0;
    if (is_computer_id(id)) {
        if (!c.computer) {
            fail(ERR_NO_COMPUTER);
            return 0;
        }
        return computer_attr_value(c.computer, id);
    }
    if (is_disk_id(id)) {
        if (!c.disk) {
            fail(ERR_NO_DISK);
            return 0;
        }
        return disk_attr_value(c.disk, id);
    }
    if (is_engine_id(id)) {
        const attr_info* a = find_attr(id);
        if (!a || !a->readable) {
            fail(ERR_UNKNOWN_ID);
            return 0;
        }
        return engine_id_value(id);
    }
    // Only item and edit ids are redirected to the pending operation; computer, disk and engine
    // ids were already answered above from the live state.
    if (c.opView || c.operationListFlag) {
        return operation_value(id); // the current pending operation answers
    }
    return item_stage_value(id);
}

uint32_t execute_command(uint32_t id, engine_value value)
{
    engine_context& c = context;
    if (id == ATTR_STOP) {
        // The one call another thread makes while a worker runs: it touches nothing
        // but the flag, and leaves lastError to the worker.
        c.stop.store(value != 0);
        return 0;
    }
    c.lastError = 0;
    // Only the outermost command clears the stop flag. A command nested in a restore or a
    // parameter replay, or one run by a commit, must not wipe a stop the user asked for meanwhile.
    if (context.commandDepth == 0 && !c.commitReplay)
        engine_begin_run();
    ++context.commandDepth;
    // Lowers the depth on every way out, including the early return of verify mode. A missed
    // decrement would make later commands look nested and keep the stop flag from being cleared.
    struct depth_guard {
        ~depth_guard() { --context.commandDepth; }
    } guard;

    // In verify mode nothing is carried out: the current value is compared with the one given. The
    // mode's own id is exempt, or it could not be switched off again.
    if (c.verify && id != ATTR_VERIFY_MODE) {
        uint64_t current = query_value(id);
        bool wide = attr_get_is_wide(id) || attr_set_is_wide(id);
        // Other than for wide ids only the low 32 bits count, so 0x100000005 matches 5. The result
        // then replaces any error that the query itself set.
        bool same = wide ? current == uint64_t(value) : uint32_t(current) == uint32_t(value);
        c.lastError = same ? 0 : ERR_VALUE_MISMATCH;
        return 0;
    }
    const attr_info* a = find_attr(id);
    // A value cut to 32 bits is all a numeric attribute sees.
    engine_value arg = (a && (a->width & WIDE_SET)) ? value : engine_value(uint32_t(value));
    // Recording does not hold the command back; it is noted here and still runs below. A new
    // target also drops the marks of values given for the earlier target, and those given after it
    // are marked afresh.
    if (c.recording && in(id, first_recorded, last_recorded)) {
        c.recorded[id - first_recorded] = 1;
        c.recordedValue[id - first_recorded] = arg;
        if (id == ATTR_TARGET_DISK)
            clear_recorded_marks({0x47, 0x3b, 0x35});
        else if (id == ATTR_TARGET_ITEM)
            clear_recorded_marks({0x39, 0x3b, 0x49, 0x47, 0x35});
        else if (id == ATTR_PRIMARY)
            clear_recorded_marks({0x35});
    }
    journal_form j{id, arg};
    // The order of the tests decides which error is reported: an unknown id first, then a missing
    // computer, disk or partition. An engine-scope id without a handler still gets a try as a
    // model command before it counts as unknown.
    if (!a || a->set_scope == SET_NONE) {
        fail(ERR_UNKNOWN_ID);
    } else if (a->set_scope == SET_PARAM) {
        // A parameter opens an in-place edit on the selected partition first.
        run_edit_param(id, arg);
    } else if (a->set_scope == SET_COMPUTER && !c.computer) {
        fail(ERR_NO_COMPUTER);
    } else if (id == ATTR_CLOSE_COMPUTER) {
        close_selected_computer();
    } else if (a->set_scope == SET_DISK && !c.disk) {
        fail(ERR_NO_DISK);
    } else if (a->set_scope == SET_ITEM && !c.item && !new_partition_property(id)) {
        fail(ERR_NO_PARTITION);
    } else if (!(a->set_scope == SET_ENGINE && run_engine_command(id, arg, j)) &&
               !run_model_command(id, arg, j.id, j.value)) {
        fail(ERR_UNKNOWN_ID);
    }
    // Comes after the command because the handler fills in j. A known command that failed is still
    // offered to the journal. The disk choice goes in before the selection that depends on it, and
    // the caller gets the journal's result for the main entry, or 0 when nothing was appended.
    if (context.journalAppend && journal_admits(j, id)) {
        if (j.pre_id)
            context.journalAppend(j.pre_id, j.pre_value);
        return context.journalAppend(j.id, j.value);
    }
    return 0;
}

void engine_init()
{
    if (const auto& link = get_fs_engine_link(); link.register_kinds)
        link.register_kinds();
    context.initialised = true;
}

bool engine_is_initialised() { return context.initialised; }

void engine_reset()
{
    engine_context& c = context;
    // Every volume lock of every table holder goes.
    for (disk_list* list : registered_disk_lists())
        for (stddisk* d = list->first(); d; d = d->next_disk)
            for (holder* h = d->holders.first; h; h = h->next)
                if (h->is_table())
                    h->release_volume(3);
    restore_plan_id_counter();
    if (context.computerOps.delete_all)
        context.computerOps.delete_all();
    // The selection and the locked item pointed into the computers just deleted, so they are
    // cleared before anything else can use them.
    c.computer = nullptr;
    c.disk = nullptr;
    c.item = nullptr;
    c.lockedItem = nullptr;
    c.errorRecord = nullptr;
    c.savedValues.clear();
    drop_open_edit(); // dropped, not carried out
    clear_volume_cache();
    invalidate_ordered_list();
}

void engine_start(uint32_t options)
{
    engine_context& c = context;
    // Comes before the settings below, so that nothing of an earlier run is left when the new
    // computer is opened.
    engine_reset();
    // A fresh set of settings also removes the filters, which could still point at disks that the
    // reset deleted.
    c.listSettings = list_settings{};
    context.listComputerId = 0;
    context.listDiskNumber = 0;
    context.readsFat32 = 1;
    context.readsNtfs = 0;
    if (const auto& link = get_fs_engine_link(); link.register_none)
        link.register_none();
    if (!(options & START_NO_LOCAL_COMPUTER) && context.computerOps.open_local) {
        c.computer = context.computerOps.open_local(options);
        refresh_partition_states(true);
    }
    // Taken after the local computer is open; engine_reset calls the matching restore.
    save_plan_id_counter();
    // Journalling is off unless START_JOURNAL is given. The starting value is kept beside it,
    // apart from the switch that ATTR_NO_JOURNAL changes.
    c.noJournal = (options & START_JOURNAL) ? 0 : 1;
    c.startupNoJournal = c.noJournal;
    c.replayMode = 0;
    c.startOptions = options;
    // An error raised while the local computer was opened is cleared here, so a caller must look
    // at the selected computer to learn whether that worked.
    c.lastError = 0;
}

void add_disk_by_name(const char32_t* name)
{
    context.lastError = 0;
    stddisk* d = (name && context.computerOps.add_disk_by_name) ? context.computerOps.add_disk_by_name(name) : nullptr;
    if (!d) {
        // The same error covers a null name, a missing hook and a disk that could not be added.
        fail(ERR_DISK_MISMATCH);
        return;
    }
    rebuild_after_change(d, false, false);
}

uint8_t os_reads_fat32() { return context.readsFat32; }
uint8_t os_reads_ntfs() { return context.readsNtfs; }
// engine_start sets these back to 1 and 0, so a caller has to set its own values after starting
// the engine, not before.
void set_os_reads(uint8_t fat32, uint8_t ntfs)
{
    context.readsFat32 = fat32;
    context.readsNtfs = ntfs;
}
