// The NTFS resize, move and copy. The used clusters of the source are relocated into the
// destination: on the same drive a window of them keeps its sectors (a grow or shrink in
// place, a move by whole clusters, a move onto the source's cluster grid), and every
// other used cluster is numbered in its order as a slot, placed below the window, in
// the window's free clusters or after it. The records whose run lists change are
// rewritten, the mirror follows, a new empty log and the bitmap take the slots after
// the moved clusters. Every refusal (no room, a label that does not fit, a run list that
// outgrows its record, a plan whose order could overwrite a cluster before it is read)
// comes before the first write; the boot sector is written last.
#include "resizer/ntfs/fs_ntfs.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace resizer {

using namespace ntfs;

RESIZER_ERROR_RECORD(kNoResizePlan, "\x01", "Internal error: no planned layout in ntfs/fs_ntfs");
RESIZER_ERROR_RECORD(kResizeCount, "\x01", "Internal error: number of copied sectors differs from counted in ntfs/fs_ntfs");
RESIZER_ERROR_RECORD(kInvalidBlock, "\x01", "Internal error: invalid block in RemapBlock in ntfs/fs_ntfs");
RESIZER_ERROR_RECORD(kFreeBlock, "\x01", "Internal error: free block in RemapBlock in ntfs/fs_ntfs");
RESIZER_ERROR_RECORD(kUnusedRecord, "\x01", "Internal error: attempt to update unused FILE record in ntfs/fs_ntfs");
RESIZER_ERROR_RECORD(kRemapOrder, "\x01", "Internal error: block remap function is incorrect in ntfs/fs_ntfs");

namespace {

using cluster_run = ClusterRun;

uint32_t bitmap_clusters(uint32_t clusters, uint64_t clusterBytes)
{
    return static_cast<uint32_t>((NtfsBitmapBytes(clusters) + clusterBytes - 1) / clusterBytes);
}

// Replaces the mapping pairs of a non-resident attribute, leaving its sizes.
void replace_pairs(FileRecord& record, uint8_t* a, const std::vector<cluster_run>& runs)
{
    RunlistWriter writer(record.Size());
    for (const cluster_run& r : runs)
        writer.AddRun(r.lcn, r.length);
    writer.Close();
    const uint32_t pairsAt = Get16(a + AttMappingPairs);
    record.ResizeAttr(a, pairsAt + writer.Written());
    std::memcpy(a + pairsAt, writer.Bytes(), writer.Written());
}

// Replaces the runs of a non-resident attribute (its only piece) and sets its sizes.
void rewrite_runs(FileRecord& record, uint8_t* a, const std::vector<cluster_run>& runs, uint64_t clusterBytes,
                  uint64_t dataSize, uint64_t initializedSize)
{
    replace_pairs(record, a, runs);
    uint64_t clusters = 0;
    for (const cluster_run& r : runs)
        clusters += r.length;
    Put64(a + AttHighestVcn, clusters - 1);
    Put64(a + AttAllocatedSize, clusters * clusterBytes);
    Put64(a + AttDataSize, dataSize);
    Put64(a + AttInitializedSize, initializedSize);
}

// The sizes a system file's own resident name carries.
void set_name_sizes(FileRecord& record, uint64_t allocated, uint64_t data)
{
    uint8_t* name = record.FindAttr(AttrFileName, 0, nullptr);
    if (!name)
        return;
    if (AttrNonResident(name) || AttrValueLength(name) < NameText)
        throw Error(ErrFileRecordCorrupted);
    uint8_t* value = name + Get16(name + AttValueOffset);
    Put64(value + NameAllocatedSize, allocated);
    Put64(value + NameDataSize, data);
}

void set_bits(uint8_t* map, uint64_t from, uint64_t to, bool value)
{
    for (uint64_t i = from; i < to; ++i) {
        if (value)
            map[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
        else
            map[i / 8] &= static_cast<uint8_t>(~(1u << (i % 8)));
    }
}

} // namespace

void NTFSProcessor::Prepare(const OperationParams& params, FSProcessor* from)
{
    if (sectorSize != 512)
        throw Error(ErrFormatImpossible);
    if (!from) {
        ChooseLayout(params);
        return;
    }
    if (from->GetType() != FS_NTFS)
        throw Error(ErrResizeImpossible);
    auto& source = static_cast<NTFSProcessor&>(*from);
    // A volume that Windows did not shut down cleanly must first replay its log there;
    // the record a plan is made from carries the check's finding.
    if (source.flags & FlagNotClean)
        throw Error(ErrUnfinishedTransactions);
    const bool sameDrive = PlaceDrive() && PlaceDrive() == source.PlaceDrive();
    const bool overlap = sameDrive &&
                         static_cast<uint64_t>(startSector) < static_cast<uint64_t>(source.startSector) + source.fsSectors &&
                         static_cast<uint64_t>(source.startSector) < static_cast<uint64_t>(startSector) + fsSectors;
    // Bad clusters cannot be told from the clusters that would be written over them.
    if (overlap && source.badBlocks)
        throw Error(ErrBadBlocks);
    if ((params.blockSize && params.blockSize != source.sectorsPerBlock) || source.backupInMiddle)
        throw Error(ErrResizeImpossible);

    const uint32_t spc = source.sectorsPerBlock;
    sectorsPerBlock = spc;
    recordSectors = source.recordSectors;
    recordCount = source.recordCount;
    freeRecords = source.freeRecords;
    extraNames = source.extraNames;
    fileCount = source.fileCount;
    directoryCount = source.directoryCount;
    fileBytes = source.fileBytes;
    usedClusterCount = source.usedClusterCount;
    bootClusters = source.bootClusters;
    mftCluster = source.mftCluster;
    mirrorCluster = source.mirrorCluster;
    exactLayout = params.exactLayout;
    newHiddenSectors = params.hiddenBase <= startSector ? startSector - params.hiddenBase : 0;
    std::copy(std::begin(source.id), std::end(source.id), id);
    std::memcpy(label, source.label, sizeof label);
    if (!params.newVolumeId)
        std::memcpy(volumeId, source.volumeId, 8);
    newLabel = params.setLabel;
    if (newLabel)
        std::memcpy(label, params.label, sizeof label);

    // A new, empty log of 2 MB, grown below with the volume.
    const uint64_t clusterBytes = static_cast<uint64_t>(spc) * 512;
    logClusters = std::max<uint32_t>(1, 4096 / spc);
    const uint64_t fixed = static_cast<uint64_t>(usedClusterCount) + logClusters;
    if (params.minimumSize) {
        // The smallest volume that holds the used clusters, the log and its own bitmap.
        uint32_t b = 1;
        while (fixed + b <= 0xFFFFFFFFu && bitmap_clusters(static_cast<uint32_t>(fixed + b), clusterBytes) > b)
            b = bitmap_clusters(static_cast<uint32_t>(fixed + b), clusterBytes);
        const uint64_t least = (fixed + b) * spc + 1;
        if (least > fsSectors)
            throw Error(ErrResizeImpossible);
        fsSectors = static_cast<uint32_t>(least);
    }
    // The last sector is kept for the backup boot sector.
    if (fsSectors <= spc)
        throw Error(ErrResizeImpossible);
    const uint32_t N = (fsSectors - 1) / spc;
    const uint32_t bitmapClusters = bitmap_clusters(N, clusterBytes);
    if (fixed + bitmapClusters > N)
        throw Error(ErrResizeImpossible);
    blockCount = N;
    freeBlocks = static_cast<uint32_t>(N - fixed - bitmapClusters);
    if (!params.minimumSize) {
        // The log grows towards 1 % of the volume (at most 64 MB) by at most half a
        // percent at a time, in steps of 16 KB, from what is free.
        const uint32_t g = std::min<uint32_t>((N + 99) / 100, 0x20000 / spc);
        const uint32_t t = std::min<uint32_t>((N + 199) / 200, std::max(g, logClusters) - logClusters);
        const uint32_t w = std::max<uint32_t>(1, 32 / spc);
        const uint32_t growth = w * (std::min<uint32_t>(freeBlocks, t + w - 1) / w);
        logClusters += growth;
        freeBlocks -= growth;
    }
    // The backup boot sector takes the partition's last sector, which the total names, as
    // mkntfs and Windows place it: the tools look for it there.
    totalSectors = fsSectors - 1;
    backupInMiddle = 0;
}

void NTFSProcessor::Resize(FSProcessor& from)
{
    if (from.GetType() != FS_NTFS)
        throw Error(kNoResizePlan);
    Relocate(static_cast<NTFSProcessor&>(from));
}

// ---------------------------------------------------------------------------------------
// The cluster map of a relocation. Slots keep the order of the clusters they carry, so
// that outside the window a cluster never passes one that follows it; a move on the
// same drive copies the clusters that move up from the top down and then those that move
// down from the bottom up, and no cluster is overwritten before it has been read.

uint32_t NTFSProcessor::SlotCluster(uint32_t slot, uint32_t limit, uint32_t& run) const
{
    const NTFSProcessor& d = *destination;
    if (slot < lowSlots) {
        run = std::min(limit, lowSlots - slot);
        return slot;
    }
    const uint32_t k = slot - lowSlots;
    if (k < windowFill) {
        // The k-th free cluster of the window, and the free ones that follow it.
        const uint32_t x = static_cast<uint32_t>(usedIndex->FindNthClear(windowStart, k));
        const int64_t next = usedIndex->FindNthSet(x, 0);
        const uint64_t holes = next < 0 ? windowEnd - x : std::min<uint64_t>(windowEnd, next) - x;
        run = static_cast<uint32_t>(std::min<uint64_t>({limit, windowFill - k, holes}));
        return x - windowStart + d.windowStart;
    }
    run = limit;
    return k - windowFill + d.windowEnd;
}

uint32_t NTFSProcessor::MapCluster(uint32_t cluster, uint32_t end, uint32_t& run) const
{
    if (cluster >= blockCount || cluster >= usedClusters.Count())
        throw Error(kInvalidBlock);
    if (!usedClusters.Test(cluster))
        throw Error(kFreeBlock);
    const NTFSProcessor& d = *destination;
    end = std::max(end, cluster + 1);
    if (cluster >= windowStart && cluster < windowEnd) {
        run = std::min(end, windowEnd) - cluster;
        return cluster - windowStart + d.windowStart;
    }
    if (cluster < windowStart)
        return SlotCluster(usedIndex->CountSet(0, cluster), std::min(end, windowStart) - cluster, run);
    return SlotCluster(usedIndex->CountSet(windowEnd, cluster) + usedBeforeWindow, end - cluster, run);
}

uint32_t NTFSProcessor::RemapBlock(uint32_t cluster) const
{
    uint32_t run;
    return MapCluster(cluster, cluster + 1, run);
}

namespace {

// The destination runs of `count` slots from `first` on.
std::vector<cluster_run> slot_runs(const NTFSProcessor& s, uint32_t first, uint32_t count)
{
    std::vector<cluster_run> runs;
    while (count) {
        uint32_t run;
        const uint32_t to = s.SlotCluster(first, count, run);
        if (!runs.empty() && runs.back().lcn + runs.back().length == to)
            runs.back().length += run;
        else
            runs.push_back({to, run});
        first += run;
        count -= run;
    }
    return runs;
}

// The destination runs of the used source clusters [lcn, lcn + length).
void map_runs(const NTFSProcessor& s, uint32_t lcn, uint32_t length, std::vector<cluster_run>& runs)
{
    const uint32_t end = lcn + length;
    const size_t first = runs.size();
    while (lcn < end) {
        uint32_t run;
        const uint32_t to = s.MapCluster(lcn, end, run);
        if (runs.size() > first && runs.back().lcn + runs.back().length == to)
            runs.back().length += run;
        else
            runs.push_back({to, run});
        lcn += run;
    }
}

} // namespace

bool NTFSProcessor::UpdateFileRecord(FileRecord& record)
{
    if (!record.InUse())
        throw Error(kUnusedRecord);
    const NTFSProcessor& d = *destination;
    const uint64_t clusterBytes = static_cast<uint64_t>(sectorsPerBlock) * 512;
    const uint64_t base = record.BaseReference() & 0xFFFFFFFFFFFFull;
    const uint32_t owner = base ? static_cast<uint32_t>(base) : record.Number();
    // The rebuilt streams move into their base records first.
    bool changed = FoldSystemRecord(record);
    if (!record.InUse())
        return changed;
    for (uint8_t* a = record.Atributes(); AttrType(a) != AttrEnd; a += AttrLength(a)) {
        if (!AttrNonResident(a))
            continue;
        const bool data = AttrType(a) == AttrData;
        if (data && AttrNameLength(a) == 0 && (owner == RecordLogFile || owner == RecordBitmap)) {
            // Rebuilt at the slots after the moved clusters: the log (emptied) first, then
            // the bitmap. Their other pieces are gone already.
            if (AttrLowestVcn(a) != 0)
                throw Error(ErrResizeImpossible);
            const bool log = owner == RecordLogFile;
            const uint32_t clusters = log ? d.logClusters : bitmap_clusters(d.blockCount, clusterBytes);
            const uint64_t bytes = log ? clusters * clusterBytes : NtfsBitmapBytes(d.blockCount);
            rewrite_runs(record, a, slot_runs(*this, nextFreeCluster + (log ? 0 : d.logClusters), clusters),
                         clusterBytes, bytes, bytes);
            set_name_sizes(record, clusters * clusterBytes, bytes);
            changed = true;
            continue;
        }
        if (data && owner == RecordBadClus && NameMatches(AttrName(a), AttrNameLength(a), "$Bad")) {
            // The new volume has no bad clusters.
            if (AttrLowestVcn(a) != 0)
                throw Error(ErrResizeImpossible);
            rewrite_runs(record, a, {{StoredRunlist::Sparse, d.blockCount}}, clusterBytes, d.blockCount * clusterBytes,
                         0);
            changed = true;
            continue;
        }
        // A run holds used clusters only; it may split where the window begins or ends.
        std::vector<cluster_run> runs;
        bool moves = false;
        RunlistReader reader(*this, a);
        uint32_t lcn, length;
        while (reader.Next(lcn, length)) {
            if (lcn == StoredRunlist::Sparse) {
                runs.push_back({lcn, length});
                continue;
            }
            if (static_cast<uint64_t>(lcn) + length > blockCount || usedClusters.CountSet(lcn, lcn + length) != length)
                throw Error(kFreeBlock);
            const size_t first = runs.size();
            map_runs(*this, lcn, length, runs);
            moves |= runs.size() != first + 1 || runs[first].lcn != lcn;
        }
        if (moves) {
            replace_pairs(record, a, runs);
            changed = true;
        }
    }
    return changed;
}

void NTFSProcessor::Relocate(NTFSProcessor& source)
{
    NTFSProcessor& s = source;
    const uint32_t spc = sectorsPerBlock, rs = s.recordSectors;
    const uint64_t clusterBytes = static_cast<uint64_t>(spc) * 512;
    const uint32_t recordBytes = rs * 512;

    // Planning: every refusal comes before the first write.
    if (s.backupInMiddle || s.sectorsPerBlock != spc)
        throw Error(ErrResizeImpossible);
    // The log, the bitmap and the bad clusters are rebuilt in their base records, and
    // their extension records lose their pieces: all of them are updated.
    const std::vector<uint32_t> systemRecords = s.MarkSystemRecords();
    const uint32_t limit = std::min(s.blockCount, s.usedClusters.Count());
    delete s.usedIndex;
    s.usedIndex = new IndexedBitmap;
    s.usedIndex->Build(s.usedClusters);
    const uint32_t used = s.usedClusters.CountSet(0, limit);
    if (static_cast<uint64_t>(used) + logClusters + bitmap_clusters(blockCount, clusterBytes) > blockCount)
        throw Error(ErrResizeImpossible);
    s.destination = this;
    recordSectors = rs;
    recordCount = s.recordCount;
    mirrorRecords = s.mirrorRecords;
    const bool sameDrive = drive == s.drive;
    const uint32_t records = std::min(s.recordCount, s.recordMap.Count());
    const uint32_t recordsToRewrite = records ? s.recordMap.CountSet(0, records) : 0;

    // The destination as Prepare planned it, for a plan that moves it onto the source's
    // cluster grid and is dropped again.
    struct placement {
        uint32_t start, hidden, sectors, fs, total, clusters, free;
    };
    // Its free count follows the used clusters as the map counts them.
    const placement planned{startSector, newHiddenSectors, sectorCount, fsSectors, totalSectors, blockCount,
                            blockCount - used - logClusters - bitmap_clusters(blockCount, clusterBytes)};
    auto place = [&](const placement& p) {
        startSector = p.start;
        newHiddenSectors = p.hidden;
        sectorCount = p.sectors;
        fsSectors = p.fs;
        totalSectors = p.total;
        blockCount = p.clusters;
        freeBlocks = p.free;
    };
    auto drop_window = [&] {
        s.windowStart = s.windowEnd = s.usedBeforeWindow = s.windowFill = s.lowSlots = 0;
        windowStart = windowEnd = 0;
        s.nextFreeCluster = used;
        place(planned);
    };
    auto set_window = [&](uint32_t first, uint32_t end) {
        const uint32_t inside = s.usedIndex->CountSet(first, end);
        s.windowStart = first;
        s.windowEnd = end;
        s.usedBeforeWindow = s.usedIndex->CountSet(0, first);
        s.nextFreeCluster = used - inside;
        windowStart = static_cast<uint32_t>((s.startSector + static_cast<uint64_t>(first) * spc - startSector) / spc);
        windowEnd = windowStart + (end - first);
        s.lowSlots = windowStart;
        return inside;
    };

    // The window of clusters that keep their sectors: on the same drive, the used clusters
    // that lie inside both volumes once the destination is on the source's cluster grid,
    // when they are more than the records to rewrite. False when there is none.
    auto plan_window = [&](bool bootOnlyBelow) -> bool {
        if (!sameDrive)
            return false;
        const uint32_t shift = (s.startSector % spc + spc - startSector % spc) % spc;
        if (shift && exactLayout)
            return false;
        if (fsSectors <= shift + 1)
            return false;
        const uint32_t h = (fsSectors - shift - 1) / spc;
        const uint32_t bh = bitmap_clusters(h, clusterBytes);
        if (static_cast<uint64_t>(bh) + logClusters + used > h)
            return false;
        const uint64_t a = std::max<uint64_t>(static_cast<uint64_t>(startSector) + shift, s.startSector) +
                           static_cast<uint64_t>(s.bootClusters) * spc;
        const uint64_t sourceEnd = s.startSector + static_cast<uint64_t>(spc) * s.blockCount;
        const uint64_t end = std::min<uint64_t>(sourceEnd, static_cast<uint64_t>(startSector) + shift +
                                                               static_cast<uint64_t>(spc) * h);
        if (end <= a)
            return false;
        const uint32_t c0 = static_cast<uint32_t>((a - s.startSector) / spc);
        const uint32_t c1 = static_cast<uint32_t>(std::min<uint64_t>((end - s.startSector) / spc, limit));
        const uint32_t u = c1 > c0 ? s.usedIndex->CountSet(c0, c1) : 0;
        if (u == 0 || static_cast<uint64_t>(u) * spc <= static_cast<uint64_t>(recordsToRewrite) * rs)
            return false;
        const uint32_t first = static_cast<uint32_t>(s.usedIndex->FindNthSet(c0, 0));
        const uint32_t last = static_cast<uint32_t>(s.usedIndex->FindNthSet(first, u - 1));
        startSector += shift;
        newHiddenSectors += shift;
        sectorCount -= shift;
        fsSectors -= shift;
        totalSectors = fsSectors - 1;
        blockCount = h;
        freeBlocks = h - used - logClusters - bh;
        set_window(first, last + 1);
        uint32_t holes = last + 1 - first - u, below = 0;
        if (bootOnlyBelow) {
            // The clusters that move go into the window's holes and behind it, never
            // below it: there they would land on clusters the old volume still uses
            // when it moves up over itself, and they would split the MFT's first run.
            if (windowStart <= s.bootClusters)
                return false;
            below = windowStart - s.bootClusters;
            s.lowSlots = s.bootClusters;
        }
        s.windowFill = holes + below > freeBlocks ? std::min(holes, holes + below - freeBlocks) : 0;
        return true;
    };
    // The window that keeps the start of a volume that keeps its start, when the first
    // plan cannot hold: the used clusters up to the last one before the volume's free
    // count of free clusters, with the rest packed behind them.
    auto plan_fallback = [&]() -> bool {
        if (startSector != s.startSector || s.bootClusters == 0)
            return false;
        const int64_t d = s.usedIndex->FindNthClear(0, freeBlocks);
        if (d < 0 || d >= std::min(limit, blockCount) || d <= s.bootClusters)
            return false;
        const uint32_t inside = s.usedIndex->CountSet(s.bootClusters, static_cast<uint32_t>(d));
        if (inside == 0)
            return false;
        const uint32_t last = static_cast<uint32_t>(s.usedIndex->FindNthSet(s.bootClusters, inside - 1));
        set_window(s.bootClusters, last + 1);
        s.windowFill = 0;
        return true;
    };

    // A plan is tried whole in memory: the run lists of the MFT and its mirror, the
    // order of the copy, the records and the label. One that does not hold gives way to
    // the next; the last packs every used cluster from cluster 0 on.
    std::vector<uint32_t> numbers, freed, from, to;
    uint32_t freedBits = 0;
    size_t down = 0;
    uint32_t N = 0, bitmapClusters = 0;
    bool windowTried = false;
    for (int attempt = 0;; ++attempt) {
        drop_window();
        if (attempt == 0 && !(windowTried = plan_window(false)))
            continue;
        if (attempt == 1 && !(windowTried && plan_window(true)))
            continue;
        if (attempt == 2 && !(windowTried && plan_fallback()))
            continue;
        const bool last = attempt == 3;
        try {
            N = blockCount;
            bitmapClusters = bitmap_clusters(N, clusterBytes);
            const uint32_t slots = s.nextFreeCluster + logClusters + bitmapClusters;
            uint32_t run;
            if (s.SlotCluster(slots - 1, 1, run) >= N)
                throw FullCopyingRequired(kNoResizePlan);

            // The MFT's first records and the mirror must stay consecutive: the boot
            // sector names only their first clusters.
            mftRuns.Clear();
            std::vector<cluster_run> mapped;
            for (uint32_t i = 0; i < s.mftRuns.Count(); ++i) {
                const uint32_t lcn = s.mftRuns.RunLcn(i), length = s.mftRuns.RunLength(i);
                if (lcn == StoredRunlist::Sparse || static_cast<uint64_t>(lcn) + length > limit ||
                    s.usedClusters.CountSet(lcn, lcn + length) != length)
                    throw Error(ErrFileRecordCorrupted);
                uint32_t vcn = s.mftRuns.RunVcn(i);
                const size_t first = mapped.size();
                map_runs(s, lcn, length, mapped);
                for (size_t k = first; k < mapped.size(); ++k) {
                    mftRuns.Add(vcn, mapped[k].lcn, mapped[k].length);
                    vcn += mapped[k].length;
                }
            }
            auto clusters_of = [&](uint32_t n) {
                return std::max<uint32_t>(1, static_cast<uint32_t>((static_cast<uint64_t>(n) * rs + spc - 1) / spc));
            };
            const uint32_t firstClusters = clusters_of(s.firstRunRecords), mirrorClusters = clusters_of(mirrorRecords);
            mftCluster = s.MapCluster(s.mftCluster, s.mftCluster + firstClusters, run);
            if (run < firstClusters)
                throw FullCopyingRequired(kNoResizePlan);
            mirrorCluster = s.MapCluster(s.mirrorCluster, s.mirrorCluster + mirrorClusters, run);
            if (run < mirrorClusters)
                throw FullCopyingRequired(kNoResizePlan);

            // The clusters to copy: on the same drive those that change their place only,
            // first those that move up, then those that move down.
            from.clear();
            to.clear();
            for (int64_t x = limit ? s.usedIndex->FindNthSet(0, 0) : -1; x >= 0 && x < limit;) {
                const uint32_t at = static_cast<uint32_t>(x);
                const int64_t stop = s.usedIndex->FindNthClear(at, 0);
                const uint32_t end = static_cast<uint32_t>(std::min<int64_t>(stop, limit));
                for (uint32_t c = at; c < end;) {
                    const uint32_t d = s.MapCluster(c, end, run);
                    const bool stays = sameDrive && s.startSector + static_cast<uint64_t>(c) * spc ==
                                                        startSector + static_cast<uint64_t>(d) * spc;
                    if (!stays)
                        for (uint32_t k = 0; k < run; ++k) {
                            from.push_back(c + k);
                            to.push_back(d + k);
                        }
                    c += run;
                }
                x = end < limit ? s.usedIndex->FindNthSet(end, 0) : -1;
            }
            down = from.size();
            if (sameDrive) {
                auto moves_down = [&](size_t i) {
                    return startSector + static_cast<uint64_t>(to[i]) * spc <
                           s.startSector + static_cast<uint64_t>(from[i]) * spc;
                };
                down = 0;
                while (down < from.size() && !moves_down(down))
                    ++down;
                for (size_t i = down; i < from.size(); ++i)
                    if (!moves_down(i))
                        throw FullCopyingRequired(kRemapOrder);
            }

            // The records whose clusters move, and the label: each is updated in memory
            // here, so that a run list or a label that does not fit refuses now; after
            // the copy the same update is made again to the copied record. Only the
            // numbers are kept, however many. When nothing moves but the log and the
            // bitmap, only their records and that of the bad clusters can change.
            numbers.clear();
            freed.clear();
            const bool keepsAll = startSector == s.startSector && s.windowEnd > s.windowStart &&
                                  s.usedIndex->CountSet(s.windowEnd, limit) == 0;
            bool volumeChanges = false;
            auto consider = [&](uint32_t r) {
                FileRecord candidate(s);
                candidate.Read(r);
                if (!s.UpdateFileRecord(candidate))
                    return;
                if (!candidate.InUse())
                    freed.push_back(r);
                numbers.push_back(r);
                volumeChanges |= r == RecordVolume;
            };
            if (keepsAll) {
                for (uint32_t r : systemRecords)
                    consider(r);
            } else {
                for (int64_t r = records ? s.recordMap.FindNthSet(0, 0, records) : -1; r >= 0;
                     r = r + 1 < records ? s.recordMap.FindNthSet(static_cast<uint32_t>(r) + 1, 0, records) : -1)
                    consider(static_cast<uint32_t>(r));
            }
            if (newLabel) {
                FileRecord record(s);
                record.Read(RecordVolume);
                if (volumeChanges)
                    s.UpdateFileRecord(record);
                if (!SetVolumeName(record, label))
                    throw Error(ErrSetLabel);
                if (!volumeChanges)
                    numbers.push_back(RecordVolume);
            }
            std::sort(numbers.begin(), numbers.end());
            freedBits = s.ClearRecordBits(freed, false);
            break;
        } catch (const FullCopyingRequired& e) {
            if (last)
                throw e.record == kRemapOrder ? Error(kRemapOrder) : Error(ErrResizeImpossible);
        }
    }

    // The new bitmap: the slots (the moved clusters, the log and the bitmap itself) and
    // the window's kept clusters in use, the rest of the volume free, the bits past its
    // end set. Its free count is the plan's, or the plan is wrong.
    const std::vector<cluster_run> logRuns = slot_runs(s, s.nextFreeCluster, logClusters);
    const std::vector<cluster_run> bitmapRuns = slot_runs(s, s.nextFreeCluster + logClusters, bitmapClusters);
    SectorBuffer map(bitmapClusters * spc, 512);
    std::memset(map.data(), 0, map.size());
    for (const cluster_run& r : slot_runs(s, 0, s.nextFreeCluster + logClusters + bitmapClusters))
        set_bits(map.data(), r.lcn, static_cast<uint64_t>(r.lcn) + r.length, true);
    for (int64_t x = s.windowEnd > s.windowStart ? s.usedIndex->FindNthSet(s.windowStart, 0) : -1;
         x >= 0 && x < s.windowEnd;) {
        const uint32_t at = static_cast<uint32_t>(x);
        const uint32_t end = static_cast<uint32_t>(std::min<int64_t>(s.usedIndex->FindNthClear(at, 0), s.windowEnd));
        set_bits(map.data(), at - s.windowStart + windowStart, end - s.windowStart + windowStart, true);
        x = end < s.windowEnd ? s.usedIndex->FindNthSet(end, 0) : -1;
    }
    {
        uint32_t set = 0;
        for (uint32_t j = 0; j < N; ++j)
            set += (map.data()[j / 8] >> (j % 8)) & 1;
        if (N - set != freeBlocks)
            throw Error(kResizeCount);
    }
    set_bits(map.data(), N, static_cast<uint64_t>(bitmapClusters) * clusterBytes * 8, true);

    StartProgress(static_cast<uint32_t>(from.size()) * spc + static_cast<uint32_t>(numbers.size()) * rs +
                  mirrorRecords * rs + (logClusters + bitmapClusters) * spc + freedBits + 2);
    writtenSectors = 0;
    const uint32_t batch = std::max<uint32_t>(64, static_cast<uint32_t>(4194304u / (clusterBytes + 4)));
    SectorBuffer buffer(batch * spc, 512);
    // The records to rewrite are patched where their MFT clusters pass through the copy
    // buffer (a record larger than a cluster only when the batch holds all of it); the
    // others are read back from the destination after the copy.
    std::vector<uint8_t> pending(recordCount, 0);
    for (uint32_t n : numbers)
        pending[n] = 1;
    auto update = [&](FileRecord& record) {
        s.UpdateFileRecord(record);
        if (record.Number() == RecordVolume && newLabel && !SetVolumeName(record, label))
            throw Error(ErrSetLabel);
    };
    s.mftRuns.Sort();
    auto patch = [&](size_t first, size_t n) {
        const uint32_t perCluster = rs <= spc ? spc / rs : 0, perRecord = rs > spc ? rs / spc : 1;
        auto patch_one = [&](uint64_t r, uint8_t* image) {
            if (r >= recordCount || !pending[r])
                return;
            FileRecord record(s);
            record.Read(static_cast<uint32_t>(r), image);
            update(record);
            record.Save(image);
            pending[r] = 0;
            writtenSectors += rs;
        };
        for (size_t i = 0; i < n; ++i) {
            const uint32_t vcn = s.mftRuns.ReverseLookup(from[first + i]);
            if (vcn == StoredRunlist::Sparse)
                continue;
            uint8_t* at = buffer.data() + i * clusterBytes;
            if (perCluster) {
                for (uint32_t k = 0; k < perCluster; ++k)
                    patch_one(static_cast<uint64_t>(vcn) * perCluster + k, at + static_cast<size_t>(k) * recordBytes);
                continue;
            }
            if (vcn % perRecord || i + perRecord > n)
                continue;
            bool whole = true;
            for (uint32_t k = 1; k < perRecord && whole; ++k)
                whole = s.mftRuns.ReverseLookup(from[first + i + k]) == vcn + k;
            if (whole)
                patch_one(vcn / perRecord, at);
        }
    };
    auto copy = [&](size_t first, size_t n) {
        s.ReadBlocks(from.data() + first, static_cast<uint32_t>(n), buffer.data());
        patch(first, n);
        WriteBlocks(to.data() + first, static_cast<uint32_t>(n), buffer.data());
        ReportProgress();
    };
    for (size_t end = down; end > 0;) {
        const size_t n = std::min<size_t>(batch, end);
        end -= n;
        copy(end, n);
    }
    for (size_t first = down; first < from.size(); first += batch)
        copy(first, std::min<size_t>(batch, from.size() - first));

    // An empty log, then the bitmap, in their new places before any record names them:
    // those places are free in the old volume (or were its own log and bitmap).
    {
        std::memset(buffer.data(), 0xFF, buffer.size());
        for (const cluster_run& r : logRuns)
            for (uint32_t done = 0; done < r.length;) {
                const uint32_t k = std::min(batch, r.length - done);
                WriteSectors((r.lcn + done) * spc, k * spc, buffer.data());
                done += k;
                ReportProgress();
            }
        const uint8_t* at = map.data();
        for (const cluster_run& r : bitmapRuns) {
            WriteSectors(r.lcn * spc, r.length * spc, at);
            at += static_cast<size_t>(r.length) * clusterBytes;
        }
    }

    // The copied records with their new run lists (and the label), then the mirror of
    // the first ones as they now are.
    {
        SectorBuffer one(rs, 512);
        auto rewrite = [&](uint32_t n) {
            if (!pending[n])
                return;
            FileRecord record(s);
            TransferRecord(false, one.data(), n);
            record.Read(n, one.data());
            update(record);
            record.Save(one.data());
            TransferRecord(true, one.data(), n);
        };
        // The bitmap's record, sized for the new cluster count, waits for the boot
        // sector that gives that count, unless the mirror holds it too: the old volume
        // reads with its old bitmap until then.
        const bool bitmapLast = RecordBitmap >= mirrorRecords;
        for (uint32_t n : numbers)
            if (n != RecordBitmap || !bitmapLast)
                rewrite(n);
        ClearRecordBits(freed, true);
        SectorBuffer mirror(mirrorRecords * rs, 512);
        for (uint32_t n = 0; n < mirrorRecords; ++n)
            TransferRecord(false, mirror.data() + static_cast<size_t>(n) * recordBytes, n);
        WriteSectors(mirrorCluster * spc, mirrorRecords * rs, mirror.data());
        if (bitmapLast && std::find(numbers.begin(), numbers.end(), RecordBitmap) != numbers.end())
            rewrite(RecordBitmap);
    }
    ReportProgress();

    // The boot sector last, copied with cluster 0: until it names the new size and
    // places, the destination is no volume.
    SectorBuffer boot(1, 512);
    ReadSectors(0, 1, boot.data());
    uint8_t* b = boot.data();
    uint16_t heads = 0, perTrack = 0;
    GetDriveGeometry(heads, perTrack);
    Put16(b + 0x18, perTrack);
    Put16(b + 0x1A, heads);
    Put32(b + 0x1C, newHiddenSectors);
    Put64(b + 0x28, totalSectors);
    Put64(b + 0x30, mftCluster);
    Put64(b + 0x38, mirrorCluster);
    std::memcpy(b + 0x48, volumeId, 8);
    WriteSectors(totalSectors, 1, b);
    WriteSectors(0, 1, b);
    ReportProgress();

    // Sector numbers kept in the record (a boot loader's) follow their clusters.
    for (int w = 1; w < 4; ++w) {
        if (s.id[w] < s.startSector)
            continue;
        const uint32_t at = s.id[w] - s.startSector;
        if (at % spc == 0 && at / spc < limit && s.usedClusters.Test(at / spc))
            id[w] = startSector + s.RemapBlock(at / spc) * spc;
    }

    usedClusterCount = used;
    freeRecords += static_cast<uint32_t>(freed.size());
    ReportCountDefect(kResizeCount);
}

} // namespace resizer
