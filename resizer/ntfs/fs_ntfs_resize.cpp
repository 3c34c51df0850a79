// The NTFS resize, move and copy. A resize that keeps the volume's start and every used
// cluster where it is (a grow, or a shrink whose cut-off clusters are all free) writes only
// the volume bitmap (grown by clusters taken from the new space when it needs more), the
// $Bad stream of $BadClus (one sparse run over the new size), the label when asked for,
// and the boot sector with its backup at the new end. Any other placement packs the used
// clusters from cluster 0 on (a relocation): the records whose run lists change are
// rewritten, the mirror follows, the log is emptied and the bitmap rebuilt behind the
// packed clusters. Every refusal (no room, a label that does not fit, a run list that
// outgrows its record) comes before the first write; the boot sector is written last.
#include "resizer/ntfs/fs_ntfs.h"

#include <algorithm>
#include <cstdio>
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
    logClusters = source.logClusters;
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

    const uint64_t clusterBytes = static_cast<uint64_t>(spc) * 512;
    if (params.minimumSize) {
        // The smallest volume that holds the used clusters, the log and its own bitmap.
        const uint64_t fixed = static_cast<uint64_t>(usedClusterCount) + logClusters;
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
    // Packed, the volume needs a bitmap for its own size; a resize in place that cannot
    // keep the old bitmap's clusters packs instead.
    const uint32_t bitmapClusters = bitmap_clusters(N, clusterBytes);
    if (static_cast<uint64_t>(usedClusterCount) + logClusters + bitmapClusters > N)
        throw Error(ErrResizeImpossible);
    blockCount = N;
    freeBlocks = N - usedClusterCount - logClusters - bitmapClusters;
    // The backup boot sector takes the partition's last sector, which the total names, as
    // mkntfs and Windows place it: the tools look for it there.
    totalSectors = fsSectors - 1;
    backupInMiddle = 0;
    // A volume that keeps its start keeps its clusters where it can; any other place
    // takes the used clusters packed from its first cluster on.
    inPlace = sameDrive && startSector == source.startSector;
}

void NTFSProcessor::Resize(FSProcessor& from)
{
    if (from.GetType() != FS_NTFS)
        throw Error(kNoResizePlan);
    auto& source = static_cast<NTFSProcessor&>(from);
    if (!inPlace) {
        Relocate(source);
        return;
    }
    const uint32_t spc = sectorsPerBlock, N = blockCount, oldN = source.blockCount;
    const uint64_t clusterBytes = static_cast<uint64_t>(spc) * 512;

    // Everything that can refuse is done in memory before the first write.
    FileRecord bitmapRecord(source), badRecord(source), logRecord(source), volume(source);
    bitmapRecord.Read(RecordBitmap);
    uint64_t bitmapHas;
    std::vector<cluster_run> bitmapRuns = source.StreamRuns(bitmapRecord, nullptr, bitmapHas);
    badRecord.Read(RecordBadClus);
    uint64_t badClusters;
    for (const cluster_run& r : source.StreamRuns(badRecord, "$Bad", badClusters))
        if (r.lcn != StoredRunlist::Sparse)
            throw Error(ErrBadBlocks);
    logRecord.Read(RecordLogFile);
    uint64_t logHas;
    std::vector<cluster_run> logRuns = source.StreamRuns(logRecord, nullptr, logHas);
    for (const cluster_run& r : bitmapRuns)
        if (r.lcn == StoredRunlist::Sparse)
            throw Error(ErrFileRecordCorrupted);

    if (N < oldN) {
        // A shrink keeps every cluster in use where it is: none may lie past the new end.
        // When one does, the used clusters are packed instead; nothing is written yet.
        bool keeps = true;
        const int64_t past = source.usedClusters.FindNthSet(N, 0);
        if (past >= 0 && past < oldN)
            keeps = false;
        for (const auto* runs : {&bitmapRuns, &logRuns})
            for (const cluster_run& r : *runs)
                if (r.lcn != StoredRunlist::Sparse && static_cast<uint64_t>(r.lcn) + r.length > N)
                    keeps = false;
        if (mftCluster >= N || mirrorCluster >= N)
            keeps = false;
        if (static_cast<uint64_t>(usedClusterCount) + logClusters + bitmapHas > N)
            keeps = false;
        if (!keeps) {
            Relocate(source);
            return;
        }
    }

    // The bitmap grows into the new space, which is free.
    const uint64_t bytes = NtfsBitmapBytes(N);
    const uint32_t needed = static_cast<uint32_t>((bytes + clusterBytes - 1) / clusterBytes);
    uint32_t added = 0;
    if (needed > bitmapHas) {
        added = needed - static_cast<uint32_t>(bitmapHas);
        if (static_cast<uint64_t>(oldN) + added > N)
            throw Error(ErrResizeImpossible);
        bitmapRuns.push_back({oldN, added});
    }
    const uint32_t bitmapClusters = static_cast<uint32_t>(bitmapHas) + added;
    // Both streams end in one piece each in their base records; the extension records
    // that held other pieces lose them, and those left empty are freed.
    std::vector<std::unique_ptr<FileRecord>> pieces;
    std::vector<ClusterRun> released; // of lists that go
    std::vector<uint32_t> freed;
    uint32_t freedBits = 0;
    try {
        rewrite_runs(bitmapRecord, source.FoldStream(bitmapRecord, nullptr, &pieces, &released), bitmapRuns,
                     clusterBytes, bytes, bytes);
        // The file's own name carries its sizes too.
        set_name_sizes(bitmapRecord, static_cast<uint64_t>(bitmapClusters) * clusterBytes, bytes);
        rewrite_runs(badRecord, source.FoldStream(badRecord, "$Bad", &pieces, &released), {{StoredRunlist::Sparse, N}},
                     clusterBytes, N * clusterBytes, 0);
        for (const auto& piece : pieces)
            if (!piece->InUse())
                freed.push_back(piece->Number());
        freedBits = source.ClearRecordBits(freed, false);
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
    for (const cluster_run& r : released) {
        set_bits(map.data(), r.lcn, static_cast<uint64_t>(r.lcn) + r.length, false);
        usedClusterCount -= r.length;
    }

    SectorBuffer boot(1, 512);
    source.ReadSectors(0, 1, boot.data());
    Put64(boot.data() + 0x28, totalSectors);
    std::memcpy(boot.data() + 0x48, volumeId, 8);

    const uint32_t mirrored = [&] {
        uint32_t n = 0;
        for (uint32_t r : {RecordBitmap, RecordBadClus})
            n += r < source.mirrorRecords ? 2 : 1;
        if (newLabel)
            n += RecordVolume < source.mirrorRecords ? 2 : 1;
        for (const auto& piece : pieces)
            n += piece->Number() < source.mirrorRecords ? 2 : 1;
        return n;
    }();
    StartProgress(bitmapClusters * spc + mirrored * recordSectors + freedBits + 2);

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
    // The base records no longer name the pieces: only now may their records go.
    for (const auto& piece : pieces)
        source.WriteRecord(*piece);
    source.ClearRecordBits(freed, true);
    WriteSectors(totalSectors, 1, boot.data());
    WriteSectors(0, 1, boot.data());
    writtenSectors += source.writtenSectors - before;
    ReportProgress();

    freeBlocks = N - usedClusterCount - logClusters - bitmapClusters;
    freeRecords += static_cast<uint32_t>(freed.size());
    mirrorRecords = source.mirrorRecords;
    if (writtenSectors != plannedSectors)
        std::fprintf(stderr, "%s (written %u, planned %u)\n", kResizeCount->text(), writtenSectors, plannedSectors);
}

// ---------------------------------------------------------------------------------------
// Relocation: the used clusters packed from cluster 0 on, in their order. A packed
// cluster never moves past one that follows it, so a move on the same drive copies the
// clusters that move up from the top down and then those that move down from the bottom
// up, and no cluster is overwritten before it has been read.

uint32_t NTFSProcessor::RemapBlock(uint32_t cluster) const
{
    if (cluster >= blockCount || cluster >= usedClusters.Count())
        throw Error(kInvalidBlock);
    if (!usedClusters.Test(cluster))
        throw Error(kFreeBlock);
    return usedIndex->CountSet(0, cluster);
}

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
            // Rebuilt as one run behind the packed clusters: the log (emptied) first, then
            // the bitmap. Their other pieces are gone already.
            if (AttrLowestVcn(a) != 0)
                throw Error(ErrResizeImpossible);
            const bool log = owner == RecordLogFile;
            const uint32_t clusters = log ? d.logClusters : bitmap_clusters(d.blockCount, clusterBytes);
            const uint64_t bytes = log ? clusters * clusterBytes : NtfsBitmapBytes(d.blockCount);
            rewrite_runs(record, a, {{nextFreeCluster + (log ? 0 : d.logClusters), clusters}}, clusterBytes, bytes,
                         bytes);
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
        // A run holds used clusters only, which stay together when packed.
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
            const uint32_t to = RemapBlock(lcn);
            moves |= to != lcn;
            runs.push_back({to, length});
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
    const uint32_t spc = sectorsPerBlock, N = blockCount, rs = s.recordSectors;
    const uint64_t clusterBytes = static_cast<uint64_t>(spc) * 512;
    const uint32_t recordBytes = rs * 512;

    // Planning: every refusal comes before the first write.
    if (s.backupInMiddle || s.sectorsPerBlock != spc)
        throw Error(ErrResizeImpossible);
    // The log, the bitmap and the bad clusters are rebuilt in their base records, and
    // their extension records lose their pieces: all of them are updated.
    s.MarkSystemRecords();
    const uint32_t limit = std::min(s.blockCount, s.usedClusters.Count());
    delete s.usedIndex;
    s.usedIndex = new IndexedBitmap;
    s.usedIndex->Build(s.usedClusters);
    const uint32_t used = s.usedClusters.CountSet(0, limit);
    const uint32_t bitmapClusters = bitmap_clusters(N, clusterBytes);
    if (static_cast<uint64_t>(used) + logClusters + bitmapClusters > N)
        throw Error(ErrResizeImpossible);
    s.destination = this;
    s.nextFreeCluster = used;
    recordSectors = rs;
    recordCount = s.recordCount;
    mirrorRecords = s.mirrorRecords;
    mftCluster = s.RemapBlock(s.mftCluster);
    mirrorCluster = s.RemapBlock(s.mirrorCluster);
    mftRuns.Clear();
    for (uint32_t i = 0; i < s.mftRuns.Count(); ++i) {
        const uint32_t lcn = s.mftRuns.RunLcn(i), length = s.mftRuns.RunLength(i);
        if (lcn == StoredRunlist::Sparse || static_cast<uint64_t>(lcn) + length > limit ||
            s.usedClusters.CountSet(lcn, lcn + length) != length)
            throw Error(ErrFileRecordCorrupted);
        mftRuns.Add(s.mftRuns.RunVcn(i), s.RemapBlock(lcn), length);
    }

    // The records whose clusters move, and the label: each is updated in memory here, so
    // that a run list or a label that does not fit refuses now; after the copy the same
    // update is made again to the copied record. Only the numbers are kept, however many.
    std::vector<uint32_t> numbers, freed;
    uint32_t freedBits = 0;
    try {
        FileRecord record(s);
        const uint32_t records = std::min(s.recordCount, s.recordMap.Count());
        bool volumeChanges = false;
        for (int64_t r = records ? s.recordMap.FindNthSet(0, 0, records) : -1; r >= 0;
             r = r + 1 < records ? s.recordMap.FindNthSet(static_cast<uint32_t>(r) + 1, 0, records) : -1) {
            FileRecord candidate(s);
            candidate.Read(static_cast<uint32_t>(r));
            if (!s.UpdateFileRecord(candidate))
                continue;
            if (!candidate.InUse())
                freed.push_back(static_cast<uint32_t>(r));
            numbers.push_back(static_cast<uint32_t>(r));
            volumeChanges |= r == RecordVolume;
        }
        if (newLabel) {
            record.Read(RecordVolume);
            if (volumeChanges)
                s.UpdateFileRecord(record);
            if (!SetVolumeName(record, label))
                throw Error(ErrSetLabel);
            if (!volumeChanges)
                numbers.push_back(RecordVolume);
        }
        freedBits = s.ClearRecordBits(freed, false);
    } catch (const FullCopyingRequired&) {
        throw Error(ErrResizeImpossible);
    }

    // The clusters to copy: on the same drive those that change their place only.
    const bool sameDrive = drive == s.drive;
    std::vector<uint32_t> from, to;
    {
        uint32_t slot = 0;
        for (int64_t x = limit ? s.usedClusters.FindNthSet(0, 0, limit) : -1; x >= 0;
             x = x + 1 < limit ? s.usedClusters.FindNthSet(static_cast<uint32_t>(x) + 1, 0, limit) : -1) {
            const uint32_t d = slot++;
            if (sameDrive && s.startSector + static_cast<uint64_t>(x) * spc == startSector + static_cast<uint64_t>(d) * spc)
                continue;
            from.push_back(static_cast<uint32_t>(x));
            to.push_back(d);
        }
    }
    // The clusters that move up come first, then those that move down.
    size_t down = from.size();
    if (sameDrive) {
        auto moves_down = [&](size_t i) {
            return startSector + static_cast<uint64_t>(to[i]) * spc < s.startSector + static_cast<uint64_t>(from[i]) * spc;
        };
        down = 0;
        while (down < from.size() && !moves_down(down))
            ++down;
        for (size_t i = down; i < from.size(); ++i)
            if (!moves_down(i))
                throw Error(kRemapOrder);
    }

    StartProgress(static_cast<uint32_t>(from.size()) * spc + static_cast<uint32_t>(numbers.size()) * rs +
                  mirrorRecords * rs + (logClusters + bitmapClusters) * spc + freedBits + 2);
    writtenSectors = 0;
    const uint32_t batch = std::max<uint32_t>(64, static_cast<uint32_t>(4194304u / (clusterBytes + 4)));
    SectorBuffer buffer(batch * spc, 512);
    auto copy = [&](size_t first, size_t n) {
        s.ReadBlocks(from.data() + first, static_cast<uint32_t>(n), buffer.data());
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

    // The copied records with their new run lists (and the label), then the mirror of
    // the first ones as they now are.
    {
        SectorBuffer one(rs, 512);
        for (uint32_t n : numbers) {
            FileRecord record(s);
            TransferRecord(false, one.data(), n);
            record.Read(n, one.data());
            s.UpdateFileRecord(record);
            if (n == RecordVolume && newLabel && !SetVolumeName(record, label))
                throw Error(ErrSetLabel);
            record.Save(one.data());
            TransferRecord(true, one.data(), n);
        }
        ClearRecordBits(freed, true);
        SectorBuffer mirror(mirrorRecords * rs, 512);
        for (uint32_t n = 0; n < mirrorRecords; ++n)
            TransferRecord(false, mirror.data() + static_cast<size_t>(n) * recordBytes, n);
        WriteSectors(mirrorCluster * spc, mirrorRecords * rs, mirror.data());
    }
    ReportProgress();

    // An empty log, then the bitmap: the packed clusters, the log and the bitmap itself
    // in use, the rest of the volume free, the bits past its end set.
    {
        const uint32_t n = std::min(batch, logClusters);
        std::memset(buffer.data(), 0xFF, static_cast<size_t>(n) * clusterBytes);
        for (uint32_t done = 0; done < logClusters;) {
            const uint32_t k = std::min(n, logClusters - done);
            WriteSectors((used + done) * spc, k * spc, buffer.data());
            done += k;
            ReportProgress();
        }
        SectorBuffer map(bitmapClusters * spc, 512);
        std::memset(map.data(), 0xFF, map.size());
        set_bits(map.data(), used + logClusters + bitmapClusters, N, false);
        WriteSectors((used + logClusters) * spc, bitmapClusters * spc, map.data());
    }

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
    freeBlocks = N - used - logClusters - bitmapClusters;
    freeRecords += static_cast<uint32_t>(freed.size());
    // Every write is done: a count that differs is a defect to report, not a failure of
    // a volume that is already complete.
    if (writtenSectors != plannedSectors)
        std::fprintf(stderr, "%s (written %u, planned %u)\n", kResizeCount->text(), writtenSectors, plannedSectors);
}

} // namespace resizer
