// The relocation of an ext2/ext3 volume into the layout its destination planned, as one
// class over both processors: its plan (fs_ext2_relocate_plan.cpp), its block and inode
// moves (fs_ext2_relocate_moves.cpp) and its run (fs_ext2_relocate.cpp, where the
// algorithm is stated).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>

#include "resizer/ext2fs/fs_ext2.h"
#include "resizer/generic/drive.h"
#include "resizer/generic/read_ahead.h"
#include "resizer/library/run_list.h"

namespace resizer {

namespace ext2 {
// How far ahead of the batch it asks a move reads the blocks of the batches to come.
constexpr uint64_t AheadBytes = 64u << 20;
// The blocks an off-grid move keeps in memory once it has moved them out, to move them
// again without reading them back; past it they are read again.
constexpr uint64_t KeptBytes = 64u << 20;
} // namespace ext2

// Only the relocation's own files include this header: its inline members read the
// on-disk layout's names as those files do.
using namespace ext2;

class Ext2Relocation {
public:
    Ext2Relocation(Ext2fsProcessor& source, Ext2fsProcessor& destination) : S(source), D(destination) {}
    void Run();
    // Everything the run decides before its first write, refusals included; it only
    // reads. Planning asks it too, so that plan and commit cannot judge a layout apart.
    void Arrange();

private:
    Ext2fsProcessor& S;
    Ext2fsProcessor& D;
    uint64_t so = 0, dof = 0;
    uint32_t ipb = 0, rtb = 0, bs = 0;
    // The source's used and free blocks without its bad blocks.
    uint32_t sourceUsed = 0, sourceFree = 0;
    bool newJournal = false, dropJournal = false;
    bool overlapping = false;
    // An overlapping move by a shift that is no whole number of blocks: the new blocks
    // lie across the old ones. Position p then names the new block that covers the last
    // part of old block p and the first part of old block p + 1 (see Offsets); no block
    // keeps its place, every used one is copied to the new grid.
    bool offGrid = false;
    // The old volume stays whole until the last write (see the top of the file).
    bool keepSource = false;
    // Moved blocks take only places free in both: while the source is kept, and where
    // the volume lies, whose old inode tables, bitmaps and journal a stop leaves it
    // reading (a table block it holds no inode in still reads as inodes to its checker).
    bool freeBothOnly = false;
    // The source's descriptors as they stand on disk until the move of its bitmaps and
    // tables (`tablesMoved`); the groups whose bitmaps and table move.
    std::vector<GroupDescriptor> original;
    std::vector<uint32_t> movedGroups;
    bool tablesMoved = false;
    // Used source blocks that leave a group's new table place before the table moves.
    std::vector<uint32_t> cleared;
    // The descriptors that name the source's tables as they now stand on disk.
    const std::vector<GroupDescriptor>& Current() const { return tablesMoved ? S.descriptors : original; }
    uint8_t typeRewrite = 0; // 0 keep, 1 switch off, 2 switch on
    // The blocks of a dropped journal, which the old volume keeps using.
    Bitmap oldJournal;

    // Source inode-table blocks that hold a used inode, by global table index.
    Bitmap usedTable;
    // Moving blocks (positions, ascending) and the places they go to, in order. The
    // pointers of an indirect block mostly name one run of blocks, which the lists find
    // again without a search.
    RunList diSrc, duSrc, targets;
    RunList stayRefs;
    uint64_t freeData = 0, dataTables = 0;
    // The positions that receive a moved block or the journal, from `targetFirst` on:
    // they lie together, where a map of the whole destination would be pages to fault
    // in, most of them for nothing.
    Bitmap targetUsed;
    uint64_t targetFirst = 0;
    // Inode-table slots: the source table behind each slot, and the destination table
    // that receives it. The latter has a slot for every destination table, most of them
    // free ones taken in order: held as runs, it costs the runs, not a word a table.
    std::vector<uint32_t> tableOfSlot;
    RunList destOfSlot;
    // One more than the slot of each source table that has one, by global table index, 0
    // for none. Zeroed by calloc, whose fresh pages need no writing: those of the tables
    // no inode uses, most of a big volume's, are never touched.
    struct Free {
        void operator()(uint32_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint32_t[], Free> slotOfSrc;
    uint32_t srcSlots = 0, destTables = 0;
    // Internal numbers beyond the destination's inode count and the free ones they take.
    std::vector<uint32_t> movedFrom, movedTo;
    std::vector<uint8_t> entryTypes;

    // Predicates on a position.
    bool SU(uint64_t p) const
    {
        if (p < so || p - so >= S.blockCount)
            return false;
        uint32_t b = static_cast<uint32_t>(p - so);
        return Bit(S.usedBlocks, b) || Bit(S.BlockBitmap2, b);
    }
    // A bit of a map already known to hold it: asked for every block of the volume, so
    // read from its words without the range check.
    static bool Bit(const Bitmap& map, uint32_t i) { return (map.Words()[i / 32] >> (i % 32)) & 1u; }
    // The 32 bits of `map` from position p on, where its bit i stands for position
    // `first` + i; positions outside it read as 0.
    static uint32_t BitsFrom(const Bitmap& map, uint64_t first, uint64_t p)
    {
        if (p >= first)
            return p - first < map.Count() ? map.BitsAt(static_cast<uint32_t>(p - first)) : 0;
        return first - p < 32 ? map.BitsAt(0) << (first - p) : 0;
    }
    // Calls `f` with the position of every used source block, ascending.
    template <class F> void ForEachUsed(F f) const;
    // The groups of a processor in the order of their inode tables' places.
    static std::vector<uint32_t> GroupsByTable(const Ext2fsProcessor& fs);
    int64_t SrcTable(uint64_t p) const
    {
        if (p < so || p - so >= S.blockCount || p - so < S.firstDataBlock)
            return -1;
        uint32_t b = static_cast<uint32_t>(p - so);
        uint32_t g = (b - S.firstDataBlock) / S.blocksPerGroup;
        if (g >= S.groupCount)
            return -1;
        uint32_t it = S.descriptors[g].inodeTable;
        if (b < it || b - it >= S.tableBlocks)
            return -1;
        return static_cast<int64_t>(g) * S.tableBlocks + (b - it);
    }
    bool ST(uint64_t p) const
    {
        int64_t t = SrcTable(p);
        return t >= rtb && usedTable.Test(static_cast<uint32_t>(t));
    }
    bool DD(uint64_t p) const
    {
        if (p < dof || p - dof >= D.blockCount || p - dof < D.firstDataBlock)
            return false;
        uint32_t d = static_cast<uint32_t>(p - dof);
        uint32_t g = (d - D.firstDataBlock) / D.blocksPerGroup;
        return d >= D.descriptors[g].inodeTable + D.tableBlocks;
    }
    int64_t DestTable(uint64_t p) const
    {
        if (p < dof || p - dof >= D.blockCount || p - dof < D.firstDataBlock)
            return -1;
        uint32_t d = static_cast<uint32_t>(p - dof);
        uint32_t g = (d - D.firstDataBlock) / D.blocksPerGroup;
        uint32_t it = D.descriptors[g].inodeTable;
        if (d < it || d - it >= D.tableBlocks)
            return -1;
        return static_cast<int64_t>(g) * D.tableBlocks + (d - it);
    }
    bool DT(uint64_t p) const { return DestTable(p) >= rtb; }
    // The source's metadata at p, used or not: the boot block, a superblock or descriptor
    // copy, a bitmap, an inode-table block.
    bool SrcMeta(uint64_t p) const
    {
        if (p < so || p - so >= S.blockCount)
            return false;
        uint32_t b = static_cast<uint32_t>(p - so);
        if (b < S.firstDataBlock)
            return true;
        uint32_t g = (b - S.firstDataBlock) / S.blocksPerGroup;
        if (S.HasCopy(g) && b < S.GroupStart(g) + S.descriptorBlocks + 1)
            return true;
        auto in = [&](const GroupDescriptor& d) {
            return b == d.blockBitmap || b == d.inodeBitmap || (b >= d.inodeTable && b - d.inodeTable < S.tableBlocks);
        };
        return in(S.descriptors[g]) || (g < original.size() && in(original[g]));
    }
    bool InDest(uint64_t p) const { return p >= dof && p - dof < D.blockCount; }
    // A resize where the volume lies: the new metadata goes over the old volume's.
    bool InPlace() const { return overlapping && !offGrid && so == dof; }
    // The destination's boot block, primary superblock and descriptors: the last write.
    bool DestPrimary(uint64_t p) const { return InDest(p) && p - dof < D.firstDataBlock + 1 + D.descriptorBlocks; }
    // A destination backup superblock or descriptor block: written after the primary
    // where the old primary lies under it.
    bool DestBackup(uint64_t p) const
    {
        if (!InDest(p) || p - dof < D.firstDataBlock)
            return false;
        const uint32_t d = static_cast<uint32_t>(p - dof), g = (d - D.firstDataBlock) / D.blocksPerGroup;
        return g != 0 && D.HasCopy(g) && d < D.GroupStart(g) + D.descriptorBlocks + 1;
    }
    // A block of the journal an ext3 to ext2 move drops: free in the new volume only.
    bool OldJournal(uint64_t p) const
    {
        return oldJournal.Count() != 0 && p >= so && p - so < S.blockCount && Bit(oldJournal, static_cast<uint32_t>(p - so));
    }
    // Whether the old volume uses the source block at p, as data or as metadata.
    bool SrcUses(uint64_t p) const { return SU(p) || SrcMeta(p) || OldJournal(p); }
    // A destination data place that the source does not use at all: off the grid, on
    // neither of the two source blocks it covers.
    bool FreeBoth(uint64_t p) const { return DD(p) && !SrcUses(p) && !(offGrid && SrcUses(p + 1)); }
    // Whether new metadata (anything but a data place) covers the source block at p: off
    // the grid, the new blocks at p - 1 and p share it.
    bool UnderNewMetadata(uint64_t p) const
    {
        return (InDest(p) && !DD(p)) || (offGrid && p > 0 && InDest(p - 1) && !DD(p - 1));
    }
    // A source block the old volume does not use and the new metadata does not cover:
    // where its blocks and tables that must leave new metadata go inside it. On the grid
    // it is a place free in both, where a block moved out is already in its new place.
    bool FreeInSource(uint64_t p) const
    {
        if (!offGrid)
            return FreeBoth(p);
        return p >= so && p - so < S.blockCount && InDest(p) && !UnderNewMetadata(p) && !SrcUses(p);
    }
    // Whether every new block over the source block at p that is metadata is the new
    // primary or a new backup copy (written after everything else).
    bool UnderNewCopiesOnly(uint64_t p) const
    {
        for (uint64_t e : {p, p - 1}) {
            if (e == p - 1 && (!offGrid || p == 0))
                continue;
            if (InDest(e) && !DD(e) && !DestPrimary(e) && !DestBackup(e))
                return false;
        }
        return true;
    }
    // Calls `f(p)` for every position where FreeBoth holds, ascending, until it returns
    // false. The places are as many as the volume's blocks: they are walked by runs of
    // the destination's data places and words of the source's maps, the source's
    // metadata taken a group at a time.
    template <class F> void ForEachFreeBoth(F f) const;
    bool Reference(uint64_t p) const { return S.BlockBitmap2.Test(static_cast<uint32_t>(p - so)); }
    // Whether a used source block at p keeps its place: in the destination's data area,
    // and, while the source is kept, only when its bytes stay as they are.
    bool Stays(uint64_t p) const { return !offGrid && DD(p) && !(keepSource && Reference(p)); }
    // Under any destination inode-table block, the reserved ones included: a block there
    // must leave before the inode pass, which writes the reserved tables too.
    bool UnderDestTable(uint64_t p) const
    {
        return DestTable(p) >= 0 || (offGrid && p > 0 && DestTable(p - 1) >= 0);
    }
    // Source blocks written where the source's grid puts them (moved-out blocks and
    // tables), counted as the destination's writes.
    void WriteSourceBlocks(const uint32_t* blocks, uint32_t n, const uint8_t* buffer);

    void Offsets();
    // Source inode-table blocks that hold a used inode (`usedTable`).
    void UsedTables();
    // Where the volume lies: whether some used inode's table block would take a new
    // index or place (a grown descriptor table shifts the tables of the groups with a
    // copy) while no used inode lies beyond the new inode count. Such a resize keeps the
    // old volume whole as a move does.
    bool TablesMoveInPlace() const;
    // The destination's data places at positions in [from, to).
    uint64_t DestDataPlaces(uint64_t from, uint64_t to) const;
    bool PlanTables();
    // A place for group g's moved bitmaps and table where none is free: the run of
    // destination data places the source's metadata leaves whose used blocks are fewest;
    // they move out first (`cleared`).
    bool ClearRun(uint32_t g, uint32_t run, uint32_t& found);
    bool CanKeepSource();
    void MoveTables();
    void WriteSourceDescriptors();
    // The source blocks under the destination's metadata, moved inside the source
    // first: where they go, and the pointers that name them.
    struct Patch {
        uint32_t block, offset, value;
        bool operator<(const Patch& o) const { return block < o.block || (block == o.block && offset < o.offset); }
    };
    std::vector<uint32_t> outFrom, outTo, holders;
    std::vector<Patch> patches;
    void PlanMoveOut();
    void ApplyPatches(uint32_t block, uint8_t* data) const;
    void MoveOut();
    // Source blocks the move-out wrote that are read again (moved tables and bitmaps,
    // patched holders, copies of directory and indirect blocks), kept as written, by
    // block number: what was written is never read back.
    std::map<uint32_t, std::vector<uint8_t>> kept;
    void Keep(uint32_t block, const uint8_t* data);
    void ReadSource(const uint32_t* blocks, uint32_t n, uint8_t* buffer);
    // The source groups whose block bitmaps the move-out rewrites.
    std::vector<uint32_t> MoveOutGroups() const;
    void Views();
    void Slots();
    void MovedInodes();
    // A resize where the volume lies rewrites the inode tables over the old ones: only
    // when every used inode keeps its number and its table block its place does each
    // rewritten block stay the old one's, with pointers to whole copies.
    void RefuseRenumberingInPlace() const;
    void FileTypes();

    uint32_t RemapBlock(uint32_t b) const;
    uint32_t InodeSrc2Int(uint32_t i) const;
    uint32_t InodeInt2Src(uint32_t r) const;
    bool InternalUsed(uint32_t r) const;
    uint32_t RemapInode(uint32_t i) const;
    // Both a word at a time, for the bitmaps of whole groups. Bit k of the result: whether a
    // source inode lands on destination inode j + k, for n (at most 32) inodes inside one
    // destination inode-table block.
    uint32_t DestInodeIsUsed(uint32_t j, uint32_t n) const;
    // Bit k of the result: whether destination block d + k, a data block, holds data
    // after the run. Bits past the group's data area mean nothing.
    uint32_t IsTargetUsed(uint32_t d) const;

    // The source blocks at `positions` as `reader` was asked for them (all but those
    // kept), remapped in the reader's buffer, which it returns; `next` starts the read of
    // the next batch once the reader is free.
    uint8_t* ReadAndRemapBlocks(CopyReadAhead& reader, const std::function<void()>& next, const uint64_t* positions,
                                uint32_t n, std::vector<uint32_t>& out, const uint64_t* places);
    // The blocks at `from` move to the places of `places` from index `firstPlace` on, in
    // order; without `places`, each is written back to its own.
    void MoveBlocks(const RunList& from, const RunList* places, uint64_t firstPlace = 0);
    // To another disk the blocks written as read are copied inside the kernel behind the
    // rest of the run, which waits for them only before its last writes: that disk takes
    // its writes in any order until its superblock lands, and the source is never written.
    std::unique_ptr<KernelCopies> behind;
    void InodePass();
    // Whether the destination block reads as zeros without being read (a hole of a
    // sparse image), as a table block of free inodes does: what the drive last said of
    // the run around the blocks asked.
    bool ReadsAsZeros(uint32_t block);
    uint64_t holeFirst = 0, holeEnd = 0;
    bool holeZeros = false;
    void TransformInode(uint32_t src, uint32_t dest, uint8_t* inode);
    void Bitmaps();

    // Two cached source inode-table blocks.
    struct Cached {
        uint32_t block = 0xFFFFFFFFu;
        SectorBuffer data;
    } cache[2];
    uint32_t nextCache = 0;
    const uint8_t* SourceInode(uint32_t index);
};

template <class F> void Ext2Relocation::ForEachUsed(F f) const
{
    // Word by word: the used blocks are few beside the volume's.
    const uint32_t* used = S.usedBlocks.Words();
    const uint32_t* refs = S.BlockBitmap2.Words();
    const uint32_t words = S.usedBlocks.WordCount();
    for (uint32_t w = 0; w < words; ++w) {
        for (uint32_t bits = used[w] | refs[w]; bits != 0; bits &= bits - 1) {
            const uint32_t b = w * 32 + static_cast<uint32_t>(__builtin_ctz(bits));
            if (b < S.blockCount)
                f(b + so);
        }
    }
}

template <class F> void Ext2Relocation::ForEachFreeBoth(F f) const
{
    if (offGrid) {
        // Each place covers two source blocks: asked place by place.
        for (uint32_t g = 0; g < D.groupCount; ++g) {
            const uint64_t end = dof + D.GroupEnd(g);
            for (uint64_t p = dof + std::max<uint64_t>(D.GroupStart(g), uint64_t(D.descriptors[g].inodeTable) +
                                                                              D.tableBlocks);
                 p < end; ++p)
                if (FreeBoth(p) && !f(p))
                    return;
        }
        return;
    }
    // Bits a .. c - 1 of a word (a < c <= 32).
    const auto bits = [](uint32_t a, uint32_t c) { return (c == 32 ? ~0u : (1u << c) - 1) & ~((1u << a) - 1); };
    const uint64_t sourceEnd = so + S.blockCount;
    const uint32_t* used = S.usedBlocks.Words();
    const uint32_t* refs = S.BlockBitmap2.Words();
    const uint32_t* journal = oldJournal.Count() != 0 ? oldJournal.Words() : nullptr;
    for (uint32_t g = 0; g < D.groupCount; ++g) {
        uint64_t p = dof + std::max<uint64_t>(D.GroupStart(g), uint64_t(D.descriptors[g].inodeTable) + D.tableBlocks);
        const uint64_t end = dof + D.GroupEnd(g);
        while (p < end) {
            if (p < so || p >= sourceEnd) {
                // The source uses nothing outside itself.
                for (const uint64_t stop = p < so ? std::min(end, so) : end; p < stop; ++p)
                    if (!f(p))
                        return;
                continue;
            }
            const uint32_t b = static_cast<uint32_t>(p - so);
            if (b < S.firstDataBlock) {
                p = std::min(end, so + S.firstDataBlock);
                continue;
            }
            // The rest of this destination group inside one source group, whose
            // metadata SrcMeta finds by the group's descriptors.
            const uint32_t sg = (b - S.firstDataBlock) / S.blocksPerGroup;
            const uint32_t bEnd = static_cast<uint32_t>(std::min<uint64_t>(end, so + S.GroupEnd(sg)) - so);
            struct Span {
                uint32_t first, end;
            } spans[7];
            uint32_t n = 0;
            if (S.HasCopy(sg))
                spans[n++] = {S.GroupStart(sg), S.GroupStart(sg) + S.descriptorBlocks + 1};
            const GroupDescriptor* own[2] = {&S.descriptors[sg], sg < original.size() ? &original[sg] : nullptr};
            for (const GroupDescriptor* d : own)
                if (d) {
                    spans[n++] = {d->blockBitmap, d->blockBitmap + 1};
                    spans[n++] = {d->inodeBitmap, d->inodeBitmap + 1};
                    spans[n++] = {d->inodeTable, d->inodeTable + S.tableBlocks};
                }
            for (uint32_t w = b / 32; uint64_t(w) * 32 < bEnd; ++w) {
                const uint32_t lo = std::max(b, w * 32);
                const uint32_t hi = static_cast<uint32_t>(std::min<uint64_t>(bEnd, uint64_t(w) * 32 + 32));
                uint32_t free = ~(used[w] | refs[w] | (journal ? journal[w] : 0)) & bits(lo - w * 32, hi - w * 32);
                for (uint32_t k = 0; k < n && free != 0; ++k) {
                    const uint32_t a = std::max(lo, spans[k].first), c = std::min(hi, spans[k].end);
                    if (a < c)
                        free &= ~bits(a - w * 32, c - w * 32);
                }
                for (; free != 0; free &= free - 1)
                    if (!f(so + w * 32 + static_cast<uint32_t>(__builtin_ctz(free))))
                        return;
            }
            p = so + bEnd;
        }
    }
}

} // namespace resizer
