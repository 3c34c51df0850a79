/*
 * Converts between sector numbers, cylinder/head/sector addresses and the packed CHS bytes of a
 * partition entry, and moves addresses to cylinder, track or sector boundaries. In a geometry,
 * head and cylinder are the highest valid numbers, not counts, while sectors are numbered from 1;
 * hence the +1 and -1 in the formulas. Heads of 64 and up select the packing with 10-bit
 * cylinders, smaller ones the packing with 12 bits. align_lba wraps chs_align for callers that
 * work in sector numbers.
 */
#include "engine/chs.h"

#include <algorithm>
#include <cstring>

#include "engine/disk.h"

bool chs_within_limit(const chs_address& a, const chs_address& limit)
{
    return a.head <= limit.head && a.sector != 0 && a.sector <= limit.sector &&
           a.cylinder <= limit.cylinder;
}

void chs_to_lba(uint32_t& out, const chs_address& a, const chs_address& g)
{
    // With head 254 and 63 sectors, cylinder 1, head 0, sector 1 becomes 255 * 63 = 16065. The
    // arithmetic is 32-bit and wraps beyond that.
    out = ((uint32_t(g.head) + 1) * a.cylinder + a.head) * g.sector + a.sector - 1;
}

// The geometry's sector count must not be zero, as it is a divisor. With head 254 and 63 sectors,
// 16128 is cylinder 1 with remainder 63, so head 1, sector 1.
void lba_to_chs(chs_address& out, uint32_t lba, const chs_address& g)
{
    uint32_t per_cylinder = uint32_t(g.sector) * (uint32_t(g.head) + 1);
    out.cylinder = lba / per_cylinder;
    uint32_t r = lba % per_cylinder;
    out.head = uint8_t(r / g.sector);
    out.sector = uint8_t(r % g.sector + 1);
}

void chs_to_entry(uint8_t* e, const chs_address& a)
{
    // Cylinder bits 10 and 11 go into the top of the head byte, bits 8 and 9 into the top of the
    // sector byte. Up to cylinder 1023 the head byte is left alone, so one writer serves both
    // packings.
    e[1] = uint8_t(a.head | ((a.cylinder >> 4) & 0xC0));
    e[2] = uint8_t(a.sector | ((a.cylinder >> 2) & 0xC0));
    e[3] = uint8_t(a.cylinder & 0xFF);
}

bool entry_to_chs(chs_address& out, const uint8_t* e, bool standard)
{
    out.sector = e[2] & 0x3F;
    out.cylinder = e[3] | (uint32_t(e[2] & 0xC0) << 2);
    if (standard) {
        out.head = e[1];
    } else {
        // Here the head has six bits and the upper two extend the cylinder to 12 bits. The caller
        // must choose the packing, as the bytes do not tell which was used.
        out.head = e[1] & 0x3F;
        out.cylinder |= uint32_t(e[1] & 0xC0) << 4;
    }
    return true;
}

// Head numbers from 64 up need the two bits that the 12-bit form lends to the cylinder.
bool is_standard_chs(const stddisk* disk)
{
    return disk && disk->geometry.head >= 64;
}

uint32_t chs_cylinder_limit(const stddisk* disk)
{
    if (!disk)
        return 0;
    return std::min<uint32_t>(disk->geometry.cylinder, is_standard_chs(disk) ? 1023 : 4095);
}

// The entry is written in either case; false only reports that the address had to be replaced.
bool encode_entry_chs(uint8_t* entry, const chs_address& address, const stddisk* disk)
{
    chs_address a = address;
    bool fits = disk && chs_within_limit(a, disk->geometry) && a.cylinder <= chs_cylinder_limit(disk);
    if (!fits) {
        // An address beyond what the entry can hold is written as the largest one the
        // encoding represents. With 12-bit cylinders 1023 would name a real, smaller
        // cylinder, so those disks get 4095 and the geometry's last head and sector.
        if (is_standard_chs(disk) || !disk) {
            // Head and sector are kept, so cylinder 2000, head 5, sector 7 is stored as 1023, 5,
            // 7.
            a.cylinder = 1023;
        } else {
            a.cylinder = 4095;
            a.head = disk->geometry.head;
            a.sector = disk->geometry.sector;
        }
    }
    chs_to_entry(entry, a);
    return fits;
}

// Returns true only if the bytes changed. Byte 0 is carried over, so the four-byte compare and
// copy affect just the CHS part.
bool update_entry_chs(uint8_t* entry, uint32_t lba, const stddisk* disk)
{
    chs_address a;
    lba_to_chs(a, lba, disk->geometry);
    uint8_t copy[4] = {entry[0], 0, 0, 0};
    encode_entry_chs(copy, a, disk);
    if (std::memcmp(copy, entry, 4) == 0)
        return false;
    std::memcpy(entry, copy, 4);
    return true;
}

uint32_t last_chs_sector(const stddisk* disk)
{
    if (!disk)
        return 0;
    chs_address a;
    // Capped at 1023 for either packing: head 254 with 63 sectors gives at most sector 16450559,
    // and the result never passes the disk's own last sector.
    a.cylinder = std::min<uint32_t>(disk->geometry.cylinder, 1023);
    a.head = disk->geometry.head;
    a.sector = disk->geometry.sector;
    uint64_t lba = (uint64_t(disk->geometry.head) + 1) * a.cylinder * disk->geometry.sector +
                   uint64_t(a.head) * disk->geometry.sector + a.sector - 1;
    return uint32_t(std::min<uint64_t>(lba, disk->last_sector));
}

namespace {

bool at_cylinder_start(const chs_address& a) { return a.sector == 1 && a.head == 0; }
bool at_cylinder_end(const chs_address& a, const chs_address& g)
{
    return a.sector == g.sector && a.head == g.head;
}

} // namespace

// Compound moves set the lower parts first and then call the simpler move. A false result, at the
// last cylinder for instance, can therefore leave the address partly changed.
bool chs_align(uint32_t op, chs_address& a, const chs_address& g)
{
    switch (op) {
    case CHS_NEXT_CYLINDER_START:
        a.sector = 1;
        a.head = 0;
        return chs_align(CHS_NEXT_CYLINDER, a, g);
    case CHS_CYLINDER_START:
        a.sector = 1;
        a.head = 0;
        return true;
    case CHS_ROUND_UP_CYLINDER:
        return at_cylinder_start(a) || chs_align(CHS_NEXT_CYLINDER_START, a, g);
    case CHS_ROUND_DOWN_CYLINDER_END:
        if (at_cylinder_end(a, g))
            return true;
        if (a.cylinder == 0)
            return false;
        a.cylinder--;
        a.sector = g.sector;
        a.head = g.head;
        return true;
    case CHS_NEXT_TRACK:
        a.sector = 1;
        return chs_align(CHS_NEXT_HEAD, a, g);
    case CHS_ROUND_UP_TRACK:
        return at_cylinder_start(a) || chs_align(CHS_NEXT_TRACK, a, g);
    case CHS_CYLINDER_END:
        a.sector = g.sector;
        a.head = g.head;
        return true;
    case CHS_PREV_CYLINDER:
        if (a.cylinder == 0)
            return false;
        a.cylinder--;
        return true;
    case CHS_NEXT_CYLINDER:
        if (a.cylinder >= g.cylinder)
            return false;
        a.cylinder++;
        return true;
    case CHS_NEXT_HEAD:
        if (a.head < g.head) {
            a.head++;
            return true;
        }
        a.head = 0;
        return chs_align(CHS_NEXT_CYLINDER, a, g);
    case CHS_NEXT_SECTOR:
        if (a.sector < g.sector) {
            a.sector++;
            return true;
        }
        return chs_align(CHS_NEXT_TRACK, a, g);
    // From inside cylinder 5 this goes to the start of 5; from the start of 5 it goes to the start
    // of 4.
    case CHS_PREV_CYLINDER_START:
        if (at_cylinder_start(a)) {
            if (a.cylinder == 0)
                return false;
            a.cylinder--;
        }
        a.sector = 1;
        a.head = 0;
        return true;
    default:
        return false;
    }
}

bool align_lba(uint32_t op, uint32_t& lba, const chs_address& g)
{
    if (g.sector == 0)
        return false;
    // Works on a local address, so lba keeps its value when the move fails. Rounding 63 up to a
    // cylinder with head 254 and 63 sectors gives 16065.
    chs_address a;
    lba_to_chs(a, lba, g);
    if (!chs_align(op, a, g))
        return false;
    // Computed in 64 bits so that a result beyond 32 bits is refused rather than wrapped.
    uint64_t out = (uint64_t(g.head) + 1) * a.cylinder * g.sector + uint64_t(a.head) * g.sector +
                   a.sector - 1;
    if (out > 0xFFFFFFFFu)
        return false;
    lba = uint32_t(out);
    return true;
}
