// Layout planning and format of ext2 and ext3 volumes judged by e2fsprogs: e2fsck -fn
// finds nothing to mend, dumpe2fs reads the planned figures, debugfs sees lost+found and
// an empty journal, and a dry run plans exactly what the format writes.
#include <gtest/gtest.h>

#include <cstring>

#include "ext2_fixture.h"
#include "fat_tools.h"
#include "fixed_inputs.h"

using namespace ext2test;
using fattools::error_name;
using fattools::record_for;

namespace {

void register_ext()
{
    RegisterNoFSProcessor();
    RegisterExt2fsProcessor();
    RegisterExt3fsProcessor();
}

class Ext2FormatBase : public ::testing::Test {
protected:
    void SetUp() override { register_ext(); }
    fixed_inputs inputs;
    fixture::temp_dir dir;
};

struct format_case {
    const char* name;
    uint32_t kind;
    uint64_t sectors;
    uint8_t minimum;       // plan the smallest size
    uint32_t blockBytes;   // expected block size
    uint32_t ratio;        // expected bytes per inode (0: not judged)
    uint32_t journal;      // expected journal blocks, 0 for ext2
};
void PrintTo(const format_case& c, std::ostream* os) { *os << c.name; }

class Ext2Format : public Ext2FormatBase, public ::testing::WithParamInterface<format_case> {};

TEST_P(Ext2Format, ToolsReadWhatThePlanPromised)
{
    REQUIRE_TOOL("e2fsck");
    REQUIRE_TOOL("dumpe2fs");
    REQUIRE_TOOL("debugfs");
    const format_case& c = GetParam();
    std::string img = dir.file("v.img");
    fixture::make_image(img, c.sectors);
    testdisk::image_disk disk(img);
    const uint32_t n = static_cast<uint32_t>(c.sectors);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = c.kind;
    p.minimumSize = c.minimum;
    p.setLabel = 1;
    std::memcpy(p.label, "a-label-longer-than-16", 22);

    PartitionInfo plan = record_for(&disk, 0, n, 0, false);
    ASSERT_EQ(nullptr, PlanLayout(&plan, &p)) << "dry run";
    for (const auto& t : disk.log)
        ASSERT_NE(3u, t.op) << "the dry run wrote at " << t.lba;
    PartitionInfo made = record_for(&disk, 0, n, 0, false);
    ErrorRecord* e = FormatPartition(&made, &p);
    ASSERT_EQ(nullptr, e) << error_name(e);

    // The dry run planned exactly what was written.
    EXPECT_EQ(plan.fsSectors, made.fsSectors);
    EXPECT_EQ(plan.sectorsPerBlock, made.sectorsPerBlock);
    EXPECT_EQ(plan.blockCount, made.blockCount);
    EXPECT_EQ(plan.freeBlocks, made.freeBlocks);
    EXPECT_EQ(plan.ext2InodeCount, made.ext2InodeCount);
    EXPECT_EQ(plan.ext2FreeInodes, made.ext2FreeInodes);
    EXPECT_EQ(plan.bytesPerInode, made.bytesPerInode);
    EXPECT_EQ(plan.journalBlocks, made.journalBlocks);
    EXPECT_EQ(c.kind, made.fsKind);
    EXPECT_EQ(c.journal, made.journalBlocks);
    if (c.minimum) {
        EXPECT_EQ(0u, made.freeBlocks);
        EXPECT_LT(made.fsSectors, n / 8) << "a minimum-size volume is small";
    } else {
        EXPECT_EQ(n / made.sectorsPerBlock, made.blockCount);
    }

    auto fsck = fixture::run("e2fsck -fn " + fixture::sh_quote(img) + " 2>&1");
    ASSERT_TRUE(fsck.ok()) << fsck.out;
    EXPECT_EQ(std::to_string(c.blockBytes), dumpe2fs_field(img, "Block size"));
    EXPECT_EQ(made.blockCount, dumpe2fs_number(img, "Block count"));
    EXPECT_EQ(made.freeBlocks, dumpe2fs_number(img, "Free blocks"));
    EXPECT_EQ(made.ext2InodeCount, dumpe2fs_number(img, "Inode count"));
    EXPECT_EQ(made.ext2FreeInodes, dumpe2fs_number(img, "Free inodes"));
    EXPECT_EQ(11u, dumpe2fs_number(img, "First inode"));
    EXPECT_EQ(128u, dumpe2fs_number(img, "Inode size"));
    EXPECT_EQ("a-label-longer-t", dumpe2fs_field(img, "Filesystem volume name")) << "cut to 16 bytes";
    EXPECT_EQ("5a5a5a5a-5a5a-5a5a-5a5a-5a5a5a5a5a5a", dumpe2fs_field(img, "Filesystem UUID"));
    if (c.ratio) {
        // One inode per `ratio` bytes of a group, in whole inode-table blocks.
        uint32_t first = c.blockBytes == 1024 ? 1 : 0;
        uint32_t perGroupBlocks = dumpe2fs_number(img, "Blocks per group");
        uint64_t span = made.blockCount - first <= perGroupBlocks ? made.blockCount - first : perGroupBlocks;
        uint32_t perBlock = c.blockBytes / 128;
        EXPECT_EQ(span * 128 / c.ratio * perBlock, dumpe2fs_number(img, "Inodes per group"));
    }
    std::string features = dumpe2fs_field(img, "Filesystem features");
    EXPECT_NE(std::string::npos, features.find("filetype")) << features;
    EXPECT_NE(std::string::npos, features.find("sparse_super")) << features;

    std::string root = debugfs_r(img, "ls -l /");
    EXPECT_NE(std::string::npos, root.find("lost+found")) << root;
    if (c.kind == FS_EXT3) {
        EXPECT_EQ("8", dumpe2fs_field(img, "Journal inode"));
        EXPECT_EQ(std::to_string(c.journal), dumpe2fs_field(img, "Total journal blocks"));
        EXPECT_EQ("0", dumpe2fs_field(img, "Journal start")) << "an empty journal";
        std::string log = debugfs_r(img, "logdump");
        EXPECT_NE(std::string::npos, log.find("Journal starts at block 0, transaction 1")) << log;
        std::string stat = debugfs_r(img, "stat <8>");
        EXPECT_NE(std::string::npos, stat.find("Mode:  0600")) << stat;
    } else {
        EXPECT_EQ("", dumpe2fs_field(img, "Journal inode"));
    }

    // Our own full check agrees with the plan.
    PartitionInfo checked = record_for(&disk, 0, n, 0, true);
    ASSERT_EQ(nullptr, FullCheckPartition(&checked));
    EXPECT_EQ(made.fsKind, checked.fsKind);
    EXPECT_EQ(made.freeBlocks, checked.freeBlocks);
    EXPECT_EQ(made.usedDataBlocks, checked.usedDataBlocks);
    EXPECT_EQ(made.ext2FreeInodes, checked.ext2FreeInodes);
}

const format_case formats[] = {
    {"ext2_2MB", FS_EXT2, 4096, 0, 1024, 8192, 0},
    {"ext2_4MB", FS_EXT2, 8192, 0, 1024, 4096, 0},
    {"ext2_100MB", FS_EXT2, 204800, 0, 1024, 4096, 0},
    {"ext2_1GB", FS_EXT2, 2097152, 0, 4096, 8192, 0},
    {"ext2_1GB_minimum", FS_EXT2, 2097152, 1, 1024, 0, 0},
    {"ext3_4MB", FS_EXT3, 8192, 0, 1024, 4096, 1024},
    {"ext3_32768_blocks", FS_EXT3, 65536, 0, 1024, 4096, 4096},
    {"ext3_300MB_double_indirect", FS_EXT3, 614400, 0, 1024, 4096, 8192},
    {"ext3_1GB", FS_EXT3, 2097152, 0, 4096, 8192, 8192},
    {"ext3_1GB_minimum", FS_EXT3, 2097152, 1, 1024, 0, 1024},
};

INSTANTIATE_TEST_SUITE_P(Sizes, Ext2Format, ::testing::ValuesIn(formats),
                         [](const auto& info) { return std::string(info.param.name); });

// The layout rules the processor applies, planned without a drive.
struct plan_case {
    const char* name;
    uint32_t kind;
    uint64_t sectors;
    uint8_t blockSize;     // requested sectors per block
    uint8_t error;         // expected refusal, 0 for a plan
};
void PrintTo(const plan_case& c, std::ostream* os) { *os << c.name; }

class Ext2Plan : public Ext2FormatBase, public ::testing::WithParamInterface<plan_case> {};

TEST_P(Ext2Plan, RefusesWhatCannotBeLaidOut)
{
    const plan_case& c = GetParam();
    PartitionInfo plan = record_for(nullptr, 0, static_cast<uint32_t>(c.sectors), 0, false);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = c.kind;
    p.blockSize = c.blockSize;
    ErrorRecord* e = PlanLayout(&plan, &p);
    if (c.error) {
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(c.error, e->code) << e->text();
    } else {
        ASSERT_EQ(nullptr, e) << error_name(e);
        EXPECT_EQ(c.blockSize, plan.sectorsPerBlock);
    }
}

const plan_case plans[] = {
    {"block_8192_refused", FS_EXT2, 204800, 16, ErrFormatImpossible},
    {"block_3072_refused", FS_EXT2, 204800, 6, ErrFormatImpossible},
    {"block_2048_taken", FS_EXT2, 204800, 4, 0},
    {"block_4096_on_a_small_volume", FS_EXT2, 204800, 8, 0},
    {"ext3_too_small_for_its_journal", FS_EXT3, 2048, 0, ErrResizeImpossible},
    {"one_block", FS_EXT2, 2, 0, ErrFormatImpossible},
};

INSTANTIATE_TEST_SUITE_P(Rules, Ext2Plan, ::testing::ValuesIn(plans),
                         [](const auto& info) { return std::string(info.param.name); });

// Nearly 2 TiB of 1 KiB blocks would be 262143 groups, whose descriptors (8192 blocks)
// would pass the end of the first group: the plan keeps as many groups as a group with a
// copy holds the descriptors of, with its own bitmaps and table, and leaves the rest of
// the place unused. Of 4 KiB blocks the volume takes the whole place.
TEST_F(Ext2FormatBase, TheDescriptorTableFitsTheFirstGroupOfANearly2TiBVolume)
{
    const uint32_t sectors = 0xFFFFFFFFu - 2048;
    for (uint8_t spb : {2, 8}) {
        PartitionInfo plan = record_for(nullptr, 0, sectors, 0, false);
        OperationParams p;
        ClearOperationParams(p);
        p.fsKind = FS_EXT2;
        p.blockSize = spb;
        ErrorRecord* e = PlanLayout(&plan, &p);
        ASSERT_EQ(nullptr, e) << error_name(e);
        const uint32_t bs = spb * 512, first = bs == 1024 ? 1 : 0, perGroup = 8 * bs;
        const uint32_t groups = (plan.blockCount - first - 1) / perGroup + 1;
        const uint32_t descriptors = (groups - 1) / (bs / 32) + 1;
        const uint32_t tables = plan.ext2InodeCount / groups / (bs / 128);
        EXPECT_LE(descriptors + 1 + 2 + tables, perGroup) << spb << " sectors a block";
        EXPECT_LE(plan.fsSectors, sectors);
        if (spb == 8) {
            EXPECT_GT(uint64_t(plan.fsSectors) + spb, sectors);
        } else {
            EXPECT_GT(groups, 250000u);
        }
    }
}

// The geometry of the written volume, block by block: where the superblock copies lie
// and what the new journal's indirect blocks are.
TEST_F(Ext2FormatBase, WritesTheSuperblockCopiesAndTheJournalMapWhereTheyBelong)
{
    REQUIRE_TOOL("dumpe2fs");
    REQUIRE_TOOL("debugfs");
    std::string img = dir.file("v.img");
    const uint32_t n = 614400; // 300 MB of 1024-byte blocks: 38 groups
    fixture::make_image(img, n);
    testdisk::image_disk disk(img);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_EXT3;
    p.blockSize = 2;
    PartitionInfo made = record_for(&disk, 0, n, 0, false);
    ASSERT_EQ(nullptr, FormatPartition(&made, &p));
    // Block 0 is zeros, the primary superblock at byte 1024, its descriptors at 2048.
    auto head = fixture::read_bytes(img, 0, 2048 + 32);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(0, head[i]) << i;
    EXPECT_EQ(0x53, head[1024 + 0x38]);
    EXPECT_EQ(0xEF, head[1024 + 0x39]);
    EXPECT_EQ(0, head[1024 + 0x5A]) << "group number of the primary";
    // Sparse copies: groups 1, 3, 5, 7, 9, 25, 27 and not 2, 4, 6, 8, 10.
    for (uint32_t g : {1u, 3u, 5u, 7u, 9u, 25u, 27u}) {
        auto sb = fixture::read_bytes(img, (1 + 8192ull * g) * 1024, 1024);
        EXPECT_EQ(0x53, sb[0x38]) << "copy in group " << g;
        EXPECT_EQ(g, sb[0x5A] | sb[0x5B] << 8u);
    }
    for (uint32_t g : {2u, 4u, 6u, 8u, 10u}) {
        auto sb = fixture::read_bytes(img, (1 + 8192ull * g) * 1024, 1024);
        EXPECT_NE(0x53, sb[0x38]) << "no copy in group " << g;
    }
    // The journal of 8192 blocks needs one double-indirect block above 31 second-level
    // blocks beside the single-indirect one.
    std::string stat = debugfs_r(img, "stat <8>");
    EXPECT_NE(std::string::npos, stat.find("(IND)")) << stat;
    EXPECT_NE(std::string::npos, stat.find("(DIND)")) << stat;
    EXPECT_EQ(std::string::npos, stat.find("(TIND)")) << stat;
    EXPECT_EQ("inode blocks", dumpe2fs_field(img, "Journal backup"));
}

TEST_F(Ext2FormatBase, FourKibBlocksPutTheFirstBackupAtItsGroupsFirstByte)
{
    std::string img = dir.file("v.img");
    const uint32_t n = 2097152;
    fixture::make_image(img, n);
    testdisk::image_disk disk(img);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_EXT2;
    PartitionInfo made = record_for(&disk, 0, n, 0, false);
    ASSERT_EQ(nullptr, FormatPartition(&made, &p));
    ASSERT_EQ(8u, made.sectorsPerBlock);
    auto primary = fixture::read_bytes(img, 1024, 1024);
    auto backup = fixture::read_bytes(img, 32768ull * 4096, 1024);
    EXPECT_EQ(0x53, primary[0x38]);
    EXPECT_EQ(0x53, backup[0x38]);
    EXPECT_EQ(1, backup[0x5A]);
    primary[0x5A] = 1;
    EXPECT_EQ(primary, backup) << "the backup equals the primary but for its group number";
}

// A format cannot be stopped half-way: a cancel before the first write ends it with
// nothing written, one during the run is not taken and the volume is complete.
uint8_t* cancel_during_run = nullptr;
void cancel_on_progress(uint32_t, uint32_t)
{
    if (cancel_during_run)
        *cancel_during_run = 1;
}

TEST_F(Ext2FormatBase, CancelIsTakenOnlyBeforeTheFirstWrite)
{
    REQUIRE_TOOL("e2fsck");
    std::string img = dir.file("v.img");
    const uint32_t n = 65536;
    fixture::make_image(img, n);
    testdisk::image_disk disk(img);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_EXT3;

    uint8_t cancel = 1;
    PartitionInfo before = record_for(&disk, 0, n, 0, false, &cancel);
    ErrorRecord* e = FormatPartition(&before, &p);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(ErrCanceled, e->code);
    for (const auto& t : disk.log)
        ASSERT_NE(3u, t.op) << "a cancelled format wrote at " << t.lba;

    cancel = 0;
    cancel_during_run = &cancel;
    p.progress = cancel_on_progress;
    PartitionInfo during = record_for(&disk, 0, n, 0, false, &cancel);
    e = FormatPartition(&during, &p);
    cancel_during_run = nullptr;
    EXPECT_EQ(1, cancel) << "the cancel was asked";
    ASSERT_EQ(nullptr, e) << error_name(e);
    auto fsck = fixture::run("e2fsck -fn " + fixture::sh_quote(img) + " 2>&1");
    EXPECT_TRUE(fsck.ok()) << fsck.out;
}

} // namespace
