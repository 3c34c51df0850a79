// FAT32 volumes (kind 7): the root directory is a cluster chain, table entries are the
// low 28 bits of 32, and the boot sector names an active table copy.
#pragma once

#include <vector>

#include "resizer/fat/fs_fat.h"

namespace resizer {

class FAT32Processor : public FATProcessor {
public:
    static bool Signature(SignatureView& place);
    static constexpr uint32_t MaxClusters = 0x0FFFFFEE;

    FSKind GetType() const override { return FS_FAT32; }

    bool IsClusterSizeSmall() const override;
    uint32_t GetRequiredClusters() const override;
    uint32_t GetFirstDataSector() const override;
    uint32_t CalculateFATSize() const override;
    void ReadRootDir() override;
    int64_t GetEntryFirstCluster(const uint8_t* entry) const override;
    uint32_t DecodeEntry(const uint8_t* table, uint32_t e) const override;
    uint32_t Widen(uint32_t raw) const override { return raw & 0x0FFFFFFF; }
    uint32_t ChunkSectors() const override { return 127; }
    uint32_t EntryBits() const override { return 32; }

    // Planning.
    bool GrowMetadata(uint32_t sectors) override;
    uint32_t MaxPlannedClusters() const override { return MaxClusters; }
    uint32_t MinPlannedClusters(const FATProcessor* source) const override;
    void PrepareKind(const OperationParams& params, const FATProcessor* source) override;

    static constexpr uint32_t MinPlannedFAT32Clusters = 65536;

protected:
    void FillBootArea(uint8_t* area) const override;
    void WriteRootArea(const uint8_t* labelEntry) override;
    uint32_t ReadRootForLabel(SectorBuffer& buffer) override;
    void WriteRootSector(uint32_t index, const uint8_t* sector) override;
    uint32_t BootLabelOffset() const override { return 71; }
    uint32_t BackupBootSector(const uint8_t* boot) const override;
    Recognition OpenBootSector(const uint8_t* sector) override;
    void AfterPartitionSizeTest(const uint8_t* sector) override;
    void SetKindInfo(const PartitionInfo& record) override;

private:
    // The root's clusters as read for a label change.
    std::vector<uint32_t> rootClusters_;
};

} // namespace resizer
