// Stream-out of populated FAT12, FAT16 and FAT32 volumes to another disk: the boot area,
// the active table, the root and every used cluster reach the same sectors of the
// target, every read lies between the hooks' calls, and the target, once its second
// table is made from the first as a restore does, is a volume fsck.fat accepts and
// mtools reads as the same tree. A snapshot hands out the used clusters without the bad
// ones and the boundaries of the areas before the data.
#include <gtest/gtest.h>

#include "resizer/library/array.h"
#include "resizer/library/bitmap.h"

#include "fat_volume.h"

using namespace fattools;
using namespace fatvolume;

namespace {

// Notes where in the source's transfer log each pair of hook calls lies.
class WindowHooks : public resizer::StreamOutHooks {
public:
    explicit WindowHooks(const testdisk::image_disk& disk) : disk_(disk) {}
    void BeforeRead() override
    {
        EXPECT_FALSE(open_) << "BeforeRead twice";
        open_ = true;
        windows.push_back({disk_.log.size(), disk_.log.size()});
    }
    void AfterRead() override
    {
        EXPECT_TRUE(open_) << "AfterRead without BeforeRead";
        open_ = false;
        windows.back().second = disk_.log.size();
    }
    bool Inside(size_t transfer) const
    {
        for (auto& [from, to] : windows)
            if (transfer >= from && transfer < to)
                return true;
        return false;
    }
    std::vector<std::pair<size_t, size_t>> windows;
private:
    const testdisk::image_disk& disk_;
    bool open_ = false;
};

struct stream_case {
    const char* name;
    uint32_t bits;
    uint32_t sectors;
    uint32_t cluster;
};
void PrintTo(const stream_case& c, std::ostream* os) { *os << c.name; }
using FatStream = FatRelocation<stream_case>;

TEST_P(FatStream, TheTargetHoldsTheVolumeWithOneTable)
{
    REQUIRE_TOOL("fsck.fat");
    REQUIRE_TOOL("mcopy");
    const stream_case& c = GetParam();
    std::string src = dir.file("src.img"), dst = dir.file("dst.img"), tree = dir.file("tree");
    fixture::make_image(src, c.sectors);
    ASSERT_TRUE(fixture::run("mkfs.fat -F " + std::to_string(c.bits) + " -s " + std::to_string(c.cluster) +
                             " -n STREAMED -i 2468ACE0 " + src + " >/dev/null 2>&1")
                    .ok());
    populate(src, 0, tree, c.bits != 12);
    const fsck_report before = run_fsck(src);
    ASSERT_EQ(0, before.status) << before.text;
    fixture::make_image(dst, c.sectors);
    testdisk::image_disk from(src), to(dst);
    PartitionInfo r = record_for(&from, 0, c.sectors, c.bits == 32 ? FS_FAT32 : FS_FAT16, false);
    ASSERT_EQ(nullptr, FullCheckPartition(&r));
    WindowHooks hooks(from);
    const size_t checked = from.log.size();
    StreamOutPartition(&r, &to, nullptr, &hooks);

    size_t reads = 0;
    for (size_t k = checked; k < from.log.size(); ++k) {
        EXPECT_NE(3u, from.log[k].op) << "the source was written at " << from.log[k].lba;
        if (from.log[k].op == 2) {
            ++reads;
            EXPECT_TRUE(hooks.Inside(k)) << "read of " << from.log[k].lba << " outside the hooks";
        }
    }
    EXPECT_GT(reads, 0u);
    // What was written: the metadata with one table, and the used clusters, once each.
    const uint32_t firstTable = r.fatReservedSectors, tableSectors = r.fatSectors;
    for (uint32_t s : to.written)
        EXPECT_FALSE(s >= firstTable + tableSectors && s < firstTable + r.fatCount * tableSectors)
            << "sector " << s << " of another table copy";
    const uint64_t expected = before.firstDataSector - uint64_t(tableSectors) * (r.fatCount - 1) +
                              uint64_t(before.usedClusters) * c.cluster;
    EXPECT_EQ(expected, to.written.size());

    // A restore makes the other copy from the active one.
    ASSERT_TRUE(fixture::run("dd if=" + dst + " of=" + dst + " bs=512 skip=" + std::to_string(firstTable) + " seek=" +
                             std::to_string(firstTable + tableSectors) + " count=" + std::to_string(tableSectors) +
                             " conv=notrunc status=none")
                    .ok());
    judge(dst, 0, c.sectors, tree, dir.path());
    auto blkid = run_blkid(dst);
    EXPECT_EQ("STREAMED", blkid["LABEL"]);
    EXPECT_EQ("2468-ACE0", blkid["UUID"]);
}

const stream_case stream_cases[] = {
    {"Fat12", 12, 8192, 2},
    {"Fat16", 16, 40960, 4},
    {"Fat32", 32, 140000, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, FatStream, ::testing::ValuesIn(stream_cases),
                         [](const ::testing::TestParamInfo<stream_case>& i) { return std::string(i.param.name); });

TEST(FatSnapshot, HandsOutTheUsedClustersAndTheAreaBoundaries)
{
    REQUIRE_TOOL("fsck.fat");
    REQUIRE_TOOL("mcopy");
    register_processors();
    fixture::temp_dir dir;
    std::string img = dir.file("v.img"), tree = dir.file("tree");
    fixture::make_image(img, 40960);
    ASSERT_TRUE(fixture::run(mkfs_command(FS_FAT16, 4, img)).ok());
    populate(img, 0, tree, false);
    const fsck_report fsck = run_fsck(img);
    ASSERT_EQ(0, fsck.status) << fsck.text;
    // The last cluster is marked bad in both tables.
    auto boot = fixture::read_bytes(img, 0, 512);
    const uint32_t reserved = boot[14] | boot[15] << 8, tableSectors = boot[22] | boot[23] << 8;
    const uint32_t last = fsck.clusters + 1;
    for (uint32_t copy = 0; copy < 2; ++copy)
        fixture::write_bytes(img, uint64_t(reserved + copy * tableSectors) * 512 + 2 * last, {0xF7, 0xFF});

    testdisk::image_disk disk(img);
    PartitionInfo r = record_for(&disk, 0, 40960, FS_FAT16, false);
    resizer::CompactArray map;
    resizer::Bitmap used;
    SnapshotPartition(&r, &map, &used);
    ASSERT_EQ(fsck.clusters, used.Count());
    EXPECT_EQ(fsck.usedClusters, used.CountSet(0, used.Count()));
    EXPECT_FALSE(used.Test(last - 2)) << "the bad cluster";
    // 0, the first table, the second, the root region, the data area.
    ASSERT_EQ(5u, map.Count());
    const uint32_t expected[] = {0, reserved, reserved + tableSectors, reserved + 2 * tableSectors,
                                 fsck.firstDataSector};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], map.Get(i)) << i;
    ASSERT_FALSE(disk.snapshots.empty());
    // The pass: the data area's first sector, the cluster size, the clusters.
    EXPECT_EQ(fsck.firstDataSector, disk.snapshots.back().op);
    EXPECT_EQ(4u, disk.snapshots.back().lba);
    EXPECT_EQ(fsck.clusters, disk.snapshots.back().count);
    for (const auto& t : disk.log)
        EXPECT_NE(3u, t.op) << "a snapshot wrote at " << t.lba;
}

} // namespace
