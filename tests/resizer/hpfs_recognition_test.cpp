// The HPFS recogniser on volumes built byte by byte (no tool here makes HPFS): a sound
// boot sector, superblock and spare block give kind 5 with the volume's size, label and
// serial number, and the check reports the kind as unsupported; a damaged signature or
// field is "not HPFS" and detection goes on; a volume longer than its partition keeps
// its kind with "Invalid partition size"; nothing is ever written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "image_disk.h"
#include "tests/resizer/place_record.h"
#include "resizer/generic/iface.h"
#include "resizer/generic/processors.h"
#include "resizer/hpfs/fs_hpfs.h"
#include "tests/fixture/hpfs.h"
#include "tests/fixture/image.h"

namespace {

constexpr uint32_t START = 63;
constexpr uint32_t VOLUME_SECTORS = 20000;

using fixture::put16;
using fixture::put32;

// Sectors 0 to 17 of a sound HPFS volume of `total` sectors; the tests below read its
// label, serial number and bad-sector count back.
std::vector<uint8_t> hpfs_volume(uint32_t total = VOLUME_SECTORS)
{
    return fixture::hpfs_head({.total = total, .label = "OS2 VOLUME ", .serial = 0x1234ABCD, .bad_sectors = 3});
}

class Hpfs : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterNoFSProcessor();
        RegisterHPFSProcessor();
        image = dir.file("disk.img");
        fixture::make_image(image, START + VOLUME_SECTORS + 100);
    }
    PartitionInfo probe(testdisk::image_disk& disk, uint32_t count = VOLUME_SECTORS, uint32_t hint = 0)
    {
        return place_record(&disk, START, count, hint);
    }
    fixture::temp_dir dir;
    std::string image;
};

TEST_F(Hpfs, QuickCheckReportsKindSizeLabelAndSerialAsUnsupported)
{
    fixture::write_bytes(image, START * 512ull, hpfs_volume());
    testdisk::image_disk disk(image);
    PartitionInfo r = probe(disk, VOLUME_SECTORS + 50);
    ErrorRecord* e = QuickCheckPartition(&r);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(ErrUnsupportedFilesystem, e->code);
    EXPECT_EQ(e, r.error.get());
    EXPECT_EQ(FS_HPFS, r.fsKind);
    EXPECT_EQ(VOLUME_SECTORS, r.fsSectors);
    EXPECT_EQ(VOLUME_SECTORS, r.blockCount);
    EXPECT_EQ(1u, r.sectorsPerBlock);
    EXPECT_EQ(3u, r.badBlocks);
    EXPECT_STREQ("OS2 VOLUME ", r.label);
    const uint8_t serial[16] = {0xCD, 0xAB, 0x34, 0x12};
    EXPECT_EQ(0, std::memcmp(serial, r.volumeId, 16)) << "the serial fills the first 4 bytes, the rest is zero";
    EXPECT_EQ(0u, disk.writes());
}

TEST_F(Hpfs, ThirtyTwoBitTotalIsUsedWhenTheSixteenBitOneIsZero)
{
    const uint32_t total = 70000;
    fixture::make_image(image, START + total);
    fixture::write_bytes(image, START * 512ull, hpfs_volume(total));
    testdisk::image_disk disk(image);
    PartitionInfo r = probe(disk, total);
    ErrorRecord* e = QuickCheckPartition(&r);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(ErrUnsupportedFilesystem, e->code);
    EXPECT_EQ(total, r.fsSectors);
}

TEST_F(Hpfs, DamagedStructuresAreNotHpfsAndDetectionGoesOn)
{
    struct damage {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> apply;
    };
    const damage cases[] = {
        {"no 55AA", [](auto& v) { v[511] = 0; }},
        {"other file-system name", [](auto& v) { std::memcpy(&v[54], "FAT16   ", 8); }},
        {"total of 17 sectors", [](auto& v) { put16(v, 19, 17); }},
        {"superblock signature 1", [](auto& v) { v[16 * 512] ^= 1; }},
        {"superblock signature 2", [](auto& v) { v[16 * 512 + 7] ^= 0x80; }},
        {"spare signature 1", [](auto& v) { v[17 * 512 + 1] ^= 1; }},
        {"spare signature 2", [](auto& v) { v[17 * 512 + 4] = 0; }},
        {"superblock total above the boot total", [](auto& v) { put32(v, 16 * 512 + 16, VOLUME_SECTORS + 1); }},
        {"superblock total of 17", [](auto& v) { put32(v, 16 * 512 + 16, 17); }},
        {"directory band count", [](auto& v) { put32(v, 16 * 512 + 48, 99); }},
        {"directory band reversed", [](auto& v) { put32(v, 16 * 512 + 56, 999); }},
        {"more bad sectors than sectors", [](auto& v) { put32(v, 16 * 512 + 20, VOLUME_SECTORS + 1); }},
    };
    for (const auto& c : cases) {
        auto v = hpfs_volume();
        c.apply(v);
        fixture::write_bytes(image, START * 512ull, v);
        testdisk::image_disk disk(image);
        PartitionInfo r = probe(disk);
        EXPECT_EQ(nullptr, QuickCheckPartition(&r)) << c.what << ": the raw processor takes the partition";
        EXPECT_EQ(FS_NONE, r.fsKind) << c.what;
        PartitionInfo exact = probe(disk, VOLUME_SECTORS, FS_HPFS);
        exact.autoDetect = 0;
        ErrorRecord* e = QuickCheckPartition(&exact);
        ASSERT_NE(nullptr, e) << c.what;
        EXPECT_EQ(ErrInvalidFormat, e->code) << c.what;
        EXPECT_EQ(0u, disk.writes());
    }
}

TEST_F(Hpfs, VolumeLongerThanItsPartitionKeepsItsKind)
{
    fixture::write_bytes(image, START * 512ull, hpfs_volume());
    testdisk::image_disk disk(image);
    PartitionInfo r = probe(disk, VOLUME_SECTORS - 1);
    ErrorRecord* e = QuickCheckPartition(&r);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(ErrInvalidPartitionSize, e->code);
    EXPECT_EQ(FS_HPFS, r.fsKind);
}

TEST_F(Hpfs, EveryOperationBeyondTheOpenRefuses)
{
    fixture::write_bytes(image, START * 512ull, hpfs_volume());
    testdisk::image_disk disk(image);
    PartitionInfo r = probe(disk);
    r.autoDetect = 0;
    r.fsKind = FS_HPFS;
    EXPECT_EQ(ErrUnsupportedFilesystem, FullCheckPartition(&r)->code);

    OperationParams params;
    ClearOperationParams(params);
    params.fsKind = FS_HPFS;
    PartitionInfo target = probe(disk);
    // Not "Format impossible": no plan of HPFS could ever be carried out.
    EXPECT_EQ(ErrNotSupported, FormatPartition(&target, &params)->code);
    EXPECT_EQ(ErrNotSupported, PlanLayout(&target, &params)->code);

    params.setLabel = 1;
    std::strcpy(params.label, "NEW");
    PartitionInfo labelled = probe(disk);
    labelled.autoDetect = 0;
    labelled.fsKind = FS_HPFS;
    uint8_t touched = 1;
    EXPECT_EQ(ErrNotSupported, SetPartitionLabel(&labelled, &params, &touched)->code);
    EXPECT_EQ(0, touched);

    resizer::HPFSProcessor hpfs;
    hpfs.Init(&disk, 512, START, VOLUME_SECTORS, nullptr, nullptr, nullptr);
    hpfs.Open();
    auto text = [](const std::function<void()>& fn) -> std::string {
        try {
            fn();
        } catch (const resizer::Error& e) {
            return e.text();
        }
        return "(no error)";
    };
    EXPECT_EQ("Internal error: HPFSProcessor::Resize is dummy in hpfs/fs_hpfs", text([&] { hpfs.Resize(hpfs); }));
    EXPECT_EQ("Internal error: HPFSProcessor::Format is dummy in hpfs/fs_hpfs", text([&] { hpfs.Format(); }));
    EXPECT_EQ("Internal error: HPFSProcessor::StreamOut is dummy in hpfs/fs_hpfs",
              text([&] { hpfs.StreamOut(hpfs, nullptr); }));
    EXPECT_EQ(0u, disk.writes());
}

} // namespace
