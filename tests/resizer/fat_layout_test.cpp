// Layout planning of new FAT volumes without a disk: the cluster size chosen or given,
// the limits of each kind (and the counts kept clear of the FAT12 boundary), the
// refusals, and a plan whose figures add up to the place it was made for.
#include <gtest/gtest.h>

#include <cstring>

#include "fat_tools.h"
#include "resizer/fat/fs_fat16.h"
#include "resizer/fat/fs_fat32.h"

using namespace fattools;

namespace {

struct plan_case {
    const char* name;
    uint32_t kind;
    uint32_t sectors;
    uint8_t blockSize;
    uint8_t allowLarge;
    uint8_t fatCount;
    uint16_t reserved;
    uint8_t minimumSize;
    uint8_t error;         // expected error code, 0 for a plan
    uint32_t spc;          // expected sectors per cluster (0: any)
    uint32_t clusters;     // expected cluster count (0: any)
};
void PrintTo(const plan_case& c, std::ostream* os) { *os << c.name; }

PartitionInfo place(uint32_t sectors)
{
    PartitionInfo r;
    ClearPartitionInfo(r);
    r.sectorSize = 512;
    r.startSector = 2048;
    r.sectorCount = sectors;
    return r;
}

class FatPlan : public ::testing::TestWithParam<plan_case> {
protected:
    void SetUp() override { register_processors(); }
};

TEST_P(FatPlan, PlansOrRefuses)
{
    const plan_case& c = GetParam();
    PartitionInfo r = place(c.sectors);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = c.kind;
    p.blockSize = c.blockSize;
    p.allowLargeClusters = c.allowLarge;
    p.fatCount = c.fatCount;
    p.reservedSectors = c.reserved;
    p.minimumSize = c.minimumSize;
    ErrorRecord* e = PlanLayout(&r, &p);
    if (c.error) {
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(c.error, e->code) << e->text();
        return;
    }
    ASSERT_EQ(nullptr, e) << error_name(e);
    EXPECT_EQ(c.kind, r.fsKind);
    if (c.spc) {
        EXPECT_EQ(c.spc, r.sectorsPerBlock);
    }
    if (c.clusters) {
        EXPECT_EQ(c.clusters, r.blockCount);
    }
    // The figures add up: the data area ends at fsSectors, inside the place, and the
    // table describes every cluster.
    uint32_t first = FATFirstDataSector(r);
    EXPECT_EQ(uint64_t(first) + uint64_t(r.blockCount) * r.sectorsPerBlock, r.fsSectors);
    EXPECT_LE(r.fsSectors, c.sectors);
    uint64_t entryBits = c.kind == FS_FAT32 ? 32 : (r.blockCount < 4085 ? 12 : 16);
    EXPECT_GE(uint64_t(r.fatSectors) * 512 * 8 / entryBits, uint64_t(r.blockCount) + 2);
    if (c.kind == FS_FAT16) {
        EXPECT_LE(r.blockCount, 65518u);
        EXPECT_TRUE(r.blockCount < 4080 || r.blockCount > 4095) << r.blockCount << " clusters";
        EXPECT_EQ(r.blockCount < 4085 ? 1u : 0u, r.fatFlags);
        EXPECT_EQ(r.blockCount, r.freeBlocks) << "an empty FAT12/16 volume has every cluster free";
    } else {
        EXPECT_GE(r.blockCount, 65536u);
        EXPECT_EQ(r.blockCount - 1, r.freeBlocks) << "the root takes one cluster";
    }
}

const plan_case plans[] = {
    // Without parameters: 1 reserved sector, 2 tables, a 32-sector root, the smallest
    // cluster size within 65518 clusters.
    {"fat16_default_50MB", FS_FAT16, 100000, 0, 0, 0, 0, 0, 0, 2, 0},
    {"fat16_default_2MiB", FS_FAT16, 4096, 0, 0, 0, 0, 0, 0, 1, 0},
    {"fat16_default_1GiB", FS_FAT16, 2097152, 0, 0, 0, 0, 0, 0, 32, 0},
    // Larger than any cluster size covers: the largest size, cut to the maximum count.
    {"fat16_beyond_the_largest_size", FS_FAT16, 16777216, 0, 0, 0, 0, 0, 0, 64, 65518},
    {"fat16_3GiB_with_128", FS_FAT16, 6291456, 0, 1, 0, 0, 0, 0, 128, 0},
    {"fat16_3GiB_without_128", FS_FAT16, 6291456, 0, 0, 0, 0, 0, 0, 64, 65518},
    // 4153 sectors at one sector a cluster would give 4088 clusters, which tools that
    // draw the FAT12 line a few clusters off read with the other width: 4079 instead.
    {"fat16_near_fat12_limit", FS_FAT16, 4153, 1, 0, 0, 0, 0, 0, 1, 4079},
    {"fat16_near_fat12_limit_chosen", FS_FAT16, 4153, 0, 0, 0, 0, 0, 0, 1, 4079},
    {"fat16_just_above_limit", FS_FAT16, 4163, 1, 0, 0, 0, 0, 0, 1, 4096},
    {"fat16_given_size", FS_FAT16, 100000, 8, 0, 0, 0, 0, 0, 8, 0},
    {"fat16_minimum", FS_FAT16, 100000, 4, 0, 0, 0, 1, 0, 4, 1},
    {"fat16_one_table", FS_FAT16, 100000, 0, 0, 1, 0, 0, 0, 2, 0},
    {"fat16_200_tables", FS_FAT16, 100000, 0, 0, 200, 0, 0, 7, 0, 0},
    {"fat16_size_not_power", FS_FAT16, 100000, 3, 0, 0, 0, 0, 7, 0, 0},
    {"size_128_not_allowed", FS_FAT16, 100000, 128, 0, 0, 0, 0, 7, 0, 0},
    {"size_128_allowed", FS_FAT16, 100000, 128, 1, 0, 0, 0, 0, 128, 0},
    // FAT32 needs 65536 clusters: 32 MiB cannot have them.
    {"fat32_32MiB", FS_FAT32, 65536, 0, 0, 0, 0, 0, 7, 0, 0},
    // Clusters below 8 sectors are too small for FAT32 while a larger size still fits.
    {"fat32_300MiB", FS_FAT32, 614400, 0, 0, 0, 0, 0, 0, 8, 0},
    {"fat32_8GiB", FS_FAT32, 16777216, 0, 0, 0, 0, 0, 0, 8, 0},
    {"fat32_64GiB", FS_FAT32, 134217728, 0, 0, 0, 0, 0, 0, 64, 0},
    {"fat32_minimum", FS_FAT32, 614400, 1, 0, 0, 0, 1, 0, 1, 65536},
    {"fat32_one_reserved", FS_FAT32, 614400, 0, 0, 0, 1, 0, 7, 0, 0},
    {"fat32_too_few_at_size", FS_FAT32, 614400, 16, 0, 0, 0, 0, 7, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, FatPlan, ::testing::ValuesIn(plans),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FatPlanLabel, TakesElevenBytesWithTheirRules)
{
    resizer::FAT16Processor p;
    char bytes[64] = {};
    std::memcpy(bytes, "\xE5" "AB", 3);
    p.SetLabelBytes(bytes);
    EXPECT_EQ(std::string("xAB        "), std::string(p.label));
}

TEST(FatPlanKinds, DefaultReservedAreasOfBothKinds)
{
    register_processors();
    for (uint32_t kind : {uint32_t(FS_FAT16), uint32_t(FS_FAT32)}) {
        PartitionInfo r = place(kind == FS_FAT32 ? 614400 : 100000);
        OperationParams p;
        ClearOperationParams(p);
        p.fsKind = kind;
        ASSERT_EQ(nullptr, PlanLayout(&r, &p));
        EXPECT_EQ(kind == FS_FAT32 ? 32u : 1u, r.fatReservedSectors);
        EXPECT_EQ(2u, r.fatCount);
        EXPECT_EQ(kind == FS_FAT32 ? 0u : 32u, r.fatRootDirSectors);
    }
}

} // namespace
