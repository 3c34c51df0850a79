// The platform seam under the Linux disk devices: every absolute platform path the disk
// code reads ("/devfs", "/dev/discs", "/proc/ide", "/proc/scsi", "/proc/cmdline",
// "/dev/mem", "/dev/rawctl", "/sys/block") goes through `platform_path`, and every
// device is reached through a `platform_device`.
//
// Settings (environment, read once at first use; tests may set them in code):
//   QV_SYSROOT=dir     every platform path is looked up under dir. Nothing may escape it:
//                      a path whose real location (symbolic links resolved) lies outside
//                      is refused, and device nodes found there are never opened. A
//                      regular file stands in for a block device when a sidecar
//                      "<file>.rdev" holds "major minor", for a character device when
//                      "<file>.cdev" does (the raw control and raw devices).
//   QV_DISKS=a:b       exactly these image files (or named block devices) are the
//                      machine's disks, in this order; no directory is scanned. An entry
//                      may end in "#heads,sectors" or "#heads,sectors,sector_size".
//   QV_BLOCK_DEVICES=n the /sys/block route looks only at these names (comma separated)
//                      and never lists the directory; a loop device is taken when named.
//   QV_NO_DEVICE_SCAN  the machine's own /sys/block and /dev are never scanned (the
//                      test harness sets it for every test).
//
// Image files answer like a device: the size from fstat, 512-byte sectors and 16 heads
// of 63 sectors unless the entry gives others, and sidecars "<file>.identify" (512
// bytes), "<file>.inquiry" (36 bytes), "<file>.raid" (member device numbers, "major
// minor" pairs) and "<file>.geo" ("heads sectors") for what a real device reports.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The root prefix ("" on a real machine).
void set_platform_root(const std::string& root);
bool platform_rooted(); // a root prefix is in force

// root + path, or false when the result lies outside the root.
bool platform_path(const std::string& path, std::string& out);

// What the disk code learns from stat. Under a root prefix only regular files exist as
// devices (with their ".rdev" sidecar); real device nodes there read as absent.
struct device_stat {
    bool exists = false;
    bool is_block = false;
    bool is_char = false;
    bool is_regular = false;
    uint64_t rdev = 0;
};
bool stat_device(const std::string& full_path, device_stat& out);

// Reads a small text file whole (at most `limit` bytes); false when it cannot be opened.
bool read_small_file(const std::string& full_path, std::string& out, size_t limit = 4096);

// How an image file presents itself when the direct list gives no more.
struct image_options {
    uint32_t heads = 0;       // 0: from a ".geo" sidecar, else 16
    uint32_t sectors = 0;     // per track
    uint32_t sector_size = 0; // 0: 512
};

struct device_geometry {
    uint32_t heads = 0;
    uint32_t sectors = 0;
};

class platform_device {
public:
    virtual ~platform_device() = default;
    bool writable() const { return read_only_reason_.empty(); }
    // Why the device was opened for reading only ("" when it takes writes).
    const std::string& read_only_reason() const { return read_only_reason_; }
    virtual bool size_bytes(uint64_t& out) = 0;                 // BLKGETSIZE64
    virtual bool logical_sector_size(uint32_t& out) = 0;        // BLKSSZGET
    virtual bool geometry(device_geometry& out) = 0;            // HDIO_GETGEO
    virtual bool identity(uint8_t* out512) = 0;                 // HDIO_GET_IDENTITY
    virtual bool inquiry(uint8_t* out36) = 0;                   // SCSI INQUIRY
    virtual bool raid_members(std::vector<uint16_t>& out) = 0;  // ATA RAID device list
    virtual bool clear_nonblocking() = 0;
    virtual int reread_table() = 0;                             // BLKRRPART: 0 or an errno
    virtual ssize_t read_at(void* buffer, size_t bytes, uint64_t offset) = 0;
    virtual ssize_t write_at(const void* buffer, size_t bytes, uint64_t offset) = 0;
    // Reading ahead and holes, in sectors of `sector_size` (see stddisk): the device's
    // default advice or straight-through reading, the sectors wanted next, and a run of
    // sectors that read as zeros (only image files have holes).
    virtual void advise_sequential(bool /*sequential*/) {}
    // The reads that follow are few sectors at far-apart places, each read once: past
    // the page cache where the device allows it (see uncached_reader).
    virtual void advise_uncached(bool /*uncached*/, uint32_t /*sector_size*/) {}
    virtual void read_ahead(uint64_t /*offset*/, uint64_t /*bytes*/) {}
    // The descriptor of uncached reads and its alignment (see stddisk), -1 where none.
    virtual int direct_descriptor(uint32_t& align) const
    {
        align = 0;
        return -1;
    }
    virtual bool zero_run(uint32_t sector_size, uint32_t lba, uint64_t sectors, uint64_t& end)
    {
        (void)sector_size;
        (void)lba;
        end = sectors;
        return false;
    }
    // The descriptor to map the device's bytes from for reading, -1 where there is none.
    virtual int mappable_descriptor() const { return -1; }
    // How often the table was re-read (image files count instead).
    uint32_t reread_count = 0;
    // Image files: the re-read request fails (as a busy device refuses it).
    bool reread_fails = false;

protected:
    std::string read_only_reason_ = "not opened for writing";
};

// Opens a device: an image file (regular file) or, never under a root prefix, a real
// block device, or with `raw` a raw character device bound to one. Real devices are
// opened read-write only exclusively (O_EXCL); one that is in use is opened read-only.
std::unique_ptr<platform_device> open_platform_device(const std::string& full_path,
                                                      const image_options* options = nullptr,
                                                      bool raw = false);

// The holes of an open file as sectors: whether the sectors of the file's first `sectors`
// from `lba` up to `end` read as zeros without being read (true) or may hold data
// (false). A file system that keeps no holes answers false up to the end.
bool file_zero_run(int fd, uint32_t sector_size, uint32_t lba, uint64_t sectors, uint64_t& end);

// Asks the kernel to start reading the `bytes` from `offset` of an open file or device,
// unless every page of them is in the page cache already: asking for cached pages walks
// the cache page by page for nothing, a cost as large as the tests of a fast search.
void file_read_ahead(int fd, uint64_t offset, uint64_t bytes);

// Reads of an open file or block device past the page cache, for a reader that reads a
// few sectors at each of many far-apart places once (which would only fill the cache, with
// pages of zeros for the holes of a sparse image). The same file is opened a second time
// with O_DIRECT; a read goes through it when its buffer, offset and size are aligned as
// the kernel asks (statx tells, else the sector size), otherwise, or when the kernel
// refuses it as unaligned after all, through the cached descriptor. The kernel writes back
// what the cache holds of a range before reading it so, which therefore gives what a cached
// read would, also just after a write through the cache.
class uncached_reader {
public:
    uncached_reader() = default;
    ~uncached_reader() { close(); }
    uncached_reader(const uncached_reader&) = delete;
    uncached_reader& operator=(const uncached_reader&) = delete;

    // Turns uncached reads of `fd` on or off; `sector_size` is the least alignment. The
    // second descriptor is opened at the first `uncached` and kept until close.
    void advise(int fd, bool uncached, uint32_t sector_size);
    // pread of `fd`, past the cache where advised and possible.
    ssize_t read(int fd, void* buffer, size_t bytes, uint64_t offset);
    // Closes the second descriptor (before `fd` is closed or replaced).
    void close();
    // The second descriptor while reads are advised uncached, with its alignment; else -1.
    int descriptor(uint32_t& align) const
    {
        align = uncached_ && direct_fd_ >= 0 ? align_ : 0;
        return align ? direct_fd_ : -1;
    }

private:
    int direct_fd_ = -1;
    uint32_t align_ = 0;
    bool uncached_ = false;
};

// One entry of the direct device list.
struct direct_device {
    std::string path;
    image_options options;
};
// The direct list from QV_DISKS (or set by a test); `active` says whether one is in force.
struct direct_device_list {
    bool active = false;
    std::vector<direct_device> devices;
};
const direct_device_list& direct_devices();
void set_direct_devices(const std::vector<std::string>& entries); // entries as in QV_DISKS
void clear_direct_devices();
direct_device parse_direct_entry(const std::string& entry);

// Scanning the machine's own devices is allowed (not under the test harness).
bool device_scan_allowed();
// The names QV_BLOCK_DEVICES lists (empty: none given).
const std::vector<std::string>& named_block_devices();
void set_named_block_devices(const std::vector<std::string>& names);

// Re-reads the environment settings (tests change them between cases).
void reload_platform_settings();
