// The boot sectors the FAT processors write: one built-in template for each system whose
// loader a volume's old boot code named, FAT32's second code sectors, and the reading of
// which system a boot sector's code names.
#pragma once

#include <cstdint>

namespace resizer {

// Systems of the templates: 0 the generic template, 1 DOS / Windows 9x, 2 the recovery
// console loader, 3 the NT loader, 4 PTS-DOS, 5 this tool's own loader.
constexpr uint32_t FATBootSystems = 6;

// Copies the 512-byte template of `system` for a FAT12/16 or a FAT32 volume into
// `sector`; its parameter block is zero. False for an unknown system.
bool fat_boot_template(uint8_t* sector, uint32_t system, bool fat32);

// The FAT32 code sector that system 1 keeps at sectors 2 and 8 (`system` 1) or system 3
// at sector 12 (`system` 3), into `sector`.
void fat32_second_code_sector(uint8_t* sector, uint32_t system);

// The system whose loader file the code of boot sector `sector` names (1 to 4), or 0.
// The code is searched where a FAT12/16 or a FAT32 boot sector keeps it.
uint32_t fat_boot_system(const uint8_t* sector, bool fat32);

} // namespace resizer
