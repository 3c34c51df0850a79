// The boot sectors FAT volumes get: the built-in templates with their jump forms, names
// and texts; the system a boot sector's code names, which a volume keeps when it changes
// kind; FAT32's second code sectors in a new volume; and a boot-sector copy of another
// loader in a volume that changes between FAT16 and FAT32. Booted in qemu, the code
// loads and starts the system file its template names from FAT12, FAT16 and FAT32
// volumes, or prints its message when the file is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <unistd.h>

#include "boot_qemu.h"
#include "fat_volume.h"
#include "resizer/fat/fs_fat_boot.h"

using namespace fattools;
using namespace fatvolume;
using namespace bootqemu;

namespace {

bool holds(const std::vector<uint8_t>& bytes, size_t from, size_t to, const std::string& text)
{
    auto end = bytes.begin() + static_cast<long>(to);
    return std::search(bytes.begin() + static_cast<long>(from), end, text.begin(), text.end()) != end;
}

struct template_case {
    const char* name;
    uint32_t system;
    bool fat32;
    std::vector<uint8_t> jump;
    const char* oem;
    std::vector<std::string> texts; // each shown after CR LF
    std::vector<std::string> names;
    uint32_t detected;
    // The code asks the BIOS for extended reads (mov ah, 41h; mov bx, 55AAh; int 13h) so
    // as to read by cylinder, head and sector without them.
    bool asksForExtendedReads;
};
void PrintTo(const template_case& c, std::ostream* os) { *os << c.name; }
class FatBootTemplate : public ::testing::TestWithParam<template_case> {};

TEST_P(FatBootTemplate, HasItsJumpNamesAndTextsAndNamesItsSystem)
{
    const template_case& c = GetParam();
    std::vector<uint8_t> s(512, 0xCC);
    ASSERT_TRUE(resizer::fat_boot_template(s.data(), c.system, c.fat32));
    EXPECT_EQ(c.jump, std::vector<uint8_t>(s.begin(), s.begin() + 3));
    EXPECT_EQ(c.oem, std::string(s.begin() + 3, s.begin() + 11));
    // The parameter block is left for the boot sector's writer; the code lies after it.
    const size_t code = c.fat32 ? 90 : 62;
    EXPECT_TRUE(std::all_of(s.begin() + 11, s.begin() + static_cast<long>(code), [](uint8_t b) { return b == 0; }));
    const size_t target = s[0] == 0xE9 ? 3 + (s[1] | s[2] << 8) : 2 + s[1];
    EXPECT_GE(target, code);
    EXPECT_EQ(0xFA, s[target]) << "the jump lands on the code";
    for (const auto& text : c.texts)
        EXPECT_TRUE(holds(s, code, 510, "\r\n" + text)) << text;
    for (const auto& name : c.names)
        EXPECT_TRUE(holds(s, code, 510, name)) << name;
    EXPECT_EQ(0x55, s[510]);
    EXPECT_EQ(0xAA, s[511]);
    EXPECT_EQ(c.detected, resizer::fat_boot_system(s.data(), c.fat32));
    const std::vector<uint8_t> ask = {0xB4, 0x41, 0xBB, 0xAA, 0x55, 0xCD, 0x13};
    EXPECT_EQ(c.asksForExtendedReads,
              std::search(s.begin() + static_cast<long>(code), s.begin() + 510, ask.begin(), ask.end()) != s.begin() + 510);
}

const std::vector<std::string> dos_texts = {"Invalid system disk", "Disk I/O error",
                                            "Replace the disk, and then press any key"};
const std::vector<std::string> nt_texts = {"NTLDR is missing", "Disk error", "Press any key to restart"};
const std::vector<std::string> cm_texts = {"CMLDR is missing", "Disk error", "Press any key to restart"};
const std::vector<std::string> plain_text = {"Non-system disk, press any key..."};

const template_case templates[] = {
    {"Generic16", 0, false, {0xE9, 0x3B, 0x00}, "TESKARN0", plain_text, {"TESKARN SYS"}, 0, true},
    {"Generic32", 0, true, {0xE9, 0x57, 0x00}, "TESKARN0", plain_text, {"TESKARN SYS"}, 0, true},
    {"Dos16", 1, false, {0xEB, 0x3C, 0x90}, "MSWIN4.1", dos_texts, {"IO      SYSMSDOS   SYS"}, 1, true},
    {"Dos32", 1, true, {0xEB, 0x58, 0x90}, "MSWIN4.1", dos_texts, {"IO      SYSMSDOS   SYS", "WINBOOT SYS"}, 1, true},
    {"Console16", 2, false, {0xEB, 0x3C, 0x90}, "MSWIN4.1", cm_texts, {"CMLDR      "}, 2, true},
    {"Console32", 2, true, {0xEB, 0x58, 0x90}, "MSWIN4.1", cm_texts, {"CMLDR      "}, 2, true},
    {"Nt16", 3, false, {0xEB, 0x3C, 0x90}, "MSWIN4.1", nt_texts, {"NTLDR      "}, 3, true},
    {"Nt32", 3, true, {0xEB, 0x58, 0x90}, "MSWIN4.1", nt_texts, {"NTLDR      "}, 3, true},
    {"PtsDos16", 4, false, {0xEB, 0x42, 0x90}, "PTSDOS70", plain_text, {"PTSDOS  SYS"}, 4, true},
    {"PtsDos32", 4, true, {0xEB, 0x5E, 0x90}, "PTSDOS70", plain_text, {"PTSDOS  SYS"}, 4, true},
    // The tool's own loader is never read back from a volume's code.
    {"Tool16", 5, false, {0xEB, 0x42, 0x90}, "TESKARN0", plain_text, {"TESKARN SYS"}, 0, true},
    {"Tool32", 5, true, {0xEB, 0x5E, 0x90}, "TESKARN0", plain_text, {"TESKARN SYS"}, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Systems, FatBootTemplate, ::testing::ValuesIn(templates),
                         [](const ::testing::TestParamInfo<template_case>& i) { return std::string(i.param.name); });

TEST(FatBootTemplates, AnUnknownSystemHasNone)
{
    uint8_t s[512];
    EXPECT_FALSE(resizer::fat_boot_template(s, 6, false));
    EXPECT_FALSE(resizer::fat_boot_template(s, 0xFFFFFFFF, true));
    // The names are looked for in the code only, not in the parameter block.
    std::memset(s, 0, sizeof s);
    std::memcpy(s + 43, "NTLDR      ", 11);
    EXPECT_EQ(0u, resizer::fat_boot_system(s, false));
}

TEST(FatBootSectors, ANewFat32VolumeHasItsSecondCodeSectors)
{
    REQUIRE_TOOL("fsck.fat");
    register_processors();
    fixture::temp_dir dir;
    std::string img = dir.file("v.img");
    fixture::make_image(img, 140000);
    testdisk::image_disk disk(img);
    PartitionInfo made = record_for(&disk, 0, 140000, 0, false);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_FAT32;
    ASSERT_EQ(nullptr, FormatPartition(&made, &p));
    auto area = fixture::read_bytes(img, 0, 16 * 512);
    auto sector = [&](size_t k) { return std::vector<uint8_t>(area.begin() + 512 * k, area.begin() + 512 * (k + 1)); };
    EXPECT_EQ(0xE9, area[0]);
    EXPECT_EQ(sector(2), sector(8));
    EXPECT_TRUE(holds(sector(2), 0, 510, "WINBOOT SYS"));
    EXPECT_TRUE(holds(sector(12), 0, 510, "NTLDR      "));
    for (size_t k : {2, 8, 12}) {
        EXPECT_EQ(0xFA, area[512 * k]) << "sector " << k << " begins with code";
        EXPECT_EQ(0x55, area[512 * k + 510]);
        EXPECT_EQ(0xAA, area[512 * k + 511]);
    }
    EXPECT_EQ(0, run_fsck(img).status);
}

// Names the NT loader in the code of the boot sector at byte `at` of `image`.
void name_nt_loader(const std::string& image, uint64_t at)
{
    fixture::write_bytes(image, at + 200, std::vector<uint8_t>{'N', 'T', 'L', 'D', 'R', ' ', ' ', ' ', ' ', ' ', ' '});
}

using FatKindChange = FatRelocation<int>;

// A FAT16 volume whose code starts the NT loader, and a copy of that boot sector in
// BOOTSECT.DOS, become FAT32: the new boot sector and the copy carry the NT template
// of FAT32 with the new parameter block; a volume whose code names no loader gets the
// generic template.
TEST_F(FatKindChange, TheBootCodeFollowsTheLoaderItNamed)
{
    REQUIRE_TOOL("fsck.fat");
    REQUIRE_TOOL("mcopy");
    for (bool nt : {true, false}) {
        SCOPED_TRACE(nt ? "NT loader" : "no loader");
        std::string src = dir.file("src.img"), dst = dir.file("dst.img"), tree = dir.file("tree");
        fixture::run("rm -rf " + tree);
        fixture::make_image(src, 40960);
        ASSERT_TRUE(fixture::run(mkfs_command(FS_FAT16, 4, src)).ok());
        if (nt)
            name_nt_loader(src, 0);
        populate(src, 0, tree, false);
        std::string copyFile = dir.file("BOOTSECT.DOS");
        ASSERT_TRUE(fixture::run("dd if=" + src + " of=" + copyFile + " bs=512 count=1 status=none && " + mtools +
                                 "mcopy -o -i " + src + " " + copyFile + " ::/")
                        .ok());
        fixture::make_image(dst, 140000);
        testdisk::image_disk from(src), to(dst);
        PartitionInfo source = record_for(&from, 0, 40960, FS_FAT16, false);
        PartitionInfo made = record_for(&to, 0, 140000, 0, false);
        OperationParams p;
        ClearOperationParams(p);
        p.fsKind = FS_FAT32;
        p.blockSize = 1;
        uint8_t touched = 0;
        ErrorRecord* e = CopyPartition(&made, &source, &p, &touched);
        ASSERT_EQ(nullptr, e) << error_name(e);
        judge(dst, 0, made.fsSectors, tree, dir.path());

        auto boot = fixture::read_bytes(dst, 0, 512);
        std::vector<uint8_t> expected(512);
        resizer::fat_boot_template(expected.data(), nt ? 3 : 0, true);
        EXPECT_TRUE(std::equal(expected.begin() + 90, expected.begin() + 512, boot.begin() + 90));
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 11, boot.begin()));
        ASSERT_TRUE(fixture::run(mtools + "mcopy -o -i " + dst + " ::/BOOTSECT.DOS " + copyFile).ok());
        auto copy = fixture::read_bytes(copyFile, 0, 512);
        if (nt) {
            // The copy is a FAT32 NT boot sector of the new volume.
            EXPECT_EQ(boot, copy);
        } else {
            // Naming no loader, the copy is left as it was: a FAT16 boot sector.
            EXPECT_EQ(0x3C, copy[1]);
            EXPECT_EQ("FAT16   ", std::string(copy.begin() + 54, copy.begin() + 62));
        }
    }
}

// A new FAT volume of `sectors` sectors, formatted by our processor as `kind` in image
// `img`.
void format_volume(const std::string& img, uint32_t sectors, uint32_t kind)
{
    fixture::make_image(img, sectors);
    testdisk::image_disk disk(img);
    PartitionInfo made = record_for(&disk, 0, sectors, 0, false);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = kind;
    ASSERT_EQ(nullptr, FormatPartition(&made, &p));
}

// Puts template `system`'s jump, name and code over `boot`, a FAT32 boot sector when
// `fat32`, keeping its parameter block.
::testing::AssertionResult put_template(std::vector<uint8_t>& boot, uint32_t system, bool fat32)
{
    std::vector<uint8_t> t(512);
    if (!resizer::fat_boot_template(t.data(), system, fat32))
        return ::testing::AssertionFailure() << "no template " << system;
    const long code = fat32 ? 90 : 62;
    std::copy(t.begin(), t.begin() + 11, boot.begin());
    std::copy(t.begin() + code, t.end(), boot.begin() + code);
    return ::testing::AssertionSuccess();
}

// A new FAT16 volume made the machine's first disk: the BIOS starts its boot sector,
// whose generic code, finding no system, prints its message and waits for a key.
TEST(FatBootCode, TheGenericCodePrintsItsMessageInQemu)
{
    REQUIRE_QEMU();
    register_processors();
    fixture::temp_dir dir;
    std::string img = dir.file("boot.img");
    format_volume(img, 32768, FS_FAT16);
    const std::string serial = boot_in_qemu(img, dir.path());
    EXPECT_NE(std::string::npos, serial.find("Non-system disk, press any key...")) << serial;
}

enum class medium {
    HardDisk,
    // A 1.44 MB floppy (18 sectors a track, 2 heads): its BIOS has no extended reads.
    Floppy,
    // The volume at sector 63 of a hard disk (63 sectors a track, 16 heads) behind
    // old_bios_record, which hides the extended reads.
    OldBios,
};

struct loader_case {
    const char* name;
    uint32_t kind;
    uint32_t sectors;
    int system; // the template put over the formatted one, or -1 for the formatted one
    const char* file; // the system file copied in, or null
    uint16_t entry; // where the loader enters the file
    uint16_t textAt; // where the file's line lies: past a few clusters unless the
                     // loader takes only the file's first sectors
    const char* shown; // what the guest prints
    // Without extended reads the code reads by cylinder, head and sector.
    medium where = medium::HardDisk;
};
void PrintTo(const loader_case& c, std::ostream* os) { *os << c.name; }
class FatBootLoader : public ::testing::TestWithParam<loader_case> {};

// A volume formatted by our processor, its boot code perhaps replaced by another
// template's (the parameter block kept), and a system file copied in by mtools behind a
// freed hole, so that its clusters are not consecutive: booted in qemu, the code loads
// the file the template names and starts it, which prints its line; without the file,
// the template's message shows.
TEST_P(FatBootLoader, LoadsTheSystemFileOrShowsItsMessage)
{
    const loader_case& c = GetParam();
    REQUIRE_QEMU();
    REQUIRE_TOOL("mcopy");
    register_processors();
    fixture::temp_dir dir;
    std::string img = dir.file("boot.img");
    format_volume(img, c.sectors, c.kind);
    const bool fat32 = c.kind == FS_FAT32;
    auto boot = fixture::read_bytes(img, 0, 512);
    if (c.sectors < 8192) { // a 2 MiB volume is planned as FAT12
        ASSERT_EQ("FAT12   ", std::string(boot.begin() + 54, boot.begin() + 62));
    }
    if (c.where != medium::HardDisk) {
        const bool floppy = c.where == medium::Floppy;
        boot[24] = floppy ? 18 : 63, boot[25] = 0, boot[26] = floppy ? 2 : 16, boot[27] = 0;
        boot[28] = floppy ? 0 : 63, boot[29] = 0, boot[30] = 0, boot[31] = 0;
        fixture::write_bytes(img, 0, boot);
    }
    if (c.system >= 0) {
        ASSERT_TRUE(put_template(boot, static_cast<uint32_t>(c.system), fat32));
        fixture::write_bytes(img, 0, boot);
    }
    if (c.file) {
        fixture::write_text_file(dir.file("hole.bin"), std::string(1000, 'h'));
        fixture::write_text_file(dir.file("after.bin"), std::string(3000, 'a'));
        const auto file = system_file(c.entry, c.textAt, c.textAt + 600u);
        fixture::write_text_file(dir.file("system"), std::string(file.begin(), file.end()));
        const std::string in = mtools + "mcopy -i " + img + " ";
        ASSERT_TRUE(fixture::run(in + dir.file("hole.bin") + " ::/HOLE.BIN && " + in + dir.file("after.bin") +
                                 " ::/AFTER.BIN && " + mtools + "mdel -i " + img + " ::/HOLE.BIN && " + in +
                                 dir.file("system") + " ::/" + c.file)
                        .ok());
        ASSERT_EQ(0, run_fsck(img).status);
    }
    if (c.where == medium::OldBios) {
        const std::string disk = dir.file("disk.img");
        fixture::make_image(disk, 63 + c.sectors);
        fixture::write_bytes(disk, 0, old_bios_record());
        ASSERT_TRUE(
            fixture::run("dd if=" + img + " of=" + disk + " bs=512 seek=63 conv=notrunc,sparse status=none").ok());
        img = disk;
    }
    const std::string serial = boot_in_qemu(img, dir.path(), FatStops, c.where == medium::Floppy);
    EXPECT_NE(std::string::npos, serial.find(c.shown)) << serial;
}

const char* const loaded = SystemFileLine;
const loader_case loader_cases[] = {
    {"Generic16", FS_FAT16, 32768, -1, "TESKARN.SYS", 0, 0x3000, loaded},
    {"Generic32", FS_FAT32, 140000, -1, "TESKARN.SYS", 0, 0x3000, loaded},
    {"Generic12", FS_FAT16, 4096, -1, "TESKARN.SYS", 0, 0x3000, loaded},
    {"Generic32Missing", FS_FAT32, 140000, -1, nullptr, 0, 0, "Non-system disk, press any key..."},
    {"Generic12Missing", FS_FAT16, 4096, -1, nullptr, 0, 0, "Non-system disk, press any key..."},
    {"Nt16", FS_FAT16, 32768, 3, "NTLDR", 0, 0x3000, loaded},
    {"Nt32", FS_FAT32, 140000, 3, "NTLDR", 0, 0x3000, loaded},
    {"Nt32Missing", FS_FAT32, 140000, 3, "TESKARN.SYS", 0, 0x3000, "NTLDR is missing"},
    {"Console16", FS_FAT16, 32768, 2, "CMLDR", 0, 0x3000, loaded},
    {"PtsDos16", FS_FAT16, 32768, 4, "PTSDOS.SYS", 0, 0x600, loaded},
    {"PtsDos32", FS_FAT32, 140000, 4, "PTSDOS.SYS", 0, 0x600, loaded},
    {"Tool16", FS_FAT16, 32768, 5, "TESKARN.SYS", 0, 0x3000, loaded},
    {"Tool32", FS_FAT32, 140000, 5, "TESKARN.SYS", 0, 0x3000, loaded},
    // DOS takes the first four sectors and enters the second; FAT32's boot sector
    // starts the loader in its second code sector, FAT12/16's holds it beside the
    // long texts. Only the first name is loaded.
    {"Dos32", FS_FAT32, 140000, 1, "IO.SYS", 0x200, 0x600, loaded},
    {"Dos32Missing", FS_FAT32, 140000, 1, "MSDOS.SYS", 0x200, 0x600, "Invalid system disk"},
    {"Dos16", FS_FAT16, 32768, 1, "IO.SYS", 0x200, 0x600, loaded},
    {"Dos12", FS_FAT16, 4096, 1, "IO.SYS", 0x200, 0x600, loaded},
    {"Dos16Missing", FS_FAT16, 32768, 1, "MSDOS.SYS", 0x200, 0x600, "Invalid system disk"},
    // Without extended reads every template reads by cylinder, head and sector.
    {"Generic12Floppy", FS_FAT16, 2880, -1, "TESKARN.SYS", 0, 0x3000, loaded, medium::Floppy},
    {"Nt12Floppy", FS_FAT16, 2880, 3, "NTLDR", 0, 0x3000, loaded, medium::Floppy},
    {"Dos12Floppy", FS_FAT16, 2880, 1, "IO.SYS", 0x200, 0x600, loaded, medium::Floppy},
    {"Dos16OldBios", FS_FAT16, 32768, 1, "IO.SYS", 0x200, 0x600, loaded, medium::OldBios},
    {"Generic16OldBios", FS_FAT16, 32768, -1, "TESKARN.SYS", 0, 0x3000, loaded, medium::OldBios},
    {"Generic32OldBios", FS_FAT32, 140000, -1, "TESKARN.SYS", 0, 0x3000, loaded, medium::OldBios},
    {"Dos32OldBios", FS_FAT32, 140000, 1, "IO.SYS", 0x200, 0x600, loaded, medium::OldBios},
    {"PtsDos32OldBios", FS_FAT32, 140000, 4, "PTSDOS.SYS", 0, 0x600, loaded, medium::OldBios},
    {"Nt32OldBios", FS_FAT32, 140000, 3, "NTLDR", 0, 0x3000, loaded, medium::OldBios},
};

INSTANTIATE_TEST_SUITE_P(Templates, FatBootLoader, ::testing::ValuesIn(loader_cases),
                         [](const ::testing::TestParamInfo<loader_case>& i) { return std::string(i.param.name); });

// A FAT32 volume whose root chain is a loop (the root cluster's entry names itself),
// with a root of deleted entries only and so without the NT loader: the NT code's
// search gives up after a bounded walk with the template's read-error text instead of
// running forever.
TEST(FatBootCode, ALoopInTheRootChainEndsInTheErrorText)
{
    REQUIRE_QEMU();
    register_processors();
    fixture::temp_dir dir;
    std::string img = dir.file("boot.img");
    format_volume(img, 140000, FS_FAT32);
    auto boot = fixture::read_bytes(img, 0, 512);
    ASSERT_TRUE(put_template(boot, 3, true));
    fixture::write_bytes(img, 0, boot);
    const uint32_t reserved = boot[14] | boot[15] << 8;
    const uint32_t root = boot[44] | boot[45] << 8 | boot[46] << 16 | static_cast<uint32_t>(boot[47]) << 24;
    fixture::write_bytes(img, 512ull * reserved + 4 * root,
                         {static_cast<uint8_t>(root), static_cast<uint8_t>(root >> 8), static_cast<uint8_t>(root >> 16),
                          static_cast<uint8_t>(root >> 24)});
    // Deleted entries fill the root cluster, so that no end of the directory stops the
    // walk first.
    const uint64_t first = reserved + uint64_t(boot[16]) * (boot[36] | boot[37] << 8 | boot[38] << 16);
    std::vector<uint8_t> deleted(512u * boot[13], ' ');
    for (size_t k = 0; k < deleted.size(); k += 32)
        deleted[k] = 0xE5;
    fixture::write_bytes(img, 512 * first, deleted);
    const std::string serial = boot_in_qemu(img, dir.path());
    EXPECT_NE(std::string::npos, serial.find("Disk error")) << serial;
}

// A FAT12 and a FAT16 volume with the generic code whose system file's chain runs into
// a free cluster (its second cluster's entry freed in both FATs): the code stops on the
// free entry and shows its missing-file text, rather than loading the cluster the free
// entry would name or reading on past the chain.
struct broken_chain_case {
    const char* name;
    uint32_t sectors;
    bool fat12;
};
void PrintTo(const broken_chain_case& c, std::ostream* os) { *os << c.name; }
class FatBootBrokenChain : public ::testing::TestWithParam<broken_chain_case> {};

TEST_P(FatBootBrokenChain, AChainIntoAFreeClusterShowsTheMissingFileText)
{
    const broken_chain_case& c = GetParam();
    REQUIRE_QEMU();
    REQUIRE_TOOL("mcopy");
    register_processors();
    fixture::temp_dir dir;
    std::string img = dir.file("boot.img");
    format_volume(img, c.sectors, FS_FAT16);
    const auto boot = fixture::read_bytes(img, 0, 512);
    ASSERT_EQ(c.fat12 ? "FAT12   " : "FAT16   ", std::string(boot.begin() + 54, boot.begin() + 62));
    const auto file = system_file(0, 0x3000, 0x3000 + 600u);
    fixture::write_text_file(dir.file("system"), std::string(file.begin(), file.end()));
    ASSERT_TRUE(fixture::run(mtools + "mcopy -i " + img + " " + dir.file("system") + " ::/TESKARN.SYS").ok());

    const uint32_t reserved = boot[14] | boot[15] << 8, fats = boot[16], perFat = boot[22] | boot[23] << 8;
    const uint64_t rootAt = 512ull * (reserved + fats * perFat);
    const auto root = fixture::read_bytes(img, rootAt, 32);
    ASSERT_EQ("TESKARN SYS", std::string(root.begin(), root.begin() + 11));
    const uint32_t first = root[26] | root[27] << 8;
    // The FAT entry of a cluster, read from and written to every copy.
    auto entryAt = [&](uint32_t cluster) { return 512ull * reserved + (c.fat12 ? cluster * 3 / 2 : cluster * 2); };
    auto entry = [&](uint32_t cluster) {
        const auto b = fixture::read_bytes(img, entryAt(cluster), 2);
        const uint32_t v = b[0] | b[1] << 8;
        return c.fat12 ? (cluster & 1 ? v >> 4 : v & 0xFFF) : v;
    };
    const uint32_t second = entry(first);
    ASSERT_GE(second, 2u);
    ASSERT_LT(second, c.fat12 ? 0xFF0u : 0xFFF0u) << "the file takes more than one cluster";
    for (uint32_t k = 0; k < fats; ++k) {
        const uint64_t at = entryAt(second) + 512ull * perFat * k;
        auto b = fixture::read_bytes(img, at, 2);
        if (!c.fat12)
            b[0] = b[1] = 0;
        else if (second & 1)
            b[0] &= 0x0F, b[1] = 0;
        else
            b[0] = 0, b[1] &= 0xF0;
        fixture::write_bytes(img, at, b);
    }
    ASSERT_EQ(0u, entry(second));
    const std::string serial = boot_in_qemu(img, dir.path());
    EXPECT_NE(std::string::npos, serial.find("Non-system disk, press any key...")) << serial;
    EXPECT_EQ(std::string::npos, serial.find(SystemFileLine)) << serial;
}

const broken_chain_case broken_chain_cases[] = {{"Fat12", 4096, true}, {"Fat16", 32768, false}};
INSTANTIATE_TEST_SUITE_P(Kinds, FatBootBrokenChain, ::testing::ValuesIn(broken_chain_cases),
                         [](const ::testing::TestParamInfo<broken_chain_case>& i) { return std::string(i.param.name); });

// A FAT16 volume with the DOS template whose hidden-sector count puts it far past the
// end of the disk: the first read fails, and the code shows the template's read-error
// text rather than its missing-file text.
TEST(FatBootCode, AFailedReadShowsTheReadErrorText)
{
    REQUIRE_QEMU();
    register_processors();
    fixture::temp_dir dir;
    std::string img = dir.file("boot.img");
    format_volume(img, 32768, FS_FAT16);
    auto boot = fixture::read_bytes(img, 0, 512);
    ASSERT_TRUE(put_template(boot, 1, false));
    const std::vector<uint8_t> far = {0x00, 0x00, 0x00, 0x70};
    std::copy(far.begin(), far.end(), boot.begin() + 28);
    fixture::write_bytes(img, 0, boot);
    const std::string serial = boot_in_qemu(img, dir.path());
    EXPECT_NE(std::string::npos, serial.find("Disk I/O error")) << serial;
    EXPECT_EQ(std::string::npos, serial.find("Invalid system disk")) << serial;
}

// The code compiled in is what make_fat_boot_code.sh makes of fat_boot_code.S today.
TEST(FatBootCode, TheCompiledCodeIsTheAssembledSource)
{
    REQUIRE_BINUTILS();
    expect_generated("fat/make_fat_boot_code.sh", "fat/fat_boot_code.inc");
}

} // namespace
