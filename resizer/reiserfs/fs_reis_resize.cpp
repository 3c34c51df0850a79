// The writing operations of the ReiserFS processor other than the label: the layout
// planning, the resize of a volume that keeps its first block, the relocation that moves
// the used blocks together (a copy, a move, or a shrink below the last used block) or,
// on one drive, around a window of blocks that keep their place, or, where the two places
// meet without a window (a move onto another block grid), into the blocks that lie on
// nothing the old volume reads; and the format of a new 3.6 volume with an empty root
// directory.
//
// The new volume is laid out as mkreiserfs lays it out, because that is what reiserfsck
// and the kernel check: the root's stat data has a new-format key, its directory item an
// old-format key (uniqueness 500) with names padded to 8 bytes, the right delimiting key
// of the root leaf is zero, and the journal header repeats the superblock's journal
// parameters, which include a transaction limit, a batch size and a commit age.
#include "resizer/reiserfs/fs_reis.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "resizer/generic/read_ahead.h"
#include "resizer/library/endian.h"
#include "resizer/reiserfs/reiserfs_failures.h"
#include "resources/random.h"

namespace resizer {

using namespace reiserfs_failures;

namespace {

// Journal parameters, at superblock offset 0x0C and repeated at journal-header offset 0x0C.
constexpr size_t JP_FIRST = 0x00;
constexpr size_t JP_DEVICE = 0x04;
constexpr size_t JP_SIZE = 0x08;
constexpr size_t JP_TRANS_MAX = 0x0C;
constexpr size_t JP_MAGIC = 0x10;
constexpr size_t JP_MAX_BATCH = 0x14;
constexpr size_t JP_COMMIT_AGE = 0x18;
constexpr size_t JP_BYTES = 0x20;
constexpr size_t SB_JOURNAL_PARAMS = 0x0C;
constexpr size_t JH_JOURNAL_PARAMS = 0x0C;
// Further superblock fields that a new volume sets.
constexpr size_t SB_STATE = 0x32;
constexpr size_t SB_HASH = 0x40;
constexpr size_t SB_TREE_HEIGHT = 0x44;
constexpr size_t SB_FLAGS = 0x50;
constexpr size_t SB_MOUNT_COUNT = 0x74;
constexpr size_t SB_MAX_MOUNTS = 0x76;
constexpr size_t SB_LAST_CHECK = 0x78;
constexpr size_t SB_CHECK_INTERVAL = 0x7C;
constexpr size_t SB_OID_MAP = 0xCC;

constexpr uint16_t STATE_VALID = 1;
constexpr uint32_t HASH_R5 = 3;
constexpr uint32_t FLAG_ATTRIBUTES_CLEAN = 1;
constexpr uint16_t MAX_MOUNTS = 30;
constexpr uint32_t CHECK_INTERVAL = 180 * 24 * 3600;
constexpr uint32_t MAX_BATCH = 900;
constexpr uint32_t COMMIT_AGE = 30;

// The empty root directory: its stat data and its directory item of "." and "..".
constexpr uint32_t ROOT_DIR_ID = 1, ROOT_OBJECT_ID = 2;
constexpr uint32_t STAT_V2_SIZE = 44;
constexpr uint32_t DIR_ENTRY_HEAD = 16;
constexpr uint32_t EMPTY_DIR_SIZE = 2 * DIR_ENTRY_HEAD + 8 + 8; // names padded to 8 bytes
constexpr uint32_t DIRENTRY_UNIQUENESS = 500;
constexpr uint16_t ENTRY_VISIBLE = 4;


void set_bits(uint8_t* map, uint32_t from, uint32_t to, bool value)
{
    for (uint32_t i = from; i < to; ++i) {
        if (value)
            map[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
        else
            map[i / 8] &= static_cast<uint8_t>(~(1u << (i % 8)));
    }
}

uint32_t bitmaps_for(uint32_t blocks, uint32_t K) { return (blocks - 1) / K + 1; }

} // namespace

void ReiserFSProcessor::Prepare(const OperationParams& params, FSProcessor* from)
{
    // On the source's drive, where the volume goes depends on which blocks are used and
    // the commit's refusals on where they lie: a plan from the record alone may accept
    // what the commit then refuses (a window too full to keep its blocks, whose
    // compaction lands on blocks the old volume reads). Where the drive still holds the
    // volume the record describes, the plan is made from that volume as the commit
    // makes it, and refuses what the commit refuses before its first write.
    if (from && from->GetType() == FS_REISERFS && PlaceDrive() && PlaceDrive() == from->PlaceDrive()) {
        if (std::unique_ptr<ReiserFSProcessor> disk = static_cast<ReiserFSProcessor*>(from)->OnItsDrive()) {
            PlanLayout(params, disk.get());
            RefuseBeforeWriting(*disk);
            return;
        }
    }
    PlanLayout(params, from);
}

std::unique_ptr<ReiserFSProcessor> ReiserFSProcessor::OnItsDrive() const
{
    if (drive || !placeDrive || unsupported)
        return nullptr;
    auto disk = std::make_unique<ReiserFSProcessor>();
    disk->Init(placeDrive, sectorSize, startSector, sectorCount, nullptr, nullptr, nullptr);
    try {
        if (disk->Recognise() != Recognised)
            return nullptr;
    } catch (const Error&) {
        return nullptr;
    }
    if (disk->unsupported || disk->sectorsPerBlock != sectorsPerBlock || disk->blockCount != blockCount ||
        disk->freeBlocks != freeBlocks || disk->journalSize != journalSize || disk->oldFormat != oldFormat ||
        std::memcmp(disk->volumeId, volumeId, sizeof volumeId) != 0 || std::memcmp(disk->label, label, LABEL_SIZE) != 0)
        return nullptr;
    // Checked as the commit checks a source it has a record of: the record's figures.
    PartitionInfo prior;
    GetInfo(prior);
    disk->Check(false, false, &prior);
    return disk;
}

void ReiserFSProcessor::PlanLayout(const OperationParams& params, FSProcessor* from)
{
    const ErrorCode impossible = from ? ErrResizeImpossible : ErrFormatImpossible;
    ReiserFSProcessor* source = nullptr;
    if (from) {
        if (from->GetType() != FS_REISERFS)
            throw Error(ErrResizeImpossible);
        source = static_cast<ReiserFSProcessor*>(from);
        if (source->unsupported)
            throw Error(source->unsupported);
    }
    inPlace = 0;
    const uint32_t B = source ? source->BlockSize() : 4096;
    if (B % sectorSize != 0 || (params.blockSize && params.blockSize * sectorSize != B))
        throw Error(impossible);
    sectorsPerBlock = B / sectorSize;
    superblockBlock = SUPERBLOCK_OFFSET / B;
    const uint32_t K = BitsPerBitmap();
    // The superblock counts bitmap blocks in 16 bits: a volume takes no more blocks than
    // 65535 bitmap blocks cover, whatever room its partition has (4096-byte sectors
    // address more).
    const uint32_t room = static_cast<uint32_t>(std::min<uint64_t>(fsSectors / sectorsPerBlock, 65535ull * K));
    uint32_t N = room & ~7u;
    if (N < 8)
        throw Error(impossible);

    uint32_t needed;
    if (source) {
        metadataEnd = source->metadataEnd;
        rootBlock = source->rootBlock;
        journalSize = source->journalSize;
        journalTransMax = source->journalTransMax;
        fileCount = source->fileCount;
        directoryCount = source->directoryCount;
        fileBytes = source->fileBytes;
        std::copy(std::begin(source->typeCounts), std::end(source->typeCounts), typeCounts);
        oldFormat = source->oldFormat;
        safeShrinkBlocks = source->safeShrinkBlocks;
        needed = source->blockCount - source->BitmapCount() - source->freeBlocks;
        std::memset(label, 0, sizeof label);
        if (oldFormat) {
            std::memset(volumeId, 0, sizeof volumeId);
        } else {
            std::memcpy(label, source->label, LABEL_SIZE);
            if (!params.newVolumeId)
                std::memcpy(volumeId, source->volumeId, sizeof volumeId);
        }
    } else {
        // The first bitmap, the journal and its header follow the superblock; the root
        // leaf is the first block after them.
        metadataEnd = superblockBlock + 3 + NEW_JOURNAL_SIZE;
        rootBlock = metadataEnd;
        journalSize = NEW_JOURNAL_SIZE;
        journalTransMax = NEW_TRANS_MAX;
        fileCount = 0;
        directoryCount = 1;
        fileBytes = 0;
        std::fill(std::begin(typeCounts), std::end(typeCounts), 0u);
        oldFormat = 0;
        safeShrinkBlocks = metadataEnd + 1;
        needed = metadataEnd;
        std::memset(label, 0, sizeof label);
    }
    if (params.setLabel) {
        // Format 3.5 has no label field: the request is refused here rather than dropped.
        if (oldFormat)
            throw Error(ErrSetLabel);
        std::memset(label, 0, sizeof label);
        for (size_t i = 0; i < LABEL_SIZE && params.label[i]; ++i)
            label[i] = params.label[i];
    }

    uint32_t available = N - bitmaps_for(N, K);
    if (available < needed)
        throw Error(impossible);
    if (params.minimumSize) {
        while (available > needed) {
            N -= available - needed;
            available = N - bitmaps_for(N, K);
        }
        // A whole number of bitmap bytes, as a plan from a partition of that size gives
        // it: the commit of a partition cut to the least size keeps that size.
        N = (N + 7) & ~7u;
        available = N - bitmaps_for(N, K);
    }
    blockCount = N;
    freeBlocks = available - needed;

    if (source)
        PlanPlace(params, *source, needed);
    fsSectors = blockCount * sectorsPerBlock;
}

void ReiserFSProcessor::PlanPlace(const OperationParams& params, ReiserFSProcessor& source, uint32_t needed)
{
    // Without a better plan the used blocks move together behind the metadata, in the
    // blocks planned so far. On the source's drive the volume may instead keep its first
    // block (a resize in place, which also takes the whole partition) or keep the used
    // blocks of the stretch both places share where they are (a window). Both need the
    // two volumes on one block grid: a destination whose start lies r sectors short of
    // it begins r sectors into its partition instead, unless the caller asked for the
    // exact layout at its start.
    const uint32_t K = BitsPerBitmap(), spb = sectorsPerBlock;
    movedBlocks = needed - (metadataEnd - 1); // the blocks before the metadata end, but for the first bitmap
    window.reset();
    source.window.reset();
    freePlaces.reset();
    source.freePlaces.reset();
    // The stretch both places share, where a window may keep blocks (none: end 0).
    struct {
        uint32_t start = 0, end = 0;
        int64_t shift = 0;
    } stretch;
    const bool sameDrive = PlaceDrive() && PlaceDrive() == source.PlaceDrive();
    const uint32_t r = (source.startSector % spb + spb - startSector % spb) % spb;
    if (sameDrive && !(r != 0 && params.exactLayout) && r < fsSectors && r < sectorCount) {
        const uint64_t start = static_cast<uint64_t>(startSector) + r;
        const uint32_t whole = static_cast<uint32_t>(std::min<uint64_t>((fsSectors - r) / spb, 65535ull * K));
        // A request for the least size keeps the least size: a window that kept its
        // blocks up to the partition's end would leave nothing to shrink.
        const uint32_t blocks = params.minimumSize ? blockCount : whole;
        bool placed = false;
        if (blocks >= 8 && blocks <= whole) {
            if (start == source.startSector && source.safeShrinkBlocks != 0 && blocks >= source.safeShrinkBlocks) {
                if (blocks - bitmaps_for(blocks, K) < needed)
                    throw Error(kInvalidSafeShrink);
                inPlace = 1;
                placed = true;
            } else if (blocks - bitmaps_for(blocks, K) >= needed) {
                // The stretch inside both volumes past both metadata areas, in source
                // blocks. Whether blocks of it may stay only the blocks can tell, which a
                // plan from a record cannot read: the place and size are a window's
                // whenever the stretch exists, so that the plan and its commit agree, and
                // the blocks are compacted into them when the moved ones would not fit
                // around it.
                const int64_t shift = (static_cast<int64_t>(source.startSector) - static_cast<int64_t>(start)) / spb;
                const int64_t lo = std::max<int64_t>(metadataEnd, metadataEnd - shift);
                const int64_t hi = std::min<int64_t>(source.blockCount, static_cast<int64_t>(blocks) - shift);
                if (lo < hi) {
                    placed = true;
                    stretch = {static_cast<uint32_t>(lo), static_cast<uint32_t>(hi), shift};
                    PlanWindow(source, shift, stretch.start, stretch.end, blocks);
                }
            }
        }
        if (placed) {
            startSector += r;
            sectorCount -= r;
            blockCount = blocks;
            freeBlocks = blocks - bitmaps_for(blocks, K) - needed;
        }
    }
    source.window = window;
    // A window whose moved blocks would land on blocks the old volume reads gives way to
    // the places it does not read.
    if (window && source.treeChecked && MovedBlocksMeetOldVolume(source)) {
        window.reset();
        source.window.reset();
    }
    // A plan from a record cannot tell whether a stretch keeps its blocks: where it may,
    // its places are judged as a window's below.
    if (!inPlace && sameDrive && !window && (!stretch.end || source.treeChecked || source.drive))
        PlanFreePlaces(source);
    if (freePlaces) {
        safeShrinkBlocks = movedBlocks ? SlotToBlock(movedBlocks - 1) + 1 : metadataEnd;
    } else if (!inPlace) {
        safeShrinkBlocks = SlotToBlock(movedBlocks - (window ? window->staying : 0));
        if (window)
            safeShrinkBlocks = std::max(safeShrinkBlocks, window->lastStaying + 1);
    }
    // On one drive every moved block must land where the old volume reads nothing, so
    // that a stop before the new superblock leaves the old volume whole. A window's free
    // blocks and the places after it are such places; those before it (of a move down)
    // lie on the old metadata, and a compaction's on the old volume's data too. The
    // record tells neither which blocks are used nor how many a window keeps: the places
    // all used blocks would take are judged, as though every block of the old data area
    // were used, so that the plan refuses what the commit would.
    if (!inPlace && sameDrive && !freePlaces) {
        uint32_t places = movedBlocks;
        if (stretch.end)
            places = std::min(places, BlockToSlot(static_cast<uint32_t>(stretch.start + stretch.shift)));
        if (places && OldVolumeReads(source, CompactSlotToBlock(0), CompactSlotToBlock(places - 1) + 1, true))
            throw Error(kOverOwnBlocks);
    }
}

void ReiserFSProcessor::PlanWindow(ReiserFSProcessor& source, int64_t shift, uint32_t lo, uint32_t hi, uint32_t N)
{
    const uint32_t K = BitsPerBitmap();
    if (!source.treeChecked) {
        try {
            source.CheckTree();
        } catch (const Error&) {
            return; // the relocation itself reports what the walk finds
        }
    }
    auto w = std::make_shared<RelocationWindow>();
    w->start = lo;
    w->end = hi;
    w->shift = shift;
    w->usedBefore = source.usedIndex->CountSet(0, w->start);
    w->holes.Resize(w->end - w->start);
    w->movers.Resize(w->end - w->start);
    for (uint32_t b = w->start; b < w->end; ++b) {
        const bool used = source.usedBlocks.Test(b);
        const bool bitmapPlace = (b + shift) % K == 0;
        const bool pointers = used && !bitmapPlace && source.pointerNodes.Test(source.usedIndex->CountSet(0, b));
        if (used && (bitmapPlace || (pointers && shift != 0))) {
            w->movers.Set(b - w->start);
            ++w->moving;
        } else if (used) {
            ++w->staying;
            w->stayingData += !pointers;
            w->lastStaying = static_cast<uint32_t>(b + shift);
        } else if (!bitmapPlace) {
            w->holes.Set(b - w->start);
            ++w->freeInWindow;
        }
    }
    w->holeIndex.Build(w->holes);
    w->moverIndex.Build(w->movers);
    w->startSlot = BlockToSlot(static_cast<uint32_t>(lo + shift));
    w->endSlot = BlockToSlot(static_cast<uint32_t>(hi + shift));
    // Every moved block must find a place inside the destination.
    const uint32_t slots = movedBlocks - w->staying;
    window = w;
    if (slots != 0 && SlotToBlock(slots - 1) >= N)
        window.reset();
}

void ReiserFSProcessor::PlanFreePlaces(ReiserFSProcessor& source)
{
    if (!OldVolumeReads(source, 0, blockCount, true))
        return; // the two places do not meet: a plain compaction
    if (!source.treeChecked && source.drive) {
        try {
            source.CheckTree();
        } catch (const Error&) {
            // the relocation itself reports what the walk finds
        }
    }
    // The blocks the old volume reads: its superblock, its bitmaps, its journal header
    // and its used blocks, or with those not known its whole data area.
    const uint32_t oldN = source.blockCount, oldK = source.BitsPerBitmap();
    Bitmap reads;
    if (source.treeChecked) {
        reads = source.usedBlocks;
    } else {
        reads.Resize(oldN);
        reads.SetRange(std::min(source.metadataEnd, oldN), oldN, true);
    }
    for (const uint32_t b : {source.superblockBlock, source.superblockBlock + 1, source.JournalHeaderBlock()})
        if (b < oldN)
            reads.Set(b);
    for (uint32_t n = 1; n < source.BitmapCount(); ++n)
        reads.Set(n * oldK);
    // A block of the new data area is free in both layouts when none of the old blocks
    // its sectors touch is read (one on the same grid, two on another).
    const uint32_t K = BitsPerBitmap(), spb = sectorsPerBlock;
    const int64_t delta = static_cast<int64_t>(startSector) - static_cast<int64_t>(source.startSector);
    const int64_t oldEnd = static_cast<int64_t>(oldN) * spb;
    auto f = std::make_shared<FreePlaces>();
    f->places.Resize(blockCount);
    for (uint32_t d = metadataEnd; d < blockCount; ++d) {
        if (d % K == 0)
            continue;
        const int64_t from = delta + static_cast<int64_t>(d) * spb, to = from + spb;
        bool read = false;
        if (to > 0 && from < oldEnd) {
            const uint32_t a = static_cast<uint32_t>(std::max<int64_t>(from, 0) / spb);
            const uint32_t b = static_cast<uint32_t>((std::min(to, oldEnd) + spb - 1) / spb);
            for (uint32_t o = a; o < b && !read; ++o)
                read = reads.Test(o);
        }
        if (!read) {
            f->places.Set(d);
            ++f->count;
        }
    }
    if (f->count < movedBlocks)
        throw Error(kOverOwnBlocks);
    f->index.Build(f->places);
    freePlaces = f;
    source.freePlaces = f;
}

void ReiserFSProcessor::Resize(FSProcessor& from)
{
    if (from.GetType() != FS_REISERFS || blockCount == 0)
        throw Error(kNoLayout);
    auto& source = static_cast<ReiserFSProcessor&>(from);
    if (source.unsupported)
        throw Error(source.unsupported);
    // Committed transactions that were not flushed hold the newest state of some blocks;
    // only a replay at mount brings them home, so the volume must not be rewritten before.
    // The check that accepted the source may have taken its figures from an older record,
    // so unless this operation has read the log already, it is read here, before the
    // first write.
    RefuseBeforeWriting(source);
    if (inPlace)
        ResizeInPlace(source);
    else
        Relocate(source);
}

void ReiserFSProcessor::RefuseBeforeWriting(ReiserFSProcessor& source)
{
    if (!source.journalChecked)
        source.CheckJournal();
    if (inPlace) {
        // The record a plan was made from names the highest used block; the bitmaps on
        // the disk have the last word.
        RequireFreeTail(source);
        return;
    }
    if (!source.treeChecked)
        source.CheckTree();
    // The plan counted the blocks from the record it was made from; the walk has the
    // last word.
    if (source.pointerNodes.Count() != movedBlocks)
        throw Error(kUsedCount);
    // The plan judged the places of the moved blocks from the record; the blocks have the
    // last word (a window too full to hold them falls back to a compaction).
    if (freePlaces) {
        // Only places the old volume does not read were taken.
        if (freePlaces->count < movedBlocks)
            throw Error(kOverOwnBlocks);
        return;
    }
    if (MovedBlocksMeetOldVolume(source))
        throw Error(kOverOwnBlocks);
}

bool ReiserFSProcessor::MovedBlocksMeetOldVolume(const ReiserFSProcessor& source) const
{
    // The places before a window (or all of a compaction's) and those after it are runs;
    // a window's free blocks hold nothing the old volume reads.
    const uint32_t slots = movedBlocks - (window ? window->staying : 0);
    const uint32_t before = window ? std::min(slots, window->startSlot) : slots;
    const uint32_t after = window ? window->startSlot + window->freeInWindow : slots;
    auto reads = [&](uint32_t first, uint32_t end) {
        return first < end && OldVolumeReads(source, SlotToBlock(first), SlotToBlock(end - 1) + 1, false);
    };
    return reads(0, before) || reads(after, slots);
}

uint32_t ReiserFSProcessor::CompactSlotToBlock(uint32_t slot) const
{
    // Every K - 1 blocks after block 0 are followed by a bitmap position.
    const uint64_t block = static_cast<uint64_t>(slot) + metadataEnd;
    return static_cast<uint32_t>(block + (block - 1) / (BitsPerBitmap() - 1));
}

uint32_t ReiserFSProcessor::BlockToSlot(uint32_t block) const
{
    // The places from the metadata end up to the block, less the bitmap positions.
    return block - metadataEnd - (block - 1) / BitsPerBitmap();
}

uint32_t ReiserFSProcessor::SlotToBlock(uint32_t slot) const
{
    if (freePlaces) {
        const int64_t at = freePlaces->index.FindNthSet(0, slot);
        if (at < 0)
            throw Error(kUsedCount);
        return static_cast<uint32_t>(at);
    }
    if (window && slot >= window->startSlot) {
        if (slot - window->startSlot < window->freeInWindow)
            return FindFreeInWindow(slot - window->startSlot);
        slot += window->endSlot - window->startSlot - window->freeInWindow;
    }
    return CompactSlotToBlock(slot);
}

uint32_t ReiserFSProcessor::FindFreeInWindow(uint32_t n) const
{
    const int64_t at = window->holeIndex.FindNthSet(0, n);
    if (at < 0)
        throw Error(kUsedCount);
    return static_cast<uint32_t>(window->start + at + window->shift);
}

uint32_t ReiserFSProcessor::RemapBlock(uint32_t block) const
{
    if (block >= blockCount)
        throw Error(kRemapInvalid);
    if (!usedBlocks.Test(block))
        throw Error(kRemapFree);
    if (!window || block < window->start)
        return SlotToBlock(OrdinalOf(block));
    const RelocationWindow& w = *window;
    if (block < w.end) {
        if (!w.movers.Test(block - w.start))
            return static_cast<uint32_t>(block + w.shift);
        return SlotToBlock(w.usedBefore + w.moverIndex.CountSet(0, block - w.start));
    }
    return SlotToBlock(w.usedBefore + w.moving + usedIndex->CountSet(w.end, block));
}

bool ReiserFSProcessor::BlockIsCopied(uint32_t block) const
{
    if (block >= blockCount)
        throw Error(kCopiedInvalid);
    if (!usedBlocks.Test(block))
        throw Error(kCopiedFree);
    if (!window || block < window->start || block >= window->end)
        return true;
    return window->movers.Test(block - window->start);
}

void ReiserFSProcessor::Relocate(ReiserFSProcessor& source)
{
    const uint32_t B = BlockSize(), spb = sectorsPerBlock;

    // Read before any write can reach them: the boot area, which may hold a boot loader,
    // and the superblock, which the destination's is made from. The two disks may count
    // in sectors of different sizes: a buffer serves both when it is aligned for the
    // larger, and each side counts the same bytes in its own sectors.
    const uint32_t unit = std::max(sectorSize, source.sectorSize);
    SectorBuffer boot(SUPERBLOCK_OFFSET / unit, unit), sb(B / unit, unit);
    source.ReadSectors(0, SUPERBLOCK_OFFSET / source.sectorSize, boot.data());
    source.ReadBlock(source.superblockBlock, sb.data());

    // The used blocks that a window keeps in place are not written, but for the pointer
    // nodes among them, which are rewritten where they are.
    StartProgress(spb * (blockCount - freeBlocks - (window ? window->stayingData : 0)));
    rootBlock = source.RemapBlock(source.rootBlock);
    const uint32_t batch = std::max({64u, 4194304u / (B + 4), superblockBlock});

    // On the same drive a block may move onto one not yet read. Outside a window's free
    // blocks, blocks keep their order, so a place above a block's own can only hold a
    // later block that moves up too, and a place below it only an earlier block that
    // moves down: the blocks that move up are copied first, from the top down, and then
    // the others from the bottom up. How far a block moves changes along the volume in
    // both directions (a bitmap position the new places step over may lie where the old
    // ones had none), so each block's own direction decides, not its rank. A window's
    // free blocks hold no used block, and its staying blocks are no block's new place.
    // Where the two volumes do not meet, no write reaches a block still to be read, and
    // every block is copied from the bottom up, in the order the disk reads fastest.
    const bool overlapping = drive == source.drive &&
                             startSector < static_cast<uint64_t>(source.startSector) + source.fsSectors &&
                             source.startSector < static_cast<uint64_t>(startSector) + fsSectors;
    Bitmap copied(movedBlocks), upward(movedBlocks);
    int64_t block = -1;
    for (uint32_t o = 0; o < movedBlocks; ++o) {
        block = source.usedBlocks.FindNthSet(static_cast<uint32_t>(block + 1), 0);
        if (block < 0)
            throw Error(kUsedCount);
        const uint32_t b = static_cast<uint32_t>(block);
        if (!source.BlockIsCopied(b))
            continue;
        copied.Set(o);
        const uint64_t from = source.startSector + static_cast<uint64_t>(b) * spb;
        const uint64_t to = startSector + static_cast<uint64_t>(source.RemapBlock(b)) * spb;
        if (overlapping && to >= from)
            upward.Set(o);
    }
    MoveBlocks(source, copied, upward, batch);
    RewriteStayingNodes(source);

    WriteRelocatedMetadata(source, boot.data(), sb.data());
    for (int k = 0; k < 4; ++k) {
        const uint32_t t = source.id[k];
        const bool inside = t >= source.startSector && t - source.startSector < source.fsSectors;
        id[k] = inside ? startSector + (t - source.startSector) : t;
    }
    ReportCountDefect(kWrittenCount);
}

void ReiserFSProcessor::MoveBlocks(ReiserFSProcessor& source, const Bitmap& copied, const Bitmap& upward,
                                   uint32_t batch)
{
    const uint32_t B = BlockSize();
    const uint32_t n = copied.CountSet(0, movedBlocks);
    // Read by the source and written here: aligned for the larger of the two sectors.
    const uint32_t unit = std::max(sectorSize, source.sectorSize);
    SectorBuffer data(std::min(batch, std::max(n, 1u)) * (B / unit), unit);
    std::vector<uint32_t> ordinals(batch), from(batch), to(batch);
    // The blocks that move up from the highest down, then the others from the lowest up;
    // a batch holds blocks of one kind only.
    bool up = true;
    uint32_t next = movedBlocks;
    auto take = [&](uint32_t& ordinal) {
        while (up ? next > 0 : next < movedBlocks) {
            const uint32_t o = up ? --next : next++;
            if (copied.Test(o) && upward.Test(o) == up) {
                ordinal = o;
                return true;
            }
        }
        return false;
    };
    // To another disk, the blocks that hold no pointers are written as read: they are
    // copied inside the kernel, and only the pointer nodes are read. The copies run on
    // threads of their own behind the rest of the run, which that disk allows: its writes
    // may land in any order until the superblock, written after them, does.
    std::unique_ptr<KernelCopies> behind;
    if (CopiesFrom(source))
        behind = std::make_unique<KernelCopies>(source, *this);
    std::vector<uint32_t> nodes;
    // The batch after the one being copied is gathered first and the drive told to read
    // it, so that it reads while this one is written, as read-ahead serves a plain copy.
    // The hint only fills the drive's cache, which writes keep up to date: what is
    // copied is still read in the order that keeps a move safe.
    auto gather = [&](uint32_t* list, uint32_t* blocks) {
        uint32_t count = 0;
        for (;;) {
            while (count < batch && take(list[count]))
                ++count;
            if (count > 0 || !up)
                break;
            up = false;
            next = 0;
        }
        // Ascending within the batch, so that runs of blocks are read and written at once.
        if (up)
            std::reverse(list, list + count);
        for (uint32_t i = 0; i < count; ++i) {
            const int64_t block = source.usedIndex->FindNthSet(0, list[i]);
            if (block < 0)
                throw Error(kUsedCount);
            blocks[i] = static_cast<uint32_t>(block);
        }
        if (!behind) {
            source.ReadAhead(blocks, count);
            return count;
        }
        // The copies ask for their own blocks ahead: only the pointer nodes, which this
        // thread reads, are asked here.
        nodes.clear();
        for (uint32_t i = 0; i < count; ++i)
            if (source.pointerNodes.Test(list[i]))
                nodes.push_back(blocks[i]);
        source.ReadAhead(nodes.data(), static_cast<uint32_t>(nodes.size()));
        return count;
    };
    std::vector<CopyReadAhead::Run> copyRuns, writes;
    std::vector<uint32_t> nextOrdinals(batch), nextFrom(batch);
    uint32_t count = gather(ordinals.data(), from.data());
    for (uint32_t done = 0; done < n;) {
        if (count == 0)
            throw Error(kUsedCount);
        const uint32_t nextCount = done + count < n ? gather(nextOrdinals.data(), nextFrom.data()) : 0;
        if (!behind) {
            source.ReadBlocksForCopy(from.data(), ordinals.data(), count, data.data());
            std::copy(from.begin(), from.begin() + count, to.begin());
            WriteBlocks(to.data(), count, data.data());
        } else {
            const auto pointers = [&](uint32_t i) { return source.pointerNodes.Test(ordinals[i]); };
            copyRuns.clear();
            writes.clear();
            CopyReadAhead::AddBlockRuns(copyRuns, from.data(), count, source.sectorsPerBlock, source.sectorSize,
                                        [&](uint32_t i) { return !pointers(i); });
            for (uint32_t i = 0; i < count;) {
                uint32_t j = i + 1;
                while (j < count && pointers(j) == pointers(i))
                    ++j;
                if (pointers(i)) {
                    source.ReadBlocksForCopy(from.data() + i, ordinals.data() + i, j - i,
                                             data.data() + static_cast<size_t>(i) * B);
                } else {
                    for (uint32_t k = i; k < j; ++k)
                        from[k] = source.RemapBlock(from[k]);
                }
                i = j;
            }
            std::copy(from.begin(), from.begin() + count, to.begin());
            CopyReadAhead::AddBlockRuns(writes, to.data(), count, sectorsPerBlock, sectorSize,
                                        [](uint32_t) { return true; });
            WriteWithCopies(source, *this, writes, copyRuns, data.data(), behind.get());
            behind->Count();
            ReportProgress();
        }
        done += count;
        ordinals.swap(nextOrdinals);
        from.swap(nextFrom);
        count = nextCount;
    }
    if (behind)
        behind->Finish();
}

void ReiserFSProcessor::ReadBlocksForCopy(uint32_t* blocks, const uint32_t* ordinals, uint32_t count, uint8_t* buffer)
{
    const uint32_t B = BlockSize();
    ReadBlocks(blocks, count, buffer);
    for (uint32_t i = 0; i < count; ++i) {
        if (pointerNodes.Test(ordinals[i])) {
            try {
                CheckNode(buffer + static_cast<size_t>(i) * B, true);
            } catch (const Error& e) {
                // The check accepted this node: a fault here is ours, not the volume's.
                if (e.code() == ErrNodeCorrupted)
                    throw Error(kNodeBecameCorrupted);
                throw;
            }
        }
        blocks[i] = RemapBlock(blocks[i]);
    }
}

void ReiserFSProcessor::RewriteStayingNodes(ReiserFSProcessor& source)
{
    if (!window)
        return;
    const RelocationWindow& w = *window;
    SectorBuffer node(sectorsPerBlock, sectorSize);
    for (uint32_t b = w.start; b < w.end; ++b) {
        if (!source.usedBlocks.Test(b) || source.BlockIsCopied(b))
            continue;
        uint32_t ordinal = source.usedIndex->CountSet(0, b);
        if (!source.pointerNodes.Test(ordinal))
            continue;
        uint32_t at = b;
        source.ReadBlocksForCopy(&at, &ordinal, 1, node.data());
        WriteBlocks(&at, 1, node.data());
    }
}

bool ReiserFSProcessor::OldVolumeReads(const ReiserFSProcessor& source, uint32_t first, uint32_t end,
                                       bool anyData) const
{
    if (!PlaceDrive() || PlaceDrive() != source.PlaceDrive() || first >= end)
        return false;
    const uint64_t from = startSector + static_cast<uint64_t>(first) * sectorsPerBlock;
    const uint64_t to = startSector + static_cast<uint64_t>(end) * sectorsPerBlock;
    const uint64_t sourceEnd = source.startSector + static_cast<uint64_t>(source.blockCount) * source.sectorsPerBlock;
    if (to <= source.startSector || from >= sourceEnd)
        return false;
    // The source blocks those sectors touch.
    const uint32_t spb = source.sectorsPerBlock, K = source.BitsPerBitmap();
    const uint32_t a = static_cast<uint32_t>((std::max<uint64_t>(from, source.startSector) - source.startSector) / spb);
    const uint32_t b = static_cast<uint32_t>((std::min(to, sourceEnd) - source.startSector + spb - 1) / spb);
    auto inside = [&](uint32_t block) { return block >= a && block < b; };
    if (inside(source.superblockBlock) || inside(source.superblockBlock + 1) || inside(source.JournalHeaderBlock()))
        return true;
    if (std::max(K, (a + K - 1) / K * K) < b)
        return true; // a bitmap block past the first
    if (anyData)
        return b > source.metadataEnd;
    return source.usedIndex && source.usedIndex->CountSet(a, b) != 0;
}

void ReiserFSProcessor::WriteRelocatedMetadata(const ReiserFSProcessor& source, const uint8_t* boot, uint8_t* sb)
{
    const uint32_t B = BlockSize(), K = BitsPerBitmap(), N = blockCount, spb = sectorsPerBlock;
    put32(sb + SB_BLOCK_COUNT, N);
    put32(sb + SB_FREE_BLOCKS, freeBlocks);
    put32(sb + SB_ROOT, rootBlock);
    put16(sb + SB_BITMAP_COUNT, static_cast<uint16_t>(BitmapCount()));
    if (!oldFormat) {
        std::memcpy(sb + SB_UUID, volumeId, sizeof volumeId);
        std::memcpy(sb + SB_LABEL, label, LABEL_SIZE);
    }

    // Each bitmap block marks the blocks in use of its range; the bits past the end
    // stay set, and a later bitmap's first bit marks its own block. Bitmap block n holds
    // bits n * K .. n * K + K - 1 of the map of blocks in use, bit for bit, so that each
    // is made from it as it is written, in one buffer, rather than all of them at once
    // (32 MiB on a 1 TiB volume).
    const Bitmap inUse = BlocksInUse(source);
    const uint32_t count = BitmapCount();
    SectorBuffer map(spb, sectorSize);
    auto bitmap_block = [&](uint32_t n) -> const uint8_t* {
        const uint32_t base = n * K, end = std::min(base + K, N);
        std::memset(map.data(), 0xFF, B);
        std::memcpy(map.data(), inUse.Bytes() + base / 8, (end - base) / 8);
        for (uint32_t d = base + (end - base) / 8 * 8; d < end; ++d)
            if (!inUse.Test(d))
                map[(d - base) / 8] &= static_cast<uint8_t>(~(1u << ((d - base) % 8)));
        if (n != 0)
            map[0] |= 1u;
        return map.data();
    };
    // The journal, emptied: its transactions belong to the source's blocks. The header
    // repeats the superblock's journal parameters, as the tools expect.
    SectorBuffer header(spb, sectorSize);
    std::memset(header.data(), 0, B);
    std::memcpy(header.data() + JH_JOURNAL_PARAMS, sb + SB_JOURNAL_PARAMS, JP_BYTES);
    // Written in pieces as large as the batches of the copy, whose buffer is gone by now:
    // a few large writes, as a plain copy makes them.
    const uint32_t piece = std::min(std::max(1u, 4194304u / B), journalSize);
    SectorBuffer zeros(piece * spb, sectorSize);
    std::memset(zeros.data(), 0, zeros.size());

    // The superblock goes last of what the old volume does not read: until it lands the
    // old volume stands, and once it has landed, the new one. What lands on blocks the
    // old volume reads (on one drive: its superblock, bitmaps, journal header and used
    // blocks, which all were copied by now) follows it: the boot area, which the volume
    // does not read, the bitmaps, which its checker mends, and the emptied journal, whose
    // old contents hold no transaction that a mount would replay.
    for (const bool over : {false, true}) {
        if (over) {
            const uint32_t at = superblockBlock;
            WriteBlocks(&at, 1, sb);
        }
        // Runs of blocks first..end - 1 from `data` (advanced by `step` bytes a block),
        // of those on which the old volume reads or not, as `over` asks.
        auto write_runs = [&](uint32_t first, uint32_t end, const uint8_t* data, size_t step, uint32_t most) {
            for (uint32_t b = first; b < end;) {
                if (OldVolumeReads(source, b, b + 1, false) != over) {
                    ++b;
                    continue;
                }
                uint32_t e = b + 1;
                while (e < end && e - b < most && OldVolumeReads(source, e, e + 1, false) == over)
                    ++e;
                WriteSectors(b * spb, (e - b) * spb, data + step * (b - first));
                b = e;
            }
        };
        write_runs(0, superblockBlock, boot, B, superblockBlock);
        for (uint32_t n = 0; n < count; ++n) {
            const uint32_t position = BitmapBlock(n);
            write_runs(position, position + 1, bitmap_block(n), 0, 1);
        }
        for (uint32_t first = JournalFirst(); first < JournalHeaderBlock(); first += piece)
            write_runs(first, std::min(first + piece, JournalHeaderBlock()), zeros.data(), B, piece);
        write_runs(JournalHeaderBlock(), JournalHeaderBlock() + 1, header.data(), 0, 1);
        ReportProgress();
    }
}

Bitmap ReiserFSProcessor::BlocksInUse(const ReiserFSProcessor& source) const
{
    // The moved blocks take their slots' places: in a compaction the places from the
    // metadata end on; around a window those before it, then the window's first free
    // blocks, then those after it; or the free places of a compaction that meets the old
    // volume. A window's blocks that move leave their old places free.
    const uint32_t N = blockCount;
    // The later bitmaps' own places are left to the writer of the bitmap blocks: one
    // bit in every K would bring every page of this map into memory.
    Bitmap use(N);
    use.SetRange(0, std::min(metadataEnd, N), true);
    const uint32_t slots = movedBlocks - (window ? window->staying : 0);
    // Slots first..end - 1 that take consecutive places (stepping over bitmap positions).
    auto compact = [&](uint32_t first, uint32_t end) {
        if (first < end)
            use.SetRange(CompactSlotToBlock(first), CompactSlotToBlock(end - 1) + 1, true);
    };
    if (freePlaces) {
        SetBitWalk walk(freePlaces->places);
        for (uint32_t s = 0; s < slots; ++s) {
            const int64_t d = walk.Next();
            if (d < 0)
                throw Error(kUsedCount);
            use.Set(static_cast<uint32_t>(d));
        }
    } else if (!window) {
        compact(0, slots);
    } else {
        const RelocationWindow& w = *window;
        compact(0, std::min(slots, w.startSlot));
        const uint32_t holesEnd = w.startSlot + w.freeInWindow;
        if (slots > w.startSlot) {
            SetBitWalk walk(w.holes);
            for (uint32_t s = w.startSlot; s < std::min(slots, holesEnd); ++s) {
                const int64_t at = walk.Next();
                if (at < 0)
                    throw Error(kUsedCount);
                use.Set(static_cast<uint32_t>(w.start + at + w.shift));
            }
        }
        const uint32_t past = w.endSlot - w.startSlot - w.freeInWindow;
        if (slots > holesEnd)
            compact(holesEnd + past, slots + past);
        for (uint32_t b = w.start; b < w.end; ++b)
            if (source.usedBlocks.Test(b) && !w.movers.Test(b - w.start))
                use.Set(static_cast<uint32_t>(b + w.shift));
    }
    return use;
}

void ReiserFSProcessor::RequireFreeTail(ReiserFSProcessor& source)
{
    const uint32_t K = BitsPerBitmap(), N = blockCount, oldN = source.blockCount;
    if (N >= oldN)
        return;
    SectorBuffer map(sectorsPerBlock, sectorSize);
    for (uint32_t n = (N - 1) / K; n < source.BitmapCount(); ++n) {
        source.ReadBlock(source.BitmapBlock(n), map.data());
        const uint32_t base = n * K;
        const uint32_t from = std::max(N, base + 1) - base;
        const uint32_t to = std::min(oldN - base, K);
        for (uint32_t i = from; i < to; ++i)
            if ((map[i / 8] >> (i % 8)) & 1)
                throw Error(ErrResizeImpossible);
    }
}

void ReiserFSProcessor::ResizeInPlace(ReiserFSProcessor& source)
{
    const uint32_t K = BitsPerBitmap(), N = blockCount, oldN = source.blockCount;
    const uint32_t last = BitmapCount() - 1;
    const uint32_t common = std::min(source.BitmapCount(), BitmapCount()) - 1;
    StartProgress(sectorsPerBlock * (last - common + 2));

    SectorBuffer map(sectorsPerBlock, sectorSize);
    for (uint32_t n = common; n <= last; ++n) {
        const uint32_t base = n * K;
        if (n == common) {
            source.ReadBlock(source.BitmapBlock(n), map.data());
            // Past the old end the bits were set as padding.
            if (oldN - base < K)
                set_bits(map.data(), oldN - base, K, false);
        } else {
            std::memset(map.data(), 0, map.size());
        }
        map[0] |= 1; // the bitmap block itself (block 0 for the first)
        if (n == last)
            set_bits(map.data(), N - base, K, true);
        const uint32_t at = BitmapBlock(n);
        WriteBlocks(&at, 1, map.data());
        ReportProgress();
    }

    // The superblock last: until it is written the old size stays valid.
    SectorBuffer sb(sectorsPerBlock, sectorSize);
    source.ReadBlock(superblockBlock, sb.data());
    put32(sb.data() + SB_BLOCK_COUNT, N);
    put32(sb.data() + SB_FREE_BLOCKS, freeBlocks);
    put32(sb.data() + SB_ROOT, rootBlock);
    put16(sb.data() + SB_BITMAP_COUNT, static_cast<uint16_t>(BitmapCount()));
    if (!oldFormat) {
        std::memcpy(sb.data() + SB_UUID, volumeId, sizeof volumeId);
        std::memcpy(sb.data() + SB_LABEL, label, LABEL_SIZE);
    }
    const uint32_t at = superblockBlock;
    WriteBlocks(&at, 1, sb.data());
    ReportProgress();
    std::copy(std::begin(source.id), std::end(source.id), id);
    treeChecked = source.treeChecked;
    ReportCountDefect(kWrittenCount);
}

void ReiserFSProcessor::BuildSuperblock(uint8_t* sb, uint32_t journalMagic) const
{
    const uint32_t B = BlockSize();
    std::memset(sb, 0, B);
    put32(sb + SB_BLOCK_COUNT, blockCount);
    put32(sb + SB_FREE_BLOCKS, freeBlocks);
    put32(sb + SB_ROOT, rootBlock);
    uint8_t* jp = sb + SB_JOURNAL_PARAMS;
    put32(jp + JP_FIRST, JournalFirst());
    put32(jp + JP_DEVICE, 0);
    put32(jp + JP_SIZE, journalSize);
    put32(jp + JP_TRANS_MAX, journalTransMax);
    put32(jp + JP_MAGIC, journalMagic);
    put32(jp + JP_MAX_BATCH, MAX_BATCH);
    put32(jp + JP_COMMIT_AGE, COMMIT_AGE);
    put16(sb + SB_BLOCK_SIZE, static_cast<uint16_t>(B));
    put16(sb + SB_OID_MAX, static_cast<uint16_t>((B - SUPERBLOCK_SIZE) / 8 * 2));
    put16(sb + SB_OID_CURRENT, 2);
    put16(sb + SB_STATE, STATE_VALID);
    std::memcpy(sb + SB_MAGIC, "ReIsEr2Fs", 9);
    put32(sb + SB_HASH, HASH_R5);
    put16(sb + SB_TREE_HEIGHT, 2);
    put16(sb + SB_BITMAP_COUNT, static_cast<uint16_t>(BitmapCount()));
    put16(sb + SB_VERSION, 2);
    put32(sb + SB_FLAGS, FLAG_ATTRIBUTES_CLEAN);
    std::memcpy(sb + SB_UUID, volumeId, sizeof volumeId);
    std::memcpy(sb + SB_LABEL, label, LABEL_SIZE);
    put16(sb + SB_MOUNT_COUNT, 1);
    put16(sb + SB_MAX_MOUNTS, MAX_MOUNTS);
    put32(sb + SB_LAST_CHECK, CurrentTime());
    put32(sb + SB_CHECK_INTERVAL, CHECK_INTERVAL);
    // The object-id map: ids 1 and 2 (the root's parent and the root) are taken.
    put32(sb + SB_OID_MAP, 1);
    put32(sb + SB_OID_MAP + 4, 3);
}

void ReiserFSProcessor::Format()
{
    if (blockCount == 0 || metadataEnd == 0 || inPlace)
        throw Error(kNoLayout);
    // A format stopped half-way leaves neither the old volume nor a new one.
    TestCancel();
    MakeUncancellable();
    const uint32_t B = BlockSize(), K = BitsPerBitmap(), N = blockCount, E = metadataEnd;
    const uint32_t spb = sectorsPerBlock;
    StartProgress(spb * (N - freeBlocks));

    uint32_t journalMagic;
    random_bytes(&journalMagic, sizeof journalMagic);
    SectorBuffer sb(spb, sectorSize);
    BuildSuperblock(sb.data(), journalMagic);

    // Blocks 0 .. E - 1 in 64 KB pieces: the boot area, the superblock, the first bitmap,
    // the empty journal and its header.
    const uint32_t piece = std::max(1u, 65536u / B);
    SectorBuffer chunk(piece * spb, sectorSize);
    for (uint32_t first = 0; first < E; first += piece) {
        const uint32_t n = std::min(piece, E - first);
        std::memset(chunk.data(), 0, chunk.size());
        auto in_piece = [&](uint32_t block) { return block >= first && block < first + n; };
        auto place = [&](uint32_t block) { return chunk.data() + static_cast<size_t>(block - first) * B; };
        if (in_piece(superblockBlock))
            std::memcpy(place(superblockBlock), sb.data(), B);
        if (in_piece(superblockBlock + 1)) {
            uint8_t* map = place(superblockBlock + 1);
            std::memset(map, 0xFF, B);
            set_bits(map, E + 1, std::min(N, K), false);
        }
        if (in_piece(JournalHeaderBlock()))
            std::memcpy(place(JournalHeaderBlock()) + JH_JOURNAL_PARAMS, sb.data() + SB_JOURNAL_PARAMS, JP_BYTES);
        WriteSectors(first * spb, n * spb, chunk.data());
        ReportProgress();
    }

    // The root leaf: the stat data of the root directory and its entries "." and "..".
    SectorBuffer leaf(spb, sectorSize);
    uint8_t* l = leaf.data();
    std::memset(l, 0, B);
    const uint32_t dirAt = B - STAT_V2_SIZE - EMPTY_DIR_SIZE, statAt = B - STAT_V2_SIZE;
    put16(l + 0, 1);                                     // level: leaf
    put16(l + 2, 2);                                     // item count
    put16(l + 4, static_cast<uint16_t>(dirAt - 24 - 2 * 24)); // free space
    uint8_t* ih = l + 24;                                // the stat data: key (1, 2, 0, SD)
    put32(ih + 0, ROOT_DIR_ID);
    put32(ih + 4, ROOT_OBJECT_ID);
    put16(ih + 0x12, STAT_V2_SIZE);                      // item length
    put16(ih + 0x14, static_cast<uint16_t>(statAt));     // item location
    put16(ih + 0x16, 1);                                 // new-format key
    ih += 24;                                            // the directory: key (1, 2, 1, 500)
    put32(ih + 0, ROOT_DIR_ID);
    put32(ih + 4, ROOT_OBJECT_ID);
    put32(ih + 8, 1);                                    // offset of "."
    put32(ih + 12, DIRENTRY_UNIQUENESS);
    put16(ih + 0x10, 2);                                 // entry count
    put16(ih + 0x12, EMPTY_DIR_SIZE);
    put16(ih + 0x14, static_cast<uint16_t>(dirAt));
    put16(ih + 0x16, 0);                                 // old-format key
    uint8_t* dir = l + dirAt;
    auto entry = [&](int i, uint32_t offset, uint32_t dirId, uint32_t object, uint16_t nameAt) {
        uint8_t* e = dir + DIR_ENTRY_HEAD * i;
        put32(e + 0, offset);
        put32(e + 4, dirId);
        put32(e + 8, object);
        put16(e + 12, nameAt);
        put16(e + 14, ENTRY_VISIBLE);
    };
    entry(0, 1, ROOT_DIR_ID, ROOT_OBJECT_ID, 40);        // "." names the root itself
    entry(1, 2, 0, ROOT_DIR_ID, 32);                     // ".." names the root's parent
    std::memcpy(dir + 32, "..", 2);
    std::memcpy(dir + 40, ".", 1);
    uint8_t* sd = l + statAt;
    const uint32_t now = CurrentTime();
    put16(sd + 0, 040755);                               // mode
    put32(sd + 4, 3);                                    // links
    put32(sd + 8, EMPTY_DIR_SIZE);                       // size (64-bit)
    put32(sd + 24, now);                                 // access time
    put32(sd + 28, now);                                 // modification time
    put32(sd + 32, now);                                 // change time
    put32(sd + 36, 1);                                   // 512-byte blocks
    WriteBlocks(&rootBlock, 1, l);

    // The other bitmap blocks: each marks itself, the last also the blocks past the end.
    SectorBuffer map(spb, sectorSize);
    for (uint32_t n = 1; n < BitmapCount(); ++n) {
        std::memset(map.data(), 0, map.size());
        map[0] = 1;
        if (n == BitmapCount() - 1)
            set_bits(map.data(), N - n * K, K, true);
        const uint32_t at = n * K;
        WriteBlocks(&at, 1, map.data());
    }
    ReportProgress();
    if (writtenSectors != plannedSectors)
        throw Error(kWrittenCount);
}

} // namespace resizer
