// The PC partition-table format: the MBR and the chain of extended boot records, read
// into the holder tree of a disk and written back in the same layout.
//
// In the MBR every start is absolute. In an extended boot record a data entry's start is
// relative to that record's own sector, and a link entry's start is relative to the
// first extended boot record (the start of the extended partition).
//
// What a read pass refuses: a link that points outside the extended partition or deeper
// than max_chain_depth ends the chain there, and the chain is then kept as read (never
// collapsed, never rewritten), as it is when one of its records could not be read. A
// link back to a record already visited ends the chain too, but only the link is
// dropped: the chain before it is whole, and once any record of the chain is written
// the record that held the link is written with it, so that no loop stays on the disk. An entry whose end wraps or passes the last sector is
// flagged; a logical partition that passes the last sector or lies outside its extended
// partition damages its chain, and so does an extended partition that passes the last
// sector. No table with an entry past the last sector is ever written. A disk whose MBR
// holds a GPT protective entry is never written.
//
// Type 0x85 (Linux extended) is read and written as an extended partition, as the Linux
// kernel and sfdisk read it; it keeps its type when the chain is rewritten.
#pragma once

#include <cstdint>

#include "engine/holder.h"

// Mode flags of a table pass.
enum table_mode : uint32_t {
    TABLE_COLLAPSE = 1,  // collapse empty extended links
    TABLE_WRITE = 2,     // write changed tables
    TABLE_LIST_ALL = 4,  // list every holder in the disk's holder list
    TABLE_READ_ONLY = 8, // no overlap marks, no listing of tables that already have a holder
    TABLE_NO_IDS = 16,   // new partition holders get no id
};

constexpr uint32_t max_chain_depth = 256;

// What the read of a disk's tables found wrong, one bit a kind, so that the user can be
// told: kept per disk from its last fresh read (`plain_disk::table_damage`).
enum table_damage_kind : uint32_t {
    TABLE_DAMAGE_LOOP = 1,       // a link of the extended chain leads back into the chain
    TABLE_DAMAGE_OVERLAP = 2,    // entries (or a record and an entry) overlap each other
    TABLE_DAMAGE_PAST_END = 4,   // an entry or a link passes the disk's last sector
    TABLE_DAMAGE_UNREADABLE = 8, // a record of the chain cannot be read or has no signature
    TABLE_DAMAGE_OUTSIDE = 16,   // a logical partition or a link outside its extended partition
};
// The `table_damage_kind` bits of a disk's last fresh read; 0 for a disk without tables.
uint32_t table_damage_of(const stddisk* disk);

// One full pass over a disk's table tree: reads tables not yet read, lists holders,
// recomputes the link fields, collapses empty links (TABLE_COLLAPSE) and writes changed
// tables deepest first, the MBR last (TABLE_WRITE). The callback is called each time a
// table is finished. Returns true when the pass met no read or write error.
using table_done_fn = void (*)(void* argument, table_holder* table);
bool table_pass(stddisk* disk, uint32_t mode, table_holder** root = nullptr,
                table_done_fn callback = nullptr, void* argument = nullptr);

// Frees a whole table tree of a disk (holders are unlinked from the holder list first).
void free_table_tree(stddisk* disk, table_holder* root);

// Rebuilds one disk: drops its holders, runs a pass with the mode, numbers the
// partitions, recomputes free space and the placement flags. Returns false on a pass error.
bool rebuild_disk(stddisk* disk, uint32_t mode);
// Rebuilds every disk of a list; the write and collapse flags apply only to `only`
// when it is given.
bool rebuild_disk_list(disk_list* list, uint32_t mode, stddisk* only);
// What a table edit calls: the rebuilder installed for the disk's computer (which adds
// drive letters; set_computer_rebuild is one of the disk layer's hooks), else the disk's
// own list, else the disk alone.
bool rebuild_after_change(stddisk* disk, bool write, bool collapse);

uint32_t count_listed_partitions(stddisk* disk);
// Every entry of the table (data or link, hidden or not; `except`'s own entry left out)
// names sectors of the disk only. Link starts in an extended boot record count from
// `chain_base`, the first record of the chain. A table that fails this is never written:
// whatever read such an entry (a kernel, another tool) would reach past the disk's end.
bool entries_inside_disk(const stddisk* disk, const table_holder* t, uint32_t chain_base,
                         const holder* except = nullptr);
// Copies boot code over sector 0: at most bytes 0-425 with keep_record, else 0-439. The
// disk signature and the bytes after it stay the target's.
bool write_boot_code(const uint8_t* data, stddisk* disk, bool keep_record);
bool read_disk_signature(stddisk* disk);
bool reread_kernel_tables(disk_list* list);
void holder_set_lba_type(holder* h, bool lba, bool write);
// The template written in front of a new MBR's record area (bytes 0-425).
const uint8_t* boot_code_template();
constexpr uint32_t boot_code_template_size = 426;

// Type predicates and names.
bool is_extended_type(uint8_t t);
bool is_lba_type(uint8_t t);
bool is_fat_small_type(uint8_t t);
bool is_fat16_type(uint8_t t);
bool is_fat32_type(uint8_t t);
bool is_fat_type(uint8_t t);
bool is_fat_or_ntfs_type(uint8_t t);
bool is_fat_small_or_ntfs_type(uint8_t t);
bool is_overlay_type(uint8_t t);
bool same_type_family(uint8_t a, uint8_t b);
bool same_fat_type(uint8_t a, uint8_t b);
bool is_data_partition_type(uint8_t t, bool no_overlays);
const char* partition_type_name(uint32_t type);
constexpr uint8_t gpt_protective_type = 0xEE;
constexpr uint8_t linux_extended_type = 0x85;

// The boot-location record parsed from a table sector; false when none of the three
// forms is present.
struct parsed_boot_record {
    bool present = false;      // a record form was recognised
    bool has_location = false; // it names a location
    boot_location location;
    bool has_hidden_array = false;
    uint8_t hidden[4] = {0, 0, 0, 0};
};
parsed_boot_record parse_boot_record(const uint8_t* sector, const stddisk* disk);
