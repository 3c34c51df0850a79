// Relocation of ext2 and ext3 volumes through the engine entry, judged by e2fsprogs:
// grow, shrink, overlapping moves by odd sector counts, a copy to another disk (also one
// of another sector size), ext2 <-> ext3 and the file-type switch. Each result passes e2fsck -fn, holds exactly the files
// of the tree it was made from (debugfs rdump), and carries the figures the processor
// reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "ext2_fixture.h"
#include "fat_tools.h"

using namespace ext2test;
using fattools::error_name;
using fattools::record_for;
using testdisk::read_after_write;

namespace {

// A tree holding every kind of file the relocation must carry: hard links, fast and slow
// symbolic links, sparse files (one beyond 4 GiB), a directory of 2000 entries.
void make_rich_tree(const std::string& root)
{
    make_tree(root);
    std::string q = fixture::sh_quote(root);
    std::string script = "set -e; cd " + q +
                         "; truncate -s 5G huge; printf end | dd of=huge bs=1 seek=5368709000 conv=notrunc 2>/dev/null;"
                         " mkdir many; for i in $(seq 1 2000); do : > many/f$i; done;"
                         " head -c 300000 /dev/urandom > random; ln random many/random_link";
    ASSERT_TRUE(fixture::run(script).ok()) << script;
}

struct move_case {
    const char* name;
    uint32_t blockKiB;
    const char* type;     // mke2fs -t
    uint32_t kind;        // destination kind
    int64_t shift;        // destination start - source start, in sectors
    int64_t grow;         // destination length - source length, in sectors
    uint8_t minimum;      // plan the smallest size
    uint8_t otherDisk;    // copy to a second image
    uint32_t featureValues, featureMask;
    uint8_t beside = 0; // the source's disk offers reads beside its other calls
    uint8_t exact = 0;  // at exactly that place, off the source's block grid where the shift says
};
void PrintTo(const move_case& c, std::ostream* os) { *os << c.name; }

class Ext2RelocateBase : public ::testing::Test {
protected:
    // Every case makes its volume with mke2fs and judges it with e2fsck, most read the
    // files back with debugfs.
    void SetUp() override
    {
        for (const char* tool : {"mke2fs", "e2fsck", "debugfs"})
            REQUIRE_TOOL(tool);
        RegisterNoFSProcessor();
        RegisterExt2fsProcessor();
        RegisterExt3fsProcessor();
    }
    fixture::temp_dir dir;
};

class Ext2Relocate : public Ext2RelocateBase, public ::testing::WithParamInterface<move_case> {};

std::string extract(const std::string& disk, uint32_t start, uint32_t count, const std::string& out)
{
    auto r = fixture::run("dd if=" + fixture::sh_quote(disk) + " of=" + fixture::sh_quote(out) +
                          " bs=512 skip=" + std::to_string(start) + " count=" + std::to_string(count) +
                          " conv=sparse 2>&1");
    return r.ok() ? "" : r.out;
}

// The files of the ext2 volume image `out`, read back by debugfs, are those of `tree`.
void expect_same_files(const fixture::temp_dir& dir, const std::string& out, const std::string& tree)
{
    std::string dump = dir.file("dump");
    ASSERT_TRUE(fixture::run("mkdir " + dump).ok());
    debugfs_r(out, "rdump / " + dump);
    auto diff = fixture::run("diff -r --no-dereference " + fixture::sh_quote(tree) + " " + fixture::sh_quote(dump) +
                             " 2>&1 | grep -v lost+found");
    EXPECT_EQ("", diff.out);
}

// The volume `dest` as it lies in `img`: clean for e2fsck, with the free block count the
// record says, holding the files of `tree`.
void expect_holds_tree(const fixture::temp_dir& dir, const std::string& img, const PartitionInfo& dest,
                       const std::string& tree)
{
    std::string out = dir.file("out.img");
    ASSERT_EQ("", extract(img, dest.startSector, dest.fsSectors, out));
    auto fsck = fixture::run("e2fsck -fn " + fixture::sh_quote(out) + " 2>&1");
    ASSERT_TRUE(fsck.ok()) << fsck.out;
    EXPECT_EQ(dest.freeBlocks, dumpe2fs_number(out, "Free blocks"));
    expect_same_files(dir, out, tree);
}

// The last progress call of a run: (written, planned).
uint32_t last_done = 0, last_total = 0;
void record_progress(uint32_t done, uint32_t total)
{
    last_done = done;
    last_total = total;
}

TEST_P(Ext2Relocate, ToolsFindTheSameFilesInACleanVolume)
{
    const move_case& c = GetParam();
    std::string tree = dir.file("tree");
    make_rich_tree(tree);
    const uint32_t volumeKiB = 65536;
    std::string vol = dir.file("vol.img");
    make_volume(vol, std::string("-t ") + c.type + " -b " + std::to_string(c.blockKiB * 1024) +
                         " -I 128 -O ^resize_inode,^dir_index" + (c.featureValues & resizer::Ext2fsProcessor::FeatureFileType ? ",^filetype" : "") +
                         " -E root_owner=0:0",
                volumeKiB, tree);
    // An attribute on a file and one on a fast symbolic link.
    debugfs_w(vol, "ea_set /a user.note hello\nea_set /fast user.link value");
    // Something a boot loader would have put into the first 1024 bytes.
    ASSERT_TRUE(fixture::run("printf 'BOOTLOADER' | dd of=" + vol + " conv=notrunc 2>/dev/null").ok());

    const uint32_t base = 40000, length = volumeKiB * 2;
    std::string img = dir.file("disk.img");
    fixture::make_image(img, base + length + 80000);
    ASSERT_TRUE(fixture::run("dd if=" + vol + " of=" + img + " bs=512 seek=" + std::to_string(base) +
                             " conv=notrunc,sparse 2>/dev/null").ok());
    std::string img2 = dir.file("disk2.img");
    testdisk::image_disk disk(img);
    disk.concurrentReads = c.beside;
    std::unique_ptr<testdisk::image_disk> other;
    if (c.otherDisk) {
        fixture::make_image(img2, length + 80000);
        other = std::make_unique<testdisk::image_disk>(img2);
    }

    PartitionInfo source = record_for(&disk, base, length, 0, true);
    ASSERT_EQ(nullptr, FullCheckPartition(&source));
    PartitionInfo dest = record_for(other ? other.get() : &disk, static_cast<uint32_t>(base + c.shift),
                                    static_cast<uint32_t>(length + c.grow), 0, false);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = c.kind;
    p.minimumSize = c.minimum;
    p.featureValues = c.featureValues;
    p.featureMask = c.featureMask;
    p.exactLayout = c.exact;
    PartitionInfo plan = dest;
    ErrorRecord* planned = PlanLayoutFromInfo(&plan, &source, &p);
    ASSERT_EQ(nullptr, planned) << "dry run: " << planned->text();
    uint8_t touched = 0;
    // The reads beside the others are in the device's log only; it has the others too.
    const std::vector<testdisk::transfer>& log = c.beside ? disk.device().log() : disk.log;
    const size_t logStart = log.size();
    p.progress = record_progress;
    last_done = last_total = 0;
    ErrorRecord* e = CopyPartition(&dest, &source, &p, &touched);
    ASSERT_EQ(nullptr, e) << error_name(e);
    EXPECT_NE(0u, last_total);
    EXPECT_EQ(last_total, last_done) << "every planned sector written, and no other";
    EXPECT_EQ("", read_after_write(log, logStart, base + length + 80000));
    EXPECT_EQ(plan.blockCount, dest.blockCount) << "the dry run planned what was done";
    EXPECT_EQ(plan.startSector, dest.startSector);

    std::string out = dir.file("out.img");
    ASSERT_EQ("", extract(other ? img2 : img, dest.startSector, dest.fsSectors, out));
    auto fsck = fixture::run("e2fsck -fn " + fixture::sh_quote(out) + " 2>&1");
    ASSERT_TRUE(fsck.ok()) << fsck.out;
    EXPECT_EQ(dest.blockCount, dumpe2fs_number(out, "Block count"));
    EXPECT_EQ(dest.freeBlocks, dumpe2fs_number(out, "Free blocks"));
    auto boot = fixture::read_bytes(out, 0, 10);
    EXPECT_EQ("BOOTLOADER", std::string(boot.begin(), boot.end())) << "the boot area is kept";

    std::string dump = dir.file("dump");
    ASSERT_TRUE(fixture::run("mkdir " + dump).ok());
    // Everything but the file beyond 4 GiB, which debugfs would write out in full.
    std::string commands;
    for (const char* name : {"a", "sub", "fast", "slow", "sparse", "indirect", "big", "many", "random"})
        commands += std::string("rdump /") + name + " " + dump + "\n";
    {
        std::ofstream f(dir.file("dump.cmd"));
        f << commands;
    }
    fixture::run("debugfs -f " + dir.file("dump.cmd") + " " + fixture::sh_quote(out) + " >/dev/null 2>&1");
    auto diff = fixture::run("cd " + fixture::sh_quote(tree) + " && mv huge ../huge.keep && diff -r --no-dereference . " +
                             fixture::sh_quote(dump) + " 2>&1; mv ../huge.keep huge");
    EXPECT_EQ("", diff.out);
    std::string huge = debugfs_r(out, "stat /huge");
    EXPECT_NE(std::string::npos, huge.find("Size: 5368709120")) << huge;
    uint32_t last = static_cast<uint32_t>(std::stoul(debugfs_r(out, "bmap /huge " + std::to_string(5368709000ull / (c.blockKiB * 1024)))));
    auto tail = fixture::read_bytes(out, uint64_t(last) * c.blockKiB * 1024 + 5368709000ull % (c.blockKiB * 1024), 3);
    EXPECT_EQ("end", std::string(tail.begin(), tail.end()));
    EXPECT_NE(std::string::npos, debugfs_r(out, "ea_get /a user.note").find("hello"));
    EXPECT_NE(std::string::npos, debugfs_r(out, "ea_get /fast user.link").find("value"));
    EXPECT_NE(std::string::npos, debugfs_r(out, "stat /sub/hard").find("Links: 2"));

    const bool ext3 = c.kind == FS_EXT3;
    EXPECT_EQ(ext3 ? "8" : "", dumpe2fs_field(out, "Journal inode"));
    if (ext3) {
        EXPECT_NE(std::string::npos, debugfs_r(out, "logdump").find("Journal starts at block"));
        EXPECT_NE(std::string::npos, debugfs_r(out, "stat <8>").find("Mode:  0600"));
    } else {
        std::string journal = debugfs_r(out, "stat <8>");
        EXPECT_NE(std::string::npos, journal.find("Mode:  0000")) << "a cleared inode 8: " << journal;
        auto header = fixture::run("dumpe2fs -h " + fixture::sh_quote(out) + " 2>/dev/null").out;
        EXPECT_EQ(std::string::npos, header.find("\nJournal")) << "no journal fields are left: " << header;
        EXPECT_EQ(std::string::npos, header.find("has_journal")) << header;
    }
    std::string features = dumpe2fs_field(out, "Filesystem features");
    std::string listing = debugfs_r(out, "ls -l /");
    const bool filetype = features.find("filetype") != std::string::npos;
    // Each entry's type, as debugfs shows it in parentheses after the mode: the type of
    // the inode it names with the feature, 0 without it.
    {
        std::istringstream lines(listing);
        std::string line;
        int entries = 0;
        while (std::getline(lines, line)) {
            unsigned long inode = 0, mode = 0;
            unsigned type = 9;
            if (std::sscanf(line.c_str(), " %lu %lo (%u)", &inode, &mode, &type) != 3)
                continue;
            ++entries;
            const unsigned expected = !filetype ? 0 : (mode >> 12) == 010 ? 1 : (mode >> 12) == 004 ? 2 : (mode >> 12) == 012 ? 7 : 99;
            EXPECT_EQ(expected, type) << line;
        }
        EXPECT_GT(entries, 8) << listing;
    }
    if (c.featureMask & resizer::Ext2fsProcessor::FeatureFileType) {
        EXPECT_EQ((c.featureValues & resizer::Ext2fsProcessor::FeatureFileType) != 0, filetype) << features;
        auto fix = fixture::run("cp --sparse=always " + out + " " + out + ".y && e2fsck -f -y " + out + ".y 2>&1");
        EXPECT_TRUE(fix.ok()) << fix.out;
        EXPECT_EQ(std::string::npos, fix.out.find("Setting filetype")) << fix.out;
    }
    // Our own check agrees.
    testdisk::image_disk result(out);
    PartitionInfo again = record_for(&result, 0, dest.fsSectors, 0, true);
    ASSERT_EQ(nullptr, FullCheckPartition(&again));
    EXPECT_EQ(dest.freeBlocks, again.freeBlocks);
    EXPECT_EQ(c.kind, again.fsKind);
}

const uint32_t FT = resizer::Ext2fsProcessor::FeatureFileType;

const move_case moves[] = {
    {"ext3_1k_grow_in_place", 1, "ext3", FS_EXT3, 0, 60000, 0, 0, 0, 0},
    {"ext3_4k_grow_in_place", 4, "ext3", FS_EXT3, 0, 60000, 0, 0, 0, 0},
    {"ext3_1k_shrink_to_minimum", 1, "ext3", FS_EXT3, 0, 0, 1, 0, 0, 0},
    {"ext3_4k_shrink_to_minimum", 4, "ext3", FS_EXT3, 0, 0, 1, 0, 0, 0},
    {"ext3_1k_shrink_some", 1, "ext3", FS_EXT3, 0, -30000, 0, 0, 0, 0},
    {"ext2_1k_move_forward_odd", 1, "ext2", FS_EXT2, 3001, 0, 0, 0, 0, 0},
    {"ext2_1k_move_back_odd", 1, "ext2", FS_EXT2, -2999, 0, 0, 0, 0, 0},
    {"ext3_4k_move_forward_odd", 4, "ext3", FS_EXT3, 777, 0, 0, 0, 0, 0},
    {"ext3_4k_move_back_odd", 4, "ext3", FS_EXT3, -20001, 0, 0, 0, 0, 0},
    {"ext3_1k_copy_other_disk", 1, "ext3", FS_EXT3, 2048 - 40000, 0, 0, 1, 0, 0},
    {"ext3_to_ext2", 1, "ext3", FS_EXT2, 0, 0, 0, 0, 0, 0},
    {"ext2_to_ext3", 1, "ext2", FS_EXT3, 0, 20000, 0, 0, 0, 0},
    {"filetype_off", 1, "ext2", FS_EXT2, 0, 0, 0, 0, 0, FT},
    {"filetype_on", 1, "ext2", FS_EXT2, 0, 0, 0, 0, FT, FT},
    // The source's blocks read ahead on a thread of their own while the batch before is
    // written.
    {"ext3_4k_grow_reading_beside", 4, "ext3", FS_EXT3, 0, 60000, 0, 0, 0, 0, 1},
    {"ext3_4k_shrink_to_minimum_reading_beside", 4, "ext3", FS_EXT3, 0, 0, 1, 0, 0, 0, 1},
    {"ext3_4k_move_back_odd_reading_beside", 4, "ext3", FS_EXT3, -20001, 0, 0, 0, 0, 0, 1},
    {"ext2_1k_move_forward_odd_reading_beside", 1, "ext2", FS_EXT2, 3001, 0, 0, 0, 0, 0, 1},
    {"ext3_1k_copy_other_disk_reading_beside", 1, "ext3", FS_EXT3, 2048 - 40000, 0, 0, 1, 0, 0, 1},
    // At exactly that place, off the block grid: every block is copied to the new grid.
    {"ext2_1k_move_forward_odd_exact", 1, "ext2", FS_EXT2, 3001, 0, 0, 0, 0, 0, 0, 1},
    {"ext2_1k_move_back_odd_exact", 1, "ext2", FS_EXT2, -2999, 0, 0, 0, 0, 0, 0, 1},
    {"ext3_4k_move_forward_odd_exact", 4, "ext3", FS_EXT3, 777, 0, 0, 0, 0, 0, 0, 1},
    {"ext3_4k_move_back_odd_exact", 4, "ext3", FS_EXT3, -20001, 0, 0, 0, 0, 0, 0, 1},
    {"ext3_1k_move_one_cylinder_and_grow_exact", 1, "ext3", FS_EXT3, 16065, 30000, 0, 0, 0, 0, 0, 1},
    {"ext3_4k_move_back_two_cylinders_and_shrink_exact", 4, "ext3", FS_EXT3, -32130 + 20000, -20000, 0, 0, 0, 0, 0, 1},
    {"ext3_to_ext2_move_forward_odd_exact", 1, "ext3", FS_EXT2, 5, 0, 0, 0, 0, 0, 0, 1},
    {"ext2_to_ext3_move_back_odd_exact", 1, "ext2", FS_EXT3, -2999, 20000, 0, 0, 0, 0, 0, 1},
    {"filetype_on_move_forward_odd_exact", 1, "ext2", FS_EXT2, 1, 0, 0, 0, FT, FT, 0, 1},
    {"ext3_4k_move_back_odd_exact_reading_beside", 4, "ext3", FS_EXT3, -20001, 0, 0, 0, 0, 0, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Moves, Ext2Relocate, ::testing::ValuesIn(moves),
                         [](const auto& info) { return std::string(info.param.name); });

// Nearly full volumes, shrunk to their smallest size, given more inodes or moved: the
// blocks under the destination's inode tables may find no free places of their own. Such
// a run is refused before its first write; one that runs ends clean. In a move every
// block under the destination's tables, the reserved inodes' blocks included, must leave
// before the inode pass writes there.
struct full_case {
    const char* name;
    uint32_t blockKiB;
    uint32_t bytesPerInode; // 0: the source's ratio
    uint8_t minimum;
    int32_t shift;   // destination start - source start, in sectors
    int32_t grow;    // destination length - source length, in sectors
    uint8_t refused; // the layout cannot be finished: it must be refused
    uint32_t inodes; // 0: a tree of large files; else mke2fs -N, with every inode in use
};
void PrintTo(const full_case& c, std::ostream* os) { *os << c.name; }

class Ext2Full : public Ext2RelocateBase, public ::testing::WithParamInterface<full_case> {};

TEST_P(Ext2Full, RefusedBeforeTheFirstWriteOrDoneClean)
{
    const full_case& c = GetParam();
    std::string tree = dir.file("tree");
    std::string q = fixture::sh_quote(tree);
    std::string vol = dir.file("vol.img");
    const std::string options = "-t ext2 -b " + std::to_string(c.blockKiB * 1024) + " -I 128 -m 0 -O ^resize_inode,^dir_index";
    if (c.inodes == 0) {
        ASSERT_TRUE(fixture::run("set -e; mkdir -p " + q + "/d; cd " + q + "; for i in $(seq 1 30); do head -c 1000000 /dev/urandom > f$i; done;"
                                 " for i in $(seq 1 300); do head -c 3000 /dev/urandom > d/s$i; done").ok());
        make_volume(vol, options, c.blockKiB == 1 ? 32900 : 32400, tree);
    } else {
        // Small files in nearly every inode, so that every inode-table block is in use,
        // then one file that takes all but about 50 of the blocks left.
        const uint32_t files = c.inodes - 40;
        ASSERT_TRUE(fixture::run("set -e; mkdir -p " + q + "; cd " + q + "; head -c " + std::to_string(files * 12288ull) +
                                 " /dev/urandom | split -a 4 -b 12288 - f").ok());
        const std::string withInodes = options + " -N " + std::to_string(c.inodes);
        make_volume(vol, withInodes, 32768, tree);
        const uint64_t free = dumpe2fs_number(vol, "Free blocks");
        ASSERT_GT(free, 100u);
        const uint64_t filler = (free - 50) * 256 / 257 * c.blockKiB * 1024;
        ASSERT_TRUE(fixture::run("head -c " + std::to_string(filler) + " /dev/urandom > " + q + "/filler").ok());
        make_volume(vol, withInodes, 32768, tree);
    }
    // The volume lies at `base` of a larger image, with room for a move either way.
    const uint32_t length = static_cast<uint32_t>(file_sectors(vol)), base = 8192, room = 16384;
    std::string img = dir.file("disk.img");
    fixture::make_image(img, base + length + room);
    ASSERT_TRUE(fixture::run("dd if=" + vol + " of=" + img + " bs=512 seek=" + std::to_string(base) +
                             " conv=notrunc,sparse 2>/dev/null").ok());
    testdisk::image_disk disk(img);
    PartitionInfo source = record_for(&disk, base, length, 0, true);
    ASSERT_EQ(nullptr, FullCheckPartition(&source));
    ASSERT_LT(source.freeBlocks * 20, source.blockCount) << "more than 95 % full";
    PartitionInfo dest = record_for(&disk, static_cast<uint32_t>(base + c.shift), length + c.grow, 0, false);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_EXT2;
    p.minimumSize = c.minimum;
    p.bytesPerInode = c.bytesPerInode;
    PartitionInfo plan = dest;
    ErrorRecord* dry = PlanLayoutFromInfo(&plan, &source, &p);
    const size_t logStart = disk.log.size();
    ErrorRecord* e = CopyPartition(&dest, &source, &p, nullptr);
    // Planning reads where the used blocks lie as the real run does: a refusal that
    // follows from it comes at planning too, with the same error.
    EXPECT_EQ(dry, e) << "the dry run: " << error_name(dry) << ", the run: " << error_name(e);
    if (!e && !dry) {
        EXPECT_EQ(plan.blockCount, dest.blockCount) << "the dry run planned what was done";
    }
    EXPECT_EQ(c.refused != 0, e != nullptr) << error_name(e);
    if (e) {
        EXPECT_EQ(ErrResizeImpossible, e->code) << e->text();
        for (size_t i = logStart; i < disk.log.size(); ++i)
            ASSERT_NE(3u, disk.log[i].op) << "a refused run wrote at " << disk.log[i].lba;
        return;
    }
    EXPECT_EQ("", read_after_write(disk, logStart, base + length + room));
    expect_holds_tree(dir, img, dest, tree);
}

const full_case fulls[] = {
    {"ext2_1k_minimum", 1, 0, 1, 0, 0, 0, 0},
    {"ext2_4k_minimum", 4, 0, 1, 0, 0, 0, 0},
    {"ext2_1k_more_inodes", 1, 1024, 0, 0, 0, 0, 0},
    {"ext2_1k_more_inodes_minimum", 1, 2048, 1, 0, 0, 0, 0},
    {"ext2_4k_fewer_inodes", 4, 65536, 0, 0, 0, 0, 0},
    {"ext2_1k_move_forward", 1, 0, 0, 1024, 0, 0, 0},
    {"ext2_1k_move_back", 1, 0, 0, -1024, 0, 0, 0},
    {"ext2_1k_move_forward_odd", 1, 0, 0, 1023, 0, 0, 0},
    // Moved forward by more than twice its free blocks: the old blocks the move leaves
    // behind find their places past the old end, which is free in both.
    {"ext2_4k_move_forward_past_the_end", 4, 0, 0, 12000, 0, 0, 0},
    // Every inode-table block in use and about 50 free blocks: moved by more than a
    // table's length, the blocks under the destination's tables outnumber the free
    // places, though the tables left behind would make room enough for all.
    {"ext2_1k_all_inodes_move_forward_refused", 1, 0, 0, 200, 0, 1, 2048},
    {"ext2_1k_all_inodes_move_back_refused", 1, 0, 0, -200, 0, 1, 2048},
    // Moved by two blocks, the new tables fall on the old ones, which must first move
    // aside to places free in both: there are not enough, and no other order keeps the
    // old volume whole until the new one stands.
    {"ext2_1k_all_inodes_move_by_two_blocks", 1, 0, 0, 3, 0, 1, 2048},
};

INSTANTIATE_TEST_SUITE_P(Full, Ext2Full, ::testing::ValuesIn(fulls),
                         [](const auto& info) { return std::string(info.param.name); });

// A move planned from the record of a volume that is itself only planned (a shrink or
// grow in place before it, not yet carried out), as the disk engine plans the second of
// two pending operations: there are no block maps to read, the disk holds another
// volume. The key assertion: that plan gives the verdict the commit gives when the first
// operation has been carried out, the same error before any write of the move, or a
// move done clean. A volume full from its start but for its last 1500 blocks, once
// shrunk, cannot keep its old place whole while it moves right, though the counts of its
// record leave room; a lightly filled one can.
struct planned_case {
    const char* name;
    int32_t grow;    // the first operation: length change in sectors
    uint32_t leave;  // free blocks the filling leaves after the first operation; 0: none
    uint8_t refused; // the move cannot keep the old volume whole
};
void PrintTo(const planned_case& c, std::ostream* os) { *os << c.name; }

class Ext2PlannedSource : public Ext2RelocateBase, public ::testing::WithParamInterface<planned_case> {};

TEST_P(Ext2PlannedSource, TheMoveOfAPlannedVolumeIsJudgedAsItsCommit)
{
    REQUIRE_TOOL("dumpe2fs");
    const planned_case& c = GetParam();
    constexpr uint32_t base = 2048, length = 131072, shift = 8192; // 64 MiB, moved by 4 MiB
    const uint32_t first = length - c.grow;
    std::string tree = dir.file("tree"), vol = dir.file("vol.img");
    make_tree(tree);
    make_volume(vol, "-t ext3 -b 1024 -I 128 -O ^resize_inode,^dir_index", first / 2, tree);
    if (c.leave) {
        // Filled from the start; a shrink cuts only free blocks off.
        const uint32_t spare = c.grow < 0 ? static_cast<uint32_t>(-c.grow) / 2 : 0;
        const uint64_t free = dumpe2fs_number(vol, "Free blocks");
        ASSERT_GT(free, c.leave + spare + 1000);
        const uint64_t filler = (free - c.leave - spare) * 256 / 257 * 1024;
        const std::string data = dir.file("filler");
        ASSERT_TRUE(fixture::run("head -c " + std::to_string(filler) + " /dev/urandom > " + data).ok());
        debugfs_w(vol, "write " + data + " filler");
        ASSERT_TRUE(fixture::run("cat " + data + " > " + tree + "/filler").ok());
        std::remove(data.c_str());
    }
    std::string img = dir.file("disk.img");
    fixture::make_image(img, base + length + shift + 2048);
    ASSERT_TRUE(fixture::run("dd if=" + vol + " of=" + img + " bs=512 seek=" + std::to_string(base) +
                             " conv=notrunc,sparse 2>/dev/null").ok());
    std::remove(vol.c_str());
    testdisk::image_disk disk(img);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_EXT3;
    p.exactLayout = 1;

    // The plans: the first operation's result, then the move of that result.
    PartitionInfo source = record_for(&disk, base, first, 0, true);
    ASSERT_EQ(nullptr, FullCheckPartition(&source));
    PartitionInfo planned = record_for(&disk, base, length, 0, false);
    ASSERT_EQ(nullptr, PlanLayoutFromInfo(&planned, &source, &p));
    planned.drive = &disk; // where the engine's plan puts it
    PartitionInfo movePlan = record_for(&disk, base + shift, length, 0, false);
    ErrorRecord* dry = PlanLayoutFromInfo(&movePlan, &planned, &p);

    // The commit: the first operation, then the move of the volume it made.
    PartitionInfo made = record_for(&disk, base, length, 0, false);
    ASSERT_EQ(nullptr, CopyPartition(&made, &source, &p, nullptr));
    const size_t logStart = disk.log.size();
    PartitionInfo moved = record_for(&disk, base + shift, length, 0, false);
    ErrorRecord* e = CopyPartition(&moved, &made, &p, nullptr);
    EXPECT_EQ(dry, e) << "the plan: " << error_name(dry) << ", the commit: " << error_name(e);
    EXPECT_EQ(c.refused != 0, e != nullptr) << error_name(e);
    if (e) {
        for (size_t i = logStart; i < disk.log.size(); ++i)
            ASSERT_NE(3u, disk.log[i].op) << "a refused move wrote at " << disk.log[i].lba;
        return;
    }
    expect_holds_tree(dir, img, moved, tree);
}

const planned_case planned_cases[] = {
    {"shrink_then_move", -6144, 0, 0},
    {"grow_then_move", 6144, 0, 0},
    {"shrink_then_move_filled_low", -6144, 1500, 1},
};

INSTANTIATE_TEST_SUITE_P(Chains, Ext2PlannedSource, ::testing::ValuesIn(planned_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The new bitmaps are put together a word of 32 blocks, and a table block's share of
// inodes, at a time: destinations that end one block before, on and after a word's edge,
// moved by block counts that are no multiple of 32 either way (back by more, which
// keeps the old primary superblock clear of the new metadata), with 8, 16 and 32 inodes
// a table block. e2fsck -fn compares every bit and count with what the files use.
struct edge_case {
    const char* name;
    uint32_t blockKiB;
    uint32_t volumeKiB;
    int32_t shiftBlocks; // destination start - source start
    uint32_t destBlocks; // (destBlocks - first data block) % 32 is the last word's fill
    uint32_t files;      // files of 1 MB, the first `removed` of them deleted afterwards
    uint32_t removed;
};
void PrintTo(const edge_case& c, std::ostream* os) { *os << c.name; }

class Ext2WordEdges : public Ext2RelocateBase, public ::testing::WithParamInterface<edge_case> {};

TEST_P(Ext2WordEdges, BitmapsMatchTheFiles)
{
    const edge_case& c = GetParam();
    std::string tree = dir.file("tree");
    make_tree(tree);
    // Files past the first group; deleted ones leave holes low down, so that a shrink
    // finds used blocks just past its new end.
    const std::string q = fixture::sh_quote(tree);
    ASSERT_TRUE(fixture::run("set -e; cd " + q + "; for i in $(seq 1 " + std::to_string(c.files) +
                             "); do head -c 1000000 /dev/urandom > f$i; done").ok());
    std::string vol = dir.file("vol.img");
    make_volume(vol, "-t ext2 -b " + std::to_string(c.blockKiB * 1024) + " -I 128 -O ^resize_inode,^dir_index",
                c.volumeKiB, tree);
    std::string removals;
    for (uint32_t i = 1; i <= c.removed; ++i) {
        removals += "rm /f" + std::to_string(i) + "\n";
        ASSERT_TRUE(fixture::run("rm " + q + "/f" + std::to_string(i)).ok());
    }
    if (c.removed)
        debugfs_w(vol, removals);
    const uint32_t spb = c.blockKiB * 2, base = 16384;
    const uint32_t length = static_cast<uint32_t>(file_sectors(vol)), room = c.destBlocks * spb + 8192;
    std::string img = dir.file("disk.img");
    fixture::make_image(img, base + std::max(length, room) + 8192);
    ASSERT_TRUE(fixture::run("dd if=" + vol + " of=" + img + " bs=512 seek=" + std::to_string(base) +
                             " conv=notrunc,sparse 2>/dev/null").ok());
    testdisk::image_disk disk(img);
    PartitionInfo source = record_for(&disk, base, length, 0, true);
    ASSERT_EQ(nullptr, FullCheckPartition(&source));
    PartitionInfo dest = record_for(&disk, static_cast<uint32_t>(base + c.shiftBlocks * int32_t(spb)),
                                    c.destBlocks * spb, 0, false);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_EXT2;
    ErrorRecord* e = CopyPartition(&dest, &source, &p, nullptr);
    ASSERT_EQ(nullptr, e) << error_name(e);
    ASSERT_EQ(c.destBlocks, dest.blockCount) << "the case ends where it means to";
    expect_holds_tree(dir, img, dest, tree);
}

const edge_case edges[] = {
    // 1 KiB blocks (first data block 1, 8 inodes a table block), three groups and more.
    {"1k_grow_last_word_31", 1, 20000, 0, 1 + 32 * 800 + 31, 9, 0},
    {"1k_move_forward_33_last_word_0", 1, 20000, 33, 1 + 32 * 800, 9, 0},
    {"1k_move_back_1055_last_word_1", 1, 20000, -1055, 1 + 32 * 800 + 1, 9, 0},
    {"1k_shrink_last_word_1", 1, 20000, 0, 1 + 32 * 520 + 1, 17, 7},
    // 2 KiB blocks, 16 inodes a table block.
    {"2k_move_back_1055_last_word_31", 2, 40000, -1055, 32 * 900 + 31, 19, 0},
    {"2k_move_forward_33_last_word_1", 2, 40000, 33, 32 * 900 + 1, 19, 0},
    {"2k_shrink_last_word_31", 2, 40000, 0, 32 * 400 + 31, 34, 12},
    // 4 KiB blocks in one group, 32 inodes a table block.
    {"4k_move_forward_33_last_word_0", 4, 40000, 33, 32 * 350, 19, 0},
    {"4k_move_back_1055_last_word_31", 4, 40000, -1055, 32 * 350 + 31, 19, 0},
};

INSTANTIATE_TEST_SUITE_P(Edges, Ext2WordEdges, ::testing::ValuesIn(edges),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

using testdisk::sector_size_case;
class Ext2SectorSizes : public Ext2RelocateBase, public ::testing::WithParamInterface<sector_size_case> {};

TEST_P(Ext2SectorSizes, CopyHoldsTheSameFiles)
{
    const sector_size_case& c = GetParam();
    std::string tree = dir.file("tree");
    make_tree(tree);
    std::string src = dir.file("src.img"), dst = dir.file("dst.img");
    make_volume(src, "-t ext3 -b 4096 -I 128 -O ^resize_inode,^dir_index", 32768, tree);
    ASSERT_TRUE(fixture::run("printf 'BOOTLOADER' | dd of=" + src + " conv=notrunc 2>/dev/null").ok());
    const uint64_t bytes = 32768ull * 1024, offset = 1ull << 20;
    fixture::make_image(dst, (offset + bytes) / 512 + 16384);
    testdisk::image_disk from(src, c.from), to(dst, c.to);
    PartitionInfo source = record_for(&from, 0, static_cast<uint32_t>(bytes / c.from), 0, true);
    ASSERT_EQ(nullptr, FullCheckPartition(&source));
    PartitionInfo made = record_for(&to, static_cast<uint32_t>(offset / c.to), static_cast<uint32_t>(bytes / c.to), 0, false);
    made.sectorSize = c.to;
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_EXT3;
    ErrorRecord* e = CopyPartition(&made, &source, &p, nullptr);
    ASSERT_EQ(nullptr, e) << error_name(e);

    std::string out = dir.file("out.img");
    auto r = fixture::run("dd if=" + fixture::sh_quote(dst) + " of=" + fixture::sh_quote(out) + " bs=" + std::to_string(c.to) +
                          " skip=" + std::to_string(offset / c.to) + " count=" + std::to_string(made.fsSectors) +
                          " conv=sparse 2>&1");
    ASSERT_TRUE(r.ok()) << r.out;
    auto fsck = fixture::run("e2fsck -fn " + fixture::sh_quote(out) + " 2>&1");
    EXPECT_TRUE(fsck.ok()) << fsck.out;
    auto boot = fixture::read_bytes(out, 0, 10);
    EXPECT_EQ("BOOTLOADER", std::string(boot.begin(), boot.end())) << "the boot area is kept";
    expect_same_files(dir, out, tree);
}

INSTANTIATE_TEST_SUITE_P(Disks, Ext2SectorSizes, ::testing::ValuesIn(testdisk::sector_size_cases),
                         testdisk::sector_size_name);

} // namespace

namespace {

// The relocation cannot be undone once it writes (a failure mid-run may leave the volume
// broken), but a failed write is never reported as done: a copy to another disk leaves
// the source untouched and clean, and a failure inside an overlapping move says the
// partition was touched.
TEST_F(Ext2RelocateBase, AFailedWriteIsReportedAndACopyKeepsItsSource)
{
    std::string tree = dir.file("tree");
    make_tree(tree);
    std::string src = dir.file("src.img"), dst = dir.file("dst.img");
    make_volume(src, "-t ext3 -b 1024 -I 128 -O ^resize_inode,^dir_index", 16384, tree);
    const uint32_t length = static_cast<uint32_t>(file_sectors(src));
    fixture::make_image(dst, length + 64);
    {
        testdisk::image_disk from(src), to(dst);
        to.failingWrites.insert(20); // in the first inode table
        PartitionInfo source = record_for(&from, 0, length, 0, true);
        PartitionInfo made = record_for(&to, 0, length, 0, false);
        OperationParams p;
        ClearOperationParams(p);
        p.fsKind = FS_EXT3;
        uint8_t touched = 0;
        ErrorRecord* e = CopyPartition(&made, &source, &p, &touched);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(0, touched) << "another disk's failure does not touch the source";
        for (const auto& t : from.log)
            ASSERT_NE(3u, t.op) << "the source was written at " << t.lba;
        EXPECT_NE(0u, to.writes()) << "the failure came in the middle of the run";
    }
    auto fsck = fixture::run("e2fsck -fn " + fixture::sh_quote(src) + " 2>&1");
    EXPECT_TRUE(fsck.ok()) << fsck.out;

    // Moved up by one block on its own disk, a write of the new inode tables failing.
    ASSERT_TRUE(fixture::run("dd if=" + src + " of=" + dst + " conv=notrunc,sparse status=none").ok());
    testdisk::image_disk disk(dst);
    disk.failingWrites.insert(14);
    PartitionInfo source = record_for(&disk, 0, length, 0, true);
    PartitionInfo made = record_for(&disk, 2, length, 0, false);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_EXT3;
    uint8_t touched = 0;
    ErrorRecord* e = CopyPartition(&made, &source, &p, &touched);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(1, touched);
    EXPECT_EQ("", read_after_write(disk, 0, length + 64));
}

// A move past its end on its own disk, of a volume whose files lie apart with free blocks
// between them: every sector the disk is asked to read ahead is read after it, so none of
// the free blocks between the files (which advice for sequential reads would have it
// read too), and each sector of the files' data is asked once.
TEST_F(Ext2RelocateBase, AMoveOnItsOwnDiskAsksAheadExactlyTheSectorsItReads)
{
    std::string tree = dir.file("tree");
    ASSERT_TRUE(fixture::run("mkdir " + fixture::sh_quote(tree) + " && cd " + fixture::sh_quote(tree) +
                             " && for i in 1 2 3 4 5 6 7 8; do head -c 262144 /dev/urandom > f$i; done")
                    .ok());
    std::string img = dir.file("disk.img");
    make_volume(img, "-t ext3 -b 4096 -I 128 -O ^resize_inode,^dir_index", 16384, tree);
    debugfs_w(img, "rm /f2\nrm /f4\nrm /f6\nrm /f8");
    ASSERT_TRUE(fixture::run("rm " + fixture::sh_quote(tree) + "/f[2468]").ok());
    const uint32_t length = static_cast<uint32_t>(file_sectors(img)), to = length + 2048;
    ASSERT_TRUE(fixture::run("truncate -s " + std::to_string((uint64_t(to) + length) * 512) + " " + img).ok());
    // The sectors of the files' data blocks, which only the move reads (the check reads
    // and asks ahead for their indirect blocks too).
    std::set<uint32_t> data;
    for (const char* f : {"/f1", "/f3", "/f5", "/f7"}) {
        const std::string stat = debugfs_r(img, std::string("stat ") + f);
        const size_t ind = stat.find("(IND):");
        ASSERT_NE(std::string::npos, ind) << stat;
        const uint32_t indirect = static_cast<uint32_t>(std::stoul(stat.substr(ind + 6)));
        std::istringstream blocks(debugfs_r(img, std::string("blocks ") + f));
        for (uint32_t b; blocks >> b;)
            for (uint32_t k = 0; k < 8 && b != indirect; ++k)
                data.insert(b * 8 + k);
    }
    ASSERT_EQ(4u * 64 * 8, data.size());

    testdisk::image_disk disk(img);
    PartitionInfo source = record_for(&disk, 0, length, 0, true);
    PartitionInfo made = record_for(&disk, to, length, 0, false);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_EXT3;
    uint8_t touched = 0;
    ErrorRecord* e = CopyPartition(&made, &source, &p, &touched);
    ASSERT_EQ(nullptr, e) << error_name(e);

    std::map<uint32_t, int> asked;
    for (const auto& h : disk.readAheads) {
        for (uint32_t s = h.lba; s < h.lba + h.count; ++s) {
            ++asked[s];
            bool read = false;
            for (size_t i = h.before; i < disk.log.size() && !read; ++i) {
                const auto& t = disk.log[i];
                read = t.op == DISK_OP_READ && t.lba <= s && s - t.lba < t.count;
            }
            ASSERT_TRUE(read) << "sector " << s << " asked ahead and not read after it";
        }
    }
    for (uint32_t s : data) {
        ASSERT_EQ(1u, asked.count(s)) << "the file data at sector " << s << " was not asked ahead";
        ASSERT_EQ(1, asked[s]) << "the file data at sector " << s << " was asked ahead more than once";
    }
    expect_holds_tree(dir, img, made, tree);
}

} // namespace

namespace {

// A copy whose source's disk reads beside its other calls: a read that fails there is not
// taken for data but read again through the disk's own sector I/O, where a sector that
// reads once more goes on and one that never reads fails the copy as a read error (the
// I/O-error question, unanswered here, gives up). The sector lies in a file's data, which
// only the copy reads, a few batches into it.
struct beside_fault_case {
    const char* name;
    uint32_t times; // failing accesses of the sector; 0 for every one
    bool copied;
};
void PrintTo(const beside_fault_case& c, std::ostream* os) { *os << c.name; }

class Ext2ReadBeside : public Ext2RelocateBase, public ::testing::WithParamInterface<beside_fault_case> {};

TEST_P(Ext2ReadBeside, AFailedReadIsReadAgainNeverTakenForData)
{
    const beside_fault_case& c = GetParam();
    std::string tree = dir.file("tree");
    make_tree(tree);
    ASSERT_TRUE(fixture::run("head -c 12582912 /dev/urandom > " + fixture::sh_quote(tree + "/data")).ok());
    std::string src = dir.file("src.img"), dst = dir.file("dst.img");
    make_volume(src, "-t ext3 -b 4096 -I 128 -O ^resize_inode,^dir_index", 32768, tree);
    const uint32_t length = static_cast<uint32_t>(file_sectors(src));
    fixture::make_image(dst, length);
    // The block 10 MiB into the file.
    const uint32_t block = static_cast<uint32_t>(std::stoul(debugfs_r(src, "bmap /data 2560")));
    ASSERT_NE(0u, block);
    const uint32_t sector = block * 8 + 3;
    {
        testdisk::image_disk from(src), to(dst);
        from.concurrentReads = true;
        from.device().add_fault({DISK_OP_READ, sector, 0, c.times});
        PartitionInfo source = record_for(&from, 0, length, 0, true);
        PartitionInfo made = record_for(&to, 0, length, 0, false);
        OperationParams p;
        ClearOperationParams(p);
        p.fsKind = FS_EXT3;
        uint8_t touched = 0;
        ErrorRecord* e = CopyPartition(&made, &source, &p, &touched);
        bool met = false;
        for (const auto& t : from.device().log())
            met = met || (t.op == DISK_OP_READ && !t.ok && t.lba <= sector && sector - t.lba < t.count);
        EXPECT_TRUE(met) << "the fault was met";
        if (!c.copied) {
            ASSERT_NE(nullptr, e);
            EXPECT_EQ(ErrorRecordOf(ErrRead), e) << error_name(e);
            return;
        }
        ASSERT_EQ(nullptr, e) << error_name(e);
    }
    auto fsck = fixture::run("e2fsck -fn " + fixture::sh_quote(dst) + " 2>&1");
    ASSERT_TRUE(fsck.ok()) << fsck.out;
    expect_same_files(dir, dst, tree);
}

const beside_fault_case beside_faults[] = {
    {"ReadsAgainOnce", 1, true},
    {"NeverReadsAndFails", 0, false},
};

INSTANTIATE_TEST_SUITE_P(Faults, Ext2ReadBeside, ::testing::ValuesIn(beside_faults),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
