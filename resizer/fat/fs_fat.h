// The FAT processors: what FAT12/16 (fs_fat16) and FAT32 (fs_fat32) share. This holds
// the recognition of a FAT boot sector, the coding of allocation-table entries, the
// in-memory chain map into which a table is loaded, and the check that walks the
// directory tree (every probe of the partition search opens a volume and checks it
// quickly, so the quick check reads only the boot sector, one table and the root).
//
// Terms: a cluster index is the cluster number minus 2; a used cluster's rank is the
// number of used clusters before it. Maps of per-cluster facts are kept by rank, so their
// size follows the used clusters, not the volume.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "resizer/fat/paged_array.h"
#include "resizer/generic/fs.h"
#include "resizer/generic/signature.h"
#include "resizer/library/array.h"
#include "resizer/library/bitmap.h"
#include "resizer/library/indexed_bitmap.h"

namespace resizer {

class FATProcessor : public FSProcessor {
public:
    // Special cluster indexes.
    static constexpr int64_t NoCluster = -1;   // an entry without a cluster
    static constexpr int64_t FixedRoot = -2;   // the fixed root region of FAT12/16
    static constexpr int64_t BadValue = -3;    // an invalid cluster field
    // Mapped table values below 0.
    static constexpr int64_t EndOfChain = -1;
    static constexpr int64_t BadCluster = -2;
    static constexpr int64_t InvalidValue = -3;
    // Chain-map elements below 3.
    static constexpr uint32_t ChainInvalid = 0, ChainBad = 1, ChainEnd = 2;

    // Findings in `flags`.
    static constexpr uint32_t FoundRepaired = 0x01;
    static constexpr uint32_t FoundCopiesDiffer = 0x02;
    static constexpr uint32_t FoundBadLongName = 0x04;

    FATProcessor();
    ~FATProcessor() override;

    Recognition Recognise() override;
    // The boot-sector marks that both FAT recognisers test before anything else.
    static bool BootSignature(SignatureView& place);
    // The first bytes of sector `sector` of the place when they hold a FAT boot sector.
    static const uint8_t* BootSignatureAt(SignatureView& place, uint32_t sector);
    // Whether a FAT32 table of media byte `media` begins at sector `sector` of the place.
    bool Fat32TableAt(uint32_t sector, uint8_t media);
    // The sector sizes a FAT volume may have: 512 to 4096 bytes, a power of two.
    static bool IsFatSectorSize(uint32_t size);
    void Check(bool quick, bool option, const PartitionInfo* prior) override;
    void CheckSnapshot() override;
    // Plans a new volume (no source) or the copy of a FAT source into this place; a
    // refusal is thrown before anything is written, so a dry run plans what a real run
    // does.
    void Prepare(const OperationParams& params, FSProcessor* source) override;
    // The planner's own layout, with the source's cluster size where the one it chose
    // has tables that grow over old data no order keeps.
    void PrepareOwnLayout(const OperationParams& params, FSProcessor* source);
    // One layout of Prepare for the cluster size the params give (0: the planner's choice).
    void PrepareLayout(const OperationParams& params, FSProcessor* source);
    // Raises the reserved sectors until the last table copy begins at `lastTableFloor`
    // or later, the cluster count following; the count becomes 0 where the reserved
    // sectors' field cannot hold that many.
    void RaiseReservedToFloor(const OperationParams& params, const FATProcessor* source);
    // Whether a layout that fails to turn over safely may put its last table and root
    // past the old metadata: a FAT12/16 grow where a FAT12/16 volume lies, the reserved
    // sectors left to the planner.
    bool GrowsPastOldMetadata(const OperationParams& params, const FSProcessor* source) const;
    // A FAT12/16 shrink where the volume lies that keeps the source's data area, root and
    // cluster numbers: only the count and the tables shrink, so that every cluster stays
    // where it lies (those past the new end move below it first, inside the old volume)
    // and the new boot sector turns the disk over. Planned in `length` sectors (the least
    // count with `minimumSize`) when the params leave the layout to the planner and the
    // source's used clusters allow it, and its size is below `planned` (0: any); false,
    // with nothing changed, otherwise. Throws what the commit would refuse.
    bool PrepareInPlace(const OperationParams& params, FSProcessor* source, uint32_t length, uint32_t planned);
    // The source's label, counts, boot code kind and (unless a new one is asked for) serial.
    void TakeIdentity(const OperationParams& params, const FATProcessor& source);
    // Same drive: the live clusters of this volume that lie under the boot area, tables
    // and root of `destination`, each paired with a cluster that both volumes leave free;
    // ErrResizeImpossible when too few such clusters are free.
    std::vector<std::pair<uint32_t, uint32_t>> ClustersToClear(const FATProcessor& destination) const;
    // Refused by the commit, before its first write, and by planning where the disk still
    // holds the checked source: a shrink or move on the same drive whose data cannot all
    // land on places the old volume leaves alone before the tables change over.
    static ErrorRecord* NoRoomToKeep();
    // The same where old clusters must first move out from under larger new tables.
    static ErrorRecord* NoRoomToClear();
    // Same drive, another start: whether this planned destination's boot area, tables
    // and root, which the plain order writes before its boot sector, fall on the boot
    // sector, tables or root the old volume `source` reads. Such a move is refused
    // unless it turns over through an interim volume.
    bool MovesOverOldMetadata(const FATProcessor& source) const;
    // Same start: whether this planned destination's data area begins past the old
    // volume's, so that its longer tables (or the FAT32 reserved area of a FAT12/16
    // volume grown into FAT32) reach over the old tables and root into the old data.
    bool GrowsOverOldData(const FATProcessor& source) const;
    // Same start, more sectors: a grow where the volume lies, whose tables the plain
    // order writes over the old ones.
    bool GrowsWhereItLies(const FATProcessor& source) const;
    // The relocation's own decisions, without a write, for this planned destination and a
    // fully checked source on its drive: throws what the commit would throw before its
    // first write.
    void RefuseWhatRelocationRefuses(FATProcessor& source);
    // For a least size: how many clusters this planned destination lacks for every copy
    // of the fully checked `source`, on its drive, to land where the old volume has
    // nothing until the switch, once the old clusters that can move have moved out of
    // the new data area; 0 when none, or where more clusters would not help.
    uint32_t ClustersShortOfKeeping(FATProcessor& source);
    // Rebuilds a fully checked FAT source into this planned layout: only used clusters
    // are copied, every chain, entry, table and the boot area are written anew. On the
    // same drive no source sector is overwritten before it has been read, and clusters
    // that already lie where they belong stay untouched.
    void Resize(FSProcessor& source) override;
    // Writes the planned, empty volume: boot area, tables and root directory.
    void Format() override;
    // Copies the reserved area, the active table, the fixed root region and every used
    // cluster to the same sectors of the target; the table's other copies are left out
    // (a restore makes them from the active one), and so are free and bad clusters.
    void StreamOut(FSProcessor& target, StreamOutHooks* hooks) override;
    // Replaces the root's label entry (and the boot sectors' label field); every other
    // root entry, deleted ones included, stays as it is.
    void SetLabel(const OperationParams& params) override;
    // Gives the boot sector (and its backup) the drive's geometry and the partition's
    // hidden sectors. The table copies are left as they are: which copy is sound cannot
    // be told from the tables alone, and copying a damaged one would destroy the mirror.
    void UpdateBootRecord(const OperationParams& params) override;
    void GetInfo(PartitionInfo& record) const override;
    void SetInfo(const PartitionInfo& record) override;
    // Hands over the used clusters without the bad ones, and the boundaries of the boot
    // area, the active table, the other tables and the root region in `map`.
    void GetSnapshotBitmap(CompactArray& map, Bitmap& used) override;

    // FAT operations that the two kinds fill in differently.
    virtual bool IsClusterSizeSmall() const = 0;
    virtual uint32_t GetRequiredClusters() const = 0;
    virtual uint32_t GetFirstDataSector() const = 0;
    virtual uint32_t CalculateFATSize() const = 0;
    virtual void ReadRootDir() = 0;
    virtual int64_t GetEntryFirstCluster(const uint8_t* entry) const = 0;
    // Raw table value of entry `e` (a cluster number) in table data that starts at entry 0.
    virtual uint32_t DecodeEntry(const uint8_t* table, uint32_t e) const = 0;
    // Widens a raw value to the FAT32 scale.
    virtual uint32_t Widen(uint32_t raw) const = 0;
    virtual uint32_t ChunkSectors() const = 0;
    // Bits of one table entry: 12, 16 or 32.
    virtual uint32_t EntryBits() const = 0;

    // Planning. Cluster count for the present cluster size (0: does not fit); true when it
    // had to be cut to the kind's maximum. `source` null plans as for an empty volume.
    bool CalculateClusterCount(const OperationParams& params, const FATProcessor* source);
    // Run on the source: records how its clusters split into or merge to the destination's.
    void PrepareConversion(const FATProcessor& destination);
    // Aligns the new data area with the source's (sub-)clusters, on the same drive or
    // another: the absolute sectors where both data areas begin agree modulo the cluster.
    void CalculateLayout(const FATProcessor* source);
    // Takes the 11 label bytes: NUL becomes a space, a leading 0xE5 becomes "x".
    void SetLabelBytes(const char* bytes);
    // Sectors of the fixed root region (FAT12/16), 0 for FAT32.
    virtual uint32_t RootRegionSectors() const { return 0; }
    // Grows the metadata before the data area by `sectors`: the root region (FAT12/16) or
    // the reserved area (FAT32). False when the kind's limit does not allow it.
    virtual bool GrowMetadata(uint32_t sectors) = 0;
    // Largest and smallest cluster counts the kind plans.
    virtual uint32_t MaxPlannedClusters() const = 0;
    virtual uint32_t MinPlannedClusters(const FATProcessor* source) const = 0;
    // A planned count the kind must not use moved to one it may (0: none fits).
    virtual uint32_t UsableClusterCount(uint32_t clusters, uint32_t minimum, uint32_t fits) const;
    // The kind's part of planning after the reserved sectors and table copies are known.
    virtual void PrepareKind(const OperationParams& params, const FATProcessor* source) = 0;

    // Loads copy `copy` of the table: the used clusters and the paged entries on the first
    // load, a comparison against them on later ones (DifferentFATCopies).
    void LoadFAT(uint32_t copy);
    // Marks as used every cluster whose entry in the given sectors of a table copy is
    // neither free nor bad.
    void UpdateBlockBitmap(uint32_t firstSector, uint32_t sectorCount, const uint8_t* table);
    // Mapped value of a non-zero widened table value: the next cluster's index, or one of
    // the values below 0.
    int64_t MapValue(uint32_t widened) const;

    // Boot sector fields.
    uint32_t bootCodeOs = 0;
    uint32_t firstDataSector = 1;
    uint32_t reservedSectors = 0;
    uint32_t fatSectors = 0;
    uint8_t fatCount = 0;
    uint8_t activeCopy = 0;
    uint8_t mirroring = 1;
    uint32_t hiddenSectors = 0;
    uint32_t sourceKind = 0;
    int64_t rootCluster = -3;
    uint32_t clusterAlignment = 0;
    uint32_t requiredClusters[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    uint32_t rootEntries = 0;
    // The digest of the boot sector and table of this volume's last full check, or of the
    // record it was made from; 0 for a planned volume.
    uint32_t stamp = 0;
    // Clusters a least size takes beyond what the data needs, so that the copies land
    // where the old volume has nothing until the switch; and the rounds that found them.
    uint32_t extraClusters = 0, leastRounds = 0;
    // FAT32: the least size of a table, whatever the count: a grow where the volume lies
    // keeps the old tables' sectors, so that its data area and cluster numbers stay.
    uint32_t leastTableSectors = 0;
    // FAT12/16: the least sector, relative to the partition, at which the last table
    // copy may begin (0: anywhere). A grow where the volume lies into tables of other
    // cluster numbers whose last copy and root would fall on the old tables and root
    // raises its reserved sectors to put them past the old metadata, where the old
    // volume has nothing once its clusters there have moved: that copy and the root are
    // written before a boot sector names that copy alone.
    uint32_t lastTableFloor = 0;
    // Absolute sectors of the boot files of other systems' loaders (0 when none).
    uint32_t bootSectDosSector = 0;
    int64_t cmdConsCluster = -3;
    uint32_t bootSectDatSector = 0;
    // Planning results: the source's cluster split or merge factor, the kind it becomes.
    uint32_t splitFactor = 1;
    uint32_t mergeFactor = 1;
    uint32_t destinationKind = 0;

    // Working maps.
    Bitmap usedClusters;
    std::unique_ptr<IndexedBitmap> usedIndex;
    CompactArray chainMap;
    PagedArray loadedEntries;
    uint32_t loadedCount = 0;
    uint32_t usedCount = 0;
    int64_t rootRank = -3;
    uint32_t checkMode = 0; // 0 quick, 1 full, 2 snapshot
    Bitmap claimed;          // by rank
    Bitmap directoryClusters; // by rank, full mode
    CompactArray subClusterCounts; // by rank, full mode: data sectors in the cluster - 1

protected:
    friend class FATRelocation;
    // Boot area of a new volume: the kind fills the parameter block of sector 0 and the
    // sectors that follow it (FSInfo, backups) in `area` (reserved-sectors sectors).
    virtual void FillBootArea(uint8_t* area) const = 0;
    // Writes what lies between the tables and the data area, or the root cluster.
    virtual void WriteRootArea(const uint8_t* labelEntry) = 0;
    // The root directory for a label change: its entries read into `buffer` (sectors).
    virtual uint32_t ReadRootForLabel(SectorBuffer& buffer) = 0;
    // Writes root sector `index` (of the buffer read above) back.
    virtual void WriteRootSector(uint32_t index, const uint8_t* sector) = 0;
    // Offset of the label field in the boot sector.
    virtual uint32_t BootLabelOffset() const = 0;
    // Sector of the boot sector's backup, 0 when none.
    virtual uint32_t BackupBootSector(const uint8_t* boot) const { return 0; }
    // A root directory entry naming the label, with the current time; false when the
    // label is blank.
    bool MakeLabelEntry(uint8_t* entry) const;
    // Puts the label entry into a root of `sectors` sectors as a label change does: in
    // the first label entry's place, or the end mark's; `changed` marks the sectors it
    // touched. ResizeRequired when a new entry finds no room.
    void PlaceLabelEntry(uint8_t* entries, uint32_t sectors, std::vector<bool>& changed) const;
    // Writes the table copies of a new volume: the first entries and, for FAT32, the
    // root cluster's end mark.
    void WriteEmptyTables();
    void FillCommonBootFields(uint8_t* sector) const;
    // The label as the boot sector carries it: "NO NAME" when blank.
    std::string BootLabel() const;

    // The kind's own reading of the boot sector, after the shared tests: sets the total,
    // the table size, the root, the clusters (blockCount) and fsSectors.
    virtual Recognition OpenBootSector(const uint8_t* sector) = 0;
    // What the kind tests once the volume is known to fit its partition.
    virtual void AfterPartitionSizeTest(const uint8_t* sector);
    // The kind's own invariants of a record loaded by SetInfo.
    virtual void SetKindInfo(const PartitionInfo& record) = 0;
    // The kind's restrictions on a piece of table data given to UpdateBlockBitmap.
    virtual void CheckTablePiece(uint32_t firstSector, uint32_t count) const;
    // Serial number from the extended boot sector whose signature byte is at `signatureAt`.
    void SetSerial(const uint8_t* sector, uint32_t signatureAt);
    void RunCheck(bool compareCopies);
    // Sets `stamp` from the boot sector and the table a full check loaded.
    void StampTable();
    void ParseDirectory(const uint8_t* entries, uint32_t count, int64_t own, int64_t parent, bool root);
    void QueueDirectory(int64_t first, int64_t parent);
    void AccountItem(int64_t first, uint64_t length, bool directory);
    void ReadQueuedDirectories();
    void QuickChainPieces();
    void ClaimBadClusters();
    // Rank of a used cluster, and the cluster of a rank.
    uint32_t RankOf(uint32_t index) const { return usedIndex->CountSet(0, index); }
    uint32_t ClusterOfRank(uint32_t rank) const { return static_cast<uint32_t>(usedIndex->FindNthSet(0, rank)); }
    bool IsUsed(uint32_t index) const { return index < blockCount && usedClusters.Test(index); }
    uint32_t SectorOfCluster(uint32_t index) const { return firstDataSector + index * sectorsPerBlock; }
    // Reads the clusters of a chain (by rank, `n` clusters) into `buffer`, joining runs.
    void ReadChain(uint32_t firstRank, uint32_t n, uint8_t* buffer);
    bool IsRootCluster(int64_t first) const;

    std::map<uint32_t, int64_t> directoryQueue; // first cluster index -> parent
    SectorBuffer directoryBuffer;
    uint32_t directoryBufferSectors = 0;

private:
    // The steps of PrepareLayout, in its order.
    FATProcessor* TakeSourceCounts(FSProcessor* sourceBase);
    void PlanReservedAndCopies(const OperationParams& params, const FATProcessor* source);
    void ChooseClusterSize(const OperationParams& params, const FATProcessor* source);
    uint32_t KeepFAT32Tables(const OperationParams& params, const FATProcessor* source);
    void CountClusters(const OperationParams& params, FATProcessor* source, uint32_t keptReach);
    void PlaceDataArea(const OperationParams& params, const FATProcessor* source);
    void RefuseBadClustersUnderMetadata(const FATProcessor& source) const;
    void RefuseTooFewToClear(const FATProcessor& source) const;
    bool GrowByWhatTheCommitLacks(const OperationParams& params, FATProcessor& source, FSProcessor* sourceBase);
};

// The entries of a valid long-name set at `entries` (`left` entries from there on), or 0.
uint32_t fat_long_name_entries(const uint8_t* entries, uint32_t left);

} // namespace resizer
