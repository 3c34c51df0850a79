/*
 * Computes where superblock copies lie and how many blocks a file needs, and converts group
 * descriptors and journal superblocks between raw bytes and structs. The functions keep no state
 * and work on caller-supplied buffers whose size they don't check. GroupHasCopy and CopyCount
 * state one rule twice, by test and by count, so they must change together.
 */
#include "resizer/ext2fs/ext2_layout.h"

#include "resizer/ext2fs/ext2_errors.h"
#include "resizer/generic/error.h"

namespace resizer::ext2 {

namespace {

bool IsPowerOf(uint32_t value, uint32_t base)
{
    // 49 with base 7 goes to 7, then 1: true. 15 with base 3 stops at 5: false. Zero skips the
    // loop and gives false.
    while (value > 1 && value % base == 0)
        value /= base;
    return value == 1;
}

uint32_t PowersBelow(uint32_t limit, uint32_t base)
{
    uint32_t count = 0;
    // 64 bits wide, as the power after 3^20 no longer fits in 32 and would wrap below the limit.
    for (uint64_t p = base; p < limit; p *= base)
        ++count;
    return count;
}

} // namespace

bool GroupHasCopy(uint32_t group, bool sparse)
{
    if (!sparse || group <= 1)
        return true;
    return IsPowerOf(group, 3) || IsPowerOf(group, 5) || IsPowerOf(group, 7);
}

uint32_t CopyCount(uint32_t groups, bool sparse)
{
    if (!sparse || groups <= 2)
        return groups;
    // The 2 stands for groups 0 and 1. Powers of different primes never coincide, so none counts
    // twice: 10 groups give 2 + 2 (3, 9) + 1 (5) + 1 (7) = 6.
    return 2 + PowersBelow(groups, 3) + PowersBelow(groups, 5) + PowersBelow(groups, 7);
}

uint32_t BlocksWithIndirect(uint32_t n, uint32_t perBlock)
{
    if (n <= in::DIRECT)
        return n;
    uint32_t r = n - in::DIRECT;
    // Pointer blocks needed beyond the single indirect one. With perBlock 256, n = 268 gives q = 0
    // and 269 blocks; n = 269 gives q = 1 and 272, adding a double indirect block and its first
    // child.
    uint32_t q = (r - 1) / perBlock;
    if (q == 0)
        return n + 1;
    // Likewise, the second-level blocks beyond the first, which hang under the triple indirect
    // block.
    uint32_t t = (q - 1) / perBlock;
    if (t == 0)
        return n + q + 2;
    if ((t - 1) / perBlock == 0)
        return n + q + t + 3;
    throw Error(kTooManyIndirect);
}

GroupDescriptor GroupDescriptor::Decode(const uint8_t* p)
{
    GroupDescriptor d;
    d.blockBitmap = Get32(p, gd::BLOCK_BITMAP);
    d.inodeBitmap = Get32(p, gd::INODE_BITMAP);
    d.inodeTable = Get32(p, gd::INODE_TABLE);
    d.freeBlocks = Get16(p, gd::FREE_BLOCKS);
    d.freeInodes = Get16(p, gd::FREE_INODES);
    d.directories = Get16(p, gd::DIRECTORIES);
    return d;
}

void GroupDescriptor::Encode(uint8_t* p) const
{
    std::memset(p, 0, DESCRIPTOR_SIZE);
    Put32(p, gd::BLOCK_BITMAP, blockBitmap);
    Put32(p, gd::INODE_BITMAP, inodeBitmap);
    Put32(p, gd::INODE_TABLE, inodeTable);
    Put16(p, gd::FREE_BLOCKS, freeBlocks);
    Put16(p, gd::FREE_INODES, freeInodes);
    Put16(p, gd::DIRECTORIES, directories);
}

uint8_t DirEntryTypeOfMode(uint16_t mode)
{
    // The mask drops the permission bits: 0x81A4 becomes 0x8000, a regular file.
    switch (mode & TYPE_MASK) {
    case TYPE_REGULAR: return 1;
    case TYPE_DIRECTORY: return 2;
    case TYPE_CHAR: return 3;
    case TYPE_BLOCK: return 4;
    case TYPE_FIFO: return 5;
    case TYPE_SOCKET: return 6;
    case TYPE_SYMLINK: return 7;
    default: return 0;
    }
}

void BuildJournalSuperblock(uint8_t* out, uint32_t blockSize, uint32_t length, const uint8_t* uuid)
{
    std::memset(out, 0, blockSize);
    PutBE32(out, jsb::MAGIC, JOURNAL_MAGIC);
    PutBE32(out, jsb::BLOCK_TYPE, jsb::SUPERBLOCK_V2);
    PutBE32(out, jsb::BLOCK_SIZE, blockSize);
    PutBE32(out, jsb::MAX_LENGTH, length);
    // The log begins at block 1, since this superblock fills block 0.
    PutBE32(out, jsb::FIRST, 1);
    PutBE32(out, jsb::SEQUENCE, 1);
    // A start of zero marks the log as empty, so there is nothing to replay.
    PutBE32(out, jsb::START, 0);
    std::memcpy(out + jsb::UUID, uuid, 16);
    PutBE32(out, jsb::USERS, 1);
}

// Checks nothing; Valid() judges the magic and block type afterwards.
JournalSuperblock JournalSuperblock::Decode(const uint8_t* p)
{
    JournalSuperblock j;
    j.magic = GetBE32(p, jsb::MAGIC);
    j.blockType = GetBE32(p, jsb::BLOCK_TYPE);
    j.blockSize = GetBE32(p, jsb::BLOCK_SIZE);
    j.maxLength = GetBE32(p, jsb::MAX_LENGTH);
    j.first = GetBE32(p, jsb::FIRST);
    j.sequence = GetBE32(p, jsb::SEQUENCE);
    j.start = GetBE32(p, jsb::START);
    j.users = GetBE32(p, jsb::USERS);
    std::memcpy(j.uuid, p + jsb::UUID, 16);
    return j;
}

} // namespace resizer::ext2
