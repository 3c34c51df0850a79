// FAT12, FAT16 and FAT32 volumes made by mkfs.fat at every cluster size, with and without
// labels, are recognised through the engine's quick check with the kind, size, cluster
// size, cluster and free counts, label and serial that fsck.fat and blkid report; hand-made
// boot sectors at the FAT12/FAT16 boundary get fsck.fat's verdict; volumes that do not fit
// their partition or that were made for other sector sizes are refused.
#include <ostream>
#include <gtest/gtest.h>

#include <cstring>

#include "fat_tools.h"

using namespace fattools;

namespace {

struct volume_case {
    const char* name;
    uint32_t kind;
    uint32_t fatBits;
    uint64_t kib;
    const char* options;
    const char* label; // empty: none
};
// Names the case in test output (instead of its bytes).
void PrintTo(const volume_case& c, std::ostream* os) { *os << c.name; }

class FatRecognition : public ::testing::TestWithParam<volume_case> {
protected:
    void SetUp() override { register_processors(); }
    fixture::temp_dir dir;
};

TEST_P(FatRecognition, QuickCheckAgreesWithFsckAndBlkid)
{
    REQUIRE_TOOL("mkfs.fat");
    REQUIRE_TOOL("fsck.fat");
    REQUIRE_TOOL("blkid");
    const volume_case& c = GetParam();
    std::string img = dir.file("v.img");
    std::string cmd = "mkfs.fat -C " + std::string(c.options) + " -i 1A2B3C4D";
    if (*c.label)
        cmd += " -n " + std::string(c.label);
    ASSERT_TRUE(fixture::run(cmd + " " + img + " " + std::to_string(c.kib) + " >/dev/null 2>&1").ok()) << cmd;
    fsck_report fsck = run_fsck(img);
    ASSERT_EQ(0, fsck.status) << fsck.text;
    ASSERT_EQ(c.fatBits, fsck.bits) << fsck.text;
    auto blkid = run_blkid(img);
    uint32_t spc = fsck.clusterBytes / 512;

    testdisk::image_disk disk(img);
    uint32_t sectors = static_cast<uint32_t>(file_sectors(img));
    for (uint32_t hint : {0u, 6u, 7u}) {
        PartitionInfo r = record_for(&disk, 0, sectors, hint, true);
        ErrorRecord* e = QuickCheckPartition(&r);
        ASSERT_EQ(nullptr, e) << "hint " << hint << ": " << error_name(e);
        EXPECT_EQ(c.kind, r.fsKind);
        EXPECT_EQ(fsck.clusters, r.blockCount);
        EXPECT_EQ(spc, r.sectorsPerBlock);
        EXPECT_EQ(fsck.firstDataSector + fsck.clusters * spc, r.fsSectors);
        EXPECT_EQ(fsck.clusters - fsck.usedClusters, r.freeBlocks);
        EXPECT_EQ(blkid["UUID"], serial_text(r.volumeId));
        EXPECT_EQ(blkid["LABEL"], trimmed_label(r.label));
        EXPECT_EQ(c.fatBits == 12 ? 1u : 0u, r.fatFlags & 1);
        EXPECT_EQ(0u, r.flags);
        EXPECT_EQ(0, r.autoDetect);
        EXPECT_EQ(nullptr, static_cast<ErrorRecord*>(r.error));
        EXPECT_EQ(1u, r.directoryCount);
        if (c.kind == FS_FAT16) {
            EXPECT_EQ("msdos", blkid["SEC_TYPE"]);
        }
        EXPECT_EQ(fsck.firstDataSector, FATFirstDataSector(r));
    }
    // The full check sees the same volume.
    PartitionInfo full = record_for(&disk, 0, sectors, c.kind, false);
    ASSERT_EQ(nullptr, FullCheckPartition(&full));
    EXPECT_EQ(1, full.checked);
    EXPECT_EQ(fsck.clusters - fsck.usedClusters, full.freeBlocks);
    EXPECT_EQ(0u, full.fileCount);
    EXPECT_EQ(0u, disk.writes()) << "a check writes nothing";

    // A partition one sector shorter than the volume: the kind is reported with the error.
    PartitionInfo shorter = record_for(&disk, 0, full.fsSectors - 1, 0, true);
    ErrorRecord* e = QuickCheckPartition(&shorter);
    EXPECT_EQ(ErrorRecordOf(ErrInvalidPartitionSize), e);
    EXPECT_EQ(c.kind, shorter.fsKind);
}

const volume_case cases[] = {
    {"fat12_s1", FS_FAT16, 12, 2048, "-F 12 -s 1", ""},
    {"fat12_s2_label", FS_FAT16, 12, 4096, "-F 12 -s 2", "F12"},
    {"fat12_s8", FS_FAT16, 12, 8192, "-F 12 -s 8", "TWELVE"},
    {"fat16_s2", FS_FAT16, 16, 65536, "-F 16 -s 2", ""},
    {"fat16_s4_label", FS_FAT16, 16, 65536, "-F 16 -s 4", "SIXTEEN"},
    {"fat16_s16", FS_FAT16, 16, 65536, "-F 16 -s 16", ""},
    {"fat16_s32", FS_FAT16, 16, 262144, "-F 16 -s 32", "S32"},
    {"fat16_s64", FS_FAT16, 16, 524288, "-F 16 -s 64", ""},
    {"fat16_s128", FS_FAT16, 16, 1048576, "-F 16 -s 128", "BIG"},
    {"fat32_s1", FS_FAT32, 32, 307200, "-F 32 -s 1", ""},
    {"fat32_s8_label", FS_FAT32, 32, 307200, "-F 32 -s 8", "THIRTYTWO"},
    {"fat32_s64", FS_FAT32, 32, 4194304, "-F 32 -s 64", "S64"},
    {"fat32_s128", FS_FAT32, 32, 8388608, "-F 32 -s 128", ""},
};

INSTANTIATE_TEST_SUITE_P(Volumes, FatRecognition, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

class FatRefusal : public ::testing::Test {
protected:
    void SetUp() override { register_processors(); }
    fixture::temp_dir dir;
};

TEST_F(FatRefusal, ZeroImageIsRawWithHintZeroAndInvalidWithHintSix)
{
    std::string img = dir.file("zero.img");
    fixture::make_image(img, 8192);
    testdisk::image_disk disk(img);
    PartitionInfo r = record_for(&disk, 0, 8192, 0, true);
    EXPECT_EQ(nullptr, QuickCheckPartition(&r));
    EXPECT_EQ(FS_NONE, r.fsKind);
    EXPECT_EQ(8192u, r.fsSectors);
    PartitionInfo h = record_for(&disk, 0, 8192, 6, true);
    EXPECT_EQ(ErrorRecordOf(ErrInvalidFormat), QuickCheckPartition(&h));
    EXPECT_EQ(ErrorRecordOf(ErrInvalidFormat), static_cast<ErrorRecord*>(h.error));
}

TEST_F(FatRefusal, VolumeForLargerSectorsIsNotMeasuredWrong)
{
    REQUIRE_TOOL("mkfs.fat");
    std::string img = dir.file("s4096.img");
    ASSERT_TRUE(fixture::run("mkfs.fat -C -S 4096 " + img + " 65536 >/dev/null 2>&1").ok());
    testdisk::image_disk disk(img);
    uint32_t sectors = static_cast<uint32_t>(file_sectors(img));
    PartitionInfo r = record_for(&disk, 0, sectors, 0, true);
    EXPECT_EQ(nullptr, QuickCheckPartition(&r));
    EXPECT_EQ(FS_NONE, r.fsKind) << "a boot sector for 4096-byte sectors is not read on 512-byte ones";
}

// A hand-made FAT12/16 boot sector: 1 reserved sector, 2 FATs of `fatSectors`, 512 root
// entries, 1 sector a cluster, `clusters` data clusters.
std::vector<uint8_t> boot_sector(uint32_t clusters, uint32_t fatSectors)
{
    std::vector<uint8_t> s(512, 0);
    const uint32_t total = 1 + 2 * fatSectors + 32 + clusters;
    s[0] = 0xEB; s[1] = 0x3C; s[2] = 0x90;              // jump
    std::memcpy(&s[3], "TESTFAT ", 8);                  // OEM name
    s[11] = 0x00; s[12] = 0x02;                          // 512 bytes a sector
    s[13] = 1;                                           // sectors a cluster
    s[14] = 1; s[15] = 0;                                // reserved sectors
    s[16] = 2;                                           // FAT copies
    s[17] = 0x00; s[18] = 0x02;                          // 512 root entries
    s[19] = total & 0xFF; s[20] = (total >> 8) & 0xFF;   // total sectors (16-bit)
    if (total > 0xFFFF) {
        s[19] = s[20] = 0;
        std::memcpy(&s[32], &total, 4);                  // total sectors (32-bit)
    }
    s[21] = 0xF8;                                        // media
    s[22] = fatSectors & 0xFF; s[23] = fatSectors >> 8;  // sectors a FAT
    s[24] = 63; s[26] = 255;                             // geometry
    s[36] = 0x80;                                        // drive number
    s[38] = 0x29;                                        // extended boot signature
    s[39] = 0x44; s[40] = 0x33; s[41] = 0x22; s[42] = 0x11; // serial
    std::memcpy(&s[43], "NO NAME    ", 11);              // label
    std::memcpy(&s[54], "FAT     ", 8);                  // type text
    s[510] = 0x55; s[511] = 0xAA;                        // signature
    return s;
}

std::string write_volume(const fixture::temp_dir& dir, const std::string& name, uint32_t clusters, uint32_t fatSectors,
                         bool twelve)
{
    std::string img = dir.file(name);
    const uint32_t total = 1 + 2 * fatSectors + 32 + clusters;
    fixture::make_image(img, total);
    fixture::write_bytes(img, 0, boot_sector(clusters, fatSectors));
    std::vector<uint8_t> head = twelve ? std::vector<uint8_t>{0xF8, 0xFF, 0xFF}
                                       : std::vector<uint8_t>{0xF8, 0xFF, 0xFF, 0xFF};
    for (uint32_t k = 0; k < 2; ++k)
        fixture::write_bytes(img, 512ull * (1 + k * fatSectors), head);
    return img;
}

TEST_F(FatRefusal, TwelveSixteenBoundaryFollowsFsck)
{
    REQUIRE_TOOL("fsck.fat");
    struct row { uint32_t clusters; bool recognised; } rows[] = {
        {4084, true}, {4085, true}, {4086, true}, {65524, true}, {65525, true}, {65526, false},
    };
    for (auto r : rows) {
        bool twelve = r.clusters < 4085;
        uint32_t fatSectors = twelve ? (3 * r.clusters + 1029) / 1024 : (4 * r.clusters + 1031) / 1024;
        std::string img = write_volume(dir, "b" + std::to_string(r.clusters) + ".img", r.clusters, fatSectors, twelve);
        testdisk::image_disk disk(img);
        uint32_t sectors = static_cast<uint32_t>(file_sectors(img));
        PartitionInfo p = record_for(&disk, 0, sectors, 0, true);
        ErrorRecord* e = QuickCheckPartition(&p);
        if (!r.recognised) {
            EXPECT_EQ(FS_NONE, p.fsKind) << r.clusters;
            continue;
        }
        ASSERT_EQ(nullptr, e) << r.clusters << ": " << error_name(e);
        ASSERT_EQ(FS_FAT16, p.fsKind) << r.clusters;
        EXPECT_EQ(r.clusters, p.blockCount);
        EXPECT_EQ(r.clusters < 4085 ? 1u : 0u, p.fatFlags & 1) << r.clusters;
        fsck_report f = run_fsck(img);
        // fsck.fat refuses 65525 clusters for FAT16, which is read here as the FAT16 it
        // says it is; everywhere else its verdict and ours agree.
        if (f.bits != 0) {
            EXPECT_EQ(f.bits == 12 ? 1u : 0u, p.fatFlags & 1) << r.clusters << "\n" << f.text;
            EXPECT_EQ(f.clusters, p.blockCount) << f.text;
        } else {
            EXPECT_EQ(65525u, r.clusters) << f.text;
        }
        EXPECT_EQ(p.blockCount, p.freeBlocks);
    }
}

TEST_F(FatRefusal, TableOneEntryShortHoldsFewerClusters)
{
    // 20 sectors of 16-bit entries describe 5118 clusters; the area holds 5119.
    std::string img = write_volume(dir, "short.img", 5119, 20, false);
    testdisk::image_disk disk(img);
    PartitionInfo p = record_for(&disk, 0, static_cast<uint32_t>(file_sectors(img)), 0, true);
    ASSERT_EQ(nullptr, QuickCheckPartition(&p));
    EXPECT_EQ(FS_FAT16, p.fsKind);
    EXPECT_EQ(5118u, p.blockCount);
    EXPECT_EQ(1u + 40 + 32 + 5118, p.fsSectors);
}

TEST_F(FatRefusal, MalformedBootSectorsPassDetectionOn)
{
    // Each row spoils one field of a good FAT16 boot sector; detection must move on to
    // the raw processor and write nothing.
    struct row { const char* what; size_t at; std::vector<uint8_t> bytes; } rows[] = {
        {"no jump", 0, {0x00}},
        {"no signature", 510, {0x55, 0x00}},
        {"cluster size 3", 13, {3}},
        {"cluster size 0", 13, {0}},
        {"no reserved sectors", 14, {0, 0}},
        {"no FAT copies", 16, {0}},
        {"zero root entries", 17, {0, 0}},
        {"17 root entries", 17, {17, 0}},
        {"bytes per sector 4096", 11, {0x00, 0x10}},
        {"zero FAT sectors", 22, {0, 0}},
    };
    for (const auto& r : rows) {
        std::string img = write_volume(dir, "m.img", 8000, 32, false);
        fixture::write_bytes(img, r.at, r.bytes);
        testdisk::image_disk disk(img);
        PartitionInfo p = record_for(&disk, 0, static_cast<uint32_t>(file_sectors(img)), 0, true);
        EXPECT_EQ(nullptr, QuickCheckPartition(&p)) << r.what;
        EXPECT_EQ(FS_NONE, p.fsKind) << r.what;
        EXPECT_EQ(0u, disk.writes());
    }
}

TEST_F(FatRefusal, SerialOnlyWithExtendedBootSignature)
{
    std::string img = write_volume(dir, "old.img", 8000, 32, false);
    fixture::write_bytes(img, 38, {0x00}); // an old boot sector: bytes 39.. are boot code
    testdisk::image_disk disk(img);
    PartitionInfo p = record_for(&disk, 0, static_cast<uint32_t>(file_sectors(img)), 6, false);
    ASSERT_EQ(nullptr, QuickCheckPartition(&p));
    for (uint8_t b : p.volumeId)
        EXPECT_EQ(0, b);
}

TEST_F(FatRefusal, Fat32VersionAndTopBits)
{
    REQUIRE_TOOL("mkfs.fat");
    std::string img = dir.file("v.img");
    ASSERT_TRUE(fixture::run("mkfs.fat -C -F 32 -s 8 " + img + " 307200 >/dev/null 2>&1").ok());
    testdisk::image_disk disk(img);
    uint32_t sectors = static_cast<uint32_t>(file_sectors(img));
    // The root cluster's entry (cluster 2) with its top four bits set still ends the chain.
    auto entry = fixture::read_bytes(img, 32 * 512 + 8, 4);
    entry[3] |= 0xF0;
    fixture::write_bytes(img, 32 * 512 + 8, entry);
    PartitionInfo a = record_for(&disk, 0, sectors, 7, false);
    ASSERT_EQ(nullptr, FullCheckPartition(&a));
    // A FAT32 version other than 0 is recognised but refused.
    fixture::write_bytes(img, 42, {1, 0});
    PartitionInfo b = record_for(&disk, 0, sectors, 0, true);
    EXPECT_EQ(ErrorRecordOf(ErrUnsupportedFSVersion), QuickCheckPartition(&b));
    EXPECT_EQ(FS_FAT32, b.fsKind);
}

} // namespace
