/*
 * Keeps the global list of computers and runs the table passes over their disks. Opening the local
 * computer enumerates its disks and reads their tables, then clones each usable disk's table tree
 * as a snapshot before the planning pass collapses the current tree. From then on a disk has two
 * trees: commit replaces the snapshot with a clone of the current tree, and revert does the
 * opposite. Both end with a rebuild of each computer and a refresh of the free-space lists,
 * because the holders and drive letters follow from the current tree.
 */
#include "engine/computer.h"

#include "engine/drive_letters.h"
#include "engine/engine.h"
#include "engine/holder.h"
#include "engine/linux_disk.h"
#include "engine/ptable.h"

namespace {

computer_list_state& computers() { return get_engine_context().computers; }

// Visits a table before its children and reads its entries after the call, so `f` must not delete
// the holder it is given.
template <class F> void for_each_tree_holder(holder* h, F& f, uint32_t depth)
{
    // The root counts as depth 0; the limit ends the recursion on an overlong chain of nested
    // tables.
    if (!h || depth > max_chain_depth)
        return;
    f(h);
    if (table_entry* e = h->entries())
        for (int i = 0; i < 4; ++i)
            for_each_tree_holder(e[i].child, f, depth + 1);
}

// Copies one table and, recursively, what hangs from its four entries. The copy shares no holder
// with the source, so either tree can be freed alone.
table_holder* clone_table(stddisk* target, stddisk* source, table_holder* t, table_holder* parent, uint32_t depth)
{
    auto* copy = new table_holder(target, t->start, t->entry_index, parent);
    copy->flags = t->flags;
    if (t->is_valid())
        copy->mark_valid();
    copy->set_changed(t->changed());
    for (int i = 0; i < 4; ++i) {
        const table_entry& from = t->entries_[i];
        table_entry& to = copy->entries_[i];
        std::copy(std::begin(from.bytes), std::end(from.bytes), std::begin(to.bytes));
        to.hidden_mark = from.hidden_mark;
        // The child pointer still belongs to the source tree; it stays null here unless a clone is
        // made below.
        to.child = nullptr;
        holder* child = from.child;
        if (!child)
            continue;
        if (child->is_table()) {
            // A table nested deeper than the limit is left out: its entry bytes are copied but
            // have no child.
            if (depth < max_chain_depth)
                to.child = clone_table(target, source, static_cast<table_holder*>(child), copy, depth + 1);
        } else if (child->is_partition()) {
            // On the same disk a copy is the same partition (same id). A volume handler
            // has one owner, so the copy starts without one and the volume cache makes
            // a new one when it is asked.
            uint32_t id = target == source ? child->id() : next_plan_id();
            auto* p = new partition_holder(target, child->start, child->length, child->entry_index, copy, id);
            p->flags = child->flags;
            p->removal = child->removal;
            p->set_pending_change(child->pending_change());
            p->set_kept_letter(child->kept_letter());
            to.child = p;
        }
    }
    return copy;
}

// Commit and revert skip a disk that lacks either tree, as they would have nothing to copy from or
// to replace.
bool has_both_trees(stddisk* d)
{
    return d->usable && d->root_table_ref() && *d->root_table_ref() && d->saved_root_ref() && *d->saved_root_ref();
}

uint32_t ops_id_of(vox_computer* c) { return c ? c->id : 0; }
disk_list* ops_disks_of(vox_computer* c) { return c ? &c->disks : nullptr; }
vox_computer* ops_open_local(uint32_t) { return open_local_computer(); }
void ops_delete_all() { delete_computers(nullptr); }
stddisk* ops_add_disk(const char32_t* name)
{
    std::string path;
    for (; name && *name; ++name) {
        if (*name > 0x7F)
            return nullptr; // device paths are plain ASCII
        path.push_back(char(*name));
    }
    return add_device_disk(path);
}

} // namespace

// ---- computers ------------------------------------------------------------------------

vox_computer::vox_computer()
{
    computer_list_state& list = computers();
    // The counter is raised before use and is not lowered when a computer goes, so a deleted
    // computer's id is not handed out again here.
    id = ++list.counter;
    prev = list.last;
    (list.last ? list.last->next : list.first) = this;
    list.last = this;
    register_disk_list(&disks);
}

vox_computer::~vox_computer()
{
    for (stddisk* d = disks.first(); d; d = d->next_disk) {
        d->free_tables();
        // The snapshot is freed by making it the current tree, which the call above has just
        // emptied, and freeing that once more.
        if (table_holder** saved = d->saved_root_ref(); saved && *saved) {
            *d->root_table_ref() = *saved;
            *saved = nullptr;
            d->free_tables();
        }
    }
    computer_list_state& list = computers();
    (prev ? prev->next : list.first) = next;
    (next ? next->prev : list.last) = prev;
    // The list is unregistered while it still holds its disks; only then are they deleted.
    unregister_disk_list(&disks);
    disks.delete_all();
}

local_computer::local_computer()
{
    // Set before the disks are enumerated and scanned, so that get_local_computer() already
    // returns this object during both steps.
    computers().local = this;
    enumerate_roots();
    scan_all_tables(this);
}

local_computer::~local_computer()
{
    // This destructor runs before the base one, so the volume handlers are released while both
    // table trees still exist.
    auto release = [](holder* h) { h->release_handler(); };
    for (stddisk* d = disks.first(); d; d = d->next_disk) {
        if (table_holder** r = d->root_table_ref())
            for_each_tree_holder(*r, release, 0);
        if (table_holder** s = d->saved_root_ref())
            for_each_tree_holder(*s, release, 0);
    }
    if (computers().local == this)
        computers().local = nullptr;
}

uint32_t local_computer::map_key_to_id(uint32_t key)
{
    computer_key_hook_fn hook = get_computer_key_hook();
    return hook ? hook(key) : 0;
}

local_computer* get_local_computer() { return computers().local; }

local_computer* open_local_computer()
{
    if (!computers().local)
        new local_computer(); // it becomes the local computer and joins the list
    return computers().local;
}

// The destructor clears the local pointer, so a later open builds a new computer; with none open,
// deleting null does nothing.
void close_local_computer() { delete computers().local; }

bool is_local_computer(const vox_computer* c) { return dynamic_cast<const local_computer*>(c) != nullptr; }

vox_computer* next_computer(vox_computer* c, computer_predicate predicate)
{
    // Null starts at the head of the list, so passing each result back in walks all matching
    // computers.
    vox_computer* n = c ? c->next : computers().first;
    while (n && predicate && !predicate(n))
        n = n->next;
    return n;
}

void delete_computers(computer_predicate predicate)
{
    for (vox_computer* c = computers().first; c;) {
        // Read before the delete, which unlinks and frees `c`.
        vox_computer* n = c->next;
        if (!predicate || predicate(c))
            delete c;
        c = n;
    }
}

vox_computer* find_computer_by_id(uint32_t id)
{
    for (vox_computer* c = computers().first; c; c = c->next)
        if (c->id == id)
            return c;
    return nullptr;
}

bool any_computer_changed()
{
    for (vox_computer* c = computers().first; c; c = c->next)
        if (c->changed)
            return true;
    return false;
}

void save_computer_words()
{
    for (vox_computer* c = computers().first; c; c = c->next) {
        c->kept_word = c->working_word;
        c->kept_letter_mask = c->letter_mask;
    }
}

void restore_computer_words()
{
    for (vox_computer* c = computers().first; c; c = c->next) {
        c->working_word = c->kept_word;
        c->letter_mask = c->kept_letter_mask;
    }
}

stddisk* next_disk(stddisk* d)
{
    vox_computer* c = computers().first;
    if (d) {
        if (d->next_disk)
            return d->next_disk;
        // At the end of one computer's disks, the owner is found by the address of its list, and
        // the search goes on from the computer after it. Computers without disks are passed over;
        // a disk that is in no computer's list ends the walk.
        for (; c && &c->disks != d->owner_list; c = c->next) {}
        c = c ? c->next : nullptr;
    }
    for (; c; c = c->next)
        if (c->disks.first())
            return c->disks.first();
    return nullptr;
}

stddisk* find_bios_disk(vox_computer* c, uint8_t number)
{
    for (stddisk* d = c ? c->disks.first() : nullptr; d; d = d->next_disk)
        if (d->bios_known && d->bios_number == number)
            return d;
    return nullptr;
}

stddisk* find_boot_disk(stddisk* d)
{
    if (!d || !d->bios_known)
        return nullptr;
    // 0x80 is the BIOS number of the first hard disk.
    return find_bios_disk(d->computer, 0x80);
}

// ---- table passes ---------------------------------------------------------------------

bool rebuild_computer(vox_computer* c, uint32_t mode, stddisk* disk)
{
    bool physical = c && c->is_physical();
    bool ok = true;
    if (physical) {
        c->changed = 0;
        for (stddisk* d = c->disks.first(); d; d = d->next_disk) {
            if (!d->usable)
                continue;
            uint32_t m = mode;
            // With a disk given, the others are still rebuilt, but without writing or collapsing.
            // For disks A, B and C with `disk` = B and TABLE_WRITE in the mode, only B keeps that
            // flag.
            if (disk && d != disk)
                m &= ~uint32_t(TABLE_WRITE | TABLE_COLLAPSE);
            // The call stands before `&& ok` so that a failure on one disk does not keep the later
            // ones from being rebuilt.
            ok = rebuild_disk(d, m) && ok;
            // `changed` ends up as 1 when at least one usable disk has room for a logical or
            // primary partition.
            if (d->can_add_logical() || d->has_free_primary())
                c->changed = 1;
        }
    }
    // Letters are assigned after all disks are rebuilt, and also for a computer that is not
    // physical, although the result is then false.
    if (c)
        assign_computer_letters(c);
    return physical && ok;
}

bool scan_all_tables(vox_computer* c)
{
    bool result = rebuild_computer(c, TABLE_READ_ONLY, nullptr);
    if (!c)
        return result;
    if (!c->scan_status)
        c->after_scan();
    // The snapshots are taken between the two passes: after the read, so that they hold the tables
    // as found, and before the collapse changes the current trees. The result is that of the read
    // alone.
    for (stddisk* d = c->disks.first(); d; d = d->next_disk)
        if (d->usable)
            snapshot_tables(d);
    rebuild_computer(c, TABLE_COLLAPSE, nullptr);
    refresh_free_space_lists();
    return result;
}

void snapshot_tables(stddisk* d)
{
    if (!d)
        return;
    d->save_table_options();
    table_holder** current = d->root_table_ref();
    table_holder** saved = d->saved_root_ref();
    // An existing snapshot is kept, so a caller that wants a new one must free the old and null
    // the pointer first. The table options above are saved in either case.
    if (current && *current && saved && !*saved)
        *saved = clone_table_tree(d, d, *current);
}

table_holder* clone_table_tree(stddisk* target, stddisk* source, table_holder* root)
{
    return root ? clone_table(target, source, root, nullptr, 0) : nullptr;
}

void commit_snapshots()
{
    for (vox_computer* c = computers().first; c; c = c->next) {
        for (stddisk* d = c->disks.first(); d; d = d->next_disk) {
            if (!has_both_trees(d))
                continue;
            table_holder** saved = d->saved_root_ref();
            // Freed and nulled first, since snapshot_tables() fills only an empty slot.
            free_table_tree(d, *saved);
            *saved = nullptr;
            snapshot_tables(d);
        }
        rebuild_computer(c, TABLE_COLLAPSE, nullptr);
    }
    refresh_free_space_lists();
}

void revert_to_snapshots()
{
    for (vox_computer* c = computers().first; c; c = c->next) {
        for (stddisk* d = c->disks.first(); d; d = d->next_disk) {
            if (!has_both_trees(d))
                continue;
            // The options go back together with the tree, so that the rebuild below sees the pair
            // as it was saved.
            d->restore_table_options();
            // Drops the disk's holder list along with the planned tree; the snapshot is then
            // cloned, not moved, so the plan can be reverted again.
            d->free_tables();
            *d->root_table_ref() = clone_table_tree(d, d, *d->saved_root_ref());
        }
        rebuild_computer(c, TABLE_COLLAPSE, nullptr);
    }
    refresh_free_space_lists();
}

bool rescan_disk(stddisk* d)
{
    vox_computer* c = d ? d->computer : nullptr;
    if (!c)
        return false;
    bool result = rebuild_computer(c, TABLE_READ_ONLY, nullptr);
    // Takes a snapshot only if the disk has none yet; the passes around it cover all disks of the
    // computer.
    snapshot_tables(d);
    rebuild_computer(c, TABLE_COLLAPSE, nullptr);
    return result;
}

void refresh_free_space_lists()
{
    for (stddisk* d = next_disk(nullptr); d; d = next_disk(d)) {
        d->saved_holders.clear();
        // Only plain free space is copied, into new holders without a parent, so the saved list
        // stays intact when a rebuild drops the originals.
        for (holder* h = d->holders.first; h; h = h->next)
            if (h->is_free() && !h->is_table() && !h->is_partition())
                d->saved_holders.append(new holder(d, h->start, h->length, h->entry_index, nullptr));
    }
}

void install_computers()
{
    engine_computer_ops ops;
    ops.id_of = ops_id_of;
    ops.disks_of = ops_disks_of;
    ops.find_by_id = find_computer_by_id;
    ops.open_local = ops_open_local;
    ops.delete_all = ops_delete_all;
    ops.add_disk_by_name = ops_add_disk;
    set_engine_computer_ops(&ops);
    // Lets the table edits start a rebuild through a hook instead of calling this layer directly.
    set_computer_rebuild(rebuild_computer);
}
