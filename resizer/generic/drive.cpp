/*
 * Lets a processor that holds only a simpledisk pointer ask for the drive's figures and use its
 * optional abilities. The figure and read functions look for an engine disk first, then for a
 * DriveProperties, and settle on a default when the drive is neither or null. Copies inside the
 * kernel need an engine disk on both sides, while the snapshot hand-off goes through
 * DriveProperties alone. Nothing is remembered between calls: the kind of drive is found anew by
 * dynamic_cast each time.
 */
#include "resizer/generic/drive.h"

#include <algorithm>

namespace resizer {

namespace {
// The disk engine's disks carry their figures themselves.
const stddisk* engine_disk(simpledisk* drive) { return drive ? dynamic_cast<const stddisk*>(drive) : nullptr; }

// The cast goes across from simpledisk to an interface that a disk derives separately, so only a
// run-time check can tell whether it is there; null means it is not.
const DriveProperties* properties(simpledisk* drive)
{
    return drive ? dynamic_cast<const DriveProperties*>(drive) : nullptr;
}
DriveProperties* mutable_properties(simpledisk* drive)
{
    return drive ? dynamic_cast<DriveProperties*>(drive) : nullptr;
}
} // namespace

uint32_t DriveSectorSize(simpledisk* drive)
{
    if (auto* d = engine_disk(drive))
        return d->sector_size;
    auto* p = properties(drive);
    return p ? p->drive_sector_size() : 512;
}

uint8_t DriveSectorsPerTrack(simpledisk* drive)
{
    if (auto* d = engine_disk(drive))
        return d->geometry.sector;
    auto* p = properties(drive);
    return p ? p->drive_sectors_per_track() : 63;
}

uint8_t DriveHighestHead(simpledisk* drive)
{
    if (auto* d = engine_disk(drive))
        return d->geometry.head;
    auto* p = properties(drive);
    // This is the number of the last head, counted from 0, so the default of 254 stands for 255
    // heads.
    return p ? p->drive_highest_head() : 254;
}

uint32_t DriveLastSector(simpledisk* drive)
{
    if (auto* d = engine_disk(drive))
        return d->last_sector;
    auto* p = properties(drive);
    // The largest 32-bit sector number, so a drive that does not tell its size sets no lower
    // limit.
    return p ? p->drive_last_sector() : 0xFFFFFFFFu;
}

uint64_t DrivePassedOver(simpledisk* drive)
{
    if (auto* d = engine_disk(drive))
        return d->sectors_passed_over;
    auto* p = properties(drive);
    return p ? p->drive_passed_over() : 0;
}

bool DriveZeroRun(simpledisk* drive, uint32_t lba, uint64_t& end)
{
    bool zeros = false;
    // Set before any disk is asked, so a drive without an answer yields one sector that may hold
    // data. The sum is 64-bit: for lba 0xFFFFFFFF it gives 0x100000000 instead of wrapping to 0.
    end = uint64_t(lba) + 1;
    if (auto* d = drive ? dynamic_cast<stddisk*>(drive) : nullptr)
        zeros = d->zero_run(lba, end);
    else if (auto* p = mutable_properties(drive))
        zeros = p->drive_zero_run(lba, end);
    // Holds the promise that `end` lies above `lba` even if the disk lowered it; a caller that
    // continues from `end` would otherwise stand still.
    end = std::max<uint64_t>(end, uint64_t(lba) + 1);
    return zeros;
}

void DriveReadAhead(simpledisk* drive, uint32_t lba, uint32_t count)
{
    if (auto* d = drive ? dynamic_cast<stddisk*>(drive) : nullptr)
        d->read_ahead(lba, count);
    else if (auto* p = mutable_properties(drive))
        p->drive_read_ahead(lba, count);
}

bool DriveReadsConcurrently(simpledisk* drive, uint32_t lba)
{
    // While the overlay stands sector 0 reads as sector 1, which only sector_io knows.
    if (auto* d = drive ? dynamic_cast<stddisk*>(drive) : nullptr)
        return d->concurrent_reads() && (lba != 0 || !d->overlay_active());
    auto* p = properties(drive);
    return p && p->drive_concurrent_reads();
}

bool DriveReadConcurrently(simpledisk* drive, uint32_t lba, void* buffer, uint32_t count)
{
    if (auto* d = drive ? dynamic_cast<stddisk*>(drive) : nullptr)
        return d->read_concurrently(lba, buffer, count);
    auto* p = mutable_properties(drive);
    return p && p->drive_read_concurrently(lba, buffer, count);
}

void DriveCountConcurrentReads(simpledisk* drive, uint32_t count)
{
    // Only engine disks have these two counters; for other drives the call does nothing.
    if (auto* d = drive ? dynamic_cast<stddisk*>(drive) : nullptr) {
        d->sectors_read += count;
        d->window_read += count;
    }
}

void DriveAdviseSequential(simpledisk* drive, bool sequential)
{
    if (auto* d = drive ? dynamic_cast<stddisk*>(drive) : nullptr)
        d->advise_sequential(sequential);
}

namespace {
// The engine disks behind a pair of drives, or null where either is none: only engine
// disks give the descriptors the kernel copies between.
template <class F>
auto WithDisks(simpledisk* from, simpledisk* to, F f)
{
    auto* source = from ? dynamic_cast<stddisk*>(from) : nullptr;
    auto* target = to ? dynamic_cast<stddisk*>(to) : nullptr;
    using R = decltype(f(*source, *target));
    // Tested before `f` is called, as its arguments are dereferenced pointers. R() is false for
    // the functions that return bool and nothing for the counting one, so a single helper serves
    // both.
    if (!source || !target)
        return R();
    return f(*source, *target);
}
} // namespace

bool DriveCopies(simpledisk* from, simpledisk* to)
{
    // The target is the one asked, with the source as argument; swapping the two would ask about
    // the opposite direction.
    return WithDisks(from, to, [](stddisk& s, stddisk& t) { return t.can_copy_from(s); });
}

bool DriveCopy(simpledisk* from, uint32_t lba, simpledisk* to, uint32_t toLba, uint32_t count)
{
    return WithDisks(from, to, [&](stddisk& s, stddisk& t) { return t.copy_from(s, lba, toLba, count); });
}

bool DriveCopyConcurrently(simpledisk* from, uint32_t lba, simpledisk* to, uint32_t toLba, uint32_t count)
{
    return WithDisks(from, to, [&](stddisk& s, stddisk& t) { return t.copy_concurrently(s, lba, toLba, count); });
}

void DriveCountConcurrentCopies(simpledisk* from, simpledisk* to, uint32_t count)
{
    WithDisks(from, to, [&](stddisk& s, stddisk& t) { t.count_copy(s, count); });
}

void DriveSnapshotPass(simpledisk* drive, uint32_t a, uint32_t b, uint32_t c, const uint32_t* words)
{
    // Engine disks get no branch of their own here: unless the drive also derives DriveProperties,
    // the hand-off is silently dropped.
    if (auto* p = mutable_properties(drive))
        p->drive_snapshot_pass(a, b, c, words);
}

void DriveSnapshotFinish(simpledisk* drive)
{
    if (auto* p = mutable_properties(drive))
        p->drive_snapshot_finish();
}

} // namespace resizer
