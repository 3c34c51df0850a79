// Detection across every processor built in: the disk engine's table registers the kinds,
// each volume made by its own mkfs is found as its kind whatever the hint, and on a disk
// whose partition entries were deleted the probes of the old starts find the volumes
// again with sizes that fit the old partitions.
#include <gtest/gtest.h>

#include "engine/fs_link.h"
#include "fat_tools.h"

using namespace fattools;

namespace {

class Detection : public ::testing::Test {
protected:
    void SetUp() override
    {
        resizer::LinkFSEngine();
        get_fs_engine_link().register_kinds();
        get_fs_engine_link().register_none();
    }
    void TearDown() override { set_fs_engine_link(nullptr); }
    fixture::temp_dir dir;
};

struct made_volume {
    const char* tool;
    const char* command;
    uint32_t kind;
};

TEST_F(Detection, EveryVolumeIsFoundAsItsKindWithEveryHint)
{
    const made_volume volumes[] = {
        {"mkfs.fat", "mkfs.fat -F 16", FS_FAT16},
        {"mkfs.fat", "mkfs.fat -F 32", FS_FAT32},
        {"mkfs.fat", "mkfs.fat -F 12", FS_FAT16},
        {"mkfs.ntfs", "mkfs.ntfs -F -Q -q", FS_NTFS},
        {"mkfs.ext2", "mkfs.ext2 -q -F", FS_EXT2},
        {"mkfs.ext3", "mkfs.ext3 -q -F", FS_EXT3},
    };
    for (const auto& v : volumes) {
        if (!resizer::ProcessorFactoryOf(v.kind))
            continue; // that kind's processor is not built in
        REQUIRE_TOOL(v.tool);
        std::string img = dir.file(std::string(v.tool) + std::to_string(v.kind) + ".img");
        const uint32_t start = 2048, length = v.kind == FS_FAT16 && std::string(v.command).find("12") != std::string::npos
                                                   ? 16384 : 614400;
        fixture::make_image(img, start + length + 2048);
        fixture::mkfs_into(img, start, length, v.command);
        testdisk::image_disk disk(img);
        for (uint32_t hint : {0u, 6u, 7u, 4u, 3u}) {
            PartitionInfo r = record_for(&disk, start, length, hint, true);
            ErrorRecord* e = QuickCheckPartition(&r);
            EXPECT_EQ(nullptr, e) << v.command << " hint " << hint << ": " << error_name(e);
            EXPECT_EQ(v.kind, r.fsKind) << v.command << " hint " << hint;
            EXPECT_LE(r.fsSectors, length) << v.command;
            EXPECT_GT(r.fsSectors, 0u) << v.command;
        }
        EXPECT_EQ(0u, disk.writes()) << v.command;
    }
}

TEST_F(Detection, DeletedPartitionsAreFoundAgainAtTheirStarts)
{
    REQUIRE_TOOL("sfdisk");
    REQUIRE_TOOL("mkfs.fat");
    const bool ext2 = resizer::ProcessorFactoryOf(FS_EXT2); // else only the FAT32 is made
    if (ext2)
        REQUIRE_TOOL("mkfs.ext2");
    std::string img = dir.file("disk.img");
    fixture::make_image(img, 2048 + 204800 + 614400 + 2048);
    fixture::sfdisk_apply(img, "label: dos\nstart=2048, size=204800, type=83\nstart=206848, size=614400, type=c\n");
    if (ext2)
        fixture::mkfs_into(img, 2048, 204800, "mkfs.ext2 -q -F");
    fixture::mkfs_into(img, 206848, 614400, "mkfs.fat -F 32 -s 8 -n FOUND");
    fixture::sfdisk_delete(img, 2);
    fixture::sfdisk_delete(img, 1);
    testdisk::image_disk disk(img);
    const uint32_t free = static_cast<uint32_t>(file_sectors(img)) - 2048;
    // The search probes with the rest of the free space as the length.
    PartitionInfo fat = record_for(&disk, 206848, free - 204800, 0, true);
    ASSERT_EQ(nullptr, QuickCheckPartition(&fat));
    EXPECT_EQ(FS_FAT32, fat.fsKind);
    EXPECT_LE(fat.fsSectors, 614400u);
    // The volume ends at its last whole cluster, a little before the partition's end.
    EXPECT_GT(fat.fsSectors, 614400u - 64);
    EXPECT_EQ("FOUND", trimmed_label(fat.label));
    if (ext2) {
        PartitionInfo e = record_for(&disk, 2048, free, 0, true);
        ASSERT_EQ(nullptr, QuickCheckPartition(&e));
        EXPECT_EQ(FS_EXT2, e.fsKind);
        EXPECT_LE(e.fsSectors, 204800u);
    }
    EXPECT_EQ(0u, disk.writes());
}

TEST_F(Detection, BadSectorWhereAnotherKindLooksHidesNoVolume)
{
    REQUIRE_TOOL("mkfs.fat");
    std::string img = dir.file("fat.img");
    ASSERT_TRUE(fixture::run("mkfs.fat -C -F 16 -R 4 " + img + " 65536 >/dev/null").ok());
    testdisk::image_disk disk(img);
    // Sector 2 is a reserved sector of this FAT volume, and where an ext2 superblock
    // would begin.
    disk.failing.insert(2);
    PartitionInfo r = record_for(&disk, 0, 131072, 0, true);
    ErrorRecord* e = QuickCheckPartition(&r);
    EXPECT_EQ(nullptr, e) << error_name(e);
    EXPECT_EQ(FS_FAT16, r.fsKind);
    if (resizer::ProcessorFactoryOf(FS_EXT2)) {
        // The ext2 recogniser does read the bad sector: opened alone it fails there.
        PartitionInfo alone = record_for(&disk, 0, 131072, FS_EXT2, false);
        EXPECT_EQ(ErrorRecordOf(ErrRead), QuickCheckPartition(&alone));
    }
}

} // namespace
