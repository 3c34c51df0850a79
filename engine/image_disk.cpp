/*
 * Serves sector transfers from a regular file and can make chosen transfers fail for tests. A
 * successful open fixes sector size, geometry and disk size, which device_io later uses to turn
 * sector numbers into byte offsets and to check ranges. In the fault layer, sector_io records the
 * caller's request, and device_io then decides under a lock whether the access fails, is split
 * around passed-over sectors or goes to the image. Fault counters, the write allowance and the
 * access log change together under that lock.
 */
#include "engine/image_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "engine/platform_disk.h"

image_disk::~image_disk() { close(); }

bool image_disk::open(const std::string& path, bool want_write, uint32_t size, uint8_t spt, uint8_t highest_head)
{
    // Closing first gives up a descriptor from an earlier open, and leaves the disk closed and
    // read-only if any later step fails.
    close();
    if (!set_sector_size(size))
        return false;
    fd_ = ::open(path.c_str(), (want_write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    bool rw = want_write && fd_ >= 0;
    std::string reason = want_write ? "" : "opened for reading only";
    if (fd_ < 0 && want_write) {
        // The error text is taken before the second open, which may overwrite errno.
        reason = std::string("the image file cannot be written: ") + std::strerror(errno);
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd_ < 0)
        return false;
    struct stat st{};
    // Requiring at least one whole sector also keeps the sectors - 1 below from wrapping.
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) < size) {
        close();
        return false;
    }
    uint64_t sectors = uint64_t(st.st_size) / size;
    // No read-ahead: the search reads a few sectors at each of many far-apart places, and
    // read-ahead would bring in (and, on a sparse image, zero-fill) a window at each one.
    // Long transfers are asked for whole.
    posix_fadvise(fd_, 0, 0, POSIX_FADV_RANDOM);
    geometry.sector = spt ? spt : 63;
    geometry.head = highest_head;
    set_disk_size(uint32_t(std::min<uint64_t>(sectors - 1, 0xFFFFFFFFu)));
    std::u32string name(path.begin(), path.end());
    set_device_name(name);
    if (rw)
        allow_writes();
    else
        make_read_only(reason);
    usable = 1;
    return true;
}

void image_disk::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Resetting the descriptor makes a repeated close harmless, as when the destructor follows an
    // explicit one.
    fd_ = -1;
    uncached_.close();
    usable = 0;
    make_read_only("closed");
}

bool image_disk::device_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done)
{
    done = 0;
    if (op == DISK_OP_REREAD_TABLE) {
        // Refused requests count too.
        ++reread_count;
        if (reread_fails)
            return false;
        written = 0;
        return true;
    }
    if (fd_ < 0 || (op != DISK_OP_READ && op != DISK_OP_WRITE))
        return false;
    if (op == DISK_OP_WRITE && !writable())
        return false;
    // This must come before the range check: with lba 0 and count 0, the - 1 there would wrap to a
    // huge value.
    if (count == 0)
        return true;
    // The sum is made in 64 bits: sector 0xFFFFFFFF with count 2 gives 0x100000000 and is refused,
    // where 32 bits would wrap to 0 and pass.
    if (uint64_t(lba) + count - 1 > last_sector)
        return false;
    auto* p = static_cast<uint8_t*>(buffer);
    uint64_t offset = uint64_t(lba) * sector_size;
    uint64_t total = uint64_t(count) * sector_size;
    uint64_t moved = 0;
    while (moved < total) {
        ssize_t n = op == DISK_OP_READ ? uncached_.read(fd_, p + moved, total - moved, offset + moved)
                                       : ::pwrite(fd_, p + moved, total - moved, off_t(offset + moved));
        // A short transfer continues from where it stopped; an error or end of file ends the loop.
        if (n <= 0)
            break;
        moved += uint64_t(n);
    }
    // Only whole sectors are reported: 1300 bytes moved at 512 per sector gives done = 2, and the
    // call still returns false.
    done = uint32_t(moved / sector_size);
    return moved == total;
}

void image_disk::advise_sequential(bool sequential)
{
    if (fd_ >= 0)
        posix_fadvise(fd_, 0, 0, sequential ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_RANDOM);
}

void image_disk::advise_uncached(bool uncached)
{
    uncached_.advise(fd_, uncached, sector_size);
}

void image_disk::read_ahead(uint32_t lba, uint32_t count)
{
    file_read_ahead(fd_, uint64_t(lba) * sector_size, uint64_t(count) * sector_size);
}

bool image_disk::read_concurrently(uint32_t lba, void* buffer, uint32_t count)
{
    // The image's reads are preads of a file opened once: nothing they touch changes.
    uint32_t done = 0;
    // The qualified name bypasses virtual dispatch, so a derived class's device_io is not entered
    // from here. A count of zero yields false.
    return count && image_disk::device_io(DISK_OP_READ, lba, buffer, count, done) && done == count;
}

bool image_disk::device_zero_run(uint32_t lba, uint64_t& end)
{
    if (fd_ < 0)
        return stddisk::device_zero_run(lba, end);
    // Widened before adding, so a last sector of 0xFFFFFFFF does not become 0.
    return file_zero_run(fd_, sector_size, lba, uint64_t(last_sector) + 1, end);
}

namespace {

// Whether `sectors` holds one of the `count` sectors from `lba`.
bool touches(const std::set<uint32_t>& sectors, uint32_t lba, uint32_t count)
{
    auto it = sectors.lower_bound(lba);
    // The sector found is never below lba, so the difference cannot wrap, and lba + count is never
    // formed. For lba 10 and count 4, sector 13 matches (3 < 4) and 14 does not.
    return it != sectors.end() && *it - lba < count;
}

} // namespace

void faulty_disk::clear_faults()
{
    // The logs, written_sectors and the cancel pointer are kept; only what causes faults is reset.
    std::lock_guard<std::mutex> hold(device_lock_);
    faults_.clear();
    bad_sectors.clear();
    bad_for_writing.clear();
    passed_over.clear();
    writes_left = -1;
}

bool faulty_disk::sector_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done)
{
    // What the disk asks of itself on the way (the overlay's redirect of sector 0) belongs
    // to the caller's request.
    if (in_request_)
        return image_disk::sector_io(op, lba, buffer, count, done);
    in_request_ = true;
    size_t at = requests_.size();
    requests_.push_back({op, lba, count, false});
    bool ok = image_disk::sector_io(op, lba, buffer, count, done);
    // Reached by index, since a reference would dangle if the vector grew meanwhile.
    requests_[at].ok = ok;
    in_request_ = false;
    return ok;
}

bool faulty_disk::fails(uint32_t op, uint32_t lba, uint32_t count)
{
    bool fail = false;
    // Every armed fault in range counts the access, even once one has failed it.
    for (armed& a : faults_) {
        if (a.fault.op && a.fault.op != op)
            continue;
        if (a.fault.lba < lba || a.fault.lba - lba >= count)
            continue;
        // With skip 2 and times 3, hits 0 and 1 pass, 2 to 4 fail, and 5 passes again.
        uint32_t n = a.hits++;
        if (n >= a.fault.skip && (a.fault.times == 0 || n - a.fault.skip < a.fault.times))
            fail = true;
    }
    if (op == DISK_OP_WRITE && writes_left >= 0 && count > writes_left)
        fail = true;
    return fail || touches(bad_sectors, lba, count) || (op == DISK_OP_WRITE && touches(bad_for_writing, lba, count));
}

void faulty_disk::moved(uint32_t op, uint32_t lba, uint32_t count)
{
    if (count == 0)
        return;
    if (op == DISK_OP_WRITE) {
        for (uint32_t i = 0; i < count; ++i)
            written_sectors.insert(lba + i);
        // Stops at zero, because a negative value means no limit.
        if (writes_left >= 0)
            writes_left -= std::min<int64_t>(writes_left, count);
    }
    if (cancel_after_transfer)
        *cancel_after_transfer = 1;
}

bool faulty_disk::pass_over(uint32_t op, uint32_t lba, uint8_t* bytes, uint32_t count, uint32_t& done)
{
    done = 0;
    // Passed-over sectors never reach the image's own checks, so these are made here for the whole
    // range first.
    if (!is_open() || (op == DISK_OP_WRITE && !writable()) || uint64_t(lba) + count - 1 > last_sector)
        return false;
    while (done < count) {
        uint32_t at = lba + done;
        uint8_t* p = bytes + size_t(done) * sector_size;
        if (passed_over.count(at)) {
            if (op == DISK_OP_READ)
                std::memset(p, 0, sector_size);
            ++sectors_passed_over;
            ++done;
            continue;
        }
        // The run up to the next passed-over sector goes to the image in one piece.
        auto next = passed_over.lower_bound(at);
        // For lba 10, count 8 and sector 13 passed over, the runs are 10 to 12 and 14 to 17.
        uint32_t run = next != passed_over.end() && *next - lba < count ? *next - at : count - done;
        uint32_t part = 0;
        bool ok = image_disk::device_io(op, at, p, run, part);
        // Recorded before the result is looked at, so sectors written ahead of a failure are still
        // noted.
        moved(op, at, part);
        done += part;
        if (!ok)
            return false;
    }
    return true;
}

bool faulty_disk::read_concurrently(uint32_t lba, void* buffer, uint32_t count)
{
    // Refused ahead of device_io, so this attempt is neither logged nor counted against a fault.
    if (touches(passed_over, lba, count))
        return false;
    uint32_t done = 0;
    return count && faulty_disk::device_io(DISK_OP_READ, lba, buffer, count, done) && done == count;
}

bool faulty_disk::device_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done)
{
    // Held through the transfer, so concurrent reads take turns. The mutex is not recursive: the
    // helpers called below must not lock it again.
    std::lock_guard<std::mutex> hold(device_lock_);
    bool ok = false;
    bool transfer = op == DISK_OP_READ || op == DISK_OP_WRITE;
    // Faults are tested first, so a range holding both a bad and a passed-over sector fails.
    if (transfer && fails(op, lba, count)) {
        done = 0;
    } else if (transfer && touches(passed_over, lba, count)) {
        ok = pass_over(op, lba, static_cast<uint8_t*>(buffer), count, done);
    } else {
        ok = image_disk::device_io(op, lba, buffer, count, done);
        if (transfer)
            moved(op, lba, done);
    }
    log_.push_back({op, lba, count, ok});
    return ok;
}

uint32_t faulty_disk::count_ops(uint32_t op) const
{
    return uint32_t(std::count_if(log_.begin(), log_.end(), [op](const disk_access& a) { return a.op == op; }));
}

uint32_t faulty_disk::count_sectors(uint32_t op) const
{
    uint32_t n = 0;
    // Adds the counts asked for, failed accesses included, not the sectors that moved.
    for (const disk_access& a : log_)
        if (a.op == op)
            n += a.count;
    return n;
}

uint32_t faulty_disk::count_requests(uint32_t op) const
{
    return uint32_t(std::count_if(requests_.begin(), requests_.end(), [op](const disk_access& a) { return a.op == op; }));
}
