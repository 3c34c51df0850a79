/*
 * Supplies the FAT12/16 part of a volume: tables of 12-bit or 16-bit entries, the width following
 * from the cluster count, and a root directory in a fixed region directly before the data area.
 * OpenBootSector derives the layout fields from sector 0, while SetKindInfo checks those of a
 * stored record. Reading the root and decoding entries rest on these fields, so they must be set
 * first. Planning sizes the root and picks cluster counts, after which FillBootArea and
 * WriteRootArea write the result. The function at the end registers the kind with its abilities.
 */
#include "resizer/fat/fat_failures.h"
#include "resizer/fat/fs_fat16.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "resizer/generic/processors.h"
#include "resizer/library/endian.h"

namespace resizer {

using namespace fat_failures;

namespace {

// Table sectors for a cluster count: 12-bit entries below 4085 clusters, else 16-bit.
// Sectors of `bytes` bytes that one table of `clusters` clusters takes (entries 0 and 1
// included).
uint32_t fat_sectors_for(uint64_t clusters, uint32_t bytes)
{
    // Two 12-bit entries share three bytes, and the added 1 rounds an odd count up to a whole
    // byte. 4084 clusters take 6129 bytes, or 12 sectors of 512; 4085 clusters take 8174 bytes, or
    // 16 sectors.
    uint64_t tableBytes = clusters <= FAT16Processor::MaxFAT12Clusters ? (3 * (clusters + 2) + 1) / 2 : 2 * (clusters + 2);
    return static_cast<uint32_t>((tableBytes + bytes - 1) / bytes);
}
} // namespace

FAT16Processor::FAT16Processor() { rootCluster = FixedRoot; }

uint32_t FAT16Processor::CalculateFATSize() const { return fat_sectors_for(blockCount, sectorSize); }

uint32_t FAT16Processor::TableSectorsFor(uint64_t clusters) { return fat_sectors_for(clusters, 512); }

uint32_t FAT16Processor::GetFirstDataSector() const { return reservedSectors + fatCount * fatSectors + rootDirSectors; }

uint32_t FAT16Processor::GetRequiredClusters() const
{
    // The need is looked up by cluster size, the last slot serving 128 sectors and above. Clusters
    // that the root's entries would fill are deducted, since the fixed region holds them: 512
    // entries at 4 sectors per cluster deduct 8.
    uint32_t k = floor_log2(sectorsPerBlock);
    uint32_t rootClusters = (rootEntries + 16 * sectorsPerBlock - 1) / (16 * sectorsPerBlock);
    uint32_t required = requiredClusters[k < 8 ? k : 7];
    return required > rootClusters ? required - rootClusters : 0;
}

bool FAT16Processor::Signature(SignatureView& place)
{
    if (!BootSignature(place))
        return false;
    // A table size in the 16-bit field and a root directory of whole sectors.
    const uint8_t* s = place.Bytes(0, 512);
    // FAT32 keeps 0 in both fields, so its volumes fail here.
    return le16(s + 22) != 0 && le16(s + 17) != 0 && le16(s + 17) % 16 == 0;
}

FSProcessor::Recognition FAT16Processor::OpenBootSector(const uint8_t* s)
{
    // A 16-bit total of 0 means that the count stands in the 32-bit field at offset 32.
    uint64_t total = le16(s + 19);
    if (total == 0)
        total = le32(s + 32);
    fatSectors = le16(s + 22);
    uint32_t entries = le16(s + 17);
    if (fatSectors == 0 || entries == 0 || entries % 16 != 0)
        return NotThisKind;
    rootDirSectors = (entries * 32 + sectorSize - 1) / sectorSize;
    uint64_t first = reservedSectors + static_cast<uint64_t>(fatCount) * fatSectors + rootDirSectors;
    // Without this test the unsigned subtraction below would wrap to a huge cluster count.
    if (first >= total)
        return NotThisKind;
    uint64_t clusters = (total - first) / sectorsPerBlock;
    if (clusters < 1 || clusters > MaxFAT16Clusters)
        return NotThisKind;
    if (fatSectors < fat_sectors_for(clusters, sectorSize)) {
        // A table too short for the area: the volume holds what the table describes.
        bool fat12 = clusters <= MaxFAT12Clusters;
        const int64_t tableBytes = static_cast<int64_t>(fatSectors) * sectorSize;
        // One 512-byte sector of 12-bit entries describes 341 - 2 = 339 clusters. An area of 340
        // to 342 clusters is cut to 339, and one of 343 is refused. A 16-bit table must still
        // describe more than the FAT12 maximum, or the cut would change the entry width.
        int64_t v = fat12 ? tableBytes * 2 / 3 - 2 : tableBytes / 2 - 2;
        if (static_cast<int64_t>(clusters) > v + 3 || (!fat12 && v <= static_cast<int64_t>(MaxFAT12Clusters)) || v < 1)
            return NotThisKind;
        clusters = static_cast<uint64_t>(v);
    }
    firstDataSector = static_cast<uint32_t>(first);
    blockCount = static_cast<uint32_t>(clusters);
    // Sectors after the last whole cluster are not counted as part of the volume.
    fsSectors = static_cast<uint32_t>(first + clusters * sectorsPerBlock);
    SetSerial(s, 38);
    return Recognised;
}

void FAT16Processor::ReadRootDir()
{
    rootBuffer.Allocate(rootDirSectors, sectorSize);
    ReadSectors(firstDataSector - rootDirSectors, rootDirSectors, rootBuffer.data());
    ParseDirectory(rootBuffer.data(), rootDirSectors * (sectorSize / 32), FixedRoot, FixedRoot, true);
}

int64_t FAT16Processor::GetEntryFirstCluster(const uint8_t* entry) const
{
    uint32_t v = le16(entry + 26);
    // Cluster numbers start at 2, so the highest valid one is blockCount + 1.
    if (v >= 2 && v <= static_cast<uint64_t>(blockCount) + 1)
        return static_cast<int64_t>(v) - 2;
    if (v != 0)
        return BadValue;
    // A directory entry with cluster 0 names the root, as ".." does in a directory directly below
    // it; a file with cluster 0 has no data.
    return (entry[11] & 0x10) ? FixedRoot : NoCluster;
}

uint32_t FAT16Processor::DecodeEntry(const uint8_t* table, uint32_t e) const
{
    if (!IsFAT12())
        return le16(table + 2 * static_cast<size_t>(e));
    // Entry 4 is the low 12 bits at byte 6, entry 5 the high 12 bits at byte 7.
    uint16_t w = le16(table + 3 * static_cast<size_t>(e / 2) + (e & 1));
    return (e & 1) ? w >> 4 : w & 0x0FFF;
}

uint32_t FAT16Processor::Widen(uint32_t raw) const
{
    // Only the bad mark and the end marks are raised, 0xFF7 becoming 0x0FFFFFF7, so that MapValue
    // can judge all widths on one scale.
    if (IsFAT12())
        return raw >= 0xFF7 ? raw | 0x0FFFF000 : raw;
    return raw >= 0xFFF7 ? raw + 0x0FFF0000 : raw;
}

void FAT16Processor::CheckTablePiece(uint32_t firstSector, uint32_t count) const
{
    if (!IsFAT12())
        return;
    // Entries straddle sector ends: in 512-byte sectors, entry 341 starts at byte 511. Only groups
    // of three sectors hold whole pairs of entries.
    if (firstSector % 3 != 0)
        throw Error(kSectorMod3);
    // The last piece of the table may end anywhere.
    if (count % 3 != 0 && firstSector + count < fatSectors)
        throw Error(kSizeMod3);
}

bool FAT16Processor::GrowMetadata(uint32_t sectors)
{
    // 4095 sectors give 65520 entries; one more would overflow the boot sector's 16-bit entry
    // count.
    if (rootDirSectors + static_cast<uint64_t>(sectors) > 4095)
        return false;
    rootDirSectors += sectors;
    return true;
}

uint32_t FAT16Processor::MinPlannedClusters(const FATProcessor* source) const
{
    return source ? std::max<uint32_t>(1, GetRequiredClusters()) : 1;
}

uint32_t FAT16Processor::UsableClusterCount(uint32_t clusters, uint32_t minimum, uint32_t fits) const
{
    if (clusters < AvoidedFirst || clusters > AvoidedLast)
        return clusters;
    // A count in the avoided band drops just below it if the minimum allows, otherwise rises just
    // above it if that many fit.
    if (minimum < AvoidedFirst)
        return AvoidedFirst - 1;
    return fits > AvoidedLast ? AvoidedLast + 1 : 0;
}

// Finds a cluster count, at most `most`, for a volume that stays where it lies: the smallest with
// `least`, otherwise the largest, growth being tried first. Returns 0 when none qualifies or the
// used index has not been built.
uint32_t FAT16Processor::InPlaceClusterCount(uint32_t most, bool least) const
{
    if (most == 0 || !usedIndex)
        return 0;
    // A grow: the tables keep their sectors and entries, and only describe more.
    if (!least)
        for (uint32_t n = std::min(most, MaxPlannedFAT16Clusters); n > blockCount; --n)
            if ((n <= MaxFAT12Clusters) == IsFAT12() && (n < AvoidedFirst || n > AvoidedLast) &&
                TableSectorsFor(n) <= fatSectors)
                return n;
    most = std::min(most, blockCount);
    // By cluster: the free ones and the live ones below it.
    std::vector<uint32_t> freeBelow(blockCount + 1, 0), liveBelow(blockCount + 1, 0);
    // chainMap is kept by rank, so rank may advance only after the lookup. Used clusters marked
    // bad or invalid count as neither free nor live.
    for (uint32_t i = 0, rank = 0; i < blockCount; ++i) {
        const bool used = usedClusters.Test(i);
        const bool live = used && chainMap.Get(rank) >= ChainEnd;
        rank += used;
        freeBelow[i + 1] = freeBelow[i] + !used;
        liveBelow[i + 1] = liveBelow[i] + live;
    }
    const uint32_t live = liveBelow[blockCount];
    auto keeps = [&](uint32_t n) {
        // Live clusters from n on must find free places below n. With clusters 0 to 3 and 8 live
        // and the rest free, n = 5 passes (one free, one to move) and n = 4 fails.
        if (freeBelow[n] < live - liveBelow[n])
            return false;
        if (n != blockCount && ((n >= AvoidedFirst && n <= AvoidedLast) || n > MaxPlannedFAT16Clusters))
            return false;
        if ((n <= MaxFAT12Clusters) == IsFAT12())
            return true;
        // When the entry width changes, all new tables together must fit in the sectors of all old
        // copies but one. Two old copies of 16 sectors admit two new ones of 6, but not of 12.
        const uint64_t tables = static_cast<uint64_t>(fatCount) * TableSectorsFor(n);
        return fatCount >= 2 && tables <= static_cast<uint64_t>(fatCount - 1) * fatSectors &&
               static_cast<uint64_t>(fatCount) * fatSectors <= 0xFFFF;
    };
    // The counts are tried one by one because the avoided band and the change of width can leave
    // gaps between those that pass.
    if (least) {
        for (uint32_t n = 1; n <= most; ++n)
            if (keeps(n))
                return n;
    } else {
        for (uint32_t n = most; n > 0; --n)
            if (keeps(n))
                return n;
    }
    return 0;
}

void FAT16Processor::PrepareKind(const OperationParams& params, const FATProcessor*) { SetRootDirSize(params); }

void FAT16Processor::SetRootDirSize(const OperationParams& params)
{
    uint32_t requested = params.rootDirSectors;
    if (requested > 4095)
        throw Error(ErrFormatImpossible);
    uint32_t needed = (rootEntries + 15) / 16;
    if (needed > 4095)
        throw Error(ErrResizeImpossible);
    // The default of 32 sectors holds 512 entries. For 600 source entries 38 sectors are needed,
    // so a request for 32 is raised to 38, or refused when the layout must be exact.
    if (requested == 0)
        rootDirSectors = std::max<uint32_t>(needed, 32);
    else if (requested < needed && params.exactLayout)
        throw Error(ErrResizeImpossible);
    else
        rootDirSectors = std::max(requested, needed);
}

void FAT16Processor::FillBootArea(uint8_t* area) const
{
    uint8_t* s = area;
    FillCommonBootFields(s);
    put16(s + 17, static_cast<uint16_t>(rootDirSectors * 16));
    put16(s + 19, fsSectors < 65536 ? static_cast<uint16_t>(fsSectors) : 0);
    put16(s + 22, static_cast<uint16_t>(fatSectors));
    s[36] = 0x80;
    s[37] = 0;
    // This signature byte announces the serial number, label and type text that follow.
    s[38] = 0x29;
    std::memcpy(s + 39, volumeId, 4);
    std::memcpy(s + 43, BootLabel().data(), 11);
    // OpenBootSector does not read this text; it goes by the cluster count.
    std::memcpy(s + 54, IsFAT12() ? "FAT12   " : "FAT16   ", 8);
}

void FAT16Processor::WriteRootArea(const uint8_t* labelEntry)
{
    SectorBuffer root(rootDirSectors, 512);
    if (labelEntry)
        std::memcpy(root.data(), labelEntry, 32);
    WriteSectors(firstDataSector - rootDirSectors, rootDirSectors, root.data());
}

uint32_t FAT16Processor::ReadRootForLabel(SectorBuffer& buffer)
{
    buffer.Allocate(rootDirSectors, sectorSize);
    ReadSectors(firstDataSector - rootDirSectors, rootDirSectors, buffer.data());
    return rootDirSectors;
}

void FAT16Processor::WriteRootSector(uint32_t index, const uint8_t* sector)
{
    // The index counts from the same first sector that ReadRootForLabel reads, so the two must
    // stay in step.
    WriteSectors(firstDataSector - rootDirSectors + index, 1, sector);
}

void FAT16Processor::GetInfo(PartitionInfo& record) const
{
    FATProcessor::GetInfo(record);
    record.fatRootDirSectors = rootDirSectors;
    record.fatFlags = IsFAT12() ? 1 : 0;
}

void FAT16Processor::SetKindInfo(const PartitionInfo& record)
{
    rootDirSectors = record.fatRootDirSectors;
    // The parts must add up exactly to fsSectors. For example, 1 reserved sector, two tables of 9,
    // 14 root sectors and 2847 one-sector clusters make 2880.
    uint64_t first = reservedSectors + static_cast<uint64_t>(fatCount) * fatSectors + rootDirSectors;
    if (rootDirSectors > 4095 || rootDirSectors < (uint64_t(rootEntries) * 32 + sectorSize - 1) / sectorSize ||
        fatSectors < CalculateFATSize() ||
        first + static_cast<uint64_t>(blockCount) * sectorsPerBlock != fsSectors)
        throw Error(kInvalidInfo16);
}

} // namespace resizer

void RegisterFAT16Processor()
{
    // The signature test is static, so a place can be tested without creating a processor.
    resizer::RegisterSignatureTest(FS_FAT16, resizer::FAT16Processor::Signature);
    resizer::RegisterSignatureMarks(FS_FAT16, {resizer::BootSignatureMark});
    resizer::RegisterProcessorFactory(FS_FAT16, []() -> resizer::FSProcessor* { return new resizer::FAT16Processor; },
                                      CapCheck | CapResize | CapMove | CapCopy | CapFormat | CapLabel | CapStreamOut);
}
