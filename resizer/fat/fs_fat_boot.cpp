#include "resizer/fat/fs_fat_boot.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "resizer/library/endian.h"

namespace resizer {

namespace {

// The template code (fat_boot_code.S, assembled by make_fat_boot_code.sh): the loaders
// once for each place in the sector a template puts them (some also for one place of
// the file), and the code that only prints its text.
#include "resizer/fat/fat_boot_code.inc"

// Where a loader puts its file: the first `sectors` sectors of it (the whole file when
// it is shorter) at `segment`:0, entered at `segment`:`entry`.
struct file_place {
    uint16_t segment;
    uint16_t entry;
    uint16_t sectors;
    bool operator==(const file_place&) const = default;
};

// DOS takes the start of its file at 70:0 and enters it at its second sector; the NT and
// recovery-console loaders, and this tool's, are loaded whole at 2000:0, which may fill
// memory up to 9000:0; PTS-DOS takes the start of its file at 70:0.
constexpr file_place DosPlace{0x0070, 0x0200, 4};
constexpr file_place WholePlace{0x2000, 0, (0x9000 - 0x2000) / 32};
constexpr file_place PtsDosPlace{0x0070, 0, 4};

struct boot_template {
    uint8_t jump16; // short-jump displacement of the FAT12/16 form (0: a near jump)
    uint8_t jump32; // the same for the FAT32 form
    const char* oem;
    const char* shown; // what the code prints when the system file is missing
    const char* other; // what it prints when a read fails, or null
    const char* names; // the loader files it names; the first is the one loaded
    const char* names32; // FAT32 only: names added to those
    file_place place; // where the loader expects its file
};

// Short jumps EB xx 90 land at xx + 2: 62 and 90 are where the code follows the FAT12/16
// and the FAT32 parameter blocks.
const boot_template templates[FATBootSystems] = {
    {0, 0, "TESKARN0", "\r\nNon-system disk, press any key...", nullptr, "TESKARN SYS", nullptr, WholePlace},
    {0x3C, 0x58, "MSWIN4.1", "\r\nInvalid system disk\r\nReplace the disk, and then press any key",
     "\r\nDisk I/O error", "IO      SYSMSDOS   SYS", "WINBOOT SYS", DosPlace},
    {0x3C, 0x58, "MSWIN4.1", "\r\nCMLDR is missing\r\nPress any key to restart", "\r\nDisk error", "CMLDR      ",
     nullptr, WholePlace},
    {0x3C, 0x58, "MSWIN4.1", "\r\nNTLDR is missing\r\nPress any key to restart", "\r\nDisk error", "NTLDR      ",
     nullptr, WholePlace},
    {0x42, 0x5E, "PTSDOS70", "\r\nNon-system disk, press any key...", nullptr, "PTSDOS  SYS", nullptr, PtsDosPlace},
    {0x42, 0x5E, "TESKARN0", "\r\nNon-system disk, press any key...", nullptr, "TESKARN SYS", nullptr, WholePlace},
};

// The names searched for, in the order they are tried.
const char* const detected[] = {"IO      SYSMSDOS   SYS", "CMLDR      ", "NTLDR      ", "PTSDOS  SYS"};

struct code_blob {
    const uint8_t* bytes;
    size_t size;
    // A loader with its file's place in its code (assembled for that place), whose
    // table then holds only the two texts' addresses; null: the place is in the table.
    const file_place* place = nullptr;
};

// The loaders that may go at `codeAt` of a FAT12/16 or a FAT32 boot sector: first the
// one with its file's place in its code (smaller, for the templates whose texts leave
// little room, and only for a template that names that place), then the one that takes
// the place from its table.
std::vector<code_blob> loaders_at(uint32_t codeAt, bool fat32)
{
    if (fat32)
        return codeAt == 90 ? std::vector<code_blob>{{LoaderFat32WholeAt90, sizeof LoaderFat32WholeAt90, &WholePlace},
                                                     {LoaderFat32At90, sizeof LoaderFat32At90}}
                            : std::vector<code_blob>{{LoaderFat32At96, sizeof LoaderFat32At96}};
    return codeAt == 62 ? std::vector<code_blob>{{LoaderFat16Dos, sizeof LoaderFat16Dos, &DosPlace},
                                                 {LoaderFat16At62, sizeof LoaderFat16At62}}
                        : std::vector<code_blob>{{LoaderFat16At68, sizeof LoaderFat16At68}};
}

// Writes at `codeAt` of `sector`, a sector run at address `base`, the loader `code` and
// after it its table with what it needs of `t`: the file's place, the texts' addresses,
// the names (the first is loaded) and the texts. False, with nothing written, when the
// whole does not fit before 510 or the loader's own place for the file is not the
// template's.
bool put_loader(uint8_t* sector, uint32_t codeAt, uint32_t base, code_blob code, const boot_template& t, bool fat32)
{
    if (code.place && *code.place != t.place)
        return false;
    const char* names32 = fat32 ? t.names32 : nullptr;
    const size_t tableSize = code.place ? 4 : 10;
    const size_t namesSize = std::strlen(t.names) + (names32 ? std::strlen(names32) : 0);
    const size_t shownSize = std::strlen(t.shown) + 1;
    const size_t otherSize = t.other ? std::strlen(t.other) + 1 : 0;
    if (codeAt + code.size + tableSize + namesSize + shownSize + otherSize > 510)
        return false;
    uint8_t* at = sector + codeAt;
    std::memcpy(at, code.bytes, code.size);
    at += code.size;
    const size_t shownAt = base + static_cast<size_t>(at - sector) + tableSize + namesSize;
    if (!code.place) {
        put16(at, t.place.entry);
        put16(at + 2, t.place.segment);
        put16(at + 4, t.place.sectors);
        at += 6;
    }
    put16(at, static_cast<uint16_t>(shownAt));
    put16(at + 2, static_cast<uint16_t>(t.other ? shownAt + shownSize : shownAt));
    at += 4;
    for (const char* text : {t.names, names32, t.shown, t.other}) {
        if (!text)
            continue;
        // Texts end in NUL, as the code prints them; names are plain 11-byte fields.
        const size_t n = std::strlen(text) + (text == t.shown || text == t.other ? 1 : 0);
        std::memcpy(at, text, n);
        at += n;
    }
    return true;
}

// Writes at `codeAt` of `sector` the code that only prints the first text of `t`, and
// after it the texts and names.
void put_message(uint8_t* sector, uint32_t codeAt, const boot_template& t, bool fat32)
{
    uint8_t* at = sector + codeAt;
    std::memcpy(at, MessageCode, sizeof MessageCode);
    at += sizeof MessageCode;
    for (const char* text : {t.shown, t.other, t.names, fat32 ? t.names32 : nullptr}) {
        if (!text)
            continue;
        const size_t n = std::strlen(text) + (text == t.shown || text == t.other ? 1 : 0);
        std::memcpy(at, text, n);
        at += n;
    }
}

// The boot sector is loaded at 7C00; the DOS template's code reads its second code
// sector to 8400.
constexpr uint32_t BootSectorAt = 0x7C00;
constexpr uint32_t SecondCodeAt = 0x8400;

} // namespace

bool fat_boot_template(uint8_t* sector, uint32_t system, bool fat32)
{
    if (system >= FATBootSystems)
        return false;
    const boot_template& t = templates[system];
    std::memset(sector, 0, 512);
    const uint8_t jump = fat32 ? t.jump32 : t.jump16;
    uint32_t codeAt;
    if (jump == 0) {
        // The generic template has the same jump form and texts in both kinds; its code
        // follows the kind's parameter block.
        codeAt = fat32 ? 90 : 62;
        sector[0] = 0xE9;
        put16(sector + 1, static_cast<uint16_t>(codeAt - 3));
    } else {
        codeAt = jump + 2u;
        sector[0] = 0xEB;
        sector[1] = jump;
        sector[2] = 0x90;
    }
    std::memcpy(sector + 3, t.oem, 8);
    // FAT32's DOS template keeps its loader in its second code sector. Otherwise the
    // first loader that fits beside the template's names and texts is taken.
    bool put = false;
    if (fat32 && system == 1)
        put = put_loader(sector, codeAt, BootSectorAt, {StubFat32At90, sizeof StubFat32At90}, t, fat32);
    else
        for (const code_blob& code : loaders_at(codeAt, fat32))
            if ((put = put_loader(sector, codeAt, BootSectorAt, code, t, fat32)))
                break;
    if (!put)
        put_message(sector, codeAt, t, fat32);
    sector[510] = 0x55;
    sector[511] = 0xAA;
    return true;
}

void fat32_second_code_sector(uint8_t* sector, uint32_t system)
{
    std::memset(sector, 0, 512);
    // The DOS sector holds the loader its boot sector starts; the NT boot sector's
    // loader is whole, and its second sector only shows the texts.
    if (system == 3 || !put_loader(sector, 0, SecondCodeAt, {LoaderFat32Second, sizeof LoaderFat32Second},
                                   templates[1], true))
        put_message(sector, 0, templates[system == 3 ? 3 : 1], true);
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
