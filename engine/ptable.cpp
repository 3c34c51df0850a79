#include "engine/ptable.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "engine/chs.h"
#include "engine/disk_hooks.h"
#include "engine/drive_letters.h"

namespace {

uint16_t get_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get_u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put_u16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put_u32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

constexpr uint32_t table_damage = HOLDER_READ_ERROR | HOLDER_NO_SIGNATURE | HOLDER_BAD_LINK;

struct pass_state {
    stddisk* disk = nullptr;
    plain_disk* pd = nullptr;
    uint32_t mode = 0;
    bool ok = true;
    bool write_failed = false; // once a table could not be written, no table above it is
    table_done_fn callback = nullptr;
    void* argument = nullptr;
    std::set<uint32_t> visited;
    uint32_t base = 0;          // LBA of the first extended boot record
    uint32_t container_end = 0; // last sector of the extended partition as read
    uint64_t highest_end = 0;
    uint32_t running = 0;
    uint32_t nesting[3] = {0, 0, 0};
    uint32_t numbers[3] = {1, 1, 1};
    bool first_after_descent = false;
    bool fresh = false; // the tables are read from the disk now, not walked again
};

// Records what is wrong with the tables, for the user to be told; only a fresh read
// judges them (later passes walk what it read, and the plan's own changes).
void note_damage(pass_state& ps, uint32_t kind)
{
    if (ps.fresh && ps.pd)
        ps.pd->table_damage |= kind;
}

// A damage that also keeps the chain as read.
void damage_chain(pass_state& ps, uint32_t kind)
{
    note_damage(ps, kind);
    if (ps.pd)
        ps.pd->chain_damaged = true;
}

bool chain_read_only(const pass_state& ps)
{
    return ps.pd && ps.pd->chain_damaged;
}

void list_holder(pass_state& ps, holder* h, bool already_listed_table)
{
    if (ps.disk->holders.contains(h))
        return;
    if ((ps.mode & TABLE_LIST_ALL) ||
        (!h->marked_removed() && !(already_listed_table && (ps.mode & TABLE_READ_ONLY))))
        ps.disk->holders.insert_sorted(h);
}

// Overlap marks against the holders already listed; true when a listed table overlaps.
bool mark_overlaps(pass_state& ps, holder* h, uint32_t lba, uint32_t length)
{
    h->flags &= ~HOLDER_OVERLAP;
    bool table_hit = false;
    for (holder* o = ps.disk->holders.first; o; o = o->next) {
        if (o == h || !ranges_overlap(o->start, o->length, lba, length))
            continue;
        if (!(ps.mode & TABLE_READ_ONLY)) {
            o->flags |= HOLDER_OVERLAP;
            h->flags |= HOLDER_OVERLAP;
        }
        if (o->is_table())
            table_hit = true;
        else if (o->is_partition() && h->is_partition())
            note_damage(ps, TABLE_DAMAGE_OVERLAP);
    }
    return table_hit;
}

void parse_entries(pass_state& ps, table_holder* t, const uint8_t* sector)
{
    parsed_boot_record rec = parse_boot_record(sector, ps.disk);
    if (!t->parent) {
        ps.disk->set_boot_byte(rec.present ? 1 : 0);
        if (boot_location* loc = ps.disk->get_boot_location())
            *loc = rec.has_location ? rec.location : boot_location{};
        ps.disk->set_boot_word(get_u32(sector + 440));
    }
    for (int i = 0; i < 4; ++i) {
        table_entry& e = t->entries_[i];
        std::memcpy(e.bytes, sector + 446 + 16 * i, 16);
        e.child = nullptr;
        e.hidden_mark = 0;
        uint8_t array = rec.has_hidden_array ? rec.hidden[i] : 0;
        uint8_t type = e.type();
        if (array == 0) {
            if ((type & 0x10) && is_fat_or_ntfs_type(type & ~0x10)) {
                e.set_type(type & ~0x10);
                e.hidden_mark = 1;
            }
        } else if (type == 0xBB) {
            e.set_type(array);
            e.hidden_mark = 1;
        } else if (type == 0 && e.start() != 0 && e.length() != 0) {
            e.set_type(array);
            e.hidden_mark = 2;
        }
    }
}

// Reads a newly created table's sector into its entries.
void read_table(pass_state& ps, table_holder* t)
{
    // A disk-manager overlay owns the disk's layout: its tables are not read, except
    // behind the redirecting kind, whose real MBR is then read from sector 1.
    if (!t->parent && detect_disk_overlay(ps.disk))
        return;
    uint8_t* buf = get_scratch_buffer();
    uint32_t done = 0;
    if (!ps.disk->sector_io(DISK_OP_READ, t->start, buf, 1, done)) {
        t->flags |= HOLDER_READ_ERROR;
        ps.ok = false;
        if (t->parent)
            damage_chain(ps, TABLE_DAMAGE_UNREADABLE);
        return;
    }
    t->mark_valid();
    if (buf[510] != 0x55 || buf[511] != 0xAA) {
        t->flags |= HOLDER_NO_SIGNATURE;
        if (t->parent)
            damage_chain(ps, TABLE_DAMAGE_UNREADABLE);
        return;
    }
    parse_entries(ps, t, buf);
    if (!t->parent && ps.pd) {
        for (auto& e : t->entries_)
            if (e.type() == gpt_protective_type) {
                // A GUID-partitioned disk: the MBR is only a guard. Never write here.
                ps.pd->gpt_protective = true;
                ps.pd->make_read_only("GUID partition table: the MBR only guards it");
            }
    }
}

bool is_data_entry(const table_entry& e) { return e.type() != 0 && !is_extended_type(e.type()); }

// Collapses an extended boot record without data entries and with at most one link.
// Returns the table now in the slot (the link's target), or null when the link is gone.
table_holder* collapse(pass_state& ps, table_holder* t, bool& collapsed)
{
    collapsed = false;
    if (!(ps.mode & TABLE_COLLAPSE) || !t->parent || (t->flags & table_damage) || chain_read_only(ps))
        return t;
    int links = 0, link = -1;
    for (int i = 0; i < 4; ++i) {
        if (is_data_entry(t->entries_[i]) || t->entries_[i].hidden_mark)
            return t;
        if (is_extended_type(t->entries_[i].type())) {
            ++links;
            link = i;
        }
    }
    if (links > 1)
        return t;
    // An empty extended partition (its first record holds nothing) stays as it is:
    // partitioners leave it so, and removing it is the user's decision.
    if (links == 0 && !t->parent->parent)
        return t;
    table_holder* parent = t->parent;
    table_entry& slot = parent->entries_[t->entry_index & 3];
    table_holder* target = nullptr;
    if (links == 0) {
        slot = table_entry{};
    } else {
        table_entry copy = t->entries_[link];
        copy.bytes[0] = slot.bytes[0];
        if (!parent->parent)
            copy.set_type(slot.type()); // the MBR keeps its own extended type
        if (!parent->parent) {
            // The extended partition begins at the next record; its end stays.
            uint64_t old_end = uint64_t(slot.start()) + slot.length();
            uint32_t head = copy.child ? copy.child->start : ps.base + copy.start();
            copy.set_start(head);
            copy.set_length(old_end > head ? uint32_t(std::min<uint64_t>(old_end - head, 0xFFFFFFFFu)) : 1);
        }
        if (copy.child) {
            copy.child->entry_index = t->entry_index;
            copy.child->parent = parent;
            target = static_cast<table_holder*>(copy.child);
        }
        slot = copy;
    }
    parent->set_changed(true);
    t->entries_[link < 0 ? 0 : link].child = nullptr;
    if (t->owner)
        t->owner->unlink(t);
    delete t;
    collapsed = true;
    return target;
}

void write_table(pass_state& ps, table_holder* t);
uint64_t visit_table(pass_state& ps, table_holder*& slot, uint32_t lba, uint32_t index, table_holder* parent,
                     uint32_t depth);

void number_data(pass_state& ps, table_holder* t, table_entry& e, holder* h)
{
    h->clear_numbers();
    if (!t->parent) {
        h->set_number(0, (h->entry_index & 3) + 1);
        if (e.hidden_mark != 2) {
            h->take_number(1, ps.numbers);
            h->take_number(2, ps.numbers);
        }
        return;
    }
    ps.numbers[0] = std::max<uint32_t>(ps.numbers[0], 5);
    h->take_number(0, ps.numbers);
    if (ps.first_after_descent && e.hidden_mark != 2) {
        if (ps.nesting[0] == 0)
            h->take_number(1, ps.numbers);
        if (ps.nesting[1] == 0)
            h->take_number(2, ps.numbers);
    }
    ps.first_after_descent = false;
}

void nesting_change(pass_state& ps, table_holder* t, int index, int delta)
{
    table_entry& e = t->entries_[index];
    bool earlier05 = false, earlier_ext = false;
    for (int i = 0; i < index; ++i) {
        const table_entry& o = t->entries_[i];
        if (o.hidden_mark)
            continue;
        if (o.type() == 0x05)
            earlier05 = true;
        if (is_extended_type(o.type()))
            earlier_ext = true;
    }
    bool hidden = e.hidden_mark != 0;
    // Neither DOS nor Windows reads a Linux extended partition: its logicals take no
    // number of their schemes.
    bool linux_only = e.type() == linux_extended_type;
    if (hidden || earlier05 || e.type() == 0x0F || linux_only)
        ps.nesting[0] += delta;
    if (hidden || earlier_ext || linux_only)
        ps.nesting[1] += delta;
    if (hidden || e.type() == 0x0F)
        ps.nesting[2] += delta;
}

// Brings a link entry up to date with the table it leads to. Only a change of the
// sector fields touches the entry, so tables written by other tools stay as they are.
void update_link(pass_state& ps, table_holder* parent, table_entry& e, table_holder* child, uint64_t end)
{
    if (chain_read_only(ps) || (child->flags & table_damage))
        return;
    uint32_t rel = parent->parent ? child->start - ps.base : child->start;
    if (end < child->start)
        end = child->start;
    uint32_t len = uint32_t(std::min<uint64_t>(end - child->start + 1, 0xFFFFFFFFu));
    if (e.start() == rel && e.length() == len)
        return;
    e.set_start(rel);
    e.set_length(len);
    update_entry_chs(e.bytes, child->start, ps.disk);
    update_entry_chs(e.bytes + 4, uint32_t(std::min<uint64_t>(end, 0xFFFFFFFFu)), ps.disk);
    parent->set_changed(true);
}

// The MBR's entry `index` (the extended partition) against the MBR's other entries: the
// extents of two entries of one table never overlap on a sound disk.
void note_mbr_overlaps(pass_state& ps, const table_holder* mbr, int index)
{
    const table_entry& x = mbr->entries_[index];
    for (int k = 0; k < 4; ++k) {
        const table_entry& o = mbr->entries_[k];
        if (k == index || o.type() == 0 || o.length() == 0)
            continue;
        uint64_t a = x.start(), a_end = a + std::max<uint32_t>(x.length(), 1);
        uint64_t b = o.start(), b_end = b + o.length();
        if (a < b_end && b < a_end)
            note_damage(ps, TABLE_DAMAGE_OVERLAP);
    }
}

// Visits the data entries, then the links, of a table. Returns the highest end of its
// data entries' extents.
uint64_t visit_entries(pass_state& ps, table_holder* t, uint32_t depth)
{
    uint64_t data_end = 0;
    bool is_mbr = !t->parent;
    for (int i = 0; i < 4; ++i) {
        table_entry& e = t->entries_[i];
        if (!is_data_entry(e) || (e.child && e.child->is_table()))
            continue;
        uint64_t s = is_mbr ? uint64_t(e.start()) : uint64_t(t->start) + e.start();
        uint64_t end = s + (e.length() ? e.length() : 1) - 1;
        bool read_now = !e.child;
        if (!e.child) {
            uint32_t id = (ps.mode & TABLE_NO_IDS) ? 0 : next_read_id();
            e.child = new partition_holder(ps.disk, uint32_t(s), e.length(), uint32_t(i), t, id);
        }
        holder* h = e.child;
        h->start = uint32_t(s);
        h->length = e.length();
        h->entry_index = uint32_t(i);
        h->parent = t;
        bool outside_disk = s > 0xFFFFFFFFu || end > 0xFFFFFFFFu || end > ps.disk->last_sector;
        h->flags &= ~HOLDER_OUTSIDE_DISK;
        if (outside_disk)
            h->flags |= HOLDER_OUTSIDE_DISK;
        // A logical partition read from the disk lies inside its extended partition. One
        // that does not, or that passes the disk's end, damages the chain: a rewrite
        // would have to grow the container around it, past the end or over its
        // neighbours. (A logical the plan places beyond the container grows it; that is
        // judged when it is placed, not here.)
        if (read_now && !is_mbr && (s < ps.base || end > ps.container_end))
            h->flags |= HOLDER_OUTSIDE_CONTAINER;
        bool damaging = !is_mbr && (outside_disk || (h->flags & HOLDER_OUTSIDE_CONTAINER));
        if (outside_disk)
            note_damage(ps, TABLE_DAMAGE_PAST_END);
        if (damaging)
            damage_chain(ps, outside_disk ? TABLE_DAMAGE_PAST_END : TABLE_DAMAGE_OUTSIDE);
        h->running_index = ++ps.running;
        mark_overlaps(ps, h, h->start, h->length);
        number_data(ps, t, e, h);
        list_holder(ps, h, false);
        if (!damaging) {
            data_end = std::max(data_end, end);
            ps.highest_end = std::max(ps.highest_end, end);
        }
    }
    for (int i = 0; i < 4; ++i) {
        table_entry& e = t->entries_[i];
        if (!is_extended_type(e.type()) || (e.child && !e.child->is_table()))
            continue;
        uint32_t target;
        bool container_past_end = false;
        if (is_mbr) {
            target = e.child ? e.child->start : e.start();
            ps.base = target;
            uint64_t cend = uint64_t(e.start()) + (e.length() ? e.length() : 1) - 1;
            ps.container_end = uint32_t(std::min<uint64_t>(cend, 0xFFFFFFFFu));
            // An extended partition that passes the disk's end cannot be rewritten
            // without writing an entry past the end: its chain is kept as read.
            container_past_end = cend > ps.disk->last_sector;
            if (container_past_end)
                damage_chain(ps, TABLE_DAMAGE_PAST_END);
            note_mbr_overlaps(ps, t, i);
            // The container is never shrunk below its extent as read.
            ps.highest_end = ps.container_end;
            ps.visited.clear();
        } else {
            uint64_t t64 = e.child ? e.child->start : uint64_t(ps.base) + e.start();
            bool inside = t64 >= ps.base && t64 <= ps.container_end && t64 <= ps.disk->last_sector;
            bool loop = ps.visited.count(uint32_t(t64)) != 0;
            if (!e.child && inside && loop && depth + 1 <= max_chain_depth) {
                // A link back into the chain: the chain ends here. The records before
                // it are sound, so only the link goes; it is written away with the
                // chain's next change (`cut_loops_with_chain`).
                note_damage(ps, TABLE_DAMAGE_LOOP);
                e = table_entry{};
                t->flags |= HOLDER_LOOP_CUT;
                continue;
            }
            if (!e.child && (!inside || depth + 1 > max_chain_depth)) {
                // A link out of the container or too deep: the chain ends here and is
                // kept exactly as read.
                t->flags |= HOLDER_BAD_LINK;
                damage_chain(ps, !inside ? (t64 > ps.disk->last_sector ? TABLE_DAMAGE_PAST_END : TABLE_DAMAGE_OUTSIDE)
                                         : TABLE_DAMAGE_LOOP);
                continue;
            }
            target = uint32_t(t64);
        }
        if (target > ps.disk->last_sector) {
            t->flags |= HOLDER_BAD_LINK;
            damage_chain(ps, TABLE_DAMAGE_PAST_END);
            continue;
        }
        nesting_change(ps, t, i, +1);
        ps.first_after_descent = true;
        table_holder* child = e.child ? static_cast<table_holder*>(e.child) : nullptr;
        uint64_t child_end = visit_table(ps, child, target, uint32_t(i), t, depth + 1);
        nesting_change(ps, t, i, -1);
        if (child && container_past_end)
            child->flags |= HOLDER_OUTSIDE_DISK; // the extent its entry describes passes the end
        // The slot may have been collapsed away or replaced by its link's target.
        table_entry& now = t->entries_[i];
        if (!child || !is_extended_type(now.type())) {
            if (is_mbr)
                ps.base = 0;
            continue;
        }
        now.child = child;
        uint64_t end = is_mbr ? std::max<uint64_t>(ps.highest_end, ps.container_end) : child_end;
        update_link(ps, t, now, child, end);
        if (is_mbr)
            ps.container_end = uint32_t(std::min<uint64_t>(end, 0xFFFFFFFFu));
    }
    return data_end;
}

uint64_t visit_table(pass_state& ps, table_holder*& slot, uint32_t lba, uint32_t index, table_holder* parent,
                     uint32_t depth)
{
    for (;;) {
        bool fresh = false;
        if (!slot) {
            slot = new table_holder(ps.disk, lba, index, parent);
            fresh = true;
            if (parent)
                parent->entries_[index & 3].child = slot;
        }
        table_holder* t = slot;
        t->parent = parent;
        t->entry_index = index;
        if (parent)
            ps.visited.insert(t->start);
        t->running_index = ++ps.running;
        bool blocked = mark_overlaps(ps, t, t->start, 1) && !(ps.mode & TABLE_READ_ONLY);
        if (fresh && !blocked)
            read_table(ps, t);
        if (fresh && blocked) {
            // It lies on another table's sector: never read, so never judged empty.
            t->flags |= HOLDER_BAD_LINK;
            damage_chain(ps, TABLE_DAMAGE_OVERLAP);
        }
        bool collapsed = false;
        table_holder* replaced = collapse(ps, t, collapsed);
        if (collapsed) {
            slot = replaced;
            if (!replaced) {
                // The link is gone; a link copied without a holder yet is read next.
                if (parent && is_extended_type(parent->entries_[index & 3].type())) {
                    table_entry& e = parent->entries_[index & 3];
                    lba = parent->parent ? ps.base + e.start() : e.start();
                    if (!parent->parent)
                        ps.base = lba;
                    if (ps.visited.count(lba) || lba > ps.container_end)
                        return 0;
                    continue;
                }
                return 0;
            }
            // The link's target now heads the chain: links are relative to it.
            if (parent && !parent->parent)
                ps.base = replaced->start;
            continue;
        }
        list_holder(ps, t, !fresh);
        uint64_t end = visit_entries(ps, t, depth);
        if ((ps.mode & TABLE_WRITE) && t->changed())
            write_table(ps, t);
        if (ps.callback)
            ps.callback(ps.argument, t);
        return end;
    }
}

void write_table(pass_state& ps, table_holder* t)
{
    stddisk* d = ps.disk;
    bool is_mbr = !t->parent;
    // The gate: a read-only or GUID-partitioned disk, a damaged chain, a table that was
    // never read whole and one with an entry past the disk's end are not written; the
    // pass reports the refusal.
    bool refused = !d->writable() || (ps.pd && ps.pd->gpt_protective) ||
                   (!is_mbr && (chain_read_only(ps) || (t->flags & table_damage))) ||
                   (is_mbr && (t->flags & HOLDER_READ_ERROR)) || ps.write_failed || !entries_inside_disk(d, t, ps.base);
    if (refused) {
        t->flags |= HOLDER_WRITE_ERROR;
        ps.ok = false;
        return;
    }
    uint8_t* buf = get_scratch_buffer();
    uint32_t done = 0;
    if (is_mbr) {
        if (!d->sector_io(DISK_OP_READ, 0, buf, 1, done)) {
            t->flags |= HOLDER_READ_ERROR;
            ps.ok = false;
            ps.write_failed = true;
            return;
        }
        bool signed_old = buf[510] == 0x55 && buf[511] == 0xAA;
        boot_location* loc = d->get_boot_location();
        if (!signed_old) {
            std::memset(buf, 0, d->sector_size);
            std::memcpy(buf, boot_code_template(), boot_code_template_size);
        } else if (d->boot_byte() && loc && loc->install_boot_code) {
            std::memcpy(buf, boot_code_template(), boot_code_template_size);
        }
    } else {
        std::memset(buf, 0, d->sector_size);
    }
    buf[510] = 0x55;
    buf[511] = 0xAA;
    bool array_written = !is_mbr || d->boot_byte();
    uint8_t hidden[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const table_entry& e = t->entries_[i];
        uint8_t out[16];
        std::memcpy(out, e.bytes, 16);
        uint8_t type = e.type();
        if (e.hidden_mark == 1 && is_fat_or_ntfs_type(type)) {
            out[4] = type | 0x10;
        } else if (e.hidden_mark && array_written) {
            hidden[i] = type;
            out[4] = e.hidden_mark == 1 ? 0xBB : 0x00;
        }
        std::memcpy(buf + 446 + 16 * i, out, 16);
    }
    if (array_written) {
        uint8_t* r = buf + 426;
        std::memset(r, 0, 14);
        if (is_mbr && d->boot_byte()) {
            if (boot_location* loc = d->get_boot_location()) {
                put_u32(r, loc->lba);
                r[8] = loc->drive;
                r[9] = loc->extra[0];
                r[10] = loc->extra[1];
            }
        }
        std::memcpy(r + 4, hidden, 4);
        put_u16(r + 12, 14);
        uint8_t sum = 0;
        for (int i = 0; i < 14; ++i)
            sum = uint8_t(sum + r[i]);
        r[11] = uint8_t(-sum);
    }
    if (!d->sector_io(DISK_OP_WRITE, t->start, buf, 1, done)) {
        // The tables above would point at a sector that does not hold what they
        // describe: the pass writes nothing more.
        t->flags |= HOLDER_WRITE_ERROR;
        ps.ok = false;
        ps.write_failed = true;
        return;
    }
    t->flags &= ~HOLDER_NO_SIGNATURE;
    t->set_changed(false);
}

void compute_free_space(stddisk* disk)
{
    std::vector<std::pair<uint64_t, uint64_t>> used;
    // A holder that starts past the disk's end (a damaged entry) occupies nothing on
    // the disk; one that passes the end occupies the disk up to its end.
    for (holder* h = disk->holders.first; h; h = h->next)
        if (!h->is_free() && h->start <= disk->last_sector)
            used.push_back({h->start, (h->flags & HOLDER_OUTSIDE_DISK) ? disk->last_sector : h->end_sector()});
    std::sort(used.begin(), used.end());
    std::vector<std::pair<uint64_t, uint64_t>> gaps;
    uint64_t from = 0;
    for (auto& [s, e] : used) {
        if (s > from)
            gaps.push_back({from, s - 1});
        from = std::max(from, e + 1);
    }
    if (from <= disk->last_sector)
        gaps.push_back({from, disk->last_sector});
    // Today's tools place partitions on 1 MiB boundaries: a gap that holds no cylinder end
    // can still hold whole MiB, and a partition deleted there must be listed and searched.
    const uint64_t mib = sectors_per_mib(disk);
    for (auto& [s, e] : gaps) {
        uint32_t a = uint32_t(s), b = uint32_t(std::min<uint64_t>(e, disk->last_sector));
        const bool on_cylinders = align_lba(CHS_ROUND_UP_TRACK, a, disk->geometry) &&
                                  align_lba(CHS_ROUND_DOWN_CYLINDER_END, b, disk->geometry) && b >= a && a >= s &&
                                  b <= e;
        if (!on_cylinders) {
            const uint64_t first = mib ? (s + mib - 1) / mib * mib : 0, end = mib ? (e + 1) / mib * mib : 0;
            if (end > first) {
                a = uint32_t(first);
                b = uint32_t(end - 1);
            } else if (mib && e - s + 1 >= mib) {
                // A gap of a MiB or more off the MiB marks and holding no cylinder (one
                // left between logical partitions placed off the marks) is still space
                // the user sees and may search: it is listed as it stands. Smaller gaps
                // (before the first partition, between a record and its partition) are
                // none.
                a = uint32_t(s);
                b = uint32_t(e);
            } else {
                continue;
            }
        }
        auto* h = new holder(disk, a, b - a + 1, 0, nullptr);
        h->exact_start = uint32_t(s);
        h->exact_length = uint32_t(e - s + 1);
        disk->holders.insert_sorted(h);
    }
}

void compute_placement_flags(stddisk* disk)
{
    disk->set_can_add_logical(0);
    disk->set_has_free_primary(0);
    table_holder* root = disk->root_table();
    bool free_found = false, primary_room = false;
    uint32_t cstart = 0, cend = 0;
    bool has_container = false;
    if (root)
        for (auto& e : root->entries_)
            if (is_extended_type(e.type())) {
                has_container = true;
                cstart = e.start();
                cend = uint32_t(std::min<uint64_t>(uint64_t(e.start()) + e.length() - 1, 0xFFFFFFFFu));
            }
    for (holder* h = disk->holders.first; h; h = h->next)
        if (h->is_free()) {
            free_found = true;
            if (!has_container || h->end_sector() < cstart || h->start > cend)
                primary_room = true;
        }
    if (!root || !root->is_valid() || !free_found)
        return;
    uint8_t logical = 0, free_entry = 0;
    for (auto& e : root->entries_) {
        if (e.empty() || e.type() == 0 || (e.child && e.child->marked_removed())) {
            logical = free_entry = 1;
        } else if (is_extended_type(e.type())) {
            logical = 1;
        }
    }
    // Without room for a new primary partition no new extended partition can be made
    // either; but free space inside an existing extended partition still takes logical
    // partitions, so logical placement stays while a container exists.
    if (!primary_room && !has_container)
        logical = 0;
    disk->set_can_add_logical(logical);
    disk->set_has_free_primary(free_entry);
}

void delete_tree(holder* h, std::vector<holder*>& out, uint32_t depth)
{
    if (!h || depth > max_chain_depth + 2)
        return;
    out.push_back(h);
    if (table_entry* e = h->entries())
        for (int i = 0; i < 4; ++i) {
            delete_tree(e[i].child, out, depth + 1);
            e[i].child = nullptr;
        }
}

// A record whose link back into the chain was dropped on reading still holds it on the
// disk: when any record of the chain is about to be written, so is that one, or the
// chain on the disk would loop again through the records the plan wrote. A chain the
// plan leaves alone is never written for it.
void collect_chain(table_holder* t, std::vector<table_holder*>& out, uint32_t depth)
{
    if (!t || depth > max_chain_depth + 2)
        return;
    if (t->parent)
        out.push_back(t);
    for (auto& e : t->entries_)
        if (e.child && e.child->is_table())
            collect_chain(static_cast<table_holder*>(e.child), out, depth + 1);
}

void cut_loops_with_chain(table_holder* root)
{
    std::vector<table_holder*> chain;
    collect_chain(root, chain, 0);
    bool written = std::any_of(chain.begin(), chain.end(), [](const table_holder* t) { return t->changed(); });
    if (!written)
        return;
    for (table_holder* t : chain)
        if (t->flags & HOLDER_LOOP_CUT)
            t->set_changed(true);
}

} // namespace

bool table_pass(stddisk* disk, uint32_t mode, table_holder** root, table_done_fn callback, void* argument)
{
    if (!disk || !disk->usable)
        return true;
    if (!root)
        root = disk->root_table_ref();
    if (!root)
        return true;
    pass_state ps;
    ps.disk = disk;
    ps.pd = dynamic_cast<plain_disk*>(disk);
    ps.mode = mode;
    ps.callback = callback;
    ps.argument = argument;
    ps.fresh = !*root;
    if (ps.pd && ps.fresh) {
        ps.pd->chain_damaged = false; // a fresh read judges the chain anew
        ps.pd->table_damage = 0;
    }
    if ((mode & TABLE_WRITE) && *root)
        cut_loops_with_chain(*root);
    visit_table(ps, *root, 0, 0, nullptr, 0);
    return ps.ok;
}

uint32_t table_damage_of(const stddisk* disk)
{
    const auto* pd = dynamic_cast<const plain_disk*>(disk);
    return pd ? pd->table_damage : 0;
}

void free_table_tree(stddisk* disk, table_holder* root)
{
    (void)disk;
    std::vector<holder*> all;
    delete_tree(root, all, 0);
    for (holder* h : all)
        delete h; // the destructor unlinks it from its list
}

bool rebuild_disk(stddisk* disk, uint32_t mode)
{
    if (!disk || !disk->usable)
        return true;
    disk->drop_holders();
    bool ok = table_pass(disk, mode);
    compute_free_space(disk);
    compute_placement_flags(disk);
    return ok;
}

bool rebuild_disk_list(disk_list* list, uint32_t mode, stddisk* only)
{
    bool ok = true;
    for (stddisk* d = list ? list->first() : nullptr; d; d = d->next_disk) {
        uint32_t m = mode;
        if (only && d != only)
            m &= ~(TABLE_WRITE | TABLE_COLLAPSE);
        ok = rebuild_disk(d, m) && ok;
    }
    return ok;
}

bool rebuild_after_change(stddisk* disk, bool write, bool collapse)
{
    if (!disk)
        return false;
    uint32_t mode = (collapse ? uint32_t(TABLE_COLLAPSE) : 0u) | (write ? uint32_t(TABLE_WRITE) : 0u);
    computer_rebuild_fn computer_rebuild = get_computer_rebuild();
    if (disk->computer && computer_rebuild)
        return computer_rebuild(disk->computer, mode, disk);
    if (disk->owner_list)
        return rebuild_disk_list(disk->owner_list, mode, disk);
    return rebuild_disk(disk, mode);
}

uint32_t count_listed_partitions(stddisk* disk)
{
    uint32_t n = 0;
    for (holder* h = disk ? disk->holders.first : nullptr; h; h = h->next)
        if (h->is_partition())
            ++n;
    return n;
}

bool write_boot_code(const uint8_t* data, stddisk* disk, bool keep_record)
{
    auto* pd = dynamic_cast<plain_disk*>(disk);
    if (!disk || !disk->writable() || (pd && pd->gpt_protective))
        return false;
    uint8_t* buf = get_scratch_buffer();
    uint32_t done = 0;
    if (!disk->sector_io(DISK_OP_READ, 0, buf, 1, done))
        return false;
    // The disk signature (440-443) and the two bytes after it are the target's own.
    std::memcpy(buf, data, keep_record ? 426 : 440);
    return disk->sector_io(DISK_OP_WRITE, 0, buf, 1, done);
}

bool read_disk_signature(stddisk* disk)
{
    uint8_t* buf = get_scratch_buffer();
    uint32_t done = 0;
    if (!disk || !disk->sector_io(DISK_OP_READ, 0, buf, 1, done))
        return false;
    disk->set_boot_word(get_u32(buf + 440));
    call_flag_query_hook(0);
    return true;
}

bool reread_kernel_tables(disk_list* list)
{
    bool ok = true;
    for (stddisk* d = list ? list->first() : nullptr; d; d = d->next_disk) {
        uint32_t done = 0;
        ok = d->device_io(DISK_OP_REREAD_TABLE, 0, nullptr, 0, done) && ok;
    }
    return ok;
}

void holder_set_lba_type(holder* h, bool lba, bool write)
{
    table_entry* e = h ? h->own_entry() : nullptr;
    if (!e)
        return;
    uint8_t t = e->type();
    uint8_t n = t;
    if (h->is_table())
        n = t == linux_extended_type ? t : (lba ? 0x0F : 0x05); // Linux's container keeps its type
    else if (is_fat16_type(t))
        n = lba ? 0x0E : (h->length < 65536 ? 0x04 : 0x06);
    else if (is_fat32_type(t))
        n = lba ? 0x0C : 0x0B;
    if (n != t) {
        e->set_type(n);
        if (write)
            h->parent->set_changed(true);
    }
}

bool entries_inside_disk(const stddisk* disk, const table_holder* t, uint32_t chain_base, const holder* except)
{
    uint64_t last = disk->last_sector;
    for (const table_entry& e : t->entries_) {
        if ((e.type() == 0 && e.length() == 0) || (except && e.child == except))
            continue; // describes nothing, or is about to go
        uint64_t origin = !t->parent ? 0 : is_extended_type(e.type()) ? chain_base : t->start;
        uint64_t s = origin + e.start();
        uint64_t end = s + (e.length() ? e.length() : 1) - 1;
        if (s > last || end > last)
            return false;
    }
    return true;
}

parsed_boot_record parse_boot_record(const uint8_t* s, const stddisk* disk)
{
    parsed_boot_record r;
    auto sums_zero = [&](int from, int n) {
        uint8_t sum = 0;
        for (int i = 0; i < n; ++i)
            sum = uint8_t(sum + s[from + i]);
        return sum == 0;
    };
    if (get_u16(s + 438) == 14 && sums_zero(426, 14)) {
        r.present = true;
        r.has_hidden_array = true;
        std::memcpy(r.hidden, s + 430, 4);
        if (s[434] & 0x80) {
            r.has_location = true;
            r.location.lba = get_u32(s + 426);
            r.location.drive = s[434];
            r.location.extra[0] = s[435];
            r.location.extra[1] = s[436];
        }
    } else if (get_u16(s + 438) == 16 && sums_zero(424, 16)) {
        r.present = true;
        r.has_hidden_array = true;
        std::memcpy(r.hidden, s + 424, 4);
        if (s[428] & 0x80) {
            r.has_location = true;
            r.location.lba = get_u32(s + 429);
            r.location.drive = s[428];
        }
    } else if (get_u16(s + 428) == 0x5678 && (s[430] & 0x80)) {
        r.present = true;
        r.has_location = true;
        r.location.drive = s[430];
        chs_address a;
        entry_to_chs(a, s + 430, is_standard_chs(disk));
        uint32_t lba = 0;
        if (disk && a.sector != 0)
            chs_to_lba(lba, a, disk->geometry);
        r.location.lba = lba;
    }
    return r;
}

// 0x85, Linux's extended partition, is read as a container as the Linux kernel and sfdisk
// read it: its logical partitions are listed and its free space takes new ones.
bool is_extended_type(uint8_t t) { return t == 0x05 || t == 0x0F || t == linux_extended_type; }
bool is_lba_type(uint8_t t) { return t == 0x0C || t == 0x0E || t == 0x0F; }
bool is_fat_small_type(uint8_t t) { return t == 0x01 || t == 0x04 || t == 0x06; }
bool is_fat16_type(uint8_t t) { return is_fat_small_type(t) || t == 0x0E; }
bool is_fat32_type(uint8_t t) { return t == 0x0B || t == 0x0C; }
bool is_fat_type(uint8_t t) { return is_fat16_type(t) || is_fat32_type(t); }
bool is_fat_or_ntfs_type(uint8_t t) { return is_fat_type(t) || t == 0x07; }
bool is_fat_small_or_ntfs_type(uint8_t t) { return is_fat_small_type(t) || t == 0x07; }
bool is_overlay_type(uint8_t t) { return t == 0x42 || t == 0x44 || t == 0x54 || t == 0x55; }
bool same_type_family(uint8_t a, uint8_t b)
{
    return a == b || (is_fat16_type(a) && is_fat16_type(b)) || (is_fat32_type(a) && is_fat32_type(b));
}
bool same_fat_type(uint8_t a, uint8_t b) { return a == b || (is_fat_type(a) && is_fat_type(b)); }
bool is_data_partition_type(uint8_t t, bool no_overlays)
{
    return t != 0 && !is_extended_type(t) && (!no_overlays || !is_overlay_type(t));
}
