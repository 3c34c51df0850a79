#include "engine/platform_disk.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

struct settings {
    bool loaded = false;
    std::string root;
    std::string root_real; // the root with its links resolved
    direct_device_list direct;
    std::vector<std::string> named;
    bool no_scan = false;
};

settings& config();

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= text.size()) {
        size_t to = text.find(separator, from);
        if (to == std::string::npos)
            to = text.size();
        if (to > from)
            out.push_back(text.substr(from, to - from));
        from = to + 1;
    }
    return out;
}

std::string real_root(const std::string& root)
{
    if (root.empty())
        return {};
    char buffer[PATH_MAX];
    if (!realpath(root.c_str(), buffer))
        return root;
    return buffer;
}

void load(settings& s)
{
    const char* root = std::getenv("QV_SYSROOT");
    s.root = root ? root : "";
    while (s.root.size() > 1 && s.root.back() == '/')
        s.root.pop_back();
    s.root_real = real_root(s.root);
    s.direct = {};
    if (const char* disks = std::getenv("QV_DISKS")) {
        s.direct.active = true;
        for (const std::string& e : split(disks, ':'))
            s.direct.devices.push_back(parse_direct_entry(e));
    }
    s.named.clear();
    if (const char* names = std::getenv("QV_BLOCK_DEVICES"))
        s.named = split(names, ',');
    s.no_scan = std::getenv("QV_NO_DEVICE_SCAN") != nullptr;
    s.loaded = true;
}

settings& config()
{
    static settings s;
    if (!s.loaded)
        load(s);
    return s;
}

// True when the real location of `full` (as far as it exists) lies under the root.
bool within_root(const std::string& full)
{
    const settings& s = config();
    if (s.root.empty())
        return true;
    // The direct list names its devices itself.
    for (const direct_device& d : s.direct.devices)
        if (full == d.path || (full.size() > d.path.size() && full.compare(0, d.path.size(), d.path) == 0 &&
                               full[d.path.size()] == '.'))
            return true;
    std::string existing = full;
    std::string rest;
    char buffer[PATH_MAX];
    for (;;) {
        if (realpath(existing.c_str(), buffer))
            break;
        size_t slash = existing.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            return false;
        rest = existing.substr(slash) + rest;
        existing.resize(slash);
    }
    // What does not exist yet may not climb back out either.
    if (rest.find("/..") != std::string::npos)
        return false;
    std::string real = buffer;
    const std::string& base = s.root_real;
    return real == base || (real.size() > base.size() && real.compare(0, base.size(), base) == 0 &&
                            (base == "/" || real[base.size()] == '/'));
}

bool read_binary(const std::string& path, uint8_t* out, size_t size)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t n = ::pread(fd, out, size, 0);
    ::close(fd);
    return n == ssize_t(size);
}

bool parse_two(const std::string& text, uint32_t& a, uint32_t& b)
{
    char* end = nullptr;
    errno = 0;
    unsigned long x = std::strtoul(text.c_str(), &end, 10);
    if (end == text.c_str() || errno || x > 0xFFFFFFFFul)
        return false;
    const char* p = end;
    unsigned long y = std::strtoul(p, &end, 10);
    if (end == p || errno || y > 0xFFFFFFFFul)
        return false;
    a = uint32_t(x);
    b = uint32_t(y);
    return true;
}

uint32_t le32_at(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// One CHS address of a table entry and the sector its LBA fields say it names.
struct chs_seen {
    uint32_t c, h, s, lba;
};

// The geometry (most sectors a track, then most heads) under which every address seen
// names the sector its entry's LBA fields give. False when none is seen or no geometry
// explains them all.
bool geometry_of(const std::vector<chs_seen>& known, device_geometry& out)
{
    if (known.empty())
        return false;
    for (uint32_t sectors = 63; sectors >= 1; --sectors)
        for (uint32_t heads = 255; heads >= 1; --heads) {
            bool fits = true;
            for (const chs_seen& a : known)
                if (a.s > sectors || a.h >= heads || (uint64_t(a.c) * heads + a.h) * sectors + a.s - 1 != a.lba) {
                    fits = false;
                    break;
                }
            if (fits) {
                out.heads = heads;
                out.sectors = sectors;
                return true;
            }
        }
    return false;
}

// The used entries of a table sector: their start and end CHS addresses below cylinder
// 1023 (with the sectors their LBA fields name, counted from `base`, or from `ext_base`
// for a link of a chain record), and the data partitions' and the links' first sectors.
void read_entries(const uint8_t* table, uint64_t base, uint64_t ext_base, bool chain, std::vector<chs_seen>& known,
                  std::vector<uint64_t>& volumes, uint64_t& next_record)
{
    next_record = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t* e = table + 446 + 16 * i;
        const uint32_t length = le32_at(e + 12);
        if (e[4] == 0 || e[4] == 0xEE || length == 0)
            continue;
        const bool link = e[4] == 0x05 || e[4] == 0x0F || e[4] == 0x85;
        const uint64_t lba = (link && chain ? ext_base : base) + le32_at(e + 8);
        if (lba + length - 1 > 0xFFFFFFFFull)
            continue;
        for (int end = 0; end < 2; ++end) {
            const uint8_t* a = e + 1 + 4 * end;
            uint32_t c = a[2] | uint32_t(a[1] & 0xC0) << 2, s = a[1] & 0x3F;
            if (c < 1023 && s)
                known.push_back({c, a[0], s, uint32_t(end ? lba + length - 1 : lba)});
        }
        if (link)
            next_record = lba;
        else
            volumes.push_back(lba);
    }
}

// The heads and sectors a track of a FAT or NTFS boot sector, which the formatting tool
// took from the disk's geometry. False for any other sector.
bool boot_sector_geometry(const uint8_t* s, device_geometry& out)
{
    const bool jump = s[0] == 0xEB || s[0] == 0xE9;
    const uint32_t bytes = s[11] | uint32_t(s[12]) << 8, sectors = s[24] | uint32_t(s[25]) << 8,
                   heads = s[26] | uint32_t(s[27]) << 8;
    const bool fat = std::memcmp(s + 54, "FAT", 3) == 0 || std::memcmp(s + 82, "FAT32", 5) == 0;
    const bool ntfs = std::memcmp(s + 3, "NTFS    ", 8) == 0;
    if (!jump || s[510] != 0x55 || s[511] != 0xAA || !(fat || ntfs) || bytes < 512 || (bytes & (bytes - 1)) ||
        sectors == 0 || sectors > 63 || heads == 0 || heads > 255)
        return false;
    out.heads = heads;
    out.sectors = sectors;
    return true;
}

// The geometry the disk's own layout shows: the one the CHS fields of its master table and
// of its chain of extended boot records imply, else the one the boot sectors of its FAT
// and NTFS volumes name. The partitioning and formatting tools wrote these with the
// geometry the disk had for them; a kernel that reports a geometry of its own (or none, as
// for a loop device) may differ, and rounding under another one would move every end.
bool layout_geometry(platform_device& device, device_geometry& out)
{
    constexpr uint32_t most_records = 128;
    uint32_t size = 512;
    if (!device.logical_sector_size(size) || size < 512 || size > 32768 || (size & (size - 1)))
        size = 512;
    std::vector<uint8_t> sector(size);
    auto read = [&](uint64_t lba) {
        return device.read_at(sector.data(), size, lba * size) == ssize_t(size) && sector[510] == 0x55 &&
               sector[511] == 0xAA;
    };
    if (!read(0))
        return false;
    std::vector<chs_seen> known;
    std::vector<uint64_t> volumes;
    uint64_t record = 0;
    read_entries(sector.data(), 0, 0, false, known, volumes, record);
    const uint64_t ext_base = record;
    for (uint32_t n = 0; record && n < most_records && read(record); ++n) {
        uint64_t next = 0;
        read_entries(sector.data(), record, ext_base, true, known, volumes, next);
        record = next > record ? next : 0; // a chain runs forward; a loop ends it
    }
    if (geometry_of(known, out))
        return true;
    for (uint64_t lba : volumes)
        if (size == 512 && read(lba) && boot_sector_geometry(sector.data(), out))
            return true;
    return false;
}

// An image file presented as a disk device.
class file_device : public platform_device {
public:
    file_device(int fd, const std::string& read_only_reason, const std::string& path,
                const image_options& options)
        : fd_(fd), path_(path), options_(options)
    {
        read_only_reason_ = read_only_reason;
        // A sidecar `.busy` plays a disk whose partition is in use: the kernel refuses to
        // re-read its table, as it does on a running system.
        struct stat busy;
        reread_fails = ::stat((path + ".busy").c_str(), &busy) == 0;
        if (options_.heads == 0 || options_.sectors == 0) {
            std::string geo;
            uint32_t h = 0, s = 0;
            if (read_small_file(path + ".geo", geo, 64) && parse_two(geo, h, s) && h && s) {
                options_.heads = h;
                options_.sectors = s;
            }
        }
    }
    ~file_device() override { ::close(fd_); }

    bool size_bytes(uint64_t& out) override
    {
        struct stat st{};
        if (fstat(fd_, &st) != 0)
            return false;
        out = uint64_t(st.st_size);
        return true;
    }
    bool logical_sector_size(uint32_t& out) override
    {
        out = options_.sector_size ? options_.sector_size : 512;
        return true;
    }
    bool geometry(device_geometry& out) override
    {
        // Given with the image or in its sidecar file; else the one the disk's layout
        // shows, or as the kernel reports a disk that tells no geometry of its own, 255
        // heads of 63 sectors.
        if (options_.heads && options_.sectors) {
            out.heads = options_.heads;
            out.sectors = options_.sectors;
            return true;
        }
        if (!layout_geometry(*this, out)) {
            out.heads = 255;
            out.sectors = 63;
        }
        return true;
    }
    bool identity(uint8_t* out) override { return read_binary(path_ + ".identify", out, 512); }
    bool inquiry(uint8_t* out) override { return read_binary(path_ + ".inquiry", out, 36); }
    bool raid_members(std::vector<uint16_t>& out) override
    {
        std::string text;
        if (!read_small_file(path_ + ".raid", text))
            return false;
        std::vector<std::string> words = split(text, '\n');
        for (const std::string& w : words) {
            uint32_t major_number = 0, minor_number = 0;
            if (parse_two(w, major_number, minor_number))
                out.push_back(uint16_t((major_number & 0xFF) << 8 | (minor_number & 0xFF)));
        }
        return true;
    }
    bool clear_nonblocking() override { return true; }
    int reread_table() override
    {
        ++reread_count;
        return reread_fails ? EBUSY : 0;
    }
    ssize_t read_at(void* buffer, size_t bytes, uint64_t offset) override
    {
        return uncached_.read(fd_, buffer, bytes, offset);
    }
    ssize_t write_at(const void* buffer, size_t bytes, uint64_t offset) override
    {
        return writable() ? ::pwrite(fd_, buffer, bytes, off_t(offset)) : -1;
    }
    void advise_sequential(bool sequential) override
    {
        posix_fadvise(fd_, 0, 0, sequential ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_NORMAL);
    }
    void advise_uncached(bool uncached, uint32_t sector_size) override
    {
        uncached_.advise(fd_, uncached, sector_size);
    }
    void read_ahead(uint64_t offset, uint64_t bytes) override
    {
        file_read_ahead(fd_, offset, bytes);
    }
    bool zero_run(uint32_t sector_size, uint32_t lba, uint64_t sectors, uint64_t& end) override
    {
        return file_zero_run(fd_, sector_size, lba, sectors, end);
    }
    int mappable_descriptor() const override { return fd_; }

private:
    int fd_;
    uncached_reader uncached_;
    std::string path_;
    image_options options_;
};

// A block device of the running kernel.
class block_device : public platform_device {
public:
    block_device(int fd, const std::string& read_only_reason) : fd_(fd) { read_only_reason_ = read_only_reason; }
    ~block_device() override { ::close(fd_); }

    bool size_bytes(uint64_t& out) override { return ioctl(fd_, BLKGETSIZE64, &out) == 0; }
    bool logical_sector_size(uint32_t& out) override
    {
        int size = 0;
        if (ioctl(fd_, BLKSSZGET, &size) != 0)
            return false;
        out = uint32_t(size);
        return true;
    }
    bool geometry(device_geometry& out) override
    {
        // The disk's own layout first: what the kernel reports is its own guess (or
        // nothing, for a loop device), and the disk's partitions were laid out under the
        // geometry their table and boot sectors name.
        if (layout_geometry(*this, out))
            return true;
        hd_geometry g{};
        if (ioctl(fd_, HDIO_GETGEO, &g) != 0)
            return false;
        out.heads = g.heads;
        out.sectors = g.sectors;
        return true;
    }
    bool identity(uint8_t* out) override { return ioctl(fd_, HDIO_GET_IDENTITY, out) == 0; }
    bool inquiry(uint8_t* out) override
    {
        // The SCSI command request: input length, output length, then the command
        // block; the reply comes back over the command.
        struct {
            uint32_t in_length;
            uint32_t out_length;
            uint8_t data[64];
        } request{};
        request.out_length = 36;
        const uint8_t command[6] = {0x12, 0, 0, 0, 36, 0}; // INQUIRY, 36 bytes
        std::memcpy(request.data, command, sizeof command);
        if (ioctl(fd_, 1 /* SCSI_IOCTL_SEND_COMMAND */, &request) != 0)
            return false;
        std::memcpy(out, request.data, 36);
        return true;
    }
    bool raid_members(std::vector<uint16_t>& out) override
    {
        uint16_t devices[8] = {};
        int n = ioctl(fd_, 0x80108800u, devices);
        if (n < 0)
            return false;
        for (int i = 0; i < n && i < 8; ++i)
            out.push_back(devices[i]);
        return true;
    }
    bool clear_nonblocking() override
    {
        int flags = fcntl(fd_, F_GETFL);
        return flags >= 0 && fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) == 0;
    }
    int reread_table() override
    {
        ++reread_count;
        return ioctl(fd_, BLKRRPART, nullptr) == 0 ? 0 : errno;
    }
    ssize_t read_at(void* buffer, size_t bytes, uint64_t offset) override
    {
        return uncached_.read(fd_, buffer, bytes, offset);
    }
    ssize_t write_at(const void* buffer, size_t bytes, uint64_t offset) override
    {
        return writable() ? ::pwrite(fd_, buffer, bytes, off_t(offset)) : -1;
    }
    void advise_sequential(bool sequential) override
    {
        posix_fadvise(fd_, 0, 0, sequential ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_NORMAL);
    }
    void advise_uncached(bool uncached, uint32_t sector_size) override
    {
        uncached_.advise(fd_, uncached, sector_size);
    }
    void read_ahead(uint64_t offset, uint64_t bytes) override
    {
        file_read_ahead(fd_, offset, bytes);
    }
    int mappable_descriptor() const override { return fd_; }

private:
    int fd_;
    uncached_reader uncached_;
};

} // namespace


void set_platform_root(const std::string& root)
{
    settings& s = config();
    s.root = root;
    while (s.root.size() > 1 && s.root.back() == '/')
        s.root.pop_back();
    s.root_real = real_root(s.root);
}

bool platform_rooted() { return !config().root.empty(); }

bool platform_path(const std::string& path, std::string& out)
{
    const settings& s = config();
    if (s.root.empty()) {
        out = path;
        return true;
    }
    out = s.root + path;
    return within_root(out);
}

bool stat_device(const std::string& full, device_stat& out)
{
    out = {};
    if (!within_root(full))
        return false;
    struct stat st{};
    if (::stat(full.c_str(), &st) != 0)
        return false;
    if (platform_rooted()) {
        // A fake tree holds files only: a device node there is never touched.
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            return false;
        out.exists = true;
        out.is_regular = S_ISREG(st.st_mode);
        std::string text;
        uint32_t major_number = 0, minor_number = 0;
        if (out.is_regular && read_small_file(full + ".rdev", text, 64) &&
            parse_two(text, major_number, minor_number)) {
            out.is_block = true;
            out.rdev = makedev(major_number, minor_number);
        } else if (out.is_regular && read_small_file(full + ".cdev", text, 64) &&
                   parse_two(text, major_number, minor_number)) {
            out.is_char = true;
            out.rdev = makedev(major_number, minor_number);
        }
        return true;
    }
    out.exists = true;
    out.is_block = S_ISBLK(st.st_mode);
    out.is_char = S_ISCHR(st.st_mode);
    out.is_regular = S_ISREG(st.st_mode);
    out.rdev = st.st_rdev;
    return true;
}

bool read_small_file(const std::string& full, std::string& out, size_t limit)
{
    out.clear();
    if (!within_root(full))
        return false;
    int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st{};
    if (fstat(fd, &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) ||
        (platform_rooted() && !S_ISREG(st.st_mode))) {
        ::close(fd);
        return false;
    }
    char buffer[256];
    while (out.size() < limit) {
        ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - out.size()));
        if (n <= 0)
            break;
        out.append(buffer, size_t(n));
    }
    ::close(fd);
    return true;
}

std::unique_ptr<platform_device> open_platform_device(const std::string& full, const image_options* options,
                                                      bool raw)
{
    if (!within_root(full))
        return nullptr;
    struct stat st{};
    if (::stat(full.c_str(), &st) != 0)
        return nullptr;
    if (S_ISREG(st.st_mode)) {
        int fd = ::open(full.c_str(), O_RDWR | O_CLOEXEC);
        std::string reason;
        if (fd < 0) {
            reason = std::string("the image file cannot be written: ") + std::strerror(errno);
            fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC);
        }
        if (fd < 0)
            return nullptr;
        return std::make_unique<file_device>(fd, reason, full, options ? *options : image_options{});
    }
    if (!(S_ISBLK(st.st_mode) || (raw && S_ISCHR(st.st_mode))) || platform_rooted())
        return nullptr;
    // A disk in use (mounted, swapped on, held by another tool) refuses the exclusive
    // open; it is still offered, for reading only.
    int fd = ::open(full.c_str(), O_RDWR | O_NONBLOCK | O_SYNC | O_EXCL | O_CLOEXEC);
    std::string reason;
    if (fd < 0) {
        reason = errno == EBUSY ? "in use (mounted, swapped on or held open by another program)"
                                : std::string("cannot be opened for writing: ") + std::strerror(errno);
        fd = ::open(full.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0)
        return nullptr;
    return std::make_unique<block_device>(fd, reason);
}

direct_device parse_direct_entry(const std::string& entry)
{
    direct_device d;
    size_t hash = entry.rfind('#');
    d.path = entry.substr(0, hash);
    if (hash != std::string::npos) {
        std::vector<std::string> f = split(entry.substr(hash + 1), ',');
        auto number = [](const std::string& t) -> uint32_t {
            char* end = nullptr;
            unsigned long v = std::strtoul(t.c_str(), &end, 10);
            return (end && *end == 0 && v <= 0xFFFFFFFFul) ? uint32_t(v) : 0;
        };
        if (f.size() >= 2) {
            d.options.heads = number(f[0]);
            d.options.sectors = number(f[1]);
        }
        if (f.size() >= 3)
            d.options.sector_size = number(f[2]);
    }
    return d;
}

const direct_device_list& direct_devices() { return config().direct; }

void set_direct_devices(const std::vector<std::string>& entries)
{
    settings& s = config();
    s.direct = {};
    s.direct.active = true;
    for (const std::string& e : entries)
        s.direct.devices.push_back(parse_direct_entry(e));
}

void clear_direct_devices() { config().direct = {}; }

bool device_scan_allowed() { return platform_rooted() || !config().no_scan; }

const std::vector<std::string>& named_block_devices() { return config().named; }
void set_named_block_devices(const std::vector<std::string>& names) { config().named = names; }

void reload_platform_settings() { load(config()); }

bool file_zero_run(int fd, uint32_t sector_size, uint32_t lba, uint64_t sectors, uint64_t& end)
{
    end = sectors;
    const uint64_t at = uint64_t(lba) * sector_size, limit = sectors * sector_size;
    if (lba >= sectors)
        return false;
    off_t data = ::lseek(fd, off_t(at), SEEK_DATA);
    if (data < 0)
        return errno == ENXIO; // no data from here to the file's end; else nothing known
    if (uint64_t(data) > at) {
        // A hole up to `data`: the sectors wholly inside it.
        end = std::min<uint64_t>(uint64_t(data), limit) / sector_size;
        if (end > lba)
            return true;
        end = uint64_t(lba) + 1;
        return false;
    }
    // Data from `at`. A regular file with a block for each of its bytes has no hole
    // before its end: the search for the next hole is left out, since on some file
    // systems (tmpfs) it walks every page up to it, milliseconds on an image of a GiB.
    // Blocks counted beyond the data (an extent tree, space kept past the end) can only
    // make a hole pass for data, which a caller then reads.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_blocks) * 512 >= uint64_t(st.st_size)) {
        end = (std::min<uint64_t>(uint64_t(st.st_size), limit) + sector_size - 1) / sector_size;
        return false;
    }
    off_t hole = ::lseek(fd, off_t(at), SEEK_HOLE);
    if (hole > off_t(at))
        end = (std::min<uint64_t>(uint64_t(hole), limit) + sector_size - 1) / sector_size;
    return false;
}

void file_read_ahead(int fd, uint64_t offset, uint64_t bytes)
{
    if (fd < 0 || bytes == 0)
        return;
    // Whether the range's last page is cached, told without reading it (a read would move
    // the kernel's idea of where the reader stands): readers ask ahead of a walk straight
    // through, and the cache holds such a walk's pages from its start to where it ended.
    // A few pages are asked for outright: the kernel passes over cached ones at the cost of
    // a lookup each, far less than mapping a page to ask whether it is there.
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    if (bytes <= 16 * page) {
        posix_fadvise(fd, off_t(offset), off_t(bytes), POSIX_FADV_WILLNEED);
        return;
    }
    const uint64_t last = (offset + bytes - 1) / page * page;
    unsigned char resident = 0;
    if (void* map = ::mmap(nullptr, page, PROT_READ, MAP_SHARED, fd, off_t(last)); map != MAP_FAILED) {
        if (::mincore(map, page, &resident) != 0)
            resident = 0;
        ::munmap(map, page);
    }
    if (!(resident & 1))
        posix_fadvise(fd, off_t(offset), off_t(bytes), POSIX_FADV_WILLNEED);
}

void uncached_reader::advise(int fd, bool uncached, uint32_t sector_size)
{
    uncached_ = uncached;
    if (!uncached || direct_fd_ >= 0 || fd < 0)
        return;
    // The same file or device (whatever its name now), opened again for reads past the
    // cache: never exclusively, so that it does not compete with the first open's claim.
    direct_fd_ = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (direct_fd_ < 0)
        return;
    // The alignment the kernel asks of such reads; a sector where it tells none.
    align_ = std::max<uint32_t>(sector_size, 512);
#ifdef STATX_DIOALIGN
    struct statx sx{};
    if (::statx(direct_fd_, "", AT_EMPTY_PATH, STATX_DIOALIGN, &sx) == 0 && (sx.stx_mask & STATX_DIOALIGN)) {
        if (sx.stx_dio_offset_align == 0) {
            close(); // no reads past the cache here
            return;
        }
        align_ = std::max({align_, sx.stx_dio_offset_align, sx.stx_dio_mem_align});
    }
#endif
    // A power of two, as the alignment test assumes; else no reads past the cache.
    if (align_ & (align_ - 1))
        close();
}

ssize_t uncached_reader::read(int fd, void* buffer, size_t bytes, uint64_t offset)
{
    if (uncached_ && direct_fd_ >= 0 &&
        ((reinterpret_cast<uintptr_t>(buffer) | offset | bytes) & (align_ - 1)) == 0) {
        ssize_t n = ::pread(direct_fd_, buffer, bytes, off_t(offset));
        if (n >= 0 || errno != EINVAL)
            return n;
        // refused as unaligned after all: through the cache
    }
    return ::pread(fd, buffer, bytes, off_t(offset));
}

void uncached_reader::close()
{
    if (direct_fd_ >= 0)
        ::close(direct_fd_);
    direct_fd_ = -1;
    uncached_ = false;
}
