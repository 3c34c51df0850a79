// The ReiserFS full check: the journal test refuses a committed transaction that was not
// flushed at the position where the header says the next one begins, passes a wrapped,
// cleanly flushed log (reiserfsck, run on the same images, replays exactly those
// transactions) and refuses a header that points outside the log, reading no more of the
// log than one description block and its commit block; the tree walk counts a hand-made
// tree and reports each corruption of a table, which reiserfsck finds as well, with its
// own code and words that say what is damaged and where. Nothing is written.
#include "reiserfs_fixture.h"

using namespace reiserfstest;

namespace {

class ReiserCheck : public ::testing::Test {
public:
    void SetUp() override
    {
        REQUIRE_TOOL("mkreiserfs");
        register_processors();
        image = dir.file("fs.img");
        make_volume(image, 64);
    }
    std::string full_check(PartitionInfo* info = nullptr)
    {
        auto b = bind_volume(image);
        std::string text = error_text([&] {
            b.fs->Open();
            b.fs->Check(false, false, nullptr);
        });
        if (info)
            b.fs->GetInfo(*info);
        EXPECT_EQ(0u, b.disk->writes());
        journalBlocksRead = 0;
        for (const auto& t : b.disk->log)
            for (uint64_t s = t.lba; s < uint64_t(t.lba) + t.count; s += B / 512)
                journalBlocksRead += t.op == DISK_OP_READ && s / (B / 512) >= JOURNAL && s / (B / 512) < JOURNAL_HEADER;
        return text;
    }
    void transaction(uint32_t offset, uint32_t id, uint32_t length, uint32_t commitId, uint32_t commitLength)
    {
        write_transaction(image, offset, id, length, commitId, commitLength);
    }
    void header(uint32_t lastFlushed, uint32_t firstUnflushed) { write_journal_header(image, lastFlushed, firstUnflushed); }
    fixture::temp_dir dir;
    std::string image;
    // Blocks of the log (the header not counted) the last full check read.
    uint32_t journalBlocksRead = 0;
};

const char* const UNFINISHED = "Journal contains unfinished transactions";
const char* const CLEAN = "(no error)";
const char* const HEADER_BAD = "Journal header corrupted: the first unflushed block lies outside the journal";

TEST_F(ReiserCheck, JournalIsJudgedAsAReplayWouldSeeIt)
{
    REQUIRE_TOOL("reiserfsck");
    // reiserfsck looks through the whole log for transactions to replay, a mount starts
    // at the header's position: where they part, the check goes with the mount, which is
    // what replays a log on a volume we have resized.
    enum peer { SAME_AS_REISERFSCK, MOUNT_ONLY };
    struct journal_case {
        const char* what;
        std::function<void(ReiserCheck&)> make;
        const char* result;
        peer judge;
    };
    const journal_case cases[] = {
        {"fresh volume", [](ReiserCheck&) {}, CLEAN, SAME_AS_REISERFSCK},
        // A header never written names the log's start, where a volume's first
        // transaction goes; reiserfsck replays nothing from such a log.
        {"empty header, committed transaction at the log's start", [](ReiserCheck& t) { t.transaction(0, 3, 2, 3, 2); },
         UNFINISHED, MOUNT_ONLY},
        {"empty header, committed transaction past the log's start",
         [](ReiserCheck& t) { t.transaction(5, 3, 2, 3, 2); }, CLEAN, MOUNT_ONLY},
        {"empty header, description without commit", [](ReiserCheck& t) { t.transaction(0, 3, 2, 0, 0); }, CLEAN,
         MOUNT_ONLY},
        {"empty header, commit of another length", [](ReiserCheck& t) { t.transaction(0, 3, 2, 3, 1); }, CLEAN,
         MOUNT_ONLY},
        {"wrapped log: a stale, flushed transaction at the next write position",
         [](ReiserCheck& t) {
             t.header(10, 20);
             t.transaction(20, 7, 2, 7, 2);
         },
         CLEAN, SAME_AS_REISERFSCK},
        {"the next transaction committed but not flushed",
         [](ReiserCheck& t) {
             t.header(10, 20);
             t.transaction(20, 11, 2, 11, 2);
         },
         UNFINISHED, SAME_AS_REISERFSCK},
        {"the next transaction without its commit block",
         [](ReiserCheck& t) {
             t.header(10, 20);
             t.transaction(20, 11, 2, 0, 0);
         },
         CLEAN, SAME_AS_REISERFSCK},
        {"commit block of another transaction",
         [](ReiserCheck& t) {
             t.header(10, 20);
             t.transaction(20, 11, 2, 12, 2);
         },
         CLEAN, SAME_AS_REISERFSCK},
        {"unflushed transaction whose commit wraps round the log",
         [](ReiserCheck& t) {
             t.header(10, JOURNAL_SIZE - 2);
             t.transaction(JOURNAL_SIZE - 2, 11, 3, 11, 3);
         },
         UNFINISHED, SAME_AS_REISERFSCK},
        // Nothing begins where the header points: a mount replays nothing and starts its
        // next transaction there, while reiserfsck replays the stray one.
        {"a committed transaction later in the log, none at the header's position",
         [](ReiserCheck& t) {
             t.header(10, 20);
             t.transaction(40, 11, 2, 11, 2);
         },
         CLEAN, MOUNT_ONLY},
        {"flushed transactions all round a wrapped log",
         [](ReiserCheck& t) {
             t.header(10, 20);
             t.transaction(20, 7, 2, 7, 2);
             t.transaction(100, 9, 3, 9, 3);
             t.transaction(JOURNAL_SIZE - 2, 10, 3, 10, 3);
         },
         CLEAN, SAME_AS_REISERFSCK},
        // reiserfsck ignores such a header; a mount would look through the whole log.
        {"corrupt header: the next position past the log's end",
         [](ReiserCheck& t) {
             t.header(10, JOURNAL_SIZE);
             t.transaction(20, 11, 2, 11, 2);
         },
         HEADER_BAD, MOUNT_ONLY},
    };
    for (const auto& c : cases) {
        make_volume(image, 64);
        c.make(*this);
        EXPECT_EQ(c.result, full_check()) << c.what;
        EXPECT_LE(journalBlocksRead, 2u) << c.what << ": at most a description and its commit block";
        if (c.judge == SAME_AS_REISERFSCK) {
            std::string out;
            reiserfsck_clean(image, &out);
            std::smatch m;
            std::string replayed = std::regex_search(out, m, std::regex(R"((\d+) transactions replayed)")) ? m[1].str() : "0";
            EXPECT_EQ(c.result == UNFINISHED, replayed != "0") << c.what << "\n" << out;
        }
    }
}

TEST_F(ReiserCheck, UnfinishedJournalFailsTheFullCheckButNotTheProbe)
{
    header(10, 20);
    transaction(20, 11, 2, 11, 2);
    testdisk::image_disk disk(image);
    uint32_t sectors = disk.drive_last_sector() + 1;
    PartitionInfo quick = record_for(&disk, 0, sectors);
    EXPECT_EQ(nullptr, QuickCheckPartition(&quick)) << "the search still finds it";
    EXPECT_EQ(FS_REISERFS, quick.fsKind);
    PartitionInfo full = record_for(&disk, 0, sectors);
    ErrorRecord* e = FullCheckPartition(&full);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(ErrUnfinishedTransactions, e->code);
    EXPECT_EQ(FS_REISERFS, full.fsKind);
}

TEST_F(ReiserCheck, HandMadeTreeIsCounted)
{
    build_tree(image);
    PartitionInfo info;
    ASSERT_EQ(CLEAN, full_check(&info));
    using R = resizer::ReiserFSProcessor;
    EXPECT_EQ(1u, info.directoryCount) << "the root directory";
    EXPECT_EQ(1u, info.fileCount);
    EXPECT_EQ(10000u, info.fileBytes);
    EXPECT_EQ(1u, info.fsBlock2[R::InfoExtraLinks]);
    EXPECT_EQ(1u, info.fsBlock2[R::InfoSymlinks]);
    EXPECT_EQ(1u, info.fsBlock2[R::InfoFifos]);
    EXPECT_EQ(0u, info.fsBlock2[R::InfoSockets] + info.fsBlock2[R::InfoBlockDevices] + info.fsBlock2[R::InfoCharDevices]);
    EXPECT_EQ(8172u - 5, info.freeBlocks);
    EXPECT_EQ((DATA[2] + 1) * 8, info.fsBlock2[R::InfoSafeShrinkSectors]) << "one past the highest used block";
}

TEST_F(ReiserCheck, EachCorruptionHasItsCode)
{
    // What is damaged and where, as reiserfsck would name it.
    const char* const UNUSED_MARKED = "Block bitmap corrupted: a block that the tree does not use is marked used";
    const char* const USED_FREE = "Block bitmap corrupted: a block that the tree uses is marked free";
    const char* const METADATA_FREE =
        "Block bitmap corrupted: a block of the superblock, the journal or the bitmaps is marked free";
    const char* const ROOT_FREE = "Block bitmap corrupted: the root block of the tree is marked free";
    const char* const TWICE = "Node corrupted: a block is referenced twice in the tree";
    const char* const OUTSIDE = "Node corrupted: a tree node points into the journal area or past the end of the volume";
    const char* const LEVEL = "Node corrupted: a tree node has an invalid level";
    const char* const OVERLAP = "Node corrupted: the items of a leaf overlap each other or its item heads";
    const char* const SHORT_STAT = "Node corrupted: a stat data item of a leaf is too short";
    const char* const TOO_MANY = "Node corrupted: a tree node holds more items than fit in its block";
    struct corruption {
        const char* what;
        tree_edits edits;
        std::function<void(const std::string&)> after;
        const char* result;
    };
    auto pointer = [](uint32_t index, uint32_t block) {
        return [=](std::vector<uint8_t>& leaf) { put32(leaf, B - 60 + 4 * index, block); };
    };
    const corruption cases[] = {
        {"a used block the tree does not reference", {}, [](auto& img) { set_bit(img, BITMAP, 9000, true); },
         UNUSED_MARKED},
        {"a referenced block marked free", {}, [](auto& img) { set_bit(img, BITMAP, DATA[1], false); }, USED_FREE},
        {"a journal block marked free", {}, [](auto& img) { set_bit(img, BITMAP, 500, false); }, METADATA_FREE},
        {"the root marked free", {}, [](auto& img) { set_bit(img, BITMAP, NEW_ROOT, false); }, ROOT_FREE},
        {"a data block referenced twice", {pointer(3, DATA[1]), {}}, nullptr, TWICE},
        {"a data pointer to a tree node", {pointer(0, FILE_LEAF), {}}, nullptr, TWICE},
        {"a data pointer into the journal", {pointer(0, 100), {}}, nullptr, OUTSIDE},
        {"a data pointer beyond the volume", {pointer(0, 20000), {}}, nullptr, OUTSIDE},
        {"a leaf of level 7", {[](auto& leaf) { put16(leaf, 0, 7); }, {}}, nullptr, LEVEL},
        {"an item body over the item heads", {[](auto& leaf) { put16(leaf, 24 + 3 * 24 + 0x14, 100); }, {}}, nullptr,
         OVERLAP},
        {"overlapping item bodies", {[](auto& leaf) { put16(leaf, 24 + 24 + 0x14, B - 50); }, {}}, nullptr, OVERLAP},
        {"new-format stat data of 40 bytes", {[](auto& leaf) { put16(leaf, 24 + 0x12, 40); }, {}}, nullptr,
         SHORT_STAT},
        {"too many items in a leaf", {[](auto& leaf) { put16(leaf, 2, 200); }, {}}, nullptr, TOO_MANY},
        {"a child named twice", {{}, [](auto& root) { put32(root, 40, FILE_LEAF); }}, nullptr, TWICE},
        {"too many keys in an internal node", {{}, [](auto& root) { put16(root, 2, 200); }}, nullptr, TOO_MANY},
        {"a child inside the journal", {{}, [](auto& root) { put32(root, 40, 30); }}, nullptr, OUTSIDE},
    };
    for (const auto& c : cases) {
        make_volume(image, 64);
        build_tree(image, c.edits);
        if (c.after)
            c.after(image);
        EXPECT_EQ(c.result, full_check()) << c.what;
        EXPECT_FALSE(reiserfsck_clean(image)) << c.what << ": reiserfsck finds nothing";
    }
}

TEST_F(ReiserCheck, PriorRecordAndQuickCheckDoNotWalkTheTree)
{
    build_tree(image);
    PartitionInfo info;
    ASSERT_EQ(CLEAN, full_check(&info));
    info.checked = 1;

    auto b = bind_volume(image);
    b.fs->Open();
    PartitionInfo opened;
    b.fs->GetInfo(opened);
    b.fs->Check(true, false, nullptr);
    PartitionInfo quick;
    b.fs->GetInfo(quick);
    EXPECT_EQ(0, std::memcmp(&opened, &quick, sizeof opened)) << "a quick check leaves the opening figures";
    b.fs->Check(false, false, &info);
    EXPECT_EQ(1u, b.disk->log.size()) << "the superblock only";
    PartitionInfo again;
    b.fs->GetInfo(again);
    EXPECT_EQ(info.freeBlocks, again.freeBlocks);
    EXPECT_EQ(info.fileBytes, again.fileBytes);
    EXPECT_EQ(0, std::memcmp(info.fsBlock2, again.fsBlock2, sizeof info.fsBlock2));
}

} // namespace
