// Disk order and drive letters. The disks are ordered as a BIOS would number them (BIOS
// number first, then bus, host, bus and target), and every partition gets the letter a
// DOS-family system would give it, under eight letter schemes at once:
//   0  every FAT partition in walk order (simple walk)
//   1  every small-FAT primary of the BIOS disks
//   2  small FAT: active or first primary, logicals, other primaries; BIOS disks then each
//   3  as 2 over every FAT type, following 0x0F links too
//   4  first small-FAT or NTFS primary of the BIOS disks
//   5  types 0x01, 0x04, 0x06 outside any 0x0F link (simple walk)
//   6  as 2 over small FAT and NTFS, all usable disks
//   7  as 3 over FAT and NTFS, all usable disks
// A letter's value: bit 0 the disk is checked against the 1024-cylinder limit, bit 1 the
// partition lies beyond it (a CHS-only system would not see it).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/disk.h"

class vox_computer;
class table_holder;

using ordered_disks = std::vector<stddisk*>;

uint32_t bus_rank(const stddisk* disk, uint32_t flag);
bool disk_order_less(const stddisk* a, const stddisk* b, uint32_t flag);
bool bios_order_less(const stddisk* a, const stddisk* b);
// Stable insertion of the usable disks whose BIOS-known flag equals `bios`.
void insert_sorted(ordered_disks& list, vox_computer* computer, bool bios,
                   bool (*less)(const stddisk*, const stddisk*, uint32_t));
void bios_disk_list(ordered_disks& list, vox_computer* computer);
void all_disk_list(ordered_disks& list, vox_computer* computer, const ordered_disks& bios);
void ordered_disk_list(ordered_disks& list, vox_computer* computer, const ordered_disks& bios);

// Disk-manager overlays in the MBR.
uint8_t detect_overlay_type(stddisk* disk);
bool detect_disk_overlay(stddisk* disk);

void assign_simple_letters(vox_computer* computer, const ordered_disks& bios);
void assign_drive_letters(vox_computer* computer, const ordered_disks& bios);
// The scheme named by the computer's limit word takes the kept or the handlers' letters.
void assign_handler_letters(vox_computer* computer);
// All three steps, as every rebuild of a computer ends.
void assign_computer_letters(vox_computer* computer);
