// BIOS drive mapping. The loader that starts the tool leaves a block of BIOS drive data
// at physical address 0x700 and a kernel parameter "MBRCRCS=" with one Adler-32 of the
// MBR per BIOS drive. A disk whose first sector has the same checksum is that BIOS
// drive: it takes the BIOS number, the BIOS heads and sectors per track and the BIOS's
// extended drive data, and keeps the size the device reports.
//
// Both are outside input: the command line is read in bounded words, each checksum must
// be exactly 8 hexadecimal digits, and the block is taken only with its own Adler-32.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class stddisk;

constexpr uint32_t bios_block_offset = 0x700;
constexpr uint32_t bios_block_header = 9;
constexpr uint32_t bios_drive_record = 53;

// What was loaded, one for the whole process: the engine's context holds it.
struct bios_data {
    bool loaded = false;
    std::vector<uint8_t> block; // empty: no BIOS data
    std::vector<uint32_t> checksums;
};
bios_data& get_bios_data();

// Reads the kernel parameter and the block once; nothing when already loaded.
void load_bios_disk_table();
// Forgets what was loaded (tests load other trees).
void reset_bios_disk_table();
bool bios_table_present();
uint32_t bios_drive_count();

// Parses a command line's "MBRCRCS=" checksums; false without the parameter.
bool parse_mbrcrcs(const std::string& cmdline, uint32_t count, std::vector<uint32_t>& out);
// Checks a whole block (header and records): magic, length and Adler-32.
bool valid_bios_block(const uint8_t* block, size_t length);

uint32_t mbr_crc(stddisk* disk);
void bind_bios_drive(stddisk* disk, uint32_t index);

// Matches the disks, in their order, to the BIOS drives: drive i takes the first
// unmatched disk with 512-byte sectors whose checksum equals checksum i.
void match_bios_drives(const std::vector<stddisk*>& disks);
