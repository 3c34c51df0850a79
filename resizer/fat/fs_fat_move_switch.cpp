// The switch-over of a FAT relocation (the algorithm is stated in fs_fat_move.cpp): the
// new tables, the root and the boot area, written in the order that keeps a readable
// volume at every write, and the boot copies the old volume kept patched for the new.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "resizer/fat/fat_failures.h"
#include "resizer/fat/fs_fat.h"
#include "resizer/fat/fs_fat16.h"
#include "resizer/fat/fs_fat_boot.h"
#include "resizer/fat/fs_fat_move.h"
#include "resizer/generic/read_ahead.h"
#include "resizer/library/endian.h"

namespace resizer {

using namespace fat_failures;
using namespace fat_move;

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

} // namespace resizer
