// The loaded entries of an allocation table: an array of packed values split into pages
// that are created on their first write, so that a table of millions of entries of which
// few are stored costs little.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "resizer/library/array.h"

namespace resizer {

class PagedArray {
public:
    // All elements read 0 afterwards.
    void Resize(uint32_t count, uint32_t maximum);
    void Release();
    uint32_t Get(uint32_t i) const;
    void Set(uint32_t i, uint32_t value);
    uint32_t Count() const { return count_; }
    uint32_t PageSize() const { return pageSize_; }
    uint64_t StorageBytes() const;

private:
    uint32_t count_ = 0;
    uint32_t maximum_ = 0;
    uint32_t pageSize_ = 0;
    std::vector<std::unique_ptr<CompactArray>> pages_;
};

// Integer square root by Newton's iteration.
uint32_t isqrt32(uint32_t v);

} // namespace resizer
