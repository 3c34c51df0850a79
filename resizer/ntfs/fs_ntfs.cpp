#include "resizer/ntfs/fs_ntfs.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "resizer/generic/lost_starts.h"
#include "resizer/generic/processors.h"
#include "resizer/library/digest.h"
#include "resizer/ntfs/fs_ntfs_rewrite.h"
#include "resizer/ntfs/ntfs_failures.h"

namespace resizer {

using namespace ntfs;
using namespace ntfs_failures;

namespace {

// A bitmap that does not agree with what it maps. Private to this processor: callers
// outside see a plain `resizer::Error`.
class CorruptBitmap : public Error {
public:
    explicit CorruptBitmap(ErrorCode code) : Error(code) {}
};

// Failures that say something about the medium or the caller, not about the on-disk
// structures: they pass through the conversions of a load to its own corruption code.
bool passes_through(const Error& e)
{
    uint8_t code = e.code();
    return code == ErrInternal || code == ErrNoMemory || code == ErrRead || code == ErrWrite || code == ErrCanceled;
}

// Runs a load of metadata: a failure of the structures becomes `code` (a bitmap's as
// `CorruptBitmap`), while failures of the medium and of the caller pass unchanged.
template <typename Fn>
void load_as(ErrorCode code, Fn fn)
{
    try {
        fn();
    } catch (const CorruptBitmap&) {
        throw;
    } catch (const Error& e) {
        if (passes_through(e))
            throw;
        if (code == ErrBlockBitmapCorrupted)
            throw CorruptBitmap(code);
        throw Error(code);
    }
}

// Sectors of `bytes` bytes that a clusters-per-record or clusters-per-index value names,
// 0 when it is invalid or names less than a whole sector.
uint32_t record_sectors_of(int8_t v, uint32_t spc, uint32_t bytes)
{
    if (v >= 1)
        return static_cast<uint32_t>(v) * spc;
    if (v >= -16 && v <= -9 && (1u << -v) % bytes == 0)
        return (1u << -v) / bytes;
    return 0;
}

// Whether a $FILE_NAME attribute counts as a name of its file (DOS-only names do not);
// a name too short for its own fields is a damaged record.
bool counts_as_name(const uint8_t* a)
{
    if (AttrNonResident(a) || AttrValueLength(a) <= 65 || AttrValueLength(a) < 66u + 2u * AttrValue(a)[NameLength])
        throw Error(ErrFileRecordCorrupted);
    return AttrValue(a)[NameSpace] != NamespaceDos;
}

// The bytes a $DATA attribute adds to its file: a resident value's length, or the data
// size of the first extent of a non-resident one.
uint64_t data_bytes(const uint8_t* a)
{
    if (!AttrNonResident(a))
        return AttrValueLength(a);
    return Get64(a + AttLowestVcn) == 0 ? AttrDataSize(a) : 0;
}

// $LogFile restart-page fields.
constexpr uint32_t RestartSystemPageSize = 0x10;
constexpr uint32_t RestartAreaOffset = 0x18;
// Restart-area fields.
constexpr uint32_t AreaCurrentLsn = 0x00;
constexpr uint32_t AreaClientInUseList = 0x0C;
constexpr uint32_t AreaFlags = 0x0E;
constexpr uint16_t AreaVolumeIsClean = 0x0002;
constexpr uint16_t NoClient = 0xFFFF;
// $VOLUME_INFORMATION flags.
constexpr uint32_t VolumeInfoFlags = 0x0A;
constexpr uint16_t VolumeIsDirty = 0x0001;

} // namespace

NTFSProcessor::NTFSProcessor()
{
    // An NTFS serial is 8 bytes.
    volumeIdBytes = 8;
}

// ---------------------------------------------------------------------------------------
// Boot sector

namespace {

// The marks of an NTFS boot sector before its geometry is measured. Its sector size
// must be the disk's: read with other sectors every figure of it would be wrong.
bool HasNtfsBootMarks(const uint8_t* b, uint32_t sectorSize)
{
    if (b[510] != 0x55 || b[511] != 0xAA || std::memcmp(b + 3, "NTFS    ", 8) != 0 || Get16(b + 0x0B) != sectorSize)
        return false;
    uint32_t spc = b[0x0D];
    return spc != 0 && (spc & (spc - 1)) == 0;
}

// The first bytes of a FILE record: its magic and an update sequence inside its first
// 512 bytes.
bool LooksLikeFileRecord(const uint8_t* s)
{
    uint32_t usa = Get16(s + 4);
    return std::memcmp(s, "FILE", 4) == 0 && usa >= 0x28 && usa < 510 && usa % 2 == 0;
}

} // namespace

bool NTFSProcessor::FileRecordAt(uint32_t sector)
{
    SectorBuffer s(1, sectorSize);
    return ReadSectorQuietly(sector, s.data()) && LooksLikeFileRecord(s.data());
}

bool NTFSProcessor::FileRecordBefore(uint32_t back)
{
    SectorBuffer s(1, sectorSize);
    return ReadSectorBefore(back, s.data()) && LooksLikeFileRecord(s.data());
}

bool NTFSProcessor::IsNtfsSectorSize(uint32_t size)
{
    return size >= 512 && size <= 4096 && (size & (size - 1)) == 0;
}

bool NTFSProcessor::Signature(SignatureView& place)
{
    const uint8_t* b = IsNtfsSectorSize(place.SectorSize()) ? place.Bytes(0, 512) : nullptr;
    return b && HasNtfsBootMarks(b, place.SectorSize());
}

FSProcessor::Recognition NTFSProcessor::Recognise()
{
    if (!IsNtfsSectorSize(sectorSize))
        return NotThisKind;
    SectorBuffer buffer(1, sectorSize);
    ReadSectors(0, 1, buffer.data());
    const uint8_t* b = buffer.data();
    bootCopy = 0;
    if (!HasNtfsBootMarks(b, sectorSize)) {
        // The first sector is lost: where a backup named this place as its volume's
        // start, the boot sector is read from that backup, the volume's last sector.
        const uint32_t copy = NotedBootCopy(drive, startSector);
        if (copy == 0 || !ReadSectorQuietly(copy, buffer.data()) || !HasNtfsBootMarks(b, sectorSize) ||
            Get64(b + 0x28) != copy)
            return NotThisKind;
        bootCopy = copy;
    }
    uint32_t spc = b[0x0D];
    uint64_t total = Get64(b + 0x28), mft = Get64(b + 0x30), mirror = Get64(b + 0x38);
    if (total >> 32 || mft >> 32 || mirror >> 32 || mft == 0 || mirror == 0 || mft == mirror)
        return NotThisKind;
    uint32_t rs = record_sectors_of(static_cast<int8_t>(b[0x40]), spc, sectorSize);
    if (rs == 0 || b[0x44] == 0)
        return NotThisKind;
    uint32_t clusters = static_cast<uint32_t>(total) / spc;
    if (rs > 128 || (rs % spc != 0 && spc % rs != 0))
        return NotThisKind;
    if (mft >= clusters || (rs - 1) / spc >= clusters - mft || mirror >= clusters)
        return NotThisKind;
    // The backup boot sector lies `total` sectors after the volume's first one: when the
    // sector that far before this one is the same boot sector, this is the backup and the
    // volume begins there, not here.
    if (IsBackupCopy(b, static_cast<uint32_t>(total)))
        return NotThisKind;
    const uint32_t mftSector = static_cast<uint32_t>(mft) * spc;
    if (bootCopy) {
        // Read from its backup, the volume must check out from here: its MFT begins
        // where the boot sector names it.
        if (!FileRecordAt(mftSector))
            return NotThisKind;
    } else if (total > mftSector && startSector >= total && !FileRecordAt(mftSector) &&
               FileRecordBefore(static_cast<uint32_t>(total) - mftSector)) {
        // No MFT where this boot sector names it, but one where it names it from `total`
        // sectors before: this is the backup of a volume whose first sector is lost. The
        // volume is that one, at its own start, never this copy of its boot sector.
        NoteLostStart(drive, startSector - static_cast<uint32_t>(total), static_cast<uint32_t>(total));
        return NotThisKind;
    }
    if (sectorCount < static_cast<uint64_t>(clusters) * spc)
        throw ErrorInSuperblock(ErrInvalidPartitionSize);
    sectorsPerBlock = spc;
    blockCount = clusters;
    recordSectors = rs;
    mftCluster = static_cast<uint32_t>(mft);
    mirrorCluster = static_cast<uint32_t>(mirror);
    totalSectors = static_cast<uint32_t>(total);
    std::memcpy(volumeId, b + 0x48, 8);
    fsSectors = ReportedSectors();
    return Recognised;
}

uint32_t NTFSProcessor::ReportedSectors() const
{
    // Other systems leave total = partition - 1, not a multiple of the cluster, with the
    // backup boot sector at sector "total": the size must reach it.
    uint64_t size = std::max<uint64_t>(static_cast<uint64_t>(blockCount) * sectorsPerBlock, totalSectors);
    if (!backupInMiddle)
        ++size;
    return static_cast<uint32_t>(std::min<uint64_t>(size, sectorCount));
}

// ---------------------------------------------------------------------------------------
// Record transfer and the MFT

void NTFSProcessor::TransferRecord(bool write, uint8_t* buffer, uint32_t n)
{
    if (n >= recordCount)
        throw Error(ErrInvalidFileReference);
    const uint32_t rs = recordSectors;
    auto transfer = [&](uint32_t first, uint32_t count, uint8_t* at) {
        if (write)
            WriteSectors(first, count, at);
        else
            ReadSectors(first, count, at);
    };
    if (n == 0 && !write) {
        transfer(mftCluster * sectorsPerBlock, rs, buffer);
        return;
    }
    std::vector<uint32_t> places = RecordPlaces(n);
    // Sectors that follow each other on the disk go in one request.
    for (uint32_t i = 0; i < rs;) {
        uint32_t run = 1;
        while (i + run < rs && places[i + run] == places[i] + run)
            ++run;
        transfer(places[i], run, buffer + static_cast<size_t>(i) * sectorSize);
        i += run;
    }
}

std::vector<uint32_t> NTFSProcessor::RecordPlaces(uint32_t n) const
{
    if (n >= recordCount)
        throw Error(ErrInvalidFileReference);
    const uint32_t spc = sectorsPerBlock, rs = recordSectors;
    std::vector<uint32_t> places;
    places.reserve(rs);
    if (rs > spc) {
        const uint32_t perRecord = rs / spc;
        const uint64_t vcn = static_cast<uint64_t>(n) * perRecord;
        while (places.size() < rs) {
            const uint32_t i = static_cast<uint32_t>(places.size()) / spc;
            uint32_t rest;
            uint32_t lcn = mftRuns.Lookup(static_cast<uint32_t>(vcn + i), rest);
            if (lcn >= blockCount)
                throw Error(ErrInvalidFileReference);
            uint32_t run = std::min(rest, perRecord - i);
            if (run > blockCount - lcn)
                throw Error(ErrInvalidFileReference);
            for (uint32_t k = 0; k < run * spc; ++k)
                places.push_back(lcn * spc + k);
        }
        return places;
    }
    const uint32_t perCluster = spc / rs;
    uint32_t rest;
    uint32_t lcn = mftRuns.Lookup(n / perCluster, rest);
    if (lcn >= blockCount)
        throw Error(ErrInvalidFileReference);
    for (uint32_t k = 0; k < rs; ++k)
        places.push_back(lcn * spc + (n % perCluster) * rs + k);
    return places;
}

namespace {

uint32_t changed_sectors(const uint8_t* before, const uint8_t* after, uint32_t sectors, uint32_t bytes)
{
    uint32_t changed = 0;
    for (uint32_t s = 0; s < sectors; ++s) {
        const size_t at = static_cast<size_t>(s) * bytes;
        changed += std::memcmp(before + at, after + at, bytes) != 0;
    }
    return changed;
}

} // namespace

ErrorRecord* NTFSProcessor::UnsoundRewrite() { return kUnsoundRewrite; }

void NTFSProcessor::RequireSoundRewrite(const uint8_t* before, const uint8_t* after)
{
    if (sectorSize != 512 || changed_sectors(before, after, recordSectors, sectorSize) <= 1)
        return;
    const ntfs::RewriteOrder order(*this, before, after, recordSectors);
    if (!order.Found() && order.BothRead())
        throw Error(kUnsoundRewrite);
}

void NTFSProcessor::WriteRecordChanges(const std::vector<uint32_t>& places, const uint8_t* before,
                                       const uint8_t* after)
{
    const uint32_t rs = static_cast<uint32_t>(places.size()), bytes = sectorSize;
    const uint32_t changed = changed_sectors(before, after, rs, bytes);
    // More than one sector changes: in an order whose every stop leaves a record that
    // says what the old or the new one says. Between two records without one, a stop
    // could leave clusters at neither place: nothing is written.
    if (changed > 1 && bytes == 512) {
        const ntfs::RewriteOrder order(*this, before, after, rs);
        if (!order.Found() && order.BothRead())
            throw Error(kUnsoundRewrite);
        if (order.Found()) {
            const uint32_t written = writtenSectors;
            SectorBuffer sector(1, bytes);
            for (const ntfs::RewriteOrder::Write& w : order.Writes()) {
                std::memcpy(sector.data(), w.bytes.data(), bytes);
                WriteSectors(places[w.sector], 1, sector.data());
            }
            writtenSectors = written + rs;
            return;
        }
    }
    // The sectors past the bytes the old record uses change nothing it says: they go
    // first. Then the others in their order, so that a new record that ends in its first
    // sector stands whole once that one has landed.
    uint32_t oldSectors = rs;
    if (std::memcmp(before, "FILE", 4) == 0 && (Get16(before + RecFlags) & RecordInUse)) {
        const uint32_t inUse = Get32(before + RecBytesInUse);
        if (inUse <= rs * bytes)
            oldSectors = std::max<uint32_t>(1, (inUse + bytes - 1) / bytes);
    }
    uint32_t same = 0;
    for (bool past : {true, false})
        for (uint32_t s = 0; s < rs; ++s) {
            const size_t at = static_cast<size_t>(s) * bytes;
            if ((s >= oldSectors) != past)
                continue;
            if (std::memcmp(before + at, after + at, bytes) == 0)
                ++same;
            else
                WriteSectors(places[s], 1, after + at);
        }
    // What needed no write counts as written, as a whole record would have.
    writtenSectors += same;
}

void NTFSProcessor::LoadMFT()
{
    load_as(ErrFileRecordCorrupted, [&] {
        recordCount = 1;
        mftRuns.Clear();
        const uint32_t spc = sectorsPerBlock, rs = recordSectors;
        FileRecord record(*this);
        record.Read(RecordMFT);
        AttrEnumerator attrs(record);
        uint64_t sizeRecords = 0;
        for (;;) {
            FileRecord* holder;
            uint32_t vcn = mftRuns.EndVcn();
            uint8_t* data = attrs.Find(holder, AttrData, vcn, nullptr);
            if (!data)
                break;
            if (!AttrNonResident(data) || AttrFlags(data) != 0)
                throw Error(ErrFileRecordCorrupted);
            if (vcn == 0) {
                uint64_t size = AttrDataSize(data);
                if (size % RecordBytes() != 0 || size / RecordBytes() > 0xFFFFFFFFull)
                    throw Error(ErrFileRecordCorrupted);
                sizeRecords = size / RecordBytes();
            }
            RunlistReader runs(*this, data);
            uint32_t lcn, length;
            while (runs.Next(lcn, length)) {
                if (mftRuns.Count() == 0) {
                    if (lcn != mftCluster || static_cast<uint64_t>(length) * spc < rs)
                        throw Error(ErrFileRecordCorrupted);
                    firstRunRecords = static_cast<uint32_t>(std::min<uint64_t>(16, static_cast<uint64_t>(length) * spc / rs));
                }
                mftRuns.Add(mftRuns.EndVcn(), lcn, length);
            }
            if (mftRuns.EndVcn() == vcn)
                throw Error(ErrFileRecordCorrupted);
            recordCount = static_cast<uint32_t>(
                std::min<uint64_t>(sizeRecords, static_cast<uint64_t>(mftRuns.EndVcn()) * spc / rs));
        }
        // The fixed records up to $UpCase must exist.
        if (mftRuns.Count() == 0 || recordCount != sizeRecords || recordCount <= RecordUpCase)
            throw Error(ErrFileRecordCorrupted);

        // $MFTMirr: its first run holds every mirrored record.
        FileRecord mirror(*this);
        mirror.Read(RecordMFTMirr);
        AttrEnumerator mirrorAttrs(mirror);
        FileRecord* holder;
        uint8_t* data = mirrorAttrs.Find(holder, AttrData, 0, nullptr);
        if (!data || !AttrNonResident(data) || AttrFlags(data) != 0 || AttrDataSize(data) % RecordBytes() != 0)
            throw Error(ErrFileRecordCorrupted);
        uint64_t mirrored = AttrDataSize(data) / RecordBytes();
        if (mirrored < 1 || mirrored > recordCount)
            throw Error(ErrFileRecordCorrupted);
        mirrorRecords = static_cast<uint32_t>(mirrored);
        {
            RunlistReader runs(*this, data);
            uint32_t lcn, length;
            if (!runs.Next(lcn, length) || lcn != mirrorCluster ||
                static_cast<uint64_t>(length) * spc < static_cast<uint64_t>(mirrorRecords) * rs)
                throw Error(ErrFileRecordCorrupted);
        }

        // $Boot starts at cluster 0.
        FileRecord boot(*this);
        boot.Read(RecordBoot);
        AttrEnumerator bootAttrs(boot);
        data = bootAttrs.Find(holder, AttrData, 0, nullptr);
        if (!data || !AttrNonResident(data) || AttrFlags(data) != 0 || AttrDataSize(data) < sectorSize)
            throw Error(ErrFileRecordCorrupted);
        {
            RunlistReader runs(*this, data);
            uint32_t lcn, length;
            if (!runs.Next(lcn, length) || lcn != 0)
                throw Error(ErrFileRecordCorrupted);
            uint64_t clusters = (AttrDataSize(data) - 1) / sectorSize / spc + 1;
            bootClusters = static_cast<uint32_t>(std::min<uint64_t>(length, clusters));
        }

        // $Volume: the label, UTF-16 as stored.
        FileRecord volume(*this);
        volume.Read(RecordVolume);
        AttrEnumerator volumeAttrs(volume);
        data = volumeAttrs.Find(holder, AttrVolumeName, 0, nullptr);
        std::memset(label, 0, sizeof label);
        if (data && !AttrNonResident(data)) {
            uint32_t units = std::min<uint32_t>(AttrValueLength(data) / 2, 32);
            std::memcpy(label, AttrValue(data), 2 * units);
        }
    });
}

void NTFSProcessor::LoadBitmapAttr(Bitmap& bitmap, uint32_t bits, AttrEnumerator& attrs, uint32_t type)
{
    load_as(ErrBlockBitmapCorrupted, [&] {
        if (bits == 0) {
            bitmap.Resize(0);
            return;
        }
        const uint32_t spc = sectorsPerBlock;
        const uint32_t bitsPerSector = sectorSize * 8;
        const uint32_t sectors = static_cast<uint32_t>((static_cast<uint64_t>(bits) + bitsPerSector - 1) / bitsPerSector);
        // The attribute is looked at before the map is sized, so that a damaged record
        // does not cost an allocation of its own choosing.
        FileRecord* holder;
        uint8_t* first = attrs.Find(holder, type, 0, nullptr);
        if (!first || !AttrNonResident(first) || AttrFlags(first) != 0 ||
            AttrDataSize(first) < (static_cast<uint64_t>(bits) + 7) / 8)
            throw CorruptBitmap(ErrBlockBitmapCorrupted);
        uint64_t padded = static_cast<uint64_t>(sectors) * bitsPerSector + bitsPerSector;
        if (padded > 0xFFFFFFFFull)
            throw Error(ErrNoMemory);
        bitmap.Resize(static_cast<uint32_t>(padded));
        uint8_t* words = bitmap.Bytes();
        uint8_t* at = words + (sectorSize - reinterpret_cast<uintptr_t>(words) % sectorSize) % sectorSize;
        uint32_t done = 0, vcn = 0;
        while (done < sectors) {
            uint8_t* a = attrs.Find(holder, type, vcn, nullptr);
            if (!a || !AttrNonResident(a) || AttrFlags(a) != 0)
                throw CorruptBitmap(ErrBlockBitmapCorrupted);
            RunlistReader runs(*this, a);
            uint32_t lcn, length, start = vcn;
            while (done < sectors && runs.Next(lcn, length)) {
                if (lcn == StoredRunlist::Sparse)
                    throw CorruptBitmap(ErrBlockBitmapCorrupted);
                uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(length) * spc, sectors - done));
                ReadSectors(lcn * spc, n, at + static_cast<size_t>(done) * sectorSize);
                done += n;
                vcn += length;
            }
            if (vcn == start && done < sectors)
                throw CorruptBitmap(ErrBlockBitmapCorrupted);
        }
        if (at != words)
            std::memmove(words, at, static_cast<size_t>(sectors) * sectorSize);
        bitmap.Shrink(bits);
    });
}

void NTFSProcessor::LoadAttrRunlist(StoredRunlist& runs, FileRecord& record, uint32_t type, uint32_t bits)
{
    load_as(ErrBlockBitmapCorrupted, [&] {
        runs.Clear();
        AttrEnumerator attrs(record);
        const uint64_t clusters = (static_cast<uint64_t>(bits) - 1) / (static_cast<uint64_t>(sectorsPerBlock) * sectorSize * 8) + 1;
        while (runs.EndVcn() < clusters) {
            FileRecord* holder;
            uint32_t vcn = runs.EndVcn();
            uint8_t* a = attrs.Find(holder, type, vcn, nullptr);
            if (!a || !AttrNonResident(a) || AttrFlags(a) != 0)
                throw CorruptBitmap(ErrBlockBitmapCorrupted);
            if (vcn == 0 && AttrDataSize(a) < (static_cast<uint64_t>(bits) + 7) / 8)
                throw CorruptBitmap(ErrBlockBitmapCorrupted);
            RunlistReader reader(*this, a);
            uint32_t lcn, length;
            while (runs.EndVcn() < clusters && reader.Next(lcn, length))
                runs.Add(runs.EndVcn(), lcn, length);
            if (runs.EndVcn() == vcn)
                throw CorruptBitmap(ErrBlockBitmapCorrupted);
        }
        runs.Sort();
    });
}

uint32_t NTFSProcessor::CountDataClusters(FileRecord& record, bool keep, const char* name)
{
    AttrEnumerator attrs(record);
    uint32_t vcn = 0;
    uint64_t result = 0;
    for (;;) {
        FileRecord* holder;
        uint8_t* a = attrs.Find(holder, AttrData, vcn, name);
        if (!a)
            break;
        if (!AttrNonResident(a))
            throw Error(ErrFileRecordCorrupted);
        RunlistReader runs(*this, a);
        uint32_t lcn, length;
        uint64_t next = vcn;
        while (runs.Next(lcn, length)) {
            next += length;
            if (lcn == StoredRunlist::Sparse)
                continue;
            result += length;
            if (!keep)
                usedClusters.SetRange(lcn, lcn + length, false);
        }
        if (next == vcn || next > 0xFFFFFFFFull)
            break;
        vcn = static_cast<uint32_t>(next);
    }
    // Clusters that the file owns must have been counted as used.
    if (result > usedClusterCount)
        throw Error(ErrBlockBitmapCorrupted);
    usedClusterCount -= static_cast<uint32_t>(result);
    return static_cast<uint32_t>(result);
}

// ---------------------------------------------------------------------------------------
// Check

void NTFSProcessor::Check(bool quick, bool, const PartitionInfo* prior)
{
    LoadMFT();
    const uint32_t clusters = blockCount;
    FileRecord bitmapRecord(*this);
    bitmapRecord.Read(RecordBitmap);
    {
        AttrEnumerator attrs(bitmapRecord);
        LoadBitmapAttr(usedClusters, clusters, attrs, AttrData);
    }
    usedClusterCount = usedClusters.CountSet(0, std::min(usedClusters.Count(), clusters));
    freeBlocks = clusters - usedClusterCount;
    flags &= ~(FlagLostClusters | FlagNotClean);
    backupInMiddle = 0;
    stamp = 0;

    if (!quick) {
        FileRecord mft(*this);
        mft.Read(RecordMFT);
        try {
            AttrEnumerator attrs(mft);
            LoadBitmapAttr(recordMap, recordCount, attrs, AttrBitmap);
        } catch (const CorruptBitmap&) {
            throw Error(ErrMFTBitmapCorrupted);
        }
        StampVolume();
        if (!prior || (prior->flags & FlagLostClusters)) {
            FullScan();
        } else {
            fileCount = prior->fileCount;
            directoryCount = prior->directoryCount;
            extraNames = prior->fsBlock1[InfoExtraNames];
            fileBytes = prior->fileBytes;
            badBlocks = prior->badBlocks;
            freeRecords = prior->fsBlock1[InfoFreeRecords];
            if (prior->fsBlock1[InfoBackupInMiddle] & 0xFF) {
                uint32_t middle = clusters / 2;
                if (middle >= usedClusters.Count() || !usedClusters.Test(middle))
                    throw Error(kBackupNotUsed);
                usedClusters.Clear(middle);
                --usedClusterCount;
                backupInMiddle = 1;
            }
        }
    }

    // The log, the volume bitmap and the bad clusters leave the used count always, and
    // the used map in a full check: they are rebuilt, not copied.
    FileRecord special(*this);
    special.Read(RecordLogFile);
    logClusters = CountDataClusters(special, quick, nullptr);
    CountDataClusters(bitmapRecord, quick, nullptr);
    special.Read(RecordBadClus);
    badBlocks = CountDataClusters(special, false, "$Bad");

    fsSectors = ReportedSectors();
    CheckCleanShutdown(quick);
    if (!quick) {
        CheckMirror();
        CheckBackupBootSector();
    }
}

// As ntfs-3g compares them when it mounts: each mirrored record that the MFT holds must
// be the same in the mirror over the bytes the MFT's copy uses.
void NTFSProcessor::CheckMirror()
{
    SectorBuffer mft(recordSectors, sectorSize), mirror(recordSectors, sectorSize);
    for (uint32_t n = 0; n < mirrorRecords; ++n) {
        TransferRecord(false, mft.data(), n);
        const std::vector<uint32_t> places = MirrorPlaces(n);
        for (uint32_t k = 0; k < recordSectors; ++k)
            ReadSectors(places[k], 1, mirror.data() + static_cast<size_t>(k) * sectorSize);
        if (std::memcmp(mft.data(), "FILE", 4) != 0)
            continue;
        const uint32_t used = std::min<uint32_t>(Get32(mft.data() + 0x18), RecordBytes());
        if (std::memcmp(mft.data(), mirror.data(), used) != 0)
            throw Error(kMirrorDiffers);
    }
}

// The backup boot sector must be the boot sector's copy: in the middle cluster where the
// volume keeps it there, else in the volume's last sector or, for a volume smaller than
// its partition, in the partition's last one, where ntfsfix looks for it. A volume whose
// partition has no sector left after it has no backup to compare; one opened from its
// backup has no other boot sector.
void NTFSProcessor::CheckBackupBootSector()
{
    if (bootCopy)
        return;
    std::vector<uint32_t> places;
    if (backupInMiddle)
        places.push_back(blockCount / 2 * sectorsPerBlock);
    else if (totalSectors < sectorCount)
        places = {totalSectors, sectorCount - 1};
    if (places.empty())
        return;
    SectorBuffer sectors(2, sectorSize);
    ReadSectors(0, 1, sectors.data());
    // The partition's last sector may lie past the file system's: read as the partition's.
    for (uint32_t at : places)
        if (ReadSectorQuietly(at, sectors.data() + sectorSize) &&
            std::memcmp(sectors.data(), sectors.data() + sectorSize, sectorSize) == 0)
            return;
    throw Error(backupInMiddle ? kMiddleBootSector : kBackupBootSector);
}

void NTFSProcessor::CountNames(AttrEnumerator& attrs, uint32_t& names)
{
    names = 0;
    attrs.Enum(
        AttrFileName,
        [](FileRecord&, uint8_t* a, void* user) {
            *static_cast<uint32_t*>(user) += counts_as_name(a);
            return true;
        },
        &names);
}

uint64_t NTFSProcessor::SumDataBytes(AttrEnumerator& attrs)
{
    uint64_t bytes = 0;
    attrs.Enum(
        AttrData,
        [](FileRecord&, uint8_t* a, void* user) {
            *static_cast<uint64_t*>(user) += data_bytes(a);
            return true;
        },
        &bytes);
    return bytes;
}

uint64_t NTFSProcessor::ClaimRuns(Bitmap& claimed, const uint8_t* attribute)
{
    RunlistReader runs(*this, attribute);
    uint32_t lcn, length;
    uint64_t total = 0;
    while (runs.Next(lcn, length)) {
        if (lcn == StoredRunlist::Sparse)
            continue;
        if (claimed.CountSet(lcn, lcn + length) != 0)
            throw Error(ErrRunlistCorrupted);
        claimed.SetRange(lcn, lcn + length, true);
        total += length;
    }
    return total;
}

void NTFSProcessor::StampVolume()
{
    // FNV-1a over the boot sector and the clusters and records in use: a resize, a move
    // or a copy onto the place changes the boot sector, and a file written, grown, moved
    // or deleted changes a bitmap, so a stamp that matches names the volume as checked.
    Digest d;
    SectorBuffer boot(1, sectorSize);
    ReadSectors(0, 1, boot.data());
    d.Bytes(boot.data(), sectorSize);
    for (const Bitmap* map : {&usedClusters, &recordMap}) {
        d.Word(map->Count());
        for (uint32_t w = 0; w < map->WordCount(); ++w)
            d.Word(map->Words()[w]);
    }
    stamp = d.Stamp();
}

void NTFSProcessor::FullScan()
{
    const uint32_t clusters = blockCount, spc = sectorsPerBlock, rs = recordSectors;
    Bitmap claimed(clusters);
    directoryCount = 0;
    fileCount = 0;
    extraNames = 0;
    fileBytes = 0;
    freeRecords = 0;
    // 64 KiB of records a read: a larger buffer is fresh pages to fault in, which cost
    // more than the reads they would save.
    const uint32_t BatchSectors = std::max<uint32_t>(rs, (64u << 10) / sectorSize);
    SectorBuffer batch(BatchSectors, sectorSize);
    FileRecord record(*this);

    auto examine = [&](uint32_t r, const uint8_t* image) {
        try {
            record.Read(r, image);
        } catch (const NoFileRecordMagic&) {
            if (recordMap.Test(r))
                throw;
            ++freeRecords;
            return;
        }
        if (!record.InUse()) {
            if (recordMap.Test(r))
                throw Error(ErrMFTBitmapCorrupted);
            ++freeRecords;
            return;
        }
        if (!recordMap.Test(r))
            throw Error(ErrMFTBitmapCorrupted);
        uint64_t base = record.BaseReference();
        if (base == 0) {
            if (record.IsDirectory())
                ++directoryCount;
            if (r >= FirstUserRecord) {
                ++fileCount;
                AttrEnumerator attrs(record);
                uint32_t names;
                CountNames(attrs, names);
                if (names > 1)
                    extraNames += names - 1;
                fileBytes += SumDataBytes(attrs);
            }
        }
        // Every cluster may belong to one attribute only.
        bool nonResident = false, residentName = false;
        for (uint8_t* a = record.Atributes(); AttrType(a) != AttrEnd; a += AttrLength(a)) {
            if (!AttrNonResident(a)) {
                if (AttrType(a) == AttrFileName && AttrNameLength(a) == 0)
                    residentName = true;
                continue;
            }
            nonResident = true;
            ClaimRuns(claimed, a);
        }
        uint32_t owner = base == 0 ? r : static_cast<uint32_t>(base);
        bool keeps = residentName && (owner == RecordLogFile || owner == RecordBitmap);
        if (!nonResident && !keeps)
            recordMap.Clear(r);
    };

    uint32_t r = 0;
    while (r < recordCount) {
        // A batch: the consecutive records that the rest of one MFT run holds.
        uint32_t records = 0, first = 0;
        uint32_t rest, lcn;
        if (rs > spc) {
            uint32_t perRecord = rs / spc;
            lcn = mftRuns.Lookup(static_cast<uint32_t>(static_cast<uint64_t>(r) * perRecord), rest);
            records = rest / perRecord;
            first = lcn * spc;
        } else {
            uint32_t perCluster = spc / rs;
            lcn = mftRuns.Lookup(r / perCluster, rest);
            uint64_t sectors = static_cast<uint64_t>(rest) * spc - (r % perCluster) * rs;
            records = static_cast<uint32_t>(std::min<uint64_t>(sectors / rs, 0xFFFFFFFFull));
            first = lcn * spc + (r % perCluster) * rs;
        }
        records = std::min({records, BatchSectors / rs, recordCount - r});
        if (lcn >= clusters || records == 0) {
            TransferRecord(false, batch.data(), r);
            examine(r, batch.data());
            ++r;
            continue;
        }
        ReadSectors(first, records * rs, batch.data());
        for (uint32_t i = 0; i < records; ++i)
            examine(r + i, batch.data() + static_cast<size_t>(i) * rs * sectorSize);
        r += records;
    }

    // Clusters marked used on disk that no file owns are lost; the one at half the
    // cluster count may be a backup boot sector kept in the middle of the volume.
    const uint32_t* have = claimed.Words();
    const uint32_t* used = usedClusters.Words();
    for (uint32_t w = 0; w < claimed.WordCount(); ++w) {
        uint32_t differ = have[w] ^ used[w];
        if (!differ)
            continue;
        if (differ & have[w])
            throw CorruptBitmap(ErrBlockBitmapCorrupted);
        for (uint32_t bit = 0; bit < 32; ++bit) {
            if (!(differ & (1u << bit)))
                continue;
            uint32_t c = w * 32 + bit;
            if (c >= clusters)
                break;
            usedClusters.Clear(c);
            --usedClusterCount;
            if (c == clusters / 2 && IsBootCopy(c)) {
                backupInMiddle = 1;
                continue;
            }
            flags |= FlagLostClusters;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Clean shutdown

bool NTFSProcessor::LogFileIsClean(FileRecord& record)
{
    AttrEnumerator attrs(record);
    FileRecord* holder;
    uint8_t* data = attrs.Find(holder, AttrData, 0, nullptr);
    if (!data || !AttrNonResident(data))
        return false;
    RunlistReader runs(*this, data);
    uint32_t lcn, length;
    if (!runs.Next(lcn, length) || lcn == StoredRunlist::Sparse)
        return false;
    const uint64_t runBytes = static_cast<uint64_t>(length) * sectorsPerBlock * sectorSize;
    SectorBuffer sector(1, sectorSize);
    ReadSectors(lcn * sectorsPerBlock, 1, sector.data());
    const uint8_t* s = sector.data();
    // A log that was emptied (all bytes 0xFF) holds nothing to replay.
    if (std::all_of(s, s + 512, [](uint8_t b) { return b == 0xFF; }))
        return true;
    // Two restart pages; the one with the later LSN is current.
    bool found = false, clean = false;
    uint64_t latest = 0;
    // The second page follows the first at the system page size that the first names,
    // or at the usual 4 KB when the first is unreadable.
    uint32_t pageSize = 4096;
    for (int page = 0; page < 2; ++page) {
        if (page == 1) {
            if (pageSize < sectorSize || pageSize > 65536 || (pageSize & (pageSize - 1)) || pageSize >= runBytes)
                break;
            ReadSectors(lcn * sectorsPerBlock + pageSize / sectorSize, 1, sector.data());
        }
        if (std::memcmp(s, "RSTR", 4) != 0) {
            if (page == 0 && std::memcmp(s, "CHKD", 4) == 0)
                return false;
            continue;
        }
        if (page == 0)
            pageSize = Get32(s + RestartSystemPageSize);
        uint32_t area = Get16(s + RestartAreaOffset);
        if (area % 8 != 0 || area < 0x1E || area + 0x10 > 510)
            continue;
        uint64_t lsn = Get64(s + area + AreaCurrentLsn);
        bool pageClean = (Get16(s + area + AreaFlags) & AreaVolumeIsClean) != 0 ||
                         Get16(s + area + AreaClientInUseList) == NoClient;
        if (!found || lsn >= latest) {
            latest = lsn;
            clean = pageClean;
        }
        found = true;
    }
    return found && clean;
}

void NTFSProcessor::CheckCleanShutdown(bool quick)
{
    bool clean = true;
    FileRecord volume(*this);
    volume.Read(RecordVolume);
    {
        AttrEnumerator attrs(volume);
        FileRecord* holder;
        uint8_t* info = attrs.Find(holder, AttrVolumeInformation, 0, nullptr);
        if (!info || AttrNonResident(info) || AttrValueLength(info) < VolumeInfoFlags + 2 ||
            (Get16(AttrValue(info) + VolumeInfoFlags) & VolumeIsDirty))
            clean = false;
    }
    if (clean) {
        FileRecord log(*this);
        log.Read(RecordLogFile);
        clean = LogFileIsClean(log);
    }
    if (clean)
        return;
    // Windows replays its log at the next mount; until then nothing may rewrite the
    // volume. A search still reports the find, flagged.
    flags |= FlagNotClean;
    if (!quick)
        throw Error(ErrUnfinishedTransactions);
}

// ---------------------------------------------------------------------------------------
// Snapshot check

namespace {

// Record states of the snapshot check.
constexpr uint32_t StateUnknown = 0;  // not in use, or not known yet
constexpr uint32_t StateFirstName = 1; // a file whose first name has not been met yet
constexpr uint32_t StateNamed = 2;    // a file whose first name has been met
constexpr uint32_t StateInUse = 3;    // in use, not counted as a file

} // namespace

// The snapshot check reads each record of the MFT and each cluster of the two bitmaps
// once, taking them in the order they lie on disk, and proves them consistent:
//  1. load the runs of the MFT bitmap and of the volume bitmap, and hand the drive the
//     metadata the check itself reads;
//  2. number the work items (the records, then the clusters of the MFT bitmap, then
//     those of the volume bitmap) and clear the findings;
//  3. take the first item not processed, extended over the unprocessed ones after it:
//     records are examined one by one (an extension record pulls in its base first),
//     bitmap clusters are compared with what the records examined so far claim;
//  4. clusters neither free nor claimed by a file are lost, but for the copy of the boot
//     sector in the middle cluster;
//  5. the size is reported, and the volume must have been shut down clean.

// What the steps share: the bitmaps' runs, the numbering of the work items, the record
// examined and the buffer that reads take.
struct NTFSProcessor::SnapshotWork {
    explicit SnapshotWork(NTFSProcessor& fs) : record(fs) {}
    StoredRunlist mftBitmapRuns, bitmapRuns;
    uint32_t k = 1;              // records a cluster holds, at least 1
    uint32_t bitsPerCluster = 0; // bits of a bitmap cluster
    uint32_t mftBitmapItems = 0; // the first item of the MFT bitmap's clusters
    uint32_t bitmapItems = 0;    // the first item of the volume bitmap's clusters
    uint32_t items = 0;
    uint32_t limit = 0;          // clusters one read takes at most
    FileRecord record;           // shared by an examination and the base it pulls in
    SectorBuffer buffer;
};

void NTFSProcessor::CheckSnapshot()
{
    LoadMFT();
    SnapshotWork work(*this);
    LoadSnapshotBitmaps(work);
    NumberSnapshotItems(work);
    // With no preference from the drive (none of this system's disks has one), the items
    // are taken in order, each extended over the following unprocessed ones.
    for (;;) {
        int64_t next = processed.FindNthClear(0, 0, work.items);
        if (next < 0)
            break;
        const uint32_t item = static_cast<uint32_t>(next);
        if (item < work.mftBitmapItems)
            ReadSnapshotRecords(work, item);
        else
            ReadSnapshotBitmap(work, item);
    }
    FindLostClusters();
    fsSectors = ReportedSectors();
    CheckCleanShutdown(false);
}

void NTFSProcessor::LoadSnapshotBitmaps(SnapshotWork& work)
{
    const uint32_t clusters = blockCount, spc = sectorsPerBlock, rs = recordSectors;
    work.k = std::max<uint32_t>(1, spc / rs);
    {
        FileRecord record(*this);
        record.Read(RecordMFT);
        try {
            LoadAttrRunlist(work.mftBitmapRuns, record, AttrBitmap, recordCount);
        } catch (const CorruptBitmap&) {
            throw Error(ErrMFTBitmapCorrupted);
        }
        record.Read(RecordBitmap);
        LoadAttrRunlist(work.bitmapRuns, record, AttrData, clusters);
    }
    // The metadata that the check itself reads, handed to the drive first.
    const uint32_t k = work.k;
    processed.Resize(static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(k) * clusters, 0xFFFFFFFFu)));
    mftRuns.MarkClusters(processed, k);
    work.mftBitmapRuns.MarkClusters(processed, k);
    work.bitmapRuns.MarkClusters(processed, k);
    PassSnapshotBitmap(0, spc / k, processed);
}

void NTFSProcessor::NumberSnapshotItems(SnapshotWork& work)
{
    const uint32_t clusters = blockCount, spc = sectorsPerBlock;
    // From here on one bit per work item: the records, then the clusters of the MFT
    // bitmap, then those of the volume bitmap.
    work.bitsPerCluster = spc * sectorSize * 8;
    const uint32_t mftBitmapClusters = (recordCount - 1) / work.bitsPerCluster + 1;
    const uint32_t bitmapClusters = (clusters - 1) / work.bitsPerCluster + 1;
    work.mftBitmapItems = recordCount;
    work.bitmapItems = recordCount + mftBitmapClusters;
    work.items = work.bitmapItems + bitmapClusters;
    processed.Resize(work.items);
    usedClusters.Resize(clusters);
    recordStates.Resize(recordCount, StateInUse);
    directoryCount = 0;
    fileCount = 0;
    extraNames = 0;
    fileBytes = 0;
    freeRecords = 0;
    usedClusterCount = 0;
    logClusters = 0;
    badBlocks = 0;
    freeBlocks = 0;
    flags &= ~(FlagLostClusters | FlagNotClean);
    backupInMiddle = 0;

    work.limit = std::max<uint32_t>(1, (256u << 10) / sectorSize / spc);
    work.buffer.Allocate(std::max(work.limit * spc, recordSectors), sectorSize);
}

// Reads the records from r on, as far as they lie together and are not processed yet,
// and examines each.
void NTFSProcessor::ReadSnapshotRecords(SnapshotWork& work, uint32_t r)
{
    const uint32_t clusters = blockCount, spc = sectorsPerBlock, rs = recordSectors;
    const uint32_t k = work.k, limit = work.limit;
    uint8_t* const buffer = work.buffer.data();
    if (r >= recordCount)
        throw Error(kSnapshotRecordNumber);
    if (processed.Test(r))
        throw Error(kRecordProcessed);
    uint32_t rest, lcn, count = 0, first = 0;
    if (rs > spc) {
        lcn = mftRuns.Lookup(static_cast<uint32_t>(static_cast<uint64_t>(r) * (rs / spc)), rest);
        count = std::min(rest, limit) / (rs / spc);
        first = lcn * spc;
    } else {
        lcn = mftRuns.Lookup(r / k, rest);
        uint64_t sectors = static_cast<uint64_t>(std::min(rest, limit)) * spc - (r % k) * rs;
        count = static_cast<uint32_t>(sectors / rs);
        first = lcn * spc + (r % k) * rs;
    }
    count = std::min(count, recordCount - r);
    // Stop before the first record that an extension already pulled in.
    for (uint32_t i = 1; i < count; ++i)
        if (processed.Test(r + i)) {
            count = i;
            break;
        }
    if (lcn >= clusters || count == 0) {
        TransferRecord(false, buffer, r);
        ExamineSnapshotRecord(work, r, buffer, 0);
        return;
    }
    ReadSectors(first, count * rs, buffer);
    for (uint32_t i = 0; i < count; ++i)
        if (!processed.Test(r + i))
            ExamineSnapshotRecord(work, r + i, buffer + static_cast<size_t>(i) * rs * sectorSize, 0);
}

// Examines record r (from `image`, or read singly); `extension` is the reference of an
// extension record whose base r is, 0 otherwise. Counts the file, its names and bytes,
// and claims its clusters.
void NTFSProcessor::ExamineSnapshotRecord(SnapshotWork& work, uint32_t r, const uint8_t* image, uint64_t extension)
{
    processed.Set(r);
    FileRecord& rec = work.record;
    try {
        rec.Read(r, image);
    } catch (const NoFileRecordMagic&) {
        if (extension)
            throw Error(ErrInvalidFileReference);
        ++freeRecords;
        return;
    }
    if (extension) {
        try {
            rec.CheckFileRef(extension);
        } catch (const Error& e) {
            if (passes_through(e) && e.code() != ErrInternal)
                throw;
            throw Error(ErrInvalidFileReference);
        }
        if (rec.BaseReference() != 0)
            throw Error(ErrInvalidFileReference);
    }
    const bool bitmapKnown = processed.Test(work.mftBitmapItems + r / work.bitsPerCluster);
    if (!rec.InUse()) {
        if (recordStates.Get(r) != StateUnknown)
            throw Error(ErrMFTBitmapCorrupted);
        ++freeRecords;
        return;
    }
    if (bitmapKnown && recordStates.Get(r) == StateUnknown)
        throw Error(ErrMFTBitmapCorrupted);
    recordStates.Set(r, StateInUse);
    const uint64_t baseRef = rec.BaseReference();
    uint32_t owner = r;
    if (baseRef == 0) {
        if (rec.IsDirectory())
            ++directoryCount;
        if (r >= FirstUserRecord) {
            ++fileCount;
            recordStates.Set(r, StateFirstName);
        }
    } else {
        owner = static_cast<uint32_t>(baseRef);
        if ((baseRef & 0xFFFF00000000ull) != 0 || owner >= recordCount)
            throw Error(ErrInvalidFileReference);
        if (!processed.Test(owner)) {
            // The base first, singly; then this record again.
            ExamineSnapshotRecord(work, owner, nullptr, baseRef);
            rec.Read(r, image);
        } else if (recordStates.Get(owner) == StateUnknown) {
            throw Error(ErrInvalidFileReference);
        }
    }
    // Names and data of this record; clusters claimed.
    uint32_t names = 0;
    uint64_t bytes = 0;
    for (uint8_t* a = rec.Atributes(); AttrType(a) != AttrEnd; a += AttrLength(a)) {
        const uint32_t type = AttrType(a);
        if (type == AttrFileName)
            names += counts_as_name(a);
        if (type == AttrData)
            bytes += data_bytes(a);
        if (!AttrNonResident(a))
            continue;
        const uint32_t length = static_cast<uint32_t>(ClaimRuns(usedClusters, a));
        if (type != AttrData)
            usedClusterCount += length;
        else if (owner == RecordLogFile)
            logClusters += length;
        else if (owner == RecordBadClus)
            badBlocks += length;
        else if (owner != RecordBitmap)
            usedClusterCount += length;
    }
    const uint32_t state = recordStates.Get(owner);
    if (state == StateInUse)
        return;
    if (state == StateFirstName && names > 0) {
        recordStates.Set(owner, StateNamed);
        --names;
    }
    fileBytes += bytes;
    extraNames += names;
}

// Reads the clusters of a bitmap from work item `item` on, as far as they lie together,
// and compares them with the records: the MFT bitmap's bits with the records examined,
// the volume bitmap's free clusters with those the records claimed.
void NTFSProcessor::ReadSnapshotBitmap(SnapshotWork& work, uint32_t item)
{
    const uint32_t clusters = blockCount, spc = sectorsPerBlock;
    const uint32_t bitsPerCluster = work.bitsPerCluster;
    const bool mftBitmap = item < work.bitmapItems;
    const uint32_t vcn = item - (mftBitmap ? work.mftBitmapItems : work.bitmapItems);
    const StoredRunlist& runs = mftBitmap ? work.mftBitmapRuns : work.bitmapRuns;
    const uint32_t regionEnd = mftBitmap ? work.bitmapItems : work.items;
    uint32_t rest;
    uint32_t lcn = runs.Lookup(vcn, rest);
    if (lcn >= clusters)
        throw Error(mftBitmap ? ErrMFTBitmapCorrupted : ErrBlockBitmapCorrupted);
    uint32_t count = std::min({rest, work.limit, regionEnd - item});
    for (uint32_t i = 0; i < count; ++i)
        if (processed.Test(item + i))
            throw Error(mftBitmap ? kMFTBitmapProcessed : kBitmapProcessed);
    ReadSectors(lcn * spc, count * spc, work.buffer.data());
    const uint8_t* bits = work.buffer.data();
    const uint64_t firstBit = static_cast<uint64_t>(vcn) * bitsPerCluster;
    const uint64_t bitCount = static_cast<uint64_t>(count) * bitsPerCluster;
    for (uint32_t i = 0; i < count; ++i)
        processed.Set(item + i);
    if (mftBitmap) {
        for (uint64_t b = 0; b < bitCount && firstBit + b < recordCount; ++b) {
            const uint32_t r = static_cast<uint32_t>(firstBit + b);
            const bool set = bits[b / 8] >> (b % 8) & 1;
            if (processed.Test(r)) {
                if ((recordStates.Get(r) == StateUnknown) == set)
                    throw Error(ErrMFTBitmapCorrupted);
            } else {
                recordStates.Set(r, set ? StateInUse : StateUnknown);
            }
        }
        return;
    }
    // The free clusters 32 at a time: a volume of 2^28 clusters has too many to take one
    // by one. A cluster of the bitmap holds a multiple of 32 bits, so the piece starts on
    // a word of the map.
    const uint64_t end = firstBit < clusters ? std::min<uint64_t>(bitCount, clusters - firstBit) : 0;
    uint32_t* used = usedClusters.Words() + firstBit / 32;
    for (uint64_t b = 0; b < end; b += 32) {
        uint32_t free = ~Get32(bits + b / 8);
        if (end - b < 32)
            free &= (1u << (end - b)) - 1;
        if (used[b / 32] & free)
            throw Error(ErrBlockBitmapCorrupted);
        used[b / 32] |= free;
        freeBlocks += CountBits(free);
    }
}

// Clusters neither free on disk nor owned by a file.
void NTFSProcessor::FindLostClusters()
{
    const uint32_t clusters = blockCount;
    for (uint32_t w = 0; w < usedClusters.WordCount(); ++w) {
        uint32_t missing = ~usedClusters.Words()[w];
        if (w == usedClusters.WordCount() - 1 && clusters % 32)
            missing &= (1u << clusters % 32) - 1;
        for (uint32_t bit = 0; missing && bit < 32; ++bit) {
            if (!(missing & (1u << bit)))
                continue;
            const uint32_t c = w * 32 + bit;
            if (c == clusters / 2 && IsBootCopy(c)) {
                backupInMiddle = 1;
                usedClusters.Set(c);
                continue;
            }
            flags |= FlagLostClusters;
        }
    }
}

bool NTFSProcessor::IsBootCopy(uint32_t cluster)
{
    if (blockCount < 2)
        return false;
    SectorBuffer sectors(2, sectorSize);
    ReadSectors(bootCopy, 1, sectors.data());
    ReadSectors(cluster * sectorsPerBlock, 1, sectors.data() + sectorSize);
    return std::memcmp(sectors.data(), sectors.data() + sectorSize, sectorSize) == 0;
}

void NTFSProcessor::GetSnapshotBitmap(CompactArray& map, Bitmap& used)
{
    map.Resize(1, 0);
    std::swap(used, usedClusters);
    PassSnapshotBitmap(0, sectorsPerBlock, used);
}

// ---------------------------------------------------------------------------------------
// Record exchange

void NTFSProcessor::GetInfo(PartitionInfo& record) const
{
    FSProcessor::GetInfo(record);
    record.fsBlock1[InfoBootSectors] = bootClusters * sectorsPerBlock;
    record.fsBlock1[InfoRecordBytes] = RecordBytes();
    record.fsBlock1[InfoRecordCount] = recordCount;
    record.fsBlock1[InfoFreeRecords] = freeRecords;
    record.fsBlock1[InfoExtraNames] = extraNames;
    record.fsBlock1[InfoLogClusters] = logClusters;
    record.fsBlock1[InfoUsedClusters] = usedClusterCount;
    record.fsBlock1[InfoBackupInMiddle] = backupInMiddle;
    record.fsBlock1[InfoStamp] = stamp;
}

void NTFSProcessor::SetInfo(const PartitionInfo& record)
{
    if (!IsNtfsSectorSize(record.sectorSize))
        throw Error(kSectorSize);
    uint32_t partition = drive ? sectorCount : record.sectorCount;
    if (partition < record.fsSectors)
        throw Error(kInvalidInfo);
    FSProcessor::SetInfo(record);
    bootClusters = record.sectorsPerBlock ? record.fsBlock1[InfoBootSectors] / record.sectorsPerBlock : 0;
    recordSectors = record.fsBlock1[InfoRecordBytes] / record.sectorSize;
    recordCount = record.fsBlock1[InfoRecordCount];
    freeRecords = record.fsBlock1[InfoFreeRecords];
    extraNames = record.fsBlock1[InfoExtraNames];
    logClusters = record.fsBlock1[InfoLogClusters];
    usedClusterCount = record.fsBlock1[InfoUsedClusters];
    backupInMiddle = static_cast<uint8_t>(record.fsBlock1[InfoBackupInMiddle]);
    stamp = record.fsBlock1[InfoStamp];
    fsSectors = partition;
}

// ---------------------------------------------------------------------------------------
// Label

bool NTFSProcessor::SetVolumeName(FileRecord& volume, const char* name)
{
    // The label is UTF-16 as stored, up to 32 units; trailing zero units are not stored.
    uint32_t length = sizeof label;
    while (length >= 2 && name[length - 2] == 0 && name[length - 1] == 0)
        length -= 2;
    uint8_t* a = volume.FindAttr(AttrVolumeName, 0, nullptr);
    if (!a || AttrNonResident(a))
        return false;
    const uint32_t valueAt = Get16(a + AttValueOffset);
    try {
        volume.ResizeAttr(a, valueAt + length);
    } catch (const FullCopyingRequired&) {
        return false;
    }
    Put32(a + AttValueLength, length);
    std::memcpy(a + valueAt, name, length);
    return true;
}

std::vector<uint32_t> NTFSProcessor::MirrorPlaces(uint32_t n) const
{
    std::vector<uint32_t> places(recordSectors);
    for (uint32_t k = 0; k < recordSectors; ++k)
        places[k] = mirrorCluster * sectorsPerBlock + n * recordSectors + k;
    return places;
}

uint32_t NTFSProcessor::RewriteRecord(const std::vector<uint32_t>& places, const uint8_t* image)
{
    SectorBuffer before(recordSectors, sectorSize);
    for (uint32_t k = 0; k < recordSectors; ++k)
        ReadSectors(places[k], 1, before.data() + static_cast<size_t>(k) * sectorSize);
    WriteRecordChanges(places, before.data(), image);
    return recordSectors;
}

uint32_t NTFSProcessor::WriteRecord(FileRecord& record)
{
    SectorBuffer image(recordSectors, sectorSize);
    const uint32_t n = record.Number();
    // Rewritten where it lies, its sequence number kept: a stop half-way leaves whole
    // sectors of the old record or of the new one, never a record torn between them.
    record.Save(image.data(), FileRecord::Stamp::Kept);
    RewriteRecord(RecordPlaces(n), image.data());
    // The first records are mirrored: a mirror that differs from the MFT is a damaged
    // volume to chkdsk and ntfsfix.
    if (n >= mirrorRecords)
        return recordSectors;
    return recordSectors + RewriteRecord(MirrorPlaces(n), image.data());
}

bool NTFSProcessor::WriteVolumeName(const char* name)
{
    FileRecord volume(*this);
    volume.Read(RecordVolume);
    if (!SetVolumeName(volume, name))
        return false;
    WriteRecord(volume);
    return true;
}

void NTFSProcessor::SetLabel(const OperationParams& params)
{
    LoadMFT();
    if (!params.setLabel)
        return;
    MakeUncancellable();
    if (!WriteVolumeName(params.label))
        throw Error(ErrSetLabel);
    std::memcpy(label, params.label, sizeof label);
}

// ---------------------------------------------------------------------------------------
// Stream-out and boot record


void NTFSProcessor::StreamOut(FSProcessor& target, StreamOutHooks* hooks)
{
    // The used clusters as the volume's own bitmap names them, less the bad ones; the
    // record the caller holds must still describe the volume on the disk.
    const uint32_t keptSpc = sectorsPerBlock, keptClusters = blockCount;
    Open();
    if (sectorsPerBlock != keptSpc || blockCount != keptClusters)
        throw Error(kStreamGeometry);
    const uint8_t middle = backupInMiddle; // found by the full check the record comes from
    Check(true, false, nullptr);
    backupInMiddle = middle;
    const uint32_t spc = sectorsPerBlock, clusters = blockCount;
    // The backup boot sector lies past the clusters, at the sector the total names: a
    // copy without it is a volume the tools call damaged.
    const bool backup = totalSectors >= clusters * spc && totalSectors < sectorCount && !backupInMiddle;
    target.StartProgress(spc * (clusters - freeBlocks - badBlocks) + (backup ? 1 : 0));
    const uint32_t batch = std::max<uint32_t>(1, 4194304u / (spc * sectorSize + 4));
    SectorBuffer data(batch * spc, sectorSize);
    std::vector<uint32_t> list(batch);
    uint32_t n = 0;
    const uint32_t limit = std::min(clusters, usedClusters.Count());
    for (int64_t c = usedClusters.FindNthSet(0, 0, limit); c >= 0; c = usedClusters.FindNthSet(c + 1, 0, limit)) {
        list[n++] = static_cast<uint32_t>(c);
        if (n == batch) {
            StreamBlocks(target, list.data(), n, data.data(), hooks);
            n = 0;
        }
        if (static_cast<uint32_t>(c) + 1 >= limit)
            break;
    }
    if (n)
        StreamBlocks(target, list.data(), n, data.data(), hooks);
    if (backup) {
        if (hooks)
            hooks->BeforeRead();
        ReadSectors(totalSectors, 1, data.data());
        if (hooks)
            hooks->AfterRead();
        target.WriteSectors(totalSectors, 1, data.data());
        target.ReportProgress();
    }
}

void NTFSProcessor::UpdateBootRecord(const OperationParams& params)
{
    SectorBuffer boot(1, sectorSize);
    ReadSectors(0, 1, boot.data());
    uint8_t* b = boot.data();
    if (b[510] != 0x55 || b[511] != 0xAA || std::memcmp(b + 3, "NTFS    ", 8) != 0)
        throw Error(ErrInvalidFormat);
    if (!params.keepBootRecord) {
        uint16_t heads = 0, perTrack = 0;
        GetDriveGeometry(heads, perTrack);
        Put16(b + 0x18, perTrack);
        Put16(b + 0x1A, heads);
        Put32(b + 0x1C, params.hiddenBase <= startSector ? startSector - params.hiddenBase : 0);
    }
    // The backup is where the boot sector's own total names it (or in the middle of the
    // volume where an older system put it), never in the slack after the clusters.
    const uint64_t total = Get64(b + 0x28);
    const uint32_t spc = b[0x0D] ? b[0x0D] : sectorsPerBlock;
    uint64_t backup = total;
    if (backupInMiddle)
        backup = static_cast<uint64_t>(total / spc / 2) * spc;
    if (backup == 0 || backup >= sectorCount)
        throw Error(ErrInvalidFormat);
    MakeUncancellable();
    WriteSectors(0, 1, b);
    WriteSectors(static_cast<uint32_t>(backup), 1, b);
    newHiddenSectors = Get32(b + 0x1C);
}

} // namespace resizer

void RegisterNTFSProcessor()
{
    resizer::RegisterSignatureTest(FS_NTFS, resizer::NTFSProcessor::Signature);
    resizer::RegisterSignatureMarks(FS_NTFS, {resizer::BootSignatureMark});
    resizer::RegisterProcessorFactory(FS_NTFS, []() -> resizer::FSProcessor* { return new resizer::NTFSProcessor; },
                                      CapCheck | CapResize | CapMove | CapCopy | CapFormat | CapLabel | CapStreamOut);
}
