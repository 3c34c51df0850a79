/*
 * Gives the file-system processors their common ground: a run of sectors on a drive, addressed
 * from the partition's start. Init binds the processor to that place and has to come before any
 * transfer. Block calls are split into runs of neighbouring blocks and passed to the sector calls,
 * which check bounds and alignment, go through Transfer and then test for cancellation. Successful
 * writes and copies add to writtenSectors, which ReportProgress sets against the total given to
 * StartProgress. GetInfo and SetInfo carry the figures to and from a PartitionInfo record.
 */
#include "resizer/generic/fs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "resizer/generic/drive.h"
#include "resizer/generic/generic_failures.h"
#include "resizer/library/bitmap.h"
#include "resources/random.h"

namespace resizer {

using namespace generic_failures;

namespace {

// The cancel byte of an operation that cannot be cancelled.
const volatile uint8_t never_canceled = 0;

// Used when the caller gives no callback, so that progress can be called without a null test.
void no_progress(uint32_t, uint32_t) {}

uint32_t system_clock() { return static_cast<uint32_t>(std::time(nullptr)); }

// Shared by all processors of the process; SetClock replaces it.
FSProcessor::Clock clock_in_use = system_clock;

bool aligned(const void* buffer, uint32_t sectorSize)
{
    // The zero test comes first because the remainder by 0 is undefined.
    return sectorSize != 0 && reinterpret_cast<uintptr_t>(buffer) % sectorSize == 0;
}

} // namespace

void SectorBuffer::Allocate(uint32_t sectors, uint32_t sectorSize)
{
    if (sectorSize == 0)
        sectorSize = 512;
    // The size that callers see leaves out the spare bytes requested below for alignment.
    size_ = static_cast<size_t>(sectors) * sectorSize;
    // Zeroed by calloc: a big buffer comes as fresh pages that need no clearing, and
    // those never written (most of a big volume's new allocation bitmap) cost no memory.
    storage_.reset(static_cast<uint8_t*>(std::calloc(size_ + sectorSize - 1, 1)));
    if (!storage_)
        throw std::bad_alloc();
    auto address = reinterpret_cast<uintptr_t>(storage_.get());
    // Moves the start up to the next multiple of the sector size; at most sectorSize - 1 bytes are
    // lost, which is what was allocated in excess. With 512-byte sectors and address 4112 the
    // remainder is 16, so data starts 496 bytes further on, at 4608. The outer remainder turns a
    // step of 512 into 0 when the address is already aligned. storage_ keeps the original address,
    // the one that must be freed.
    data_ = storage_.get() + (sectorSize - address % sectorSize) % sectorSize;
}

// The memory comes from calloc, so it must go back through free and not through delete.
void SectorBuffer::Free::operator()(uint8_t* p) const { std::free(p); }

FSProcessor::FSProcessor() : cancelFlag(&never_canceled), progress(no_progress) {}

void FSProcessor::Open()
{
    if (Recognise() == NotThisKind)
        throw InvalidFileSystem();
}

void FSProcessor::NewVolumeId()
{
    // Clearing first leaves zeros in the bytes beyond volumeIdBytes, and the whole id zero for a
    // kind that has none. The length is capped at the array's size below.
    std::memset(volumeId, 0, sizeof volumeId);
    if (volumeIdBytes > 0)
        random_bytes(volumeId, volumeIdBytes < sizeof volumeId ? volumeIdBytes : sizeof volumeId);
}

FSProcessor::~FSProcessor() = default;

void FSProcessor::CheckSnapshot() { throw Error(ErrSnapshot); }

void FSProcessor::UpdateBootRecord(const OperationParams&) {}

void FSProcessor::SetLabel(const OperationParams&) { throw Error(ErrSetLabel); }

void FSProcessor::GetSnapshotBitmap(CompactArray&, Bitmap&) { throw Error(kNoVellox); }

void FSProcessor::Init(simpledisk* drive_, uint32_t sectorSize_, uint32_t start, uint32_t count,
                       uint8_t* cancel, ProgressCallback* progress_, const uint32_t* id_)
{
    if (drive_) {
        // A drive's own sector size decides; the caller may pass 0 to accept it, but a different
        // non-zero size is refused. Without a drive the caller has to name the size.
        uint32_t own = DriveSectorSize(drive_);
        if (sectorSize_ != 0 && sectorSize_ != own)
            throw Error(kSizeMismatch);
        sectorSize_ = own;
    } else if (sectorSize_ == 0) {
        throw Error(kNoSectorSize);
    }
    // Sector numbers are 32-bit: a place that runs past the last of them cannot be
    // addressed, and the bounds test of every transfer relies on start + count fitting.
    if (static_cast<uint64_t>(start) + count > 0x100000000ull)
        throw Error(kPlaceTooLarge);
    // Fields are assigned only after all the tests have passed, so an Init that throws leaves the
    // processor as it was.
    drive = drive_;
    sectorSize = sectorSize_;
    startSector = start;
    sectorCount = count;
    // Until a processor or SetInfo says otherwise, the file system is taken to fill the whole
    // partition; the bounds tests of most transfers use this figure.
    fsSectors = count;
    // The caller's pointer is kept as given, null included, for GetInfo to hand on, while
    // cancelFlag always points to a readable byte.
    callerCancelFlag = cancel;
    cancelFlag = cancel ? cancel : &never_canceled;
    progress = progress_ ? progress_ : no_progress;
    if (id_)
        std::memcpy(id, id_, sizeof id);
}

// The atomic load fetches the byte anew on each call, so a change made elsewhere during a long
// operation is seen. No other data hangs on its order, hence relaxed.
bool FSProcessor::IsCanceled() const { return __atomic_load_n(cancelFlag, __ATOMIC_RELAXED) != 0; }

void FSProcessor::TestCancel() const
{
    if (IsCanceled())
        throw Error(ErrCanceled);
}

// Runs one transfer and reports failure by its result, leaving it to the caller to choose the
// error. It checks no bounds: callers must have done so, as `first` is simply added to
// startSector.
bool FSProcessor::Transfer(uint32_t op, uint32_t first, uint32_t count, void* buffer, bool acceptSkips,
                           uint32_t* done)
{
    // An empty transfer succeeds even without a drive, and leaves `done` untouched.
    if (count == 0)
        return true;
    if (!drive)
        throw Error(kNoDrive);
    // The drive's count runs on from its opening, so only the difference around the call belongs
    // to this transfer.
    uint64_t skippedBefore = DrivePassedOver(drive);
    uint32_t moved = 0;
    bool ok = drive->sector_io(op, startSector + first, buffer, count, moved);
    const uint64_t skipped = DrivePassedOver(drive) - skippedBefore;
    // For 8 sectors reported as done with 2 passed over, `done` becomes 6; for a failure after 5
    // with 1 passed over it becomes 4. The inner minimum keeps the subtraction from going below
    // zero.
    if (done) {
        // Sectors the drive passed over count as done there, but never reached the disk.
        const uint32_t reached = ok ? count : std::min(moved, count);
        *done = reached - static_cast<uint32_t>(std::min<uint64_t>(skipped, reached));
    }
    if (!ok)
        return false;
    return acceptSkips || skipped == 0;
}

void FSProcessor::ReadSectors(uint32_t first, uint32_t count, void* buffer)
{
    // Written without first + count, which could wrap in 32 bits. The count is compared first so
    // that the subtraction cannot wrap either: with 100 sectors and a count of 10, `first` may be
    // at most 90.
    if (count > fsSectors || first > fsSectors - count)
        throw Error(kReadOutside);
    if (!aligned(buffer, sectorSize))
        throw Error(kUnalignedRead);
    // A sector the drive passed over makes this read fail, as its contents in the buffer cannot be
    // relied on; ReadDataSectors is the variant that tolerates it.
    if (!Transfer(DISK_OP_READ, first, count, buffer, false))
        throw Error(ErrRead);
    TestCancel();
}

bool FSProcessor::CopiesFrom(const FSProcessor& source) const
{
    // One sector count serves both sides of a copy, so their sectors must be of equal size.
    return source.sectorSize == sectorSize && DriveCopies(source.drive, drive);
}

bool FSProcessor::CopySectorsFrom(FSProcessor& source, uint64_t first, uint64_t to, uint32_t count)
{
    if (count > source.fsSectors || first > source.fsSectors - count)
        throw Error(kReadOutside);
    if (count > fsSectors || to > fsSectors - count)
        throw Error(kWriteOutside);
    if (count == 0)
        return true;
    // On false nothing is counted here and nothing thrown; the caller has to move the whole range
    // by reading and writing.
    if (!DriveCopy(source.drive, source.startSector + static_cast<uint32_t>(first), drive,
                   startSector + static_cast<uint32_t>(to), count))
        return false;
    writtenSectors += count;
    TestCancel();
    return true;
}

bool FSProcessor::ReadSectorBefore(uint32_t back, void* buffer)
{
    // The place lies outside the partition, `back` sectors before its start, so the limit is the
    // start of the drive: a larger `back` would wrap below sector 0. Transfer is bypassed because
    // it counts from startSector.
    if (!drive || back == 0 || back > startSector || !aligned(buffer, sectorSize))
        return false;
    uint64_t skippedBefore = DrivePassedOver(drive);
    uint32_t done = 0;
    return drive->sector_io(DISK_OP_READ, startSector - back, buffer, 1, done) && done == 1 &&
           DrivePassedOver(drive) == skippedBefore;
}

bool FSProcessor::ReadSectorQuietly(uint32_t first, void* buffer)
{
    // Bounded by the partition and not by fsSectors, so sectors behind the end of the file system
    // can be read too. Bad arguments and failed reads give false, but a cancellation still throws.
    if (!drive || first >= sectorCount || !aligned(buffer, sectorSize))
        return false;
    bool ok = Transfer(DISK_OP_READ, first, 1, buffer, false);
    TestCancel();
    return ok;
}

bool FSProcessor::IsBackupCopy(const uint8_t* boot, uint32_t back)
{
    if (sectorSize < 512)
        return false;
    SectorBuffer before(1, sectorSize);
    if (!ReadSectorBefore(back, before.data()))
        return false;
    const uint8_t* b = before.data();
    // Compares bytes 0x03 to 0x17 and 0x20 to 0x59. The gap at 0x18 to 0x1F holds geometry and
    // hidden sectors, which are rewritten when a partition moves, so a genuine copy may differ
    // there.
    return b[510] == 0x55 && b[511] == 0xAA && std::memcmp(b + 0x03, boot + 0x03, 0x18 - 0x03) == 0 &&
           std::memcmp(b + 0x20, boot + 0x20, 0x5A - 0x20) == 0;
}

void FSProcessor::ReadDataSectors(uint32_t first, uint32_t count, void* buffer)
{
    if (count > fsSectors || first > fsSectors - count)
        throw Error(kReadOutside);
    if (!aligned(buffer, sectorSize))
        throw Error(kUnalignedRead);
    // Passed-over sectors are accepted here, so a bad sector the user chose to skip does not stop
    // the reading of file data.
    if (!Transfer(DISK_OP_READ, first, count, buffer, true))
        throw Error(ErrRead);
    TestCancel();
}

void FSProcessor::WriteSectors(uint32_t first, uint32_t count, const void* buffer)
{
    if (count > fsSectors || first > fsSectors - count)
        throw Error(kWriteOutside);
    if (!aligned(buffer, sectorSize))
        throw Error(kUnalignedWrite);
    uint32_t done = 0;
    if (!Transfer(DISK_OP_WRITE, first, count, const_cast<void*>(buffer), false, &done)) {
        // The sectors that landed before the failure count: the partition no longer
        // holds what it held, and the caller must be told so.
        writtenSectors += done;
        throw Error(ErrWrite);
    }
    // Counted before the cancel test: if that throws, the sectors are on the disk all the same.
    writtenSectors += count;
    TestCancel();
}

// Calls `fn` with the index and length of each stretch of ascending neighbours, so that one
// transfer covers it. Blocks 5, 6, 7, 10 give (0, 3) and (3, 1). The list is not sorted:
// descending or repeated numbers become runs of their own.
template <typename Fn>
void FSProcessor::ForEachRun(const uint32_t* blocks, uint32_t n, Fn fn) const
{
    uint32_t i = 0;
    while (i < n) {
        uint32_t j = i + 1;
        while (j < n && blocks[j] == blocks[j - 1] + 1)
            ++j;
        fn(i, j - i);
        i = j;
    }
}

void FSProcessor::ReadBlocks(const uint32_t* blocks, uint32_t n, void* buffer)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    ForEachRun(blocks, n, [&](uint32_t index, uint32_t run) {
        uint64_t first = static_cast<uint64_t>(blocks[index]) * sectorsPerBlock;
        uint64_t count = static_cast<uint64_t>(run) * sectorsPerBlock;
        // Tested in 64 bits before the casts below; a large block number cut down to 32 bits could
        // otherwise pass the test in ReadSectors.
        if (first + count > fsSectors)
            throw Error(kReadOutside);
        // The place in the buffer follows the position in the list, not the block number, so the
        // blocks lie packed in list order.
        ReadSectors(static_cast<uint32_t>(first), static_cast<uint32_t>(count),
                    bytes + static_cast<size_t>(index) * sectorsPerBlock * sectorSize);
    });
}

void FSProcessor::StreamBlocks(FSProcessor& target, const uint32_t* blocks, uint32_t n, void* buffer,
                               StreamOutHooks* hooks)
{
    if (hooks)
        hooks->BeforeRead();
    ReadBlocks(blocks, n, buffer);
    if (hooks)
        hooks->AfterRead();
    // The same block numbers and buffer layout are used on the target, so both processors must
    // have the same sector and block size; ForceBlockSize gives a raw target the source's sectors
    // per block.
    target.WriteBlocks(blocks, n, buffer);
}

void FSProcessor::WriteBlocks(const uint32_t* blocks, uint32_t n, const void* buffer)
{
    auto* bytes = static_cast<const uint8_t*>(buffer);
    ForEachRun(blocks, n, [&](uint32_t index, uint32_t run) {
        uint64_t first = static_cast<uint64_t>(blocks[index]) * sectorsPerBlock;
        uint64_t count = static_cast<uint64_t>(run) * sectorsPerBlock;
        if (first + count > fsSectors)
            throw Error(kWriteOutside);
        WriteSectors(static_cast<uint32_t>(first), static_cast<uint32_t>(count),
                     bytes + static_cast<size_t>(index) * sectorsPerBlock * sectorSize);
    });
    // WriteSectors does not report by itself, so progress advances once per call, after all the
    // runs.
    ReportProgress();
}

void FSProcessor::GetInfo(PartitionInfo& record) const
{
    ClearPartitionInfo(record);
    record.drive = drive;
    record.sectorSize = sectorSize;
    record.startSector = startSector;
    record.sectorCount = sectorCount;
    record.fsSectors = fsSectors;
    record.fsKind = GetType();
    record.freeBlocks = freeBlocks;
    record.badBlocks = badBlocks;
    record.sectorsPerBlock = sectorsPerBlock;
    record.blockCount = blockCount;
    record.fileCount = fileCount;
    record.directoryCount = directoryCount;
    record.fileBytes = fileBytes;
    std::memcpy(record.id, id, sizeof id);
    record.flags = flags;
    record.cancelFlag = callerCancelFlag;
    std::memcpy(record.volumeId, volumeId, sizeof volumeId);
    std::memcpy(record.label, label, sizeof label);
    record.label[sizeof record.label - 1] = 0;
}

void FSProcessor::SetInfo(const PartitionInfo& record)
{
    // Drive, start, partition length and id are not taken from the record; they stay as Init set
    // them.
    fsSectors = record.fsSectors;
    sectorSize = record.sectorSize;
    freeBlocks = record.freeBlocks;
    badBlocks = record.badBlocks;
    sectorsPerBlock = record.sectorsPerBlock;
    blockCount = record.blockCount;
    fileCount = record.fileCount;
    directoryCount = record.directoryCount;
    fileBytes = record.fileBytes;
    flags = record.flags;
    std::memcpy(volumeId, record.volumeId, sizeof volumeId);
    std::memcpy(label, record.label, sizeof label);
    label[sizeof label - 1] = 0;
    // badBlocks is compared with blockCount first so that the difference cannot wrap. With 100
    // blocks of which 4 are bad, at most 96 may be free.
    if (sectorSize == 0 || fsSectors == 0 || blockCount == 0 || badBlocks > blockCount ||
        freeBlocks > blockCount - badBlocks)
        throw Error(kInvalidInfo);
}

void FSProcessor::ForceBlockSize(const FSProcessor& source)
{
    if (GetType() != FS_NONE)
        throw Error(kForceBlockSize);
    sectorsPerBlock = source.sectorsPerBlock ? source.sectorsPerBlock : 1;
    // Rounds down: 1003 sectors at 8 per block make 125 blocks, and the last 3 sectors belong to
    // none.
    blockCount = fsSectors / sectorsPerBlock;
}

// From here on TestCancel no longer throws. The caller's own pointer is kept, so GetInfo still
// reports it.
void FSProcessor::MakeUncancellable() { cancelFlag = &never_canceled; }

void FSProcessor::GetDriveGeometry(uint16_t& heads, uint16_t& sectorsPerTrack) const
{
    // Head numbers start at 0, so the count is one more. It needs 16 bits: a highest head of 255
    // means 256 heads.
    heads = static_cast<uint16_t>(DriveHighestHead(drive) + 1);
    sectorsPerTrack = DriveSectorsPerTrack(drive);
}

void FSProcessor::PassSnapshotBitmap(uint32_t a, uint32_t b, const Bitmap& bitmap)
{
    DriveSnapshotPass(drive, a, b, bitmap.Count(), bitmap.Words());
}

void FSProcessor::PassSnapshotRange(uint32_t a, uint32_t b, uint32_t c) { DriveSnapshotPass(drive, a, b, c, nullptr); }

void FSProcessor::FinishSnapshot() { DriveSnapshotFinish(drive); }

void FSProcessor::ReportProgress() const { progress(writtenSectors, plannedSectors); }

void FSProcessor::StartProgress(uint32_t planned)
{
    // Sets the total only; writtenSectors keeps its value.
    plannedSectors = planned;
    progress(0, planned);
}

void FSProcessor::ReportCountDefect(const ErrorRecord* defect) const
{
    // A mismatch between plan and result is only printed, never thrown, as the sectors have
    // already been written by then.
    if (writtenSectors != plannedSectors)
        std::fprintf(stderr, "%s (written %u, planned %u)\n", defect->text(), writtenSectors, plannedSectors);
}

uint32_t FSProcessor::CurrentTime() { return clock_in_use(); }

FSProcessor::Clock FSProcessor::SetClock(Clock clock)
{
    // The former clock is returned so that the caller can put it back later; passing null brings
    // back the system clock.
    Clock previous = clock_in_use;
    clock_in_use = clock ? clock : system_clock;
    return previous;
}

} // namespace resizer
