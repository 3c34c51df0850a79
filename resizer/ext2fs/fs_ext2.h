// The ext2 processor (kind 3) and its ext3 subclass (kind 2): recognition of a volume,
// its figures in the partition-info record, the label, the refresh of the superblock
// copies, the stream-out of used blocks, the quick and full check, layout planning,
// format (ext3 with a journal) and the relocation that resizes, moves and copies.
//
// A volume whose superblock is sound but that carries features this processor does not
// handle (other inode sizes, directory indexes, reserved descriptor blocks, extents ...)
// or whose journal needs recovery is still recognised, with its kind and size, so that
// a search for deleted partitions finds it. Such a volume passes `Open` and the quick
// check with a warning bit in `flags`; every operation that would rewrite it, and the
// full check that precedes them, refuses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "resizer/ext2fs/ext2_layout.h"
#include "resizer/generic/fs.h"
#include "resizer/generic/signature.h"
#include "resizer/library/array.h"
#include "resizer/library/bitmap.h"
#include "resizer/library/indexed_bitmap.h"

namespace resizer {

class Ext2CheckAhead;
struct Ext2Figures;

class Ext2fsProcessor : public FSProcessor {
public:
    // Bits of `flags`: findings of a check that do not fail it, and the recognised-only
    // states of the recovery road.
    static constexpr uint32_t FlagUnownedUsedBlocks = 0x08;
    static constexpr uint32_t FlagBadSymlink = 0x10;
    static constexpr uint32_t FlagUnsupportedFeatures = 0x20;
    static constexpr uint32_t FlagNeedsRecovery = 0x40;

    // Feature flags as the partition-info record carries them.
    static constexpr uint32_t FeatureSparse = 0x02;
    static constexpr uint32_t FeatureFileType = 0x04;
    static constexpr uint32_t FeatureLargeFile = 0x08;
    static constexpr uint32_t FeatureExtAttr = 0x10;

    Ext2fsProcessor();
    ~Ext2fsProcessor() override;

    FSKind GetType() const override { return FS_EXT2; }
    Recognition Recognise() override;
    // The superblock's magic 1024 bytes in, group 0 and a block size the recogniser
    // takes; ext3 shares it.
    static bool Signature(SignatureView& place);
    void Check(bool quick, bool option, const PartitionInfo* prior) override;
    void Prepare(const OperationParams& params, FSProcessor* source) override;
    void Resize(FSProcessor& source) override;
    void Format() override;
    void StreamOut(FSProcessor& target, StreamOutHooks* hooks) override;
    void UpdateBootRecord(const OperationParams& params) override;
    void GetInfo(PartitionInfo& record) const override;
    void SetInfo(const PartitionInfo& record) override;
    void SetLabel(const OperationParams& params) override;

    // Marks (mode 2) or releases (modes 0 and 1) the blocks of one inode in the used-block
    // and reference-block maps; the blocks found must be `expected`.
    void CollectInodeBlocks(uint32_t index, uint32_t expected, int mode);

    uint32_t BlockSize() const { return blockSize; }
    uint32_t GroupStart(uint32_t g) const { return firstDataBlock + g * blocksPerGroup; }
    uint32_t GroupEnd(uint32_t g) const;
    // Whether group g holds a superblock copy, and how many groups do. Volumes with the
    // second sparse layout name their (at most two) backup groups in the superblock.
    bool HasCopy(uint32_t g) const;
    uint32_t Copies() const;
    // Why the rewriting operations refuse this volume (null when they need not).
    ErrorRecord* Refusal() const { return unsupported; }
    // Why an overlapping move that cannot keep the old volume whole until its last write
    // is refused: too little room free in both places, or the old primary superblock
    // under new metadata other than the new primary. Planning and the commit give the
    // same records.
    static ErrorRecord* NoRoomToKeep();
    // Its kind where a group's old bitmaps and table find no place in their group.
    static ErrorRecord* NoRoomForTables();
    static ErrorRecord* PrimaryCovered();
    // Why a resize where the volume lies is refused: too few blocks free in the old volume
    // for the ones its new metadata covers, or inodes that would change number or place.
    static ErrorRecord* NoRoomInPlace();
    static ErrorRecord* RenumberedInPlace();
    // The relocation's own decision, without a write, for this planned destination and a
    // checked source on its drive: throws what the commit would throw before its first
    // write. Planning asks it of a move whose volume the disk still holds.
    void RefuseWhatRelocationRefuses(Ext2fsProcessor& source);
    // The digest of a superblock's 1024 bytes that records carry (never 0).
    static uint32_t Stamp(const uint8_t* sb1024);

    // 1. superblock copy; 2. group descriptors.
    uint8_t superblock[ext2::SUPERBLOCK_SIZE] = {};
    std::vector<ext2::GroupDescriptor> descriptors;
    uint32_t reservedInodes = 0;
    uint32_t reservedTableBlocks = 0;
    uint32_t blocksPerGroup = 0;
    uint32_t inodesPerBlock = 0;
    uint32_t inodesPerGroup = 0;
    uint32_t tableBlocks = 0;
    uint32_t firstDataBlock = 0;
    uint32_t groupCount = 0;
    uint32_t descriptorBlocks = 0;
    uint32_t inodeCount = 0;
    // Extra hard links of regular files, symbolic links, block devices, character
    // devices, sockets, FIFOs.
    uint32_t typeCounts[6] = {};
    uint32_t freeInodes = 0;
    uint32_t pointersPerBlock = 0;
    std::vector<uint8_t> reservedInodeBuffer;
    CompactArray linkCounts;
    Bitmap inodeUse;
    std::unique_ptr<IndexedBitmap> inodeIndex;
    uint32_t usedDataBlocks = 0;
    uint32_t neededTableBlocks = 0;
    // The least inode-table blocks a group keeps: the source's, for the least size of a
    // volume resized where it lies, whose inodes must keep their numbers.
    uint32_t keptTableBlocks = 0;
    uint8_t explicitRatio = 0;
    uint32_t minimumBlocks = 0;
    Ext2fsProcessor* destination = nullptr;
    Bitmap usedBlocks;
    Bitmap BlockBitmap2;
    Bitmap attributeBlocks;
    uint32_t features = 0;
    uint8_t largeFileSeen = 0;
    uint8_t rewriteFileTypes = 0;
    uint32_t journalIndex = 0xFFFFFFFFu;
    uint32_t journalDataBlocks = 0;
    uint32_t journalBlocks = 0;
    std::vector<uint32_t> journalBlockList;
    uint32_t journalSizeWord = 0;
    // The first 1024 bytes of the volume (a boot loader's place) that the final metadata
    // writer puts back; empty: written as zeros.
    std::vector<uint8_t> bootArea;

    uint32_t blockSize = 0;
    uint32_t inodeSize = ext2::INODE_SIZE;
    uint32_t descriptorSize = ext2::DESCRIPTOR_SIZE;
    ErrorRecord* unsupported = nullptr;
    // The stamp of the superblock this volume was recognised from, written last, or of
    // the record it was made from; 0 for a volume only planned.
    uint32_t superblockStamp = 0;
    // Directory and indirect blocks: counted by a full check, carried over by a plan;
    // 0 when not known.
    uint32_t referenceBlocks = 0;

protected:
    // Walk context of one inode.
    struct Walk {
        uint64_t position = 0;
        uint64_t next = 0;
        uint32_t total = 0;
        uint32_t data = 0;
        uint32_t size = 0;
        bool prior = false;
        uint8_t kind = 0;
        uint32_t index = 0;
    };

    void ReadGroupDescriptors();
    void ReadBlock(uint32_t block, uint8_t* buffer);
    // The inode-table block and byte offset of an inode index.
    void LocateInode(uint32_t index, uint32_t& block, uint32_t& offset) const;
    void ReadInode(uint32_t index, uint8_t* inode);
    void WriteSuperblockAt(uint32_t byteOffset, const uint8_t* sb1024);

    // The check (fs_ext2_check.cpp).
    void MetadataPass();
    void QuickJournal();
    void CheckInode(uint32_t index, const uint8_t* inode, bool prior);
    void WalkInodeBlocks(const uint8_t* inode, Walk& walk);
    void WalkAttributeBlock(const uint8_t* inode, Walk& walk);
    void WalkBlockPointers(int level, const uint8_t* pointers, uint32_t count, Walk& walk);
    // Asks the drive for the indirect blocks (and, unless `prior`, the directory blocks)
    // that the used inodes of the `n` inode-table blocks at `tables` name, the blocks that
    // `hole` marks left out, before the walk reads them one at a time.
    void AskForNamedBlocks(const uint8_t* tables, const uint8_t* hole, uint32_t n, bool prior);
    void CheckDirectoryBlock(const uint8_t* block, bool first);
    void CheckAttributeBlocks();
    void CountLink(uint32_t inode);
    void CheckBlockBitmaps();
    void ComputeMinimum();

    uint32_t CollectBlockPointers(int level, const uint8_t* pointers, uint32_t count, int mode);

    // Layout planning (fs_ext2_plan.cpp): fits inode tables and groups into the block
    // count; true when the layout holds the used data blocks.
    bool DoCalculateParameters(const OperationParams& params, uint32_t bytesPerInode);
    uint32_t BlocksForDataBlocks(uint32_t n) const { return ext2::BlocksWithIndirect(n, pointersPerBlock); }

    // Format and the metadata writer shared with the relocation (fs_ext2_format.cpp).
    void InitSuperblock();
    void InitGroupBlockBitmap(uint32_t group, uint8_t* buffer) const;
    void BuildJournalInode(uint8_t* inode) const;
    // With `oldNeeds`, for a run whose old volume stays whole until the new one is
    // complete: the backups first, then the primary area by sectors, so that the old
    // primary stands until the new one does wherever their sectors allow:
    // `oldNeeds`(a destination sector) says which sectors the old volume still reads.
    void WriteFinalMetadata(const std::function<bool(uint32_t)>& oldNeeds = nullptr);
    // Whether a sector of the volume holds part of its primary superblock or of a
    // descriptor in use: what it must have to be opened without a backup.
    bool PrimaryNeedsSector(uint64_t sector) const;
    // The first block after group 0's metadata: the root directory's block.
    uint32_t FirstFreeBlockOfGroup0() const { return firstDataBlock + 1 + descriptorBlocks + 2 + tableBlocks; }
    // Double-indirect blocks (0 or 1) and single-level indirect blocks of the journal.
    void JournalIndirectCounts(uint32_t& doubles, uint32_t& singles) const;
    void WriteZeroBlocks(const uint32_t* blocks, uint32_t n);
    friend class Ext2Relocation;

    // The descriptor blocks as read, written back unchanged into the superblock copies.
    std::vector<uint8_t> descriptorBytes;
    // Highest block owned by a file, last used inode index (minimum size).
    uint32_t highestBlock = 0;
    uint32_t lastUsedIndex = 0;
    // One block buffer for each level of indirection of a walk, and one for directory
    // and symbolic-link data blocks.
    SectorBuffer levelBuffers[4];
    // The blocks a walk is about to read, asked for ahead of it (kept for its capacity).
    std::vector<uint32_t> askAhead;

private:
    // The last step of `Recognise` (fs_ext2.cpp): the figures of an accepted superblock.
    void TakeFigures(const uint8_t* sbuf, const Ext2Figures& figures, bool foreign);
    // The steps of the full check (fs_ext2_check.cpp), in its order.
    void ReadInodeBitmaps(Ext2CheckAhead& ahead, bool withPrior);
    void StartCounts(const PartitionInfo* prior);
    void CheckInodeTables(Ext2CheckAhead& ahead, bool withPrior);
    void CheckLinkCounts();
    // The steps of `CheckInode`, in its order.
    bool TakeInodeLinks(uint32_t index, const uint8_t* inode, bool prior);
    void CheckReservedInode(uint32_t index, const uint8_t* inode, Walk& walk);
    bool WalkInodeByType(const uint8_t* inode, uint16_t type, bool reserved, Walk& walk);
    void CheckShortSymlink(const uint8_t* inode, Walk& walk);
    void CheckWalkedInode(const uint8_t* inode, uint16_t type, bool journal, const Walk& walk);
    // The steps of `Format` (fs_ext2_format.cpp), in its order.
    void FormatSuperblock();
    uint32_t PlaceNewJournal(uint32_t firstBlock);
    void WriteNewGroup(uint32_t group, uint8_t* work, uint32_t usedEnd, uint32_t rootBlock);
    void WriteNewDirectories(uint8_t* work, uint32_t rootBlock);
    // The steps of `WriteFinalMetadata` of their own.
    void WriteNewJournal();
    void WritePrimaryBySectors(const uint8_t* whole, uint32_t sectors, const std::function<bool(uint32_t)>& oldNeeds,
                               bool backupsWhole);
    // The steps of `Prepare` (fs_ext2_plan.cpp), in its order.
    static Ext2fsProcessor* PlanSource(FSProcessor* sourceProcessor);
    void PlanFeatures(const OperationParams& params, Ext2fsProcessor* source);
    void PlanBlockSize(const OperationParams& params, const Ext2fsProcessor* source);
    uint32_t PlanSourceContents(const OperationParams& params, const Ext2fsProcessor& source, bool dryRun,
                                uint32_t& size, uint32_t& bytesPerInode);
    uint32_t PlanNewContents();
    bool PlanNewJournal(const Ext2fsProcessor* source);
    const Ext2fsProcessor* PlanGroups(const Ext2fsProcessor* source, bool dryRun, uint32_t size, uint32_t usedInodes,
                                      std::unique_ptr<Ext2fsProcessor>& checked);
    void PlanLeastSize(const OperationParams& params, uint32_t bytesPerInode, const Ext2fsProcessor* source,
                       const Ext2fsProcessor* inodes, bool dryRun);
    void PlanLargerJournal();
    void PlanInodesAndSize(const Ext2fsProcessor* source, uint32_t usedInodes, bool newJournal);
    void PlanSingleGroupAndRefusals(Ext2fsProcessor* source, bool dryRun, Ext2fsProcessor* checked);
};

class Ext3fsProcessor : public Ext2fsProcessor {
public:
    Ext3fsProcessor();
    ~Ext3fsProcessor() override;
    FSKind GetType() const override { return FS_EXT3; }
};

} // namespace resizer
