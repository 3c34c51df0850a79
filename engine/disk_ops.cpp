#include "engine/disk_ops.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine/archive.h"
#include "engine/computer.h"
#include "engine/edit.h"
#include "engine/engine_hooks.h"
#include "engine/external_op.h"
#include "engine/fs_link.h"
#include "engine/holder.h"
#include "engine/journal.h"
#include "engine/pending.h"
#include "engine/planner.h"
#include "engine/ptable.h"
#include "engine/volume_cache.h"

namespace {

engine_context& ctx() { return get_engine_context(); }

// The pending operation of one partition copied by a disk copy.
constexpr int32_t copy_partition_kind = 0x37;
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

// The disk whose partition tables stand for disk n: the disk itself, or for an archive
// disk the plain view over the archive's image of it (null when it holds no tables).
stddisk* tables_of(stddisk* n)
{
    if (auto* a = dynamic_cast<archive_disk*>(n))
        return a->plain_view();
    return n;
}

// The disk a whole-disk operation takes its data from: it exists, is not the selected
// disk, has partition tables and the same sector size. Else ERR_DISK_MISMATCH.
stddisk* source_disk(uint32_t number)
{
    stddisk* d = ctx().disk;
    stddisk* n = number ? find_disk_by_number(number) : nullptr;
    stddisk* tables = n ? tables_of(n) : nullptr;
    if (!n || n == d || !tables || !tables->has_tables() || n->sector_size != d->sector_size) {
        fail(ERR_DISK_MISMATCH);
        return nullptr;
    }
    return n;
}

bool selected_disk_writable()
{
    if (!ctx().disk->writable()) {
        fail(ERR_DISK_NOT_USABLE);
        return false;
    }
    return true;
}

void record_disk_operation(int32_t kind, snapshot_ptr before, stddisk* after, uint32_t count, int32_t word)
{
    if (in_plan_replay())
        record_operation(kind, std::move(before), take_snapshot(after->root_table()), count, word);
}

// The sectors of a partition or a listed free region.
bool is_area(const holder* h) { return h && (h->is_partition() || (h->is_free() && !h->is_table())); }

// After a wipe the area holds no file system: its plan says so, and once the commit
// has overwritten it, its analysis too. While planning the analysis stays as it is:
// it describes the disk, which an undo goes back to.
void forget_file_system(holder* h, bool wiped)
{
    partition_state* s = state_of(h);
    PartitionInfo area{};
    area.drive = h->disk;
    area.sectorSize = h->disk->sector_size;
    area.startSector = h->start;
    area.sectorCount = h->length;
    area.cancelFlag = const_cast<uint8_t*>(engine_stop_byte());
    if (wiped) {
        bool had_entry = s && s->entry;
        if (had_entry) {
            delete_volume_entry(s->entry);
            s->entry = nullptr;
        }
        invalidate_volumes(h->disk, h->start, h->length); // probes of the old contents
        if (had_entry) {
            std::unique_ptr<volume_entry> bare = new_volume_entry(h->disk, h->start, h->length);
            bare->info = area;
            bare->owner = h;
            s->entry = cache_volume_entry(std::move(bare));
        }
    }
    if (!s)
        return;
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
    snapshot_ptr before = in_plan_replay() ? take_snapshot(h) : nullptr;
    if (c.commitReplay) {
        call_notify_hook(ATTR_WIPE_PARTITION);
        // A partly overwritten area is no wiped area: a stop fails the same as a fault.
        if (wipe_sectors(h->disk, h->start, h->length, passes) != wipe_result::done) {
            fail(ERR_WIPE_FAILED);
            return;
        }
    }
    forget_file_system(h, c.commitReplay != 0);
    if (in_plan_replay())
        record_operation(ATTR_WIPE_PARTITION, std::move(before), take_snapshot(h), 0, int32_t(passes));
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
    snapshot_ptr before = in_plan_replay() ? take_snapshot(d->root_table()) : nullptr;
    if (c.commitReplay)
        call_notify_hook(ATTR_DISK_CLEAR_PARTITIONS);
    clear_partitions(d);
    if (c.commitReplay && passes) {
        d->set_overlay_active(false);
        wipe_result r = wipe_sectors(d, 0, uint64_t(d->last_sector) + 1, passes);
        invalidate_volumes(d, 0, std::numeric_limits<uint32_t>::max());
        reread_kernel_table(d);
        if (r != wipe_result::done) {
            fail(ERR_WIPE_FAILED);
            return;
        }
    }
    record_disk_operation(ATTR_DISK_CLEAR_PARTITIONS, std::move(before), d, d->last_sector, int32_t(passes));
}

// ATTR_DISK_COPY_BOOT_CODE: disk n's boot code into the selected disk's MBR; the
// partition entries and the disk signature stay the selected disk's.
void copy_boot_code(uint32_t number)
{
    engine_context& c = ctx();
    stddisk* d = c.disk;
    stddisk* src = source_disk(number);
    if (!src || !selected_disk_writable())
        return;
    edit_state& e = get_edit();
    if (e.open && e.targetDisk == src)
        end_edit();
    snapshot_ptr before = in_plan_replay() ? take_snapshot(src->root_table()) : nullptr;
    if (c.commitReplay) {
        call_notify_hook(ATTR_DISK_COPY_BOOT_CODE);
        // Not the shared scratch buffer: the writer reads the target's sector into it.
        sector_buffer code = aligned_buffer(src->sector_size, src->sector_size);
        uint32_t done = 0;
        if (!code || !src->sector_io(DISK_OP_READ, 0, code.get(), 1, done) ||
            !write_boot_code(code.get(), d, false)) {
            fail(ERR_OPERATION_FAILED);
            return;
        }
        reread_kernel_table(d);
    }
    record_disk_operation(ATTR_DISK_COPY_BOOT_CODE, std::move(before), d, 0, 0);
}

void mark_tables_changed(table_holder* t, uint32_t depth = 0)
{
    if (!t || depth > max_chain_depth)
        return;
    t->set_changed(true);
    for (table_entry& e : t->entries_)
        if (e.child && e.child->is_table())
            mark_tables_changed(static_cast<table_holder*>(e.child), depth + 1);
}

// The analysed volume of a partition of the source; `looked_at` tells that it was
// analysed for this call only (the caller has the cache drop it).
volume_entry* source_volume(holder* from, bool& looked_at)
{
    partition_state* source = state_of(from);
    looked_at = !source || !source->entry;
    return looked_at ? get_volume_entry(from, false, engine_stop_byte(), nullptr, 0, 0) : source->entry;
}

// How a partition of the source is copied to `to`: the same file system (a logical one
// counts its hidden sectors from its own table, as the source's do); an area whose
// analysis found none (or a damaged one, which a processor would refuse) is copied
// sector by sector as it is.
OperationParams copy_params(const volume_entry* old, const holder* to)
{
    OperationParams params{};
    params.fsKind = old->info.error ? uint32_t(FS_NONE) : old->info.fsKind;
    params.exactLayout = 1;
    params.hiddenBase = (to->is_primary() || !to->parent) ? 0 : to->parent->start;
    return params;
}

// Whether every partition of the source can be copied to the same place on `d`, asked
// of the processors as a plan (nothing is read or written for it): a file system whose
// processor offers no copy, or one it cannot rewrite, is refused here, before the
// target is cleared, instead of half-way through the commit.
bool copies_possible(const std::vector<holder*>& partitions, stddisk* d)
{
    const auto& link = get_fs_engine_link();
    for (holder* from : partitions) {
        if (as_archive_item(from))
            continue; // restored by its archive
        bool looked_at = false;
        volume_entry* old = source_volume(from, looked_at);
        PartitionInfo source = old->info;
        PartitionInfo dest{};
        dest.drive = d;
        dest.sectorSize = d->sector_size;
        dest.startSector = from->start;
        dest.sectorCount = from->length;
        // The clone keeps every table where the source has it.
        OperationParams params = copy_params(old, from);
        if (looked_at)
            delete_volume_entry(old);
        const ErrorRecord* r = link.plan_layout_from_info ? link.plan_layout_from_info(&dest, &source, &params)
                                                          : ErrorRecordOf(ErrNotSupported);
        if (r) {
            ctx().errorRecord = r;
            fail(ERR_OPERATION_FAILED);
            return false;
        }
    }
    return true;
}

// The commit's check of every file system of the source before anything is written:
// what only a full check finds (damage, a layout the processor will not rewrite) fails
// the copy here, not after the target's tables and first partitions are written.
bool sources_pass_check(const std::vector<holder*>& partitions)
{
    const auto& link = get_fs_engine_link();
    for (holder* from : partitions) {
        const ErrorRecord* r = nullptr;
        if (archive_holder* item = as_archive_item(from)) {
            partition_state* s = state_of(item);
            r = check_archive_item(item, s ? s->entry : nullptr);
        } else {
            bool looked_at = false;
            volume_entry* old = source_volume(from, looked_at);
            PartitionInfo info = old->info;
            bool raw = copy_params(old, from).fsKind == FS_NONE;
            if (looked_at)
                delete_volume_entry(old);
            info.cancelFlag = const_cast<uint8_t*>(engine_stop_byte());
            if (!raw && link.full_check)
                r = link.full_check(&info);
        }
        if (r) {
            report_fs_error(int32_t(from->disk->disk_number), int32_t(from->id()), ATTR_DISK_COPY, r);
            fail(ERR_OPERATION_FAILED);
            return false;
        }
    }
    return true;
}

// The copy of one partition of the source at the same place on the target (commit).
bool copy_partition_data(holder* from, holder* to)
{
    call_notify_hook(copy_partition_kind);
    partition_state* target = state_of(to);
    std::unique_ptr<volume_entry> fresh = new_volume_entry(to->disk, to->start, to->length);
    fresh->info.cancelFlag = const_cast<uint8_t*>(engine_stop_byte());
    fresh->owner = to;
    const ErrorRecord* r;
    if (archive_holder* item = as_archive_item(from)) {
        r = restore_archive_item(item, fresh.get());
    } else {
        bool looked_at = false;
        volume_entry* old = source_volume(from, looked_at);
        OperationParams params = copy_params(old, to);
        uint8_t touched = 0;
        const auto& link = get_fs_engine_link();
        r = link.copy ? link.copy(&fresh->info, &old->info, &params, &touched) : ErrorRecordOf(ErrNotSupported);
        if (looked_at)
            delete_volume_entry(old);
    }
    if (r) {
        // A copy cut short by a stop is no copy either: the commit ends here.
        report_fs_error(int32_t(to->disk->disk_number), int32_t(to->id()), ATTR_DISK_COPY, r);
        fail(ERR_OPERATION_FAILED);
        return false;
    }
    volume_entry* made = cache_volume_entry(std::move(fresh));
    if (target) {
        target->entry = made;
        target->info = made->info;
    }
    return true;
}

// A snapshot of a holder of an archive disk's tables names the archive disk: the view
// they were read from is no disk of any computer.
snapshot_ptr snapshot_of_source(const holder* h, stddisk* src)
{
    snapshot_ptr s = take_snapshot(h);
    if (s) {
        s->disk = src;
        s->disk_number = src->disk_number;
    }
    return s;
}

// ATTR_DISK_COPY: the selected disk becomes a copy of disk n (its tables, and each
// partition's data at the same place). The partitions of an archive disk are the
// archive's items, each restored through the archive; its tables are read from the
// archive's image of the disk.
void copy_disk(uint32_t number)
{
    engine_context& c = ctx();
    stddisk* d = c.disk;
    stddisk* src = source_disk(number);
    if (!src)
        return;
    stddisk* tables = tables_of(src);
    table_holder* source_root = tables->root_table();
    // Nothing of the source may lie past the target's end: such a table is never written.
    bool fits = source_root != nullptr;
    for (holder* h = tables->holders.first; fits && h; h = h->next)
        if ((h->is_partition() || h->is_table()) && h->end_sector() > d->last_sector)
            fits = false;
    if (!fits) {
        fail(ERR_DISK_MISMATCH);
        return;
    }
    // The source's partitions (an archive's items) found by place for each partition of
    // its tables. One the archive holds nothing for has no data to copy: refused.
    std::vector<holder*> partitions;
    for (holder* in_table = tables->holders.first; in_table; in_table = in_table->next) {
        if (!in_table->is_partition())
            continue;
        holder* from = in_table;
        if (tables != src) {
            from = nullptr;
            for (holder* h = src->holders.first; h && !from; h = h->next)
                if (h->is_partition() && h->start == in_table->start && h->length == in_table->length)
                    from = h;
        }
        if (!from) {
            c.errorRecord = ErrorRecordOf(ErrNotSupported);
            fail(ERR_OPERATION_FAILED);
            return;
        }
        partitions.push_back(from);
    }
    if (!selected_disk_writable() || !copies_possible(partitions, d))
        return;
    bool commit = c.commitReplay != 0;
    snapshot_ptr before = in_plan_replay() ? snapshot_of_source(source_root, src) : nullptr;
    if (commit) {
        call_notify_hook(ATTR_DISK_COPY);
        if (!sources_pass_check(partitions)) {
            return;
        }
    }
    clear_partitions(d);
    d->free_tables();
    *d->root_table_ref() = clone_table_tree(d, tables, source_root);
    if (commit)
        mark_tables_changed(d->root_table());
    if (!rebuild_after_change(d, commit, false) && commit) {
        fail(ERR_OPERATION_FAILED);
        return;
    }
    // Each partition of the source and its copy, found by place.
    std::vector<std::pair<holder*, holder*>> pairs;
    for (holder* from : partitions) {
        holder* to = nullptr;
        for (holder* h = d->holders.first; h && !to; h = h->next)
            if (h->is_partition() && h->start == from->start && h->length == from->length)
                to = h;
        if (to)
            pairs.emplace_back(from, to);
    }
    for (auto [from, to] : pairs) {
        // The copy carries the source's file system: its plan says so from the start.
        if (!state_of(to)) {
            auto s = std::make_unique<partition_state>();
            if (partition_state* source = state_of(from))
                s->info = source->info;
            s->info.drive = d;
            s->entry = nullptr;
            to->adopt_planned_state(std::move(s));
        }
        snapshot_ptr part_before = in_plan_replay() ? take_snapshot(from) : nullptr;
        if (commit && !copy_partition_data(from, to)) {
            return;
        }
        replan_partition_letter(to, commit);
        if (in_plan_replay())
            record_operation(copy_partition_kind, std::move(part_before), take_snapshot(to), 0, 0);
    }
    record_disk_operation(ATTR_DISK_COPY, std::move(before), d, 0, 0);
}

// ATTR_DISK_COPY_GEOMETRY: not journalled, so only before anything is planned.
void copy_geometry(uint32_t number)
{
    stddisk* d = ctx().disk;
    if (journal_length() != 0) {
        fail(ERR_NO_DISK);
        return;
    }
    if (!selected_disk_writable())
        return;
    stddisk* src = source_disk(number);
    if (!src)
        return;
    d->set_geometry(src->geometry.sector, src->geometry.head);
    d->geometry_guessed = src->geometry_guessed;
    // Free space is aligned to cylinders: the regions follow the new geometry.
    rebuild_after_change(d, false, false);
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
    case ATTR_DISK_COPY: copy_disk(v); return true;
    case ATTR_DISK_COPY_BOOT_CODE: copy_boot_code(v); return true;
    case ATTR_DISK_COPY_GEOMETRY: copy_geometry(v); return true;
    case ATTR_EXTERNAL_OPERATION: run_external_operation(value); return true;
    default: return false;
    }
}
