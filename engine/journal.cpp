#include "engine/journal.h"

#include <algorithm>
#include <list>

#include "engine/computer.h"
#include "engine/disk_hooks.h"
#include "engine/edit.h"
#include "engine/engine_hooks.h"
#include "engine/pending.h"
#include "engine/planner.h"
#include "engine/ptable.h"
#include "engine/vol_handler.h"
#include "engine/volume_cache.h"

namespace {

// The journal: its entries in order, the undo mark, the entry a replay is at, and the
// selection a replay puts back when it ends. The list owns the entries (their addresses
// hold while they are in it, so the mark and the cursor point at them).
struct journal_state {
    std::list<journal_entry> entries;
    journal_entry* undo_mark = nullptr;
    journal_entry* replay_cursor = nullptr;
    // One running counter for the whole run of the program.
    uint32_t sequence_counter = 0;
    uint32_t kept_disk_number = 0;
    uint32_t kept_item_id = 0;
};

journal_state state;

engine_context& ctx() { return get_engine_context(); }

bool is_property(uint32_t id, uint32_t& selection)
{
    switch (id) {
    case ATTR_PART_ACTIVE: case ATTR_PART_HIDDEN: case ATTR_VOLUME_LABEL: case ATTR_PART_TYPE:
    case ATTR_TABLE_INDEX:
        selection = ATTR_ITEM_ID;
        return true;
    case ATTR_DISK_TABLE_TYPE:
        selection = ATTR_DISK_NUMBER;
        return true;
    default:
        return false;
    }
}

journal_entry* head() { return state.entries.empty() ? nullptr : &state.entries.front(); }
journal_entry* tail() { return state.entries.empty() ? nullptr : &state.entries.back(); }

using entry_position = std::list<journal_entry>::iterator;

entry_position position_of(const journal_entry* e)
{
    return std::find_if(state.entries.begin(), state.entries.end(),
                        [e](const journal_entry& in) { return &in == e; });
}

// Takes the entry at `at` out of the journal: the mark and the cursor move on to the
// entry after it, its neighbours are linked to each other, and the entry goes with what
// it owns. A user operation's release hook is told once the entry is out. Returns the
// position after it.
entry_position release_at(entry_position at)
{
    journal_entry* e = &*at;
    if (state.undo_mark == e)
        state.undo_mark = e->next;
    if (state.replay_cursor == e)
        state.replay_cursor = e->next;
    if (e->previous)
        e->previous->next = e->next;
    if (e->next)
        e->next->previous = e->previous;
    const bool user_operation = e->id == ATTR_USER_OPERATION;
    const uint32_t sequence = e->sequence;
    entry_position after = state.entries.erase(at);
    if (user_operation)
        call_release_hook(sequence);
    return after;
}

void release_entry(journal_entry* e) { release_at(position_of(e)); }

// Releases every entry from `from` to the tail, in order: one search for `from`, then a
// walk on from it.
void release_from(journal_entry* from)
{
    if (!from)
        return;
    for (entry_position at = position_of(from); at != state.entries.end();)
        at = release_at(at);
}

// Puts a new entry at the tail and links it after the one before it.
journal_entry& append_entry()
{
    journal_entry* before = tail();
    journal_entry& e = state.entries.emplace_back();
    e.previous = before;
    if (before)
        before->next = &e;
    return e;
}

template <class F> void for_each_holder(F f)
{
    for (disk_list* list : registered_disk_lists())
        for (stddisk* d = list->first(); d; d = d->next_disk)
            for (holder* h = d->holders.first; h;) {
                holder* n = h->next;
                f(h);
                h = n;
            }
}

void set_replay_mode(uint8_t commit, int32_t mode, uint8_t keep_selection)
{
    engine_context& c = ctx();
    if (!keep_selection) {
        state.kept_disk_number = c.disk ? c.disk->disk_number : 0;
        state.kept_item_id = c.item ? c.item->id() : 0;
        c.disk = nullptr;
        c.item = nullptr;
    } else {
        c.disk = state.kept_disk_number ? find_disk_by_number(state.kept_disk_number) : nullptr;
        holder* h = state.kept_item_id > 1 ? find_holder_by_id(state.kept_item_id) : nullptr;
        c.item = (h && (!c.disk || h->disk == c.disk)) ? h : nullptr;
    }
    c.commitReplay = commit;
    c.replayMode = mode;
}

void refresh_all_states() { refresh_partition_states(false); }

// Back to what the disks held when they were last read or committed.
void reset_to_saved_state()
{
    engine_context& c = ctx();
    // An edit left open refers to holders the reset frees: it goes first, unapplied.
    drop_open_edit();
    drop_pending_operations();
    c.item = nullptr;
    c.lockedItem = nullptr;
    revert_to_snapshots();
    restore_computer_words();
    restore_plan_id_counter();
    // A replay runs the journal's saves and restores again from an empty stack, and its
    // user operations from none (each names the one before it).
    c.savedValues.clear();
    c.userOperation = 0;
    refresh_all_states();
}

void lock_and_release_volumes()
{
    for_each_holder([](holder* h) {
        if (h->volume_state()) {
            h->lock_volume(1);
            h->release_volume(2);
        }
    });
}

uint32_t failed_tables(table_holder* t, uint32_t depth)
{
    if (!t || depth > max_chain_depth)
        return 0;
    uint32_t n = (t->flags & HOLDER_WRITE_ERROR) ? 1 : 0;
    for (table_entry& e : t->entries_)
        if (e.child && e.child->is_table())
            n += failed_tables(static_cast<table_holder*>(e.child), depth + 1);
    return n;
}

// Sector writes that failed, and tables whose write failed (a table pass marks them and
// goes on as if they were unchanged).
uint32_t total_write_errors()
{
    uint32_t n = 0;
    for (stddisk* d = next_disk(nullptr); d; d = next_disk(d))
        n += d->write_errors + failed_tables(d->root_table(), 0);
    return n;
}

// Reads every disk's tables afresh and makes them the new saved state.
void reread_all_disks()
{
    for (vox_computer* comp = next_computer(nullptr); comp; comp = next_computer(comp)) {
        for (stddisk* d = comp->disks.first(); d; d = d->next_disk) {
            if (!d->usable)
                continue;
            d->free_tables();
            if (table_holder** saved = d->saved_root_ref(); saved && *saved) {
                free_table_tree(d, *saved);
                *saved = nullptr;
            }
        }
        scan_all_tables(comp);
    }
    save_computer_words();
    save_plan_id_counter();
    refresh_all_states();
    for_each_holder([](holder* h) {
        if (h->is_table())
            h->release_volume(7);
    });
}

} // namespace

void journal_install() { set_journal_append(journal_append); }

journal_entry* journal_head() { return head(); }
journal_entry* journal_undo_mark() { return state.undo_mark; }

uint32_t journal_length()
{
    uint32_t n = 0;
    for (journal_entry* e = head(); e; e = e->next)
        ++n;
    return n;
}

void drop_undone()
{
    if (state.undo_mark) {
        journal_entry* from = state.undo_mark;
        state.undo_mark = nullptr;
        release_from(from);
    }
    drop_pending_operations();
}

uint32_t journal_append(uint32_t id, engine_value value)
{
    drop_undone();
    ctx().planRebuilt = 0; // the plan no longer shows the whole journal
    const uint32_t sequence = state.sequence_counter++;
    const int32_t planned_error = ctx().lastError;
    // The engine hands a label over as its text, which the journal keeps from here on.
    std::unique_ptr<char[]> label_text;
    if (id == ATTR_VOLUME_LABEL)
        label_text.reset(reinterpret_cast<char*>(value));

    // Repeating a property change on the same partition replaces the earlier change.
    uint32_t selection = 0;
    if (journal_entry* last = tail(); is_property(id, selection) && last && last->id == selection) {
        journal_entry* before = last->previous;
        if (before && before->id == ATTR_STEP_MARK)
            before = before->previous;
        if (before && before->id == id && before->previous && before->previous->id == selection &&
            before->previous->value == last->value) {
            state.undo_mark = before;
            drop_undone();
        }
    }
    journal_entry& e = append_entry();
    e.id = id;
    e.value = value;
    e.label_text = std::move(label_text);
    e.sequence = sequence;
    e.planned_error = planned_error;
    return e.sequence;
}

void journal_clear()
{
    engine_context& c = ctx();
    state.undo_mark = nullptr;
    release_from(head());
    drop_pending_operations();
    c.planRebuilt = 0;
    c.savedValues.clear();
}

void undo_redo(uint8_t redo, uint8_t all, uint32_t steps)
{
    engine_context& c = ctx();
    if (all) {
        state.undo_mark = redo ? nullptr : head();
    } else if (!redo) {
        uint32_t found = 0;
        for (journal_entry* e = state.undo_mark ? state.undo_mark->previous : tail(); e; e = e->previous)
            if (e->id == ATTR_STEP_MARK && ++found == uint64_t(steps) + 1) {
                state.undo_mark = e;
                break;
            }
    } else if (state.undo_mark) {
        uint64_t passed = 0;
        journal_entry* e = state.undo_mark;
        for (; e; e = e->next) {
            if (e->id == ATTR_STEP_MARK) {
                if (passed == uint64_t(steps) + 1)
                    break;
                ++passed;
            }
        }
        state.undo_mark = e;
    }
    drop_pending_operations();
    c.planRebuilt = 0;
    rebuild_plan(1);
}

bool can_undo_redo(uint8_t redo)
{
    if (redo)
        return state.undo_mark != nullptr;
    for (journal_entry* e = state.undo_mark ? state.undo_mark->previous : tail(); e; e = e->previous)
        if (e->id == ATTR_STEP_MARK)
            return true;
    return false;
}

uint32_t step_tag(uint8_t redo, uint32_t n)
{
    if (!redo) {
        uint32_t found = 0;
        for (journal_entry* e = state.undo_mark ? state.undo_mark->previous : tail(); e; e = e->previous)
            if (e->id == ATTR_STEP_MARK && found++ == n)
                return uint32_t(e->value);
        return 0;
    }
    journal_entry* e = state.undo_mark;
    for (uint32_t i = 0; e && i < n; ++i)
        e = e->next;
    return (e && e->id == ATTR_STEP_MARK) ? uint32_t(e->value) : 0;
}

void rebuild_plan(int32_t mode)
{
    engine_context& c = ctx();
    if (c.planRebuilt)
        return;
    call_rebuild_hook(0, 1);
    if (!c.noAutoMarker && state.undo_mark)
        replay_journal(1, 1);
    reset_busy_counts();
    replay_journal(mode, 0);
    c.planRebuilt = 1;
    call_rebuild_hook(1, 1);
}

void replay_journal(int32_t mode, uint8_t all)
{
    engine_context& c = ctx();
    bool restore = !c.noAutoMarker && (!state.undo_mark || all);
    if (restore)
        lock_and_release_volumes();
    uint8_t journal = c.noJournal;
    reset_to_saved_state();
    set_replay_mode(0, mode, 0);
    c.noJournal = 0;
    for (state.replay_cursor = head(); state.replay_cursor && (all || state.replay_cursor != state.undo_mark);) {
        journal_entry* e = state.replay_cursor;
        c.replayedSequence = e->sequence;
        execute_command(e->id, e->value);
        e->planned_error = c.lastError;
        // A failing command is not fatal to a replay: the plan goes on without it.
        state.replay_cursor = e->next;
    }
    state.replay_cursor = nullptr;
    end_edit();
    set_replay_mode(0, 0, 1);
    c.noJournal = journal;
    if (restore)
        for_each_holder([](holder* h) {
            if (h->volume_state() & 1)
                h->release_volume(5);
        });
}

namespace {

RESIZER_ERROR_RECORD(kPlanNoLongerHolds, "\x08",
                     "Resize impossible: the planned layout no longer holds for the volume on the disk");
RESIZER_ERROR_RECORD(kNoPlaceAnyMore, "\x08",
                     "Resize impossible: the partition no longer fits where the plan put it");
RESIZER_ERROR_RECORD(kCommitWithoutCause, "\x01", "Internal error: the commit failed without a cause in engine/journal");

// The cause of a commit that failed where no file-system record and no refused write say
// why: the engine's own words for its code, so that the commit never reads "No error".
const ErrorRecord* commit_failure(int32_t code)
{
    switch (code) {
    case ERR_DECLINED: case ERR_CHECK_FAILED: return ErrorRecordOf(ErrCanceled); // a stop, or the user's no
    case ERR_SIZE_ANALYSIS: case ERR_RESIZE_PLAN: return kPlanNoLongerHolds;
    case ERR_NO_PLACEMENT: case ERR_NO_FREE_REGION: return kNoPlaceAnyMore;
    case ERR_WIPE_FAILED: return ErrorRecordOf(ErrWrite);
    default: return kCommitWithoutCause;
    }
}

} // namespace

uint8_t commit_journal()
{
    engine_context& c = ctx();
    // A stop pressed before this run belongs to an earlier one.
    engine_begin_run();
    call_commit_hook(0);
    lock_and_release_volumes();
    reset_to_saved_state();
    call_flag_query_hook(0);
    set_replay_mode(1, 0, 0);
    c.noJournal = 0;
    int32_t first_error = 0;
    // The cause of the first failure: the record the failed command left, or a write
    // the disk refused where it left none. The rest of the commit (the edit's end, the
    // re-read of every disk) makes plans and checks of its own, which must not wipe it.
    std::vector<char> first_record;
    uint32_t write_errors = total_write_errors();
    c.errorRecord = nullptr;
    for (state.replay_cursor = head(); state.replay_cursor && state.replay_cursor != state.undo_mark;) {
        journal_entry* e = state.replay_cursor;
        c.replayedSequence = e->sequence;
        c.errorRecord = nullptr;
        execute_command(e->id, e->value);
        int32_t code = c.lastError;
        if (code == e->planned_error && code != ERR_OPERATION_FAILED && code != ERR_DECLINED)
            code = 0; // failed in the plan as well: the plan holds nothing of it
        const bool write_failed = total_write_errors() != write_errors;
        // A sector or table write that failed inside the command, even where the
        // command itself went on, fails the commit: nothing after it may be written.
        if (code == 0 && write_failed)
            code = ERR_OPERATION_FAILED;
        state.replay_cursor = e->next;
        release_entry(e);
        if (code) {
            first_error = code;
            first_record = record_bytes(c.errorRecord ? c.errorRecord
                                        : write_failed ? ErrorRecordOf(ErrWrite)
                                                       : commit_failure(code));
            break;
        }
        if (c.stop.load())
            break;
    }
    state.replay_cursor = nullptr;
    end_edit();
    if (!first_error && total_write_errors() != write_errors) {
        first_error = ERR_OPERATION_FAILED;
        first_record = record_bytes(ErrorRecordOf(ErrWrite));
    }
    // The undone tail and everything after a stop go without being carried out.
    journal_clear();
    // The re-read frees every holder: nothing may stay selected across it.
    c.item = nullptr;
    c.lockedItem = nullptr;
    reread_all_disks();
    if (!c.quietCommit) {
        call_notify_hook(0xee);
        // A kernel that keeps its old view of a written disk (a partition of it in use)
        // runs on the old tables until the machine starts again: that computer needs a
        // restart, and the application asks for one.
        for (vox_computer* comp = next_computer(nullptr); comp; comp = next_computer(comp))
            if (!reread_kernel_tables(&comp->disks))
                comp->restart_required = 1;
    }
    set_replay_mode(0, 0, 0);
    c.lastError = first_error;
    c.errorRecord = nullptr;
    if (!first_record.empty())
        keep_error_record(reinterpret_cast<const ErrorRecord*>(first_record.data()));
    c.noJournal = c.startupNoJournal;
    return c.startupNoJournal;
}

namespace {
// Whatever links the journal journals: the engine's hook is set before main.
const bool installed = (journal_install(), true);
} // namespace
