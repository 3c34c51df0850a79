// Layout planning of FAT volumes: the cluster size, the table and root sizes and the
// cluster count of a new volume or of the copy of a FAT source, and the alignment of the
// new data area with the source's clusters. Everything here only computes: a refusal is
// thrown before anything is written.
#include <algorithm>
#include <cstring>
#include <memory>

#include "resizer/fat/fat_failures.h"
#include "resizer/fat/fs_fat.h"
#include "resizer/fat/fs_fat16.h"
#include "resizer/fat/fs_fat32.h"
#include "resizer/library/array.h"

namespace resizer {

using namespace fat_failures;

namespace {

bool same_drive(const FATProcessor& a, const FATProcessor& b)
{
    return a.PlaceDrive() != nullptr && a.PlaceDrive() == b.PlaceDrive();
}

// Whether the data can all move before the tables change over depends on where the used
// clusters lie, which only the maps of a full check tell: planning checks the source on
// its drive, as the commit will, and asks the relocation's own decision, which covers the
// moving of old clusters from under the new metadata too. That is sound only while the
// disk holds the volume the record was made from (a pending operation before this one
// leaves another boot sector or table there, and then the commit alone judges, still
// before its first write). For a `least` size it gives instead the clusters the plan
// lacks to keep the old volume whole, when it lacks any.
// The volume a record was made from, checked in full on its drive, converting into `to`;
// none where the disk no longer holds it.
std::unique_ptr<FATProcessor> checked_on_disk(const FATProcessor& to, const FATProcessor& from)
{
    if (!from.stamp)
        return nullptr;
    std::unique_ptr<FATProcessor> disk(from.GetType() == FS_FAT32 ? static_cast<FATProcessor*>(new FAT32Processor)
                                                                  : new FAT16Processor);
    disk->Init(from.PlaceDrive(), from.sectorSize, from.startSector, from.sectorCount, nullptr, nullptr, nullptr);
    if (disk->Recognise() != FSProcessor::Recognised)
        return nullptr;
    PartitionInfo prior;
    from.GetInfo(prior);
    disk->Check(false, false, &prior);
    if (disk->stamp != from.stamp)
        return nullptr;
    disk->PrepareConversion(to);
    return disk;
}

uint32_t refuse_as_the_commit(FATProcessor& to, const FATProcessor& from, bool least)
{
    // Only a target with a fixed root turns over through interim tables, the one road
    // the relocation refuses, and a move by less than the metadata or a grow where the
    // volume lies is judged by the switch it would take: planning any other reads
    // nothing more.
    if (to.GetType() != FS_FAT16 && !to.MovesOverOldMetadata(from) && !to.GrowsWhereItLies(from))
        return 0;
    std::unique_ptr<FATProcessor> disk = checked_on_disk(to, from);
    if (!disk)
        return 0;
    // Where old clusters move out from under the new metadata first, the copies' places
    // are judged on the cleared maps by the relocation's refusal alone.
    if (least && disk->ClustersToClear(to).empty())
        if (uint32_t lacking = to.ClustersShortOfKeeping(*disk))
            return lacking;
    to.RefuseWhatRelocationRefuses(*disk);
    return 0;
}

} // namespace

void FATProcessor::SetLabelBytes(const char* bytes)
{
    for (int i = 0; i < 11; ++i)
        label[i] = bytes[i] == 0 ? ' ' : bytes[i];
    if (static_cast<uint8_t>(label[0]) == 0xE5)
        label[0] = 'x';
    label[11] = 0;
}

uint32_t FATProcessor::UsableClusterCount(uint32_t clusters, uint32_t, uint32_t) const { return clusters; }

bool FATProcessor::CalculateClusterCount(const OperationParams& params, const FATProcessor* source)
{
    const uint32_t spc = sectorsPerBlock;
    const uint32_t copies = fatCount;
    uint64_t used = static_cast<uint64_t>(reservedSectors) + RootRegionSectors();
    uint64_t avail = fsSectors > used ? fsSectors - used : 0;
    auto fats = [&](uint64_t clusters) {
        blockCount = static_cast<uint32_t>(std::min<uint64_t>(clusters, 0xFFFFFFFFu));
        return static_cast<uint64_t>(CalculateFATSize()) * copies;
    };
    uint64_t clusters = avail / spc;
    for (int pass = 0; pass < 2; ++pass) {
        uint64_t f = fats(clusters);
        clusters = f > avail ? 0 : (avail - f) / spc;
    }
    uint64_t rest = avail - clusters * spc;
    while (clusters > 0) {
        uint64_t f = fats(clusters);
        if (f <= rest)
            break;
        uint64_t t = std::min<uint64_t>(clusters, (f - rest + spc - 1) / spc);
        if (t > 1) {
            // The smaller table of the reduced count may need fewer clusters given up.
            uint64_t smaller = fats(clusters - t);
            uint64_t need = smaller > rest ? (smaller - rest + spc - 1) / spc : 1;
            t = std::max<uint64_t>(1, std::min(t, need));
        }
        clusters -= t;
        rest += t * spc;
    }
    const uint32_t minimum = MinPlannedClusters(source) + (source ? extraClusters : 0);
    const uint32_t maximum = MaxPlannedClusters();
    bool capped = false;
    uint32_t count;
    if (clusters < minimum || minimum > maximum) {
        count = 0;
    } else {
        uint32_t fits = static_cast<uint32_t>(std::min<uint64_t>(clusters, maximum));
        capped = clusters > maximum;
        count = params.minimumSize ? minimum : fits;
        count = UsableClusterCount(count, minimum, fits);
        if (count == 0)
            capped = false;
    }
    blockCount = count;
    return capped;
}

void FATProcessor::PrepareConversion(const FATProcessor& destination)
{
    const uint32_t s = sectorsPerBlock, d = destination.sectorsPerBlock;
    if (s % d != 0 && d % s != 0)
        throw Error(ErrResizeImpossible);
    splitFactor = mergeFactor = 1;
    if (d < s) {
        splitFactor = s / d;
        if (blockCount > 0xFFFFFFFCu / splitFactor)
            throw Error(ErrResizeImpossible);
    } else {
        mergeFactor = d / s;
    }
    destinationKind = destination.GetType();
}

void FATProcessor::CalculateLayout(const FATProcessor* source)
{
    // On the same drive the aligned clusters may stay where they lie; on another one each
    // cluster's copy meets the page and sector boundaries the source's did, so that the
    // kernel copies whole pages instead of reading each page it writes in part (and a
    // source aligned on its disk gives a copy aligned on its own).
    if (!source)
        return;
    const uint32_t spc = sectorsPerBlock;
    const uint32_t first = GetFirstDataSector();
    const uint64_t end = static_cast<uint64_t>(first) + static_cast<uint64_t>(blockCount) * spc;
    const uint32_t slack = end < fsSectors ? static_cast<uint32_t>(fsSectors - end) : 0;
    const bool room = GetRequiredClusters() < blockCount;
    uint32_t allowance;
    if (GetType() == FS_FAT16) {
        const uint32_t limit = 4095 - RootRegionSectors();
        uint32_t a = 0;
        if (room) {
            uint32_t fatNow = CalculateFATSize();
            --blockCount;
            uint32_t fatLess = CalculateFATSize();
            ++blockCount;
            a = limit - std::min(limit, ((fatNow - fatLess) * fatCount) % spc);
        }
        allowance = std::min(std::max(a, slack), limit);
    } else {
        allowance = room ? spc : slack;
    }
    // The shift that puts the new data area on a boundary of the source's (sub-)clusters.
    // It depends on the places alone, so that a plan made from a record shifts exactly as
    // the copy made from the opened volume will.
    const uint32_t c = std::max<uint32_t>(1, source->sectorsPerBlock / std::max<uint32_t>(1, source->splitFactor));
    const uint64_t sourceData = static_cast<uint64_t>(source->startSector) + source->firstDataSector;
    const uint64_t here = static_cast<uint64_t>(startSector) + first;
    const uint32_t shift = static_cast<uint32_t>((c + sourceData % c - here % c) % c);
    if (shift == 0 || allowance < shift)
        return;
    if (shift <= slack) {
        if (GrowMetadata(shift))
            fatSectors = CalculateFATSize();
        return;
    }
    // One cluster given up pays for the shift; the smaller table's freed sectors go to
    // the metadata as well, so that the data area starts exactly `shift` later.
    if (!room)
        return;
    uint32_t fatBefore = CalculateFATSize();
    uint32_t oldCount = blockCount;
    uint32_t fewer = UsableClusterCount(blockCount - 1, GetRequiredClusters(), blockCount - 1);
    if (fewer != blockCount - 1)
        return;
    blockCount = fewer;
    uint32_t freed = (fatBefore - CalculateFATSize()) * fatCount;
    if (!GrowMetadata(shift + freed)) {
        blockCount = oldCount;
        return;
    }
    fatSectors = CalculateFATSize();
}

std::vector<std::pair<uint32_t, uint32_t>> FATProcessor::ClustersToClear(const FATProcessor& destination) const
{
    std::vector<std::pair<uint32_t, uint32_t>> moves;
    const uint64_t data = static_cast<uint64_t>(startSector) + firstDataSector;
    const uint64_t from = destination.startSector, to = from + destination.firstDataSector;
    auto under = [&](uint32_t i) {
        const uint64_t a = data + static_cast<uint64_t>(i) * sectorsPerBlock;
        return a < to && a + sectorsPerBlock > from;
    };
    if (to <= data || from >= data + static_cast<uint64_t>(blockCount) * sectorsPerBlock)
        return moves;
    const uint32_t first = from > data ? static_cast<uint32_t>((from - data) / sectorsPerBlock) : 0;
    for (uint32_t i = first; i < blockCount && under(i); ++i)
        if (IsUsed(i) && chainMap.Get(RankOf(i)) >= ChainEnd)
            moves.emplace_back(i, 0);
    uint32_t free = 0;
    for (auto& m : moves) {
        while (free < blockCount && (IsUsed(free) || under(free)))
            ++free;
        if (free >= blockCount)
            throw Error(kNoPlaceToClear);
        m.second = free++;
    }
    return moves;
}

void FATProcessor::Prepare(const OperationParams& params, FSProcessor* sourceBase)
{
    const auto length = fsSectors;
    try {
        PrepareOwnLayout(params, sourceBase);
    } catch (const Error& e) {
        // Where that layout leaves the files no room, or no order of the writes that keeps
        // them, a shrink where the volume lies may still keep its data area.
        if (e.code() != ErrResizeImpossible)
            throw;
        try {
            fsSectors = length;
            if (PrepareInPlace(params, sourceBase, length, 0))
                return;
        } catch (const Error&) {
        }
        throw;
    }
    // A least size: the smaller of the two.
    if (params.minimumSize) {
        try {
            PrepareInPlace(params, sourceBase, length, fsSectors);
        } catch (const Error&) {
            fsSectors = length;
            PrepareOwnLayout(params, sourceBase);
        }
    }
}

void FATProcessor::PrepareOwnLayout(const OperationParams& params, FSProcessor* sourceBase)
{
    const auto length = fsSectors;
    lastTableFloor = 0;
    try {
        PrepareLayout(params, sourceBase);
    } catch (const Error& e) {
        // A FAT12/16 grow where the volume lies into clusters of another size has tables
        // of other cluster numbers, which no order of the writes lands on the old tables
        // and root safely: its last table and root go past them instead, so that the grow
        // keeps the cluster size that fills the place.
        if ((e.record == NoRoomToClear() || e.record == NoRoomToKeep()) && GrowsPastOldMetadata(params, sourceBase)) {
            lastTableFloor = static_cast<FATProcessor*>(sourceBase)->firstDataSector;
            fsSectors = length;
            try {
                PrepareLayout(params, sourceBase);
                return;
            } catch (const Error&) {
                lastTableFloor = 0;
                fsSectors = length;
            }
        }
        // A cluster size of the planner's own choosing whose tables grow over old data
        // that no order of the writes keeps safe from a stop gives way to the source's
        // own: with it the tables grow no faster than the volume.
        if (e.record != NoRoomToClear() || params.blockSize != 0 || !sourceBase)
            throw;
        OperationParams own = params;
        own.blockSize = static_cast<uint8_t>(sourceBase->sectorsPerBlock);
        own.allowLargeClusters = 1;
        fsSectors = length;
        try {
            PrepareLayout(own, sourceBase);
        } catch (const Error&) {
            throw Error(e.record);
        }
    }
}

bool FATProcessor::GrowsPastOldMetadata(const OperationParams& params, const FSProcessor* sourceBase) const
{
    if (GetType() != FS_FAT16 || !sourceBase || sourceBase->GetType() != FS_FAT16 || params.reservedSectors != 0 ||
        params.exactLayout)
        return false;
    const auto& source = static_cast<const FATProcessor&>(*sourceBase);
    return same_drive(*this, source) && startSector == source.startSector && fsSectors > source.fsSectors;
}

void FATProcessor::RaiseReservedToFloor(const OperationParams& params, const FATProcessor* source)
{
    // Each round the count, and with it the tables, can only shrink, so the last copy
    // moves down by at most what the tables lost: a few rounds settle it. One sector a
    // copy more leaves room for the cluster the alignment may give up afterwards.
    const uint64_t floor = static_cast<uint64_t>(lastTableFloor) + fatCount - 1;
    for (int round = 0; round < 8 && blockCount != 0; ++round) {
        const uint64_t last = reservedSectors + static_cast<uint64_t>(fatCount - 1) * CalculateFATSize();
        if (last >= floor)
            return;
        if (reservedSectors + (floor - last) > 0xFFFF)
            break;
        reservedSectors += static_cast<uint32_t>(floor - last);
        CalculateClusterCount(params, source);
    }
    blockCount = 0;
}

// A layout is planned in steps: the counts the source gives (or an empty volume's), the
// reserved sectors and table copies, the cluster size, the FAT32 grow that keeps its old
// tables, the cluster count and the data area's place; then, against a source on the same
// drive, the refusals the commit would make (a bad cluster under the new metadata, too
// few free clusters to clear its place), the least size grown by what the commit lacks,
// and last the identity the new volume takes over.
void FATProcessor::PrepareLayout(const OperationParams& params, FSProcessor* sourceBase)
{
    FATProcessor* source = TakeSourceCounts(sourceBase);
    PlanReservedAndCopies(params, source);
    ChooseClusterSize(params, source);
    const uint32_t keptReach = KeepFAT32Tables(params, source);
    CountClusters(params, source, keptReach);
    PlaceDataArea(params, source);

    if (source) {
        if (same_drive(*this, *source)) {
            RefuseBadClustersUnderMetadata(*source);
            RefuseTooFewToClear(*source);
            if (drive == nullptr && GrowByWhatTheCommitLacks(params, *source, sourceBase))
                return;
            if (drive != nullptr && GetType() == FS_FAT16)
                RefuseWhatRelocationRefuses(*source);
        }
        TakeIdentity(params, *source);
    } else {
        fileCount = 0;
        directoryCount = 1;
        fileBytes = 0;
        bootCodeOs = 0;
    }
    if (params.setLabel) {
        SetLabelBytes(params.label);
        if (source)
            source->SetLabelBytes(params.label);
    }
    if (GetType() == FS_FAT32 && !source) {
        rootCluster = 0;
        plannedSectors += sectorsPerBlock;
    }
}

FATProcessor* FATProcessor::TakeSourceCounts(FSProcessor* sourceBase)
{
    if (sectorSize != 512)
        throw Error(ErrFormatImpossible);
    FATProcessor* source = nullptr;
    if (sourceBase) {
        if (sourceBase->GetType() != FS_FAT16 && sourceBase->GetType() != FS_FAT32)
            throw Error(ErrResizeImpossible);
        source = static_cast<FATProcessor*>(sourceBase);
        sourceKind = source->GetType();
        std::memcpy(requiredClusters, source->requiredClusters, sizeof requiredClusters);
        rootEntries = source->rootEntries;
    } else {
        // An empty volume needs only the FAT32 root cluster.
        std::fill(std::begin(requiredClusters), std::end(requiredClusters), GetType() == FS_FAT32 ? 1u : 0u);
        rootEntries = 0;
    }
    return source;
}

void FATProcessor::PlanReservedAndCopies(const OperationParams& params, const FATProcessor* source)
{
    reservedSectors = params.reservedSectors;
    if (reservedSectors == 0) {
        if (GetType() == FS_FAT32)
            reservedSectors = 32;
        else if (source && source->GetType() == FS_FAT16)
            reservedSectors = source->reservedSectors;
        else
            reservedSectors = 1;
    }
    uint32_t copies = params.fatCount ? params.fatCount : (source ? source->fatCount : 2);
    if (copies >= 128)
        throw Error(ErrFormatImpossible);
    fatCount = static_cast<uint8_t>(copies);
    activeCopy = 0;
    mirroring = 1;
    PrepareKind(params, source);
}

void FATProcessor::ChooseClusterSize(const OperationParams& params, const FATProcessor* source)
{
    if (params.blockSize != 0) {
        uint32_t b = params.blockSize;
        if ((b & (b - 1)) != 0 || b > 128 || (b == 128 && !params.allowLargeClusters))
            throw Error(ErrFormatImpossible);
        sectorsPerBlock = b;
    } else {
        bool dataTooLarge = false;
        uint32_t chosen = 0;
        uint64_t bestSize = 0;
        for (uint32_t b = params.allowLargeClusters ? 128 : 64; b >= 1; b /= 2) {
            sectorsPerBlock = b;
            bool capped = CalculateClusterCount(params, source);
            if (blockCount == 0) {
                if (source) {
                    CalculateClusterCount(params, nullptr);
                    if (blockCount != 0)
                        dataTooLarge = true;
                }
                continue;
            }
            if (params.minimumSize) {
                uint64_t size = static_cast<uint64_t>(CalculateFATSize()) * fatCount + static_cast<uint64_t>(blockCount) * b;
                if (chosen == 0 || size <= bestSize) {
                    chosen = b;
                    bestSize = size;
                }
            } else if (chosen == 0 || (!capped && !IsClusterSizeSmall())) {
                chosen = b;
            }
        }
        if (chosen == 0)
            throw Error(dataTooLarge ? ErrResizeImpossible : ErrFormatImpossible);
        sectorsPerBlock = chosen;
    }
}

// A FAT32 grow where the volume lies whose tables would come out shorter than the old
// ones (mkfs rounds them up) would start its data area earlier and renumber every
// cluster under tables written over the old ones: it keeps the old tables' size, its
// data area and cluster numbers, and turns over through the old second table. mkfs
// also aligns the data area through the reserved count, which is therefore kept too
// where the grown count fits the old tables. Gives the count of clusters the old tables
// describe where only they turn over safely, else 0.
uint32_t FATProcessor::KeepFAT32Tables(const OperationParams& params, const FATProcessor* source)
{
    leastTableSectors = 0;
    uint32_t keptReach = 0;
    if (source && GetType() == FS_FAT32 && source->GetType() == FS_FAT32 && same_drive(*this, *source) &&
        startSector == source->startSector && fsSectors > source->fsSectors &&
        sectorsPerBlock == source->sectorsPerBlock && fatCount == source->fatCount && !params.exactLayout &&
        (params.reservedSectors == 0 || params.reservedSectors == source->reservedSectors)) {
        const uint32_t planned = reservedSectors;
        reservedSectors = source->reservedSectors;
        leastTableSectors = source->fatSectors;
        CalculateClusterCount(params, source);
        // Where the old tables, and the planner's own as long, reach past what a boot
        // sector can count as reserved, no boot sector can name one copy alone, of the
        // old tables or of larger ones: only the old tables, rewritten where they lie
        // with the same entries for every old cluster, turn over safely, so the count
        // keeps to what they describe.
        const uint32_t reach = source->fatSectors * (sectorSize / 4) - 2;
        const bool beyondReserved =
            static_cast<uint64_t>(std::min(planned, source->reservedSectors)) + source->fatSectors > 0xFFFF;
        if (CalculateFATSize() != source->fatSectors && beyondReserved && reach > source->blockCount) {
            keptReach = reach;
        } else if (CalculateFATSize() != source->fatSectors) {
            reservedSectors = planned;
            leastTableSectors = planned == source->reservedSectors ? source->fatSectors : 0;
        }
    }
    return keptReach;
}

void FATProcessor::CountClusters(const OperationParams& params, FATProcessor* source, uint32_t keptReach)
{
    CalculateClusterCount(params, source);
    if (keptReach != 0)
        blockCount = std::min(blockCount, keptReach);
    if (lastTableFloor != 0)
        RaiseReservedToFloor(params, source);
    if (blockCount == 0) {
        if (!source)
            throw Error(ErrFormatImpossible);
        CalculateClusterCount(params, nullptr);
        throw Error(blockCount == 0 ? ErrFormatImpossible : ErrResizeImpossible);
    }
    if (source)
        source->PrepareConversion(*this);
    fatSectors = CalculateFATSize();
    firstDataSector = GetFirstDataSector();
    if (static_cast<uint64_t>(firstDataSector) + static_cast<uint64_t>(blockCount) * sectorsPerBlock > fsSectors)
        throw Error(ErrFormatImpossible);
    if (blockCount < GetRequiredClusters())
        throw Error(ErrResizeImpossible);
}

void FATProcessor::PlaceDataArea(const OperationParams& params, const FATProcessor* source)
{
    if (!params.exactLayout)
        CalculateLayout(source);

    fatSectors = CalculateFATSize();
    firstDataSector = GetFirstDataSector();
    plannedSectors = firstDataSector;
    fsSectors = firstDataSector + blockCount * sectorsPerBlock;
    clusterAlignment = static_cast<uint32_t>((static_cast<uint64_t>(startSector) + firstDataSector) % sectorsPerBlock);
    hiddenSectors = startSector - params.hiddenBase;
    freeBlocks = blockCount - GetRequiredClusters();
    badBlocks = 0;
}

// The new metadata must not land on a cluster the source knows to be bad.
void FATProcessor::RefuseBadClustersUnderMetadata(const FATProcessor& source) const
{
    if (!source.usedIndex)
        return;
    uint64_t from = startSector, to = static_cast<uint64_t>(startSector) + firstDataSector;
    uint64_t data = static_cast<uint64_t>(source.startSector) + source.firstDataSector;
    for (uint64_t s = std::max(from, data); s < to; s += source.sectorsPerBlock) {
        uint64_t index = (s - data) / source.sectorsPerBlock;
        if (index >= source.blockCount)
            break;
        uint32_t i = static_cast<uint32_t>(index);
        if (source.IsUsed(i) && source.chainMap.Get(source.RankOf(i)) == ChainBad)
            throw Error(ErrBadBlocks);
    }
}

// The old clusters under the new metadata move inside the old volume first, to
// clusters free in both: there must be as many free clusters as the new
// metadata covers, whichever of them are used. The record alone tells this.
void FATProcessor::RefuseTooFewToClear(const FATProcessor& source) const
{
    const uint64_t data = static_cast<uint64_t>(source.startSector) + source.firstDataSector;
    const uint64_t to = static_cast<uint64_t>(startSector) + firstDataSector;
    const uint64_t end = data + static_cast<uint64_t>(source.blockCount) * source.sectorsPerBlock;
    const uint64_t from = std::max<uint64_t>(startSector, data), last = std::min(to, end);
    if (from < last) {
        const uint64_t covered = (last - data + source.sectorsPerBlock - 1) / source.sectorsPerBlock -
                                 (from - data) / source.sectorsPerBlock;
        // A FAT32 grow where the volume lies may instead turn over through the
        // head of its first table, which the disk's maps judge.
        const bool head = GetType() == FS_FAT32 && source.GetType() == FS_FAT32 &&
                          startSector == source.startSector && fsSectors > source.fsSectors;
        if (covered > source.freeBlocks && !head)
            throw Error(kNoPlaceToClear);
    }
}

// The least size grows by what it lacks, a few rounds at most (the tables and the
// data area's start change with the count); where the place cannot hold that
// much, the plan of what the data needs is judged as the commit judges it.
// True when it planned again (the layout is then that round's).
bool FATProcessor::GrowByWhatTheCommitLacks(const OperationParams& params, FATProcessor& source,
                                            FSProcessor* sourceBase)
{
    const bool least = params.minimumSize && leastRounds < 8;
    const uint32_t lacking = refuse_as_the_commit(*this, source, least);
    if (lacking == 0)
        return false;
    const uint32_t before = extraClusters;
    extraClusters += lacking;
    ++leastRounds;
    fsSectors = sectorCount;
    try {
        PrepareLayout(params, sourceBase);
    } catch (const Error&) {
        extraClusters = before;
        leastRounds = 8;
        fsSectors = sectorCount;
        PrepareLayout(params, sourceBase);
    }
    return true;
}

void FATProcessor::TakeIdentity(const OperationParams& params, const FATProcessor& source)
{
    std::memcpy(label, source.label, sizeof label);
    fileCount = source.fileCount;
    directoryCount = source.directoryCount;
    fileBytes = source.fileBytes;
    bootCodeOs = source.bootCodeOs;
    if (!params.newVolumeId)
        std::memcpy(volumeId, source.volumeId, 4);
}

bool FATProcessor::PrepareInPlace(const OperationParams& params, FSProcessor* sourceBase, uint32_t length,
                                  uint32_t planned)
{
    if (!sourceBase || sourceBase->GetType() != FS_FAT16 || GetType() != FS_FAT16)
        return false;
    auto& source = static_cast<FAT16Processor&>(*sourceBase);
    // Only where the volume lies, and where the params leave the layout to the planner.
    if (!same_drive(*this, source) || startSector != source.startSector || params.reservedSectors != 0 ||
        (params.fatCount != 0 && params.fatCount != source.fatCount) ||
        (params.blockSize != 0 && params.blockSize != source.sectorsPerBlock) ||
        (params.rootDirSectors != 0 && params.rootDirSectors != source.rootDirSectors))
        return false;
    // Which counts keep the files only the used clusters tell: the source's own maps in
    // the commit, the disk's in planning.
    std::unique_ptr<FATProcessor> disk;
    FAT16Processor* checked = &source;
    if (source.checkMode != 1 || !source.usedIndex) {
        disk = checked_on_disk(*this, source);
        if (!disk)
            return false;
        checked = static_cast<FAT16Processor*>(disk.get());
    }
    const uint32_t first = source.firstDataSector, spc = source.sectorsPerBlock;
    const uint32_t most = length > first ? (length - first) / spc : 0;
    const uint32_t count = checked->InPlaceClusterCount(most, params.minimumSize != 0);
    const uint64_t size = first + static_cast<uint64_t>(count) * spc;
    if (count == 0 || count < source.GetRequiredClusters() || (planned != 0 && size >= planned))
        return false;

    auto& self = static_cast<FAT16Processor&>(*this);
    sourceKind = source.GetType();
    std::memcpy(requiredClusters, source.requiredClusters, sizeof requiredClusters);
    rootEntries = source.rootEntries;
    sectorsPerBlock = spc;
    fatCount = source.fatCount;
    activeCopy = 0;
    mirroring = 1;
    self.rootDirSectors = source.rootDirSectors;
    blockCount = count;
    // Tables of the old entries' width keep their size and place; narrower ones end where
    // the old ones do, the reserved sectors taking the rest.
    fatSectors = self.IsFAT12() == source.IsFAT12() ? source.fatSectors : CalculateFATSize();
    reservedSectors = first - self.rootDirSectors - fatCount * fatSectors;
    source.PrepareConversion(*this);
    if (checked != &source)
        checked->PrepareConversion(*this);
    firstDataSector = GetFirstDataSector();
    plannedSectors = firstDataSector;
    fsSectors = static_cast<uint32_t>(size);
    clusterAlignment = static_cast<uint32_t>((static_cast<uint64_t>(startSector) + firstDataSector) % spc);
    hiddenSectors = startSector - params.hiddenBase;
    freeBlocks = blockCount - GetRequiredClusters();
    badBlocks = 0;
    extraClusters = 0;
    TakeIdentity(params, source);
    if (params.setLabel) {
        SetLabelBytes(params.label);
        source.SetLabelBytes(params.label);
        checked->SetLabelBytes(params.label);
    }
    RefuseWhatRelocationRefuses(*checked);
    return true;
}

} // namespace resizer
