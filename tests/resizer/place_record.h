#pragma once

// The record the file-system entry points take for one place of a disk, as the tests and
// benchmarks hand it over: 512-byte sectors, a kind hint, and whether the processor may
// find the kind itself.

#include <cstdint>

#include "resizer/generic/iface.h"

inline PartitionInfo place_record(simpledisk* disk, uint32_t start, uint32_t count, uint32_t kind = 0,
                                  bool autoDetect = true)
{
    PartitionInfo r;
    ClearPartitionInfo(r);
    r.drive = disk;
    r.sectorSize = 512;
    r.startSector = start;
    r.sectorCount = count;
    r.fsKind = kind;
    r.autoDetect = autoDetect ? 1 : 0;
    return r;
}
