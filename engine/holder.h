// Holders: everything that occupies sectors on a disk. A partition, a partition-table
// sector or a region of free space. The holders of a disk form the table tree (each
// table_holder has four entries pointing to what they describe) and, at the same time,
// the disk's holder list in order of start sector.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/disk.h"
#include "engine/vol_handler.h"

class table_holder;
struct partition_state;

// Flag bits of a holder.
enum holder_flag : uint32_t {
    HOLDER_OVERLAP = 1,       // overlaps another holder
    HOLDER_READ_ERROR = 2,    // its sector could not be read
    HOLDER_NO_SIGNATURE = 4,  // its sector has no 0xAA55 signature
    HOLDER_WRITE_ERROR = 8,   // writing its sector failed
    HOLDER_OUTSIDE_DISK = 16, // its entry wraps around 2^32 or passes the disk's last sector
    HOLDER_BAD_LINK = 32,     // a link of this table was refused (loop, outside the container)
    HOLDER_OUTSIDE_CONTAINER = 64, // a logical partition read outside its extended partition
    HOLDER_LOOP_CUT = 128,    // its link back into the chain was dropped as read
};

// One entry of a table in memory: the 16 entry bytes, the hidden mark (0 visible, 1
// hidden by type bit 0x10 or by type 0xBB, 2 hidden by type 0) and what it describes.
struct table_entry {
    uint8_t bytes[16] = {};
    uint32_t hidden_mark = 0;
    holder* child = nullptr;

    uint8_t boot_flag() const { return bytes[0]; }
    uint8_t type() const { return bytes[4]; }
    uint32_t start() const;
    uint32_t length() const;
    void set_type(uint8_t t) { bytes[4] = t; }
    void set_start(uint32_t v);
    void set_length(uint32_t v);
    bool empty() const; // type 0 and no sectors
};

// What a deleted partition hands to the partition that replaces it.
struct partition_data {
    uint32_t id = 0;
    uint8_t letter = 0;
    uint8_t quiet = 0;
    std::unique_ptr<vol_handler> handler; // until the next placement takes it
    partition_data();
    ~partition_data();
};

// A holder marked as removed stays in the table tree, but its space counts as free and a
// read pass leaves it out of the disk's holder list. An EPBR takes its mark from its
// partitions: `partly` while any of them is still unmarked. The values are the ones the
// engine has always stored, kept as they are.
enum class removal_mark : uint32_t { none = 0, partly = 1, removed = 2 };

class holder {
public:
    holder(stddisk* disk, uint32_t start, uint32_t length, uint32_t index, table_holder* parent);
    virtual ~holder();
    holder(const holder&) = delete;
    holder& operator=(const holder&) = delete;

    // Takes a partition out of its table: the entry is cleared, the table gives the holder
    // up and the caller owns it from here (it drops it where nothing uses it any more).
    // Null for the other holders and for a holder no table entry describes.
    virtual std::unique_ptr<holder> delete_from_tables(bool /*write*/, bool /*release*/, partition_data* /*data*/)
    {
        return nullptr;
    }
    // The pending-change word the caller stored for this partition (ATTR_PART_WORD):
    // 0 nothing pending, 1 a change, above 1 one that goes over every sector.
    virtual uint32_t pending_change() const { return 0; }
    virtual uint32_t id() const { return 0; }
    virtual uint8_t letter(uint32_t /*scheme*/) const { return 0x20; }
    virtual uint32_t letter_value(uint32_t /*scheme*/) const { return 0; }
    virtual uint8_t kept_letter() const { return 0; }
    virtual uint8_t archive_byte() const { return 0; }
    virtual uint32_t number(uint32_t /*scheme*/) const { return 0; }
    virtual table_entry* entries() { return nullptr; }
    virtual uint8_t type_byte() const;
    // The partition's planned state, which the partition holder owns; null for the
    // other holders and for a partition not yet analysed.
    virtual partition_state* planned_state() const { return nullptr; }
    // Hands the holder a planned state (freeing the one it held); only partitions keep one.
    virtual void adopt_planned_state(std::unique_ptr<partition_state> state);
    // Takes the planned state back from the holder, which is left without one.
    virtual std::unique_ptr<partition_state> take_planned_state();
    virtual vol_handler* volume_handler() const { return nullptr; }
    virtual bool changed() const { return false; }
    virtual bool active() const;
    virtual bool is_free() const { return true; }
    virtual uint32_t hidden_mark() const;
    virtual bool is_partition() const { return false; }
    virtual bool is_primary() const;
    virtual bool is_table() const { return false; }
    virtual bool is_valid() const { return false; }
    virtual uint32_t volume_state() const { return 0; }
    virtual void set_active(bool /*write*/) {}
    virtual void set_pending_change(uint32_t) {}
    virtual void set_id(uint32_t) {}
    virtual void assign_letter(uint32_t /*scheme*/, uint8_t& /*counter*/, uint32_t /*value*/) {}
    virtual void set_letter(uint32_t /*scheme*/, uint8_t /*letter*/, uint32_t /*value*/) {}
    virtual void set_kept_letter(uint8_t) {}
    virtual void set_archive_byte(uint8_t) {}
    virtual void set_marked(bool) {}
    // Hands the holder a volume handler; a holder that has one already keeps its own.
    virtual void attach_handler(std::unique_ptr<vol_handler> /*handler*/) {}
    virtual void set_changed(bool) {}
    virtual void revalidate();
    virtual void release_handler() {}
    virtual void set_partition_state(bool /*notify*/, std::unique_ptr<vol_handler> /*handler*/, uint8_t /*letter*/) {}
    virtual bool lock_volume(uint32_t /*mode*/) { return true; }
    virtual void set_volume_letter(uint8_t /*letter*/, bool /*apply*/) {}
    virtual void release_volume(uint32_t /*mode*/) {}
    virtual void clear_numbers() {}
    virtual void set_number(uint32_t /*scheme*/, uint32_t /*value*/) {}
    virtual void take_number(uint32_t /*scheme*/, uint32_t* /*counters*/) {}
    virtual void mark_valid() {}

    bool marked_removed() const { return removal == removal_mark::removed; }
    // The entry of the parent table that describes this holder, or null.
    table_entry* own_entry() const;
    // Last sector of the extent, clamped to the disk (a wrapped entry ends at the disk end).
    uint32_t end_sector() const;

    holder* next = nullptr;
    holder* prev = nullptr;
    uint32_t start = 0;
    uint32_t length = 0;
    uint32_t entry_index = 0;
    table_holder* parent = nullptr;
    stddisk* disk = nullptr;
    uint32_t flags = 0;
    holder* next_listed = nullptr;
    uint32_t running_index = 0;
    removal_mark removal = removal_mark::none;
    holder_list* owner = nullptr; // the holder list it is linked into
    // For free space: the gap exactly as found, before its start was rounded up to a
    // track and its end down to a cylinder end. Restoring a found partition uses it.
    uint32_t exact_start = 0;
    uint32_t exact_length = 0;
};

class partition_holder : public holder {
public:
    partition_holder(stddisk* disk, uint32_t start, uint32_t length, uint32_t index,
                     table_holder* parent, uint32_t id);
    ~partition_holder() override;

    std::unique_ptr<holder> delete_from_tables(bool write, bool release, partition_data* data) override;
    uint32_t pending_change() const override { return pending_change_; }
    uint32_t id() const override { return id_; }
    uint8_t letter(uint32_t scheme) const override { return scheme < 8 ? letters_[scheme] : 0x7F; }
    uint32_t letter_value(uint32_t scheme) const override { return scheme < 8 ? letter_values_[scheme] : 0; }
    uint8_t kept_letter() const override { return kept_letter_; }
    uint32_t number(uint32_t scheme) const override { return scheme < 3 ? numbers_[scheme] : 0xFFFF; }
    partition_state* planned_state() const override { return state_.get(); }
    void adopt_planned_state(std::unique_ptr<partition_state> state) override;
    std::unique_ptr<partition_state> take_planned_state() override;
    vol_handler* volume_handler() const override { return handler_.get(); }
    bool is_free() const override { return false; }
    bool is_partition() const override { return true; }
    uint32_t volume_state() const override;
    void set_active(bool write) override;
    void set_pending_change(uint32_t v) override { pending_change_ = v; }
    void set_id(uint32_t v) override { id_ = v; }
    void assign_letter(uint32_t scheme, uint8_t& counter, uint32_t value) override;
    void set_letter(uint32_t scheme, uint8_t letter, uint32_t value) override;
    void set_kept_letter(uint8_t v) override { kept_letter_ = v; }
    void set_marked(bool flag) override;
    void attach_handler(std::unique_ptr<vol_handler> h) override;
    void release_handler() override;
    void set_partition_state(bool notify, std::unique_ptr<vol_handler> handler, uint8_t letter) override;
    bool lock_volume(uint32_t mode) override;
    void set_volume_letter(uint8_t letter, bool apply) override;
    void release_volume(uint32_t mode) override;
    void clear_numbers() override;
    void set_number(uint32_t scheme, uint32_t value) override { if (scheme < 3) numbers_[scheme] = value; }
    void take_number(uint32_t scheme, uint32_t* counters) override;


private:
    std::unique_ptr<partition_state> state_;
    uint8_t letters_[8];
    uint32_t letter_values_[8] = {};
    uint32_t numbers_[3];
    uint32_t pending_change_ = 0;
    uint32_t id_ = 0;
    uint8_t kept_letter_ = 0;
    std::unique_ptr<vol_handler> handler_;
};

class table_holder : public holder {
public:
    table_holder(stddisk* disk, uint32_t lba, uint32_t index, table_holder* parent);

    uint32_t number(uint32_t scheme) const override;
    table_entry* entries() override { return entries_; }
    bool changed() const override { return changed_ != 0; }
    bool is_free() const override { return false; }
    bool is_table() const override { return true; }
    bool is_valid() const override { return valid_ != 0; }
    void set_changed(bool flag) override { changed_ = flag; }
    void mark_valid() override { valid_ = 1; }

    table_entry entries_[4];

private:
    uint8_t valid_ = 0;
    uint8_t changed_ = 0;
};

// Id counters: each advances by 2. Ids 0 and 1 mean "none" and "the edit's item", so
// every id handed out is at least 2.
uint32_t next_read_id();
uint32_t next_plan_id();
void save_plan_id_counter();
void restore_plan_id_counter();

// The disk lists searched by the lookups over "every computer", in order. A computer
// registers its list when it is made and removes it when it goes.
void register_disk_list(disk_list* list);
void unregister_disk_list(disk_list* list);
const std::vector<disk_list*>& registered_disk_lists();

// The next holder in disk order over the disks of one list (the holder's), or over all
// registered lists when `all` is set.
holder* next_holder(holder* h, bool all);
bool ranges_overlap(uint32_t start1, uint32_t length1, uint32_t start2, uint32_t length2);
bool holder_overlaps(const holder* h, const stddisk* disk, uint32_t start, uint32_t length);

holder* find_holder_by_id(uint32_t id);
// The first holder of the disk that holds this sector, or null.
holder* find_holder_at_sector(stddisk* disk, uint32_t sector);
holder* find_holder_by_letter(disk_list* list, uint8_t letter, uint32_t scheme);
holder* find_holder_by_number(stddisk* disk, uint32_t number, uint32_t scheme);
holder* find_holder_at(stddisk* disk, uint32_t start, uint32_t length);
holder* find_holder_at_number(uint32_t disk_number, uint32_t start, uint32_t length);
stddisk* find_disk_by_number(uint32_t disk_number);

// Table edits.
partition_holder* create_partition_entry(uint32_t start, uint32_t offset, uint32_t length, bool primary,
                                         stddisk* disk, uint8_t type, partition_data* data, bool write,
                                         int preferred_index);
// Moves an extended boot record of the chain to another sector (before the logical
// partition it describes); its entries keep naming the same partitions. False when the
// record describes no partition or the partition would lie before the new place.
bool move_chain_record(table_holder* record, uint32_t lba, bool write);
void set_entry_type(holder* h, uint8_t type, bool write);
// Refused (false, nothing changed) when the table cannot record the mark: an MBR
// without the boot-location record has no hidden-type array, so there only FAT and NTFS
// types can be hidden (by bit 0x10).
bool set_hidden_mark(holder* h, uint32_t mark, bool write);
void move_entry(holder* h, uint32_t index, bool write);
void set_all_hidden_marks(disk_list* list, stddisk* disk, uint32_t mark, bool write);

// Free space helpers. `free_ranges` returns {start, length} pairs.
std::vector<uint32_t> free_ranges(stddisk* disk, bool between_partitions);
uint64_t free_ranges_total(stddisk* disk, bool between_partitions);
bool start_outside(const holder* h);
// Free space where a new logical (primary) partition can be placed.
bool free_takes_logical(const holder* h);
bool free_takes_primary(const holder* h);
const char32_t* volume_display_name(const holder* h);

// The ordered partition list.
struct list_settings {
    uint8_t with_tables = 0;
    uint8_t no_free_space = 0;
    uint8_t descending = 0;
    uint8_t by_number = 0;
    disk_list* computer_filter = nullptr;
    stddisk* disk_filter = nullptr;
    uint32_t letter_scheme = 7;
    uint32_t numbering_scheme = 0;
    uint32_t sort_mode = 3;
};
struct ordered_list {
    holder* first = nullptr;
    uint32_t count = 0;
};
void partition_order_list(ordered_list& out, const list_settings& settings);
