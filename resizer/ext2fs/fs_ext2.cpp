/*
 * Recognises ext2 and ext3 volumes from their superblock, then serves the figures it took to the
 * operations kept here: label, refresh of the superblock copies, stream-out of used blocks, and
 * the exchange with the partition-info record. Recognition works on a local Ext2Figures and hands
 * it to TakeFigures after the tests that can reject the volume, so a rejected superblock leaves
 * the stored figures alone. Locating an inode or a group's bitmap needs more: ReadGroupDescriptors
 * must have run first, and it relies on the geometry from recognition. The bitmaps usedBlocks and
 * BlockBitmap2 are shared state: the block collector marks or releases bits in them, and
 * stream-out uses the first to leave out bad blocks. Both kinds run the same code, and the virtual
 * GetType tells it which one is wanted.
 */
#include "resizer/ext2fs/ext2_errors.h"
#include "resizer/ext2fs/fs_ext2.h"

#include <algorithm>
#include <cstring>

#include "resizer/generic/processors.h"
#include "resizer/library/digest.h"

namespace resizer {

using namespace ext2;

Ext2fsProcessor::Ext2fsProcessor()
{
    // The union view of the used-block and reference-block maps, and the maps themselves,
    // start empty; the journal index says "no journal".
    usedBlocks.Resize(0);
    BlockBitmap2.Resize(0);
    attributeBlocks.Resize(0);
    inodeUse.Resize(0);
    linkCounts.Resize(0, 0);
}

Ext2fsProcessor::~Ext2fsProcessor() = default;

// Reads the stored superblock, features and groupCount, so it has meaning only after recognition.
// Under the second sparse layout a backup word of 0 means no backup there; it matches group 0,
// which has its copy anyway.
bool Ext2fsProcessor::HasCopy(uint32_t g) const
{
    if (!(Get32(superblock, sb::COMPAT) & COMPAT_SPARSE_SUPER2))
        return GroupHasCopy(g, features & FeatureSparse);
    return g == 0 || g == Get32(superblock, sb::BACKUP_BGS) || g == Get32(superblock, sb::BACKUP_BGS + 4);
}

// Must agree with HasCopy over all groups. Under the second sparse layout equal words count once
// and words outside the volume do not count: with two groups and both words 1, the result is 1 + 1
// + 0 = 2.
uint32_t Ext2fsProcessor::Copies() const
{
    if (!(Get32(superblock, sb::COMPAT) & COMPAT_SPARSE_SUPER2))
        return CopyCount(groupCount, features & FeatureSparse);
    uint32_t first = Get32(superblock, sb::BACKUP_BGS), second = Get32(superblock, sb::BACKUP_BGS + 4);
    return 1 + (first != 0 && first < groupCount) + (second != 0 && second != first && second < groupCount);
}

uint32_t Ext2fsProcessor::Stamp(const uint8_t* sb1024)
{
    // FNV-1a: any write of the volume by a driver or a tool changes its superblock (write
    // time, free counts), so a stamp that matches names the volume as it stood.
    Digest d;
    d.Bytes(sb1024, SUPERBLOCK_SIZE);
    return d.Stamp();
}

// The end is exclusive. The sum is taken in 64 bits because the nominal end of the last group may
// pass 32 bits before it is cut to the volume: with 20000 blocks, 8192 per group and first data
// block 1, group 2 runs from 16385 to 20000, not to 24577.
uint32_t Ext2fsProcessor::GroupEnd(uint32_t g) const
{
    uint64_t end = static_cast<uint64_t>(GroupStart(g)) + blocksPerGroup;
    return static_cast<uint32_t>(std::min<uint64_t>(end, blockCount));
}

// A cheap test before full recognition: it accepts ext2 and ext3 alike, and a field that the view
// cannot supply (null) fails it. The conditions repeat the first ones of ReadBlockSize, so the two
// must change together.
bool Ext2fsProcessor::Signature(SignatureView& place)
{
    const uint8_t* magic = place.Bytes(1024 + sb::MAGIC, 2);
    const uint8_t* group = place.Bytes(1024 + sb::GROUP_NUMBER, 2);
    const uint8_t* logBlock = place.Bytes(1024 + sb::LOG_BLOCK_SIZE, 4);
    return magic && group && logBlock && Get16(magic, 0) == SUPER_MAGIC && Get16(group, 0) == 0 &&
           Get32(logBlock, 0) <= 2;
}

// The superblock's magic, without which the test fails.
constexpr SignatureMark ext2Mark{1024 + sb::MAGIC, 2, {SUPER_MAGIC & 0xFF, SUPER_MAGIC >> 8}};

// The figures a superblock gives, as recognition reads and judges them.
struct Ext2Figures {
    uint32_t logBlock = 0, blockSize = 0, sectorsPerBlock = 0;
    uint32_t compat = 0, incompat = 0, roCompat = 0;
    uint64_t blocks = 0, sectors = 0;
    uint32_t revision = 0, inodeSize = 0, blocksPerGroup = 0, inodesPerGroup = 0, firstDataBlock = 0;
    uint32_t inodesPerBlock = 0, groups = 0, inodes = 0, reserved = 0, descriptorSize = 0;
    uint32_t descriptorBlocks = 0, tableBlocks = 0;
    uint32_t journalIndex = 0xFFFFFFFFu;
};

namespace {

// 2. Magic and block size, and the size the volume claims; false: no ext2 superblock
// of the volume's own begins here.
bool ReadBlockSize(const uint8_t* s, uint32_t S, Ext2Figures& f)
{
    if (Get16(s, sb::MAGIC) != SUPER_MAGIC)
        return false;
    // A superblock that names a group other than 0 is one of the backup copies inside a
    // volume (a search that probes every sector reads them at 8192-block steps): the
    // volume does not begin here.
    if (Get16(s, sb::GROUP_NUMBER) != 0)
        return false;
    f.logBlock = Get32(s, sb::LOG_BLOCK_SIZE);
    // Values 0, 1 and 2 give blocks of 1024, 2048 and 4096 bytes; the limit also keeps the shift
    // below in range.
    if (f.logBlock > 2)
        return false;
    f.blockSize = 1024u << f.logBlock;
    // A block must be made of whole sectors: 1024-byte blocks on 4096-byte sectors end here,
    // before sectorsPerBlock could become 0.
    if (f.blockSize % S != 0)
        return false;
    f.sectorsPerBlock = f.blockSize / S;
    f.compat = Get32(s, sb::COMPAT);
    f.incompat = Get32(s, sb::INCOMPAT);
    f.roCompat = Get32(s, sb::RO_COMPAT);
    f.blocks = Get32(s, sb::BLOCK_COUNT);
    // The high word counts only when the 64-bit feature is set.
    if (f.incompat & INCOMPAT_64BIT)
        f.blocks |= static_cast<uint64_t>(Get32(s, sb::BLOCK_COUNT_HI)) << 32;
    if (f.blocks == 0)
        return false;
    f.sectors = f.blocks * f.sectorsPerBlock;
    return true;
}

// 4. Geometry: groups, inodes and descriptors that agree with each other; false when
// they do not.
bool ReadGeometry(const uint8_t* s, Ext2Figures& f)
{
    const uint32_t bs = f.blockSize;
    // Revision 0 superblocks do not carry the first inode and inode size fields, so the fixed
    // values stand in for them.
    f.revision = Get32(s, sb::REVISION);
    uint32_t firstInode = f.revision == 0 ? GOOD_OLD_FIRST_INODE : Get32(s, sb::FIRST_INODE);
    f.inodeSize = f.revision == 0 ? INODE_SIZE : Get16(s, sb::INODE_SIZE);
    f.blocksPerGroup = Get32(s, sb::BLOCKS_PER_GROUP);
    f.inodesPerGroup = Get32(s, sb::INODES_PER_GROUP);
    f.firstDataBlock = Get32(s, sb::FIRST_DATA_BLOCK);
    const uint32_t bpg = f.blocksPerGroup, ipg = f.inodesPerGroup, isize = f.inodeSize;
    // Inodes 1 to 10 are reserved, so the first ordinary inode is 11 or higher.
    if (firstInode <= 10)
        return false;
    // With clusters of several blocks a block bitmap bit stands for a cluster.
    uint64_t bitmapSpan = 8ull * bs;
    if (f.roCompat & RO_COMPAT_BIGALLOC) {
        uint32_t logCluster = Get32(s, sb::LOG_FRAG_SIZE);
        if (logCluster < f.logBlock || logCluster > f.logBlock + 16)
            return false;
        // With 4096-byte blocks (log 2) and a cluster log of 6, the span is 32768 << 4 = 524288
        // blocks. The range test above keeps the shift between 0 and 16.
        bitmapSpan <<= logCluster - f.logBlock;
    }
    // Each group has one bitmap block for its blocks and one for its inodes, so neither count may
    // exceed the bits of a block. The tests for zero also protect the divisions below.
    if (bpg == 0 || bpg > bitmapSpan || ipg == 0 || ipg > 8 * bs)
        return false;
    // Inode sizes are powers of two from 128 to the block size; anything else is no ext2.
    if (isize < INODE_SIZE || isize > bs || (isize & (isize - 1)) != 0)
        return false;
    f.inodesPerBlock = bs / isize;
    // The inodes of a group must fill whole table blocks, at least one; LocateInode later divides
    // by that number.
    if (ipg % f.inodesPerBlock != 0 || ipg / f.inodesPerBlock == 0)
        return false;
    // Keeps the subtraction in the next step from wrapping below zero.
    if (f.firstDataBlock >= f.blocks)
        return false;
    // Rounds up, so a partial last group counts: 20000 blocks from block 1 with 8192 per group
    // give 19998 / 8192 + 1 = 3.
    uint64_t groups64 = (f.blocks - f.firstDataBlock - 1) / bpg + 1;
    if (groups64 > 0xFFFFFFFFu)
        return false;
    f.groups = static_cast<uint32_t>(groups64);
    f.inodes = Get32(s, sb::INODE_COUNT);
    f.reserved = firstInode - 1;
    // The inode count must be exactly the groups' total, and some inodes must remain beyond the
    // reserved ones.
    if (static_cast<uint64_t>(ipg) * f.groups != f.inodes || f.inodes <= f.reserved)
        return false;
    f.descriptorSize = DESCRIPTOR_SIZE;
    if (f.incompat & INCOMPAT_64BIT) {
        uint32_t d = Get16(s, sb::DESC_SIZE);
        // A larger descriptor is taken only as a power of two from 64 to the block size, so that
        // descriptors fill their blocks evenly. Zero or DESCRIPTOR_SIZE keeps the default, and
        // other sizes reject the volume.
        if (d >= 64 && d <= bs && (d & (d - 1)) == 0)
            f.descriptorSize = d;
        else if (d != 0 && d != DESCRIPTOR_SIZE)
            return false;
    }
    uint32_t perDescBlock = bs / f.descriptorSize;
    f.descriptorBlocks = (f.groups - 1) / perDescBlock + 1;
    f.tableBlocks = ipg / f.inodesPerBlock;
    // The 3 stands for the superblock block and the two bitmaps. The strict comparison leaves at
    // least one further block in the first group, or in the whole volume when that is shorter.
    return static_cast<uint64_t>(f.tableBlocks) + f.descriptorBlocks + 3 <
           std::min<uint64_t>(bpg, f.blocks - f.firstDataBlock);
}

// 5. The journal decides between ext2 and ext3; false: the other kind's volume.
bool ReadJournal(const uint8_t* s, bool ext3, Ext2Figures& f)
{
    bool hasJournal = f.compat & COMPAT_HAS_JOURNAL;
    if (hasJournal != ext3)
        return false;
    f.journalIndex = 0xFFFFFFFFu;
    if (ext3) {
        uint32_t I = Get32(s, sb::JOURNAL_INUM);
        uint32_t V = Get32(s, sb::JOURNAL_DEV);
        // The journal lies either in an inode or on another device: naming both or neither is
        // inconsistent.
        if ((I != 0) == (V != 0))
            return false;
        // Apart from the standard journal inode, the journal may use an ordinary inode within the
        // count, but no other reserved one.
        if (I != 0 && I != JOURNAL_INODE && (I <= f.reserved || I > f.inodes))
            return false;
        // Inode numbers begin at 1 and indexes at 0. A journal on another device leaves the index
        // at "no journal".
        if (I != 0)
            f.journalIndex = I - 1;
    }
    return true;
}

// 7. Layouts this processor cannot rewrite. Inconsistent geometry ends recognition;
//    features, inode sizes and foreign creators are recognised (a search reports the
//    volume) but refused by every rewriting operation: true for those.
bool RefuseUnsupportedLayout(const uint8_t* s, const Ext2Figures& f)
{
    bool bigalloc = f.roCompat & RO_COMPAT_BIGALLOC;
    // The primary superblock lies at byte 1024: that is block 1 with 1024-byte blocks, and inside
    // block 0 with larger ones.
    if (f.firstDataBlock != (f.blockSize == 1024 ? 1u : 0u))
        throw ErrorInSuperblock(ErrUnsupportedFSVersion);
    // With bigalloc these two fields describe clusters instead of fragments, so they need not
    // match the block figures.
    if (!bigalloc &&
        (Get32(s, sb::LOG_FRAG_SIZE) != f.logBlock || Get32(s, sb::FRAGS_PER_GROUP) != f.blocksPerGroup))
        throw ErrorInSuperblock(ErrUnsupportedFSVersion);
    if (f.revision > 1)
        throw ErrorInSuperblock(ErrUnsupportedFSVersion);
    return f.inodeSize != INODE_SIZE || (f.compat & ~COMPAT_SUPPORTED) || (f.incompat & ~INCOMPAT_SUPPORTED) ||
           (f.roCompat & ~RO_COMPAT_SUPPORTED) || Get32(s, sb::CREATOR_OS) != 0;
}

} // namespace

// Recognition reads the superblock (1: bytes 1024-2047 of the partition) and judges it:
//   2. its magic and block size; 3. a volume that is itself a journal device;
//   4. a consistent geometry; 5. the journal, which decides between ext2 and ext3;
//   6. the file system must fit its partition; 7. layouts this processor cannot
//   rewrite; 8. accepted: it takes the figures.
FSProcessor::Recognition Ext2fsProcessor::Recognise()
{
    const bool ext3 = GetType() == FS_EXT3;
    const uint32_t S = sectorSize;

    // The volume must reach byte 2047, the superblock's last: 4 sectors of 512 bytes, or 1 of
    // 4096.
    if (fsSectors < 2047 / S + 1)
        return NotThisKind;
    // With 512-byte sectors this reads sectors 2 and 3 and copies from offset 0; with 4096-byte
    // sectors it reads sector 0 and copies from offset 1024.
    uint32_t firstSector = 1024 / S;
    uint32_t sectors = 2047 / S - firstSector + 1;
    SectorBuffer buffer(sectors, S);
    ReadSectors(firstSector, sectors, buffer.data());
    uint8_t sbuf[SUPERBLOCK_SIZE];
    std::memcpy(sbuf, buffer.data() + (1024 - firstSector * S), SUPERBLOCK_SIZE);

    Ext2Figures f;
    if (!ReadBlockSize(sbuf, S, f))
        return NotThisKind;
    // A journal device holds a log and no groups or inodes, so it is judged before the geometry
    // test could turn it away. Only the ext3 processor reports it, so it is not reported twice.
    if (f.incompat & INCOMPAT_JOURNAL_DEV) {
        if (!ext3)
            return NotThisKind;
        throw ErrorInSuperblock(f.sectors > sectorCount ? ErrInvalidPartitionSize : ErrUnsupportedFSVersion);
    }
    if (!ReadGeometry(sbuf, f) || !ReadJournal(sbuf, ext3, f))
        return NotThisKind;
    // Comes after the kind is settled, so that the size error is raised by the one processor whose
    // kind the volume is.
    if (f.sectors > sectorCount)
        throw ErrorInSuperblock(ErrInvalidPartitionSize);
    const bool foreign = RefuseUnsupportedLayout(sbuf, f);
    TakeFigures(sbuf, f, foreign);
    return Recognised;
}

// 8. The figures of an accepted superblock, and why the rewriting operations refuse it.
void Ext2fsProcessor::TakeFigures(const uint8_t* sbuf, const Ext2Figures& f, bool foreign)
{
    const uint8_t* s = sbuf;
    // The copy, like groupCount and features below, must be in place before the call of Copies,
    // which reads all three.
    std::memcpy(superblock, sbuf, SUPERBLOCK_SIZE);
    superblockStamp = Stamp(sbuf);
    blockSize = f.blockSize;
    sectorsPerBlock = f.sectorsPerBlock;
    pointersPerBlock = f.blockSize / 4;
    blockCount = static_cast<uint32_t>(f.blocks);
    fsSectors = static_cast<uint32_t>(f.sectors);
    inodeSize = f.inodeSize;
    descriptorSize = f.descriptorSize;
    inodesPerBlock = f.inodesPerBlock;
    inodesPerGroup = f.inodesPerGroup;
    blocksPerGroup = f.blocksPerGroup;
    firstDataBlock = f.firstDataBlock;
    groupCount = f.groups;
    inodeCount = f.inodes;
    reservedInodes = f.reserved;
    tableBlocks = f.tableBlocks;
    descriptorBlocks = f.descriptorBlocks;
    // Rounds up: 10 reserved inodes at 8 to a block take 9 / 8 + 1 = 2 blocks.
    reservedTableBlocks = (f.reserved - 1) / f.inodesPerBlock + 1;
    journalIndex = f.journalIndex;
    features = 0;
    if (f.incompat & INCOMPAT_FILETYPE)
        features |= FeatureFileType;
    if (f.roCompat & RO_COMPAT_SPARSE_SUPER)
        features |= FeatureSparse;
    if (f.roCompat & RO_COMPAT_LARGE_FILE)
        features |= FeatureLargeFile;
    if (f.compat & COMPAT_EXT_ATTR)
        features |= FeatureExtAttr;
    freeInodes = Get32(s, sb::FREE_INODES);
    freeBlocks = Get32(s, sb::FREE_BLOCKS);
    std::memset(label, 0, sizeof label);
    std::memcpy(label, s + sb::VOLUME_NAME, 16);
    std::memcpy(volumeId, s + sb::UUID, 16);
    // What is left after free blocks and metadata. For 20000 blocks, 15000 free, 2 copies with 1
    // descriptor block, 3 groups with 214 table blocks and first data block 1: 20000 - 15000 - 4 -
    // 648 - 1 = 4347. The sum is signed because a wrong free count can push it below zero, which
    // then becomes 0.
    int64_t used = static_cast<int64_t>(f.blocks) - freeBlocks -
                   static_cast<int64_t>(Copies()) * (f.descriptorBlocks + 1) -
                   static_cast<int64_t>(f.groups) * (f.tableBlocks + 2) - f.firstDataBlock;
    usedDataBlocks = used > 0 ? static_cast<uint32_t>(used) : 0;

    // Recognition can run again on the same object, so its two findings are reset while the other
    // bits of flags stay.
    flags &= ~(FlagUnsupportedFeatures | FlagNeedsRecovery);
    unsupported = nullptr;
    if (foreign) {
        flags |= FlagUnsupportedFeatures;
        unsupported = ErrorRecordOf(ErrUnsupportedFSVersion);
    }
    if (f.incompat & INCOMPAT_RECOVER) {
        flags |= FlagNeedsRecovery;
        // When both reasons apply, both flags are set but the unsupported layout stays the error
        // that is given.
        if (!unsupported)
            unsupported = ErrorRecordOf(ErrUnfinishedTransactions);
    }
}

void Ext2fsProcessor::ReadBlock(uint32_t block, uint8_t* buffer) { ReadBlocks(&block, 1, buffer); }

// The descriptors follow the block of the primary superblock. They are kept twice: decoded for
// use, and as raw whole blocks so that the copies can be written back byte for byte, including
// parts that Decode does not keep.
void Ext2fsProcessor::ReadGroupDescriptors()
{
    SectorBuffer buffer(descriptorBlocks * sectorsPerBlock, sectorSize);
    std::vector<uint32_t> list(descriptorBlocks);
    for (uint32_t i = 0; i < descriptorBlocks; ++i)
        list[i] = firstDataBlock + 1 + i;
    ReadBlocks(list.data(), descriptorBlocks, buffer.data());
    descriptors.resize(groupCount);
    for (uint32_t g = 0; g < groupCount; ++g)
        descriptors[g] = GroupDescriptor::Decode(buffer.data() + static_cast<size_t>(g) * descriptorSize);
    descriptorBytes.assign(buffer.data(), buffer.data() + static_cast<size_t>(descriptorBlocks) * blockSize);
}

// With 8 inodes of 128 bytes per block and 214 table blocks per group, index 2001 lies in table
// block 250, which is block 36 of group 1's table, at offset 128. The index is zero-based and must
// be below inodeCount, as it is not checked here.
void Ext2fsProcessor::LocateInode(uint32_t index, uint32_t& block, uint32_t& offset) const
{
    uint32_t tableBlock = index / inodesPerBlock;
    uint32_t group = tableBlock / tableBlocks;
    block = descriptors[group].inodeTable + tableBlock % tableBlocks;
    offset = (index % inodesPerBlock) * inodeSize;
}

void Ext2fsProcessor::ReadInode(uint32_t index, uint8_t* inode)
{
    uint32_t block, offset;
    LocateInode(index, block, offset);
    // The table's place comes from a descriptor on disk, so it is tested before the read.
    if (block >= blockCount)
        throw Error(ErrGroupDescriptorCorrupted);
    SectorBuffer buffer(sectorsPerBlock, sectorSize);
    ReadBlock(block, buffer.data());
    std::memcpy(inode, buffer.data() + offset, INODE_SIZE);
}

void Ext2fsProcessor::GetInfo(PartitionInfo& record) const
{
    FSProcessor::GetInfo(record);
    record.ext2Features = features;
    record.ext2InodeSize = inodeSize;
    record.ext2InodeCount = inodeCount;
    // The block size cancels out of the ratio: 8192 blocks per group, 128-byte inodes and 256
    // table blocks give 8192 * 128 / 256 = 4096 bytes per inode. Before any geometry is known
    // tableBlocks is 0, and so is the result.
    record.bytesPerInode = tableBlocks ? blocksPerGroup * inodeSize / tableBlocks : 0;
    record.ext2FreeInodes = freeInodes;
    for (int i = 0; i < 6; ++i)
        record.ext2TypeCounts[i] = typeCounts[i];
    record.journalBlocks = journalDataBlocks;
    record.minimumSectors = minimumBlocks * sectorsPerBlock;
    record.usedDataBlocks = usedDataBlocks;
    record.journalAllocatedBlocks = journalBlocks;
    record.largeFileSeen = largeFileSeen;
    record.ext2Stamp = superblockStamp;
    record.ext2ReferenceBlocks = referenceBlocks;
}

void Ext2fsProcessor::SetInfo(const PartitionInfo& record)
{
    FSProcessor::SetInfo(record);
    // Depends on sectorsPerBlock and sectorSize, which must already be set at this point.
    blockSize = sectorsPerBlock * sectorSize;
    pointersPerBlock = blockSize / 4;
    inodeSize = INODE_SIZE;
    inodesPerBlock = blockSize / INODE_SIZE;
    features = record.ext2Features;
    inodeCount = record.ext2InodeCount;
    freeInodes = record.ext2FreeInodes;
    for (int i = 0; i < 6; ++i)
        typeCounts[i] = record.ext2TypeCounts[i];
    journalDataBlocks = record.journalBlocks;
    minimumBlocks = sectorsPerBlock ? record.minimumSectors / sectorsPerBlock : 0;
    usedDataBlocks = record.usedDataBlocks;
    journalBlocks = record.journalAllocatedBlocks;
    largeFileSeen = record.largeFileSeen;
    superblockStamp = record.ext2Stamp;
    referenceBlocks = record.ext2ReferenceBlocks;
    // The ratio travels as bytes per inode: these two give it back.
    blocksPerGroup = record.bytesPerInode;
    // A ratio of 4096 comes back from GetInfo as 4096 * 128 / 128. Both figures serve only this
    // ratio and are not the volume's real group geometry.
    tableBlocks = 128;
}

void Ext2fsProcessor::WriteSuperblockAt(uint32_t byteOffset, const uint8_t* sb1024)
{
    uint32_t first = byteOffset / sectorSize;
    uint32_t last = (byteOffset + SUPERBLOCK_SIZE - 1) / sectorSize;
    uint32_t count = last - first + 1;
    SectorBuffer buffer(count, sectorSize);
    // With 4096-byte sectors the superblock fills only part of sector 0, so the sector is read
    // first to preserve the bytes around it. With 512-byte sectors it covers sectors 2 and 3 whole
    // and no read is needed.
    if (count * sectorSize > SUPERBLOCK_SIZE)
        ReadSectors(first, count, buffer.data());
    std::memcpy(buffer.data() + (byteOffset - first * sectorSize), sb1024, SUPERBLOCK_SIZE);
    WriteSectors(first, count, buffer.data());
}

void Ext2fsProcessor::SetLabel(const OperationParams& params)
{
    if (!params.setLabel)
        return;
    if (unsupported)
        throw Error(unsupported);
    MakeUncancellable();
    // The name is padded with zeros and cut at 16 characters; a name of full length has no
    // terminator on disk. Only the primary superblock is written here, from the copy in memory, so
    // recognition must have filled that copy.
    uint8_t name[16] = {};
    for (size_t i = 0; i < 16 && params.label[i]; ++i)
        name[i] = static_cast<uint8_t>(params.label[i]);
    std::memset(label, 0, sizeof label);
    std::memcpy(label, name, 16);
    std::memcpy(superblock + sb::VOLUME_NAME, name, 16);
    WriteSuperblockAt(SUPERBLOCK_OFFSET, superblock);
}

void Ext2fsProcessor::UpdateBootRecord(const OperationParams&)
{
    // The copies are rewritten from the primary only after the primary's descriptors
    // have passed the quick check: a damaged primary must not overwrite its backups.
    Open();
    if (unsupported)
        throw Error(unsupported);
    Check(true, false, nullptr);
    SectorBuffer buffer((descriptorBlocks + 1) * sectorsPerBlock, sectorSize);
    for (uint32_t g = 1; g < groupCount; ++g) {
        if (!HasCopy(g))
            continue;
        // In a backup group the superblock begins at the first byte of the block, unlike the
        // primary at byte 1024. The rest of the block is zeroed.
        std::memset(buffer.data(), 0, blockSize);
        std::memcpy(buffer.data(), superblock, SUPERBLOCK_SIZE);
        // The group number marks this as a backup, which is how ReadBlockSize and Signature avoid
        // taking it for the start of a volume.
        Put16(buffer.data(), sb::GROUP_NUMBER, static_cast<uint16_t>(g));
        std::memcpy(buffer.data() + blockSize, descriptorBytes.data(), descriptorBytes.size());
        WriteSectors(GroupStart(g) * sectorsPerBlock, (descriptorBlocks + 1) * sectorsPerBlock, buffer.data());
    }
}

// Level 0 pointers name data blocks; at higher levels each pointer names a block of pointers,
// which is read and walked one level lower. Mode 2 sets bits for data blocks, the other modes
// clear them, so a block that is met twice is found out in either direction. Zero pointers are
// holes and are passed over.
uint32_t Ext2fsProcessor::CollectBlockPointers(int level, const uint8_t* pointers, uint32_t count, int mode)
{
    uint32_t found = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t b = Get32(pointers, 4 * i);
        if (b == 0)
            continue;
        // Must come before the bitmap tests, which use the block number as an index.
        if (b >= blockCount)
            throw Error(kInvalidBlock1);
        if (level > 0) {
            // Indirect blocks belong in the reference map; one that also stands in the used-block
            // map has two owners.
            if (usedBlocks.Count() && usedBlocks.Test(b))
                throw Error(kInvalidBlock4);
            if (mode == 0 || mode == 1) {
                if (!BlockBitmap2.Test(b))
                    throw Error(kInvalidBlock5);
                // Clearing the bit makes a second pointer to the same indirect block fail the test
                // above.
                BlockBitmap2.Clear(b);
                if (mode == 0)
                    ++found;
            }
            SectorBuffer buffer(sectorsPerBlock, sectorSize);
            ReadBlock(b, buffer.data());
            found += CollectBlockPointers(level - 1, buffer.data(), pointersPerBlock, mode);
            continue;
        }
        ++found;
        if (mode == 2) {
            if (usedBlocks.Test(b))
                throw Error(kInvalidBlock3);
            usedBlocks.Set(b);
        } else {
            // A data block must still be marked as used and must not be a reference block. The
            // reference map may have size 0, hence the test of its count.
            if (!usedBlocks.Test(b) || (BlockBitmap2.Count() && BlockBitmap2.Test(b)))
                throw Error(kInvalidBlock2);
            usedBlocks.Clear(b);
        }
    }
    return found;
}

void Ext2fsProcessor::CollectInodeBlocks(uint32_t index, uint32_t expected, int mode)
{
    uint8_t inode[INODE_SIZE];
    ReadInode(index, inode);
    uint32_t units = Get32(inode, in::UNITS);
    uint32_t found = 0;
    if (units != 0) {
        // The attribute block is added to both sides, so it does not disturb the comparison with
        // expected, but it does take part in the comparison with the inode's units.
        if (mode == 0 && Get32(inode, in::EA_BLOCK) != 0) {
            ++found;
            ++expected;
        }
        const uint8_t* p = inode + in::BLOCKS;
        found += CollectBlockPointers(0, p, in::DIRECT, mode);
        // The single, double and triple indirect pointers follow the direct ones, and each is
        // walked as a list of one entry.
        for (int level = 1; level <= 3; ++level)
            found += CollectBlockPointers(level, p + 4 * (in::DIRECT + level - 1), 1, mode);
    }
    // Units are 512 bytes: 13 blocks of 4096 bytes must show 13 * 8 = 104. An inode with no units
    // is not walked and passes only if no blocks were expected.
    if (found != expected || static_cast<uint64_t>(found) * (blockSize / 512) != units)
        throw Error(kCountMismatch);
}

void Ext2fsProcessor::StreamOut(FSProcessor& target, StreamOutHooks* hooks)
{
    // Open recognises the volume again and takes the free count from the superblock, so the counts
    // known before are saved and put back afterwards.
    uint32_t keptFree = freeBlocks, keptBad = badBlocks;
    uint32_t oldSpb = sectorsPerBlock, oldCount = blockCount;
    Open();
    freeBlocks = keptFree;
    badBlocks = keptBad;
    // A different geometry means the kept counts no longer belong to the volume on disk.
    if (sectorsPerBlock != oldSpb || blockCount != oldCount)
        throw Error(kUnexpectedGeometry);
    if (unsupported)
        throw Error(unsupported);
    ReadGroupDescriptors();
    if (badBlocks) {
        usedBlocks.Resize(blockCount);
        BlockBitmap2.Resize(0);
        // Index 0 is inode 1, the list of bad blocks. Mode 2 marks its blocks in usedBlocks, which
        // here serves only as the set to leave out.
        CollectInodeBlocks(0, badBlocks, 2);
    }

    // Sizes the buffer at about 4 MiB: 4194304 / 4100 = 1023 for 4096-byte blocks, which gives a
    // capacity of 1022. The minimum of 2 keeps the capacity at 1 or more.
    uint32_t K = std::max<uint32_t>({4194304u / (blockSize + 4), 2u, firstDataBlock});
    uint32_t capacity = K - 1;
    SectorBuffer data(capacity * sectorsPerBlock, sectorSize);
    SectorBuffer bitmap(sectorsPerBlock, sectorSize);
    std::vector<uint32_t> list(K);
    uint32_t n = 0;

    // Leaves out the superblock copies of all groups but group 0, just as the loop below does, so
    // that progress reaches its planned total.
    uint64_t planned = static_cast<uint64_t>(blockCount) - freeBlocks - badBlocks -
                       static_cast<uint64_t>(Copies() - 1) * (descriptorBlocks + 1);
    target.StartProgress(static_cast<uint32_t>(planned * sectorsPerBlock));

    auto flush = [&] {
        if (n == 0)
            return;
        StreamBlocks(target, list.data(), n, data.data(), hooks);
        n = 0;
    };

    // With 1024-byte blocks group 0 begins at block 1, so the loop over groups would miss block 0,
    // where a boot loader may lie.
    if (blockSize == 1024) {
        SectorBuffer zero(sectorsPerBlock, sectorSize);
        ReadSectors(0, sectorsPerBlock, zero.data());
        target.WriteSectors(0, sectorsPerBlock, zero.data());
        target.ReportProgress();
    }
    for (uint32_t g = 0; g < groupCount; ++g) {
        uint32_t S = GroupStart(g), E = GroupEnd(g);
        uint32_t bb = descriptors[g].blockBitmap;
        // The bitmap must lie in its own group, because the next test finds its bit by its
        // distance from the group's start.
        if (bb < S || bb >= E)
            throw Error(ErrGroupDescriptorCorrupted);
        ReadBlock(bb, bitmap.data());
        // A bitmap block that does not mark itself as used cannot be right, and its other bits are
        // not relied on.
        if (!(bitmap[(bb - S) / 8] & (1u << ((bb - S) % 8))))
            throw Error(ErrBlockBitmapCorrupted);
        uint32_t from = S;
        if (HasCopy(g)) {
            // The superblock and descriptors must end before the bitmap; otherwise skipping them
            // could skip other blocks too.
            if (S + descriptorBlocks >= bb)
                throw Error(ErrGroupDescriptorCorrupted);
            if (g != 0)
                from = S + 1 + descriptorBlocks;
        }
        for (uint32_t k = from; k < E; ++k) {
            uint32_t i = k - S;
            if (!(bitmap[i / 8] & (1u << (i % 8))))
                continue;
            // Bad blocks are marked as used in the volume's bitmap, but reading them could fail.
            if (badBlocks && usedBlocks.Test(k))
                continue;
            list[n++] = k;
            if (n == capacity)
                flush();
        }
    }
    // Sends the last, partly filled batch.
    flush();
}

Ext3fsProcessor::Ext3fsProcessor() = default;
Ext3fsProcessor::~Ext3fsProcessor() = default;

} // namespace resizer

void RegisterExt2fsProcessor()
{
    resizer::RegisterSignatureTest(FS_EXT2, resizer::Ext2fsProcessor::Signature);
    resizer::RegisterSignatureMarks(FS_EXT2, {resizer::ext2Mark});
    resizer::RegisterProcessorFactory(FS_EXT2, []() -> resizer::FSProcessor* { return new resizer::Ext2fsProcessor; },
                                      CapCheck | CapResize | CapMove | CapCopy | CapFormat | CapLabel | CapStreamOut);
}

// Uses the same signature test and mark as ext2, since the magic is the same; the journal flag
// read in recognition then decides which of the two processors accepts the volume.
void RegisterExt3fsProcessor()
{
    resizer::RegisterSignatureTest(FS_EXT3, resizer::Ext2fsProcessor::Signature);
    resizer::RegisterSignatureMarks(FS_EXT3, {resizer::ext2Mark});
    resizer::RegisterProcessorFactory(FS_EXT3, []() -> resizer::FSProcessor* { return new resizer::Ext3fsProcessor; },
                                      CapCheck | CapResize | CapMove | CapCopy | CapFormat | CapLabel | CapStreamOut);
}
