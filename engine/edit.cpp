#include "engine/edit.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/archive.h"
#include "engine/chs.h"
#include "engine/computer.h"
#include "engine/disk.h"
#include "engine/engine.h"
#include "engine/engine_hooks.h"
#include "engine/fs_kinds.h"
#include "engine/fs_link.h"
#include "engine/holder.h"
#include "engine/pending.h"
#include "engine/planner.h"
#include "engine/ptable.h"
#include "engine/volume_cache.h"

namespace {

engine_context& ctx() { return get_engine_context(); }
void fail(int32_t code) { ctx().lastError = code; }

struct region {
    uint32_t start;
    uint32_t length;
    bool logical; // usable for a logical partition
    bool primary; // usable for a primary partition
    // The gap as it lies, before the planner rounded it: a target start (the place of a
    // partition, or a deleted partition's start) is looked for in it.
    uint32_t exact_start = 0;
    uint32_t exact_length = 0;
};

uint64_t end_of(uint32_t start, uint32_t length) { return uint64_t(start) + length; } // one past

// The gaps between the disk's partitions and tables exactly as they lie, not rounded
// to tracks and cylinders: a partition restored at its old start must be placed where
// it was, also on a disk aligned to 1 MiB. Each gap takes the usability of the free
// holder it contains (the planner's answer for that space).
std::vector<region> exact_gaps(stddisk* d, holder* own)
{
    std::vector<std::pair<uint64_t, uint64_t>> used;
    for (holder* h = d->holders.first; h; h = h->next)
        if (!h->is_free() && h != own && !h->marked_removed() && h->start <= d->last_sector) // past the end: no room
            used.push_back({h->start, (h->flags & HOLDER_OUTSIDE_DISK) ? d->last_sector : h->end_sector()});
    std::sort(used.begin(), used.end());
    std::vector<region> out;
    uint64_t from = 0;
    auto add = [&](uint64_t s, uint64_t e) {
        region r{uint32_t(s), uint32_t(e - s + 1), d->can_add_logical() != 0, d->has_free_primary() != 0, uint32_t(s),
                 uint32_t(e - s + 1)};
        for (holder* h = d->holders.first; h; h = h->next)
            if (h->is_free() && h->start >= s && h->end_sector() <= e) {
                r.logical = free_takes_logical(h) || (d->can_add_logical() && h->exact_start != h->start);
                r.primary = free_takes_primary(h);
                break;
            }
        out.push_back(r);
    };
    for (auto& [s, e] : used) {
        if (s > from)
            add(from, s - 1);
        from = std::max(from, e + 1);
    }
    if (from <= d->last_sector)
        add(from, d->last_sector);
    // Sector 0 holds the master boot record: no gap starts there.
    if (!out.empty() && out.front().start == 0) {
        if (out.front().length <= 1)
            out.erase(out.begin());
        else {
            out.front().start = out.front().exact_start = 1;
            out.front().length--;
            out.front().exact_length--;
        }
    }
    return out;
}

// The free holders as the planner rounded them.
std::vector<region> rounded_regions(stddisk* d)
{
    std::vector<region> out;
    for (holder* h = d->holders.first; h; h = h->next)
        if (h->is_free())
            out.push_back({h->start, h->length, free_takes_logical(h), free_takes_primary(h),
                           h->exact_length ? h->exact_start : h->start,
                           h->exact_length ? h->exact_length : h->length});
    return out;
}

bool round_length(uint32_t op, uint32_t start, uint32_t& length, const chs_address& g)
{
    if (length == 0)
        return false;
    uint32_t end = start + length - 1;
    if (!align_lba(op, end, g) || end < start)
        return false;
    length = end - start + 1;
    return true;
}

// The volume at the edited partition's place when the plan reaches the edit: the
// analysed one, or the one a pending operation plans there; null when there is none.
PartitionInfo* volume_here()
{
    edit_state& edit = get_edit();
    partition_state* s = edit.editState;
    if (!s || !s->entry)
        return nullptr;
    return edit.fromPlanned ? &edit.plannedSource : &s->entry->info;
}

// The record the plans of the edit start from; null for a new file system.
PartitionInfo* plan_source() { return get_edit().fsChangedOnly ? nullptr : volume_here(); }

const ErrorRecord* plan(PartitionInfo& dest, OperationParams& p)
{
    edit_state& edit = get_edit();
    const auto& link = get_fs_engine_link();
    partition_state* s = edit.editState;
    PartitionInfo* e = plan_source();
    uint8_t second = p.exactLayout;
    if (!(p.fsKind == FS_FAT16 && p.blockSize == 0))
        p.exactLayout = 1;
    const ErrorRecord* r = nullptr;
    if (!e) {
        r = link.plan_layout ? link.plan_layout(&dest, &p) : ErrorRecordOf(ErrNotSupported);
    } else {
        uint8_t block = p.blockSize;
        if (s->info.fsKind == 0)
            p.blockSize = block ? 2 : 0;
        else if (p.fsKind == 0)
            p.blockSize = (block == 0 || block == s->info.sectorsPerBlock) ? 0 : 2;
        r = link.plan_layout_from_info ? link.plan_layout_from_info(&dest, e, &p)
                                       : ErrorRecordOf(ErrNotSupported);
        p.blockSize = block;
    }
    p.exactLayout = second;
    return r;
}

bool plan_edit_layout()
{
    edit_state& edit = get_edit();
    engine_context& c = ctx();
    edit.editInfo.drive = edit.targetDisk;
    edit.editInfo.sectorSize = edit.targetDisk->sector_size;
    edit.editInfo.startSector = edit.workStart;
    edit.editInfo.sectorCount = edit.workLength;
    const ErrorRecord* r = plan(edit.editInfo, c.params);
    // The commit asks for the exact layout at this place. A plan that could only be made
    // by moving the volume's start away from the partition's (a volume that keeps its
    // block grid, moved on its disk by a shift that is not a whole number of its blocks)
    // is what the commit refuses: it is refused here, with the commit's error and its
    // reason, before anything is written.
    if (!r && edit.editInfo.startSector != edit.workStart)
        r = OffGridMoveRecord();
    c.errorRecord = r;
    if (r)
        edit.editInfo.fsSectors = c.params.minimumSize ? 1 : edit.workLength;
    return r == nullptr;
}

// Size limits for the rest of the region from workStart.
// `least`, when given, gets the least volume before its end is rounded.
bool size_limits(uint32_t& min, uint32_t* max, uint32_t* upper, uint32_t* least = nullptr)
{
    edit_state& edit = get_edit();
    engine_context& c = ctx();
    const chs_address& g = edit.targetDisk->geometry;
    PartitionInfo dest = edit.editInfo;
    dest.drive = edit.targetDisk;
    dest.sectorSize = edit.targetDisk->sector_size;
    dest.startSector = edit.workStart;
    dest.sectorCount = uint32_t(end_of(edit.regionStart, edit.regionLength) - edit.workStart);
    uint8_t minimum = c.params.minimumSize;
    c.params.minimumSize = 1;
    const ErrorRecord* r = plan(dest, c.params);
    const PartitionInfo* from = plan_source();
    const uint64_t region_end = end_of(edit.regionStart, edit.regionLength);
    const uint32_t at = from ? from->startSector : 0;
    if (r && from && static_cast<simpledisk*>(from->drive) == edit.targetDisk && at != dest.startSector &&
        at >= edit.regionStart && at < region_end) {
        // The least volume is no bound of where it may go: an ext2 volume of its least
        // size cannot move over its own place (no room is left free in both places),
        // though one of the edit's own length may. Its least size is asked where it
        // lies, and the layout at the place the edit takes is judged by the edit's plan.
        PartitionInfo here = dest;
        here.startSector = at;
        here.sectorCount = uint32_t(region_end - here.startSector);
        if (!plan(here, c.params)) {
            r = nullptr;
            dest.fsSectors = here.fsSectors;
        }
    }
    c.params.minimumSize = minimum;
    c.errorRecord = r;
    if (r)
        return false;
    min = dest.fsSectors;
    if (least)
        *least = dest.fsSectors;
    round_length(CHS_CYLINDER_END, edit.workStart, min, g);
    if (max || upper) {
        PartitionInfo full = dest;
        full.sectorCount = dest.sectorCount;
        c.params.minimumSize = 0;
        r = plan(full, c.params);
        c.params.minimumSize = minimum;
        c.errorRecord = r;
        if (r)
            return false;
        uint32_t up = full.fsSectors;
        round_length(CHS_CYLINDER_END, edit.workStart, up, g);
        uint32_t mx = up;
        if (c.params.fsKind == FS_FAT16 && !edit.editFlag) {
            uint32_t down = full.fsSectors;
            if (round_length(CHS_ROUND_DOWN_CYLINDER_END, edit.workStart, down, g) &&
                up - full.fsSectors >= std::max<uint32_t>(full.sectorsPerBlock, 1) && down < mx)
                mx = down;
        }
        if (upper)
            *upper = up;
        if (max)
            *max = mx;
    }
    return true;
}

// The place an in-place edit's partition has now on the target disk: from its extended
// boot record (a logical partition) or its first sector through its last sector, and
// the sectors kept before it for the boot record. False for copies, creates and a
// target on another disk.
bool own_place(uint32_t& start, uint32_t& length, uint32_t& gap)
{
    edit_state& edit = get_edit();
    holder* h = edit.editItem;
    if (!h || edit.copySource || h->disk != edit.targetDisk ||
        (edit.editKind != EDIT_IN_PLACE && edit.editKind != EDIT_FS_CHANGE) || h->length == 0)
        return false;
    gap = 0;
    if (!h->is_primary() && h->parent && h->parent->start < h->start && h->parent->start != 0)
        gap = h->start - h->parent->start;
    start = h->start - gap;
    length = h->length + gap;
    return true;
}

// The edit asks for its partition's own first sector and placement; the length may
// change (a resize in place).
bool keeps_own_start()
{
    edit_state& edit = get_edit();
    holder* h = edit.editItem;
    uint32_t start, length, gap;
    return own_place(start, length, gap) && edit.targetStart == h->start && bool(edit.primary) == h->is_primary();
}

// The edit asks for its partition's own place: the start and length it began with,
// and the same placement (primary or logical).
bool keeps_own_place()
{
    edit_state& edit = get_edit();
    return keeps_own_start() && edit.targetLength == edit.editItem->length;
}

// The edit keeps its partition's place and asks nothing of its file system (a change of
// type, active flag, hidden state or letter): the volume stays exactly as it is, so it
// needs neither a new layout nor a copy.
bool keeps_volume()
{
    edit_state& edit = get_edit();
    return edit.editKind == EDIT_IN_PLACE && !edit.fsChangedOnly && !edit.fsParamsChanged &&
           !ctx().params.setLabel && keeps_own_place();
}

// The planned partition (with the gap kept before a logical one) lies on the target
// disk, else lastError 2: there is no free region past the disk's end. And the master
// table, which a new entry or a grown extended partition rewrites, names nothing past
// the end (a damaged entry there is deleted first), else lastError 0xc: the commit could
// not write it.
bool planned_inside_disk()
{
    edit_state& edit = get_edit();
    stddisk* d = edit.targetDisk;
    if (!d || edit.newLength == 0 || end_of(edit.newStart, edit.newLength) > uint64_t(d->last_sector) + 1) {
        fail(ERR_NO_FREE_REGION);
        return false;
    }
    table_holder* root = d->root_table();
    if (root && !entries_inside_disk(d, root, 0, edit.editItem)) {
        fail(ERR_NO_PLACEMENT);
        return false;
    }
    return true;
}

// The edit's planned partition takes its drive letter.
void choose_letter()
{
    edit_state& edit = get_edit();
    letter_plan p = plan_drive_letter(edit.plannedLetter, edit.letterComputer, edit.targetDisk, edit.requestedLetter,
                                      edit.letterChosen, edit.hidden != 0, edit_planned_type());
    edit.plannedLetter = p.letter;
    edit.letterComputer = p.computer_id;
    edit.letterPlanned = 1;
}

// The extended partition of the master table: [start, end] (inclusive). False when the
// disk has none.
bool extended_extent(stddisk* d, uint64_t& start, uint64_t& end)
{
    table_holder* root = d->root_table();
    table_entry* e = root ? root->entries() : nullptr;
    for (int i = 0; e && i < 4; ++i)
        if (is_extended_type(e[i].type()) && e[i].length()) {
            start = e[i].start();
            end = uint64_t(start) + e[i].length() - 1;
            return true;
        }
    return false;
}

// The extended boot record of the disk's chain at `lba`, or null.
holder* chain_record_at(stddisk* d, uint32_t lba)
{
    for (holder* h = d->holders.first; h; h = h->next)
        if (h->is_table() && h->parent && h->start == lba)
            return h;
    return nullptr;
}

// An extended boot record of the disk's chain at `lba` that describes no partition (the
// empty first record sfdisk leaves when every logical is deleted): a logical partition
// behind it takes that record instead of a new one.
bool empty_record_at(stddisk* d, uint32_t lba)
{
    holder* h = chain_record_at(d, lba);
    table_entry* e = h ? h->entries() : nullptr;
    return e && e[0].empty() && !e[0].child;
}

// Whether a partition of the disk starts in (from, to).
bool partition_starts_between(stddisk* d, uint32_t from, uint32_t to)
{
    for (holder* h = d->holders.first; h; h = h->next)
        if (h->is_partition() && !h->marked_removed() && h->start > from && h->start < to)
            return true;
    return false;
}

// The logical partition a record of the chain describes, or null.
holder* described_by(holder* record)
{
    table_entry* e = record ? record->entries() : nullptr;
    for (int i = 0; e && i < 4; ++i)
        if (e[i].child && e[i].child->is_partition())
            return e[i].child;
    return nullptr;
}

} // namespace

namespace {

// A disk laid out on 1 MiB boundaries, as today's tools do: the place asked for is a
// multiple of 1 MiB, and so is every partition the disk has.
bool mib_aligned(stddisk* d, uint32_t start)
{
    uint32_t unit = sectors_per_mib(d);
    if (!unit || start % unit != 0)
        return false;
    for (holder* h = d->holders.first; h; h = h->next)
        if (h->is_partition() && !h->marked_removed() && h->start % unit != 0)
            return false;
    return true;
}

// Where the alignment of the disk puts the extended boot record of a logical partition
// at `start`: 1 MiB before it on a disk aligned to 1 MiB, at its cylinder's start on one
// aligned to cylinders. False when there is no such place before it.
bool aligned_record_place(stddisk* d, uint32_t start, bool mib, uint32_t& table)
{
    uint32_t unit = sectors_per_mib(d);
    if (mib && unit && start >= unit) {
        table = start - unit;
        return true;
    }
    uint32_t t = start;
    if (align_lba(CHS_PREV_CYLINDER_START, t, d->geometry) && t < start) {
        table = t;
        return true;
    }
    return false;
}

// Where the extended boot record of a logical partition at `start` goes, inside the gap
// [gap_start, start): an empty record just before the gap is taken over; otherwise the
// record stands where the disk's alignment puts it. A record just before the gap that
// describes the logical partition behind the gap (the first record of a chain whose first
// logical was deleted) is taken over too when it stands where the alignment puts this
// partition's record: it moves to where the alignment puts the record of the partition
// it describes (`moved_to`, else 0). False when no place is inside the gap: no logical
// partition fits there.
bool logical_table_at(stddisk* d, uint32_t gap_start, uint32_t start, bool mib, uint32_t& table, uint32_t& moved_to)
{
    moved_to = 0;
    if (gap_start > 0 && empty_record_at(d, gap_start - 1)) {
        table = gap_start - 1;
        return true;
    }
    if (start <= gap_start)
        return false;
    uint32_t t = 0;
    if (!aligned_record_place(d, start, mib, t))
        return false;
    if (t >= gap_start) {
        table = t;
        return true;
    }
    // An empty record of the chain where the alignment puts this one, with the gap cut
    // short before it by an entry that overlaps it (a damaged table: the first record of
    // the extended partition inside a primary's extent): the record is the chain's own
    // and is written with any logical of the chain, so it takes this partition too.
    if (empty_record_at(d, t) && !partition_starts_between(d, t, start)) {
        table = t;
        return true;
    }
    holder* next = gap_start > 0 && t == gap_start - 1 ? described_by(chain_record_at(d, t)) : nullptr;
    uint32_t to = 0;
    if (next && next->start > start && aligned_record_place(d, next->start, mib, to) && to > start) {
        table = t;
        moved_to = to;
        return true;
    }
    return false;
}

void limits_create_at_start(const region& r)
{
    edit_state& edit = get_edit();
    engine_context& c = ctx();
    const chs_address& g = edit.targetDisk->geometry;
    partition_state* s = edit.editState;
    if (edit.targetStart == 0 || edit.targetStart < edit.regionStart || s->entry) {
        fail(ERR_NO_FREE_REGION);
        return;
    }
    edit.workStart = edit.targetStart;
    edit.workLength = uint32_t(end_of(edit.regionStart, edit.regionLength) - edit.targetStart);
    if (edit.targetLength > edit.workLength) {
        fail(ERR_NO_FREE_REGION);
        return;
    }
    if (edit.targetLength)
        edit.workLength = edit.targetLength;
    stddisk* d = edit.targetDisk;
    bool mib = mib_aligned(d, edit.workStart);
    // Inside the extended partition only a logical partition fits: a primary entry there
    // would overlap the extended one.
    uint64_t ext_start = 0, ext_end = 0;
    bool inside = extended_extent(d, ext_start, ext_end) && edit.workStart > ext_start && edit.workStart <= ext_end;
    bool primary_here = r.primary && !inside;
    bool logical_here = r.logical || inside;
    // Outside it a logical partition means growing the extended partition to reach it,
    // which can never take in a primary partition lying between the two.
    if (logical_here && !inside && (ext_start || ext_end)) {
        uint64_t lo = edit.workStart < ext_start ? edit.workStart : ext_end + 1;
        uint64_t hi = edit.workStart < ext_start ? ext_start : edit.workStart;
        for (holder* h = d->holders.first; h; h = h->next)
            if (h->is_partition() && h->is_primary() && !h->marked_removed() && h->start >= lo && h->start < hi)
                logical_here = false;
    }
    uint32_t table = edit.workStart, moved_to = 0;
    if (logical_here && !logical_table_at(d, edit.regionStart, edit.workStart, mib, table, moved_to))
        logical_here = false;
    // No partition fits here (the master table full outside the extended partition): a
    // probe still says what volume lies there, so that the find can be reported as one
    // that cannot be placed; nothing is ever placed.
    bool no_place = !logical_here && !primary_here;
    if (no_place && !(c.noJournal && edit.createMode == 1)) {
        fail(ERR_NO_PLACEMENT);
        return;
    }
    edit.placementFixed = logical_here != primary_here;
    if (c.noJournal || edit.placementFixed)
        edit.primary = !logical_here;
    edit.tableGap = edit.primary ? 0 : edit.workStart - table;
    edit.recordFrom = edit.recordTo = 0;
    if (!edit.primary && moved_to) {
        // The partition ends before the record that moves out of its way.
        edit.recordFrom = table;
        edit.recordTo = moved_to;
        edit.workLength = std::min(edit.workLength, moved_to - edit.workStart);
    }
    if (c.noJournal && edit.createMode == 2)
        return;

    volume_entry* e = get_volume_entry(nullptr, false, engine_stop_byte(), edit.targetDisk, edit.workStart,
                                       edit.workLength);
    s->entry = e;
    if (e->info.error && e->info.error->code >= 1 && e->info.error->code <= 6)
        e->info.fsKind = FS_NONE;
    edit.editInfo = e->info;
    uint32_t kind = e->info.fsKind;
    if (kind != FS_NONE) {
        uint32_t fs = e->info.fsSectors ? e->info.fsSectors : edit.workLength;
        if (fs > edit.workLength) {
            // The file system is larger than the space it would get: restoring it there
            // would overlap the next partition or pass the disk's end.
            s->entry = nullptr;
            fail(ERR_NO_FREE_REGION);
            return;
        }
        // Rounded only as the disk's alignment needs: up to a 1 MiB boundary (in bytes,
        // whatever the sector size) on a disk aligned to 1 MiB, to a cylinder end on one
        // aligned to cylinders. A FAT volume's size as recognised ends with its last whole
        // cluster, which may stop short of the partition it filled.
        uint32_t length = fs;
        if (mib) {
            uint64_t unit = sectors_per_mib(d);
            length = uint32_t(std::min<uint64_t>((end_of(edit.workStart, fs) + unit - 1) / unit * unit - edit.workStart,
                                                 0xFFFFFFFFu));
        } else if (!d->geometry_guessed) {
            round_length(CHS_CYLINDER_END, edit.workStart, length, g);
        }
        // On a disk that told no geometry, the volume's own size: rounding to cylinders of
        // a geometry nobody laid the disk out under would move its end.
        // Rounded up to a cylinder end the partition may reach into the next one (a
        // neighbour aligned to 1 MiB, a partial last cylinder): it ends at the gap's end.
        edit.workLength = std::min(length, edit.workLength);
        e->info.sectorCount = edit.workLength;
    }
    edit.editInfo.drive = edit.targetDisk;
    edit.editInfo.sectorSize = edit.targetDisk->sector_size;
    edit.editInfo.startSector = edit.workStart;
    edit.editInfo.sectorCount = edit.workLength;
    edit.placementValid = edit.ready = 1;
    edit.newStart = edit.workStart - edit.tableGap;
    edit.newLength = edit.tableGap + edit.workLength;
    edit.type = 0;
    c.params.fsKind = kind;
    if (c.noJournal) {
        edit.type = type_of_fs_kind(kind, edit.lbaType, edit.workLength, edit.editInfo.fatFlags);
        if (kind == FS_NONE)
            delete_volume_entry(e);
        s->entry = nullptr;
        if (no_place) {
            edit.placementValid = edit.ready = 0;
            fail(ERR_NO_PLACEMENT);
        }
        return;
    }
    choose_letter();
    if (!c.commitReplay && !place_partition())
        return;
    end_edit();
}

// Placement by size: the start aligned to a cylinder (or the region's start), the
// length within the limits and rounded to a cylinder end, inside the region.
void place_by_size(bool fixed, uint32_t fallback, uint32_t t, uint32_t upper, uint32_t minMoved,
                   const chs_address& g)
{
    edit_state& edit = get_edit();
    edit.workStart = edit.targetStart ? edit.targetStart : edit.regionStart;
    edit.workLength = edit.targetLength ? edit.targetLength : edit.regionLength;
    uint64_t region_end = end_of(edit.regionStart, edit.regionLength); // one past
    for (int guard = 0; guard < 4; ++guard) {
        align_lba(CHS_CYLINDER_START, edit.workStart, g);
        if (fixed || edit.workStart < t) {
            edit.workStart = fallback;
            fixed = true;
        }
        edit.workLength = std::min(edit.workLength, upper);
        edit.workLength = std::max(edit.workLength, fixed ? edit.minSize : (edit.primary ? minMoved : 0));
        if (end_of(edit.workStart, edit.workLength) > region_end && !fixed) {
            edit.workStart = uint32_t(region_end - edit.workLength);
            continue;
        }
        break;
    }
    round_length(CHS_CYLINDER_END, edit.workStart, edit.workLength, g);
    // A length rounded to a cylinder end never passes the region (the disk's end, the
    // next partition).
    if (end_of(edit.workStart, edit.workLength) > region_end)
        edit.workLength = uint32_t(region_end - std::min<uint64_t>(edit.workStart, region_end));
}

void limits_by_size()
{
    edit_state& edit = get_edit();
    engine_context& c = ctx();
    const chs_address& g = edit.targetDisk->geometry;
    partition_state* s = edit.editState;
    if (s->entry && !edit.fsChangedOnly && c.params.fsKind != 0) {
        holder* h = edit.copySource ? edit.copySource : edit.editItem;
        const ErrorRecord* r = check_partition(s, h, 0, false);
        if (r || c.stop.load()) {
            c.errorRecord = r;
            fail(ERR_CHECK_FAILED);
            return;
        }
    }
    edit.workStart = edit.regionStart;
    uint32_t upper = 0, t = edit.workStart, fallback;
    uint32_t minMoved = 0, least_volume = 0;
    bool fixed = false;
    bool ok;
    if (!edit.primary) {
        align_lba(CHS_ROUND_UP_CYLINDER, t, g);
        edit.workStart = t;
        align_lba(CHS_NEXT_TRACK, edit.workStart, g);
        edit.tableGap = edit.workStart - t;
        ok = size_limits(edit.minSize, &edit.maxSize, &upper, &least_volume);
        edit.minSize += edit.tableGap;
        edit.maxSize += edit.tableGap;
        upper += edit.tableGap;
        fallback = t;
    } else {
        edit.tableGap = 0;
        ok = size_limits(edit.minSize, &edit.maxSize, &upper, &least_volume);
        uint32_t own_start, own_length, own_gap;
        if (!ok && keeps_own_start() && own_place(own_start, own_length, own_gap) && own_start != edit.workStart) {
            // A volume that cannot move to the region's start (an overlapping ext2 move
            // with too little room) may still be resized where it lies.
            edit.workStart = own_start;
            ok = size_limits(edit.minSize, &edit.maxSize, &upper, &least_volume);
            edit.workStart = edit.regionStart;
        }
        align_lba(CHS_ROUND_UP_CYLINDER, t, g);
        if (ok) {
            uint32_t keep = edit.workStart;
            edit.workStart = t;
            if (!size_limits(minMoved, nullptr, nullptr))
                fixed = true;
            edit.workStart = keep;
        }
        fallback = edit.regionStart;
    }
    if (!ok && keeps_volume()) {
        // No resize can be planned for this file system: it keeps its own size.
        uint32_t own_start, own_length, own_gap;
        own_place(own_start, own_length, own_gap);
        edit.minSize = edit.maxSize = upper = own_length;
        c.errorRecord = nullptr;
        ok = true;
    }
    if (!ok) {
        fail(ERR_SIZE_ANALYSIS);
        return;
    }
    edit.sizesValid = 1;
    uint32_t own_start, own_length, own_gap;
    if (keeps_own_place() && own_place(own_start, own_length, own_gap)) {
        // Start and length were not changed: the partition stays exactly where it is,
        // whatever rounding a new partition's placement would use (on a disk aligned to
        // 1 MiB that rounding would move the start away from the volume).
        edit.workStart = own_start;
        edit.workLength = own_length;
        edit.tableGap = own_gap;
    } else if (keeps_own_start() && own_place(own_start, own_length, own_gap)) {
        // A resize in place keeps the partition's first sector: aligned to a cylinder
        // start (which a disk laid out on 1 MiB boundaries does not use) it would become
        // a move of the whole volume that nobody asked for. Only the end is rounded.
        edit.workStart = own_start;
        edit.tableGap = own_gap;
        uint64_t region_end = end_of(edit.regionStart, edit.regionLength);
        uint32_t wanted = edit.targetLength ? edit.targetLength + own_gap : uint32_t(region_end - own_start);
        // The least size was rounded to a cylinder end counted from the region's start;
        // rounded again from the partition's own start it could take a whole cylinder
        // more than the volume needs. From here the least volume is rounded once.
        const uint32_t least = least_volume ? std::min(edit.minSize, least_volume + own_gap) : edit.minSize;
        edit.workLength = std::max(std::min(wanted, upper), least);
        round_length(CHS_CYLINDER_END, edit.workStart, edit.workLength, g);
        if (end_of(edit.workStart, edit.workLength) > region_end)
            edit.workLength = uint32_t(region_end - std::min<uint64_t>(edit.workStart, region_end));
    } else {
        place_by_size(fixed, fallback, t, upper, minMoved, g);
    }
    edit.placementValid = 1;
    edit.newStart = edit.workStart;
    edit.newLength = edit.workLength;
    // From here on the working values are the file-system area, after the gap kept for
    // a logical partition's extended boot record.
    edit.workStart += edit.tableGap;
    edit.workLength -= std::min(edit.tableGap, edit.workLength);
    const PartitionInfo* here = volume_here();
    if (keeps_volume()) {
        edit.editInfo = here ? *here : s->info;
    } else if (!plan_edit_layout()) {
        fail(ERR_RESIZE_PLAN);
        return;
    }
    if (c.params.fsKind == 0 && here && here->fsKind)
        edit.editInfo = *here;
    edit.editInfo.drive = edit.targetDisk;
    edit.editInfo.sectorSize = edit.targetDisk->sector_size;
    edit.editInfo.startSector = edit.workStart;
    edit.editInfo.sectorCount = edit.workLength;
    edit.ready = 1;
    choose_letter();
    if (!c.noJournal && !c.commitReplay)
        place_partition();
}

// Takes the holder this edit placed before (for an earlier parameter) out of its table;
// the edit's state is the edit's own again (the holder would free it). With an edited
// item still open the edit plans into that item's state, so the placed holder's is none
// of the edit's: it stays with the holder and goes with it. `data` keeps the holder's id
// and volume handler for the next placement. True when the holder was the selected item.
bool take_back_placed(partition_data* data)
{
    edit_state& edit = get_edit();
    engine_context& c = ctx();
    if (!edit.placed)
        return false;
    bool was_selected = c.item == edit.placed;
    if (was_selected)
        c.item = nullptr;
    if (!edit.editItem)
        edit.ownState = edit.placed->take_planned_state();
    // Nothing refers to the holder once the edit forgets it; it goes as this returns.
    std::unique_ptr<holder> gone = edit.placed->delete_from_tables(c.commitReplay, false, data);
    edit.placed = nullptr;
    return was_selected;
}

} // namespace

// The edit's state lives in the engine's context, made when it is first asked for.
edit_state& get_edit()
{
    std::unique_ptr<edit_state>& e = get_engine_context().edit;
    if (!e)
        e = std::make_unique<edit_state>();
    return *e;
}

bool edit_is_open() { return get_edit().open; }

uint8_t edit_planned_type()
{
    edit_state& edit = get_edit();
    if (edit.type)
        return edit.type;
    return type_of_fs_kind(ctx().params.fsKind, edit.lbaType, edit.workLength, edit.editInfo.fatFlags);
}

void compute_limits()
{
    edit_state& edit = get_edit();
    engine_context& c = ctx();
    edit.regionValid = edit.sizesValid = edit.placementValid = edit.ready = 0;
    edit.regionStart = edit.regionLength = edit.minSize = edit.maxSize = 0;
    edit.newStart = edit.newLength = 0;
    edit.placementFixed = 1;
    if (c.lastError)
        return;
    if (!edit.open || !edit.editState) {
        fail(ERR_NO_EDIT);
        return;
    }
    // A create at a start sector places the volume found there with its own kind and
    // size. The partition a create by size placed before (when the edit was opened with
    // journalling on: a default FAT16 plan of the largest gap) is no part of that: left
    // in its table it would take a slot and its cylinder alignment would make the disk
    // look unaligned to 1 MiB, so that the find were rounded past its own end.
    if (edit.createMode && !edit.editItem)
        take_back_placed(nullptr);
    stddisk* d = edit.targetDisk;
    // A probe (journalling off, at a start sector) only reads: a disk opened read-only
    // is searched like any other, though nothing found there can be placed.
    bool probe = c.noJournal && edit.createMode != 0;
    if (!d || (!d->writable() && !probe)) {
        fail(ERR_NO_FREE_REGION);
        return;
    }
    // The edited partition (and what this edit placed for it) does not occupy its own
    // space while the region is looked for.
    std::vector<holder*> marked;
    for (holder* h : {edit.editItem, edit.placed})
        if (h && h->disk == d && !h->marked_removed() &&
            std::find(marked.begin(), marked.end(), h) == marked.end()) {
            h->set_marked(true);
            marked.push_back(h);
        }
    std::vector<region> regions;
    if (edit.createMode)
        regions = exact_gaps(d, edit.editItem);
    else
        for (const region& r : rounded_regions(d))
            if (edit.primary ? r.primary : r.logical)
                regions.push_back(r);
    for (holder* h : marked)
        h->set_marked(false);
    const region* best = nullptr;
    for (const region& r : regions) {
        if (edit.targetStart) {
            uint64_t want_end = uint64_t(edit.targetStart) + std::max<uint32_t>(edit.targetLength, 1);
            if (std::min(r.start, r.exact_start) <= edit.targetStart &&
                want_end <= std::max(end_of(r.start, r.length), end_of(r.exact_start, r.exact_length)))
                best = &r;
        } else if (!best || r.length > best->length) {
            best = &r;
        }
    }
    if (!best) {
        fail(ERR_NO_FREE_REGION);
        return;
    }
    edit.regionStart = best->start;
    edit.regionLength = best->length;
    if (!edit.createMode) {
        // The free holder is already rounded: a start on a track boundary stays (a
        // second rounding would give away a track).
        uint32_t s = best->start;
        chs_address at;
        lba_to_chs(at, s, d->geometry);
        if ((at.sector != 1 && !align_lba(CHS_ROUND_UP_TRACK, s, d->geometry)) ||
            s >= end_of(best->start, best->length)) {
            fail(ERR_NO_FREE_REGION);
            return;
        }
        edit.regionStart = s;
        edit.regionLength = best->length - (s - best->start);
        // An in-place edit's region always holds the partition's own place: the gap
        // was rounded as if for a new partition, which on a disk aligned to 1 MiB cuts
        // off the partition's first and last sectors.
        uint32_t own_start, own_length, own_gap;
        if (own_place(own_start, own_length, own_gap) && own_start >= best->exact_start &&
            end_of(own_start, own_length) <= end_of(best->exact_start, best->exact_length)) {
            uint64_t end = std::max(end_of(edit.regionStart, edit.regionLength), end_of(own_start, own_length));
            edit.regionStart = std::min(edit.regionStart, own_start);
            edit.regionLength = uint32_t(end - edit.regionStart);
        }
    }
    edit.maxSize = edit.regionLength;
    edit.placementFixed = best->logical != best->primary;
    // A create at a start sector judges its placement itself (a gap inside the extended
    // partition holds a logical partition even where the free holder says otherwise).
    if (!edit.editItem && !edit.createMode && !best->logical && !best->primary) {
        fail(ERR_NO_PLACEMENT);
        return;
    }
    edit.regionValid = 1;
    if (edit.placementFixed && !edit.createMode)
        edit.primary = best->primary;
    if (edit.createMode)
        limits_create_at_start(*best);
    else
        limits_by_size();
}

int32_t begin_edit(int32_t kind)
{
    edit_state& edit = get_edit();
    engine_context& c = ctx();
    if (kind == EDIT_IN_PLACE && edit.open && edit.editItem == c.item)
        return EDIT_IN_PLACE;
    if (edit.open)
        end_edit();
    if (c.lastError)
        return 0;
    edit = edit_state{};
    c.params.setLabel = 0;
    if (kind == EDIT_CREATE) {
        edit.type = 0;
        edit.lbaType = 1;
        edit.hidden = 0;
    } else {
        holder* item = c.item;
        if (!item || !item->is_partition() || !item->disk) {
            fail(ERR_NO_PARTITION);
            return 0;
        }
        edit.targetStart = item->start;
        edit.targetLength = item->length;
        edit.type = item->type_byte();
        edit.lbaType = is_lba_type(edit.type);
        edit.hidden = uint8_t(item->hidden_mark());
        if (kind != EDIT_IN_PLACE)
            edit.targetStart = 0;
        if (in_plan_replay())
            edit.beforeSnapshot = take_snapshot(item);
    }
    edit.open = true;
    edit.editKind = kind;
    if (kind == EDIT_IN_PLACE) {
        holder* item = c.item;
        edit.tableIndex = uint8_t(item->entry_index);
        partition_state* s = state_of(item);
        if (!s) {
            auto fresh = std::make_unique<partition_state>();
            s = fresh.get();
            item->adopt_planned_state(std::move(fresh));
        }
        edit.editState = s;
        // Planned elsewhere than its analysed volume lies (a pending copy's result keeps
        // its source's entry, a pending move the old place's): the plans of this edit
        // start from the record planned there, which is what the commit will relocate,
        // not from the volume at the other place.
        edit.fromPlanned = s->entry && s->info.fsKind &&
                           (s->info.drive != s->entry->info.drive || s->info.startSector != s->entry->info.startSector);
        if (edit.fromPlanned)
            edit.plannedSource = s->info;
        edit.targetDisk = item->disk;
        edit.editItem = item;
        edit.primary = item->is_primary();
        edit.active = item->active();
        // The partition keeps its letter unless the plan changes it.
        edit.plannedLetter = s->plannedLetter;
        edit.letterChosen = s->letterChosen;
        edit.requestedLetter = s->newLetter;
        edit.letterComputer = item->disk->computer ? item->disk->computer->id : 0;
        if (c.noJournal)
            c.lockedItem = item;
    } else {
        edit.tableIndex = 4;
        edit.ownState = std::make_unique<partition_state>();
        edit.editState = edit.ownState.get();
        if (kind != EDIT_CREATE) {
            if (partition_state* s = state_of(c.item))
                *edit.editState = *s;
            if (kind == EDIT_COPY_EMPTY || !edit.editState->entry) {
                edit.editKind = kind = EDIT_COPY_EMPTY;
                edit.editState->entry = nullptr;
            } else if (as_archive_item(c.item)) {
                // Restored by the archive: planned as an area, whatever it holds.
                edit.editState->archiveSource = 1;
            }
            edit.copySource = c.item;
        }
        edit.editState->diskClass = 0;
        edit.targetDisk = c.disk;
        c.item = nullptr;
        edit.paramsChanged = 1;
        edit.primary = edit.targetDisk ? edit.targetDisk->has_free_primary() != 0 : 1;
    }
    c.params = edit.editState->params;
    if (kind == EDIT_CREATE) {
        edit.targetStart = edit.targetLength = 0;
        c.params.fsKind = FS_FAT16;
    } else {
        c.params.fsKind = edit.editState->archiveSource ? 0 : edit.editState->info.fsKind;
    }
    edit.editFlag = edit.editState->editFlag;
    if (type_matches_fs_kind(edit.editState->info.fsKind, edit.type) && edit.editState->plannedType)
        edit.type = edit.editState->plannedType;
    edit.copyFromSource = 0;
    edit.createMode = 0;
    edit.targetItem = nullptr;
    if (kind != EDIT_IN_PLACE) {
        compute_limits();
    } else if (!edit.editState->entry) {
        // A partition with no analysed file system (one this plan creates or gives a
        // new file system) gets one made in the commit: the edit is a file-system
        // change from the start. It is journalled as that change with the kind, so that
        // the commit, where the partition has its new volume by then, makes the file
        // system the plan asks for instead of copying the one made just before.
        drop_file_system();
    }
    return edit.editKind;
}

namespace {

// Carries out a planned create during the commit: the file system found at the start
// sector is adapted to its partition (or a new one made), and only then is the table
// entry written.
// The disk's boot-location record when it points into the holder's file-system area
// [start, start + length): a boot manager starts the partition from there.
boot_location* boot_record_in(holder* h, uint32_t start, uint32_t length)
{
    stddisk* d = h ? h->disk : nullptr;
    boot_location* loc = d ? d->get_boot_location() : nullptr;
    if (!loc || !d->boot_byte() || loc->drive != 0x80 || loc->lba < start ||
        uint64_t(loc->lba) >= uint64_t(start) + length)
        return nullptr;
    return loc;
}

void commit_edit()
{
    edit_state& edit = get_edit();
    engine_context& c = ctx();
    partition_state* s = edit.editState;
    // Nothing of a partition that would pass the disk's end is carried out: not its
    // file system, not its entry.
    if (!planned_inside_disk())
        return;
    call_notify_hook(edit.editKind);
    bool in_place = edit.editKind == EDIT_IN_PLACE || edit.editKind == EDIT_FS_CHANGE;
    holder* from = in_place ? edit.editItem : edit.copySource;
    std::unique_ptr<volume_entry> fresh = new_volume_entry(edit.targetDisk, edit.workStart, edit.workLength);
    fresh->info.cancelFlag = const_cast<uint8_t*>(engine_stop_byte());
    OperationParams params = c.params;
    params.hiddenBase = edit.primary ? 0 : edit.newStart;
    params.progress = get_subprogress_hook();
    if (!(params.fsKind == FS_FAT16 && params.blockSize == 0))
        params.exactLayout = 1;
    const auto& link = get_fs_engine_link();
    volume_entry* old = s ? s->entry : nullptr;
    // A partition that moves on its disk (an in-place move or resize) takes the boot
    // manager's record with it, at the same place inside the volume. A copy leaves the
    // record with its source: the source stays where it is.
    boot_location* boot = nullptr;
    uint32_t boot_offset = 0;
    if (old && from && in_place && from->disk == edit.targetDisk)
        if ((boot = boot_record_in(from, old->info.startSector, old->info.sectorCount)))
            boot_offset = boot->lba - old->info.startSector;
    uint8_t touched = 0;
    const ErrorRecord* r;
    // A volume adapted in place (a restore) is taken back, with whatever was written for
    // its table entry, when the adaptation or the entry cannot be written: a failed
    // commit leaves it either restored or exactly as it was.
    stddisk* adapting = nullptr;
    sector_undo adaptation;
    auto finish_adapting = [&] {
        if (!adapting)
            return;
        adapting->record_undo(nullptr);
        if (adaptation.write_failed)
            adapting->take_back(adaptation);
    };
    // The names block of the old volume (and, in place, its change stamp) go to the new.
    auto carry_names = [&] {
        std::memcpy(fresh->letters, old->letters, sizeof fresh->letters);
        std::memcpy(fresh->letterValues, old->letterValues, sizeof fresh->letterValues);
        std::memcpy(fresh->numbers, old->numbers, sizeof fresh->numbers);
        fresh->diskNumber = old->diskNumber;
        if (in_place)
            fresh->changeStamp = old->changeStamp;
    };
    if (old && keeps_volume() && old->info.startSector == edit.workStart &&
        old->info.sectorCount == edit.workLength) {
        // Only the table entry changes: the volume is left untouched.
        fresh->info = old->info;
        fresh->info.cancelFlag = const_cast<uint8_t*>(engine_stop_byte());
        carry_names();
        r = nullptr;
    } else if (!old) {
        r = link.format ? link.format(&fresh->info, &params) : ErrorRecordOf(ErrNotSupported);
    } else {
        carry_names();
        if (edit.createMode) {
            params.fsKind = FS_NONE; // keep the file system found there, adapt it in place
            adapting = edit.targetDisk;
            adapting->record_undo(&adaptation);
        }
        if (archive_holder* item = as_archive_item(edit.copySource))
            r = restore_archive_item(item, fresh.get());
        else
            r = link.copy ? link.copy(&fresh->info, &old->info, &params, &touched) : ErrorRecordOf(ErrNotSupported);
    }
    if (r && adapting) {
        adaptation.write_failed = true; // an adaptation cut short goes back whole
        finish_adapting();
    }
    if (r) {
        if (old && touched)
            old->info.error = const_cast<ErrorRecord*>(r);
        // A stop is no error, but the table keeps the old entry: a new entry would point
        // at a file system that was not (or only partly) adapted to it.
        report_fs_error(0, edit.copySource ? int32_t(edit.copySource->id()) : 0, edit.editKind, r);
        if (r->code != ErrCanceled)
            fail(ERR_OPERATION_FAILED);
        return;
    }
    if (params.fsKind == FS_NONE && old && old->info.fsKind)
        fresh->info = old->info, fresh->info.drive = edit.targetDisk, fresh->info.startSector = edit.workStart,
        fresh->info.sectorCount = edit.workLength;
    if (old && (edit.createMode || in_place))
        delete_volume_entry(old);
    volume_entry* made = cache_volume_entry(std::move(fresh));
    s->entry = made;
    if (boot && boot_offset < made->info.sectorCount && made->info.startSector + boot_offset != boot->lba) {
        // Written with the table below: the root table is marked changed.
        boot->lba = made->info.startSector + boot_offset;
        if (table_holder* root = from->disk->root_table())
            root->set_changed(true);
    }
    place_partition();
    finish_adapting();
}

} // namespace

void finish_edit()
{
    edit_state& edit = get_edit();
    engine_context& c = ctx();
    if (!edit.open)
        return;
    if (!edit.paramsChanged) {
        edit.beforeSnapshot.reset();
        return;
    }
    if (edit.createMode)
        edit.editKind = EDIT_CREATED_AT_START;
    if (in_plan_replay()) {
        // Every planned change is a pending operation: the partition before the edit and
        // the holder the edit placed for it (none when nothing could be placed).
        if (edit.placed) {
            record_operation(edit.editKind, std::move(edit.beforeSnapshot), take_snapshot(edit.placed), 0, 0);
        }
        return;
    }
    if (c.commitReplay && edit.ready && edit.targetDisk)
        commit_edit();
}

bool place_partition()
{
    edit_state& edit = get_edit();
    engine_context& c = ctx();
    // The last guard, whatever region the plan came from: checked before the old
    // holder goes from its table.
    if (!planned_inside_disk())
        return false;
    partition_state* s = edit.editState;
    s->info = edit.editInfo;
    s->params = c.params;
    s->editFlag = edit.editFlag;
    s->plannedType = edit.type;
    s->plannedLetter = edit.plannedLetter;
    s->letterChosen = edit.letterChosen;
    s->newLetter = edit.keptLetter;
    uint8_t type = edit_planned_type();
    bool was_selected = false;
    // The partition keeps its id and its volume handler at its new place, so that later
    // commands of the journal still find it by id (the volume is not gone, only moved).
    partition_data data;
    data.quiet = 1;
    // A holder this edit placed before (an earlier parameter) makes room for the new one.
    was_selected = take_back_placed(&data);
    // The edited partition's old holder, out of its table: it goes once neither the
    // edit nor the selection names it.
    std::unique_ptr<holder> old_item;
    if (edit.editItem) {
        was_selected = was_selected || c.item == edit.editItem;
        // The state stays the edit's until a holder is placed: a placement that fails
        // leaves it to the edit, which frees it when it ends.
        edit.ownState = edit.editItem->take_planned_state();
        old_item = edit.editItem->delete_from_tables(c.commitReplay, true, &data);
        edit.editItem = nullptr;
    }
    if (was_selected)
        c.item = nullptr;
    old_item.reset();
    stddisk* d = edit.targetDisk;
    if (edit.recordTo && !edit.primary) {
        // The record the partition takes over makes way first for the one it describes.
        holder* record = chain_record_at(d, edit.recordFrom);
        if (!record || !move_chain_record(static_cast<table_holder*>(record), edit.recordTo, c.commitReplay)) {
            fail(ERR_NO_PLACEMENT);
            return false;
        }
    }
    int preferred = edit.tableIndex < 4 ? edit.tableIndex : -1;
    // The holder describes the partition's data: after the gap kept for a logical
    // partition's extended boot record.
    partition_holder* h = create_partition_entry(edit.newStart + edit.tableGap, edit.tableGap,
                                                 edit.newLength - edit.tableGap, edit.primary, d, type,
                                                 data.id ? &data : nullptr, c.commitReplay, preferred);
    if (!h) {
        fail(ERR_NO_PLACEMENT);
        return false;
    }
    h->set_kept_letter(edit.keptLetter);
    // The holder placed takes the state over.
    h->adopt_planned_state(std::move(edit.ownState));
    edit.placed = h;
    if (edit.active)
        h->set_active(c.commitReplay);
    if (edit.hidden)
        set_hidden_mark(h, edit.hidden, c.commitReplay);
    if (edit.plannedLetter)
        h->set_volume_letter(edit.plannedLetter, c.commitReplay);
    if (was_selected)
        c.item = h;
    return true;
}

void end_edit()
{
    edit_state& edit = get_edit();
    engine_context& c = ctx();
    if (!edit.open)
        return;
    finish_edit();
    // Nothing placed, or a plan only looked at: the planned letter goes back.
    if (edit.letterPlanned && (!edit.placed || c.noJournal))
        give_back_letter(edit.plannedLetter, edit.letterComputer);
    // A state nobody took: its entry goes with it unless the cache keeps it.
    edit.ownState.reset();
    edit.beforeSnapshot.reset();
    if (c.noJournal) {
        if (edit.targetItem && edit.targetItem->marked_removed())
            edit.targetItem->set_marked(false);
        c.lockedItem = nullptr;
    }
    edit = edit_state{};
}

void set_target_item(holder* item)
{
    edit_state& edit = get_edit();
    engine_context& c = ctx();
    if (item && (!item->is_partition() || !item->disk || !item->disk->writable())) {
        fail(ERR_DISK_NOT_USABLE);
        return;
    }
    if (item == edit.targetItem)
        return;
    // The partition whose place was taken occupies it again.
    if (edit.targetItem && edit.targetItem->marked_removed())
        edit.targetItem->set_marked(false);
    edit.targetItem = item;
    auto& saved = edit.savedTarget;
    if (!item) {
        if (!saved.valid)
            return;
        saved.valid = false;
        edit.targetDisk = saved.disk;
        edit.targetStart = saved.start;
        edit.targetLength = saved.length;
        edit.primary = saved.primary;
        edit.active = saved.active;
        edit.tableIndex = saved.tableIndex;
        return;
    }
    // Only the target from before the first target item is kept, so that 0 goes back to it.
    if (!saved.valid)
        saved = {edit.targetDisk, edit.targetStart, edit.targetLength, edit.primary, edit.active, edit.tableIndex, true};
    if ((!c.item && !edit.copySource) || item == c.item || item == c.lockedItem || item == edit.copySource) {
        // A partition cannot take its own place or its source's: the limits find no room.
        edit.targetDisk = nullptr;
    } else {
        edit.targetDisk = item->disk;
        edit.targetStart = item->start;
        edit.targetLength = item->length;
        edit.primary = item->is_primary();
        edit.active = item->active();
        edit.tableIndex = uint8_t(item->entry_index);
        // Without a journal the model lets the edited partition take the item's place:
        // its space counts as free until the target changes or the edit ends.
        if (c.noJournal && !item->marked_removed())
            item->set_marked(true);
    }
    // With journalling on only the target values stay.
    if (!c.noJournal)
        edit.targetItem = nullptr;
}

void drop_file_system()
{
    edit_state& edit = get_edit();
    engine_context& c = ctx();
    edit.fsParamsChanged = 1;
    if (edit.editState) {
        if (c.noJournal)
            edit.fsChangedOnly = 1;
        else
            edit.editState->entry = nullptr;
    }
    if (edit.editKind == EDIT_COPY)
        edit.editKind = EDIT_CREATE;
    else if (edit.editKind == EDIT_IN_PLACE)
        edit.editKind = EDIT_FS_CHANGE;
}

bool set_edit_param(uint32_t id, uint32_t v)
{
    edit_state& edit = get_edit();
    engine_context& c = ctx();
    switch (id) {
    case ATTR_TARGET_ITEM: {
        // Id 1 names the edit's own item.
        holder* h = v == 1 ? edit.editItem : v ? find_holder_by_id(v) : nullptr;
        if (v && !h)
            fail(ERR_DISK_NOT_USABLE);
        else
            set_target_item(h);
        return true;
    }
    case ATTR_TARGET_DISK:
        edit.targetDisk = v ? find_disk_by_number(v) : nullptr;
        edit.targetStart = 0;
        edit.tableIndex = 4;
        // A copy without a length of its own keeps the source's size in bytes: on a disk
        // of another sector size that is another number of sectors (rounded up).
        if (!edit.lengthGiven && edit.copySource && edit.copySource->disk && edit.targetDisk) {
            const uint64_t bytes = uint64_t(edit.copySource->length) * edit.copySource->disk->sector_size;
            const uint32_t size = edit.targetDisk->sector_size;
            edit.targetLength = uint32_t(std::min<uint64_t>((bytes + size - 1) / size, 0xFFFFFFFFu));
        }
        return true;
    case ATTR_START_SECTOR: edit.targetStart = v; return true;
    case ATTR_LENGTH:
        edit.targetLength = v;
        edit.lengthGiven = true;
        return true;
    case ATTR_CREATE_MODE: edit.createMode = int32_t(v); return true;
    case ATTR_PRIMARY: edit.primary = v != 0; return true;
    case ATTR_TABLE_INDEX: edit.tableIndex = uint8_t(std::min<uint32_t>(v, 4)); return true;
    case ATTR_FS_KIND:
        if (v != c.params.fsKind)
            edit.fsParamsChanged = 1;
        c.params.fsKind = v;
        if (v && edit.editState)
            edit.editState->archiveSource = 0;
        return true;
    case ATTR_FS_SECTORS_PER_BLOCK: edit.fsParamsChanged = 1; c.params.blockSize = uint8_t(v); return true;
    case ATTR_FS_SPECIFIC_1: edit.fsParamsChanged = 1; c.params.reservedSectors = uint16_t(v); return true;
    case ATTR_FS_FAT_COUNT: edit.fsParamsChanged = 1; c.params.fatCount = uint8_t(v); return true;
    case ATTR_FS_ROOT_ENTRIES:
        edit.fsParamsChanged = 1;
        c.params.rootDirSectors = uint16_t((uint64_t(v) + 15) / 16);
        return true;
    case ATTR_EDIT_FLAG: edit.fsParamsChanged = 1; edit.editFlag = v != 0; return true;
    case ATTR_PARAM_BYTE_A: edit.fsParamsChanged = 1; c.params.minimumSize = v != 0; return true;
    case ATTR_PARAM_BYTE_B: edit.fsParamsChanged = 1; c.params.newVolumeId = v != 0; return true;
    case ATTR_NO_VOLUME_ENTRY:
        drop_file_system();
        c.params.fsKind = v;
        return true;
    case ATTR_COPY_SOURCE_FLAG:
        edit.keptLetter = 0;
        edit.requestedLetter = 0;
        edit.letterChosen = 1;
        edit.copyFromSource = v != 0;
        if (edit.copySource && v) {
            edit.primary = edit.copySource->is_primary();
            edit.tableIndex = uint8_t(edit.copySource->entry_index);
            if (edit.copySource->active())
                edit.active = 1;
            uint8_t l = edit.copySource->letter(0);
            edit.keptLetter = (l >= 'C' && l <= 'Z') ? l : 0x7F;
        }
        return true;
    case ATTR_DRIVE_LETTER: edit.requestedLetter = uint8_t(v); edit.letterChosen = 1; return true;
    default: return false;
    }
}
