// The boot area a new NTFS volume gets: its boot sector keeps the fixed fields and holds
// the loader behind it in sectors 1 to 6. Booted in qemu (the volume as the first disk,
// or as a partition behind a master boot record that chains to it), the code finds the
// NT loader in the root directory, loads its fragmented data and starts it, which prints
// its line; without the file, with its data compressed or encrypted, or with the master
// file table out of reach, it shows its texts and stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "boot_qemu.h"
#include "fat_tools.h"
#include "image_disk.h"
#include "ntfs_tools.h"
#include "engine/ptable.h"
#include "resizer/generic/iface.h"
#include "resizer/generic/processors.h"
#include "resizer/ntfs/fs_ntfs.h"
#include "tests/fixture/image.h"

using namespace bootqemu;
using fattools::error_name;
using fattools::record_for;
using ntfstools::inode_of;

namespace {

constexpr uint32_t MIB = 2048; // sectors
constexpr uint32_t START = 2048;

std::string q(const std::string& s) { return fixture::sh_quote(s); }

const char* const Texts[] = {"A disk read error occurred", "NTLDR is missing", "NTLDR is compressed",
                             "Press Ctrl+Alt+Del to restart"};

// What the boot code prints when it stops, and the system file's line.
constexpr const char* NtfsStops = "restart\\|the system file";

// Whether the guest printed `text` and the restart text after it.
bool shown_then_restart(const std::string& serial, const std::string& text)
{
    const size_t at = serial.find(text);
    return at != std::string::npos && serial.find("Press Ctrl+Alt+Del to restart", at) != std::string::npos;
}

class NtfsBootBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterNoFSProcessor();
        RegisterNTFSProcessor();
    }

    // Formats `sectors` sectors of `img` from `start` with our processor, in clusters of
    // `blockSize` sectors (0: chosen).
    void format(const std::string& img, uint32_t start, uint32_t sectors, uint8_t blockSize)
    {
        testdisk::image_disk disk(img);
        OperationParams p;
        ClearOperationParams(p);
        p.fsKind = FS_NTFS;
        p.blockSize = blockSize;
        PartitionInfo made = record_for(&disk, start, sectors, 0, false);
        ErrorRecord* e = FormatPartition(&made, &p);
        ASSERT_EQ(nullptr, e) << error_name(e);
    }

    fixture::temp_dir dir;
};

TEST_F(NtfsBootBase, TheBootAreaHoldsTheLoaderBehindTheFixedFields)
{
    const std::string img = dir.file("v.img");
    const uint32_t n = 16 * MIB;
    fixture::make_image(img, n);
    format(img, 0, n, 0);
    const auto area = fixture::read_bytes(img, 0, 7 * 512);
    EXPECT_EQ((std::vector<uint8_t>{0xEB, 0x52, 0x90}), std::vector<uint8_t>(area.begin(), area.begin() + 3));
    EXPECT_EQ("NTFS    ", std::string(area.begin() + 3, area.begin() + 11));
    EXPECT_EQ(512u, resizer::ntfs::Get16(&area[0x0B]));
    EXPECT_EQ(0xF8, area[0x15]);
    EXPECT_EQ(0x80, area[0x24]);
    EXPECT_EQ(0x80, area[0x26]);
    EXPECT_EQ(0xFA, area[0x54]) << "the jump lands on the code";
    EXPECT_EQ(0x55, area[510]);
    EXPECT_EQ(0xAA, area[511]);
    // Each text once, after CR LF, in the boot sector (a failed read of the loader
    // shows one of them).
    const std::string sector0(area.begin(), area.begin() + 510);
    for (const char* text : Texts)
        EXPECT_NE(std::string::npos, sector0.find(std::string("\r\n") + text)) << text;
    // The loader fills the sectors after it up to the template's end, which is zeros
    // from there to the end of the boot area.
    EXPECT_NE(std::vector<uint8_t>(512, 0), std::vector<uint8_t>(area.begin() + 512, area.begin() + 1024));
    EXPECT_EQ(std::vector<uint8_t>(7 * 512 - 3284, 0), std::vector<uint8_t>(area.begin() + 3284, area.end()));
    // The backup boot sector is sector 0.
    EXPECT_EQ(std::vector<uint8_t>(area.begin(), area.begin() + 512), fixture::read_bytes(img, (n - 1ull) * 512, 512));
}

// The code compiled in is what make_ntfs_boot_code.sh makes of ntfs_boot_code.S today.
TEST(NtfsBootCode, TheCompiledCodeIsTheAssembledSource)
{
    if (const char* tool = binutils_missing())
        GTEST_SKIP() << tool << " missing (binutils)";
    expect_generated("ntfs/make_ntfs_boot_code.sh", "ntfs/ntfs_boot_code.inc");
}

struct boot_case {
    const char* name;
    uint32_t sectors;    // of the volume
    uint8_t blockSize;   // sectors per cluster asked for, 0: chosen
    bool behindMbr;      // a partition at START behind a master boot record, else the whole disk
    const char* file;    // the name the system file is copied in as, or null for "OTHER"
    uint16_t flags;      // put into the flags of the file's $DATA
    const char* shown;   // what the guest prints
};
void PrintTo(const boot_case& c, std::ostream* os) { *os << c.name; }
class NtfsBootLoader : public NtfsBootBase, public ::testing::WithParamInterface<boot_case> {};

// A volume formatted by our processor, with small files copied in and every other one
// emptied after the rest of the volume was filled, so that the system file, copied in
// last with ntfscp, lies in more than one run. Booted in qemu, the boot code loads the
// file and starts it, or shows why it cannot.
TEST_P(NtfsBootLoader, StartsTheNtLoaderOrShowsWhy)
{
    const boot_case& c = GetParam();
    if (qemu_missing())
        GTEST_SKIP() << "qemu-system-i386 or sgabios missing (qemu-system-x86)";
    for (const char* tool : {"ntfscp", "ntfstruncate", "ntfsinfo", "ntfsfix"})
        REQUIRE_TOOL(tool);
    const std::string disk = dir.file("disk.img");
    const std::string part = c.behindMbr ? dir.file("part.img") : disk;
    const uint32_t start = c.behindMbr ? START : 0;
    fixture::make_image(disk, start + c.sectors);
    if (c.behindMbr) {
        fixture::sfdisk_apply(disk, "label: dos\nstart=" + std::to_string(START) + ", size=" +
                                        std::to_string(c.sectors) + ", type=7, bootable\n");
        fixture::write_bytes(disk, 0,
                             std::vector<uint8_t>(boot_code_template(), boot_code_template() + boot_code_template_size));
    }
    format(disk, start, c.sectors, c.blockSize);
    if (c.behindMbr) {
        ASSERT_TRUE(fixture::run("dd if=" + q(disk) + " of=" + q(part) + " bs=512 skip=" + std::to_string(START) +
                                 " count=" + std::to_string(c.sectors) + " conv=sparse status=none")
                        .ok());
    }

    auto boot = fixture::read_bytes(part, 0, 512);
    EXPECT_EQ(start, resizer::ntfs::Get32(&boot[0x1C])) << "hidden sectors";
    const uint32_t cluster = 512u * boot[0x0D];
    auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string src = dir.file("src");
        fixture::write_text_file(src, std::string(bytes.begin(), bytes.end()));
        return fixture::run("ntfscp -f " + q(part) + " " + q(src) + " " + q("/" + name) + " >/dev/null 2>&1").ok();
    };
    // Sets the size of a file; a grown file gets a hole, which a later copy over it
    // fills with clusters from where the allocator stands then.
    auto truncate = [&](const std::string& name, uint32_t bytes) {
        const uint32_t inode = inode_of(part, "/" + name);
        ASSERT_NE(0u, inode) << name;
        ASSERT_TRUE(fixture::run("ntfstruncate " + q(part) + " " + std::to_string(inode) + " " + std::to_string(bytes) +
                                 " >/dev/null 2>&1")
                        .ok());
    };
    auto free_clusters = [&]() -> uint64_t {
        auto info = fixture::run("ntfsinfo -m " + q(part) + " 2>/dev/null").out;
        const size_t at = info.find("Free Clusters:");
        return at == std::string::npos ? 0 : std::stoull(info.substr(at + 14));
    };
    // The system file is 40000 bytes, its line near the end, so that all of it must be
    // loaded. It grows in three steps: its first clusters, then more behind a file
    // written after it, then, with the volume filled up behind them, the rest in the
    // hole an early file left.
    const std::string name = c.file ? c.file : "OTHER";
    const auto system = system_file(0, 36000, 40000);
    const std::vector<uint8_t> part1(system.begin(), system.begin() + 4096), part2(system.begin(), system.begin() + 12288);
    ASSERT_TRUE(put("early", std::vector<uint8_t>(65536, 'e')));
    ASSERT_TRUE(put(name, part1));
    ASSERT_TRUE(put("between", std::vector<uint8_t>(8192, 'b')));
    truncate(name, 12288);
    ASSERT_TRUE(put(name, part2));
    // The filler takes the free space but a few clusters (what ntfscp needs beside a
    // file's own clusters is not known here: it tries to keep more until it fits).
    const uint64_t room = free_clusters();
    bool filled = false;
    for (uint64_t keep = std::max<uint64_t>(2, 8192 / cluster); keep < room && !filled; keep *= 2)
        filled = put("filler", std::vector<uint8_t>((room - keep) * cluster, 0));
    ASSERT_TRUE(filled);
    truncate("early", 0);
    truncate(name, 40000);
    ASSERT_TRUE(put(name, system));
    ASSERT_EQ(fixture::run("sha256sum < " + q(dir.file("src"))).out,
              fixture::run("ntfscat " + q(part) + " " + q("/" + name) + " 2>/dev/null | sha256sum").out);
    // Its runs: more than two, and one of them before the one it follows.
    const auto runs = fixture::run("ntfsinfo -v -F " + q("/" + name) + " " + q(part) + " 2>/dev/null").out;
    std::regex row(R"(\n\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+0x[0-9a-f]+\s*(?=\n))");
    std::vector<uint64_t> lcns;
    for (auto m = std::sregex_iterator(runs.begin(), runs.end(), row); m != std::sregex_iterator(); ++m)
        lcns.push_back(std::stoull((*m)[1], nullptr, 16));
    EXPECT_GE(lcns.size(), 3u) << runs;
    EXPECT_FALSE(std::is_sorted(lcns.begin(), lcns.end())) << "no run goes back:\n" << runs;
    auto fix = fixture::run("ntfsfix -n " + q(part) + " 2>&1");
    EXPECT_TRUE(fix.ok()) << fix.out;
    if (c.flags) {
        const uint32_t inode = inode_of(part, std::string("/") + c.file);
        ASSERT_NE(0u, inode);
        testdisk::image_disk image(part);
        resizer::NTFSProcessor p;
        p.Init(&image, 512, 0, c.sectors, nullptr, nullptr, nullptr);
        p.Open();
        p.LoadMFT();
        resizer::ntfs::FileRecord r(p);
        r.Read(inode);
        uint8_t* data = r.FindAttr(resizer::ntfs::AttrData, 0, nullptr);
        ASSERT_NE(nullptr, data);
        resizer::ntfs::Put16(data + resizer::ntfs::AttFlags, c.flags);
        r.Save();
    }
    if (c.behindMbr) {
        ASSERT_TRUE(fixture::run("dd if=" + q(part) + " of=" + q(disk) + " bs=512 seek=" + std::to_string(START) +
                                 " conv=notrunc,sparse status=none")
                        .ok());
    }

    const std::string serial = boot_in_qemu(disk, dir.path(), NtfsStops);
    EXPECT_NE(std::string::npos, serial.find(c.shown)) << serial;
    if (std::string(c.shown) != SystemFileLine) {
        EXPECT_TRUE(shown_then_restart(serial, c.shown)) << serial;
    }
}

const boot_case boot_cases[] = {
    {"Clusters512", 16 * MIB, 0, false, "NTLDR", 0, SystemFileLine},
    {"Clusters4KBehindMbr", 48 * MIB, 8, true, "NTLDR", 0, SystemFileLine},
    {"SmallLettersBehindMbr", 24 * MIB, 0, true, "ntldr", 0, SystemFileLine},
    {"Missing", 16 * MIB, 0, false, nullptr, 0, "NTLDR is missing"},
    {"AnotherNameIsMissing", 16 * MIB, 8, false, "NTLDR.BAK", 0, "NTLDR is missing"},
    {"Compressed", 16 * MIB, 0, false, "NTLDR", 0x0001, "NTLDR is compressed"},
    {"EncryptedBehindMbr", 24 * MIB, 8, true, "NTLDR", 0x4000, "NTLDR is compressed"},
};
INSTANTIATE_TEST_SUITE_P(Volumes, NtfsBootLoader, ::testing::ValuesIn(boot_cases),
                         [](const ::testing::TestParamInfo<boot_case>& i) { return std::string(i.param.name); });

// A boot sector whose master file table lies beyond the disk: the read fails and the
// code says so.
TEST_F(NtfsBootBase, AnUnreadableMasterFileTableIsAReadError)
{
    if (qemu_missing())
        GTEST_SKIP() << "qemu-system-i386 or sgabios missing (qemu-system-x86)";
    const std::string img = dir.file("v.img");
    const uint32_t n = 16 * MIB;
    fixture::make_image(img, n);
    format(img, 0, n, 0);
    fixture::write_bytes(img, 0x30, {0x00, 0x00, 0x00, 0x70});
    const std::string serial = boot_in_qemu(img, dir.path(), NtfsStops);
    EXPECT_TRUE(shown_then_restart(serial, "A disk read error occurred")) << serial;
}

} // namespace
