// The NTFS format through the engine entry, judged by ntfs-3g's tools: ntfsinfo reads the
// planned layout, ntfsfix finds nothing to mend, ntfsls lists the system files, a 20 MB
// file copied in with ntfscp comes back unchanged through ntfscat, blkid names the type
// and the label, and our own full check finds the free clusters the plan promised.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fat_tools.h"
#include "image_disk.h"
#include "ntfs_tools.h"
#include "resizer/generic/iface.h"
#include "resizer/generic/processors.h"
#include "resizer/ntfs/fs_ntfs.h"
#include "tests/fixture/image.h"

using fattools::error_name;
using fattools::record_for;
using resizer::NTFSProcessor;

namespace {

std::string q(const std::string& s) { return fixture::sh_quote(s); }

uint64_t le(const std::vector<uint8_t>& b, size_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | b[at + i];
    return v;
}

// The value after "field:" on a line of ntfsinfo's output.
std::string info_field(const std::string& out, const std::string& field)
{
    size_t at = out.find(field + ":");
    if (at == std::string::npos)
        return "(absent)";
    at += field.size() + 1;
    while (at < out.size() && (out[at] == ' ' || out[at] == '\t'))
        ++at;
    return out.substr(at, out.find('\n', at) - at);
}

OperationParams format_params(const char* label, uint8_t blockSize = 0)
{
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_NTFS;
    p.blockSize = blockSize;
    if (label)
        ntfstools::ask_label(p, label);
    return p;
}

using ntfstools::ntfsfix_clean;

class NtfsFormatBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterNoFSProcessor();
        RegisterNTFSProcessor();
    }
    fixture::temp_dir dir;
};

struct format_case {
    const char* name;
    uint64_t sectors;
    uint8_t blockSize;       // asked for, 0: chosen
    uint32_t clusterSectors; // expected
    uint32_t mftCluster;
    uint32_t mirrorCluster;
};
void PrintTo(const format_case& c, std::ostream* os) { *os << c.name; }

class NtfsFormat : public NtfsFormatBase, public ::testing::WithParamInterface<format_case> {};

TEST_P(NtfsFormat, ToolsReadTheNewVolumeAndItsFiles)
{
    for (const char* tool : {"ntfsinfo", "ntfsfix", "ntfsls", "ntfscp", "ntfscat", "blkid"})
        REQUIRE_TOOL(tool);
    const format_case& c = GetParam();
    const std::string img = dir.file("v.img");
    fixture::make_image(img, c.sectors);
    testdisk::image_disk disk(img);
    const uint32_t n = static_cast<uint32_t>(c.sectors);
    OperationParams p = format_params("Fresh", c.blockSize);

    PartitionInfo plan = record_for(&disk, 0, n, 0, false);
    ASSERT_EQ(nullptr, PlanLayout(&plan, &p)) << "dry run";
    EXPECT_EQ(0u, disk.writes()) << "a plan writes nothing";
    PartitionInfo made = record_for(&disk, 0, n, 0, false);
    ErrorRecord* e = FormatPartition(&made, &p);
    ASSERT_EQ(nullptr, e) << error_name(e);
    EXPECT_EQ(plan.fsSectors, made.fsSectors);
    EXPECT_EQ(plan.blockCount, made.blockCount);
    EXPECT_EQ(plan.freeBlocks, made.freeBlocks);
    EXPECT_EQ(n, made.fsSectors) << "the whole partition, its last sector the backup";
    EXPECT_EQ((n - 1) / c.clusterSectors, made.blockCount);

    // The boot sector, and its copy in the partition's last sector.
    auto boot = fixture::read_bytes(img, 0, 512);
    EXPECT_EQ(c.clusterSectors, boot[0x0D]);
    EXPECT_EQ(c.mftCluster, le(boot, 0x30, 8));
    EXPECT_EQ(c.mirrorCluster, le(boot, 0x38, 8));
    EXPECT_EQ(n - 1u, le(boot, 0x28, 8));
    EXPECT_EQ(boot, fixture::read_bytes(img, (n - 1ull) * 512, 512)) << "the backup boot sector";

    std::string out;
    EXPECT_TRUE(ntfsfix_clean(img, out)) << out;
    auto info = fixture::run("ntfsinfo -m " + q(img) + " 2>&1");
    ASSERT_TRUE(info.ok()) << info.out;
    EXPECT_EQ("1.2", info_field(info.out, "Volume Version"));
    EXPECT_EQ("Fresh", info_field(info.out, "Volume Name"));
    EXPECT_EQ(std::to_string(c.clusterSectors * 512), info_field(info.out, "Cluster Size"));
    EXPECT_EQ(std::to_string(made.blockCount), info_field(info.out, "Volume Size in Clusters"));
    EXPECT_EQ(std::to_string(c.mftCluster), info_field(info.out, "LCN of Data Attribute for FILE_MFT"));
    EXPECT_EQ(std::to_string(c.mirrorCluster), info_field(info.out, "LCN of Data Attribute for File_MFTMirr"));
    EXPECT_EQ("36000", info_field(info.out, "Size of Attribute Definition Table"));
    const uint64_t freeClusters = std::stoull(info_field(info.out, "Free Clusters"));
    EXPECT_EQ(made.freeBlocks, freeClusters);

    auto ls = fixture::run("ntfsls -a -s " + q(img) + " 2>&1");
    EXPECT_EQ(".\n..\n$AttrDef\n$BadClus\n$Bitmap\n$Boot\n$LogFile\n$MFT\n$MFTMirr\n$Quota\n$UpCase\n$Volume\n", ls.out);

    // The upcase table on the disk is the one the processor builds.
    std::vector<uint16_t> table(0x10000);
    NTFSProcessor::GenerateUpCase(table.data());
    auto upcase = fixture::run("ntfscat -i 10 " + q(img) + " 2>/dev/null | od -An -v -tx1 | tr -d ' \\n' | sha256sum");
    std::string hex;
    for (uint16_t v : table) {
        char b[5];
        std::snprintf(b, sizeof b, "%02x%02x", v & 0xFF, v >> 8);
        hex += b;
    }
    fixture::write_text_file(dir.file("upcase.hex"), hex);
    EXPECT_EQ(fixture::run("sha256sum < " + q(dir.file("upcase.hex"))).out, upcase.out);

    // Our own full check finds the volume sound, with the free clusters planned.
    {
        NTFSProcessor check;
        check.Init(&disk, 512, 0, n, nullptr, nullptr, nullptr);
        check.Open();
        check.Check(false, false, nullptr);
        EXPECT_EQ(made.freeBlocks, check.freeBlocks);
        EXPECT_EQ(0u, check.flags & (NTFSProcessor::FlagLostClusters | NTFSProcessor::FlagNotClean));
        EXPECT_EQ(made.fsBlock1[NTFSProcessor::InfoLogClusters], check.LogClusters());
    }

    // A 20 MB file goes in and comes back unchanged; the volume stays clean.
    const std::string data = dir.file("random.bin");
    ASSERT_TRUE(fixture::run("head -c 20000000 /dev/urandom > " + q(data)).ok());
    auto cp = fixture::run("ntfscp " + q(img) + " " + q(data) + " /random.bin 2>&1");
    ASSERT_TRUE(cp.ok()) << cp.out;
    EXPECT_EQ(fixture::run("sha256sum < " + q(data)).out,
              fixture::run("ntfscat " + q(img) + " /random.bin 2>/dev/null | sha256sum").out);
    EXPECT_TRUE(ntfsfix_clean(img, out)) << out;

    auto blkid = fixture::run("blkid -p -o export " + q(img));
    EXPECT_NE(std::string::npos, blkid.out.find("TYPE=ntfs")) << blkid.out;
    EXPECT_NE(std::string::npos, blkid.out.find("LABEL=Fresh")) << blkid.out;
}

// 300 MB: 512-byte clusters, 7 boot clusters, MFT at 8, mirror at 375. 4 GB: 4 KB
// clusters, the MFT at 2 and the mirror at 48. Clusters above 16 KB leave an unwritten
// end in the root index's cluster, and their mirror covers a whole cluster of records.
const format_case cases[] = {
    {"mb300", 300 * 2048, 0, 1, 8, 375},
    {"gb4", 4ull * 1024 * 2048, 0, 8, 2, 48},
    {"clusters64", 300 * 2048 + 5, 64, 64, 2, 10},
    {"clusters128", 300 * 2048, 128, 128, 2, 7},
};
INSTANTIATE_TEST_SUITE_P(Sizes, NtfsFormat, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<format_case>& i) { return std::string(i.param.name); });

// The places and sizes of the system files at 4 GB, without a disk.
TEST(NtfsFormatLayout, SystemFilesOfAFourGigabyteVolume)
{
    NTFSProcessor p;
    p.Init(nullptr, 512, 0, 4u * 1024 * 2048, nullptr, nullptr, nullptr);
    OperationParams params = format_params(nullptr);
    p.Prepare(params, nullptr);
    using namespace resizer::ntfs;
    EXPECT_EQ(8u, p.sectorsPerBlock);
    EXPECT_EQ(1u, p.BootClusters());
    EXPECT_EQ(2u, p.FileFirstBlock(RecordMFT));
    EXPECT_EQ(6u, p.FileFirstBlock(RecordUpCase)) << "after 4 MFT clusters";
    EXPECT_EQ(38u, p.FileFirstBlock(RecordAttrDef)) << "after 32 upcase clusters";
    EXPECT_EQ(48u, p.FileFirstBlock(RecordMFTMirr)) << "after 9 $AttrDef clusters and the root index";
    EXPECT_EQ(49u, p.FileFirstBlock(RecordLogFile));
    EXPECT_EQ(49u + p.LogClusters(), p.FileFirstBlock(RecordBitmap));
    EXPECT_EQ(0u, p.FileFirstBlock(RecordBoot));
    EXPECT_THROW(p.FileFirstBlock(RecordVolume), resizer::Error);

    uint8_t name[128];
    ASSERT_EQ(66u + 2 * 4, p.GetFileNameStream(RecordMFT, name));
    EXPECT_EQ(16384u, Get64(name + NameAllocatedSize));
    EXPECT_EQ(16384u, Get64(name + NameDataSize));
    p.GetFileNameStream(RecordBoot, name);
    EXPECT_EQ(4096u, Get64(name + NameDataSize)) << "the boot area";
    p.GetFileNameStream(RecordAttrDef, name);
    EXPECT_EQ(36000u, Get64(name + NameDataSize));
    EXPECT_EQ(36864u, Get64(name + NameAllocatedSize));
    p.GetFileNameStream(RecordRoot, name);
    EXPECT_EQ(0x10000006u, Get32(name + NameAttributes));
    EXPECT_EQ(0u, Get64(name + NameAllocatedSize));
    EXPECT_THROW(p.GetFileNameStream(11, name), resizer::Error);
}

// The smallest volume: 512-byte clusters and nothing free; the hidden sectors count from
// the base the parameters give.
TEST(NtfsFormatLayout, MinimumSizeLeavesNothingFree)
{
    NTFSProcessor p;
    p.Init(nullptr, 512, 10000, 4u * 1024 * 2048, nullptr, nullptr, nullptr);
    OperationParams params = format_params(nullptr);
    params.minimumSize = 1;
    params.hiddenBase = 63;
    p.Prepare(params, nullptr);
    EXPECT_EQ(1u, p.sectorsPerBlock);
    EXPECT_EQ(0u, p.freeBlocks);
    EXPECT_EQ(4096u, p.LogClusters()) << "2 MB, not grown";
    const uint32_t bitmap = (p.blockCount - 1) / 4096 + 1;
    EXPECT_EQ(p.UsedClusterCount() + p.LogClusters() + bitmap, p.blockCount);
    EXPECT_EQ(p.blockCount + 1, p.fsSectors);
    EXPECT_EQ(10000u - 63, p.NewHiddenSectors());
}

TEST(NtfsFormatLayout, UpCaseRows)
{
    std::vector<uint16_t> t(0x10000);
    NTFSProcessor::GenerateUpCase(t.data());
    const std::pair<uint16_t, uint16_t> pairs[] = {
        {'a', 'A'},     {'z', 'Z'},     {'A', 'A'},     {0xE0, 0xC0},   {0xF7, 0xF7},   {0xFF, 0x178},
        {0x101, 0x100}, {0x100, 0x100}, {0x103, 0x102}, {0x131, 0x131}, {0x1C6, 0x1C4}, {0x1DD, 0x18E},
        {0x3C2, 0x3A3}, {0x451, 0x401}, {0x1F70, 0x1FBA}, {0x1F51, 0x1F59}, {0x2170, 0x2160},
        {0xFF41, 0xFF21}, {0xFF5A, 0xFF3A}, {0xFF5B, 0xFF5B},
    };
    for (auto [small, capital] : pairs)
        EXPECT_EQ(capital, t[small]) << std::hex << small;
}

// A cancel before the first write ends the format with nothing written; one asked during
// the run is not taken, and the volume is complete.
uint8_t* cancel_during_run = nullptr;
void cancel_on_progress(uint32_t, uint32_t)
{
    if (cancel_during_run)
        *cancel_during_run = 1;
}

TEST_F(NtfsFormatBase, CancelIsTakenOnlyBeforeTheFirstWrite)
{
    REQUIRE_TOOL("ntfsfix");
    const std::string img = dir.file("v.img");
    const uint32_t n = 64 * 2048;
    fixture::make_image(img, n);
    testdisk::image_disk disk(img);
    OperationParams p = format_params(nullptr);

    uint8_t cancel = 1;
    PartitionInfo before = record_for(&disk, 0, n, 0, false, &cancel);
    ErrorRecord* e = FormatPartition(&before, &p);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(ErrCanceled, e->code);
    EXPECT_EQ(0u, disk.writes()) << "a cancelled format wrote";

    cancel = 0;
    cancel_during_run = &cancel;
    p.progress = cancel_on_progress;
    PartitionInfo during = record_for(&disk, 0, n, 0, false, &cancel);
    e = FormatPartition(&during, &p);
    cancel_during_run = nullptr;
    EXPECT_EQ(1, cancel) << "the cancel was asked";
    ASSERT_EQ(nullptr, e) << error_name(e);
    std::string out;
    EXPECT_TRUE(ntfsfix_clean(img, out)) << out;
    // No label asked: the volume name is there, empty.
    auto label = fixture::run("ntfslabel " + q(img) + " 2>&1");
    EXPECT_EQ("\n", label.out);
}

// A partition that does not start the disk: every write lands inside it, and the boot
// sector counts the sectors before it.
TEST_F(NtfsFormatBase, APartitionInsideTheDisk)
{
    REQUIRE_TOOL("ntfsfix");
    const std::string img = dir.file("disk.img");
    const uint32_t start = 2048, n = 40 * 2048 + 3;
    fixture::make_image(img, start + n + 100);
    testdisk::image_disk disk(img);
    OperationParams p = format_params("Inside");
    PartitionInfo made = record_for(&disk, start, n, 0, false);
    ErrorRecord* e = FormatPartition(&made, &p);
    ASSERT_EQ(nullptr, e) << error_name(e);
    for (const auto& t : disk.log) {
        if (t.op == 3) {
            ASSERT_TRUE(t.lba >= start && t.lba < start + n) << "a write outside the partition at " << t.lba;
        }
    }
    auto boot = fixture::read_bytes(img, start * 512ull, 512);
    EXPECT_EQ(start, le(boot, 0x1C, 4));
    EXPECT_EQ(63u, le(boot, 0x18, 2)) << "sectors per track of the drive";
    const std::string part = dir.file("part.img");
    ASSERT_TRUE(fixture::run("dd if=" + q(img) + " of=" + q(part) + " bs=512 skip=" + std::to_string(start) +
                             " count=" + std::to_string(n) + " conv=sparse status=none")
                    .ok());
    std::string out;
    EXPECT_TRUE(ntfsfix_clean(part, out)) << out;
}

// Layouts that cannot be made are refused before anything is written.
TEST_F(NtfsFormatBase, ImpossibleLayoutsWriteNothing)
{
    const std::string img = dir.file("v.img");
    fixture::make_image(img, 8 * 2048);
    testdisk::image_disk disk(img);
    struct refusal {
        uint32_t sectors;
        uint8_t blockSize;
    };
    for (const refusal& r : {refusal{4 * 2048, 3}, refusal{4 * 2048, 255}, refusal{2048, 0}, refusal{64, 128}}) {
        OperationParams p = format_params(nullptr, r.blockSize);
        PartitionInfo made = record_for(&disk, 0, r.sectors, 0, false);
        ErrorRecord* e = FormatPartition(&made, &p);
        ASSERT_NE(nullptr, e) << r.sectors << " sectors, block " << int(r.blockSize);
        EXPECT_EQ(ErrFormatImpossible, e->code) << error_name(e);
    }
    EXPECT_EQ(0u, disk.writes());
}

} // namespace
