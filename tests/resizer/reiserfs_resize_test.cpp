// The ReiserFS writing operations through the engine entry, judged by reiserfsck and
// debugreiserfs: a volume whose journal holds unfinished transactions is never rewritten;
// growing or shrinking a volume in place writes only its superblock and bitmap blocks and
// leaves its tree, its boot area and its format as they were; a copy (also to a disk of
// another sector size), a move up or down the same drive and a shrink below the last
// used block move the blocks together with the
// same keys, data, boot area and format, each block read before its place is written
// and asked of the drive before the batch before it is written;
// a move on one drive keeps the used blocks of the stretch both places share where they
// are (also from a start off the source's block grid, which the volume then begins on,
// and for the least size) and never writes them; a plan that cannot be carried out, as a
// compaction over the blocks the old volume still reads, is refused before any write by
// the plan and the commit alike; a move by any whole number of sectors, over the
// volume's own place or clear of it, keeps its bitmap, its items and (onto a new block
// grid) its block count; the least size comes within a cylinder of resize_reiserfs's;
// and a format of our own is a 3.6 volume that reiserfsck accepts as it accepts one of
// mkreiserfs.
#include "reiserfs_fixture.h"

#include "fat_tools.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

using namespace reiserfstest;
using resizer::ReiserFSProcessor;

namespace {

constexpr uint32_t START = 2048;
constexpr uint32_t MIB = 2048; // sectors

class ReiserResize : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("mkreiserfs");
        REQUIRE_TOOL("reiserfsck");
        REQUIRE_TOOL("debugreiserfs");
        register_processors();
        volume = dir.file("fs.img");
        image = dir.file("disk.img");
    }
    // A volume with files and data blocks in a tree of several leaves under an internal
    // node: the hand-made objects, made whole by reiserfsck --rebuild-tree (it links
    // them into lost+found).
    void populated_volume(const char* options, bool spread = false)
    {
        make_volume(volume, 64, options);
        build_tree(volume);
        build_files(volume, 200);
        fixture::run("yes Yes | reiserfsck --rebuild-tree -q -y " + fixture::sh_quote(volume) + " >/dev/null 2>&1");
        if (spread)
            spread_tree();
        std::string out;
        ASSERT_TRUE(reiserfsck_clean(volume, &out)) << out;
    }
    // Moves the root (an internal node) and its second child far up the volume, so that
    // a compaction must rewrite an internal node's child pointer and the root.
    void spread_tree()
    {
        auto sb = read_block(volume, SB_BLOCK);
        const uint32_t root = get32(sb, 0x08);
        auto node = read_block(volume, root);
        ASSERT_EQ(2, node[0]) << "an internal root";
        const uint32_t keys = node[2] | node[3] << 8;
        const size_t child = 24 + 16 * keys + 8;      // the second child pointer
        const uint32_t leaf = get32(node, child);
        const uint32_t newLeaf = 12001, newRoot = 12000;
        write_block(volume, newLeaf, read_block(volume, leaf));
        set_bit(volume, BITMAP, leaf, false);
        set_bit(volume, BITMAP, newLeaf, true);
        put32(node, child, newLeaf);
        write_block(volume, newRoot, node);
        set_bit(volume, BITMAP, root, false);
        set_bit(volume, BITMAP, newRoot, true);
        put32(sb, 0x08, newRoot);
        write_block(volume, SB_BLOCK, sb);
    }
    // The volume at START of a disk image with `room` sectors for the partition.
    void place(uint32_t room)
    {
        fixture::make_image(image, START + room);
        auto r = fixture::run("dd if=" + fixture::sh_quote(volume) + " of=" + fixture::sh_quote(image) +
                              " bs=512 seek=" + std::to_string(START) + " conv=notrunc,sparse status=none");
        ASSERT_TRUE(r.ok());
    }
    // The volume at sector `at` of a new disk image of `total` sectors.
    void place_at(uint32_t at, uint32_t total)
    {
        std::remove(image.c_str()); // a fresh image: the copy into it skips zeros
        fixture::make_image(image, total);
        EXPECT_TRUE(fixture::run("dd if=" + fixture::sh_quote(volume) + " of=" + fixture::sh_quote(image) +
                                 " bs=512 seek=" + std::to_string(at) + " conv=notrunc,sparse status=none").ok());
    }
    // The partition alone, for the tools.
    std::string extract(uint32_t sectors) { return extract_at(START, sectors); }
    // The volume at `start` of the disk image, alone, for the tools.
    std::string extract_at(uint32_t start, uint32_t sectors)
    {
        std::string out = dir.file("part.img");
        std::remove(out.c_str());
        auto r = fixture::run("dd if=" + fixture::sh_quote(image) + " of=" + fixture::sh_quote(out) + " bs=512 skip=" +
                              std::to_string(start) + " count=" + std::to_string(sectors) + " conv=sparse status=none");
        EXPECT_TRUE(r.ok());
        return out;
    }
    PartitionInfo checked(testdisk::image_disk& disk, uint32_t count)
    {
        PartitionInfo r = record_for(&disk, START, count, FS_REISERFS);
        r.autoDetect = 0;
        EXPECT_EQ(nullptr, FullCheckPartition(&r));
        return r;
    }
    OperationParams params() const
    {
        OperationParams p;
        ClearOperationParams(p);
        p.fsKind = FS_REISERFS;
        return p;
    }
    // The tree as debugreiserfs prints it: every node with its items and keys.
    static std::string tree_dump(const std::string& image)
    {
        auto r = fixture::run("debugreiserfs -d " + fixture::sh_quote(image) + " 2>/dev/null");
        size_t at = r.out.find("NODE (");
        return at == std::string::npos ? std::string() : r.out.substr(r.out.rfind('\n', at) + 1);
    }
    fixture::temp_dir dir;
    std::string volume, image;
};

// The blocks a resize in place may write: the superblock and the bitmap blocks.
bool only_superblock_and_bitmaps(const testdisk::image_disk& disk, std::string& stray)
{
    constexpr uint32_t K = 8 * B;
    for (uint32_t s : disk.written) {
        const uint32_t block = (s - START) / 8;
        if (s < START || !(block == SB_BLOCK || block == BITMAP || (block % K == 0 && block > 0))) {
            stray = std::to_string(block);
            return false;
        }
    }
    return true;
}

TEST_F(ReiserResize, UnfinishedJournalRefusesResizeBeforeAnyWrite)
{
    // A transaction committed at the header's next position, and a header whose next
    // position lies outside the log (nothing tells what a mount would replay).
    struct journal_case {
        const char* what;
        uint32_t next;
        const char* text;
    };
    const journal_case cases[] = {
        {"unflushed transaction", 20, "Journal contains unfinished transactions"},
        {"corrupt header", JOURNAL_SIZE, "Journal header corrupted: the first unflushed block lies outside the journal"},
    };
    for (const auto& c : cases) {
        make_volume(volume, 64);
        place(128 * MIB);
        testdisk::image_disk disk(image);
        // A record checked while the journal was clean: the later transaction must still
        // stop the copy, which takes its figures from that record.
        PartitionInfo stale = checked(disk, 64 * MIB);
        write_transaction(volume, 20, 11, 2, 11, 2);
        write_journal_header(volume, 10, c.next);
        place(128 * MIB);
        const size_t before = disk.writes();
        for (bool fromStaleRecord : {false, true}) {
            PartitionInfo source = fromStaleRecord ? stale : record_for(&disk, START, 64 * MIB, FS_REISERFS);
            PartitionInfo destination = record_for(&disk, START, 128 * MIB);
            OperationParams p = params();
            uint8_t touched = 9;
            ErrorRecord* e = CopyPartition(&destination, &source, &p, &touched);
            ASSERT_NE(nullptr, e) << c.what << fromStaleRecord;
            EXPECT_EQ(ErrUnfinishedTransactions, e->code) << e->text();
            EXPECT_STREQ(c.text, e->text()) << c.what;
            EXPECT_EQ(0, touched);
        }
        EXPECT_EQ(before, disk.writes()) << c.what << ": nothing is written";
    }
}

struct in_place_case {
    const char* name;
    const char* options;   // mkreiserfs
    uint32_t toMiB;        // the partition after the resize
    bool old;              // format 3.5
    const char* label;     // a label request, or null
    // Sectors the partition starts before the volume, short of a block: the volume keeps
    // its start, on its own block grid.
    uint32_t lead = 0;
};

void PrintTo(const in_place_case& c, std::ostream* os) { *os << c.name; }
class ReiserInPlace : public ReiserResize, public ::testing::WithParamInterface<in_place_case> {};

TEST_P(ReiserInPlace, WritesOnlySuperblockAndBitmaps)
{
    const in_place_case& c = GetParam();
    populated_volume(c.options);
    const std::string treeBefore = tree_dump(volume);
    ASSERT_FALSE(treeBefore.empty());
    const uint32_t room = std::max(64u, c.toMiB) * MIB;
    place(room);
    // Something of our own in the boot area, which must survive.
    std::vector<uint8_t> boot(65536);
    for (size_t i = 0; i < boot.size(); ++i)
        boot[i] = static_cast<uint8_t>(i * 7 + 1);
    fixture::write_bytes(image, static_cast<uint64_t>(START) * 512, boot);

    testdisk::image_disk disk(image);
    PartitionInfo source = checked(disk, 64 * MIB);
    PartitionInfo destination = record_for(&disk, START - c.lead, c.toMiB * MIB + c.lead);
    OperationParams p = params();
    if (c.label) {
        p.setLabel = 1;
        std::strcpy(p.label, c.label);
    }
    disk.written.clear();
    ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
    ASSERT_EQ(nullptr, e) << e->text();
    EXPECT_EQ(START, destination.startSector);

    const uint32_t blocks = c.toMiB * MIB / 8;
    EXPECT_EQ(blocks, destination.blockCount);
    EXPECT_EQ(blocks * 8, destination.fsSectors);
    std::string stray;
    EXPECT_TRUE(only_superblock_and_bitmaps(disk, stray)) << "block " << stray << " was written";
    EXPECT_EQ(source.fileCount, destination.fileCount);
    EXPECT_EQ(c.old ? ReiserFSProcessor::FlagFormat35 : 0u, destination.fsBlock1[ReiserFSProcessor::InfoFlags]);

    const std::string part = extract(c.toMiB * MIB);
    std::string out;
    EXPECT_TRUE(reiserfsck_clean(part, &out)) << out;
    EXPECT_EQ(blocks, debug_number(part, "Count of blocks on the device:"));
    EXPECT_EQ(destination.freeBlocks, debug_number(part, "Free blocks \\(count of blocks - used \\[journal, bitmaps, data, reserved\\] blocks\\):"));
    EXPECT_EQ(treeBefore, tree_dump(part)) << "the tree is untouched";
    EXPECT_EQ(boot, fixture::read_bytes(part, 0, 65536)) << "the boot area is kept";
    const std::string magic(reinterpret_cast<const char*>(fixture::read_bytes(part, 65536 + 0x34, 9).data()), 9);
    EXPECT_EQ(c.old ? std::string("ReIsErFs\0", 9) : std::string("ReIsEr2Fs"), magic);
    if (c.label) {
        REQUIRE_TOOL("blkid");
        EXPECT_EQ(c.label, fattools::run_blkid(part)["LABEL"]);
        EXPECT_STREQ(c.label, destination.label);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ReiserInPlace,
    ::testing::Values(in_place_case{"Grow36", "", 100, false, nullptr},
                      in_place_case{"GrowPastOneBitmap36", "", 300, false, "GROWN"},
                      in_place_case{"Shrink36", "", 40, false, nullptr},
                      in_place_case{"GrowPastOneBitmap35", "--format 3.5", 300, true, nullptr},
                      in_place_case{"Shrink35", "--format 3.5", 40, true, nullptr},
                      in_place_case{"GrowFromAStartOffTheGrid", "", 100, false, nullptr, 3}),
    [](const ::testing::TestParamInfo<in_place_case>& info) { return std::string(info.param.name); });

TEST_F(ReiserResize, RefusalsComeBeforeAnyWrite)
{
    struct refusal {
        const char* what;
        const char* options;
        uint32_t start, count; // the destination
        bool setLabel;
        uint8_t code;
    };
    const refusal cases[] = {
        // 8200 blocks hold fewer than the metadata and the used blocks.
        {"shrink below the used blocks", "", START, 8200 * 8, false, ErrResizeImpossible},
        {"a label on format 3.5", "--format 3.5", START, 100 * MIB, true, ErrSetLabel},
        {"a copy onto too small a place", "", START + 90 * MIB, 30 * MIB, false, ErrResizeImpossible},
    };
    for (const refusal& c : cases) {
        populated_volume(c.options);
        place(160 * MIB);
        testdisk::image_disk disk(image);
        PartitionInfo source = checked(disk, 64 * MIB);
        PartitionInfo destination = record_for(&disk, c.start, c.count);
        OperationParams p = params();
        p.setLabel = c.setLabel;
        std::strcpy(p.label, "NEW");
        const size_t before = disk.writes();
        ErrorRecord* e = PlanLayoutFromInfo(&destination, &source, &p);
        ASSERT_NE(nullptr, e) << c.what;
        EXPECT_EQ(c.code, e->code) << c.what << ": " << e->text();
        destination = record_for(&disk, c.start, c.count);
        e = CopyPartition(&destination, &source, &p, nullptr);
        ASSERT_NE(nullptr, e) << c.what;
        EXPECT_EQ(c.code, e->code) << c.what << ": " << e->text();
        EXPECT_EQ(before, disk.writes()) << c.what;
        EXPECT_TRUE(reiserfsck_clean(extract(64 * MIB))) << c.what;
    }
}

TEST_F(ReiserResize, StaleRecordCannotCutOffUsedBlocks)
{
    // A record that says the volume ends lower than it does (a plan made before files
    // were added): the bitmaps on the disk stop the shrink.
    make_volume(volume, 64);
    place(64 * MIB);
    testdisk::image_disk disk(image);
    PartitionInfo source = checked(disk, 64 * MIB);
    std::vector<uint8_t> data(B, 0x5A);
    const uint32_t far = 12000;
    fixture::write_bytes(image, static_cast<uint64_t>(START) * 512 + static_cast<uint64_t>(far) * B, data);
    {
        auto map = fixture::read_bytes(image, static_cast<uint64_t>(START) * 512 + 17ull * B, B);
        map[far / 8] |= static_cast<uint8_t>(1u << (far % 8));
        fixture::write_bytes(image, static_cast<uint64_t>(START) * 512 + 17ull * B, map);
    }
    PartitionInfo destination = record_for(&disk, START, 40 * MIB);
    OperationParams p = params();
    const size_t before = disk.writes();
    ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(ErrResizeImpossible, e->code) << e->text();
    EXPECT_EQ(before, disk.writes());
}

struct relocation_case {
    const char* name;
    const char* options;     // mkreiserfs
    uint32_t sourceStart;    // on the first disk
    bool otherDisk;          // the destination is on a second disk
    uint32_t destStart, destSectors;
    bool minimumSize;
    bool exact;              // the exact layout at the destination's start
    // A window keeps the used blocks it covers in place, and the moved ones fill its free
    // blocks: the data blocks do not keep their order.
    bool window;
    // Sectors the volume begins into its partition, to lie on the source's block grid.
    uint32_t lead = 0;
};

void PrintTo(const relocation_case& c, std::ostream* os) { *os << c.name; }
class ReiserRelocate : public ReiserResize, public ::testing::WithParamInterface<relocation_case> {};

// The item heads of every node (keys, types, lengths, places): what a relocation keeps.
std::vector<std::string> item_heads(const std::string& dump)
{
    std::vector<std::string> heads;
    std::istringstream in(dump);
    std::regex head(R"(^\|\s*\d+\|.*)");
    for (std::string line; std::getline(in, line);)
        if (std::regex_match(line, head))
            heads.push_back(line);
    return heads;
}

// The fill bytes, in block order, of the blocks filled with one byte other than 0 and
// 0xFF: the hand-made data blocks.
std::vector<int> data_patterns(const std::string& part)
{
    std::vector<int> found;
    const auto bytes = fixture::read_bytes(part, 0, 64ull * 1024 * 1024);
    for (size_t at = 0; at + B <= bytes.size(); at += B) {
        const uint8_t v = bytes[at];
        if (v != 0 && v != 0xFF && std::all_of(&bytes[at], &bytes[at] + B, [&](uint8_t b) { return b == v; }))
            found.push_back(v);
    }
    return found;
}

TEST_P(ReiserRelocate, MovesTheBlocksTogether)
{
    const relocation_case& c = GetParam();
    populated_volume(c.options, true);
    const std::string dump = tree_dump(volume);
    ASSERT_NE(std::string::npos, dump.find("INTERNAL NODE")) << "a tree with internal nodes";
    const std::vector<std::string> heads = item_heads(dump);
    ASSERT_GT(heads.size(), 400u);
    const std::vector<int> patterns = data_patterns(volume);
    ASSERT_EQ(203u, patterns.size());
    const auto files = file_data(volume);

    const uint32_t room = 200 * MIB;
    fixture::make_image(image, room);
    auto r = fixture::run("dd if=" + fixture::sh_quote(volume) + " of=" + fixture::sh_quote(image) +
                          " bs=512 seek=" + std::to_string(c.sourceStart) + " conv=notrunc,sparse status=none");
    ASSERT_TRUE(r.ok());
    std::vector<uint8_t> boot(65536);
    for (size_t i = 0; i < boot.size(); ++i)
        boot[i] = static_cast<uint8_t>(i * 13 + 5);
    fixture::write_bytes(image, static_cast<uint64_t>(c.sourceStart) * 512, boot);
    const std::string second = dir.file("second.img");
    fixture::make_image(second, room);

    testdisk::image_disk disk(image), other(second);
    PartitionInfo source = record_for(&disk, c.sourceStart, 64 * MIB, FS_REISERFS);
    source.autoDetect = 0;
    ASSERT_EQ(nullptr, FullCheckPartition(&source));
    PartitionInfo destination = record_for(c.otherDisk ? &other : &disk, c.destStart, c.destSectors);
    OperationParams p = params();
    p.minimumSize = c.minimumSize;
    p.exactLayout = c.exact;
    ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
    ASSERT_EQ(nullptr, e) << e->text();
    if (c.minimumSize) {
        EXPECT_LT(destination.blockCount, source.fsBlock2[ReiserFSProcessor::InfoSafeShrinkSectors] / 8)
            << "below the last used block";
    }
    EXPECT_EQ(source.blockCount - source.freeBlocks - ((source.blockCount - 1) / (8 * B) + 1),
              destination.blockCount - destination.freeBlocks - ((destination.blockCount - 1) / (8 * B) + 1))
        << "the same used blocks";

    // The partition alone, for the tools.
    const std::string part = dir.file("part.img");
    std::remove(part.c_str());
    EXPECT_EQ(c.destStart + c.lead, destination.startSector) << "where the volume begins";
    r = fixture::run("dd if=" + fixture::sh_quote(c.otherDisk ? second : image) + " of=" + fixture::sh_quote(part) +
                     " bs=512 skip=" + std::to_string(destination.startSector) + " count=" +
                     std::to_string(destination.fsSectors) + " status=none");
    ASSERT_TRUE(r.ok());
    std::string out;
    EXPECT_TRUE(reiserfsck_clean(part, &out)) << out;
    EXPECT_EQ(destination.blockCount, debug_number(part, "Count of blocks on the device:"));
    EXPECT_EQ(destination.freeBlocks, debug_number(part, "Free blocks \\(count of blocks - used \\[journal, bitmaps, data, reserved\\] blocks\\):"));
    EXPECT_EQ(heads, item_heads(tree_dump(part))) << "the same keys";
    if (!c.window) {
        EXPECT_EQ(patterns, data_patterns(part)) << "the data blocks, in order";
    }
    EXPECT_TRUE(files == file_data(part)) << "every file with its data";
    EXPECT_EQ(boot, fixture::read_bytes(part, 0, 65536)) << "the boot area is copied";
    const std::string magic(reinterpret_cast<const char*>(fixture::read_bytes(part, 65536 + 0x34, 9).data()), 9);
    const bool old = std::string(c.options).find("3.5") != std::string::npos;
    EXPECT_EQ(old ? std::string("ReIsErFs\0", 9) : std::string("ReIsEr2Fs"), magic);
    // The journal is empty: its header names no transaction.
    auto header = fixture::read_bytes(part, static_cast<uint64_t>(JOURNAL_HEADER) * B, 12);
    EXPECT_EQ(std::vector<uint8_t>(12, 0), header);

    PartitionInfo again = record_for(c.otherDisk ? &other : &disk, destination.startSector, destination.fsSectors, FS_REISERFS);
    again.autoDetect = 0;
    ASSERT_EQ(nullptr, FullCheckPartition(&again)) << "our own check passes too";
    EXPECT_EQ(source.fileCount, again.fileCount);
}

INSTANTIATE_TEST_SUITE_P(
    Places, ReiserRelocate,
    ::testing::Values(relocation_case{"CopyToAnotherDisk36", "", START, true, START, 80 * MIB, false, false, false},
                      relocation_case{"CopyToAnotherDisk35", "--format 3.5", START, true, 63, 70 * MIB, false, false, false},
                      // No data block would stay: the blocks are compacted onto the grid.
                      relocation_case{"MoveUpOntoTheGrid", "", START, false, START + 8 * 1000 + 3, 64 * MIB, false, false, false, 5},
                      relocation_case{"MoveDownOverlapping", "", START + 40 * MIB, false, START, 64 * MIB, false, false, false},
                      relocation_case{"ShrinkToTheSmallest", "", START, false, START, 64 * MIB, true, false, true}),
    [](const ::testing::TestParamInfo<relocation_case>& info) { return std::string(info.param.name); });

// A move on the same drive keeps the stretch both volumes cover where it is: its data
// blocks are not written, only the pointer nodes there are rewritten in place, and the
// other blocks move around it. A destination that starts off the source's block grid
// begins the few sectors into its partition that bring it onto the grid, unless the
// caller asks for the exact layout at its start, which compacts every block; one that
// would compact them over the blocks the old volume still reads is refused by the plan
// and the commit alike, before any write. A request for the least size keeps in place
// what lies inside the least volume. Every result passes reiserfsck with the same keys
// and file data, and a window writes at least the blocks it keeps fewer than the
// compaction to the same place and size.
struct window_case {
    const char* name;
    int32_t to;       // the partition's start, from the source's
    bool exact;       // the exact layout at that start
    bool minimumSize;
    int32_t begins;   // where the volume begins, from the source's start
    bool window;      // whether used blocks keep their place
    // A compaction whose places lie on blocks the old volume reads: refused.
    bool refused = false;
};

TEST_F(ReiserResize, WindowWritesLessThanCompaction)
{
    populated_volume("", true);
    const std::vector<std::string> heads = item_heads(tree_dump(volume));
    const std::vector<int> patterns = data_patterns(volume);
    ASSERT_EQ(203u, patterns.size());
    const auto files = file_data(volume);
    constexpr uint32_t E = JOURNAL_HEADER + 1;
    const int32_t from = START + 8 * MIB, length = 64 * MIB, down = -8 * MIB;
    // The data blocks' places before the move (sectors of the image).
    std::set<int64_t> dataPlaces;
    const auto bytes = fixture::read_bytes(volume, 0, static_cast<uint64_t>(length) * 512);
    for (size_t at = 0; at + B <= bytes.size(); at += B) {
        const uint8_t v = bytes[at];
        if (v != 0 && v != 0xFF && std::all_of(&bytes[at], &bytes[at] + B, [&](uint8_t b) { return b == v; }))
            dataPlaces.insert(from + static_cast<int64_t>(at / 512));
    }
    struct outcome {
        uint32_t blocks = 0;     // distinct blocks written
        uint32_t dataBlocks = 0; // of them, places of file data before the move
        uint32_t kept = 0;       // data blocks inside the stretch both volumes cover
        uint32_t blockCount = 0;
        uint32_t used = 0;       // blocks the new volume uses
    };
    auto move = [&](const window_case& c) {
        SCOPED_TRACE(c.name);
        outcome o;
        place_at(from, from + length);
        testdisk::image_disk disk(image);
        PartitionInfo source = record_for(&disk, from, length, FS_REISERFS);
        source.autoDetect = 0;
        EXPECT_EQ(nullptr, FullCheckPartition(&source));
        PartitionInfo destination = record_for(&disk, from + c.to, length);
        OperationParams p = params();
        p.exactLayout = c.exact;
        p.minimumSize = c.minimumSize;
        // What the plan accepts, the commit does, at the same place; what it refuses, the
        // commit refuses before any write.
        PartitionInfo plan = destination;
        ErrorRecord* planned = PlanLayoutFromInfo(&plan, &source, &p);
        disk.written.clear();
        if (c.refused) {
            EXPECT_NE(nullptr, planned);
            if (!planned)
                return o;
            EXPECT_STREQ("Resize impossible: the volume would be rewritten over blocks it still uses, which a stop "
                         "would leave unreadable", planned->text());
            EXPECT_EQ(planned, CopyPartition(&destination, &source, &p, nullptr));
            EXPECT_TRUE(disk.written.empty()) << "a refused move wrote";
            return o;
        }
        EXPECT_EQ(nullptr, planned) << planned->text();
        const size_t logStart = disk.log.size();
        ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
        EXPECT_EQ(nullptr, e) << e->text();
        EXPECT_EQ("", testdisk::read_after_write(disk, logStart, from + length));
        EXPECT_EQ(plan.startSector, destination.startSector);
        EXPECT_EQ(plan.fsSectors, destination.fsSectors);
        EXPECT_EQ(plan.freeBlocks, destination.freeBlocks);
        const int64_t begin = destination.startSector;
        EXPECT_EQ(from + c.begins, begin);
        o.blockCount = destination.blockCount;
        o.used = destination.blockCount - destination.freeBlocks;
        std::set<int64_t> blocks, dataHit;
        for (const int64_t s : disk.written) {
            blocks.insert((s - begin) / 8);
            const int64_t place = s - (s - from) % 8; // the source block the sector lies in
            if (s >= from && dataPlaces.count(place))
                dataHit.insert(place);
        }
        o.blocks = static_cast<uint32_t>(blocks.size());
        o.dataBlocks = static_cast<uint32_t>(dataHit.size());
        const int64_t lo = std::max<int64_t>(from, begin) + E * 8;
        const int64_t hi = std::min<int64_t>(from + length, begin + static_cast<int64_t>(o.blockCount) * 8);
        for (int64_t place : dataPlaces)
            o.kept += place >= lo && place < hi;
        const std::string part = extract_at(static_cast<uint32_t>(begin), destination.fsSectors);
        std::string out;
        EXPECT_TRUE(reiserfsck_clean(part, &out)) << out;
        EXPECT_EQ(heads, item_heads(tree_dump(part))) << "the same keys";
        EXPECT_TRUE(files == file_data(part)) << "every file with its data";
        if (!c.window) {
            EXPECT_EQ(patterns, data_patterns(part)) << "the data blocks, in order";
        }
        PartitionInfo again = record_for(&disk, static_cast<uint32_t>(begin), destination.fsSectors, FS_REISERFS);
        again.autoDetect = 0;
        EXPECT_EQ(nullptr, FullCheckPartition(&again)) << "our own check passes too";
        EXPECT_EQ(destination.freeBlocks, again.freeBlocks) << "the bitmaps count what is used";
        if (c.window) {
            EXPECT_EQ(0u, o.dataBlocks) << "no data block of the window is written";
        }
        return o;
    };
    // Each move that may keep blocks, with the compaction to the same place and size:
    // down by 8 MiB it puts the moved blocks on the old journal, which the old volume does
    // not read; at the least size where the volume lies, on its used blocks.
    const window_case compactDown{"CompactDown", down + 1, true, false, down + 1, false};
    const window_case compactLeast{"CompactLeast", -1, true, true, -1, false, true};
    const window_case cases[][2] = {
        {{"DownByWholeBlocks", down, false, false, down, true}, compactDown},
        {{"DownOffTheGrid", down + 1, false, false, down + 8, true}, compactDown},
        {{"LeastInPlace", 0, false, true, 0, true}, compactLeast},
        {{"LeastOffTheGrid", -1, false, true, 0, true}, compactLeast},
    };
    std::map<std::string, outcome> done;
    auto outcome_of = [&](const window_case& c) {
        if (!done.count(c.name))
            done[c.name] = move(c);
        return done[c.name];
    };
    for (const auto& pair : cases) {
        const outcome window = outcome_of(pair[0]), compacting = outcome_of(pair[1]);
        EXPECT_GT(window.kept, 0u) << pair[0].name;
        EXPECT_LE(window.blocks + window.kept, window.used) << pair[0].name << ": the blocks it keeps are not written";
        if (!pair[1].refused) {
            EXPECT_LE(window.blocks + window.kept, compacting.blocks)
                << pair[0].name << ": window " << window.blocks << ", compaction " << compacting.blocks;
        }
    }
}

// A move over the volume's own place by any whole number of sectors, either way, and one
// clear of it: by 7 sectors, by one block and by one and two cylinders of 255 heads
// (16065 and 32130 sectors, off the block grid), and by 70 MiB either way. Without the
// exact layout the volume begins on the old block grid, the few sectors into its
// partition that takes; in the exact layout (the engine's) it begins at the partition's
// start on a new grid and keeps its block count. Either way the plan and the commit
// agree, every block is read before its place is written, and the result passes
// reiserfsck --check (its bitmap names exactly the blocks in use) with the same items
// and every file's data; so do a few of the moves of a volume of two bitmap blocks and
// of a format-3.5 volume.
struct move_case {
    const char* name;
    int32_t by;   // sectors
    bool exact;   // the exact layout at the new start
    // A volume of 160 MiB, two bitmap blocks, with runs of data on both sides of the
    // second; else 64 MiB of the hand-made files.
    bool twoBitmaps = false;
    const char* options = ""; // mkreiserfs
};
void PrintTo(const move_case& c, std::ostream* os) { *os << c.name; }
class ReiserMove : public ReiserResize, public ::testing::WithParamInterface<move_case> {};

TEST_P(ReiserMove, KeepsBitmapBlockCountAndItems)
{
    const move_case& c = GetParam();
    if (c.twoBitmaps) {
        make_volume(volume, 160);
        build_runs(volume, {{10300, 20000}, {8 * B + 1, 36000}}, 8300);
        fixture::run("yes Yes | reiserfsck --rebuild-tree -q -y " + fixture::sh_quote(volume) + " >/dev/null 2>&1");
        std::string out;
        ASSERT_TRUE(reiserfsck_clean(volume, &out)) << out;
    } else {
        populated_volume(c.options, true);
    }
    const std::vector<std::string> heads = item_heads(tree_dump(volume));
    const auto files = file_data(volume);
    const uint32_t length = (c.twoBitmaps ? 160 : 64) * MIB, from = START + 72 * MIB;
    const uint32_t to = static_cast<uint32_t>(static_cast<int64_t>(from) + c.by);
    const uint32_t end = std::max(from, to) + length;
    place_at(from, end);
    testdisk::image_disk disk(image);
    PartitionInfo source = record_for(&disk, from, length, FS_REISERFS);
    source.autoDetect = 0;
    ASSERT_EQ(nullptr, FullCheckPartition(&source));
    OperationParams p = params();
    p.exactLayout = c.exact;
    PartitionInfo plan = record_for(&disk, to, length);
    ErrorRecord* planned = PlanLayoutFromInfo(&plan, &source, &p);
    ASSERT_EQ(nullptr, planned) << planned->text();
    PartitionInfo destination = record_for(&disk, to, length);
    const size_t logStart = disk.log.size();
    ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
    ASSERT_EQ(nullptr, e) << e->text();
    EXPECT_EQ("", testdisk::read_after_write(disk, logStart, end));
    EXPECT_EQ(plan.startSector, destination.startSector);
    EXPECT_EQ(plan.fsSectors, destination.fsSectors);
    EXPECT_EQ(plan.freeBlocks, destination.freeBlocks);
    const uint32_t lead = c.exact ? 0 : (from % 8 + 8 - to % 8) % 8;
    EXPECT_EQ(to + lead, destination.startSector) << "where the volume begins";
    if (c.exact || lead == 0) {
        EXPECT_EQ(source.blockCount, destination.blockCount) << "the block count is kept";
    }

    const std::string part = extract_at(destination.startSector, destination.fsSectors);
    std::string out;
    EXPECT_TRUE(reiserfsck_clean(part, &out)) << out;
    EXPECT_EQ(destination.blockCount, debug_number(part, "Count of blocks on the device:"));
    EXPECT_EQ(heads, item_heads(tree_dump(part))) << "the same keys";
    EXPECT_TRUE(files == file_data(part)) << "every file with its data";
    PartitionInfo again = record_for(&disk, destination.startSector, destination.fsSectors, FS_REISERFS);
    again.autoDetect = 0;
    ASSERT_EQ(nullptr, FullCheckPartition(&again)) << "our own check passes too";
    EXPECT_EQ(destination.freeBlocks, again.freeBlocks) << "the bitmaps count what is used";
}

constexpr int32_t CYLINDER = 255 * 63;
INSTANTIATE_TEST_SUITE_P(
    Moves, ReiserMove,
    ::testing::Values(move_case{"Right7", 7, false}, move_case{"Left7", -7, false},
                      move_case{"RightOneCylinder", CYLINDER, false}, move_case{"LeftOneCylinder", -CYLINDER, false},
                      move_case{"RightTwoCylinders", 2 * CYLINDER, false},
                      move_case{"LeftTwoCylinders", -2 * CYLINDER, false},
                      move_case{"RightApart", 70 * MIB, false}, move_case{"LeftApart", -70 * static_cast<int32_t>(MIB), false},
                      move_case{"RightOneBlock", 8, false}, move_case{"LeftOneBlock", -8, false},
                      move_case{"ExactRight7", 7, true}, move_case{"ExactLeft7", -7, true},
                      move_case{"ExactRightOneCylinder", CYLINDER, true},
                      move_case{"ExactLeftOneCylinder", -CYLINDER, true},
                      move_case{"ExactRightTwoCylinders", 2 * CYLINDER, true},
                      move_case{"ExactLeftTwoCylinders", -2 * CYLINDER, true},
                      move_case{"ExactRightApart", 70 * MIB + 3, true},
                      move_case{"ExactLeftApart", -70 * static_cast<int32_t>(MIB) - 3, true},
                      move_case{"TwoBitmapsRight7", 7, false, true}, move_case{"TwoBitmapsExactRight7", 7, true, true},
                      move_case{"TwoBitmapsExactLeft7", -7, true, true},
                      move_case{"TwoBitmapsExactRightOneCylinder", CYLINDER, true, true},
                      move_case{"TwoBitmapsExactLeftTwoCylinders", -2 * CYLINDER, true, true},
                      move_case{"Format35ExactRightOneCylinder", CYLINDER, true, false, "--format 3.5"},
                      move_case{"Format35Right7", 7, false, false, "--format 3.5"}),
    [](const ::testing::TestParamInfo<move_case>& info) { return std::string(info.param.name); });

// Moves that would rewrite the volume over blocks it still uses, where no order of the
// writes keeps the old volume whole at a stop: the plan refuses each and so does the
// commit, before any write, with the same error. In the exact layout at a start off the
// source's block grid no block keeps its place, and every used block would be compacted
// over those the old volume reads: up (across a bitmap position, where blocks move both
// ways) and down over the volume's own place. A move up by whole blocks keeps the blocks
// of the stretch both places share where they are, but the nodes there that hold block
// pointers move and their old places stay taken until the new superblock lands, so each
// needs a free block elsewhere; a volume filled to a few free blocks has fewer than it
// has such nodes, and its blocks would be compacted onto the data the old volume reads.
// The record alone cannot tell that: the plan reads the tree on the drive as the commit
// does.
struct over_own_case {
    const char* name;
    bool nearlyFull;  // else 160 MiB with two long runs of data across a bitmap position
    int32_t by;       // the move, in sectors
};

TEST_F(ReiserResize, MoveOverItsOwnBlocksIsRefusedBeforeAnyWrite)
{
    constexpr uint32_t K = 8 * B;
    const over_own_case cases[] = {
        {"ExactUpAcrossABitmap", false, 8 * 3000 + 3},
        {"ExactDownOverItself", false, -static_cast<int32_t>(16 * MIB + 3)},
        {"NearlyFullUpByWholeBlocks", true, static_cast<int32_t>(MIB)},
    };
    for (const over_own_case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t mib = c.nearlyFull ? 64 : 160, length = mib * MIB, from = START + 16 * MIB;
        make_volume(volume, mib);
        if (c.nearlyFull) {
            // Data from the first block after the metadata to just below the end, with the
            // leaves that point at them at the top: a handful of blocks stay free.
            const uint32_t top = mib * 256 - 16;
            build_runs(volume, {{JOURNAL_HEADER + 1, top}}, top);
        } else {
            build_runs(volume, {{10300, K}, {K + 1, 36000}}, 8300);
        }
        fixture::run("yes Yes | reiserfsck --rebuild-tree -q -y " + fixture::sh_quote(volume) + " >/dev/null 2>&1");
        std::string out;
        ASSERT_TRUE(reiserfsck_clean(volume, &out)) << out;
        if (c.nearlyFull) {
            const uint32_t free = debug_number(
                volume, "Free blocks \\(count of blocks - used \\[journal, bitmaps, data, reserved\\] blocks\\):");
            std::cout << "[ nearly full ] " << free << " free blocks\n";
            ASSERT_LT(free, 16u);
        }
        const uint32_t to = static_cast<uint32_t>(static_cast<int64_t>(from) + c.by);
        place_at(from, std::max(from, to) + length);
        testdisk::image_disk disk(image);
        PartitionInfo source = record_for(&disk, from, length, FS_REISERFS);
        source.autoDetect = 0;
        ASSERT_EQ(nullptr, FullCheckPartition(&source));
        OperationParams p = params();
        p.exactLayout = 1;
        PartitionInfo plan = record_for(&disk, to, length);
        ErrorRecord* planned = PlanLayoutFromInfo(&plan, &source, &p);
        PartitionInfo destination = record_for(&disk, to, length);
        const size_t before = disk.writes();
        uint8_t touched = 9;
        ErrorRecord* committed = CopyPartition(&destination, &source, &p, &touched);
        ASSERT_NE(nullptr, committed) << "the commit moved the volume";
        EXPECT_EQ(ErrResizeImpossible, committed->code);
        EXPECT_STREQ("Resize impossible: the volume would be rewritten over blocks it still uses, which a stop would "
                     "leave unreadable", committed->text());
        EXPECT_EQ(0, touched);
        EXPECT_EQ(before, disk.writes()) << "nothing is written";
        EXPECT_TRUE(reiserfsck_clean(extract_at(from, length), &out)) << out;
        ASSERT_NE(nullptr, planned) << "the plan accepted what the commit refuses";
        EXPECT_EQ(committed, planned) << planned->text();
    }
}

// A relocation keeps the disk busy as a plain copy does: before it writes a batch it
// tells the drive which blocks it reads next, so that the drive reads them while it
// writes; where the two places do not meet it reads the blocks in disk order; and it
// empties the new journal in writes of 4 MiB. Every block is read before its place is
// written, and the data blocks keep their order and contents.
struct read_ahead_case {
    const char* name;
    int32_t to;     // the destination's start on the same disk, from the source's
    bool apart;     // the two places do not meet
};
void PrintTo(const read_ahead_case& c, std::ostream* os) { *os << c.name; }
class ReiserReadAhead : public ReiserResize, public ::testing::WithParamInterface<read_ahead_case> {};

TEST_P(ReiserReadAhead, NextBatchIsAskedForBeforeEachWrite)
{
    const read_ahead_case& c = GetParam();
    // About five batches of data blocks, in two runs with a gap between them.
    make_volume(volume, 64);
    const uint32_t stamped = build_runs(volume, {{9000, 11000}, {11500, 14500}}, 8300);
    fixture::run("yes Yes | reiserfsck --rebuild-tree -q -y " + fixture::sh_quote(volume) + " >/dev/null 2>&1");
    std::string out;
    ASSERT_TRUE(reiserfsck_clean(volume, &out)) << out;

    const uint32_t length = 64 * MIB, from = START + 16 * MIB;
    const uint32_t to = static_cast<uint32_t>(static_cast<int64_t>(from) + c.to);
    fixture::make_image(image, from + 160 * MIB);
    ASSERT_TRUE(fixture::run("dd if=" + fixture::sh_quote(volume) + " of=" + fixture::sh_quote(image) + " bs=512 seek=" +
                             std::to_string(from) + " conv=notrunc,sparse status=none").ok());
    testdisk::image_disk disk(image);
    PartitionInfo source = record_for(&disk, from, length, FS_REISERFS);
    source.autoDetect = 0;
    ASSERT_EQ(nullptr, FullCheckPartition(&source));
    PartitionInfo destination = record_for(&disk, to, length);
    OperationParams p = params();
    p.exactLayout = 1; // every block moves: no stretch keeps its place
    const size_t logStart = disk.log.size();
    ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
    ASSERT_EQ(nullptr, e) << e->text();
    EXPECT_EQ("", testdisk::read_after_write(disk, logStart, from + 160 * MIB));
    ASSERT_FALSE(disk.readAheads.empty()) << "the drive is told what is read next";

    // The reads of the batches: from the first hint to the last write, which ends the
    // relocation. Each was asked for before the write before it (the previous batch's).
    size_t end = disk.log.size();
    while (end > 0 && disk.log[end - 1].op != DISK_OP_WRITE)
        --end;
    size_t lastWrite = SIZE_MAX, batchReads = 0;
    int64_t previous = -1;
    bool ascending = true;
    for (size_t i = disk.readAheads.front().before; i < end; ++i) {
        const auto& t = disk.log[i];
        if (t.op == DISK_OP_WRITE)
            lastWrite = i;
        if (t.op != DISK_OP_READ)
            continue;
        ++batchReads;
        const size_t by = lastWrite == SIZE_MAX ? i : lastWrite;
        const bool hinted = std::any_of(disk.readAheads.begin(), disk.readAheads.end(), [&](const auto& h) {
            return h.before <= by && h.lba <= t.lba && t.lba + t.count <= h.lba + h.count;
        });
        EXPECT_TRUE(hinted) << "read of " << t.count << " sectors at " << t.lba;
        ascending = ascending && static_cast<int64_t>(t.lba) > previous;
        previous = t.lba;
    }
    EXPECT_GT(batchReads, 4u);
    if (c.apart) {
        EXPECT_TRUE(ascending) << "in disk order";
    }

    // The journal and its header (blocks 18 .. 8210), emptied in pieces of 1024 blocks.
    uint32_t journalWrites = 0;
    const uint64_t journal = destination.startSector + 18ull * 8, journalEnd = destination.startSector + 8211ull * 8;
    for (size_t i = logStart; i < disk.log.size(); ++i) {
        const auto& t = disk.log[i];
        journalWrites += t.op == DISK_OP_WRITE && t.lba < journalEnd && t.lba + t.count > journal;
    }
    EXPECT_LE(journalWrites, 9u);

    const std::string part = extract_at(destination.startSector, destination.fsSectors);
    EXPECT_TRUE(reiserfsck_clean(part, &out)) << out;
    const std::vector<uint32_t> found = stamps_in_order(part);
    ASSERT_EQ(stamped, found.size()) << "every data block";
    for (uint32_t i = 0; i < stamped; ++i)
        ASSERT_EQ(i, found[i]) << "the data blocks in order, and each with its own contents";
}

INSTANTIATE_TEST_SUITE_P(
    Places, ReiserReadAhead,
    ::testing::Values(read_ahead_case{"MoveApart", 72 * MIB, true}),
    [](const ::testing::TestParamInfo<read_ahead_case>& info) { return std::string(info.param.name); });

using testdisk::sector_size_case;
class ReiserSectorSizes : public ReiserResize, public ::testing::WithParamInterface<sector_size_case> {};

TEST_P(ReiserSectorSizes, CopyKeepsTreeDataAndBootArea)
{
    const sector_size_case& c = GetParam();
    populated_volume("", true);
    const std::vector<std::string> heads = item_heads(tree_dump(volume));
    const std::vector<int> patterns = data_patterns(volume);
    std::vector<uint8_t> boot(65536);
    for (size_t i = 0; i < boot.size(); ++i)
        boot[i] = static_cast<uint8_t>(i * 11 + 3);
    fixture::write_bytes(volume, 0, boot);

    // The source fills its own disk; the copy lies 1 MiB into the other.
    const uint64_t length = 64ull << 20, offset = 1ull << 20;
    fixture::make_image(image, (offset + length + (16ull << 20)) / 512);
    testdisk::image_disk from(volume, c.from), to(image, c.to);
    PartitionInfo source = record_for(&from, 0, static_cast<uint32_t>(length / c.from), FS_REISERFS);
    source.autoDetect = 0;
    ASSERT_EQ(nullptr, FullCheckPartition(&source));
    PartitionInfo destination = record_for(&to, static_cast<uint32_t>(offset / c.to), static_cast<uint32_t>((length + (8ull << 20)) / c.to));
    destination.sectorSize = c.to;
    OperationParams p = params();
    ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
    ASSERT_EQ(nullptr, e) << e->text();
    EXPECT_EQ(source.blockCount - source.freeBlocks - ((source.blockCount - 1) / (8 * B) + 1),
              destination.blockCount - destination.freeBlocks - ((destination.blockCount - 1) / (8 * B) + 1))
        << "the same used blocks";

    const std::string part = dir.file("part.img");
    std::remove(part.c_str());
    ASSERT_TRUE(fixture::run("dd if=" + fixture::sh_quote(image) + " of=" + fixture::sh_quote(part) + " bs=" + std::to_string(c.to) +
                             " skip=" + std::to_string(offset / c.to) + " count=" + std::to_string(destination.fsSectors) +
                             " conv=sparse status=none").ok());
    std::string out;
    EXPECT_TRUE(reiserfsck_clean(part, &out)) << out;
    EXPECT_EQ(heads, item_heads(tree_dump(part))) << "the same keys";
    EXPECT_EQ(patterns, data_patterns(part)) << "the data blocks, in order";
    EXPECT_TRUE(boot == fixture::read_bytes(part, 0, 65536)) << "the boot area is copied whole";
}

INSTANTIATE_TEST_SUITE_P(Disks, ReiserSectorSizes, ::testing::ValuesIn(testdisk::sector_size_cases),
                         testdisk::sector_size_name);

// The least size the plan gives a volume holding files comes within a cylinder of 255
// heads of the least that resize_reiserfs accepts for the same volume (found by halving,
// each try on a fresh copy, and judged by reiserfsck), and is no less than it.
TEST_F(ReiserResize, LeastSizeIsNearResizeReiserfs)
{
    REQUIRE_TOOL("resize_reiserfs");
    populated_volume("", true);
    place(64 * MIB);
    testdisk::image_disk disk(image);
    PartitionInfo source = checked(disk, 64 * MIB);
    PartitionInfo plan = record_for(&disk, START, 64 * MIB);
    OperationParams p = params();
    p.minimumSize = 1;
    ErrorRecord* e = PlanLayoutFromInfo(&plan, &source, &p);
    ASSERT_EQ(nullptr, e) << e->text();
    const uint32_t ours = plan.blockCount;

    const std::string trial = dir.file("trial.img");
    auto accepts = [&](uint32_t blocks) {
        std::remove(trial.c_str());
        if (!fixture::run("cp --sparse=always " + fixture::sh_quote(volume) + " " + fixture::sh_quote(trial)).ok())
            return false;
        const auto r = fixture::run("echo y | resize_reiserfs -f -s " + std::to_string(blocks * 4) + "K " +
                                    fixture::sh_quote(trial) + " >/dev/null 2>&1");
        return r.ok() && debug_number(trial, "Count of blocks on the device:") == blocks && reiserfsck_clean(trial);
    };
    uint32_t refused = 8212, accepted = 16000; // below the metadata; most of the volume
    ASSERT_TRUE(accepts(accepted));
    while (accepted - refused > 1) {
        const uint32_t mid = refused + (accepted - refused) / 2;
        (accepts(mid) ? accepted : refused) = mid;
    }
    std::cout << "[ least size ] ours " << ours << " blocks, resize_reiserfs " << accepted << " blocks\n";
    EXPECT_GE(ours, accepted);
    EXPECT_LE(static_cast<uint64_t>(ours - accepted) * 8, 255u * 63u);
}

TEST_F(ReiserResize, PlansNoMoreBlocksThanTheBitmapCountHolds)
{
    // The superblock counts bitmap blocks in 16 bits. On a disk of 4096-byte sectors a
    // partition can hold more blocks than 65535 bitmap blocks cover: a format or a grow
    // there takes no more, or its bitmap count would wrap and nothing could read it.
    constexpr uint64_t K = 8 * B, most = 65535 * K;
    make_volume(volume, 64);
    testdisk::image_disk disk(volume, 4096);
    PartitionInfo source = record_for(&disk, 0, 64 * MIB / 8, FS_REISERFS);
    source.autoDetect = 0;
    ASSERT_EQ(nullptr, FullCheckPartition(&source));
    const std::string second = dir.file("second.img");
    fixture::make_image(second, 8);
    testdisk::image_disk other(second, 4096);
    struct plan {
        const char* what;
        simpledisk* drive;
        bool fromSource;
    } plans[] = {{"a format", &disk, false}, {"a grow in place", &disk, true}, {"a copy to another disk", &other, true}};
    for (const plan& c : plans) {
        PartitionInfo destination = record_for(c.drive, 0, 0xFFFFFFF8u);
        destination.sectorSize = 4096;
        OperationParams p = params();
        ErrorRecord* e = c.fromSource ? PlanLayoutFromInfo(&destination, &source, &p) : PlanLayout(&destination, &p);
        ASSERT_EQ(nullptr, e) << c.what << ": " << e->text();
        EXPECT_LE(destination.blockCount, most) << c.what;
        EXPECT_LT(most - destination.blockCount, K) << c.what << ": the blocks that 65535 bitmap blocks cover";
        EXPECT_EQ(uint64_t(destination.blockCount), uint64_t(destination.fsSectors)) << c.what;
    }
}

struct format_case {
    const char* name;
    uint32_t sectors;
    const char* label;
};

void PrintTo(const format_case& c, std::ostream* os) { *os << c.name; }
class ReiserFormat : public ReiserResize, public ::testing::WithParamInterface<format_case> {};

TEST_P(ReiserFormat, IsAcceptedByTheTools)
{
    const format_case& c = GetParam();
    fixture::make_image(image, START + c.sectors);
    testdisk::image_disk disk(image);
    PartitionInfo destination = record_for(&disk, START, c.sectors);
    OperationParams p = params();
    if (c.label) {
        p.setLabel = 1;
        std::strcpy(p.label, c.label);
    }
    ErrorRecord* e = FormatPartition(&destination, &p);
    ASSERT_EQ(nullptr, e) << e->text();
    const uint32_t blocks = c.sectors / 8 & ~7u;
    EXPECT_EQ(blocks, destination.blockCount);
    EXPECT_EQ(FS_REISERFS, destination.fsKind);

    const std::string part = extract(c.sectors);
    std::string out;
    EXPECT_TRUE(reiserfsck_clean(part, &out)) << out;
    for (const char* remark : {"warning", "Warning", "WARNING", "wrong", "fixable", "orrupted"})
        EXPECT_EQ(std::string::npos, out.find(remark)) << remark << " in:\n" << out;
    auto dump = fixture::run("debugreiserfs " + fixture::sh_quote(part) + " 2>&1").out;
    EXPECT_NE(std::string::npos, dump.find("format 3.6 with standard journal")) << dump;
    EXPECT_NE(std::string::npos, dump.find("Filesystem is clean")) << dump;
    EXPECT_EQ(blocks, debug_number(part, "Count of blocks on the device:"));
    EXPECT_EQ(destination.freeBlocks, debug_number(part, "Free blocks \\(count of blocks - used \\[journal, bitmaps, data, reserved\\] blocks\\):"));
    EXPECT_EQ(8212u, blocks - destination.freeBlocks - (blocks - 1) / (8 * B)) << "the metadata and the root";
    REQUIRE_TOOL("blkid");
    auto ids = fattools::run_blkid(part);
    EXPECT_EQ("reiserfs", ids["TYPE"]);
    EXPECT_EQ(c.label ? c.label : "", ids["LABEL"]);

    // Our own check opens it as a fresh volume with its root directory.
    PartitionInfo again = record_for(&disk, START, c.sectors, FS_REISERFS);
    ASSERT_EQ(nullptr, FullCheckPartition(&again));
    EXPECT_EQ(1u, again.directoryCount);
    EXPECT_EQ(destination.freeBlocks, again.freeBlocks);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReiserFormat,
                         ::testing::Values(format_case{"Small40MiB", 40 * MIB, nullptr},
                                           format_case{"ThreeBitmaps300MB", 300 * 2000 + 5, "DATA"},
                                           format_case{"SecondBitmapIsNearTheEnd", 32776 * 8, nullptr}),
                         [](const ::testing::TestParamInfo<format_case>& info) { return std::string(info.param.name); });

TEST_F(ReiserResize, FormatTooSmallIsRefusedWithoutWriting)
{
    fixture::make_image(image, START + 40 * MIB);
    testdisk::image_disk disk(image);
    // Fewer than 8 blocks; and room for the metadata and the root but not the bitmaps.
    for (uint32_t sectors : {7u * 8, 8211u * 8, 8212u * 8 - 1}) {
        PartitionInfo destination = record_for(&disk, START, sectors);
        OperationParams p = params();
        ErrorRecord* e = FormatPartition(&destination, &p);
        ASSERT_NE(nullptr, e) << sectors;
        EXPECT_EQ(ErrFormatImpossible, e->code) << sectors;
    }
    EXPECT_EQ(0u, disk.writes());
}

} // namespace
