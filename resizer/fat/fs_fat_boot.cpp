#include "resizer/fat/fs_fat_boot.h"

#include <algorithm>
#include <cstring>

#include "resizer/library/endian.h"

namespace resizer {

namespace {

// The code of every template (fat_boot_code.S): prints the NUL-terminated text that
// follows it, waits for a key and hands the machine back to the BIOS, which tries the
// next boot device. It finds its text relative to itself, so it runs at any offset.
// Assembled with
//   as --32 -o b.o fat_boot_code.S && ld -m elf_i386 -Ttext 0 -o b.elf b.o &&
//   objcopy -O binary -j .text b.elf b.bin
constexpr uint8_t BootCode[] = {
    0xfa, 0x31, 0xc0, 0x8e, 0xd0, 0xbc, 0x00, 0x7c, 0xfb, 0xfc, 0x0e, 0x1f, 0xe8, 0x00, 0x00,
    0x5e, 0x81, 0xc6, 0x1c, 0x00, 0xac, 0x84, 0xc0, 0x74, 0x09, 0xb4, 0x0e, 0xbb, 0x07, 0x00,
    0xcd, 0x10, 0xeb, 0xf2, 0x30, 0xe4, 0xcd, 0x16, 0xcd, 0x19, 0xf4, 0xeb, 0xfd,
};
static_assert(sizeof BootCode == 43);

struct boot_template {
    uint8_t jump16; // short-jump displacement of the FAT12/16 form (0: a near jump to 90)
    uint8_t jump32; // the same for the FAT32 form
    const char* oem;
    const char* shown; // what the code prints
    const char* other; // further texts of the loader, or null
    const char* names; // the loader files it names
    const char* names32; // FAT32 only: names added to those
};

// Short jumps EB xx 90 land at xx + 2: 62 and 90 are where the code follows the FAT12/16
// and the FAT32 parameter blocks.
const boot_template templates[FATBootSystems] = {
    {0, 0, "TESKARN0", "\r\nNon-system disk, press any key...", nullptr, "TESKARN SYS", nullptr},
    {0x3C, 0x58, "MSWIN4.1", "\r\nInvalid system disk\r\nReplace the disk, and then press any key",
     "\r\nDisk I/O error", "IO      SYSMSDOS   SYS", "WINBOOT SYS"},
    {0x3C, 0x58, "MSWIN4.1", "\r\nCMLDR is missing\r\nPress any key to restart", "\r\nDisk error", "CMLDR      ",
     nullptr},
    {0x3C, 0x58, "MSWIN4.1", "\r\nNTLDR is missing\r\nPress any key to restart", "\r\nDisk error", "NTLDR      ",
     nullptr},
    {0x42, 0x5E, "PTSDOS70", "\r\nNon-system disk, press any key...", nullptr, "PTSDOS  SYS", nullptr},
    {0x42, 0x5E, "TESKARN0", "\r\nNon-system disk, press any key...", nullptr, "TESKARN SYS", nullptr},
};

// The names searched for, in the order they are tried.
const char* const detected[] = {"IO      SYSMSDOS   SYS", "CMLDR      ", "NTLDR      ", "PTSDOS  SYS"};

// Writes the code and after it the texts and names of `t` at `at`; returns the end.
uint8_t* put_code(uint8_t* at, const boot_template& t, bool fat32)
{
    std::memcpy(at, BootCode, sizeof BootCode);
    at += sizeof BootCode;
    for (const char* text : {t.shown, t.other, t.names, fat32 ? t.names32 : nullptr}) {
        if (!text)
            continue;
        const size_t n = std::strlen(text);
        std::memcpy(at, text, n);
        at += n;
        // Texts end in NUL, as the code prints them; names are plain 11-byte fields.
        if (text == t.shown || text == t.other)
            *at++ = 0;
    }
    return at;
}

} // namespace

const uint8_t* message_boot_code(uint32_t& size)
{
    size = sizeof BootCode;
    return BootCode;
}

bool fat_boot_template(uint8_t* sector, uint32_t system, bool fat32)
{
    if (system >= FATBootSystems)
        return false;
    const boot_template& t = templates[system];
    std::memset(sector, 0, 512);
    const uint8_t jump = fat32 ? t.jump32 : t.jump16;
    uint32_t codeAt;
    if (jump == 0) {
        // The generic template serves both kinds: its code starts after the longer
        // FAT32 parameter block.
        codeAt = 90;
        sector[0] = 0xE9;
        put16(sector + 1, static_cast<uint16_t>(codeAt - 3));
    } else {
        codeAt = jump + 2u;
        sector[0] = 0xEB;
        sector[1] = jump;
        sector[2] = 0x90;
    }
    std::memcpy(sector + 3, t.oem, 8);
    put_code(sector + codeAt, t, fat32);
    sector[510] = 0x55;
    sector[511] = 0xAA;
    return true;
}

void fat32_second_code_sector(uint8_t* sector, uint32_t system)
{
    std::memset(sector, 0, 512);
    put_code(sector, templates[system == 3 ? 3 : 1], true);
    sector[510] = 0x55;
    sector[511] = 0xAA;
}

uint32_t fat_boot_system(const uint8_t* sector, bool fat32)
{
    const uint8_t* code = sector + (fat32 ? 90 : 62);
    const uint8_t* end = code + (fat32 ? 420 : 448);
    for (uint32_t k = 0; k < sizeof detected / sizeof detected[0]; ++k) {
        const char* name = detected[k];
        if (std::search(code, end, name, name + std::strlen(name)) != end)
            return k + 1;
    }
    return 0;
}

} // namespace resizer
