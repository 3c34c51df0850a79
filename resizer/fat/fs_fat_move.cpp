// Copy, move and resize of FAT volumes. The fully checked source gives, by rank of its
// used clusters, the chains, the directory clusters and the sectors each file uses in its
// clusters. The destination is rebuilt from them: a first pass decides where every piece
// of data goes, batch by batch, without touching the disk; a second pass reads each batch
// whole, converts its directories and writes it (to another disk, the file data, which
// goes over unchanged, is copied inside the kernel as the batch is written instead of
// being read); the tables, the root and the boot area follow. On the same drive a piece of data may only be placed where no source data lies
// that has not been read in this or an earlier batch, so an overlapping move never
// destroys what it still has to copy; and where the copies would land on old clusters the
// old volume still reads, the old clusters in the new data area whose data is copied
// anyway first move out of it inside the old volume, so that until the switch the copies
// lie only where the old volume has nothing. The tables, the root and the boot area go
// last, through a switch that keeps a readable volume at every write. A move by less than
// the metadata first tells the old volume to read one of its tables alone and lands one
// new table in the other's place; where that is not enough (the new fixed root lies on
// the old one) it is refused before the first write. A FAT32 grow whose tables cover
// more of the old volume than its clusters can leave copies every cluster past them and
// turns over the same way, or, where no new table finds such a place, through the head of
// the new first table alone, in the place of the old first one. A FAT12/16 shrink where the volume
// lies into other tables whose data would land on old clusters already read, or whose
// only switch writes the new tables and root over ones the old volume reads, has no such
// order and is refused; planning then keeps the data area, root and cluster numbers
// instead, and such a shrink copies nothing: the clusters past the new end move below it
// inside the old volume, one pointer at a time, and the smaller tables and the boot
// sector turn it over.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "resizer/fat/fat_failures.h"
#include "resizer/fat/fs_fat.h"
#include "resizer/fat/fs_fat16.h"
#include "resizer/fat/fs_fat_boot.h"
#include "resizer/generic/read_ahead.h"
#include "resizer/library/endian.h"

namespace resizer {

using namespace fat_failures;

namespace {

constexpr uint32_t BatchBytes = 4u << 20;
// The most sectors of a new table built and written at a time (64 KiB).
constexpr uint32_t TablePieceSectors = 128;

// A run of sectors of one transfer and where it sits in the batch buffer.
using run = CopyReadAhead::Run;

void add_run(std::vector<run>& runs, uint64_t sector, uint32_t count, size_t offset)
{
    if (!runs.empty()) {
        run& last = runs.back();
        if (last.first + last.count == sector && last.offset + static_cast<size_t>(last.count) * 512 == offset) {
            last.count += count;
            return;
        }
    }
    runs.push_back({sector, count, offset});
}

void put_entry(uint8_t* table, uint32_t bits, uint32_t e, uint32_t v)
{
    if (bits == 32) {
        put32(table + 4 * static_cast<size_t>(e), v & 0x0FFFFFFF);
    } else if (bits == 16) {
        put16(table + 2 * static_cast<size_t>(e), static_cast<uint16_t>(v));
    } else {
        uint8_t* p = table + 3 * static_cast<size_t>(e / 2);
        v &= 0x0FFF;
        if (e & 1) {
            p[1] = static_cast<uint8_t>((p[1] & 0x0F) | (v << 4));
            p[2] = static_cast<uint8_t>(v >> 4);
        } else {
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>((p[1] & 0xF0) | (v >> 8));
        }
    }
}

} // namespace

class FATRelocation {
public:
    FATRelocation(FATProcessor& source, FATProcessor& destination) : S(source), D(destination) {}
    void Run();
    // Everything the run decides before its first write where no old cluster lies under
    // the new metadata, refusals included; it only reads. Planning asks it too, so that
    // plan and commit cannot judge a layout apart.
    void Arrange(bool onSameDrive, bool refuse = true);
    // Of an arranged run: the clusters the destination lacks to keep the old volume whole
    // until the switch (0 when none, or where more would not help).
    uint32_t PlacesShort() const { return PlacesShort(nullptr); }
    // The same decisions where old clusters under the new metadata must move first
    // (`moves`, as the old volume's ClustersToClear gives them): made on the old volume's
    // maps as the clearing will leave them, before anything is written, so that a
    // refusal comes before the clearing's writes. The maps are given back as they were.
    void ArrangeCleared(const std::vector<std::pair<uint32_t, uint32_t>>& moves);

private:
    // Everything after the clearing of the new metadata's place.
    void Relocate();
    // A piece of work that goes into one batch whole: a file cluster (or its pieces, or a
    // merged group, or to another disk the clusters of a run of ranks), a whole
    // directory, or the fixed root becoming a chain.
    struct unit {
        enum kind_t { File, Directory, FixedRoot } kind = File;
        uint32_t startRank = 0;          // the directory's first cluster, by rank
        bool root = false;
        std::vector<uint32_t> blocks;    // source blocks, one per destination cluster
    };
    struct placed_unit {
        unit::kind_t kind;
        uint32_t startRank;
        bool root;
        uint32_t firstItem, items;
    };

    bool Live(uint32_t r) const { return S.chainMap.Get(r) >= FATProcessor::ChainEnd; }
    bool Bad(uint32_t r) const { return S.chainMap.Get(r) == FATProcessor::ChainBad; }
    bool IsDirectory(uint32_t r) const { return S.directoryClusters.Test(r); }
    uint32_t Next(uint32_t r) const { return S.chainMap.Get(r); }
    uint32_t PiecesUsed(uint32_t r) const;
    uint64_t SourceDataStart() const { return static_cast<uint64_t>(S.startSector) + S.firstDataSector; }
    uint64_t DestPlace(uint32_t i) const
    {
        return static_cast<uint64_t>(D.startSector) + D.firstDataSector + static_cast<uint64_t>(i) * D.sectorsPerBlock;
    }
    // Absolute first sector of a source block.
    uint64_t BlockSector(uint32_t b) const;
    // The same where the cluster of the block's rank is known.
    uint64_t BlockSectorIn(uint32_t b, uint32_t cluster) const;
    uint32_t RankOfBlock(uint32_t b) const { return split > 1 ? b / split : b; }

    // Moves the old volume's clusters under the new boot area, tables and root, inside the
    // old volume, to clusters both volumes leave free, then checks the old volume again so
    // that the maps name their new places. Each step is one write of bytes nothing names
    // yet, or one sector that names them instead of the old place, so a stop leaves the
    // old volume readable, at worst with a lost chain for the checker to free.
    void ClearNewMetadataArea();
    // Moves old clusters to the paired clusters, one write of bytes nothing names yet or
    // one sector that names them instead of the old place at a time, then checks the old
    // volume again.
    void MoveOldClusters(const std::vector<std::pair<uint32_t, uint32_t>>& moves);
    // What MoveOldClusters keeps while it runs: the old active table as it writes it, each
    // cluster's predecessor in its chain, where each chain start is named and where the
    // ".." entries naming each directory lie, the directories, and where each moved
    // cluster went.
    struct old_moves {
        static constexpr uint32_t None = 0xFFFFFFFF;
        // A directory entry: the sector (of the volume) and offset it lies at.
        struct place {
            uint32_t sector, offset;
        };
        explicit old_moves(uint32_t fatSectors) : table(fatSectors, 512) {}
        SectorBuffer table;
        std::vector<uint32_t> pred;
        std::map<uint32_t, place> named;
        std::multimap<uint32_t, place> dotdots;
        std::vector<bool> seen;
        std::map<uint32_t, uint32_t> movedTo;
    };
    // The next cluster of a chain in the old table as written so far, or None.
    uint32_t OldNext(const old_moves& m, uint32_t i) const;
    // Sets an entry of the old table and writes the sectors holding it in every copy.
    void SetOldEntry(old_moves& m, uint32_t i, uint32_t value);
    void LinkPredecessors(old_moves& m) const;
    // Walks the old tree from its root, noting every entry that names a chain start.
    void FindNames(old_moves& m) const;
    void ScanDirectory(old_moves& m, const std::vector<uint32_t>& sectors, bool root,
                       std::vector<uint32_t>& queue) const;
    std::vector<uint32_t> OldChainSectors(const old_moves& m, uint32_t c) const;
    // Where a sector of the old volume lies now that some clusters moved.
    uint32_t CurrentSector(const old_moves& m, uint32_t sector) const;
    // Points the directory entry at `where` at cluster `to`.
    void PointAt(const old_moves& m, const old_moves::place& where, uint32_t to);
    void MoveOldCluster(old_moves& m, uint32_t from, uint32_t to);
    void CopyOldCluster(uint32_t from, uint32_t to, bool directory);
    void PointRootClusterAt(uint32_t to);
    // Of an arranged run whose data would land on old clusters the old volume still
    // reads: old clusters in the new data area whose data is copied anyway (directories,
    // mostly), each paired with an old free cluster outside the new volume, enough that
    // once they lie there every copy lands where the old volume has nothing. Empty when
    // nothing must move, or when the free clusters outside are too few.
    std::vector<std::pair<uint32_t, uint32_t>> RoomToMake() const;
    // How many places the copies lack for that, when every old cluster that can move out
    // has moved; `moves` (when given) gets the moves where none lack. 0 also where more
    // places would not help.
    uint32_t PlacesShort(std::vector<std::pair<uint32_t, uint32_t>>* moves) const;
    // Whether a data place holds nothing the old volume reads: unused, or the sectors of
    // an old file cluster beyond the file's end.
    bool PlaceUnread(uint32_t i) const;
    // A shrink where the volume lies that keeps its data area, root and cluster numbers:
    // the same cluster size, data start and root, only the count (and with it the tables)
    // smaller. Every cluster stays where it lies, and those beyond the new end first move
    // below it inside the old volume, one pointer at a time. A FAT32 grow whose tables
    // keep their size and place keeps its data area alike, every cluster where it lies.
    bool KeepsDataArea() const;
    // The decisions of such a shrink: which old clusters move where (each beyond the new
    // end to one below it that the old volume leaves free), the root's label sectors, and
    // every cluster mapped to itself. Refused when the free clusters are too few, or the
    // smaller tables find no place the old volume can do without until the switch.
    void ArrangeInPlace();
    // Its writes: where the smaller tables take the end of the old ones' place, the old
    // volume is first told to read its first copy alone, which ends before them; then the
    // tables, the root's label and the boot sector.
    void WriteInPlace(const SectorBuffer& area);
    // The sectors WriteInPlace writes.
    uint64_t InPlaceWrites() const;
    // Such a shrink whose tables move: the old volume reads one table spanning its copies.
    bool InPlaceTablesMove() const { return D.reservedSectors != S.reservedSectors; }
    // A FAT12/16 shrink where the volume lies into other tables whose data must land on
    // old clusters already read, or whose switch can only write the new tables and root
    // over tables or a root the old volume reads: a stop before the new boot sector
    // leaves neither volume. The layout that keeps the data area serves instead.
    bool ShrinkWithoutSafeOrder() const;
    // Moves the old volume's maps as ClearNewMetadataArea moves its clusters on the disk.
    void MoveInMaps(const std::vector<std::pair<uint32_t, uint32_t>>& moves);
    // Entries read before the clearing name the moved clusters' new places.
    void RenameCleared(uint8_t* entries, uint32_t count) const;
    // Reads the whole FAT32 root chain of the source.
    void ReadRootChain(SectorBuffer& into) const;
    void Invert();
    void MarkBadPlacesAndExact();
    // The next unit in rank order; a file's takes at most `room` blocks.
    bool NextUnit(unit& u, uint32_t room);
    bool PlaceFree(uint32_t i) const;
    // Whether the old volume leaves the absolute sectors [a, b) alone: no boot area, FAT
    // or root of it and no cluster it uses, so that writing there keeps it whole.
    bool SectorsSpare(uint64_t a, uint64_t b) const;
    bool PlaceSpare(uint32_t i) const { return PlaceUnread(i); }
    bool Place(unit& u);
    bool PlaceOn(unit& u, bool spareOnly);
    void SetCopied(const unit& u, bool value);
    void PlanBatches();
    int64_t NewFirst(int64_t index) const;
    void ConvertDirectory(const uint8_t* from, uint32_t n, uint8_t* to, uint32_t m, int64_t own, bool root) const;
    void ConvertRoots();
    void CopyBatches();
    // The runs to read and to write of the units [first, end) of a batch laid out in
    // `buffer`, where the fixed root and the padding of merged groups are put at once.
    // With `copies`, the file data, which is written as read, goes there instead of to
    // `reads`.
    void GatherBatch(uint32_t first, uint32_t end, uint8_t* buffer, std::vector<run>& reads, std::vector<run>& writes,
                     std::vector<run>* copies) const;
    void BuildTables();
    // Writes sectors [from, to) of FAT copy `copy`.
    void WriteTable(uint32_t copy, uint32_t from, uint32_t to);
    // Writes sectors [from, to) of a table of `sectors` sectors at sector `at` that holds
    // the entries of the first `clusters` clusters, and of the `copies` - 1 tables that
    // follow it, each piece built once for all of them where they lie whole pages apart.
    void WriteTableAt(uint32_t at, uint32_t sectors, uint32_t clusters, uint32_t from, uint32_t to,
                      uint32_t copies = 1);
    void BuildBootArea(SectorBuffer& area);
    // How the disk turns over from the old volume to the new one.
    enum class switchover {
        Plain,        // the tables, the root, the boot area
        OldSecondFAT, // the old volume first told to read its second FAT alone
        NewLastFAT,   // the new volume first told to read its last FAT alone
        Interim,      // a smaller volume over the new root and data stands in between
        ShortRoot,    // two volumes stand in between, whose root holds only its entries
        InPlace,      // the data area and root stay: the tables, then the boot sector
        OneTableEach, // the old volume first told to read one of its tables alone, then
                      // the new one told to read one of its own alone
        TableHead,    // the old volume first told to read its last table alone, then a
                      // volume of the new first table's head stands in between
    };
    switchover ChooseSwitchover() const;
    // A move whose new tables fall on the old ones: once the old volume reads one of its
    // copies alone (the first, told it spans the place of all, or the last), the places
    // of the others are free, and one new copy (the fixed root with it) may land there
    // or where the old volume has nothing else; a boot sector naming that copy alone
    // then turns the disk over. `ok` false where no such pair of copies fits.
    struct one_table_each {
        bool ok = false;
        bool oldFirst = false, newFirst = false;
        // The FAT32 boot area but its first sector lands before the switch too; where it
        // does not, the interim volume names no FSInfo sector and no backup.
        bool reservedFirst = false;
    };
    one_table_each TablesKept() const;
    // A FAT32 grow where the volume lies whose tables cover what the old volume reads
    // (larger ones than the old volume itself, say), with every copy landed where the old
    // volume has nothing: once the old volume reads its last table alone, the head of
    // the new first table, the entries of the clusters the copies reach, fits in the
    // place of the others. With the new data area it is a whole volume, which one boot
    // sector puts in place; the rest of the new tables then lies where it reads nothing.
    // The clusters that volume counts (0: none fits).
    uint32_t TableHeadClusters() const;
    void WriteThroughTableHead(const SectorBuffer& area);
public:
    // Of a same-drive run that no clearing of the new metadata's place makes safe: whether
    // it turns over without it, arranged on the old volume as it lies, through a switch
    // that writes before its boot sector only where the old volume reads nothing (one
    // table each, or the new first table's head).
    bool TurnsOverWithoutClearing();
private:
    // Whether the absolute sectors [a, b) may be written while the old volume reads only
    // the table copy that `oldFirst` names: what it leaves alone, the places of its other
    // copies, and its reserved sectors past the boot sector that hold boot code.
    bool SectorsSpareWithOneOldTable(uint64_t a, uint64_t b, bool oldFirst) const;
    // Whether the old volume's table copies hold the same entries (read once).
    bool OldCopiesEqual() const;
    void WriteThroughOneTableEach(const SectorBuffer& area);
    bool CanSwitchThroughSecondFAT() const;
    // Whether the only order left puts new tables over the old ones that the old volume
    // still reads, which no stop between them survives.
    bool PlainOverOldTables() const;
    bool CanSwitchThroughNewLastFAT() const;
    // The volume that stands between the old one and the new where the new last table
    // falls on the old volume's tables or root: the new root and data area, with one
    // table of only the clusters the placed data reaches, right before the root, the
    // sectors before that table counted as reserved. Its clusters are 0 when none fits
    // on places the old volume leaves alone.
    struct interim_volume {
        uint32_t clusters = 0, fatSectors = 0, reservedSectors = 0, rootSectors = 0;
        // The second volume of a short root: the clusters whose entries the new first
        // copy holds before the first interim table.
        uint32_t headClusters = 0;
    };
    interim_volume Interim() const;
    // Where no copy's place is left for the interim table (a single FAT), or the table
    // of the clusters the data reaches is longer than the place before the new root: an
    // interim volume whose root is cut to the sectors the entries fill, at the end of the
    // new root's place, with its table right before them. A second one then reads the
    // new first copy, written before that table, counted as one table that reaches up to
    // the short root, with only the clusters whose entries lie before the first table,
    // so that the rest of the tables and the root's head are written where neither
    // reads; the new root keeps its entries at its end, after deleted ones.
    interim_volume InterimShortRoot() const;
    // The clusters the placed data and the bad places reach, as an interim table counts them.
    uint32_t InterimReach() const;
    // The sectors a short root needs: the source's entries and a label.
    uint32_t ShortRootSectors() const { return (S.rootEntries + 1 + 15) / 16; }
    // The clusters a table ending at sector `end` can describe when it reaches down as far
    // as the old volume leaves the sectors alone, not below `lowest`; 0 when too few for
    // the entries' width.
    uint32_t TableReach(uint32_t end, uint32_t lowest) const;
    // The most clusters an interim volume's table can describe on what the old volume
    // leaves alone; the destination's count where no interim volume is wanted or fits.
    uint32_t InterimClusterLimit() const;
    // The old volume's backup boot sector inside its reserved sectors, 0 when none.
    uint32_t OldBackupSector() const;
    // The tables, the fixed root and the boot area, ordered so that a stop at any write
    // leaves a volume the checker can read: the old one until a boot sector of the new
    // one lands.
    void WriteMetadata(switchover how);
    void WriteThroughNewLastFAT(const SectorBuffer& area);
    void WriteThroughInterim(const SectorBuffer& area);
    void WriteThroughShortRoot(const SectorBuffer& area);
    // Writes the boot sector of an interim volume: the new one's with `reserved` sectors,
    // one table of `fatSectors`, a root of `rootSectors` (0: the new one's) and only
    // `clusters` clusters.
    void WriteInterimBoot(const SectorBuffer& area, uint32_t reserved, uint32_t fatSectors, uint32_t rootSectors,
                          uint32_t clusters);
    // The new absolute sector of a tracked source sector: the partition's first sector,
    // or the first sector of a used cluster; 0 for any other.
    uint32_t MapTracked(uint32_t sector) const;
    // Gives a boot-sector copy in the data area the new parameter block; false when the
    // sector holds no boot sector of the same kind.
    bool PatchBootCopy(uint32_t sector, bool toolsCopy);

    FATProcessor& S;
    FATProcessor& D;
    bool sameDrive = false;
    uint32_t split = 1, merge = 1;
    uint32_t sourceBlocks = 0;
    CompactArray pred;         // by rank: 3 + predecessor's rank, 0 for a chain start
    Bitmap groupStart;         // by rank, merging: first cluster of a merged group
    Bitmap emitted;            // by rank: handed out as part of a unit
    Bitmap copied;             // by source block: read in this or an earlier batch
    CompactArray blockMap;     // by source block: 3 + destination cluster
    Bitmap destUsed;
    std::vector<uint32_t> destBad;
    uint32_t walk = 0;
    bool fixedRootPending = false;
    std::deque<unit> pending;
    std::vector<uint32_t> itemBlock, itemDest;
    // The places PlaceOn chose for the unit it places; kept, so that placing a cluster at
    // a time allocates nothing.
    std::vector<uint32_t> chosenPlaces;
    std::vector<placed_unit> units;
    std::vector<uint32_t> batchEnd; // unit index where each batch ends
    uint32_t cursor = 0;
    // No place the old volume leaves alone is left.
    bool spareDone = false;
    // Some data was placed on an old cluster already read: a stop after its batch would
    // leave the old volume naming the new data.
    bool overwritesOld = false;
    // The clearing this run is judged after, before it is written: old index -> new, and
    // the FAT32 root read where it lay.
    std::map<uint32_t, uint32_t> cleared;
    SectorBuffer oldRoot;
    // A shrink that keeps the data area: the old clusters that move below the new end
    // first, and the root's sectors the label changes.
    bool inPlace = false;
    std::vector<std::pair<uint32_t, uint32_t>> keptMoves;
    std::vector<bool> rootChanged;
    // The clusters of a FAT32 root that stays, in chain order.
    std::vector<uint32_t> rootPlaces;
    // Data that lands before the switch, on places the old volume leaves alone, and data
    // that stays where it is, keep to the clusters below this, so that an interim volume
    // can name them.
    uint32_t spareLimit = 0;
    int64_t rootDest = -1;
    // The converted root: the destination's fixed root, or the chain of a FAT16 root.
    SectorBuffer rootImage;
    bool sourceFixedRoot = false, destFixedRoot = false;
    // The source's reserved sectors, read before anything is written.
    SectorBuffer oldBoot;
    uint32_t oldBootSectors = 0;
    mutable int oldCopiesEqual = -1;
    // The piece of a new table being written, allocated once.
    SectorBuffer tablePiece;
};

uint32_t FATRelocation::PiecesUsed(uint32_t r) const
{
    if (split == 1)
        return 1;
    if (IsDirectory(r))
        return split;
    uint32_t sectors = S.subClusterCounts.Get(r) + 1;
    return (sectors + D.sectorsPerBlock - 1) / D.sectorsPerBlock;
}

uint64_t FATRelocation::BlockSector(uint32_t b) const { return BlockSectorIn(b, S.ClusterOfRank(RankOfBlock(b))); }

uint64_t FATRelocation::BlockSectorIn(uint32_t b, uint32_t cluster) const
{
    uint64_t s = SourceDataStart() + static_cast<uint64_t>(cluster) * S.sectorsPerBlock;
    if (split > 1)
        s += static_cast<uint64_t>(b % split) * D.sectorsPerBlock;
    return s;
}

void FATRelocation::ClearNewMetadataArea() { MoveOldClusters(S.ClustersToClear(D)); }

// The moves run on the old volume's active table as read, every step written through to
// every copy, the active one first: the old tree is walked once to learn where each chain
// start is named (a directory entry, the boot sector's root cluster, a predecessor in its
// chain) and which ".." entries name each directory; then each cluster in turn is read,
// written to its new place, named there instead of the old one, and freed.
void FATRelocation::MoveOldClusters(const std::vector<std::pair<uint32_t, uint32_t>>& moves)
{
    if (moves.empty())
        return;
    old_moves m(S.fatSectors);
    S.ReadSectors(S.reservedSectors + S.activeCopy * S.fatSectors, S.fatSectors, m.table.data());
    LinkPredecessors(m);
    FindNames(m);
    for (const auto& [from, to] : moves)
        MoveOldCluster(m, from, to);
    S.Check(false, true, nullptr);
}

uint32_t FATRelocation::OldNext(const old_moves& m, uint32_t i) const
{
    uint32_t v = S.Widen(S.DecodeEntry(m.table.data(), i + 2)) & 0x0FFFFFFF;
    return v >= 2 && v < S.blockCount + 2 ? v - 2 : old_moves::None;
}

void FATRelocation::SetOldEntry(old_moves& m, uint32_t i, uint32_t value)
{
    const uint32_t bits = S.EntryBits();
    put_entry(m.table.data(), bits, i + 2, value);
    const uint32_t at = (i + 2) * bits / 8, last = (at + (bits == 32 ? 3 : 1)) / 512;
    const uint32_t sector = at / 512, count = std::min(last, S.fatSectors - 1) - sector + 1;
    for (uint32_t k = 0; k < S.fatCount; ++k) {
        uint32_t copy = k == 0 ? S.activeCopy : (k <= S.activeCopy ? k - 1 : k);
        S.WriteSectors(S.reservedSectors + copy * S.fatSectors + sector, count,
                       m.table.data() + static_cast<size_t>(sector) * 512);
    }
}

void FATRelocation::LinkPredecessors(old_moves& m) const
{
    m.pred.assign(S.blockCount, old_moves::None);
    m.seen.assign(S.blockCount, false);
    for (uint32_t i = 0; i < S.blockCount; ++i)
        if (S.IsUsed(i) && OldNext(m, i) != old_moves::None)
            m.pred[OldNext(m, i)] = i;
}

std::vector<uint32_t> FATRelocation::OldChainSectors(const old_moves& m, uint32_t c) const
{
    std::vector<uint32_t> sectors;
    for (uint32_t n = 0; c != old_moves::None && n < S.blockCount; c = OldNext(m, c), ++n)
        for (uint32_t k = 0; k < S.sectorsPerBlock; ++k)
            sectors.push_back(S.SectorOfCluster(c) + k);
    return sectors;
}

void FATRelocation::FindNames(old_moves& m) const
{
    std::vector<uint32_t> queue;
    if (sourceFixedRoot) {
        auto& s16 = static_cast<FAT16Processor&>(S);
        std::vector<uint32_t> sectors;
        for (uint32_t k = 0; k < s16.rootDirSectors; ++k)
            sectors.push_back(S.firstDataSector - s16.rootDirSectors + k);
        ScanDirectory(m, sectors, true, queue);
    } else if (S.rootCluster >= 0) {
        m.seen[static_cast<uint32_t>(S.rootCluster)] = true;
        ScanDirectory(m, OldChainSectors(m, static_cast<uint32_t>(S.rootCluster)), true, queue);
    }
    while (!queue.empty()) {
        uint32_t c = queue.back();
        queue.pop_back();
        ScanDirectory(m, OldChainSectors(m, c), false, queue);
    }
}

void FATRelocation::ScanDirectory(old_moves& m, const std::vector<uint32_t>& sectors, bool root,
                                  std::vector<uint32_t>& queue) const
{
    SectorBuffer sector(1, 512);
    for (uint32_t s : sectors) {
        S.ReadSectors(s, 1, sector.data());
        for (uint32_t o = 0; o < 512; o += 32) {
            const uint8_t* e = sector.data() + o;
            if (e[0] == 0)
                return;
            if (e[0] == 0xE5 || e[11] == 0x0F || (e[11] & 0x08))
                continue;
            const int64_t first = S.GetEntryFirstCluster(e);
            if (first < 0)
                continue;
            const uint32_t c = static_cast<uint32_t>(first);
            if (!root && e[0] == '.' && e[1] == '.' && e[2] == ' ') {
                m.dotdots.emplace(c, old_moves::place{s, o});
                continue;
            }
            if (!root && e[0] == '.' && e[1] == ' ')
                continue;
            m.named[c] = old_moves::place{s, o};
            if ((e[11] & 0x10) && !m.seen[c]) {
                m.seen[c] = true;
                queue.push_back(c);
            }
        }
    }
}

uint32_t FATRelocation::CurrentSector(const old_moves& m, uint32_t sector) const
{
    if (sector < S.firstDataSector)
        return sector;
    const uint32_t spc = S.sectorsPerBlock, c = (sector - S.firstDataSector) / spc;
    auto moved = m.movedTo.find(c);
    return moved == m.movedTo.end() ? sector : S.SectorOfCluster(moved->second) + (sector - S.firstDataSector) % spc;
}

void FATRelocation::PointAt(const old_moves& m, const old_moves::place& where, uint32_t to)
{
    SectorBuffer sector(1, 512);
    const uint32_t s = CurrentSector(m, where.sector);
    S.ReadSectors(s, 1, sector.data());
    put16(sector.data() + where.offset + 26, static_cast<uint16_t>(to + 2));
    if (S.GetType() == FS_FAT32)
        put16(sector.data() + where.offset + 20, static_cast<uint16_t>((to + 2) >> 16));
    S.WriteSectors(s, 1, sector.data());
}

// Copy, name, free: the data first lands where nothing names it, then the one place that
// named the old cluster (its predecessor, the boot sectors' root cluster, or its
// directory entry) and the ".." entries of a directory's subdirectories name the new one,
// and the old cluster is freed last.
void FATRelocation::MoveOldCluster(old_moves& m, uint32_t from, uint32_t to)
{
    const bool directory = m.seen[from] && static_cast<int64_t>(from) != S.rootCluster;
    CopyOldCluster(from, to, directory);
    SetOldEntry(m, to, S.DecodeEntry(m.table.data(), from + 2));
    const uint32_t successor = OldNext(m, from);
    if (m.pred[from] != old_moves::None) {
        SetOldEntry(m, m.pred[from], to + 2);
        m.pred[to] = m.pred[from];
    } else if (static_cast<int64_t>(from) == S.rootCluster) {
        PointRootClusterAt(to);
    } else if (auto n = m.named.find(from); n != m.named.end()) {
        PointAt(m, n->second, to);
        m.named[to] = n->second;
    }
    if (directory)
        for (auto [d, end] = m.dotdots.equal_range(from); d != end; ++d)
            PointAt(m, d->second, to);
    if (successor != old_moves::None)
        m.pred[successor] = to;
    m.pred[from] = old_moves::None;
    m.seen[to] = m.seen[from];
    m.movedTo[from] = to;
    SetOldEntry(m, from, 0);
    for (uint32_t* tracked : {&S.id[0], &S.id[1], &S.id[2], &S.id[3], &S.bootSectDosSector, &S.bootSectDatSector})
        if (*tracked == S.startSector + S.SectorOfCluster(from))
            *tracked = S.startSector + S.SectorOfCluster(to);
}

void FATRelocation::CopyOldCluster(uint32_t from, uint32_t to, bool directory)
{
    const uint32_t spc = S.sectorsPerBlock;
    SectorBuffer cluster(spc, 512);
    // The free place is read first: one that cannot be read stops the move before
    // anything names it.
    S.ReadSectors(S.SectorOfCluster(to), spc, cluster.data());
    S.ReadSectors(S.SectorOfCluster(from), spc, cluster.data());
    if (directory && cluster.data()[0] == '.' && cluster.data()[1] == ' ') {
        put16(cluster.data() + 26, static_cast<uint16_t>(to + 2));
        if (S.GetType() == FS_FAT32)
            put16(cluster.data() + 20, static_cast<uint16_t>((to + 2) >> 16));
    }
    S.WriteSectors(S.SectorOfCluster(to), spc, cluster.data());
}

// The backup first, each boot sector patched where it lies.
void FATRelocation::PointRootClusterAt(uint32_t to)
{
    SectorBuffer boot(1, 512), copy(1, 512);
    S.ReadSectors(0, 1, boot.data());
    if (uint32_t backup = S.BackupBootSector(boot.data())) {
        S.ReadSectors(backup, 1, copy.data());
        put32(copy.data() + 44, to + 2);
        S.WriteSectors(backup, 1, copy.data());
    }
    put32(boot.data() + 44, to + 2);
    S.WriteSectors(0, 1, boot.data());
    S.rootCluster = to;
}

void FATRelocation::MoveInMaps(const std::vector<std::pair<uint32_t, uint32_t>>& moves)
{
    for (const auto& [from, to] : moves)
        cleared[from] = to;
    const uint32_t n = S.usedCount;
    std::vector<uint32_t> rank(n);
    for (uint32_t r = 0; r < n; ++r) {
        const uint32_t c = S.ClusterOfRank(r);
        const auto m = cleared.find(c);
        rank[r] = m == cleared.end() ? c : m->second;
    }
    // The index reads the bitmap it was built over: both change together.
    S.usedIndex.reset();
    for (const auto& [from, to] : moves) {
        S.usedClusters.Clear(from);
        S.usedClusters.Set(to);
    }
    S.usedIndex = std::make_unique<IndexedBitmap>();
    S.usedIndex->Build(S.usedClusters);
    // Ranks shift where a cluster leaves or takes a place between others.
    for (uint32_t r = 0; r < n; ++r)
        rank[r] = S.RankOf(rank[r]);
    CompactArray chain(n, n + 2);
    Bitmap directories(n);
    CompactArray sub;
    if (S.subClusterCounts.Count() == n)
        sub.Resize(n, S.subClusterCounts.Maximum());
    for (uint32_t r = 0; r < n; ++r) {
        const uint32_t e = S.chainMap.Get(r);
        chain.Set(rank[r], e >= 3 ? 3 + rank[e - 3] : e);
        if (S.directoryClusters.Test(r))
            directories.Set(rank[r]);
        if (sub.Count() == n)
            sub.Set(rank[r], S.subClusterCounts.Get(r));
    }
    S.chainMap = std::move(chain);
    S.directoryClusters = std::move(directories);
    if (sub.Count() == n)
        S.subClusterCounts = std::move(sub);
    if (S.rootCluster >= 0)
        if (const auto m = cleared.find(static_cast<uint32_t>(S.rootCluster)); m != cleared.end())
            S.rootCluster = m->second;
    if (S.rootRank >= 0 && S.rootRank < n)
        S.rootRank = rank[static_cast<uint32_t>(S.rootRank)];
}

void FATRelocation::RenameCleared(uint8_t* entries, uint32_t count) const
{
    for (uint32_t k = 0; k < count; ++k) {
        uint8_t* e = entries + 32 * static_cast<size_t>(k);
        if (e[0] == 0)
            return;
        if (e[0] == 0xE5 || e[11] == 0x0F || (e[11] & 0x08))
            continue;
        const uint32_t first = le16(e + 26) + (S.GetType() == FS_FAT32 ? static_cast<uint32_t>(le16(e + 20)) << 16 : 0);
        const auto m = first >= 2 ? cleared.find(first - 2) : cleared.end();
        if (m == cleared.end())
            continue;
        put16(e + 26, static_cast<uint16_t>(m->second + 2));
        if (S.GetType() == FS_FAT32)
            put16(e + 20, static_cast<uint16_t>((m->second + 2) >> 16));
    }
}

void FATRelocation::ArrangeCleared(const std::vector<std::pair<uint32_t, uint32_t>>& moves)
{
    if (!S.usedIndex)
        return;
    // The maps as they were, given back however the arrangement ends.
    struct kept_maps {
        FATProcessor& S;
        Bitmap used = S.usedClusters, directories = S.directoryClusters;
        CompactArray chain = S.chainMap, sub = S.subClusterCounts;
        int64_t rootCluster = S.rootCluster, rootRank = S.rootRank;
        ~kept_maps()
        {
            S.usedIndex.reset();
            S.usedClusters = std::move(used);
            S.usedIndex = std::make_unique<IndexedBitmap>();
            S.usedIndex->Build(S.usedClusters);
            S.directoryClusters = std::move(directories);
            S.chainMap = std::move(chain);
            S.subClusterCounts = std::move(sub);
            S.rootCluster = rootCluster;
            S.rootRank = rootRank;
        }
    } kept{S};
    // The root is read where it lies now, before its clusters take their new places.
    if (S.GetType() == FS_FAT32 && D.GetType() == FS_FAT16 && S.rootRank >= 0 && S.rootRank < S.usedCount)
        ReadRootChain(oldRoot);
    MoveInMaps(moves);
    try {
        Arrange(true);
    } catch (const Error& e) {
        if (e.record != kNoRoomToKeep)
            throw;
        throw Error(kNoRoomToClear);
    }
}

void FATRelocation::ReadRootChain(SectorBuffer& into) const
{
    uint32_t clusters = 1;
    for (uint32_t q = static_cast<uint32_t>(S.rootRank); Next(q) >= 3; q = Next(q) - 3)
        ++clusters;
    into.Allocate(clusters * S.sectorsPerBlock, 512);
    S.ReadChain(static_cast<uint32_t>(S.rootRank), clusters, into.data());
}

void FATRelocation::Invert()
{
    const uint32_t n = S.usedCount;
    pred.Resize(n, n + 3);
    for (uint32_t r = 0; r < n; ++r) {
        uint32_t e = Next(r);
        if (!Live(r) || e < 3)
            continue;
        if (pred.Get(e - 3) != 0)
            throw Error(kInvert);
        pred.Set(e - 3, 3 + r);
    }
    if (merge > 1) {
        groupStart.Resize(n);
        for (uint32_t r = 0; r < n; ++r) {
            if (!Live(r) || pred.Get(r) != 0)
                continue;
            uint32_t position = 0;
            for (uint32_t q = r;; ++position) {
                if (position % merge == 0)
                    groupStart.Set(q);
                uint32_t e = Next(q);
                if (e < 3)
                    break;
                q = e - 3;
            }
        }
    }
}

bool FATRelocation::PlaceFree(uint32_t i) const
{
    const uint64_t a = DestPlace(i), data = SourceDataStart();
    const uint64_t end = data + static_cast<uint64_t>(S.blockCount) * S.sectorsPerBlock;
    const uint64_t b = a + D.sectorsPerBlock;
    if (b <= data || a >= end)
        return true;
    const uint64_t from = std::max(a, data), to = std::min(b, end);
    for (uint64_t c = (from - data) / S.sectorsPerBlock; c * S.sectorsPerBlock + data < to; ++c) {
        uint32_t index = static_cast<uint32_t>(c);
        if (!S.IsUsed(index))
            continue;
        uint32_t r = S.RankOf(index);
        if (Bad(r))
            return false;
        if (!Live(r))
            continue;
        if (split == 1) {
            if (!copied.Test(r))
                return false;
            continue;
        }
        const uint64_t clusterStart = data + c * S.sectorsPerBlock;
        for (uint32_t p = 0; p < split; ++p) {
            uint64_t ps = clusterStart + static_cast<uint64_t>(p) * D.sectorsPerBlock;
            if (ps + D.sectorsPerBlock > from && ps < to && !copied.Test(r * split + p))
                return false;
        }
    }
    return true;
}

bool FATRelocation::SectorsSpare(uint64_t a, uint64_t b) const
{
    const uint64_t data = SourceDataStart(), end = data + static_cast<uint64_t>(S.blockCount) * S.sectorsPerBlock;
    if (a >= b || b <= S.startSector || a >= end)
        return true;
    if (a < data)
        return false;
    for (uint64_t c = (a - data) / S.sectorsPerBlock; c * S.sectorsPerBlock + data < std::min(b, end); ++c)
        if (S.IsUsed(static_cast<uint32_t>(c)))
            return false;
    return true;
}

bool FATRelocation::PlaceUnread(uint32_t i) const
{
    const uint64_t a = DestPlace(i), data = SourceDataStart();
    if (SectorsSpare(a, a + D.sectorsPerBlock))
        return true;
    // A smaller cluster may lie wholly in the tail of an old file's last cluster, which
    // no reader of the old volume looks at.
    if (split == 1 || a < data)
        return false;
    const uint64_t c = (a - data) / S.sectorsPerBlock, at = a - data - c * S.sectorsPerBlock;
    if (c >= S.blockCount || at % D.sectorsPerBlock != 0 || !S.IsUsed(static_cast<uint32_t>(c)))
        return false;
    const uint32_t r = S.RankOf(static_cast<uint32_t>(c));
    return Live(r) && !IsDirectory(r) && at / D.sectorsPerBlock >= PiecesUsed(r);
}

std::vector<std::pair<uint32_t, uint32_t>> FATRelocation::RoomToMake() const
{
    if (inPlace)
        return keptMoves;
    std::vector<std::pair<uint32_t, uint32_t>> moves;
    return PlacesShort(&moves) == 0 ? moves : std::vector<std::pair<uint32_t, uint32_t>>{};
}

uint32_t FATRelocation::PlacesShort(std::vector<std::pair<uint32_t, uint32_t>>* chosen) const
{
    // Where clusters merge, or the two grids do not meet, no old cluster frees a whole
    // place by moving and more clusters need not help: none is counted as lacking, and
    // the run keeps its fallback order.
    if (!sameDrive || !overwritesOld || merge > 1)
        return 0;
    const uint64_t first = static_cast<uint64_t>(D.startSector) + D.firstDataSector, data = SourceDataStart();
    const uint32_t spc = S.sectorsPerBlock, dspc = D.sectorsPerBlock;
    // An old cluster leaves whole places free only where the two grids meet.
    if ((data > first ? data - first : first - data) % dspc != 0)
        return 0;
    // Places the data that stays and the bad ones do not take, which the old volume
    // leaves alone: every copy goes there once there are as many as copies.
    std::vector<bool> placed(D.blockCount, false);
    for (uint32_t i : itemDest)
        placed[i] = true;
    auto taken = [&](uint32_t i) { return destUsed.Test(i) && !placed[i]; };
    uint64_t spare = 0;
    for (uint32_t i = 0; i < spareLimit; ++i)
        spare += !taken(i) && PlaceUnread(i);
    const uint64_t need = itemDest.size(), newEnd = DestPlace(D.blockCount), limit = DestPlace(spareLimit);
    auto outside = [&](uint32_t t) {
        const uint64_t a = data + static_cast<uint64_t>(t) * spc;
        return a + spc <= D.startSector || a >= newEnd;
    };
    std::vector<std::pair<uint32_t, uint32_t>> moves;
    uint32_t t = 0;
    for (uint32_t c = 0; c < S.blockCount && (chosen ? spare < need : t < S.blockCount); ++c) {
        const uint64_t a = data + static_cast<uint64_t>(c) * spc;
        if (a < first || a + spc > limit || !S.IsUsed(c) || !Live(S.RankOf(c)))
            continue;
        // A cluster whose data stays where it lies frees nothing by moving.
        bool stays = false;
        uint32_t gain = 0;
        for (uint32_t p = 0, i = static_cast<uint32_t>((a - first) / dspc); p < split; ++p, ++i) {
            stays = stays || taken(i);
            gain += !PlaceUnread(i);
        }
        if (stays || gain == 0)
            continue;
        while (t < S.blockCount && (S.IsUsed(t) || !outside(t)))
            ++t;
        if (t >= S.blockCount)
            break;
        moves.emplace_back(c, t++);
        spare += gain;
    }
    if (spare < need)
        return static_cast<uint32_t>(need - spare);
    if (chosen)
        *chosen = std::move(moves);
    return 0;
}

void FATRelocation::MarkBadPlacesAndExact()
{
    if (!sameDrive)
        return;
    const uint64_t data = SourceDataStart();
    // A place on a bad source cluster stays bad in the new volume.
    for (uint32_t r = 0; r < S.usedCount; ++r) {
        if (!Bad(r))
            continue;
        uint64_t a = data + static_cast<uint64_t>(S.ClusterOfRank(r)) * S.sectorsPerBlock, b = a + S.sectorsPerBlock;
        uint64_t first = static_cast<uint64_t>(D.startSector) + D.firstDataSector;
        if (b <= first)
            continue;
        uint64_t lo = a > first ? (a - first) / D.sectorsPerBlock : 0;
        for (uint64_t i = lo; i < D.blockCount && DestPlace(static_cast<uint32_t>(i)) < b; ++i)
            if (!destUsed.Test(static_cast<uint32_t>(i))) {
                destUsed.Set(static_cast<uint32_t>(i));
                destBad.push_back(static_cast<uint32_t>(i));
            }
    }
    // Exact blocks: whole file data that already lies at the start of the destination
    // cluster it would fill stays where it is and is neither read nor written.
    const uint64_t first = static_cast<uint64_t>(D.startSector) + D.firstDataSector;
    for (uint32_t r = 0; r < S.usedCount; ++r) {
        if (!Live(r) || IsDirectory(r))
            continue;
        if (merge > 1) {
            if (!groupStart.Test(r))
                continue;
            // The whole group must lie in consecutive clusters.
            uint32_t c = S.ClusterOfRank(r), q = r, k = 1;
            for (; k < merge; ++k) {
                uint32_t e = Next(q);
                if (e < 3 || S.ClusterOfRank(e - 3) != c + k)
                    break;
                q = e - 3;
            }
            if (k < merge)
                continue;
        }
        uint32_t pieces = PiecesUsed(r);
        for (uint32_t p = 0; p < pieces; ++p) {
            uint32_t block = split > 1 ? r * split + p : r;
            uint64_t s = BlockSector(block);
            if (s < first || (s - first) % D.sectorsPerBlock != 0)
                continue;
            uint64_t i = (s - first) / D.sectorsPerBlock;
            if (i >= spareLimit || destUsed.Test(static_cast<uint32_t>(i)))
                continue;
            destUsed.Set(static_cast<uint32_t>(i));
            blockMap.Set(block, 3 + static_cast<uint32_t>(i));
            copied.Set(block);
            if (merge > 1)
                for (uint32_t q = r, k = 0; k < merge; ++k, q = Next(q) - 3) {
                    emitted.Set(q);
                    copied.Set(q);
                }
            else if (split == 1 || p + 1 == pieces) {
                bool all = true;
                for (uint32_t x = 0; x < pieces; ++x)
                    all = all && blockMap.Get(r * split + x) != 0;
                if (split == 1 || all)
                    emitted.Set(r);
            }
        }
    }
}

bool FATRelocation::NextUnit(unit& u, uint32_t room)
{
    // Reset, keeping the list's room: most units are one cluster each.
    u.kind = unit::File;
    u.startRank = 0;
    u.root = false;
    u.blocks.clear();
    if (fixedRootPending) {
        fixedRootPending = false;
        u.kind = unit::FixedRoot;
        u.root = true;
        // One entry more than the source's for a label the source did not have.
        uint32_t clusters = (S.rootEntries + 1 + 16 * D.sectorsPerBlock - 1) / (16 * D.sectorsPerBlock);
        u.blocks.assign(clusters, 0);
        return true;
    }
    for (; walk < S.usedCount; ++walk) {
        uint32_t r = walk;
        if (!Live(r) || emitted.Test(r))
            continue;
        if (IsDirectory(r)) {
            uint32_t start = r;
            while (pred.Get(start) != 0)
                start = pred.Get(start) - 3;
            u.kind = unit::Directory;
            u.startRank = start;
            u.root = !sourceFixedRoot && static_cast<int64_t>(start) == S.rootRank;
            for (uint32_t q = start, position = 0;; ++position) {
                emitted.Set(q);
                if (merge > 1) {
                    if (position % merge == 0)
                        u.blocks.push_back(q);
                } else {
                    for (uint32_t p = 0; p < split; ++p)
                        u.blocks.push_back(q * split + p);
                }
                uint32_t e = Next(q);
                if (e < 3)
                    break;
                q = e - 3;
            }
            if (u.root && destFixedRoot) {
                // Read whole before any write and written into the fixed region.
                u = unit{};
                continue;
            }
            return true;
        }
        u.kind = unit::File;
        if (merge > 1) {
            uint32_t g = r;
            while (!groupStart.Test(g))
                g = pred.Get(g) - 3;
            for (uint32_t q = g, k = 0; k < merge; ++k) {
                emitted.Set(q);
                uint32_t e = Next(q);
                if (e < 3)
                    break;
                q = e - 3;
            }
            u.blocks.push_back(g);
            return true;
        }
        emitted.Set(r);
        uint32_t pieces = PiecesUsed(r);
        for (uint32_t p = 0; p < split; ++p) {
            uint32_t block = split > 1 ? r * split + p : r;
            if (p >= pieces)
                copied.Set(block); // beyond the file's data: nothing to keep
            else if (blockMap.Get(block) == 0)
                u.blocks.push_back(block);
        }
        if (u.blocks.empty())
            continue;
        // To another disk any free place fits a file cluster, so that the clusters of the
        // ranks that follow, up to the batch's room, take as one unit the places they
        // would take one by one.
        if (!sameDrive && split == 1)
            for (uint32_t q = r + 1; q < S.usedCount && u.blocks.size() < room && Live(q) && !emitted.Test(q) &&
                                     !IsDirectory(q) && blockMap.Get(q) == 0;
                 ++q) {
                emitted.Set(q);
                u.blocks.push_back(q);
            }
        return true;
    }
    return false;
}

void FATRelocation::SetCopied(const unit& u, bool value)
{
    if (u.kind == unit::FixedRoot)
        return;
    for (uint32_t b : u.blocks) {
        if (merge > 1) {
            for (uint32_t q = b, k = 0; k < merge; ++k) {
                value ? copied.Set(q) : copied.Clear(q);
                uint32_t e = Next(q);
                if (e < 3)
                    break;
                q = e - 3;
            }
        } else {
            value ? copied.Set(b) : copied.Clear(b);
        }
    }
}

bool FATRelocation::Place(unit& u)
{
    // On the same drive the data goes first where the old volume has nothing, so that a
    // stop before the new tables are written leaves the old volume as it was; only when
    // no such place is left does it take places whose old data has been read.
    if (sameDrive && !spareDone) {
        if (PlaceOn(u, true))
            return true;
        spareDone = true;
    }
    return PlaceOn(u, false);
}

bool FATRelocation::PlaceOn(unit& u, bool spareOnly)
{
    // The unit is read in its batch before anything of the batch is written, so its own
    // places count as read while it is placed.
    SetCopied(u, true);
    chosenPlaces.clear();
    const uint32_t n = spareOnly ? spareLimit : D.blockCount;
    // Each block takes the first place that fits from the cursor on, round the end. The
    // places before the one the last block took are taken or unfit, so that the next
    // block's search starts there: a long unit costs its places, not their square.
    uint32_t from = cursor < n ? cursor : 0;
    for (size_t k = 0; k < u.blocks.size(); ++k) {
        bool found = false;
        for (uint32_t step = 0; step < n; ++step) {
            uint32_t i = from + step < n ? from + step : from + step - n;
            if (destUsed.Test(i) || (sameDrive && !(spareOnly ? PlaceSpare(i) : PlaceFree(i))))
                continue;
            destUsed.Set(i);
            chosenPlaces.push_back(i);
            cursor = from = i;
            if (sameDrive && !spareOnly && !PlaceSpare(i))
                overwritesOld = true;
            found = true;
            break;
        }
        if (!found) {
            for (uint32_t i : chosenPlaces)
                destUsed.Clear(i);
            SetCopied(u, false);
            return false;
        }
    }
    placed_unit p{u.kind, u.startRank, u.root, static_cast<uint32_t>(itemBlock.size()),
                  static_cast<uint32_t>(u.blocks.size())};
    for (size_t k = 0; k < u.blocks.size(); ++k) {
        itemBlock.push_back(u.blocks[k]);
        itemDest.push_back(chosenPlaces[k]);
        if (u.kind != unit::FixedRoot)
            blockMap.Set(u.blocks[k], 3 + chosenPlaces[k]);
    }
    if (u.root)
        rootDest = chosenPlaces.empty() ? -1 : chosenPlaces[0];
    units.push_back(p);
    return true;
}

void FATRelocation::PlanBatches()
{
    const uint32_t clusterBytes = D.sectorsPerBlock * 512;
    const uint32_t capacity = std::max<uint32_t>(1, BatchBytes / clusterBytes);
    // A unit takes at least one block and a file's unit at most one source cluster or
    // group, so the lists hold about the source's blocks and clusters at most: sized once,
    // they are not copied over while they grow, and room left unused is never touched.
    itemBlock.reserve(sourceBlocks + 1);
    itemDest.reserve(sourceBlocks + 1);
    units.reserve(static_cast<size_t>(S.usedCount) + 1);
    bool more = true;
    for (;;) {
        uint32_t inBatch = 0;
        const size_t unitsBefore = units.size();
        // Units that found no place earlier come first.
        for (size_t k = pending.size(); k > 0; --k) {
            unit u = std::move(pending.front());
            pending.pop_front();
            if (inBatch > 0 && inBatch + u.blocks.size() > capacity) {
                pending.push_back(std::move(u));
                continue;
            }
            if (Place(u))
                inBatch += static_cast<uint32_t>(u.blocks.size());
            else
                pending.push_back(std::move(u));
        }
        unit u;
        while (more && inBatch < capacity) {
            if (!NextUnit(u, capacity - inBatch)) {
                more = false;
                break;
            }
            if (inBatch > 0 && inBatch + u.blocks.size() > capacity) {
                pending.push_front(std::move(u));
                break;
            }
            if (Place(u))
                inBatch += static_cast<uint32_t>(u.blocks.size());
            else
                pending.push_back(std::move(u));
        }
        if (units.size() > unitsBefore)
            batchEnd.push_back(static_cast<uint32_t>(units.size()));
        else if (!more && !pending.empty())
            throw Error(kNoPlace);
        if (!more && pending.empty())
            break;
    }
    if (D.GetType() == FS_FAT32 && rootDest < 0)
        throw Error(kNoRoot);
}

int64_t FATRelocation::NewFirst(int64_t index) const
{
    if (index < 0 || index >= S.blockCount || !S.IsUsed(static_cast<uint32_t>(index)))
        throw Error(kCorrupted);
    uint32_t r = S.RankOf(static_cast<uint32_t>(index));
    uint32_t v = blockMap.Get(split > 1 ? r * split : r);
    const uint32_t limit = D.GetType() == FS_FAT32 ? 0x0FFFFFEF : 0xFFF6;
    if (v < 3 || v - 3 + 2 >= limit)
        throw Error(kBadMap);
    return v - 3;
}

void FATRelocation::ConvertDirectory(const uint8_t* from, uint32_t n, uint8_t* to, uint32_t m, int64_t own,
                                     bool root) const
{
    std::memset(to, 0, static_cast<size_t>(m) * 32);
    uint32_t out = 0;
    auto put = [&](const uint8_t* e) {
        if (out >= m)
            throw Error(kNoEntries);
        std::memcpy(to + 32 * static_cast<size_t>(out), e, 32);
        return to + 32 * static_cast<size_t>(out++);
    };
    const bool wide = S.GetType() == FS_FAT32 || D.GetType() == FS_FAT32;
    auto set_cluster = [&](uint8_t* e, int64_t index) {
        uint32_t v = index >= 0 ? static_cast<uint32_t>(index + 2) : 0;
        put16(e + 26, static_cast<uint16_t>(v));
        if (wide || v == 0)
            put16(e + 20, static_cast<uint16_t>(v >> 16));
    };
    if (!root) {
        if (n < 2 || std::memcmp(from, ".          ", 11) != 0 || std::memcmp(from + 32, "..         ", 11) != 0)
            throw Error(kNotDirectory);
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = from + 32 * static_cast<size_t>(i);
        if (e[0] == 0)
            break;
        if (e[0] == 0xE5)
            continue;
        if (e[11] == 0x0F) {
            uint32_t k = fat_long_name_entries(e, n - i);
            if (k == 0)
                continue;
            for (uint32_t j = 0; j < k; ++j)
                put(e + 32 * static_cast<size_t>(j));
            i += k;
            e = from + 32 * static_cast<size_t>(i);
        }
        const uint8_t attr = e[11];
        if ((attr & 0x08) && root)
            continue;
        uint8_t* o = put(e);
        int64_t c = S.GetEntryFirstCluster(e);
        if (!root && i == 0) {
            set_cluster(o, own);
        } else if (attr & 0x08) {
            set_cluster(o, -1);
        } else if (attr & 0x10) {
            bool toRoot = c == FATProcessor::FixedRoot || c == FATProcessor::NoCluster || c == S.rootCluster;
            set_cluster(o, toRoot ? -1 : NewFirst(c));
        } else if (le32(e + 28) == 0) {
            set_cluster(o, -1);
        } else {
            set_cluster(o, NewFirst(c));
        }
    }
    if (root) {
        uint8_t entry[32];
        if (D.MakeLabelEntry(entry)) {
            if (out >= m)
                throw Error(kNoLabelRoom);
            std::memcpy(to + 32 * static_cast<size_t>(out), entry, 32);
        }
    }
}

void FATRelocation::ConvertRoots()
{
    // The roots that are not batch data are converted before anything is written, so
    // that a root without room for its live entries fails with the volume untouched.
    SectorBuffer source;
    uint32_t n = 0;
    if (sourceFixedRoot) {
        auto& s16 = static_cast<FAT16Processor&>(S);
        n = s16.rootDirSectors * 16;
        source.Allocate(s16.rootDirSectors, 512);
        std::memcpy(source.data(), s16.rootBuffer.data(), static_cast<size_t>(n) * 32);
    } else if (destFixedRoot) {
        if (oldRoot.size() == 0)
            ReadRootChain(oldRoot);
        source.Allocate(static_cast<uint32_t>(oldRoot.size() / 512), 512);
        std::memcpy(source.data(), oldRoot.data(), oldRoot.size());
        n = static_cast<uint32_t>(source.size() / 32);
    } else {
        return;
    }
    if (!cleared.empty())
        RenameCleared(source.data(), n);
    uint32_t m;
    if (destFixedRoot) {
        m = static_cast<FAT16Processor&>(D).rootDirSectors * 16;
    } else {
        uint32_t items = 0;
        for (auto& u : units)
            if (u.kind == unit::FixedRoot)
                items = u.items;
        m = items * D.sectorsPerBlock * 16;
    }
    rootImage.Allocate(std::max<uint32_t>(1, m / 16), 512);
    try {
        ConvertDirectory(source.data(), n, rootImage.data(), m, -1, true);
    } catch (const Error&) {
        throw ResizeRequired(ErrResizeImpossible);
    }
}

void FATRelocation::CopyBatches()
{
    const uint32_t dspc = D.sectorsPerBlock;
    const size_t clusterBytes = static_cast<size_t>(dspc) * 512;
    uint32_t maxItems = 0, unitIndex = 0;
    for (uint32_t end : batchEnd) {
        uint32_t items = 0;
        for (uint32_t k = unitIndex; k < end; ++k)
            items += units[k].items;
        maxItems = std::max(maxItems, items);
        unitIndex = end;
    }
    // Each batch is read while the one before it is converted and written; to another
    // disk, the file data is copied inside the kernel as the batch is written.
    CopyReadAhead reader(S, std::max<uint32_t>(1, maxItems) * clusterBytes, &D);
    SectorBuffer converted;
    std::vector<run> writes, nextWrites;
    const auto ask = [&](size_t k) {
        std::vector<run> reads, copies;
        nextWrites.clear();
        GatherBatch(k == 0 ? 0 : batchEnd[k - 1], batchEnd[k], reader.Ahead(), reads, nextWrites,
                    reader.Copies() ? &copies : nullptr);
        reader.Ask(std::move(reads), std::move(copies));
    };
    if (!batchEnd.empty())
        ask(0);
    unitIndex = 0;
    for (size_t k = 0; k < batchEnd.size(); ++k) {
        const uint32_t end = batchEnd[k];
        const uint32_t firstItem = units[unitIndex].firstItem;
        uint8_t* buffer = reader.Take();
        writes.swap(nextWrites);
        if (k + 1 < batchEnd.size())
            ask(k + 1);
        // Directories are converted in the buffer, each as a whole.
        for (uint32_t x = unitIndex; x < end; ++x) {
            const placed_unit& u = units[x];
            if (u.kind != unit::Directory)
                continue;
            uint8_t* at = buffer + static_cast<size_t>(u.firstItem - firstItem) * clusterBytes;
            uint32_t n = u.items * dspc * 16;
            converted.Allocate(u.items * dspc, 512);
            int64_t own = u.root ? -1 : static_cast<int64_t>(itemDest[u.firstItem]);
            ConvertDirectory(at, n, converted.data(), n, own, u.root);
            std::memcpy(at, converted.data(), static_cast<size_t>(u.items) * clusterBytes);
        }
        reader.Write(writes);
        D.ReportProgress();
        unitIndex = end;
    }
}

void FATRelocation::GatherBatch(uint32_t first, uint32_t end, uint8_t* buffer, std::vector<run>& reads,
                                std::vector<run>& writes, std::vector<run>* copies) const
{
    const uint32_t dspc = D.sectorsPerBlock;
    const size_t clusterBytes = static_cast<size_t>(dspc) * 512;
    const uint32_t firstItem = units[first].firstItem;
    // The items of a batch mostly follow the ranks one by one, and the cluster of the
    // next rank is the next used one: the index is asked only after a jump.
    int64_t lastRank = -2;
    uint32_t lastCluster = 0;
    const auto clusterOf = [&](uint32_t r) {
        if (r != lastRank) {
            lastCluster = r == lastRank + 1 ? static_cast<uint32_t>(S.usedClusters.FindNthSet(lastCluster + 1, 0))
                                            : S.ClusterOfRank(r);
            lastRank = r;
        }
        return lastCluster;
    };
    for (uint32_t x = first; x < end; ++x) {
        const placed_unit& owner = units[x];
        std::vector<run>& data = copies && owner.kind == unit::File ? *copies : reads;
        for (uint32_t item = owner.firstItem; item < owner.firstItem + owner.items; ++item) {
            size_t offset = (item - firstItem) * clusterBytes;
            uint32_t b = itemBlock[item];
            if (owner.kind == unit::FixedRoot) {
                size_t at = static_cast<size_t>(item - owner.firstItem) * clusterBytes;
                std::memcpy(buffer + offset, rootImage.data() + at, clusterBytes);
            } else if (merge > 1) {
                size_t o = offset;
                for (uint32_t q = b, j = 0; j < merge; ++j) {
                    add_run(data, S.firstDataSector + static_cast<uint64_t>(clusterOf(q)) * S.sectorsPerBlock,
                            S.sectorsPerBlock, o);
                    o += static_cast<size_t>(S.sectorsPerBlock) * 512;
                    uint32_t e = Next(q);
                    if (e < 3)
                        break;
                    q = e - 3;
                }
                // A group cut short by the file's end is padded with zeros; every
                // other byte of the batch is read over.
                std::memset(buffer + o, 0, offset + clusterBytes - o);
            } else {
                add_run(data, BlockSectorIn(b, clusterOf(RankOfBlock(b))) - S.startSector, dspc, offset);
            }
            add_run(writes, D.firstDataSector + static_cast<uint64_t>(itemDest[item]) * dspc, dspc, offset);
        }
    }
}

void FATRelocation::BuildTables()
{
    D.usedIndex.reset();
    D.usedClusters = destUsed;
    D.usedIndex = std::make_unique<IndexedBitmap>();
    D.usedIndex->Build(D.usedClusters);
    D.usedCount = D.usedClusters.CountSet(0, D.blockCount);
    D.chainMap.Resize(D.usedCount, D.usedCount + 2);
    // `last` is the rank of the chain's previous cluster. Most clusters follow the one
    // linked before them, whose rank is then known without asking the index.
    int64_t previous = -2;
    uint32_t previousRank = 0;
    auto link = [&](int64_t& last, uint32_t dest) {
        uint32_t rank = dest == previous + 1 ? previousRank + 1 : D.RankOf(dest);
        previous = dest;
        previousRank = rank;
        D.chainMap.Set(rank, FATProcessor::ChainEnd);
        if (last >= 0)
            D.chainMap.Set(static_cast<uint32_t>(last), 3 + rank);
        last = rank;
    };
    for (uint32_t r = 0; r < S.usedCount; ++r) {
        if (!Live(r) || pred.Get(r) != 0)
            continue;
        int64_t last = -1;
        for (uint32_t q = r, position = 0;; ++position) {
            if (merge > 1) {
                if (position % merge == 0 && blockMap.Get(q) >= 3)
                    link(last, blockMap.Get(q) - 3);
            } else {
                for (uint32_t p = 0; p < split; ++p) {
                    uint32_t v = blockMap.Get(split > 1 ? q * split + p : q);
                    if (v >= 3)
                        link(last, v - 3);
                }
            }
            uint32_t e = Next(q);
            if (e < 3)
                break;
            q = e - 3;
        }
    }
    for (auto& u : units) {
        if (u.kind != unit::FixedRoot)
            continue;
        int64_t last = -1;
        for (uint32_t k = 0; k < u.items; ++k)
            link(last, itemDest[u.firstItem + k]);
    }
    for (uint32_t i : destBad)
        D.chainMap.Set(D.RankOf(i), FATProcessor::ChainBad);
    D.badBlocks = static_cast<uint32_t>(destBad.size());
    D.freeBlocks = D.blockCount - D.usedCount;
    uint32_t counted = 0;
    for (uint32_t r = 0; r < D.usedCount; ++r)
        counted += D.chainMap.Get(r) != FATProcessor::ChainInvalid;
    if (counted != D.usedCount)
        throw Error(kUsedCount);
    if (D.GetType() == FS_FAT32)
        D.rootCluster = rootDest;
}

void FATRelocation::WriteTable(uint32_t copy, uint32_t from, uint32_t to)
{
    WriteTableAt(D.reservedSectors + copy * D.fatSectors, D.fatSectors, D.blockCount, from, to);
}

void FATRelocation::WriteTableAt(uint32_t at, uint32_t sectors, uint32_t clusters, uint32_t from, uint32_t to,
                                 uint32_t copies)
{
    // Copies whose places differ by other than whole pages get pieces of their own.
    if (copies > 1 && sectors % 8 != 0) {
        for (uint32_t k = 0; k < copies; ++k)
            WriteTableAt(at + k * sectors, sectors, clusters, from, to);
        return;
    }
    const uint32_t bits = D.EntryBits();
    const uint32_t mask = bits == 32 ? 0x0FFFFFFF : (1u << bits) - 1;
    // Two FAT12 entries share three bytes: its pieces start at multiples of three sectors
    // (such a table is a few sectors, one piece). The others' pieces end on 4 KiB of the
    // disk: a write that covers part of a page makes the page cache read the page first,
    // from the disk where it does not hold it.
    const uint32_t grain = bits == 12 ? 3 : 1;
    const uint32_t most = TablePieceSectors / grain * grain;
    to = std::min(to, sectors);
    if (tablePiece.size() == 0)
        tablePiece.Allocate(TablePieceSectors, 512);
    uint8_t* buffer = tablePiece.data();
    for (uint32_t done = from / grain * grain; done < to;) {
        uint32_t end = std::min(sectors, done + most);
        if (grain == 1 && end < sectors)
            end -= static_cast<uint32_t>((static_cast<uint64_t>(D.startSector) + at + end) % 8);
        // Entries are laid out for whole grains, of which only the table's sectors go out.
        const uint32_t room = (end - done + grain - 1) / grain * grain;
        std::memset(buffer, 0, static_cast<size_t>(room) * 512);
        const uint64_t base = static_cast<uint64_t>(done) * 512 * 8 / bits;
        if (base == 0) {
            put_entry(buffer, bits, 0, 0x0FFFFFF8 & mask);
            put_entry(buffer, bits, 1, mask);
        }
        const uint64_t lo = std::max<uint64_t>(base, 2);
        const uint64_t hi = std::min<uint64_t>(base + static_cast<uint64_t>(room) * 512 * 8 / bits,
                                               static_cast<uint64_t>(clusters) + 2);
        if (lo < hi) {
            const uint32_t first = static_cast<uint32_t>(lo - 2), limit = static_cast<uint32_t>(hi - 2);
            uint32_t rank = D.RankOf(first);
            SetBitWalk used(D.usedClusters, first);
            const auto below = [&] {
                const int64_t i = used.Next();
                return i < limit ? i : -1;
            };
            int64_t c = below();
            while (c >= 0) {
                // Most chains run on to the next used cluster, which the walk finds
                // anyway; a jump, or a successor past this piece, asks the index.
                const int64_t following = below();
                uint32_t element = D.chainMap.Get(rank);
                uint32_t v = element == FATProcessor::ChainEnd   ? mask
                             : element == FATProcessor::ChainBad ? (0x0FFFFFF7 & mask)
                             : element - 3 == rank + 1 && following >= 0
                                 ? static_cast<uint32_t>(following) + 2
                                 : D.ClusterOfRank(element - 3) + 2;
                put_entry(buffer, bits, static_cast<uint32_t>(c + 2 - base), v);
                ++rank;
                c = following;
            }
        }
        const uint32_t a = std::max(done, from), b = std::min(end, to);
        for (uint32_t k = 0; k < copies; ++k)
            D.WriteSectors(at + k * sectors + a, b - a, buffer + static_cast<size_t>(a - done) * 512);
        done = end;
    }
}

void FATRelocation::BuildBootArea(SectorBuffer& area)
{
    area.Allocate(D.reservedSectors, 512);
    D.FillBootArea(area.data());
    if (S.GetType() == D.GetType()) {
        // The old boot code and further reserved sectors are kept; the parameter block,
        // FSInfo and the backups are the new volume's.
        const uint32_t keep = oldBootSectors;
        const SectorBuffer& old = oldBoot;
        const uint32_t codeAt = D.GetType() == FS_FAT32 ? 90 : 62;
        std::memcpy(area.data(), old.data(), 11);
        std::memcpy(area.data() + codeAt, old.data() + codeAt, 510 - codeAt);
        for (uint32_t s = 1; s < keep; ++s) {
            if (D.GetType() == FS_FAT32 && (s == 1 || s == 6 || s == 7))
                continue;
            std::memcpy(area.data() + 512 * static_cast<size_t>(s), old.data() + 512 * static_cast<size_t>(s), 512);
        }
        if (D.GetType() == FS_FAT32 && D.reservedSectors >= 7)
            std::memcpy(area.data() + 6 * 512, area.data(), 512);
    }
}

FATRelocation::switchover FATRelocation::ChooseSwitchover() const
{
    if (inPlace)
        return switchover::InPlace;
    if (CanSwitchThroughSecondFAT())
        return switchover::OldSecondFAT;
    if (CanSwitchThroughNewLastFAT())
        return switchover::NewLastFAT;
    if (Interim().clusters != 0)
        return switchover::Interim;
    if (InterimShortRoot().clusters != 0)
        return switchover::ShortRoot;
    // Only where the plain order would write over the old tables or root.
    if (sameDrive && (D.MovesOverOldMetadata(S) || D.GrowsOverOldData(S)) && TablesKept().ok)
        return switchover::OneTableEach;
    if (TableHeadClusters() != 0)
        return switchover::TableHead;
    return switchover::Plain;
}

uint32_t FATRelocation::TableHeadClusters() const
{
    const uint64_t start = D.startSector;
    if (!sameDrive || S.GetType() != FS_FAT32 || D.GetType() != FS_FAT32 || D.startSector != S.startSector ||
        !D.GrowsWhereItLies(S) || S.fatCount < 2 || !S.mirroring || S.activeCopy != 0 || overwritesOld ||
        SectorsSpare(start + 1, start + D.firstDataSector))
        return 0;
    // The old volume told to read its last table alone counts the others as reserved.
    const uint64_t freedEnd = S.reservedSectors + static_cast<uint64_t>(S.fatCount - 1) * S.fatSectors;
    if (freedEnd > 0xFFFF || D.reservedSectors < S.reservedSectors)
        return 0;
    // Every cluster the copies and the bad places reach, and as many as make a volume
    // FAT32 by its count where the freed place describes that many.
    uint32_t reach = 0;
    if (const uint32_t used = destUsed.CountSet(0, D.blockCount))
        reach = static_cast<uint32_t>(destUsed.FindNthSet(0, used - 1)) + 1;
    const uint64_t room = (freedEnd - D.reservedSectors) * 128;
    const uint32_t fat32 = static_cast<uint32_t>(std::min<uint64_t>(65525, room > 2 ? room - 2 : 0));
    const uint32_t clusters = std::min(D.blockCount, std::max(reach, fat32));
    const uint64_t head = (static_cast<uint64_t>(clusters) + 2 + 127) / 128;
    if (clusters < reach || D.reservedSectors + head > freedEnd || !OldCopiesEqual())
        return 0;
    return clusters;
}

bool FATRelocation::TurnsOverWithoutClearing()
{
    try {
        Arrange(true);
    } catch (const Error&) {
        return false;
    }
    const switchover how = ChooseSwitchover();
    return how == switchover::TableHead || how == switchover::OneTableEach;
}

void FATRelocation::WriteThroughTableHead(const SectorBuffer& area)
{
    const uint32_t clusters = TableHeadClusters();
    const uint32_t head = (clusters + 2 + 127) / 128;
    // The old boot sector, its backup first, told to read its last table alone: the
    // places of the others are free.
    SectorBuffer old(1, 512);
    std::memcpy(old.data(), oldBoot.data(), 512);
    put16(old.data() + 14, static_cast<uint16_t>(S.reservedSectors + (S.fatCount - 1) * S.fatSectors));
    old.data()[16] = 1;
    put16(old.data() + 40, 0);
    if (uint32_t backup = OldBackupSector())
        D.WriteSectors(backup, 1, old.data());
    D.WriteSectors(0, 1, old.data());
    // The head of the new first table lands there; with the new data area it makes a
    // volume of `clusters` clusters and one table that spans the place of all, without
    // the FSInfo sector and the backup, which the new boot area brings later.
    WriteTable(0, 0, head);
    D.ReportProgress();
    SectorBuffer interim(1, 512);
    std::memcpy(interim.data(), area.data(), 512);
    interim.data()[16] = 1;
    put32(interim.data() + 36, D.fatCount * D.fatSectors);
    put16(interim.data() + 40, 0);
    put16(interim.data() + 48, 0);
    put16(interim.data() + 50, 0);
    put32(interim.data() + 32, D.firstDataSector + clusters * D.sectorsPerBlock);
    D.WriteSectors(0, 1, interim.data());
    // From here on it stands: the rest lies where it reads nothing, its head written as
    // it holds it already; the boot sector goes last.
    if (D.reservedSectors > 1)
        D.WriteSectors(1, D.reservedSectors - 1, area.data() + 512);
    WriteTable(0, head, D.fatSectors);
    for (uint32_t copy = 1; copy < D.fatCount; ++copy)
        WriteTable(copy, 0, D.fatSectors);
    D.WriteSectors(0, 1, area.data());
    D.ReportProgress();
}

FATRelocation::interim_volume FATRelocation::Interim() const
{
    // The new last table itself falls on the old volume (a FAT12 volume shrunk where it
    // lies into FAT16 tables covers the old tables and root with the new ones), but a
    // table of the clusters the data reaches is shorter and may still fit on what the old
    // volume leaves alone. With the new root and data area it is a whole volume, whose
    // cluster numbers are the new ones: one boot sector turns the disk over to it.
    interim_volume v;
    const uint64_t start = D.startSector;
    if (!sameDrive || !destFixedRoot || D.fatCount < 2 || SectorsSpare(start, start + D.firstDataSector))
        return v;
    const auto& d16 = static_cast<const FAT16Processor&>(D);
    const uint32_t clusters = InterimReach();
    const uint32_t fat = FAT16Processor::TableSectorsFor(clusters);
    const uint32_t root = D.firstDataSector - d16.rootDirSectors;
    // Within the last copy's place, so that the copies before it leave it alone.
    if (fat > D.fatSectors || root - fat > 0xFFFF || !SectorsSpare(start + root - fat, start + D.firstDataSector))
        return v;
    v.clusters = clusters;
    v.fatSectors = fat;
    v.reservedSectors = root - fat;
    return v;
}

uint32_t FATRelocation::InterimReach() const
{
    // Bad places beyond the interim volume's end need no entry in it.
    uint32_t clusters = 1;
    for (uint32_t k = destUsed.CountSet(0, D.blockCount); k > 0; --k) {
        const uint32_t c = static_cast<uint32_t>(destUsed.FindNthSet(0, k - 1));
        if (std::find(destBad.begin(), destBad.end(), c) == destBad.end()) {
            clusters = c + 1;
            break;
        }
    }
    // Entries as wide as the new volume's, and a count no tool reads with the other width.
    if (!static_cast<const FAT16Processor&>(D).IsFAT12())
        clusters = std::max(clusters, FAT16Processor::AvoidedLast + 1);
    return std::min(clusters, D.blockCount);
}

FATRelocation::interim_volume FATRelocation::InterimShortRoot() const
{
    interim_volume v;
    const uint64_t start = D.startSector;
    if (!sameDrive || !destFixedRoot || SectorsSpare(start, start + D.firstDataSector))
        return v;
    const auto& d16 = static_cast<const FAT16Processor&>(D);
    const uint32_t rootSectors = ShortRootSectors();
    if (rootSectors >= d16.rootDirSectors || rootImage.size() < static_cast<size_t>(d16.rootDirSectors) * 512)
        return v;
    // The converted entries must all lie in the short root.
    const uint8_t* image = rootImage.data();
    for (size_t b = static_cast<size_t>(rootSectors) * 512; b < static_cast<size_t>(d16.rootDirSectors) * 512; ++b)
        if (image[b] != 0)
            return v;
    const uint32_t clusters = InterimReach();
    const uint32_t fat = FAT16Processor::TableSectorsFor(clusters);
    const uint32_t root = D.firstDataSector - rootSectors;
    if (root < fat + D.reservedSectors || root - fat > 0xFFFF || root - D.reservedSectors > 0xFFFF ||
        !SectorsSpare(start + root - fat, start + D.firstDataSector))
        return v;
    // The second volume's clusters: the entries the new first copy holds before the table.
    const uint32_t head = root - fat - D.reservedSectors;
    uint32_t headClusters = D.blockCount;
    if (head < D.fatSectors) {
        const uint64_t bytes = static_cast<uint64_t>(head) * 512;
        uint64_t n = d16.IsFAT12() ? bytes * 2 / 3 : bytes / 2;
        n = n > 2 ? std::min<uint64_t>(n - 2, D.blockCount) : 0;
        while (n > 0 && FAT16Processor::TableSectorsFor(n) > head)
            --n;
        headClusters = static_cast<uint32_t>(n);
    }
    if (headClusters < clusters)
        return v;
    v.headClusters = headClusters;
    v.clusters = clusters;
    v.fatSectors = fat;
    v.reservedSectors = root - fat;
    v.rootSectors = rootSectors;
    return v;
}

bool FATRelocation::CanSwitchThroughNewLastFAT() const
{
    // Where the new tables fall on what the old volume still uses (a FAT12/16 volume
    // shrunk where it lies into larger tables covers the old tables and root), the new
    // last copy and the fixed root may still land where the old volume has nothing. A
    // boot sector naming that copy alone, the copies before it counted as reserved
    // sectors, then turns the disk over to the new volume in one sector; the other
    // copies only complete it. The boot sector itself may fall on the old volume.
    const uint64_t start = D.startSector;
    if (!sameDrive || D.fatCount < 2 || SectorsSpare(start, start + D.firstDataSector))
        return false;
    const uint32_t lastCopy = D.reservedSectors + (D.fatCount - 1) * D.fatSectors;
    if (lastCopy > 0xFFFF || !SectorsSpare(start + lastCopy, start + D.firstDataSector))
        return false;
    // FSInfo and the backup of FAT32 go before the switch (the interim volume reads
    // them); the reserved sectors of FAT12/16 hold boot code only and follow it.
    return D.GetType() == FS_FAT16 || SectorsSpare(start + 1, start + D.reservedSectors);
}

bool FATRelocation::CanSwitchThroughSecondFAT() const
{
    // A FAT32 volume shrunk where it lies: its new tables fall on the old ones. The old
    // volume can do without its first FAT for a while (the second holds the same), which
    // frees the place of the new first FAT before the new boot sector names it.
    return sameDrive && !spareDone && D.startSector == S.startSector && S.GetType() == FS_FAT32 &&
           D.GetType() == FS_FAT32 && S.fatCount == 2 && D.fatCount == 2 && S.reservedSectors == D.reservedSectors &&
           D.fatSectors <= S.fatSectors &&
           S.reservedSectors + S.fatSectors <= 0xFFFF;
}

bool FATRelocation::SectorsSpareWithOneOldTable(uint64_t a, uint64_t b, bool oldFirst) const
{
    const uint64_t start = S.startSector, tables = start + S.reservedSectors;
    const uint64_t freedFrom = oldFirst ? tables + S.fatSectors : tables;
    const uint64_t freedTo = tables + static_cast<uint64_t>(S.fatCount - (oldFirst ? 0 : 1)) * S.fatSectors;
    // FAT32 keeps its FSInfo sector, its backup boot sector and the backup's FSInfo in
    // the reserved sectors, which the old volume's checker reads.
    auto read = [&](uint64_t sector) {
        if (sector == start)
            return true;
        if (sector >= freedFrom && sector < freedTo)
            return false;
        if (sector > start && sector < tables)
            return S.GetType() == FS_FAT32 && (sector == start + 1 || sector == start + 6 || sector == start + 7);
        return !SectorsSpare(sector, sector + 1);
    };
    for (uint64_t x = std::max<uint64_t>(a, start); x < b; ++x) {
        // Past the old metadata the clusters decide, a whole range at a time; nothing
        // before the old volume is its.
        if (x >= SourceDataStart())
            return SectorsSpare(x, b);
        if (read(x))
            return false;
    }
    return true;
}

bool FATRelocation::OldCopiesEqual() const
{
    if (oldCopiesEqual < 0) {
        oldCopiesEqual = 1;
        const uint32_t chunk = S.ChunkSectors();
        SectorBuffer first(chunk, 512), other(chunk, 512);
        for (uint32_t done = 0; done < S.fatSectors && oldCopiesEqual; done += chunk) {
            const uint32_t n = std::min(chunk, S.fatSectors - done);
            S.ReadSectors(S.reservedSectors + done, n, first.data());
            for (uint32_t k = 1; k < S.fatCount && oldCopiesEqual; ++k) {
                S.ReadSectors(S.reservedSectors + k * S.fatSectors + done, n, other.data());
                oldCopiesEqual = std::memcmp(first.data(), other.data(), static_cast<size_t>(n) * 512) == 0;
            }
        }
    }
    return oldCopiesEqual == 1;
}

FATRelocation::one_table_each FATRelocation::TablesKept() const
{
    one_table_each how;
    // Where the volume lies, only a grow past the old tables frees the old second copy's
    // place for a new one; a FAT12/16 volume grown into FAT32 turns over the same way.
    if (!sameDrive || (D.startSector == S.startSector && !D.GrowsOverOldData(S)) ||
        (S.GetType() != D.GetType() && D.GetType() != FS_FAT32) || S.fatCount < 2 || D.fatCount < 2 ||
        !S.mirroring || S.activeCopy != 0 || overwritesOld)
        return how;
    const bool fixed = D.GetType() == FS_FAT16;
    const uint64_t start = D.startSector;
    const uint32_t rootSectors = fixed ? static_cast<const FAT16Processor&>(D).rootDirSectors : 0;
    for (bool oldFirst : {true, false}) {
        // The old volume told to read its first copy alone is told that copy spans the
        // place of all, so that its root and data stay where they are; told to read its
        // last, it counts the copies before as reserved.
        const uint64_t oldField = oldFirst ? static_cast<uint64_t>(S.fatCount) * S.fatSectors
                                           : S.reservedSectors + static_cast<uint64_t>(S.fatCount - 1) * S.fatSectors;
        if (S.GetType() == FS_FAT16 && oldField > 0xFFFF)
            continue;
        if (!oldFirst && !OldCopiesEqual())
            continue;
        for (bool newFirst : {false, true}) {
            const uint64_t newField = newFirst ? static_cast<uint64_t>(D.fatCount) * D.fatSectors
                                               : D.reservedSectors + static_cast<uint64_t>(D.fatCount - 1) * D.fatSectors;
            if ((fixed && newFirst && newField > 0xFFFF) || (!newFirst && newField > 0xFFFF))
                continue;
            const uint64_t copy = start + D.reservedSectors +
                                  (newFirst ? 0 : static_cast<uint64_t>(D.fatCount - 1) * D.fatSectors);
            if (!SectorsSpareWithOneOldTable(copy, copy + D.fatSectors, oldFirst))
                continue;
            const uint64_t root = start + D.firstDataSector - rootSectors;
            if (fixed && !SectorsSpareWithOneOldTable(root, root + rootSectors, oldFirst))
                continue;
            how.ok = true;
            how.oldFirst = oldFirst;
            how.newFirst = newFirst;
            how.reservedFirst =
                !fixed && SectorsSpareWithOneOldTable(start + 1, start + D.reservedSectors, oldFirst);
            return how;
        }
    }
    return how;
}

void FATRelocation::WriteThroughOneTableEach(const SectorBuffer& area)
{
    const one_table_each how = TablesKept();
    const bool fat32 = D.GetType() == FS_FAT32;
    // Each boot sector in its own kind's fields: the old one may be FAT12/16.
    auto tellOneTable = [&](uint8_t* boot, const FATProcessor& v, bool first) {
        const bool fat32 = v.GetType() == FS_FAT32;
        boot[16] = 1;
        if (first) {
            const uint32_t all = v.fatCount * v.fatSectors;
            if (fat32)
                put32(boot + 36, all);
            else
                put16(boot + 22, static_cast<uint16_t>(all));
        } else {
            put16(boot + 14, static_cast<uint16_t>(v.reservedSectors + (v.fatCount - 1) * v.fatSectors));
        }
        if (fat32)
            put16(boot + 40, 0);
    };
    // The old volume reads one table alone, its backup boot sector told first.
    SectorBuffer old(1, 512);
    std::memcpy(old.data(), oldBoot.data(), 512);
    tellOneTable(old.data(), S, how.oldFirst);
    const uint32_t before = S.writtenSectors;
    if (uint32_t backup = OldBackupSector())
        S.WriteSectors(backup, 1, old.data());
    S.WriteSectors(0, 1, old.data());
    D.writtenSectors += S.writtenSectors - before;
    // What the interim volume reads lands where the old one no longer looks.
    const uint32_t kept = how.newFirst ? 0 : D.fatCount - 1;
    WriteTable(kept, 0, D.fatSectors);
    if (destFixedRoot) {
        auto& d16 = static_cast<FAT16Processor&>(D);
        D.WriteSectors(D.firstDataSector - d16.rootDirSectors, d16.rootDirSectors, rootImage.data());
    }
    if (how.reservedFirst && D.reservedSectors > 1)
        D.WriteSectors(1, D.reservedSectors - 1, area.data() + 512);
    D.ReportProgress();
    SectorBuffer interim(1, 512);
    std::memcpy(interim.data(), area.data(), 512);
    tellOneTable(interim.data(), D, how.newFirst);
    if (fat32 && !how.reservedFirst) {
        put16(interim.data() + 48, 0);
        put16(interim.data() + 50, 0);
    }
    D.WriteSectors(0, 1, interim.data());
    // From here on the new volume stands.
    if (!how.reservedFirst && D.reservedSectors > 1)
        D.WriteSectors(1, D.reservedSectors - 1, area.data() + 512);
    for (uint32_t copy = 0; copy < D.fatCount; ++copy)
        if (copy != kept)
            WriteTable(copy, 0, D.fatSectors);
    D.WriteSectors(0, 1, area.data());
    D.ReportProgress();
}

uint32_t FATRelocation::OldBackupSector() const
{
    // Only FAT32 has one; FAT12/16 keep label bytes there.
    if (S.GetType() != FS_FAT32 || oldBootSectors == 0)
        return 0;
    const uint32_t backup = le16(oldBoot.data() + 50);
    return backup > 0 && backup < oldBootSectors ? backup : 0;
}

void FATRelocation::WriteThroughNewLastFAT(const SectorBuffer& area)
{
    // Everything before the interim boot sector lands where the old volume has nothing.
    WriteTable(D.fatCount - 1, 0, D.fatSectors);
    if (destFixedRoot) {
        auto& d16 = static_cast<FAT16Processor&>(D);
        D.WriteSectors(D.firstDataSector - d16.rootDirSectors, d16.rootDirSectors, rootImage.data());
    }
    const bool reservedFirst = D.GetType() == FS_FAT32;
    if (reservedFirst && D.reservedSectors > 1)
        D.WriteSectors(1, D.reservedSectors - 1, area.data() + 512);
    D.ReportProgress();
    SectorBuffer interim(1, 512);
    std::memcpy(interim.data(), area.data(), 512);
    put16(interim.data() + 14, static_cast<uint16_t>(D.reservedSectors + (D.fatCount - 1) * D.fatSectors));
    interim.data()[16] = 1;
    if (D.GetType() == FS_FAT32)
        put16(interim.data() + 40, 0);
    D.WriteSectors(0, 1, interim.data());
    // From here on the new volume stands.
    if (!reservedFirst && D.reservedSectors > 1)
        D.WriteSectors(1, D.reservedSectors - 1, area.data() + 512);
    for (uint32_t copy = 0; copy + 1 < D.fatCount; ++copy)
        WriteTable(copy, 0, D.fatSectors);
    D.WriteSectors(0, 1, area.data());
    D.ReportProgress();
}

uint32_t FATRelocation::InterimClusterLimit() const
{
    const uint64_t start = D.startSector;
    if (!sameDrive || !destFixedRoot || SectorsSpare(start, start + D.firstDataSector) ||
        CanSwitchThroughNewLastFAT())
        return D.blockCount;
    const auto& d16 = static_cast<const FAT16Processor&>(D);
    // The interim table inside the last copy's place, or before a short root.
    uint32_t limit = 0;
    if (D.fatCount >= 2)
        limit = TableReach(D.firstDataSector - d16.rootDirSectors, D.reservedSectors + (D.fatCount - 1) * D.fatSectors);
    if (ShortRootSectors() < d16.rootDirSectors) {
        // The new first copy's sectors before that table hold the entries too.
        const uint32_t end = D.firstDataSector - ShortRootSectors();
        limit = std::max(limit, TableReach(end, std::min(D.reservedSectors + D.fatSectors, (D.reservedSectors + end + 1) / 2)));
    }
    return limit != 0 ? limit : D.blockCount;
}

uint32_t FATRelocation::TableReach(uint32_t end, uint32_t lowest) const
{
    const uint64_t start = D.startSector;
    if (!SectorsSpare(start + end, start + D.firstDataSector))
        return 0;
    const auto& d16 = static_cast<const FAT16Processor&>(D);
    uint32_t at = end;
    while (at > lowest && SectorsSpare(start + at - 1, start + at))
        --at;
    const uint64_t bytes = static_cast<uint64_t>(end - at) * 512;
    uint64_t clusters = d16.IsFAT12() ? bytes * 2 / 3 : bytes / 2;
    clusters = clusters > 2 ? std::min<uint64_t>(clusters - 2, D.blockCount) : 0;
    while (clusters > 0 && FAT16Processor::TableSectorsFor(clusters) > end - at)
        --clusters;
    if (!d16.IsFAT12() && clusters <= FAT16Processor::AvoidedLast)
        return 0;
    return static_cast<uint32_t>(clusters);
}

void FATRelocation::WriteThroughInterim(const SectorBuffer& area)
{
    const interim_volume v = Interim();
    auto& d16 = static_cast<FAT16Processor&>(D);
    // What the interim volume reads lands where the old volume has nothing: its table and
    // the new root.
    WriteTableAt(v.reservedSectors, v.fatSectors, v.clusters, 0, v.fatSectors);
    D.WriteSectors(D.firstDataSector - d16.rootDirSectors, d16.rootDirSectors, rootImage.data());
    D.ReportProgress();
    WriteInterimBoot(area, v.reservedSectors, v.fatSectors, 0, v.clusters);
    // From here on the interim volume stands; the new boot code and the copies before the
    // last lie in what it counts as reserved.
    if (D.reservedSectors > 1)
        D.WriteSectors(1, D.reservedSectors - 1, area.data() + 512);
    for (uint32_t copy = 0; copy + 1 < D.fatCount; ++copy)
        WriteTable(copy, 0, D.fatSectors);
    // The new boot sector names the last copy too, which still holds the interim table:
    // a stop before that copy is written leaves copies that differ, which the checker
    // mends from the first.
    D.WriteSectors(0, 1, area.data());
    WriteTable(D.fatCount - 1, 0, D.fatSectors);
    D.ReportProgress();
}

void FATRelocation::WriteInterimBoot(const SectorBuffer& area, uint32_t reserved, uint32_t fatSectors,
                                     uint32_t rootSectors, uint32_t clusters)
{
    SectorBuffer interim(1, 512);
    std::memcpy(interim.data(), area.data(), 512);
    put16(interim.data() + 14, static_cast<uint16_t>(reserved));
    interim.data()[16] = 1;
    if (rootSectors != 0)
        put16(interim.data() + 17, static_cast<uint16_t>(rootSectors * 16));
    put16(interim.data() + 22, static_cast<uint16_t>(fatSectors));
    if (clusters < D.blockCount) {
        const uint32_t total = D.firstDataSector + clusters * D.sectorsPerBlock;
        put16(interim.data() + 19, static_cast<uint16_t>(total < 65536 ? total : 0));
        put32(interim.data() + 32, total);
    }
    D.WriteSectors(0, 1, interim.data());
}

void FATRelocation::WriteThroughShortRoot(const SectorBuffer& area)
{
    const interim_volume v = InterimShortRoot();
    auto& d16 = static_cast<FAT16Processor&>(D);
    const uint32_t rootHead = d16.rootDirSectors - v.rootSectors, rootAt = D.firstDataSector - v.rootSectors;
    // The first interim volume: its table and short root land where the old volume has
    // nothing.
    WriteTableAt(v.reservedSectors, v.fatSectors, v.clusters, 0, v.fatSectors);
    D.WriteSectors(rootAt, v.rootSectors, rootImage.data());
    D.ReportProgress();
    WriteInterimBoot(area, v.reservedSectors, v.fatSectors, v.rootSectors, v.clusters);
    // The new boot code and the first copy's head lie in what it counts as reserved.
    if (D.reservedSectors > 1)
        D.WriteSectors(1, D.reservedSectors - 1, area.data() + 512);
    const uint32_t head = std::min(D.fatSectors, v.reservedSectors - D.reservedSectors);
    WriteTable(0, 0, head);
    // The second: the new volume with one table that runs on up to the short root and
    // only the clusters that head describes; what lies past it names no cluster.
    WriteInterimBoot(area, D.reservedSectors, rootAt - D.reservedSectors, v.rootSectors, v.headClusters);
    WriteTable(0, head, D.fatSectors);
    for (uint32_t copy = 1; copy < D.fatCount; ++copy)
        WriteTable(copy, 0, D.fatSectors);
    // The new root's head: deleted entries before the ones the short root holds.
    SectorBuffer deleted(rootHead, 512);
    std::memset(deleted.data(), 0, static_cast<size_t>(rootHead) * 512);
    for (size_t e = 0; e < static_cast<size_t>(rootHead) * 16; ++e)
        deleted.data()[e * 32] = 0xE5;
    D.WriteSectors(D.firstDataSector - d16.rootDirSectors, rootHead, deleted.data());
    D.WriteSectors(0, 1, area.data());
    D.ReportProgress();
}

void FATRelocation::WriteMetadata(switchover how)
{
    SectorBuffer area;
    BuildBootArea(area);
    if (how == switchover::InPlace) {
        WriteInPlace(area);
        return;
    }
    if (how == switchover::NewLastFAT) {
        WriteThroughNewLastFAT(area);
        return;
    }
    if (how == switchover::Interim) {
        WriteThroughInterim(area);
        return;
    }
    if (how == switchover::ShortRoot) {
        WriteThroughShortRoot(area);
        return;
    }
    if (how == switchover::OneTableEach) {
        WriteThroughOneTableEach(area);
        return;
    }
    if (how == switchover::TableHead) {
        WriteThroughTableHead(area);
        return;
    }
    if (how == switchover::OldSecondFAT) {
        // The old boot sector, its backup first, told to read the second FAT only: the
        // old volume is whole with the first FAT's place free.
        SectorBuffer interim(1, 512);
        std::memcpy(interim.data(), oldBoot.data(), 512);
        put16(interim.data() + 14, static_cast<uint16_t>(S.reservedSectors + S.fatSectors));
        interim.data()[16] = 1;
        put16(interim.data() + 40, 0);
        if (uint32_t backup = OldBackupSector())
            D.WriteSectors(backup, 1, interim.data());
        D.WriteSectors(0, 1, interim.data());
        // The new first FAT and what of the second lies in the old first FAT's place.
        WriteTable(0, 0, D.fatSectors);
        const uint32_t early = std::min(D.fatSectors, S.fatSectors - D.fatSectors);
        WriteTable(1, 0, early);
        D.ReportProgress();
        // The new boot area, its first sector last; the rest of the second FAT, which the
        // old volume read until then, follows: a stop before it leaves FATs that differ,
        // which the checker mends from the first.
        D.WriteSectors(1, D.reservedSectors - 1, area.data() + 512);
        D.WriteSectors(0, 1, area.data());
        WriteTable(1, early, D.fatSectors);
        D.ReportProgress();
        return;
    }
    WriteTableAt(D.reservedSectors, D.fatSectors, D.blockCount, 0, D.fatSectors, D.fatCount);
    D.ReportProgress();
    if (destFixedRoot) {
        auto& d16 = static_cast<FAT16Processor&>(D);
        D.WriteSectors(D.firstDataSector - d16.rootDirSectors, d16.rootDirSectors, rootImage.data());
    }
    // The boot sector names everything written before it: it goes last.
    if (D.reservedSectors > 1)
        D.WriteSectors(1, D.reservedSectors - 1, area.data() + 512);
    D.WriteSectors(0, 1, area.data());
    D.ReportProgress();
}

uint32_t FATRelocation::MapTracked(uint32_t sector) const
{
    if (sector == 0)
        return 0;
    if (sector == S.startSector)
        return D.startSector;
    const uint64_t data = SourceDataStart();
    if (sector < data || (sector - data) % S.sectorsPerBlock != 0)
        return 0;
    uint64_t index = (sector - data) / S.sectorsPerBlock;
    if (index >= S.blockCount || !S.IsUsed(static_cast<uint32_t>(index)))
        return 0;
    uint32_t r = S.RankOf(static_cast<uint32_t>(index));
    if (!Live(r) || (merge > 1 && !groupStart.Test(r)))
        return 0;
    uint32_t v = blockMap.Get(split > 1 ? r * split : r);
    return v >= 3 ? static_cast<uint32_t>(DestPlace(v - 3)) : 0;
}

bool FATRelocation::PatchBootCopy(uint32_t sector, bool toolsCopy)
{
    const uint64_t first = static_cast<uint64_t>(D.startSector) + D.firstDataSector;
    if (sector < first || sector >= static_cast<uint64_t>(D.startSector) + D.fsSectors)
        return false;
    SectorBuffer boot(1, 512), copy(1, 512);
    D.ReadSectors(0, 1, boot.data());
    D.ReadSectors(sector - D.startSector, 1, copy.data());
    if (!HasBootSignature(copy.data()))
        return false;
    if (S.GetType() != D.GetType()) {
        // The old code cannot read the other kind's parameter block: the copy gets the
        // template of the loader it started (the tool's own for the tool's copy), and a
        // copy that names no loader is left alone.
        const uint32_t system = toolsCopy ? 5 : fat_boot_system(copy.data(), S.GetType() == FS_FAT32);
        if (system == 0)
            return false;
        fat_boot_template(copy.data(), system, D.GetType() == FS_FAT32);
    }
    std::memcpy(copy.data() + 11, boot.data() + 11, D.GetType() == FS_FAT32 ? 79 : 51);
    if (toolsCopy)
        put32(copy.data() + 28, D.startSector);
    D.WriteSectors(sector - D.startSector, 1, copy.data());
    return true;
}

void FATRelocation::Run()
{
    if (S.checkMode != 1 || !S.usedIndex || S.directoryClusters.Count() != S.usedCount)
        throw Error(kUnchecked);
    sameDrive = D.drive != nullptr && D.drive == S.drive;
    sourceFixedRoot = S.GetType() == FS_FAT16;
    const uint32_t before = S.writtenSectors;
    // A refusal must come before the first write: where old clusters under the new
    // metadata move first, the run is judged on the old volume as that leaves it. Where
    // no such clearing serves, a switch that writes only where the old volume reads
    // nothing may still turn it over.
    bool throughHead = false;
    if (sameDrive) {
        try {
            if (const auto moves = S.ClustersToClear(D); !moves.empty())
                FATRelocation(S, D).ArrangeCleared(moves);
        } catch (const Error& e) {
            if (e.code() != ErrResizeImpossible || !FATRelocation(S, D).TurnsOverWithoutClearing())
                throw;
            throughHead = true;
        }
    }
    try {
        if (sameDrive && !throughHead) {
            ClearNewMetadataArea();
            // Where the copies would land on old clusters the old volume still reads,
            // such clusters move out of the new data area first, inside the old volume,
            // so that every copy finds a place the old volume leaves alone.
            FATRelocation trial(S, D);
            trial.Arrange(true, false);
            MoveOldClusters(trial.RoomToMake());
        }
        Relocate();
    } catch (...) {
        // The old volume may have changed before the copy began counting its own writes:
        // the partition counts as touched however late the failure comes.
        D.writtenSectors += S.writtenSectors - before;
        throw;
    }
}

void FATRelocation::Arrange(bool onSameDrive, bool refuse)
{
    sameDrive = onSameDrive;
    split = S.splitFactor;
    merge = S.mergeFactor;
    sourceFixedRoot = S.GetType() == FS_FAT16;
    destFixedRoot = D.GetType() == FS_FAT16;
    sourceBlocks = S.usedCount * split;
    copied.Resize(sourceBlocks);
    blockMap.Resize(sourceBlocks, D.blockCount + 3);
    emitted.Resize(S.usedCount);
    destUsed.Resize(D.blockCount);
    D.rootEntries = S.rootEntries;
    spareLimit = InterimClusterLimit();
    Invert();
    if ((inPlace = sameDrive && KeepsDataArea())) {
        ArrangeInPlace();
        return;
    }
    if (split > 1)
        for (uint32_t r = 0; r < S.usedCount; ++r)
            if (Live(r))
                for (uint32_t p = PiecesUsed(r); p < split; ++p)
                    copied.Set(r * split + p); // beyond the file's data: nothing to keep
    MarkBadPlacesAndExact();
    fixedRootPending = sourceFixedRoot && !destFixedRoot;
    PlanBatches();
    // Where the switch must go through an interim volume, the data that lands before it
    // keeps to the clusters that volume's table can describe; where the free places there
    // do not hold it all, even once the old clusters that can move out of the new data
    // area first have moved, the last batches land on old clusters already read and the
    // switch falls back to the plain order: no order of the writes keeps the files. A
    // FAT12/16 volume that only lacks places the least size would give it is refused
    // alike (planning reads the disk for such targets).
    if (refuse && overwritesOld && RoomToMake().empty() &&
        (spareLimit < D.blockCount || (destFixedRoot && PlacesShort() > 0)))
        throw Error(kNoRoomToKeep);
    ConvertRoots();
    if (refuse && (PlainOverOldTables() || ShrinkWithoutSafeOrder()))
        throw Error(kNoRoomToKeep);
    // A move by less than the metadata: the new tables and root, of other cluster numbers
    // or at other sectors, would be written over the old ones before the new boot sector
    // names them. The old volume's two tables and fixed root cannot both stay whole while
    // the new ones take sectors of them, and no interim volume fits: refused.
    if (refuse && sameDrive && D.MovesOverOldMetadata(S) && ChooseSwitchover() == switchover::Plain)
        throw Error(kMoveOverOldMetadata);
}

bool FATRelocation::PlainOverOldTables() const
{
    // Tables grown past the old metadata into the old data area (smaller clusters, FAT12
    // become FAT16, FAT12/16 become FAT32, or a grow) that still fall on the old tables
    // or root, or a grow where the volume lies whose tables land on the old ones at all,
    // with no interim volume to fit in between: the plain order writes tables of the new
    // cluster numbers over the old ones before the new boot sector names them, and a
    // stop in between leaves neither volume readable.
    const uint64_t start = D.startSector;
    const bool grown = D.fatSectors > S.fatSectors && start + D.firstDataSector > SourceDataStart();
    return sameDrive && (grown || D.GrowsWhereItLies(S)) &&
           !SectorsSpare(start + D.reservedSectors, start + D.firstDataSector) && ChooseSwitchover() == switchover::Plain;
}

bool FATRelocation::ShrinkWithoutSafeOrder() const
{
    const uint64_t start = D.startSector;
    if (!sameDrive || !sourceFixedRoot || !destFixedRoot || D.startSector != S.startSector || D.fsSectors >= S.fsSectors)
        return false;
    return (overwritesOld && RoomToMake().empty()) ||
           (ChooseSwitchover() == switchover::Plain && !SectorsSpare(start + 1, start + D.firstDataSector));
}

bool FATRelocation::KeepsDataArea() const
{
    if (!sameDrive || D.startSector != S.startSector)
        return false;
    // A FAT32 grow that keeps the old tables where the old volume cannot be told to read
    // its second copy alone: the tables take the same entries for every old cluster.
    if (S.GetType() == FS_FAT32 && D.GetType() == FS_FAT32)
        return D.GrowsWhereItLies(S) && D.sectorsPerBlock == S.sectorsPerBlock &&
               D.reservedSectors == S.reservedSectors && D.fatSectors == S.fatSectors && D.fatCount == S.fatCount &&
               !CanSwitchThroughSecondFAT();
    if (!sourceFixedRoot || !destFixedRoot)
        return false;
    const auto& s16 = static_cast<const FAT16Processor&>(S);
    const auto& d16 = static_cast<const FAT16Processor&>(D);
    // A grow keeps the tables where they are, of the same width, describing more.
    const bool sameTables = D.fatSectors == S.fatSectors && D.EntryBits() == S.EntryBits();
    return D.sectorsPerBlock == S.sectorsPerBlock && D.firstDataSector == S.firstDataSector &&
           d16.rootDirSectors == s16.rootDirSectors && D.fatCount == S.fatCount &&
           (D.blockCount <= S.blockCount || sameTables) && (InPlaceTablesMove() || sameTables);
}

void FATRelocation::ArrangeInPlace()
{
    // Smaller tables at the end of the old ones' place must lie past the first copy,
    // which the old volume then reads alone, as one table spanning them all.
    if (InPlaceTablesMove() && (S.fatCount < 2 || D.reservedSectors < S.reservedSectors + S.fatSectors ||
                                static_cast<uint64_t>(S.fatCount) * S.fatSectors > 0xFFFF))
        throw Error(kNoRoomToKeep);
    keptMoves.clear();
    uint32_t free = 0;
    for (uint32_t r = 0; r < S.usedCount; ++r) {
        uint32_t c = S.ClusterOfRank(r);
        if (Bad(r)) {
            if (c < D.blockCount) {
                destUsed.Set(c);
                destBad.push_back(c);
            }
            continue;
        }
        if (!Live(r))
            continue;
        emitted.Set(r);
        copied.Set(r);
        if (c >= D.blockCount) {
            while (free < D.blockCount && S.IsUsed(free))
                ++free;
            if (free >= D.blockCount)
                throw Error(kNoRoomToKeep);
            keptMoves.emplace_back(c, free);
            c = free++;
        }
        destUsed.Set(c);
        blockMap.Set(r, 3 + c);
    }
    // The root stays where it lies, its entries as they are; only the label entry may
    // change, as a label change makes it.
    if (!sourceFixedRoot) {
        rootDest = S.rootCluster;
        const uint32_t sectors = S.ReadRootForLabel(rootImage);
        rootChanged.assign(sectors, false);
        D.PlaceLabelEntry(rootImage.data(), sectors, rootChanged);
        rootPlaces.clear();
        for (uint32_t q = static_cast<uint32_t>(S.rootRank);; q = Next(q) - 3) {
            rootPlaces.push_back(S.ClusterOfRank(q));
            if (Next(q) < 3)
                break;
        }
        return;
    }
    const auto& s16 = static_cast<const FAT16Processor&>(S);
    rootImage.Allocate(s16.rootDirSectors, 512);
    std::memcpy(rootImage.data(), s16.rootBuffer.data(), static_cast<size_t>(s16.rootDirSectors) * 512);
    rootChanged.assign(s16.rootDirSectors, false);
    D.PlaceLabelEntry(rootImage.data(), s16.rootDirSectors, rootChanged);
}

uint64_t FATRelocation::InPlaceWrites() const
{
    uint64_t sectors = (InPlaceTablesMove() ? 1 : 0) + static_cast<uint64_t>(D.fatCount) * D.fatSectors + D.reservedSectors;
    for (bool changed : rootChanged)
        sectors += changed;
    return sectors;
}

void FATRelocation::WriteInPlace(const SectorBuffer& area)
{
    if (InPlaceTablesMove()) {
        // The old volume reads its first copy alone, counted as one table up to its root:
        // the copies after it, where the new tables go, then lie past its entries.
        SectorBuffer interim(1, 512);
        std::memcpy(interim.data(), oldBoot.data(), 512);
        interim.data()[16] = 1;
        put16(interim.data() + 22, static_cast<uint16_t>(S.fatCount * S.fatSectors));
        D.WriteSectors(0, 1, interim.data());
    }
    // Where the tables stay, they hold what the old ones hold, less the clusters past the
    // new end, which the moves left free.
    for (uint32_t copy = 0; copy < D.fatCount; ++copy)
        WriteTable(copy, 0, D.fatSectors);
    const uint32_t spc = D.sectorsPerBlock;
    auto rootSector = [&](uint32_t k) {
        if (sourceFixedRoot)
            return D.firstDataSector - static_cast<FAT16Processor&>(D).rootDirSectors + k;
        return D.firstDataSector + rootPlaces[k / spc] * spc + k % spc;
    };
    for (uint32_t k = 0; k < rootChanged.size(); ++k)
        if (rootChanged[k])
            D.WriteSectors(rootSector(k), 1, rootImage.data() + 512 * static_cast<size_t>(k));
    D.ReportProgress();
    // The old boot code where it lies, then the boot sector; the old tables' sectors that
    // the new reserved area takes are cleared once nothing reads them.
    const uint32_t kept = std::min(S.reservedSectors, D.reservedSectors);
    if (kept > 1)
        D.WriteSectors(1, kept - 1, area.data() + 512);
    D.WriteSectors(0, 1, area.data());
    if (D.reservedSectors > kept)
        D.WriteSectors(kept, D.reservedSectors - kept, area.data() + 512 * static_cast<size_t>(kept));
    D.ReportProgress();
}

void FATRelocation::Relocate()
{
    Arrange(sameDrive);
    // The old boot area: kept where the kinds agree, and the old boot sector told to
    // read one table alone by the switch through one table each.
    oldBootSectors = std::min(S.reservedSectors, D.reservedSectors);
    oldBoot.Allocate(oldBootSectors, 512);
    S.ReadSectors(0, oldBootSectors, oldBoot.data());

    // Nothing has been written so far; from here on the partition changes.
    const switchover how = ChooseSwitchover();
    uint64_t planned = static_cast<uint64_t>(D.firstDataSector) + static_cast<uint64_t>(itemBlock.size()) * D.sectorsPerBlock;
    if (how == switchover::OldSecondFAT)
        planned += OldBackupSector() ? 2 : 1;
    else if (how == switchover::NewLastFAT)
        planned += 1;
    else if (how == switchover::Interim)
        planned += Interim().fatSectors + 1;
    else if (how == switchover::ShortRoot)
        planned += InterimShortRoot().fatSectors + 2;
    else if (how == switchover::InPlace)
        planned = InPlaceWrites();
    else if (how == switchover::OneTableEach || how == switchover::TableHead)
        planned += (OldBackupSector() ? 2 : 1) + 1;
    D.writtenSectors = 0;
    D.StartProgress(static_cast<uint32_t>(planned));
    CopyBatches();
    BuildTables();
    WriteMetadata(how);
    if (D.writtenSectors != planned)
        throw Error(kWrittenCount);

    for (int k = 0; k < 4; ++k)
        D.id[k] = MapTracked(S.id[k]);
    D.bootSectDosSector = MapTracked(S.bootSectDosSector);
    D.bootSectDatSector = MapTracked(S.bootSectDatSector);
    if (D.id[0] != 0 && D.id[0] != D.startSector && !PatchBootCopy(D.id[0], true))
        D.id[0] = 0;
    if (D.bootSectDosSector != 0)
        PatchBootCopy(D.bootSectDosSector, false);
    if (D.bootSectDatSector != 0)
        PatchBootCopy(D.bootSectDatSector, false);
}

ErrorRecord* FATProcessor::NoRoomToKeep() { return kNoRoomToKeep; }

bool FATProcessor::MovesOverOldMetadata(const FATProcessor& source) const
{
    if (startSector == source.startSector)
        return false;
    // What the old volume reads before its data: its boot sector, tables and root; the
    // further reserved sectors hold boot code, or what its checker mends.
    const uint64_t from = static_cast<uint64_t>(startSector) + 1, to = static_cast<uint64_t>(startSector) + firstDataSector;
    const uint64_t old = source.startSector, tables = old + source.reservedSectors, data = old + source.firstDataSector;
    return from < to && ((from <= old && old < to) || (from < data && tables < to));
}

bool FATProcessor::GrowsOverOldData(const FATProcessor& source) const
{
    return startSector == source.startSector && firstDataSector > source.firstDataSector;
}

bool FATProcessor::GrowsWhereItLies(const FATProcessor& source) const
{
    return startSector == source.startSector && fsSectors > source.fsSectors;
}

ErrorRecord* FATProcessor::NoRoomToClear() { return kNoRoomToClear; }

void FATProcessor::RefuseWhatRelocationRefuses(FATProcessor& source)
{
    if (source.checkMode != 1)
        return;
    try {
        if (const auto moves = source.ClustersToClear(*this); !moves.empty())
            FATRelocation(source, *this).ArrangeCleared(moves);
        else
            FATRelocation(source, *this).Arrange(true);
    } catch (const Error& e) {
        // As the run decides: a switch that needs no clearing may serve where none does.
        if (e.code() != ErrResizeImpossible || !FATRelocation(source, *this).TurnsOverWithoutClearing())
            throw;
    }
}

uint32_t FATProcessor::ClustersShortOfKeeping(FATProcessor& source)
{
    if (source.checkMode != 1)
        return 0;
    FATRelocation move(source, *this);
    move.Arrange(true, false);
    return move.PlacesShort();
}

void FATProcessor::Resize(FSProcessor& source)
{
    if (source.GetType() != FS_FAT16 && source.GetType() != FS_FAT32)
        throw Error(ErrResizeImpossible);
    FATRelocation move(static_cast<FATProcessor&>(source), *this);
    move.Run();
}

} // namespace resizer
