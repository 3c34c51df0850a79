// The processors' test disk: the engine's fault-injecting image disk (`faulty_disk`)
// seen through the drive interface of the processors, under the names these tests use.
// `log` holds the processor's requests (one entry a sector_io call; the disk's own retries
// of a failing request are in `device().log()`), `failing` and `failingWrites` are bad
// sectors, `skipped` the sectors the disk passes over as it does when the user chose to
// skip a bad sector, and `snapshots` the snapshot hand-offs (first block, blocks per
// unit, unit count as op, lba and count).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image_disk.h"
#include "resizer/generic/drive.h"

namespace testdisk {

using transfer = disk_access;

class image_disk : public simpledisk, public resizer::DriveProperties {
public:
    explicit image_disk(const std::string& path, uint32_t sectorSize = 512, bool writable = true)
    {
        if (!disk_.open(path, writable, sectorSize, 63, 254))
            throw std::runtime_error("cannot open " + path);
    }

    // Off by default: with QV_TRANSFER_TRACE naming a file, the requests are appended to
    // it when the disk goes, to compare the transfers of two builds.
    ~image_disk() override
    {
        if (const char* path = std::getenv("QV_TRANSFER_TRACE"))
            if (FILE* f = std::fopen(path, "a")) {
                for (const transfer& t : disk_.requests())
                    std::fprintf(f, "%c %u +%u%s\n", t.op == DISK_OP_WRITE ? 'W' : 'R', t.lba, t.count,
                                 t.ok ? "" : " failed");
                std::fputs("--\n", f);
                std::fclose(f);
            }
    }

    bool sector_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done) override
    {
        return disk_.sector_io(op, lba, buffer, count, done);
    }

    uint32_t drive_sector_size() const override { return disk_.sector_size; }
    uint32_t drive_last_sector() const override { return disk_.last_sector; }
    uint8_t drive_sectors_per_track() const override { return disk_.geometry.sector; }
    uint8_t drive_highest_head() const override { return disk_.geometry.head; }
    uint64_t drive_passed_over() const override { return disk_.sectors_passed_over; }
    // The hint goes on to the image (the kernel reads ahead in its file) and is logged
    // with the number of requests made before it.
    void drive_read_ahead(uint32_t lba, uint32_t count) override
    {
        readAheads.push_back({lba, count, disk_.requests().size()});
        disk_.read_ahead(lba, count);
    }
    void drive_snapshot_pass(uint32_t a, uint32_t b, uint32_t c, const uint32_t*) override
    {
        snapshots.push_back({a, b, c, true});
    }

    // Reads beside the processor's other calls, through the engine disk's own (which
    // meets the same faults and logs them in `device().log()`, not in `log`): off unless a
    // test turns them on, so that `log` stays every read of the others.
    bool concurrentReads = false;
    bool drive_concurrent_reads() const override { return concurrentReads; }
    bool drive_read_concurrently(uint32_t lba, void* buffer, uint32_t count) override
    {
        return concurrentReads && disk_.read_concurrently(lba, buffer, count);
    }

    // Write requests made, failed ones included.
    size_t writes() const { return disk_.count_requests(DISK_OP_WRITE); }

    // The engine disk underneath: counted faults (add_fault), the device log, statistics.
    faulty_disk& device() { return disk_; }
    const faulty_disk& device() const { return disk_; }

private:
    faulty_disk disk_; // first: the names below refer into it

public:
    std::vector<transfer>& log = disk_.requests();
    std::set<uint32_t>& failing = disk_.bad_sectors;
    std::set<uint32_t>& failingWrites = disk_.bad_for_writing; // sectors that read well but fail a write
    std::set<uint32_t>& skipped = disk_.passed_over;
    std::set<uint32_t>& written = disk_.written_sectors;
    uint8_t*& cancelAfterTransfer = disk_.cancel_after_transfer;
    uint8_t& spt = disk_.geometry.sector;
    uint8_t& highestHead = disk_.geometry.head;
    std::vector<transfer> snapshots;
    // The read-ahead hints: sectors, and where in `log` they came.
    struct hint {
        uint32_t lba, count;
        size_t before;
    };
    std::vector<hint> readAheads;
};

// A log of transfers from entry `from` on: a sector read after the run wrote it would be
// the run's own output taken for the source's data. Empty when there is none.
inline std::string read_after_write(const std::vector<transfer>& log, size_t from, uint64_t sectors)
{
    std::vector<bool> written(sectors, false);
    for (size_t i = from; i < log.size(); ++i) {
        const auto& t = log[i];
        for (uint64_t s = t.lba; s < uint64_t(t.lba) + t.count && s < sectors; ++s) {
            if (t.op == DISK_OP_READ && written[s])
                return "sector " + std::to_string(s) + " read after it was written";
            if (t.op == DISK_OP_WRITE)
                written[s] = true;
        }
    }
    return "";
}

// The drive's requests from entry `from` on, as above.
inline std::string read_after_write(const image_disk& disk, size_t from, uint64_t sectors)
{
    return read_after_write(disk.log, from, sectors);
}

// A copy to a disk of another sector size: the same bytes counted in other units.
struct sector_size_case {
    const char* name;
    uint32_t from, to; // bytes per sector of the source's disk and of the copy's
};
inline void PrintTo(const sector_size_case& c, std::ostream* os) { *os << c.name; }
inline const sector_size_case sector_size_cases[] = {{"From512To4096", 512, 4096}, {"From4096To512", 4096, 512}};
inline std::string sector_size_name(const ::testing::TestParamInfo<sector_size_case>& info) { return info.param.name; }

} // namespace testdisk
