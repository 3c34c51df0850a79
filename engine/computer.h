// Computers: a computer groups disks. The engine knows one local computer (the machine it
// runs on); every computer sits in one global list, which the engine's passes over "all
// disks" follow in order. The table snapshots kept here let the engine compare the
// planned tables with the tables on disk, commit them or throw the plan away.
#pragma once

#include <cstdint>

#include "engine/disk.h"
#include "engine/disk_hooks.h"

class vox_computer {
public:
    vox_computer();
    virtual ~vox_computer();
    vox_computer(const vox_computer&) = delete;
    vox_computer& operator=(const vox_computer&) = delete;

    virtual uint32_t computer_value() const { return 0; }
    virtual uint32_t map_key_to_id(uint32_t /*key*/) { return 0; }
    virtual bool is_physical() const { return true; }
    virtual void after_scan() {}

    vox_computer* next = nullptr;
    vox_computer* prev = nullptr;
    disk_list disks;
    uint32_t changed = 0;
    uint32_t scan_status = 0;
    uint32_t kept_word = 0;
    uint32_t working_word = 0;
    uint32_t id = 0;
    uint8_t restart_required = 0;
    uint8_t spare_byte = 0;
    uint32_t word_b = 7;
    // Below 8: the letter scheme that takes the volume handlers' letters.
    uint32_t limit_word = 8;
    // Set: IDE disks rank before SCSI disks in the disk order.
    uint32_t order_flag = 0;
    // The drive letters still free for planned partitions: bit n stands for 'C' + n.
    // Kept with the words, so that a replay starts from the committed letters.
    uint32_t letter_mask = all_letters;
    uint32_t kept_letter_mask = all_letters;
    static constexpr uint32_t all_letters = 0x00FFFFFFu;
};

// The machine the engine runs on. Exactly one exists at a time.
class local_computer : public vox_computer {
public:
    local_computer();
    ~local_computer() override;
    uint32_t map_key_to_id(uint32_t key) override;
};

// The key hook (set_computer_key_hook) is one of the disk layer's hooks.

local_computer* get_local_computer();
// Constructs the local computer on first use: the disks are enumerated, matched to the
// BIOS drives, ordered and their tables scanned.
local_computer* open_local_computer();
void close_local_computer();
bool is_local_computer(const vox_computer* computer);

using computer_predicate = bool (*)(const vox_computer* computer);
vox_computer* next_computer(vox_computer* computer, computer_predicate predicate = nullptr);
void delete_computers(computer_predicate predicate); // null: every computer
vox_computer* find_computer_by_id(uint32_t id);
bool any_computer_changed();
void save_computer_words();
void restore_computer_words();

// Disks over all computers in list order.
stddisk* next_disk(stddisk* disk);
stddisk* find_bios_disk(vox_computer* computer, uint8_t bios_number);
stddisk* find_boot_disk(stddisk* disk);

// Table passes over a computer's disks, with drive letters at the end.
bool rebuild_computer(vox_computer* computer, uint32_t mode, stddisk* disk);
bool scan_all_tables(vox_computer* computer);

// Table snapshots.
void snapshot_tables(stddisk* disk);
table_holder* clone_table_tree(stddisk* target, stddisk* source, table_holder* root);
void commit_snapshots();
void revert_to_snapshots();
bool rescan_disk(stddisk* disk);
void refresh_free_space_lists();

// Makes the computers known to the engine's attribute interface and to the table edits.
void install_computers();
