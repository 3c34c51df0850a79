#include "engine/disk_ops.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/computer.h"
#include "engine/edit.h"
#include "engine/engine_hooks.h"
#include "engine/fs_link.h"
#include "engine/holder.h"
#include "engine/pending.h"
#include "engine/planner.h"
#include "engine/ptable.h"
#include "engine/volume_cache.h"

namespace {

engine_context& ctx() { return get_engine_context(); }
void fail(int32_t code) { ctx().lastError = code; }

struct free_deleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
using sector_buffer = std::unique_ptr<uint8_t, free_deleter>;

// A buffer of `bytes` (a multiple of the sector size) that starts at a multiple of it.
sector_buffer aligned_buffer(uint32_t sector_size, size_t bytes)
{
    return sector_buffer(static_cast<uint8_t*>(std::aligned_alloc(sector_size, bytes)));
}

void reread_kernel_table(stddisk* d)
{
    uint32_t done = 0;
    d->device_io(DISK_OP_REREAD_TABLE, 0, nullptr, 0, done);
}

bool selected_disk_writable()
{
    if (!ctx().disk->writable()) {
        fail(ERR_DISK_NOT_USABLE);
        return false;
    }
    return true;
}

void record_disk_operation(int32_t kind, partition_snapshot* before, stddisk* after, uint32_t count, int32_t word)
{
    if (in_plan_replay())
        record_operation(kind, before, take_snapshot(after->root_table()), count, word);
    else
        delete before;
}

// The sectors of a partition or a listed free region.
bool is_area(const holder* h) { return h && (h->is_partition() || (h->is_free() && !h->is_table())); }

// After a wipe the area holds no file system: its analysis and its plan say so.
void forget_file_system(holder* h)
{
    partition_state* s = state_of(h);
    if (!s)
        return;
    PartitionInfo area{};
    area.drive = h->disk;
    area.sectorSize = h->disk->sector_size;
    area.startSector = h->start;
    area.sectorCount = h->length;
    area.cancelFlag = const_cast<uint8_t*>(engine_stop_byte());
    if (s->entry)
        s->entry->info = area;
    OperationParams none{};
    const auto& link = get_fs_engine_link();
    s->info = area;
    if (link.plan_layout && link.plan_layout(&s->info, &none))
        s->info = area; // nothing to plan: the bare area stands
    s->params = OperationParams{};
}

// ATTR_WIPE_PARTITION: the selected partition or free region, `passes` times.
void wipe_area(uint32_t passes)
{
    engine_context& c = ctx();
    if (!passes)
        return;
    end_edit();
    holder* h = c.item;
    if (!is_area(h)) {
        fail(ERR_NO_PARTITION);
        return;
    }
    if (!h->disk || !h->disk->writable()) {
        fail(ERR_DISK_NOT_USABLE);
        return;
    }
    if (!c.noJournal)
        h->lock_volume(2);
    partition_snapshot* before = in_plan_replay() ? take_snapshot(h) : nullptr;
    if (c.commitReplay) {
        call_notify_hook(ATTR_WIPE_PARTITION);
        // A partly overwritten area is no wiped area: a stop fails the same as a fault.
        if (wipe_sectors(h->disk, h->start, h->length, passes) != wipe_result::done) {
            delete before;
            fail(ERR_WIPE_FAILED);
            return;
        }
        invalidate_volumes(h->disk, h->start, h->length);
    }
    forget_file_system(h);
    if (in_plan_replay())
        record_operation(ATTR_WIPE_PARTITION, before, take_snapshot(h), 0, int32_t(passes));
    else
        delete before;
}

// Deletes every partition of the disk, as ATTR_DELETE_PARTITION does but without its
// notices and operations, and leaves an empty, valid root table.
void clear_partitions(stddisk* d)
{
    engine_context& c = ctx();
    edit_state& e = get_edit();
    if (e.open && (e.targetDisk == d || (e.editItem && e.editItem->disk == d) ||
                   (e.copySource && e.copySource->disk == d)))
        drop_open_edit();
    // By id: each deletion rebuilds the disk's holder list.
    std::vector<uint32_t> ids;
    for (holder* h = d->holders.first; h; h = h->next)
        if (h->is_partition())
            ids.push_back(h->id());
    for (uint32_t id : ids) {
        holder* h = find_holder_by_id(id);
        if (!h || h->disk != d)
            continue;
        if (!c.noJournal)
            h->lock_volume(2);
        remove_partition(h);
    }
    d->set_overlay_type(0);
    table_holder* root = d->root_table();
    if (!root)
        return;
    // The extended partitions are left without partitions: they go with their chains
    // (and with whatever a damaged chain kept from being deleted one by one).
    if (c.item && c.item->disk == d)
        c.item = nullptr;
    for (table_entry& e : root->entries_) {
        if (e.child && e.child->is_table())
            free_table_tree(d, static_cast<table_holder*>(e.child));
        if (e.child || !e.empty())
            e = table_entry{};
    }
    root->revalidate();
    if (c.commitReplay)
        root->set_changed(true);
    rebuild_after_change(d, c.commitReplay != 0, true);
}

// ATTR_DISK_CLEAR_PARTITIONS on the selected disk; `passes` > 0 also wipes every sector.
void clear_disk(uint32_t passes)
{
    engine_context& c = ctx();
    stddisk* d = c.disk;
    if (!selected_disk_writable())
        return;
    partition_snapshot* before = in_plan_replay() ? take_snapshot(d->root_table()) : nullptr;
    if (c.commitReplay)
        call_notify_hook(ATTR_DISK_CLEAR_PARTITIONS);
    clear_partitions(d);
    if (c.commitReplay && passes) {
        d->set_overlay_active(false);
        wipe_result r = wipe_sectors(d, 0, uint64_t(d->last_sector) + 1, passes);
        invalidate_volumes(d, 0, std::numeric_limits<uint32_t>::max());
        reread_kernel_table(d);
        if (r != wipe_result::done) {
            delete before;
            fail(ERR_WIPE_FAILED);
            return;
        }
    }
    record_disk_operation(ATTR_DISK_CLEAR_PARTITIONS, before, d, d->last_sector, int32_t(passes));
}

} // namespace

wipe_result wipe_sectors(stddisk* d, uint64_t start, uint64_t count, uint32_t passes)
{
    if (!d || !passes || !count)
        return wipe_result::done;
    if (start > d->last_sector || count > uint64_t(d->last_sector) - start + 1)
        return wipe_result::failed; // never past the disk's end
    uint32_t size = d->sector_size;
    uint32_t per_piece = std::max<uint32_t>(1, wipe_buffer_size / size);
    size_t bytes = size_t(per_piece) * size;
    sector_buffer buffer = aligned_buffer(size, bytes);
    if (!buffer)
        return wipe_result::failed;
    // The counts pass 32 bits on a large disk: the call-back gets both halved (at least),
    // so that the progress never wraps.
    uint64_t total = count * passes;
    unsigned shift = 1;
    while ((total >> shift) > std::numeric_limits<uint32_t>::max())
        ++shift;
    auto progress = [&](uint64_t done) { call_subprogress_hook(uint32_t(done >> shift), uint32_t(total >> shift)); };
    const auto& stop = get_engine_context().stop;
    uint8_t pattern = (passes & 1) ? 0x00 : 0xff; // the last pass writes zeros
    uint64_t done = 0;
    progress(0);
    for (uint32_t pass = 0; pass < passes; ++pass) {
        std::memset(buffer.get(), pattern, bytes);
        for (uint64_t at = 0; at < count;) {
            uint32_t n = uint32_t(std::min<uint64_t>(per_piece, count - at));
            uint32_t written = 0;
            if (!d->sector_io(DISK_OP_WRITE, uint32_t(start + at), buffer.get(), n, written))
                return wipe_result::failed;
            at += n;
            done += n;
            progress(done);
            if (stop.load() && done < total)
                return wipe_result::stopped;
        }
        pattern = uint8_t(~pattern);
    }
    return wipe_result::done;
}

bool run_disk_operation(uint32_t id, engine_value value)
{
    uint32_t v = uint32_t(value);
    switch (id) {
    case ATTR_WIPE_PARTITION: wipe_area(v); return true;
    case ATTR_DISK_CLEAR_PARTITIONS: clear_disk(v); return true;
    default: return false;
    }
}
