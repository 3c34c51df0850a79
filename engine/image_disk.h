// Disks over image files: `image_disk` reads and writes a file as a local disk, and
// `faulty_disk` puts a fault-injecting, logging sector layer over it. Tests use both to
// drive the engine and the file-system processors on images made by the real partitioning
// tools; nothing here opens a device.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/disk.h"
#include "engine/platform_disk.h"

class image_disk : public local_disk {
public:
    image_disk() = default;
    ~image_disk() override;

    // Opens the file (read-write, or read-only when `writable` is false or the file
    // cannot be written), sets the sector size and the geometry (sectors per track,
    // highest head) and takes the size from the file. A file of 2^32 sectors or more is
    // modelled as 2^32 - 1 sectors; nothing beyond is ever read or written.
    bool open(const std::string& path, bool writable = true, uint32_t sector_size = 512,
              uint8_t sectors_per_track = 63, uint8_t highest_head = 15);
    void close();
    bool is_open() const { return fd_ >= 0; }

    bool device_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done) override;
    void advise_sequential(bool sequential) override;
    void advise_uncached(bool uncached) override;
    void read_ahead(uint32_t lba, uint32_t count) override;
    bool device_zero_run(uint32_t lba, uint64_t& end) override;
    bool concurrent_reads() const override { return fd_ >= 0; }
    bool read_concurrently(uint32_t lba, void* buffer, uint32_t count) override;
    int mappable_descriptor() const override { return fd_; }
    int direct_descriptor(uint32_t& align) const override { return uncached_.descriptor(align); }

    // How often the kernel was asked to re-read the partition table.
    uint32_t reread_count = 0;
    // The result the re-read request gives (as a busy device would refuse it).
    bool reread_fails = false;

protected:
    int fd_ = -1;

private:
    // The reads advised to be uncached.
    uncached_reader uncached_;
};

// One injected fault: operations `op` (DISK_OP_READ or DISK_OP_WRITE, 0 for both) that
// touch sector `lba` fail. `skip` accesses pass first; then `times` accesses fail
// (0 = every one from then on).
struct disk_fault {
    uint32_t op = 0;
    uint32_t lba = 0;
    uint32_t skip = 0;
    uint32_t times = 0;
};

// One device access as logged.
struct disk_access {
    uint32_t op;
    uint32_t lba;
    uint32_t count;
    bool ok;
};

// The fault-injecting disk. Faults sit at the device: a failing access goes through the
// disk's own sector I/O above it (whole transfer, then sector by sector with the I/O-error
// question), as a bad sector of a real disk does. Two logs: `log` has every device access
// (retries included), `requests` every sector_io call as its caller made it. A read beside
// the disk's other calls meets the same faults and is logged too; one that touches a
// passed-over sector fails, so that only sector_io passes sectors over.
class faulty_disk : public image_disk {
public:
    bool sector_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done) override;
    bool device_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done) override;
    bool read_concurrently(uint32_t lba, void* buffer, uint32_t count) override;
    // Knows no holes: every sector is read, so that the faults are met.
    bool device_zero_run(uint32_t lba, uint64_t& end) override { return stddisk::device_zero_run(lba, end); }
    // Never mapped, never read past the device: every read goes through it, where the
    // faults are.
    int mappable_descriptor() const override { return -1; }
    int direct_descriptor(uint32_t& align) const override
    {
        align = 0;
        return -1;
    }

    // Counted faults (see disk_fault).
    void add_fault(const disk_fault& fault)
    {
        std::lock_guard<std::mutex> hold(device_lock_);
        faults_.push_back({fault, 0});
    }
    // Takes away every injected fault: the counted ones, the bad and the passed-over sectors.
    void clear_faults();

    // Bad sectors for good: every access that touches one fails, or, for the second set,
    // every write (the sector still reads well).
    std::set<uint32_t> bad_sectors;
    std::set<uint32_t> bad_for_writing;
    // Sectors the disk layer passes over, as a disk does with a bad sector the user chose
    // to skip: a read gives zeros, a write does not reach the sector; both count as done
    // and in `sectors_passed_over`, so only that count tells the caller.
    std::set<uint32_t> passed_over;
    // Every sector a write reached.
    std::set<uint32_t> written_sectors;
    // A disk that stops taking writes: when not negative, the number of sectors it still
    // writes; a write that does not fit fails whole at the device (so that the disk's own
    // sector-by-sector retry lands the part before the limit, a torn write), and every
    // write after it fails.
    int64_t writes_left = -1;
    // When set, receives 1 after each device access that moved a sector: a cancel request
    // that arrives while an operation is under way.
    uint8_t* cancel_after_transfer = nullptr;

    const std::vector<disk_access>& log() const { return log_; }
    void clear_log() { log_.clear(); }
    std::vector<disk_access>& requests() { return requests_; }
    const std::vector<disk_access>& requests() const { return requests_; }
    // Number of logged device accesses of one kind (and sectors they covered), and of
    // requests of one kind.
    uint32_t count_ops(uint32_t op) const;
    uint32_t count_sectors(uint32_t op) const;
    uint32_t count_requests(uint32_t op) const;

private:
    struct armed {
        disk_fault fault;
        uint32_t hits;
    };
    bool fails(uint32_t op, uint32_t lba, uint32_t count);
    bool pass_over(uint32_t op, uint32_t lba, uint8_t* bytes, uint32_t count, uint32_t& done);
    void moved(uint32_t op, uint32_t lba, uint32_t count);

    std::mutex device_lock_; // the device accesses, from the reads beside the others too
    std::vector<armed> faults_;
    std::vector<disk_access> log_;
    std::vector<disk_access> requests_;
    bool in_request_ = false;
};
