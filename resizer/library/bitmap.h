// A plain bit array: bit i is bit (i mod 32) of word i / 32, which is also bit (i mod 8)
// of byte i / 8. The bits beyond the count in the last word stay zero.
#pragma once

#include <cstdint>
#include <memory>

namespace resizer {

// The set bits of a word, in a few operations: built for processors that may lack the
// population-count instruction, the compiler would call a library routine for it that
// looks up each byte in turn, which the counts of a large volume's maps feel.
inline uint32_t CountBits(uint64_t x)
{
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<uint32_t>((x * 0x0101010101010101ull) >> 56);
}

// The set bits from..to-1 of the bit array at `bytes`, bit i being bit (i mod 8) of
// byte i / 8.
uint32_t CountSetBits(const uint8_t* bytes, uint32_t from, uint32_t to);

class Bitmap {
public:
    static constexpr uint32_t NoLimit = 0xFFFFFFFFu;

    Bitmap() = default;
    explicit Bitmap(uint32_t n) { Resize(n); }
    Bitmap(const Bitmap& other);
    Bitmap& operator=(const Bitmap& other);
    Bitmap(Bitmap&&) noexcept = default;
    Bitmap& operator=(Bitmap&&) noexcept = default;

    // All bits become 0 and the count n; the storage is kept when n is the count.
    void Resize(uint32_t n);
    // Clears the bits from n to the end of n's word and makes n the count (n <= count).
    void Shrink(uint32_t n);
    // Inline: the checks and relocations ask for bits of every block of a volume.
    bool Test(uint32_t i) const
    {
        CheckIndex(i);
        return (words_[i / 32] >> (i % 32)) & 1u;
    }
    void Set(uint32_t i)
    {
        CheckIndex(i);
        words_[i / 32] |= 1u << (i % 32);
    }
    void Clear(uint32_t i)
    {
        CheckIndex(i);
        words_[i / 32] &= ~(1u << (i % 32));
    }
    // Bits from..to-1 become value; nothing when from >= to.
    void SetRange(uint32_t from, uint32_t to, bool value);
    // Marks first..first+n-1, which must lie inside and all be clear, else throws
    // ErrAttributeListCorrupted and changes nothing.
    void ClaimRange(uint32_t first, uint32_t n);
    // Set bits from..to-1 (to is clipped to the count).
    uint32_t CountSet(uint32_t from, uint32_t to) const;
    // The 32 bits from `from` on, bit j of the result standing for bit from + j; bits
    // at or beyond the count read as 0.
    uint32_t BitsAt(uint32_t from) const;
    // The n-th (from 0) set bit at or after from and below min(limit, count); -1 if none.
    int64_t FindNthSet(uint32_t from, uint32_t n, uint32_t limit = NoLimit) const;
    // The same for clear bits; positions at or beyond the count are clear. -1 when the
    // answer would be at or beyond limit.
    int64_t FindNthClear(uint32_t from, uint32_t n, uint32_t limit = NoLimit) const;

    uint32_t Count() const { return count_; }
    const uint32_t* Words() const { return words_.get(); }
    uint32_t* Words() { return words_.get(); }
    uint32_t WordCount() const { return (count_ + 31) / 32; }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(words_.get()); }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(words_.get()); }
    // Bytes of storage.
    uint64_t StorageBytes() const { return static_cast<uint64_t>(allocatedWords_) * 4; }

private:
    void CheckIndex(uint32_t i) const
    {
        if (i >= count_)
            BadIndex();
    }
    [[noreturn]] static void BadIndex();
    struct FreeWords {
        uint64_t bytes; // value-initialised to 0 with the empty pointer
        void operator()(uint32_t* words) const;
    };
    // Storage for `words` words, all zero.
    static uint32_t* AllocateWords(uint32_t words);
    // Makes `words`, of `count` words from AllocateWords, the storage.
    void Adopt(uint32_t* words, uint32_t count);
    // Words first..first+n-1 become 0, without writing the pages already zero.
    void ZeroWords(uint32_t first, uint32_t n);
    uint32_t count_ = 0;
    uint32_t allocatedWords_ = 0;
    std::unique_ptr<uint32_t[], FreeWords> words_;
};

// The set bits of a bitmap in ascending order, one at a time, reading a word at a time:
// a walk over every used block by rank costs the words of the map, where asking for the
// n-th set bit of each rank would cost a search each. The bitmap must not change while
// it is walked.
class SetBitWalk {
public:
    explicit SetBitWalk(const Bitmap& bitmap, uint32_t from = 0) : words_(bitmap.Words()), count_(bitmap.WordCount())
    {
        word_ = from / 32;
        bits_ = word_ < count_ ? words_[word_] & (~0u << (from % 32)) : 0;
    }
    // The next set bit, -1 once there is none.
    int64_t Next()
    {
        while (bits_ == 0) {
            if (++word_ >= count_)
                return -1;
            bits_ = words_[word_];
        }
        const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(bits_));
        bits_ &= bits_ - 1;
        return static_cast<int64_t>(word_) * 32 + bit;
    }

private:
    const uint32_t* words_;
    uint32_t count_, word_, bits_;
};

} // namespace resizer
