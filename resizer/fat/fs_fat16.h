// FAT12 and FAT16 volumes (kind 6): a fixed root directory region before the data area,
// 12- or 16-bit table entries. A volume is FAT12 when it has fewer than 4085 clusters.
#pragma once

#include "resizer/fat/fs_fat.h"

namespace resizer {

class FAT16Processor : public FATProcessor {
public:
    static bool Signature(SignatureView& place);
    // FAT12 holds at most this many clusters.
    static constexpr uint32_t MaxFAT12Clusters = 4084;
    static constexpr uint32_t MaxFAT16Clusters = 65525;

    FAT16Processor();

    FSKind GetType() const override { return FS_FAT16; }
    void GetInfo(PartitionInfo& record) const override;

    bool IsFAT12() const { return blockCount <= MaxFAT12Clusters; }
    // Sectors one table of `clusters` clusters takes, 12-bit entries up to the FAT12 limit.
    static uint32_t TableSectorsFor(uint64_t clusters);
    bool IsClusterSizeSmall() const override { return false; }
    uint32_t GetRequiredClusters() const override;
    uint32_t GetFirstDataSector() const override;
    uint32_t CalculateFATSize() const override;
    void ReadRootDir() override;
    int64_t GetEntryFirstCluster(const uint8_t* entry) const override;
    uint32_t DecodeEntry(const uint8_t* table, uint32_t e) const override;
    uint32_t Widen(uint32_t raw) const override;
    uint32_t ChunkSectors() const override { return 126; }
    uint32_t EntryBits() const override { return IsFAT12() ? 12 : 16; }

    // Planning.
    uint32_t RootRegionSectors() const override { return rootDirSectors; }
    bool GrowMetadata(uint32_t sectors) override;
    uint32_t MaxPlannedClusters() const override { return MaxPlannedFAT16Clusters; }
    uint32_t MinPlannedClusters(const FATProcessor* source) const override;
    uint32_t UsableClusterCount(uint32_t clusters, uint32_t minimum, uint32_t fits) const override;
    void PrepareKind(const OperationParams& params, const FATProcessor* source) override;
    // The root region's size from the request and the source's root entries.
    void SetRootDirSize(const OperationParams& params);
    // Of this fully checked volume: the largest cluster count up to `most` (the least
    // with `least`) that keeps its data area, root and cluster numbers, or 0: the free
    // clusters below the count take the live ones at or past it, a count near the FAT12
    // limit only where the volume has it already, and tables of the other entry width
    // fit past its first copy. A larger count than the volume's keeps the entry width
    // and fits in the tables' own sectors.
    uint32_t InPlaceClusterCount(uint32_t most, bool least) const;

    // Planned volumes stay clear of the counts near the FAT12 limit: tools that draw the
    // line a few clusters off would read such a volume with the other entry width.
    static constexpr uint32_t AvoidedFirst = 4080, AvoidedLast = 4095;
    static constexpr uint32_t MaxPlannedFAT16Clusters = 65518;

    uint32_t rootDirSectors = 0;
    SectorBuffer rootBuffer;

protected:
    void FillBootArea(uint8_t* area) const override;
    void WriteRootArea(const uint8_t* labelEntry) override;
    uint32_t ReadRootForLabel(SectorBuffer& buffer) override;
    void WriteRootSector(uint32_t index, const uint8_t* sector) override;
    uint32_t BootLabelOffset() const override { return 43; }
    Recognition OpenBootSector(const uint8_t* sector) override;
    void SetKindInfo(const PartitionInfo& record) override;
    void CheckTablePiece(uint32_t firstSector, uint32_t count) const override;
};

} // namespace resizer
