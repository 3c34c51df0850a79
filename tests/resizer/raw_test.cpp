// The raw processor: overlapping moves in both directions give a byte-identical copy, a
// move onto the place right after the source is no overlap, an overlapping move cannot be
// cancelled and marks the partition touched when it fails, the wipe zeroes exactly the
// head and the tail, copies between sector sizes, and the in-place adaptation of a boot
// sector after a restore changes only the geometry and hidden-sector bytes of a boot
// sector that still verifies, and of its backup.
#include <gtest/gtest.h>

#include <cstring>

#include "fat_tools.h"
#include "resizer/fsnone/fs_none.h"

using namespace fattools;

namespace {

OperationParams raw_params(uint32_t hiddenBase = 0)
{
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_NONE;
    p.hiddenBase = hiddenBase;
    return p;
}

class RawProcessor : public ::testing::Test {
protected:
    void SetUp() override { register_processors(); }
    fixture::temp_dir dir;
};

TEST_F(RawProcessor, OverlappingMovesInBothDirectionsCopyExactly)
{
    const uint32_t sectors = 110000, start = 30000, length = 40000;
    std::string img = dir.file("disk.img");
    fixture::make_image(img, sectors);
    ASSERT_TRUE(fixture::run("dd if=/dev/urandom of=" + img + " bs=512 seek=" + std::to_string(start) +
                             " count=" + std::to_string(length) + " conv=notrunc status=none").ok());
    const auto original = fixture::read_bytes(img, 512ull * start, 512ull * length);
    for (int shift : {1, -1, 8191, -8191, 8192, -8192, 8193, -8193}) {
        fixture::write_bytes(img, 512ull * start, original);
        testdisk::image_disk disk(img);
        PartitionInfo source = record_for(&disk, start, length, FS_NONE, false);
        PartitionInfo destination = record_for(&disk, start + shift, length, FS_NONE, false);
        OperationParams params = raw_params();
        uint8_t touched = 7;
        ErrorRecord* e = CopyPartition(&destination, &source, &params, &touched);
        ASSERT_EQ(nullptr, e) << shift << ": " << error_name(e);
        EXPECT_EQ(0, touched);
        EXPECT_EQ(FS_NONE, destination.fsKind);
        EXPECT_EQ(length, destination.fsSectors);
        EXPECT_TRUE(fixture::read_bytes(img, 512ull * (start + shift), 512ull * length) == original) << shift;
        // Towards the end the copy runs backwards: its first write is its highest.
        std::vector<testdisk::transfer> writes;
        for (auto& t : disk.log)
            if (t.op == 3)
                writes.push_back(t);
        ASSERT_GE(writes.size(), 2u);
        if (shift > 0) {
            EXPECT_GT(writes.front().lba, writes.back().lba) << shift;
        } else {
            EXPECT_LT(writes.front().lba, writes.back().lba) << shift;
        }
    }
}

TEST_F(RawProcessor, DestinationAtSourceEndIsNoOverlapAndCanBeCancelled)
{
    std::string img = dir.file("disk.img");
    fixture::make_image(img, 40000);
    testdisk::image_disk disk(img);
    uint8_t cancel = 0;
    disk.cancelAfterTransfer = &cancel;
    PartitionInfo source = record_for(&disk, 1000, 10000, FS_NONE, false, &cancel);
    PartitionInfo destination = record_for(&disk, 11000, 10000, FS_NONE, false);
    OperationParams params = raw_params();
    uint8_t touched = 0;
    EXPECT_EQ(ErrorRecordOf(ErrCanceled), CopyPartition(&destination, &source, &params, &touched));
    EXPECT_EQ(0, touched) << "the source was not written";
    // Overlapping by one sector, the same copy runs to its end.
    cancel = 0;
    PartitionInfo overlapping = record_for(&disk, 10999, 10000, FS_NONE, false);
    disk.log.clear();
    EXPECT_EQ(nullptr, CopyPartition(&overlapping, &source, &params, &touched));
    EXPECT_EQ(1, cancel);
}

TEST_F(RawProcessor, FailedOverlappingMoveMarksThePartitionTouched)
{
    std::string img = dir.file("disk.img");
    fixture::make_image(img, 40000);
    testdisk::image_disk disk(img);
    disk.failing.insert(1000 + 2); // read near the end of a backward copy
    PartitionInfo source = record_for(&disk, 1000, 10000, FS_NONE, false);
    PartitionInfo destination = record_for(&disk, 1100, 10000, FS_NONE, false);
    OperationParams params = raw_params();
    uint8_t touched = 0;
    EXPECT_EQ(ErrorRecordOf(ErrRead), CopyPartition(&destination, &source, &params, &touched));
    EXPECT_EQ(1, touched);
    // The same failure of a copy to a separate place leaves the source untouched.
    PartitionInfo apart = record_for(&disk, 20000, 10000, FS_NONE, false);
    EXPECT_EQ(ErrorRecordOf(ErrRead), CopyPartition(&apart, &source, &params, &touched));
    EXPECT_EQ(0, touched);
}

TEST_F(RawProcessor, WipeZeroesHeadAndLastSector)
{
    std::string img = dir.file("disk.img");
    fixture::make_image(img, 3000);
    ASSERT_TRUE(fixture::run("tr '\\0' '\\377' < /dev/zero | dd of=" + img + " bs=512 count=3000 conv=notrunc status=none iflag=fullblock").ok());
    testdisk::image_disk disk(img);
    PartitionInfo p = record_for(&disk, 100, 1000, FS_NONE, false);
    OperationParams params = raw_params();
    ASSERT_EQ(nullptr, FormatPartition(&p, &params));
    auto bytes = fixture::read_bytes(img, 512ull * 99, 512ull * 1002);
    auto sector_is = [&](uint32_t s, uint8_t v) {
        for (uint32_t i = 0; i < 512; ++i)
            if (bytes[512ull * (s - 99) + i] != v)
                return false;
        return true;
    };
    EXPECT_TRUE(sector_is(99, 0xFF));
    for (uint32_t s = 100; s < 236; ++s)
        EXPECT_TRUE(sector_is(s, 0)) << s;
    EXPECT_TRUE(sector_is(236, 0xFF));
    EXPECT_TRUE(sector_is(1098, 0xFF));
    EXPECT_TRUE(sector_is(1099, 0));
    EXPECT_TRUE(sector_is(1100, 0xFF));
    EXPECT_EQ(1000u, p.freeBlocks);
    // A 100-sector partition: one write of 100 sectors and no tail.
    disk.log.clear();
    PartitionInfo small = record_for(&disk, 2000, 100, FS_NONE, false);
    ASSERT_EQ(nullptr, FormatPartition(&small, &params));
    ASSERT_EQ(1u, disk.log.size());
    EXPECT_EQ(2000u, disk.log[0].lba);
    EXPECT_EQ(100u, disk.log[0].count);
}

TEST_F(RawProcessor, PlansBetweenSectorSizesAndRefusesWhatCannotFit)
{
    std::string small = dir.file("512.img"), large = dir.file("2048.img");
    fixture::make_image(small, 100);
    fixture::make_image(large, 100, 2048);
    ASSERT_TRUE(fixture::run("dd if=/dev/urandom of=" + small + " bs=512 count=10 conv=notrunc status=none").ok());
    fixture::write_bytes(large, 0, std::vector<uint8_t>(2048 * 3, 0xEE));
    testdisk::image_disk s(small), l(large, 2048);
    PartitionInfo source = record_for(&s, 0, 10, FS_NONE, false);
    PartitionInfo destination = record_for(&l, 0, 50, FS_NONE, false);
    destination.sectorSize = 2048;
    OperationParams params = raw_params();
    uint8_t touched = 0;
    ASSERT_EQ(nullptr, CopyPartition(&destination, &source, &params, &touched));
    EXPECT_EQ(3u, destination.fsSectors);
    auto copied = fixture::read_bytes(large, 0, 6144);
    auto data = fixture::read_bytes(small, 0, 5120);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), copied.begin()));
    for (size_t i = 5120; i < 6144; ++i)
        ASSERT_EQ(0, copied[i]) << i;

    // A cluster size is refused; so is a destination one sector shorter.
    PartitionInfo plan = record_for(nullptr, 0, 10, FS_NONE, false);
    params.blockSize = 2;
    EXPECT_EQ(ErrorRecordOf(ErrFormatImpossible), PlanLayout(&plan, &params));
    params.blockSize = 0;
    PartitionInfo shorter = record_for(&s, 50, 9, FS_NONE, false);
    EXPECT_EQ(ErrorRecordOf(ErrResizeImpossible), CopyPartition(&shorter, &source, &params, &touched));
    EXPECT_EQ(nullptr, PlanLayout(&plan, &params)) << "planning needs no drive";
}

// A FAT32 volume inside a disk image, as a restore finds it: the partition entry is gone,
// the volume is still at its place, and the restore's copy of kind 0 onto the same place
// only adapts the boot sector.
class RestoreInPlace : public RawProcessor {};

TEST_F(RestoreInPlace, ChangesOnlyGeometryAndHiddenSectorsOfBootAndBackup)
{
    REQUIRE_TOOL("mkfs.fat");
    REQUIRE_TOOL("fsck.fat");
    std::string img = dir.file("disk.img");
    const uint32_t start = 2048, length = 614400;
    fixture::make_image(img, start + length + 2048);
    fixture::mkfs_into(img, start, length, "mkfs.fat -F 32 -s 8 -h 0");
    const auto before = fixture::read_bytes(img, 512ull * start, 512ull * 8);
    testdisk::image_disk disk(img);
    disk.spt = 63;
    disk.highestHead = 254;
    PartitionInfo record = record_for(&disk, start, length, FS_FAT32, false);
    OperationParams params = raw_params(0);
    uint8_t touched = 0;
    PartitionInfo destination = record;
    ASSERT_EQ(nullptr, CopyPartition(&destination, &record, &params, &touched));
    const auto after = fixture::read_bytes(img, 512ull * start, 512ull * 8);
    for (size_t i = 0; i < before.size(); ++i) {
        size_t offset = i % 512, sector = i / 512;
        bool patched = (sector == 0 || sector == 6) && offset >= 24 && offset < 32;
        if (!patched) {
            ASSERT_EQ(before[i], after[i]) << "sector " << sector << " byte " << offset;
        }
    }
    for (size_t sector : {0u, 6u}) {
        const uint8_t* s = &after[512 * sector];
        EXPECT_EQ(63, s[24] | s[25] << 8);
        EXPECT_EQ(255, s[26] | s[27] << 8);
        EXPECT_EQ(start, static_cast<uint32_t>(s[28] | s[29] << 8 | s[30] << 16 | s[31] << 24));
    }
    ASSERT_TRUE(fixture::run("dd if=" + img + " of=" + dir.file("vol.img") + " bs=512 skip=" + std::to_string(start) +
                             " count=" + std::to_string(length) + " status=none").ok());
    fsck_report fsck = run_fsck(dir.file("vol.img"));
    EXPECT_EQ(0, fsck.status) << fsck.text;
    EXPECT_EQ(std::string::npos, fsck.text.find("differ")) << fsck.text;
}

TEST_F(RestoreInPlace, StaleKindWritesNothing)
{
    // The record still says FAT32, but the place holds something else now.
    std::string img = dir.file("disk.img");
    fixture::make_image(img, 10000);
    std::vector<uint8_t> notBoot(512, 0x11);
    notBoot[510] = 0x55;
    notBoot[511] = 0xAA;
    fixture::write_bytes(img, 512 * 100, notBoot);
    testdisk::image_disk disk(img);
    PartitionInfo record = record_for(&disk, 100, 5000, FS_FAT32, false);
    PartitionInfo destination = record;
    OperationParams params = raw_params(0);
    uint8_t touched = 0;
    ASSERT_EQ(nullptr, CopyPartition(&destination, &record, &params, &touched));
    EXPECT_EQ(0u, disk.writes());
}

TEST_F(RestoreInPlace, TrackedSectorsMoveWithThePartition)
{
    std::string img = dir.file("disk.img");
    fixture::make_image(img, 20000);
    // A boot-sector copy at relative sector 10 of the source.
    std::vector<uint8_t> boot(512, 0);
    boot[0] = 0xEB;
    boot[510] = 0x55;
    boot[511] = 0xAA;
    fixture::write_bytes(img, 512 * (1000 + 10), boot);
    testdisk::image_disk disk(img);
    PartitionInfo source = record_for(&disk, 1000, 100, FS_NONE, false);
    source.id[0] = 1010;
    source.id[1] = 1050;
    source.id[2] = 5000; // outside the source
    PartitionInfo destination = record_for(&disk, 3000, 100, FS_NONE, false);
    OperationParams params = raw_params();
    uint8_t touched = 0;
    ASSERT_EQ(nullptr, CopyPartition(&destination, &source, &params, &touched));
    EXPECT_EQ(3010u, destination.id[0]);
    EXPECT_EQ(3050u, destination.id[1]);
    EXPECT_EQ(0u, destination.id[2]);
    // A first tracked sector that no longer holds a boot sector is dropped.
    fixture::write_bytes(img, 512 * (1000 + 10), std::vector<uint8_t>(512, 0));
    PartitionInfo again = record_for(&disk, 6000, 100, FS_NONE, false);
    ASSERT_EQ(nullptr, CopyPartition(&again, &source, &params, &touched));
    EXPECT_EQ(0u, again.id[0]);
    EXPECT_EQ(6050u, again.id[1]);
}

} // namespace
