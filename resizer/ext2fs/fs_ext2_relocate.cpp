// The relocation of an ext2/ext3 volume into the layout that the destination planned:
// a grow or shrink in place, a move on the same drive (overlapping or not) or a copy to
// another one, with ext2 <-> ext3 conversion and the file-type switch.
//
// Both volumes are seen on one axis of positions: position p is source block
// p - sourceOffset and destination block p - destOffset. Blocks that land in the
// destination's data area stay; the others move, in a fixed order, to the free data
// places of the destination: first the blocks that lie where the destination's inode
// tables go (they must leave before the tables are written), then every other block that
// must move, then the inode tables are rebuilt with the inodes renumbered (the blocks go
// after the tables only where some take the places of source inode tables). Block and
// inode numbers inside inodes, indirect blocks and directory entries are rewritten on
// the way. Bitmaps, descriptors and superblock copies are written last.
//
// No block is written before every source block that lies there has been read, and
// every layout that could not be finished is refused before the first write.
//
// An overlapping move keeps the old volume whole until the new primary superblock, among
// the last writes, lands. Old bitmaps and inode tables lying where new metadata goes move
// aside within their groups (copied, then switched to by the old descriptors); the old
// blocks lying there are copied, inside the old volume, to places free in both, and the
// old pointers switched to the copies (each pointer and descriptor lies within one
// sector, so a torn write leaves every one naming a whole copy). Every block whose bytes
// change (directory and indirect blocks) is then written as a copy to a place free in
// both, and the new inodes name the copies: no other write touches a block the old
// volume uses. The old primary superblock and descriptors may lie only under the new
// ones, which go down last, by sectors: first those on what the old primary does not
// read, then those the new one needs, the boot area last, so that a stop leaves one of
// the two primaries standing wherever the sectors allow. The backups are whole by then:
// where they do not allow, the new volume is left for its checker to open from them.
// The old primary may also lie under a new backup (a move by whole groups), which then
// waits for the new primary.
// A move by a shift that is no whole number of blocks lays every new block across two
// old ones: no block keeps its place, every used one is copied to a new place over two
// old blocks the old volume does not use, and what must leave the new metadata's way
// moves aside on the old grid first.
// A journal that an ext3 to ext2 move drops stays the old volume's until the end: no
// block goes on it, and its blocks under the new metadata move out like files'.
// An overlapping move that cannot be carried out this way is refused before any write.
//
// A resize where the volume lies writes the new inode tables over the old ones where
// every used inode keeps its number and its table block's place. Where the tables move
// instead (a grown descriptor table shifts those of every group with a copy, larger
// tables in fewer groups shift the rest) and no used inode lies past the new count, it
// keeps the old volume whole as a move does. Over the old tables, each rewritten table
// block, indirect block and directory block still reads as the old volume's, its
// pointers naming moved blocks only once their copies stand. Those copies lie inside
// the old volume (past its end its inodes could not name them), and tables that grow
// over its data blocks go down only after every pointer to those blocks names the
// copies.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>

#include "resizer/ext2fs/ext2_errors.h"
#include "resizer/ext2fs/fs_ext2.h"
#include "resizer/generic/drive.h"
#include "resizer/generic/read_ahead.h"
#include "resizer/library/run_list.h"

namespace resizer {

using namespace ext2;

namespace {
// How far ahead of the batch it asks a move reads the blocks of the batches to come.
constexpr uint64_t AheadBytes = 64u << 20;
// The blocks an off-grid move keeps in memory once it has moved them out, to move them
// again without reading them back; past it they are read again.
constexpr uint64_t KeptBytes = 64u << 20;
} // namespace

ErrorRecord* Ext2fsProcessor::NoRoomToKeep() { return kNoRoomToKeep; }
ErrorRecord* Ext2fsProcessor::NoRoomForTables() { return kNoRoomForTables; }
ErrorRecord* Ext2fsProcessor::PrimaryCovered() { return kPrimaryCovered; }
ErrorRecord* Ext2fsProcessor::NoRoomInPlace() { return kNoRoomInPlace; }
ErrorRecord* Ext2fsProcessor::RenumberedInPlace() { return kRenumberedInPlace; }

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

void Ext2Relocation::Offsets()
{
    // Overlapping places on one drive share the block grid (Prepare aligned them): the
    // one that starts later is offset by the start difference in blocks; elsewhere the
    // destination lies beyond the source on the axis, so that they never meet.
    const bool sameDrive = S.PlaceDrive() && S.PlaceDrive() == D.PlaceDrive();
    uint64_t ss = S.startSector, ds = D.startSector;
    const bool overlap = sameDrive && ss < ds + D.sectorCount && ds < ss + S.sectorCount;
    so = dof = 0;
    overlapping = overlap;
    const uint32_t spb = S.sectorsPerBlock;
    offGrid = overlap && (ds > ss ? ds - ss : ss - ds) % spb != 0;
    // Off the grid the offsets round so that the new block at position p begins inside
    // the old block at p and ends inside the one at p + 1, whichever way it moves.
    if (!overlap)
        dof = S.blockCount;
    else if (ds >= ss)
        dof = (ds - ss) / spb;
    else
        so = (ss - ds + spb - 1) / spb;
}

bool Ext2Relocation::PlanTables()
{
    // Where the new metadata covers an old group's bitmaps or inode table, those move, as
    // one run, to places free in both inside their group (a group's metadata may lie
    // anywhere in it). Old backup superblocks may be covered; the old primary only by the
    // new primary or a new backup copy, both written after everything else.
    std::vector<uint8_t> need(S.groupCount, 0);
    for (uint64_t p = std::max(so, dof); p < std::min(so + S.blockCount, dof + D.blockCount + offGrid); ++p) {
        if (!UnderNewMetadata(p) || !SrcMeta(p))
            continue;
        const uint32_t b = static_cast<uint32_t>(p - so);
        // The old boot block holds nothing the old volume needs to be read.
        if (b < S.firstDataBlock)
            continue;
        const uint32_t g = (b - S.firstDataBlock) / S.blocksPerGroup;
        if (S.HasCopy(g) && b < S.GroupStart(g) + S.descriptorBlocks + 1) {
            if (g == 0 && !UnderNewCopiesOnly(p))
                throw Error(kPrimaryCovered);
            continue;
        }
        need[g] = 1;
    }
    const uint32_t run = S.tableBlocks + 2;
    for (uint32_t g = 0; g < S.groupCount; ++g) {
        if (!need[g])
            continue;
        uint32_t length = 0, found = 0;
        for (uint32_t b = S.GroupStart(g); b < S.GroupEnd(g) && length < run; ++b) {
            length = FreeInSource(b + so) ? length + 1 : 0;
            found = b + 1 - length;
        }
        if (length < run && !ClearRun(g, run, found)) {
            S.descriptors = original;
            movedGroups.clear();
            cleared.clear();
            return false;
        }
        GroupDescriptor& d = S.descriptors[g];
        d.blockBitmap = found;
        d.inodeBitmap = found + 1;
        d.inodeTable = found + 2;
        movedGroups.push_back(g);
    }
    return true;
}

bool Ext2Relocation::ClearRun(uint32_t g, uint32_t run, uint32_t& found)
{
    const uint32_t start = S.GroupStart(g), end = S.GroupEnd(g);
    if (end - start < run)
        return false;
    // Sliding over the group: places that cannot hold the table, and blocks the old
    // volume uses (a dropped journal's too).
    uint32_t barred = 0, used = 0, best = 0xFFFFFFFFu;
    auto bars = [&](uint32_t b) {
        return !DD(b + so) || UnderNewMetadata(b + so) || SrcMeta(b + so);
    };
    auto uses = [&](uint32_t b) { return SU(b + so) || OldJournal(b + so); };
    for (uint32_t b = start; b < end; ++b) {
        barred += bars(b);
        used += uses(b);
        if (b >= start + run) {
            barred -= bars(b - run);
            used -= uses(b - run);
        }
        if (b + 1 >= start + run && barred == 0 && used < best) {
            best = used;
            found = b + 1 - run;
        }
    }
    if (best == 0xFFFFFFFFu)
        return false;
    for (uint32_t b = found; b < found + run; ++b)
        if (uses(b))
            cleared.push_back(b);
    return true;
}

void Ext2Relocation::WriteSourceDescriptors()
{
    SectorBuffer table(S.descriptorBlocks * S.sectorsPerBlock, S.sectorSize);
    std::memcpy(table.data(), S.descriptorBytes.data(), S.descriptorBytes.size());
    S.WriteSectors((S.firstDataBlock + 1) * S.sectorsPerBlock, S.descriptorBlocks * S.sectorsPerBlock, table.data());
    D.writtenSectors += S.descriptorBlocks * S.sectorsPerBlock;
    D.ReportProgress();
}

void Ext2Relocation::WriteSourceBlocks(const uint32_t* blocks, uint32_t n, const uint8_t* buffer)
{
    if (!offGrid) {
        // The same sectors as the destination's blocks there.
        std::vector<uint32_t> places(blocks, blocks + n);
        for (uint32_t& b : places)
            b = static_cast<uint32_t>(b + so - dof);
        D.WriteBlocks(places.data(), n, buffer);
        return;
    }
    // The sectors that landed count as the destination's, a failed write's too: the
    // entry tells the caller the partition was touched by them.
    const auto before = S.writtenSectors;
    try {
        S.WriteBlocks(blocks, n, buffer);
    } catch (...) {
        D.writtenSectors += S.writtenSectors - before;
        throw;
    }
    D.writtenSectors += S.writtenSectors - before;
    D.ReportProgress();
}

void Ext2Relocation::MoveTables()
{
    if (movedGroups.empty())
        return;
    // Copied whole to their new places, the block bitmap already naming them, then
    // switched to by the primary descriptors (each descriptor lies within one sector).
    const uint32_t n = S.tableBlocks + 2;
    SectorBuffer buffer(n * S.sectorsPerBlock, S.sectorSize);
    std::vector<uint32_t> from(n), places(n);
    for (uint32_t g : movedGroups) {
        const GroupDescriptor& o = original[g];
        const GroupDescriptor& d = S.descriptors[g];
        from[0] = o.blockBitmap;
        from[1] = o.inodeBitmap;
        for (uint32_t k = 0; k < S.tableBlocks; ++k)
            from[2 + k] = o.inodeTable + k;
        ReadSource(from.data(), n, buffer.data());
        uint8_t* bitmap = buffer.data();
        const uint32_t start = S.GroupStart(g);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t old = from[k] - start, now = d.blockBitmap + k - start;
            bitmap[old / 8] &= static_cast<uint8_t>(~(1u << (old % 8)));
            bitmap[now / 8] |= static_cast<uint8_t>(1u << (now % 8));
        }
        for (uint32_t k = 0; k < n; ++k) {
            places[k] = d.blockBitmap + k;
            Keep(d.blockBitmap + k, buffer.data() + static_cast<size_t>(k) * bs);
        }
        WriteSourceBlocks(places.data(), n, buffer.data());
        uint8_t* e = S.descriptorBytes.data() + static_cast<size_t>(g) * DESCRIPTOR_SIZE;
        Put32(e, gd::BLOCK_BITMAP, d.blockBitmap);
        Put32(e, gd::INODE_BITMAP, d.inodeBitmap);
        Put32(e, gd::INODE_TABLE, d.inodeTable);
    }
    WriteSourceDescriptors();
    tablesMoved = true;
    for (auto& c : cache)
        c.block = 0xFFFFFFFFu;
}

bool Ext2Relocation::CanKeepSource()
{
    if (!overlapping || (so == dof && !offGrid && !TablesMoveInPlace()) || S.badBlocks)
        return false;
    if (!PlanTables())
        throw Error(kNoRoomForTables);
    uint64_t under = 0, outside = 0, references = 0, free = 0;
    const uint64_t lo = std::min(so, dof), hi = std::max(so + S.blockCount, dof + D.blockCount);
    // Outside the source (and the place just before it, which off the grid covers its
    // first block) it uses nothing: every data place there is free in both.
    const uint64_t a = std::max(lo, so - (offGrid && so > 0 ? 1 : 0)), z = std::min(hi, so + S.blockCount);
    free += DestDataPlaces(lo, a) + DestDataPlaces(z, hi);
    for (uint64_t p = a; p < z; ++p) {
        if (UnderNewMetadata(p)) {
            if (SU(p)) {
                ++under;
                references += Reference(p);
            } else if (OldJournal(p)) {
                ++under;
            }
        } else if (SU(p)) {
            if (!DD(p) || offGrid)
                ++outside;
            else
                references += Reference(p);
        } else if (FreeBoth(p)) {
            ++free;
        }
    }
    // The blocks under the new metadata need places inside the source; every block that
    // moves or changes, and a new journal, places free in both.
    uint64_t freeInSource = 0;
    for (uint64_t p = std::max(so, dof); p < std::min(so + S.blockCount, dof + D.blockCount); ++p)
        freeInSource += FreeInSource(p);
    const uint64_t J = newJournal ? D.journalBlocks : 0;
    under += cleared.size();
    // Off the grid every used block moves, those moved out twice: the places free in
    // both that remain once they are out, the views count exactly.
    if (under <= freeInSource && (offGrid || under + outside + references + J <= free))
        return true;
    // Any other order would overwrite blocks the old volume still names before the new
    // one stands, so that a stop in the middle would lose files.
    throw Error(kNoRoomToKeep);
}

void Ext2Relocation::PlanMoveOut()
{
    // The used source blocks under the destination's metadata, and their new places:
    // free in both, inside the source.
    std::vector<uint32_t>& from = outFrom;
    std::vector<uint32_t>& to = outTo;
    const uint64_t lo = std::max(so, dof), hi = std::min(so + S.blockCount, dof + D.blockCount);
    for (uint64_t p = std::max(dof, so); p < std::min(dof + D.blockCount + offGrid, so + S.blockCount); ++p)
        if (UnderNewMetadata(p) && (SU(p) || OldJournal(p)))
            from.push_back(static_cast<uint32_t>(p - so));
    for (uint64_t p = lo; p < hi && to.size() < from.size(); ++p)
        if (FreeInSource(p))
            to.push_back(static_cast<uint32_t>(p - so));
    from.insert(from.end(), cleared.begin(), cleared.end());
    std::sort(from.begin(), from.end());
    for (uint64_t p = lo; p < hi && to.size() < from.size(); ++p)
        if (FreeInSource(p) && (to.empty() || p - so > to.back()))
            to.push_back(static_cast<uint32_t>(p - so));
    if (to.size() < from.size())
        throw Error(ErrResizeImpossible);
    if (from.empty())
        return;
    auto moving = [&](uint32_t b) -> int64_t {
        auto at = std::lower_bound(from.begin(), from.end(), b);
        return at != from.end() && *at == b ? at - from.begin() : -1;
    };

    // Every pointer to a moving block: the block that holds it, where, and the new value.
    SectorBuffer level[3];
    for (auto& l : level)
        l.Allocate(S.sectorsPerBlock, S.sectorSize);
    auto note = [&](uint32_t holder, uint32_t offset, uint32_t v) {
        int64_t k = moving(v);
        if (k >= 0)
            patches.push_back({holder, offset, to[static_cast<size_t>(k)]});
    };
    auto walk = [&](auto& self, int depth, uint32_t block) -> void {
        uint8_t* data = level[depth - 1].data();
        S.ReadBlocks(&block, 1, data);
        for (uint32_t i = 0; i < S.pointersPerBlock; ++i) {
            uint32_t v = Get32(data, 4 * i);
            if (v == 0)
                continue;
            note(block, 4 * i, v);
            if (depth > 1)
                self(self, depth - 1, v);
        }
    };
    for (uint32_t i = 1; i < S.inodeCount; ++i) {
        if (!S.inodeUse.Test(i))
            continue;
        uint8_t inode[INODE_SIZE];
        std::memcpy(inode, SourceInode(i), INODE_SIZE);
        const uint32_t units = Get32(inode, in::UNITS);
        if (units == 0)
            continue;
        // The holders as they stand: the move-out comes before the tables move.
        const uint32_t t = i / ipb;
        const uint32_t table = original[t / S.tableBlocks].inodeTable + t % S.tableBlocks;
        const uint32_t offset = (i % ipb) * INODE_SIZE;
        const uint16_t type = Get16(inode, in::MODE) & TYPE_MASK;
        const uint32_t eaUnits = Get32(inode, in::EA_BLOCK) != 0 ? bs / 512 : 0;
        if ((type == TYPE_REGULAR || type == TYPE_DIRECTORY || type == TYPE_SYMLINK) && units > eaUnits) {
            for (uint32_t k = 0; k < in::POINTER_COUNT; ++k) {
                uint32_t v = Get32(inode, in::BLOCKS + 4 * k);
                if (v == 0)
                    continue;
                note(table, offset + in::BLOCKS + 4 * k, v);
                if (k >= in::DIRECT)
                    walk(walk, static_cast<int>(k - in::DIRECT + 1), v);
            }
        }
        if (uint32_t a = Get32(inode, in::EA_BLOCK))
            note(table, offset + in::EA_BLOCK, a);
    }
    std::sort(patches.begin(), patches.end());
    for (const Patch& p : patches)
        if (moving(p.block) < 0 && (holders.empty() || holders.back() != p.block))
            holders.push_back(p.block);

    // From here the blocks are seen at their new places.
    for (size_t k = 0; k < from.size(); ++k)
        for (Bitmap* m : {&S.usedBlocks, &S.BlockBitmap2, &S.attributeBlocks, &oldJournal})
            if (m->Count() != 0 && m->Test(from[k])) {
                m->Clear(from[k]);
                m->Set(to[k]);
            }
}

void Ext2Relocation::ApplyPatches(uint32_t block, uint8_t* data) const
{
    auto at = std::lower_bound(patches.begin(), patches.end(), Patch{block, 0, 0});
    for (; at != patches.end() && at->block == block; ++at)
        Put32(data, at->offset, at->value);
}

void Ext2Relocation::Keep(uint32_t block, const uint8_t* data) { kept[block].assign(data, data + bs); }

void Ext2Relocation::ReadSource(const uint32_t* blocks, uint32_t n, uint8_t* buffer)
{
    // Runs of blocks not kept are read; kept ones come from memory, never read back.
    uint32_t i = 0;
    while (i < n) {
        auto at = kept.find(blocks[i]);
        if (at != kept.end()) {
            std::memcpy(buffer + static_cast<size_t>(i) * bs, at->second.data(), bs);
            ++i;
            continue;
        }
        uint32_t j = i + 1;
        while (j < n && kept.count(blocks[j]) == 0)
            ++j;
        S.ReadBlocks(blocks + i, j - i, buffer + static_cast<size_t>(i) * bs);
        i = j;
    }
}

std::vector<uint32_t> Ext2Relocation::MoveOutGroups() const
{
    std::vector<uint32_t> groups;
    auto groupOf = [&](uint32_t b) { return (b - S.firstDataBlock) / S.blocksPerGroup; };
    for (size_t k = 0; k < outFrom.size(); ++k)
        groups.insert(groups.end(), {groupOf(outFrom[k]), groupOf(outTo[k])});
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    return groups;
}

void Ext2Relocation::MoveOut()
{
    if (outFrom.empty())
        return;
    const uint32_t batch = std::max<uint32_t>(1, 4194304u / bs);
    SectorBuffer buffer(batch * S.sectorsPerBlock, S.sectorSize);
    // 1. The copies, to places free in both; a moving indirect block already names the
    //    new places of its blocks.
    for (size_t at = 0; at < outFrom.size(); at += batch) {
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(batch, outFrom.size() - at));
        S.ReadBlocks(outFrom.data() + at, n, buffer.data());
        for (uint32_t k = 0; k < n; ++k) {
            uint8_t* data = buffer.data() + static_cast<size_t>(k) * bs;
            ApplyPatches(outFrom[at + k], data);
            // Off the grid a block moved out moves again, to the new grid: what was written
            // is not read back while the memory allows.
            if (S.BlockBitmap2.Test(outTo[at + k]) || (offGrid && kept.size() * bs < KeptBytes))
                Keep(outTo[at + k], data);
        }
        WriteSourceBlocks(outTo.data() + at, n, buffer.data());
    }
    // 2. The pointers that stay where they are switch to the copies, holder by holder;
    //    each pointer lies within one sector, so a torn write names old or new, both whole.
    const uint32_t reservedTable = Current()[0].inodeTable;
    for (size_t at = 0; at < holders.size(); at += batch) {
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(batch, holders.size() - at));
        ReadSource(holders.data() + at, n, buffer.data());
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t h = holders[at + k];
            uint8_t* data = buffer.data() + static_cast<size_t>(k) * bs;
            ApplyPatches(h, data);
            if (h >= reservedTable && h - reservedTable < rtb)
                std::memcpy(S.reservedInodeBuffer.data() + static_cast<size_t>(h - reservedTable) * bs, data, bs);
            S.WriteSectors(h * S.sectorsPerBlock, S.sectorsPerBlock, data);
            D.writtenSectors += S.sectorsPerBlock;
            Keep(h, data);
        }
        D.ReportProgress();
    }
    for (auto& c : cache)
        c.block = 0xFFFFFFFFu;

    // 3. The source's block bitmaps and group counts follow, so that the old volume is
    //    clean again (until they land its checker only finds bitmap differences).
    auto groupOf = [&](uint32_t b) { return (b - S.firstDataBlock) / S.blocksPerGroup; };
    for (uint32_t g : MoveOutGroups()) {
        uint32_t bitmap = Current()[g].blockBitmap;
        uint8_t* data = buffer.data();
        ReadSource(&bitmap, 1, data);
        const uint32_t start = S.GroupStart(g);
        int32_t change = 0;
        for (size_t k = 0; k < outFrom.size(); ++k) {
            if (groupOf(outFrom[k]) == g) {
                data[(outFrom[k] - start) / 8] &= static_cast<uint8_t>(~(1u << ((outFrom[k] - start) % 8)));
                ++change;
            }
            if (groupOf(outTo[k]) == g) {
                data[(outTo[k] - start) / 8] |= static_cast<uint8_t>(1u << ((outTo[k] - start) % 8));
                --change;
            }
        }
        S.WriteSectors(bitmap * S.sectorsPerBlock, S.sectorsPerBlock, data);
        D.writtenSectors += S.sectorsPerBlock;
        Keep(bitmap, data);
        uint8_t* d = S.descriptorBytes.data() + static_cast<size_t>(g) * DESCRIPTOR_SIZE;
        Put16(d, gd::FREE_BLOCKS, static_cast<uint16_t>(Get16(d, gd::FREE_BLOCKS) + change));
    }
    WriteSourceDescriptors();
}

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

std::vector<uint32_t> Ext2Relocation::GroupsByTable(const Ext2fsProcessor& fs)
{
    std::vector<uint32_t> groups(fs.groupCount);
    for (uint32_t g = 0; g < fs.groupCount; ++g)
        groups[g] = g;
    std::stable_sort(groups.begin(), groups.end(), [&](uint32_t a, uint32_t b) {
        return fs.descriptors[a].inodeTable < fs.descriptors[b].inodeTable;
    });
    return groups;
}

void Ext2Relocation::UsedTables()
{
    const uint32_t tables = S.groupCount * S.tableBlocks;
    usedTable.Resize(tables);
    // A word of the inode-use map at a time: a table block holds 8 inodes or more.
    for (uint32_t t = 0; t < tables; ++t)
        for (uint32_t k = 0; k < ipb; k += 32)
            if (S.inodeUse.BitsAt(t * ipb + k) & (ipb - k < 32 ? (1u << (ipb - k)) - 1 : ~0u)) {
                usedTable.Set(t);
                break;
            }
}

bool Ext2Relocation::TablesMoveInPlace() const
{
    if (!overlapping || offGrid || so != dof)
        return false;
    if (D.inodeCount < S.inodeCount && S.inodeUse.CountSet(D.inodeCount, S.inodeCount) != 0)
        return false;
    auto place = [](const Ext2fsProcessor& fs, uint32_t t) {
        return fs.descriptors[t / fs.tableBlocks].inodeTable + t % fs.tableBlocks;
    };
    const uint32_t destTableCount = D.groupCount * D.tableBlocks;
    for (uint32_t t = 0; t < usedTable.Count(); ++t)
        if ((t < rtb || usedTable.Test(t)) && (t >= destTableCount || place(D, t) != place(S, t)))
            return true;
    return false;
}

uint64_t Ext2Relocation::DestDataPlaces(uint64_t from, uint64_t to) const
{
    uint64_t n = 0;
    for (uint32_t g = 0; g < D.groupCount; ++g) {
        const uint64_t a =
            dof + std::max<uint64_t>(D.GroupStart(g), uint64_t(D.descriptors[g].inodeTable) + D.tableBlocks);
        const uint64_t z = dof + D.GroupEnd(g);
        const uint64_t x = std::max(a, from), y = std::min(z, to);
        n += x < y ? y - x : 0;
    }
    return n;
}

void Ext2Relocation::Views()
{
    diSrc.Reset(so);
    duSrc.Reset(so);
    stayRefs.Reset(so);
    freeData = dataTables = 0;
    const uint64_t destEnd = dof + D.blockCount;
    // The used blocks, by where they lie in the destination. Walking only the used
    // blocks and the tables keeps this from growing with the volume's size.
    uint64_t usedData = 0;
    ForEachUsed([&](uint64_t p) {
        if (UnderDestTable(p))
            diSrc.PushBack(p);
        else if (!Stays(p))
            duSrc.PushBack(p);
        else {
            ++usedData;
            if (Reference(p))
                stayRefs.PushBack(p);
        }
    });
    const uint64_t moving = diSrc.Size() + duSrc.Size() + (newJournal ? D.journalBlocks : 0);
    targets.Reset(dof);
    if (freeBothOnly) {
        // While the source is kept whole, and where the volume lies, moved blocks take
        // only places free in both, in order: they are the targets, and looking further
        // than the blocks that move would judge nothing more (a grow where the volume
        // lies moves none).
        if (moving != 0)
            ForEachFreeBoth([&](uint64_t p) {
                targets.PushBack(p);
                return targets.Size() < moving;
            });
        freeData = targets.Size();
    } else {
        // The destination's data blocks less the used ones and the source inode tables
        // among them.
        uint64_t dataPlaces = 0;
        for (uint32_t g = 0; g < D.groupCount; ++g) {
            const uint64_t from =
                std::max<uint64_t>(D.GroupStart(g), uint64_t(D.descriptors[g].inodeTable) + D.tableBlocks);
            const uint64_t to = D.GroupEnd(g);
            if (from < to)
                dataPlaces += to - from;
        }
        for (uint32_t g = 0; g < S.groupCount; ++g)
            for (uint32_t k = 0; k < S.tableBlocks; ++k) {
                const uint64_t p = uint64_t(S.descriptors[g].inodeTable) + k + so;
                if (DD(p) && !SU(p) && ST(p))
                    ++dataTables;
            }
        freeData = dataPlaces - usedData - dataTables;
    }
    // The blocks under the destination's inode tables must find free data places of
    // their own: were they to take the places of source inode tables, those tables
    // would be overwritten before the inode pass reads them.
    if (diSrc.Size() > freeData || moving > freeData + dataTables)
        throw keepSource ? Error(kNoRoomToKeep) : Error(ErrResizeImpossible);
    // Elsewhere the places, in order: free data places, then those of source inode tables
    // in the destination's data area (read by the inode pass before anything goes there).
    if (!freeBothOnly)
        for (int round = 0; round < 2 && targets.Size() < moving; ++round)
            for (uint64_t p = dof; p < destEnd && targets.Size() < moving; ++p)
                if (DD(p) && !SU(p) && ST(p) == (round == 1))
                    targets.PushBack(p);
    // Where the volume lies, a stop before the new superblock leaves the old one reading
    // the rewritten inodes and indirect blocks: the places they name anew must lie inside
    // it, past its end they would be out of its range.
    const uint64_t moved = diSrc.Size() + duSrc.Size();
    if (InPlace() && !keepSource && moved != 0 && targets.At(moved - 1) >= so + S.blockCount)
        throw Error(kNoRoomInPlace);
    uint64_t last = dof;
    targetFirst = destEnd;
    targets.ForEachRun([&](uint64_t first, uint64_t count) {
        targetFirst = std::min(targetFirst, first);
        last = std::max(last, first + count);
    });
    targetUsed.Resize(last > targetFirst ? static_cast<uint32_t>(last - targetFirst) : 0);
    targets.ForEachRun([&](uint64_t first, uint64_t count) {
        const uint32_t at = static_cast<uint32_t>(first - targetFirst);
        targetUsed.SetRange(at, at + static_cast<uint32_t>(count), true);
    });
}

void Ext2Relocation::Slots()
{
    // Slot order: the reserved tables, then source tables already on destination table
    // places, then those in the destination's data area, then the rest, each in the
    // order of their places; only the tables' own places are looked at.
    std::vector<uint64_t> stay, data, other;
    for (uint32_t g : GroupsByTable(S))
        for (uint32_t k = 0; k < S.tableBlocks; ++k) {
            const uint64_t p = uint64_t(S.descriptors[g].inodeTable) + k + so;
            if (!ST(p))
                continue;
            if (DT(p))
                stay.push_back(p);
            else if (DD(p))
                data.push_back(p);
            else
                other.push_back(p);
        }
    const uint32_t sourceTables = S.groupCount * S.tableBlocks;
    slotOfSrc.reset(static_cast<uint32_t*>(std::calloc(std::max<uint32_t>(sourceTables, 1), sizeof(uint32_t))));
    if (!slotOfSrc)
        throw std::bad_alloc();
    tableOfSlot.clear();
    for (uint32_t s = 0; s < rtb; ++s)
        tableOfSlot.push_back(s);
    for (auto* list : {&stay, &data, &other})
        for (uint64_t p : *list)
            tableOfSlot.push_back(static_cast<uint32_t>(SrcTable(p)));
    srcSlots = static_cast<uint32_t>(tableOfSlot.size());
    for (uint32_t s = 0; s < srcSlots; ++s)
        slotOfSrc[tableOfSlot[s]] = s + 1;

    destTables = D.groupCount * D.tableBlocks;
    destOfSlot.Reset(0);
    for (uint32_t s = 0; s < rtb; ++s)
        destOfSlot.PushBack(s);
    for (uint64_t p : stay)
        destOfSlot.PushBack(static_cast<uint32_t>(DestTable(p)));
    diSrc.ForEach([&](uint64_t p) {
        if (DT(p))
            destOfSlot.PushBack(static_cast<uint32_t>(DestTable(p)));
    });
    // Then the free destination tables, as they are found: most of a big volume's.
    for (uint32_t g : GroupsByTable(D))
        for (uint32_t k = 0; k < D.tableBlocks; ++k) {
            const uint64_t p = uint64_t(D.descriptors[g].inodeTable) + k + dof;
            if (DT(p) && !ST(p) && !SU(p))
                destOfSlot.PushBack(static_cast<uint32_t>(DestTable(p)));
        }
    if (destOfSlot.Size() != destTables)
        throw Error(kTableCount);
}

uint32_t Ext2Relocation::InodeSrc2Int(uint32_t i) const
{
    if (i >= S.inodeCount)
        throw Error(kSrc2Int);
    if (!S.inodeUse.Test(i))
        throw Error(kSrc2IntFree);
    uint32_t t = i / ipb;
    if (t < rtb)
        return i;
    return (slotOfSrc[t] - 1) * ipb + i % ipb;
}

uint32_t Ext2Relocation::InodeInt2Src(uint32_t r) const
{
    uint32_t s = r / ipb;
    if (s >= srcSlots)
        throw Error(kInt2Src);
    return tableOfSlot[s] * ipb + r % ipb;
}

bool Ext2Relocation::InternalUsed(uint32_t r) const
{
    if (r / ipb >= srcSlots)
        return false;
    // Asked for every inode of the destination: the map's words, once the number is
    // known to be inside it.
    const uint32_t i = InodeInt2Src(r);
    return i < S.inodeUse.Count() ? Bit(S.inodeUse, i) : S.inodeUse.Test(i);
}

void Ext2Relocation::MovedInodes()
{
    for (uint64_t r = static_cast<uint64_t>(D.inodeCount); r < static_cast<uint64_t>(srcSlots) * ipb; ++r)
        if (InternalUsed(static_cast<uint32_t>(r)))
            movedFrom.push_back(static_cast<uint32_t>(r));
    for (uint32_t r = 0; r < D.inodeCount && movedTo.size() < movedFrom.size(); ++r)
        if (r >= S.reservedInodes && !InternalUsed(r))
            movedTo.push_back(r);
    if (movedTo.size() < movedFrom.size())
        throw Error(ErrResizeImpossible);
}

void Ext2Relocation::RefuseRenumberingInPlace() const
{
    if (!InPlace() || keepSource)
        return;
    if (!movedFrom.empty())
        throw Error(kRenumberedInPlace);
    auto place = [](const Ext2fsProcessor& fs, uint32_t t) {
        return fs.descriptors[t / fs.tableBlocks].inodeTable + t % fs.tableBlocks;
    };
    for (uint32_t s = 0; s < srcSlots; ++s) {
        const uint32_t t = tableOfSlot[s];
        if (s >= destOfSlot.Size() || destOfSlot.At(s) != t || place(D, t) != place(S, t))
            throw Error(kRenumberedInPlace);
    }
}

uint32_t Ext2Relocation::RemapInode(uint32_t i) const
{
    uint32_t r = InodeSrc2Int(i);
    if (r >= D.inodeCount) {
        auto at = std::lower_bound(movedFrom.begin(), movedFrom.end(), r);
        r = movedTo[at - movedFrom.begin()];
    }
    uint32_t s = r / ipb;
    if (s >= destTables)
        throw Error(kRemapInode);
    return destOfSlot.At(s) * ipb + r % ipb;
}

uint32_t Ext2Relocation::DestInodeIsUsed(uint32_t j, uint32_t n) const
{
    if (j >= D.inodeCount)
        throw Error(kDestInode);
    // One table block is one slot: its inodes are one run of the source's inode-use map,
    // and those moved from beyond the destination's inode count one run of `movedTo`.
    const uint64_t slot = destOfSlot.IndexOf(j / ipb);
    const uint32_t s = slot < destOfSlot.Size() ? static_cast<uint32_t>(slot) : 0, r = s * ipb + j % ipb;
    uint32_t bits = s < srcSlots ? S.inodeUse.BitsAt(tableOfSlot[s] * ipb + j % ipb) : 0;
    for (auto at = std::lower_bound(movedTo.begin(), movedTo.end(), r); at != movedTo.end() && *at - r < n; ++at)
        bits |= 1u << (*at - r);
    return n < 32 ? bits & ((1u << n) - 1) : bits;
}

uint32_t Ext2Relocation::RemapBlock(uint32_t b) const
{
    if (b == 0 || b >= S.blockCount)
        throw Error(kRemapInvalid);
    uint64_t p = b + so;
    if (!SU(p))
        throw Error(kRemapFree);
    if (Stays(p))
        return static_cast<uint32_t>(p - dof);
    const uint64_t c = UnderDestTable(p) ? diSrc.LowerBound(p) : diSrc.Size() + duSrc.LowerBound(p);
    if (c >= targets.Size())
        throw Error(kRemapAfter);
    return static_cast<uint32_t>(targets.At(c) - dof);
}

uint32_t Ext2Relocation::IsTargetUsed(uint32_t d) const
{
    // The used source blocks that stay (while the source is kept, not those whose bytes
    // change), and the places that receive a moved block or the journal.
    // Off the grid no source block stays.
    const uint64_t p = d + dof;
    if (offGrid)
        return BitsFrom(targetUsed, targetFirst, p);
    const uint32_t used = BitsFrom(S.usedBlocks, so, p), refs = BitsFrom(S.BlockBitmap2, so, p);
    return (keepSource ? used & ~refs : used | refs) | BitsFrom(targetUsed, targetFirst, p);
}

void Ext2Relocation::FileTypes()
{
    // Switching the file-type feature on: every entry gets the type of the inode it
    // names, read from the source's inode tables before anything is written.
    entryTypes.assign(S.inodeCount, 0);
    for (uint32_t i = 0; i < S.inodeCount; ++i) {
        if (!S.inodeUse.Test(i))
            continue;
        entryTypes[i] = DirEntryTypeOfMode(Get16(SourceInode(i), in::MODE));
    }
}

const uint8_t* Ext2Relocation::SourceInode(uint32_t index)
{
    uint32_t t = index / ipb;
    if (t < rtb)
        return S.reservedInodeBuffer.data() + static_cast<size_t>(index) * INODE_SIZE;
    uint32_t block = (tablesMoved ? S.descriptors : original)[t / S.tableBlocks].inodeTable + t % S.tableBlocks;
    for (auto& c : cache)
        if (c.block == block)
            return c.data.data() + (index % ipb) * INODE_SIZE;
    Cached& c = cache[nextCache];
    nextCache ^= 1;
    if (c.data.size() == 0)
        c.data.Allocate(S.sectorsPerBlock, S.sectorSize);
    ReadSource(&block, 1, c.data.data());
    c.block = block;
    return c.data.data() + (index % ipb) * INODE_SIZE;
}

uint8_t* Ext2Relocation::ReadAndRemapBlocks(CopyReadAhead& reader, const std::function<void()>& next,
                                            const uint64_t* positions, uint32_t n, std::vector<uint32_t>& out,
                                            const uint64_t* places)
{
    uint8_t* buffer = reader.Take();
    next();
    // What the run wrote of the source comes from memory, never read back.
    if (!kept.empty())
        for (uint32_t k = 0; k < n; ++k)
            if (auto at = kept.find(static_cast<uint32_t>(positions[k] - so)); at != kept.end())
                std::memcpy(buffer + static_cast<size_t>(k) * bs, at->second.data(), bs);
    out.resize(n);
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t b = static_cast<uint32_t>(positions[k] - so);
        out[k] = places ? static_cast<uint32_t>(places[k] - dof) : static_cast<uint32_t>(positions[k] - dof);
        if (!S.BlockBitmap2.Test(b))
            continue;
        uint8_t* block = buffer + static_cast<size_t>(k) * bs;
        if (S.usedBlocks.Test(b)) {
            // A directory block: inode numbers, and the type bytes when they switch.
            uint32_t at = 0;
            while (at < bs) {
                if (bs - at < 8)
                    throw Error(kDirCorrupted);
                DirEntry e = DirEntry::At(block, at);
                if (e.length < e.nameLength + 8u || e.length > bs - at || e.length % 4 != 0)
                    throw Error(kDirCorrupted);
                if (e.inode != 0) {
                    Put32(block, at, RemapInode(e.inode - 1) + 1);
                    if (typeRewrite == 1)
                        block[at + 7] = 0;
                    else if (typeRewrite == 2)
                        block[at + 7] = entryTypes[e.inode - 1];
                }
                at += e.length;
            }
        } else {
            // An indirect block.
            for (uint32_t i = 0; i < S.pointersPerBlock; ++i) {
                uint32_t v = Get32(block, 4 * i);
                if (v != 0)
                    Put32(block, 4 * i, RemapBlock(v));
            }
        }
    }
    return buffer;
}

void Ext2Relocation::MoveBlocks(const RunList& from, const RunList* places, uint64_t firstPlace)
{
    if (from.Empty())
        return;
    const uint32_t batch = std::max<uint32_t>(1, 4194304u / (bs + 4) - 1);
    // The reader's two buffers: the next batch is read while the one before is remapped
    // and written. Read by the source and written by the destination, whose sectors may
    // differ in size, and read beside the writes: aligned to 4 KiB, which serves them all.
    // To another disk, the blocks that are written as read (all but the directory and
    // indirect blocks, which are remapped) are copied inside the kernel instead.
    CopyReadAhead reader(S, static_cast<size_t>(batch) * bs, &D, behind.get(), !behind);
    // Without the copies behind (which ask for their own sectors), the source is asked to
    // read exactly the blocks of the batches to come, a window ahead of the batch asked:
    // one batch read at a time keeps too few reads in a cold disk's queue, and advice for
    // sequential reads would read the free blocks between the runs too.
    const uint64_t window = std::max<uint64_t>(batch, AheadBytes / bs);
    uint64_t askedAhead = 0;
    auto readAhead = [&](uint64_t at) {
        const uint64_t to = std::min(from.Size(), at + batch + window);
        if (behind || to <= askedAhead || (to - askedAhead < batch && to < from.Size()))
            return;
        from.ForEachRunIn(askedAhead, to - askedAhead, [&](uint64_t p, uint64_t count) {
            if (p >= so && p - so < S.blockCount)
                DriveReadAhead(S.drive, S.startSector + static_cast<uint32_t>((p - so) * S.sectorsPerBlock),
                               static_cast<uint32_t>(std::min<uint64_t>(count, S.blockCount - (p - so)) *
                                                     S.sectorsPerBlock));
        });
        askedAhead = to;
    };
    std::vector<uint32_t> list, out;
    std::vector<uint8_t> unchanged;
    // The positions of the batch asked and of the one written, and the places of the latter.
    std::vector<uint64_t> asked(batch), positions(batch), where(places ? batch : 0);
    auto ask = [&](uint64_t at) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(batch, from.Size() - at));
        readAhead(at);
        from.Copy(at, n, asked.data());
        list.resize(n);
        unchanged.resize(n);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t b = static_cast<uint32_t>(asked[k] - so);
            list[k] = kept.count(b) ? CopyReadAhead::Skip : b;
            unchanged[k] = !S.BlockBitmap2.Test(b);
        }
        reader.AskBlocks(list.data(), n, unchanged.data());
    };
    ask(0);
    for (uint64_t at = 0; at < from.Size(); at += batch) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(batch, from.Size() - at));
        positions.swap(asked);
        if (places)
            places->Copy(firstPlace + at, n, where.data());
        // The next batch is read while this one is written: no write of a pass lands on a
        // block the pass still reads (moved blocks go to places free in the source,
        // staying ones back to their own).
        ReadAndRemapBlocks(
            reader,
            [&] {
                if (at + batch < from.Size())
                    ask(at + batch);
            },
            positions.data(), n, out, places ? where.data() : nullptr);
        reader.WriteBlocks(out.data(), n);
    }
}

void Ext2Relocation::TransformInode(uint32_t src, uint32_t dest, uint8_t* inode)
{
    const uint16_t mode = Get16(inode, in::MODE);
    const uint16_t type = mode & TYPE_MASK;
    if (src == 0) {
        // The destination carries no bad blocks.
        std::memset(inode, 0, INODE_SIZE);
        return;
    }
    if (dropJournal && src == S.journalIndex) {
        if (src == JOURNAL_INODE - 1) {
            std::memset(inode, 0, INODE_SIZE);
        } else {
            Put32(inode, in::SIZE, 0);
            Put32(inode, in::SIZE_HIGH, 0);
            Put32(inode, in::UNITS, 0);
            std::memset(inode + in::BLOCKS, 0, in::POINTER_COUNT * 4);
            Put32(inode, 32, Get32(inode, 32) & ~0x50u);
            uint32_t t = Get32(D.superblock, sb::LAST_CHECK);
            Put32(inode, in::ATIME, t);
            Put32(inode, in::MTIME, t);
        }
        return;
    }
    if (newJournal && dest == JOURNAL_INODE - 1) {
        D.BuildJournalInode(inode);
        return;
    }
    const uint32_t units = Get32(inode, in::UNITS);
    if (units != 0) {
        const uint32_t eaUnits = Get32(inode, in::EA_BLOCK) != 0 ? bs / 512 : 0;
        // Only files, directories and links with blocks of their own carry block
        // numbers in the pointer area: a device keeps its numbers there, and an inline
        // link (its only block an attribute block) its text.
        if ((type == TYPE_REGULAR || type == TYPE_DIRECTORY || type == TYPE_SYMLINK) && units > eaUnits) {
            for (uint32_t k = 0; k < in::POINTER_COUNT; ++k) {
                uint32_t v = Get32(inode, in::BLOCKS + 4 * k);
                if (v != 0)
                    Put32(inode, in::BLOCKS + 4 * k, RemapBlock(v));
            }
        }
        if (uint32_t a = Get32(inode, in::EA_BLOCK))
            Put32(inode, in::EA_BLOCK, RemapBlock(a));
    }
    if (type == TYPE_DIRECTORY && Get16(inode, in::LINKS) != 0)
        ++D.descriptors[dest / D.inodesPerGroup].directories;
}

bool Ext2Relocation::ReadsAsZeros(uint32_t block)
{
    const uint64_t lba = D.startSector + static_cast<uint64_t>(block) * D.sectorsPerBlock;
    if (lba + D.sectorsPerBlock > 0xFFFFFFFFull)
        return false;
    for (uint64_t at = lba; at < lba + D.sectorsPerBlock; at = holeEnd) {
        if (at < holeFirst || at >= holeEnd) {
            holeFirst = at;
            holeZeros = DriveZeroRun(D.drive, static_cast<uint32_t>(at), holeEnd);
        }
        if (!holeZeros)
            return false;
    }
    return true;
}

void Ext2Relocation::InodePass()
{
    // 1 MiB of table blocks a request: as quick to write as more, and the queue's pages,
    // filled again after each request, are few to fault in.
    const uint32_t capacity = std::max<uint32_t>(1, 1048576u / bs);
    SectorBuffer queue(capacity * D.sectorsPerBlock, D.sectorSize);
    std::vector<uint32_t> list;
    list.reserve(capacity);
    auto flush = [&] {
        if (!list.empty())
            D.WriteBlocks(list.data(), static_cast<uint32_t>(list.size()), queue.data());
        list.clear();
    };
    auto placeOf = [&](uint32_t s) {
        return D.descriptors[destOfSlot.At(s) / D.tableBlocks].inodeTable + destOfSlot.At(s) % D.tableBlocks;
    };
    // A destination table block is put together whole before it is written, so a source
    // table block on the same place is read before it is overwritten.
    auto build = [&](uint32_t s) {
        uint8_t* out;
        if (s < rtb) {
            out = D.reservedInodeBuffer.data() + static_cast<size_t>(s) * bs;
        } else {
            out = queue.data() + list.size() * static_cast<size_t>(bs);
        }
        std::memset(out, 0, bs);
        // The slot's used inodes and those moved into it, a word at a time: most slots of
        // a large volume hold none.
        bool placed = false;
        const uint32_t first = s * ipb;
        auto moved = std::lower_bound(movedTo.begin(), movedTo.end(), first);
        for (uint32_t k0 = 0; k0 < ipb; k0 += 32) {
            const uint32_t n = std::min(ipb - k0, 32u), mask = n < 32 ? (1u << n) - 1 : ~0u;
            const uint32_t used = s < srcSlots ? S.inodeUse.BitsAt(tableOfSlot[s] * ipb + k0) & mask : 0;
            uint32_t arriving = 0;
            for (auto m = moved; m != movedTo.end() && *m - first - k0 < n; ++m)
                arriving |= 1u << (*m - first - k0);
            for (uint32_t bits = used | arriving; bits != 0; bits &= bits - 1) {
                const uint32_t k = k0 + static_cast<uint32_t>(std::countr_zero(bits));
                uint32_t src;
                if ((used >> (k - k0)) & 1u)
                    src = tableOfSlot[s] * ipb + k;
                else
                    src = InodeInt2Src(movedFrom[static_cast<size_t>(moved++ - movedTo.begin())]);
                const uint32_t dest = destOfSlot.At(s) * ipb + k;
                uint8_t* inode = out + k * INODE_SIZE;
                std::memcpy(inode, SourceInode(src), INODE_SIZE);
                TransformInode(src, dest, inode);
                placed = true;
            }
        }
        // A new journal's inode, whether a source inode landed there or not (one that did
        // was turned into the same).
        if (newJournal && (JOURNAL_INODE - 1) / ipb == destOfSlot.At(s)) {
            D.BuildJournalInode(out + ((JOURNAL_INODE - 1) % ipb) * INODE_SIZE);
            placed = true;
        }
        if (s < rtb)
            return;
        const uint32_t place = placeOf(s);
        // A block without inodes over a source table block that holds none keeps what
        // it holds: free inodes, which are no one's; so does one that reads as zeros. It
        // counts as written.
        const int64_t under = offGrid ? -1 : SrcTable(place + dof);
        const bool keeps = under >= rtb && !usedTable.Test(static_cast<uint32_t>(under));
        if (!placed && (keeps || ReadsAsZeros(place))) {
            D.writtenSectors += D.sectorsPerBlock;
            return;
        }
        list.push_back(place);
        if (list.size() == capacity)
            flush();
    };
    // Where the volume lies, the table blocks on places that hold its data (under tables
    // that grow) go last: until the inodes and the reserved tables naming the copies of
    // that data stand, the old inodes still name it there. Each slot reads only its own
    // place, so the order is free.
    auto overData = [&](uint32_t s) { return InPlace() && !keepSource && s >= rtb && SU(placeOf(s) + dof); };
    for (uint32_t s = 0; s < destTables; ++s)
        if (!overData(s))
            build(s);
    flush();
    // The reserved tables.
    std::vector<uint32_t> reserved(rtb);
    for (uint32_t s = 0; s < rtb; ++s)
        reserved[s] = D.descriptors[s / D.tableBlocks].inodeTable + s % D.tableBlocks;
    SectorBuffer aligned(rtb * D.sectorsPerBlock, D.sectorSize);
    std::memcpy(aligned.data(), D.reservedInodeBuffer.data(), D.reservedInodeBuffer.size());
    D.WriteBlocks(reserved.data(), rtb, aligned.data());
    for (uint32_t s = rtb; s < destTables; ++s)
        if (overData(s))
            build(s);
    flush();
}

void Ext2Relocation::Bitmaps()
{
    SectorBuffer buffer(D.sectorsPerBlock, D.sectorSize);
    uint8_t* w = buffer.data();
    uint64_t freeBlocks = 0, freeInodes = 0;
    for (uint32_t g = 0; g < D.groupCount; ++g) {
        GroupDescriptor& d = D.descriptors[g];
        D.InitGroupBlockBitmap(g, w);
        // The data places a word at a time, the words aligned on the group's start.
        const uint32_t S0 = D.GroupStart(g), end = D.GroupEnd(g), first = d.inodeTable + D.tableBlocks;
        uint32_t used = 0;
        for (uint32_t at = first < end ? (first - S0) & ~31u : end - S0; at < end - S0; at += 32) {
            const uint32_t lo = std::max(first - S0, at) - at, hi = std::min(end - S0 - at, 32u);
            const uint32_t bits = IsTargetUsed(S0 + at) & (hi < 32 ? (1u << hi) - 1 : ~0u) & ~((1u << lo) - 1);
            used += CountBits(bits);
            for (uint32_t b = 0; b < 4; ++b)
                w[at / 8 + b] |= static_cast<uint8_t>(bits >> (8 * b));
        }
        const uint32_t free = first < end ? end - first - used : 0;
        d.freeBlocks = static_cast<uint16_t>(free);
        freeBlocks += free;
        D.WriteBlocks(&d.blockBitmap, 1, w);

        // The inodes a table block's share at a time (at most a word; a table block holds
        // a multiple of 8).
        std::memset(w, 0xFF, bs);
        const uint32_t step = std::min(ipb, 32u);
        uint32_t usedI = 0;
        for (uint32_t k = 0; k < D.inodesPerGroup; k += step) {
            const uint32_t bits = DestInodeIsUsed(g * D.inodesPerGroup + k, step);
            usedI += CountBits(bits);
            for (uint32_t b = 0; b < step; b += 8)
                w[(k + b) / 8] = static_cast<uint8_t>(bits >> b);
        }
        const uint32_t freeI = D.inodesPerGroup - usedI;
        d.freeInodes = static_cast<uint16_t>(freeI);
        freeInodes += freeI;
        D.WriteBlocks(&d.inodeBitmap, 1, w);
    }
    D.freeBlocks = static_cast<uint32_t>(freeBlocks);
    D.freeInodes = static_cast<uint32_t>(freeInodes);
}

void Ext2Relocation::Arrange()
{
    if (S.usedBlocks.Count() != S.blockCount || S.inodeUse.Count() != S.inodeCount ||
        S.reservedInodeBuffer.size() != static_cast<size_t>(S.reservedTableBlocks) * S.blockSize)
        throw Error(kUnchecked);
    bs = S.blockSize;
    ipb = S.inodesPerBlock;
    rtb = S.reservedTableBlocks;
    const bool destExt3 = D.GetType() == FS_EXT3;
    newJournal = destExt3 && S.GetType() != FS_EXT3;
    dropJournal = !destExt3 && S.GetType() == FS_EXT3 && S.journalIndex != 0xFFFFFFFFu;
    if ((S.features ^ D.features) & Ext2fsProcessor::FeatureFileType)
        typeRewrite = (D.features & Ext2fsProcessor::FeatureFileType) ? 2 : 1;

    // The boot area is read before anything could overwrite it.
    {
        uint32_t sectors = std::max<uint32_t>(1, SUPERBLOCK_OFFSET / S.sectorSize);
        SectorBuffer boot(sectors, S.sectorSize);
        S.ReadSectors(0, sectors, boot.data());
        D.bootArea.assign(boot.data(), boot.data() + SUPERBLOCK_OFFSET);
    }
    original = S.descriptors;
    if (typeRewrite == 2)
        FileTypes();

    // 1, 2. Bad blocks and a dropped journal leave the maps.
    if (S.badBlocks)
        S.CollectInodeBlocks(0, S.badBlocks, 1);
    sourceUsed = S.usedDataBlocks;
    sourceFree = S.freeBlocks;
    if (dropJournal) {
        Bitmap used = S.usedBlocks, refs = S.BlockBitmap2;
        S.CollectInodeBlocks(S.journalIndex, S.journalBlocks, 0);
        oldJournal.Resize(S.blockCount);
        for (uint32_t w = 0; w < used.WordCount(); ++w)
            oldJournal.Words()[w] =
                (used.Words()[w] | refs.Words()[w]) & ~(S.usedBlocks.Words()[w] | S.BlockBitmap2.Words()[w]);
    }

    // 3, 4. The destination's superblock starts as the source's and takes the new
    //    layout; the reserved share of blocks keeps its ratio.
    D.minimumBlocks = D.blockCount;
    D.reservedInodeBuffer.assign(static_cast<size_t>(rtb) * bs, 0);
    std::memcpy(D.superblock, S.superblock, SUPERBLOCK_SIZE);
    D.InitSuperblock();

    // 5. From here the source's used-block map holds data and attribute blocks only.
    S.usedBlocks.SetRange(0, S.firstDataBlock, false);
    for (uint32_t g = 0; g < S.groupCount; ++g) {
        const GroupDescriptor& d = S.descriptors[g];
        if (S.HasCopy(g))
            S.usedBlocks.SetRange(S.GroupStart(g), S.GroupStart(g) + S.descriptorBlocks + 1, false);
        S.usedBlocks.Clear(d.blockBitmap);
        S.usedBlocks.Clear(d.inodeBitmap);
        S.usedBlocks.SetRange(d.inodeTable, d.inodeTable + S.tableBlocks, false);
    }

    // 6. Where everything goes; every refusal comes before the first write.
    Offsets();
    UsedTables();
    keepSource = CanKeepSource();
    freeBothOnly = keepSource || InPlace();
    if (keepSource)
        PlanMoveOut();
    Views();
    Slots();
    MovedInodes();
    RefuseRenumberingInPlace();
}

void Ext2Relocation::Run()
{
    Arrange();
    const bool destExt3 = D.GetType() == FS_EXT3;
    const uint32_t N1 = static_cast<uint32_t>(diSrc.Size()), N2 = static_cast<uint32_t>(duSrc.Size());

    // 7. A new journal takes the free places after the moved blocks.
    uint32_t J = newJournal ? D.journalBlocks : 0;
    D.journalBlockList.clear();
    if (J) {
        for (uint32_t k = 0; k < J; ++k)
            D.journalBlockList.push_back(static_cast<uint32_t>(targets.At(N1 + N2 + k) - dof));
        std::sort(D.journalBlockList.begin(), D.journalBlockList.end());
        if (D.journalBlockList.back() >= D.blockCount)
            throw Error(kJournalBlock);
    }
    if (destExt3 && !newJournal && S.journalIndex != 0xFFFFFFFFu && S.journalIndex >= S.reservedInodes)
        D.journalIndex = RemapInode(S.journalIndex);
    if (destExt3 && D.journalIndex != 0xFFFFFFFFu)
        Put32(D.superblock, sb::JOURNAL_INUM, D.journalIndex + 1);

    // 8, 9. The planned writes.
    const uint32_t K = static_cast<uint32_t>(stayRefs.Size());
    uint64_t metadata = static_cast<uint64_t>(D.Copies()) * (D.descriptorBlocks + 1) +
                        static_cast<uint64_t>(D.groupCount) * (D.tableBlocks + 2) + D.firstDataBlock;
    D.writtenSectors = 0;
    uint64_t movedOut = outFrom.empty() ? 0 : outFrom.size() + holders.size() + MoveOutGroups().size() + S.descriptorBlocks;
    if (!movedGroups.empty())
        movedOut += movedGroups.size() * (S.tableBlocks + 2) + S.descriptorBlocks;
    D.StartProgress(static_cast<uint32_t>((metadata + movedOut + N1 + N2 + J + K) * D.sectorsPerBlock));

    if (!overlapping && D.CopiesFrom(S))
        behind = std::make_unique<KernelCopies>(S, D);
    // The source's blocks under the destination's metadata move out of its way, inside
    // the source.
    if (keepSource) {
        // The blocks on the tables' new places leave first.
        MoveOut();
        MoveTables();
    }

    // 10. The blocks under the destination's inode tables leave first.
    MoveBlocks(diSrc, &targets);
    // 11, 12. The inode tables and every other block that must move: the blocks first,
    //    so that no inode names a place before its block is there, unless some go where
    //    a source inode table lies, which the inode pass must read first.
    bool blocksFirst = true;
    for (uint32_t k = 0; k < N2 && blocksFirst; ++k)
        blocksFirst = !ST(targets.At(N1 + k));
    if (blocksFirst)
        MoveBlocks(duSrc, &targets, N1);
    // 13. Staying blocks that hold block or inode numbers are rewritten in place. Where
    //    the volume lies they go before the inode pass: the indirect blocks then name the
    //    copies before the tables, growing, are written over the blocks they named.
    if (InPlace())
        MoveBlocks(stayRefs, nullptr);
    InodePass();
    if (!blocksFirst)
        MoveBlocks(duSrc, &targets, N1);
    if (!InPlace())
        MoveBlocks(stayRefs, nullptr);
    // 14, 15. Bitmaps and counts.
    Bitmaps();

    // The reserved share, in the source's ratio.
    uint64_t R = Get32(S.superblock, sb::RESERVED_BLOCKS);
    uint64_t Dsum = static_cast<uint64_t>(sourceFree) + sourceUsed;
    R = std::min(R, Dsum);
    uint64_t scaled = Dsum ? (R * (static_cast<uint64_t>(D.freeBlocks) + D.usedDataBlocks) + Dsum / 2) / Dsum : 0;
    Put32(D.superblock, sb::RESERVED_BLOCKS, static_cast<uint32_t>(scaled));

    // The superblock's copy of the journal inode's block map follows the journal.
    if (destExt3 && D.journalIndex == JOURNAL_INODE - 1) {
        const uint8_t* j = D.reservedInodeBuffer.data() + (JOURNAL_INODE - 1) * INODE_SIZE;
        std::memcpy(D.superblock + sb::JNL_BLOCKS, j + in::BLOCKS, in::POINTER_COUNT * 4);
        Put32(D.superblock, sb::JNL_BLOCKS + 15 * 4, Get32(j, in::SIZE_HIGH));
        Put32(D.superblock, sb::JNL_BLOCKS + 16 * 4, Get32(j, in::SIZE));
        D.superblock[sb::JNL_BACKUP_TYPE] = 1;
    }

    // 16. The journal, the superblock and descriptor copies.
    // After the last write the new volume is complete and the old one gone: a count of
    // written sectors that differs from the plan would be a defect of the count, not a
    // reason to report the run failed and leave the partition entry unwritten.
    // While the old volume is kept, its primary superblock and descriptors are what it
    // still reads under the new primary.
    auto oldNeeds = [this](uint32_t sector) {
        const int64_t p = int64_t(D.startSector) + sector - int64_t(S.startSector);
        return p >= 0 && S.PrimaryNeedsSector(static_cast<uint64_t>(p));
    };
    if (behind)
        behind->Finish();
    D.WriteFinalMetadata(keepSource ? std::function<bool(uint32_t)>(oldNeeds) : nullptr);
    D.ReportProgress();
}

void Ext2fsProcessor::Resize(FSProcessor& source)
{
    if (source.GetType() != FS_EXT2 && source.GetType() != FS_EXT3)
        throw Error(ErrResizeImpossible);
    auto& s = static_cast<Ext2fsProcessor&>(source);
    if (s.Refusal())
        throw Error(s.Refusal());
    Ext2Relocation(s, *this).Run();
}

void Ext2fsProcessor::RefuseWhatRelocationRefuses(Ext2fsProcessor& source)
{
    if (source.Refusal())
        throw Error(source.Refusal());
    // The run takes the destination's block count as its minimum size; a plan hands out
    // its own.
    const uint32_t minimum = minimumBlocks;
    try {
        Ext2Relocation(source, *this).Arrange();
    } catch (...) {
        minimumBlocks = minimum;
        throw;
    }
    minimumBlocks = minimum;
}

} // namespace resizer
