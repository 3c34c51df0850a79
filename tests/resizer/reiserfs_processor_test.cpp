// The ReiserFS processor on volumes made by mkreiserfs: which superblocks are recognised
// (kind 1, with the figures debugreiserfs and blkid report) and which are refused as
// another kind or reported as an unsupported ReiserFS; the cheap, read-only probe; the
// full check of fresh volumes; the label (format 3.6 only); and the stream-out of used
// blocks, judged by reiserfsck.
#include "reiserfs_fixture.h"

#include "fat_tools.h"

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

using namespace reiserfstest;
using resizer::ReiserFSProcessor;

namespace {

constexpr uint32_t START = 2048;

std::string uuid_text(const uint8_t* u)
{
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", u[0], u[1],
                  u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
    return text;
}

class Reiser : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("mkreiserfs");
        REQUIRE_TOOL("reiserfsck");
        register_processors();
        volume = dir.file("fs.img");
        image = dir.file("disk.img");
    }
    // The volume inside a new disk image at START, with 1 MiB after it.
    uint32_t place(const std::string& vol)
    {
        const uint32_t sectors = static_cast<uint32_t>(std::stoull(fixture::run("stat -c %s " + fixture::sh_quote(vol)).out) / 512);
        std::remove(image.c_str());
        fixture::make_image(image, START + sectors + 2048);
        auto r = fixture::run("dd if=" + fixture::sh_quote(vol) + " of=" + fixture::sh_quote(image) +
                              " bs=512 seek=" + std::to_string(START) + " conv=notrunc,sparse status=none");
        EXPECT_TRUE(r.ok());
        return sectors;
    }
    fixture::temp_dir dir;
    std::string volume, image;
};

TEST_F(Reiser, BothFormatsAreRecognisedWithTheirFigures)
{
    REQUIRE_TOOL("debugreiserfs");
    REQUIRE_TOOL("blkid");
    struct made {
        const char* options;
        bool old;
        const char* label;
    };
    for (const made& m : {made{"", false, ""}, made{"-l HOMEVOL", false, "HOMEVOL"}, made{"--format 3.5", true, ""}}) {
        make_volume(volume, 64, m.options);
        auto ids = fattools::run_blkid(volume);
        uint32_t free = debug_number(volume, "Free blocks \\(count of blocks - used \\[journal, bitmaps, data, reserved\\] blocks\\):");
        uint32_t sectors = place(volume);
        testdisk::image_disk disk(image);
        // The search probes with the rest of the free space as the length.
        PartitionInfo r = record_for(&disk, START, sectors + 2048);
        ASSERT_EQ(nullptr, QuickCheckPartition(&r)) << m.options;
        EXPECT_EQ(FS_REISERFS, r.fsKind);
        EXPECT_EQ(8u, r.sectorsPerBlock);
        EXPECT_EQ(16384u, r.blockCount);
        EXPECT_EQ(16384u * 8, r.fsSectors) << "the size the search reports";
        EXPECT_EQ(free, r.freeBlocks);
        EXPECT_EQ(m.old ? ReiserFSProcessor::FlagFormat35 : 0u, r.fsBlock1[ReiserFSProcessor::InfoFlags]);
        EXPECT_EQ(8192u, r.fsBlock2[ReiserFSProcessor::InfoJournalBlocks]);
        EXPECT_STREQ(m.label, r.label);
        if (m.old)
            EXPECT_EQ("00000000-0000-0000-0000-000000000000", uuid_text(r.volumeId)) << "format 3.5 has no identifier";
        else
            EXPECT_EQ(ids["UUID"], uuid_text(r.volumeId));
        EXPECT_EQ(0u, disk.writes()) << "the probe never writes";
        // The signature test's 4 KiB at the superblock, then the superblock's sector.
        ASSERT_EQ(2u, disk.log.size()) << "the probe reads the superblock's sector only";
        EXPECT_EQ(START + 128u, disk.log[0].lba);
        EXPECT_EQ(START + 128u, disk.log[1].lba);

        PartitionInfo full = record_for(&disk, START, sectors);
        ASSERT_EQ(nullptr, FullCheckPartition(&full)) << m.options;
        EXPECT_EQ(1, full.checked);
        EXPECT_EQ(free, full.freeBlocks) << "the bitmaps recounted";
        EXPECT_EQ(1u, full.directoryCount);
        EXPECT_EQ(0u, full.fileCount);
        EXPECT_EQ((debug_number(volume, "Root block:") + 1) * 8, full.fsBlock2[ReiserFSProcessor::InfoSafeShrinkSectors]);
        EXPECT_EQ(0u, disk.writes());
    }
}

TEST_F(Reiser, SeveralBitmapBlocksAreCounted)
{
    REQUIRE_TOOL("debugreiserfs");
    make_volume(volume, 400); // 102400 blocks, four bitmap blocks
    auto b = bind_volume(volume);
    b.fs->Open();
    EXPECT_EQ(4u, b.fs->BitmapCount());
    b.fs->Check(false, false, nullptr);
    EXPECT_EQ(debug_number(volume, "Free blocks \\(count of blocks - used \\[journal, bitmaps, data, reserved\\] blocks\\):"),
              b.fs->freeBlocks);
}

TEST_F(Reiser, SuperblocksThatAreNotReiserFSOrNotSupported)
{
    struct sb_case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> patch;
        uint8_t code; // of a quick check with detection; 0: detection goes on to the raw processor
    };
    const sb_case cases[] = {
        // A journal of its own: recognised with its size (the full check refuses it, below).
        {"non-standard journal magic", [](auto& sb) { std::memcpy(&sb[0x34], "ReIsEr3Fs", 9); }, 0xFF},
        {"journal on another device", [](auto& sb) {
             std::memcpy(&sb[0x34], "ReIsEr3Fs", 9);
             put32(sb, 0x0C, 18);     // first journal block, on that device
             put32(sb, 0x10, 0x0811); // the journal's device number
         }, 0xFF},
        {"non-standard journal beyond the volume", [](auto& sb) {
             std::memcpy(&sb[0x34], "ReIsEr3Fs", 9);
             put32(sb, 0x14, 16384);
         }, 0},
        {"3.6 magic with version 3", [](auto& sb) { put16(sb, 0x48, 3); }, ErrUnsupportedFSVersion},
        {"3.6 magic with version 0", [](auto& sb) { put16(sb, 0x48, 0); }, 0xFF},
        {"3.5 magic with version 2", [](auto& sb) { std::memcpy(&sb[0x34], "ReIsErFs\0", 9); }, 0},
        {"no magic", [](auto& sb) { sb[0x34] = 'X'; }, 0},
        {"block size 1024", [](auto& sb) { put16(sb, 0x2C, 1024); }, 0},
        {"block size 6144", [](auto& sb) { put16(sb, 0x2C, 6144); }, 0},
        {"journal not after the bitmap", [](auto& sb) { put32(sb, 0x0C, 19); }, 0},
        {"journal beyond the volume", [](auto& sb) { put32(sb, 0x14, 16384); }, 0},
        {"bitmap count", [](auto& sb) { put16(sb, 0x46, 2); }, 0},
        {"root inside the journal", [](auto& sb) { put32(sb, 0x08, 100); }, 0},
        {"root beyond the volume", [](auto& sb) { put32(sb, 0x08, 16384); }, 0},
        {"free blocks of a whole volume", [](auto& sb) { put32(sb, 0x04, 16383); }, 0},
        {"object-id map larger than its room", [](auto& sb) { put16(sb, 0x2E, 974); }, 0},
        {"object-id map above its maximum", [](auto& sb) { put16(sb, 0x30, 973); }, 0},
    };
    make_volume(volume, 64);
    const auto original = read_block(volume, SB_BLOCK);
    for (const auto& c : cases) {
        auto sb = original;
        c.patch(sb);
        write_block(volume, SB_BLOCK, sb);
        uint32_t sectors = place(volume);
        testdisk::image_disk disk(image);
        PartitionInfo r = record_for(&disk, START, sectors);
        ErrorRecord* e = QuickCheckPartition(&r);
        if (c.code == 0xFF) {
            EXPECT_EQ(nullptr, e) << c.what;
            EXPECT_EQ(FS_REISERFS, r.fsKind) << c.what;
        } else if (c.code == 0) {
            EXPECT_EQ(nullptr, e) << c.what;
            EXPECT_EQ(FS_NONE, r.fsKind) << c.what << ": another kind's turn";
        } else {
            ASSERT_NE(nullptr, e) << c.what;
            EXPECT_EQ(c.code, e->code) << c.what;
            EXPECT_EQ(FS_REISERFS, r.fsKind) << c.what << ": the kind is reported";
        }
        EXPECT_EQ(0u, disk.writes());
    }
    // The volume with a journal of its own keeps its figures, but is never checked (the
    // check would read a journal that is not where the standard one lies).
    auto sb = original;
    std::memcpy(&sb[0x34], "ReIsEr3Fs", 9);
    write_block(volume, SB_BLOCK, sb);
    uint32_t sectors = place(volume);
    testdisk::image_disk disk(image);
    PartitionInfo r = record_for(&disk, START, sectors);
    EXPECT_EQ(nullptr, QuickCheckPartition(&r));
    EXPECT_EQ(16384u, r.blockCount);
    EXPECT_EQ(16384u * 8, r.fsSectors);
    ErrorRecord* e = FullCheckPartition(&r);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(ErrUnsupportedFSVersion, e->code);
    EXPECT_EQ(FS_REISERFS, r.fsKind);
    EXPECT_EQ(0u, disk.writes());
}

TEST_F(Reiser, OldLayoutAndShortPartitions)
{
    // The early layout with the superblock at 8 KB.
    const std::string old = dir.file("old.img");
    fixture::make_image(old, START + 4096);
    std::vector<uint8_t> sb(512, 0);
    std::memcpy(&sb[0x34], "ReIsErFs", 8);
    fixture::write_bytes(old, (START + 16) * 512ull, sb);
    {
        testdisk::image_disk disk(old);
        PartitionInfo r = record_for(&disk, START, 4096);
        ErrorRecord* e = QuickCheckPartition(&r);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(ErrUnsupportedFSVersion, e->code);
        EXPECT_EQ(FS_REISERFS, r.fsKind);
    }
    // A volume longer than its partition.
    make_volume(volume, 64);
    uint32_t sectors = place(volume);
    testdisk::image_disk disk(image);
    PartitionInfo r = record_for(&disk, START, sectors - 1);
    ErrorRecord* e = QuickCheckPartition(&r);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(ErrInvalidPartitionSize, e->code);
    EXPECT_EQ(FS_REISERFS, r.fsKind);
    // A partition too short even for the superblock is simply not ReiserFS.
    PartitionInfo tiny = record_for(&disk, START, 100);
    EXPECT_EQ(nullptr, QuickCheckPartition(&tiny));
    EXPECT_EQ(FS_NONE, tiny.fsKind);
}

TEST_F(Reiser, LabelIsWrittenOnFormat36AndRefusedOnFormat35)
{
    REQUIRE_TOOL("blkid");
    for (bool old : {false, true}) {
        make_volume(volume, 64, old ? "--format 3.5" : "");
        uint32_t sectors = place(volume);
        testdisk::image_disk disk(image);
        PartitionInfo r = record_for(&disk, START, sectors, FS_REISERFS);
        r.autoDetect = 0;
        OperationParams params;
        ClearOperationParams(params);
        params.setLabel = 1;
        std::strcpy(params.label, "A-LABEL-OF-20-CHARS!");
        uint8_t touched = 1;
        ErrorRecord* e = SetPartitionLabel(&r, &params, &touched);
        EXPECT_EQ(0, touched);
        if (old) {
            ASSERT_NE(nullptr, e) << "format 3.5 cannot hold a label";
            EXPECT_EQ(ErrSetLabel, e->code);
            EXPECT_EQ(0u, disk.writes());
            continue;
        }
        ASSERT_EQ(nullptr, e);
        EXPECT_STREQ("A-LABEL-OF-20-CH", r.label) << "16 bytes are kept";
        ASSERT_EQ(1u, disk.writes());
        EXPECT_EQ(START + 128, disk.log.back().lba) << "the superblock's block only";
        EXPECT_EQ(8u, disk.log.back().count);
        auto part = dir.file("part.img");
        ASSERT_TRUE(fixture::run("dd if=" + fixture::sh_quote(image) + " of=" + fixture::sh_quote(part) + " bs=512 skip=" +
                                 std::to_string(START) + " count=" + std::to_string(sectors) + " conv=sparse status=none")
                        .ok());
        EXPECT_EQ("A-LABEL-OF-20-CH", fattools::run_blkid(part)["LABEL"]);
        std::string out;
        EXPECT_TRUE(reiserfsck_clean(part, &out)) << out;
    }
}

TEST_F(Reiser, StreamOutCopiesTheUsedBlocksOnly)
{
    make_volume(volume, 64);
    build_tree(volume);
    std::string out;
    uint32_t sectors = place(volume);
    std::string target = dir.file("target.img");
    fixture::make_image(target, sectors);
    testdisk::image_disk disk(image);
    testdisk::image_disk to(target);
    PartitionInfo r = record_for(&disk, START, sectors);
    ASSERT_EQ(nullptr, FullCheckPartition(&r));
    StreamOutPartition(&r, &to, nullptr, nullptr);
    EXPECT_EQ(0u, disk.writes());
    std::set<uint32_t> blocks;
    for (uint32_t s : to.written)
        blocks.insert(s / 8);
    EXPECT_EQ(r.blockCount - r.freeBlocks, blocks.size()) << "every used block once";
    EXPECT_TRUE(blocks.count(0) && blocks.count(SB_BLOCK) && blocks.count(BITMAP) && blocks.count(JOURNAL_HEADER));
    for (uint32_t b : {ROOT_LEAF, FILE_LEAF, NEW_ROOT, DATA[0], DATA[1], DATA[2]}) {
        EXPECT_TRUE(blocks.count(b)) << b;
        EXPECT_EQ(read_block(volume, b), read_block(target, b)) << b;
    }
    EXPECT_FALSE(blocks.count(DATA[2] + 1));

    // A fresh volume streamed out is a volume reiserfsck accepts.
    make_volume(volume, 64, "-l STREAMED");
    sectors = place(volume);
    fixture::make_image(target, sectors);
    testdisk::image_disk disk2(image);
    testdisk::image_disk to2(target);
    PartitionInfo fresh = record_for(&disk2, START, sectors);
    ASSERT_EQ(nullptr, FullCheckPartition(&fresh));
    StreamOutPartition(&fresh, &to2, nullptr, nullptr);
    EXPECT_TRUE(reiserfsck_clean(target, &out)) << out;
    EXPECT_EQ("STREAMED", fattools::run_blkid(target)["LABEL"]);
}

} // namespace
