// The FAT volume model without a disk: entry coding of the three table widths, cluster
// fields of directory entries, the record exchange and its invariants, the paged array
// of loaded entries, and the used-cluster map built from pieces of a table.
#include <gtest/gtest.h>

#include <cstring>

#include "resizer/fat/fs_fat16.h"
#include "resizer/fat/fs_fat32.h"

using namespace resizer;

namespace {

// Returns the text of the Error that `fn` throws, or a marker when it throws nothing, so a missing
// throw shows up as a readable mismatch. Exceptions of other types pass through.
std::string error_text(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const Error& e) {
        return e.text();
    }
    return "(no error)";
}

// Builds a record whose fields agree with each other, so a test can spoil one rule at a time.
// Despite the name and the kind, up to 4084 clusters give a volume with 12-bit entries.
PartitionInfo fat16_record(uint32_t clusters, uint32_t spc)
{
    PartitionInfo r;
    ClearPartitionInfo(r);
    r.fsKind = FS_FAT16;
    r.sectorSize = 512;
    r.sectorsPerBlock = spc;
    r.blockCount = clusters;
    r.freeBlocks = clusters;
    r.fatReservedSectors = 1;
    r.fatCount = 2;
    // Table bytes rounded up to sectors, counting the two entries before the first cluster. 3000
    // clusters need 3002 entries of 1.5 bytes, 4503 bytes, so 9 sectors: (9000 + 1029) / 1024.
    r.fatSectors = clusters <= 4084 ? (3 * clusters + 1029) / 1024 : (4 * clusters + 1031) / 1024;
    r.fatRootDirSectors = 32;
    r.fatRootEntries = 3;
    r.fsSectors = 1 + 2 * r.fatSectors + 32 + clusters * spc;
    r.sectorCount = r.fsSectors;
    return r;
}

TEST(FatModel, EntryCodingOfTheThreeWidths)
{
    FAT16Processor twelve, sixteen;
    twelve.SetInfo(fat16_record(4084, 1));
    sixteen.SetInfo(fat16_record(4085, 1));
    EXPECT_EQ(12u, twelve.EntryBits());
    EXPECT_EQ(16u, sixteen.EntryBits()) << "4085 clusters are FAT16";
    // Entries 2 and 3 of a FAT12 table share bytes 3 to 5: 0x345 and 0xFF7 (bad).
    const uint8_t t12[] = {0xF8, 0xFF, 0xFF, 0x45, 0x73, 0xFF};
    EXPECT_EQ(0x345u, twelve.DecodeEntry(t12, 2));
    EXPECT_EQ(0xFF7u, twelve.DecodeEntry(t12, 3));
    // Widen lifts the reserved values of a narrow table into the 28-bit range, so MapValue sees
    // the same marks for each width.
    EXPECT_EQ(0x0FFFFFF7u, twelve.Widen(0xFF7));
    EXPECT_EQ(FATProcessor::BadCluster, twelve.MapValue(twelve.Widen(0xFF7)));
    EXPECT_EQ(FATProcessor::EndOfChain, twelve.MapValue(twelve.Widen(0xFF8)));
    // Table values count clusters from 2, mapped values from 0, hence 0x345 gives 0x343.
    EXPECT_EQ(0x343, twelve.MapValue(0x345));
    EXPECT_EQ(FATProcessor::InvalidValue, twelve.MapValue(1));
    // 4088 is 0xFF8, but without Widen it is a plain number, and this volume's last one is 4085.
    EXPECT_EQ(FATProcessor::InvalidValue, twelve.MapValue(4086 + 2)) << "beyond the last cluster";
    EXPECT_EQ(0x0FFFFFF8u, sixteen.Widen(0xFFF8));
    EXPECT_EQ(0xFFF0u, sixteen.Widen(0xFFF0));
    FAT32Processor thirtytwo;
    EXPECT_EQ(0u, thirtytwo.Widen(0xF0000000u)) << "the top four bits are not part of the entry";
    EXPECT_EQ(0x0FFFFFFFu, thirtytwo.Widen(0xFFFFFFFFu));
}

TEST(FatModel, FirstClusterOfDirectoryEntries)
{
    FAT16Processor p;
    p.SetInfo(fat16_record(5000, 1));
    uint8_t e[32] = {};
    EXPECT_EQ(FATProcessor::NoCluster, p.GetEntryFirstCluster(e));
    e[11] = 0x10;
    EXPECT_EQ(FATProcessor::FixedRoot, p.GetEntryFirstCluster(e)) << "a directory of cluster 0 is the root";
    e[26] = 2;
    EXPECT_EQ(0, p.GetEntryFirstCluster(e));
    e[26] = 0x8A;
    e[27] = 0x13; // 5002: one past the last cluster
    EXPECT_EQ(FATProcessor::BadValue, p.GetEntryFirstCluster(e));
    // Were the high word read, the number would be 0x10005, far beyond the 5000 clusters, and the
    // result BadValue instead of 5 - 2 = 3.
    e[20] = 1; // FAT32's high word is not read on FAT16
    e[26] = 5;
    e[27] = 0;
    EXPECT_EQ(3, p.GetEntryFirstCluster(e));
}

TEST(FatModel, RecordExchangeKeepsTheFatFields)
{
    FAT16Processor p;
    PartitionInfo r = fat16_record(3000, 4);
    r.fatRequiredClusters[2] = 17;
    p.SetInfo(r);
    PartitionInfo back;
    p.GetInfo(back);
    EXPECT_EQ(1u, back.fatFlags & 1);
    EXPECT_EQ(32u, back.fatRootDirSectors);
    EXPECT_EQ(3u, back.fatRootEntries);
    EXPECT_EQ(17u, back.fatRequiredClusters[2]);
    EXPECT_EQ(r.fsSectors, back.fsSectors);
    EXPECT_EQ(1u + 2 * r.fatSectors + 32, FATFirstDataSector(back));

    // Each row breaks one rule and leaves the others intact. The size mismatch grows the partition
    // too, so the volume still fits it. The short table takes 2 sectors off the volume, one per
    // table, so the layout still adds up, but 8 sectors hold only 2730 of the 3002 entries. 600
    // root entries of 32 bytes exceed the 512 that 32 sectors hold.
    struct row { const char* what; void (*spoil)(PartitionInfo&); const char* text; } rows[] = {
        {"sector size", [](PartitionInfo& x) { x.sectorSize = 8192; }, "Internal error: invalid sector size in fat/fs_fat"},
        {"cluster size", [](PartitionInfo& x) { x.sectorsPerBlock = 3; }, "Internal error: invalid cluster size in fat/fs_fat"},
        {"no reserved", [](PartitionInfo& x) { x.fatReservedSectors = 0; }, "Internal error: invalid partition information in fat/fs_fat"},
        {"root too small", [](PartitionInfo& x) { x.fatRootEntries = 600; }, "Internal error: invalid partition information in fat/fs_fat16"},
        {"size mismatch", [](PartitionInfo& x) { x.fsSectors += 1; x.sectorCount += 1; }, "Internal error: invalid partition information in fat/fs_fat16"},
        {"table too small", [](PartitionInfo& x) { x.fatSectors -= 1; x.fsSectors -= 2; }, "Internal error: invalid partition information in fat/fs_fat16"},
    };
    for (const auto& row : rows) {
        PartitionInfo bad = fat16_record(3000, 4);
        row.spoil(bad);
        FAT16Processor q;
        EXPECT_EQ(row.text, error_text([&] { q.SetInfo(bad); })) << row.what;
    }
}

TEST(FatModel, PagedArrayCreatesPagesOnFirstWrite)
{
    PagedArray a;
    // The second argument bounds the values stored: 2^25 + 2 takes 26 bits, so the full array
    // would need about 104 MiB.
    a.Resize(1u << 25, (1u << 25) + 2);
    EXPECT_GT(a.PageSize(), 1000u);
    uint64_t empty = a.StorageBytes();
    EXPECT_EQ(0u, a.Get(12345678));
    a.Set(0, 7);
    a.Set(12345678, (1u << 25) + 2);
    a.Set(20000000, 0); // a zero needs no page
    EXPECT_EQ(7u, a.Get(0));
    EXPECT_EQ((1u << 25) + 2, a.Get(12345678));
    EXPECT_LT(a.StorageBytes() - empty, 64u * 1024) << "two pages, not the whole array";
    // Valid indexes end at 2^25 - 1, so this is the first one refused.
    EXPECT_EQ("Internal error: invalid compact array index to get in fat/fs_fat", error_text([&] { a.Get(1u << 25); }));
    PagedArray none;
    EXPECT_EQ("Internal error: attempt to set element in empty compact array in fat/fs_fat",
              error_text([&] { none.Set(0, 1); }));
    EXPECT_EQ(1u, isqrt32(3));
    // The root is rounded down: 65536 squared is 2^32, one more than the argument.
    EXPECT_EQ(65535u, isqrt32(0xFFFFFFFFu));
    EXPECT_EQ(1000u, isqrt32(1000000));
}

TEST(FatModel, UsedMapFromTablePieces)
{
    FAT16Processor p;
    p.SetInfo(fat16_record(3000, 1));
    // The map has one bit per cluster, so bit 0 stands for table entry 2.
    p.usedClusters.Resize(3000);
    std::vector<uint8_t> table(3 * 512, 0);
    // Entries 2 (next 3), 3 (end), 4 (bad), 5 (free) of a FAT12 table.
    const uint8_t head[] = {0xF8, 0xFF, 0xFF, 0x03, 0xF0, 0xFF, 0xF7, 0x0F, 0x00};
    std::memcpy(table.data(), head, sizeof head);
    p.UpdateBlockBitmap(0, 3, table.data());
    EXPECT_TRUE(p.usedClusters.Test(0));
    EXPECT_TRUE(p.usedClusters.Test(1));
    EXPECT_FALSE(p.usedClusters.Test(2)) << "a bad cluster is not in use";
    EXPECT_FALSE(p.usedClusters.Test(3));
    // Three sectors are 1536 bytes, exactly 1024 entries of 12 bits. A piece that starts or ends
    // elsewhere would cut an entry in two, so both the start and the length must be multiples of
    // 3.
    EXPECT_EQ("Internal error: sector % 3 != 0 in UpdateBlockBitmap in fat/fs_fat16",
              error_text([&] { p.UpdateBlockBitmap(1, 3, table.data()); }));
    EXPECT_EQ("Internal error: size % 3 != 0 in UpdateBlockBitmap in fat/fs_fat16",
              error_text([&] { p.UpdateBlockBitmap(0, 2, table.data()); }));
}

} // namespace
