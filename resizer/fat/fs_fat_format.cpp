// What the FAT processors write outside the data clusters of a new volume: the boot
// sector from the built-in template, the tables and the root directory; the label
// change, which touches only the label entry and the boot sectors' label field; and the
// stream-out of a volume's metadata and used clusters.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "resizer/fat/fat_failures.h"
#include "resizer/fat/fs_fat.h"
#include "resizer/fat/fs_fat_boot.h"
#include "resizer/library/endian.h"

namespace resizer {

using namespace fat_failures;

namespace {

// Sectors a format clears at least: up to and past the ReiserFS superblock at 64 KiB.
constexpr uint32_t WipedSectors = 136;

// DOS date and time of seconds since the epoch (UTC); 1980-01-01 before 1980.
void dos_time(uint32_t seconds, uint16_t& date, uint16_t& time)
{
    std::time_t t = seconds;
    std::tm tm{};
    gmtime_r(&t, &tm);
    if (tm.tm_year < 80) {
        date = (1 << 5) | 1;
        time = 0;
        return;
    }
    date = static_cast<uint16_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    time = static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

bool is_label_entry(const uint8_t* e) { return e[0] != 0 && e[0] != 0xE5 && e[11] != 0x0F && (e[11] & 0x08); }

} // namespace

std::string FATProcessor::BootLabel() const
{
    std::string l(label, 11);
    return l == std::string(11, ' ') ? "NO NAME    " : l;
}

bool FATProcessor::MakeLabelEntry(uint8_t* e) const
{
    std::memset(e, 0, 32);
    if (std::string(label, 11) == std::string(11, ' '))
        return false;
    std::memcpy(e, label, 11);
    e[11] = 0x08;
    uint16_t date, time;
    dos_time(CurrentTime(), date, time);
    put16(e + 22, time);
    put16(e + 24, date);
    return true;
}

void FATProcessor::FillCommonBootFields(uint8_t* s) const
{
    const bool fat32 = GetType() == FS_FAT32;
    if (!fat_boot_template(s, bootCodeOs, fat32))
        throw Error(fat32 ? kUnknownOs32 : kUnknownOs16);
    put16(s + 11, 512);
    s[13] = static_cast<uint8_t>(sectorsPerBlock);
    put16(s + 14, static_cast<uint16_t>(reservedSectors));
    s[16] = fatCount;
    s[21] = 0xF8;
    uint16_t heads = 0, perTrack = 0;
    GetDriveGeometry(heads, perTrack);
    put16(s + 24, perTrack);
    put16(s + 26, heads);
    put32(s + 28, hiddenSectors);
    put32(s + 32, fsSectors);
}

void FATProcessor::WriteEmptyTables()
{
    constexpr uint32_t Piece = 128;
    SectorBuffer zeros(Piece, 512);
    SectorBuffer head(1, 512);
    // Entry 0 holds the media byte, entry 1 an end mark; FAT32's root cluster ends at once.
    const uint32_t bits = EntryBits();
    if (bits == 12) {
        const uint8_t b[] = {0xF8, 0xFF, 0xFF};
        std::memcpy(head.data(), b, sizeof b);
    } else if (bits == 16) {
        const uint8_t b[] = {0xF8, 0xFF, 0xFF, 0xFF};
        std::memcpy(head.data(), b, sizeof b);
    } else {
        put32(head.data(), 0x0FFFFFF8);
        put32(head.data() + 4, 0x0FFFFFFF);
        put32(head.data() + 8 + 4 * static_cast<uint32_t>(rootCluster), 0x0FFFFFFF);
    }
    for (uint32_t copy = 0; copy < fatCount; ++copy) {
        uint32_t base = reservedSectors + copy * fatSectors;
        WriteSectors(base, 1, head.data());
        for (uint32_t done = 1; done < fatSectors;) {
            uint32_t n = std::min(Piece, fatSectors - done);
            WriteSectors(base + done, n, zeros.data());
            done += n;
        }
        ReportProgress();
    }
}

void FATProcessor::Format()
{
    // Stopping half-way would leave a partition that is neither the old volume nor the
    // new one: a stop is honoured only before the first write.
    TestCancel();
    MakeUncancellable();
    usedIndex.reset();
    usedClusters.Resize(blockCount);
    usedCount = 0;
    if (rootCluster >= 0) {
        usedClusters.Set(static_cast<uint32_t>(rootCluster));
        usedCount = 1;
    }
    usedIndex = std::make_unique<IndexedBitmap>();
    usedIndex->Build(usedClusters);
    // Other systems' signatures in the first 68 KiB (swap at 4 KiB, ReiserFS at 64 KiB)
    // would make the new volume ambiguous to a reader that probes every kind: the data
    // sectors there are zeroed as well.
    const uint32_t wipeEnd = std::min<uint32_t>(fsSectors, WipedSectors);
    uint32_t wipeFrom = firstDataSector;
    if (rootCluster >= 0 && SectorOfCluster(static_cast<uint32_t>(rootCluster)) == wipeFrom)
        wipeFrom += sectorsPerBlock;
    const uint32_t wiped = wipeEnd > wipeFrom ? wipeEnd - wipeFrom : 0;
    writtenSectors = 0;
    StartProgress(plannedSectors + wiped);
    SectorBuffer area(reservedSectors, 512);
    FillBootArea(area.data());
    WriteSectors(0, reservedSectors, area.data());
    ReportProgress();
    WriteEmptyTables();
    uint8_t entry[32];
    bool labelled = MakeLabelEntry(entry);
    WriteRootArea(labelled ? entry : nullptr);
    if (wiped > 0) {
        SectorBuffer zeros(wiped, 512);
        WriteSectors(wipeFrom, wiped, zeros.data());
    }
    ReportProgress();
    if (writtenSectors != plannedSectors)
        throw Error(kCountedSectors);
}

void FATProcessor::PlaceLabelEntry(uint8_t* entries, uint32_t sectors, std::vector<bool>& changed) const
{
    const uint32_t count = sectors * 16;
    auto at = [&](uint32_t i) { return entries + 32 * static_cast<size_t>(i); };
    uint32_t end = count, found = count;
    for (uint32_t i = 0; i < count; ++i) {
        if (at(i)[0] == 0) {
            end = i;
            break;
        }
        if (found == count && is_label_entry(at(i)))
            found = i;
    }
    uint8_t entry[32];
    const bool labelled = MakeLabelEntry(entry);
    auto mark = [&](uint32_t i) { changed[i / 16] = true; };
    if (found < count) {
        if (labelled) {
            std::memcpy(at(found), entry, 11);
            std::memcpy(at(found) + 22, entry + 22, 4);
        } else {
            at(found)[0] = 0xE5;
        }
        mark(found);
    } else if (labelled) {
        // A new entry takes the place of the end mark; deleted entries keep theirs, since
        // they are what an undelete works from.
        if (end >= count)
            throw ResizeRequired(ErrResizeImpossible);
        std::memcpy(at(end), entry, 32);
        mark(end);
        if (end + 1 < count && at(end + 1)[0] != 0) {
            at(end + 1)[0] = 0;
            mark(end + 1);
        }
    }
    // A volume with more than one label entry keeps the first.
    for (uint32_t i = found + 1; i < end; ++i)
        if (is_label_entry(at(i))) {
            at(i)[0] = 0xE5;
            mark(i);
        }
}

void FATProcessor::SetLabel(const OperationParams& params)
{
    if (!params.setLabel)
        return;
    Check(true, false, nullptr);
    SetLabelBytes(params.label);

    SectorBuffer root;
    const uint32_t sectors = ReadRootForLabel(root);
    uint8_t* entries = root.data();
    std::vector<bool> changed(sectors, false);
    PlaceLabelEntry(entries, sectors, changed);

    MakeUncancellable();
    for (uint32_t s = 0; s < sectors; ++s)
        if (changed[s])
            WriteRootSector(s, entries + 512 * static_cast<size_t>(s));
    SectorBuffer boot(1, 512);
    ReadSectors(0, 1, boot.data());
    const std::string bootLabel = BootLabel();
    const uint32_t backup = BackupBootSector(boot.data());
    std::memcpy(boot.data() + BootLabelOffset(), bootLabel.data(), 11);
    WriteSectors(0, 1, boot.data());
    if (backup != 0) {
        // The backup must keep agreeing with the boot sector.
        ReadSectors(backup, 1, boot.data());
        if (boot[510] == 0x55 && boot[511] == 0xAA) {
            std::memcpy(boot.data() + BootLabelOffset(), bootLabel.data(), 11);
            WriteSectors(backup, 1, boot.data());
        }
    }
}

void FATProcessor::UpdateBootRecord(const OperationParams& params)
{
    if (params.keepBootRecord)
        return;
    SectorBuffer boot(1, 512);
    ReadSectors(0, 1, boot.data());
    if (!HasBootSignature(boot.data()))
        throw Error(ErrInvalidFormat);
    uint16_t heads = 0, perTrack = 0;
    GetDriveGeometry(heads, perTrack);
    const uint32_t hidden = params.hiddenBase <= startSector ? startSector - params.hiddenBase : 0;
    auto patch = [&](uint8_t* s) {
        put16(s + 24, perTrack);
        put16(s + 26, heads);
        put32(s + 28, hidden);
    };
    const uint32_t backup = BackupBootSector(boot.data());
    patch(boot.data());
    MakeUncancellable();
    WriteSectors(0, 1, boot.data());
    if (backup != 0) {
        ReadSectors(backup, 1, boot.data());
        if (boot[510] == 0x55 && boot[511] == 0xAA) {
            patch(boot.data());
            WriteSectors(backup, 1, boot.data());
        }
    }
    hiddenSectors = hidden;
}

void FATProcessor::StreamOut(FSProcessor& target, StreamOutHooks* hooks)
{
    const uint32_t clusterBytes = sectorsPerBlock * 512;
    // A batch of clusters fills about 4 MiB; the metadata moves in pieces of the same
    // memory, a multiple of 3 sectors so that FAT12 entries never straddle a piece.
    const uint32_t batch = std::max<uint32_t>(3, (4u << 20) / (clusterBytes + 4));
    const uint32_t piece = std::max<uint32_t>(
        3, static_cast<uint32_t>(static_cast<uint64_t>(batch) * (clusterBytes + 4) / 1536 * 3));
    usedIndex.reset();
    usedClusters.Resize(blockCount);

    const uint64_t used = blockCount > static_cast<uint64_t>(freeBlocks) + badBlocks
                              ? blockCount - static_cast<uint64_t>(freeBlocks) - badBlocks
                              : 0;
    const uint64_t planned = firstDataSector + used * sectorsPerBlock -
                             static_cast<uint64_t>(fatSectors) * (fatCount - 1);
    target.StartProgress(static_cast<uint32_t>(std::min<uint64_t>(planned, 0xFFFFFFFFu)));
    SectorBuffer buffer(std::max(piece, batch * sectorsPerBlock), 512);

    auto readArea = [&](uint32_t first, uint32_t count, uint8_t* at) {
        if (hooks)
            hooks->BeforeRead();
        ReadSectors(first, count, at);
        if (hooks)
            hooks->AfterRead();
    };
    // `count` sectors from `first` to the same sectors of the target; `table` pieces also
    // mark the clusters they show in use.
    auto copyArea = [&](uint32_t first, uint32_t count, bool table) {
        for (uint32_t done = 0; done < count;) {
            const uint32_t n = std::min(piece, count - done);
            readArea(first + done, n, buffer.data());
            if (table)
                UpdateBlockBitmap(done, n, buffer.data());
            target.WriteSectors(first + done, n, buffer.data());
            target.ReportProgress();
            done += n;
        }
    };
    copyArea(0, reservedSectors, false);
    copyArea(reservedSectors + activeCopy * fatSectors, fatSectors, true);
    const uint32_t tablesEnd = reservedSectors + fatCount * fatSectors;
    copyArea(tablesEnd, firstDataSector - tablesEnd, false);

    // The used clusters, a batch at a time: read in runs of consecutive clusters into
    // one buffer, then written in the same runs.
    std::vector<uint32_t> clusters;
    clusters.reserve(batch);
    auto runs = [&](auto&& transfer) {
        size_t i = 0;
        while (i < clusters.size()) {
            size_t j = i + 1;
            while (j < clusters.size() && clusters[j] == clusters[j - 1] + 1)
                ++j;
            transfer(SectorOfCluster(clusters[i]), static_cast<uint32_t>(j - i) * sectorsPerBlock,
                     buffer.data() + i * clusterBytes);
            i = j;
        }
    };
    auto flush = [&] {
        if (clusters.empty())
            return;
        if (hooks)
            hooks->BeforeRead();
        runs([&](uint32_t s, uint32_t n, uint8_t* at) { ReadSectors(s, n, at); });
        if (hooks)
            hooks->AfterRead();
        runs([&](uint32_t s, uint32_t n, uint8_t* at) { target.WriteSectors(s, n, at); });
        target.ReportProgress();
        clusters.clear();
    };
    for (int64_t c = usedClusters.FindNthSet(0, 0); c >= 0; c = usedClusters.FindNthSet(static_cast<uint32_t>(c) + 1, 0)) {
        clusters.push_back(static_cast<uint32_t>(c));
        if (clusters.size() == batch)
            flush();
    }
    flush();
}

void FATProcessor::GetSnapshotBitmap(CompactArray& map, Bitmap& used)
{
    // A bad cluster holds nothing to keep.
    uint32_t rank = 0;
    for (int64_t c = usedClusters.FindNthSet(0, 0); c >= 0; c = usedClusters.FindNthSet(static_cast<uint32_t>(c) + 1, 0))
        if (chainMap.Get(rank++) == ChainBad)
            usedClusters.Clear(static_cast<uint32_t>(c));
    usedIndex.reset();
    std::swap(used, usedClusters);
    const uint32_t active = reservedSectors + activeCopy * fatSectors;
    const uint32_t bounds[] = {0, reservedSectors, active, active + fatSectors, reservedSectors + fatCount * fatSectors,
                               firstDataSector};
    uint32_t distinct[6], n = 0;
    for (uint32_t b : bounds)
        if (n == 0 || distinct[n - 1] != b)
            distinct[n++] = b;
    map.Resize(n, firstDataSector);
    for (uint32_t i = 0; i < n; ++i)
        map.Set(i, distinct[i]);
    PassSnapshotBitmap(firstDataSector, sectorsPerBlock, used);
}

} // namespace resizer
