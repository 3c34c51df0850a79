// A test-only disk over an image file: sector I/O with pread/pwrite, a log of every
// transfer, and injected faults (a sector that fails, or one that the I/O-error policy
// passes over as a disk does when the user chooses to skip a bad sector).
#pragma once

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/disk.h"
#include "resizer/generic/drive.h"

namespace testdisk {

struct transfer {
    uint32_t op;
    uint32_t lba;
    uint32_t count;
};

class image_disk : public simpledisk, public resizer::DriveProperties {
public:
    explicit image_disk(const std::string& path, uint32_t sectorSize = 512, bool writable = true)
        : sectorSize_(sectorSize)
    {
        fd_ = ::open(path.c_str(), writable ? O_RDWR : O_RDONLY);
        if (fd_ < 0)
            throw std::runtime_error("cannot open " + path);
        off_t size = ::lseek(fd_, 0, SEEK_END);
        lastSector_ = static_cast<uint32_t>(size / sectorSize_ - 1);
    }
    ~image_disk() override { ::close(fd_); }

    bool sector_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done) override
    {
        log.push_back({op, lba, count});
        done = 0;
        if (op != 2 && op != 3)
            return false;
        auto* bytes = static_cast<uint8_t*>(buffer);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t s = lba + i;
            uint8_t* p = bytes + static_cast<size_t>(i) * sectorSize_;
            if (failing.count(s) || (op == 3 && failingWrites.count(s)))
                return false;
            if (skipped.count(s)) {
                // Passed over: counted as done, a read buffer stays zero.
                if (op == 2)
                    std::memset(p, 0, sectorSize_);
                ++passedOver_;
                ++done;
                continue;
            }
            off_t at = static_cast<off_t>(s) * sectorSize_;
            ssize_t n = op == 2 ? ::pread(fd_, p, sectorSize_, at) : ::pwrite(fd_, p, sectorSize_, at);
            if (n != static_cast<ssize_t>(sectorSize_)) {
                if (op == 2 && n >= 0 && s <= lastSector_) {
                    std::memset(p + n, 0, sectorSize_ - n);
                } else {
                    return false;
                }
            }
            if (op == 3)
                written.insert(s);
            ++done;
            if (cancelAfterTransfer)
                *cancelAfterTransfer = 1;
        }
        return true;
    }

    uint32_t drive_sector_size() const override { return sectorSize_; }
    uint32_t drive_last_sector() const override { return lastSector_; }
    uint8_t drive_sectors_per_track() const override { return spt; }
    uint8_t drive_highest_head() const override { return highestHead; }
    uint64_t drive_passed_over() const override { return passedOver_; }
    void drive_snapshot_pass(uint32_t a, uint32_t b, uint32_t c, const uint32_t* words) override
    {
        snapshots.push_back({a, b, c});
    }

    size_t writes() const
    {
        size_t n = 0;
        for (auto& t : log)
            n += t.op == 3;
        return n;
    }

    std::vector<transfer> log;
    std::set<uint32_t> failing;
    std::set<uint32_t> failingWrites; // sectors that read well but fail a write
    std::set<uint32_t> skipped;
    std::set<uint32_t> written;
    std::vector<transfer> snapshots;
    uint8_t* cancelAfterTransfer = nullptr;
    uint8_t spt = 63;
    uint8_t highestHead = 254;

private:
    int fd_ = -1;
    uint32_t sectorSize_;
    uint32_t lastSector_ = 0;
    uint64_t passedOver_ = 0;
};

} // namespace testdisk
