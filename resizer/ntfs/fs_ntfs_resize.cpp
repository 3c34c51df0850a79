// The NTFS resize that keeps the volume's start and every used cluster where it is: a
// grow, or a shrink whose cut-off clusters are all free. Only the volume bitmap (grown by
// clusters taken from the new space when it needs more), the $Bad stream of $BadClus
// (one sparse run over the new size), the label when asked for, and the boot sector with
// its backup at the new end are written. Moving clusters (a copy, a move, a shrink past
// a used cluster) is not offered yet and is refused before anything is written.
#include "resizer/ntfs/fs_ntfs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace resizer {

using namespace ntfs;

RESIZER_ERROR_RECORD(kNoResizePlan, "\x01", "Internal error: no planned layout in ntfs/fs_ntfs");
RESIZER_ERROR_RECORD(kResizeCount, "\x01", "Internal error: number of copied sectors differs from counted in ntfs/fs_ntfs");

namespace {

struct cluster_run {
    uint32_t lcn, length;
};

std::vector<cluster_run> runs_of(NTFSProcessor& processor, const uint8_t* attribute, uint64_t& clusters)
{
    std::vector<cluster_run> runs;
    RunlistReader reader(processor, attribute);
    uint32_t lcn, length;
    clusters = 0;
    while (reader.Next(lcn, length)) {
        runs.push_back({lcn, length});
        clusters += length;
    }
    return runs;
}

// The bytes of a volume bitmap for `clusters`, as Windows and mkntfs size it.
uint64_t bitmap_bytes(uint32_t clusters) { return (static_cast<uint64_t>(clusters) + 63) / 64 * 8; }

// Replaces the runs of a non-resident attribute (its only piece) and sets its sizes.
void rewrite_runs(FileRecord& record, uint8_t* a, const std::vector<cluster_run>& runs, uint64_t clusterBytes,
                  uint64_t dataSize, uint64_t initializedSize)
{
    RunlistWriter writer(record.Size());
    uint64_t clusters = 0;
    for (const cluster_run& r : runs) {
        writer.AddRun(r.lcn, r.length);
        clusters += r.length;
    }
    writer.Close();
    const uint32_t pairsAt = Get16(a + AttMappingPairs);
    record.ResizeAttr(a, pairsAt + writer.Written());
    std::memcpy(a + pairsAt, writer.Bytes(), writer.Written());
    Put64(a + AttHighestVcn, clusters - 1);
    Put64(a + AttAllocatedSize, clusters * clusterBytes);
    Put64(a + AttDataSize, dataSize);
    Put64(a + AttInitializedSize, initializedSize);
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

// The single unnamed (or named) piece of a system file's $DATA, refused when the file has
// an attribute list: its pieces would live in extension records.
uint8_t* only_data_piece(FileRecord& record, const char* name)
{
    if (record.FindAttr(AttrAttributeList, 0, nullptr))
        throw Error(ErrResizeImpossible);
    uint8_t* a = record.FindAttr(AttrData, 0, name);
    if (!a || !AttrNonResident(a))
        throw Error(ErrFileRecordCorrupted);
    return a;
}

} // namespace

void NTFSProcessor::Prepare(const OperationParams& params, FSProcessor* from)
{
    inPlace = 0;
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
    if (!sameDrive || startSector != source.startSector)
        throw Error(ErrUnsupportedFilesystem);
    if (source.badBlocks)
        throw Error(ErrBadBlocks);
    if ((params.blockSize && params.blockSize != source.sectorsPerBlock) || params.minimumSize ||
        source.backupInMiddle)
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
    logClusters = source.logClusters;
    bootClusters = source.bootClusters;
    mftCluster = source.mftCluster;
    mirrorCluster = source.mirrorCluster;
    exactLayout = params.exactLayout;
    std::copy(std::begin(source.id), std::end(source.id), id);
    std::memcpy(label, source.label, sizeof label);
    if (!params.newVolumeId)
        std::memcpy(volumeId, source.volumeId, 8);
    newLabel = params.setLabel;
    if (newLabel)
        std::memcpy(label, params.label, sizeof label);

    // The last sector is kept for the backup boot sector.
    if (fsSectors <= spc)
        throw Error(ErrResizeImpossible);
    const uint32_t N = (fsSectors - 1) / spc;
    const uint64_t clusterBytes = static_cast<uint64_t>(spc) * 512;
    // The bitmap keeps the clusters it has; a grow may need more.
    const uint32_t bitmapClusters = static_cast<uint32_t>(std::max(
        (bitmap_bytes(N) + clusterBytes - 1) / clusterBytes, (bitmap_bytes(source.blockCount) + clusterBytes - 1) / clusterBytes));
    if (static_cast<uint64_t>(usedClusterCount) + logClusters + bitmapClusters > N)
        throw Error(ErrResizeImpossible);
    blockCount = N;
    freeBlocks = N - usedClusterCount - logClusters - bitmapClusters;
    totalSectors = N * spc;
    fsSectors = N * spc + 1;
    backupInMiddle = 0;
    inPlace = 1;
}

void NTFSProcessor::Resize(FSProcessor& from)
{
    if (from.GetType() != FS_NTFS || !inPlace)
        throw Error(kNoResizePlan);
    auto& source = static_cast<NTFSProcessor&>(from);
    const uint32_t spc = sectorsPerBlock, N = blockCount, oldN = source.blockCount;
    const uint64_t clusterBytes = static_cast<uint64_t>(spc) * 512;

    // Everything that can refuse is done in memory before the first write.
    FileRecord bitmapRecord(source), badRecord(source), logRecord(source), volume(source);
    bitmapRecord.Read(RecordBitmap);
    uint8_t* bitmapData = only_data_piece(bitmapRecord, nullptr);
    uint64_t bitmapHas;
    std::vector<cluster_run> bitmapRuns = runs_of(source, bitmapData, bitmapHas);
    badRecord.Read(RecordBadClus);
    uint8_t* bad = only_data_piece(badRecord, "$Bad");
    uint64_t badClusters;
    for (const cluster_run& r : runs_of(source, bad, badClusters))
        if (r.lcn != StoredRunlist::Sparse)
            throw Error(ErrBadBlocks);
    logRecord.Read(RecordLogFile);
    uint64_t logHas;
    std::vector<cluster_run> logRuns = runs_of(source, only_data_piece(logRecord, nullptr), logHas);
    for (const cluster_run& r : bitmapRuns)
        if (r.lcn == StoredRunlist::Sparse)
            throw Error(ErrFileRecordCorrupted);

    if (N < oldN) {
        // A shrink keeps every cluster in use where it is: none may lie past the new end.
        const int64_t past = source.usedClusters.FindNthSet(N, 0);
        if (past >= 0 && past < oldN)
            throw Error(ErrResizeImpossible);
        for (const auto* runs : {&bitmapRuns, &logRuns})
            for (const cluster_run& r : *runs)
                if (r.lcn != StoredRunlist::Sparse && static_cast<uint64_t>(r.lcn) + r.length > N)
                    throw Error(ErrResizeImpossible);
        if (mftCluster >= N || mirrorCluster >= N)
            throw Error(ErrResizeImpossible);
    }

    // The bitmap grows into the new space, which is free.
    const uint64_t bytes = bitmap_bytes(N);
    const uint32_t needed = static_cast<uint32_t>((bytes + clusterBytes - 1) / clusterBytes);
    uint32_t added = 0;
    if (needed > bitmapHas) {
        added = needed - static_cast<uint32_t>(bitmapHas);
        if (static_cast<uint64_t>(oldN) + added > N)
            throw Error(ErrResizeImpossible);
        bitmapRuns.push_back({oldN, added});
    }
    const uint32_t bitmapClusters = static_cast<uint32_t>(bitmapHas) + added;
    try {
        rewrite_runs(bitmapRecord, bitmapData, bitmapRuns, clusterBytes, bytes, bytes);
        // The file's own name carries its sizes too.
        if (uint8_t* name = bitmapRecord.FindAttr(AttrFileName, 0, nullptr)) {
            if (AttrNonResident(name) || AttrValueLength(name) < NameText)
                throw Error(ErrFileRecordCorrupted);
            uint8_t* value = name + Get16(name + AttValueOffset);
            Put64(value + NameAllocatedSize, static_cast<uint64_t>(bitmapClusters) * clusterBytes);
            Put64(value + NameDataSize, bytes);
        }
        rewrite_runs(badRecord, bad, {{StoredRunlist::Sparse, N}}, clusterBytes, N * clusterBytes, 0);
    } catch (const FullCopyingRequired&) {
        throw Error(ErrResizeImpossible);
    }
    if (newLabel) {
        volume.Read(RecordVolume);
        if (!SetVolumeName(volume, label))
            throw Error(ErrSetLabel);
    }

    // The new bitmap: the old bits below the smaller end, the new space free but for the
    // bitmap's own new clusters, and every bit past the end set.
    SectorBuffer map(bitmapClusters * spc, 512);
    std::memset(map.data(), 0, map.size());
    {
        uint8_t* at = map.data();
        for (const cluster_run& r : std::vector<cluster_run>(bitmapRuns.begin(), bitmapRuns.end() - (added ? 1 : 0))) {
            source.ReadSectors(r.lcn * spc, r.length * spc, at);
            at += static_cast<size_t>(r.length) * clusterBytes;
        }
    }
    const uint64_t bits = static_cast<uint64_t>(bitmapClusters) * clusterBytes * 8;
    set_bits(map.data(), std::min(oldN, N), N, false);
    if (added)
        set_bits(map.data(), oldN, oldN + added, true);
    set_bits(map.data(), N, bits, true);

    SectorBuffer boot(1, 512);
    source.ReadSectors(0, 1, boot.data());
    Put64(boot.data() + 0x28, static_cast<uint64_t>(N) * spc);
    std::memcpy(boot.data() + 0x48, volumeId, 8);

    const uint32_t mirrored = [&] {
        uint32_t n = 0;
        for (uint32_t r : {RecordBitmap, RecordBadClus})
            n += r < source.mirrorRecords ? 2 : 1;
        if (newLabel)
            n += RecordVolume < source.mirrorRecords ? 2 : 1;
        return n;
    }();
    StartProgress(bitmapClusters * spc + mirrored * recordSectors + 2);

    // The records go through the source, which knows the MFT; they lie inside both sizes.
    // The label first and the boot sector last: until it is written the old size holds.
    const uint32_t before = source.writtenSectors;
    if (newLabel)
        source.WriteRecord(volume);
    {
        const uint8_t* at = map.data();
        for (const cluster_run& r : bitmapRuns) {
            WriteSectors(r.lcn * spc, r.length * spc, at);
            at += static_cast<size_t>(r.length) * clusterBytes;
        }
    }
    source.WriteRecord(bitmapRecord);
    source.WriteRecord(badRecord);
    WriteSectors(N * spc, 1, boot.data());
    WriteSectors(0, 1, boot.data());
    writtenSectors += source.writtenSectors - before;
    ReportProgress();

    freeBlocks = N - usedClusterCount - logClusters - bitmapClusters;
    mirrorRecords = source.mirrorRecords;
    if (writtenSectors != plannedSectors)
        std::fprintf(stderr, "%s (written %u, planned %u)\n", kResizeCount->text(), writtenSectors, plannedSectors);
}

} // namespace resizer
