// The disk class family: every disk of the model, and the sector I/O through which the
// partition-table code and the file-system processors reach it.
#pragma once

#include <cstdint>

// Operation codes of sector_io and device_io.
enum disk_op : uint32_t {
    DISK_OP_READ = 2,
    DISK_OP_WRITE = 3,
    DISK_OP_REREAD_TABLE = 5, // device_io only: the kernel re-reads the partition table
};

// Abstract root of the disk family. Buffers given to sector_io start at a multiple of
// the sector size; `done` receives the number of sectors transferred (or passed over).
class simpledisk {
public:
    virtual ~simpledisk() = default;
    virtual bool sector_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done) = 0;
};
