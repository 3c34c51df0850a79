// The quick and the full check of an ext2/ext3 volume. The check never writes.
//
// Link counting: every used inode has a counter in `linkCounts`, indexed by its rank
// among the used inodes. Directory entries add 1 to the counter of the inode they name;
// when the inode itself is checked, its counter c (which must not exceed its link count
// L) becomes c - L + 32000. A consistent inode therefore ends at exactly 32000.
#include <algorithm>
#include <cstring>

#include "resizer/ext2fs/ext2_errors.h"
#include "resizer/ext2fs/fs_ext2.h"
#include "resizer/generic/drive.h"

namespace resizer {

using namespace ext2;

namespace {

constexpr uint32_t TABLE_BATCH_BYTES = 61440;
// How far the reads of the bitmaps and of the inode tables are asked for ahead of the
// walk: enough for the disk to stream, little beside the page cache.
constexpr uint32_t AHEAD_BYTES = 8u << 20;

bool AllZero(const uint8_t* bytes, size_t n)
{
    uint64_t any = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        any |= w;
    }
    for (; i < n; ++i)
        any |= bytes[i];
    return any == 0;
}

// Asks the drive for the blocks `wanted` names, in ascending runs of consecutive numbers,
// and empties it: on a cold disk the walk's reads of them, one block at a time, then find
// them read or under way instead of each waiting for the disk in turn.
void AskAhead(simpledisk* drive, uint64_t startSector, uint32_t sectorsPerBlock, std::vector<uint32_t>& wanted)
{
    std::sort(wanted.begin(), wanted.end());
    for (size_t i = 0; i < wanted.size();) {
        size_t j = i + 1;
        while (j < wanted.size() && wanted[j] <= wanted[j - 1] + 1)
            ++j;
        const uint64_t first = startSector + static_cast<uint64_t>(wanted[i]) * sectorsPerBlock;
        const uint64_t count = static_cast<uint64_t>(wanted[j - 1] - wanted[i] + 1) * sectorsPerBlock;
        if (first + count <= UINT32_MAX)
            DriveReadAhead(drive, static_cast<uint32_t>(first), static_cast<uint32_t>(count));
        i = j;
    }
    wanted.clear();
}

// Asks the drive for what a walk through items 0 .. `count` - 1 reads next, up to
// `window` items ahead of it and at least half a window at a time: on a cold disk the
// walk's reads, one batch after another, then find their blocks read or under way, and
// the disk streams through long runs instead of waiting for each small read in turn.
class WalkAhead {
public:
    WalkAhead(simpledisk* drive, uint64_t startSector, uint32_t sectorsPerBlock, uint32_t count, uint32_t window)
        : drive_(drive), startSector_(startSector), sectorsPerBlock_(sectorsPerBlock), count_(count),
          window_(std::max<uint32_t>(window, 2))
    {
    }
    // Before the walk reads item `at`: `blocks(i, wanted)` appends the blocks of item i
    // that the walk reads to `wanted`, for the items past those already asked for.
    template <class Blocks> void Before(uint32_t at, Blocks blocks)
    {
        if (asked_ >= count_ || (asked_ > at && asked_ - at > window_ / 2))
            return;
        const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(count_, static_cast<uint64_t>(at) + window_));
        for (uint32_t i = std::max(asked_, at); i < end; ++i)
            blocks(i, wanted_);
        asked_ = end;
        AskAhead(drive_, startSector_, sectorsPerBlock_, wanted_);
    }

private:
    simpledisk* drive_;
    uint64_t startSector_;
    uint32_t sectorsPerBlock_, count_, window_;
    uint32_t asked_ = 0;
    std::vector<uint32_t> wanted_;
};

// What the drive knows of the holes around the sectors last asked for: a run of sectors
// that reads as zeros, or one that may hold data, so that a walk through the inode tables
// asks the drive once a run and not once a block.
class HoleWindow {
public:
    explicit HoleWindow(simpledisk* drive) : drive_(drive) {}
    // Whether the `count` sectors from `lba` read as zeros without being read.
    bool Zeros(uint64_t lba, uint64_t count)
    {
        if (!drive_ || lba + count > 0xFFFFFFFFull)
            return false;
        for (uint64_t at = lba; at < lba + count; at = end_) {
            if (at < first_ || at >= end_) {
                first_ = at;
                zeros_ = DriveZeroRun(drive_, static_cast<uint32_t>(at), end_);
            }
            if (!zeros_)
                return false;
        }
        return true;
    }

private:
    simpledisk* drive_;
    uint64_t first_ = 0, end_ = 0;
    bool zeros_ = false;
};

} // namespace

// The reads of the full check asked for ahead of it: the bitmaps (the block bitmaps for
// their check at the end) and the inode tables; the tables that a prior check leaves out
// are not, nor those in holes of the drive, which read as zeros unread.
class Ext2CheckAhead {
public:
    Ext2CheckAhead(const Ext2fsProcessor& fs, bool withPrior)
        : fs_(fs), withPrior_(withPrior),
          bitmaps_(fs.drive, fs.startSector, fs.sectorsPerBlock, fs.groupCount, AHEAD_BYTES / (2 * fs.blockSize)),
          tables_(fs.drive, fs.startSector, fs.sectorsPerBlock, fs.groupCount * fs.tableBlocks,
                  AHEAD_BYTES / fs.blockSize),
          holes_(fs.drive)
    {
    }
    // Before the check reads the bitmaps of group g.
    void BeforeBitmaps(uint32_t g)
    {
        bitmaps_.Before(g, [&](uint32_t i, std::vector<uint32_t>& wanted) {
            if (!withPrior_)
                wanted.push_back(fs_.descriptors[i].blockBitmap);
            wanted.push_back(fs_.descriptors[i].inodeBitmap);
        });
    }
    // Before the check reads inode-table block q (counted over all groups).
    void BeforeTables(uint32_t q)
    {
        tables_.Before(q, [&](uint32_t i, std::vector<uint32_t>& wanted) {
            if (withPrior_ && i >= fs_.reservedTableBlocks &&
                fs_.inodeUse.CountSet(i * fs_.inodesPerBlock, (i + 1) * fs_.inodesPerBlock) == 0)
                return;
            const uint32_t b = fs_.descriptors[i / fs_.tableBlocks].inodeTable + i % fs_.tableBlocks;
            if (!holes_.Zeros(fs_.startSector + static_cast<uint64_t>(b) * fs_.sectorsPerBlock, fs_.sectorsPerBlock))
                wanted.push_back(b);
        });
    }

private:
    const Ext2fsProcessor& fs_;
    const bool withPrior_;
    WalkAhead bitmaps_, tables_;
    HoleWindow holes_;
};

// The quick check reads the group descriptors and passes over the metadata and the
// journal. The full check goes on:
//   5. the inode bitmaps into the inode-use map;
//   6, 7. the counters of the used inodes (or the figures of a prior check) and the
//      counts the walk fills;
//   8. the inode tables, every used inode with its blocks and directory entries;
//   9. the attribute blocks; a check after a prior one ends here;
//   11. the link counts; 12. the minimum size; 13. the block bitmaps.
void Ext2fsProcessor::Check(bool quick, bool, const PartitionInfo* prior)
{
    const uint32_t incompat = Get32(superblock, sb::INCOMPAT);
    // A journal with unfinished transactions, and features this processor does not know,
    // leave the volume recognised (flags of Open) but stop every deeper use of it.
    if (!quick && (incompat & INCOMPAT_RECOVER))
        throw Error(ErrUnfinishedTransactions);
    if (!quick && unsupported)
        throw Error(unsupported);
    // With meta block groups the descriptors do not follow the superblock: a volume of
    // that layout is recognised from its superblock alone.
    if (incompat & INCOMPAT_META_BG)
        return;

    ReadGroupDescriptors();
    MetadataPass();
    if (journalIndex < inodeCount)
        QuickJournal();
    if (quick)
        return;

    const bool withPrior = prior != nullptr;
    for (auto& b : levelBuffers)
        b.Allocate(sectorsPerBlock, sectorSize);
    Ext2CheckAhead ahead(*this, withPrior);

    ReadInodeBitmaps(ahead, withPrior);
    StartCounts(prior);
    CheckInodeTables(ahead, withPrior);

    // What a move must rewrite, for a plan made from the record alone.
    referenceBlocks = BlockBitmap2.CountSet(0, blockCount);

    // 9. Attribute blocks.
    if (features & FeatureExtAttr) {
        if (!withPrior)
            CheckAttributeBlocks();
        attributeBlocks.Resize(0);
    }
    if (withPrior) {
        inodeIndex.reset();
        return;
    }

    CheckLinkCounts();
    // 12. Minimum size, then 13. the block bitmaps.
    ComputeMinimum();
    inodeIndex.reset();
    CheckBlockBitmaps();
}

// 5. Inode bitmaps into the inode-use map; the reference-block map.
void Ext2fsProcessor::ReadInodeBitmaps(Ext2CheckAhead& ahead, bool withPrior)
{
    usedDataBlocks = 0;
    inodeUse.Resize(inodeCount);
    {
        SectorBuffer bitmap(sectorsPerBlock, sectorSize);
        ahead.BeforeBitmaps(0);
        // Without a prior check every table is read: the first ones come in meanwhile.
        if (!withPrior)
            ahead.BeforeTables(0);
        for (uint32_t g = 0; g < groupCount; ++g) {
            ahead.BeforeBitmaps(g);
            ReadBlock(descriptors[g].inodeBitmap, bitmap.data());
            // Inodes per group are a multiple of 8 (of the inodes of a block).
            std::memcpy(inodeUse.Bytes() + static_cast<size_t>(g) * inodesPerGroup / 8, bitmap.data(),
                        inodesPerGroup / 8);
        }
    }
    BlockBitmap2.Resize(blockCount);
    reservedInodeBuffer.assign(static_cast<size_t>(reservedTableBlocks) * blockSize, 0);
}

// 6. Counters of the used inodes, or the figures of the prior check; 7. attribute
// blocks, and the counts that the walk fills.
void Ext2fsProcessor::StartCounts(const PartitionInfo* prior)
{
    inodeIndex = std::make_unique<IndexedBitmap>();
    inodeIndex->Build(inodeUse);
    if (!prior) {
        uint32_t used = inodeUse.CountSet(0, inodeCount);
        freeInodes = inodeCount - used;
        linkCounts.Resize(used, MAX_LINKS);
    } else {
        freeInodes = prior->ext2FreeInodes;
        freeBlocks = prior->freeBlocks;
        minimumBlocks = prior->minimumSectors / sectorsPerBlock;
    }

    if (features & FeatureExtAttr)
        attributeBlocks.Resize(blockCount);
    directoryCount = 0;
    fileCount = 0;
    fileBytes = 0;
    badBlocks = 0;
    largeFileSeen = 0;
    std::fill(std::begin(typeCounts), std::end(typeCounts), 0);
    highestBlock = 0;
    lastUsedIndex = 0;
    flags &= ~(FlagUnownedUsedBlocks | FlagBadSymlink);
}

// 8. Inode tables, in batches of consecutive reads: a batch takes the next blocks (after
// a prior check only those with used inodes, past the reserved ones), reads those not in
// holes of the drive, asks for the blocks their inodes name, then checks its inodes.
void Ext2fsProcessor::CheckInodeTables(Ext2CheckAhead& ahead, bool withPrior)
{
    const uint32_t totalTable = groupCount * tableBlocks;
    const uint32_t batchBlocks = std::max<uint32_t>(1, TABLE_BATCH_BYTES / blockSize);
    SectorBuffer batch(batchBlocks * sectorsPerBlock, sectorSize);
    std::vector<uint32_t> blocks(batchBlocks), tableIndex(batchBlocks);
    std::vector<uint8_t> hole(batchBlocks), zeros(blockSize, 0);
    HoleWindow holes(drive);
    uint32_t q = 0;
    while (q < totalTable) {
        uint32_t n = 0;
        while (n < batchBlocks && q < totalTable) {
            if (withPrior && q >= reservedTableBlocks) {
                int64_t next = inodeUse.FindNthSet(q * inodesPerBlock, 0);
                if (next < 0) {
                    q = totalTable;
                    break;
                }
                q = std::max(q, static_cast<uint32_t>(next / inodesPerBlock));
            }
            uint32_t g = q / tableBlocks;
            tableIndex[n] = q;
            blocks[n] = descriptors[g].inodeTable + q % tableBlocks;
            ++n;
            ++q;
        }
        if (n == 0)
            break;
        ahead.BeforeTables(tableIndex[0]);
        // Blocks in holes of the drive read as zeros and are not read; the others are,
        // in runs of consecutive blocks.
        for (uint32_t k = 0; k < n; ++k)
            hole[k] = holes.Zeros(startSector + static_cast<uint64_t>(blocks[k]) * sectorsPerBlock, sectorsPerBlock);
        for (uint32_t k = 0; k < n;) {
            uint32_t j = k;
            while (j < n && !hole[j])
                ++j;
            if (j > k)
                ReadBlocks(blocks.data() + k, j - k, batch.data() + static_cast<size_t>(k) * blockSize);
            for (k = j; k < n && hole[k];)
                ++k;
        }
        TestCancel();
        AskForNamedBlocks(batch.data(), hole.data(), n, withPrior);
        for (uint32_t k = 0; k < n; ++k) {
            const uint8_t* block = hole[k] ? zeros.data() : batch.data() + static_cast<size_t>(k) * blockSize;
            uint32_t first = tableIndex[k] * inodesPerBlock;
            if (first < reservedInodes)
                std::memcpy(reservedInodeBuffer.data() + static_cast<size_t>(first) * inodeSize, block, blockSize);
            // A block of zeros holds free inodes only (no links, no mode): past the
            // reserved ones each is sound unless the inode bitmap calls it used.
            if (first >= reservedInodes && (hole[k] || AllZero(block, blockSize))) {
                if (inodeUse.CountSet(first, first + inodesPerBlock) != 0)
                    throw Error(ErrINodeBitmapCorrupted);
                continue;
            }
            for (uint32_t j = 0; j < inodesPerBlock; ++j)
                CheckInode(first + j, block + j * inodeSize, withPrior);
        }
    }
}

// 11. Link counts: every used inode's counter ends at exactly MAX_LINKS.
void Ext2fsProcessor::CheckLinkCounts()
{
    if (linkCounts.Get(inodeIndex->CountSet(0, ROOT_INODE - 1)) != MAX_LINKS)
        throw Error(ErrLinkCount);
    uint32_t rank = inodeIndex->CountSet(0, reservedInodes);
    for (int64_t i = inodeUse.FindNthSet(reservedInodes, 0); i >= 0;
         i = inodeUse.FindNthSet(static_cast<uint32_t>(i) + 1, 0), ++rank) {
        if (linkCounts.Get(rank) != MAX_LINKS)
            throw Error(ErrLinkCount);
    }
    linkCounts.Resize(0, 0);
}

void Ext2fsProcessor::MetadataPass()
{
    const bool flex = Get32(superblock, sb::INCOMPAT) & INCOMPAT_FLEX_BG;
    usedBlocks.Resize(blockCount);
    usedBlocks.SetRange(0, firstDataBlock, true);
    for (uint32_t g = 0; g < groupCount; ++g) {
        const uint32_t S = GroupStart(g), E = GroupEnd(g);
        // Flexible groups keep their bitmaps and tables anywhere on the volume.
        const uint32_t lo = flex ? firstDataBlock : S, hi = flex ? blockCount : E;
        const GroupDescriptor& d = descriptors[g];
        if (HasCopy(g)) {
            if (descriptorBlocks >= E - S)
                throw Error(ErrGroupDescriptorCorrupted);
            usedBlocks.SetRange(S, S + descriptorBlocks + 1, true);
        }
        for (uint32_t b : {d.blockBitmap, d.inodeBitmap}) {
            if (b < lo || b >= hi || usedBlocks.Test(b))
                throw Error(ErrGroupDescriptorCorrupted);
            usedBlocks.Set(b);
        }
        // A table may end exactly at the group's last block.
        uint64_t end = static_cast<uint64_t>(d.inodeTable) + tableBlocks;
        if (d.inodeTable < lo || end > hi || usedBlocks.CountSet(d.inodeTable, static_cast<uint32_t>(end)) != 0)
            throw Error(ErrGroupDescriptorCorrupted);
        usedBlocks.SetRange(d.inodeTable, static_cast<uint32_t>(end), true);
    }
}

void Ext2fsProcessor::QuickJournal()
{
    uint8_t inode[INODE_SIZE];
    ReadInode(journalIndex, inode);
    if ((Get16(inode, in::MODE) & TYPE_MASK) != TYPE_REGULAR || Get16(inode, in::LINKS) == 0)
        throw Error(ErrINodeCorrupted);
    uint64_t size = Get32(inode, in::SIZE) | static_cast<uint64_t>(Get32(inode, in::SIZE_HIGH)) << 32;
    journalDataBlocks = static_cast<uint32_t>((size + blockSize - 1) / blockSize);
    journalBlocks = Get32(inode, in::UNITS) / (blockSize / 512);
}

void Ext2fsProcessor::CountLink(uint32_t inode)
{
    uint32_t rank = inodeIndex->CountSet(0, inode - 1);
    uint32_t c = linkCounts.Get(rank);
    if (c >= MAX_LINKS)
        throw Error(ErrLinkCount);
    linkCounts.Set(rank, c + 1);
}

// One inode of a table:
//   1. its link count and its bit in the inode bitmap agree (a free inode ends here), and
//      its link counter takes the count;
//   2. the root and the journal are of their kinds; another reserved inode has no mode
//      and ends with its blocks counted;
//   3. by its type, a device node or a short symbolic link owns at most an attribute
//      block and ends there; a file, a directory or a long link walks its blocks;
//   4. the blocks walked are the units allocated, and the size fits them.
void Ext2fsProcessor::CheckInode(uint32_t i, const uint8_t* inode, bool prior)
{
    if (i >= inodeCount)
        throw Error(kInvalidInodeNumber);
    if (!TakeInodeLinks(i, inode, prior))
        return;
    const uint32_t links = Get16(inode, in::LINKS);
    const uint16_t mode = Get16(inode, in::MODE);
    const uint16_t type = mode & TYPE_MASK;
    const bool reserved = i < reservedInodes;

    Walk walk;
    walk.prior = prior;
    walk.index = i;
    const bool journal = i == journalIndex;
    if (i == ROOT_INODE - 1) {
        if (type != TYPE_DIRECTORY || links == 0)
            throw Error(ErrINodeCorrupted);
    } else if (journal) {
        if (type != TYPE_REGULAR || links == 0 || (reserved && Get32(inode, in::EA_BLOCK) != 0))
            throw Error(ErrINodeCorrupted);
    } else if (reserved) {
        CheckReservedInode(i, inode, walk);
        return;
    }

    if (Get32(inode, in::DTIME) != 0 || Get32(inode, in::FRAGMENT_ADDRESS) != 0 ||
        Get16(inode, in::FRAGMENT_BYTES) != 0)
        throw Error(ErrINodeCorrupted);
    if (WalkInodeByType(inode, type, reserved, walk))
        CheckWalkedInode(inode, type, journal, walk);
}

// 1. False for a free inode, which is sound when its bitmap bit is clear and it was
// deleted or never used.
bool Ext2fsProcessor::TakeInodeLinks(uint32_t i, const uint8_t* inode, bool prior)
{
    const uint32_t links = Get16(inode, in::LINKS);
    const uint16_t mode = Get16(inode, in::MODE);
    if (links > MAX_LINKS)
        throw Error(ErrINodeCorrupted);
    if (links == 0 && i >= reservedInodes) {
        if (inodeUse.Test(i))
            throw Error(ErrINodeBitmapCorrupted);
        if (Get32(inode, in::DTIME) != 0 || mode == 0)
            return false;
        throw Error(ErrINodeCorrupted);
    }
    if (!inodeUse.Test(i))
        throw Error(ErrINodeBitmapCorrupted);
    lastUsedIndex = std::max(lastUsedIndex, i);
    if (!prior) {
        uint32_t rank = inodeIndex->CountSet(0, i);
        uint32_t c = linkCounts.Get(rank);
        if (c > links)
            throw Error(ErrLinkCount);
        linkCounts.Set(rank, c - links + MAX_LINKS);
    }
    return true;
}

// 2. A reserved inode other than the root and the journal: no mode (the fifth aside),
// and the blocks it owns are its units.
void Ext2fsProcessor::CheckReservedInode(uint32_t i, const uint8_t* inode, Walk& walk)
{
    const uint16_t mode = Get16(inode, in::MODE);
    const uint32_t units = Get32(inode, in::UNITS);
    const uint32_t unitsPerBlock = blockSize / 512;
    if (mode != 0 && i != 4)
        throw Error(ErrINodeCorrupted);
    if (units == 0)
        return;
    if (i == JOURNAL_INODE - 1)
        throw Error(ErrINodeCorrupted);
    walk.kind = 0;
    if (i == 0 && Get32(inode, in::EA_BLOCK) != 0)
        throw Error(ErrINodeCorrupted);
    WalkInodeBlocks(inode, walk);
    uint32_t expected = walk.total;
    if (i == 0) {
        // The bad blocks and their indirect blocks are no data; the allocated units
        // of the bad-blocks inode count the bad blocks alone.
        badBlocks = walk.data;
        usedDataBlocks -= walk.total;
        expected = walk.data;
    }
    if (units / unitsPerBlock != expected)
        throw Error(ErrInvalidBlockList);
}

// 3. False when the inode is done: a device node, or a symbolic link whose text lies in
// the pointer area.
bool Ext2fsProcessor::WalkInodeByType(const uint8_t* inode, uint16_t type, bool reserved, Walk& walk)
{
    const uint32_t links = Get16(inode, in::LINKS);
    const uint32_t units = Get32(inode, in::UNITS);
    const uint32_t unitsPerBlock = blockSize / 512;
    const uint32_t size = Get32(inode, in::SIZE);
    const uint32_t eaUnits = Get32(inode, in::EA_BLOCK) != 0 ? unitsPerBlock : 0;
    switch (type) {
    case TYPE_BLOCK:
    case TYPE_CHAR:
    case TYPE_FIFO:
    case TYPE_SOCKET:
        ++typeCounts[type == TYPE_BLOCK ? 2 : type == TYPE_CHAR ? 3 : type == TYPE_SOCKET ? 4 : 5];
        // A device node owns no data, but it may carry an attribute block (security
        // labels), which is then as much in use as any other.
        if (eaUnits) {
            WalkAttributeBlock(inode, walk);
            if (units / unitsPerBlock != walk.total)
                throw Error(ErrInvalidBlockList);
        }
        return false;
    case TYPE_SYMLINK:
        ++typeCounts[1];
        walk.kind = 7;
        walk.size = size;
        if (size == 0)
            flags |= FlagBadSymlink;
        // A link whose only allocated block is its attribute block keeps its text in
        // the pointer area.
        if (units > eaUnits) {
            if (Get32(inode, in::BLOCKS) == 0 || size >= blockSize)
                flags |= FlagBadSymlink;
            WalkInodeBlocks(inode, walk);
            return true;
        }
        CheckShortSymlink(inode, walk);
        return false;
    case TYPE_REGULAR:
        if (!reserved) {
            ++fileCount;
            typeCounts[0] += links - 1;
        }
        walk.kind = 1;
        WalkInodeBlocks(inode, walk);
        return true;
    case TYPE_DIRECTORY:
        if (size == 0 || size % blockSize != 0 || Get32(inode, in::SIZE_HIGH) != 0)
            throw Error(ErrINodeCorrupted);
        ++directoryCount;
        walk.kind = 2;
        WalkInodeBlocks(inode, walk);
        return true;
    default:
        throw Error(ErrINodeCorrupted);
    }
}

// A symbolic link with its text in the pointer area: at most an attribute block, and a
// text of its size ended by a zero.
void Ext2fsProcessor::CheckShortSymlink(const uint8_t* inode, Walk& walk)
{
    const uint32_t units = Get32(inode, in::UNITS);
    const uint32_t unitsPerBlock = blockSize / 512;
    const uint32_t size = Get32(inode, in::SIZE);
    if (Get32(inode, in::EA_BLOCK) != 0) {
        if (units % unitsPerBlock != 0)
            throw Error(ErrINodeCorrupted);
        WalkAttributeBlock(inode, walk);
        if (units / unitsPerBlock != walk.total)
            throw Error(ErrInvalidBlockList);
    }
    if (!(flags & FlagBadSymlink)) {
        const uint8_t* text = inode + in::BLOCKS;
        if (size > 59) {
            flags |= FlagBadSymlink;
        } else {
            const void* zero = std::memchr(text, 0, size + 1);
            if (zero != text + size)
                flags |= FlagBadSymlink;
        }
    }
}

// 4. The walked blocks against the units; a file's size (the journal's length), a
// directory's blocks.
void Ext2fsProcessor::CheckWalkedInode(const uint8_t* inode, uint16_t type, bool journal, const Walk& walk)
{
    const uint32_t units = Get32(inode, in::UNITS);
    const uint32_t size = Get32(inode, in::SIZE);
    if (units / (blockSize / 512) != walk.total)
        throw Error(ErrInvalidBlockList);
    if (type == TYPE_REGULAR) {
        uint32_t high = Get32(inode, in::SIZE_HIGH);
        uint64_t full = size | static_cast<uint64_t>(high) << 32;
        if (high != 0)
            largeFileSeen = 1;
        if (journal) {
            journalDataBlocks = static_cast<uint32_t>((full + blockSize - 1) / blockSize);
            journalBlocks = walk.total;
        } else {
            fileBytes += full;
        }
    } else if (type == TYPE_DIRECTORY) {
        if ((static_cast<uint64_t>(size) + blockSize - 1) / blockSize != walk.next)
            throw Error(ErrInvalidFileSize);
    }
}

void Ext2fsProcessor::AskForNamedBlocks(const uint8_t* tables, const uint8_t* hole, uint32_t n, bool prior)
{
    for (uint32_t k = 0; k < n; ++k) {
        if (hole[k])
            continue;
        for (uint32_t j = 0; j < inodesPerBlock; ++j) {
            const uint8_t* inode = tables + static_cast<size_t>(k) * blockSize + static_cast<size_t>(j) * inodeSize;
            // A fast symbolic link keeps its text where the pointers would be.
            if (Get16(inode, in::LINKS) == 0 || Get32(inode, in::UNITS) == 0)
                continue;
            const bool directory = (Get16(inode, in::MODE) & TYPE_MASK) == TYPE_DIRECTORY;
            for (uint32_t p = directory && !prior ? 0 : in::DIRECT; p < in::POINTER_COUNT; ++p)
                if (const uint32_t b = Get32(inode, in::BLOCKS + 4 * p); b != 0 && b < blockCount)
                    askAhead.push_back(b);
        }
    }
    AskAhead(drive, startSector, sectorsPerBlock, askAhead);
}

void Ext2fsProcessor::WalkInodeBlocks(const uint8_t* inode, Walk& walk)
{
    if (Get32(inode, in::UNITS) % (blockSize / 512) != 0)
        throw Error(ErrINodeCorrupted);
    const uint8_t* pointers = inode + in::BLOCKS;
    for (uint32_t k = 0; k < in::POINTER_COUNT; ++k)
        if (Get32(pointers, 4 * k) >= blockCount)
            throw Error(ErrINodeCorrupted);
    WalkAttributeBlock(inode, walk);
    WalkBlockPointers(0, pointers, in::DIRECT, walk);
    for (int level = 1; level <= 3; ++level)
        WalkBlockPointers(level, pointers + 4 * (in::DIRECT + level - 1), 1, walk);
}

void Ext2fsProcessor::WalkAttributeBlock(const uint8_t* inode, Walk& walk)
{
    uint32_t A = Get32(inode, in::EA_BLOCK);
    if (A == 0)
        return;
    if (!(features & FeatureExtAttr))
        throw Error(ErrINodeCorrupted);
    if (A >= blockCount)
        throw Error(ErrInvalidBlockList);
    ++walk.total;
    if (attributeBlocks.Test(A))
        return; // shared by several inodes
    if (usedBlocks.Test(A) || BlockBitmap2.Test(A))
        throw Error(ErrInvalidBlockList);
    ++usedDataBlocks;
    highestBlock = std::max(highestBlock, A);
    usedBlocks.Set(A);
    attributeBlocks.Set(A);
}

void Ext2fsProcessor::WalkBlockPointers(int level, const uint8_t* pointers, uint32_t count, Walk& walk)
{
    const uint64_t P = pointersPerBlock;
    // The indirect blocks this one names are read in turn below: asked for first, all at once.
    if (level > 0 && count > 1) {
        for (uint32_t k = 0; k < count; ++k)
            if (const uint32_t b = Get32(pointers, 4 * k); b != 0 && b < blockCount)
                askAhead.push_back(b);
        AskAhead(drive, startSector, sectorsPerBlock, askAhead);
    }
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t b = Get32(pointers, 4 * k);
        if (b == 0) {
            walk.position += level == 0 ? 1 : level == 1 ? P : level == 2 ? P * P : 0;
            continue;
        }
        if (b >= blockCount || usedBlocks.Test(b) || BlockBitmap2.Test(b))
            throw Error(ErrInvalidBlockList);
        ++walk.total;
        ++usedDataBlocks;
        highestBlock = std::max(highestBlock, b);
        if (level > 0) {
            BlockBitmap2.Set(b);
            uint8_t* block = levelBuffers[level].data();
            ReadBlock(b, block);
            WalkBlockPointers(level - 1, block, pointersPerBlock, walk);
            continue;
        }
        usedBlocks.Set(b);
        ++walk.data;
        if (walk.kind == 2) {
            BlockBitmap2.Set(b);
            if (walk.position != walk.next)
                throw Error(ErrDirectoryCorrupted);
            if (!walk.prior) {
                uint8_t* block = levelBuffers[0].data();
                ReadBlock(b, block);
                CheckDirectoryBlock(block, walk.position == 0);
            }
        } else if (walk.kind == 7 && walk.position == 0 && !walk.prior && !(flags & FlagBadSymlink)) {
            uint8_t* block = levelBuffers[0].data();
            ReadBlock(b, block);
            if (std::memchr(block, 0, walk.size + 1) != block + walk.size)
                flags |= FlagBadSymlink;
        }
        ++walk.position;
        walk.next = walk.position;
    }
}

void Ext2fsProcessor::CheckDirectoryBlock(const uint8_t* block, bool first)
{
    uint32_t offset = 0;
    uint32_t entry = 0;
    while (offset < blockSize) {
        uint32_t remaining = blockSize - offset;
        if (remaining < 8)
            throw Error(ErrDirectoryCorrupted);
        DirEntry e = DirEntry::At(block, offset);
        if (e.length < e.nameLength + 8u || e.length > remaining || e.length % 4 != 0)
            throw Error(ErrDirectoryCorrupted);
        if (e.inode > inodeCount)
            throw Error(ErrDirectoryCorrupted);
        if (first && entry < 2) {
            uint32_t want = entry + 1;
            if (e.nameLength != want || e.name[0] != '.' || (want == 2 && e.name[1] != '.'))
                throw Error(ErrDirectoryCorrupted);
        }
        if (e.inode != 0) {
            if (e.nameLength == 0 || !inodeUse.Test(e.inode - 1))
                throw Error(ErrDirectoryCorrupted);
            for (uint32_t k = 0; k < e.nameLength; ++k)
                if (e.name[k] == '/' || e.name[k] == 0)
                    throw Error(ErrDirectoryCorrupted);
            CountLink(e.inode);
        }
        offset += e.length;
        ++entry;
    }
}

void Ext2fsProcessor::CheckAttributeBlocks()
{
    SectorBuffer buffer(sectorsPerBlock, sectorSize);
    Bitmap claims(blockSize);
    for (int64_t a = attributeBlocks.FindNthSet(0, 0); a >= 0;
         a = attributeBlocks.FindNthSet(static_cast<uint32_t>(a) + 1, 0)) {
        const uint8_t* p = buffer.data();
        ReadBlock(static_cast<uint32_t>(a), buffer.data());
        if (Get32(p, 0) != EA_MAGIC || Get32(p, 8) != 1)
            throw Error(ErrAttributeListCorrupted);
        claims.Resize(blockSize);
        claims.SetRange(0, 32, true);
        uint32_t M = 32;
        for (;;) {
            claims.ClaimRange(M, 4);
            if (Get32(p, M) == 0)
                break;
            if (M > blockSize - 16 || p[M + 1] == 0 || Get32(p, M + 4) != 0)
                throw Error(ErrAttributeListCorrupted);
            uint32_t length = (p[M] + 19u) & ~3u;
            claims.ClaimRange(M + 4, length - 4);
            uint32_t valueSize = Get32(p, M + 8);
            if (valueSize != 0)
                claims.ClaimRange(Get16(p, M + 2), valueSize);
            M += length;
        }
    }
}

void Ext2fsProcessor::ComputeMinimum()
{
    const uint32_t H = highestBlock;
    const uint32_t X = std::max(lastUsedIndex, reservedInodes - 1);
    const uint32_t Q = X / inodesPerBlock;
    const uint32_t V = Q / tableBlocks;
    const uint32_t G = H > firstDataBlock ? (H - firstDataBlock) / blocksPerGroup : 0;
    const uint32_t J = std::min(std::max(G, V), groupCount - 1);
    const GroupDescriptor& d = descriptors[J];
    uint64_t minimum = std::max({H, d.blockBitmap, d.inodeBitmap}) + 1ull;
    if (J != 0) {
        minimum = std::max<uint64_t>(minimum, static_cast<uint64_t>(d.inodeTable) + tableBlocks);
    } else {
        minimum = std::max<uint64_t>(minimum, static_cast<uint64_t>(d.inodeTable) + Q + 1);
        minimum = std::max<uint64_t>(minimum, firstDataBlock + static_cast<uint64_t>(Q + 1) * inodesPerBlock);
    }
    minimumBlocks = static_cast<uint32_t>(std::min<uint64_t>(minimum, blockCount));
}

void Ext2fsProcessor::CheckBlockBitmaps()
{
    // 32 blocks at a time: bits past the volume's end must be set, and so must those of
    // blocks in the used-block or reference-block map; a block in neither is free (its
    // bit set anyway raises the unowned flag).
    freeBlocks = 0;
    SectorBuffer bitmap(sectorsPerBlock, sectorSize);
    for (uint32_t g = 0; g < groupCount; ++g) {
        const uint32_t S = GroupStart(g);
        ReadBlock(descriptors[g].blockBitmap, bitmap.data());
        const uint8_t* bits = bitmap.data();
        const uint32_t inVolume = S < blockCount ? std::min(blocksPerGroup, blockCount - S) : 0;
        for (uint32_t i = 0; i < blocksPerGroup; i += 32) {
            const uint32_t n = std::min<uint32_t>(32, blocksPerGroup - i);
            const uint32_t valid = n == 32 ? ~0u : (1u << n) - 1;
            uint32_t disk = 0;
            std::memcpy(&disk, bits + i / 8, (n + 7) / 8);
            const uint32_t inside =
                i >= inVolume ? 0 : inVolume - i >= 32 ? valid : valid & ((1u << (inVolume - i)) - 1);
            const uint32_t owned = inside & (usedBlocks.BitsAt(S + i) | BlockBitmap2.BitsAt(S + i));
            if (((valid & ~inside) | owned) & ~disk)
                throw Error(ErrBlockBitmapCorrupted);
            const uint32_t free = inside & ~owned;
            freeBlocks += CountBits(free);
            if (free & disk)
                flags |= FlagUnownedUsedBlocks;
        }
    }
}

} // namespace resizer
