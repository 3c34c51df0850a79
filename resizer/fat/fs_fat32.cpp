#include "resizer/fat/fs_fat32.h"

#include "resizer/generic/processors.h"
#include "resizer/library/endian.h"

namespace resizer {

RESIZER_ERROR_RECORD(kInvalidInfo32, "\x01", "Internal error: invalid partition information in fat/fs_fat32");

bool FAT32Processor::IsClusterSizeSmall() const
{
    return sectorsPerBlock < 8 || (sectorsPerBlock < 64 && blockCount > 0x200000);
}

uint32_t FAT32Processor::GetRequiredClusters() const
{
    uint32_t k = floor_log2(sectorsPerBlock);
    return requiredClusters[k < 8 ? k : 7];
}

uint32_t FAT32Processor::GetFirstDataSector() const { return reservedSectors + fatCount * fatSectors; }

uint32_t FAT32Processor::CalculateFATSize() const
{
    return static_cast<uint32_t>((static_cast<uint64_t>(blockCount) + 129) / 128);
}

void FAT32Processor::OpenBootSector(const uint8_t* s)
{
    if (le16(s + 22) != 0)
        throw InvalidFileSystem();
    uint64_t total = le32(s + 32);
    if (total == 0)
        total = le16(s + 19);
    fatSectors = le32(s + 36);
    if (fatSectors == 0)
        throw InvalidFileSystem();
    uint64_t first = reservedSectors + static_cast<uint64_t>(fatCount) * fatSectors;
    if (first >= total)
        throw InvalidFileSystem();
    uint64_t clusters = (total - first) / sectorsPerBlock;
    if (clusters < 1 || clusters > MaxClusters)
        throw InvalidFileSystem();
    uint64_t describable = static_cast<uint64_t>(fatSectors) * 128;
    if (clusters > describable - 2) {
        if (describable + 1 < clusters)
            throw InvalidFileSystem();
        clusters = describable - 2;
    }
    uint32_t root = le32(s + 44);
    if (root < 2 || root - 2 >= clusters)
        throw InvalidFileSystem();
    activeCopy = s[40] & 0x0F;
    mirroring = (s[40] & 0x80) ? 0 : 1;
    if (activeCopy >= fatCount)
        throw InvalidFileSystem();
    rootCluster = root - 2;
    firstDataSector = static_cast<uint32_t>(first);
    blockCount = static_cast<uint32_t>(clusters);
    fsSectors = static_cast<uint32_t>(first + clusters * sectorsPerBlock);
    SetSerial(s, 66);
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

void FAT32Processor::SetKindInfo(const PartitionInfo& record)
{
    uint64_t first = reservedSectors + static_cast<uint64_t>(fatCount) * fatSectors;
    if (fatSectors < CalculateFATSize() || first + static_cast<uint64_t>(blockCount) * sectorsPerBlock != fsSectors)
        throw Error(kInvalidInfo32);
}

} // namespace resizer

void RegisterFAT32Processor()
{
    resizer::RegisterProcessorFactory(FS_FAT32, []() -> resizer::FSProcessor* { return new resizer::FAT32Processor; });
}
