// A read-only index over a Bitmap that keeps the running count of set bits at every
// 128-bit boundary, so that the used blocks before a block, and the n-th used or free
// block, are found without scanning the whole map. A last, partial block whose bits are
// all set counts as 128, so that a full block is always recognised by a difference of 128.
// The bitmap must not change while the index is used.
#pragma once

#include <cstdint>

#include "resizer/library/array.h"
#include "resizer/library/bitmap.h"

namespace resizer {

class IndexedBitmap {
public:
    void Build(const Bitmap& bitmap);
    // Set bits from..to-1 (to clipped to the bit count).
    uint32_t CountSet(uint32_t from, uint32_t to) const;
    // Direct count of a range inside at most a few blocks, short-cut by the index when
    // the blocks are all clear or all set.
    uint32_t CountSetShort(uint32_t from, uint32_t to) const;
    // The n-th (from 0) set bit at or after from; -1 if none.
    int64_t FindNthSet(uint32_t from, uint32_t n) const;
    // The n-th clear bit at or after from; positions beyond the map are clear, so there
    // always is one.
    int64_t FindNthClear(uint32_t from, uint32_t n) const;

    const Bitmap* Source() const { return bitmap_; }
    uint64_t StorageBytes() const { return counts_.StorageBytes(); }

private:
    uint64_t ClearBefore(uint32_t block) const { return 128ull * block - counts_.Get(block); }
    const Bitmap* bitmap_ = nullptr;
    CompactArray counts_;
};

} // namespace resizer
