#include "resizer/fat/fs_fat.h"

#include <algorithm>
#include <cstring>

#include "resizer/fat/fat_failures.h"
#include "resizer/fat/fs_fat_boot.h"
#include "resizer/generic/lost_starts.h"
#include "resizer/library/digest.h"
#include "resizer/library/endian.h"

namespace resizer {

using namespace fat_failures;

namespace {

// The FAT copies differ; private to the check, which catches it.
class DifferentFATCopies : public Error {
public:
    DifferentFATCopies() : Error(kDifferentCopies) {}
};


// Longest directory or quick-check piece, in sectors.
constexpr uint32_t MaxChainSectors = 0x7FFFFF;

// Checksum of an 11-byte short name, as long-name entries carry it.
uint8_t short_name_checksum(const uint8_t* name)
{
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
    return sum;
}

// The entries of a valid long-name set at `entries` (left entries from there on), or 0.
uint32_t valid_long_name(const uint8_t* entries, uint32_t left)
{
    const uint8_t* e = entries;
    uint8_t seq = e[0];
    if (!(seq & 0x40) || le16(e + 26) != 0)
        return 0;
    uint32_t n = seq & 0xBF;
    if (n < 1 || n > 20 || n >= left)
        return 0;
    uint8_t checksum = e[13];
    for (uint32_t k = 1; k < n; ++k) {
        const uint8_t* f = entries + 32 * k;
        if (f[0] != n - k || f[11] != 0x0F || le16(f + 26) != 0 || f[13] != checksum)
            return 0;
    }
    const uint8_t* s = entries + 32 * n;
    if (s[0] == 0 || s[0] == 0xE5 || (s[11] & 0x08))
        return 0;
    return short_name_checksum(s) == checksum ? n : 0;
}

} // namespace

uint32_t fat_long_name_entries(const uint8_t* entries, uint32_t left) { return valid_long_name(entries, left); }

FATProcessor::FATProcessor()
{
    std::memset(label, ' ', 11);
    label[11] = 0;
    // A FAT volume identifier is its 32-bit serial number.
    volumeIdBytes = 4;
}

FATProcessor::~FATProcessor() = default;

namespace {

// The boot-sector fields every FAT volume has before anything is measured. The boot
// sector's own sector size must be the disk's: a volume made for 4096-byte sectors read
// with 512-byte ones would be measured eight times too small.
bool HasFatBootMarks(const uint8_t* s, uint32_t sectorSize)
{
    if (!HasBootSignature(s) || le16(s + 11) != sectorSize)
        return false;
    uint8_t spc = s[13];
    return spc != 0 && (spc & (spc - 1)) == 0 && le16(s + 14) != 0 && s[16] >= 1 && s[16] <= 127;
}

} // namespace

bool FATProcessor::BootSignature(SignatureView& place) { return BootSignatureAt(place, 0) != nullptr; }

const uint8_t* FATProcessor::BootSignatureAt(SignatureView& place, uint32_t sector)
{
    if (!IsFatSectorSize(place.SectorSize()))
        return nullptr;
    const uint8_t* s = place.Bytes(sector * place.SectorSize(), 512);
    return s && HasFatBootMarks(s, place.SectorSize()) ? s : nullptr;
}

// The first two entries of a FAT32 table: the media byte in entry 0, entry 1 all ones
// but for the two flags of a clean shutdown.
bool FATProcessor::Fat32TableAt(uint32_t sector, uint8_t media)
{
    SectorBuffer t(1, sectorSize);
    if (!ReadSectorQuietly(sector, t.data()))
        return false;
    const uint32_t e0 = le32(t.data()) & 0x0FFFFFFF, e1 = le32(t.data() + 4);
    return e0 == (0x0FFFFF00u | media) && (e1 & 0x03FFFFFF) == 0x03FFFFFF;
}

bool FATProcessor::IsFatSectorSize(uint32_t size) { return size >= 512 && size <= 4096 && (size & (size - 1)) == 0; }

FSProcessor::Recognition FATProcessor::Recognise()
{
    if (!IsFatSectorSize(sectorSize))
        return NotThisKind;
    SectorBuffer boot(1, sectorSize);
    ReadSectors(0, 1, boot.data());
    const uint8_t* s = boot.data();
    bootCopy = 0;
    stamp = 0;
    if (!HasFatBootMarks(s, sectorSize)) {
        // The first sector is lost: a FAT32 volume is read from the copy of its boot
        // sector, where a backup noted it or at sector 6, where the tools keep it. The
        // copy must name its own place.
        if (GetType() != FS_FAT32)
            return NotThisKind;
        uint32_t copy = NotedBootCopy(drive, startSector);
        if (copy == 0)
            copy = 6;
        if (!ReadSectorQuietly(copy, boot.data()) || !HasFatBootMarks(s, sectorSize) || le16(s + 0x16) != 0 ||
            le16(s + 0x32) != copy)
            return NotThisKind;
        bootCopy = copy;
    }
    reservedSectors = le16(s + 14);
    fatCount = s[16];
    const uint8_t spc = s[13];
    // A FAT32 volume keeps a copy of its boot sector among its reserved sectors (at the
    // sector the boot sector names, 6 as a rule); a search that reads that copy has not
    // found the volume's start, which lies that many sectors before.
    uint32_t backup = le16(s + 0x32);
    const bool fat32 = le16(s + 0x16) == 0;
    if (bootCopy) {
        // Read from the copy, the volume must check out from here: its first table
        // begins after the reserved sectors.
        if (bootCopy >= reservedSectors || !Fat32TableAt(reservedSectors, s[21]))
            return NotThisKind;
        NoteLostStart(drive, startSector, bootCopy);
    } else if (fat32 && backup > 0 && backup < reservedSectors) {
        if (IsBackupCopy(s, backup))
            return NotThisKind;
        // No table after the reserved sectors counted from here, but one counted from
        // `backup` sectors before: the copy of a volume whose first sector is lost. The
        // volume is that one, at its own start.
        if (startSector >= backup && !Fat32TableAt(reservedSectors, s[21]) &&
            Fat32TableAt(reservedSectors - backup, s[21])) {
            NoteLostStart(drive, startSector - backup, backup);
            return NotThisKind;
        }
    }
    sectorsPerBlock = spc;
    activeCopy = 0;
    mirroring = 1;
    if (OpenBootSector(s) == NotThisKind)
        return NotThisKind;
    if (sectorCount < fsSectors)
        throw ErrorInSuperblock(ErrInvalidPartitionSize);
    AfterPartitionSizeTest(s);
    clusterAlignment = static_cast<uint32_t>((static_cast<uint64_t>(startSector) + firstDataSector) % spc);
    // The system whose loader the boot code names: a new boot sector of this volume (of
    // the other kind) gets that system's template.
    bootCodeOs = fat_boot_system(s, GetType() == FS_FAT32);
    return Recognised;
}

void FATProcessor::AfterPartitionSizeTest(const uint8_t*) {}

void FATProcessor::SetSerial(const uint8_t* s, uint32_t signatureAt)
{
    // The serial exists only in an extended boot sector (signature 0x29, or 0x28 of
    // older systems); elsewhere those bytes are boot code.
    std::memset(volumeId, 0, sizeof volumeId);
    uint8_t signature = s[signatureAt];
    if (signature == 0x29 || signature == 0x28)
        std::memcpy(volumeId, s + signatureAt + 1, 4);
}

int64_t FATProcessor::MapValue(uint32_t v) const
{
    if (v >= 2 && v <= static_cast<uint64_t>(blockCount) + 1)
        return static_cast<int64_t>(v) - 2;
    if (v == 0x0FFFFFF7)
        return BadCluster;
    if (v >= 0x0FFFFFF8 && v <= 0x0FFFFFFF)
        return EndOfChain;
    return InvalidValue;
}

void FATProcessor::LoadFAT(uint32_t copy)
{
    const bool first = !usedIndex;
    const uint32_t chunk = ChunkSectors();
    const uint32_t perChunk = chunk * sectorSize * 8 / EntryBits();
    const uint32_t needed = std::min(fatSectors, CalculateFATSize());
    const uint64_t lastEntry = static_cast<uint64_t>(blockCount) + 1;
    SectorBuffer buffer(chunk, sectorSize);
    uint32_t compared = 0;
    for (uint32_t done = 0; done < needed; done += chunk) {
        uint32_t n = std::min(chunk, needed - done);
        ReadSectors(reservedSectors + copy * fatSectors + done, n, buffer.data());
        uint64_t base = static_cast<uint64_t>(done / chunk) * perChunk;
        uint64_t entriesHere = static_cast<uint64_t>(n) * sectorSize * 8 / EntryBits();
        uint64_t from = std::max<uint64_t>(2, base), to = std::min<uint64_t>(lastEntry, base + entriesHere - 1);
        for (uint64_t e = from; e <= to; ++e) {
            // FAT32's top four bits are not part of the entry.
            uint32_t widened = Widen(DecodeEntry(buffer.data(), static_cast<uint32_t>(e - base)));
            if (widened == 0)
                continue;
            int64_t mapped = MapValue(widened);
            uint32_t stored = mapped == InvalidValue ? 0 : static_cast<uint32_t>(mapped + 3);
            uint32_t index = static_cast<uint32_t>(e - 2);
            if (first) {
                usedClusters.Set(index);
                if (stored)
                    loadedEntries.Set(loadedCount, stored);
                ++loadedCount;
            } else {
                if (!usedClusters.Test(index) || compared != RankOf(index) ||
                    loadedEntries.Get(compared) != stored)
                    throw DifferentFATCopies();
                ++compared;
            }
        }
    }
    if (!first && compared != loadedCount)
        throw DifferentFATCopies();
}

void FATProcessor::UpdateBlockBitmap(uint32_t firstSector, uint32_t count, const uint8_t* table)
{
    CheckTablePiece(firstSector, count);
    uint64_t base = static_cast<uint64_t>(firstSector) * sectorSize * 8 / EntryBits();
    uint64_t entries = static_cast<uint64_t>(count) * sectorSize * 8 / EntryBits();
    for (uint64_t k = 0; k < entries; ++k) {
        uint64_t e = base + k;
        if (e < 2 || e > static_cast<uint64_t>(blockCount) + 1)
            continue;
        uint32_t v = Widen(DecodeEntry(table, static_cast<uint32_t>(k)));
        if (v != 0 && v != 0x0FFFFFF7)
            usedClusters.Set(static_cast<uint32_t>(e - 2));
    }
}

void FATProcessor::CheckTablePiece(uint32_t, uint32_t) const {}

void FATProcessor::StampTable()
{
    // FNV-1a over the boot sector and every entry of the active table: a resize, a move or
    // a copy onto the place changes the boot sector, and a file written, grown or deleted
    // changes the table, so a stamp that matches names the clusters as they were checked.
    Digest d;
    SectorBuffer boot(1, sectorSize);
    ReadSectors(bootCopy, 1, boot.data());
    d.Bytes(boot.data(), sectorSize);
    SetBitWalk used(usedClusters);
    for (int64_t i = used.Next(); i >= 0; i = used.Next())
        d.Word(static_cast<uint32_t>(i));
    for (uint32_t r = 0; r < loadedCount; ++r)
        d.Word(loadedEntries.Get(r));
    stamp = d.Stamp();
}

void FATProcessor::Check(bool quick, bool option, const PartitionInfo* prior)
{
    checkMode = quick ? 0 : 1;
    RunCheck(!quick && !option && !prior);
}

void FATProcessor::CheckSnapshot()
{
    checkMode = 2;
    PassSnapshotRange(firstDataSector, sectorsPerBlock, blockCount);
    RunCheck(false);
}

void FATProcessor::RunCheck(bool compareCopies)
{
    flags = 0;
    // The active table.
    usedIndex.reset();
    usedClusters.Resize(blockCount);
    loadedEntries.Resize(blockCount, blockCount + 2);
    loadedCount = 0;
    LoadFAT(activeCopy);
    usedIndex = std::make_unique<IndexedBitmap>();
    usedIndex->Build(usedClusters);
    usedCount = loadedCount;
    freeBlocks = blockCount - usedCount;
    if (checkMode == 1)
        StampTable();
    rootRank = rootCluster >= 0 && IsUsed(static_cast<uint32_t>(rootCluster)) ? RankOf(static_cast<uint32_t>(rootCluster)) : -3;

    if (compareCopies && mirroring) {
        try {
            for (uint32_t c = 0; c < fatCount; ++c)
                if (c != activeCopy)
                    LoadFAT(c);
        } catch (const DifferentFATCopies&) {
            flags |= FoundCopiesDiffer;
        }
    }

    // The chain map: successors by rank. Most chains run on to the next cluster, whose
    // rank is the next one when it is used, without asking the index.
    chainMap.Resize(usedCount, usedCount + 2);
    SetBitWalk used(usedClusters);
    for (uint32_t r = 0; r < usedCount; ++r) {
        const uint32_t cluster = static_cast<uint32_t>(used.Next());
        uint32_t v = loadedEntries.Get(r);
        uint32_t element = v;
        if (v >= 3) {
            uint32_t next = v - 3;
            element = !IsUsed(next) ? ChainInvalid : next == cluster + 1 ? 3 + r + 1 : 3 + RankOf(next);
        }
        chainMap.Set(r, element);
    }
    loadedEntries.Release();

    std::fill(std::begin(requiredClusters), std::end(requiredClusters), 0);
    directoryCount = 0;
    fileCount = 0;
    fileBytes = 0;
    badBlocks = 0;
    rootEntries = 0;
    directoryQueue.clear();
    claimed.Resize(usedCount);
    ClaimBadClusters();

    if (checkMode != 0) {
        if (sectorsPerBlock > 1)
            subClusterCounts.Resize(usedCount, sectorsPerBlock - 1);
        directoryClusters.Resize(usedCount);
        ReadRootDir();
        ReadQueuedDirectories();
        for (uint32_t r = 0; r < usedCount; ++r)
            if (!claimed.Test(r)) {
                // Reached by no file or directory: free in the maps.
                chainMap.Set(r, ChainInvalid);
                flags |= FoundRepaired;
                ++freeBlocks;
            }
    } else {
        ReadRootDir();
        ReadQueuedDirectories();
        QuickChainPieces();
    }
    claimed.Resize(0);
}

void FATProcessor::ClaimBadClusters()
{
    for (uint32_t r = 0; r < usedCount; ++r)
        if (chainMap.Get(r) == ChainBad) {
            claimed.Set(r);
            ++badBlocks;
        }
}

bool FATProcessor::IsRootCluster(int64_t first) const { return first == rootCluster; }

void FATProcessor::QueueDirectory(int64_t first, int64_t parent)
{
    if (first < 0 || first >= blockCount)
        throw Error(kClusterOutside);
    if (!usedClusters.Test(static_cast<uint32_t>(first)))
        throw Error(kFreeFirstCluster);
    uint32_t rank = RankOf(static_cast<uint32_t>(first));
    uint64_t clusters = 0;
    for (;;) {
        if (claimed.Test(rank))
            throw Error(kCrossLinked);
        claimed.Set(rank);
        ++clusters;
        if (clusters * sectorsPerBlock > MaxChainSectors)
            throw Error(kLongDirectoryChain);
        uint32_t e = chainMap.Get(rank);
        if (e == ChainEnd)
            break;
        if (e < 3)
            throw Error(kBrokenDirectoryChain);
        rank = e - 3;
    }
    if (checkMode != 0 || IsRootCluster(first))
        directoryQueue[static_cast<uint32_t>(first)] = parent;
    else
        AccountItem(first, clusters * sectorsPerBlock * sectorSize, true);
}

void FATProcessor::ReadChain(uint32_t rank, uint32_t n, uint8_t* buffer)
{
    uint32_t runStart = ClusterOfRank(rank), runLength = 1, placed = 0;
    for (uint32_t k = 1; k <= n; ++k) {
        uint32_t cluster = 0;
        bool more = k < n;
        if (more) {
            rank = chainMap.Get(rank) - 3;
            cluster = ClusterOfRank(rank);
            if (cluster == runStart + runLength) {
                ++runLength;
                continue;
            }
        }
        ReadSectors(SectorOfCluster(runStart), runLength * sectorsPerBlock,
                    buffer + static_cast<size_t>(placed) * sectorsPerBlock * sectorSize);
        placed += runLength;
        runStart = cluster;
        runLength = 1;
    }
}

void FATProcessor::ReadQueuedDirectories()
{
    uint32_t last = 0;
    while (!directoryQueue.empty()) {
        // The nearest directory at or after the last one taken: the walk sweeps the disk
        // upwards and wraps around.
        auto it = directoryQueue.lower_bound(last);
        if (it == directoryQueue.end())
            it = directoryQueue.begin();
        uint32_t first = it->first;
        int64_t parent = it->second;
        directoryQueue.erase(it);
        last = first;
        if (!IsUsed(first))
            throw Error(kFreeInQueue);
        uint32_t rank = RankOf(first), r = rank;
        uint64_t clusters = 1;
        for (uint32_t e; (e = chainMap.Get(r)) >= 3; r = e - 3) {
            if (++clusters > usedCount)
                throw Error(kCycle);
        }
        uint64_t sectors = clusters * sectorsPerBlock;
        if (sectors > MaxChainSectors)
            throw Error(ErrNoMemory);
        if (sectors > directoryBufferSectors) {
            directoryBuffer.Allocate(static_cast<uint32_t>(sectors), sectorSize);
            directoryBufferSectors = static_cast<uint32_t>(sectors);
        }
        ReadChain(rank, static_cast<uint32_t>(clusters), directoryBuffer.data());
        if (checkMode != 0) {
            for (uint32_t k = 0, q = rank; k < clusters; ++k) {
                directoryClusters.Set(q);
                uint32_t e = chainMap.Get(q);
                if (e < 3)
                    break;
                q = e - 3;
            }
        }
        ParseDirectory(directoryBuffer.data(), static_cast<uint32_t>(sectors * (sectorSize / 32)), first, parent,
                       IsRootCluster(first));
    }
}

void FATProcessor::ParseDirectory(const uint8_t* entries, uint32_t count, int64_t own, int64_t parent, bool root)
{
    uint32_t start = 0, inUse = 0;
    if (!root) {
        if (checkMode == 0)
            throw Error(kFastParse);
        if (count < 2)
            throw Error(kNoDotEntries);
        const uint8_t* dot = entries;
        const uint8_t* dotdot = entries + 32;
        if (std::memcmp(dot, ".          ", 11) != 0 || (dot[11] & 0x18) != 0x10 ||
            GetEntryFirstCluster(dot) != own || std::memcmp(dotdot, "..         ", 11) != 0 ||
            (dotdot[11] & 0x18) != 0x10 || GetEntryFirstCluster(dotdot) != parent)
            throw Error(kNoDotEntries);
        start = inUse = 2;
    }
    const uint64_t clusterBytes = static_cast<uint64_t>(sectorsPerBlock) * sectorSize;
    for (uint32_t i = start; i < count; ++i) {
        const uint8_t* e = entries + 32 * static_cast<size_t>(i);
        if (e[0] == 0)
            break;
        if (e[0] == 0xE5)
            continue;
        uint8_t attr = e[11];
        if (attr == 0x0F) {
            uint32_t n = valid_long_name(e, count - i);
            if (n == 0) {
                flags |= FoundBadLongName;
                continue;
            }
            inUse += n;
            i += n - 1;
            continue;
        }
        ++inUse;
        if (attr & 0x08) {
            if (root) {
                std::memcpy(label, e, 11);
                label[11] = 0;
            }
            continue;
        }
        int64_t first = GetEntryFirstCluster(e);
        uint32_t length = le32(e + 28);
        if (attr & 0x10) {
            if (length != 0)
                throw Error(kDirectoryLength);
            if (root && std::memcmp(e, "CMDCONS    ", 11) == 0)
                cmdConsCluster = first;
            QueueDirectory(first, own);
            continue;
        }
        if (length == 0) {
            if (first != NoCluster)
                flags |= FoundRepaired;
            ++fileCount;
            continue;
        }
        if (first < 0 || first >= blockCount)
            throw Error(kClusterOutside);
        if (!usedClusters.Test(static_cast<uint32_t>(first)))
            throw Error(kFreeFirstCluster);
        if (length == 512) {
            uint32_t sector = startSector + SectorOfCluster(static_cast<uint32_t>(first));
            if (root && std::memcmp(e, "BOOTSECTDOS", 11) == 0)
                bootSectDosSector = sector;
            if (own == cmdConsCluster && own >= 0 && std::memcmp(e, "BOOTSECTDAT", 11) == 0)
                bootSectDatSector = sector;
        }
        uint64_t need = (length + clusterBytes - 1) / clusterBytes;
        uint32_t rank = RankOf(static_cast<uint32_t>(first));
        for (uint64_t k = 0; k < need; ++k) {
            if (claimed.Test(rank))
                throw Error(kCrossLinked);
            claimed.Set(rank);
            uint32_t next = chainMap.Get(rank);
            if (k + 1 == need) {
                if (next != ChainEnd) {
                    // Longer than the file: cut at its size.
                    chainMap.Set(rank, ChainEnd);
                    flags |= FoundRepaired;
                }
                break;
            }
            if (next >= 3) {
                rank = next - 3;
            } else if (next == ChainEnd && !(flags & FoundRepaired)) {
                throw Error(kShortChain);
            } else {
                throw Error(kBrokenChain);
            }
        }
        AccountItem(first, length, false);
    }
    // A copy takes a directory in clusters whole, every cluster of its chain however few
    // of its entries are in use, so that is what it needs of the new volume; the fixed
    // root of FAT12/16 counts by its entries (the new root region is sized from them).
    AccountItem(own, static_cast<uint64_t>(own >= 0 ? count : inUse) * 32, true);
    if (own >= 0 && IsRootCluster(own))
        rootEntries = inUse;
}

void FATProcessor::AccountItem(int64_t first, uint64_t length, bool directory)
{
    const bool isRoot = directory && IsRootCluster(first);
    if (length == 0) {
        // An empty root directory (a new volume without a label) holds no entry; the
        // FAT32 root still takes its one cluster.
        if (!isRoot)
            throw Error(kZeroSize);
        rootEntries = 0;
        ++directoryCount;
        if (first >= 0)
            for (auto& r : requiredClusters)
                r += 1;
        return;
    }
    if (isRoot)
        rootEntries = static_cast<uint32_t>(length / 32);
    if (directory) {
        ++directoryCount;
    } else {
        ++fileCount;
        fileBytes += length;
    }
    uint64_t s = (length + sectorSize - 1) / sectorSize;
    for (auto& r : requiredClusters) {
        r += static_cast<uint32_t>(s);
        s = (s + 1) / 2;
    }
    if (checkMode == 1 && !isRoot && first >= 0 && sectorsPerBlock > 1) {
        // Relocation records: the sectors of each cluster that hold the item's data.
        uint64_t sectorsLeft = (length + sectorSize - 1) / sectorSize;
        uint32_t rank = RankOf(static_cast<uint32_t>(first));
        while (sectorsLeft > 0) {
            uint32_t here = static_cast<uint32_t>(std::min<uint64_t>(sectorsPerBlock, sectorsLeft));
            subClusterCounts.Set(rank, here - 1);
            sectorsLeft -= here;
            uint32_t next = chainMap.Get(rank);
            if (next < 3)
                break;
            rank = next - 3;
        }
    }
}

void FATProcessor::QuickChainPieces()
{
    // Chain heads: used clusters that nothing claimed and that no unclaimed cluster
    // points to. Each chain from a head is accounted as files of at most the longest
    // piece.
    Bitmap successor(usedCount);
    for (uint32_t r = 0; r < usedCount; ++r)
        if (!claimed.Test(r)) {
            uint32_t e = chainMap.Get(r);
            if (e >= 3)
                successor.Set(e - 3);
        }
    const uint32_t limit = std::max<uint32_t>(1, MaxChainSectors / sectorsPerBlock);
    for (uint32_t head = 0; head < usedCount; ++head) {
        if (claimed.Test(head) || successor.Test(head))
            continue;
        uint32_t rank = head;
        bool more = true;
        while (more) {
            uint32_t first = ClusterOfRank(rank), clusters = 0;
            more = false;
            for (;;) {
                claimed.Set(rank);
                ++clusters;
                uint32_t e = chainMap.Get(rank);
                if (e < 3 || claimed.Test(e - 3))
                    break;
                if (clusters >= limit) {
                    rank = e - 3;
                    more = true;
                    break;
                }
                rank = e - 3;
            }
            AccountItem(first, static_cast<uint64_t>(clusters) * sectorsPerBlock * sectorSize, false);
        }
    }
}

void FATProcessor::GetInfo(PartitionInfo& record) const
{
    FSProcessor::GetInfo(record);
    record.fatReservedSectors = reservedSectors;
    record.fatSectors = fatSectors;
    record.fatCount = fatCount;
    record.fatRootEntries = rootEntries;
    record.fatActiveCopy = activeCopy;
    record.fatStamp = stamp;
    std::memcpy(record.fatRequiredClusters, requiredClusters, sizeof requiredClusters);
}

void FATProcessor::SetInfo(const PartitionInfo& record)
{
    if (!IsFatSectorSize(record.sectorSize))
        throw Error(kSectorSize);
    FSProcessor::SetInfo(record);
    reservedSectors = record.fatReservedSectors;
    fatSectors = record.fatSectors;
    fatCount = record.fatCount;
    rootEntries = record.fatRootEntries;
    activeCopy = record.fatActiveCopy;
    stamp = record.fatStamp;
    std::memcpy(requiredClusters, record.fatRequiredClusters, sizeof requiredClusters);
    uint32_t spc = sectorsPerBlock;
    if (spc == 0 || spc > 128 || (spc & (spc - 1)) != 0)
        throw Error(kClusterSize);
    if (reservedSectors == 0 || fatCount < 1 || fatCount > 127)
        throw Error(kInvalidInfo);
    SetKindInfo(record);
    firstDataSector = GetFirstDataSector();
}

} // namespace resizer
