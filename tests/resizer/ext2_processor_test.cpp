// The ext2/ext3 processor on volumes made by mke2fs: which processor recognises which
// volume, the figures it reports against dumpe2fs -h, the recovery road for volumes it
// can only recognise, the label, the refresh of the superblock copies, and the
// stream-out of used blocks.
#include <ostream>
#include <gtest/gtest.h>

#include <cstring>

#include "ext2_fixture.h"
#include "resizer/fsnone/fs_none.h"
#include "resizer/generic/processors.h"
#include "tests/resizer/place_record.h"

using namespace ext2test;
using resizer::Ext2fsProcessor;

namespace {

// One row pairs mke2fs options with what the processor must report. The kind is that of the
// recognising processor, not the -t option: an ext4 volume with a journal is expected as FS_EXT3,
// one without as FS_EXT2.
struct volume_case {
    const char* name;
    const char* options;
    FSKind kind;
    uint32_t blockSize;
    bool supported; // every feature is one this processor rewrites
};
// Names the case in test output (instead of its bytes).
void PrintTo(const volume_case& c, std::ostream* os) { *os << c.name; }

// The four supported rows all ask for 128-byte inodes and switch off resize_inode and dir_index.
// The row ext3_uninit_bg differs from ext3_1k_plain by uninit_bg alone, so that one feature is
// enough to make a volume unsupported.
const volume_case volume_cases[] = {
    {"ext2_1k_plain", "-t ext2 -b 1024 -I 128 -O ^resize_inode,^dir_index", FS_EXT2, 1024, true},
    {"ext2_4k_plain", "-t ext2 -b 4096 -I 128 -O ^resize_inode,^dir_index", FS_EXT2, 4096, true},
    {"ext3_1k_plain", "-t ext3 -b 1024 -I 128 -O ^resize_inode,^dir_index", FS_EXT3, 1024, true},
    {"ext3_4k_plain", "-t ext3 -b 4096 -I 128 -O ^resize_inode,^dir_index", FS_EXT3, 4096, true},
    {"ext2_1k_defaults", "-t ext2 -b 1024", FS_EXT2, 1024, false},
    {"ext2_4k_defaults", "-t ext2 -b 4096", FS_EXT2, 4096, false},
    {"ext3_1k_defaults", "-t ext3 -b 1024", FS_EXT3, 1024, false},
    {"ext3_4k_defaults", "-t ext3 -b 4096", FS_EXT3, 4096, false},
    // What an ext4 search find looks like: recognised by its journal, never rewritten.
    {"ext4_4k_defaults", "-t ext4 -b 4096", FS_EXT3, 4096, false},
    {"ext4_bigalloc", "-t ext4 -b 4096 -O bigalloc -C 16384", FS_EXT3, 4096, false},
    {"ext4_meta_bg", "-t ext4 -b 4096 -O meta_bg,^resize_inode", FS_EXT3, 4096, false},
    {"ext4_without_journal", "-t ext4 -b 1024 -O ^has_journal", FS_EXT2, 1024, false},
    {"ext2_sparse_super2", "-t ext2 -b 1024 -O sparse_super2", FS_EXT2, 1024, false},
    {"ext3_uninit_bg", "-t ext3 -b 1024 -I 128 -O ^resize_inode,^dir_index,uninit_bg", FS_EXT3, 1024, false},
};

class Ext2Volumes : public ::testing::TestWithParam<volume_case> {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("mke2fs");
        REQUIRE_TOOL("dumpe2fs");
        make_tree(dir.file("tree"));
        image = dir.file("fs.img");
        // The size is in KiB, so this is 40 MiB: 40960 blocks of 1 KiB in five groups of 8192, or
        // 10240 blocks of 4 KiB in a single group of the default size.
        make_volume(image, GetParam().options, 40 * 1024, dir.file("tree"));
    }
    fixture::temp_dir dir;
    std::string image;
};

// Runs the probe path, Open and then the quick Check, on every row, supported or not, since a
// search has to report figures even for volumes that cannot be rewritten.
TEST_P(Ext2Volumes, RecognisedByItsOwnKindOnlyWithTheFiguresOfDumpe2fs)
{
    const auto& c = GetParam();
    FSKind other = c.kind == FS_EXT3 ? FS_EXT2 : FS_EXT3;
    // The refusal is tested on a binding of its own, so the processor examined below has no failed
    // Open behind it.
    auto wrong = bind_volume(image, other);
    EXPECT_THROW(wrong.fs->Open(), resizer::InvalidFileSystem) << "the other kind refuses, so detection goes on";

    auto b = bind_volume(image, c.kind);
    ASSERT_EQ("(no error)", error_text([&] { b.fs->Open(); }));
    // A first argument of true asks for the quick check, which accepts unsupported features; false
    // asks for the full check, which recounts the volume and refuses them. The third argument is
    // an earlier record, or null when there is none.
    b.fs->Check(true, false, nullptr);
    EXPECT_EQ(0u, b.disk->writes()) << "the probe path never writes";
    // The bound is on entries of the transfer log, not on sectors: a longer read costs nothing
    // here, an additional call does.
    EXPECT_LE(b.disk->log.size(), 8u) << "the probe path reads the superblock, descriptors and journal inode";

    PartitionInfo info;
    b.fs->GetInfo(info);
    EXPECT_EQ(c.kind, info.fsKind);
    EXPECT_EQ(dumpe2fs_number(image, "Block count"), info.blockCount);
    EXPECT_EQ(c.blockSize / 512, info.sectorsPerBlock);
    // For 40960 blocks of 1 KiB this is 40960 * 2 = 81920 sectors.
    EXPECT_EQ(info.blockCount * info.sectorsPerBlock, info.fsSectors) << "the size a search reports";
    EXPECT_EQ(dumpe2fs_number(image, "Inode count"), info.ext2InodeCount);
    EXPECT_EQ(dumpe2fs_number(image, "Free inodes"), info.ext2FreeInodes);
    EXPECT_EQ(dumpe2fs_number(image, "Free blocks"), info.freeBlocks);
    EXPECT_EQ(dumpe2fs_number(image, "Inode size"), info.ext2InodeSize);
    // The ratio comes from the figures of one full group, so a short last group does not shift it.
    // With 8192 blocks of 1024 bytes and 2048 inodes per group it is 8388608 / 2048 = 4096.
    uint32_t ratio = dumpe2fs_number(image, "Blocks per group") * c.blockSize / dumpe2fs_number(image, "Inodes per group");
    EXPECT_EQ(ratio, info.bytesPerInode);
    // With meta block groups the descriptors are not read on the probe path.
    if (c.kind == FS_EXT3 && !std::strstr(c.options, "meta_bg")) {
        EXPECT_EQ(dumpe2fs_number(image, "Total journal blocks"), info.journalBlocks);
    }
    // 32 hexadecimal digits, 4 hyphens and the terminating zero make 37.
    char uuid[37];
    const uint8_t* u = info.volumeId;
    // The bytes are printed in stored order, grouped 4-2-2-2-6, with no swapping within a group.
    std::snprintf(uuid, sizeof uuid, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", u[0], u[1],
                  u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
    EXPECT_EQ(dumpe2fs_field(image, "Filesystem UUID"), uuid);
    // Only this one bit is compared, so other flags set by the probe do not fail the row; the
    // full-check test demands that a supported volume has no flag at all.
    EXPECT_EQ(c.supported ? 0u : Ext2fsProcessor::FlagUnsupportedFeatures,
              info.flags & Ext2fsProcessor::FlagUnsupportedFeatures);
    // Compared for equality below, so a feature bit reported in excess fails as much as a missing
    // one.
    uint32_t want = Ext2fsProcessor::FeatureSparse | Ext2fsProcessor::FeatureFileType |
                    Ext2fsProcessor::FeatureLargeFile | Ext2fsProcessor::FeatureExtAttr;
    EXPECT_EQ(want, info.ext2Features) << "mke2fs turns on all four features this processor knows";
}

// Unsupported rows end early, after proving that the full check and a label change are both
// refused with nothing written. Supported rows go on to compare the recounted figures with
// dumpe2fs and with the known contents of the tree.
TEST_P(Ext2Volumes, FullCheckCountsTheTreeOrRefusesAVolumeItCannotRewrite)
{
    const auto& c = GetParam();
    auto b = bind_volume(image, c.kind);
    b.fs->Open();
    if (!c.supported) {
        EXPECT_EQ("Unsupported FS version", error_text([&] { b.fs->Check(false, false, nullptr); }));
        // Value-initialised to zeros, so that the label is the only change asked for.
        OperationParams params{};
        params.setLabel = 1;
        std::strcpy(params.label, "NEW");
        // SetLabel has to refuse by itself: its caller may have done no more than Open the volume.
        EXPECT_EQ("Unsupported FS version", error_text([&] { b.fs->SetLabel(params); }));
        EXPECT_EQ(0u, b.disk->writes());
        return;
    }
    // An ASSERT, because the figures read next mean nothing after a failed check.
    ASSERT_EQ("(no error)", error_text([&] { b.fs->Check(false, false, nullptr); }));
    PartitionInfo info;
    b.fs->GetInfo(info);
    EXPECT_EQ(0u, b.disk->writes());
    EXPECT_EQ(dumpe2fs_number(image, "Free blocks"), info.freeBlocks) << "the bitmaps recounted";
    EXPECT_EQ(dumpe2fs_number(image, "Free inodes"), info.ext2FreeInodes);
    EXPECT_EQ(0u, info.flags);
    // a, indirect, sparse and the 60 empty files; one extra link (sub/hard).
    EXPECT_EQ(63u, info.fileCount);
    EXPECT_EQ(4u, info.directoryCount) << "root, lost+found, sub and big";
    // Three files have content: 5 + 307200 + 70000 = 377205 bytes. The hard link adds no second
    // share, as sizes are summed per inode and not per name.
    EXPECT_EQ(5u + 300u * 1024 + 70000, info.fileBytes);
    EXPECT_EQ(1u, info.ext2TypeCounts[0]) << "extra hard links";
    EXPECT_EQ(2u, info.ext2TypeCounts[1]) << "symbolic links";
    // Supported volumes have no bigalloc, so a cluster is one block and the figure can be used in
    // block arithmetic.
    uint32_t overhead = dumpe2fs_number(image, "Overhead clusters");
    // mke2fs counts the journal's data blocks (not its indirect blocks) as overhead.
    EXPECT_EQ(info.blockCount - info.freeBlocks - overhead + info.journalBlocks, info.usedDataBlocks);
    EXPECT_GT(info.minimumSectors, 0u);
    EXPECT_LE(info.minimumSectors, info.fsSectors);
    if (c.kind == FS_EXT3) {
        EXPECT_EQ(dumpe2fs_number(image, "Total journal blocks"), info.journalBlocks);
        // An inode without extents maps 12 blocks directly, so a journal of more blocks needs at
        // least one indirect block and the comparison can be strict.
        EXPECT_GT(info.journalAllocatedBlocks, info.journalBlocks) << "indirect blocks included";
    }

    // A second full check with the first one's record as prior state agrees.
    info.checked = 1;
    // A new processor is bound so that its figures cannot be left over from the first check's
    // members.
    auto again = bind_volume(image, c.kind);
    again.fs->Open();
    again.fs->Check(false, false, &info);
    PartitionInfo second;
    again.fs->GetInfo(second);
    EXPECT_EQ(info.freeBlocks, second.freeBlocks);
    EXPECT_EQ(info.usedDataBlocks, second.usedDataBlocks);
    EXPECT_EQ(info.fileCount, second.fileCount);
    EXPECT_EQ(info.minimumSectors, second.minimumSectors);
}

// The row's name becomes part of the test name, which googletest wants unique and made of letters,
// digits and underscores only; new rows must keep to that.
INSTANTIATE_TEST_SUITE_P(Mke2fs, Ext2Volumes, ::testing::ValuesIn(volume_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Fixture for tests that make their own volume. SetUp only chooses the path, so the image does not
// exist until the test calls make_volume or make_image, and each test gets a new temp_dir.
class Ext2Processor : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("mke2fs");
        REQUIRE_TOOL("dumpe2fs");
        REQUIRE_TOOL("debugfs");
        image = dir.file("fs.img");
    }
    fixture::temp_dir dir;
    std::string image;
};

TEST_F(Ext2Processor, FactoriesCreateBothKinds)
{
    // Registration has to come first: the looked-up factory is called at once, without a test for
    // null.
    RegisterExt2fsProcessor();
    RegisterExt3fsProcessor();
    std::unique_ptr<resizer::FSProcessor> two(resizer::ProcessorFactoryOf(FS_EXT3)());
    std::unique_ptr<resizer::FSProcessor> three(resizer::ProcessorFactoryOf(FS_EXT2)());
    EXPECT_EQ(FS_EXT3, two->GetType());
    EXPECT_EQ(FS_EXT2, three->GetType());
    PartitionInfo info;
    three->GetInfo(info);
    // A processor that has opened nothing already counts one directory, the root.
    EXPECT_EQ(1u, info.directoryCount);
}

TEST_F(Ext2Processor, ASuperblockLargerThanItsPartitionIsAnErrorOfTheKind)
{
    make_volume(image, "-t ext2 -b 1024 -I 128 -O ^resize_inode,^dir_index", 8192);
    // The volume has 8192 blocks of 2 sectors, 16384 in all; the partition is given 16382, one
    // block too few.
    auto b = bind_volume(image, FS_EXT2, 8192 * 2 - 2);
    try {
        b.fs->Open();
        FAIL() << "opened";
    } catch (const resizer::ErrorInSuperblock& e) {
        EXPECT_STREQ("Invalid partition size", e.text());
    }
}

TEST_F(Ext2Processor, SuperblockPatchesThatEndOrLimitRecognition)
{
    make_volume(image, "-t ext2 -b 1024 -I 128 -O ^resize_inode,^dir_index", 8192);
    struct patch {
        const char* what;
        // Counted from the start of the superblock, which lies 1024 bytes into the image. The
        // bytes are little-endian: {0x54, 0xEF} turns the magic 0xEF53 into 0xEF54, and a block
        // size field of 1 means 1024 << 1 = 2048 bytes.
        uint32_t offset;
        std::vector<uint8_t> bytes;
        const char* expected; // "(no error)" for a recognised volume
        bool superblockError;
    } patches[] = {
        {"bad magic", 0x38, {0x54, 0xEF}, "Invalid format", false},
        {"inode size 64", 0x58, {64, 0}, "Invalid format", false},
        {"block count 0", 0x04, {0, 0, 0, 0}, "Invalid format", false},
        {"2048-byte blocks keep first data block 1", 0x18, {1, 0, 0, 0}, "Unsupported FS version", true},
        {"revision 2", 0x4C, {2, 0, 0, 0}, "Unsupported FS version", true},
        {"an unknown incompatible feature", 0x60, {0x02, 0x10, 0, 0}, "(no error)", false},
        {"a foreign creator", 0x48, {1, 0, 0, 0}, "(no error)", false},
    };
    auto original = fixture::read_bytes(image, 1024, 1024);
    for (const auto& p : patches) {
        SCOPED_TRACE(p.what);
        // The untouched superblock is put back in every round, so that each patch is judged alone
        // and does not build on the one before.
        fixture::write_bytes(image, 1024, original);
        // This row needs two more fields changed so that only the first data block is out of
        // place. It is found by its text, so the text here and in the table must be changed
        // together.
        if (std::string(p.what) == "2048-byte blocks keep first data block 1") {
            fixture::write_bytes(image, 1024 + 0x1C, {1, 0, 0, 0}); // fragments follow blocks
            fixture::write_bytes(image, 1024 + 0x04, {0x00, 0x10, 0, 0}); // 4096 blocks fill the image
        }
        fixture::write_bytes(image, 1024 + p.offset, p.bytes);
        auto b = bind_volume(image, FS_EXT2);
        bool inSuperblock = false;
        std::string text = error_text([&] {
            try {
                // The inner handler only notes the type and throws again, which leaves the text
                // for error_text to collect.
                b.fs->Open();
            } catch (const resizer::ErrorInSuperblock&) {
                inSuperblock = true;
                throw;
            }
        });
        EXPECT_EQ(p.expected, text);
        EXPECT_EQ(p.superblockError, inSuperblock);
        // A recognised volume with a foreign trait is limited, not rejected: the flag is set, the
        // quick check passes and the full check refuses.
        if (text == "(no error)") {
            EXPECT_TRUE(b.fs->flags & Ext2fsProcessor::FlagUnsupportedFeatures);
            EXPECT_EQ("(no error)", error_text([&] { b.fs->Check(true, false, nullptr); }));
            EXPECT_EQ("Unsupported FS version", error_text([&] { b.fs->Check(false, false, nullptr); }));
        }
    }
}

TEST_F(Ext2Processor, JournalDevicesAndExternalJournals)
{
    make_volume(image, "-O journal_dev -b 1024", 4096);
    auto ext2 = bind_volume(image, FS_EXT2);
    EXPECT_THROW(ext2.fs->Open(), resizer::InvalidFileSystem);
    auto ext3 = bind_volume(image, FS_EXT3);
    // The ext3 processor takes a journal device as its own kind and reports an error in it, while
    // the ext2 processor disowns it.
    EXPECT_THROW(ext3.fs->Open(), resizer::ErrorInSuperblock);

    // An ext3 volume whose journal lives on a device: journal inode 0, device set.
    make_volume(image, "-t ext3 -b 1024 -I 128 -O ^resize_inode,^dir_index", 8192);
    // Eight bytes cover two little-endian words: the journal inode becomes 0 and the journal
    // device 0x0801.
    fixture::write_bytes(image, 1024 + 0xE0, {0, 0, 0, 0, 1, 8, 0, 0});
    auto ext = bind_volume(image, FS_EXT3);
    ASSERT_EQ("(no error)", error_text([&] { ext.fs->Open(); }));
    // All bits set stands for a journal that has no inode inside the volume.
    EXPECT_EQ(0xFFFFFFFFu, ext.fs->journalIndex);
    EXPECT_EQ("(no error)", error_text([&] { ext.fs->Check(true, false, nullptr); }));
}

TEST_F(Ext2Processor, NeedsRecoveryIsFoundButNotFullyChecked)
{
    make_volume(image, "-t ext3 -b 1024 -I 128 -O ^resize_inode,^dir_index", 8192);
    // Only the feature bit is set, on a volume fresh from mke2fs, so the bit alone must decide,
    // whatever the journal holds.
    debugfs_w(image, "feature needs_recovery");
    auto b = bind_volume(image, FS_EXT3);
    b.fs->Open();
    EXPECT_EQ("(no error)", error_text([&] { b.fs->Check(true, false, nullptr); }));
    // Equality shows that the volume does not also count as unsupported; the refusals below
    // therefore carry the journal's own text.
    EXPECT_EQ(Ext2fsProcessor::FlagNeedsRecovery, b.fs->flags);
    EXPECT_EQ("Journal contains unfinished transactions", error_text([&] { b.fs->Check(false, false, nullptr); }));
    OperationParams params{};
    params.setLabel = 1;
    EXPECT_EQ("Journal contains unfinished transactions", error_text([&] { b.fs->SetLabel(params); }));
    EXPECT_EQ(0u, b.disk->writes());
}

TEST_F(Ext2Processor, LabelIsCutTo16BytesAndOnlyThePrimaryChanges)
{
    REQUIRE_TOOL("e2fsck");
    make_volume(image, "-t ext2 -b 1024 -I 128 -O ^resize_inode,^dir_index -L OLD", 20480);
    auto b = bind_volume(image, FS_EXT2);
    b.fs->Open();
    OperationParams params{};
    params.setLabel = 1;
    // Twenty letters for a field of 16 bytes. The superblock field has no room for a terminating
    // zero at full length, but the record must add one for the comparison below.
    std::strcpy(params.label, "ABCDEFGHIJKLMNOPQRST");
    b.fs->SetLabel(params);
    PartitionInfo info;
    b.fs->GetInfo(info);
    EXPECT_STREQ("ABCDEFGHIJKLMNOP", info.label);
    EXPECT_EQ("ABCDEFGHIJKLMNOP", dumpe2fs_field(image, "Filesystem volume name"));
    // With 1 KiB blocks the first group starts at block 1, so the copy in group 1 lies at 1 + 8192
    // = 8193.
    EXPECT_EQ("OLD", dumpe2fs_field(image, "Filesystem volume name", "-o superblock=8193 -o blocksize=1024"));
    EXPECT_EQ(2u, b.disk->written.size()) << "the two sectors of the primary superblock";
    // With -f the check runs even on a volume marked clean, and with -n it changes nothing.
    EXPECT_EQ(0, fixture::run("e2fsck -fn " + fixture::sh_quote(image) + " >/dev/null 2>&1").status);
}

TEST_F(Ext2Processor, UpdateBootRecordRewritesEachCopyAtItsGroupStart)
{
    REQUIRE_TOOL("e2fsck");
    // Groups of 8192 blocks instead of the default 32768 split the 20480 blocks into three groups;
    // with the default there would be one group and no copy to rewrite.
    make_volume(image, "-t ext2 -b 4096 -g 8192 -I 128 -O ^resize_inode,^dir_index", 80 * 1024);
    // Group 1 starts at block 8192: wipe its superblock copy and descriptor block.
    fixture::write_bytes(image, 8192ull * 4096, std::vector<uint8_t>(8192, 0));
    auto b = bind_volume(image, FS_EXT2);
    // Neither Open nor Check was called before, so UpdateBootRecord has to read the primary
    // superblock and descriptors itself.
    b.fs->UpdateBootRecord(OperationParams{});
    EXPECT_EQ(dumpe2fs_field(image, "Block count"),
              dumpe2fs_field(image, "Block count", "-o superblock=8192 -o blocksize=4096"));
    auto copy = fixture::read_bytes(image, 8192ull * 4096, 1024);
    // 0x53 is the low byte of the magic 0xEF53. In block 0 of a 4 KiB volume the superblock
    // follows 1024 bytes of boot area, which the copies do not have.
    EXPECT_EQ(0x53, copy[0x38]) << "the copy starts its block, not at byte 1024 of it";
    EXPECT_EQ(1, copy[0x5A]) << "group number of the copy";
    EXPECT_EQ(0, fixture::run("e2fsck -fn -b 8192 -B 4096 " + fixture::sh_quote(image) + " >/dev/null 2>&1").status);
}

// A damaged primary must be found before the first write, or the refresh would replace good copies
// with bad descriptors.
TEST_F(Ext2Processor, UpdateBootRecordKeepsTheCopiesOfADamagedPrimary)
{
    make_volume(image, "-t ext2 -b 1024 -I 128 -O ^resize_inode,^dir_index", 20480);
    // With 1 KiB blocks the superblock is block 1 and the descriptors begin in block 2, at byte
    // 2048.
    auto descriptors = fixture::read_bytes(image, 2048, 1024);
    auto damaged = descriptors;
    // A descriptor takes 32 bytes and starts with the number of the block bitmap, so offset 32 is
    // group 1's.
    std::memcpy(&damaged[32], &damaged[0], 4); // group 1's block bitmap names group 0's
    fixture::write_bytes(image, 2048, damaged);
    auto b = bind_volume(image, FS_EXT2);
    EXPECT_EQ("Group descriptor corrupted", error_text([&] { b.fs->UpdateBootRecord(OperationParams{}); }));
    EXPECT_EQ(0u, b.disk->writes());
}

// Opens and fully checks the source, then streams it into a raw target on a second image that
// starts empty; whatever the stream leaves out stays zero there.
TEST_F(Ext2Processor, StreamOutCopiesTheUsedBlocksThatE2fsckAccepts)
{
    REQUIRE_TOOL("e2fsck");
    make_tree(dir.file("tree"));
    make_volume(image, "-t ext3 -b 1024 -I 128 -O ^resize_inode,^dir_index", 20480, dir.file("tree"));
    auto b = bind_volume(image, FS_EXT3);
    b.fs->Open();
    b.fs->Check(false, false, nullptr);
    PartitionInfo info;
    b.fs->GetInfo(info);

    std::string copy = dir.file("copy.img");
    fixture::make_image(copy, file_sectors(image));
    testdisk::image_disk target_disk(copy);
    resizer::NoFSProcessor target;
    target.Init(&target_disk, 512, 0, static_cast<uint32_t>(file_sectors(image)), nullptr, nullptr, nullptr);
    target.ForceBlockSize(*b.fs);
    b.fs->StreamOut(target, nullptr);
    // The plan and the stream must agree on which blocks are used, or progress would stop short of
    // its total or run past it.
    EXPECT_EQ(target.plannedSectors, target.writtenSectors);
    // e2fsck reads the primary superblock, so the result passes although the copies in later
    // groups are absent.
    EXPECT_EQ(0, fixture::run("e2fsck -fn " + fixture::sh_quote(copy) + " >/dev/null 2>&1").status);
    // At 1 KiB a block holds 256 pointers, so 12 + 256 = 268 blocks are reached without double
    // indirection. The file of 300 blocks goes beyond that and tests both levels.
    EXPECT_EQ(debugfs_r(image, "cat /indirect"), debugfs_r(copy, "cat /indirect"));
    // The copies of groups other than 0 are not taken.
    EXPECT_EQ(std::vector<uint8_t>(1024, 0), fixture::read_bytes(copy, 8193ull * 1024, 1024));
}

} // namespace

namespace {

TEST_F(Ext2Processor, BadBlocksAreCountedAndNeverStreamedOut)
{
    REQUIRE_TOOL("e2fsck");
    // 20 bad blocks need an indirect block, which the inode's allocated units leave out.
    std::string list = dir.file("bad.txt");
    ASSERT_TRUE(fixture::run("seq 5000 5019 > " + fixture::sh_quote(list)).ok());
    make_volume(image, "-t ext2 -b 1024 -I 128 -O ^resize_inode,^dir_index -l " + fixture::sh_quote(list), 20480);
    // Marks in the boot area and in a bad block.
    fixture::write_bytes(image, 100, {'B', 'O', 'O', 'T'});
    // Written after mke2fs, so the mark can reach the second image only if the stream takes the
    // bad block.
    fixture::write_bytes(image, 5000ull * 1024, {'B', 'A', 'D'});
    auto b = bind_volume(image, FS_EXT2);
    b.fs->Open();
    ASSERT_EQ("(no error)", error_text([&] { b.fs->Check(false, false, nullptr); }));
    EXPECT_EQ(20u, b.fs->badBlocks);
    EXPECT_EQ(dumpe2fs_number(image, "Free blocks"), b.fs->freeBlocks);
    // The root directory takes one block and lost+found 12, so 13 in all; counting the bad blocks
    // as data would add at least 20.
    EXPECT_EQ(1u + 12u, b.fs->usedDataBlocks)
        << "the root and lost+found only: bad blocks and their indirect block are no data";

    std::string copy = dir.file("copy.img");
    fixture::make_image(copy, file_sectors(image));
    testdisk::image_disk target_disk(copy);
    resizer::NoFSProcessor target;
    target.Init(&target_disk, 512, 0, static_cast<uint32_t>(file_sectors(image)), nullptr, nullptr, nullptr);
    target.ForceBlockSize(*b.fs);
    b.fs->StreamOut(target, nullptr);
    EXPECT_EQ(target.plannedSectors, target.writtenSectors);
    EXPECT_EQ((std::vector<uint8_t>{'B', 'O', 'O', 'T'}), fixture::read_bytes(copy, 100, 4)) << "block 0 is copied";
    EXPECT_EQ(std::vector<uint8_t>(3, 0), fixture::read_bytes(copy, 5000ull * 1024, 3));
    EXPECT_EQ(0, fixture::run("e2fsck -fn " + fixture::sh_quote(copy) + " >/dev/null 2>&1").status);
}

TEST_F(Ext2Processor, FilesBeyond4GiBAreSeen)
{
    make_volume(image, "-t ext2 -b 4096 -I 128 -O ^resize_inode,^dir_index", 20480);
    // The file gets a size of 4 GiB + 4096 bytes but no data, as /dev/null is empty. Cut to 32
    // bits the size would read 4096, so the sum below proves that the high half is used.
    debugfs_w(image, "write /dev/null huge\nsif /huge size 0x100001000");
    auto b = bind_volume(image, FS_EXT2);
    b.fs->Open();
    ASSERT_EQ("(no error)", error_text([&] { b.fs->Check(false, false, nullptr); }));
    PartitionInfo info;
    b.fs->GetInfo(info);
    EXPECT_EQ(1, info.largeFileSeen);
    EXPECT_EQ(0x100001000ull, info.fileBytes);
}

TEST_F(Ext2Processor, ARecordRebuildsTheProcessorWithoutTheDisk)
{
    make_volume(image, "-t ext2 -b 4096 -I 128 -O ^resize_inode,^dir_index", 20480);
    auto b = bind_volume(image, FS_EXT2);
    b.fs->Open();
    b.fs->Check(false, false, nullptr);
    PartitionInfo info;
    b.fs->GetInfo(info);
    resizer::Ext2fsProcessor planned;
    // Without a disk the figures read back can come from the record alone.
    planned.Init(nullptr, 512, 0, info.sectorCount, nullptr, nullptr, nullptr);
    planned.SetInfo(info);
    PartitionInfo back;
    planned.GetInfo(back);
    EXPECT_EQ(info.bytesPerInode, back.bytesPerInode);
    EXPECT_EQ(info.minimumSectors, back.minimumSectors);
    EXPECT_EQ(info.usedDataBlocks, back.usedDataBlocks);
    EXPECT_EQ(info.ext2InodeCount, back.ext2InodeCount);
    EXPECT_EQ(info.ext2FreeInodes, back.ext2FreeInodes);
    EXPECT_EQ(info.ext2Features, back.ext2Features);
    EXPECT_EQ(info.ext2Stamp, back.ext2Stamp);
    // Derived from the record's block size: 4096 bytes hold 1024 pointers of 4 bytes.
    EXPECT_EQ(1024u, planned.pointersPerBlock);
}

// Planning trusts the block maps of the disk for a record only while the disk holds the
// superblock the record was made from: its stamp names that superblock, and a planned
// volume, not yet on the disk, has none.
TEST_F(Ext2Processor, ARecordsStampNamesTheSuperblockItWasMadeFrom)
{
    REQUIRE_TOOL("tune2fs");
    make_volume(image, "-t ext2 -b 1024 -I 128 -O ^resize_inode,^dir_index", 20480);
    // Each call binds, opens and checks anew, so the stamp is taken from what the image holds at
    // that moment.
    auto stamp = [&] {
        auto b = bind_volume(image, FS_EXT2);
        b.fs->Open();
        b.fs->Check(false, false, nullptr);
        PartitionInfo info;
        b.fs->GetInfo(info);
        return info.ext2Stamp;
    };
    const uint32_t first = stamp();
    // Zero is kept for a record without a stamp, as the planned volume at the end of this test
    // shows.
    EXPECT_NE(0u, first);
    EXPECT_EQ(first, stamp()) << "the same volume, checked again";
    ASSERT_TRUE(fixture::run("tune2fs -L OTHER " + fixture::sh_quote(image) + " >/dev/null 2>&1").ok());
    EXPECT_NE(first, stamp()) << "the volume was written since";

    auto b = bind_volume(image, FS_EXT2);
    b.fs->Open();
    b.fs->Check(false, false, nullptr);
    resizer::Ext2fsProcessor planned;
    planned.Init(nullptr, 512, 0, 20480, nullptr, nullptr, nullptr);
    OperationParams params;
    ClearOperationParams(params);
    // The plan is made from a source that has a stamp of its own, which must not be handed on to
    // the result.
    planned.Prepare(params, b.fs.get());
    PartitionInfo plan;
    planned.GetInfo(plan);
    EXPECT_EQ(0u, plan.ext2Stamp);
}

// A volume the processor has just written is the one the disk holds: its record names
// the new superblock as a check of the disk does, so that the plan of a later operation
// may read its block maps.
TEST_F(Ext2Processor, AWrittenVolumesRecordNamesItsNewSuperblock)
{
    RegisterNoFSProcessor();
    RegisterExt2fsProcessor();
    make_volume(image, "-t ext2 -b 1024 -I 128 -O ^resize_inode,^dir_index", 20480);
    // The volume fills 20480 KiB, or 40960 sectors; at 30 MiB the image has 61440, which leaves
    // room to grow.
    ASSERT_TRUE(fixture::run("truncate -s 30M " + fixture::sh_quote(image)).ok());
    testdisk::image_disk disk(image);
    auto record = [&](uint32_t kind) { return place_record(&disk, 0, 61440, kind, false); };
    auto checked = [&] {
        PartitionInfo r = record(FS_EXT2);
        EXPECT_EQ(nullptr, FullCheckPartition(&r));
        return r.ext2Stamp;
    };
    PartitionInfo source = record(FS_EXT2);
    // The record first spans the whole image and is cut back to the volume's own 40960 sectors.
    source.sectorCount = 40960;
    ASSERT_EQ(nullptr, FullCheckPartition(&source));
    OperationParams params;
    ClearOperationParams(params);
    params.fsKind = FS_EXT2;
    PartitionInfo grown = record(0);
    // Source and destination start at the same sector, which makes this a grow in place.
    ASSERT_EQ(nullptr, CopyPartition(&grown, &source, &params, nullptr));
    EXPECT_NE(0u, grown.ext2Stamp);
    // checked() has to run before the format below replaces the volume it reads.
    EXPECT_EQ(checked(), grown.ext2Stamp) << "a grow in place";
    PartitionInfo formatted = record(0);
    ASSERT_EQ(nullptr, FormatPartition(&formatted, &params));
    EXPECT_NE(grown.ext2Stamp, formatted.ext2Stamp);
    EXPECT_EQ(checked(), formatted.ext2Stamp) << "a format";
}

} // namespace

namespace {

TEST_F(Ext2Processor, DrivesOf4096ByteSectors)
{
    make_volume(image, "-t ext2 -b 1024 -I 128 -O ^resize_inode,^dir_index", 8192);
    {
        // An image of 8 MiB has 2048 sectors of 4096 bytes. The inner scope ends this disk's use
        // of the image before mke2fs makes it anew.
        testdisk::image_disk disk(image, 4096);
        resizer::Ext2fsProcessor fs;
        fs.Init(&disk, 4096, 0, 2048, nullptr, nullptr, nullptr);
        EXPECT_THROW(fs.Open(), resizer::InvalidFileSystem) << "1024-byte blocks do not fill whole sectors";
    }
    make_volume(image, "-t ext2 -b 4096 -I 128 -O ^resize_inode,^dir_index", 8192);
    fixture::write_bytes(image, 0, {'B', 'O', 'O', 'T'});
    testdisk::image_disk disk(image, 4096);
    resizer::Ext2fsProcessor fs;
    fs.Init(&disk, 4096, 0, 2048, nullptr, nullptr, nullptr);
    fs.Open();
    fs.Check(false, false, nullptr);
    EXPECT_EQ(1u, fs.sectorsPerBlock);
    OperationParams params{};
    params.setLabel = 1;
    std::strcpy(params.label, "BIG");
    fs.SetLabel(params);
    EXPECT_EQ("BIG", dumpe2fs_field(image, "Filesystem volume name"));
    // At this sector size the superblock, at byte 1024, shares sector 0 with the boot area, so a
    // write without a prior read would destroy the mark.
    EXPECT_EQ((std::vector<uint8_t>{'B', 'O', 'O', 'T'}), fixture::read_bytes(image, 0, 4))
        << "the sector that holds the superblock is read before it is written";
}

TEST_F(Ext2Processor, AVolumeInsideAPartitionedImage)
{
    REQUIRE_TOOL("sfdisk");
    // 2048 sectors before the volume, 40960 for it and 2048 free behind it.
    fixture::make_image(image, 2048 + 40960 + 2048);
    fixture::sfdisk_apply(image, "start=2048, size=40960, type=83\n");
    fixture::mkfs_into(image, 2048, 40960, "mke2fs -q -F -t ext3 -b 1024 -I 128 -O ^resize_inode,^dir_index");
    testdisk::image_disk disk(image);
    resizer::Ext3fsProcessor fs;
    // A probe of the whole free region that starts at the file system.
    fs.Init(&disk, 512, 2048, 40960 + 2048, nullptr, nullptr, nullptr);
    fs.Open();
    fs.Check(true, false, nullptr);
    EXPECT_EQ(40960u, fs.fsSectors) << "the size the search reports is the file system's";
    EXPECT_EQ(0u, disk.writes());
    // Logged addresses count from the start of the disk, so a read that forgot the volume's start
    // of 2048 would fall below the limit.
    for (const auto& t : disk.log)
        EXPECT_GE(t.lba, 2048u);
}

} // namespace
