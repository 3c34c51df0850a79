// The boot sectors FAT volumes get: the built-in templates with their jump forms, names
// and texts; the system a boot sector's code names, which a volume keeps when it changes
// kind; FAT32's second code sectors in a new volume; and a boot-sector copy of another
// loader in a volume that changes between FAT16 and FAT32. The generic code, booted in
// qemu, prints its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <unistd.h>

#include "fat_volume.h"
#include "resizer/fat/fs_fat_boot.h"

using namespace fattools;
using namespace fatvolume;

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
}

const std::vector<std::string> dos_texts = {"Invalid system disk", "Disk I/O error",
                                            "Replace the disk, and then press any key"};
const std::vector<std::string> nt_texts = {"NTLDR is missing", "Disk error", "Press any key to restart"};
const std::vector<std::string> cm_texts = {"CMLDR is missing", "Disk error", "Press any key to restart"};
const std::vector<std::string> plain_text = {"Non-system disk, press any key..."};

const template_case templates[] = {
    {"Generic16", 0, false, {0xE9, 0x57, 0x00}, "TESKARN0", plain_text, {"TESKARN SYS"}, 0},
    {"Generic32", 0, true, {0xE9, 0x57, 0x00}, "TESKARN0", plain_text, {"TESKARN SYS"}, 0},
    {"Dos16", 1, false, {0xEB, 0x3C, 0x90}, "MSWIN4.1", dos_texts, {"IO      SYSMSDOS   SYS"}, 1},
    {"Dos32", 1, true, {0xEB, 0x58, 0x90}, "MSWIN4.1", dos_texts, {"IO      SYSMSDOS   SYS", "WINBOOT SYS"}, 1},
    {"Console16", 2, false, {0xEB, 0x3C, 0x90}, "MSWIN4.1", cm_texts, {"CMLDR      "}, 2},
    {"Console32", 2, true, {0xEB, 0x58, 0x90}, "MSWIN4.1", cm_texts, {"CMLDR      "}, 2},
    {"Nt16", 3, false, {0xEB, 0x3C, 0x90}, "MSWIN4.1", nt_texts, {"NTLDR      "}, 3},
    {"Nt32", 3, true, {0xEB, 0x58, 0x90}, "MSWIN4.1", nt_texts, {"NTLDR      "}, 3},
    {"PtsDos16", 4, false, {0xEB, 0x42, 0x90}, "PTSDOS70", plain_text, {"PTSDOS  SYS"}, 4},
    {"PtsDos32", 4, true, {0xEB, 0x5E, 0x90}, "PTSDOS70", plain_text, {"PTSDOS  SYS"}, 4},
    // The tool's own loader is never read back from a volume's code.
    {"Tool16", 5, false, {0xEB, 0x42, 0x90}, "TESKARN0", plain_text, {"TESKARN SYS"}, 0},
    {"Tool32", 5, true, {0xEB, 0x5E, 0x90}, "TESKARN0", plain_text, {"TESKARN SYS"}, 0},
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

// A new FAT16 volume made the machine's first disk: the BIOS starts its boot sector,
// whose generic code, finding no system, prints its message (sgabios puts the screen's
// text on the serial line) and waits for a key.
TEST(FatBootCode, TheGenericCodePrintsItsMessageInQemu)
{
    if (!fixture::tool_available("qemu-system-i386") || access("/usr/share/qemu/sgabios.bin", R_OK) != 0)
        GTEST_SKIP() << "qemu-system-i386 or sgabios missing (qemu-system-x86)";
    register_processors();
    fixture::temp_dir dir;
    std::string img = dir.file("boot.img"), out = dir.file("serial.txt");
    fixture::make_image(img, 32768);
    {
        testdisk::image_disk disk(img);
        PartitionInfo made = record_for(&disk, 0, 32768, 0, false);
        OperationParams p;
        ClearOperationParams(p);
        p.fsKind = FS_FAT16;
        ASSERT_EQ(nullptr, FormatPartition(&made, &p));
    }
    // The guest runs until the message shows, or 60 seconds at most.
    const std::string script =
        "qemu-system-i386 -display none -no-reboot -m 16 -device sga -serial file:" + out +
        " -drive file=" + img + ",format=raw,if=ide & q=$!; "
        "for i in $(seq 1 600); do sed 's/\\x1b\\[[0-9;]*[A-Za-z]//g' " + out +
        " 2>/dev/null | grep -q 'press any key' && break; "
        "kill -0 $q 2>/dev/null || break; sleep 0.1; done; kill $q 2>/dev/null; wait $q 2>/dev/null; true";
    fixture::run("bash -c " + fixture::sh_quote(script) + " >/dev/null 2>&1");
    // sgabios draws each character at its place with cursor movements.
    const std::string serial = std::regex_replace(fixture::read_text(out), std::regex("\x1b\\[[0-9;]*[A-Za-z]"), "");
    EXPECT_NE(std::string::npos, serial.find("Non-system disk, press any key...")) << serial;
}

} // namespace
