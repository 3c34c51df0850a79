#include "engine/drive_letters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/computer.h"
#include "engine/holder.h"
#include "engine/ptable.h"
#include "engine/vol_handler.h"

namespace {

using type_predicate = bool (*)(uint8_t);

type_predicate scheme_predicate(uint32_t scheme)
{
    switch (scheme) {
    case 1: case 2: return is_fat_small_type;
    case 3: return is_fat_type;
    case 4: case 6: return is_fat_small_or_ntfs_type;
    case 7: return is_fat_or_ntfs_type;
    default: return nullptr;
    }
}

bool follows_lba_links(uint32_t scheme) { return scheme == 3 || scheme == 7; }
bool has_logical_passes(uint32_t scheme) { return scheme != 1 && scheme != 4; }

bool usable_disk(const stddisk* d) { return d && d->usable; }

table_holder* root_of(stddisk* d) { return d ? d->root_table() : nullptr; }

table_holder* as_table(holder* h) { return (h && h->is_table()) ? static_cast<table_holder*>(h) : nullptr; }

bool letter_entry(table_holder* t, int index, uint32_t scheme, uint8_t& counter, bool active_only,
                  uint32_t& value, bool lba_chain)
{
    table_entry& e = t->entries_[index];
    holder* h = e.child;
    type_predicate accept = scheme_predicate(scheme);
    if (!h || !h->is_partition() || e.hidden_mark != 0 || !accept || !accept(e.type()))
        return false;
    if (active_only && !(e.boot_flag() & 0x80))
        return false;
    uint8_t held = h->letter(scheme);
    if (held >= 'C' && held <= 'Z')
        return false;
    uint32_t own = value;
    if (value & 1) {
        if (is_lba_type(e.type()) && t->parent) {
            value |= 2;
            own = value;
        } else if (!lba_chain && h->end_sector() > t->disk->get_last_chs_sector()) {
            own |= 2;
        }
    }
    h->assign_letter(scheme, counter, own);
    return scheme != 1;
}

void letter_pass(uint32_t scheme, uint8_t& counter, const ordered_disks& list, bool check)
{
    uint32_t value = check ? 1 : 0;
    // Pass A: one primary a disk (every matching one in scheme 1).
    for (stddisk* d : list) {
        table_holder* mbr = root_of(d);
        if (!mbr)
            continue;
        bool found = false;
        if (has_logical_passes(scheme))
            for (int i = 0; i < 4 && !found; ++i)
                found = letter_entry(mbr, i, scheme, counter, true, value, false);
        for (int i = 0; i < 4 && !found; ++i)
            found = letter_entry(mbr, i, scheme, counter, false, value, false);
    }
    if (!has_logical_passes(scheme))
        return;
    // Pass B: the logical partitions along each disk's chain.
    bool over_limit = false;
    for (stddisk* d : list) {
        table_holder* t = root_of(d);
        bool lba_chain = false;
        uint32_t per_cylinder = uint32_t(d->geometry.head + 1) * d->geometry.sector;
        for (uint32_t depth = 0; t && depth <= max_chain_depth; ++depth) {
            int link = -1;
            for (int i = 0; i < 4 && link < 0; ++i) {
                const table_entry& e = t->entries_[i];
                if (e.hidden_mark == 0 && (e.type() == 0x05 || (e.type() == 0x0F && follows_lba_links(scheme))))
                    link = i;
            }
            if (link < 0)
                break;
            table_holder* next = as_table(t->entries_[link].child);
            if (!next)
                break;
            if (t->entries_[link].type() == 0x0F) {
                if (!t->parent)
                    lba_chain = true;
                else if (value & 1)
                    value |= 2;
            }
            over_limit = false;
            if (check && !lba_chain) {
                if (next->start > d->get_last_chs_sector()) {
                    over_limit = true;
                    break;
                }
                if (per_cylinder && next->start % per_cylinder != 0 && (value & 1))
                    value |= 2;
            }
            bool given = false;
            for (int i = 0; i < 4 && !given; ++i)
                given = letter_entry(next, i, scheme, counter, false, value, lba_chain);
            if (!given)
                over_limit = true;
            t = next;
        }
    }
    if (over_limit && (value & 1))
        value |= 2;
    // Pass C: the primaries not lettered yet.
    for (stddisk* d : list)
        if (table_holder* mbr = root_of(d))
            for (int i = 0; i < 4; ++i)
                letter_entry(mbr, i, scheme, counter, false, value, false);
}

template <class F> void for_each_partition(vox_computer* c, F f)
{
    for (stddisk* d = c->disks.first(); d; d = d->next_disk)
        for (holder* h = d->holders.first; h; h = h->next)
            if (h->is_partition())
                f(h);
}

// Read-only walk in table order: a table's data entries, then its links.
template <class F> void walk_data_entries(table_holder* t, uint32_t lba_links, uint32_t depth, F& f)
{
    if (!t || depth > max_chain_depth)
        return;
    for (int i = 0; i < 4; ++i) {
        table_entry& e = t->entries_[i];
        if (e.type() != 0 && !is_extended_type(e.type()) && e.hidden_mark == 0 && e.child &&
            e.child->is_partition())
            f(e, e.child, lba_links);
    }
    // DOS sees no more through a Linux extended partition than through an LBA link.
    for (int i = 0; i < 4; ++i) {
        table_entry& e = t->entries_[i];
        if (is_extended_type(e.type()))
            walk_data_entries(as_table(e.child),
                              lba_links + (e.type() == 0x0F || e.type() == linux_extended_type || e.hidden_mark ? 1 : 0),
                              depth + 1, f);
    }
}

} // namespace

uint32_t bus_rank(const stddisk* disk, uint32_t flag)
{
    switch (disk->bus_class) {
    case BUS_SCSI: return flag ? 2 : 0;
    case BUS_IDE: return flag ? 0 : 1;
    case BUS_ATA_RAID: return flag ? 1 : 2;
    case 4: return 3;
    case BUS_USB: return 4;
    default: return 5;
    }
}

bool disk_order_less(const stddisk* a, const stddisk* b, uint32_t flag)
{
    if (a->bios_known != b->bios_known)
        return a->bios_known != 0;
    if (a->bios_known)
        return a->bios_number < b->bios_number;
    uint32_t ra = bus_rank(a, flag), rb = bus_rank(b, flag);
    if (ra != rb)
        return ra < rb;
    if (a->host != b->host)
        return a->host < b->host;
    if (a->bus != b->bus)
        return a->bus < b->bus;
    return a->target < b->target;
}

bool bios_order_less(const stddisk* a, const stddisk* b) { return a->bios_number < b->bios_number; }

void insert_sorted(ordered_disks& list, vox_computer* computer, bool bios,
                   bool (*less)(const stddisk*, const stddisk*, uint32_t))
{
    uint32_t flag = computer->order_flag;
    for (stddisk* d = computer->disks.first(); d; d = d->next_disk) {
        if (!usable_disk(d) || (d->bios_known != 0) != bios)
            continue;
        // After the last node that is not greater: equal disks keep their list order.
        auto at = list.end();
        while (at != list.begin() && less(d, *(at - 1), flag))
            --at;
        list.insert(at, d);
    }
}

void bios_disk_list(ordered_disks& list, vox_computer* computer)
{
    list.clear();
    if (!computer)
        return;
    if (computer->order_flag == 0) {
        insert_sorted(list, computer, true,
                      [](const stddisk* a, const stddisk* b, uint32_t) { return bios_order_less(a, b); });
        return;
    }
    for (stddisk* d = computer->disks.first(); d; d = d->next_disk) {
        if (!usable_disk(d))
            continue;
        if (!d->bios_known)
            break;
        list.push_back(d);
    }
}

void all_disk_list(ordered_disks& list, vox_computer* computer, const ordered_disks& bios)
{
    list = bios;
    for (stddisk* d = computer ? computer->disks.first() : nullptr; d; d = d->next_disk)
        if (usable_disk(d) && std::find(bios.begin(), bios.end(), d) == bios.end())
            list.push_back(d);
}

void ordered_disk_list(ordered_disks& list, vox_computer* computer, const ordered_disks& bios)
{
    list = bios;
    if (!computer)
        return;
    ordered_disks rest;
    uint32_t flag = computer->order_flag;
    for (stddisk* d = computer->disks.first(); d; d = d->next_disk) {
        if (!usable_disk(d) || std::find(bios.begin(), bios.end(), d) != bios.end())
            continue;
        auto at = rest.end();
        while (at != rest.begin() && disk_order_less(d, *(at - 1), flag))
            --at;
        rest.insert(at, d);
    }
    list.insert(list.end(), rest.begin(), rest.end());
}

uint8_t detect_overlay_type(stddisk* disk)
{
    if (!disk || disk->sector_size != 512)
        return 0;
    std::unique_ptr<uint8_t, decltype(&std::free)> buffer(static_cast<uint8_t*>(std::aligned_alloc(512, 512)),
                                                          &std::free);
    uint32_t done = 0;
    if (!buffer || !disk->sector_io(DISK_OP_READ, 0, buffer.get(), 1, done))
        return 0;
    const uint8_t* s = buffer.get();
    if (s[510] != 0x55 || s[511] != 0xAA)
        return 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t t = s[446 + 16 * i + 4];
        if (is_overlay_type(t))
            return t;
    }
    return 0;
}

bool detect_disk_overlay(stddisk* disk)
{
    if (!disk)
        return false;
    if (disk->overlay_type() != 0xBB)
        return disk->overlay_type() != 0;
    uint8_t t = detect_overlay_type(disk);
    while (t == 0x55 && !disk->overlay_active()) {
        // The overlay keeps the real MBR in sector 1: read sector 0 from there.
        disk->set_overlay_active(true);
        t = detect_overlay_type(disk);
    }
    disk->set_overlay_type(t);
    return t != 0;
}

void assign_simple_letters(vox_computer* computer, const ordered_disks& bios)
{
    (void)computer;
    uint8_t fat_counter = 'C', dos_counter = 'C';
    auto give = [&](table_entry& e, holder* h, uint32_t lba_links) {
        if (is_fat_type(e.type()))
            h->assign_letter(0, fat_counter, 1);
        uint8_t t = e.type();
        if ((t == 0x01 || t == 0x04 || t == 0x06) && e.hidden_mark == 0 && lba_links == 0)
            h->assign_letter(5, dos_counter, 1);
    };
    for (stddisk* d : bios)
        walk_data_entries(root_of(d), 0, 0, give);
}

void assign_drive_letters(vox_computer* computer, const ordered_disks& bios)
{
    if (!computer)
        return;
    for (uint32_t scheme : {1u, 2u, 3u, 4u, 6u, 7u}) {
        bool bios_only = scheme <= 4;
        ordered_disks list;
        if (bios_only)
            list = bios;
        else
            all_disk_list(list, computer, bios);
        uint8_t counter = 'C';
        letter_pass(scheme, counter, list, bios_only);
        bool each_disk = scheme == 2 || scheme == 3;
        if (each_disk) {
            ordered_disks ordered;
            ordered_disk_list(ordered, computer, bios);
            for (stddisk* d : ordered)
                letter_pass(scheme, counter, ordered_disks{d}, false);
        }
        for (stddisk* d = computer->disks.first(); d; d = d->next_disk) {
            if (!usable_disk(d) || !d->boot_flag())
                continue;
            // The boot disk's partitions are lettered from C on their own.
            for_each_partition(computer, [&](holder* h) { h->set_letter(scheme, 0x7F, 0); });
            uint8_t own = 'C';
            letter_pass(scheme, own, ordered_disks{d}, bios_only);
            if (each_disk)
                letter_pass(scheme, own, ordered_disks{d}, false);
        }
    }
}

void assign_handler_letters(vox_computer* computer)
{
    if (!computer || computer->limit_word >= 8)
        return;
    uint32_t scheme = computer->limit_word;
    for_each_partition(computer, [&](holder* h) {
        uint8_t letter = h->kept_letter();
        if (!letter) {
            vol_handler* v = h->volume_handler();
            uint8_t l = v ? v->letter() : 0;
            letter = (l >= 'C' && l <= 'Z') ? l : 0x7F;
        }
        h->set_letter(scheme, letter, 0);
        // A letter a partition holds is not free for planning (the planner gives the
        // letters of deleted and re-planned partitions back itself).
        if (letter >= 'C' && letter <= 'Z')
            computer->letter_mask &= ~(1u << (letter - 'C'));
    });
}

void assign_computer_letters(vox_computer* computer)
{
    if (!computer)
        return;
    // Letters are recomputed from scratch: a partition keeps its letter within one
    // assignment, never from an earlier layout.
    for_each_partition(computer, [](holder* h) {
        for (uint32_t s = 0; s < 8; ++s)
            h->set_letter(s, 0x7F, 0);
    });
    ordered_disks bios;
    bios_disk_list(bios, computer);
    assign_simple_letters(computer, bios);
    assign_drive_letters(computer, bios);
    assign_handler_letters(computer);
}
