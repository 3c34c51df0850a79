// The quick and full check of ext2 on a table of corruptions made with debugfs -w and
// byte patches: each yields exactly its error, or passes with the finding's flag. A
// second table puts faults into the inode tables of groups that hold no used inode,
// read through a disk that knows the holes of the sparse image and through one that
// reads every sector: both give the same verdict and the same figures.
#include <ostream>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "ext2_fixture.h"

using namespace ext2test;
using resizer::Ext2fsProcessor;

namespace {

// "File ACL: N" of debugfs stat.
uint32_t ea_block_of(const std::string& image, const std::string& path)
{
    std::string out = debugfs_r(image, "stat " + path);
    size_t at = out.find("File ACL: ");
    return at == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(out.substr(at + 10)));
}

struct corruption {
    const char* name;
    // Edits the clean image; gets the clean volume's processor after a quick check.
    std::function<void(const std::string& image, Ext2fsProcessor& clean)> apply;
    const char* expected;
    uint32_t flags = 0;
    bool quick = false;
};
// Names the case in test output (instead of its bytes).
void PrintTo(const corruption& c, std::ostream* os) { *os << c.name; }

void debugfs(const std::string& image, const std::string& commands) { debugfs_w(image, commands); }

const corruption corruptions[] = {
    {"clean", [](auto&, auto&) {}, "(no error)"},
    {"link_count_above_references",
     [](auto& img, auto&) { debugfs(img, "sif /a links_count 3"); }, "Inconsistent link count"},
    {"link_count_below_references",
     [](auto& img, auto&) { debugfs(img, "sif /a links_count 1"); }, "Inconsistent link count"},
    {"used_block_marked_free",
     [](auto& img, auto&) { debugfs(img, "freeb " + std::to_string(first_block(img, "/indirect"))); },
     "Block bitmap corrupted"},
    {"unowned_block_marked_used",
     [](auto& img, auto& fs) { debugfs(img, "setb " + std::to_string(fs.blockCount - 10)); }, "(no error)",
     Ext2fsProcessor::FlagUnownedUsedBlocks},
    {"two_files_share_a_block",
     [](auto& img, auto&) { debugfs(img, "sif /a block[0] " + std::to_string(first_block(img, "/indirect"))); },
     "Invalid block list"},
    {"directory_with_a_hole", [](auto& img, auto&) { debugfs(img, "sif /big block[1] 0"); }, "Directory corrupted"},
    {"directory_size_beyond_its_blocks",
     [](auto& img, auto&) { debugfs(img, "sif /big size 4096"); }, "Invalid file size"},
    {"free_inode_with_links",
     [](auto& img, auto&) { debugfs(img, "freei /sparse\nunlink /sparse"); }, "I-node bitmap corrupted"},
    {"free_inode_with_deletion_time",
     [](auto& img, auto&) {
         debugfs(img, "freei /sparse\nsif /sparse links_count 0\nsif /sparse dtime 1\nunlink /sparse");
     },
     "(no error)"},
    {"used_entry_naming_a_free_inode",
     [](auto& img, auto&) { debugfs(img, "freei /sparse"); }, "Directory corrupted"},
    {"entry_name_with_a_slash",
     [](auto& img, auto&) {
         // Third entry of /big's first block, after "." (12 bytes) and ".." (12 bytes).
         fixture::write_bytes(img, first_block(img, "/big") * 1024ull + 24 + 8, {'/'});
     },
     "Directory corrupted"},
    {"entry_length_not_a_multiple_of_4",
     [](auto& img, auto&) { fixture::write_bytes(img, first_block(img, "/big") * 1024ull + 4, {13, 0}); },
     "Directory corrupted"},
    {"two_groups_share_a_block_bitmap",
     [](auto& img, auto& fs) { debugfs(img, "set_bg 1 block_bitmap " + std::to_string(fs.descriptors[0].blockBitmap)); },
     "Group descriptor corrupted", 0, true},
    {"inode_table_ending_at_the_group_end",
     [](auto& img, auto& fs) {
         debugfs(img, "set_bg 1 inode_table " + std::to_string(fs.GroupEnd(1) - fs.tableBlocks));
     },
     "(no error)", 0, true},
    {"bit_past_the_volume_end_clear",
     [](auto& img, auto& fs) {
         // The last group is short: the last byte of its bitmap stands for no block.
         fixture::write_bytes(img, fs.descriptors[fs.groupCount - 1].blockBitmap * 1024ull + 1023, {0});
     },
     "Block bitmap corrupted"},
    {"inode_table_past_the_group_end",
     [](auto& img, auto& fs) {
         debugfs(img, "set_bg 1 inode_table " + std::to_string(fs.GroupEnd(1) - fs.tableBlocks + 1));
     },
     "Group descriptor corrupted", 0, true},
    {"attribute_block", [](auto& img, auto&) { debugfs(img, "ea_set /a user.test hello"); }, "(no error)"},
    {"two_files_share_an_attribute_block",
     [](auto& img, auto&) {
         debugfs(img, "ea_set /a user.test hello");
         uint32_t ea = ea_block_of(img, "/a");
         // /indirect: 69 data blocks and one indirect block, now one attribute block more.
         debugfs(img, "sif /indirect file_acl " + std::to_string(ea) + "\nsif /indirect blocks 142");
     },
     "(no error)"},
    {"attribute_block_without_magic",
     [](auto& img, auto&) {
         debugfs(img, "ea_set /a user.test hello");
         fixture::write_bytes(img, ea_block_of(img, "/a") * 1024ull, {0, 0, 0, 0});
     },
     "Attribute list corrupted"},
    {"fast_symlink_with_an_attribute_block",
     [](auto& img, auto&) { debugfs(img, "ea_set /fast security.selinux label"); }, "(no error)"},
    {"inline_symlink_of_60_bytes", [](auto& img, auto&) { debugfs(img, "sif /fast size 60"); }, "(no error)",
     Ext2fsProcessor::FlagBadSymlink},
    {"empty_symlink", [](auto& img, auto&) { debugfs(img, "sif /slow size 0"); }, "(no error)",
     Ext2fsProcessor::FlagBadSymlink},
    {"deleted_inode_still_linked",
     [](auto& img, auto&) { debugfs(img, "sif /a dtime 5"); }, "I-node corrupted"},
    {"bad_file_type", [](auto& img, auto&) { debugfs(img, "sif /a mode 0x7000"); }, "I-node corrupted"},
    {"wrong_allocated_units", [](auto& img, auto&) { debugfs(img, "sif /indirect blocks 100"); },
     "Invalid block list"},
};

// The volume both tables edit: ext2 of 1 KiB blocks in three groups, made from the
// tree, and its processor after a full check.
bound checked_clean_volume(fixture::temp_dir& dir, const std::string& image)
{
    make_tree(dir.file("tree"));
    make_volume(image, "-t ext2 -b 1024 -I 128 -O ^resize_inode,^dir_index", 20 * 1024, dir.file("tree"));
    auto clean = bind_volume(image, FS_EXT2);
    clean.fs->Open();
    clean.fs->Check(false, false, nullptr);
    return clean;
}

class Ext2Corruptions : public ::testing::TestWithParam<corruption> {};

TEST_P(Ext2Corruptions, YieldsItsCode)
{
    REQUIRE_TOOL("mke2fs");
    REQUIRE_TOOL("debugfs");
    fixture::temp_dir dir;
    std::string image = dir.file("fs.img");
    auto clean = checked_clean_volume(dir, image);
    const uint32_t cleanFree = clean.fs->freeBlocks;
    const uint32_t cleanUsed = clean.fs->usedDataBlocks;
    GetParam().apply(image, *clean.fs);

    auto b = bind_volume(image, FS_EXT2);
    b.fs->Open();
    std::string text = error_text([&] { b.fs->Check(GetParam().quick, false, nullptr); });
    EXPECT_EQ(GetParam().expected, text);
    EXPECT_EQ(GetParam().flags, b.fs->flags);
    EXPECT_EQ(0u, b.disk->writes()) << "the check never writes";
    if (text != "(no error)" || GetParam().quick)
        return;
    std::string name = GetParam().name;
    if (name == "unowned_block_marked_used") {
        EXPECT_EQ(cleanFree, b.fs->freeBlocks) << "an unowned block counts as free";
    } else if (name == "attribute_block" || name == "fast_symlink_with_an_attribute_block") {
        EXPECT_EQ(cleanUsed + 1, b.fs->usedDataBlocks) << "the attribute block is owned";
        EXPECT_EQ(cleanFree - 1, b.fs->freeBlocks);
    } else if (name == "two_files_share_an_attribute_block") {
        EXPECT_EQ(cleanUsed + 1, b.fs->usedDataBlocks) << "a shared attribute block counts once";
    }
}

INSTANTIATE_TEST_SUITE_P(Debugfs, Ext2Corruptions, ::testing::ValuesIn(corruptions),
                         [](const auto& info) { return std::string(info.param.name); });

// A free inode of a group that holds none in use, named by its number in the commands.
struct empty_group_fault {
    const char* name;
    const char* commands; // debugfs -w lines; <N> stands for the inode
    const char* expected;
};

const empty_group_fault empty_group_faults[] = {
    {"clean", "", "(no error)"},
    {"free_inode_with_links", "sif <N> links_count 1\nsif <N> mode 0100644", "I-node bitmap corrupted"},
    {"zero_inode_marked_used", "seti <N>", "I-node bitmap corrupted"},
    {"free_inode_with_a_mode", "sif <N> mode 0100644", "I-node corrupted"},
    {"free_inode_with_too_many_links", "sif <N> links_count 40000", "I-node corrupted"},
    {"free_inode_with_deletion_time", "sif <N> mode 0100644\nsif <N> dtime 5", "(no error)"},
};

struct empty_group_case {
    empty_group_fault fault;
    bool holesKnown; // the engine's image disk, which answers where the holes are
};

void PrintTo(const empty_group_case& c, std::ostream* os)
{
    *os << c.fault.name << (c.holesKnown ? " (holes known)" : " (read through)");
}

std::vector<empty_group_case> empty_group_cases()
{
    std::vector<empty_group_case> cases;
    for (const auto& f : empty_group_faults)
        for (bool holes : {true, false})
            cases.push_back({f, holes});
    return cases;
}

class Ext2EmptyGroups : public ::testing::TestWithParam<empty_group_case> {};

TEST_P(Ext2EmptyGroups, SameVerdictWhereverTheTablesAreHoles)
{
    REQUIRE_TOOL("mke2fs");
    REQUIRE_TOOL("debugfs");
    REQUIRE_TOOL("fallocate");
    fixture::temp_dir dir;
    std::string image = dir.file("fs.img");
    auto clean = checked_clean_volume(dir, image);
    const uint32_t last = clean.fs->groupCount - 1;
    ASSERT_GE(last, 1u);
    ASSERT_EQ(0u, clean.fs->inodeUse.CountSet(last * clean.fs->inodesPerGroup, clean.fs->inodeCount))
        << "the last group holds no used inode";
    const uint32_t inode = last * clean.fs->inodesPerGroup + 6;
    std::string commands = GetParam().fault.commands;
    for (size_t at; (at = commands.find("<N>")) != std::string::npos;)
        commands.replace(at, 3, "<" + std::to_string(inode) + ">");
    if (!commands.empty())
        debugfs(image, commands);
    // Every page of zeros becomes a hole, the tables of the empty groups among them.
    ASSERT_TRUE(fixture::run("fallocate -d " + fixture::sh_quote(image)).ok());
    const uint32_t table = clean.fs->descriptors[last].inodeTable;
    ::image_disk engineDisk;
    ASSERT_TRUE(engineDisk.open(image, false));
    uint64_t end = 0;
    ASSERT_TRUE(engineDisk.zero_run((table + clean.fs->tableBlocks - 1) * 2, end))
        << "the end of the last group's table is a hole";

    std::unique_ptr<resizer::Ext2fsProcessor> fs = std::make_unique<resizer::Ext2fsProcessor>();
    auto readThrough = bind_volume(image, FS_EXT2);
    if (GetParam().holesKnown)
        fs->Init(&engineDisk, 512, 0, static_cast<uint32_t>(file_sectors(image)), nullptr, nullptr, nullptr);
    resizer::Ext2fsProcessor& checked = GetParam().holesKnown ? *fs : *readThrough.fs;
    checked.Open();
    EXPECT_EQ(GetParam().fault.expected, error_text([&] { checked.Check(false, false, nullptr); }));
    if (std::string(GetParam().fault.expected) != "(no error)")
        return;
    EXPECT_EQ(clean.fs->freeBlocks, checked.freeBlocks);
    EXPECT_EQ(clean.fs->usedDataBlocks, checked.usedDataBlocks);
    EXPECT_EQ(clean.fs->freeInodes, checked.freeInodes);
    EXPECT_EQ(clean.fs->minimumBlocks, checked.minimumBlocks);
}

INSTANTIATE_TEST_SUITE_P(Tables, Ext2EmptyGroups, ::testing::ValuesIn(empty_group_cases()),
                         [](const auto& info) {
                             return std::string(info.param.fault.name) +
                                    (info.param.holesKnown ? "_holes_known" : "_read_through");
                         });

// The bitmaps and inode tables a full check reads, asked for ahead of their reads: on a
// cold disk they then stream in instead of waiting one small read at a time. A prior
// check's record leaves out the tables without used inodes, and their hints too.
struct read_ahead_case {
    const char* name;
    bool prior;
};

const read_ahead_case read_ahead_cases[] = {{"full", false}, {"with_prior_record", true}};

class Ext2CheckReadAhead : public ::testing::TestWithParam<read_ahead_case> {};

TEST_P(Ext2CheckReadAhead, EveryBitmapAndTableReadWasAskedForFirst)
{
    REQUIRE_TOOL("mke2fs");
    REQUIRE_TOOL("debugfs");
    fixture::temp_dir dir;
    std::string image = dir.file("fs.img");
    auto clean = checked_clean_volume(dir, image);
    PartitionInfo info;
    clean.fs->GetInfo(info);
    info.checked = 1;

    auto b = bind_volume(image, FS_EXT2);
    b.fs->Open();
    const size_t from = b.disk->log.size();
    b.fs->Check(false, false, GetParam().prior ? &info : nullptr);
    const resizer::Ext2fsProcessor& fs = *b.fs;
    const uint32_t spb = fs.sectorsPerBlock;
    // What each metadata block is: 1 a bitmap, 2 a table block with used inodes, 3 one
    // without.
    std::vector<uint8_t> kind(fs.blockCount, 0);
    for (uint32_t g = 0; g < fs.groupCount; ++g) {
        kind[fs.descriptors[g].blockBitmap] = kind[fs.descriptors[g].inodeBitmap] = 1;
        for (uint32_t k = 0; k < fs.tableBlocks; ++k) {
            const uint32_t first = (g * fs.tableBlocks + k) * fs.inodesPerBlock;
            kind[fs.descriptors[g].inodeTable + k] =
                fs.inodeUse.CountSet(first, first + fs.inodesPerBlock) != 0 ? 2 : 3;
        }
    }
    const auto hinted = [&](uint64_t sector, size_t by) {
        return std::any_of(b.disk->readAheads.begin(), b.disk->readAheads.end(), [&](const auto& h) {
            return h.before <= by && h.lba <= sector && sector < uint64_t(h.lba) + h.count;
        });
    };
    uint32_t checked = 0;
    for (size_t i = from; i < b.disk->log.size(); ++i) {
        const auto& t = b.disk->log[i];
        if (t.op != DISK_OP_READ)
            continue;
        // A read of a batch of table blocks starts on a hinted one.
        const uint32_t block = t.lba / spb;
        if (block < fs.blockCount && kind[block] != 0) {
            EXPECT_TRUE(hinted(t.lba, i)) << "block " << block << " read unasked";
            ++checked;
        }
    }
    EXPECT_GE(checked, fs.groupCount) << "the inode bitmaps are read";
    // Table blocks without used inodes are hinted only where every table is read.
    for (uint32_t g = 0; g < fs.groupCount; ++g)
        for (uint32_t k = 0; k < fs.tableBlocks; ++k) {
            const uint32_t block = fs.descriptors[g].inodeTable + k;
            if (kind[block] == 3) {
                EXPECT_EQ(!GetParam().prior, hinted(uint64_t(block) * spb, SIZE_MAX)) << "table block " << block;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Checks, Ext2CheckReadAhead, ::testing::ValuesIn(read_ahead_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
