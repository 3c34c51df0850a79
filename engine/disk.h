// The disk class family: every disk of the model, and the sector I/O through which the
// partition-table code and the file-system processors reach it.
//
// simpledisk <- stddisk <- plain_disk <- local_disk <- (device classes). A stddisk has a
// sector size, a size, a geometry, statistics and its place in its computer's disk
// list; sector_io retries sector by sector and asks the I/O-error question about a bad
// sector. A plain_disk adds the partition tables, the BIOS data, the boot-location record
// and the overlay state. The device access itself (device_io) is left to the classes
// that know the device.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/chs.h"
#include "engine/disk_hooks.h"

class holder;
class table_holder;
class vox_computer;
class disk_list;

// Operation codes of sector_io and device_io.
enum disk_op : uint32_t {
    DISK_OP_READ = 2,
    DISK_OP_WRITE = 3,
    DISK_OP_REREAD_TABLE = 5, // device_io only: the kernel re-reads the partition table
};

// Bus classes used for ordering the disks.
enum disk_bus_class : uint32_t {
    BUS_UNKNOWN = 0,
    BUS_SCSI = 1,
    BUS_IDE = 3,
    BUS_USB = 7,
    BUS_ATA_RAID = 8,
};

// Abstract root of the disk family. Buffers given to sector_io start at a multiple of
// the sector size; `done` receives the number of sectors transferred (or passed over).
class simpledisk {
public:
    simpledisk();
    simpledisk(const simpledisk&);
    simpledisk& operator=(const simpledisk&) { return *this; }
    virtual ~simpledisk() = default;
    virtual bool sector_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done) = 0;

    // A number no other disk object of this run has had, not even one that lived at the
    // same address before: what is kept about a disk beyond one call names it by this.
    uint64_t identity() const { return identity_; }

private:
    uint64_t identity_;
};

// The holders of one disk in order of start sector (operations in holder.cpp).
struct holder_list {
    holder* first = nullptr;
    holder* last = nullptr;
    uint32_t count = 0;

    void append(holder* h);
    void unlink(holder* h);
    void insert_after(holder* after, holder* h); // after == nullptr: at the front
    void insert_sorted(holder* h);               // by start sector, after equal starts
    void clear();                                // unlinks and deletes every holder
    bool contains(const holder* h) const;
};

// Where a boot manager finds the partition to start (bytes 424-439 of the MBR).
struct boot_location {
    uint32_t lba = 0;
    uint8_t drive = 0;
    uint8_t extra[2] = {0, 0};
    uint8_t install_boot_code = 0;
};

// What the BIOS says about a disk's size, for refine_disk_size.
struct bios_size_info {
    bool has_extended = false;   // the BIOS gave an extended-parameters block
    uint32_t bytes_per_sector = 0;
    uint64_t sectors = 0;
};

// The old contents of the sectors a change wrote, in the order written, so that the
// change can be taken back (see stddisk::record_undo).
struct sector_undo {
    struct saved {
        uint32_t lba;
        std::vector<uint8_t> bytes;
    };
    std::vector<saved> sectors;
    bool complete = true;      // false when an old content could not be read
    bool write_failed = false; // a write while recording did not reach the disk
};

class stddisk : public simpledisk {
public:
    stddisk();
    ~stddisk() override;
    stddisk(const stddisk&) = delete;
    stddisk& operator=(const stddisk&) = delete;

    bool sector_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done) override;

    // Reads without retries and without asking anybody: the first failure ends the
    // read. For background work (the speed probe) that must not question the user.
    bool read_quiet(uint32_t lba, void* buffer, uint32_t count);

    virtual void save_table_options() {}
    virtual void drop_holders() {}
    virtual void free_tables() {}
    virtual void restore_table_options() {}
    // The disk's pending-change word (ATTR_DISK_STATE_WORD), read as the partitions' one.
    virtual uint32_t pending_change() const { return 0; }
    virtual const uint8_t* bios_record() const { return nullptr; }
    virtual const uint8_t* bios_detail() const { return nullptr; }
    virtual bool overlay_active() const { return false; }
    virtual const uint8_t* identify_data() const { return nullptr; }
    virtual uint32_t get_last_chs_sector() const { return ::last_chs_sector(this); }
    virtual table_holder* root_table() const { return nullptr; }
    virtual boot_location* get_boot_location() { return nullptr; }
    virtual table_holder** root_table_ref() { return nullptr; }
    virtual table_holder** saved_root_ref() { return nullptr; }
    virtual uint8_t boot_flag() const { return 0; }
    virtual uint32_t boot_word() const { return 0; }
    virtual uint32_t disk_index() const;
    virtual uint8_t overlay_type() const { return 0; }
    virtual uint8_t root_type() const { return 0; }
    virtual uint8_t bios_geometry_used() const { return 1; }
    virtual bool has_tables() const { return false; }
    // What the planner may place on this disk, worked out by the table rebuild:
    // - can_add_logical: a new logical partition fits (a free MBR entry for a new
    //   container, or an existing extended partition);
    // - has_free_primary: an MBR entry is free (empty or marked removed).
    virtual uint8_t can_add_logical() const { return 0; }
    virtual uint8_t boot_byte() const { return 0; }
    virtual uint8_t has_free_primary() const { return 0; }
    virtual void set_pending_change(uint32_t) {}
    virtual void set_overlay_active(bool) {}
    virtual void set_can_add_logical(uint8_t) {}
    virtual void set_boot_byte(uint8_t) {}
    virtual void set_boot_flag(uint8_t) {}
    virtual void set_boot_word(uint32_t) {}
    virtual void set_has_free_primary(uint8_t) {}
    virtual void set_overlay_type(uint8_t) {}
    virtual void set_root_type(uint8_t) {}
    virtual void apply_letter_range(uint32_t /*start*/, uint32_t /*length*/, uint8_t /*letter*/) {}
    virtual bool device_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done) = 0;
    // How a reader is about to read, so that the device reads ahead where that pays:
    // straight through (`sequential`), or as the disk's callers read by default (a few
    // sectors at far-apart places, where read-ahead would bring in a window at each).
    virtual void advise_sequential(bool /*sequential*/) {}
    // The reads that follow are a few sectors each at many far-apart places, each read
    // once (`uncached`): the device may read them past its cache, which they would only
    // fill (with pages of zeros, for the holes of a sparse image).
    virtual void advise_uncached(bool /*uncached*/) {}
    // The sectors the reader wants next: the device may start reading them now.
    virtual void read_ahead(uint32_t /*lba*/, uint32_t /*count*/) {}
    // A read that may run on another thread while the disk serves its other calls (a
    // reader ahead of a long walk): straight from the device into a buffer aligned to
    // 4 KiB and to the sector size, with no retry, no question and no counts. False when
    // it failed or where the disk has no such read (`concurrent_reads` false); the caller
    // then reads the sectors through sector_io on its own thread.
    virtual bool concurrent_reads() const { return false; }
    virtual bool read_concurrently(uint32_t /*lba*/, void* /*buffer*/, uint32_t /*count*/) { return false; }
    // While reads are advised uncached: a descriptor that reads the device's sectors past
    // the page cache (byte 0 is sector 0), for a reader that keeps many small reads under
    // way at once from one thread (the kernel's asynchronous I/O), and the alignment its
    // buffers, offsets and sizes need (`align`, in bytes). Such reads ask no question and
    // are counted by nobody. -1 where there is none, or where reads must pass the disk's
    // own sector I/O.
    virtual int direct_descriptor(uint32_t& align) const
    {
        align = 0;
        return -1;
    }
    // The descriptor through which the device's sectors can be mapped into memory for
    // reading (byte 0 is sector 0): a reader that looks at a few bytes of many sectors then
    // reads them where the page cache holds them, without a copy. -1 where they cannot be
    // mapped, or where reads must pass the disk's own sector I/O. A mapped sector that
    // cannot be read raises SIGBUS on access: the reader must meet it and read the sector
    // again through sector_io, where the retries and the I/O-error question are.
    virtual int mappable_descriptor() const { return -1; }
    // Whether `copy_from` may move sectors of `source` to this disk: both give their
    // device's descriptor (see `mappable_descriptor`; a disk whose reads or writes must
    // pass its own sector I/O gives none), they are different files or devices (a copy
    // inside one could meet its own writes), the sector sizes match, this disk is
    // writable and keeps no undo, and, where a device takes part, this disk's writes do
    // not each wait for the device (the kernel copies a device's sectors in small pieces).
    bool can_copy_from(const stddisk& source) const;
    // Copies `count` sectors from sector `from` of `source` to sector `to` of this disk
    // inside the kernel, from one descriptor to the other, so that the bytes never pass
    // through a buffer of ours. Counted as the read of `source` and the write here that
    // sector_io would count. No retry and no question: false when it cannot be done here
    // (see `can_copy_from`; a redirected sector 0) or failed; some of the sectors may then
    // have landed, and the caller moves them all again through sector_io.
    bool copy_from(stddisk& source, uint32_t from, uint32_t to, uint32_t count);
    // The copy of `copy_from` without its counts, for a copier on another thread while
    // this disk and `source` serve their other calls (neither is closed, resized or
    // switched meanwhile): it only reads their descriptors and figures. `count_copy`, on
    // their thread, counts what it moved.
    bool copy_concurrently(const stddisk& source, uint32_t from, uint32_t to, uint32_t count);
    // Counts `count` sectors copied from `source` by `copy_concurrently` as `copy_from`
    // counts them.
    void count_copy(stddisk& source, uint32_t count);
    // The device's part of `zero_run`, without the overlay.
    virtual bool device_zero_run(uint32_t lba, uint64_t& end)
    {
        (void)lba;
        end = uint64_t(last_sector) + 1;
        return false;
    }

    bool set_sector_size(uint32_t size);
    void set_geometry(uint8_t sectors_per_track, uint8_t highest_head);
    void set_model(const uint8_t* bytes, size_t length);
    void set_device_name(const std::u32string& name) { device_name = name; }
    // Sets the last sector and the last cylinder that follows from the geometry.
    virtual void set_disk_size(uint32_t last);
    void speed_start();
    bool speed_stop(bool reset);
    // Sectors that read as zeros through sector_io without being read (the holes of a
    // sparse image file): true when every sector from `lba` up to `end` is one, false
    // when the sectors up to `end` may hold data. A disk that knows nothing of holes
    // answers false up to its end.
    bool zero_run(uint32_t lba, uint64_t& end);

    // The write gate. A disk is read-only until the open path that made it has checked
    // that the device itself takes writes (see `allow_writes`); once closed, through
    // `make_read_only`, it stays closed. sector_io refuses every write while it is shut.
    bool writable() const { return writable_; }
    // While `undo` is set, every write first keeps what it replaces there, and a write
    // that fails is noted. For small changes only (a boot sector adapted to its
    // partition and the table entries written for it), never for a volume copy.
    void record_undo(sector_undo* undo) { undo_ = undo; }
    // Writes the kept sectors back, newest first; false when one could not be written
    // or was never kept.
    bool take_back(sector_undo& undo);
    // Why the disk is read-only ("" while it is writable).
    const std::string& read_only_reason() const { return read_only_reason_; }
    // Shuts the gate for good and records why (a GUID-partitioned disk, a device in use).
    void make_read_only(const std::string& reason);

    uint32_t sector_size = 512;
    uint32_t last_sector = 0;
    chs_address geometry{63, 15, 0};
    stddisk* next_disk = nullptr;
    stddisk* prev_disk = nullptr;
    disk_list* owner_list = nullptr; // the list the disk is linked into, if any
    holder_list holders;
    holder_list saved_holders;
    std::u32string display_name; // empty = none
    uint8_t usable = 0;
    std::u32string device_name;
    uint8_t written = 0;
    uint8_t bios_number = 0;
    uint8_t bios_known = 0;
    // Neither the disk's layout nor its device told a geometry: `geometry` is the default,
    // which no partition of the disk was laid out under.
    uint8_t geometry_guessed = 0;
    uint32_t measured_time = 0;
    uint32_t window_start = 0;
    vox_computer* computer = nullptr;
    uint32_t sectors_read = 0;
    uint32_t sectors_measured = 0;
    uint32_t window_read = 0;
    uint32_t sectors_written = 0;
    uint32_t window_written = 0;
    uint8_t ignore_errors = 0;
    // Read sectors that the I/O-error policy passed over (reported done, read as zeros),
    // so that file-system code can tell a skipped metadata read from a real one.
    uint64_t sectors_passed_over = 0;
    uint32_t disk_number = 0;
    uint32_t bus = 0;
    uint32_t host = 0;
    uint32_t target = 0;
    uint32_t bus_class = BUS_UNKNOWN;
    std::string model; // empty = none
    uint32_t speed = 1;
    uint32_t user_word = 0;
    uint8_t marked = 0;
    // Writes that failed and were not retried into success, and the last failing sector.
    uint32_t write_errors = 0;
    uint32_t last_write_error = 0;

protected:
    // For the open paths only, once the device was opened for writing: a disk class that
    // never calls it is never written.
    void allow_writes();

private:
    bool writable_ = false;
    sector_undo* undo_ = nullptr;
    std::string read_only_reason_ = "not opened for writing";
    bool transfer_with_retries(uint32_t op, uint32_t lba, uint8_t* buffer, uint32_t count, uint32_t& done);
};

class plain_disk : public stddisk {
public:
    plain_disk();
    ~plain_disk() override;

    void save_table_options() override;
    void drop_holders() override;
    void free_tables() override;
    void restore_table_options() override;
    uint32_t pending_change() const override { return pending_change_; }
    const uint8_t* bios_record() const override { return bios_record_.get(); }
    const uint8_t* bios_detail() const override { return bios_detail_; }
    bool overlay_active() const override { return overlay_active_ != 0; }
    uint32_t get_last_chs_sector() const override { return last_chs_sector_; }
    table_holder* root_table() const override { return root_table_; }
    boot_location* get_boot_location() override { return &boot_location_; }
    table_holder** root_table_ref() override { return &root_table_; }
    table_holder** saved_root_ref() override { return &saved_root_; }
    uint8_t boot_flag() const override { return boot_flag_; }
    uint32_t boot_word() const override { return boot_word_; }
    uint8_t overlay_type() const override { return overlay_type_; }
    uint8_t root_type() const override { return root_type_; }
    uint8_t bios_geometry_used() const override { return bios_geometry_used_; }
    bool has_tables() const override { return true; }
    uint8_t can_add_logical() const override { return can_add_logical_; }
    uint8_t boot_byte() const override { return boot_byte_; }
    uint8_t has_free_primary() const override { return has_free_primary_; }
    void set_pending_change(uint32_t v) override { pending_change_ = v; }
    void set_overlay_active(bool v) override { overlay_active_ = v; }
    void set_can_add_logical(uint8_t v) override { can_add_logical_ = v; }
    void set_boot_byte(uint8_t v) override { boot_byte_ = v; }
    void set_boot_flag(uint8_t v) override { boot_flag_ = v; }
    void set_boot_word(uint32_t v) override { boot_word_ = v; }
    void set_has_free_primary(uint8_t v) override { has_free_primary_ = v; }
    void set_overlay_type(uint8_t v) override { overlay_type_ = v; }
    void set_root_type(uint8_t v) override { root_type_ = v; }
    void set_root_table(table_holder* t) { root_table_ = t; }

    // The BIOS data (raw record bytes, owned) and the detail block inside it.
    void set_bios_record(std::unique_ptr<uint8_t[]> record, const uint8_t* detail);

    // A disk whose MBR holds a GPT protective entry (type 0xEE) is never written: the
    // tables we know are only a shadow of the GUID table there. Set by the table reader.
    bool gpt_protective = false;
    // The extended chain could not be read whole (a table was unreadable or lacked its
    // signature): the chain is kept as read and never collapsed or rewritten.
    bool chain_damaged = false;
    // What the last fresh read found wrong with the tables (`table_damage_kind` bits),
    // damaging the chain or not.
    uint32_t table_damage = 0;

    uint32_t bios_last_sector = 0;

    void set_disk_size(uint32_t last) override; // also the last CHS sector
    // Takes the size from the geometry and the BIOS data; false without sectors per track.
    bool refine_disk_size(const bios_size_info* bios);

private:
    uint8_t bios_geometry_used_ = 0;
    std::unique_ptr<uint8_t[]> bios_record_;
    const uint8_t* bios_detail_ = nullptr;
    uint32_t pending_change_ = 0;
    uint8_t overlay_active_ = 0;
    uint8_t can_add_logical_ = 0, has_free_primary_ = 0;
    uint32_t last_chs_sector_ = 0;
    table_holder* root_table_ = nullptr;
    table_holder* saved_root_ = nullptr;
    boot_location boot_location_;
    uint8_t boot_byte_ = 0;
    uint8_t boot_flag_ = 0;
    uint32_t boot_word_ = 0;
    uint8_t saved_overlay_type_ = 0xBB, saved_root_type_ = 2;
    uint8_t overlay_type_ = 0xBB, root_type_ = 2;
};

// A disk of the local computer.
class local_disk : public plain_disk {
public:
    explicit local_disk(vox_computer* local = nullptr) { computer = local; }
};

// A computer's disks in list order. The list does not own the disks until
// delete_all; a disk unlinks itself when it is destroyed.
class disk_list {
public:
    ~disk_list() { delete_all(); }
    void append(stddisk* disk);
    void unlink(stddisk* disk);
    void delete_all();
    stddisk* at(uint32_t position) const; // from 1; null when out of range
    uint32_t count() const;
    stddisk* first() const { return first_; }
    stddisk* last() const { return last_; }
private:
    stddisk* first_ = nullptr;
    stddisk* last_ = nullptr;
};

// The scratch buffer shared by all disks: two sectors of the largest sector size used
// so far, aligned to that size.
uint8_t* get_scratch_buffer();
uint32_t get_scratch_size();

// Set by every write to any disk.
bool any_disk_written();

// Sectors in 1 MiB on the disk: 0 when its sector size does not divide 1 MiB.
uint32_t sectors_per_mib(const stddisk* d);

// The millisecond clock of the speed measurement (set_disk_clock) is one of the disk
// layer's hooks.

// The disk layer's state, one for the whole process: the engine's context holds it.
struct disk_layer_state {
    // The number given to the last disk made; a disk that goes gives its number back
    // when it was the last one.
    uint32_t disk_counter = 0;
    // Set by every write to any disk.
    bool written = false;
    uint8_t* scratch = nullptr;
    uint32_t scratch_size = 0;
    // The identity given to the last disk object; never reset.
    std::atomic<uint64_t> last_identity{0};
};
disk_layer_state& get_disk_layer_state();
