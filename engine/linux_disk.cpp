/*
 * Finds the machine's whole disks and gives each a disk_u, which turns the engine's sector
 * operations into byte transfers on a platform device. enumerate_roots picks the source: the
 * directly given devices, else a devfs-style tree, else /sys/block. Each source gathers
 * device_record entries for finish_enumeration, which opens, sorts and appends the disks to the
 * local computer. Where a raw control device exists, a disk's I/O goes through a /dev/raw minor
 * that is bound when the disk is built and released when it is destroyed. The bindings, the next
 * minor to try and the lists of refused devices are shared through state().
 */
#include "engine/linux_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "engine/bios.h"
#include "engine/computer.h"
#include "engine/drive_letters.h"

namespace {

linux_disk_state& state() { return get_linux_disk_state(); }

// The raw driver's binding request (the character device /dev/raw/rawN reads and
// writes the block device bound to minor N).
struct raw_bind_request {
    int raw_minor;
    uint64_t block_major;
    uint64_t block_minor;
};
constexpr unsigned long raw_setbind = _IO(0xac, 0);
constexpr unsigned long raw_getbind = _IO(0xac, 1);

// Asks the raw driver by ioctl. When the platform is rooted elsewhere, a table in memory answers
// instead, so that the machine's real bindings are neither read nor changed.
bool raw_control(unsigned long request, raw_bind_request& q)
{
    if (!platform_rooted())
        return ioctl(state().rawctl_fd, request, &q) == 0;
    // The upper limit also ends the search in bind_raw_device: with minors up to 255 all bound,
    // the request for 256 fails here and the search gives up.
    if (q.raw_minor < 1 || q.raw_minor > 255)
        return false;
    std::pair<uint64_t, uint64_t>& binding = state().standin_bindings[size_t(q.raw_minor)];
    if (request == raw_getbind) {
        q.block_major = binding.first;
        q.block_minor = binding.second;
    } else {
        // Major and minor 0 release the binding.
        binding = {q.block_major, q.block_minor};
    }
    return true;
}

bool starts_with(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

bool all_digits(const char* p)
{
    // An empty string is no number, so a bare "disc" or "mmcblk" is not taken for a disk.
    if (!*p)
        return false;
    for (; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// Bounded readlink; false when the target does not fit (`limit` - 1 characters).
bool read_link(const std::string& path, std::string& out, size_t limit)
{
    std::vector<char> buffer(limit);
    ssize_t n = ::readlink(path.c_str(), buffer.data(), limit - 1);
    // readlink cuts a long target without saying so, so a result that fills the space counts as
    // cut. With a limit of 80, 79 bytes are asked for and a target of at most 78 is accepted.
    if (n < 0 || size_t(n) >= limit - 1)
        return false;
    buffer[size_t(n)] = 0; // readlink does not terminate
    out.assign(buffer.data(), size_t(n));
    return true;
}

// A link target may climb out only with its one leading "../".
bool climbs_out(const std::string& rest)
{
    // `rest` is the target after its leading "../" was removed. "ide/../../x" is caught by the
    // inner "/../"; a final "/.." has no slash behind it and needs its own test.
    if (starts_with(rest, "../") || rest == "..")
        return true;
    return rest.find("/../") != std::string::npos ||
           (rest.size() >= 3 && rest.compare(rest.size() - 3, 3, "/..") == 0);
}

bool parse_four(const char* text, const char* format, uint32_t* v)
{
    // The format must end in %n, which sets `used` only when everything before it matched and is
    // not counted in sscanf's result. Text left over is refused: "ide/host0/bus1/target0/lun0"
    // gives 0, 1, 0, 0, while the same text with "/part1" behind it gives false and leaves `v`
    // alone.
    int used = -1;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(text, format, &a, &b, &c, &d, &used) != 4 || used < 0 || text[used] != 0)
        return false;
    v[0] = a; v[1] = b; v[2] = c; v[3] = d;
    return true;
}

uint16_t old_device_number(uint64_t rdev)
{
    // The major goes in the high byte: major 3, minor 64 becomes 0x0340. This is the form in which
    // finish_enumeration compares a disk with the members of an array.
    uint32_t ma = major(rdev), mi = minor(rdev);
    if (ma > 0xFF || mi > 0xFF)
        return 0xFFFF; // cannot be named in 16 bits: no member matches it
    return uint16_t(ma << 8 | mi);
}

bool whole_disk_name(const std::string& n)
{
    // Partitions must fail: "sda" passes and "sda1" does not, since only letters may follow the
    // prefix. A bare "sd" fails too.
    auto letters_after = [&](size_t k) {
        if (n.size() <= k)
            return false;
        for (size_t i = k; i < n.size(); ++i)
            if (n[i] < 'a' || n[i] > 'z')
                return false;
        return true;
    };
    if (starts_with(n, "xvd"))
        return letters_after(3);
    if (starts_with(n, "sd") || starts_with(n, "hd") || starts_with(n, "vd"))
        return letters_after(2);
    if (starts_with(n, "mmcblk"))
        return all_digits(n.c_str() + 6);
    if (starts_with(n, "nvme")) {
        // The search starts behind the prefix, which has an "n" of its own. "nvme0n1" gives at =
        // 5, with "0" before and "1" after; "nvme0n1p2" fails because "1p2" is not all digits.
        size_t at = n.find('n', 4);
        return at != std::string::npos && at > 4 && all_digits(n.substr(4, at - 4).c_str()) &&
               all_digits(n.c_str() + at + 1);
    }
    return false;
}

std::string trimmed(std::string s)
{
    // The values in sysfs files end in a newline, so "1\n" must lose it before it can equal "1".
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

} // namespace

// ---- disk_u ---------------------------------------------------------------------------

disk_u::disk_u(const std::string& path, bool& ok, const image_options* options, bool full_path)
    : local_disk(get_local_computer())
{
    // `ok` stays false on every early return below. The object is then built but not usable, and
    // whoever created it must still delete it, which releases the raw binding.
    ok = false;
    std::string full = path;
    // open_device_disk passes true because its path has already been through platform_path;
    // mapping it again could lead elsewhere.
    if (!full_path && !platform_path(path, full))
        return;
    // Returns the path to open: the raw node with raw_minor_ set, or `full` unchanged with
    // raw_minor_ at -1.
    std::string open_path = bind_raw_device(full, raw_minor_);
    device_ = open_platform_device(open_path, options, raw_minor_ >= 0);
    uint64_t raw_bytes = 0;
    if (raw_minor_ >= 0 && (!device_ || !device_->size_bytes(raw_bytes) || raw_bytes < 512)) {
        // The bound raw device cannot be opened or does not answer: the block device
        // serves instead, so that the disk is not lost.
        device_.reset();
        unbind_raw_device(raw_minor_);
        // Without this the destructor would release the minor a second time, when it may already
        // serve another disk, and device_io would use the bounce buffer for a block device.
        raw_minor_ = -1;
        device_ = open_platform_device(full, options);
    }
    if (!device_)
        return;
    if (device_->writable())
        allow_writes();
    else
        make_read_only(device_->read_only_reason());

    uint8_t reply[36] = {};
    if (device_->inquiry(reply)) {
        if (reply[1] & 0x80) {
            // Removable media are not offered as disks.
            state().removable.push_back(full);
            return;
        }
        // In a SCSI inquiry reply the vendor is in bytes 8 to 15 and the product in bytes 16 to
        // 31. They are joined with a space into 25 characters without a terminator, so the length
        // is passed along.
        uint8_t text[8 + 1 + 16];
        std::memcpy(text, reply + 8, 8);
        text[8] = ' ';
        std::memcpy(text + 9, reply + 16, 16);
        set_model(text, sizeof text);
    }
    if (!device_->clear_nonblocking())
        return;

    uint64_t bytes = 0;
    if (!device_->size_bytes(bytes) || bytes < 512)
        return;
    uint32_t size = 0;
    // Only a power of two above 512 and up to 32768 is taken from the device; anything else
    // becomes 512. The last test finds powers of two: 4096 & 4095 is 0 and passes, 520 & 519 is
    // 512 and falls back.
    if (!device_->logical_sector_size(size) || size < 513 || size > 32768 || (size & (size - 1)))
        size = 512;
    // The division drops an incomplete sector at the end. A device smaller than one of its own
    // sectors gives 0 and is refused: 1000 bytes at 4096 a sector.
    uint64_t sectors = bytes / size;
    if (sectors == 0 || !set_sector_size(size))
        return;
    // Sector numbers are 32-bit: a larger device is modelled up to the last sector that
    // can be named, and nothing beyond is ever read or written.
    uint32_t last = uint32_t(std::min<uint64_t>(sectors - 1, 0xFFFFFFFFu));

    device_geometry g;
    if (device_->geometry(g) && g.sectors != 0 && g.heads != 0) {
        // The two fields differ in kind: `sector` holds a count, at most 63, while `head` holds
        // the highest head number. 255 heads are stored as 254, and the cap of 256 becomes 255,
        // which still fits in 8 bits.
        geometry.sector = uint8_t(std::min<uint32_t>(g.sectors, 63));
        geometry.head = uint8_t(std::min<uint32_t>(g.heads, 256) - 1);
    } else {
        geometry_guessed = 1;
    }
    auto id = std::make_unique<uint8_t[]>(512);
    if (device_->identity(id.get())) {
        // The ATA identify data keeps the model in 40 bytes from offset 54. It replaces a model
        // taken from the inquiry, so this must come after it.
        set_model(id.get() + 54, 40);
        identify_ = std::move(id);
    }
    set_disk_size(last);
    // The name is the block device's path even when the transfers go through a raw node.
    set_device_name(std::u32string(full.begin(), full.end()));
    usable = 1;
    ok = true;
}

disk_u::~disk_u()
{
    // Does nothing for a minor of -1, the value of a disk that was never bound or that fell back
    // to its block device.
    unbind_raw_device(raw_minor_);
    std::free(bounce_);
}

bool disk_u::device_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done)
{
    // `done` counts the whole sectors moved and is valid after a failure too, so the caller can
    // tell how far the transfer got: 5000 bytes moved at 512 a sector give 9.
    done = 0;
    if (!device_)
        return false;
    if (op == DISK_OP_REREAD_TABLE) {
        // With nothing written since the last successful reread, the kernel's view needs no
        // renewal and the device is not asked.
        if (!written)
            return true;
        last_reread_error = device_->reread_table();
        if (last_reread_error != 0)
            return false; // still written: the kernel keeps its old view of the table
        written = 0;
        return true;
    }
    if (op != DISK_OP_READ && op != DISK_OP_WRITE)
        return false;
    if (op == DISK_OP_WRITE && !writable())
        return false;
    // Tested before the range, so an empty request succeeds whatever its sector number.
    if (count == 0)
        return true;
    // The sum is made in 64 bits: in 32 bits, sector 0xFFFFFFFF plus 1 would wrap to 0 and pass.
    // With last_sector 99, two sectors from 98 are accepted and three are not.
    if (uint64_t(lba) + count > uint64_t(last_sector) + 1)
        return false;
    // Widened before multiplying, since sector 8388608 at 512 bytes already lies at 4 GiB, past
    // what 32 bits hold.
    uint64_t offset = uint64_t(lba) * sector_size;
    auto* bytes = static_cast<uint8_t*>(buffer);
    bool aligned = reinterpret_cast<uintptr_t>(buffer) % sector_size == 0;
    // A device may move less than it was asked for, so the rest is asked for again until it is
    // done or a call gives 0 or an error. Returns the bytes moved, which on failure need not be
    // whole sectors.
    auto transfer = [&](uint8_t* data, size_t length, uint64_t at) -> size_t {
        size_t moved = 0;
        while (moved < length) {
            ssize_t n = op == DISK_OP_READ ? device_->read_at(data + moved, length - moved, at + moved)
                                           : device_->write_at(data + moved, length - moved, at + moved);
            if (n <= 0)
                break;
            moved += size_t(n);
        }
        return moved;
    };
    // Block devices take buffers at any address; only a raw one needs the detour below.
    if (aligned || raw_minor_ < 0) {
        size_t length = size_t(count) * sector_size;
        size_t moved = transfer(bytes, length, offset);
        done = uint32_t(moved / sector_size);
        return moved == length;
    }
    // A raw device moves only aligned buffers: go through the bounce buffer, at least
    // one sector a chunk whatever the sector size.
    uint32_t chunk = std::max<uint32_t>(1, 16384 / sector_size);
    // Allocated at the first unaligned request and kept until the destructor. Its size follows
    // sector_size, which must not grow afterwards: a chunk is 32 sectors at 512 bytes and 1 sector
    // at 32768, where the division gives 0. Since the buffer is shared by all calls, two bounced
    // transfers on one disk must not overlap in time.
    if (!bounce_) {
        bounce_ = static_cast<uint8_t*>(std::aligned_alloc(sector_size, size_t(chunk) * sector_size));
        if (!bounce_)
            return false;
    }
    while (done < count) {
        uint32_t n = std::min(chunk, count - done);
        size_t length = size_t(n) * sector_size;
        uint8_t* at = bytes + size_t(done) * sector_size;
        if (op == DISK_OP_WRITE)
            std::memcpy(bounce_, at, length);
        size_t moved = transfer(bounce_, length, offset + uint64_t(done) * sector_size);
        // Copies only what arrived, so that after a short read the rest of the caller's buffer
        // keeps its contents instead of receiving old data from the bounce buffer.
        if (op == DISK_OP_READ)
            std::memcpy(at, bounce_, moved);
        done += uint32_t(moved / sector_size);
        if (moved != length)
            return false;
    }
    return true;
}

void disk_u::advise_sequential(bool sequential)
{
    if (device_)
        device_->advise_sequential(sequential);
}

void disk_u::advise_uncached(bool uncached)
{
    // A raw device reads past the cache by itself.
    if (device_ && raw_minor_ < 0)
        device_->advise_uncached(uncached, sector_size);
}

// Gives -1 when there is no descriptor to use, and `align` is then 0.
int disk_u::direct_descriptor(uint32_t& align) const
{
    align = 0;
    // A raw device reads past the cache by itself, through its bounce buffer.
    return device_ && raw_minor_ < 0 ? device_->direct_descriptor(align) : -1;
}

void disk_u::read_ahead(uint32_t lba, uint32_t count)
{
    if (device_ && count)
        device_->read_ahead(uint64_t(lba) * sector_size, uint64_t(count) * sector_size);
}

// Changes no member of the disk, unlike device_io. A count of 0 is refused here, and after a
// failure part of the buffer may already be filled, with nothing to say how much.
bool disk_u::read_concurrently(uint32_t lba, void* buffer, uint32_t count)
{
    // The device reads with pread alone, which needs no lock; the bounce buffer of a raw
    // device is never used for the aligned buffers these reads are given.
    if (!device_ || count == 0 || uint64_t(lba) + count > uint64_t(last_sector) + 1 ||
        reinterpret_cast<uintptr_t>(buffer) % sector_size != 0)
        return false;
    auto* data = static_cast<uint8_t*>(buffer);
    const size_t length = size_t(count) * sector_size;
    const uint64_t at = uint64_t(lba) * sector_size;
    for (size_t moved = 0; moved < length;) {
        ssize_t n = device_->read_at(data + moved, length - moved, at + moved);
        if (n <= 0)
            return false;
        moved += size_t(n);
    }
    return true;
}

int disk_u::mappable_descriptor() const
{
    // A raw character device is read past the page cache and cannot be mapped.
    return device_ && raw_minor_ < 0 ? device_->mappable_descriptor() : -1;
}

bool disk_u::device_zero_run(uint32_t lba, uint64_t& end)
{
    if (!device_)
        return stddisk::device_zero_run(lba, end);
    // The limit is one past the last modelled sector, so it needs 64 bits: last_sector may be
    // 0xFFFFFFFF.
    return device_->zero_run(sector_size, lba, uint64_t(last_sector) + 1, end);
}

// ---- raw binding ----------------------------------------------------------------------

std::string bind_raw_device(const std::string& full, int& minor_out)
{
    // Every way out that binds nothing returns `full` and leaves -1 here, so the caller can open
    // the result without asking what happened.
    minor_out = -1;
    device_stat st;
    if (!stat_device(full, st) || !st.is_block)
        return full;
    linux_disk_state& s = state();
    // -2 means that the control device has not been looked for yet, -1 that it could not be used.
    // Setting -1 first limits the search to one attempt until reset_raw_binding.
    if (s.rawctl_fd == -2) {
        std::string ctl;
        device_stat cst;
        s.rawctl_fd = -1;
        if (platform_path("/dev/rawctl", ctl) && stat_device(ctl, cst) && cst.is_char)
            s.rawctl_fd = ::open(ctl.c_str(), O_RDWR | O_CLOEXEC);
    }
    // A next minor of -1 means that raw binding was given up after an earlier failure; the disks
    // that follow then use their block devices at once.
    if (s.rawctl_fd < 0 || s.next_raw_minor < 0)
        return full;
    int m = s.next_raw_minor;
    for (;; ++m) {
        raw_bind_request q{m, 0, 0};
        if (!raw_control(raw_getbind, q)) {
            s.next_raw_minor = -1;
            return full;
        }
        // Minors that are already bound, by this program or another, are passed over; major and
        // minor 0 mark a free one.
        if (q.block_major == 0 && q.block_minor == 0)
            break;
    }
    // The full device number: a minor of 256 or more, or a major of 4096 or more,
    // must not bind another device.
    raw_bind_request bind{m, major(st.rdev), minor(st.rdev)};
    // A refused binding concerns this device alone: the next minor stays as it is, so the next
    // disk tries again.
    if (!raw_control(raw_setbind, bind))
        return full;
    char name[32];
    std::snprintf(name, sizeof name, "/dev/raw/raw%d", m);
    std::string raw;
    device_stat rst;
    // The binding worked but there is no node to reach it through. It is released again, and later
    // disks do not try.
    if (!platform_path(name, raw) || !stat_device(raw, rst) || !rst.is_char) {
        raw_bind_request release{m, 0, 0};
        raw_control(raw_setbind, release);
        s.next_raw_minor = -1;
        return full;
    }
    minor_out = m;
    s.next_raw_minor = m + 1;
    return raw;
}

void unbind_raw_device(int m)
{
    linux_disk_state& s = state();
    if (m < 0 || s.rawctl_fd < 0)
        return;
    raw_bind_request q{m, 0, 0};
    // Lets the released minor be used again and revives binding after it was given up. With 4 as
    // the next minor, releasing 2 makes it 2, and the search then passes over 3 if that is still
    // bound.
    if (raw_control(raw_setbind, q) && (s.next_raw_minor == -1 || s.next_raw_minor > m))
        s.next_raw_minor = m;
}

void reset_raw_binding()
{
    linux_disk_state& s = state();
    if (s.rawctl_fd >= 0)
        ::close(s.rawctl_fd);
    // Makes the next bind_raw_device look for the control device afresh. Only the bindings held in
    // memory are cleared below; those of the real driver stay.
    s.rawctl_fd = -2;
    s.next_raw_minor = 1;
    s.standin_bindings.fill({0, 0});
}

const std::vector<std::string>& removable_devices() { return state().removable; }
const std::vector<std::string>& too_small_devices() { return state().too_small; }

namespace {

// A file given as a disk that holds less than one sector cannot hold a partition
// table: it is no disk, but the user who named it is told why it is missing.
void note_if_too_small(const device_record& r)
{
    struct stat st{};
    const uint32_t sector = r.options.sector_size ? r.options.sector_size : 512;
    // Only regular files are judged by st_size, because a block device reports 0 there whatever
    // its capacity.
    if (::stat(r.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) < sector)
        state().too_small.push_back(r.path);
}

} // namespace

int ide_index_of_major(uint32_t m)
{
    // The position in the table is the number of the IDE interface: major 22 is at 1 and belongs
    // to /proc/ide/ide1.
    static const uint32_t majors[10] = {3, 22, 33, 34, 56, 57, 88, 89, 90, 91};
    for (int i = 0; i < 10; ++i)
        if (majors[i] == m)
            return i;
    return -1;
}

// ---- enumeration ----------------------------------------------------------------------

disk_u* open_device_disk(const std::string& full, const image_options* options)
{
    // `full` must already be a mapped path. The caller owns the disk that is returned.
    bool ok = false;
    auto* d = new disk_u(full, ok, options, true);
    if (!ok) {
        delete d;
        return nullptr;
    }
    return d;
}

disk_u* add_device_disk(const std::string& path)
{
    local_computer* c = get_local_computer();
    std::string full;
    if (!c || !platform_path(path, full))
        return nullptr;
    // The disk goes to the end of the list, without the BIOS matching and sorting of
    // finish_enumeration.
    disk_u* d = open_device_disk(full);
    if (d) {
        d->computer = c;
        c->disks.append(d);
    }
    return d;
}

void finish_enumeration(std::vector<device_record>& records)
{
    state().too_small.clear();
    // Arrays are opened in a first pass so that all their members are known before any plain disk
    // is opened.
    std::set<uint16_t> members;
    for (device_record& r : records) {
        if (r.bus_class != BUS_ATA_RAID)
            continue;
        r.disk = open_device_disk(r.path, &r.options);
        if (!r.disk)
            continue;
        r.disk->bus_class = r.bus_class;
        r.disk->host = r.host;
        r.disk->bus = r.bus;
        r.disk->target = r.target;
        std::vector<uint16_t> list;
        if (r.disk->device()->raid_members(list))
            members.insert(list.begin(), list.end());
    }
    for (device_record& r : records) {
        // A member's sectors belong to its array, so it is not offered as a disk of its own. If an
        // array names 0x0300, the disk with major 3 and minor 0 is left out.
        if (r.bus_class == BUS_ATA_RAID || members.count(old_device_number(r.device_number)))
            continue;
        r.disk = open_device_disk(r.path, &r.options);
        if (!r.disk) {
            note_if_too_small(r);
            continue;
        }
        // For an unknown bus the disk keeps the values it was built with.
        if (r.bus_class != BUS_UNKNOWN) {
            r.disk->bus_class = r.bus_class;
            r.disk->host = r.host;
            r.disk->bus = r.bus;
            r.disk->target = r.target;
        }
        if (!r.pc_card.empty())
            r.disk->display_name.assign(r.pc_card.begin(), r.pc_card.end());
    }
    std::vector<stddisk*> disks;
    for (device_record& r : records)
        if (r.disk)
            disks.push_back(r.disk);
    match_bios_drives(disks);
    local_computer* c = get_local_computer();
    uint32_t flag = c ? c->order_flag : 0;
    // The sort is stable, so disks that the comparison holds equal stay in the order in which they
    // were found, arrays and plain disks alike.
    std::stable_sort(disks.begin(), disks.end(),
                     [flag](const stddisk* a, const stddisk* b) { return disk_order_less(a, b, flag); });
    for (stddisk* d : disks) {
        // The computer's list takes the disks over. Without a computer nothing would hold them, so
        // they are deleted.
        if (c) {
            d->computer = c;
            c->disks.append(d);
        } else {
            delete d;
        }
    }
    records.clear();
}

bool enumerate_devices(const std::string& root)
{
    state().removable.clear();
    // A false result lets enumerate_roots try its next source. True means only that records were
    // found, not that any of them could be opened.
    if (!get_local_computer())
        return false;
    std::string base, discs;
    if (!platform_path(root, base) || !platform_path(root + "/discs", discs))
        return false;
    DIR* dir = ::opendir(discs.c_str());
    if (!dir)
        return false;
    std::vector<device_record> records;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (!starts_with(name, "disc") || !all_digits(name.c_str() + 4))
            continue;
        device_record r;
        std::string link = discs + "/" + name;
        r.path = link;
        std::string target;
        // A target "../ide/host0/bus0/target0/lun0" under /dev becomes
        // "/dev/ide/host0/bus0/target0/lun0", and "/disc" is added below. An entry whose target
        // does not have this form is still tried through the link itself, with its bus unknown.
        if (read_link(link, target, 80) && target.size() > 3 && starts_with(target, "../")) {
            std::string rest = target.substr(3);
            if (climbs_out(rest))
                continue; // would leave the device tree
            r.path = base + "/" + rest;
            uint32_t v[4];
            if (parse_four(rest.c_str(), "ide/host%u/bus%u/target%u/lun%u%n", v)) {
                r.bus_class = BUS_IDE;
                r.host = v[0]; r.bus = v[1]; r.target = v[2]; r.lun = v[3];
            } else if (unsigned n = 0; std::sscanf(rest.c_str(), "ataraid/disc%u", &n) == 1) {
                r.bus_class = BUS_ATA_RAID;
            } else if (parse_four(rest.c_str(), "scsi/host%u/bus%u/target%u/lun%u%n", v)) {
                r.bus_class = BUS_SCSI;
                r.host = v[0]; r.bus = v[1]; r.target = v[2]; r.lun = v[3];
            }
        }
        r.path += "/disc";
        device_stat st;
        if (!stat_device(r.path, st) || !st.is_block)
            continue;
        r.device_number = st.rdev;
        int index = r.bus_class == BUS_IDE ? ide_index_of_major(major(st.rdev)) : -1;
        if (index >= 0) {
            uint32_t mi = minor(st.rdev);
            // Minors 0 and 64 are the first and second drive of an interface. Interface 1 with
            // minor 64 gives 'a' + 2 + 1, so /proc/ide/ide1/hdd/media is read. If that file cannot
            // be read, the device is kept.
            if (mi == 0 || mi == 64) {
                char media[64];
                std::snprintf(media, sizeof media, "/proc/ide/ide%d/hd%c/media", index, char('a' + 2 * index + mi / 64));
                std::string path, text;
                if (platform_path(media, path) && read_small_file(path, text, 64) &&
                    (text.size() < 5 || text.compare(0, 5, "disk\n") != 0))
                    continue; // not a hard disk
            }
            char cs[64];
            std::snprintf(cs, sizeof cs, "/proc/ide/ide%d/ide-cs", index);
            std::string path;
            if (platform_path(cs, path))
                read_small_file(path, r.pc_card, 4096);
        }
        records.push_back(std::move(r));
    }
    ::closedir(dir);
    if (records.empty())
        return false;
    std::string scsi;
    if (platform_path("/proc/scsi", scsi))
        if (DIR* d = ::opendir(scsi.c_str())) {
            while (dirent* e = ::readdir(d)) {
                std::string name = e->d_name;
                if (!starts_with(name, "usb-storage-"))
                    continue;
                // In the device tree a USB disk looks like any SCSI disk. A file named after its
                // host number under a usb-storage directory tells them apart: usb-storage-0/2
                // marks the disks of host 2 as USB.
                for (device_record& r : records) {
                    std::string text;
                    if (r.bus_class == BUS_SCSI &&
                        read_small_file(scsi + "/" + name + "/" + std::to_string(r.host), text, 4096))
                        r.bus_class = BUS_USB;
                }
            }
            ::closedir(d);
        }
    finish_enumeration(records);
    return true;
}

bool enumerate_sysfs()
{
    state().removable.clear();
    if (!get_local_computer())
        return false;
    const std::vector<std::string>& named = named_block_devices();
    // Devices that were named are looked up even when scanning is not allowed; without names, a
    // scan needs that permission.
    if (named.empty() && !device_scan_allowed())
        return false;
    std::string sys;
    if (!platform_path("/sys/block", sys))
        return false;
    std::vector<std::string> names = named;
    if (named.empty()) {
        DIR* dir = ::opendir(sys.c_str());
        if (!dir)
            return false;
        while (dirent* e = ::readdir(dir))
            if (whole_disk_name(e->d_name))
                names.push_back(e->d_name);
        ::closedir(dir);
        // readdir gives no fixed order, so names that were scanned are sorted. A given list keeps
        // its own order.
        std::sort(names.begin(), names.end());
    }
    std::vector<device_record> records;
    for (const std::string& name : names) {
        // A given name must be a single entry of /sys/block, since it is joined to paths below; a
        // slash or a leading dot could lead out of the directory.
        if (name.empty() || name.find('/') != std::string::npos || name[0] == '.')
            continue;
        std::string node = sys + "/" + name;
        std::string text;
        if (read_small_file(node + "/removable", text, 16) && trimmed(text) == "1") {
            state().removable.push_back(node);
            continue;
        }
        if (read_small_file(node + "/device/type", text, 16) && trimmed(text) == "5")
            continue; // an optical drive
        device_record r;
        unsigned ma = 0, mi = 0;
        // The file holds text such as "8:16", major and minor.
        if (!read_small_file(node + "/dev", text, 32) || std::sscanf(text.c_str(), "%u:%u", &ma, &mi) != 2)
            continue;
        r.device_number = makedev(ma, mi);
        // Where the kernel hangs the disk tells the bus: .../usbN/..., .../ataN/...,
        // and the SCSI address .../hostH/targetH:C:T/H:C:T:L/block/name.
        std::string where;
        read_link(node, where, 4096);
        // The order of the tests matters: USB and ATA disks also hang below a SCSI target, so
        // "/target" alone says little and comes last.
        if (where.find("/usb") != std::string::npos)
            r.bus_class = BUS_USB;
        else if (starts_with(name, "hd") || where.find("/ata") != std::string::npos)
            r.bus_class = BUS_IDE;
        else if (where.find("/target") != std::string::npos)
            r.bus_class = BUS_SCSI;
        size_t at = where.find("/target");
        unsigned h = 0, c = 0, t = 0;
        // "/target2:0:1" gives host 2, bus 0 and target 1.
        if (at != std::string::npos && std::sscanf(where.c_str() + at, "/target%u:%u:%u", &h, &c, &t) == 3) {
            r.host = h;
            r.bus = c;
            r.target = t;
        }
        if (!platform_path("/dev/" + name, r.path))
            continue;
        records.push_back(std::move(r));
    }
    if (records.empty())
        return false;
    finish_enumeration(records);
    return true;
}

namespace {

std::vector<std::string> directory_names(const std::string& path)
{
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list, the same as an empty one.
    if (DIR* d = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string base_name(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

unsigned long hex_of(const std::string& text)
{
    // Reads both "0x010601" of the PCI files and the bare "08" of the USB files, and stops at the
    // newline. Text without hexadecimal digits gives 0.
    return std::strtoul(text.c_str(), nullptr, 16);
}

// The kind of a PCI function by its class code (base class, subclass, interface) and
// vendor; OTHER for one that is no disk controller.
bool pci_disk_kind(unsigned long cls, unsigned long vendor, disk_controller::kind_t& kind)
{
    // A class such as 0x010601 is read from the top: base class 01 is mass storage, subclass 06 is
    // SATA, and the interface 01 is ignored. Other base classes return false with `kind`
    // untouched, except for the SD host 0805; OTHER is left for storage subclasses without a kind
    // of their own.
    if ((cls >> 8) == 0x0805) {
        kind = disk_controller::SD_CARD;
        return true;
    }
    if ((cls >> 16) != 0x01)
        return false;
    // Tested before the subclass, which would otherwise make a virtio disk a plain SCSI
    // controller.
    if (vendor == 0x1af4) {
        kind = disk_controller::VIRTIO;
        return true;
    }
    switch ((cls >> 8) & 0xff) {
    case 0x00: case 0x07: kind = disk_controller::SCSI; break;
    case 0x01: case 0x05: kind = disk_controller::IDE; break;
    case 0x04: kind = disk_controller::RAID; break;
    case 0x06: kind = disk_controller::SATA; break;
    case 0x08: kind = disk_controller::NVME; break;
    default: kind = disk_controller::OTHER; break;
    }
    return true;
}

} // namespace

// Algorithm: every PCI function whose class is mass storage (or SD host) and every USB
// interface of the mass-storage class is a controller; its driver is the name its
// "driver" link points at; its devices are the entries of /sys/block whose link passes
// through the controller's own sysfs directory.
bool disk_controllers(std::vector<disk_controller>& out)
{
    out.clear();
    // With directly given devices, the machine's own controllers are not listed.
    if (direct_devices().active)
        return false;
    std::string pci, usb, block;
    if (!platform_path("/sys/bus/pci/devices", pci) || !platform_path("/sys/bus/usb/devices", usb) ||
        !platform_path("/sys/block", block))
        return false;
    // directory_names cannot tell a missing directory from an empty one. The probe does: no PCI
    // tree returns false, a tree without controllers returns true with an empty list.
    DIR* probe = ::opendir(pci.c_str());
    if (!probe)
        return false;
    ::closedir(probe);
    // Where each block device hangs: its link target, "../devices/pci0000:00/...".
    std::vector<std::pair<std::string, std::string>> blocks;
    for (const std::string& name : directory_names(block)) {
        std::string where;
        if (read_link(block + "/" + name, where, 4096))
            blocks.push_back({name, where + "/"});
    }
    auto devices_below = [&](const std::string& link) {
        std::vector<std::string> found;
        std::string where;
        if (!read_link(link, where, 4096))
            return found;
        // ".../devices/pci0000:00/0000:00:1f.2": the part from "devices/" on.
        size_t at = where.find("devices/");
        if (at == std::string::npos)
            return found;
        // The links climb by different numbers of "../", so they are compared from "devices/" on.
        // The closing slash, also added to the block targets, keeps ".../usb1/1-1/" from matching
        // a disk below ".../usb1/1-10/".
        const std::string mine = where.substr(at) + "/";
        for (const auto& [name, target] : blocks)
            if (target.find(mine) != std::string::npos)
                found.push_back(name);
        return found;
    };
    auto driver_of = [](const std::string& node) {
        std::string target;
        return read_link(node + "/driver", target, 4096) ? base_name(target) : std::string();
    };
    for (const std::string& name : directory_names(pci)) {
        const std::string node = pci + "/" + name;
        std::string cls, vendor, device;
        disk_controller c;
        if (!read_small_file(node + "/class", cls, 32) || !read_small_file(node + "/vendor", vendor, 32) ||
            !read_small_file(node + "/device", device, 32) || !pci_disk_kind(hex_of(cls), hex_of(vendor), c.kind))
            continue;
        char id[16];
        // Four lower-case digits each, so 0x1af4 and 0x1001 become "1af4:1001", the same form as
        // the USB ids below.
        std::snprintf(id, sizeof id, "%04lx:%04lx", hex_of(vendor) & 0xffff, hex_of(device) & 0xffff);
        c.id = id;
        c.driver = driver_of(node);
        c.devices = devices_below(node);
        out.push_back(std::move(c));
    }
    // USB interfaces are named "bus-port:configuration.interface".
    for (const std::string& name : directory_names(usb)) {
        const std::string node = usb + "/" + name;
        std::string cls, vendor, product;
        // Entries without a colon are whole devices or hubs. The USB host controllers have PCI
        // base class 0c and were passed over above, so a USB disk is listed only under its storage
        // interface.
        if (name.find(':') == std::string::npos || !read_small_file(node + "/bInterfaceClass", cls, 16) ||
            hex_of(cls) != 0x08)
            continue;
        disk_controller c;
        c.kind = disk_controller::USB_STORAGE;
        // The interface's directory lies in its device's, which has the ids.
        if (read_small_file(node + "/../idVendor", vendor, 16) && read_small_file(node + "/../idProduct", product, 16))
            c.id = trimmed(vendor) + ":" + trimmed(product);
        else
            c.id = name;
        c.driver = driver_of(node);
        c.devices = devices_below(node);
        out.push_back(std::move(c));
    }
    return true;
}

bool enumerate_direct()
{
    state().removable.clear();
    if (!get_local_computer())
        return false;
    std::vector<device_record> records;
    for (const direct_device& d : direct_devices().devices) {
        device_record r;
        r.path = d.path;
        r.options = d.options;
        device_stat st;
        // An image file has no device number to record and is added all the same.
        if (stat_device(d.path, st) && st.is_block)
            r.device_number = st.rdev;
        records.push_back(std::move(r));
    }
    finish_enumeration(records);
    return true;
}

bool enumerate_roots()
{
    // Given devices replace every scan, even when none of them could be opened.
    if (direct_devices().active) {
        enumerate_direct();
        return true;
    }
    // /dev is tried only when /devfs gave nothing, so a disk reachable through both is not added
    // twice.
    if (device_scan_allowed() && (enumerate_devices("/devfs") || enumerate_devices("/dev")))
        return true;
    // No device filesystem (every kernel since 2.6): the whole disks of /sys/block.
    enumerate_sysfs();
    // The result is true in every case and does not tell whether disks were found.
    return true;
}
