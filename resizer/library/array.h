// An array of unsigned elements packed with just as many bits as the largest value
// needs: element i occupies bits i*bits .. (i+1)*bits-1 of the word array, least
// significant first, and may straddle two words.
#pragma once

#include <cstdint>
#include <memory>

namespace resizer {

class CompactArray {
public:
    CompactArray() = default;
    CompactArray(uint32_t count, uint32_t maximum) { Resize(count, maximum); }
    CompactArray(const CompactArray& other);
    CompactArray& operator=(const CompactArray& other);
    CompactArray(CompactArray&&) noexcept = default;
    CompactArray& operator=(CompactArray&&) noexcept = default;

    // Every element becomes 0. With count or maximum 0 the array has no storage: its
    // elements read 0 and accept no write.
    void Resize(uint32_t count, uint32_t maximum);
    // Inline: the processors' walks read elements by the million.
    uint32_t Get(uint32_t i) const
    {
        if (i >= count_ || bits_ == 0)
            return GetOutside(i);
        const uint64_t bit = static_cast<uint64_t>(i) * bits_;
        const uint64_t pair = words_[bit / 32] | (static_cast<uint64_t>(words_[bit / 32 + 1]) << 32);
        return static_cast<uint32_t>(pair >> (bit % 32)) & mask_;
    }
    void Set(uint32_t i, uint32_t value);

    uint32_t Count() const { return count_; }
    uint32_t Maximum() const { return maximum_; }
    uint8_t Bits() const { return bits_; }
    uint64_t StorageBytes() const { return storageBytes_; }

private:
    // Get of an index past the count (an error) or of an array without storage (0).
    uint32_t GetOutside(uint32_t i) const;
    uint32_t count_ = 0;
    uint8_t bits_ = 0;
    uint32_t mask_ = 0;
    uint32_t maximum_ = 0;
    uint32_t storageBytes_ = 0;
    std::unique_ptr<uint32_t[]> words_;
};

// 0 for v < 2, else the position of the highest set bit.
uint8_t floor_log2(uint32_t v);

} // namespace resizer
