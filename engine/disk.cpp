#include "engine/disk.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/disk_hooks.h"
#include "engine/holder.h"
#include "engine/ptable.h"
#include "engine/volume_cache.h"

namespace {

disk_layer_state& layer() { return get_disk_layer_state(); }

uint32_t now_ms()
{
    if (disk_clock_fn clock = get_disk_clock())
        return clock();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint32_t ms = uint32_t(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000);
    return ms ? ms : 1; // 0 means "no window open"
}

} // namespace

uint8_t* get_scratch_buffer() { return layer().scratch; }
uint32_t get_scratch_size() { return layer().scratch_size; }

uint32_t sectors_per_mib(const stddisk* d)
{
    constexpr uint32_t mib = 1u << 20;
    return d && d->sector_size && d->sector_size <= mib && mib % d->sector_size == 0 ? mib / d->sector_size : 0;
}

bool any_disk_written() { return layer().written; }

namespace {

// Pipes hold this much at most for a copy between devices (the largest size the kernel
// gives a pipe without privilege); less than the smaller of the copy and
// `least_pipe_bytes` would make a request of the device's for every few pages.
constexpr int most_pipe_bytes = 1 << 20;
constexpr int least_pipe_bytes = 256 << 10;

// The kernel's copy of `bytes` from `in` at `in_at` to `out` at `out_at`: copy_file_range
// between regular files, and where it does not apply (a block device), splice through a
// pipe. False when either failed.
bool kernel_copy(int in, off_t in_at, int out, off_t out_at, size_t bytes)
{
    bool first = true;
    while (bytes > 0) {
        ssize_t n = ::copy_file_range(in, &in_at, out, &out_at, bytes, 0);
        if (n > 0) {
            bytes -= size_t(n);
            first = false;
            continue;
        }
        if (n == 0 || !first || (errno != EINVAL && errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP))
            return false;
        break;
    }
    if (bytes == 0)
        return true;
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0)
        return false;
    const int asked = int(std::min<size_t>(bytes, most_pipe_bytes));
    const int held = ::fcntl(pipe_ends[1], F_SETPIPE_SZ, asked);
    bool ok = held >= std::min(asked, least_pipe_bytes);
    while (ok && bytes > 0) {
        const ssize_t in_pipe = ::splice(in, &in_at, pipe_ends[1], nullptr, std::min<size_t>(bytes, size_t(held)),
                                         SPLICE_F_MOVE);
        ok = in_pipe > 0;
        for (ssize_t left = ok ? in_pipe : 0; ok && left > 0;) {
            const ssize_t n = ::splice(pipe_ends[0], nullptr, out, &out_at, size_t(left), SPLICE_F_MOVE);
            ok = n > 0;
            left -= ok ? n : 0;
        }
        bytes -= ok ? size_t(in_pipe) : 0;
    }
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    return ok;
}

} // namespace

bool stddisk::can_copy_from(const stddisk& source) const
{
    const int in = source.mappable_descriptor(), out = mappable_descriptor();
    if (in < 0 || out < 0 || !writable_ || undo_ || source.sector_size != sector_size || sector_size == 0)
        return false;
    struct stat a{}, b{};
    if (::fstat(in, &a) != 0 || ::fstat(out, &b) != 0)
        return false;
    const bool same_file = a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    const bool same_device = S_ISBLK(a.st_mode) && S_ISBLK(b.st_mode) && a.st_rdev == b.st_rdev;
    if (same_file || same_device)
        return false;
    if (S_ISREG(a.st_mode) && S_ISREG(b.st_mode))
        return true;
    // A device goes through a pipe, whose writes are far smaller than a batch's: where
    // each write waits for the device (a descriptor opened for synchronous writes), the
    // batch's own large writes are the faster way.
    const int flags = ::fcntl(out, F_GETFL);
    return (S_ISREG(a.st_mode) || S_ISBLK(a.st_mode)) && (S_ISREG(b.st_mode) || S_ISBLK(b.st_mode)) && flags >= 0 &&
           (flags & (O_SYNC | O_DSYNC | O_DIRECT)) == 0;
}

bool stddisk::copy_from(stddisk& source, uint32_t from, uint32_t to, uint32_t count)
{
    if (!copy_concurrently(source, from, to, count))
        return false;
    count_copy(source, count);
    return true;
}

bool stddisk::copy_concurrently(const stddisk& source, uint32_t from, uint32_t to, uint32_t count)
{
    if (count == 0)
        return true;
    if (!can_copy_from(source) || (from == 0 && source.overlay_active()) || (to == 0 && overlay_active()) ||
        uint64_t(from) + count > uint64_t(source.last_sector) + 1 || uint64_t(to) + count > uint64_t(last_sector) + 1)
        return false;
    const uint64_t size = sector_size;
    return kernel_copy(source.mappable_descriptor(), off_t(from * size), mappable_descriptor(), off_t(to * size),
                       size_t(count * size));
}

void stddisk::count_copy(stddisk& source, uint32_t count)
{
    if (count == 0)
        return;
    source.sectors_read += count;
    source.window_read += count;
    sectors_written += count;
    window_written += count;
    written = 1;
    layer().written = true;
}

simpledisk::simpledisk() : identity_(++layer().last_identity) {}
simpledisk::simpledisk(const simpledisk&) : identity_(++layer().last_identity) {}

stddisk::stddisk()
{
    disk_number = ++layer().disk_counter;
    if (!layer().scratch)
        set_sector_size(512);
}

stddisk::~stddisk()
{
    if (owner_list)
        owner_list->unlink(this);
    holders.clear();
    saved_holders.clear();
    // The volume cache finds its entries by disk address: entries left behind would be
    // taken for volumes of the next disk that is given the same address.
    invalidate_volumes(this, 0, UINT32_MAX);
    if (layer().disk_counter == disk_number)
        --layer().disk_counter;
}

bool stddisk::set_sector_size(uint32_t size)
{
    if (size == 0 || (size & (size - 1)) != 0)
        return false;
    disk_layer_state& state = layer();
    if (state.scratch_size < size) {
        // Two whole sectors, aligned to the sector size: the table code and the
        // overlay detection use both.
        uint8_t* fresh = static_cast<uint8_t*>(std::aligned_alloc(size, size_t(2) * size));
        if (!fresh)
            return false;
        std::memset(fresh, 0, size_t(2) * size);
        std::free(state.scratch);
        state.scratch = fresh;
        state.scratch_size = size;
    }
    sector_size = size;
    return true;
}

void stddisk::set_geometry(uint8_t sectors_per_track, uint8_t highest_head)
{
    geometry.sector = sectors_per_track;
    geometry.head = highest_head;
    uint32_t per_cylinder = uint32_t(highest_head + 1) * sectors_per_track;
    geometry.cylinder = per_cylinder ? last_sector / per_cylinder : 0;
}

void stddisk::set_disk_size(uint32_t last)
{
    last_sector = last;
    set_geometry(geometry.sector, geometry.head);
}

void stddisk::set_model(const uint8_t* bytes, size_t length)
{
    model.clear();
    bool blank = false;
    for (size_t i = 0; i < length; ++i) {
        uint8_t c = bytes[i];
        if (c <= 0x20) {
            blank = true;
            continue;
        }
        if (blank && !model.empty())
            model.push_back(' ');
        blank = false;
        model.push_back(char(c));
    }
}

uint32_t stddisk::disk_index() const
{
    uint32_t n = 1;
    for (const stddisk* d = prev_disk; d; d = d->prev_disk)
        ++n;
    return n;
}

void stddisk::speed_start()
{
    window_start = now_ms();
    window_read = 0;
    window_written = 0;
}

bool stddisk::speed_stop(bool reset)
{
    if (window_start == 0)
        return true;
    uint32_t elapsed = now_ms() - window_start;
    if (reset)
        window_start = 0;
    if (elapsed <= 549)
        return false;
    if (window_written != 0)
        return true;
    if (window_read <= 99)
        return false;
    measured_time += elapsed;
    sectors_measured += window_read;
    if (measured_time == 0)
        return false;
    uint64_t s = uint64_t(sectors_measured) * sector_size * 1000 / measured_time;
    speed = uint32_t(std::min<uint64_t>(s, 0xFFFFFFFFu));
    return true;
}

bool stddisk::read_quiet(uint32_t lba, void* buffer, uint32_t count)
{
    uint32_t done = 0;
    sectors_read += count;
    window_read += count;
    return device_io(DISK_OP_READ, lba, buffer, count, done) && done == count;
}

void stddisk::allow_writes()
{
    writable_ = true;
    read_only_reason_.clear();
}

void stddisk::make_read_only(const std::string& reason)
{
    writable_ = false;
    read_only_reason_ = reason.empty() ? "read-only" : reason;
}

bool stddisk::zero_run(uint32_t lba, uint64_t& end)
{
    // While the overlay is active sector 0 reads as sector 1: a run from sector 0 counts
    // only when it holds both.
    bool zeros = device_zero_run(lba, end);
    if (lba == 0 && overlay_active() && end < 2) {
        end = 1;
        return false;
    }
    return zeros;
}

bool stddisk::sector_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (op == DISK_OP_WRITE && !writable_) {
        // A disk opened read-only (or kept read-only, as a GUID-partitioned one) is
        // refused at the door: no device access, no question about bad sectors.
        done = 0;
        return false;
    }
    if (lba == 0 && overlay_active() && (op == DISK_OP_READ || op == DISK_OP_WRITE)) {
        done = 0;
        if (count == 0)
            return true;
        // While the overlay redirects sector 0 to sector 1, a write of several sectors
        // from 0 would put two different sectors on sector 1: refuse it.
        if (op == DISK_OP_WRITE && count > 1)
            return false;
        set_overlay_active(false);
        uint32_t part = 0;
        bool ok = sector_io(op, 1, bytes, 1, part);
        uint32_t got = part;
        if (ok && count > 1) {
            part = 0;
            ok = sector_io(op, 1, bytes + sector_size, count - 1, part);
            got += part;
        }
        set_overlay_active(true);
        if (ok)
            done = count;
        else
            done = got;
        return ok;
    }
    if (op == DISK_OP_READ) {
        sectors_read += count;
        window_read += count;
    } else if (op == DISK_OP_WRITE) {
        if (undo_ && count) {
            // Keep what the write replaces, as it is on the device now.
            sector_undo::saved old{lba, std::vector<uint8_t>(size_t(count) * sector_size)};
            uint32_t got = 0;
            if (device_io(DISK_OP_READ, lba, old.bytes.data(), count, got) && got == count)
                undo_->sectors.push_back(std::move(old));
            else
                undo_->complete = false;
        }
        sectors_written += count;
        window_written += count;
        written = 1;
        layer().written = true;
    } else {
        return device_io(op, lba, buffer, count, done);
    }
    done = count;
    uint32_t whole = 0;
    if (count == 0 || (device_io(op, lba, buffer, count, whole) && whole == count))
        return true;
    bool ok = transfer_with_retries(op, lba, bytes, count, done);
    if (!ok && op == DISK_OP_WRITE && undo_)
        undo_->write_failed = true;
    return ok;
}

bool stddisk::take_back(sector_undo& undo)
{
    bool ok = undo.complete;
    for (auto it = undo.sectors.rbegin(); it != undo.sectors.rend(); ++it) {
        uint32_t count = uint32_t(it->bytes.size() / sector_size), done = 0;
        ok = sector_io(DISK_OP_WRITE, it->lba, it->bytes.data(), count, done) && ok;
    }
    undo.sectors.clear();
    return ok;
}

bool stddisk::transfer_with_retries(uint32_t op, uint32_t lba, uint8_t* bytes, uint32_t count, uint32_t& done)
{
    done = 0;
    bool write_failed = false;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* part = bytes + size_t(i) * sector_size;
        for (;;) {
            if (op == DISK_OP_READ)
                std::memset(part, 0, sector_size);
            uint32_t one = 0;
            if (device_io(op, lba + i, part, 1, one) && one == 1) {
                ++done;
                break;
            }
            int answer = ignore_errors ? IO_SKIP : call_io_error_hook(disk_number, op, lba + i);
            if (answer == IO_GIVE_UP)
                return false;
            if (answer == IO_RETRY)
                continue;
            if (answer == IO_SKIP_ALL)
                ignore_errors = 1;
            if (op == DISK_OP_READ) {
                // A sector passed over reads as zeros and counts as done.
                std::memset(part, 0, sector_size);
                ++done;
                ++sectors_passed_over;
            } else {
                // A write that did not reach the disk is never reported as done: the
                // rest of the request is still written, and the call fails.
                write_failed = true;
                ++write_errors;
                last_write_error = lba + i;
            }
            break;
        }
    }
    return !write_failed;
}

plain_disk::plain_disk() = default;

plain_disk::~plain_disk()
{
    free_tables();
    table_holder* saved = saved_root_;
    saved_root_ = nullptr;
    if (saved)
        free_table_tree(this, saved);
}

void plain_disk::set_disk_size(uint32_t last)
{
    stddisk::set_disk_size(last);
    last_chs_sector_ = ::last_chs_sector(this);
}

void plain_disk::set_bios_record(std::unique_ptr<uint8_t[]> record, const uint8_t* detail)
{
    bios_record_ = std::move(record);
    bios_detail_ = detail;
}

void plain_disk::save_table_options()
{
    saved_overlay_type_ = overlay_type_;
    saved_root_type_ = root_type_;
}

void plain_disk::restore_table_options()
{
    overlay_type_ = saved_overlay_type_;
    root_type_ = saved_root_type_;
}

void plain_disk::drop_holders()
{
    // Partitions and tables stay in the table tree; free-space holders go.
    while (holder* h = holders.first) {
        holders.unlink(h);
        if (h->is_free())
            delete h;
    }
}

void plain_disk::free_tables()
{
    drop_holders();
    table_holder* root = root_table_;
    root_table_ = nullptr;
    if (root)
        free_table_tree(this, root);
}

bool plain_disk::refine_disk_size(const bios_size_info* bios)
{
    if (geometry.sector == 0)
        return false;
    chs_address end{geometry.sector, geometry.head, geometry.cylinder};
    uint32_t lba = 0;
    chs_to_lba(lba, end, geometry);
    last_sector = lba;
    last_chs_sector_ = lba;
    if (bios && bios->has_extended && bios->bytes_per_sector == 512) {
        uint32_t high = uint32_t(bios->sectors >> 32);
        uint32_t low = uint32_t(bios->sectors);
        if (high != 0)
            last_sector = 0xFFFFFFFFu;
        else if (uint64_t(last_sector) + 1 < low)
            last_sector = low - 1;
        uint32_t per_cylinder = uint32_t(geometry.head + 1) * geometry.sector;
        geometry.cylinder = last_sector / per_cylinder;
        bios_geometry_used_ = 1;
    }
    bios_last_sector = last_sector;
    return true;
}

void disk_list::append(stddisk* disk)
{
    disk->prev_disk = last_;
    disk->next_disk = nullptr;
    if (last_)
        last_->next_disk = disk;
    else
        first_ = disk;
    last_ = disk;
    disk->owner_list = this;
}

void disk_list::unlink(stddisk* disk)
{
    if (disk->owner_list != this)
        return;
    (disk->prev_disk ? disk->prev_disk->next_disk : first_) = disk->next_disk;
    (disk->next_disk ? disk->next_disk->prev_disk : last_) = disk->prev_disk;
    disk->prev_disk = disk->next_disk = nullptr;
    disk->owner_list = nullptr;
}

void disk_list::delete_all()
{
    while (first_)
        delete first_; // the destructor unlinks it
}

stddisk* disk_list::at(uint32_t position) const
{
    if (position == 0)
        return nullptr;
    stddisk* d = first_;
    while (d && --position)
        d = d->next_disk;
    return d;
}

uint32_t disk_list::count() const
{
    uint32_t n = 0;
    for (stddisk* d = first_; d; d = d->next_disk)
        ++n;
    return n;
}
