#include "resizer/library/array.h"

#include <cstring>

#include "resizer/generic/error.h"
#include "resizer/library/library_failures.h"

namespace resizer {

using namespace library_failures;

uint8_t floor_log2(uint32_t v)
{
    if (v < 2)
        return 0;
    return static_cast<uint8_t>(31 - __builtin_clz(v));
}

CompactArray::CompactArray(const CompactArray& other) { *this = other; }

CompactArray& CompactArray::operator=(const CompactArray& other)
{
    if (this == &other)
        return *this;
    count_ = other.count_;
    bits_ = other.bits_;
    mask_ = other.mask_;
    maximum_ = other.maximum_;
    storageBytes_ = other.storageBytes_;
    words_.reset(storageBytes_ ? new uint32_t[storageBytes_ / 4] : nullptr);
    if (storageBytes_)
        std::memcpy(words_.get(), other.words_.get(), storageBytes_);
    return *this;
}

void CompactArray::Resize(uint32_t count, uint32_t maximum)
{
    if (count == 0 || maximum == 0) {
        words_.reset();
        bits_ = 0;
        mask_ = 0;
        maximum_ = 0;
        storageBytes_ = 0;
        count_ = count;
        return;
    }
    uint8_t bits = static_cast<uint8_t>(floor_log2(maximum) + 1);
    // Room for reading two whole words at the last element.
    uint64_t bytes = (static_cast<uint64_t>(bits) * (count - 1)) / 8 + 8;
    bytes &= ~uint64_t{3};
    if (bytes > 0xFFFFFFFFull)
        throw Error(ErrNoMemory);
    if (count != count_ || maximum != maximum_ || !words_) {
        words_.reset();
        words_.reset(new uint32_t[bytes / 4]);
        storageBytes_ = static_cast<uint32_t>(bytes);
    }
    std::memset(words_.get(), 0, storageBytes_);
    count_ = count;
    maximum_ = maximum;
    bits_ = bits;
    mask_ = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

uint32_t CompactArray::GetOutside(uint32_t i) const
{
    if (count_ == 0)
        throw Error(kGetEmpty);
    if (i >= count_)
        throw Error(kGetIndex);
    return 0;
}

void CompactArray::Set(uint32_t i, uint32_t value)
{
    if (count_ == 0)
        throw Error(kSetEmpty);
    if (i >= count_)
        throw Error(kSetIndex);
    if (value > maximum_)
        throw Error(kSetValue);
    if (bits_ == 0)
        return;
    uint64_t bit = static_cast<uint64_t>(i) * bits_;
    uint32_t w = static_cast<uint32_t>(bit / 32), shift = static_cast<uint32_t>(bit % 32);
    uint64_t pair = words_[w] | (static_cast<uint64_t>(words_[w + 1]) << 32);
    pair &= ~(static_cast<uint64_t>(mask_) << shift);
    pair |= static_cast<uint64_t>(value) << shift;
    words_[w] = static_cast<uint32_t>(pair);
    words_[w + 1] = static_cast<uint32_t>(pair >> 32);
}

} // namespace resizer
