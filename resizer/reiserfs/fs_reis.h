// The ReiserFS processor (file-system kind 1): recognition of format 3.5 ("ReIsErFs")
// and 3.6 ("ReIsEr2Fs") volumes with the standard journal (a volume with a journal of
// its own, "ReIsEr3Fs", is recognised with its figures and refused by the rest), the journal and tree check,
// the label, the stream-out of used blocks and the figures of the partition-info record;
// in fs_reis_resize.cpp the planning, the resize in place and the format.
//
// Layout (block size B, K = 8 x B blocks covered by one bitmap block): bytes 0-65535
// are the boot area; the superblock is at byte 65536, in block S = 65536 / B; the first
// bitmap block is S + 1, the journal follows at S + 2 with its header block after it,
// and the first block after the header is the metadata end E. Bitmap block n (n >= 1)
// lies at block n x K.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "resizer/generic/fs.h"
#include "resizer/generic/signature.h"
#include "resizer/library/bitmap.h"
#include "resizer/library/indexed_bitmap.h"

namespace resizer {

class ReiserFSProcessor : public FSProcessor {
public:
    // Bit of the file-system-specific flags word: the volume is of format 3.5.
    static constexpr uint32_t FlagFormat35 = 0x20;

    // Words of the file-system-specific blocks of the partition-info record.
    enum InfoWord : uint32_t {
        InfoFlags = 1,          // word 18 (first block): FlagFormat35
        InfoExtraLinks = 0,     // word 53 (second block), then the other five counters
        InfoSymlinks = 1,       // 54
        InfoBlockDevices = 2,   // 55
        InfoCharDevices = 3,    // 56
        InfoSockets = 4,        // 57
        InfoFifos = 5,          // 58
        InfoJournalBlocks = 6,  // 59
        InfoSafeShrinkSectors = 7, // 60
    };

    // Superblock fields (byte offsets).
    static constexpr uint32_t SUPERBLOCK_OFFSET = 65536;
    static constexpr uint32_t OLD_SUPERBLOCK_OFFSET = 8192;
    static constexpr uint32_t SUPERBLOCK_SIZE = 204;
    static constexpr size_t SB_BLOCK_COUNT = 0x00;
    static constexpr size_t SB_FREE_BLOCKS = 0x04;
    static constexpr size_t SB_ROOT = 0x08;
    static constexpr size_t SB_JOURNAL_FIRST = 0x0C;
    static constexpr size_t SB_JOURNAL_SIZE = 0x14;
    static constexpr size_t SB_JOURNAL_TRANS_MAX = 0x18;
    static constexpr size_t SB_BLOCK_SIZE = 0x2C;
    static constexpr size_t SB_OID_MAX = 0x2E;
    static constexpr size_t SB_OID_CURRENT = 0x30;
    static constexpr size_t SB_MAGIC = 0x34;
    static constexpr size_t SB_BITMAP_COUNT = 0x46;
    static constexpr size_t SB_VERSION = 0x48;
    static constexpr size_t SB_UUID = 0x54;
    static constexpr size_t SB_LABEL = 0x64;
    static constexpr size_t LABEL_SIZE = 16;

    ReiserFSProcessor();
    ~ReiserFSProcessor() override;

    FSKind GetType() const override { return FS_REISERFS; }
    Recognition Recognise() override;
    // A superblock magic 64 KiB in, or one of the early layout's at 8 KiB.
    static bool Signature(SignatureView& place);
    void Check(bool quick, bool option, const PartitionInfo* prior) override;
    void Prepare(const OperationParams& params, FSProcessor* source) override;
    void Resize(FSProcessor& source) override;
    void Format() override;
    void StreamOut(FSProcessor& target, StreamOutHooks* hooks) override;
    void GetInfo(PartitionInfo& record) const override;
    void SetInfo(const PartitionInfo& record) override;
    void SetLabel(const OperationParams& params) override;

    // The parts of the full check.
    void CheckJournal();
    void CheckTree();
    // Checks one tree node and marks the blocks it references; returns whether it holds
    // a block pointer (internal nodes always, leaves with indirect items). With `remap`
    // it instead replaces every child and indirect pointer by its block after a
    // relocation (RemapBlock).
    bool CheckNode(uint8_t* node, bool remap = false);
    // Relocation by compaction: the used blocks keep their order and fill the blocks
    // after the metadata, stepping over the bitmap positions. The n-th moved block
    // (its slot) goes to SlotToBlock(n); RemapBlock gives a used block's new number.
    uint32_t SlotToBlock(uint32_t slot) const;
    uint32_t RemapBlock(uint32_t block) const;
    // Whether a used block is written at a new place: every block outside the window,
    // and inside it those whose own place becomes a bitmap position.
    bool BlockIsCopied(uint32_t block) const;
    // The n-th free block of the window that moved blocks fill (destination numbering).
    uint32_t FindFreeInWindow(uint32_t n) const;

    // A move on one drive may leave the used blocks of a stretch where they are: source
    // blocks start..end - 1 keep their absolute place, which is block + shift of the
    // destination. Those whose place becomes a bitmap position move, and where the block
    // numbers change (a shift), so do those that hold block pointers: a node the old
    // volume reads is never rewritten where it lies with numbers it would misread, so
    // that a stop leaves that volume whole. The moved blocks are numbered in source order
    // (slots): those before the window, those of the window that move, those after it;
    // they fill the places before the window, then its free blocks, then the places
    // after it. Shared by the source and the destination of one relocation; none for a
    // compaction.
    struct RelocationWindow {
        uint32_t start = 0, end = 0;
        int64_t shift = 0;
        // Slots of the destination's window start and end (places outside the metadata
        // and the bitmap positions before them).
        uint32_t startSlot = 0, endSlot = 0;
        uint32_t usedBefore = 0;
        uint32_t freeInWindow = 0;
        // Used blocks of the window that move, over its source blocks, and their count.
        Bitmap movers;
        IndexedBitmap moverIndex;
        uint32_t moving = 0;
        // Used blocks that stay, and those of them that hold no block pointers (never
        // written again); the last that stays.
        uint32_t staying = 0, stayingData = 0, lastStaying = 0;
        // Over the window's source blocks: the free ones that moved blocks may fill.
        Bitmap holes;
        IndexedBitmap holeIndex;
    };
    std::shared_ptr<const RelocationWindow> window;

    // A compaction on one drive whose places meet the old volume's (a move by less than
    // the volume, or onto another block grid): the moved blocks, in source order, fill
    // the blocks of the new data area that lie on nothing the old volume reads, so that
    // no order of the writes matters and a stop before the new superblock leaves the old
    // volume whole. Shared by the source and the destination; none otherwise.
    struct FreePlaces {
        Bitmap places; // over the destination's blocks
        IndexedBitmap index;
        uint32_t count = 0;
    };
    std::shared_ptr<const FreePlaces> freePlaces;

    // The journal parameters of a new volume.
    static constexpr uint32_t NEW_JOURNAL_SIZE = 8192;
    static constexpr uint32_t NEW_TRANS_MAX = 1024;

    uint32_t BlockSize() const { return sectorsPerBlock * sectorSize; }
    // Blocks covered by one bitmap block.
    uint32_t BitsPerBitmap() const { return 8 * BlockSize(); }
    uint32_t BitmapCount() const { return blockCount ? (blockCount - 1) / BitsPerBitmap() + 1 : 0; }
    // Position of bitmap block n.
    uint32_t BitmapBlock(uint32_t n) const { return n == 0 ? superblockBlock + 1 : n * BitsPerBitmap(); }
    uint32_t JournalFirst() const { return superblockBlock + 2; }
    uint32_t JournalHeaderBlock() const { return JournalFirst() + journalSize; }

    uint32_t superblockBlock = 0;
    uint32_t metadataEnd = 0;
    uint32_t rootBlock = 0;
    // Used blocks outside the fixed metadata and the bitmap blocks.
    Bitmap usedBlocks;
    std::unique_ptr<IndexedBitmap> usedIndex;
    // Over the ordinals of the used blocks: nodes that hold block pointers, and blocks
    // the tree walk has reached.
    Bitmap pointerNodes;
    Bitmap visited;
    uint32_t pending = 0;
    // The last block OrdinalOf answered for (none when above the block count) and its
    // ordinal; forgotten whenever the index is built again.
    mutable uint32_t lastOrdinalBlock = UINT32_MAX;
    mutable uint32_t lastOrdinal = 0;
    // Set when CheckJournal found no unfinished transaction on this volume: a resize in
    // the same operation need not read the log again.
    uint8_t journalChecked = 0;
    // Word of the pointer-node map below which every node has been read.
    uint32_t scanFrom = 0;
    uint32_t journalSize = 0;
    uint32_t journalTransMax = 0;
    // Extra hard links, symbolic links, block devices, character devices, sockets, FIFOs.
    uint32_t typeCounts[6] = {};
    uint32_t safeShrinkBlocks = 0;
    uint8_t treeChecked = 0;
    uint8_t oldFormat = 0;
    // Set by Prepare when the volume keeps its place and only its end moves: the resize
    // rewrites the superblock and the bitmap blocks alone.
    uint8_t inPlace = 0;
    // Blocks a relocation moves: the used blocks outside the metadata and the bitmaps.
    uint32_t movedBlocks = 0;
    // Set by Open for a volume that is recognised but must not be checked or rewritten
    // (a journal of its own size, place or device): the refusal every such use throws.
    ErrorRecord* unsupported = nullptr;

private:
    // The layout of a plan from `from` (a source or none), as Prepare makes it.
    void PlanLayout(const OperationParams& params, FSProcessor* from);
    // What a resize from `source` checks before its first write, whose refusals it throws:
    // the journal, and for the planned layout the bitmaps at the cut-off end (in place)
    // or the tree and the places the moved blocks take. Planning asks it too, so that
    // what a plan accepts its commit carries out.
    void RefuseBeforeWriting(ReiserFSProcessor& source);
    // A volume made from a record alone (no drive to read): the one its drive holds, as
    // the commit opens and checks it, when that drive still holds the volume the record
    // describes; null otherwise (a pending operation planned the record, or the disk was
    // written since).
    std::unique_ptr<ReiserFSProcessor> OnItsDrive() const;
    void ReadBlock(uint32_t block, uint8_t* buffer);
    // Tells the drive that `blocks` (ascending) are read next.
    void ReadAhead(const uint32_t* blocks, uint32_t n);
    // The resize of a volume that keeps its first block (`inPlace`).
    void ResizeInPlace(ReiserFSProcessor& source);
    // Refuses, before anything is written, a shrink that would cut off a used block.
    void RequireFreeTail(ReiserFSProcessor& source);
    // The copy, move or resize that moves the used blocks (not `inPlace`).
    void Relocate(ReiserFSProcessor& source);
    // Moves, in batches of `batch`, the used blocks whose ordinals `copied` marks: first
    // those that `upward` marks as moving up, from the highest down, then the others,
    // from the lowest up.
    void MoveBlocks(ReiserFSProcessor& source, const Bitmap& copied, const Bitmap& upward, uint32_t batch);
    // Reads blocks of the source, rewrites the pointers of the pointer nodes among them
    // (their ordinals given) and replaces each block number by its new place.
    void ReadBlocksForCopy(uint32_t* blocks, const uint32_t* ordinals, uint32_t count, uint8_t* buffer);
    // Writes the boot area, the superblock, the bitmaps and the empty journal of a
    // relocated volume.
    void WriteRelocatedMetadata(const ReiserFSProcessor& source, const uint8_t* boot, uint8_t* superblock);
    // Rewrites in place the pointer nodes that a window keeps where they are (a window
    // that keeps the block numbers: the old volume reads the new pointers as its own).
    void RewriteStayingNodes(ReiserFSProcessor& source);
    // Whether blocks first..end - 1 of this volume lie on a block the source on the same
    // drive reads: its superblock, a bitmap block, its journal header or a used block
    // (with `anyData`, any block of its data area).
    bool OldVolumeReads(const ReiserFSProcessor& source, uint32_t first, uint32_t end, bool anyData) const;
    // Where a plan from a source puts the volume: in place, around a window or compacted;
    // `needed` counts the used blocks but for the bitmaps.
    void PlanPlace(const OperationParams& params, ReiserFSProcessor& source, uint32_t needed);
    // Tries the window of source blocks lo..hi - 1, which become blocks lo + shift ..
    // hi - 1 + shift of a volume of `blocks` blocks; none when the moved blocks would not
    // fit around it.
    void PlanWindow(ReiserFSProcessor& source, int64_t shift, uint32_t lo, uint32_t hi, uint32_t blocks);
    // The free places of a compaction that meets the old volume; with the used blocks
    // not known (a plan from a record), every block of the old data area counts as used.
    // Refuses a move with fewer such places than moved blocks.
    void PlanFreePlaces(ReiserFSProcessor& source);
    // Whether a place a moved block takes (outside a window's free blocks) lies on a
    // block the old volume on the same drive reads.
    bool MovedBlocksMeetOldVolume(const ReiserFSProcessor& source) const;
    // The blocks the relocated volume uses: its metadata, its bitmap blocks, the places
    // of the moved blocks and the blocks a window keeps.
    Bitmap BlocksInUse(const ReiserFSProcessor& source) const;
    uint32_t CompactSlotToBlock(uint32_t slot) const;
    // The ordinal of a used block. The pointers of a node mostly name consecutive
    // blocks, so the last answer is kept: the next block's ordinal is one more.
    uint32_t OrdinalOf(uint32_t block) const;
    uint32_t BlockToSlot(uint32_t block) const;
    // The superblock of a new volume, and its journal header, into block-sized buffers.
    void BuildSuperblock(uint8_t* block, uint32_t journalMagic) const;
    Recognition OldLayoutProbe();
    // Marks a referenced block, which must be a used block not referenced before.
    uint32_t Reference(uint32_t block);
    // Whether the transaction whose description block is at journal offset `offset`
    // would be replayed: description magic, an id at least `oldestId`, a plausible
    // length and a commit block of the same id and length.
    bool ValidTransaction(const uint8_t* description, uint32_t offset, uint32_t oldestId);
};

} // namespace resizer
