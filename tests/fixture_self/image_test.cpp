// The image fixtures themselves: a table written by sfdisk reads back through the
// normalised dump, a file system copied into a partition's range is found there, an
// image takes its size as truncate gives it, and ranges and files compare by their bytes.
#include "tests/fixture/image.h"

#include <fstream>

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

// The sweeps' in-process copy: the data of a range of a sparse file lands where dd with
// skip, seek and conv=notrunc,sparse would put it, its holes read as zeros in a fresh
// target and leave an old one's bytes alone, and the target reaches the end of what was
// copied.
TEST(ImageFixture, CopyBytesCopiesARangeAsDdWould)
{
    temp_dir dir;
    const std::string from = dir.file("from.img"), to = dir.file("to.img");
    make_image(from, 4096); // 2 MiB, one hole
    const std::vector<uint8_t> a(3000, 0xA1), b(700, 0xB2);
    write_bytes(from, 4096, a);
    write_bytes(from, 1 << 20, b);

    ASSERT_TRUE(copy_bytes(from, 4000, (1 << 20) + 100 - 4000, to, 512));
    EXPECT_EQ(read_bytes(to, 512, 96), std::vector<uint8_t>(96, 0));
    EXPECT_EQ(read_bytes(to, 512 + 96, 3000), a);
    EXPECT_EQ(read_bytes(to, 512 + 96 + 3000, 1000), std::vector<uint8_t>(1000, 0));
    EXPECT_EQ(read_bytes(to, 512 + (1 << 20) - 4000, 100), std::vector<uint8_t>(b.begin(), b.begin() + 100));
    std::ifstream sized(to, std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<uint64_t>(sized.tellg()), 512u + (1 << 20) + 100 - 4000);

    // Over a target full of other bytes: only the source's data is written.
    write_bytes(to, 0, std::vector<uint8_t>(1 << 20, 0xEE));
    ASSERT_TRUE(copy_bytes(from, 0, UINT64_MAX, to, 0));
    EXPECT_EQ(read_bytes(to, 0, 1024), std::vector<uint8_t>(1024, 0xEE));
    EXPECT_EQ(read_bytes(to, 4096, 3000), a);
    EXPECT_EQ(read_bytes(to, 512 << 10, 4096), std::vector<uint8_t>(4096, 0xEE));
    EXPECT_EQ(read_bytes(to, 1 << 20, 700), b);

    EXPECT_FALSE(copy_bytes(dir.file("missing.img"), 0, UINT64_MAX, to, 0));
}

// An image made over a file that holds bytes keeps them and takes the size asked, longer
// or shorter, as truncate -s does; one that cannot be made is an error.
TEST(ImageFixture, MakeImageSizesAFileAsTruncateDoes)
{
    temp_dir dir;
    const std::string img = dir.file("disk.img");
    auto size = [&] { return static_cast<uint64_t>(std::ifstream(img, std::ios::binary | std::ios::ate).tellg()); };
    make_image(img, 8);
    EXPECT_EQ(size(), 4096u);
    EXPECT_EQ(read_bytes(img, 0, 4096), std::vector<uint8_t>(4096, 0));
    write_bytes(img, 100, {1, 2, 3});
    make_image(img, 2, 4096);
    EXPECT_EQ(size(), 8192u);
    EXPECT_EQ(read_bytes(img, 100, 3), (std::vector<uint8_t>{1, 2, 3}));
    make_image(img, 1);
    EXPECT_EQ(size(), 512u);
    EXPECT_EQ(read_bytes(img, 100, 3), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_THROW(make_image(dir.file("no/such/dir.img"), 1), std::runtime_error);
}

// The sweeps' comparisons, which read no whole file into memory: ranges at other offsets
// of two files match by their bytes across the pieces they are read in, a range past
// either end matches nothing, and whole files compare as read_text reads them (a file
// that is missing holds nothing).
TEST(ImageFixture, SameBytesComparesRangesAndFilesByTheirBytes)
{
    temp_dir dir;
    const std::string a = dir.file("a.img"), b = dir.file("b.img"), c = dir.file("c.img");
    std::vector<uint8_t> bytes((3 << 20) + 77);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 4093);
    for (const std::string& f : {a, b, c})
        make_image(f, 0);
    write_bytes(a, 0, bytes);
    write_bytes(b, 512, bytes);
    EXPECT_TRUE(same_bytes(a, 0, b, 512, bytes.size()));
    EXPECT_TRUE(same_bytes(a, 1000, b, 1512, (2 << 20) + 5));
    EXPECT_FALSE(same_bytes(a, 0, b, 0, 4096));
    EXPECT_FALSE(same_bytes(a, 0, b, 512, bytes.size() + 1)) << "a ends first";
    EXPECT_FALSE(same_bytes(a, 0, dir.file("missing.img"), 0, 0));
    // One byte of the last piece differs.
    write_bytes(b, 512 + bytes.size() - 1, {static_cast<uint8_t>(bytes.back() ^ 1)});
    EXPECT_FALSE(same_bytes(a, 0, b, 512, bytes.size()));
    EXPECT_TRUE(same_bytes(a, 0, b, 512, bytes.size() - 1));

    write_bytes(c, 0, bytes);
    EXPECT_TRUE(same_file(a, c));
    EXPECT_FALSE(same_file(a, b));
    write_bytes(c, bytes.size(), {0});
    EXPECT_FALSE(same_file(a, c)) << "one byte longer";
    const std::string empty = dir.file("empty");
    write_text_file(empty, "");
    EXPECT_TRUE(same_file(empty, dir.file("missing.img")));
    EXPECT_FALSE(same_file(a, dir.file("missing.img")));
}
