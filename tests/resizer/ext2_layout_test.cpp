// The ext2 on-disk rules: which groups carry superblock copies, how many blocks a file
// needs with its indirect blocks, directory-entry types, group descriptors as mke2fs
// lays them out, and the journal superblock as mke2fs writes it.
#include <gtest/gtest.h>

#include "ext2_fixture.h"
#include "resizer/ext2fs/ext2_layout.h"

using namespace resizer::ext2;
using namespace ext2test;

namespace {

// With sparse copies, group 0, group 1 and the powers of 3, 5 and 7 hold a superblock copy;
// without them every group does. CopyCount takes a number of groups, not a group index, so
// CopyCount(1, true) covers group 0 alone.
TEST(Ext2Layout, SparseSuperblockGroups)
{
    for (uint32_t g : {0u, 1u, 3u, 5u, 7u, 9u, 25u, 27u, 49u, 81u, 125u, 343u})
        EXPECT_TRUE(GroupHasCopy(g, true)) << g;
    // The odd values here mix two of the bases, such as 15 = 3 * 5 and 45 = 9 * 5, so being
    // divisible by 3, 5 or 7 is not enough.
    for (uint32_t g : {2u, 4u, 6u, 8u, 10u, 15u, 21u, 35u, 45u})
        EXPECT_FALSE(GroupHasCopy(g, true)) << g;
    EXPECT_TRUE(GroupHasCopy(10, false));
    EXPECT_EQ(1u, CopyCount(1, true));
    EXPECT_EQ(2u, CopyCount(2, true));
    EXPECT_EQ(3u, CopyCount(4, true));  // 0 1 3
    EXPECT_EQ(6u, CopyCount(10, true)); // 0 1 3 5 7 9
    EXPECT_EQ(10u, CopyCount(10, false));
    // Counting group by group ties CopyCount to GroupHasCopy over a longer range: 0, 1, five
    // powers of 3, three of 5 and three of 7 make 13 below 400.
    uint32_t counted = 0;
    for (uint32_t g = 0; g < 400; ++g)
        counted += GroupHasCopy(g, true);
    EXPECT_EQ(counted, CopyCount(400, true));
}

TEST(Ext2Layout, BlocksWithIndirectBlocks)
{
    // A block number takes 4 bytes, so a 1024-byte indirect block maps 256 blocks. The rows sit on
    // both sides of each limit: 269 data blocks add the single-indirect block, the double-indirect
    // one and one below it, giving 272. One block past the double range adds 1 + (1 + 256) + 3 =
    // 261.
    const uint32_t P = 256; // 1024-byte blocks
    struct row {
        uint32_t data, blocks;
    } rows[] = {
        {0, 0}, {12, 12}, {13, 14}, {12 + P, 12 + P + 1},                     // single indirect
        {12 + P + 1, 12 + P + 1 + 3}, {12 + P + P * P, 12 + P + P * P + 1 + 1 + P}, // double
        {12 + P + P * P + 1, 12 + P + P * P + 1 + P + 5},                      // triple
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.blocks, BlocksWithIndirect(r.data, P)) << r.data;
    // Four pointers a block reach only 12 + 4 + 16 + 64 = 96 data blocks, and the total with
    // indirect blocks would not fit 32 bits either, so this must throw rather than return a
    // wrapped count.
    EXPECT_THROW(BlocksWithIndirect(0xFFFFFFFFu, 4), resizer::Error);
}

// The top four bits of the mode choose the type and the low twelve are permissions: 0x81A4 is a
// regular file, 0x41ED a directory, 0xA1FF a symbolic link. 0x7 names no file type and gives 0.
TEST(Ext2Layout, DirectoryEntryTypesFollowTheMode)
{
    EXPECT_EQ(1, DirEntryTypeOfMode(0x81A4));
    EXPECT_EQ(2, DirEntryTypeOfMode(0x41ED));
    EXPECT_EQ(3, DirEntryTypeOfMode(0x2190));
    EXPECT_EQ(4, DirEntryTypeOfMode(0x6190));
    EXPECT_EQ(5, DirEntryTypeOfMode(0x1180));
    EXPECT_EQ(6, DirEntryTypeOfMode(0xC1ED));
    EXPECT_EQ(7, DirEntryTypeOfMode(0xA1FF));
    EXPECT_EQ(0, DirEntryTypeOfMode(0x7000));
}

TEST(Ext2Layout, GroupDescriptorRoundTrip)
{
    // block bitmap, inode bitmap, inode table, free blocks, free inodes, directories
    const uint8_t bytes[32] = {
        0x03, 0x00, 0x00, 0x00, // block bitmap 3
        0x04, 0x00, 0x00, 0x00, // inode bitmap 4
        0x05, 0x01, 0x00, 0x00, // inode table 261
        0x10, 0x20,             // free blocks 0x2010
        0x30, 0x04,             // free inodes 0x0430
        0x02, 0x00,             // directories 2
    };
    static_assert(sizeof bytes == DESCRIPTOR_SIZE);
    GroupDescriptor d = GroupDescriptor::Decode(bytes);
    EXPECT_EQ(3u, d.blockBitmap);
    EXPECT_EQ(4u, d.inodeBitmap);
    EXPECT_EQ(261u, d.inodeTable);
    EXPECT_EQ(0x2010, d.freeBlocks);
    EXPECT_EQ(0x0430, d.freeInodes);
    EXPECT_EQ(2, d.directories);
    uint8_t out[32];
    // The fill makes a byte that Encode leaves untouched show up in the comparison, including the
    // 14 after the directory count.
    std::memset(out, 0xAA, sizeof out);
    d.Encode(out);
    EXPECT_EQ(0, std::memcmp(bytes, out, sizeof out)) << "padding written as zero";
}

TEST(Ext2Layout, DescriptorsAndJournalSuperblockOfMke2fs)
{
    REQUIRE_TOOL("mke2fs");
    REQUIRE_TOOL("dumpe2fs");
    fixture::temp_dir dir;
    std::string image = dir.file("fs.img");
    // 40 MiB in 4096-byte blocks is 10240 blocks, which at 4096 a group makes two full groups and
    // a half one, hence the three descriptors expected below.
    make_volume(image, "-t ext3 -b 4096 -g 4096 -I 128 -O ^resize_inode,^dir_index", 40 * 1024);
    auto b = bind_volume(image, FS_EXT3);
    b.fs->Open();
    b.fs->Check(true, false, nullptr);
    ASSERT_EQ(3u, b.fs->descriptors.size());
    std::string groups = fixture::run("dumpe2fs " + fixture::sh_quote(image) + " 2>/dev/null").out;
    for (uint32_t g = 0; g < 3; ++g) {
        const auto& d = b.fs->descriptors[g];
        std::string at = " Block bitmap at " + std::to_string(d.blockBitmap);
        EXPECT_NE(std::string::npos, groups.find(at)) << at;
        at = " Inode bitmap at " + std::to_string(d.inodeBitmap);
        EXPECT_NE(std::string::npos, groups.find(at)) << at;
        // The dash ends the number, since dumpe2fs prints the table as a range; without it 26
        // would also match 261.
        at = " Inode table at " + std::to_string(d.inodeTable) + "-";
        EXPECT_NE(std::string::npos, groups.find(at)) << at;
    }

    // Inode 8 is the journal, and its first block holds the journal superblock.
    uint32_t block = first_block(image, "<8>");
    auto bytes = fixture::read_bytes(image, block * 4096ull, 4096);
    JournalSuperblock j = JournalSuperblock::Decode(bytes.data());
    EXPECT_TRUE(j.Valid());
    EXPECT_EQ(jsb::SUPERBLOCK_V2, j.blockType);
    EXPECT_EQ(4096u, j.blockSize);
    EXPECT_EQ(dumpe2fs_number(image, "Total journal blocks"), j.maxLength);
    EXPECT_EQ(1u, j.first);
    EXPECT_EQ(0u, j.start) << "an empty journal";

    // What a format writes compares field by field with what mke2fs wrote.
    std::vector<uint8_t> built(4096);
    // Length and UUID are taken from the mke2fs journal, so those two comparisons test how they
    // are stored, while magic, first block and sequence test what the builder chooses itself.
    BuildJournalSuperblock(built.data(), 4096, j.maxLength, j.uuid);
    JournalSuperblock k = JournalSuperblock::Decode(built.data());
    EXPECT_EQ(j.magic, k.magic);
    EXPECT_EQ(j.blockSize, k.blockSize);
    EXPECT_EQ(j.maxLength, k.maxLength);
    EXPECT_EQ(j.first, k.first);
    EXPECT_EQ(j.sequence, k.sequence);
    EXPECT_EQ(0, std::memcmp(j.uuid, k.uuid, 16));
    EXPECT_EQ(1u, k.users);
}

} // namespace
