// The format of an empty ext2 volume, or of an ext3 volume with an empty journal in
// inode 8, into the layout that Prepare planned; and the builders of the superblock,
// the descriptors, the block bitmaps and the journal that the relocation shares.
#include <algorithm>
#include <cstring>

#include "resizer/ext2fs/ext2_errors.h"
#include "resizer/ext2fs/fs_ext2.h"

namespace resizer {

using namespace ext2;

namespace {

constexpr uint32_t WorkBytes = 61440;

uint32_t Log2(uint32_t v)
{
    uint32_t n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

void SetBit(uint8_t* map, uint32_t i) { map[i / 8] |= static_cast<uint8_t>(1u << (i % 8)); }
void ClearBit(uint8_t* map, uint32_t i) { map[i / 8] &= static_cast<uint8_t>(~(1u << (i % 8))); }

// A directory entry; the type byte only with the file-type feature.
uint32_t PutEntry(uint8_t* block, uint32_t at, uint32_t inode, uint16_t length, const char* name, uint8_t type)
{
    size_t n = std::strlen(name);
    Put32(block, at, inode);
    Put16(block, at + 4, length);
    block[at + 6] = static_cast<uint8_t>(n);
    block[at + 7] = type;
    std::memcpy(block + at + 8, name, n);
    return at + length;
}

} // namespace

void Ext2fsProcessor::InitSuperblock()
{
    uint8_t* s = superblock;
    const uint32_t now = CurrentTime();
    Put16(s, sb::MAGIC, SUPER_MAGIC);
    Put32(s, sb::REVISION, 1);
    Put32(s, sb::COMPAT, ((features & FeatureExtAttr) ? COMPAT_EXT_ATTR : 0) |
                             (GetType() == FS_EXT3 ? COMPAT_HAS_JOURNAL : 0));
    Put32(s, sb::INCOMPAT, (features & FeatureFileType) ? INCOMPAT_FILETYPE : 0);
    Put32(s, sb::RO_COMPAT, ((features & FeatureSparse) ? RO_COMPAT_SPARSE_SUPER : 0) |
                                ((features & FeatureLargeFile) ? RO_COMPAT_LARGE_FILE : 0));
    Put32(s, sb::INODE_COUNT, inodeCount);
    Put32(s, sb::BLOCK_COUNT, blockCount);
    Put32(s, sb::FIRST_DATA_BLOCK, firstDataBlock);
    Put32(s, sb::LOG_BLOCK_SIZE, Log2(blockSize / 1024));
    Put32(s, sb::LOG_FRAG_SIZE, Log2(blockSize / 1024));
    Put32(s, sb::BLOCKS_PER_GROUP, blocksPerGroup);
    Put32(s, sb::FRAGS_PER_GROUP, blocksPerGroup);
    Put32(s, sb::INODES_PER_GROUP, inodesPerGroup);
    Put32(s, sb::FIRST_INODE, reservedInodes + 1);
    Put16(s, sb::INODE_SIZE, INODE_SIZE);
    std::memcpy(s + sb::UUID, volumeId, 16);
    std::memcpy(s + sb::VOLUME_NAME, label, 16);
    Put32(s, sb::MOUNT_TIME, now);
    Put32(s, sb::WRITE_TIME, now);
    Put32(s, sb::LAST_CHECK, now);
    Put16(s, sb::STATE, 1);
    Put16(s, sb::MOUNT_COUNT, 0);

    // The journal fields: a volume without a journal keeps none of them (e2fsck takes a
    // left-over journal inode number for a broken journal); the backup of the journal
    // inode's block map is written with the journal inode itself.
    std::memset(s + sb::JOURNAL_UUID, 0, 16);
    Put32(s, sb::JOURNAL_INUM, 0);
    Put32(s, sb::JOURNAL_DEV, 0);
    s[sb::JNL_BACKUP_TYPE] = 0;
    std::memset(s + sb::JNL_BLOCKS, 0, 17 * 4);
    if (GetType() == FS_EXT3 && journalIndex != 0xFFFFFFFFu)
        Put32(s, sb::JOURNAL_INUM, journalIndex + 1);

    descriptors.assign(groupCount, GroupDescriptor{});
    for (uint32_t g = 0; g < groupCount; ++g) {
        uint32_t S = GroupStart(g);
        uint32_t F = S + (HasCopy(g) ? descriptorBlocks + 1 : 0);
        GroupDescriptor& d = descriptors[g];
        d.blockBitmap = F;
        d.inodeBitmap = F + 1;
        d.inodeTable = F + 2;
        d.freeBlocks = static_cast<uint16_t>(GroupEnd(g) - tableBlocks - F - 2);
        d.freeInodes = static_cast<uint16_t>(inodesPerGroup);
        d.directories = 0;
    }
}

void Ext2fsProcessor::InitGroupBlockBitmap(uint32_t g, uint8_t* buffer) const
{
    std::memset(buffer, 0xFF, blockSize);
    const uint32_t S = GroupStart(g), E = GroupEnd(g);
    const GroupDescriptor& d = descriptors[g];
    const uint32_t from = S + (HasCopy(g) ? descriptorBlocks + 1 : 0);
    // The group's blocks clear by whole bytes, then its bitmaps and table set again:
    // this runs for every group of a volume.
    auto setRange = [&](uint32_t a, uint32_t b, bool value) {
        a = std::max(a, from);
        b = std::min(b, E);
        for (; a < b && (a - S) % 8 != 0; ++a)
            value ? SetBit(buffer, a - S) : ClearBit(buffer, a - S);
        const uint32_t whole = (b - std::min(a, b)) / 8 * 8;
        if (whole) {
            std::memset(buffer + (a - S) / 8, value ? 0xFF : 0, whole / 8);
            a += whole;
        }
        for (; a < b; ++a)
            value ? SetBit(buffer, a - S) : ClearBit(buffer, a - S);
    };
    setRange(from, E, false);
    setRange(d.blockBitmap, d.blockBitmap + 1, true);
    setRange(d.inodeBitmap, d.inodeBitmap + 1, true);
    setRange(d.inodeTable, d.inodeTable + tableBlocks, true);
}

void Ext2fsProcessor::JournalIndirectCounts(uint32_t& doubles, uint32_t& singles) const
{
    const uint32_t P = pointersPerBlock, D = journalDataBlocks;
    singles = D > in::DIRECT ? (D - 13) / P + 1 : 0;
    doubles = singles ? (P + singles - 2) / P : 0;
    if (doubles >= 2)
        throw Error(kJournalIndirect);
    if (singles + D + doubles != journalBlocks)
        throw Error(kJournalTotal);
}

void Ext2fsProcessor::BuildJournalInode(uint8_t* inode) const
{
    if (journalBlockList.empty())
        throw Error(kNoJournalList);
    uint32_t F, G;
    JournalIndirectCounts(F, G);
    const uint32_t t = Get32(superblock, sb::LAST_CHECK);
    std::memset(inode, 0, INODE_SIZE);
    Put16(inode, in::MODE, TYPE_REGULAR | 0600);
    uint64_t bytes = static_cast<uint64_t>(journalDataBlocks) * blockSize;
    Put32(inode, in::SIZE, static_cast<uint32_t>(bytes));
    Put32(inode, in::SIZE_HIGH, static_cast<uint32_t>(bytes >> 32));
    Put32(inode, in::ATIME, t);
    Put32(inode, in::CTIME, t);
    Put32(inode, in::MTIME, t);
    Put16(inode, in::LINKS, 1);
    Put32(inode, in::UNITS, journalBlocks * (blockSize / 512));
    const uint32_t* data = journalBlockList.data() + F + G;
    for (uint32_t i = 0; i < in::DIRECT && i < journalDataBlocks; ++i)
        Put32(inode, in::BLOCKS + 4 * i, data[i]);
    if (journalDataBlocks > pointersPerBlock + in::DIRECT) {
        Put32(inode, in::BLOCKS + 4 * in::DIRECT, journalBlockList[1]);
        Put32(inode, in::BLOCKS + 4 * (in::DIRECT + 1), journalBlockList[0]);
    } else if (G) {
        Put32(inode, in::BLOCKS + 4 * in::DIRECT, journalBlockList[0]);
    }
}

void Ext2fsProcessor::WriteZeroBlocks(const uint32_t* blocks, uint32_t n)
{
    const uint32_t run = std::max<uint32_t>(1, WorkBytes / blockSize);
    SectorBuffer zero(run * sectorsPerBlock, sectorSize);
    uint32_t i = 0;
    while (i < n) {
        uint32_t j = i + 1;
        while (j < n && j - i < run && blocks[j] == blocks[j - 1] + 1)
            ++j;
        WriteBlocks(blocks + i, j - i, zero.data());
        i = j;
    }
}

// The metadata of the planned layout, after the data:
//   1. a new journal: its indirect blocks, its superblock and its zeroed log;
//   2. the free counts;
//   3. one buffer with the superblock and the descriptor table (and the boot block);
//   4. every copy, each naming its own group; a backup over what the old primary reads
//      waits for the new primary;
//   5. with the primary last, the primary by sectors, then the backups that waited.
void Ext2fsProcessor::WriteFinalMetadata(const std::function<bool(uint32_t)>& oldNeeds)
{
    const bool primaryLast = static_cast<bool>(oldNeeds);
    if (!journalBlockList.empty())
        WriteNewJournal();

    // 2. The free counts.
    Put32(superblock, sb::FREE_BLOCKS, freeBlocks);
    Put32(superblock, sb::FREE_INODES, freeInodes);

    // 3. One buffer with the superblock and the descriptor table.
    // With 1024-byte blocks the boot block comes first: before the copies, or, when the
    // primary goes last, in its buffer, written after the sectors the new volume needs,
    // since it may lie on the old volume's superblock.
    const uint32_t boot = firstDataBlock == 1 && primaryLast ? 1 : 0;
    SectorBuffer whole((descriptorBlocks + 1 + boot) * sectorsPerBlock, sectorSize);
    uint8_t* const buffer0 = whole.data() + static_cast<size_t>(boot) * blockSize;
    if (firstDataBlock == 1) {
        SectorBuffer zero(sectorsPerBlock, sectorSize);
        uint8_t* place = boot ? whole.data() : zero.data();
        if (bootArea.size() == SUPERBLOCK_OFFSET)
            std::memcpy(place, bootArea.data(), SUPERBLOCK_OFFSET);
        if (!boot)
            WriteSectors(0, sectorsPerBlock, zero.data());
    }
    const uint32_t primaryAt = firstDataBlock == 1 ? 0 : SUPERBLOCK_OFFSET;
    for (uint32_t g = 0; g < groupCount; ++g)
        descriptors[g].Encode(buffer0 + blockSize + static_cast<size_t>(g) * DESCRIPTOR_SIZE);
    // The first block as the primary copy has it (the boot area before the superblock
    // when they share a block), or as a backup (the superblock at the group's first byte).
    auto shape = [&](bool primary) {
        const uint32_t at = primary ? primaryAt : 0;
        std::memset(buffer0, 0, blockSize);
        if (primary && at != 0 && bootArea.size() == SUPERBLOCK_OFFSET)
            std::memcpy(buffer0, bootArea.data(), SUPERBLOCK_OFFSET);
        std::memcpy(buffer0 + at, superblock, SUPERBLOCK_SIZE);
        return at;
    };

    // Once written, the primary names the volume as planning sees it on the disk.
    {
        uint8_t primary[SUPERBLOCK_SIZE];
        std::memcpy(primary, superblock, SUPERBLOCK_SIZE);
        Put16(primary, sb::GROUP_NUMBER, 0);
        superblockStamp = Stamp(primary);
    }

    // 4. Every copy, each naming its own group; backups begin at their group's first byte.
    auto write = [&](uint32_t g) {
        const uint32_t at = shape(g == 0);
        Put16(buffer0 + at, sb::GROUP_NUMBER, static_cast<uint16_t>(g));
        WriteSectors(GroupStart(g) * sectorsPerBlock, (descriptorBlocks + 1) * sectorsPerBlock, buffer0);
        ReportProgress();
    };
    // A backup over what the old primary reads waits for the new primary.
    const uint32_t copySectors = (descriptorBlocks + 1) * sectorsPerBlock;
    auto onOldPrimary = [&](uint32_t g) {
        for (uint32_t s = 0; s < copySectors; ++s)
            if (oldNeeds(GroupStart(g) * sectorsPerBlock + s))
                return true;
        return false;
    };
    std::vector<uint32_t> after;
    for (uint32_t g = primaryLast ? 1 : 0; g < groupCount; ++g) {
        if (!HasCopy(g))
            continue;
        if (primaryLast && onOldPrimary(g))
            after.push_back(g);
        else
            write(g);
    }
    if (!primaryLast)
        return;
    // 5. The primary by sectors (buffer sector s is the volume's sector s): first what the
    // old volume does not read, then what it reads that the new one needs, then the rest
    // (the boot area). Each sector that both need lands as a whole, so a stop leaves the
    // old primary standing or the new one whole; only where a sector the new one needs is
    // not yet written while one the old one needs is gone are both left to the backups.
    Put16(buffer0 + shape(true), sb::GROUP_NUMBER, 0);
    WritePrimaryBySectors(whole.data(), (boot + 1 + descriptorBlocks) * sectorsPerBlock, oldNeeds, after.empty());
    ReportProgress();
    for (uint32_t g : after)
        write(g);
}

// 1. A new journal: its indirect blocks, its superblock and its zeroed log.
void Ext2fsProcessor::WriteNewJournal()
{
    uint32_t F, G;
    JournalIndirectCounts(F, G);
    const uint32_t P = pointersPerBlock;
    const uint32_t* list = journalBlockList.data();
    const uint32_t* data = list + F + G;
    SectorBuffer block(sectorsPerBlock, sectorSize);
    if (F == 1) {
        std::memset(block.data(), 0, blockSize);
        for (uint32_t o = 1; o < G; ++o)
            Put32(block.data(), 4 * (o - 1), list[1 + o]);
        WriteBlocks(&list[0], 1, block.data());
    }
    for (uint32_t o = 0; o < G; ++o) {
        std::memset(block.data(), 0, blockSize);
        for (uint32_t k = 0; k < P; ++k) {
            uint64_t at = in::DIRECT + static_cast<uint64_t>(o) * P + k;
            if (at >= journalDataBlocks)
                break;
            Put32(block.data(), 4 * k, data[at]);
        }
        WriteBlocks(&list[F + o], 1, block.data());
    }
    BuildJournalSuperblock(block.data(), blockSize, journalDataBlocks, volumeId);
    WriteBlocks(&data[0], 1, block.data());
    WriteZeroBlocks(data + 1, journalDataBlocks - 1);
    journalBlockList.clear();
    journalBlockList.shrink_to_fit();
}

// 5. The primary area by sectors, from `whole` (buffer sector s is the volume's sector
// s); `backupsWhole`: no backup waits for the primary.
void Ext2fsProcessor::WritePrimaryBySectors(const uint8_t* whole, uint32_t sectors,
                                            const std::function<bool(uint32_t)>& oldNeeds, bool backupsWhole)
{
    auto order = [&](uint32_t s) { return oldNeeds(s) ? (PrimaryNeedsSector(s) ? 1 : 2) : 0; };
    // Where the new primary needs sectors the old one reads, a stop among them would
    // leave one superblock over the other's descriptors, which reads as a volume with
    // its inodes in the wrong places. With whole backups, the sector with the magic goes
    // down first with the magic cleared, and whole only after those sectors: until then
    // the checker opens the new volume from its backups.
    const uint32_t magic = (SUPERBLOCK_OFFSET + sb::MAGIC) / sectorSize;
    bool shared = false;
    for (uint32_t s = 0; s < sectors && !shared; ++s)
        shared = order(s) == 1;
    const bool hold = shared && backupsWhole && Copies() > 1 && magic < sectors;
    if (hold) {
        ++plannedSectors;
        SectorBuffer cleared(1, sectorSize);
        std::memcpy(cleared.data(), whole + static_cast<size_t>(magic) * sectorSize, sectorSize);
        Put16(cleared.data(), (SUPERBLOCK_OFFSET + sb::MAGIC) % sectorSize, 0);
        WriteSectors(magic, 1, cleared.data());
    }
    for (int rank = 0; rank < 3; ++rank) {
        if (hold && rank == 2)
            WriteSectors(magic, 1, whole + static_cast<size_t>(magic) * sectorSize);
        for (uint32_t s = 0; s < sectors;) {
            uint32_t n = 0;
            while (s + n < sectors && order(s + n) == rank && !(hold && s + n == magic))
                ++n;
            if (n)
                WriteSectors(s, n, whole + static_cast<size_t>(s) * sectorSize);
            s += n ? n : 1;
        }
    }
}

bool Ext2fsProcessor::PrimaryNeedsSector(uint64_t sector) const
{
    const uint64_t at = sector * sectorSize, descriptorsAt = static_cast<uint64_t>(firstDataBlock + 1) * blockSize;
    auto meets = [&](uint64_t from, uint64_t length) { return at < from + length && from < at + sectorSize; };
    return meets(SUPERBLOCK_OFFSET, SUPERBLOCK_SIZE) ||
           meets(descriptorsAt, static_cast<uint64_t>(groupCount) * DESCRIPTOR_SIZE);
}

// A new volume of the planned layout:
//   1. the superblock;
//   2. root and lost+found take the first two blocks after group 0's metadata;
//   3. the journal's blocks follow, group after group;
//   4. the reserved inodes and lost+found are in use;
//   5. progress counts every block written; a cancel is taken up to here;
//   6. group by group: bitmaps, inode table and, in group 0, the two directories;
//   7. the journal's map in the superblock, the counts and every superblock copy.
void Ext2fsProcessor::Format()
{
    const bool ext3 = GetType() == FS_EXT3;

    FormatSuperblock();
    const uint32_t A0 = FirstFreeBlockOfGroup0();
    descriptors[0].freeBlocks -= 2;
    const uint32_t E = PlaceNewJournal(A0 + 2);
    for (uint32_t i = 1; i <= reservedInodes + 1; ++i)
        --descriptors[(i - 1) / inodesPerGroup].freeInodes;
    ++descriptors[(ROOT_INODE - 1) / inodesPerGroup].directories;
    ++descriptors[reservedInodes / inodesPerGroup].directories;

    // From the first write on the format runs to its end, since a half-written volume is
    // neither the old one nor the new.
    plannedSectors = (blockCount - freeBlocks) * sectorsPerBlock;
    writtenSectors = 0;
    TestCancel();
    MakeUncancellable();
    StartProgress(plannedSectors);

    SectorBuffer work(WorkBytes / sectorSize, sectorSize);
    for (uint32_t g = 0; g < groupCount; ++g) {
        WriteNewGroup(g, work.data(), E, A0);
        if (g == 0)
            WriteNewDirectories(work.data(), A0);
        ReportProgress();
    }

    if (ext3 && !journalBlockList.empty()) {
        // The superblock keeps a copy of the journal inode's block map, which e2fsck
        // uses to rebuild a damaged journal inode.
        uint8_t inode[INODE_SIZE];
        BuildJournalInode(inode);
        std::memcpy(superblock + sb::JNL_BLOCKS, inode + in::BLOCKS, in::POINTER_COUNT * 4);
        Put32(superblock, sb::JNL_BLOCKS + 15 * 4, Get32(inode, in::SIZE_HIGH));
        Put32(superblock, sb::JNL_BLOCKS + 16 * 4, Get32(inode, in::SIZE));
        superblock[sb::JNL_BACKUP_TYPE] = 1;
    }
    WriteFinalMetadata();
    if (writtenSectors != plannedSectors)
        throw Error(kFormatCount);
}

// 1. The superblock of a new volume.
void Ext2fsProcessor::FormatSuperblock()
{
    std::memset(superblock, 0, sizeof superblock);
    bootArea.clear();
    InitSuperblock();
    Put32(superblock, sb::CREATOR_OS, 0);
    Put16(superblock, sb::MAX_MOUNT_COUNT, 20);
    Put16(superblock, sb::ERRORS, 1);
    Put32(superblock, sb::CHECK_INTERVAL, 15552000);
    Put32(superblock, sb::RESERVED_BLOCKS,
          static_cast<uint32_t>((static_cast<uint64_t>(usedDataBlocks) + freeBlocks) / 20));
}

// 3. The journal's blocks from block `E` on, group after group, past each group's
// metadata; returns the block after the last.
uint32_t Ext2fsProcessor::PlaceNewJournal(uint32_t E)
{
    journalBlockList.clear();
    if (GetType() == FS_EXT3 && journalDataBlocks) {
        journalBlockList.resize(journalBlocks);
        uint32_t group = 0;
        for (uint32_t& entry : journalBlockList) {
            if (E >= GroupEnd(group)) {
                if (++group >= groupCount)
                    throw Error(kNoJournalSpace);
                E = GroupStart(group) + (HasCopy(group) ? descriptorBlocks + 1 : 0) + 2 + tableBlocks;
                if (E >= GroupEnd(group))
                    throw Error(kNoJournalSpace);
            }
            entry = E++;
            --descriptors[group].freeBlocks;
        }
        uint32_t F, G;
        JournalIndirectCounts(F, G);
    }
    return E;
}

// 6. Group g's bitmaps (its blocks before `E` in use) and its inode table, with the
// root, the journal and lost+found where they fall in it.
void Ext2fsProcessor::WriteNewGroup(uint32_t g, uint8_t* w, uint32_t E, uint32_t A0)
{
    const uint32_t bs = blockSize;
    const uint32_t usedInodes = reservedInodes + 1;
    const uint32_t now = Get32(superblock, sb::LAST_CHECK);
    const uint32_t S = GroupStart(g);
    const GroupDescriptor& d = descriptors[g];

    InitGroupBlockBitmap(g, w);
    for (uint32_t k = S; k < std::min(GroupEnd(g), E); ++k)
        SetBit(w, k - S);
    WriteBlocks(&d.blockBitmap, 1, w);

    std::memset(w, 0xFF, bs);
    const uint64_t firstInode = static_cast<uint64_t>(g) * inodesPerGroup;
    for (uint32_t i = 0; i < inodesPerGroup; ++i)
        if (firstInode + i >= usedInodes)
            ClearBit(w, i);
    WriteBlocks(&d.inodeBitmap, 1, w);

    std::memset(w, 0, WorkBytes);
    bool placed = false;
    auto slot = [&](uint32_t number) -> uint8_t* {
        uint64_t index = number - 1;
        if (index < firstInode || index >= firstInode + inodesPerGroup)
            return nullptr;
        placed = true;
        return w + (index - firstInode) * INODE_SIZE;
    };
    auto directory = [&](uint8_t* inode, uint16_t mode, uint16_t links, uint32_t block) {
        Put16(inode, in::MODE, mode);
        Put32(inode, in::SIZE, bs);
        Put32(inode, in::ATIME, now);
        Put32(inode, in::CTIME, now);
        Put32(inode, in::MTIME, now);
        Put16(inode, in::LINKS, links);
        Put32(inode, in::UNITS, bs / 512);
        Put32(inode, in::BLOCKS, block);
    };
    if (uint8_t* root = slot(ROOT_INODE))
        directory(root, TYPE_DIRECTORY | 0755, 3, A0);
    if (!journalBlockList.empty())
        if (uint8_t* journal = slot(journalIndex + 1))
            BuildJournalInode(journal);
    if (uint8_t* lost = slot(reservedInodes + 1))
        directory(lost, TYPE_DIRECTORY | 0700, 2, A0 + 1);
    uint32_t tableSectors = tableBlocks * sectorsPerBlock;
    uint32_t piece = WorkBytes / sectorSize;
    uint32_t done = 0;
    uint64_t tableSector = static_cast<uint64_t>(d.inodeTable) * sectorsPerBlock;
    if (placed) {
        done = std::min(piece, tableSectors);
        WriteSectors(static_cast<uint32_t>(tableSector), done, w);
        std::memset(w, 0, WorkBytes);
    }
    while (done < tableSectors) {
        uint32_t n = std::min(piece, tableSectors - done);
        WriteSectors(static_cast<uint32_t>(tableSector + done), n, w);
        done += n;
    }
}

// 6. In group 0: the root's and lost+found's directory blocks at A0 and A0 + 1.
void Ext2fsProcessor::WriteNewDirectories(uint8_t* w, uint32_t A0)
{
    const uint32_t bs = blockSize;
    const uint8_t dirType = (features & FeatureFileType) ? 2 : 0;
    std::memset(w, 0, 2 * bs);
    uint8_t* root = w;
    uint32_t at = PutEntry(root, 0, ROOT_INODE, 12, ".", dirType);
    at = PutEntry(root, at, ROOT_INODE, 12, "..", dirType);
    at = PutEntry(root, at, reservedInodes + 1, 20, "lost+found", dirType);
    PutEntry(root, at, 0, static_cast<uint16_t>(bs - at), "", 0);
    uint8_t* lost = w + bs;
    at = PutEntry(lost, 0, reservedInodes + 1, 12, ".", dirType);
    at = PutEntry(lost, at, ROOT_INODE, 12, "..", dirType);
    PutEntry(lost, at, 0, static_cast<uint16_t>(bs - at), "", 0);
    uint32_t blocks[2] = {A0, A0 + 1};
    WriteBlocks(blocks, 2, w);
}

} // namespace resizer
