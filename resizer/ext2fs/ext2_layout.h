// The on-disk structures of ext2 (revisions 0 and 1) and of the ext3 journal superblock,
// as far as the ext2/ext3 processor reads, checks and writes them. Every ext2 field is
// little-endian, every journal-superblock field big-endian; block numbers are 32-bit and
// count from the start of the partition in units of the block size.
#pragma once

#include <cstdint>
#include <cstring>

namespace resizer::ext2 {

constexpr uint16_t SUPER_MAGIC = 0xEF53;
constexpr uint32_t SUPERBLOCK_OFFSET = 1024;
constexpr uint32_t SUPERBLOCK_SIZE = 1024;
constexpr uint32_t DESCRIPTOR_SIZE = 32;
constexpr uint32_t INODE_SIZE = 128;
constexpr uint32_t GOOD_OLD_FIRST_INODE = 11;
constexpr uint32_t ROOT_INODE = 2;
constexpr uint32_t JOURNAL_INODE = 8;
constexpr uint32_t MAX_LINKS = 32000;
constexpr uint32_t EA_MAGIC = 0xEA020000;
constexpr uint32_t JOURNAL_MAGIC = 0xC03B3998;

// Superblock byte offsets.
namespace sb {
constexpr uint32_t INODE_COUNT = 0x00;
constexpr uint32_t BLOCK_COUNT = 0x04;
constexpr uint32_t RESERVED_BLOCKS = 0x08;
constexpr uint32_t FREE_BLOCKS = 0x0C;
constexpr uint32_t FREE_INODES = 0x10;
constexpr uint32_t FIRST_DATA_BLOCK = 0x14;
constexpr uint32_t LOG_BLOCK_SIZE = 0x18;
constexpr uint32_t LOG_FRAG_SIZE = 0x1C;
constexpr uint32_t BLOCKS_PER_GROUP = 0x20;
constexpr uint32_t FRAGS_PER_GROUP = 0x24;
constexpr uint32_t INODES_PER_GROUP = 0x28;
constexpr uint32_t MOUNT_TIME = 0x2C;
constexpr uint32_t WRITE_TIME = 0x30;
constexpr uint32_t MOUNT_COUNT = 0x34;
constexpr uint32_t MAX_MOUNT_COUNT = 0x36;
constexpr uint32_t MAGIC = 0x38;
constexpr uint32_t STATE = 0x3A;
constexpr uint32_t ERRORS = 0x3C;
constexpr uint32_t LAST_CHECK = 0x40;
constexpr uint32_t CHECK_INTERVAL = 0x44;
constexpr uint32_t CREATOR_OS = 0x48;
constexpr uint32_t REVISION = 0x4C;
constexpr uint32_t FIRST_INODE = 0x54;
constexpr uint32_t INODE_SIZE = 0x58;
constexpr uint32_t GROUP_NUMBER = 0x5A;
constexpr uint32_t COMPAT = 0x5C;
constexpr uint32_t INCOMPAT = 0x60;
constexpr uint32_t RO_COMPAT = 0x64;
constexpr uint32_t UUID = 0x68;
constexpr uint32_t VOLUME_NAME = 0x78;
constexpr uint32_t JOURNAL_UUID = 0xD0;
constexpr uint32_t JOURNAL_INUM = 0xE0;
constexpr uint32_t JOURNAL_DEV = 0xE4;
constexpr uint32_t JNL_BACKUP_TYPE = 0xFD;
constexpr uint32_t DESC_SIZE = 0xFE;
constexpr uint32_t JNL_BLOCKS = 0x10C;
constexpr uint32_t BLOCK_COUNT_HI = 0x150;
constexpr uint32_t BACKUP_BGS = 0x24C;
} // namespace sb

// Feature bits.
constexpr uint32_t COMPAT_HAS_JOURNAL = 0x0004;
constexpr uint32_t COMPAT_EXT_ATTR = 0x0008;
constexpr uint32_t COMPAT_SPARSE_SUPER2 = 0x0200;
constexpr uint32_t COMPAT_SUPPORTED = COMPAT_HAS_JOURNAL | COMPAT_EXT_ATTR;
constexpr uint32_t INCOMPAT_FILETYPE = 0x0002;
constexpr uint32_t INCOMPAT_RECOVER = 0x0004;
constexpr uint32_t INCOMPAT_JOURNAL_DEV = 0x0008;
constexpr uint32_t INCOMPAT_META_BG = 0x0010;
constexpr uint32_t INCOMPAT_64BIT = 0x0080;
constexpr uint32_t INCOMPAT_FLEX_BG = 0x0200;
constexpr uint32_t INCOMPAT_SUPPORTED = INCOMPAT_FILETYPE | INCOMPAT_RECOVER;
constexpr uint32_t RO_COMPAT_SPARSE_SUPER = 0x0001;
constexpr uint32_t RO_COMPAT_LARGE_FILE = 0x0002;
constexpr uint32_t RO_COMPAT_BIGALLOC = 0x0200;
constexpr uint32_t RO_COMPAT_SUPPORTED = RO_COMPAT_SPARSE_SUPER | RO_COMPAT_LARGE_FILE;

// Group-descriptor byte offsets.
namespace gd {
constexpr uint32_t BLOCK_BITMAP = 0;
constexpr uint32_t INODE_BITMAP = 4;
constexpr uint32_t INODE_TABLE = 8;
constexpr uint32_t FREE_BLOCKS = 12;
constexpr uint32_t FREE_INODES = 14;
constexpr uint32_t DIRECTORIES = 16;
} // namespace gd

// Inode byte offsets and file types (top four bits of the mode).
namespace in {
constexpr uint32_t MODE = 0;
constexpr uint32_t SIZE = 4;
constexpr uint32_t ATIME = 8;
constexpr uint32_t CTIME = 12;
constexpr uint32_t MTIME = 16;
constexpr uint32_t DTIME = 20;
constexpr uint32_t LINKS = 26;
constexpr uint32_t UNITS = 28;
constexpr uint32_t BLOCKS = 40;
constexpr uint32_t POINTER_COUNT = 15;
constexpr uint32_t DIRECT = 12;
constexpr uint32_t EA_BLOCK = 104;
constexpr uint32_t SIZE_HIGH = 108;
constexpr uint32_t FRAGMENT_ADDRESS = 112;
constexpr uint32_t FRAGMENT_BYTES = 116;
} // namespace in

enum FileType : uint16_t {
    TYPE_FIFO = 0x1000,
    TYPE_CHAR = 0x2000,
    TYPE_DIRECTORY = 0x4000,
    TYPE_BLOCK = 0x6000,
    TYPE_REGULAR = 0x8000,
    TYPE_SYMLINK = 0xA000,
    TYPE_SOCKET = 0xC000,
};
constexpr uint16_t TYPE_MASK = 0xF000;

// Journal-superblock byte offsets (big-endian fields).
namespace jsb {
constexpr uint32_t MAGIC = 0;
constexpr uint32_t BLOCK_TYPE = 4;
constexpr uint32_t BLOCK_SIZE = 12;
constexpr uint32_t MAX_LENGTH = 16;
constexpr uint32_t FIRST = 20;
constexpr uint32_t SEQUENCE = 24;
constexpr uint32_t START = 28;
constexpr uint32_t UUID = 48;
constexpr uint32_t USERS = 64;
constexpr uint32_t SUPERBLOCK_V2 = 4;
} // namespace jsb

inline uint16_t Get16(const uint8_t* p, uint32_t at) { return static_cast<uint16_t>(p[at] | p[at + 1] << 8); }
inline uint32_t Get32(const uint8_t* p, uint32_t at)
{
    return static_cast<uint32_t>(p[at]) | static_cast<uint32_t>(p[at + 1]) << 8 | static_cast<uint32_t>(p[at + 2]) << 16 |
           static_cast<uint32_t>(p[at + 3]) << 24;
}
inline void Put16(uint8_t* p, uint32_t at, uint16_t v)
{
    p[at] = static_cast<uint8_t>(v);
    p[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t GetBE32(const uint8_t* p, uint32_t at)
{
    return static_cast<uint32_t>(p[at]) << 24 | static_cast<uint32_t>(p[at + 1]) << 16 |
           static_cast<uint32_t>(p[at + 2]) << 8 | static_cast<uint32_t>(p[at + 3]);
}
inline void PutBE32(uint8_t* p, uint32_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Whether group g holds a superblock copy: every group without sparse superblocks,
// otherwise groups 0, 1 and the powers of 3, 5 and 7.
bool GroupHasCopy(uint32_t group, bool sparse);
// The number of groups among the first `groups` that hold a copy.
uint32_t CopyCount(uint32_t groups, bool sparse);
// Blocks a file of n data blocks occupies with its indirect blocks, for `perBlock`
// block numbers an indirect block; throws the internal error beyond triple indirection.
uint32_t BlocksWithIndirect(uint32_t n, uint32_t perBlock);

// One group descriptor, decoded from and encoded into its 32 bytes.
struct GroupDescriptor {
    uint32_t blockBitmap = 0;
    uint32_t inodeBitmap = 0;
    uint32_t inodeTable = 0;
    uint16_t freeBlocks = 0;
    uint16_t freeInodes = 0;
    uint16_t directories = 0;

    static GroupDescriptor Decode(const uint8_t* p);
    // Writes the 32 bytes, padding and reserved bytes as zero.
    void Encode(uint8_t* p) const;
};

// One directory entry as it stands in a directory block.
struct DirEntry {
    uint32_t inode;
    uint16_t length;
    uint8_t nameLength;
    uint8_t fileType;
    const uint8_t* name;

    static DirEntry At(const uint8_t* block, uint32_t offset)
    {
        const uint8_t* p = block + offset;
        return {Get32(p, 0), Get16(p, 4), p[6], p[7], p + 8};
    }
};

// The directory-entry file type of an inode mode (1 regular ... 7 symbolic link, 0 unknown).
uint8_t DirEntryTypeOfMode(uint16_t mode);

// The journal superblock that a format writes into the first block of the journal file:
// an empty version-2 journal of `length` blocks for the volume `uuid`. `out` is one block.
void BuildJournalSuperblock(uint8_t* out, uint32_t blockSize, uint32_t length, const uint8_t* uuid);

// What the processor reads of an existing journal superblock.
struct JournalSuperblock {
    uint32_t magic = 0;
    uint32_t blockType = 0;
    uint32_t blockSize = 0;
    uint32_t maxLength = 0;
    uint32_t first = 0;
    uint32_t sequence = 0;
    uint32_t start = 0;
    uint32_t users = 0;
    uint8_t uuid[16] = {};

    static JournalSuperblock Decode(const uint8_t* p);
    bool Valid() const { return magic == JOURNAL_MAGIC && (blockType == 3 || blockType == 4); }
};

} // namespace resizer::ext2
