// The abstract base of every file-system processor. A processor is bound to one place of
// one drive (or to a planned place without a drive), holds the general figures of the
// file system there, and reaches the disk only through the bounded, sector-aligned reads
// and writes of this class, which test the cancel byte after every transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/disk.h"
#include "resizer/generic/error.h"
#include "engine/records.h"

namespace resizer {

class Bitmap;
class CompactArray;

// Passed by a stream-out caller; a processor calls it around every read of the source.
class StreamOutHooks {
public:
    virtual ~StreamOutHooks() = default;
    virtual void BeforeRead() {}
    virtual void AfterRead() {}
};

// A buffer of whole sectors whose start is a multiple of the sector size, as every
// transfer requires.
class SectorBuffer {
public:
    SectorBuffer() = default;
    SectorBuffer(uint32_t sectors, uint32_t sectorSize) { Allocate(sectors, sectorSize); }
    void Allocate(uint32_t sectors, uint32_t sectorSize);
    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    uint8_t& operator[](size_t i) const { return data_[i]; }
private:
    struct Free {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t[], Free> storage_;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

class FSProcessor {
public:
    FSProcessor();
    virtual ~FSProcessor();
    FSProcessor(const FSProcessor&) = delete;
    FSProcessor& operator=(const FSProcessor&) = delete;

    // What a recogniser answers: the place holds a volume of its kind (the general
    // figures are filled), or it does not, and detection goes on with the next kind. A
    // refusal is an answer, not a failure: exceptions stay for a volume of the kind that
    // cannot be used (ErrorInSuperblock) and for failing reads.
    enum Recognition { Recognised, NotThisKind };

    // Virtual operations, in the order of the processor interface.
    virtual FSKind GetType() const = 0;
    // Reads and validates the boot sector or superblock and fills the general figures.
    virtual Recognition Recognise() = 0;
    // Recognise, for a caller that expects the kind: a refusal is thrown as
    // InvalidFileSystem.
    void Open();
    // Walks the metadata; `prior` is the record of a completed full check or null.
    virtual void Check(bool quick, bool option, const PartitionInfo* prior) = 0;
    virtual void CheckSnapshot();
    // Plans this processor's layout; a null source plans a new, empty file system.
    virtual void Prepare(const OperationParams& params, FSProcessor* source) = 0;
    // Copies, moves or resizes the source into the planned layout.
    virtual void Resize(FSProcessor& source) = 0;
    virtual void Format() = 0;
    virtual void StreamOut(FSProcessor& target, StreamOutHooks* hooks) = 0;
    virtual void UpdateBootRecord(const OperationParams& params);
    virtual void GetInfo(PartitionInfo& record) const;
    virtual void SetInfo(const PartitionInfo& record);
    virtual void SetLabel(const OperationParams& params);
    virtual void GetSnapshotBitmap(CompactArray& map, Bitmap& used);

    // Binds the processor to a place. `sectorSize` 0 takes the drive's; `cancel` and
    // `progress` may be null; `id` (four words) may be null.
    void Init(simpledisk* drive, uint32_t sectorSize, uint32_t start, uint32_t count, uint8_t* cancel,
              ProgressCallback* progress, const uint32_t* id);

    // Transfers of whole sectors, `first` relative to startSector and bounded by fsSectors.
    // A sector that the drive passed over (a bad sector the user chose to skip) fails the
    // transfer: a skipped write is not done, a skipped read would hand out zeros.
    void ReadSectors(uint32_t first, uint32_t count, void* buffer);
    void WriteSectors(uint32_t first, uint32_t count, const void* buffer);
    // A read of user data (a raw copy) that accepts passed-over sectors, which read as
    // zeros: the user chose to skip them.
    void ReadDataSectors(uint32_t first, uint32_t count, void* buffer);
    // Whether CopySectorsFrom can move sectors of `source` here (see DriveCopies).
    bool CopiesFrom(const FSProcessor& source) const;
    // Sectors `first` .. `first` + `count` - 1 of `source` written unchanged to `to` ..
    // here, copied inside the kernel; bounded and counted as ReadSectors and WriteSectors
    // are. False when that cannot be done or failed, with nothing counted: the caller
    // then reads and writes them itself, where the retries and the questions are.
    bool CopySectorsFrom(FSProcessor& source, uint64_t first, uint64_t to, uint32_t count);
    // The sector `back` sectors before the volume's first one, for a recogniser that asks
    // whether what it reads is the backup copy of a volume that begins there. False when
    // the disk has no such sector or it cannot be read; never throws.
    bool ReadSectorBefore(uint32_t back, void* buffer);
    // Sector `first` of the place (inside its sectorCount), for a recogniser that only asks
    // what stands there: false when it lies outside or cannot be read; never throws but
    // for a cancel.
    bool ReadSectorQuietly(uint32_t first, void* buffer);
    // True when the boot sector `boot` (this volume's first sector) is the backup copy of
    // one `back` sectors before it: the same name, parameter block and serial there. The
    // geometry and hidden-sector fields are not compared (a restore adapts them).
    bool IsBackupCopy(const uint8_t* boot, uint32_t back);
    // Transfers of blocks in runs of consecutive numbers, one drive call a run.
    void ReadBlocks(const uint32_t* blocks, uint32_t n, void* buffer);
    void WriteBlocks(const uint32_t* blocks, uint32_t n, const void* buffer);
    // One step of a stream-out: reads the blocks between the hooks' calls and writes them
    // to the same block numbers of the target.
    void StreamBlocks(FSProcessor& target, const uint32_t* blocks, uint32_t n, void* buffer,
                      StreamOutHooks* hooks);

    // A fresh random identifier for a volume about to be written; a processor made only
    // to look at a place never draws random bytes.
    void NewVolumeId();
    // How many leading bytes of `volumeId` a kind uses (a FAT serial is 4, NTFS's 8);
    // the rest stays zero.
    uint32_t volumeIdBytes = 16;
    // Raw processors only: take the source's block size.
    void ForceBlockSize(const FSProcessor& source);
    void MakeUncancellable();
    void GetDriveGeometry(uint16_t& heads, uint16_t& sectorsPerTrack) const;
    void PassSnapshotBitmap(uint32_t a, uint32_t b, const Bitmap& bitmap);
    void PassSnapshotRange(uint32_t a, uint32_t b, uint32_t c);
    void FinishSnapshot();
    // Reports progress(writtenSectors, plannedSectors).
    void ReportProgress() const;
    // Starts a writing operation's progress: planned sectors and the call (0, planned).
    void StartProgress(uint32_t planned);
    // After the last write of a relocation: a written count that differs from the plan is
    // a fault of the counting, not of the volume, which is complete and must keep its new
    // table entry; so it is reported on the standard error as `defect`, not thrown.
    void ReportCountDefect(const ErrorRecord* defect) const;
    bool IsCanceled() const;
    // Throws ErrCanceled when the cancel byte is set.
    void TestCancel() const;

    // Seconds since the epoch, used for time stamps of new file systems; tests install a
    // fixed clock (null restores the system's).
    static uint32_t CurrentTime();
    using Clock = uint32_t (*)();
    static Clock SetClock(Clock clock);

    // The drive of the place, also for a plan made without one (a dry run or a plan from a
    // record), so that a plan knows when source and destination share a drive.
    simpledisk* PlaceDrive() const { return drive ? drive : placeDrive; }

    // Where the boot sector was read from when the volume's first sector holds none any
    // more: the sector of its backup copy, counted from the first (0: the first itself).
    uint32_t bootCopy = 0;

    // General figures.
    simpledisk* drive = nullptr;
    simpledisk* placeDrive = nullptr;
    uint32_t sectorSize = 0;
    uint32_t startSector = 0;
    uint32_t sectorCount = 1;
    uint32_t fsSectors = 1;
    uint32_t freeBlocks = 0;
    uint32_t badBlocks = 0;
    uint32_t sectorsPerBlock = 1;
    uint32_t blockCount = 0;
    uint32_t flags = 0;
    uint32_t plannedSectors = 0;
    uint32_t writtenSectors = 0;
    char label[64] = {};
    uint8_t volumeId[16] = {};
    uint32_t fileCount = 0;
    uint32_t directoryCount = 1;
    uint64_t fileBytes = 0;
    uint32_t id[4] = {};
    uint8_t* callerCancelFlag = nullptr;
    const volatile uint8_t* cancelFlag;
    ProgressCallback* progress;

private:
    // `done`, when given, receives the sectors the drive moved, a failed transfer's too.
    bool Transfer(uint32_t op, uint32_t first, uint32_t count, void* buffer, bool acceptSkips,
                  uint32_t* done = nullptr);
    template <typename Fn>
    void ForEachRun(const uint32_t* blocks, uint32_t n, Fn fn) const;
};

// Hands blocks read from a source to a target processor during a stream-out: a loop fills
// the list and the buffer with up to `capacity` blocks, calls Write, and starts again.
class BlockWriteQueue {
public:
    BlockWriteQueue(uint32_t* list, uint32_t capacity, uint8_t* buffer, FSProcessor& target)
        : target_(target), list_(list), capacity_(capacity), buffer_(buffer) {}
    uint32_t Slots() const { return 1; }
    uint32_t CurrentSlot() const { return 0; }
    uint32_t* List() const { return list_; }
    uint8_t* Buffer() const { return buffer_; }
    uint32_t Capacity() const { return capacity_; }
    void Write(uint32_t n) { target_.WriteBlocks(list_, n, buffer_); }
    void Flush() {}
private:
    FSProcessor& target_;
    uint32_t* list_;
    uint32_t capacity_;
    uint8_t* buffer_;
};

} // namespace resizer
