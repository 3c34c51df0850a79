// The primary/logical decisions and the application of the finds: which finds become
// logical partitions, how far each find's length reaches, and the create edits that
// restore them in order.
#include "undelete/undelete.h"

#include <algorithm>
#include <cstring>

#include "engine/disk.h"
#include "engine/edit.h"
#include "engine/engine.h"
#include "engine/fs_link.h"
#include "engine/holder.h"
#include "engine/journal.h"
#include "engine/ptable.h"
#include "engine/records.h"

namespace {

uint32_t last_error() { return uint32_t(query_value(ATTR_LAST_ERROR)); }

// One past the last sector of a find's volume (of its length where the probe gave no size).
uint64_t volume_end(const found_partition& f) { return uint64_t(f.start) + (f.fs_sectors ? f.fs_sectors : f.length); }

// True when sector `lba` of the disk holds an extended boot record with an entry that
// names a data partition at `start`: a record of the chain the disk had.
bool record_names(stddisk* d, uint32_t lba, uint32_t start)
{
    const uint32_t size = d->sector_size;
    if (size < 512 || lba > d->last_sector)
        return false;
    std::unique_ptr<uint8_t, void (*)(void*)> buf(
        static_cast<uint8_t*>(std::aligned_alloc(std::max<uint32_t>(size, 4096), std::max<uint32_t>(size, 4096))),
        std::free);
    uint32_t done = 0;
    if (!buf || !d->sector_io(DISK_OP_READ, lba, buf.get(), 1, done) || done != 1)
        return false;
    const uint8_t* s = buf.get();
    if (s[510] != 0x55 || s[511] != 0xAA)
        return false;
    for (int i = 0; i < 4; ++i) {
        const uint8_t* e = s + 446 + 16 * i;
        uint32_t rel = uint32_t(e[8]) | uint32_t(e[9]) << 8 | uint32_t(e[10]) << 16 | uint32_t(e[11]) << 24;
        if (e[4] != 0 && !is_extended_type(e[4]) && rel == start - lba)
            return true;
    }
    return false;
}

// True when the find at a 1 MiB boundary lies as partitioners lay out a logical
// partition: exactly that 1 MiB lies free before it, where its record would stand (the
// item before it, a partition, a table or another find at a 1 MiB boundary rounded to
// 1 MiB, ends there). A primary partition may follow a gap of 1 MiB as well: the pattern
// only chooses which finds become logicals where the master table cannot hold them all.
bool gap_says_logical(stddisk* d, const std::vector<found_partition>& finds, const found_partition& f,
                      uint32_t unit)
{
    if (!d || !unit || f.start < unit || f.start % unit != 0)
        return false;
    const uint32_t table = f.start - unit;
    uint64_t before = 0; // one past the end of the item before the find
    bool aligned = true; // that item is laid out on 1 MiB
    for (holder* h = d->holders.first; h; h = h->next)
        if (!h->is_free() && !h->marked_removed() && h->end_sector() < f.start &&
            uint64_t(h->end_sector()) + 1 > before) {
            before = uint64_t(h->end_sector()) + 1;
            aligned = h->is_table() || h->start % unit == 0;
        }
    for (const found_partition& g : finds) {
        uint64_t end = (volume_end(g) + unit - 1) / unit * unit;
        if (g.disk == f.disk && g.start < f.start && volume_end(g) <= f.start && end > before) {
            before = end;
            aligned = g.start % unit == 0;
        }
    }
    return aligned && (before == table || before == uint64_t(table) + 1);
}

// Where the record of a logical partition at `start` would stand on the disk: 1 MiB
// before it at a 1 MiB boundary, else at its cylinder's start. False when nowhere.
bool record_place(stddisk* d, uint32_t start, uint32_t& table)
{
    uint32_t unit = sectors_per_mib(d);
    if (unit && start % unit == 0 && start >= unit) {
        table = start - unit;
        return true;
    }
    table = start;
    return d->geometry.sector && align_lba(CHS_PREV_CYLINDER_START, table, d->geometry) && table < start;
}

// Where the free entries of a disk's master table cannot hold every find that would be a
// primary partition (with one entry for the extended partition when logicals need one),
// the finds that lie as logicals lie (1 MiB free before them) become logicals, then the
// last finds on the disk that may be logicals, so that no find is refused for want of an
// entry while a logical can hold it. Where the entries suffice, nothing changes: a find
// stays the primary a free entry can hold unless the disk proved it a logical. A find
// overlapping one applied before it is not counted: it will be in conflict whatever it is.
void fit_primaries(std::vector<found_partition>& finds, const std::vector<size_t>& order)
{
    std::vector<uint32_t> disks;
    for (const found_partition& f : finds)
        if (std::find(disks.begin(), disks.end(), f.disk) == disks.end())
            disks.push_back(f.disk);
    for (uint32_t disk : disks) {
        stddisk* d = find_disk_by_number(disk);
        table_holder* root = d ? d->root_table() : nullptr;
        table_entry* e = root ? root->entries() : nullptr;
        if (!e)
            continue;
        int free_entries = 0;
        bool extended = false;
        for (int i = 0; i < 4; ++i) {
            if (e[i].empty() || (e[i].child && e[i].child->marked_removed()))
                ++free_entries;
            else if (is_extended_type(e[i].type()))
                extended = true;
        }
        std::vector<found_partition*> applied;
        for (size_t i : order) {
            found_partition& f = finds[i];
            if (f.disk != disk || f.state != FIND_NEW || (!f.primary_ok && !f.logical_ok))
                continue;
            bool overlaps = false;
            for (const found_partition* g : applied)
                overlaps = overlaps || (f.start < uint64_t(g->start) + g->length && g->start < uint64_t(f.start) + f.length);
            if (!overlaps)
                applied.push_back(&f);
        }
        auto entries_needed = [&] {
            int primaries = 0;
            bool logicals = false;
            for (const found_partition* f : applied)
                f->primary ? ++primaries : logicals = true;
            return primaries + (logicals && !extended ? 1 : 0);
        };
        // The finds laid out as logicals are the first to become logicals; the old
        // chain's records are gone, or the finds would be logicals already.
        const uint32_t unit = sectors_per_mib(d);
        if (entries_needed() > free_entries)
            for (found_partition* f : applied) {
                uint32_t table = 0;
                if (f->primary && f->logical_ok && record_place(d, f->start, table) &&
                    gap_says_logical(d, finds, *f, unit))
                    f->primary = 0;
            }
        while (entries_needed() > free_entries) {
            found_partition* last = nullptr;
            for (found_partition* f : applied) {
                uint32_t table = 0;
                if (!f->primary || !f->logical_ok || !record_place(d, f->start, table) || (last && last->start > f->start))
                    continue;
                // Its record must not fall inside another volume that comes back.
                bool inside = false;
                for (const found_partition* g : applied)
                    inside = inside || (g != f && table >= g->start && table < volume_end(*g));
                if (!inside)
                    last = f;
            }
            if (!last)
                break;
            last->primary = 0;
        }
        // A lone logical would need an extended partition of its own, an entry as a
        // primary takes: it comes back as the primary the free entry holds.
        if (!extended) {
            std::vector<found_partition*> logicals;
            for (found_partition* f : applied)
                if (!f->primary)
                    logicals.push_back(f);
            if (logicals.size() == 1 && logicals[0]->primary_ok)
                logicals[0]->primary = 1;
        }
    }
}

} // namespace

// Where the free entries of the master tables cannot hold every primary find, the finds
// that lie as logicals become logicals.
void undelete_class::decide_primaries() { fit_primaries(finds, application_order()); }

found_partition undelete_class::build_find(int geometry, uint32_t disk, uint32_t start, uint32_t length)
{
    found_partition f;
    f.disk = disk;
    f.start = start;
    f.length = length;
    execute_command(ATTR_CREATE_MODE, 2);
    if (query_value(ATTR_EDIT_PLACEMENT_FIXED) != 0) {
        if (query_value(ATTR_PRIMARY) != 0)
            f.logical_ok = 0;
        else
            f.primary_ok = 0;
    }
    execute_command(ATTR_CREATE_MODE, 1);
    // A file system at a cylinder start is restored as a primary partition, one a track
    // later as a logical one, unless the engine rules that placement out. On disks
    // aligned to 1 MiB both start on 1 MiB boundaries: there only a record of the old
    // chain that names the find tells a logical partition, and anything else is a
    // primary one wherever the engine allows one (inside an extended partition it does
    // not). A free MiB before the find proves nothing: partitioners leave one before a
    // primary as well.
    stddisk* d = find_disk_by_number(disk);
    uint32_t unit = sectors_per_mib(d);
    bool primary_place = unit && start % unit == 0 ? !(start >= unit && record_names(d, start - unit, start))
                                                   : cursors_.at_cylinder_start(geometry);
    f.primary = primary_place ? f.primary_ok : (f.logical_ok == 0 ? 1 : 0);
    describe_volume(f);
    execute_command(ATTR_LAST_ERROR, 0);
    return f;
}

// Opens a create edit that places the find where it was found, as the wizard restores it.
void undelete_class::begin_placement(const found_partition& f)
{
    execute_command(ATTR_DISK_NUMBER, f.disk);
    execute_command(ATTR_BEGIN_CREATE, 0);
    execute_command(ATTR_CREATE_MODE, 1);
    execute_command(ATTR_PRIMARY, f.primary);
    if (f.clipped)
        execute_command(ATTR_LENGTH, f.length);
    execute_command(ATTR_START_SECTOR, f.start);
}

// True when the extended boot record the engine would write for the find lies inside the
// volume of another find on its disk that the find does not overlap itself: a volume in
// conflict, not restored now, that the user may still want back. Its data is never
// written over; the find is not applied instead. A find that overlaps the other volume
// has claimed that range already.
bool undelete_class::table_inside_other_find(const found_partition& f)
{
    begin_placement(f);
    bool inside = false;
    if (last_error() == 0) {
        bool logical = !f.primary || query_value(ATTR_EDIT_PLACEMENT_FIXED) != 0;
        uint64_t table = query_value(ATTR_EDIT_NEW_START);
        bool logical_now = query_value(ATTR_PRIMARY) == 0;
        if (last_error() == 0 && logical && logical_now && table < f.start) {
            uint64_t own_end = uint64_t(f.start) + f.length;
            for (const found_partition& g : finds) {
                if (&g == &f || g.disk != f.disk || g.state == FIND_APPLIED)
                    continue;
                uint64_t g_end = uint64_t(g.start) + (g.fs_sectors ? g.fs_sectors : g.length);
                bool overlaps = g.start < own_end && f.start < g_end;
                if (!overlaps && table >= g.start && table < g_end)
                    inside = true;
            }
        }
    }
    execute_command(ATTR_END_EDIT, 0);
    execute_command(ATTR_LAST_ERROR, 0);
    return inside;
}

bool undelete_class::apply_find(found_partition& f)
{
    if (table_inside_other_find(f)) {
        f.refusal = REFUSED_TABLE_IN_FIND;
        f.refusal_error = ERR_NO_PLACEMENT;
        execute_command(ATTR_LAST_ERROR, ERR_NO_PLACEMENT);
        return false;
    }
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_STEP_MARK, 0);
    begin_placement(f);
    uint32_t error = last_error();
    if (error) {
        // Nothing was placed: the step goes from the journal, the find stays as it was.
        execute_command(ATTR_END_EDIT, 0);
        execute_command(ATTR_NO_JOURNAL, 1);
        undo_redo(0, 0, 0);
        drop_undone();
        execute_command(ATTR_LAST_ERROR, error);
        return false;
    }
    execute_command(ATTR_NO_JOURNAL, 1);
    f.state = FIND_APPLIED;
    return true;
}

void undelete_class::undo_applied_finds()
{
    for (found_partition& f : finds)
        if (f.state == FIND_APPLIED)
            undo_redo(0, 0, 0);
    for (found_partition& f : finds) {
        f.state = FIND_NEW;
        f.refusal = REFUSED_NONE;
        f.refusal_error = 0;
    }
    if (!finds.empty()) {
        execute_command(ATTR_NO_JOURNAL, 0);
        execute_command(ATTR_PART_NUMBER, 0);
        execute_command(ATTR_NO_JOURNAL, 1);
    }
}

// A find's length is its volume rounded up to the disk's alignment, clipped to the gap it
// lies in. Two deleted neighbours share one gap: where the first volume ends before the
// second begins but its rounding reaches past that start, the first would take the
// second's place. Its length then ends before the nearest later find on its disk that
// begins after the volume's own end: before the find itself, or for a logical find
// before the place its extended boot record takes (1 MiB before it, or its
// cylinder's start). A find that begins inside the volume is no neighbour: it overlaps
// the volume itself and stays a conflict.
void undelete_class::clip_to_later_finds()
{
    for (found_partition& f : finds) {
        if (f.fs_sectors == 0 || f.fs_sectors > f.length)
            continue;
        uint64_t volume_end = uint64_t(f.start) + f.fs_sectors;
        uint64_t limit = uint64_t(f.start) + f.length;
        for (const found_partition& g : finds) {
            if (g.disk != f.disk || g.start < volume_end || g.start >= limit)
                continue;
            uint64_t before = g.start;
            if (!g.primary) {
                // The lowest place the engine may give the record that still leaves the
                // volume whole.
                execute_command(ATTR_DISK_NUMBER, g.disk);
                chs_address geometry{uint8_t(query_value(ATTR_DISK_SECTORS_PER_TRACK)),
                                     uint8_t(query_value(ATTR_DISK_MAX_HEAD)), 0xFFFFFFFF};
                uint64_t lowest = g.start;
                uint32_t cylinder = g.start;
                if (geometry.sector && align_lba(CHS_PREV_CYLINDER_START, cylinder, geometry) &&
                    cylinder >= volume_end)
                    lowest = cylinder;
                stddisk* gd = find_disk_by_number(g.disk);
                uint32_t unit = sectors_per_mib(gd);
                if (unit && g.start % unit == 0 && g.start >= volume_end + unit)
                    lowest = std::min<uint64_t>(lowest, g.start - unit);
                // Whatever geometry the disk was taken for, the volume never reaches over
                // the old chain's record of the later find where it still stands: a track
                // before it, or right before it as today's tools write it.
                for (uint32_t back : {uint32_t(geometry.sector), 63u, 1u})
                    if (back && g.start >= volume_end + back && record_names(gd, g.start - back, g.start))
                        lowest = std::min<uint64_t>(lowest, g.start - back);
                before = lowest;
            }
            limit = std::min(limit, before);
        }
        if (limit < uint64_t(f.start) + f.length) {
            f.length = uint32_t(limit - f.start);
            f.clipped = 1;
        }
    }
    execute_command(ATTR_LAST_ERROR, 0);
}

// The order in which the finds are applied: the finds whose volumes passed their quick
// check first, in the order found, then the others. Where two finds overlap, the one
// applied first wins: a damaged volume (or a stray copy of a volume's first sectors)
// never takes the place of a sound one.
std::vector<size_t> undelete_class::application_order() const
{
    std::vector<size_t> order;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < finds.size(); ++i)
            if ((finds[i].check_error != 0) == (pass == 1))
                order.push_back(i);
    return order;
}

bool undelete_class::apply_all_finds()
{
    bool result = true;
    std::vector<size_t> order = application_order();
    for (size_t k = 0; k < order.size(); ++k) {
        found_partition& f = finds[order[k]];
        if (f.state == FIND_NEW && !apply_find(f)) {
            // A find the engine cannot place where it is counts as one in conflict.
            f.state = FIND_CONFLICT;
            if (f.refusal == REFUSED_NONE) {
                f.refusal = REFUSED_PLACEMENT;
                f.refusal_error = last_error();
            }
            result = false;
        }
        // A find reported as one that cannot be placed is a conflict of its own.
        if (f.state == FIND_CONFLICT)
            result = false;
        execute_command(ATTR_BEGIN_CREATE, 0);
        execute_command(ATTR_CREATE_MODE, 2);
        for (size_t m = k + 1; m < order.size(); ++m) {
            found_partition& g = finds[order[m]];
            if (g.state == FIND_CONFLICT)
                result = false;
            if (g.state != FIND_NEW)
                continue;
            execute_command(ATTR_TARGET_DISK, g.disk);
            // Checked as it would be restored: a logical find is no conflict merely
            // because the master table has no primary slot left.
            execute_command(ATTR_PRIMARY, g.primary);
            execute_command(ATTR_START_SECTOR, g.start);
            execute_command(ATTR_LENGTH, g.length);
            if (uint32_t error = last_error()) {
                g.state = FIND_CONFLICT;
                g.refusal = REFUSED_CONFLICT;
                g.refusal_error = error;
                result = false;
            }
            execute_command(ATTR_LENGTH, 0);
        }
        execute_command(ATTR_END_EDIT, 0);
    }
    return result;
}
