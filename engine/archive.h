// The archive computer: the contents of an archive (an image of disks and partitions
// made by another program) shown as a computer of its own. Its disks are
// `archive_disk`s, its partitions `archive_holder`s; checking such a partition and
// copying it onto a real disk go to the archive object instead of the file-system
// engine. The archive object itself belongs to the application that opens it
// (ATTR_OPEN_ARCHIVE_COMPUTER); this system only fixes the operations it calls.
//
// Archive disks are never written and never take part in the table passes: their
// partitions are the archive's items, not entries of a table on the disk.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/computer.h"
#include "engine/holder.h"
#include "engine/records.h"

struct engine_context;
struct volume_entry;

// What the archive says about one of its disks.
struct archive_disk_record {
    uint32_t last_sector = 0;
    uint32_t sector_size = 512;
    uint8_t sectors_per_track = 63;
    uint8_t highest_head = 254;
    uint8_t bios_known = 0;
    uint8_t bios_number = 0;
    uint8_t has_tables = 0; // the archive holds the disk's partition tables
    char name[63] = {};     // shown as the disk's name; NUL-terminated
};

// The 32 bytes the archive fills for one of its partitions.
struct archive_item_record {
    uint8_t primary = 1;
    uint8_t active = 0;
    uint8_t hidden = 0; // the hidden state (0 visible)
    uint8_t type = 0;   // the partition type
    uint8_t letters[8] = {0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f}; // per letter scheme
    uint8_t numbers[4] = {0xff, 0xff, 0xff, 0xff}; // per numbering scheme (0xff none)
    int8_t image_byte = 0; // the drive letter the image was made from (0 none)
    uint8_t spare[15] = {};
};
static_assert(sizeof(archive_item_record) == 32);

enum archive_item_kind : uint32_t { ARCHIVE_ITEM_DISK = 2, ARCHIVE_ITEM_PARTITION = 3 };

// The interface the engine calls, in this order of declaration. Living objects register
// themselves, so that a value naming no archive is refused without being followed.
class archive_object {
public:
    archive_object();
    virtual ~archive_object();
    archive_object(const archive_object&) = delete;
    archive_object& operator=(const archive_object&) = delete;

    // Analyses partition item `index`: its area and file system into `entry->info`
    // (start and length on its disk) and its names into `record`. Null on success.
    virtual const ErrorRecord* analyse_item(uint32_t index, volume_entry* entry, archive_item_record* record) = 0;
    virtual uint32_t item_count() = 0;
    virtual uint32_t item_kind(uint32_t index) = 0; // archive_item_kind, anything else is skipped
    // 0 on success.
    virtual int disk_record(uint32_t index, archive_disk_record* record) = 0;
    // Checks partition item `word` (its analysis in `entry`).
    virtual const ErrorRecord* check_item(uint32_t word, volume_entry* entry) = 0;
    // Writes partition item `word` into the target volume's area (`target->info`);
    // `item` is its holder, `context` the engine's state (its stop flag).
    virtual const ErrorRecord* restore_item(uint32_t word, holder* item, volume_entry* target,
                                            engine_context* context) = 0;
    // The sectors of disk item `index` as a disk (reads only), or null.
    virtual simpledisk* disk_view(uint32_t index) = 0;
};

// The living archive at this address, or null.
archive_object* find_archive_object(uintptr_t value);

class archive_computer : public vox_computer {
public:
    explicit archive_computer(archive_object* archive) : archive(archive) {}
    bool is_physical() const override { return false; }
    archive_object* archive;
};

class arc_pln_disk;

class archive_disk : public stddisk {
public:
    archive_disk(archive_computer* owner, uint32_t index, const archive_disk_record& record);
    ~archive_disk() override;
    // Reads go to the archive's image of the disk; nothing is ever written.
    bool device_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done) override;
    // The archive's image of the disk as a plain disk with its tables read, built on
    // first use; null when the archive holds no tables for it.
    arc_pln_disk* plain_view();

    uint32_t index;
    archive_disk_record record;
    uint8_t may_have_tables = 1;

private:
    std::unique_ptr<arc_pln_disk> view_;
};

// A plain-disk view over the archive's sectors of one disk, for the table reader.
class arc_pln_disk : public plain_disk {
public:
    explicit arc_pln_disk(simpledisk* image) : image_(image) {}
    bool device_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done) override;

private:
    simpledisk* image_;
};

class archive_holder : public partition_holder {
public:
    archive_holder(archive_disk* disk, uint32_t index);
    uint8_t letter(uint32_t scheme) const override;
    uint8_t archive_byte() const override { return uint8_t(record.image_byte); }
    void set_archive_byte(uint8_t v) override { record.image_byte = int8_t(v); }
    uint8_t type_byte() const override { return record.type; }
    bool active() const override { return record.active != 0; }
    uint32_t hidden_mark() const override { return record.hidden; }
    bool is_primary() const override { return record.primary != 0; }

    uint32_t index;
    archive_item_record record;
};

// ATTR_OPEN_ARCHIVE_COMPUTER: the computer of a living archive object (selected by the
// caller), or null for a value that names none.
archive_computer* open_archive_computer(uintptr_t value);
// The archive whose computer holds the holder's disk, or null (not an archive item).
archive_holder* as_archive_item(holder* h);
archive_object* archive_of(const holder* h);
// Checks and copies that go to the archive object for its items.
const ErrorRecord* check_archive_item(archive_holder* h, volume_entry* entry);
const ErrorRecord* restore_archive_item(archive_holder* h, volume_entry* target);
