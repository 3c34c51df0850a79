#include "engine/planner.h"

#include <cstring>
#include <memory>
#include <utility>

#include "engine/computer.h"
#include "engine/disk_ops.h"
#include "engine/edit.h"
#include "engine/engine_hooks.h"
#include "engine/fs_kinds.h"
#include "engine/fs_link.h"
#include "engine/holder.h"
#include "engine/pending.h"
#include "engine/ptable.h"
#include "engine/volume_cache.h"

namespace {

engine_context& ctx() { return get_engine_context(); }
void fail(int32_t code) { ctx().lastError = code; }

bool valid_letter(uint8_t l) { return l >= 'C' && l <= 'Z'; }
uint32_t letter_bit(uint8_t l) { return 1u << (l - 'C'); }

// A label text handed to the engine, in the encoding of the volume's kind: 8-bit text
// (at most 63 bytes and a terminating NUL), or for a kind that keeps UTF-16 the units up
// to the first zero unit, all 64 bytes at most (a byte copy would stop at the zero high
// byte of the first character).
void copy_label(char (&to)[64], const char* text, uint32_t kind)
{
    std::memset(to, 0, sizeof to);
    if (!text)
        return;
    if (!label_is_utf16(kind)) {
        std::strncpy(to, text, sizeof to - 1);
        return;
    }
    for (size_t i = 0; i + 1 < sizeof to && (text[i] || text[i + 1]); i += 2) {
        to[i] = text[i];
        to[i + 1] = text[i + 1];
    }
}

// The value only goes into the open edit when the selected item is the edit's item.
bool into_edit(uint32_t id, uint32_t v, engine_value raw)
{
    engine_context& c = ctx();
    edit_state& e = get_edit();
    // The edit's item, or with nothing selected the new partition of a create or copy.
    if (!e.open || (c.item ? e.editItem != c.item : e.editItem != nullptr))
        return false;
    switch (id) {
    case ATTR_PART_ACTIVE: e.active = 1; break;
    case ATTR_PART_HIDDEN:
        e.hidden = uint8_t(v);
        if (valid_letter(e.plannedLetter))
            e.letterChosen = 0;
        break;
    case ATTR_PART_TYPE:
        if (is_extended_type(uint8_t(v)) && v) {
            fail(ERR_BAD_TYPE);
            return true;
        }
        e.type = uint8_t(v);
        if (valid_letter(e.plannedLetter))
            e.letterChosen = 0;
        break;
    case ATTR_TABLE_INDEX: e.tableIndex = uint8_t(v < 4 ? v : 4); break;
    case ATTR_DRIVE_LETTER:
        e.requestedLetter = valid_letter(uint8_t(v)) ? uint8_t(v) : 0;
        e.letterChosen = 1;
        break;
    case ATTR_VOLUME_LABEL:
        copy_label(c.params.label, reinterpret_cast<const char*>(raw),
                   c.params.fsKind ? c.params.fsKind : (e.editState ? e.editState->info.fsKind : 0));
        c.params.setLabel = 1;
        break;
    default: return false;
    }
    e.paramsChanged = 1;
    compute_limits();
    return true;
}

// Steps 2 and 3 of every partition operation: the item and its disk, the volume lock
// while planning, and the snapshot before the change during a replay.
holder* operation_item(snapshot_ptr& before)
{
    engine_context& c = ctx();
    before = nullptr;
    holder* h = c.item;
    if (!h || !h->is_partition()) {
        fail(ERR_NO_PARTITION);
        return nullptr;
    }
    if (!h->disk || !h->disk->writable()) {
        fail(ERR_DISK_NOT_USABLE);
        return nullptr;
    }
    if (!c.noJournal)
        h->lock_volume(2);
    if (in_plan_replay())
        before = take_snapshot(h);
    return h;
}

void record(uint32_t id, snapshot_ptr before, holder* after)
{
    if (in_plan_replay())
        record_operation(int32_t(id), std::move(before), after ? take_snapshot(after) : nullptr, 0, 0);
}

void delete_partition()
{
    engine_context& c = ctx();
    edit_state& e = get_edit();
    // On the edit's item (or with a create edit open and nothing selected) the edit and
    // its planned state are dropped: nothing of it is carried out.
    if (e.open && (c.item ? e.editItem == c.item : !e.editItem)) {
        e.paramsChanged = 0;
        drop_open_edit();
        return;
    }
    snapshot_ptr before;
    holder* h = operation_item(before);
    if (!h)
        return;
    if (c.commitReplay)
        call_notify_hook(ATTR_DELETE_PARTITION);
    remove_partition(h);
    record(ATTR_DELETE_PARTITION, std::move(before), nullptr);
}

void set_label(holder* h, snapshot_ptr before, engine_value raw)
{
    engine_context& c = ctx();
    partition_state* s = state_of(h);
    if (!s || !max_label_length(s->info.fsKind)) {
        fail(ERR_LABEL);
        return;
    }
    copy_label(s->params.label, reinterpret_cast<const char*>(raw), s->info.fsKind);
    s->params.setLabel = 1;
    std::memcpy(s->info.label, s->params.label, sizeof s->info.label);
    if (c.commitReplay && s->entry) {
        call_notify_hook(ATTR_VOLUME_LABEL);
        const auto& link = get_fs_engine_link();
        uint8_t touched = 0;
        OperationParams p = s->params;
        const ErrorRecord* r =
            link.set_label ? link.set_label(&s->entry->info, &p, &touched) : ErrorRecordOf(ErrSetLabel);
        if (r && r->code != ErrCanceled) {
            report_fs_error(0, int32_t(h->id()), ATTR_VOLUME_LABEL, r);
            fail(ERR_LABEL);
        }
    }
    record(ATTR_VOLUME_LABEL, std::move(before), h);
}

void partition_operation(uint32_t id, uint32_t v, engine_value raw)
{
    engine_context& c = ctx();
    if (into_edit(id, v, raw))
        return;
    snapshot_ptr before;
    holder* h = operation_item(before);
    if (!h)
        return;
    if (id == ATTR_VOLUME_LABEL) {
        set_label(h, std::move(before), raw);
        return;
    }
    if (c.commitReplay)
        call_notify_hook(int32_t(id));
    bool commit = c.commitReplay != 0;
    switch (id) {
    case ATTR_PART_ACTIVE: h->set_active(commit); break;
    case ATTR_PART_HIDDEN:
        if (!set_hidden_mark(h, v, commit)) {
            fail(ERR_BAD_TYPE);
            return;
        }
        replan_partition_letter(h, commit);
        break;
    case ATTR_PART_TYPE:
        if (v == 0 || v > 0xff || is_extended_type(uint8_t(v))) {
            fail(ERR_BAD_TYPE);
            return;
        }
        set_entry_type(h, uint8_t(v), commit);
        replan_partition_letter(h, commit);
        break;
    case ATTR_TABLE_INDEX:
        if (v > 3) {
            fail(ERR_NO_PARTITION);
            return;
        }
        move_entry(h, v, commit);
        break;
    case ATTR_DRIVE_LETTER:
        if (partition_state* s = state_of(h)) {
            s->letterChosen = 1;
            s->newLetter = valid_letter(uint8_t(v)) ? uint8_t(v) : 0;
        }
        replan_partition_letter(h, commit);
        break;
    default: break;
    }
    record(id, std::move(before), h);
}

} // namespace

bool in_plan_replay() { return ctx().replayMode != 0 && !ctx().commitReplay; }

void drop_open_edit()
{
    engine_context& c = ctx();
    uint8_t journal = c.noJournal;
    c.noJournal = 1;
    end_edit();
    c.noJournal = journal;
}

void remove_partition(holder* h)
{
    engine_context& c = ctx();
    if (partition_state* s = state_of(h)) {
        give_back_letter(s->plannedLetter, h->disk->computer ? h->disk->computer->id : 0);
        s->plannedLetter = 0;
        if (c.commitReplay && s->entry) {
            // The volume is gone from the disk: its analysis is stale.
            delete_volume_entry(s->entry);
            s->entry = nullptr;
        }
    }
    stddisk* d = h->disk;
    uint32_t start = h->start, length = h->length;
    if (c.item == h)
        c.item = nullptr;
    std::unique_ptr<holder> gone = h->delete_from_tables(c.commitReplay, true, nullptr);
    if (c.commitReplay)
        invalidate_volumes(d, start, length);
}

void give_back_letter(uint8_t letter, uint32_t computer_id)
{
    if (!valid_letter(letter))
        return;
    if (vox_computer* comp = computer_id ? find_computer_by_id(computer_id) : nullptr)
        comp->letter_mask |= letter_bit(letter);
}

letter_plan plan_drive_letter(uint8_t current, uint32_t current_computer, stddisk* disk, uint8_t requested,
                              uint8_t chosen, bool hidden, uint8_t type)
{
    give_back_letter(current, current_computer);
    letter_plan out;
    vox_computer* comp = disk ? disk->computer : nullptr;
    if (!comp || comp->limit_word >= 8)
        return out; // this computer assigns no letters
    bool valid = valid_letter(requested);
    if (valid && !(comp->letter_mask & letter_bit(requested)))
        return out; // taken
    if (!valid && chosen)
        return out; // the user chose no letter
    if (!chosen && (hidden || !type_gets_letter(type)))
        return out;
    uint8_t l = requested;
    if (!valid) {
        l = 0;
        for (uint8_t n = 0; n < 24; ++n)
            if (comp->letter_mask & (1u << n)) {
                l = uint8_t('C' + n);
                break;
            }
        if (!l)
            return out;
    }
    comp->letter_mask &= ~letter_bit(l);
    out.letter = l;
    out.computer_id = comp->id;
    return out;
}

void replan_partition_letter(holder* h, bool commit)
{
    partition_state* s = state_of(h);
    if (!s || !h->disk)
        return;
    uint32_t computer = h->disk->computer ? h->disk->computer->id : 0;
    if (valid_letter(s->plannedLetter) && !s->newLetter)
        s->letterChosen = 0;
    letter_plan p = plan_drive_letter(s->plannedLetter, computer, h->disk, s->newLetter, s->letterChosen,
                                      h->hidden_mark() != 0, h->type_byte());
    s->plannedLetter = p.letter;
    h->set_volume_letter(p.letter, commit);
}

namespace {

// The selected disk's table type (ATTR_DISK_TABLE_TYPE; the scope check has seen a disk).
void set_table_type(uint32_t v)
{
    engine_context& c = ctx();
    stddisk* d = c.disk;
    if (!d->writable()) {
        fail(ERR_DISK_NOT_USABLE);
        return;
    }
    snapshot_ptr before = in_plan_replay() ? take_snapshot(d->root_table()) : nullptr;
    if (c.commitReplay)
        call_notify_hook(ATTR_DISK_TABLE_TYPE);
    d->set_root_type(uint8_t(v));
    rebuild_after_change(d, c.commitReplay != 0, false);
    record(ATTR_DISK_TABLE_TYPE, std::move(before), d->root_table());
}

} // namespace

void run_user_operation(uint32_t value)
{
    engine_context& c = ctx();
    int32_t v = int32_t(value);
    if (in_plan_replay()) {
        int32_t user = c.userOperation, described = v, copy = v, weight = 0;
        call_operation_info_hook(c.replayedSequence, &user, &described, &copy, &weight);
        stddisk* d = c.item ? c.item->disk : c.disk;
        pending_operation* op = record_operation(ATTR_USER_OPERATION, d ? take_snapshot(d->root_table()) : nullptr,
                                                 take_snapshot(c.item), 0, 0);
        op->weight = weight > 0 ? uint32_t(weight) : 1;
        op->user_word_1 = c.userOperation;
        op->user_word_2 = described;
    }
    if (c.commitReplay) {
        call_notify_hook(ATTR_USER_OPERATION);
        int32_t confirmed = v;
        if (!call_confirm_hook(c.replayedSequence, c.userOperation, &confirmed)) {
            fail(ERR_DECLINED);
            return;
        }
    }
    c.userOperation = v;
}

bool run_planner_command(uint32_t id, engine_value value)
{
    uint32_t v = uint32_t(value);
    switch (id) {
    case ATTR_DELETE_PARTITION: delete_partition(); return true;
    case ATTR_DISK_TABLE_TYPE: set_table_type(v); return true;
    case ATTR_VOLUME_LABEL: {
        // The engine took the text over: without a journal to own it, the command owns
        // it and it goes when the command ends (a replay and the commit run the
        // journal's own copy).
        std::unique_ptr<char[]> unjournalled;
        if (ctx().noJournal && !ctx().replayMode && !ctx().commitReplay)
            unjournalled.reset(reinterpret_cast<char*>(value));
        partition_operation(id, v, value);
        return true;
    }
    case ATTR_PART_ACTIVE: case ATTR_PART_HIDDEN: case ATTR_PART_TYPE: case ATTR_TABLE_INDEX:
    case ATTR_DRIVE_LETTER:
        partition_operation(id, v, value);
        return true;
    default: return run_disk_operation(id, value);
    }
}
