#pragma once

// The record the file-system entry points take for one place of a disk, as the tests and
// benchmarks hand it over: 512-byte sectors, a kind hint, and whether the processor may
// find the kind itself; and a move asked of the entry points as the engine's commit asks
// it.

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

// Moves the `kind` volume of `count` sectors at `from` to `to` on `disk`, at exactly that
// place and `newCount` sectors long (0: as long as it was), as the engine's commit asks
// the file-system engine; `touched` says whether a sector of the partition was written.
inline ErrorRecord* move_as_the_commit(simpledisk* disk, uint32_t from, uint32_t to, uint32_t count, uint32_t kind,
                                       uint8_t& touched, uint32_t newCount = 0)
{
    PartitionInfo source = place_record(disk, from, count, kind, false);
    PartitionInfo dest = place_record(disk, to, newCount ? newCount : count, 0, false);
    OperationParams params;
    ClearOperationParams(params);
    params.fsKind = kind;
    params.exactLayout = 1;
    touched = 0;
    return CopyPartition(&dest, &source, &params, &touched);
}
