/*
 * Treats a partition as a plain run of sectors and copies, wipes or streams it without knowing its
 * contents, apart from the boot sectors of NTFS, FAT16 and FAT32. SetInfo and Prepare settle the
 * size, the hidden sector count and the kind of boot sector to expect, and Resize relies on those
 * fields. The partition's first sector is patched only after its bytes pass the check for that
 * kind. The backup follows it, since the primary says where the backup lies.
 */
#include "resizer/fsnone/fs_none.h"

#include <algorithm>
#include <cstring>

#include "resizer/generic/error_table.h"
#include "resizer/generic/lost_starts.h"
#include "resizer/generic/processors.h"
#include "resizer/generic/signature.h"
#include "resizer/library/array.h"
#include "resizer/library/bitmap.h"
#include "resizer/library/endian.h"

namespace resizer {

// The failures this processor reports.
namespace fsnone_failures {
// ---- Partition information
RESIZER_ERROR_ROW(kInvalidInfo, ErrInternal, "Internal error: invalid partition information in fsnone/fs_none");
// ---- Stream-out
RESIZER_ERROR_ROW(kNoHooks, ErrInternal, "Internal error: stream-out hooks not specified in fsnone/fs_none");
} // namespace fsnone_failures

using namespace fsnone_failures;

namespace {

bool patches(uint32_t kind) { return kind == FS_NTFS || kind == FS_FAT16 || kind == FS_FAT32; }

} // namespace

NoFSProcessor::NoFSProcessor() { directoryCount = 0; }

// After the signature and sector size come the marks of the kind: the NTFS name at byte 3, or for
// FAT a power-of-two cluster size and nonzero reserved sectors and FAT count. The 16-bit FAT size
// at byte 22 tells FAT16 from FAT32, where it is zero.
bool NoFSProcessor::IsBootSectorOfKind(const uint8_t* s, uint32_t kind, uint32_t sectorSize)
{
    if (!HasBootSignature(s) || le16(s + 11) != sectorSize)
        return false;
    if (kind == FS_NTFS)
        return std::memcmp(s + 3, "NTFS    ", 8) == 0;
    uint8_t spc = s[13];
    bool bpb = spc != 0 && (spc & (spc - 1)) == 0 && le16(s + 14) != 0 && s[16] != 0;
    if (kind == FS_FAT32)
        return bpb && le16(s + 22) == 0 && le32(s + 36) != 0 && std::memcmp(s + 82, "FAT32   ", 8) == 0;
    if (kind == FS_FAT16)
        return bpb && le16(s + 22) != 0 && le16(s + 17) != 0;
    return false;
}

void NoFSProcessor::PatchBootSector(uint8_t* s, uint16_t heads, uint16_t sectorsPerTrack, uint32_t hidden)
{
    put16(s + 24, sectorsPerTrack);
    put16(s + 26, heads);
    put32(s + 28, hidden);
}

// Leaves the buffer untouched and returns false unless it holds the expected boot sector, stating
// this partition's own sector size. Callers use the result to decide whether to write it back or
// go on to the backup.
bool NoFSProcessor::PatchBuffer(uint8_t* sector) const
{
    if (!patchBootRecord || !IsBootSectorOfKind(sector, patchKind, sectorSize))
        return false;
    uint16_t heads, spt;
    GetDriveGeometry(heads, spt);
    PatchBootSector(sector, heads, spt, hiddenSectors);
    return true;
}

uint64_t NoFSProcessor::CopyPlaceOf(const uint8_t* boot) const
{
    // FAT32 names its backup at byte 50, accepted only inside the reserved area: 6 of 32 is taken,
    // 0xFFFF gives 0. NTFS keeps its copy at the sector numbered by the total at byte 40. A result
    // of 0 means no copy, as for FAT16.
    if (patchKind == FS_FAT32) {
        uint16_t backup = le16(boot + 50), reserved = le16(boot + 14);
        return backup < reserved ? backup : 0;
    }
    return patchKind == FS_NTFS ? le64(boot + 40) : 0;
}

void NoFSProcessor::PatchBackupBootSector(const uint8_t* primary)
{
    // The backup copy must follow the primary, or the file system's checkers report the
    // two as different.
    const uint64_t at = CopyPlaceOf(primary);
    if (at == 0 || at >= fsSectors)
        return;
    SectorBuffer sector(1, sectorSize);
    ReadSectors(static_cast<uint32_t>(at), 1, sector.data());
    if (PatchBuffer(sector.data()))
        WriteSectors(static_cast<uint32_t>(at), 1, sector.data());
}

void NoFSProcessor::PatchBootSectorsOnDisk()
{
    if (!patchBootRecord)
        return;
    SectorBuffer sector(1, sectorSize);
    ReadSectors(0, 1, sector.data());
    if (!IsBootSectorOfKind(sector.data(), patchKind, sectorSize)) {
        // The first sector is lost and the volume was recognised from its backup: the
        // backup, adapted, becomes the first sector again. Only a backup that still names
        // its own place is taken.
        const uint32_t copy = NotedBootCopy(drive, startSector);
        if (copy == 0 || copy >= fsSectors)
            return;
        ReadSectors(copy, 1, sector.data());
        if (!IsBootSectorOfKind(sector.data(), patchKind, sectorSize) || CopyPlaceOf(sector.data()) != copy)
            return;
    }
    if (!PatchBuffer(sector.data()))
        return; // no longer the boot sector the record promised: leave the bytes alone
    WriteSectors(0, 1, sector.data());
    PatchBackupBootSector(sector.data());
}

FSProcessor::Recognition NoFSProcessor::Recognise()
{
    blockCount = fsSectors;
    return Recognised;
}

void NoFSProcessor::SetInfo(const PartitionInfo& record)
{
    fsSectors = record.sectorCount;
    sectorSize = record.sectorSize;
    // Zero sizes are refused here because later steps divide by sectorSize.
    if (fsSectors == 0 || sectorSize == 0)
        throw Error(kInvalidInfo);
    patchKind = patches(record.fsKind) ? record.fsKind : 0;
    patchBootRecord = patchKind != 0;
    blockCount = fsSectors;
}

void NoFSProcessor::Prepare(const OperationParams& params, FSProcessor* source)
{
    if (params.blockSize > 1)
        throw Error(ErrFormatImpossible);
    // fsSectors shrinks to what the source fills. With 512-byte source sectors and 4096-byte ones
    // here, 1001 source sectors need (1001 - 1) / 8 + 1 = 126; the other way round, each source
    // sector takes 8. Sizes that don't divide evenly are refused.
    if (source) {
        uint32_t a = sectorSize, b = source->sectorSize;
        if (a < b) {
            if (b % a != 0 || fsSectors / (b / a) < source->fsSectors)
                throw Error(ErrResizeImpossible);
            fsSectors = (b / a) * source->fsSectors;
        } else {
            if (a % b != 0 || fsSectors < (source->fsSectors - 1) / (a / b) + 1)
                throw Error(ErrResizeImpossible);
            fsSectors = (source->fsSectors - 1) / (a / b) + 1;
        }
        // A raw source passes on its own settings and a known file system names its kind; with any
        // other source the values set earlier stay.
        if (source->GetType() == FS_NONE) {
            auto* raw = static_cast<NoFSProcessor*>(source);
            patchBootRecord = raw->patchBootRecord;
            patchKind = raw->patchKind;
        } else if (patches(source->GetType())) {
            patchBootRecord = 1;
            patchKind = source->GetType();
        }
    } else {
        if (params.minimumSize)
            fsSectors = 1;
        freeBlocks = fsSectors;
    }
    blockCount = fsSectors;
    // A start of 2048 with a base of 63 gives 1985; a base past the start gives 0 instead of
    // wrapping.
    hiddenSectors = params.hiddenBase <= startSector ? startSector - params.hiddenBase : 0;
}

// Aims at 4 MiB per transfer, which is 8192 sectors of 512 bytes, but never goes below 64 sectors.
uint32_t NoFSProcessor::ChunkSectors(uint32_t size) const { return std::max<uint32_t>(64, (4u << 20) / size); }

void NoFSProcessor::Resize(FSProcessor& source)
{
    const uint32_t a = sectorSize, b = source.sectorSize;
    const bool sameDrive = drive == source.drive;
    if (sameDrive && startSector == source.startSector) {
        // The partition stays where it is: only its boot sector learns its new entry.
        PatchBootSectorsOnDisk();
    } else {
        // The buffer is counted in the larger sector size, so a chunk converted either way still
        // fits.
        const uint32_t c = std::max(a, b);
        const uint32_t chunk = ChunkSectors(c);
        SectorBuffer buffer(chunk, c);
        StartProgress(fsSectors);
        const bool overlapsTail = sameDrive && source.startSector < startSector &&
                                  static_cast<uint64_t>(startSector) < static_cast<uint64_t>(source.startSector) + source.fsSectors;
        bool patchedFirst = false;
        if (overlapsTail) {
            // The destination covers the source's tail: copy from the end, so that every
            // sector is read before its place is written.
            uint32_t remaining = std::min(fsSectors, source.fsSectors);
            // With 20000 sectors and chunks of 8192 the runs start at 11808, 3616 and 0, so sector
            // 0 comes last and is patched in the buffer before it is written.
            while (remaining > 0) {
                uint32_t n = std::min(chunk, remaining);
                remaining -= n;
                source.ReadDataSectors(remaining, n, buffer.data());
                if (remaining == 0)
                    patchedFirst = PatchBuffer(buffer.data());
                WriteSectors(remaining, n, buffer.data());
                ReportProgress();
            }
        } else if (a > b) {
            const uint32_t r = a / b;
            for (uint32_t p = 0; p < fsSectors;) {
                uint32_t n = std::min(chunk, fsSectors - p);
                // The source may end inside the last large sector: 1001 small sectors fill 125
                // large ones and an eighth of the 126th. Without the memset, bytes of the previous
                // chunk would be written as padding.
                if (static_cast<uint64_t>(p) + n <= source.fsSectors / r) {
                    source.ReadDataSectors(p * r, n * r, buffer.data());
                } else {
                    uint32_t left = source.fsSectors - p * r;
                    std::memset(buffer.data(), 0, static_cast<size_t>(n) * a);
                    source.ReadDataSectors(p * r, left, buffer.data());
                }
                if (p == 0)
                    patchedFirst = PatchBuffer(buffer.data());
                WriteSectors(p, n, buffer.data());
                ReportProgress();
                p += n;
            }
        } else {
            const uint32_t r = b / a;
            const uint32_t sourceChunk = std::max<uint32_t>(1, chunk);
            // Here p counts source sectors; each becomes r sectors in the destination, and equal
            // sizes give r = 1.
            for (uint32_t p = 0; p < source.fsSectors;) {
                uint32_t n = std::min(sourceChunk, source.fsSectors - p);
                source.ReadDataSectors(p, n, buffer.data());
                if (p == 0)
                    patchedFirst = PatchBuffer(buffer.data());
                WriteSectors(p * r, n * r, buffer.data());
                ReportProgress();
                p += n;
            }
        }
        // The copy has just written the backup's place too, so the backup can be patched only now,
        // located through the first sector read back.
        if (patchedFirst) {
            SectorBuffer sector(1, sectorSize);
            ReadSectors(0, 1, sector.data());
            PatchBackupBootSector(sector.data());
        }
    }

    // Tracked sectors move with the partition.
    if (a == 512 && b == 512) {
        // Sector 100 of a source starting at 63 becomes 2085 when the partition moves to 2048. The
        // end is summed in 64 bits so that it can't wrap; entries outside the source are not
        // carried over.
        for (int i = 0; i < 4; ++i) {
            uint32_t t = source.id[i];
            if (t >= source.startSector && static_cast<uint64_t>(t) < static_cast<uint64_t>(source.startSector) + source.fsSectors)
                id[i] = startSector + (t - source.startSector);
        }
        // Strictly greater, because the partition's first sector was dealt with above. The entry
        // is cleared if the sector it points to has no boot signature.
        if (id[0] > startSector && id[0] - startSector < fsSectors) {
            SectorBuffer sector(1, sectorSize);
            uint32_t at = id[0] - startSector;
            ReadSectors(at, 1, sector.data());
            if (!HasBootSignature(sector.data())) {
                id[0] = 0;
            } else if (patchBootRecord) {
                uint16_t heads, spt;
                GetDriveGeometry(heads, spt);
                PatchBootSector(sector.data(), heads, spt, startSector);
                WriteSectors(at, 1, sector.data());
            }
        }
    }
}

void NoFSProcessor::Format()
{
    const uint32_t s = sectorSize;
    // Both parts are rounded up to whole sectors: the first 69632 bytes, 136 sectors of 512 or 17
    // of 4096, and at least the last 512 bytes. A partition no longer than the head has a tail of
    // 0.
    uint32_t head = std::min(fsSectors, 69631 / s + 1);
    uint32_t tail = std::min(fsSectors - head, 511 / s + 1);
    SectorBuffer zeros(head, s);
    StartProgress(head + tail);
    WriteSectors(0, head, zeros.data());
    if (tail > 0)
        WriteSectors(fsSectors - tail, tail, zeros.data());
    ReportProgress();
}

// The hooks bracket the read alone. The write goes to the same sector numbers on the target, which
// also carries the progress.
void NoFSProcessor::StreamOut(FSProcessor& target, StreamOutHooks* hooks)
{
    if (!hooks)
        throw Error(kNoHooks);
    const uint32_t chunk = ChunkSectors(sectorSize);
    SectorBuffer buffer(chunk, sectorSize);
    target.StartProgress(fsSectors);
    for (uint32_t p = 0; p < fsSectors;) {
        uint32_t n = std::min(chunk, fsSectors - p);
        hooks->BeforeRead();
        ReadDataSectors(p, n, buffer.data());
        hooks->AfterRead();
        target.WriteSectors(p, n, buffer.data());
        target.ReportProgress();
        p += n;
    }
}

void NoFSProcessor::UpdateBootRecord(const OperationParams& params)
{
    // Worked out again from these parameters, since PatchBuffer writes whatever hiddenSectors
    // holds.
    hiddenSectors = params.hiddenBase <= startSector ? startSector - params.hiddenBase : 0;
    if (!params.keepBootRecord)
        PatchBootSectorsOnDisk();
}

void NoFSProcessor::GetSnapshotBitmap(CompactArray& map, Bitmap& used)
{
    // Nothing is known about free space here, so the whole partition counts as used.
    map.Resize(1, 0);
    used.Resize(fsSectors);
    used.SetRange(0, fsSectors, true);
    PassSnapshotRange(0, 1, fsSectors);
}

} // namespace resizer

void RegisterNoFSProcessor()
{
    // Raw sectors: copied to a place of any size that holds them, so copy, move and
    // resize are all the one sector copy.
    resizer::RegisterProcessorFactory(FS_NONE, []() -> resizer::FSProcessor* { return new resizer::NoFSProcessor; },
                                      CapCheck | CapResize | CapMove | CapCopy | CapFormat |
                                          CapStreamOut);
}
