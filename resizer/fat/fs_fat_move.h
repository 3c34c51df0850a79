// The relocation of a FAT volume: the class the copy, move and resize run through, and
// the pieces its phases share. Private to the FAT processors; the algorithm is stated at
// the top of fs_fat_move.cpp, the plan's file, and the data moves (fs_fat_move_data.cpp)
// and the tables' switch-over (fs_fat_move_switch.cpp) follow it.
#pragma once

#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "resizer/fat/fs_fat.h"
#include "resizer/generic/read_ahead.h"
#include "resizer/library/endian.h"

namespace resizer {

namespace fat_move {

inline constexpr uint32_t BatchBytes = 4u << 20;
// The most sectors of a new table built and written at a time (64 KiB).
inline constexpr uint32_t TablePieceSectors = 128;

// A run of sectors of one transfer and where it sits in the batch buffer.
using run = CopyReadAhead::Run;

inline void add_run(std::vector<run>& runs, uint64_t sector, uint32_t count, size_t offset)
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

inline void put_entry(uint8_t* table, uint32_t bits, uint32_t e, uint32_t v)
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

} // namespace fat_move

using fat_move::run;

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

} // namespace resizer
