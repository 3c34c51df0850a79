#include "engine/image_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

image_disk::~image_disk() { close(); }

bool image_disk::open(const std::string& path, bool want_write, uint32_t size, uint8_t spt, uint8_t highest_head)
{
    close();
    if (!set_sector_size(size))
        return false;
    fd_ = ::open(path.c_str(), (want_write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    bool rw = want_write && fd_ >= 0;
    std::string reason = want_write ? "" : "opened for reading only";
    if (fd_ < 0 && want_write) {
        reason = std::string("the image file cannot be written: ") + std::strerror(errno);
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd_ < 0)
        return false;
    struct stat st{};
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
    fd_ = -1;
    usable = 0;
    make_read_only("closed");
}

bool image_disk::device_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done)
{
    done = 0;
    if (op == DISK_OP_REREAD_TABLE) {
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
    if (count == 0)
        return true;
    if (uint64_t(lba) + count - 1 > last_sector)
        return false;
    auto* p = static_cast<uint8_t*>(buffer);
    uint64_t offset = uint64_t(lba) * sector_size;
    uint64_t total = uint64_t(count) * sector_size;
    uint64_t moved = 0;
    while (moved < total) {
        ssize_t n = op == DISK_OP_READ ? ::pread(fd_, p + moved, total - moved, off_t(offset + moved))
                                       : ::pwrite(fd_, p + moved, total - moved, off_t(offset + moved));
        if (n <= 0)
            break;
        moved += uint64_t(n);
    }
    done = uint32_t(moved / sector_size);
    return moved == total;
}

bool faulty_disk::device_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done)
{
    bool fail = false;
    if (op == DISK_OP_READ || op == DISK_OP_WRITE) {
        for (armed& a : faults_) {
            if (a.fault.op && a.fault.op != op)
                continue;
            if (a.fault.lba < lba || a.fault.lba - lba >= count)
                continue;
            uint32_t n = a.hits++;
            if (n >= a.fault.skip && (a.fault.times == 0 || n - a.fault.skip < a.fault.times))
                fail = true;
        }
    }
    bool ok = false;
    if (fail) {
        done = 0;
    } else {
        ok = image_disk::device_io(op, lba, buffer, count, done);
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
    for (const disk_access& a : log_)
        if (a.op == op)
            n += a.count;
    return n;
}
