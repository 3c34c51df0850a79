#include "engine/pending.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "engine/attr_dispatch.h"
#include "engine/computer.h"
#include "engine/engine.h"
#include "engine/engine_hooks.h"
#include "engine/holder.h"
#include "engine/vol_handler.h"
#include "engine/volume_cache.h"

namespace {

// A pending-change word above 1 asks for a change that goes over every sector of its disk
// or partition; 1 asks for one that does not.
bool covers_every_sector(uint32_t word) { return word > 1; }

engine_context& ctx() { return get_engine_context(); }
operation_list& operations() { return ctx().pendingOperations; }

uint32_t count_tables(const stddisk* d)
{
    uint32_t n = 0;
    for (holder* h = d ? d->holders.first : nullptr; h; h = h->next)
        if (h->is_table())
            ++n;
    return n;
}

bool empty_after(const partition_snapshot* after, int32_t word)
{
    return after && after->info.fsKind == 0 && word == 0;
}

uint64_t tables(const partition_snapshot* s) { return s ? 2ull * s->tables_on_disk : 0; }

uint64_t data(const partition_snapshot* s, bool empty)
{
    if (!s)
        return 0;
    if (empty)
        return s->info.fsSectors;
    uint64_t used = uint64_t(s->info.freeBlocks) * s->info.sectorsPerBlock;
    return s->info.fsSectors > used ? s->info.fsSectors - used : 0;
}

uint64_t speed(const partition_snapshot* s) { return (s && s->disk && s->disk->speed) ? s->disk->speed : 1; }

} // namespace

pending_operation& operation_list::append(std::unique_ptr<pending_operation> op)
{
    operations_.push_back(std::move(op));
    return *operations_.back();
}

void operation_list::clear()
{
    operations_.clear();
    current_ = no_current;
}

void operation_list::set_cursor(uint32_t position)
{
    current_ = (position && position <= operations_.size()) ? position - 1 : no_current;
}

pending_operation* operation_list::current() const
{
    return current_ == no_current ? nullptr : operations_[current_].get();
}

const pending_operation* operation_list::before_current() const
{
    return (current_ == no_current || current_ == 0) ? nullptr : operations_[current_ - 1].get();
}

snapshot_ptr take_snapshot(const holder* h)
{
    if (!h)
        return nullptr;
    auto s = std::make_unique<partition_snapshot>();
    s->start = h->start;
    s->length = h->length;
    s->entry_index = h->entry_index;
    s->disk = h->disk;
    s->disk_number = h->disk ? h->disk->disk_number : 0;
    s->id = h->id();
    for (uint32_t i = 0; i < 3; ++i)
        s->numbers[i] = h->number(i);
    for (uint32_t i = 0; i < 8; ++i) {
        s->letters[i] = h->letter(i);
        s->letter_values[i] = h->letter_value(i);
    }
    s->is_partition = h->is_partition();
    s->primary = h->is_primary();
    s->active = (h->is_primary() && h->active()) ? 1 : 0;
    s->hidden = int32_t(h->hidden_mark());
    s->type = h->type_byte();
    s->tables_on_disk = count_tables(h->disk);
    if (h->is_partition())
        if (partition_state* st = state_of(const_cast<holder*>(h)))
            s->info = st->info;
    return s;
}

uint64_t operation_weight(int32_t kind, const partition_snapshot* before, const partition_snapshot* after,
                          uint32_t count, int32_t word)
{
    bool empty = empty_after(after, word);
    uint64_t total_after = tables(after) + (empty ? 0x89 : data(after, false));
    uint64_t sr = 0, sw = 0, dr = 0, dw = 0, x = 0;
    switch (kind) {
    case 6: {
        sr = tables(before) + data(before, false);
        sw = tables(before);
        dr = tables(after);
        uint64_t written = data(after, empty);
        if (before && after && before->disk == after->disk &&
            ranges_overlap(before->start, before->length, after->start, after->length)) {
            // Only what lies outside the overlap moves, but never less than a tenth.
            uint64_t lo = std::max(before->start, after->start);
            uint64_t hi = std::min(uint64_t(before->start) + before->length, uint64_t(after->start) + after->length);
            uint64_t overlap = hi > lo ? hi - lo : 0;
            uint64_t outside = written > overlap ? written - overlap : 0;
            written = std::max(outside, written / 10);
        }
        dw = std::max(tables(after) + written, total_after);
        break;
    }
    case 7: sr = data(before, false); dr = tables(after); dw = tables(after) + data(after, empty); break;
    case 9: dr = tables(after); dw = total_after; break;
    case 0x0a: case 0x24: case 0x28: case 0x30: case 0x35: sr = sw = tables(before); break;
    case 0x1b: dw = uint64_t(uint32_t(word)) * (uint64_t(count) + 1) + 1; break;
    case 0x1d: sr = count ? count : data(before, false); break;
    case 0x51: case 0x54: sr = x = count ? count : data(before, false); break;
    case 0x1e: sr = dr = dw = 1; break;
    case 2: dr = dw = 1; break;
    case 0x27: dw = 1; break;
    case 0x33: sw = uint64_t(before ? before->length : 0) * uint32_t(word); break;
    case 0x37: sr = data(before, false); dw = data(after, empty); break;
    case 0x38: sr = sw = tables(before); dr = tables(after); dw = total_after; break;
    case 0x4a: dr = dw = tables(after) + 1; break;
    default: break;
    }
    uint64_t size = (before && before->disk) ? before->disk->sector_size : 512;
    // Each term saturates: a long estimate only weights progress bars.
    auto term = [&](uint64_t sectors, uint64_t per_second) -> uint64_t {
        long double t = (long double)sectors * size * 1000000.0L / per_second;
        return t >= 1.8e19L ? std::numeric_limits<uint64_t>::max() : uint64_t(t);
    };
    uint64_t sum = 0;
    auto add = [&](uint64_t t) { sum = (sum > std::numeric_limits<uint64_t>::max() - t) ? ~0ull : sum + t; };
    add(term(sr + sw, speed(before)));
    add(term(dr + dw, speed(after)));
    if (x && ctx().statusWord2)
        add(term(x, ctx().statusWord2));
    return sum ? sum : 1;
}

pending_operation* record_operation(int32_t kind, snapshot_ptr before, snapshot_ptr after, uint32_t count,
                                    int32_t word)
{
    auto op = std::make_unique<pending_operation>();
    op->kind = kind;
    op->before = std::move(before);
    op->after = std::move(after);
    uint64_t w = operation_weight(kind, op->before.get(), op->after.get(), count, word);
    op->weight = uint32_t(std::min<uint64_t>(w, std::numeric_limits<uint32_t>::max()));
    op->word = word;
    op->volume_count = busy_volume_count();
    return &operations().append(std::move(op));
}

pending_operation* record_operation(int32_t kind, partition_snapshot* before, partition_snapshot* after,
                                    uint32_t count, int32_t word)
{
    return record_operation(kind, snapshot_ptr(before), snapshot_ptr(after), count, word);
}

void drop_pending_operations() { operations().clear(); }

uint32_t pending_count() { return operations().size(); }

void set_operation_cursor(uint32_t position) { operations().set_cursor(position); }

uint64_t operation_value(uint32_t id)
{
    engine_context& c = ctx();
    const pending_operation* op = c.pendingOperations.current();
    if (!op) {
        c.lastError = ERR_NO_PARTITION;
        return 0;
    }
    switch (id) {
    case ATTR_OP_KIND: return uint32_t(op->kind);
    case ATTR_OP_WEIGHT: return op->weight;
    case ATTR_OP_WORD: return uint32_t(op->user_word_1);
    case ATTR_USER_OPERATION: return uint32_t(c.opViewSecond ? op->user_word_2 : op->user_word_1);
    case ATTR_LOCKED_VOLUME_COUNT: {
        const pending_operation* previous = c.pendingOperations.before_current();
        return op->volume_count - (previous ? std::min(previous->volume_count, op->volume_count) : 0);
    }
    default: break;
    }
    const partition_snapshot* s = (c.opViewSecond ? op->before : op->after).get();
    if (!s)
        s = (c.opViewSecond ? op->after : op->before).get();
    if (!s)
        return 0;
    switch (id) {
    case ATTR_START_SECTOR: return s->start;
    case ATTR_LENGTH: return s->length;
    case ATTR_ITEM_ID: return s->id;
    case ATTR_PART_NUMBER: return s->numbers[0] >= 0xffff ? 0 : s->numbers[0];
    case ATTR_PART_ACTIVE: return s->active;
    case ATTR_PART_HIDDEN: return uint32_t(s->hidden);
    case ATTR_PART_TYPE: return s->type;
    case ATTR_TABLE_INDEX: return s->entry_index;
    case ATTR_TARGET_DISK: return s->disk_number;
    case ATTR_PRIMARY: return s->is_partition && s->numbers[0] < 5;
    default: return volume_attr_value(id, &s->info);
    }
}

void status_reset()
{
    engine_context& c = ctx();
    c.statusWord0 = 0;
    c.localItemId = 0;
    c.statusValue = 0;
    for (stddisk* d = next_disk(nullptr); d; d = next_disk(d))
        d->set_pending_change(0);
}

void status_switch_list(bool on)
{
    engine_context& c = ctx();
    drop_pending_operations();
    reset_busy_counts();
    if (on) {
        holder* target = c.localItemId > 1 ? find_holder_by_id(c.localItemId) : nullptr;
        stddisk* target_disk = target ? target->disk : nullptr;
        std::vector<stddisk*> seen;
        auto visit = [&](holder* h) {
            stddisk* d = h->disk;
            if (!d || (!d->pending_change() && !h->pending_change()))
                return;
            if (d->pending_change() && std::find(seen.begin(), seen.end(), d) == seen.end()) {
                seen.push_back(d);
                holder* root = d->root_table();
                pending_operation* op = record_operation(0x51, take_snapshot(root), nullptr,
                                                         covers_every_sector(d->pending_change()) ? d->last_sector + 1 : 1, 0);
                op->user_word_1 = op->user_word_2 = int32_t(d->pending_change());
            }
            if (h->is_partition() && (h->pending_change() | d->pending_change())) {
                uint32_t w = std::max(h->pending_change(), d->pending_change());
                pending_operation* op = record_operation(0x54, take_snapshot(h), nullptr, covers_every_sector(w) ? h->length : 1, 0);
                op->user_word_1 = op->user_word_2 = int32_t(w);
            }
        };
        if (target)
            visit(target);
        for (holder* h = target_disk ? target_disk->holders.first : nullptr; h; h = h->next)
            if (h != target)
                visit(h);
        for (stddisk* d = next_disk(nullptr); d; d = next_disk(d))
            if (d != target_disk)
                for (holder* h = d->holders.first; h; h = h->next)
                    visit(h);
        if (c.statusWord0)
            record_operation(0x4f, nullptr, nullptr, 0, 0)->weight = c.statusWord0;
    }
    c.operationListFlag = on;
}

namespace {

// The items of every disk in the three passes of the status record: the target item,
// the other items of its disk, then the items of the other disks.
std::vector<holder*> items_in_status_order()
{
    holder* target = ctx().localItemId > 1 ? find_holder_by_id(ctx().localItemId) : nullptr;
    stddisk* target_disk = target ? target->disk : nullptr;
    std::vector<holder*> out;
    if (target)
        out.push_back(target);
    for (holder* h = target_disk ? target_disk->holders.first : nullptr; h; h = h->next)
        if (h != target)
            out.push_back(h);
    for (stddisk* d = next_disk(nullptr); d; d = next_disk(d))
        if (d != target_disk)
            for (holder* h = d->holders.first; h; h = h->next)
                out.push_back(h);
    return out;
}

uint32_t pending_word_of(const holder* h)
{
    return (h->disk && h->is_partition()) ? std::max(h->pending_change(), h->disk->pending_change()) : 0;
}

pending_disk_description describe_disk(const stddisk* d)
{
    pending_disk_description out;
    out.index = d->disk_index();
    out.sector_size = d->sector_size;
    out.last_sector = d->last_sector;
    out.sectors_per_track = d->geometry.sector;
    out.highest_head = d->geometry.head;
    out.last_cylinder = d->geometry.cylinder;
    out.bios_known = d->bios_known;
    out.bios_number = uint8_t(d->bios_number);
    out.bus_class = d->bus_class;
    out.host = d->host;
    out.bus = d->bus;
    out.target = d->target;
    for (size_t i = 0; i < d->model.size() && i < sizeof out.model - 1; ++i)
        out.model[i] = d->model[i];
    return out;
}

} // namespace

void status_apply(std::unique_ptr<pending_change_object> object)
{
    engine_context& c = ctx();
    if (!object) {
        c.lastError = ERR_STATUS_NO_TARGET;
        return;
    }
    call_commit_hook(int32_t(c.localItemId));
    if (c.statusValue) {
        object->take_value(c.statusValue); // the object owns it from now on
        c.statusValue = 0;
    }
    std::vector<holder*> items = items_in_status_order();
    // Lock the volumes of the partitions that change, counted as one progress batch.
    engine_progress_record* progress = get_progress_record();
    *progress = {};
    for (holder* h : items)
        if (pending_word_of(h) && h->volume_state() == 0)
            ++progress->total;
    for (holder* h : items) {
        if (c.stop.load())
            break;
        if (!pending_word_of(h) || h->volume_state() != 0)
            continue;
        if (h->pending_change() < h->disk->pending_change())
            h->set_pending_change(h->disk->pending_change());
        h->lock_volume(3);
        ++progress->done;
    }
    if (progress->total)
        call_progress_hook(0, 0, progress->total, progress->total);
    *progress = {};

    const ErrorRecord* r = nullptr;
    int32_t error_disk = 0, error_item = 0;
    if (!c.stop.load()) {
        std::vector<stddisk*> seen;
        for (holder* h : items) {
            stddisk* d = h->disk;
            if (!d)
                continue;
            if (d->pending_change() && std::find(seen.begin(), seen.end(), d) == seen.end()) {
                seen.push_back(d);
                call_notify_hook(0x51);
                holder* target = c.localItemId > 1 ? find_holder_by_id(c.localItemId) : nullptr;
                r = object->process_disk(describe_disk(d), d, covers_every_sector(d->pending_change()), engine_stop_byte(),
                                         get_subprogress_hook(), target && target->disk == d);
                if (r) {
                    error_disk = int32_t(d->disk_number);
                    break;
                }
            }
            partition_state* s = state_of(h);
            uint32_t word = pending_word_of(h);
            if (!word || !s || !s->entry)
                continue;
            call_notify_hook(0x54);
            pending_partition_description p;
            bool in_use = h->volume_state() != 0 && h->volume_state() != 2;
            p.full_copy = word > 1 || (in_use && !s->entry->info.checked);
            p.primary = h->is_primary();
            p.active = h->active();
            p.hidden = int32_t(h->hidden_mark());
            p.type = h->type_byte();
            for (uint32_t i = 0; i < 8; ++i)
                p.letters[i] = h->letter(i);
            for (uint32_t i = 0; i < 3; ++i)
                p.numbers[i] = h->number(i);
            if (boot_location* loc = d->get_boot_location();
                loc && d->boot_byte() && ranges_overlap(loc->lba, 1, h->start, h->length))
                p.boot = loc;
            r = object->process_partition(p, s->entry);
            if (r) {
                error_disk = int32_t(d->disk_number);
                error_item = int32_t(h->id());
                break;
            }
        }
    }
    if (r && r->code == ErrCanceled)
        r = nullptr;
    if (!r && !c.stop.load()) {
        if (c.statusWord0)
            call_notify_hook(0x4f);
        call_status_hook();
        r = object->finish();
        if (r && r->code == ErrCanceled)
            r = nullptr;
    }
    // The record may belong to the object: the engine's copy is what is told after it.
    r = keep_error_record(r);
    object.reset();
    for (stddisk* d = next_disk(nullptr); d; d = next_disk(d))
        for (holder* h = d->holders.first; h; h = h->next)
            if (h->is_table())
                h->release_volume(1);
    if (r) {
        report_fs_error(error_disk, error_item, PLACE_STATUS_RECORD, r);
        c.lastError = ERR_STATUS_FAILED;
    }
}


void status_store_value(uintptr_t value) { ctx().statusValue = value; }
void set_status_word(uint32_t value) { ctx().statusWord0 = value; }
