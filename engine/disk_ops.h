// Area and whole-disk operations of the planner: the sector wipe of a partition or a
// free region, clearing a disk, copying a disk, its boot code or its geometry from
// another disk, and running an application's own operation object.
//
// They follow the pattern of the partition operations (planner.h): while the user
// plans, the model changes and nothing is written; while the journal is replayed into
// the plan, each records a pending operation with its weight; during the commit the
// change is written. The geometry copy and the application's operation are not
// journalled: they take effect at once.
//
// The destructive ones (wipe, clear, copy onto a disk) are refused on a disk that is
// read-only for any reason: opened read-only, in use, or guarded by a GUID table.
#pragma once

#include <cstdint>

#include "engine/engine.h"

class stddisk;

// Runs one of these commands; false when the id is none of them.
bool run_disk_operation(uint32_t id, engine_value value);

enum class wipe_result { done, failed, stopped };

// Overwrites `count` sectors from `start` `passes` times with a pattern that alternates
// between 0xff and 0x00 and ends with zeros, in pieces of at most 256 KiB. The
// sub-progress call-back follows the sectors written over all passes, scaled so that
// both counts fit 32 bits. A failed write or the stop flag ends it early: neither is
// a finished wipe.
wipe_result wipe_sectors(stddisk* disk, uint64_t start, uint64_t count, uint32_t passes);

// Bytes of one piece of a wipe (the pattern buffer).
constexpr uint32_t wipe_buffer_size = 0x40000;
