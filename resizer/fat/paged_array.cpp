/*
 * Stores packed numbers in equal-length pages that stay null until a nonzero value lands in them.
 * Resize drops the old contents and picks the page length; Get and Set split an index into page
 * and offset by that same length, so Resize has to come first.
 */
#include "resizer/fat/fat_failures.h"
#include "resizer/fat/paged_array.h"

#include "resizer/generic/error.h"

namespace resizer {

using namespace fat_failures;

uint32_t isqrt32(uint32_t v)
{
    if (v < 2)
        return v;
    // Starts at or above the root and falls until it stops shrinking; 64 bits keep x + 1 from
    // wrapping at 0xFFFFFFFF.
    uint64_t x = v, y = (x + 1) / 2;
    while (y < x) {
        x = y;
        y = (x + v / x) / 2;
    }
    return static_cast<uint32_t>(x);
}

void PagedArray::Resize(uint32_t count, uint32_t maximum)
{
    pages_.clear();
    count_ = count;
    maximum_ = maximum;
    if (count == 0) {
        pageSize_ = 0;
        return;
    }
    // For 1000 entries up to 255, 8 bits each give 250 words, a root of 15 and so 67 pages.
    uint64_t bits = floor_log2(maximum ? maximum : 1) + 1;
    uint64_t words = (bits * count + 31) / 32;
    uint32_t root = isqrt32(words > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(words));
    pageSize_ = root < 2 ? count : root;
    pages_.resize((count + static_cast<uint64_t>(pageSize_) - 1) / pageSize_);
}

void PagedArray::Release()
{
    pages_.clear();
    pages_.shrink_to_fit();
    count_ = 0;
    pageSize_ = 0;
}

uint32_t PagedArray::Get(uint32_t i) const
{
    if (count_ == 0)
        throw Error(kGetEmpty);
    if (i >= count_)
        throw Error(kGetIndex);
    const auto& page = pages_[i / pageSize_];
    return page ? page->Get(i % pageSize_) : 0;
}

void PagedArray::Set(uint32_t i, uint32_t value)
{
    if (count_ == 0)
        throw Error(kSetEmpty);
    if (i >= count_)
        throw Error(kSetIndex);
    auto& page = pages_[i / pageSize_];
    if (!page) {
        // A missing page already reads as 0, so writing 0 allocates nothing.
        if (value == 0)
            return;
        page = std::make_unique<CompactArray>(pageSize_, maximum_);
    }
    page->Set(i % pageSize_, value);
}

uint64_t PagedArray::StorageBytes() const
{
    uint64_t total = pages_.size() * sizeof(void*);
    for (const auto& p : pages_)
        if (p)
            total += p->StorageBytes();
    return total;
}

} // namespace resizer
