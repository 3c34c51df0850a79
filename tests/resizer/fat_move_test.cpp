// Copy, move and resize of FAT volumes judged by the real tools: a fragmented volume
// filled by mtools (long names, empty files, eight levels of directories, files deleted
// in between, big files written after) is copied to another disk or moved inside its own
// image, and afterwards fsck.fat finds nothing, mcopy -s yields the same tree, the serial
// and label stay, and the drive's log shows no source sector written before it was read;
// clusters merged into larger ones are padded with zeros. So it goes where each batch is
// read on a thread of its own beside the writes. A copy to another disk begins its data
// area on the source's cluster boundaries, as its plan does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "fat_volume.h"

using namespace fattools;
using namespace fatvolume;

namespace {

struct copy_case {
    const char* name;
    uint32_t sourceKind;   // FS_FAT16 or FS_FAT32
    uint32_t sourceSectors;
    uint32_t sourceCluster;
    uint32_t destKind;
    uint32_t destSectors;
    uint32_t destCluster;  // 0: the planner chooses
    bool minimum;
};
void PrintTo(const copy_case& c, std::ostream* os) { *os << c.name; }

using FatCopy = FatRelocation<copy_case>;

TEST_P(FatCopy, AnotherDiskHoldsTheSameTree)
{
    REQUIRE_TOOL("fsck.fat");
    REQUIRE_TOOL("mcopy");
    const copy_case& c = GetParam();
    std::string src = dir.file("src.img"), dst = dir.file("dst.img"), tree = dir.file("tree");
    fixture::make_image(src, c.sourceSectors);
    ASSERT_TRUE(fixture::run(mkfs_command(c.sourceKind, c.sourceCluster, src)).ok());
    populate(src, 0, tree, true);
    // Another system's loader keeps a copy of the boot sector in a file of the root.
    std::string copyFile = dir.file("BOOTSECT.DOS");
    ASSERT_TRUE(fixture::run("dd if=" + src + " of=" + copyFile + " bs=512 count=1 status=none && " + mtools +
                             "mcopy -i " + src + " " + copyFile + " ::/")
                    .ok());
    fixture::make_image(dst, c.destSectors);
    testdisk::image_disk from(src), to(dst);

    PartitionInfo source = record_for(&from, 0, c.sourceSectors, c.sourceKind, false);
    PartitionInfo plan = record_for(&to, 0, c.destSectors, 0, false);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = c.destKind;
    p.blockSize = static_cast<uint8_t>(c.destCluster);
    p.minimumSize = c.minimum ? 1 : 0;
    PartitionInfo made = plan;
    uint8_t touched = 0;
    ErrorRecord* e = CopyPartition(&made, &source, &p, &touched);
    ASSERT_EQ(nullptr, e) << error_name(e);
    for (const auto& t : from.log)
        EXPECT_NE(3u, t.op) << "the source was written at " << t.lba;
    judge(dst, 0, made.fsSectors, tree, dir.file(""));
    auto blkid = run_blkid(dst);
    EXPECT_EQ("SOURCEVOL", blkid["LABEL"]);
    EXPECT_EQ("1234-ABCD", blkid["UUID"]);
    if (c.sourceKind == c.destKind) {
        // The copy carries the new parameter block.
        ASSERT_TRUE(fixture::run(mtools + "mcopy -o -i " + dst + " ::/BOOTSECT.DOS " + copyFile).ok());
        const size_t fields = c.destKind == FS_FAT32 ? 79 : 51;
        auto boot = fixture::read_bytes(dst, 11, fields);
        auto copy = fixture::read_bytes(copyFile, 11, fields);
        EXPECT_EQ(boot, copy);
    }
    if (c.destCluster) {
        EXPECT_EQ(c.destCluster, made.sectorsPerBlock);
    }
    if (c.minimum) {
        EXPECT_LT(made.fsSectors, c.sourceSectors);
    }
}

const copy_case copy_cases[] = {
    {"Fat16ToBigger", FS_FAT16, 40960, 4, FS_FAT16, 81920, 4, false},
    {"Fat16ToMinimum", FS_FAT16, 40960, 4, FS_FAT16, 40960, 4, true},
    {"Fat16Clusters4To8", FS_FAT16, 40960, 4, FS_FAT16, 40960, 8, false},
    {"Fat16Clusters8To2", FS_FAT16, 40960, 8, FS_FAT16, 40960, 2, false},
    {"Fat16ToFat32", FS_FAT16, 40960, 4, FS_FAT32, 140000, 1, false},
    {"Fat32ToFat16", FS_FAT32, 140000, 1, FS_FAT16, 40960, 2, false},
    {"Fat32ToBigger", FS_FAT32, 140000, 1, FS_FAT32, 200000, 1, false},
    {"Fat32Clusters1To2", FS_FAT32, 280000, 1, FS_FAT32, 280000, 2, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, FatCopy, ::testing::ValuesIn(copy_cases),
                         [](const ::testing::TestParamInfo<copy_case>& i) { return std::string(i.param.name); });

// A copy to another disk keeps its clusters where the source's lie modulo the cluster
// (the smaller of the two sizes): the absolute sectors at which the two data areas
// begin agree modulo it, so that a cluster of 4 KiB or more is copied page for page and
// a source aligned on its disk gives a copy aligned on its own. Where the planner's
// layout falls short of that, the reserved area (FAT32) or the root region (FAT16)
// takes the difference, at most one cluster given up, as mkfs.fat lays its volumes out.
// The plan made from the record agrees with the commit, and the copy is judged by
// fsck.fat and the tree.
struct aligned_copy_case {
    const char* name;
    uint32_t kind;
    uint32_t sourceSectors;
    uint32_t sourceCluster;
    uint32_t sourceStart; // the volume's first sector in its image
    uint32_t destKind;
    uint32_t destSectors;
    uint32_t destCluster; // 0: the planner chooses
    uint32_t destStart;
};
void PrintTo(const aligned_copy_case& c, std::ostream* os) { *os << c.name; }

// The images of an aligned copy: the populated source volume of `c` at its start in
// `src` (its tree in `tree`, `vol` a scratch image), and an empty `dst`.
void make_aligned_images(const aligned_copy_case& c, const std::string& vol, const std::string& src,
                         const std::string& dst, const std::string& tree)
{
    fixture::make_image(vol, c.sourceSectors);
    ASSERT_TRUE(fixture::run(mkfs_command(c.kind, c.sourceCluster, vol)).ok());
    populate(vol, 0, tree, true);
    fixture::make_image(src, c.sourceStart + c.sourceSectors);
    place_volume(vol, src, c.sourceStart);
    fixture::make_image(dst, c.destStart + c.destSectors);
}

// The parameters of the copy of `c`.
OperationParams aligned_params(const aligned_copy_case& c)
{
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = c.destKind;
    p.blockSize = static_cast<uint8_t>(c.destCluster);
    return p;
}

// Copies `source` to the place of `c` on `to` with `p`; `made` gets the copy's record.
void copy_aligned(const aligned_copy_case& c, PartitionInfo& source, OperationParams& p, testdisk::image_disk& to,
                  PartitionInfo& made)
{
    made = record_for(&to, c.destStart, c.destSectors, 0, false);
    uint8_t touched = 0;
    ErrorRecord* e = CopyPartition(&made, &source, &p, &touched);
    ASSERT_EQ(nullptr, e) << error_name(e);
}

// Makes the images of the case (make_aligned_images) and opens both disks, with the
// source's record; `tree` holds the source's files.
class FatCopyAlignment : public FatRelocation<aligned_copy_case> {
protected:
    void Open()
    {
        ASSERT_NO_FATAL_FAILURE(make_aligned_images(GetParam(), dir.file("vol.img"), src, dst, tree));
        from = std::make_unique<testdisk::image_disk>(src);
        to = std::make_unique<testdisk::image_disk>(dst);
        source = record_for(from.get(), GetParam().sourceStart, GetParam().sourceSectors, GetParam().kind, false);
    }
    std::string src = dir.file("src.img"), dst = dir.file("dst.img"), tree = dir.file("tree");
    std::unique_ptr<testdisk::image_disk> from, to;
    PartitionInfo source{};
};

TEST_P(FatCopyAlignment, TheCopysDataAreaKeepsTheSourcesClusterBoundaries)
{
    REQUIRE_TOOL("fsck.fat");
    REQUIRE_TOOL("mcopy");
    const aligned_copy_case& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(nullptr, FullCheckPartition(&source));
    OperationParams p = aligned_params(c);
    PartitionInfo plan = record_for(to.get(), c.destStart, c.destSectors, 0, false);
    ErrorRecord* planned = PlanLayoutFromInfo(&plan, &source, &p);
    ASSERT_EQ(nullptr, planned) << error_name(planned);
    PartitionInfo made;
    ASSERT_NO_FATAL_FAILURE(copy_aligned(c, source, p, *to, made));

    const uint64_t sourceData = uint64_t(c.sourceStart) + FATFirstDataSector(source);
    const uint64_t copyData = uint64_t(c.destStart) + FATFirstDataSector(made);
    const uint32_t boundary = std::min(source.sectorsPerBlock, made.sectorsPerBlock);
    EXPECT_EQ(sourceData % boundary, copyData % boundary)
        << "the source's data area begins at sector " << sourceData << ", the copy's at " << copyData;
    if (boundary >= 8 && sourceData % 8 == 0) {
        EXPECT_EQ(0u, copyData % 8) << "a source aligned to 4 KiB gives a copy aligned to 4 KiB";
    }
    EXPECT_EQ(FATFirstDataSector(plan), FATFirstDataSector(made)) << "the plan and the commit lay out alike";
    EXPECT_EQ(plan.fatReservedSectors, made.fatReservedSectors);
    EXPECT_EQ(plan.fatRootDirSectors, made.fatRootDirSectors);
    EXPECT_EQ(plan.blockCount, made.blockCount);
    EXPECT_EQ(plan.fsSectors, made.fsSectors);
    EXPECT_LE(made.fsSectors, c.destSectors);
    judge(dst, c.destStart, made.fsSectors, tree, dir.file(""));
}

// The new tables go out in pieces that end on 4 KiB of the disk, or where a table ends,
// each sector of them once: a write over part of a page makes the page cache read the
// page first, from the disk where it does not hold it.
TEST_P(FatCopyAlignment, TheNewTablesGoOutInWholePages)
{
    REQUIRE_TOOL("fsck.fat");
    REQUIRE_TOOL("mcopy");
    const aligned_copy_case& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open());
    OperationParams p = aligned_params(c);
    PartitionInfo made;
    ASSERT_NO_FATAL_FAILURE(copy_aligned(c, source, p, *to, made));

    const uint64_t tables = uint64_t(c.destStart) + made.fatReservedSectors;
    const uint64_t end = tables + uint64_t(made.fatCount) * made.fatSectors;
    std::vector<int> writes(end - tables, 0);
    for (const auto& t : to->log) {
        const uint64_t last = uint64_t(t.lba) + t.count;
        if (t.op != DISK_OP_WRITE || last <= tables || t.lba >= end)
            continue;
        EXPECT_TRUE(last % 8 == 0 || (last - tables) % made.fatSectors == 0)
            << "a table write of " << t.count << " sectors from " << t.lba << " ends inside a page";
        for (uint64_t s = std::max<uint64_t>(t.lba, tables); s < std::min(last, end); ++s)
            ++writes[s - tables];
    }
    const auto wrong = std::find_if(writes.begin(), writes.end(), [](int n) { return n != 1; });
    EXPECT_EQ(writes.end(), wrong) << "table sector " << (tables + (wrong - writes.begin())) << " written "
                                   << (wrong == writes.end() ? 0 : *wrong) << " times";
    judge(dst, c.destStart, made.fsSectors, tree, dir.file(""));
}

// The FAT32 volumes have clusters of 4 KiB, mkfs.fat's choice at their size; the FAT16
// ones of 4 KiB and of 32 KiB, whose alignment the root region takes.
const aligned_copy_case aligned_copy_cases[] = {
    {"Fat32SameSizeAndStart", FS_FAT32, 600000, 8, 2048, FS_FAT32, 600000, 0, 2048},
    {"Fat32ToAnOddStart", FS_FAT32, 600000, 8, 2048, FS_FAT32, 600000, 0, 63},
    {"Fat32FromAnOddStart", FS_FAT32, 600000, 8, 63, FS_FAT32, 600000, 0, 2048},
    {"Fat32ToBigger", FS_FAT32, 600000, 8, 2048, FS_FAT32, 750000, 0, 2048},
    {"Fat16SameSizeAndStart", FS_FAT16, 40960, 8, 2048, FS_FAT16, 40960, 8, 2048},
    {"Fat16LargeClustersToSmaller", FS_FAT16, 300000, 64, 2048, FS_FAT16, 280000, 64, 2048},
    {"Fat16Clusters8To16", FS_FAT16, 81920, 8, 2048, FS_FAT16, 81920, 16, 2048},
    {"Fat16ToFat32", FS_FAT16, 81920, 8, 2048, FS_FAT32, 600000, 8, 2048},
};

INSTANTIATE_TEST_SUITE_P(Cases, FatCopyAlignment, ::testing::ValuesIn(aligned_copy_cases),
                         [](const ::testing::TestParamInfo<aligned_copy_case>& i) { return std::string(i.param.name); });

struct move_case {
    const char* name;
    uint32_t kind;
    uint32_t cluster;
    int32_t shift; // sectors the partition moves
    // Planning refuses the move, and so does the commit, before any write (the table
    // says why).
    bool refused = false;
};
void PrintTo(const move_case& c, std::ostream* os) { *os << c.name; }
using FatMove = FatRelocation<move_case>;

TEST_P(FatMove, ASameDiskMoveReadsEverySectorBeforeWritingIt)
{
    REQUIRE_TOOL("fsck.fat");
    REQUIRE_TOOL("mcopy");
    REQUIRE_TOOL("sfdisk");
    const move_case& c = GetParam();
    const uint32_t size = c.kind == FS_FAT32 ? 140000 : 40960;
    const uint32_t start = 4096;
    std::string img = dir.file("disk.img"), tree = dir.file("tree"), vol = dir.file("vol.img");
    fixture::make_image(img, start + size + 8192);
    fixture::sfdisk_apply(img, "label: dos\nstart=" + std::to_string(start) + ", size=" + std::to_string(size) +
                                   ", type=" + (c.kind == FS_FAT32 ? "c" : "6") + "\n");
    fixture::make_image(vol, size);
    ASSERT_TRUE(fixture::run(mkfs_command(c.kind, c.cluster, vol)).ok());
    populate(vol, 0, tree, false);
    place_volume(vol, img, start);
    testdisk::image_disk disk(img);
    PartitionInfo source = record_for(&disk, start, size, c.kind, false);
    // Tracked sectors: the partition's start moves with it, a sector inside the
    // reserved area begins no cluster and is dropped.
    source.id[1] = start;
    source.id[2] = start + 1;
    const uint32_t newStart = static_cast<uint32_t>(static_cast<int64_t>(start) + c.shift);
    PartitionInfo made = record_for(&disk, newStart, size, 0, false);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = c.kind;
    p.blockSize = static_cast<uint8_t>(c.cluster);
    uint8_t touched = 0;
    if (c.refused) {
        PartitionInfo checked = source;
        ASSERT_EQ(nullptr, FullCheckPartition(&checked));
        PartitionInfo dry = record_for(&disk, newStart, size, 0, false);
        ErrorRecord* planned = PlanLayoutFromInfo(&dry, &checked, &p);
        ASSERT_NE(nullptr, planned) << "planning accepts the move";
        EXPECT_EQ(static_cast<uint32_t>(ErrResizeImpossible), static_cast<uint32_t>(planned->code)) << error_name(planned);
        ErrorRecord* e = CopyPartition(&made, &source, &p, &touched);
        EXPECT_EQ(planned, e) << "the commit: " << error_name(e);
        EXPECT_EQ(0, touched);
        for (const auto& t : disk.log)
            EXPECT_NE(3u, t.op) << "a refused move wrote at " << t.lba;
        judge(img, start, size, tree, dir.file(""));
        return;
    }
    ErrorRecord* e = CopyPartition(&made, &source, &p, &touched);
    ASSERT_EQ(nullptr, e) << error_name(e);
    // A move up lands its new metadata on the old volume's first clusters, which move
    // inside the old volume first.
    expect_reads_before_writes(disk, start, size, c.shift > 0);
    EXPECT_EQ(newStart, made.id[1]);
    EXPECT_EQ(0u, made.id[2]);
    judge(img, newStart, made.fsSectors, tree, dir.file(""));
    EXPECT_EQ("SOURCEVOL", trimmed_label(made.label));
}

// The FAT16 volume's boot sector, tables and root take 116 sectors, the FAT32 volume's
// 2186. A FAT16 move by less than that is refused: its new tables and root would be
// written over the old ones, shifted and with other cluster numbers, before its new boot
// sector names them, and a stop in between would leave neither volume readable; the old
// volume can spare one table, but the new tables and the fixed root need sectors of the
// other or of the old root. FAT32 has no fixed root: the old volume reads one table
// alone, and a new one lands in the other's place before a boot sector names it alone.
// A move by more clears the old clusters under the new metadata first (up), or writes it
// before the old volume (down).
const move_case move_cases[] = {
    {"Fat16UpOneSector", FS_FAT16, 4, 1, true},
    {"Fat16DownOneSector", FS_FAT16, 4, -1, true},
    {"Fat16UpHalfCluster", FS_FAT16, 4, 2, true},
    {"Fat16DownOneCluster", FS_FAT16, 4, -4, true},
    {"Fat16UpOneCluster", FS_FAT16, 4, 4, true},
    {"Fat32UpOneSector", FS_FAT32, 1, 1},
    {"Fat32DownOneSector", FS_FAT32, 1, -1},
    // What the engine offers, a MiB, is less than these tables.
    {"Fat32UpOneMiBLessThanItsTables", FS_FAT32, 1, 2048},
    {"Fat16UpPastItsTables", FS_FAT16, 4, 121},
    {"Fat16DownPastItsTables", FS_FAT16, 4, -119},
    {"Fat16UpOneMiB", FS_FAT16, 4, 2048},
    {"Fat32UpPastItsTables", FS_FAT32, 1, 2201},
    {"Fat32DownPastItsTables", FS_FAT32, 1, -2199},
};

INSTANTIATE_TEST_SUITE_P(Cases, FatMove, ::testing::ValuesIn(move_cases),
                         [](const ::testing::TestParamInfo<move_case>& i) { return std::string(i.param.name); });

} // namespace

namespace {

struct grow_case {
    const char* name;
    const char* mkfs;        // mkfs.fat's options beyond the kind and the label
    uint32_t sectors, grown; // the partition before and after
    uint32_t cluster;        // the cluster size asked for
};
void PrintTo(const grow_case& c, std::ostream* os) { *os << c.name; }
using FatGrowWhereItLies = FatRelocation<grow_case>;

uint32_t boot_field(const std::string& image, uint64_t sector, size_t at, size_t bytes)
{
    const auto b = fixture::read_bytes(image, sector * 512 + at, bytes);
    uint32_t v = 0;
    for (size_t k = bytes; k > 0; --k)
        v = v << 8 | b[k - 1];
    return v;
}

// The volume at `start` of `disk`, `sectors` long, checked, planned grown to `grown`
// sectors and then grown by the commit: `made` is the committed record, and the plan must
// have foretold its size and cluster count.
void plan_and_grow(testdisk::image_disk& disk, uint32_t start, uint32_t sectors, uint32_t grown, uint32_t kind,
                   OperationParams& p, PartitionInfo& made)
{
    PartitionInfo checked = record_for(&disk, start, sectors, kind, false);
    ASSERT_EQ(nullptr, FullCheckPartition(&checked));
    PartitionInfo dry = record_for(&disk, start, grown, 0, false);
    ErrorRecord* planned = PlanLayoutFromInfo(&dry, &checked, &p);
    ASSERT_EQ(nullptr, planned) << error_name(planned);
    PartitionInfo source = record_for(&disk, start, sectors, kind, false);
    made = record_for(&disk, start, grown, 0, false);
    uint8_t touched = 0;
    ErrorRecord* e = CopyPartition(&made, &source, &p, &touched);
    ASSERT_EQ(nullptr, e) << error_name(e);
    EXPECT_EQ(dry.fsSectors, made.fsSectors);
    EXPECT_EQ(dry.blockCount, made.blockCount);
}

// A FAT32 grow where the volume lies, planned and committed alike, keeps the old reserved
// area and tables, and with them the data area and every cluster number: the key
// assertions are the unchanged reserved count and table size of a larger volume.
TEST_P(FatGrowWhereItLies, KeepsTheOldTablesWherePlanAndCommitAgree)
{
    REQUIRE_TOOL("fsck.fat");
    REQUIRE_TOOL("mcopy");
    const grow_case& c = GetParam();
    const uint32_t start = 2048;
    std::string img = dir.file("disk.img"), tree = dir.file("tree"), vol = dir.file("vol.img");
    fixture::make_image(img, start + c.grown);
    fixture::make_image(vol, c.sectors);
    ASSERT_TRUE(fixture::run("mkfs.fat -F 32 " + std::string(c.mkfs) + " -n SOURCEVOL " + vol + " >/dev/null 2>&1").ok());
    populate(vol, 0, tree, false);
    ASSERT_TRUE(fixture::copy_bytes(vol, 0, UINT64_MAX, img, uint64_t(start) * 512));
    fixture::run("rm -f " + vol);
    const uint32_t reserved = boot_field(img, start, 14, 2), tables = boot_field(img, start, 36, 4);
    const uint32_t total = boot_field(img, start, 32, 4);
    testdisk::image_disk disk(img);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_FAT32;
    p.blockSize = static_cast<uint8_t>(c.cluster);
    PartitionInfo made;
    plan_and_grow(disk, start, c.sectors, c.grown, FS_FAT32, p, made);
    if (HasFatalFailure())
        return;
    EXPECT_GT(made.fsSectors, total);
    EXPECT_EQ(reserved, boot_field(img, start, 14, 2));
    EXPECT_EQ(tables, boot_field(img, start, 36, 4));
    EXPECT_EQ(made.fsSectors, boot_field(img, start, 32, 4));
    judge(img, start, made.fsSectors, tree, dir.file(""));
}

// mkfs.fat rounds the tables up: a grow by a hundred clusters fits them. It also gives a
// volume more reserved sectors than the planner takes where it aligns the data area
// (here asked for), which the grow keeps as well.
const grow_case grow_cases[] = {
    {"TablesRoundedUp", "-s 2", 140000, 140200, 2},
    {"MoreReservedThanThePlannersOwn", "-s 2 -R 40", 140000, 140200, 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, FatGrowWhereItLies, ::testing::ValuesIn(grow_cases),
                         [](const ::testing::TestParamInfo<grow_case>& i) { return std::string(i.param.name); });

} // namespace

namespace {

// A grow where the volume lies fills its partition: the planner's own cluster size, the
// smallest the kind allows for the place, and as many clusters as it holds, planned and
// committed alike. The key assertions: the volume ends less than a cluster before the
// partition does, fsck.fat finds nothing and the tree is whole, and fatresize (libparted)
// reads the result with the size the volume says it has.
struct fill_case {
    const char* name;
    const char* mkfs;        // mkfs.fat's options
    uint32_t sectors, grown; // the partition before and after
    uint32_t cluster;        // the cluster size the grow must take
};
void PrintTo(const fill_case& c, std::ostream* os) { *os << c.name; }
using FatGrowFills = FatRelocation<fill_case>;

TEST_P(FatGrowFills, TheVolumeFillsItsPartitionWherePlanAndCommitAgree)
{
    for (const char* tool : {"fsck.fat", "mcopy", "sfdisk", "fatresize"})
        REQUIRE_TOOL(tool);
    const fill_case& c = GetParam();
    const uint32_t start = 2048;
    const uint32_t kind = kind_of_mkfs(c.mkfs);
    std::string img = dir.file("disk.img"), tree = dir.file("tree"), vol = dir.file("vol.img");
    fixture::make_image(img, uint64_t(start) + c.grown);
    fixture::sfdisk_apply(img, "label: dos\nstart=" + std::to_string(start) + ", size=" + std::to_string(c.grown) +
                                   ", type=" + (kind == FS_FAT32 ? "c" : "6") + "\n");
    fixture::make_image(vol, c.sectors);
    ASSERT_TRUE(fixture::run("mkfs.fat " + std::string(c.mkfs) + " -n SOURCEVOL " + vol + " >/dev/null 2>&1").ok());
    populate(vol, 0, tree, false);
    ASSERT_TRUE(fixture::copy_bytes(vol, 0, UINT64_MAX, img, uint64_t(start) * 512));
    fixture::run("rm -f " + vol);
    testdisk::image_disk disk(img);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = kind;
    // The engine asks for the FAT32 layout exactly where the partition lies.
    p.exactLayout = kind == FS_FAT32;
    PartitionInfo made;
    plan_and_grow(disk, start, c.sectors, c.grown, kind, p, made);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(c.cluster, made.sectorsPerBlock);
    EXPECT_LE(made.fsSectors, c.grown);
    EXPECT_LT(c.grown - made.fsSectors, made.sectorsPerBlock) << made.fsSectors << " of " << c.grown << " sectors";

    // The volume alone, its holes kept, for fsck.fat and mtools.
    const std::string part = dir.file("part.img");
    ASSERT_TRUE(fixture::copy_bytes(img, uint64_t(start) * 512, uint64_t(made.fsSectors) * 512, part, 0));
    fsck_report fsck = run_fsck(part);
    EXPECT_EQ(0, fsck.status) << fsck.text;
    auto r = fixture::run("rm -rf " + dir.file("out") + " && mkdir " + dir.file("out") + " && " + mtools +
                          "mcopy -s -n -i " + part + " ::/ " + dir.file("out") + "/ 2>&1 && diff -r " + tree + " " +
                          dir.file("out") + " 2>&1");
    EXPECT_TRUE(r.ok()) << r.out;
    const auto info = fixture::run("fatresize -i -n 1 " + img + " 2>&1");
    EXPECT_TRUE(info.ok()) << info.out;
    EXPECT_NE(std::string::npos, info.out.find(kind == FS_FAT32 ? "FAT: fat32" : "FAT: fat16")) << info.out;
    EXPECT_NE(std::string::npos, info.out.find("Cur size: " + std::to_string(uint64_t(made.fsSectors) * 512)))
        << info.out;
}

// Past 65518 clusters of 4 sectors the grow merges pairs of clusters, whether the new
// tables come out shorter than the old ones (a 100 MiB source) or longer (64 MiB). A
// FAT32 grow whose tables cover the whole old volume turns over through the head of its
// first table, in the place of the old first one.
const fill_case fill_cases[] = {
    {"Fat16From100MiBTo133MiB", "-F 16 -s 4", 100 * 2048, 133 * 2048, 8},
    {"Fat16From64MiBTo133MiB", "-F 16 -s 4", 64 * 2048, 133 * 2048, 8},
    // To the end of a disk of 2^32 - 1 sectors, the most a partition table describes:
    // tables of 256 MiB each, longer than the whole old volume (a sparse image).
    {"Fat32ToTheEndOfA2TiBDisk", "-F 32 -s 8", 600000, 0xFFFFFFFFu - 2048, 64},
};

INSTANTIATE_TEST_SUITE_P(Cases, FatGrowFills, ::testing::ValuesIn(fill_cases),
                         [](const ::testing::TestParamInfo<fill_case>& i) { return std::string(i.param.name); });

// A FAT32 volume of a single table grown to the end of a 2 TiB disk: its new table covers
// nearly all of it, and with one table it cannot read another alone while a new one, or
// a new one's head, stands in for it. Planning refuses, saying why, and the commit
// refuses alike before any write.
TEST_F(FatGrowFills, ASingleTableFat32GrowToTheEndOfA2TiBDiskIsRefusedSayingWhy)
{
    REQUIRE_TOOL("mcopy");
    const uint32_t start = 2048, sectors = 600000, grown = 0xFFFFFFFFu - 2048;
    std::string img = dir.file("disk.img"), tree = dir.file("tree"), vol = dir.file("vol.img");
    fixture::make_image(img, uint64_t(start) + grown);
    fixture::make_image(vol, sectors);
    ASSERT_TRUE(fixture::run("mkfs.fat -F 32 -s 8 -f 1 -n SOURCEVOL " + vol + " >/dev/null 2>&1").ok());
    populate(vol, 0, tree, false);
    ASSERT_TRUE(fixture::copy_bytes(vol, 0, UINT64_MAX, img, uint64_t(start) * 512));
    fixture::run("rm -f " + vol);
    testdisk::image_disk disk(img);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_FAT32;
    p.exactLayout = 1;
    PartitionInfo checked = record_for(&disk, start, sectors, FS_FAT32, false);
    ASSERT_EQ(nullptr, FullCheckPartition(&checked));
    PartitionInfo dry = record_for(&disk, start, grown, 0, false);
    ErrorRecord* planned = PlanLayoutFromInfo(&dry, &checked, &p);
    ASSERT_NE(nullptr, planned);
    EXPECT_EQ(uint32_t(ErrResizeImpossible), uint32_t(planned->code));
    // Not the bare record: the words say what stops it.
    EXPECT_EQ(0u, std::string(planned->text()).rfind("Resize impossible: ", 0)) << planned->text();
    PartitionInfo source = record_for(&disk, start, sectors, FS_FAT32, false);
    PartitionInfo made = record_for(&disk, start, grown, 0, false);
    uint8_t touched = 0;
    ErrorRecord* e = CopyPartition(&made, &source, &p, &touched);
    EXPECT_EQ(planned, e) << error_name(e);
    EXPECT_EQ(0, touched);
    for (const auto& t : disk.log)
        EXPECT_NE(3u, t.op) << "a refused grow wrote at " << t.lba;
}

} // namespace

namespace {

class FatMoveFault : public FatCopy {
protected:
    static constexpr uint32_t sectors = 40960;
    // Copies the FAT16 volume of `sectors` sectors at sector 0 of `from` to sector `at` of
    // `to` (the same disk for a move), into clusters of `cluster` sectors.
    static ErrorRecord* copy(testdisk::image_disk& from, testdisk::image_disk& to, uint32_t at, uint32_t cluster,
                             uint8_t& touched)
    {
        PartitionInfo made;
        return copy_volume(&from, FS_FAT16, sectors, &to, sectors, FS_FAT16, cluster, made, touched, at);
    }
    // A FAT16 volume of `sectors` sectors in 4-sector clusters holding `tree`.
    static void make_volume(const std::string& image, const std::string& tree, bool big)
    {
        fixture::make_image(image, sectors);
        ASSERT_TRUE(fixture::run(mkfs_command(FS_FAT16, 4, image)).ok());
        populate(image, 0, tree, big);
    }
    // Its boot sector, tables and root take 116 sectors: a move up by less is refused (its
    // new tables would be written over the old ones), one by a little more is not.
    static constexpr uint32_t shift = 121;
    // `volume` at the start of a new image with room to move it up.
    static void place_for_move(const std::string& volume, const std::string& image)
    {
        fixture::make_image(image, sectors + 128);
        ASSERT_TRUE(fixture::run("dd if=" + volume + " of=" + image + " conv=notrunc,sparse status=none").ok());
    }
};

// A write that fails half-way through a copy to another disk leaves the source as it was
// and reports the failure; one that fails in an overlapping move says the partition was
// touched.
TEST_F(FatMoveFault, AFailedWriteLosesNothingOfTheSource)
{
    REQUIRE_TOOL("fsck.fat");
    REQUIRE_TOOL("mcopy");
    std::string src = dir.file("src.img"), dst = dir.file("dst.img"), tree = dir.file("tree");
    make_volume(src, tree, true);
    fixture::make_image(dst, sectors);
    {
        testdisk::image_disk from(src), to(dst);
        to.failing.insert(300);
        uint8_t touched = 0;
        ErrorRecord* e = copy(from, to, 0, 8, touched);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(0, touched) << "another disk's failure does not touch the source";
        for (const auto& t : from.log)
            EXPECT_NE(3u, t.op) << "the source was written at " << t.lba;
    }
    judge(src, 0, sectors, tree, dir.file(""));

    // The same volume moved up past its tables on its own disk, the write failing midway.
    place_for_move(src, dst);
    testdisk::image_disk disk(dst);
    disk.failingWrites.insert(shift); // the new boot sector, written after the data
    uint8_t touched = 0;
    ErrorRecord* e = copy(disk, disk, shift, 4, touched);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(1, touched);
    expect_reads_before_writes(disk, 0, sectors, true);
}

// A move up past the old tables first moves the old clusters under the new ones aside,
// inside the old volume; wherever the disk then stops taking writes, at the end of each write
// request in turn, the failure says the partition was touched, also when the stop comes
// after that clearing, before the copy itself has written anything.
TEST_F(FatMoveFault, EveryStopOfAnOverlappingMoveSaysThePartitionWasTouched)
{
    REQUIRE_TOOL("mcopy");
    std::string src = dir.file("src.img"), pristine = dir.file("pristine.img"), image = dir.file("image.img"),
                tree = dir.file("tree");
    make_volume(src, tree, false);
    place_for_move(src, pristine);
    auto move = [&](testdisk::image_disk& disk, uint8_t& touched) { return copy(disk, disk, shift, 4, touched); };
    auto fresh = [&] { ASSERT_TRUE(fixture::run("cp --sparse=always " + pristine + " " + image).ok()); };
    std::vector<uint32_t> requests;
    fresh();
    {
        testdisk::image_disk disk(image);
        uint8_t touched = 0;
        ErrorRecord* e = move(disk, touched);
        ASSERT_EQ(nullptr, e) << e->text();
        for (const auto& t : disk.log)
            if (t.op == DISK_OP_WRITE)
                requests.push_back(t.count);
    }
    ASSERT_GT(requests.size(), 2u);
    uint64_t landed = 0;
    for (size_t k = 0; k + 1 < requests.size(); ++k) {
        landed += requests[k];
        fresh();
        testdisk::image_disk disk(image);
        disk.device().writes_left = static_cast<int64_t>(landed);
        uint8_t touched = 0;
        EXPECT_NE(nullptr, move(disk, touched)) << "stopped after " << landed << " sectors";
        EXPECT_EQ(1, touched) << "stopped after " << landed << " sectors";
    }
}

} // namespace

namespace {

class FatMoveRoom : public FatCopy {};

// A full volume moved up by one cluster: its first cluster lies under the new tables and
// has nowhere to go inside the old volume, so planning refuses, and so does the commit,
// before anything is written.
TEST_F(FatMoveRoom, AFullVolumeMovedOverItsOwnClustersIsRefusedBeforeAnyWrite)
{
    REQUIRE_TOOL("fsck.fat");
    REQUIRE_TOOL("mcopy");
    const uint32_t size = 40960, start = 64;
    std::string img = dir.file("disk.img"), vol = dir.file("vol.img"), tree = dir.file("tree");
    fixture::make_image(vol, size);
    ASSERT_TRUE(fixture::run(mkfs_command(FS_FAT16, 4, vol)).ok());
    populate(vol, 0, tree, false);
    // What fsck.fat counts free is filled by one more file.
    auto counted = fixture::run("fsck.fat -n " + fixture::sh_quote(vol) + " 2>&1 | sed -n 's#.* \\([0-9]*\\)/\\([0-9]*\\) clusters#\\2 \\1#p'");
    uint64_t total = 0, used = 0;
    ASSERT_EQ(2, std::sscanf(counted.out.c_str(), "%lu %lu", &total, &used)) << counted.out;
    const std::string fill = dir.file("fill.bin");
    ASSERT_TRUE(fixture::run("head -c " + std::to_string((total - used) * 2048) + " /dev/urandom > " + fixture::sh_quote(fill) +
                             " && " + mtools + "mcopy -i " + fixture::sh_quote(vol) + " " + fixture::sh_quote(fill) + " ::/")
                    .ok());
    fixture::make_image(img, start + size + 64);
    ASSERT_TRUE(fixture::run("dd if=" + vol + " of=" + img + " bs=512 seek=" + std::to_string(start) +
                             " conv=notrunc,sparse status=none")
                    .ok());
    testdisk::image_disk disk(img);
    PartitionInfo source = record_for(&disk, start, size, FS_FAT16, false);
    ASSERT_EQ(nullptr, FullCheckPartition(&source));
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_FAT16;
    p.blockSize = 4;
    PartitionInfo dry = record_for(&disk, start + 4, size, 0, false);
    ErrorRecord* e = PlanLayoutFromInfo(&dry, &source, &p);
    ASSERT_NE(nullptr, e) << "a move with no room inside the old volume was planned";
    EXPECT_EQ(static_cast<uint32_t>(ErrResizeImpossible), static_cast<uint32_t>(e->code)) << error_name(e);

    PartitionInfo from = record_for(&disk, start, size, FS_FAT16, false);
    PartitionInfo made = record_for(&disk, start + 4, size, 0, false);
    uint8_t touched = 0;
    e = CopyPartition(&made, &from, &p, &touched);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(0, touched);
    for (const auto& t : disk.log)
        EXPECT_NE(3u, t.op) << "written at " << t.lba;
}

} // namespace

namespace {

class FatMerge : public FatCopy {};

// Clusters of 2 KiB merged into clusters of 4 KiB: a file of one old cluster fills half
// of its new one, and the other half must read as zeros, also in a later batch, whose
// buffer held other files' data before. The small files follow 6 MiB of random data, so
// they travel in the second batch.
TEST_F(FatMerge, AGroupCutShortByItsFileIsPaddedWithZeros)
{
    REQUIRE_TOOL("fsck.fat");
    REQUIRE_TOOL("mcopy");
    const uint32_t sectors = 40960, fileBytes = 1000, newClusterBytes = 8 * 512;
    const int smallFiles = 24;
    const std::string tag = "PADDEDGROUPFILE";
    std::string src = dir.file("src.img"), dst = dir.file("dst.img"), tree = dir.file("tree");
    fixture::make_image(src, sectors);
    ASSERT_TRUE(fixture::run(mkfs_command(FS_FAT16, 4, src)).ok());
    const std::string script =
        "set -e; mkdir -p " + tree + "; cd " + tree + "; for i in $(seq 1 6); do head -c 1048576 /dev/urandom > big$i.bin; done; " +
        mtools + "mcopy -i " + fixture::sh_quote(src) + " big*.bin ::/; for i in $(seq 1 " + std::to_string(smallFiles) +
        "); do { printf '" + tag + "%c' $((i % 26 + 65)); head -c " + std::to_string(fileBytes - tag.size() - 1) +
        " /dev/urandom; } > s$i.bin; done; " + mtools + "mcopy -i " + fixture::sh_quote(src) + " s*.bin ::/";
    auto filled = fixture::run("bash -c " + fixture::sh_quote(script) + " 2>&1");
    ASSERT_TRUE(filled.ok()) << filled.out;
    fixture::make_image(dst, sectors);
    testdisk::image_disk from(src), to(dst);
    PartitionInfo made;
    uint8_t touched = 0;
    ErrorRecord* e = copy_volume(&from, FS_FAT16, sectors, &to, sectors, FS_FAT16, 8, made, touched);
    ASSERT_EQ(nullptr, e) << error_name(e);
    ASSERT_EQ(8u, made.sectorsPerBlock);
    judge(dst, 0, made.fsSectors, tree, dir.file(""));

    // Each small file starts a cluster; past its bytes the cluster holds nothing.
    const auto image = fixture::read_bytes(dst, 0, static_cast<size_t>(sectors) * 512);
    int found = 0;
    for (size_t at = 0; at + newClusterBytes <= image.size(); at += 512) {
        if (std::memcmp(image.data() + at, tag.data(), tag.size()) != 0)
            continue;
        ++found;
        const auto tail = image.begin() + static_cast<std::ptrdiff_t>(at + fileBytes);
        const auto end = image.begin() + static_cast<std::ptrdiff_t>(at + newClusterBytes);
        EXPECT_EQ(end, std::find_if(tail, end, [](uint8_t b) { return b != 0; }))
            << "the cluster at byte " << at << " holds data past its file's end";
    }
    EXPECT_EQ(smallFiles, found);
}

} // namespace

namespace {

// Where the disk reads beside its other calls, each batch is read on a thread of its own
// while the one before it is written: the copy holds the same tree, a merged group is
// still padded with zeros, and on the same disk no sector is written before it was read
// (judged on the device's own log, which holds the thread's reads in their order too).
// Three files of about 3 MB more make the copy run in several batches. (A FAT16 volume
// moved by a few sectors keeps its clusters where they are: its moves are FAT32's.)
struct read_ahead_case {
    const char* name;
    uint32_t kind;
    uint32_t cluster, destCluster; // sectors; 0: the planner chooses
    bool otherDisk;
    int32_t shift; // sectors the volume moves on the same disk
};
void PrintTo(const read_ahead_case& c, std::ostream* os) { *os << c.name; }
using FatReadAhead = FatRelocation<read_ahead_case>;

TEST_P(FatReadAhead, EveryBatchReadBesideTheWritesHoldsTheSameTree)
{
    REQUIRE_TOOL("fsck.fat");
    REQUIRE_TOOL("mcopy");
    const read_ahead_case& c = GetParam();
    const uint32_t size = c.kind == FS_FAT32 ? 140000 : 40960, start = 4096;
    std::string img = dir.file("disk.img"), other = dir.file("other.img"), tree = dir.file("tree"),
                vol = dir.file("vol.img");
    fixture::make_image(vol, size);
    ASSERT_TRUE(fixture::run(mkfs_command(c.kind, c.cluster, vol)).ok());
    populate(vol, 0, tree, true);
    ASSERT_TRUE(fixture::run("cd " + tree + " && for i in 1 2 3; do head -c 3000000 /dev/urandom > more$i.bin; done && " +
                             mtools + "mcopy -i " + vol + " more*.bin ::/")
                    .ok());
    fixture::make_image(img, start + size + 8192);
    place_volume(vol, img, start);
    fixture::make_image(other, start + size);
    testdisk::image_disk disk(img), second(other);
    disk.concurrentReads = second.concurrentReads = true;
    testdisk::image_disk& target = c.otherDisk ? second : disk;
    PartitionInfo source = record_for(&disk, start, size, c.kind, false);
    const uint32_t newStart = static_cast<uint32_t>(static_cast<int64_t>(start) + c.shift);
    PartitionInfo made = record_for(&target, newStart, size, 0, false);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = c.kind;
    p.blockSize = static_cast<uint8_t>(c.destCluster);
    // A move keeps the layout exactly, so that no cluster keeps its sectors.
    p.exactLayout = c.otherDisk ? 0 : 1;
    uint8_t touched = 0;
    ErrorRecord* e = CopyPartition(&made, &source, &p, &touched);
    ASSERT_EQ(nullptr, e) << error_name(e);
    if (c.destCluster) {
        EXPECT_EQ(c.destCluster, made.sectorsPerBlock);
    }
    uint32_t asked = 0;
    for (const auto& t : disk.log)
        asked += t.op == DISK_OP_READ ? t.count : 0;
    EXPECT_LT(asked + 3 * 5859u, disk.device().count_sectors(DISK_OP_READ))
        << "the files' data was read by the thread, not through the sector I/O";
    if (!c.otherDisk)
        expect_reads_before_writes(disk.device().log(), start, size, c.shift > 0);
    judge(c.otherDisk ? other : img, newStart, made.fsSectors, tree, dir.file(""));
}

const read_ahead_case read_ahead_cases[] = {
    {"Fat32ToAnotherDisk", FS_FAT32, 1, 0, true, 0},
    {"Fat16MergedToAnotherDisk", FS_FAT16, 4, 8, true, 0},
    {"Fat32UpOneSector", FS_FAT32, 1, 0, false, 1},
    {"Fat32DownOneSector", FS_FAT32, 1, 0, false, -1},
};

INSTANTIATE_TEST_SUITE_P(Cases, FatReadAhead, ::testing::ValuesIn(read_ahead_cases),
                         [](const ::testing::TestParamInfo<read_ahead_case>& i) { return std::string(i.param.name); });

} // namespace
