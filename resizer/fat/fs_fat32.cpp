#include "resizer/fat/fat_failures.h"
#include "resizer/fat/fs_fat32.h"

#include <algorithm>

#include "resizer/fat/fs_fat_boot.h"
#include "resizer/generic/processors.h"
#include "resizer/library/endian.h"

namespace resizer {

using namespace fat_failures;

bool FAT32Processor::IsClusterSizeSmall() const
{
    return sectorsPerBlock < 8 || (sectorsPerBlock < 64 && blockCount > 0x200000);
}

uint32_t FAT32Processor::GetRequiredClusters() const
{
    uint32_t k = floor_log2(sectorsPerBlock);
    uint32_t required = requiredClusters[k < 8 ? k : 7];
    if (sourceKind == FS_FAT16) {
        // The fixed root of the source becomes a chain with room for one entry more (a
        // label the source did not have); the counts hold it by its entries alone.
        const uint32_t perCluster = 16 * sectorsPerBlock;
        required += (rootEntries + perCluster) / perCluster - (rootEntries + perCluster - 1) / perCluster;
    }
    return required;
}

uint32_t FAT32Processor::GetFirstDataSector() const { return reservedSectors + fatCount * fatSectors; }

uint32_t FAT32Processor::CalculateFATSize() const
{
    const uint32_t perSector = sectorSize / 4;
    const auto sectors = static_cast<uint32_t>((static_cast<uint64_t>(blockCount) + 2 + perSector - 1) / perSector);
    return std::max(sectors, leastTableSectors);
}

bool FAT32Processor::Signature(SignatureView& place)
{
    // No 16-bit table size, a 32-bit one; where the first sector holds no boot sector,
    // the copy the tools keep at sector 6 (one that names that place) stands for it.
    const uint8_t* s = BootSignatureAt(place, 0);
    if (!s) {
        s = BootSignatureAt(place, 6);
        if (!s || le16(s + 0x32) != 6)
            return false;
    }
    return le16(s + 22) == 0 && le32(s + 36) != 0;
}

FSProcessor::Recognition FAT32Processor::OpenBootSector(const uint8_t* s)
{
    if (le16(s + 22) != 0)
        return NotThisKind;
    uint64_t total = le32(s + 32);
    if (total == 0)
        total = le16(s + 19);
    fatSectors = le32(s + 36);
    if (fatSectors == 0)
        return NotThisKind;
    uint64_t first = reservedSectors + static_cast<uint64_t>(fatCount) * fatSectors;
    if (first >= total)
        return NotThisKind;
    uint64_t clusters = (total - first) / sectorsPerBlock;
    if (clusters < 1 || clusters > MaxClusters)
        return NotThisKind;
    uint64_t describable = static_cast<uint64_t>(fatSectors) * (sectorSize / 4);
    if (clusters > describable - 2) {
        if (describable + 1 < clusters)
            return NotThisKind;
        clusters = describable - 2;
    }
    uint32_t root = le32(s + 44);
    if (root < 2 || root - 2 >= clusters)
        return NotThisKind;
    activeCopy = s[40] & 0x0F;
    mirroring = (s[40] & 0x80) ? 0 : 1;
    if (activeCopy >= fatCount)
        return NotThisKind;
    rootCluster = root - 2;
    firstDataSector = static_cast<uint32_t>(first);
    blockCount = static_cast<uint32_t>(clusters);
    fsSectors = static_cast<uint32_t>(first + clusters * sectorsPerBlock);
    SetSerial(s, 66);
    return Recognised;
}

void FAT32Processor::AfterPartitionSizeTest(const uint8_t* s)
{
    if (le16(s + 42) != 0)
        throw ErrorInSuperblock(ErrUnsupportedFSVersion);
}

void FAT32Processor::ReadRootDir() { QueueDirectory(rootCluster, rootCluster); }

int64_t FAT32Processor::GetEntryFirstCluster(const uint8_t* entry) const
{
    uint32_t v = static_cast<uint32_t>(le16(entry + 20)) << 16 | le16(entry + 26);
    if (v >= 2 && v <= static_cast<uint64_t>(blockCount) + 1)
        return static_cast<int64_t>(v) - 2;
    if (v != 0)
        return BadValue;
    return (entry[11] & 0x10) ? rootCluster : NoCluster;
}

uint32_t FAT32Processor::DecodeEntry(const uint8_t* table, uint32_t e) const
{
    return le32(table + 4 * static_cast<size_t>(e));
}

bool FAT32Processor::GrowMetadata(uint32_t sectors)
{
    if (reservedSectors + static_cast<uint64_t>(sectors) > 0xFFFF)
        return false;
    reservedSectors += sectors;
    return true;
}

uint32_t FAT32Processor::MinPlannedClusters(const FATProcessor* source) const
{
    uint32_t required = source ? GetRequiredClusters() : 0;
    return std::max(required, MinPlannedFAT32Clusters);
}

void FAT32Processor::PrepareKind(const OperationParams&, const FATProcessor*)
{
    // The FSInfo sector is sector 1 of the reserved area: one reserved sector would put
    // it into the first table.
    if (reservedSectors < 2)
        throw Error(ErrFormatImpossible);
}

void FAT32Processor::FillBootArea(uint8_t* area) const
{
    uint8_t* s = area;
    FillCommonBootFields(s);
    put16(s + 17, 0);
    put16(s + 19, 0);
    put16(s + 22, 0);
    put32(s + 36, fatSectors);
    put16(s + 40, 0);
    put16(s + 42, 0);
    put32(s + 44, static_cast<uint32_t>(rootCluster + 2));
    put16(s + 48, 1);
    // The backup is named only where it is written.
    put16(s + 50, reservedSectors >= 7 ? 6 : 0);
    s[64] = 0x80;
    s[65] = 0;
    s[66] = 0x29;
    std::memcpy(s + 67, volumeId, 4);
    std::memcpy(s + 71, BootLabel().data(), 11);
    std::memcpy(s + 82, "FAT32   ", 8);
    uint8_t* info = area + 512;
    put32(info, 0x41615252);
    put32(info + 484, 0x61417272);
    put32(info + 488, freeBlocks);
    // No hint where the next free cluster is: a reader searches from the start.
    put32(info + 492, 0xFFFFFFFF);
    info[510] = 0x55;
    info[511] = 0xAA;
    if (reservedSectors >= 7)
        std::memcpy(area + 6 * 512, area, 512);
    if (reservedSectors >= 8)
        std::memcpy(area + 7 * 512, info, 512);
    // The second code sectors of the DOS and NT loaders, which their boot sectors read.
    for (uint32_t at : {2u, 8u, 12u})
        if (reservedSectors > at)
            fat32_second_code_sector(area + 512 * static_cast<size_t>(at), at == 12 ? 3 : 1);
}

void FAT32Processor::WriteRootArea(const uint8_t* labelEntry)
{
    SectorBuffer root(sectorsPerBlock, 512);
    if (labelEntry)
        std::memcpy(root.data(), labelEntry, 32);
    WriteSectors(SectorOfCluster(static_cast<uint32_t>(rootCluster)), sectorsPerBlock, root.data());
}

uint32_t FAT32Processor::ReadRootForLabel(SectorBuffer& buffer)
{
    rootClusters_.clear();
    if (rootRank < 0)
        throw Error(ErrDirectoryCorrupted);
    uint32_t rank = static_cast<uint32_t>(rootRank);
    for (;;) {
        rootClusters_.push_back(ClusterOfRank(rank));
        if (static_cast<uint64_t>(rootClusters_.size()) * sectorsPerBlock > 0x7FFFFF)
            throw Error(ErrNoMemory);
        uint32_t e = chainMap.Get(rank);
        if (e < 3)
            break;
        rank = e - 3;
    }
    uint32_t sectors = static_cast<uint32_t>(rootClusters_.size()) * sectorsPerBlock;
    buffer.Allocate(sectors, sectorSize);
    ReadChain(static_cast<uint32_t>(rootRank), static_cast<uint32_t>(rootClusters_.size()), buffer.data());
    return sectors;
}

void FAT32Processor::WriteRootSector(uint32_t index, const uint8_t* sector)
{
    WriteSectors(SectorOfCluster(rootClusters_[index / sectorsPerBlock]) + index % sectorsPerBlock, 1, sector);
}

uint32_t FAT32Processor::BackupBootSector(const uint8_t* boot) const
{
    uint32_t backup = le16(boot + 50);
    return backup > 0 && backup < reservedSectors && backup != 1 ? backup : 0;
}

void FAT32Processor::SetKindInfo(const PartitionInfo& record)
{
    uint64_t first = reservedSectors + static_cast<uint64_t>(fatCount) * fatSectors;
    if (fatSectors < CalculateFATSize() || first + static_cast<uint64_t>(blockCount) * sectorsPerBlock != fsSectors)
        throw Error(kInvalidInfo32);
}

} // namespace resizer

void RegisterFAT32Processor()
{
    resizer::RegisterSignatureTest(FS_FAT32, resizer::FAT32Processor::Signature);
    resizer::RegisterSignatureMarks(FS_FAT32, {resizer::BootSignatureMark});
    resizer::RegisterProcessorFactory(FS_FAT32, []() -> resizer::FSProcessor* { return new resizer::FAT32Processor; },
                                      CapCheck | CapResize | CapMove | CapCopy | CapFormat | CapLabel | CapStreamOut);
}
