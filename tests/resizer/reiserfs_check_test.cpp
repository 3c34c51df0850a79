// The ReiserFS full check: the journal test refuses every committed transaction that
// was not flushed, wherever it lies in the log, and passes a wrapped, cleanly flushed
// log (reiserfsck, run on the same images, replays exactly those transactions); the tree
// walk counts a hand-made tree and reports each corruption of a table with its own code.
// Nothing is written.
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
        return text;
    }
    void transaction(uint32_t offset, uint32_t id, uint32_t length, uint32_t commitId, uint32_t commitLength)
    {
        write_transaction(image, offset, id, length, commitId, commitLength);
    }
    void header(uint32_t lastFlushed, uint32_t firstUnflushed) { write_journal_header(image, lastFlushed, firstUnflushed); }
    fixture::temp_dir dir;
    std::string image;
};

const char* const UNFINISHED = "Journal contains unfinished transactions";
const char* const CLEAN = "(no error)";

TEST_F(ReiserCheck, JournalIsJudgedAsAReplayWouldSeeIt)
{
    REQUIRE_TOOL("reiserfsck");
    struct journal_case {
        const char* what;
        std::function<void(ReiserCheck&)> make;
        const char* result;
    };
    const journal_case cases[] = {
        {"fresh volume", [](ReiserCheck&) {}, CLEAN},
        {"empty header, committed transaction in the log",
         [](ReiserCheck& t) { t.transaction(5, 3, 2, 3, 2); }, UNFINISHED},
        {"empty header, description without commit", [](ReiserCheck& t) { t.transaction(5, 3, 2, 0, 0); }, CLEAN},
        {"empty header, commit of another length", [](ReiserCheck& t) { t.transaction(5, 3, 2, 3, 1); }, CLEAN},
        {"wrapped log: a stale, flushed transaction at the next write position",
         [](ReiserCheck& t) {
             t.header(10, 20);
             t.transaction(20, 7, 2, 7, 2);
         },
         CLEAN},
        {"the next transaction committed but not flushed",
         [](ReiserCheck& t) {
             t.header(10, 20);
             t.transaction(20, 11, 2, 11, 2);
         },
         UNFINISHED},
        {"the next transaction without its commit block",
         [](ReiserCheck& t) {
             t.header(10, 20);
             t.transaction(20, 11, 2, 0, 0);
         },
         CLEAN},
        {"commit block of another transaction",
         [](ReiserCheck& t) {
             t.header(10, 20);
             t.transaction(20, 11, 2, 12, 2);
         },
         CLEAN},
        {"unflushed transaction whose commit wraps round the log",
         [](ReiserCheck& t) {
             t.header(10, JOURNAL_SIZE - 2);
             t.transaction(JOURNAL_SIZE - 2, 11, 3, 11, 3);
         },
         UNFINISHED},
        {"a committed, unflushed transaction later in the log",
         [](ReiserCheck& t) {
             t.header(10, 20);
             t.transaction(40, 11, 2, 11, 2);
         },
         UNFINISHED},
        {"flushed transactions all round a wrapped log",
         [](ReiserCheck& t) {
             t.header(10, 20);
             t.transaction(20, 7, 2, 7, 2);
             t.transaction(100, 9, 3, 9, 3);
             t.transaction(JOURNAL_SIZE - 2, 10, 3, 10, 3);
         },
         CLEAN},
    };
    for (const auto& c : cases) {
        make_volume(image, 64);
        c.make(*this);
        EXPECT_EQ(c.result, full_check()) << c.what;
        // reiserfsck replays what we refuse, except from a log whose header was never
        // written: it starts only at a header position, while a mount (and this check,
        // to be safe) looks through the whole log then.
        const bool emptyHeader = std::strncmp(c.what, "empty header", 12) == 0;
        if (!emptyHeader) {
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
    const char* const BITMAP_BAD = "Block bitmap corrupted";
    const char* const NODE_BAD = "Node corrupted";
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
        {"a used block the tree does not reference", {}, [](auto& img) { set_bit(img, BITMAP, 9000, true); }, BITMAP_BAD},
        {"a referenced block marked free", {}, [](auto& img) { set_bit(img, BITMAP, DATA[1], false); }, BITMAP_BAD},
        {"a journal block marked free", {}, [](auto& img) { set_bit(img, BITMAP, 500, false); }, BITMAP_BAD},
        {"the root marked free", {}, [](auto& img) { set_bit(img, BITMAP, NEW_ROOT, false); }, BITMAP_BAD},
        {"a data block referenced twice", {pointer(3, DATA[1]), {}}, nullptr, NODE_BAD},
        {"a data pointer to a tree node", {pointer(0, FILE_LEAF), {}}, nullptr, NODE_BAD},
        {"a data pointer into the journal", {pointer(0, 100), {}}, nullptr, NODE_BAD},
        {"a data pointer beyond the volume", {pointer(0, 20000), {}}, nullptr, NODE_BAD},
        {"a leaf of level 7", {[](auto& leaf) { put16(leaf, 0, 7); }, {}}, nullptr, NODE_BAD},
        {"an item body over the item heads", {[](auto& leaf) { put16(leaf, 24 + 3 * 24 + 0x14, 100); }, {}}, nullptr,
         NODE_BAD},
        {"overlapping item bodies", {[](auto& leaf) { put16(leaf, 24 + 24 + 0x14, B - 50); }, {}}, nullptr, NODE_BAD},
        {"new-format stat data of 40 bytes", {[](auto& leaf) { put16(leaf, 24 + 0x12, 40); }, {}}, nullptr, NODE_BAD},
        {"too many items in a leaf", {[](auto& leaf) { put16(leaf, 2, 200); }, {}}, nullptr, NODE_BAD},
        {"a child named twice", {{}, [](auto& root) { put32(root, 40, FILE_LEAF); }}, nullptr, NODE_BAD},
        {"too many keys in an internal node", {{}, [](auto& root) { put16(root, 2, 200); }}, nullptr, NODE_BAD},
        {"a child inside the journal", {{}, [](auto& root) { put32(root, 40, 30); }}, nullptr, NODE_BAD},
    };
    for (const auto& c : cases) {
        make_volume(image, 64);
        build_tree(image, c.edits);
        if (c.after)
            c.after(image);
        EXPECT_EQ(c.result, full_check()) << c.what;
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
