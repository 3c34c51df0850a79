// The NTFS resize, move and copy. The used clusters of the source are relocated into the
// destination: on the same drive a window of them keeps its sectors (a grow or shrink in
// place, a move by whole clusters, a move onto the source's cluster grid), and every
// other used cluster is numbered in its order as a slot, placed below the window, in
// the window's free clusters or after it. The records whose run lists change are
// rewritten, the mirror follows, a new empty log and the bitmap take the slots after
// the moved clusters. Every refusal (no room, a label that does not fit, a run list that
// outgrows its record, a plan whose order could overwrite a cluster before it is read, a
// move with too little room free in both places to keep the old volume whole until the
// boot sector switches) comes before the first write; the boot sector is written last.
#include "resizer/ntfs/fs_ntfs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "resizer/generic/read_ahead.h"
#include "resizer/library/indexed_bitmap.h"
#include "resizer/library/run_list.h"
#include "resizer/ntfs/ntfs_failures.h"

namespace resizer {

using namespace ntfs;
using namespace ntfs_failures;

namespace {

uint32_t bitmap_clusters(uint32_t clusters, uint64_t clusterBytes)
{
    return static_cast<uint32_t>((NtfsBitmapBytes(clusters) + clusterBytes - 1) / clusterBytes);
}

// Replaces the mapping pairs of a non-resident attribute, leaving its sizes.
void replace_pairs(FileRecord& record, uint8_t* a, const std::vector<ClusterRun>& runs)
{
    RunlistWriter writer(record.Size());
    for (const ClusterRun& r : runs)
        writer.AddRun(r.lcn, r.length);
    writer.Close();
    const uint32_t pairsAt = Get16(a + AttMappingPairs);
    record.ResizeAttr(a, pairsAt + writer.Written());
    std::memcpy(a + pairsAt, writer.Bytes(), writer.Written());
}

// Replaces the runs of a non-resident attribute (its only piece) and sets its sizes.
void rewrite_runs(FileRecord& record, uint8_t* a, const std::vector<ClusterRun>& runs, uint64_t clusterBytes,
                  uint64_t dataSize, uint64_t initializedSize)
{
    replace_pairs(record, a, runs);
    uint64_t clusters = 0;
    for (const ClusterRun& r : runs)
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

// Clusters of `n` records of `rs` sectors, at least one.
uint32_t record_clusters(uint32_t n, uint32_t rs, uint32_t spc)
{
    return std::max<uint32_t>(1, static_cast<uint32_t>((static_cast<uint64_t>(n) * rs + spc - 1) / spc));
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

    const uint32_t asked = fsSectors;
    PlanClusters(params);
    LeaveRoomForTheMFT(params, source, asked);
    if (!drive && sameDrive)
        RefuseWhatRelocationRefuses(params, source, asked);
}

// Shrunk where it lies below its mirror, the volume moves its MFT's first records and the
// used clusters before them to clusters the old volume does not read (see
// NTFSRelocation::RequireMirrorRecordMoves): their old places stay free in the new
// volume, and the moved runs must each find room in one piece. The least size leaves that
// room; it needs the source's maps, which a record alone does not carry.
void NTFSProcessor::LeaveRoomForTheMFT(const OperationParams& params, const NTFSProcessor& source, uint32_t asked)
{
    const bool sameDrive = PlaceDrive() && PlaceDrive() == source.PlaceDrive();
    if (!params.minimumSize || !sameDrive || startSector != source.startSector || !source.usedClusters.Count() ||
        source.mirrorCluster < blockCount)
        return;
    const uint32_t spc = sectorsPerBlock;
    const uint32_t head = record_clusters(source.firstRunRecords, recordSectors, spc);
    const uint32_t end = std::min(source.mftCluster + head, source.usedClusters.Count());
    const uint32_t before = end > source.bootClusters ? source.usedClusters.CountSet(source.bootClusters, end) : 0;
    fsSectors = asked;
    PlanClusters(params, before + head + record_clusters(source.mirrorRecords, recordSectors, spc));
}

void NTFSProcessor::PlanClusters(const OperationParams& params, uint32_t room)
{
    const uint32_t spc = sectorsPerBlock;
    // A new, empty log of 2 MB, grown below with the volume.
    const uint64_t clusterBytes = static_cast<uint64_t>(spc) * 512;
    logClusters = std::max<uint32_t>(1, 4096 / spc);
    const uint64_t fixed = static_cast<uint64_t>(usedClusterCount) + logClusters;
    if (params.minimumSize) {
        // The smallest volume that holds the used clusters, the log and its own bitmap.
        const uint64_t held = fixed + room;
        uint32_t b = 1;
        while (held + b <= 0xFFFFFFFFu && bitmap_clusters(static_cast<uint32_t>(held + b), clusterBytes) > b)
            b = bitmap_clusters(static_cast<uint32_t>(held + b), clusterBytes);
        const uint64_t least = (held + b) * spc + 1;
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

// ---------------------------------------------------------------------------------------
// The relocation, in the order it runs:
//  1. Begin: the refusals that need no plan, the index of the used source clusters, the
//     destination's place as Prepare planned it.
//  2. Plan: up to six plans are tried whole in memory, each with its own window choice
//     (PlanWindow, PlanWindow keeping only the boot clusters below the window,
//     PlanFallback, no window at all, then on the same drive PlanWindow and no window with
//     the moved clusters in free places): the run lists of the MFT and its mirror, the
//     order of the copy, the records and the label. One that does not hold gives way to
//     the next. On the same drive a plan does not hold either when a write before the
//     boot sector (a copy, the new log or bitmap) would land on a sector of a used old
//     cluster, or when a record would be rewritten where it lies in a window whose
//     clusters change their numbers (a move by whole clusters: the old volume would read
//     the new numbers): a stop would leave neither volume. Where no plan holds, the
//     packed plan's reason is the refusal.
//  3. BuildBitmap: the new volume bitmap, whose free count must be the plan's.
//  4. CopyClusters: the clusters that change their place, batch by batch, the records
//     to rewrite patched in the copy buffer as their MFT clusters pass through it.
//  5. WriteLogAndBitmap: an empty log and the bitmap in their new places.
//  6. RewriteRecords: the records not patched in passing, the freed records' bits, the
//     mirror, and the bitmap's own record last.
//  7. WriteBootSector (the backup first; the moved boot clusters of a plan of free
//     places just before sector 0), then Finish: the figures the new volume reports.
//
// The boot sector and the mirror's own record both name the mirror's first cluster, and
// ntfs-3g and ntfsfix refuse a volume where they differ ("Bad $MFTMirr lcn"); no one
// write changes both. A plan whose MFT keeps its first records where they lie while the
// mirror moves (a shrink below a mirror in the volume's middle) would rewrite that record
// in place before the boot sector switches, and so does not hold: the plan of free places
// with a window then moves the MFT's first records too, to clusters the old volume does
// not read, and the old volume reads its own MFT, mirror and boot sector until the new
// boot sector replaces the old one in one write.
//
// The cluster map: slots keep the order of the clusters they carry, so that outside the
// window a cluster never passes one that follows it; a move on the same drive copies the
// clusters that move up from the top down and then those that move down from the bottom
// up, and no cluster is overwritten before it has been read. In a plan of free places
// (a move off the source's cluster grid, where the engine asks for the layout exactly
// where the partition starts, or one whose window changes its numbers) the slots after
// the boot clusters take the destination's clusters that lie on no sector the old volume
// reads, in their order: nothing the old volume holds is written before the boot sector,
// so the copy's order is free.

class NTFSRelocation {
public:
    NTFSRelocation(NTFSProcessor& source, NTFSProcessor& destination);
    void Run();
    // Everything the run decides before its first write, refusals included; it only
    // reads. Planning asks it too, so that plan and commit cannot judge a layout apart.
    void Arrange();

private:
    // The destination's place and figures, as Prepare planned them or as a plan that
    // moves it onto the source's cluster grid has them.
    struct placement {
        uint32_t start, hidden, sectors, fs, total, clusters, free;
    };
    // Everything the relocation decides before its first write.
    struct plan {
        // The window: source clusters [windowStart, windowEnd) keep their sectors, at
        // destination clusters [destWindowStart, destWindowEnd). Empty when none does.
        uint32_t windowStart = 0, windowEnd = 0;
        uint32_t destWindowStart = 0, destWindowEnd = 0;
        uint32_t usedBeforeWindow = 0;
        // Slots placed below the destination's window, at the cluster of their number: as
        // many as the window leaves room for, or only the boot clusters when the moved ones
        // must go into the window's holes and behind it.
        uint32_t lowSlots = 0;
        // Slots that take the window's free clusters, before those after the window.
        uint32_t windowFill = 0;
        // The slots past the low ones take, in their order, the destination's clusters
        // that lie on no sector the old volume still reads (neither its used clusters nor
        // its backup boot sector), in place of the window's holes and what follows it.
        bool freePlaces = false;
        // The copies of the boot clusters, which the first ones in `from` are when they
        // move in a plan of free places: written just before the boot sector.
        size_t bootMoves = 0;
        // Slots of the moved clusters; the log's and then the bitmap's follow them.
        uint32_t movedSlots = 0;
        // The destination's cluster count and the clusters of its bitmap.
        uint32_t clusters = 0, bitmapClusters = 0;
        // The clusters to copy, source and destination; those before `down` move up. Held
        // as runs: a volume's clusters lie in long ones, and a word a cluster would be
        // fresh pages that a new process faults in one by one.
        RunList from, to;
        size_t down = 0;
        // The records to rewrite (in order), the records freed, and the MFT-bitmap
        // sectors that freeing them writes.
        std::vector<uint32_t> records, freed;
        uint32_t freedBits = 0;
    };

    // The cluster map. Destination cluster of slot `slot`, with `run` set to how many
    // slots from it, up to `limit`, map to consecutive destination clusters.
    uint32_t SlotCluster(uint32_t slot, uint32_t limit, uint32_t& run) const;
    // Destination cluster of used source cluster `cluster`: a cluster of the window
    // keeps its sector; the others are numbered in their order as slots, which fill the
    // destination below its window, then the window's free clusters up to the window
    // fill, then the clusters after the window. `run` as above, up to `end` (all used).
    uint32_t MapCluster(uint32_t cluster, uint32_t end, uint32_t& run) const;
    uint32_t RemapBlock(uint32_t cluster) const;
    // The destination runs of `count` slots from `first` on.
    std::vector<ClusterRun> SlotRuns(uint32_t first, uint32_t count) const;
    // Appends the destination runs of the used source clusters [lcn, lcn + length).
    void MapRuns(uint32_t lcn, uint32_t length, std::vector<ClusterRun>& runs) const;

    // Rewrites in memory the cluster numbers of a source record for the destination;
    // whether anything changed. FullCopyingRequired when a run list no longer fits.
    bool UpdateFileRecord(FileRecord& record);
    // The log's and the bitmap's unnamed $DATA and the bad clusters' "$Bad", which are
    // rebuilt rather than moved; false for any other attribute.
    bool RebuildStream(FileRecord& record, uint8_t* attribute, uint32_t owner);
    // Maps the runs of any other non-resident attribute; whether they moved.
    bool MoveRuns(FileRecord& record, uint8_t* attribute);
    // UpdateFileRecord, and the new label into the volume's record.
    void UpdateRecord(FileRecord& record);

    void Begin();
    void Place(const placement& p);
    void DropWindow();
    // Sets the window to source clusters [first, end); the used clusters inside it.
    uint32_t SetWindow(uint32_t first, uint32_t end);
    // How a window's moved clusters are placed: packed below it, in its holes and after
    // it; only the boot clusters below it; or in free places (see plan::freePlaces),
    // every MFT cluster left out of a window whose clusters change their numbers.
    enum class slots { packed, bootOnlyBelow, freePlaces };
    bool PlanWindow(slots mode);
    uint32_t WindowPastTheMFT(uint32_t c0, uint32_t c1, uint32_t before, uint32_t h, uint32_t bh) const;
    bool PlanFallback();
    void Plan();
    // One plan over the window chosen: FullCopyingRequired when it does not hold.
    void TryPlan();
    void PlanMFT();
    void PlanCopy();
    bool MovesDown(size_t i) const;
    // Whether destination clusters [first, first + count) lie on a sector of a used
    // source cluster.
    bool OnOldData(uint32_t first, uint32_t count) const;
    // For a plan of free places, the destination clusters that lie on a sector the old
    // volume still reads: its used clusters and its backup boot sector.
    void MarkTaken();
    // Makes the slots of source clusters [cluster, cluster + count), when they move, land
    // in one run of free places, the free places before it left unused.
    void KeepTogether(uint32_t cluster, uint32_t count);
    // Every write before the boot sector lands where the old volume reads nothing.
    void RequireOldVolumeKept() const;
    void PlanRecords();
    void ConsiderRecord(uint32_t n, bool& volumeChanges);
    // The records rewritten over the places the old volume reads them from, in the MFT
    // or in the mirror, must have an order of sector writes that loses nothing.
    void PlanRewritesInPlace();
    bool KeepsPlace(const std::vector<uint32_t>& from, const std::vector<uint32_t>& to) const;
    // The mirror's own record may change only with the MFT's first records moving.
    void RequireMirrorRecordMoves() const;

    void BuildBitmap();
    void CopyClusters();
    // Patches the records of the MFT clusters among the source clusters `from[0..n)`,
    // the i-th at i clusters into `data`.
    void PatchRecords(const uint32_t* from, size_t n, uint8_t* data);
    void PatchRecord(uint64_t n, uint8_t* image);
    void WriteLogAndBitmap();
    void RewriteRecords();
    void RewriteRecord(uint32_t n, SectorBuffer& before, SectorBuffer& after);
    // The record as it lies in the destination (`before`) and as it becomes (`after`).
    void UpdatedRecord(uint32_t n, SectorBuffer& before, SectorBuffer& after);
    void WriteBootSector();
    void Finish();

    NTFSProcessor& S;
    NTFSProcessor& D;
    // The used source clusters, counted for the cluster map.
    IndexedBitmap usedIndex;
    const uint32_t spc, rs;
    const uint64_t clusterBytes;
    const uint32_t recordBytes;
    // Source clusters the maps cover, and the used ones among them.
    uint32_t limit = 0, used = 0;
    // Source records the record map covers, and those it names for rewriting.
    uint32_t records = 0, recordsToRewrite = 0;
    bool sameDrive = false;
    // The base and extension records of the log, the bitmap and the bad clusters.
    std::vector<uint32_t> systemRecords;
    placement planned{};
    plan p;
    // Destination clusters on a sector of a used source cluster or of the old backup boot
    // sector, in a plan of free places only.
    Bitmap takenMap;
    IndexedBitmap taken;
    SectorBuffer bitmap;
    uint32_t batch = 0;
    SectorBuffer buffer;
    // The copies behind the run, to another disk whose drives copy inside the kernel.
    std::unique_ptr<KernelCopies> behind;
    // By record: rewritten yet, patched in passing or read back after the copy.
    std::vector<uint8_t> pending;
    // The source's MFT clusters, whose records the copy patches on the way.
    Bitmap mftClusters;
};

NTFSRelocation::NTFSRelocation(NTFSProcessor& source, NTFSProcessor& destination)
    : S(source), D(destination), spc(destination.sectorsPerBlock), rs(source.recordSectors),
      clusterBytes(static_cast<uint64_t>(spc) * 512), recordBytes(rs * 512)
{
}

void NTFSRelocation::Arrange()
{
    Begin();
    Plan();
}

void NTFSRelocation::Run()
{
    Arrange();
    BuildBitmap();
    D.StartProgress(static_cast<uint32_t>(p.from.Size()) * spc + static_cast<uint32_t>(p.records.size()) * rs +
                    D.mirrorRecords * rs + (D.logClusters + p.bitmapClusters) * spc + p.freedBits + 2);
    D.writtenSectors = 0;
    CopyClusters();
    WriteLogAndBitmap();
    if (behind)
        behind->Finish();
    RewriteRecords();
    D.ReportProgress();
    WriteBootSector();
    Finish();
}

void NTFSProcessor::Resize(FSProcessor& from)
{
    if (from.GetType() != FS_NTFS)
        throw Error(kNoResizePlan);
    NTFSRelocation(static_cast<NTFSProcessor&>(from), *this).Run();
}

// Whether a relocation on the same drive holds depends on where the used clusters lie and
// on the records it rewrites over themselves, which only the volume itself tells: a plan
// made from a fully checked source's record checks it again on its drive and asks the
// relocation's own decisions. That is sound only while the disk holds the volume the
// record was made from (a pending operation before this one leaves another boot sector
// or bitmap there, and then the commit alone judges, still before its first write).
void NTFSProcessor::RefuseWhatRelocationRefuses(const OperationParams& params, const NTFSProcessor& from,
                                                uint32_t asked)
{
    if (!from.stamp || !from.PlaceDrive())
        return;
    NTFSProcessor disk;
    disk.Init(from.PlaceDrive(), from.sectorSize, from.startSector, from.sectorCount, nullptr, nullptr, nullptr);
    if (disk.Recognise() != Recognised)
        return;
    PartitionInfo prior;
    from.GetInfo(prior);
    disk.Check(false, false, &prior);
    if (disk.stamp != from.stamp)
        return;
    LeaveRoomForTheMFT(params, disk, asked);
    // The plan again, bound to the drive as the commit's destination is; it writes nothing.
    NTFSProcessor planned;
    planned.Init(PlaceDrive(), sectorSize, startSector, sectorCount, nullptr, nullptr, nullptr);
    planned.Prepare(params, &disk);
    NTFSRelocation(disk, planned).Arrange();
}

// ---------------------------------------------------------------------------------------
// The cluster map

uint32_t NTFSRelocation::SlotCluster(uint32_t slot, uint32_t limit, uint32_t& run) const
{
    if (slot < p.lowSlots) {
        run = std::min(limit, p.lowSlots - slot);
        return slot;
    }
    const uint32_t k = slot - p.lowSlots;
    if (p.freePlaces) {
        const uint32_t x = static_cast<uint32_t>(taken.FindNthClear(p.lowSlots, k));
        const int64_t next = x < takenMap.Count() ? taken.FindNthSet(x, 0) : -1;
        run = next < 0 ? limit : std::min<uint32_t>(limit, static_cast<uint32_t>(next) - x);
        return x;
    }
    if (k < p.windowFill) {
        // The k-th free cluster of the window, and the free ones that follow it.
        const uint32_t x = static_cast<uint32_t>(usedIndex.FindNthClear(p.windowStart, k));
        const int64_t next = usedIndex.FindNthSet(x, 0);
        const uint64_t holes = next < 0 ? p.windowEnd - x : std::min<uint64_t>(p.windowEnd, next) - x;
        run = static_cast<uint32_t>(std::min<uint64_t>({limit, p.windowFill - k, holes}));
        return x - p.windowStart + p.destWindowStart;
    }
    run = limit;
    return k - p.windowFill + p.destWindowEnd;
}

uint32_t NTFSRelocation::MapCluster(uint32_t cluster, uint32_t end, uint32_t& run) const
{
    if (cluster >= S.blockCount || cluster >= S.usedClusters.Count())
        throw Error(kInvalidBlock);
    if (!S.usedClusters.Test(cluster))
        throw Error(kFreeBlock);
    end = std::max(end, cluster + 1);
    if (cluster >= p.windowStart && cluster < p.windowEnd) {
        run = std::min(end, p.windowEnd) - cluster;
        return cluster - p.windowStart + p.destWindowStart;
    }
    if (cluster < p.windowStart)
        return SlotCluster(usedIndex.CountSet(0, cluster), std::min(end, p.windowStart) - cluster, run);
    return SlotCluster(usedIndex.CountSet(p.windowEnd, cluster) + p.usedBeforeWindow, end - cluster, run);
}

uint32_t NTFSRelocation::RemapBlock(uint32_t cluster) const
{
    uint32_t run;
    return MapCluster(cluster, cluster + 1, run);
}

std::vector<ClusterRun> NTFSRelocation::SlotRuns(uint32_t first, uint32_t count) const
{
    std::vector<ClusterRun> runs;
    while (count) {
        uint32_t run;
        const uint32_t to = SlotCluster(first, count, run);
        if (!runs.empty() && runs.back().lcn + runs.back().length == to)
            runs.back().length += run;
        else
            runs.push_back({to, run});
        first += run;
        count -= run;
    }
    return runs;
}

void NTFSRelocation::MapRuns(uint32_t lcn, uint32_t length, std::vector<ClusterRun>& runs) const
{
    const uint32_t end = lcn + length;
    const size_t first = runs.size();
    while (lcn < end) {
        uint32_t run;
        const uint32_t to = MapCluster(lcn, end, run);
        if (runs.size() > first && runs.back().lcn + runs.back().length == to)
            runs.back().length += run;
        else
            runs.push_back({to, run});
        lcn += run;
    }
}

// ---------------------------------------------------------------------------------------
// The record rewrite, made in memory: once in planning, again to the copied record

bool NTFSRelocation::UpdateFileRecord(FileRecord& record)
{
    if (!record.InUse())
        throw Error(kUpdateUnusedRecord);
    const uint64_t base = record.BaseReference() & 0xFFFFFFFFFFFFull;
    const uint32_t owner = base ? static_cast<uint32_t>(base) : record.Number();
    // The rebuilt streams move into their base records first.
    bool changed = S.FoldSystemRecord(record);
    if (!record.InUse())
        return changed;
    for (uint8_t* a = record.Atributes(); AttrType(a) != AttrEnd; a += AttrLength(a)) {
        if (!AttrNonResident(a))
            continue;
        if (RebuildStream(record, a, owner)) {
            changed = true;
            continue;
        }
        if (MoveRuns(record, a))
            changed = true;
    }
    return changed;
}

bool NTFSRelocation::RebuildStream(FileRecord& record, uint8_t* a, uint32_t owner)
{
    const bool data = AttrType(a) == AttrData;
    if (data && AttrNameLength(a) == 0 && (owner == RecordLogFile || owner == RecordBitmap)) {
        // Rebuilt at the slots after the moved clusters: the log (emptied) first, then
        // the bitmap. Their other pieces are gone already.
        if (AttrLowestVcn(a) != 0)
            throw Error(ErrResizeImpossible);
        const bool log = owner == RecordLogFile;
        const uint32_t clusters = log ? D.logClusters : bitmap_clusters(D.blockCount, clusterBytes);
        const uint64_t bytes = log ? clusters * clusterBytes : NtfsBitmapBytes(D.blockCount);
        rewrite_runs(record, a, SlotRuns(p.movedSlots + (log ? 0 : D.logClusters), clusters), clusterBytes, bytes,
                     bytes);
        set_name_sizes(record, clusters * clusterBytes, bytes);
        return true;
    }
    if (data && owner == RecordBadClus && NameMatches(AttrName(a), AttrNameLength(a), "$Bad")) {
        // The new volume has no bad clusters.
        if (AttrLowestVcn(a) != 0)
            throw Error(ErrResizeImpossible);
        rewrite_runs(record, a, {{StoredRunlist::Sparse, D.blockCount}}, clusterBytes, D.blockCount * clusterBytes,
                     0);
        return true;
    }
    return false;
}

bool NTFSRelocation::MoveRuns(FileRecord& record, uint8_t* a)
{
    // A run holds used clusters only; it may split where the window begins or ends.
    std::vector<ClusterRun> runs;
    bool moves = false;
    RunlistReader reader(S, a);
    uint32_t lcn, length;
    while (reader.Next(lcn, length)) {
        if (lcn == StoredRunlist::Sparse) {
            runs.push_back({lcn, length});
            continue;
        }
        if (static_cast<uint64_t>(lcn) + length > S.blockCount || S.usedClusters.CountSet(lcn, lcn + length) != length)
            throw Error(kFreeBlock);
        const size_t first = runs.size();
        MapRuns(lcn, length, runs);
        moves |= runs.size() != first + 1 || runs[first].lcn != lcn;
    }
    if (moves)
        replace_pairs(record, a, runs);
    return moves;
}

void NTFSRelocation::UpdateRecord(FileRecord& record)
{
    UpdateFileRecord(record);
    if (record.Number() == RecordVolume && D.newLabel && !D.SetVolumeName(record, D.label))
        throw Error(ErrSetLabel);
}

// ---------------------------------------------------------------------------------------
// Planning: every refusal comes before the first write

void NTFSRelocation::Begin()
{
    if (S.backupInMiddle || S.sectorsPerBlock != spc)
        throw Error(ErrResizeImpossible);
    // The log, the bitmap and the bad clusters are rebuilt in their base records, and
    // their extension records lose their pieces: all of them are updated.
    systemRecords = S.MarkSystemRecords();
    limit = std::min(S.blockCount, S.usedClusters.Count());
    usedIndex.Build(S.usedClusters);
    used = S.usedClusters.CountSet(0, limit);
    const uint32_t bitmapClusters = bitmap_clusters(D.blockCount, clusterBytes);
    if (static_cast<uint64_t>(used) + D.logClusters + bitmapClusters > D.blockCount)
        throw Error(ErrResizeImpossible);
    D.recordSectors = rs;
    D.recordCount = S.recordCount;
    D.mirrorRecords = S.mirrorRecords;
    sameDrive = D.drive == S.drive;
    records = std::min(S.recordCount, S.recordMap.Count());
    recordsToRewrite = records ? S.recordMap.CountSet(0, records) : 0;
    // Its free count follows the used clusters as the map counts them.
    planned = {D.startSector, D.newHiddenSectors, D.sectorCount, D.fsSectors, D.totalSectors, D.blockCount,
               D.blockCount - used - D.logClusters - bitmapClusters};
}

void NTFSRelocation::Place(const placement& at)
{
    D.startSector = at.start;
    D.newHiddenSectors = at.hidden;
    D.sectorCount = at.sectors;
    D.fsSectors = at.fs;
    D.totalSectors = at.total;
    D.blockCount = at.clusters;
    D.freeBlocks = at.free;
}

void NTFSRelocation::DropWindow()
{
    p.windowStart = p.windowEnd = p.usedBeforeWindow = p.windowFill = p.lowSlots = 0;
    p.destWindowStart = p.destWindowEnd = 0;
    p.movedSlots = used;
    Place(planned);
}

uint32_t NTFSRelocation::SetWindow(uint32_t first, uint32_t end)
{
    const uint32_t inside = usedIndex.CountSet(first, end);
    p.windowStart = first;
    p.windowEnd = end;
    p.usedBeforeWindow = usedIndex.CountSet(0, first);
    p.movedSlots = used - inside;
    p.destWindowStart =
        static_cast<uint32_t>((S.startSector + static_cast<uint64_t>(first) * spc - D.startSector) / spc);
    p.destWindowEnd = p.destWindowStart + (end - first);
    p.lowSlots = p.destWindowStart;
    return inside;
}

// The window of clusters that keep their sectors: on the same drive, the used clusters
// that lie inside both volumes once the destination is on the source's cluster grid,
// when they are more than the records to rewrite (any number, for a plan of free
// places, whose window leaves every MFT cluster out when its clusters change their
// numbers). False when there is none.
bool NTFSRelocation::PlanWindow(slots mode)
{
    if (!sameDrive)
        return false;
    const uint32_t shift = (S.startSector % spc + spc - D.startSector % spc) % spc;
    if (shift && D.exactLayout)
        return false;
    if (D.fsSectors <= shift + 1)
        return false;
    const uint32_t h = (D.fsSectors - shift - 1) / spc;
    const uint32_t bh = bitmap_clusters(h, clusterBytes);
    if (static_cast<uint64_t>(bh) + D.logClusters + used > h)
        return false;
    const uint64_t a = std::max<uint64_t>(static_cast<uint64_t>(D.startSector) + shift, S.startSector) +
                       static_cast<uint64_t>(S.bootClusters) * spc;
    const uint64_t sourceEnd = S.startSector + static_cast<uint64_t>(spc) * S.blockCount;
    const uint64_t end = std::min<uint64_t>(sourceEnd, static_cast<uint64_t>(D.startSector) + shift +
                                                           static_cast<uint64_t>(spc) * h);
    if (end <= a)
        return false;
    uint32_t c0 = static_cast<uint32_t>((a - S.startSector) / spc);
    const uint32_t c1 = static_cast<uint32_t>(std::min<uint64_t>((end - S.startSector) / spc, limit));
    const bool renumbered = S.startSector != static_cast<uint64_t>(D.startSector) + shift;
    if (mode == slots::freePlaces && renumbered) {
        // Every record moves with its MFT cluster, rewritten on the way.
        for (uint32_t i = 0; i < S.mftRuns.Count(); ++i) {
            const uint32_t lcn = S.mftRuns.RunLcn(i), end = lcn + S.mftRuns.RunLength(i);
            if (lcn != StoredRunlist::Sparse && lcn < c1 && end > c0)
                c0 = std::min(end, c1);
        }
    } else if (mode == slots::freePlaces && (S.mirrorCluster < c0 || S.mirrorCluster >= c1)) {
        // The mirror moves, and its record with the MFT's first records: the window
        // begins past them (see RequireMirrorRecordMoves).
        const uint32_t head = S.mftCluster + record_clusters(S.firstRunRecords, rs, spc);
        if (S.mftCluster >= c0 && S.mftCluster < c1)
            c0 = std::min(head, c1);
    } else if (S.startSector > static_cast<uint64_t>(D.startSector) + shift)
        c0 = WindowPastTheMFT(c0, c1, static_cast<uint32_t>((S.startSector - D.startSector - shift) / spc), h, bh);
    const uint32_t u = c1 > c0 ? usedIndex.CountSet(c0, c1) : 0;
    // Kept for speed, a window must keep more than the records cost; kept for the old
    // volume's sake, any window will do.
    if (u == 0 ||
        (mode != slots::freePlaces && static_cast<uint64_t>(u) * spc <= static_cast<uint64_t>(recordsToRewrite) * rs))
        return false;
    const uint32_t first = static_cast<uint32_t>(usedIndex.FindNthSet(c0, 0));
    const uint32_t last = static_cast<uint32_t>(usedIndex.FindNthSet(first, u - 1));
    Place({D.startSector + shift, D.newHiddenSectors + shift, D.sectorCount - shift, D.fsSectors - shift,
           D.fsSectors - shift - 1, h, h - used - D.logClusters - bh});
    SetWindow(first, last + 1);
    if (mode == slots::freePlaces) {
        p.lowSlots = S.bootClusters;
        p.freePlaces = true;
        return true;
    }
    uint32_t holes = last + 1 - first - u, below = 0;
    if (mode == slots::bootOnlyBelow) {
        // The clusters that move go into the window's holes and behind it, never
        // below it: there they would land on clusters the old volume still uses
        // when it moves up over itself, and they would split the MFT's first run.
        if (p.destWindowStart <= S.bootClusters)
            return false;
        below = p.destWindowStart - S.bootClusters;
        p.lowSlots = S.bootClusters;
    }
    p.windowFill = holes + below > D.freeBlocks ? std::min(holes, holes + below - D.freeBlocks) : 0;
    return true;
}

// A volume that moves down by whole clusters keeps the window's sectors under cluster
// numbers `before` higher: a record inside it rewritten over itself would name the new
// numbers while the old volume still reads it there, and a stop would leave its files at
// clusters the old volume does not hold them in. The MFT's first run is then left out
// of the window (it moves, its records patched on the way, and the new boot sector names
// it), where every cluster that moves, with the log and the bitmap, fits in the
// clusters the new volume has before the old one begins.
uint32_t NTFSRelocation::WindowPastTheMFT(uint32_t c0, uint32_t c1, uint32_t before, uint32_t h, uint32_t bh) const
{
    for (uint32_t i = 0; i < S.mftRuns.Count(); ++i) {
        const uint32_t lcn = S.mftRuns.RunLcn(i), end = lcn + S.mftRuns.RunLength(i);
        if (S.mftRuns.RunVcn(i) != 0 || lcn == StoredRunlist::Sparse || lcn < c0 || lcn >= c1 || end >= c1)
            continue;
        const uint64_t moved = used - usedIndex.CountSet(end, c1);
        if (moved + D.logClusters + bh <= std::min(before, h))
            return end;
    }
    return c0;
}

// The window that keeps the start of a volume that keeps its start, when the first
// plan cannot hold: the used clusters up to the last one before the volume's free
// count of free clusters, with the rest packed behind them.
bool NTFSRelocation::PlanFallback()
{
    if (D.startSector != S.startSector || S.bootClusters == 0)
        return false;
    const int64_t d = usedIndex.FindNthClear(0, D.freeBlocks);
    if (d < 0 || d >= std::min(limit, D.blockCount) || d <= S.bootClusters)
        return false;
    const uint32_t inside = usedIndex.CountSet(S.bootClusters, static_cast<uint32_t>(d));
    if (inside == 0)
        return false;
    const uint32_t last = static_cast<uint32_t>(usedIndex.FindNthSet(S.bootClusters, inside - 1));
    SetWindow(S.bootClusters, last + 1);
    p.windowFill = 0;
    return true;
}

// The plans in their order; on the same drive, one whose writes would land on what the
// old volume still reads before the boot sector switches gives way too, and the last two
// put what moves in free places, with a window and without. Where none holds, the
// packed plan's reason is the refusal.
void NTFSRelocation::Plan()
{
    bool windowTried = false;
    ErrorRecord* packed = nullptr;
    for (int attempt = 0; attempt < 6; ++attempt) {
        DropWindow();
        if (attempt == 0 && !(windowTried = PlanWindow(slots::packed)))
            continue;
        if (attempt == 1 && !(windowTried && PlanWindow(slots::bootOnlyBelow)))
            continue;
        if (attempt == 2 && !(windowTried && PlanFallback()))
            continue;
        if (attempt == 4 && !(sameDrive && PlanWindow(slots::freePlaces)))
            continue;
        if (attempt == 5) {
            if (!sameDrive)
                continue;
            p.lowSlots = S.bootClusters;
            p.freePlaces = true;
        }
        try {
            TryPlan();

            return;
        } catch (const NTFSProcessor::FullCopyingRequired& e) {
            if (attempt == 3)
                packed = e.record;

        }
    }
    if (packed == kLosesFiles || (sameDrive && packed == kRemapOrder))
        throw Error(kLosesFiles);
    throw packed == kRemapOrder ? Error(kRemapOrder) : Error(ErrResizeImpossible);
}

void NTFSRelocation::TryPlan()
{
    p.clusters = D.blockCount;
    p.bitmapClusters = bitmap_clusters(p.clusters, clusterBytes);
    MarkTaken();
    const uint32_t count = p.movedSlots + D.logClusters + p.bitmapClusters;
    uint32_t run;
    if (SlotCluster(count - 1, 1, run) >= p.clusters)
        throw NTFSProcessor::FullCopyingRequired(kNoResizePlan);
    PlanMFT();
    RequireMirrorRecordMoves();
    PlanCopy();
    RequireOldVolumeKept();
    PlanRecords();
    PlanRewritesInPlace();
}

bool NTFSRelocation::OnOldData(uint32_t first, uint32_t count) const
{
    const uint64_t from = D.startSector + static_cast<uint64_t>(first) * spc;
    const uint64_t to = from + static_cast<uint64_t>(count) * spc;
    if (to <= S.startSector)
        return false;
    const uint64_t c0 = from > S.startSector ? (from - S.startSector) / spc : 0;
    const uint64_t c1 = std::min<uint64_t>((to - S.startSector + spc - 1) / spc, limit);
    return c0 < c1 && usedIndex.CountSet(static_cast<uint32_t>(c0), static_cast<uint32_t>(c1)) != 0;
}

void NTFSRelocation::MarkTaken()
{
    takenMap = Bitmap();
    if (p.freePlaces) {
        takenMap.Resize(p.clusters);
        // Source sectors [from, to) as destination clusters, those it touches at all.
        const auto mark = [&](uint64_t from, uint64_t to) {
            const uint64_t d = D.startSector;
            if (to <= d)
                return;
            const uint64_t first = from > d ? (from - d) / spc : 0, end = (to - d + spc - 1) / spc;
            if (first < p.clusters)
                takenMap.SetRange(static_cast<uint32_t>(first),
                                  static_cast<uint32_t>(std::min<uint64_t>(end, p.clusters)), true);
        };
        const uint64_t s = S.startSector;
        for (int64_t x = limit ? usedIndex.FindNthSet(0, 0) : -1; x >= 0 && x < limit;) {
            const uint32_t at = static_cast<uint32_t>(x);
            const uint32_t end = static_cast<uint32_t>(std::min<int64_t>(usedIndex.FindNthClear(at, 0), limit));
            mark(s + static_cast<uint64_t>(x) * spc, s + static_cast<uint64_t>(end) * spc);
            x = end < limit ? usedIndex.FindNthSet(end, 0) : -1;
        }
        mark(s + S.totalSectors, s + S.totalSectors + 1);
        taken.Build(takenMap);
        // The boot sector names only the first clusters of the MFT and of the mirror.
        KeepTogether(S.mftCluster, record_clusters(S.firstRunRecords, rs, spc));
        KeepTogether(S.mirrorCluster, record_clusters(D.mirrorRecords, rs, spc));
    }
}

void NTFSRelocation::KeepTogether(uint32_t cluster, uint32_t count)
{
    if (cluster >= p.windowStart && cluster < p.windowEnd)
        return;
    const uint32_t slot = cluster < p.windowStart ? usedIndex.CountSet(0, cluster)
                                                  : usedIndex.CountSet(p.windowEnd, cluster) + p.usedBeforeWindow;
    if (slot < p.lowSlots)
        return;
    const uint32_t at = static_cast<uint32_t>(taken.FindNthClear(p.lowSlots, slot - p.lowSlots));
    uint32_t from = at;
    for (;;) {
        const int64_t next = from < takenMap.Count() ? taken.FindNthSet(from, 0) : -1;
        if (next < 0 || static_cast<uint64_t>(next) - from >= count)
            break;
        from = static_cast<uint32_t>(taken.FindNthClear(static_cast<uint32_t>(next), 0));
    }
    if (from == at)
        return;
    takenMap.SetRange(at, std::min(from, takenMap.Count()), true);
    taken.Build(takenMap);
}

// Until the new boot sector stands, the old volume must read every file: on its drive no
// copy, and none of the new log and bitmap, may land on a sector of a used old cluster
// (the boot clusters of a plan of free places go last, see WriteBootSector).
void NTFSRelocation::RequireOldVolumeKept() const
{
    if (!sameDrive)
        return;
    for (uint64_t i = p.bootMoves; i < p.to.Size();) {
        uint64_t k = i + 1;
        while (k < p.to.Size() && p.to.At(k) == p.to.At(k - 1) + 1)
            ++k;
        if (OnOldData(static_cast<uint32_t>(p.to.At(i)), static_cast<uint32_t>(k - i)))
            throw NTFSProcessor::FullCopyingRequired(kLosesFiles);
        i = k;
    }
    for (const ClusterRun& r : SlotRuns(p.movedSlots, D.logClusters + p.bitmapClusters))
        if (OnOldData(r.lcn, r.length))
            throw NTFSProcessor::FullCopyingRequired(kLosesFiles);
}

// The MFT's first records and the mirror must stay consecutive: the boot sector names
// only their first clusters.
void NTFSRelocation::PlanMFT()
{
    D.mftRuns.Clear();
    std::vector<ClusterRun> mapped;
    for (uint32_t i = 0; i < S.mftRuns.Count(); ++i) {
        const uint32_t lcn = S.mftRuns.RunLcn(i), length = S.mftRuns.RunLength(i);
        if (lcn == StoredRunlist::Sparse || static_cast<uint64_t>(lcn) + length > limit ||
            S.usedClusters.CountSet(lcn, lcn + length) != length)
            throw Error(ErrFileRecordCorrupted);
        uint32_t vcn = S.mftRuns.RunVcn(i);
        const size_t first = mapped.size();
        MapRuns(lcn, length, mapped);
        for (size_t k = first; k < mapped.size(); ++k) {
            D.mftRuns.Add(vcn, mapped[k].lcn, mapped[k].length);
            vcn += mapped[k].length;
        }
    }
    const uint32_t firstClusters = record_clusters(S.firstRunRecords, rs, spc);
    const uint32_t mirrorClusters = record_clusters(D.mirrorRecords, rs, spc);
    uint32_t run;
    D.mftCluster = MapCluster(S.mftCluster, S.mftCluster + firstClusters, run);
    if (run < firstClusters)
        throw NTFSProcessor::FullCopyingRequired(kNoResizePlan);
    D.mirrorCluster = MapCluster(S.mirrorCluster, S.mirrorCluster + mirrorClusters, run);
    if (run < mirrorClusters)
        throw NTFSProcessor::FullCopyingRequired(kNoResizePlan);
}

// The clusters to copy: on the same drive those that change their place only, first
// those that move up, then those that move down; to another drive all of them, in their
// order, as the source reads ahead best.
void NTFSRelocation::PlanCopy()
{
    p.from.Reset(0);
    p.to.Reset(0);
    for (int64_t x = limit ? usedIndex.FindNthSet(0, 0) : -1; x >= 0 && x < limit;) {
        const uint32_t at = static_cast<uint32_t>(x);
        const int64_t stop = usedIndex.FindNthClear(at, 0);
        const uint32_t end = static_cast<uint32_t>(std::min<int64_t>(stop, limit));
        for (uint32_t c = at; c < end;) {
            uint32_t run;
            const uint32_t d = MapCluster(c, end, run);
            const bool stays = sameDrive && S.startSector + static_cast<uint64_t>(c) * spc ==
                                                D.startSector + static_cast<uint64_t>(d) * spc;
            if (!stays)
                for (uint32_t k = 0; k < run; ++k) {
                    p.from.PushBack(c + k);
                    p.to.PushBack(d + k);
                }
            c += run;
        }
        x = end < limit ? usedIndex.FindNthSet(end, 0) : -1;
    }
    p.down = 0;
    p.bootMoves = 0;
    if (!sameDrive)
        return;
    if (p.freePlaces) {
        // Nothing lands on a used source cluster: the order is free, and the boot
        // clusters (the first ones) wait for the boot sector.
        while (p.bootMoves < p.from.Size() && p.from.At(p.bootMoves) < S.bootClusters)
            ++p.bootMoves;
        return;
    }
    while (p.down < p.from.Size() && !MovesDown(p.down))
        ++p.down;
    for (size_t i = p.down; i < p.from.Size(); ++i)
        if (!MovesDown(i))
            throw NTFSProcessor::FullCopyingRequired(kRemapOrder);
}

bool NTFSRelocation::MovesDown(size_t i) const
{
    return D.startSector + p.to.At(i) * spc < S.startSector + p.from.At(i) * spc;
}

// The records whose clusters move, and the label: each is updated in memory here, so
// that a run list or a label that does not fit refuses now; after the copy the same
// update is made again to the copied record. Only the numbers are kept, however many.
// When nothing moves but the log and the bitmap, only their records and that of the bad
// clusters can change.
void NTFSRelocation::PlanRecords()
{
    p.records.clear();
    p.freed.clear();
    const bool keepsAll = D.startSector == S.startSector && p.windowEnd > p.windowStart &&
                          usedIndex.CountSet(p.windowEnd, limit) == 0;
    bool volumeChanges = false;
    if (keepsAll) {
        for (uint32_t r : systemRecords)
            ConsiderRecord(r, volumeChanges);
    } else {
        for (int64_t r = records ? S.recordMap.FindNthSet(0, 0, records) : -1; r >= 0;
             r = r + 1 < records ? S.recordMap.FindNthSet(static_cast<uint32_t>(r) + 1, 0, records) : -1)
            ConsiderRecord(static_cast<uint32_t>(r), volumeChanges);
    }
    if (D.newLabel) {
        FileRecord record(S);
        record.Read(RecordVolume);
        if (volumeChanges)
            UpdateFileRecord(record);
        if (!D.SetVolumeName(record, D.label))
            throw Error(ErrSetLabel);
        if (!volumeChanges)
            p.records.push_back(RecordVolume);
    }
    std::sort(p.records.begin(), p.records.end());
    p.freedBits = S.ClearRecordBits(p.freed, false);
}

// The old boot sector names the old mirror until the new boot sector replaces it, and the
// old volume reads the mirror's record through the MFT's first cluster that the old boot
// sector names: where that cluster keeps its sectors, the record would be rewritten in
// place, and between that write and the boot sector's one neither boot sector would
// match it. Such a plan gives way to one that moves the MFT's first records.
void NTFSRelocation::RequireMirrorRecordMoves() const
{
    if (!sameDrive || D.mirrorCluster == S.mirrorCluster)
        return;
    if (S.startSector + static_cast<uint64_t>(S.mftCluster) * spc ==
        D.startSector + static_cast<uint64_t>(D.mftCluster) * spc)
        throw NTFSProcessor::FullCopyingRequired(kLosesFiles);
}

bool NTFSRelocation::KeepsPlace(const std::vector<uint32_t>& from, const std::vector<uint32_t>& to) const
{
    for (size_t k = 0; k < from.size() && k < to.size(); ++k)
        if (S.startSector + static_cast<uint64_t>(from[k]) == D.startSector + static_cast<uint64_t>(to[k]))
            return true;
    return false;
}

// A record whose clusters move is written whole at its new place, which the old volume
// does not read; one that stays is rewritten over itself sector by sector, and so is
// the mirror's copy of one of the first records where the mirror stays. Where that
// rewrite has no order that keeps every cluster at its old or its new place (a run list
// too long for the record to hold twice), the relocation is refused: the plans that
// follow keep the MFT in place too, or put what moves where room free in both places
// may be too short. In a window whose clusters change their numbers no record may be
// rewritten where it lies at all: that plan gives way.
void NTFSRelocation::PlanRewritesInPlace()
{
    if (!sameDrive)
        return;
    // A window whose clusters change their numbers: a record rewritten where it lies
    // would name clusters the old volume reads elsewhere.
    const bool renumbered = p.windowEnd > p.windowStart && p.windowStart != p.destWindowStart;
    SectorBuffer before(rs, 512), after(rs, 512);
    for (uint32_t n : p.records) {
        const bool inMft = KeepsPlace(S.RecordPlaces(n), D.RecordPlaces(n));
        const bool inMirror = n < D.mirrorRecords && KeepsPlace(S.MirrorPlaces(n), D.MirrorPlaces(n));
        if (inMft && renumbered)
            throw NTFSProcessor::FullCopyingRequired(kLosesFiles);
        if (!inMft && !inMirror)
            continue;
        S.TransferRecord(false, before.data(), n);
        FileRecord record(S);
        record.Read(n, before.data());
        UpdateRecord(record);
        record.Save(after.data(), FileRecord::Stamp::Kept);
        if (inMft)
            D.RequireSoundRewrite(before.data(), after.data());
        if (inMirror) {
            const std::vector<uint32_t> places = S.MirrorPlaces(n);
            for (uint32_t k = 0; k < rs; ++k)
                S.ReadSectors(places[k], 1, before.data() + static_cast<size_t>(k) * 512);
            D.RequireSoundRewrite(before.data(), after.data());
        }
    }
}

void NTFSRelocation::ConsiderRecord(uint32_t n, bool& volumeChanges)
{
    FileRecord candidate(S);
    candidate.Read(n);
    if (!UpdateFileRecord(candidate))
        return;
    if (!candidate.InUse())
        p.freed.push_back(n);
    p.records.push_back(n);
    volumeChanges |= n == RecordVolume;
}

// ---------------------------------------------------------------------------------------
// The commit

// The new bitmap: the slots (the moved clusters, the log and the bitmap itself) and the
// window's kept clusters in use, the rest of the volume free, the bits past its end set.
// Its free count is the plan's, or the plan is wrong.
void NTFSRelocation::BuildBitmap()
{
    const uint32_t N = p.clusters;
    // Allocated zeroed: the free stretches are never written, nor brought into memory.
    bitmap.Allocate(p.bitmapClusters * spc, 512);
    uint8_t* map = bitmap.data();
    for (const ClusterRun& r : SlotRuns(0, p.movedSlots + D.logClusters + p.bitmapClusters))
        set_bits(map, r.lcn, static_cast<uint64_t>(r.lcn) + r.length, true);
    for (int64_t x = p.windowEnd > p.windowStart ? usedIndex.FindNthSet(p.windowStart, 0) : -1;
         x >= 0 && x < p.windowEnd;) {
        const uint32_t at = static_cast<uint32_t>(x);
        const uint32_t end = static_cast<uint32_t>(std::min<int64_t>(usedIndex.FindNthClear(at, 0), p.windowEnd));
        set_bits(map, at - p.windowStart + p.destWindowStart, end - p.windowStart + p.destWindowStart, true);
        x = end < p.windowEnd ? usedIndex.FindNthSet(end, 0) : -1;
    }
    if (N - CountSetBits(map, 0, N) != D.freeBlocks)
        throw Error(kResizeCount);
    set_bits(map, N, static_cast<uint64_t>(p.bitmapClusters) * clusterBytes * 8, true);
}

// The records to rewrite are patched where their MFT clusters pass through the copy
// buffer (a record larger than a cluster only when the batch holds all of it); the
// others are read back from the destination after the copy.
void NTFSRelocation::CopyClusters()
{
    batch = std::max<uint32_t>(64, static_cast<uint32_t>(4194304u / (clusterBytes + 4)));
    pending.assign(D.recordCount, 0);
    for (uint32_t n : p.records)
        pending[n] = 1;
    S.mftRuns.Sort();
    mftClusters = Bitmap(limit);
    S.mftRuns.MarkClusters(mftClusters, 1);
    // The batches in their order, each read while the one before it is patched and written.
    std::vector<std::pair<size_t, size_t>> batches;
    for (size_t end = p.down; end > 0;) {
        const size_t n = std::min<size_t>(batch, end);
        end -= n;
        batches.emplace_back(end, n);
    }
    for (size_t first = std::max(p.down, p.bootMoves); first < p.from.Size(); first += batch)
        batches.emplace_back(first, std::min<size_t>(batch, p.from.Size() - first));
    // To another disk, the clusters that are written as read (all but the MFT's, whose
    // records are patched on the way) are copied inside the kernel behind the rest of the
    // run: that disk takes its writes in any order until its boot sector lands, and the
    // source is never written. The run waits for them before it reads the destination.
    if (!sameDrive && D.CopiesFrom(S))
        behind = std::make_unique<KernelCopies>(S, D);
    CopyReadAhead reader(S, static_cast<size_t>(batch) * clusterBytes, &D, behind.get());
    // The source clusters of the batch asked and of the one written, and the latter's
    // places.
    std::vector<uint64_t> values(batch);
    std::vector<uint32_t> asked(batch), from(batch), to(batch);
    std::vector<uint8_t> unchanged(batch);
    const auto clusters = [&](const RunList& list, size_t first, size_t n, std::vector<uint32_t>& out) {
        list.Copy(first, n, values.data());
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<uint32_t>(values[i]);
    };
    const auto ask = [&](size_t k) {
        const auto [first, n] = batches[k];
        clusters(p.from, first, n, asked);
        if (behind)
            for (size_t i = 0; i < n; ++i)
                unchanged[i] = !mftClusters.Test(asked[i]);
        reader.AskBlocks(asked.data(), static_cast<uint32_t>(n), behind ? unchanged.data() : nullptr);
    };
    if (!batches.empty())
        ask(0);
    for (size_t k = 0; k < batches.size(); ++k) {
        uint8_t* data = reader.Take();
        from.swap(asked);
        if (k + 1 < batches.size())
            ask(k + 1);
        const auto [first, n] = batches[k];
        clusters(p.to, first, n, to);
        PatchRecords(from.data(), n, data);
        reader.WriteBlocks(to.data(), static_cast<uint32_t>(n));
        D.ReportProgress();
    }
}

void NTFSRelocation::PatchRecords(const uint32_t* from, size_t n, uint8_t* data)
{
    const uint32_t perCluster = rs <= spc ? spc / rs : 0, perRecord = rs > spc ? rs / spc : 1;
    for (size_t i = 0; i < n; ++i) {
        if (!mftClusters.Test(from[i]))
            continue;
        const uint32_t vcn = S.mftRuns.ReverseLookup(from[i]);
        if (vcn == StoredRunlist::Sparse)
            continue;
        uint8_t* at = data + i * clusterBytes;
        if (perCluster) {
            for (uint32_t k = 0; k < perCluster; ++k)
                PatchRecord(static_cast<uint64_t>(vcn) * perCluster + k, at + static_cast<size_t>(k) * recordBytes);
            continue;
        }
        if (vcn % perRecord || i + perRecord > n)
            continue;
        bool whole = true;
        for (uint32_t k = 1; k < perRecord && whole; ++k)
            whole = S.mftRuns.ReverseLookup(from[i + k]) == vcn + k;
        if (whole)
            PatchRecord(vcn / perRecord, at);
    }
}

void NTFSRelocation::PatchRecord(uint64_t n, uint8_t* image)
{
    if (n >= D.recordCount || !pending[n])
        return;
    FileRecord record(S);
    record.Read(static_cast<uint32_t>(n), image);
    UpdateRecord(record);
    // Its sequence number kept, as the records rewritten in place keep theirs: the
    // mirror then changes only in the sectors whose bytes change.
    record.Save(image, FileRecord::Stamp::Kept);
    pending[n] = 0;
    D.writtenSectors += rs;
}

// An empty log, then the bitmap, in their new places before any record names them:
// those places are free in the old volume (or were its own log and bitmap).
void NTFSRelocation::WriteLogAndBitmap()
{
    const std::vector<ClusterRun> logRuns = SlotRuns(p.movedSlots, D.logClusters);
    const std::vector<ClusterRun> bitmapRuns = SlotRuns(p.movedSlots + D.logClusters, p.bitmapClusters);
    // The log goes out a few hundred KiB at a time from one small buffer: a buffer of a
    // whole batch would be fresh pages to fault in, each dearer than a write more.
    const uint32_t piece = static_cast<uint32_t>(std::max<uint64_t>(1, (256u << 10) / clusterBytes));
    buffer.Allocate(piece * spc, 512);
    std::memset(buffer.data(), 0xFF, buffer.size());
    for (const ClusterRun& r : logRuns)
        for (uint32_t done = 0; done < r.length;) {
            const uint32_t k = std::min(piece, r.length - done);
            D.WriteSectors((r.lcn + done) * spc, k * spc, buffer.data());
            done += k;
            D.ReportProgress();
        }
    const uint8_t* at = bitmap.data();
    for (const ClusterRun& r : bitmapRuns) {
        D.WriteSectors(r.lcn * spc, r.length * spc, at);
        at += static_cast<size_t>(r.length) * clusterBytes;
    }
}

// The copied records with their new run lists (and the label), then the mirror of the
// first ones as they now are. The bitmap's record, sized for the new cluster count,
// waits for the boot sector that gives that count, unless the mirror holds it too: the
// old volume reads with its old bitmap until then. Each record is rewritten where it
// lies sector by sector, its sequence number kept, so that no stop leaves one torn
// between its old and its new sectors, in the MFT or in the mirror.
void NTFSRelocation::RewriteRecords()
{
    SectorBuffer before(rs, 512), after(rs, 512);
    const bool bitmapLast = RecordBitmap >= D.mirrorRecords;
    for (uint32_t n : p.records)
        if (n != RecordBitmap || !bitmapLast)
            RewriteRecord(n, before, after);
    D.ClearRecordBits(p.freed, true);
    SectorBuffer mirror(D.mirrorRecords * rs, 512);
    D.ReadSectors(D.mirrorCluster * spc, D.mirrorRecords * rs, mirror.data());
    for (uint32_t n = 0; n < D.mirrorRecords; ++n) {
        D.TransferRecord(false, after.data(), n);
        D.WriteRecordChanges(D.MirrorPlaces(n), mirror.data() + static_cast<size_t>(n) * recordBytes, after.data());
    }
    if (bitmapLast && std::find(p.records.begin(), p.records.end(), RecordBitmap) != p.records.end())
        RewriteRecord(RecordBitmap, before, after);
}

void NTFSRelocation::RewriteRecord(uint32_t n, SectorBuffer& before, SectorBuffer& after)
{
    if (!pending[n])
        return;
    UpdatedRecord(n, before, after);
    D.WriteRecordChanges(D.RecordPlaces(n), before.data(), after.data());
}

void NTFSRelocation::UpdatedRecord(uint32_t n, SectorBuffer& before, SectorBuffer& after)
{
    FileRecord record(S);
    D.TransferRecord(false, before.data(), n);
    record.Read(n, before.data());
    UpdateRecord(record);
    record.Save(after.data(), FileRecord::Stamp::Kept);
}

// The boot sector last, copied with cluster 0: until it names the new size and places,
// the destination is no volume. Its backup goes first, unless it lands on a cluster the
// old volume still holds data in (a volume moved down ends inside the old one): until
// the boot sector stands, the old volume must read every file, and a new volume without
// its backup still reads. The boot clusters of a plan of free places, which may lie over the old boot sector, come
// just before the boot sector: a stop there leaves the old volume its backup boot
// sector, and the new one its own once that went first.
void NTFSRelocation::WriteBootSector()
{
    SectorBuffer boot(1, 512), area;
    if (p.bootMoves) {
        area.Allocate(static_cast<uint32_t>(p.bootMoves) * spc, 512);
        S.ReadSectors(0, static_cast<uint32_t>(p.bootMoves) * spc, area.data());
        std::memcpy(boot.data(), area.data(), 512);
    } else {
        D.ReadSectors(0, 1, boot.data());
    }
    uint8_t* b = boot.data();
    uint16_t heads = 0, perTrack = 0;
    D.GetDriveGeometry(heads, perTrack);
    Put16(b + 0x18, perTrack);
    Put16(b + 0x1A, heads);
    Put32(b + 0x1C, D.newHiddenSectors);
    Put64(b + 0x28, D.totalSectors);
    Put64(b + 0x30, D.mftCluster);
    Put64(b + 0x38, D.mirrorCluster);
    std::memcpy(b + 0x48, D.volumeId, 8);
    const uint64_t backup = D.startSector + static_cast<uint64_t>(D.totalSectors);
    const bool onOldData = sameDrive && backup >= S.startSector && (backup - S.startSector) / spc < limit &&
                           S.usedClusters.Test(static_cast<uint32_t>((backup - S.startSector) / spc));
    const bool backupFirst = !onOldData;
    if (backupFirst)
        D.WriteSectors(D.totalSectors, 1, b);
    if (p.bootMoves) {
        // Its first sector is the boot sector's own write.
        D.WriteSectors(1, static_cast<uint32_t>(p.bootMoves) * spc - 1, area.data() + 512);
        ++D.writtenSectors;
    }
    D.WriteSectors(0, 1, b);
    if (!backupFirst)
        D.WriteSectors(D.totalSectors, 1, b);
    D.ReportProgress();
}

void NTFSRelocation::Finish()
{
    // Sector numbers kept in the record (a boot loader's) follow their clusters.
    for (int w = 1; w < 4; ++w) {
        if (S.id[w] < S.startSector)
            continue;
        const uint32_t at = S.id[w] - S.startSector;
        if (at % spc == 0 && at / spc < limit && S.usedClusters.Test(at / spc))
            D.id[w] = D.startSector + RemapBlock(at / spc) * spc;
    }
    D.usedClusterCount = used;
    D.freeRecords += static_cast<uint32_t>(p.freed.size());
    D.ReportCountDefect(kResizeCount);
}

} // namespace resizer
