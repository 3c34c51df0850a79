// The boot area a new NTFS volume gets: its boot sector keeps the fixed fields and holds
// the loader behind it in sectors 1 to 6. Booted in qemu (the volume as the first disk,
// or as a partition behind a master boot record that chains to it), the code finds the
// NT loader in the root directory (in an index block, or in the index root itself), loads
// its fragmented data (from extension records too, through the file's attribute list,
// in or out of its record: the pieces in whichever records hold them, several in one
// record as well) and starts it, which prints its line, also where the BIOS has no
// extended reads; without the file, with its data compressed or encrypted, with the
// master file table out of reach or with no room for the loader, it shows its texts and
// stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "boot_qemu.h"
#include "fat_tools.h"
#include "image_disk.h"
#include "ntfs_pieces.h"
#include "ntfs_tools.h"
#include "ntfs_volume.h"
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
constexpr uint32_t FileBytes = 40000; // of the system file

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

// Puts files into a volume and takes its layout apart with ntfs-3g's tools.
class VolumeFiles {
public:
    VolumeFiles(const std::string& part, const std::string& scratch) : part_(part), scratch_(scratch) {}

    // Copies `bytes` in as file `name`, or as its named stream for "file:stream".
    bool put(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        fixture::write_text_file(scratch_, std::string(bytes.begin(), bytes.end()));
        const size_t colon = name.find(':');
        const std::string stream = colon == std::string::npos ? "" : " -N " + q(name.substr(colon + 1));
        return fixture::run("ntfscp -f" + stream + " " + q(part_) + " " + q(scratch_) + " " +
                            q("/" + name.substr(0, colon)) + " >/dev/null 2>&1")
            .ok();
    }
    // Sets the size of a file; a grown file gets a hole, which a later copy over it fills
    // with clusters from where the allocator stands then.
    bool truncate(const std::string& name, uint32_t bytes) const
    {
        const uint32_t inode = inode_of(part_, "/" + name);
        return inode && fixture::run("ntfstruncate " + q(part_) + " " + std::to_string(inode) + " " +
                                     std::to_string(bytes) + " >/dev/null 2>&1")
                            .ok();
    }
    uint64_t free_clusters() const
    {
        auto info = fixture::run("ntfsinfo -m " + q(part_) + " 2>/dev/null").out;
        const size_t at = info.find("Free Clusters:");
        return at == std::string::npos ? 0 : std::stoull(info.substr(at + 14));
    }
    // The sha256sum line of the file as ntfscat reads it.
    std::string hash(const std::string& name) const
    {
        return fixture::run("ntfscat " + q(part_) + " " + q("/" + name) + " 2>/dev/null | sha256sum").out;
    }
    std::string info(const std::string& name) const
    {
        return fixture::run("ntfsinfo -v -F " + q("/" + name) + " " + q(part_) + " 2>/dev/null").out;
    }
    const std::string& part() const { return part_; }

private:
    std::string part_, scratch_;
};

class NtfsBootBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterNoFSProcessor();
        RegisterNTFSProcessor();
    }

    // Formats `sectors` sectors of `img` from `start` with our processor, in clusters of
    // `blockSize` sectors and a boot area of `reserved` sectors (0: chosen).
    void format(const std::string& img, uint32_t start, uint32_t sectors, uint8_t blockSize, uint16_t reserved = 0)
    {
        testdisk::image_disk disk(img);
        OperationParams p;
        ClearOperationParams(p);
        p.fsKind = FS_NTFS;
        p.blockSize = blockSize;
        p.reservedSectors = reserved;
        PartitionInfo made = record_for(&disk, start, sectors, 0, false);
        ErrorRecord* e = FormatPartition(&made, &p);
        ASSERT_EQ(nullptr, e) << error_name(e);
    }

    // A 40000-byte system file, its line near the end so that all of it must be loaded
    // (`unended`: the line ends the file, and the zero after it is not in the file),
    // grown in three steps: its first clusters, then more behind a file written after
    // it, then, with the volume filled up behind them, the rest in the hole an early
    // file left. Its runs: at least three, one of them before the one it follows.
    void grow_in_three_steps(const VolumeFiles& files, const std::string& name, uint32_t cluster,
                             bool unended = false)
    {
        const uint32_t line = static_cast<uint32_t>(std::strlen(SystemFileLine)) + 4; // in CR LF
        auto system = system_file(0, unended ? FileBytes - line : 36000, FileBytes + 1);
        system.resize(FileBytes);
        ASSERT_TRUE(files.put("early", std::vector<uint8_t>(65536, 'e')));
        ASSERT_TRUE(files.put(name, std::vector<uint8_t>(system.begin(), system.begin() + 4096)));
        ASSERT_TRUE(files.put("between", std::vector<uint8_t>(8192, 'b')));
        ASSERT_TRUE(files.truncate(name, 12288));
        ASSERT_TRUE(files.put(name, std::vector<uint8_t>(system.begin(), system.begin() + 12288)));
        // The filler takes the free space but a few clusters (what ntfscp needs beside
        // a file's own clusters is not known here: it keeps more until the copy fits).
        const uint64_t room = files.free_clusters();
        bool filled = false;
        for (uint64_t keep = std::max<uint64_t>(2, 8192 / cluster); keep < room && !filled; keep *= 2)
            filled = files.put("filler", std::vector<uint8_t>((room - keep) * cluster, 0));
        ASSERT_TRUE(filled);
        ASSERT_TRUE(files.truncate("early", 0));
        ASSERT_TRUE(files.truncate(name, FileBytes));
        ASSERT_TRUE(files.put(name, system));
        const auto runs = files.info(name);
        std::regex row(R"(\n\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+0x[0-9a-f]+\s*(?=\n))");
        std::vector<uint64_t> lcns;
        for (auto m = std::sregex_iterator(runs.begin(), runs.end(), row); m != std::sregex_iterator(); ++m)
            lcns.push_back(std::stoull((*m)[1], nullptr, 16));
        EXPECT_GE(lcns.size(), 3u) << runs;
        EXPECT_FALSE(std::is_sorted(lcns.begin(), lcns.end())) << "no run goes back:\n" << runs;
    }

    // Writes the MBR boot code and a table of one bootable partition at `start` into
    // `disk`.
    void partition(const std::string& disk, uint32_t start, uint32_t sectors)
    {
        fixture::sfdisk_apply(disk, "label: dos\nstart=" + std::to_string(start) + ", size=" +
                                        std::to_string(sectors) + ", type=7, bootable\n");
        fixture::write_bytes(disk, 0,
                             std::vector<uint8_t>(boot_code_template(), boot_code_template() + boot_code_template_size));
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
    // Each text, after CR LF, in the boot sector (a failed read of the loader shows
    // one of them).
    const std::string sector0(area.begin(), area.begin() + 510);
    for (const char* text : Texts)
        EXPECT_NE(std::string::npos, sector0.find(std::string("\r\n") + text)) << text;
    // The loader follows up to the template's end, which its mark ends; zeros from
    // there to the end of the boot area.
    EXPECT_NE(std::vector<uint8_t>(512, 0), std::vector<uint8_t>(area.begin() + 512, area.begin() + 1024));
    EXPECT_EQ(0x55, area[3282]);
    EXPECT_EQ(0xAA, area[3283]);
    EXPECT_EQ(std::vector<uint8_t>(7 * 512 - 3284, 0), std::vector<uint8_t>(area.begin() + 3284, area.end()));
    // The backup boot sector is sector 0.
    EXPECT_EQ(std::vector<uint8_t>(area.begin(), area.begin() + 512), fixture::read_bytes(img, (n - 1ull) * 512, 512));
}

// The code compiled in is what make_ntfs_boot_code.sh makes of ntfs_boot_code.S today.
TEST(NtfsBootCode, TheCompiledCodeIsTheAssembledSource)
{
    REQUIRE_BINUTILS();
    expect_generated("ntfs/make_ntfs_boot_code.sh", "ntfs/ntfs_boot_code.inc");
}

struct boot_case {
    const char* name;
    uint32_t sectors;    // of the volume
    uint8_t blockSize;   // sectors per cluster asked for, 0: chosen
    bool behindMbr;      // a partition at START behind a master boot record, else the whole disk
    const char* file;    // the name the system file is copied in as, or null for "OTHER"
    uint16_t flags;      // put into the flags of the file's $DATA
    bool listed;         // the file has an attribute list, its $DATA an extension record
    uint32_t grownTo;    // the file grown to this size at last, with stale bytes past its
                         // initialized size and no end to its line before them (0: not)
    const char* shown;   // what the guest prints
    // The volume at sector 63 behind old_bios_record, which hides the extended reads:
    // the code reads by cylinder, head and sector.
    bool oldBios = false;
};
void PrintTo(const boot_case& c, std::ostream* os) { *os << c.name; }
class NtfsBootLoader : public NtfsBootBase, public ::testing::WithParamInterface<boot_case> {
protected:
    // Named streams fill the record of a one-byte file, so that ntfs-3g gives it an
    // attribute list and moves attributes into extension records; the unnamed $DATA,
    // grown after, must go into one of them.
    void give_attribute_list(const VolumeFiles& files, const std::string& name)
    {
        ASSERT_TRUE(files.put(name, {'x'}));
        for (int i = 1; i <= 10; ++i)
            ASSERT_TRUE(files.put(name + ":stream" + std::to_string(i), std::vector<uint8_t>(300, uint8_t(i))));
        ASSERT_NE(std::string::npos, files.info(name).find("$ATTRIBUTE_LIST"));
    }
    // The record that holds the unnamed $DATA of the file.
    uint32_t data_record(const VolumeFiles& files, const std::string& name)
    {
        const auto info = files.info(name);
        std::smatch m;
        std::regex data(R"(Dumping attribute \$DATA \(0x80\) from mft record (\d+)[^\n]*\n[^\n]*\n[^\n]*\n\s*Name length:\s*0 )");
        return std::regex_search(info, m, data) ? static_cast<uint32_t>(std::stoul(m[1])) : 0;
    }
};

// A volume formatted by our processor gets a system file of our own, copied in with
// ntfscp so that it lies in several runs, some going back on the volume, or even in
// several records. Booted in qemu, the boot code loads the file and starts it, or shows
// why it cannot.
TEST_P(NtfsBootLoader, StartsTheNtLoaderOrShowsWhy)
{
    const boot_case& c = GetParam();
    REQUIRE_QEMU();
    for (const char* tool : {"ntfscp", "ntfstruncate", "ntfsinfo", "ntfsfix", "ntfscat"})
        REQUIRE_TOOL(tool);
    const std::string disk = dir.file("disk.img");
    const std::string part = c.behindMbr ? dir.file("part.img") : disk;
    const uint32_t start = c.oldBios ? 63 : c.behindMbr ? START : 0;
    fixture::make_image(disk, start + c.sectors);
    if (c.oldBios)
        fixture::write_bytes(disk, 0, old_bios_record());
    else if (c.behindMbr)
        partition(disk, START, c.sectors);
    format(disk, start, c.sectors, c.blockSize);
    if (c.behindMbr) {
        ASSERT_TRUE(fixture::run("dd if=" + q(disk) + " of=" + q(part) + " bs=512 skip=" + std::to_string(start) +
                                 " count=" + std::to_string(c.sectors) + " conv=sparse status=none")
                        .ok());
    }
    auto boot = fixture::read_bytes(part, 0, 512);
    EXPECT_EQ(start, resizer::ntfs::Get32(&boot[0x1C])) << "hidden sectors";

    const VolumeFiles files(part, dir.file("src"));
    const std::string name = c.file ? c.file : "OTHER";
    if (c.listed)
        give_attribute_list(files, name);
    if (HasFatalFailure())
        return;
    grow_in_three_steps(files, name, 512u * boot[0x0D], c.grownTo != 0);
    if (HasFatalFailure())
        return;
    if (c.listed) {
        EXPECT_NE(inode_of(part, "/" + name), data_record(files, name)) << "the data lies in the base record";
    }
    EXPECT_EQ(fixture::run("sha256sum < " + q(dir.file("src"))).out, files.hash(name));
    std::string fix;
    EXPECT_TRUE(ntfstools::ntfsfix_clean(part, fix)) << fix;
    if (c.grownTo) {
        // ntfs-3g grows a file of this volume version with clusters, its initialized
        // size kept: what the clusters hold past it is no part of the file.
        ASSERT_TRUE(files.truncate(name, c.grownTo));
        const auto info = files.info(name);
        ASSERT_NE(std::string::npos, info.find("Initialized size:\t " + std::to_string(FileBytes))) << info;
        const uint32_t cluster = 512u * boot[0x0D];
        std::regex row(R"(\n\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s*(?=\n))");
        for (auto m = std::sregex_iterator(info.begin(), info.end(), row); m != std::sregex_iterator(); ++m) {
            const uint64_t vcn = std::stoull((*m)[1], nullptr, 16), lcn = std::stoull((*m)[2], nullptr, 16);
            const uint64_t from = std::max<uint64_t>(vcn * cluster, FileBytes);
            const uint64_t to = (vcn + std::stoull((*m)[3], nullptr, 16)) * cluster;
            if (from < to)
                fixture::write_bytes(part, lcn * cluster + (from - vcn * cluster), std::vector<uint8_t>(to - from, 'G'));
        }
    }
    if (c.flags) {
        const uint32_t inode = inode_of(part, "/" + name);
        ASSERT_NE(0u, inode);
        testdisk::image_disk image(part);
        resizer::NTFSProcessor volume;
        volume.Init(&image, 512, 0, c.sectors, nullptr, nullptr, nullptr);
        volume.Open();
        volume.LoadMFT();
        resizer::ntfs::FileRecord r(volume);
        r.Read(inode);
        // The first piece of $DATA, in the base record or in the one its list names.
        resizer::ntfs::AttrEnumerator pieces(r);
        resizer::ntfs::FileRecord* holder = nullptr;
        uint8_t* data = pieces.Find(holder, resizer::ntfs::AttrData, 0, nullptr);
        ASSERT_NE(nullptr, data);
        resizer::ntfs::Put16(data + resizer::ntfs::AttFlags, c.flags);
        holder->Save();
    }
    if (c.oldBios) {
        // The geometry the BIOS gives a disk this small: 16 heads of 63 sectors (the
        // image the volume was made on counted 255 heads).
        fixture::write_bytes(part, 0x1A, {16, 0});
    }
    if (c.behindMbr) {
        ASSERT_TRUE(fixture::run("dd if=" + q(part) + " of=" + q(disk) + " bs=512 seek=" + std::to_string(start) +
                                 " conv=notrunc,sparse status=none")
                        .ok());
    }

    const std::string serial = boot_in_qemu(disk, dir.path(), NtfsStops);
    EXPECT_NE(std::string::npos, serial.find(c.shown)) << serial;
    EXPECT_EQ(std::string::npos, serial.find("GGGG")) << "stale bytes loaded as the file's:\n" << serial;
    if (std::string(c.shown) != SystemFileLine) {
        EXPECT_TRUE(shown_then_restart(serial, c.shown)) << serial;
    }
}

const boot_case boot_cases[] = {
    {"Clusters512", 16 * MIB, 0, false, "NTLDR", 0, false, 0, SystemFileLine},
    {"Clusters4KBehindMbr", 48 * MIB, 8, true, "NTLDR", 0, false, 0, SystemFileLine},
    {"SmallLettersBehindMbr", 24 * MIB, 0, true, "ntldr", 0, false, 0, SystemFileLine},
    {"AttributeList", 16 * MIB, 0, false, "NTLDR", 0, true, 0, SystemFileLine},
    {"AttributeList4KBehindMbr", 32 * MIB, 8, true, "NTLDR", 0, true, 0, SystemFileLine},
    {"StaleBytesPastTheData", 16 * MIB, 0, false, "NTLDR", 0, false, 60000, SystemFileLine},
    {"Missing", 16 * MIB, 0, false, nullptr, 0, false, 0, "NTLDR is missing"},
    {"AnotherNameIsMissing", 16 * MIB, 8, false, "NTLDR.BAK", 0, false, 0, "NTLDR is missing"},
    {"Compressed", 16 * MIB, 0, false, "NTLDR", 0x0001, false, 0, "NTLDR is compressed"},
    {"EncryptedBehindMbr", 24 * MIB, 8, true, "NTLDR", 0x4000, false, 0, "NTLDR is compressed"},
    {"CompressedWithAttributeList", 16 * MIB, 0, false, "NTLDR", 0x0001, true, 0, "NTLDR is compressed"},
    {"AttributeListOldBios", 16 * MIB, 0, true, "NTLDR", 0, true, 0, SystemFileLine, true},
};
INSTANTIATE_TEST_SUITE_P(Volumes, NtfsBootLoader, ::testing::ValuesIn(boot_cases),
                         [](const ::testing::TestParamInfo<boot_case>& i) { return std::string(i.param.name); });

// A volume with the system file, copied by our processor onto another disk, into a
// larger partition at another start behind a master boot record: the code reads the
// hidden sectors and the places the copy wrote, and starts the file there.
TEST_F(NtfsBootBase, StartsTheLoaderOfACopy)
{
    REQUIRE_QEMU();
    for (const char* tool : {"ntfscp", "ntfstruncate", "ntfsinfo", "ntfsfix"})
        REQUIRE_TOOL(tool);
    const std::string src = dir.file("src.img"), dst = dir.file("dst.img");
    const uint32_t n = 16 * MIB, start = 3 * START, m = 24 * MIB;
    fixture::make_image(src, n);
    format(src, 0, n, 0);
    grow_in_three_steps(VolumeFiles(src, dir.file("file")), "NTLDR", 512);
    if (HasFatalFailure())
        return;
    fixture::make_image(dst, start + m);
    partition(dst, start, m);
    {
        testdisk::image_disk from(src), to(dst);
        PartitionInfo source = record_for(&from, 0, n, FS_NTFS, false);
        PartitionInfo destination = record_for(&to, start, m, 0, false);
        OperationParams p;
        ClearOperationParams(p);
        p.fsKind = FS_NTFS;
        ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
        ASSERT_EQ(nullptr, e) << error_name(e);
    }
    const auto boot = fixture::read_bytes(dst, uint64_t(start) * 512, 512);
    EXPECT_EQ(start, resizer::ntfs::Get32(&boot[0x1C])) << "hidden sectors";
    const std::string serial = boot_in_qemu(dst, dir.path(), NtfsStops);
    EXPECT_NE(std::string::npos, serial.find(SystemFileLine)) << serial;
}

// ntfs-3g keeps every root entry in an index block, but the index root may hold entries
// itself: the NT loader's entry is moved from the block into the root of a volume
// formatted by our processor, as a node entry over the block, with an end entry after
// it that has no block below. ntfs-3g still finds every file, and the boot code finds
// the loader in the root and starts it.
TEST_F(NtfsBootBase, FindsTheLoaderInTheIndexRoot)
{
    using namespace resizer::ntfs;
    REQUIRE_QEMU();
    for (const char* tool : {"ntfscp", "ntfsls", "ntfsfix", "ntfscat"})
        REQUIRE_TOOL(tool);
    const std::string disk = dir.file("disk.img");
    const uint32_t sectors = 16 * MIB;
    fixture::make_image(disk, sectors);
    format(disk, 0, sectors, 0);
    if (HasFatalFailure())
        return;
    const VolumeFiles files(disk, dir.file("src"));
    auto system = system_file(0, 36000, FileBytes + 1);
    system.resize(FileBytes);
    ASSERT_TRUE(files.put("NTLDR", system));
    const std::string hash = files.hash("NTLDR");

    auto into_root = [&] {
        ntfstools::opened_volume opened(disk, 0, sectors);
        resizer::NTFSProcessor& v = opened.v;
        FileRecord root(v);
        root.Read(5);
        const char* i30 = "$I30";
        uint8_t* ir = root.FindAttr(AttrIndexRoot, 0, i30);
        const uint8_t* ia = root.FindAttr(AttrIndexAllocation, 0, i30);
        ASSERT_TRUE(ir && ia && AttrNonResident(ia));
        const uint32_t blockBytes = Get32(AttrValue(ir) + 8);
        RunlistReader runs(v, ia);
        uint32_t lcn = 0, length = 0;
        ASSERT_TRUE(runs.Next(lcn, length));
        // The first index block; it is a leaf, with the loader's entry in it.
        resizer::SectorBuffer block(blockBytes / 512, 512);
        v.ReadSectors(lcn * v.sectorsPerBlock, blockBytes / 512, block.data());
        ASSERT_EQ(0, std::memcmp(block.data(), "INDX", 4));
        // Its update sequence starts at 0x28, before where a FILE record's may.
        const uint32_t sectorsOfBlock = blockBytes / 512;
        ASSERT_TRUE(FileRecord::ApplyFixupsOnRead(block.data(), sectorsOfBlock, IndexUsaLowest));
        uint8_t* header = block.data() + 0x18;
        ASSERT_EQ(0, header[12] & 1) << "a leaf block";
        std::vector<uint8_t> entry;
        for (uint8_t* e = header + Get32(header); !(Get16(e + 12) & 2); e += Get16(e + 8)) {
            std::string name;
            for (uint8_t k = 0; k < e[0x50]; ++k)
                name += static_cast<char>(e[0x52 + 2 * k]);
            if (name != "NTLDR")
                continue;
            entry.assign(e, e + Get16(e + 8));
            const uint32_t rest = Get32(header + 4) - static_cast<uint32_t>(e + entry.size() - header);
            std::memmove(e, e + entry.size(), rest);
            Put32(header + 4, Get32(header + 4) - static_cast<uint32_t>(entry.size()));
            break;
        }
        ASSERT_FALSE(entry.empty()) << "the loader's entry in the block";
        FileRecord::ApplyFixupsOnWrite(block.data(), sectorsOfBlock);
        v.WriteSectors(lcn * v.sectorsPerBlock, blockBytes / 512, block.data());

        // The root: the loader's entry over block 0, then an end entry without a block.
        entry.resize(entry.size() + 8, 0);
        Put16(entry.data() + 8, static_cast<uint16_t>(entry.size()));
        Put16(entry.data() + 12, 1);
        std::vector<uint8_t> value(AttrValue(ir), AttrValue(ir) + 0x20);
        value.insert(value.end(), entry.begin(), entry.end());
        value.resize(value.size() + 16, 0);
        Put16(value.data() + value.size() - 8, 16);
        Put16(value.data() + value.size() - 4, 2);
        Put32(value.data() + 0x10, 0x10);
        Put32(value.data() + 0x14, static_cast<uint32_t>(value.size() - 0x10));
        Put32(value.data() + 0x18, static_cast<uint32_t>(value.size() - 0x10));
        value[0x1C] = 1; // entries with blocks below
        const uint16_t at = Get16(ir + AttValueOffset);
        root.ResizeAttr(ir, (at + static_cast<uint32_t>(value.size()) + 7) & ~7u);
        ir = root.FindAttr(AttrIndexRoot, 0, i30);
        Put32(ir + AttValueLength, static_cast<uint32_t>(value.size()));
        std::memcpy(ir + at, value.data(), value.size());
        root.Save();
    };
    try {
        into_root();
    } catch (const resizer::Error& e) {
        FAIL() << e.text();
    }
    if (HasFatalFailure())
        return;

    std::string fix;
    EXPECT_TRUE(ntfstools::ntfsfix_clean(disk, fix)) << fix;
    EXPECT_EQ(hash, files.hash("NTLDR")) << "ntfs-3g finds the loader in the root";
    EXPECT_EQ(10u, inode_of(disk, q("/$UpCase"))) << "and the names in the block below the loader's entry";
    const std::string listing = fixture::run("ntfsls -a -s " + q(disk) + " 2>&1").out;
    for (const char* name : {"NTLDR", "$MFT", "$Volume", "$UpCase"})
        EXPECT_NE(std::string::npos, listing.find(name)) << name << "\n" << listing;
    const std::string serial = boot_in_qemu(disk, dir.path(), NtfsStops);
    EXPECT_NE(std::string::npos, serial.find(SystemFileLine)) << serial;
}

struct pieces_case {
    const char* name;
    // For each piece of NTLDR's $DATA, in VCN order, the record that holds it: 0 the base
    // record, k the k-th extension record.
    std::vector<uint32_t> holders;
    uint8_t blockSize = 0;       // sectors per cluster asked for, 0: chosen (1 on 16 MiB)
    uint32_t sectors = 16 * MIB; // of the volume
    bool listOutside = false;    // the attribute list in a cluster of its own, else resident
    // The volume at sector 63 behind old_bios_record: the code reads by cylinder, head
    // and sector.
    bool oldBios = false;
    // The first extension record gets another sequence number after the list was made,
    // as a record freed and used again would: the list's entries no longer name it.
    bool stale = false;
    bool lastUnlisted = false;          // the list leaves out the last piece's entry
    const char* shown = SystemFileLine; // what the guest prints
};
void PrintTo(const pieces_case& c, std::ostream* os) { *os << c.name; }
class NtfsBootPieces : public NtfsBootBase, public ::testing::WithParamInterface<pieces_case> {
protected:
    // Cuts the unnamed $DATA of record `inode` into even stretches of its clusters, one a
    // holder, and puts each piece into the record `holders` names: the base record, or a
    // free record from the first user record on, made an extension record of the base.
    // The base gets an attribute list that names every attribute.
    void spread_data(const std::string& image, uint32_t sectors, uint32_t inode, const pieces_case& c)
    {
        using namespace resizer::ntfs;
        using namespace ntfstools;
        ntfstools::opened_volume opened(image, 0, sectors);
        resizer::NTFSProcessor& p = opened.v;
        FileRecord base(p);
        base.Read(inode);
        uint8_t* a = base.FindAttr(AttrData, 0, nullptr);
        ASSERT_TRUE(a && AttrNonResident(a));
        const std::vector<uint8_t> data(a, a + AttrLength(a));
        const size_t pieces = c.holders.size();
        std::vector<uint32_t> firsts = {0};
        for (size_t k = 1; k < pieces; ++k)
            firsts.push_back(static_cast<uint32_t>((Get64(a + AttHighestVcn) + 1) * k / pieces));
        const auto stretches = cut_runs(p, data.data(), {firsts.begin() + 1, firsts.end()});
        close_room(base, a);

        std::vector<std::unique_ptr<FileRecord>> extensions;
        for (uint32_t n = FirstUserRecord; extensions.size() < *std::max_element(c.holders.begin(), c.holders.end());
             ++n) {
            if (record_marked(p, n))
                continue;
            extensions.push_back(std::make_unique<FileRecord>(p));
            extensions.back()->Create(n);
            Put64(extensions.back()->Data() + RecBaseRecord, inode | static_cast<uint64_t>(base.Sequence()) << 48);
        }
        uint8_t* inBase = a; // where the base record's next piece goes
        holderRecords.clear();
        for (size_t k = 0; k < pieces; ++k) {
            FileRecord& holder = c.holders[k] ? *extensions[c.holders[k] - 1] : base;
            holderRecords.push_back(holder.Number());
            std::vector<uint8_t> bytes = piece(data.data(), firsts[k], stretches[k], base.Size());
            Put16(bytes.data() + AttInstance, next_instance(holder));
            uint8_t* at = open_room(holder, c.holders[k] ? record_end(holder) : inBase,
                                    static_cast<uint32_t>(bytes.size()));
            std::memcpy(at, bytes.data(), bytes.size());
            if (!c.holders[k])
                inBase += bytes.size();
        }

        std::vector<list_entry> entries = entries_of(base);
        for (auto& e : extensions)
            for (const list_entry& x : entries_of(*e))
                entries.push_back(x);
        if (c.lastUnlisted)
            entries.erase(std::find_if(entries.begin(), entries.end(), [&](const list_entry& x) {
                return x.type == AttrData && x.vcn == firsts.back();
            }));
        if (c.listOutside)
            put_list_outside(p, base, list_bytes(entries), 0);
        else
            put_resident_list(base, list_bytes(entries));
        if (c.stale)
            Put16(extensions.front()->Data() + RecSequence, static_cast<uint16_t>(extensions.front()->Sequence() + 1));
        write_record(p, base);
        for (auto& e : extensions) {
            const uint32_t n = e->Number();
            write_record(p, *e);
            mark_record_used(p, n);
        }
    }
    // Whether ntfs-3g finds each piece in the record the layout put it in, the list in
    // its record or not, and reads the file as `hash` says.
    void judge_layout(const VolumeFiles& files, const std::string& hash, bool listOutside)
    {
        std::string fix;
        EXPECT_TRUE(ntfstools::ntfsfix_clean(files.part(), fix)) << fix;
        EXPECT_EQ(hash, files.hash("NTLDR")) << "ntfs-3g reads every piece";
        const auto info = files.info("NTLDR");
        std::regex resident(R"(\$ATTRIBUTE_LIST \(0x20\)[^\n]*\n[^\n]*\n\s+Resident:\s+Yes)");
        EXPECT_EQ(!listOutside, std::regex_search(info, resident)) << "a resident list:\n" << info;
        std::vector<uint32_t> records;
        std::regex dumped(R"(Dumping attribute \$DATA \(0x80\) from mft record (\d+))");
        for (auto m = std::sregex_iterator(info.begin(), info.end(), dumped); m != std::sregex_iterator(); ++m)
            records.push_back(static_cast<uint32_t>(std::stoul((*m)[1])));
        EXPECT_EQ(holderRecords, records) << "the records of the pieces:\n" << info;
    }
    // The record of each piece, in VCN order.
    std::vector<uint32_t> holderRecords;
};

// NTLDR's $DATA in pieces, laid into its base record and extension records with our own
// record code and named by an attribute list (layouts ntfs-3g does not make here: it
// keeps a stream in one piece while its record has room, and moves the list of a full
// record out of it): ntfs-3g finds each piece where the layout put it and reads the file
// whole, our full check passes, and the boot code loads every piece, from whichever
// record holds it, and starts the file. An entry that no longer names its record (the
// record used again since) is a failed read, as our check refuses it; so is a list that
// leaves a piece out, whose file ntfs-3g cannot read whole: the code never starts a part
// of the loader.
TEST_P(NtfsBootPieces, LoadsEveryPiece)
{
    const pieces_case& c = GetParam();
    REQUIRE_QEMU();
    for (const char* tool : {"ntfscp", "ntfstruncate", "ntfsinfo", "ntfsfix", "ntfscat"})
        REQUIRE_TOOL(tool);
    const std::string part = dir.file("part.img");
    const uint32_t sectors = c.sectors;
    fixture::make_image(part, sectors);
    format(part, 0, sectors, c.blockSize);
    if (HasFatalFailure())
        return;
    const VolumeFiles files(part, dir.file("src"));
    grow_in_three_steps(files, "NTLDR", 512u * fixture::read_bytes(part, 0x0D, 1)[0]);
    if (HasFatalFailure())
        return;
    const std::string hash = files.hash("NTLDR");
    const uint32_t inode = inode_of(part, "/NTLDR");
    ASSERT_NE(0u, inode);
    try {
        spread_data(part, sectors, inode, c);
    } catch (const resizer::Error& e) {
        FAIL() << e.text();
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    if (HasFatalFailure())
        return;

    {
        testdisk::image_disk image(part);
        PartitionInfo r = record_for(&image, 0, sectors, FS_NTFS, false);
        ErrorRecord* e = FullCheckPartition(&r);
        if (c.stale) {
            ASSERT_NE(nullptr, e) << "our check refuses the list";
            EXPECT_EQ(ErrInvalidFileReference, e->code) << error_name(e);
        } else if (c.lastUnlisted) {
            // Our check does not follow a stream's pieces up to its size; ntfs-3g does.
            EXPECT_NE(hash, files.hash("NTLDR")) << "ntfs-3g cannot read the file whole";
        } else {
            EXPECT_EQ(nullptr, e) << error_name(e);
            judge_layout(files, hash, c.listOutside);
        }
    }

    std::string disk = part;
    if (c.oldBios) {
        // The volume's place, and the geometry the BIOS gives a disk this small: 16 heads
        // of 63 sectors (the image the volume was made on counted 255 heads).
        fixture::write_bytes(part, 0x1A, {16, 0, 63, 0, 0, 0});
        disk = dir.file("disk.img");
        ASSERT_TRUE(ntfstools::place_volume(part, disk, 63, sectors));
        fixture::write_bytes(disk, 0, old_bios_record());
    }
    const std::string serial = boot_in_qemu(disk, dir.path(), NtfsStops);
    EXPECT_NE(std::string::npos, serial.find(c.shown)) << serial;
    if (std::string(c.shown) != SystemFileLine) {
        EXPECT_TRUE(shown_then_restart(serial, c.shown)) << serial;
    }
}

const pieces_case pieces_cases[] = {
    {"ResidentListDataInTheBase", {0}},
    {"ResidentListDataInAnExtensionRecord", {1}},
    {"DataOverTwoExtensionRecords", {0, 1, 2}},
    {"DataOverThreeExtensionRecordsOnly", {1, 2, 3}},
    {"TwoPiecesInOneExtensionRecord", {0, 1, 1}},
    {"BaseHoldsTheFirstAndTheLastPiece", {0, 1, 0}},
    {"BaseHoldsOnlyTheLastPiece", {1, 0}},
    {.name = "Clusters4KDataOverTwoExtensionRecords", .holders = {0, 1, 2}, .blockSize = 8, .sectors = 32 * MIB},
    {.name = "ListOutsideDataOverTwoExtensionRecords", .holders = {0, 1, 2}, .listOutside = true},
    {.name = "DataOverTwoExtensionRecordsOldBios", .holders = {0, 1, 2}, .oldBios = true},
    {.name = "DataOverThreeExtensionRecordsOnlyOldBios", .holders = {1, 2, 3}, .oldBios = true},
    {.name = "Clusters4KTwoPiecesInOneExtensionRecordOldBios",
     .holders = {1, 0, 1},
     .blockSize = 8,
     .sectors = 32 * MIB,
     .oldBios = true},
    {.name = "StaleListEntry", .holders = {0, 1, 2}, .stale = true, .shown = "A disk read error occurred"},
    {.name = "LastPieceUnlisted", .holders = {0, 1, 2}, .lastUnlisted = true, .shown = "A disk read error occurred"},
};
INSTANTIATE_TEST_SUITE_P(Volumes, NtfsBootPieces, ::testing::ValuesIn(pieces_cases),
                         [](const ::testing::TestParamInfo<pieces_case>& i) { return std::string(i.param.name); });

struct unreadable_case {
    const char* name;
    uint16_t reservedSectors; // of the format, 0: chosen
    bool mftBeyondDisk;       // the boot sector names an MFT cluster past the disk's end
};
void PrintTo(const unreadable_case& c, std::ostream* os) { *os << c.name; }
class NtfsBootUnreadable : public NtfsBootBase, public ::testing::WithParamInterface<unreadable_case> {};

// A boot sector whose master file table lies beyond the disk, or a boot area of two
// sectors (asked for by the format's caller) that leaves no room for the loader: the
// code says that a read failed instead of running what it found.
TEST_P(NtfsBootUnreadable, ShowsTheReadError)
{
    const unreadable_case& c = GetParam();
    REQUIRE_QEMU();
    const std::string img = dir.file("v.img");
    const uint32_t n = 16 * MIB;
    fixture::make_image(img, n);
    format(img, 0, n, 0, c.reservedSectors);
    if (c.reservedSectors) {
        EXPECT_NE((std::vector<uint8_t>{0x55, 0xAA}), fixture::read_bytes(img, 3282, 2)) << "the loader is whole";
    }
    if (c.mftBeyondDisk)
        fixture::write_bytes(img, 0x30, {0x00, 0x00, 0x00, 0x70});
    const std::string serial = boot_in_qemu(img, dir.path(), NtfsStops);
    EXPECT_TRUE(shown_then_restart(serial, "A disk read error occurred")) << serial;
}

const unreadable_case unreadable_cases[] = {
    {"MftBeyondTheDisk", 0, true},
    {"NoRoomForTheLoader", 2, false},
};
INSTANTIATE_TEST_SUITE_P(Volumes, NtfsBootUnreadable, ::testing::ValuesIn(unreadable_cases),
                         [](const ::testing::TestParamInfo<unreadable_case>& i) { return std::string(i.param.name); });

} // namespace
