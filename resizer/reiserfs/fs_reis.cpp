#include "resizer/reiserfs/fs_reis.h"

#include <algorithm>
#include <cstring>

#include "resizer/generic/drive.h"
#include "resizer/generic/processors.h"
#include "resizer/library/endian.h"
#include "resizer/reiserfs/reiserfs_failures.h"

namespace resizer {

using namespace reiserfs_failures;

namespace {

// A tree node that breaks the rules of its format.
class CorruptNodeError : public Error {
public:
    explicit CorruptNodeError(ErrorRecord* what) : Error(what) {}
};

// Tree nodes.
constexpr uint32_t BLOCK_HEAD_SIZE = 24;
constexpr uint32_t ITEM_HEAD_SIZE = 24;
constexpr uint32_t KEY_SIZE = 16;
constexpr uint32_t CHILD_SIZE = 8;
constexpr size_t IH_LENGTH = 0x12;
constexpr size_t IH_LOCATION = 0x14;
constexpr size_t IH_FORMAT = 0x16;
constexpr uint32_t V1_INDIRECT = 0xFFFFFFFEu;
constexpr uint32_t V1_STAT_DATA = 0;
constexpr uint32_t V2_STAT_DATA = 0;
constexpr uint32_t V2_INDIRECT = 1;
constexpr uint32_t V1_STAT_SIZE = 32;
constexpr uint32_t V2_STAT_SIZE = 44;

// Journal: header fields, and the description and commit blocks of a transaction.
constexpr size_t JH_LAST_FLUSHED = 0x00;
constexpr size_t JH_FIRST_UNFLUSHED = 0x04;
constexpr size_t JD_TRANS_ID = 0x00;
constexpr size_t JD_LENGTH = 0x04;
// The description magic ends 4 bytes before the block's end.
constexpr uint32_t JD_MAGIC_FROM_END = 12;
constexpr uint32_t DEFAULT_TRANS_MAX = 1024;

// Batches of about 4 MB.
uint32_t batch_blocks(uint32_t blockSize, uint32_t least) { return std::max(least, 4194304u / (blockSize + 4)); }

bool bit(const uint8_t* map, uint32_t i) { return (map[i / 8] >> (i % 8)) & 1; }

} // namespace

ReiserFSProcessor::ReiserFSProcessor() = default;
ReiserFSProcessor::~ReiserFSProcessor() = default;

void ReiserFSProcessor::ReadBlock(uint32_t block, uint8_t* buffer)
{
    ReadBlocks(&block, 1, buffer);
}

void ReiserFSProcessor::ReadAhead(const uint32_t* blocks, uint32_t n)
{
    // A run with gaps of a few free blocks is asked for whole: reading them costs less
    // than a request of its own for each piece.
    constexpr uint32_t gap = 16;
    for (uint32_t i = 0; i < n;) {
        uint32_t j = i + 1;
        while (j < n && blocks[j] > blocks[j - 1] && blocks[j] - blocks[j - 1] <= gap)
            ++j;
        const uint64_t first = static_cast<uint64_t>(blocks[i]) * sectorsPerBlock;
        const uint64_t count = (static_cast<uint64_t>(blocks[j - 1]) + 1) * sectorsPerBlock - first;
        if (first + count <= fsSectors)
            DriveReadAhead(drive, static_cast<uint32_t>(startSector + first), static_cast<uint32_t>(count));
        i = j;
    }
}

bool ReiserFSProcessor::Signature(SignatureView& place)
{
    return place.Holds(SUPERBLOCK_OFFSET + SB_MAGIC, "ReIsEr", 6) ||
           place.Holds(OLD_SUPERBLOCK_OFFSET + SB_MAGIC, "ReIsErFs", 8) ||
           place.Holds(OLD_SUPERBLOCK_OFFSET + 0x14, "ReIsErFs", 8);
}

// The first bytes of each magic the test looks for.
constexpr SignatureMark reiserMarks[] = {
    {ReiserFSProcessor::SUPERBLOCK_OFFSET + ReiserFSProcessor::SB_MAGIC, 4, {'R', 'e', 'I', 's'}},
    {ReiserFSProcessor::OLD_SUPERBLOCK_OFFSET + ReiserFSProcessor::SB_MAGIC, 4, {'R', 'e', 'I', 's'}},
    {ReiserFSProcessor::OLD_SUPERBLOCK_OFFSET + 0x14, 4, {'R', 'e', 'I', 's'}},
};

FSProcessor::Recognition ReiserFSProcessor::OldLayoutProbe()
{
    // The early layout kept the superblock at 8 KB: recognised, not supported.
    const uint32_t sbSectors = SUPERBLOCK_SIZE / sectorSize + 1;
    if (OLD_SUPERBLOCK_OFFSET % sectorSize != 0 || sectorCount < OLD_SUPERBLOCK_OFFSET / sectorSize + sbSectors)
        return NotThisKind;
    SectorBuffer buffer(sbSectors, sectorSize);
    ReadSectors(OLD_SUPERBLOCK_OFFSET / sectorSize, sbSectors, buffer.data());
    if (std::memcmp(buffer.data() + SB_MAGIC, "ReIsErFs", 8) == 0 || std::memcmp(buffer.data() + 0x14, "ReIsErFs", 8) == 0)
        throw ErrorInSuperblock(ErrUnsupportedFSVersion);
    return NotThisKind;
}

FSProcessor::Recognition ReiserFSProcessor::Recognise()
{
    const uint32_t s = sectorSize;
    const uint32_t sbSectors = (SUPERBLOCK_SIZE - 1) / s + 1;
    if (SUPERBLOCK_OFFSET % s != 0 || sectorCount < SUPERBLOCK_OFFSET / s + (SUPERBLOCK_SIZE - 1) / s + 1)
        return OldLayoutProbe();
    SectorBuffer buffer(sbSectors, s);
    ReadSectors(SUPERBLOCK_OFFSET / s, sbSectors, buffer.data());
    const uint8_t* sb = buffer.data();
    const uint16_t version = le16(sb + SB_VERSION);
    unsupported = nullptr;
    bool ownJournal = false;
    if (std::memcmp(sb + SB_MAGIC, "ReIsErFs", 8) == 0) {
        if (version != 0)
            return NotThisKind;
        oldFormat = 1;
    } else if (std::memcmp(sb + SB_MAGIC, "ReIsEr3Fs", 9) == 0) {
        // A journal of its own size, place or device. The volume is recognised with its
        // figures (a search must report it, and restoring it only writes a table entry),
        // but nothing that reads the journal or rewrites the volume may run on it.
        if (version != 0 && version != 2)
            throw ErrorInSuperblock(ErrUnsupportedFSVersion);
        oldFormat = 0;
        ownJournal = true;
        unsupported = ErrorRecordOf(ErrUnsupportedFSVersion);
    } else if (std::memcmp(sb + SB_MAGIC, "ReIsEr2Fs", 9) == 0) {
        if (version != 0 && version != 2)
            throw ErrorInSuperblock(ErrUnsupportedFSVersion);
        oldFormat = 0;
    } else {
        return OldLayoutProbe();
    }

    const uint32_t B = le16(sb + SB_BLOCK_SIZE);
    if (B < 4096 || B % s != 0 || SUPERBLOCK_OFFSET % B != 0)
        return NotThisKind;
    const uint32_t S = SUPERBLOCK_OFFSET / B;
    const uint32_t K = 8 * B;
    const uint32_t jFirst = le32(sb + SB_JOURNAL_FIRST), jSize = le32(sb + SB_JOURNAL_SIZE);
    // Bytes 0x10-0x13: the device of the journal (0: this one).
    const bool journalHere = !ownJournal || le32(sb + SB_JOURNAL_FIRST + 4) == 0;
    if (!ownJournal && jFirst != S + 2)
        return NotThisKind;
    const uint32_t oidMax = le16(sb + SB_OID_MAX);
    if (oidMax > (B - (oldFormat ? 76u : SUPERBLOCK_SIZE)) / 4 || le16(sb + SB_OID_CURRENT) > oidMax)
        return NotThisKind;
    const uint32_t N = le32(sb + SB_BLOCK_COUNT);
    const uint32_t bitmaps = le16(sb + SB_BITMAP_COUNT);
    if (N == 0 || bitmaps != (N - 1) / K + 1)
        return NotThisKind;
    if (journalHere && (jFirst < S + 2 || jFirst >= N || jSize >= N - jFirst))
        return NotThisKind;
    // The metadata end: after the journal when it follows the first bitmap block, else
    // after the first bitmap block (a journal elsewhere is only recognised).
    const uint32_t E = (journalHere && jFirst == S + 2) ? jFirst + jSize + 1 : S + 2;
    if (E > K && !ownJournal)
        return NotThisKind;
    const uint32_t root = le32(sb + SB_ROOT);
    if (root < E || root >= N || root % K == 0)
        return NotThisKind;
    const uint32_t free = le32(sb + SB_FREE_BLOCKS);
    if (free >= N - bitmaps)
        return NotThisKind;

    const uint32_t spb = B / s;
    if (static_cast<uint64_t>(N) * spb > sectorCount)
        throw ErrorInSuperblock(ErrInvalidPartitionSize);
    sectorsPerBlock = spb;
    blockCount = N;
    freeBlocks = free;
    fsSectors = N * spb;
    superblockBlock = S;
    metadataEnd = E;
    rootBlock = root;
    journalSize = jSize;
    journalTransMax = le32(sb + SB_JOURNAL_TRANS_MAX);
    std::memset(label, 0, sizeof label);
    if (oldFormat) {
        std::memset(volumeId, 0, sizeof volumeId);
    } else {
        std::memcpy(volumeId, sb + SB_UUID, sizeof volumeId);
        std::memcpy(label, sb + SB_LABEL, LABEL_SIZE);
    }
    return Recognised;
}

void ReiserFSProcessor::Check(bool quick, bool, const PartitionInfo* prior)
{
    if (quick)
        return;
    if (unsupported)
        throw Error(unsupported);
    if (prior) {
        freeBlocks = prior->freeBlocks;
        fileCount = prior->fileCount;
        directoryCount = prior->directoryCount;
        fileBytes = prior->fileBytes;
        for (int i = 0; i < 6; ++i)
            typeCounts[i] = prior->fsBlock2[InfoExtraLinks + i];
        safeShrinkBlocks = sectorsPerBlock ? prior->fsBlock2[InfoSafeShrinkSectors] / sectorsPerBlock : 0;
        return;
    }
    CheckJournal();
    CheckTree();
}

bool ReiserFSProcessor::ValidTransaction(const uint8_t* description, uint32_t offset, uint32_t oldestId)
{
    const uint32_t B = BlockSize();
    if (std::memcmp(description + B - JD_MAGIC_FROM_END, "ReIsErLB", 8) != 0)
        return false;
    const uint32_t id = le32(description + JD_TRANS_ID);
    const uint32_t length = le32(description + JD_LENGTH);
    const uint32_t most = journalTransMax ? journalTransMax : DEFAULT_TRANS_MAX;
    if (id < oldestId || length == 0 || length > most || static_cast<uint64_t>(length) + 2 > journalSize)
        return false;
    // The commit block follows the transaction's blocks, wrapping round the log.
    SectorBuffer commit(sectorsPerBlock, sectorSize);
    ReadBlock(JournalFirst() + static_cast<uint32_t>((static_cast<uint64_t>(offset) + length + 1) % journalSize),
              commit.data());
    return le32(commit.data() + JD_TRANS_ID) == id && le32(commit.data() + JD_LENGTH) == length;
}

void ReiserFSProcessor::CheckJournal()
{
    // Judged as a mount replays the log. Transactions are written one after the other;
    // the header names the last one flushed home and the log position where the oldest
    // one not flushed begins, and is rewritten at every flush. So the log holds work to
    // replay exactly when a committed transaction newer than the last flushed begins at
    // that position: an older one there is a flushed leftover of a log that has wrapped,
    // and nothing valid there means nothing was committed since. A header never written
    // since the volume was made (last flushed 0) names the log's start, where its first
    // transaction goes: a log that was never flushed has not wrapped. Only the header
    // and the description and commit blocks at that position are read.
    SectorBuffer block(sectorsPerBlock, sectorSize);
    ReadBlock(JournalHeaderBlock(), block.data());
    const uint32_t lastFlushed = le32(block.data() + JH_LAST_FLUSHED);
    const uint32_t next = le32(block.data() + JH_FIRST_UNFLUSHED);
    // A position outside the log leaves no way to tell what a mount would replay.
    if (next >= journalSize)
        throw Error(kJournalHeaderCorrupt);
    // The transaction ids have run out: a mount numbers the next one afresh.
    if (lastFlushed != 0xFFFFFFFFu) {
        ReadBlock(JournalFirst() + next, block.data());
        if (ValidTransaction(block.data(), next, lastFlushed + 1))
            throw Error(ErrUnfinishedTransactions);
    }
    journalChecked = 1;
}

uint32_t ReiserFSProcessor::OrdinalOf(uint32_t block) const
{
    // Only used blocks are asked for, so the block before a consecutive one counts.
    if (lastOrdinalBlock < blockCount && block == lastOrdinalBlock + 1)
        lastOrdinal += 1;
    else
        lastOrdinal = usedIndex->CountSet(0, block);
    lastOrdinalBlock = block;
    return lastOrdinal;
}

uint32_t ReiserFSProcessor::Reference(uint32_t block)
{
    if (block < metadataEnd || block >= blockCount)
        throw CorruptNodeError(kPointerOutside);
    if (!usedBlocks.Test(block))
        throw Error(kReferencedMarkedFree);
    const uint32_t ordinal = OrdinalOf(block);
    if (pointerNodes.Test(ordinal) || visited.Test(ordinal))
        throw CorruptNodeError(kReferencedTwice);
    return ordinal;
}

bool ReiserFSProcessor::CheckNode(uint8_t* node, bool remap)
{
    const uint32_t B = BlockSize();
    const uint32_t level = le16(node);
    const uint32_t count = le16(node + 2);
    if (level >= 2 && level <= 5) {
        if (count > (B - 32) / (KEY_SIZE + CHILD_SIZE))
            throw CorruptNodeError(kTooManyItems);
        uint8_t* children = node + BLOCK_HEAD_SIZE + KEY_SIZE * count;
        for (uint32_t j = 0; j <= count; ++j) {
            if (remap) {
                put32(children + CHILD_SIZE * j, RemapBlock(le32(children + CHILD_SIZE * j)));
                continue;
            }
            const uint32_t ordinal = Reference(le32(children + CHILD_SIZE * j));
            pointerNodes.Set(ordinal);
            ++pending;
            scanFrom = std::min(scanFrom, ordinal / 32);
        }
        return true;
    }
    if (level != 1)
        throw CorruptNodeError(kUnknownLevel);

    if (count > (B - BLOCK_HEAD_SIZE) / ITEM_HEAD_SIZE)
        throw CorruptNodeError(kTooManyItems);
    const uint32_t headsEnd = BLOCK_HEAD_SIZE + ITEM_HEAD_SIZE * count;
    uint32_t previous = B;
    bool holdsPointer = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* ih = node + BLOCK_HEAD_SIZE + ITEM_HEAD_SIZE * i;
        const uint32_t length = le16(ih + IH_LENGTH);
        const uint32_t location = le16(ih + IH_LOCATION);
        if (length == 0)
            continue;
        // Item bodies are packed from the block's end towards the heads.
        if (location < headsEnd || location > previous || length > previous - location)
            throw CorruptNodeError(kItemsOverlap);
        previous = location;
        const uint32_t format = le16(ih + IH_FORMAT) & 0x0FFF;
        if (format > 1)
            throw CorruptNodeError(kUnknownKeyFormat);
        const bool newKey = format == 1;
        const uint32_t type = newKey ? static_cast<uint32_t>(le64(ih + 8) >> 60) : le32(ih + 12);
        uint8_t* body = node + location;
        if (type == (newKey ? V2_INDIRECT : V1_INDIRECT)) {
            for (uint32_t k = 0; k + 4 <= length; k += 4) {
                const uint32_t block = le32(body + k);
                if (block == 0)
                    continue; // a hole
                if (remap)
                    put32(body + k, RemapBlock(block));
                else
                    visited.Set(Reference(block));
                holdsPointer = true;
            }
        } else if (!remap && type == (newKey ? V2_STAT_DATA : V1_STAT_DATA)) {
            if (length < (newKey ? V2_STAT_SIZE : V1_STAT_SIZE))
                throw CorruptNodeError(kShortStatData);
            const uint32_t mode = le16(body);
            const uint32_t links = newKey ? le32(body + 4) : le16(body + 2);
            const uint64_t size = newKey ? le64(body + 8) : le32(body + 8);
            switch (mode & 0xF000) {
            case 0x4000:
                ++directoryCount;
                break;
            case 0x8000:
                ++fileCount;
                if (links > 1)
                    typeCounts[0] += links - 1;
                fileBytes += size;
                break;
            case 0xA000:
                ++typeCounts[1];
                break;
            case 0x6000:
                ++typeCounts[2];
                break;
            case 0x2000:
                ++typeCounts[3];
                break;
            case 0xC000:
                ++typeCounts[4];
                break;
            case 0x1000:
                ++typeCounts[5];
                break;
            default:
                break;
            }
        }
    }
    return holdsPointer;
}

void ReiserFSProcessor::CheckTree()
{
    const uint32_t B = BlockSize(), K = BitsPerBitmap(), E = metadataEnd, N = blockCount;
    std::fill(std::begin(typeCounts), std::end(typeCounts), 0u);
    fileCount = 0;
    directoryCount = 0;
    fileBytes = 0;
    treeChecked = 0;

    // The bitmaps, copied into the used-block map without the fixed metadata (the boot
    // area, the superblock, the first bitmap and the journal) and the later bitmap blocks,
    // whose bits must be set.
    usedBlocks.Resize(N);
    uint8_t* used = usedBlocks.Bytes();
    SectorBuffer bitmap(sectorsPerBlock, sectorSize);
    const uint32_t bitmaps = BitmapCount();
    for (uint32_t n = 0; n < bitmaps; ++n) {
        ReadBlock(BitmapBlock(n), bitmap.data());
        const uint32_t base = n * K;
        const uint32_t bits = std::min(K, N - base);
        const uint32_t bytes = (bits + 7) / 8;
        uint8_t* read = bitmap.data();
        if (bits % 8)
            read[bytes - 1] &= static_cast<uint8_t>((1u << (bits % 8)) - 1);
        // A later bitmap's own bit leaves it before the copy: a bitmap of free blocks is
        // then all zeros, not copied, and its part of the map is never brought into memory.
        if (n != 0) {
            if (!(read[0] & 1u))
                throw Error(kMetadataMarkedFree);
            read[0] &= static_cast<uint8_t>(~1u);
        }
        if (std::any_of(read, read + bytes, [](uint8_t b) { return b != 0; }))
            std::memcpy(used + static_cast<size_t>(n) * B, read, bytes);
        if (n == 0) {
            if (usedBlocks.CountSet(0, E) != E)
                throw Error(kMetadataMarkedFree);
            usedBlocks.SetRange(0, E, false);
        }
    }
    const uint32_t count = usedBlocks.CountSet(0, N);
    freeBlocks = N - E - (bitmaps - 1) - count;

    if (!usedBlocks.Test(rootBlock))
        throw Error(kRootMarkedFree);
    usedIndex = std::make_unique<IndexedBitmap>();
    usedIndex->Build(usedBlocks);
    lastOrdinalBlock = UINT32_MAX;
    safeShrinkBlocks = static_cast<uint32_t>(usedIndex->FindNthSet(0, count - 1)) + 1;
    pointerNodes.Resize(count);
    visited.Resize(count);
    pointerNodes.Set(usedIndex->CountSet(0, rootBlock));
    pending = 1;
    scanFrom = 0;

    const uint32_t batch = batch_blocks(B, 1);
    SectorBuffer nodes(batch * sectorsPerBlock, sectorSize);
    std::vector<uint32_t> ordinals(batch), blocks(batch);
    const uint32_t words = pointerNodes.WordCount();
    while (pending > 0) {
        // Nodes that are known to hold pointers and have not been read yet.
        uint32_t n = 0;
        const uint32_t* p = pointerNodes.Words();
        const uint32_t* v = visited.Words();
        for (uint32_t w = scanFrom; w < words && n < batch; ++w) {
            uint32_t open = p[w] & ~v[w];
            while (open && n < batch) {
                const uint32_t b = static_cast<uint32_t>(__builtin_ctz(open));
                open &= open - 1;
                ordinals[n++] = w * 32 + b;
            }
            if (!open && w == scanFrom)
                scanFrom = w + 1;
        }
        if (n == 0)
            throw Error(kNoBlocksToProcess);
        for (uint32_t i = 0; i < n; ++i) {
            visited.Set(ordinals[i]);
            blocks[i] = static_cast<uint32_t>(usedIndex->FindNthSet(0, ordinals[i]));
        }
        ReadBlocks(blocks.data(), n, nodes.data());
        for (uint32_t i = 0; i < n; ++i) {
            --pending;
            if (!CheckNode(nodes.data() + static_cast<size_t>(i) * B))
                pointerNodes.Clear(ordinals[i]);
        }
    }

    // Every used block must be a node or a data block of the tree.
    if (visited.CountSet(0, count) != count) {
        for (uint32_t o = 0; o < count; ++o) {
            if (visited.Test(o))
                continue;
            if (pointerNodes.Test(o))
                throw Error(kNotAllProcessed);
            throw Error(kUnreferencedMarkedUsed);
        }
    }
    visited.Resize(0);
    treeChecked = 1;
}

void ReiserFSProcessor::GetInfo(PartitionInfo& record) const
{
    FSProcessor::GetInfo(record);
    record.fsBlock1[InfoFlags] = oldFormat ? FlagFormat35 : 0;
    for (int i = 0; i < 6; ++i)
        record.fsBlock2[InfoExtraLinks + i] = typeCounts[i];
    record.fsBlock2[InfoJournalBlocks] = journalSize;
    record.fsBlock2[InfoSafeShrinkSectors] = safeShrinkBlocks * sectorsPerBlock;
}

void ReiserFSProcessor::SetInfo(const PartitionInfo& record)
{
    FSProcessor::SetInfo(record);
    const uint64_t B = static_cast<uint64_t>(sectorsPerBlock) * sectorSize;
    if (B < 4096 || SUPERBLOCK_OFFSET % B != 0)
        throw Error(kInvalidInfo);
    superblockBlock = static_cast<uint32_t>(SUPERBLOCK_OFFSET / B);
    oldFormat = (record.fsBlock1[InfoFlags] & FlagFormat35) ? 1 : 0;
    for (int i = 0; i < 6; ++i)
        typeCounts[i] = record.fsBlock2[InfoExtraLinks + i];
    journalSize = record.fsBlock2[InfoJournalBlocks];
    metadataEnd = superblockBlock + 3 + journalSize;
    safeShrinkBlocks = record.fsBlock2[InfoSafeShrinkSectors] / sectorsPerBlock;
}

void ReiserFSProcessor::SetLabel(const OperationParams& params)
{
    if (!params.setLabel)
        return;
    // Format 3.5 has no label field: the request cannot be carried out.
    if (oldFormat)
        throw Error(ErrSetLabel);
    if (unsupported)
        throw Error(unsupported);
    MakeUncancellable();
    uint8_t name[LABEL_SIZE] = {};
    for (size_t i = 0; i < LABEL_SIZE && params.label[i]; ++i)
        name[i] = static_cast<uint8_t>(params.label[i]);
    SectorBuffer block(sectorsPerBlock, sectorSize);
    ReadBlock(superblockBlock, block.data());
    std::memcpy(block.data() + SB_LABEL, name, LABEL_SIZE);
    const uint32_t S = superblockBlock;
    WriteBlocks(&S, 1, block.data());
    std::memset(label, 0, sizeof label);
    std::memcpy(label, name, LABEL_SIZE);
}

void ReiserFSProcessor::StreamOut(FSProcessor& target, StreamOutHooks* hooks)
{
    // The superblock must still describe the volume the record was made from.
    const uint32_t keptFree = freeBlocks, keptSpb = sectorsPerBlock, keptCount = blockCount;
    Open();
    freeBlocks = keptFree;
    if (sectorsPerBlock != keptSpb || blockCount != keptCount)
        throw Error(kUnexpectedGeometry);
    if (unsupported)
        throw Error(unsupported);

    const uint32_t B = BlockSize(), K = BitsPerBitmap(), N = blockCount, bitmaps = BitmapCount();
    const uint32_t batch = batch_blocks(B, 2);
    SectorBuffer data(batch * sectorsPerBlock, sectorSize);
    std::vector<uint32_t> list(batch);
    // Until the first bitmap block is read every block is taken: the boot area, the
    // superblock and the first bitmap block itself.
    std::vector<uint8_t> current(B, 0xFF);
    uint32_t n = 0, nextBitmap = 0;
    target.StartProgress(sectorsPerBlock * (N - freeBlocks));

    auto flush = [&] {
        if (n == 0)
            return;
        StreamBlocks(target, list.data(), n, data.data(), hooks);
    };
    for (uint32_t b = 0; b < N; ++b) {
        if (nextBitmap < bitmaps && b == BitmapBlock(nextBitmap)) {
            list[n++] = b;
            flush();
            std::memcpy(current.data(), data.data() + static_cast<size_t>(n - 1) * B, B);
            n = 0;
            ++nextBitmap;
            continue;
        }
        if (!bit(current.data(), b % K))
            continue;
        list[n++] = b;
        if (n == batch) {
            flush();
            n = 0;
        }
    }
    flush();
}

} // namespace resizer

void RegisterReiserFSProcessor()
{
    resizer::RegisterSignatureTest(FS_REISERFS, resizer::ReiserFSProcessor::Signature);
    resizer::RegisterSignatureMarks(FS_REISERFS, {resizer::reiserMarks[0], resizer::reiserMarks[1], resizer::reiserMarks[2]});
    resizer::RegisterProcessorFactory(FS_REISERFS, []() -> resizer::FSProcessor* { return new resizer::ReiserFSProcessor; },
                                      CapCheck | CapResize | CapMove | CapCopy | CapFormat | CapLabel | CapStreamOut);
}
