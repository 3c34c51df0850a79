// The raw processor: a partition as a plain run of sectors. Detection falls back to it
// when nothing is recognised; the disk engine copies, moves and wipes partitions with it;
// it is the target of every stream-out. When the copied sectors start with an NTFS or FAT
// boot sector, that sector's geometry and hidden-sector fields are adapted to the new
// place, after the sector has been verified to still be such a boot sector.
#pragma once

#include "resizer/generic/fs.h"

namespace resizer {

class NoFSProcessor : public FSProcessor {
public:
    NoFSProcessor();

    FSKind GetType() const override { return FS_NONE; }
    Recognition Recognise() override;
    void Check(bool quick, bool option, const PartitionInfo* prior) override {}
    void CheckSnapshot() override {}
    void Prepare(const OperationParams& params, FSProcessor* source) override;
    void Resize(FSProcessor& source) override;
    void Format() override;
    void StreamOut(FSProcessor& target, StreamOutHooks* hooks) override;
    void UpdateBootRecord(const OperationParams& params) override;
    void SetInfo(const PartitionInfo& record) override;
    void GetSnapshotBitmap(CompactArray& map, Bitmap& used) override;

    // Whether a sector still holds the boot sector of the kind (4, 6 or 7): signature,
    // jump byte, sector size and the kind's own marks.
    static bool IsBootSectorOfKind(const uint8_t* sector, uint32_t kind, uint32_t sectorSize);
    // Writes geometry and hidden sectors into a boot sector (offsets 24, 26, 28).
    static void PatchBootSector(uint8_t* sector, uint16_t heads, uint16_t sectorsPerTrack, uint32_t hidden);

    // 1 when the copied sectors start with a boot sector to adapt.
    uint8_t patchBootRecord = 0;
    // The kind whose boot sector is adapted (4, 6 or 7), 0 when none.
    uint32_t patchKind = 0;
    uint32_t hiddenSectors = 0;

private:
    // Adapts the boot sector in the first sector of a buffer, when it verifies.
    bool PatchBuffer(uint8_t* sector) const;
    // Adapts sector 0 on the disk and the backup copies of the kind.
    void PatchBootSectorsOnDisk();
    void PatchBackupBootSector(const uint8_t* primary);
    // The sector of the backup copy that a boot sector of the patched kind names (0: none).
    uint64_t CopyPlaceOf(const uint8_t* boot) const;
    uint32_t ChunkSectors(uint32_t size) const;
};

} // namespace resizer
