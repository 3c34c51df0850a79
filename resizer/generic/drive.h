// What a processor uses of a disk besides its sector I/O: the sector size, the geometry
// bytes, the highest sector, the count of sectors that the disk's I/O-error policy passed
// over, and the snapshot hand-off. The disk engine's disks (stddisk) carry the first
// four; any disk may offer them, and the rest, by also deriving `DriveProperties`. The
// functions below ask for them and give the stated defaults for a disk that does neither.
#pragma once

#include <cstdint>

#include "engine/disk.h"

namespace resizer {

class DriveProperties {
public:
    virtual ~DriveProperties() = default;
    virtual uint32_t drive_sector_size() const = 0;
    virtual uint8_t drive_sectors_per_track() const { return 63; }
    virtual uint8_t drive_highest_head() const { return 254; }
    virtual uint32_t drive_last_sector() const = 0;
    // Sectors that sector_io reported as done although it passed over them (a bad sector
    // the user chose to skip), counted since the disk was opened.
    virtual uint64_t drive_passed_over() const { return 0; }
    // Whether the sectors from `lba` up to `end` read as zeros without being read (the
    // holes of a sparse image); a disk that knows nothing of holes answers false.
    virtual bool drive_zero_run(uint32_t lba, uint64_t& end)
    {
        end = uint64_t(lba) + 1;
        return false;
    }
    // Sectors the caller reads next (see DriveReadAhead); a disk may ignore it.
    virtual void drive_read_ahead(uint32_t /*lba*/, uint32_t /*count*/) {}
    // A read that may run on another thread beside the disk's other calls (see
    // stddisk::read_concurrently): whether the disk has one, and the read itself.
    virtual bool drive_concurrent_reads() const { return false; }
    virtual bool drive_read_concurrently(uint32_t lba, void* buffer, uint32_t count) { return false; }
    // Snapshot hand-off; no disk of this system acts on it.
    virtual void drive_snapshot_pass(uint32_t a, uint32_t b, uint32_t c, const uint32_t* words) {}
    virtual void drive_snapshot_finish() {}
};

// Bytes per sector of the drive (512 when it does not say).
uint32_t DriveSectorSize(simpledisk* drive);
uint8_t DriveSectorsPerTrack(simpledisk* drive);
uint8_t DriveHighestHead(simpledisk* drive);
// Highest sector number of the drive.
uint32_t DriveLastSector(simpledisk* drive);
uint64_t DrivePassedOver(simpledisk* drive);
// True when every sector from `lba` up to `end` reads as zeros without being read; false
// when the sectors up to `end` may hold data. `end` is above `lba` either way.
bool DriveZeroRun(simpledisk* drive, uint32_t lba, uint64_t& end);
// Tells the drive that sectors `lba` .. `lba` + `count` - 1 are read next, so that it may
// start reading them while its caller writes; a drive that cannot read ahead ignores it.
void DriveReadAhead(simpledisk* drive, uint32_t lba, uint32_t count);
// Whether a read of the drive from `lba` may run on another thread beside its other
// calls; asked on the thread that makes those calls, before the read is handed over.
bool DriveReadsConcurrently(simpledisk* drive, uint32_t lba);
// That read, on the other thread: no retry, no question, no counts; false when it failed,
// and the sectors are then read again through the drive's sector I/O.
bool DriveReadConcurrently(simpledisk* drive, uint32_t lba, void* buffer, uint32_t count);
// Counts `count` sectors that such a read brought in, as the drive's own reads count;
// on the thread of the drive's other calls.
void DriveCountConcurrentReads(simpledisk* drive, uint32_t count);
// Tells the drive that its reads run straight through for a while (`sequential`), or
// that they are back to the scattered reads it expects by default.
void DriveAdviseSequential(simpledisk* drive, bool sequential);
// Whether DriveCopy can move sectors from `from` to `to` inside the kernel (see
// stddisk::can_copy_from); false for every drive that is not an engine disk.
bool DriveCopies(simpledisk* from, simpledisk* to);
// Copies `count` sectors from `lba` of `from` to `toLba` of `to` inside the kernel: false
// when it cannot or failed (then some sectors may have landed), and the caller moves
// them through the drives' sector I/O.
bool DriveCopy(simpledisk* from, uint32_t lba, simpledisk* to, uint32_t toLba, uint32_t count);
// That copy on another thread, beside the drives' other calls: no counts; false when it
// cannot or failed, as DriveCopy.
bool DriveCopyConcurrently(simpledisk* from, uint32_t lba, simpledisk* to, uint32_t toLba, uint32_t count);
// Counts `count` sectors that such copies moved from `from` to `to`, as DriveCopy counts
// them; on the thread of the drives' other calls.
void DriveCountConcurrentCopies(simpledisk* from, simpledisk* to, uint32_t count);
void DriveSnapshotPass(simpledisk* drive, uint32_t a, uint32_t b, uint32_t c, const uint32_t* words);
void DriveSnapshotFinish(simpledisk* drive);

} // namespace resizer
