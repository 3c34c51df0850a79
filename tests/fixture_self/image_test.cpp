// The image fixtures themselves: a table written by sfdisk reads back through the
// normalised dump, and a file system copied into a partition's range is found there.
#include "tests/fixture/image.h"

using namespace fixture;

TEST(ImageFixture, TableRoundTripsThroughDump)
{
    REQUIRE_TOOL("sfdisk");
    temp_dir dir;
    std::string img = dir.file("disk.img");
    make_image(img, 16 * 63 * 40);
    sfdisk_apply(img, "label: dos\nlabel-id: 0x12345678\nstart=63, size=10017, type=6\n");
    std::string dump = sfdisk_dump(img);
    EXPECT_NE(dump.find("label-id: ID"), std::string::npos) << dump;
    EXPECT_NE(dump.find("IMG1 : start=          63, size=       10017, type=6"), std::string::npos) << dump;
}

TEST(ImageFixture, MkfsLandsAtPartitionStart)
{
    REQUIRE_TOOL("mkfs.vfat");
    temp_dir dir;
    std::string img = dir.file("disk.img");
    make_image(img, 40960);
    mkfs_into(img, 2048, 32768, "mkfs.vfat -F 16");
    auto boot = read_bytes(img, 2048 * 512, 512);
    ASSERT_EQ(boot.size(), 512u);
    EXPECT_EQ(boot[510], 0x55);
    EXPECT_EQ(boot[511], 0xAA);
    EXPECT_EQ(std::string(boot.begin() + 54, boot.begin() + 59), "FAT16");
}
