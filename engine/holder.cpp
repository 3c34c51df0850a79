/*
 * Models the contents of a disk as holders (partitions, free space and partition tables) that hang
 * in a list per disk and are tied to the table entries describing them. An entry points to its
 * child, and the child names its parent table and entry index; an edit has to keep both directions
 * in step. Edits change the entries in memory, mark the touched tables as changed, and then have
 * the disk rebuilt. Lookups walk the disk lists registered here. The id counters and the registry
 * are shared by the whole process without a lock.
 */
#include "engine/holder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/chs.h"
#include "engine/disk_hooks.h"
#include "engine/ptable.h"
#include "engine/volume_cache.h"
#include "engine/vol_handler.h"

namespace {

uint32_t read_counter = 0;
uint32_t plan_counter = 1; // handed-out plan ids are odd, read ids even, both from 2 on
uint32_t saved_plan_counter = 1;
// These are borrowed pointers: a list has to be unregistered before it is destroyed.
std::vector<disk_list*> disk_lists;

// Table fields are little-endian and are put together byte by byte, so host byte order and
// alignment do not matter. The bytes 00 08 00 00 give 0x800, sector 2048.
uint32_t get_u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put_u32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

} // namespace

// In an MBR entry the start sector lies at byte 8 and the sector count at byte 12.
uint32_t table_entry::start() const { return get_u32(bytes + 8); }
uint32_t table_entry::length() const { return get_u32(bytes + 12); }
void table_entry::set_start(uint32_t v) { put_u32(bytes + 8, v); }
void table_entry::set_length(uint32_t v) { put_u32(bytes + 12, v); }
// Only the bytes count here. The child pointer is not looked at, so code that needs a truly unused
// entry has to test the child as well.
bool table_entry::empty() const { return type() == 0 && length() == 0 && start() == 0; }

partition_data::partition_data() = default;
partition_data::~partition_data() = default;

// ---- holder lists ----

void holder_list::append(holder* h) { insert_after(last, h); }

// A null `after` puts h at the head. h must not be in a list yet, because its old links are
// overwritten without being undone. Each conditional assignment updates either a neighbour or the
// list's own end pointer, so in an empty list both first and last become h.
void holder_list::insert_after(holder* after, holder* h)
{
    h->owner = this;
    h->prev = after;
    h->next = after ? after->next : first;
    (h->next ? h->next->prev : last) = h;
    (after ? after->next : first) = h;
    ++count;
}

void holder_list::unlink(holder* h)
{
    // A holder of another list, or of none, is left alone, so a second unlink does nothing.
    if (h->owner != this)
        return;
    (h->prev ? h->prev->next : first) = h->next;
    (h->next ? h->next->prev : last) = h->prev;
    h->next = h->prev = nullptr;
    // Only h's own link in the ordered list is cleared. A holder listed before it may still point
    // here until partition_order_list runs again.
    h->next_listed = nullptr;
    h->owner = nullptr;
    --count;
}

void holder_list::insert_sorted(holder* h)
{
    // The search runs from the back and stops at an equal start, so a newcomer goes behind holders
    // with the same start: 2048 put into 63, 2048, 4096 lands after the old 2048.
    holder* after = last;
    while (after && after->start > h->start)
        after = after->prev;
    insert_after(after, h);
}

void holder_list::clear()
{
    // The list owns its holders. Each unlink moves `first` on, which is what ends the loop.
    while (holder* h = first) {
        unlink(h);
        delete h;
    }
}

bool holder_list::contains(const holder* h) const { return h && h->owner == this; }

// ---- holder ----

holder::holder(stddisk* d, uint32_t s, uint32_t l, uint32_t index, table_holder* p)
    : start(s), length(l), entry_index(index), parent(p), disk(d)
{
}

holder::~holder()
{
    // A holder deleted directly leaves its list by itself. The child pointer in the parent's entry
    // is not cleared here, so that is up to whoever deletes it.
    if (owner)
        owner->unlink(this);
}

table_entry* holder::own_entry() const
{
    // The mask keeps the index within the four entries. Null means that no table describes the
    // holder, as with the root table.
    return parent ? &parent->entries_[entry_index & 3] : nullptr;
}

uint32_t holder::end_sector() const
{
    // The sum is 64 bits wide so that it cannot wrap, a length of 0 counts as one sector, and the
    // result is capped at the disk's last sector. Start 2048 with length 100 gives 2147.
    uint64_t end = uint64_t(start) + (length ? length : 1) - 1;
    uint32_t last = disk ? disk->last_sector : 0xFFFFFFFFu;
    return uint32_t(std::min<uint64_t>(end, last));
}

uint8_t holder::type_byte() const
{
    if (table_entry* e = own_entry())
        return e->type();
    // A table without an entry of its own is the root, whose type the disk supplies.
    return is_table() && disk ? disk->root_type() : 0;
}

bool holder::active() const
{
    table_entry* e = own_entry();
    return e && is_primary() && (e->boot_flag() & 0x80);
}

uint32_t holder::hidden_mark() const
{
    table_entry* e = own_entry();
    return e ? e->hidden_mark : 0;
}

bool holder::is_primary() const
{
    // The root is the table without a parent, so a primary holder has a parent but no grandparent.
    // A logical partition's parent is a chain record, which has a parent itself.
    return parent && !parent->parent;
}

void holder::revalidate()
{
    flags &= ~HOLDER_NO_SIGNATURE;
    mark_valid();
    rebuild_after_change(disk, false, false);
}

// The base class keeps no planned state: one handed in is destroyed along with the parameter.
void holder::adopt_planned_state(std::unique_ptr<partition_state> /*state*/) {}

std::unique_ptr<partition_state> holder::take_planned_state() { return nullptr; }

// ---- partition_holder ----

partition_holder::partition_holder(stddisk* d, uint32_t s, uint32_t l, uint32_t index, table_holder* p, uint32_t id)
    : holder(d, s, l, index, p), id_(id)
{
    // 0x7F stands for no letter and 0xFFFF for no number. partition_order_list tests for these
    // same values when it sorts.
    std::memset(letters_, 0x7F, sizeof letters_);
    numbers_[0] = numbers_[1] = numbers_[2] = 0xFFFF;
}

partition_holder::~partition_holder() = default;

void partition_holder::adopt_planned_state(std::unique_ptr<partition_state> state) { state_ = std::move(state); }

std::unique_ptr<partition_state> partition_holder::take_planned_state() { return std::move(state_); }

uint32_t partition_holder::volume_state() const { return handler_ ? handler_->state() : 2; }

// Clears the entry that describes the partition, which is where the table owned the
// holder: from there the holder is owned here, unlinked from its list and kept alive
// through the rebuild, then handed to the caller.
std::unique_ptr<holder> partition_holder::delete_from_tables(bool write, bool release, partition_data* data)
{
    // A holder without an entry cannot be deleted this way: the caller gets null and nothing has
    // changed. Otherwise the caller owns the returned holder and decides how long it lives.
    table_entry* e = own_entry();
    if (!e)
        return nullptr;
    table_holder* table = parent;
    *e = table_entry{};
    std::unique_ptr<holder> self(this);
    if (write)
        table->set_changed(true);
    if (owner)
        owner->unlink(this);
    // With the parent gone, own_entry() gives null, so the holder can no longer reach a slot that
    // may be given to another partition.
    parent = nullptr;
    // The volume is told that it is gone only when the change is written or a release is asked
    // for, and not for a quiet caller. This has to come before the handler is moved out below.
    if ((write || release) && handler_ && !(data && data->quiet)) {
        handler_->acquire(VOL_WRITE, this, true);
        handler_->volume_gone();
    }
    // Handler and id travel on in `data`, so create_partition_entry can give both to a new entry
    // for the same volume.
    if (data) {
        data->handler = std::move(handler_);
        data->id = id_;
    }
    rebuild_after_change(disk, write, true);
    return self;
}

void partition_holder::set_active(bool write)
{
    // Only the root's entries carry the active flag, so a logical partition is refused. The loop
    // sets all four flags, which leaves exactly one active: index 2 gives 00, 00, 80, 00.
    if (!is_primary())
        return;
    for (int i = 0; i < 4; ++i)
        parent->entries_[i].bytes[0] = (uint32_t(i) == (entry_index & 3)) ? 0x80 : 0x00;
    if (write)
        parent->set_changed(true);
    rebuild_after_change(disk, write, false);
}

void partition_holder::assign_letter(uint32_t scheme, uint8_t& counter, uint32_t value)
{
    // The counter stops one past Z, and from then on partitions get 0x7F. Starting at Y, three
    // partitions get Y, Z and no letter.
    uint8_t letter = 0x7F;
    if (counter <= 'Z')
        letter = counter++;
    set_letter(scheme, letter, value);
}

void partition_holder::set_letter(uint32_t scheme, uint8_t letter, uint32_t value)
{
    if (scheme >= 8)
        return;
    letters_[scheme] = letter;
    letter_values_[scheme] = value;
}

void partition_holder::set_marked(bool flag)
{
    removal = flag ? removal_mark::removed : removal_mark::none;
    // A logical partition's chain record is marked along with it. The record counts as removed
    // when no other unmarked child is left in it, and as partly removed when one is, such as the
    // link to the next record. The partition's own mark is set before the loop so that it does not
    // count as such a child.
    if (parent && parent->parent) {
        if (!flag) {
            parent->removal = removal_mark::none;
        } else {
            bool other = false;
            for (auto& e : parent->entries_)
                if (!e.empty() && e.child && !e.child->marked_removed())
                    other = true;
            parent->removal = other ? removal_mark::partly : removal_mark::removed;
        }
    }
    rebuild_after_change(disk, false, false);
}

void partition_holder::attach_handler(std::unique_ptr<vol_handler> h)
{
    // The first handler stays: a further one is dropped on return, and release_handler has to come
    // first to replace it.
    if (!handler_)
        handler_ = std::move(h);
}

void partition_holder::release_handler() { handler_.reset(); }

void partition_holder::set_partition_state(bool notify, std::unique_ptr<vol_handler> h, uint8_t letter)
{
    // Without a handler given the computer's own would be taken; this system has none.
    if (!h)
        return;
    attach_handler(std::move(h));
    if (!handler_)
        return;
    handler_->set_letter(letter);
    // Mark 2 is the one for which set_hidden_mark reports the volume gone, so a partition carrying
    // it is not announced as back.
    if (notify && hidden_mark() != 2) {
        handler_->volume_back(this);
        call_flag_query_hook(0);
    }
}

bool partition_holder::lock_volume(uint32_t mode)
{
    // Without a handler there is nothing to lock, and that counts as success.
    return handler_ ? handler_->acquire(mode, this, false) : true;
}

void partition_holder::release_volume(uint32_t mode)
{
    if (handler_)
        handler_->release(mode);
}

void partition_holder::set_volume_letter(uint8_t letter, bool apply)
{
    // Anything outside C to Z, A and B included, is turned into 0 before it is compared or
    // applied.
    if (letter < 'C' || letter > 'Z')
        letter = 0;
    if (handler_ && handler_->letter() != letter) {
        handler_->set_letter(letter);
        rebuild_after_change(disk, false, false);
    }
    if (apply) {
        // The handler gets the first try. The disk is asked to apply the letter to the sector
        // range only if there is no handler or it declines.
        if (!(handler_ && handler_->apply_letter()) && disk)
            disk->apply_letter_range(start, length, letter);
    }
    call_flag_query_hook(0);
}

void partition_holder::clear_numbers()
{
    std::memset(letters_, 0x7F, sizeof letters_);
    std::memset(letter_values_, 0, sizeof letter_values_);
    numbers_[0] = numbers_[1] = numbers_[2] = 0xFFFF;
}

void partition_holder::take_number(uint32_t scheme, uint32_t* counters)
{
    if (scheme >= 3)
        return;
    // The counter is read and then advanced: at 4 this partition gets 4 and the next one 5.
    numbers_[scheme] = counters[scheme]++;
}

// ---- table_holder ----

table_holder::table_holder(stddisk* d, uint32_t lba, uint32_t index, table_holder* p)
    : holder(d, lba, 1, index, p)
{
}

uint32_t table_holder::number(uint32_t scheme) const
{
    // Only a table linked from the root has a number, and only in scheme 0: its entry position
    // counted from one, so index 2 gives 3.
    return (scheme == 0 && is_primary()) ? entry_index + 1 : 0;
}

// ---- ids ----

uint32_t next_read_id()
{
    // Advanced before use, so the first read id is 2 and the first plan id 3. That leaves 0 free
    // to mean no id.
    read_counter += 2;
    return read_counter;
}
uint32_t next_plan_id()
{
    plan_counter += 2;
    return plan_counter;
}
void save_plan_id_counter() { saved_plan_counter = plan_counter; }
// Ids handed out since the save are issued again: saved at 5, the next id is 7 both before and
// after the restore. Holders planned in between must therefore be gone by then. There is one saved
// value, so saves do not nest.
void restore_plan_id_counter() { plan_counter = saved_plan_counter; }

// ---- registered disk lists and lookups ----

void register_disk_list(disk_list* list)
{
    // A list registered twice is kept once, so walks do not visit its disks twice. The order of
    // registration is the order of search.
    if (std::find(disk_lists.begin(), disk_lists.end(), list) == disk_lists.end())
        disk_lists.push_back(list);
}
void unregister_disk_list(disk_list* list)
{
    disk_lists.erase(std::remove(disk_lists.begin(), disk_lists.end(), list), disk_lists.end());
}
const std::vector<disk_list*>& registered_disk_lists() { return disk_lists; }

namespace {

stddisk* next_disk_of(stddisk* d, bool all)
{
    // At the end of a list, `all` carries the walk on to the next registered list that has a disk.
    // A disk whose list is not registered ends the walk.
    if (d->next_disk)
        return d->next_disk;
    if (!all || !d->owner_list)
        return nullptr;
    auto it = std::find(disk_lists.begin(), disk_lists.end(), d->owner_list);
    if (it == disk_lists.end())
        return nullptr;
    for (++it; it != disk_lists.end(); ++it)
        if ((*it)->first())
            return (*it)->first();
    return nullptr;
}

template <class Pred> holder* find_everywhere(Pred pred)
{
    // The first match wins, in order of registration, then disk, then position in the holder list.
    for (disk_list* list : disk_lists)
        for (stddisk* d = list->first(); d; d = d->next_disk)
            for (holder* h = d->holders.first; h; h = h->next)
                if (pred(h))
                    return h;
    return nullptr;
}

} // namespace

holder* next_holder(holder* h, bool all)
{
    if (h->next)
        return h->next;
    // Disks without holders are stepped over, so null means that the walk is really finished.
    for (stddisk* d = h->disk ? next_disk_of(h->disk, all) : nullptr; d; d = next_disk_of(d, all))
        if (d->holders.first)
            return d->holders.first;
    return nullptr;
}

bool ranges_overlap(uint32_t s1, uint32_t l1, uint32_t s2, uint32_t l2)
{
    // The ends are exclusive and 64 bits wide, so a range reaching the top of the 32-bit sector
    // space does not wrap. 100 with length 50 and 150 with length 10 only touch, which is no
    // overlap, and an empty range overlaps nothing.
    uint64_t e1 = uint64_t(s1) + l1, e2 = uint64_t(s2) + l2;
    return l1 && l2 && s1 < e2 && s2 < e1;
}

bool holder_overlaps(const holder* h, const stddisk* disk, uint32_t start, uint32_t length)
{
    return h->disk == disk && ranges_overlap(h->start, h->length, start, length);
}

holder* find_holder_by_id(uint32_t id)
{
    // Without this test 0 would match the first holder that has no id.
    if (id == 0)
        return nullptr;
    return find_everywhere([id](holder* h) { return h->id() == id; });
}

holder* find_holder_at_sector(stddisk* disk, uint32_t sector)
{
    for (holder* h = disk ? disk->holders.first : nullptr; h; h = h->next)
        if (h->start <= sector && uint64_t(sector) < uint64_t(h->start) + h->length)
            return h;
    return nullptr;
}

holder* find_holder_by_letter(disk_list* list, uint8_t letter, uint32_t scheme)
{
    if (!list)
        return find_everywhere([&](holder* h) { return h->letter(scheme) == letter; });
    for (stddisk* d = list->first(); d; d = d->next_disk)
        for (holder* h = d->holders.first; h; h = h->next)
            if (h->letter(scheme) == letter)
                return h;
    return nullptr;
}

holder* find_holder_by_number(stddisk* disk, uint32_t number, uint32_t scheme)
{
    for (holder* h = disk ? disk->holders.first : nullptr; h; h = h->next)
        if (h->number(scheme) == number)
            return h;
    return nullptr;
}

holder* find_holder_at(stddisk* disk, uint32_t start, uint32_t length)
{
    // Several holders may overlap the range; the first in list order is returned.
    for (holder* h = disk ? disk->holders.first : nullptr; h; h = h->next)
        if (holder_overlaps(h, disk, start, length))
            return h;
    return nullptr;
}

stddisk* find_disk_by_number(uint32_t number)
{
    for (disk_list* list : disk_lists)
        for (stddisk* d = list->first(); d; d = d->next_disk)
            if (d->disk_number == number)
                return d;
    return nullptr;
}

holder* find_holder_at_number(uint32_t disk_number, uint32_t start, uint32_t length)
{
    return find_holder_at(find_disk_by_number(disk_number), start, length);
}

// ---- table edits ----

namespace {

// The EPBRs of the disk's chain in chain order.
std::vector<table_holder*> chain_of(stddisk* disk)
{
    // Follows the first extended entry with a table as child from the root onwards. The root
    // itself is not part of the result.
    std::vector<table_holder*> chain;
    table_holder* root = disk->root_table();
    if (!root)
        return chain;
    table_holder* t = root;
    for (;;) {
        table_holder* next = nullptr;
        for (auto& e : t->entries_)
            if (is_extended_type(e.type()) && e.child && e.child->is_table()) {
                next = static_cast<table_holder*>(e.child);
                break;
            }
        // The depth limit ends the walk even if the links form a loop; at most max_chain_depth + 1
        // records come back.
        if (!next || chain.size() > max_chain_depth)
            break;
        chain.push_back(next);
        t = next;
    }
    return chain;
}

int extended_index(table_holder* t)
{
    // The type byte alone decides, so the entry found may have no child; callers have to test for
    // that.
    for (int i = 0; i < 4; ++i)
        if (is_extended_type(t->entries_[i].type()))
            return i;
    return -1;
}

void shift_to_index(table_holder* t, int& free_index, int preferred)
{
    if (preferred < 0 || preferred > 3 || preferred == free_index)
        return;
    // Move the free slot to `preferred`, shifting the entries between by one.
    int step = preferred < free_index ? -1 : 1;
    // With slot 3 free and 1 preferred, entry 2 moves to 3 and entry 1 to 2, which frees slot 1.
    // Each child's entry_index has to follow, because own_entry() finds the entry through it.
    for (int i = free_index; i != preferred; i += step) {
        t->entries_[i] = t->entries_[i + step];
        if (t->entries_[i].child)
            t->entries_[i].child->entry_index = uint32_t(i);
    }
    t->entries_[preferred] = table_entry{};
    free_index = preferred;
}

} // namespace

// Adds a partition: finds or makes the table that is to describe it, fills one entry there and
// ties a new holder to it. For a logical partition `offset` is the distance from its chain record,
// so start 2048 with offset 63 puts the record at 1985; a primary one goes into the root and does
// not use `offset`. Each refusal comes before the first change, so null means that the tables are
// as they were.
partition_holder* create_partition_entry(uint32_t start, uint32_t offset, uint32_t length, bool primary,
                                         stddisk* disk, uint8_t type, partition_data* data, bool write,
                                         int preferred)
{
    table_holder* root = disk ? disk->root_table() : nullptr;
    if (!root || length == 0)
        return nullptr;
    // No entry ever names a sector past the disk's end.
    if (uint64_t(start) + length - 1 > disk->last_sector)
        return nullptr;
    auto* pd = dynamic_cast<plain_disk*>(disk);
    // On a disk with either flag set the chain is not extended; primary entries can still be
    // added.
    if (pd && (pd->gpt_protective || pd->chain_damaged) && !primary)
        return nullptr;
    table_holder* table = nullptr;
    int index = -1;
    if (!primary) {
        // Offset 0 would put the record on the partition's own first sector, and one larger than
        // the start would wrap below sector 0.
        if (offset == 0 || offset > start)
            return nullptr;
        uint32_t epbr = start - offset;
        std::vector<table_holder*> chain = chain_of(disk);
        // A record already at that sector (the empty first record of an extended
        // partition) takes the partition itself.
        for (table_holder* t : chain) {
            if (t->start != epbr)
                continue;
            if (!t->entries_[0].empty() || t->entries_[0].child)
                return nullptr; // that record already describes a partition
            table = t;
            index = 0;
            break;
        }
    }
    if (!primary && !table) {
        uint32_t epbr = start - offset;
        std::vector<table_holder*> chain = chain_of(disk);
        // The new record goes after the nearest record before it in chain order, so
        // that the chain stays in disk order; before the first one it becomes the head.
        table_holder* link_table = root;
        for (table_holder* t : chain)
            if (t->start < epbr)
                link_table = t;
        int li = extended_index(link_table);
        if (li < 0) {
            if (link_table != root) {
                // Entry 0 of a chain record is kept for its partition, so the link goes into one
                // of the others.
                for (int i : {1, 2, 3})
                    if (link_table->entries_[i].empty()) {
                        li = i;
                        break;
                    }
                if (li < 0)
                    return nullptr;
            } else {
                // In the root entry 0 may hold the link too, but it is tried last.
                for (int i : {1, 2, 3, 0})
                    if (root->entries_[i].empty()) {
                        li = i;
                        break;
                    }
                if (li < 0)
                    return nullptr;
            }
        }
        table_entry& link = link_table->entries_[li];
        auto* fresh = new table_holder(disk, epbr, uint32_t(li), link_table);
        fresh->mark_valid();
        // A link without a child leads to no record that would have to be kept, so it is simply
        // started afresh.
        if (link.empty() || !link.child) {
            link = table_entry{};
            link.set_type(0x05);
        } else {
            // The old link moves into the new record's entry 1.
            table_entry moved = link;
            moved.bytes[0] = 0;
            moved.set_type(0x05);
            fresh->entries_[1] = moved;
            // The next record now hangs below the new one. Its parent and index have to say so, or
            // own_entry() would still reach the old slot.
            moved.child->entry_index = 1;
            moved.child->parent = fresh;
        }
        link.child = fresh;
        link_table->set_changed(true);
        fresh->set_changed(true);
        // Link starts are recomputed against the head of the chain when the tables
        // are written; the start here is only provisional.
        if (link_table == root) {
            // The extended partition now starts at the new record and still ends where
            // it ended.
            uint64_t old_end = uint64_t(link.start()) + link.length();
            // An extended partition at 10000 with 5000 sectors ends at 15000, so with a new record
            // at 9000 its length becomes 6000. A link made just now has an old end of 0 and gets
            // length 0.
            link.set_start(epbr);
            link.set_length(old_end > epbr ? uint32_t(std::min<uint64_t>(old_end - epbr, 0xFFFFFFFFu)) : 0);
        }
        table = fresh;
        index = 0;
    } else if (primary) {
        // The first empty root entry is taken, then moved to the preferred position if one between
        // 0 and 3 is given.
        for (int i = 0; i < 4; ++i)
            if (root->entries_[i].empty()) {
                index = i;
                break;
            }
        if (index < 0)
            return nullptr;
        shift_to_index(root, index, preferred);
        table = root;
    }
    // An id passed in is kept, so a partition that was deleted and is put back can still be found
    // under it.
    uint32_t id = (data && data->id) ? data->id : next_plan_id();
    auto* part = new partition_holder(disk, start, length, uint32_t(index), table, id);
    table_entry& e = table->entries_[index];
    e = table_entry{};
    update_entry_chs(e.bytes, start, disk);
    update_entry_chs(e.bytes + 4, uint32_t(std::min<uint64_t>(uint64_t(start) + length - 1, 0xFFFFFFFFu)), disk);
    e.set_type(type);
    e.child = part;
    // A logical entry counts its start from its own chain record, a primary one from the beginning
    // of the disk, hence the second store below.
    e.set_start(offset);
    e.set_length(length);
    if (primary)
        e.set_start(start);
    if (write)
        table->set_changed(true);
    rebuild_after_change(disk, write, false);
    // This moves the handler out of `data`. The volume is told that it is back only if the change
    // is written and the caller is not quiet.
    if (data && data->handler)
        part->set_partition_state(write && !data->quiet, std::move(data->handler), data->letter);
    return part;
}

bool move_chain_record(table_holder* record, uint32_t lba, bool write)
{
    // The root has no parent and cannot be moved, and sector 0 is refused as a target.
    if (!record || !record->parent || lba == 0)
        return false;
    bool describes = false;
    for (auto& e : record->entries_)
        if (e.child && e.child->is_partition()) {
            // The record has to stay in front of the partition it describes. Nothing has been
            // changed yet when this refuses.
            if (e.child->start <= lba)
                return false;
            describes = true;
        }
    if (!describes)
        return false;
    // A data entry's start counts from its own record; the links are brought up to date
    // by the next pass, which also lists the record at its new place.
    for (auto& e : record->entries_)
        if (e.child && e.child->is_partition())
            e.set_start(e.child->start - lba);
    // The partition stays where it is and only its distance changes: with a partition at 2048,
    // moving the record from 1985 to 2000 turns the entry's start from 63 into 48. The parent
    // changes too, since its link names the record's sector.
    record->start = lba;
    record->set_changed(true);
    record->parent->set_changed(true);
    rebuild_after_change(record->disk, write, false);
    return true;
}

namespace {

void rebuild_for(holder* h, bool write)
{
    // The entry lies in the parent table, so that is the table to mark, and before the rebuild is
    // asked for.
    if (write && h->parent)
        h->parent->set_changed(true);
    rebuild_after_change(h->disk, write, false);
}

} // namespace

void set_entry_type(holder* h, uint8_t type, bool write)
{
    table_entry* e = h ? h->own_entry() : nullptr;
    if (!e)
        return;
    e->set_type(type);
    rebuild_for(h, write);
}

bool set_hidden_mark(holder* h, uint32_t mark, bool write)
{
    table_entry* e = h ? h->own_entry() : nullptr;
    if (!e || mark > 2)
        return false;
    // A logical partition, or one on a disk with a boot byte, takes marks 0 to 2. Elsewhere only
    // mark 1 on a FAT or NTFS type is accepted; clearing to 0 is possible everywhere.
    bool has_array = h->parent->parent || (h->disk && h->disk->boot_byte());
    if (mark != 0 && !has_array && !(mark == 1 && is_fat_or_ntfs_type(e->type())))
        return false;
    uint32_t old = e->hidden_mark;
    e->hidden_mark = mark;
    rebuild_for(h, write);
    if (write) {
        // The volume hears of written changes only, and only when the mark enters or leaves 2;
        // going between 0 and 1 tells it nothing.
        if (vol_handler* v = h->volume_handler()) {
            if (mark == 2)
                v->volume_gone();
            else if (old == 2)
                v->volume_back(h);
        }
    }
    return true;
}

void move_entry(holder* h, uint32_t index, bool write)
{
    if (!h || !h->parent || index > 3)
        return;
    table_holder* t = h->parent;
    int from = int(h->entry_index & 3);
    int to = int(index);
    // The entry is lifted out, those between close the gap, and it goes into its new slot. From 0
    // to 2, entry 1 moves to 0 and 2 to 1. The children's indexes follow the entries.
    table_entry moving = t->entries_[from];
    int step = to < from ? -1 : 1;
    for (int i = from; i != to; i += step) {
        t->entries_[i] = t->entries_[i + step];
        if (t->entries_[i].child)
            t->entries_[i].child->entry_index = uint32_t(i);
    }
    t->entries_[to] = moving;
    h->entry_index = uint32_t(to);
    rebuild_for(h, write);
}

void set_all_hidden_marks(disk_list* list, stddisk* disk, uint32_t mark, bool write)
{
    // Partitions are gathered first and marked afterwards, so that one rebuild serves them all.
    // Unlike set_hidden_mark, this takes the mark unchecked and tells no volume handler.
    std::vector<holder*> parts;
    auto collect = [&](stddisk* d) {
        for (holder* h = d->holders.first; h; h = h->next)
            if (h->is_partition())
                parts.push_back(h);
    };
    if (disk)
        collect(disk);
    else if (list)
        for (stddisk* d = list->first(); d; d = d->next_disk)
            collect(d);
    for (holder* h : parts)
        if (table_entry* e = h->own_entry()) {
            e->hidden_mark = mark;
            if (write)
                h->parent->set_changed(true);
        }
    if (disk)
        rebuild_after_change(disk, write, false);
    else if (list)
        rebuild_disk_list(list, write ? uint32_t(TABLE_WRITE) : 0u, nullptr);
}

// ---- free space ----

std::vector<uint32_t> free_ranges(stddisk* disk, bool between)
{
    // The result is flat: start and length in turn, two numbers to a range.
    std::vector<uint32_t> out;
    if (!disk)
        return out;
    if (between) {
        // Walks the gaps between partitions, which needs the list in order of start. With last
        // sector 999 and one partition at 100 of 200 sectors, the result is 0, 100, 300, 700.
        uint64_t from = 0;
        for (holder* h = disk->holders.first; h; h = h->next) {
            if (!h->is_partition())
                continue;
            if (h->start > from) {
                uint64_t end = std::min<uint64_t>(disk->last_sector, uint64_t(h->start) - 1);
                if (end >= from) {
                    out.push_back(uint32_t(from));
                    out.push_back(uint32_t(end - from + 1));
                }
            }
            // The maximum keeps the position from falling back when a partition ends inside an
            // earlier one.
            from = std::max<uint64_t>(from, uint64_t(h->end_sector()) + 1);
        }
        if (from <= disk->last_sector) {
            out.push_back(uint32_t(from));
            out.push_back(uint32_t(disk->last_sector - from + 1));
        }
        return out;
    }
    // In this mode the ranges are the sectors of the saved tables' chain records, not the gaps;
    // the saved root has no parent and is left out.
    table_holder** saved = disk->saved_root_ref();
    std::vector<table_holder*> stack;
    if (saved && *saved)
        stack.push_back(*saved);
    while (!stack.empty()) {
        table_holder* t = stack.back();
        stack.pop_back();
        if (t->parent) {
            out.push_back(t->start);
            out.push_back(t->length);
        }
        for (auto& e : t->entries_)
            if (e.child && e.child->is_table() && out.size() < 2 * (max_chain_depth + 1))
                stack.push_back(static_cast<table_holder*>(e.child));
    }
    return out;
}

uint64_t free_ranges_total(stddisk* disk, bool between)
{
    std::vector<uint32_t> r = free_ranges(disk, between);
    uint64_t total = 0;
    // Lengths sit at the odd positions: 0, 100, 300, 700 adds up to 800.
    for (size_t i = 1; i < r.size(); i += 2)
        total += r[i];
    return total;
}

bool start_outside(const holder* h)
{
    uint32_t s = h->start;
    // Rounds a copy of the start up to a cylinder boundary, so the holder stays as it is. True
    // means that no such boundary was found within it. The disk must not be null;
    // free_takes_logical tests that first.
    return !align_lba(CHS_ROUND_UP_CYLINDER, s, h->disk->geometry) || s > h->end_sector();
}

bool free_takes_logical(const holder* h)
{
    return h->is_free() && h->disk && h->disk->can_add_logical() && !start_outside(h);
}

bool free_takes_primary(const holder* h)
{
    return h->is_free() && h->disk && h->disk->has_free_primary();
}

const char32_t* volume_display_name(const holder* h)
{
    vol_handler* v = h ? h->volume_handler() : nullptr;
    return v ? v->display_name() : nullptr;
}

// ---- ordered list ----

void partition_order_list(ordered_list& out, const list_settings& s)
{
    // Filters the holders, counts them and chains them in sorted order. The links lie in the
    // holders themselves, so a holder can be in one ordered list at a time, and building a new one
    // breaks the old.
    out = {};
    std::vector<holder*> all;
    for (disk_list* list : disk_lists) {
        if (s.computer_filter && s.computer_filter != list)
            continue;
        for (stddisk* d = list->first(); d; d = d->next_disk) {
            if (s.disk_filter && s.disk_filter != d)
                continue;
            for (holder* h = d->holders.first; h; h = h->next) {
                // A table below the root with no flags set is left out unless asked for; the root
                // and flagged tables stay in.
                if (h->is_table() && h->parent && h->flags == 0 && !s.with_tables)
                    continue;
                if (h->is_free() && s.no_free_space)
                    continue;
                all.push_back(h);
            }
        }
    }
    out.count = uint32_t(all.size());
    for (holder* h : all)
        h->next_listed = nullptr;
    // Any other sort mode gives the count alone, with no holders linked.
    if (s.sort_mode < 1 || s.sort_mode > 4)
        return;
    auto key_less = [&](holder* a, holder* b) -> bool {
        bool desc = s.descending;
        switch (s.sort_mode) {
        case 1: {
            // Free space comes last whichever way the sort runs.
            if (a->is_free() != b->is_free())
                return !a->is_free();
            uint32_t ka = s.by_number ? a->number(s.numbering_scheme) : a->letter(s.letter_scheme);
            uint32_t kb = s.by_number ? b->number(s.numbering_scheme) : b->letter(s.letter_scheme);
            uint32_t none = s.by_number ? 0xFFFF : 0x7F;
            // Holders without a number or letter follow those that have one, in descending order
            // too.
            if ((ka == none) != (kb == none))
                return kb == none;
            return desc ? ka > kb : ka < kb;
        }
        case 2:
            if (a->is_free() != b->is_free())
                return !a->is_free();
            return desc ? a->running_index > b->running_index : a->running_index < b->running_index;
        case 3:
            return desc ? a->start > b->start : a->start < b->start;
        default:
            // Equal lengths are ordered by start, in the same direction.
            if (a->length != b->length)
                return desc ? a->length > b->length : a->length < b->length;
            return desc ? a->start > b->start : a->start < b->start;
        }
    };
    // Holders of different disks keep the order of the walk: sort within each disk.
    size_t i = 0;
    while (i < all.size()) {
        // The walk above left each disk's holders side by side, so i to j spans one disk.
        size_t j = i;
        while (j < all.size() && all[j]->disk == all[i]->disk)
            ++j;
        std::stable_sort(all.begin() + long(i), all.begin() + long(j), key_less);
        i = j;
    }
    // The chain runs on across disks. The last holder keeps the null set above, which ends it.
    for (size_t k = 0; k + 1 < all.size(); ++k)
        all[k]->next_listed = all[k + 1];
    out.first = all.empty() ? nullptr : all.front();
}
