// Cylinder-head-sector addresses: conversions to and from sector numbers, the packing of
// an address into the three CHS bytes of a partition-table entry, and the alignment
// operations that move an address to a cylinder or track boundary.
#pragma once

#include <cstdint>

class stddisk;

// An address, or (as a geometry or limit) {sectors per track, highest head, last cylinder}.
struct chs_address {
    uint8_t sector = 0;    // 1-based within the track
    uint8_t head = 0;      // from 0
    uint32_t cylinder = 0; // from 0
    bool operator==(const chs_address&) const = default;
};

// The alignment operations of chs_align and align_lba.
enum chs_align_op : uint32_t {
    CHS_NEXT_CYLINDER_START = 0,
    CHS_CYLINDER_START = 1,
    CHS_ROUND_UP_CYLINDER = 2,
    CHS_ROUND_DOWN_CYLINDER_END = 3,
    CHS_NEXT_TRACK = 4,
    CHS_ROUND_UP_TRACK = 5,
    CHS_CYLINDER_END = 6,
    CHS_PREV_CYLINDER = 7,
    CHS_NEXT_CYLINDER = 8,
    CHS_NEXT_HEAD = 9,
    CHS_NEXT_SECTOR = 10,
    CHS_PREV_CYLINDER_START = 11,
};

bool chs_within_limit(const chs_address& address, const chs_address& limit);
void chs_to_lba(uint32_t& out, const chs_address& address, const chs_address& geometry);
void lba_to_chs(chs_address& out, uint32_t lba, const chs_address& geometry);

// Writes bytes 1-3 of a four-byte entry field (byte 0 is left alone). Cylinder bits 8-9
// go into the top of the sector byte, bits 10-11 into the top of the head byte.
void chs_to_entry(uint8_t* entry, const chs_address& address);
// Decodes bytes 1-3; `standard` (a disk of 64 heads or more) reads the head byte whole.
bool entry_to_chs(chs_address& out, const uint8_t* entry, bool standard);

// A disk whose highest head is 64 or more carries 8-bit heads and 10-bit cylinders.
bool is_standard_chs(const stddisk* disk);
uint32_t chs_cylinder_limit(const stddisk* disk);
bool encode_entry_chs(uint8_t* entry, const chs_address& address, const stddisk* disk);
bool update_entry_chs(uint8_t* entry, uint32_t lba, const stddisk* disk);
uint32_t last_chs_sector(const stddisk* disk);

bool chs_align(uint32_t operation, chs_address& address, const chs_address& geometry);
bool align_lba(uint32_t operation, uint32_t& lba, const chs_address& geometry);
