#include "resizer/library/bitmap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "resizer/generic/error.h"
#include "resizer/library/library_failures.h"

namespace resizer {

using namespace library_failures;

namespace {

struct bit_counts {
    uint8_t of[256];
    constexpr bit_counts() : of()
    {
        for (int v = 0; v < 256; ++v)
            of[v] = static_cast<uint8_t>((v & 1) + ((v >> 1) & 1) + ((v >> 2) & 1) + ((v >> 3) & 1) +
                                         ((v >> 4) & 1) + ((v >> 5) & 1) + ((v >> 6) & 1) + ((v >> 7) & 1));
    }
};
constexpr bit_counts set_bits;

// The position of the n-th (from 0) set bit of a byte; n below its set-bit count.
uint32_t nth_set_in_byte(uint8_t byte, uint32_t n)
{
    for (uint32_t b = 0; b < 8; ++b)
        if (byte & (1u << b)) {
            if (n == 0)
                return b;
            --n;
        }
    return 8;
}

} // namespace

// The block maps of a big volume are tens of MiB, yet most of a map is zeros: the used
// blocks of a nearly empty volume, the few indirect or attribute blocks, the blocks a
// relocation moves. A map this big is mapped anonymously and never cleared by hand: the
// kernel hands out a page only when a bit of it is first set, and a page only read
// stays the shared zero page, so that the map costs memory in proportion to the
// regions that hold set bits, not to the volume. The mapping asks for huge pages: a map
// that is set all over then takes a few faults, not thousands, which matters where a
// fault is dear (a virtual machine with shadow page tables); an untouched huge page is
// still the zero page. Its storage is rounded up to whole huge pages so that the last
// one is not left to small ones. Smaller maps take the heap.
constexpr uint64_t kHugePage = 2u << 20;
constexpr uint64_t kHugeFrom = 2 * kHugePage;
// The stretch that clearing and copying look at before they write: a page left zero is
// not written, so that it is not brought in.
constexpr uint32_t kPageWords = 4096 / 4;

namespace {

bool mapped(uint64_t bytes) { return bytes >= kHugeFrom; }
uint64_t mapped_bytes(uint64_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

bool all_zero(const uint32_t* words, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        if (words[i])
            return false;
    return true;
}

} // namespace

uint32_t* Bitmap::AllocateWords(uint32_t words)
{
    const uint64_t bytes = words * 4ull;
    if (!mapped(bytes)) {
        void* p = std::calloc(bytes ? bytes : 1, 1);
        if (!p)
            throw std::bad_alloc();
        return static_cast<uint32_t*>(p);
    }
    const uint64_t rounded = mapped_bytes(bytes);
    // A huge page more, so that the map can start on a huge-page boundary.
    void* p = mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(p), aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start)
        munmap(p, aligned - start);
    if (aligned + rounded < start + rounded + kHugePage)
        munmap(reinterpret_cast<void*>(aligned + rounded), start + rounded + kHugePage - (aligned + rounded));
    // Only advice: where the kernel has no huge pages to give, small ones serve.
    madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE);
    return reinterpret_cast<uint32_t*>(aligned);
}

void Bitmap::FreeWords::operator()(uint32_t* words) const
{
    if (mapped(bytes))
        munmap(words, mapped_bytes(bytes));
    else
        std::free(words);
}

void Bitmap::Adopt(uint32_t* words, uint32_t count)
{
    words_ = std::unique_ptr<uint32_t[], FreeWords>(words, FreeWords{count * 4ull});
    allocatedWords_ = count;
}

void Bitmap::ZeroWords(uint32_t first, uint32_t n)
{
    uint32_t* w = words_.get();
    if (!mapped(allocatedWords_ * 4ull)) {
        std::memset(w + first, 0, n * 4ull);
        return;
    }
    const uint32_t end = first + n;
    for (uint32_t i = first; i < end;) {
        const uint32_t stop = std::min(end, (i / kPageWords + 1) * kPageWords);
        if (!all_zero(w + i, stop - i))
            std::memset(w + i, 0, (stop - i) * 4ull);
        i = stop;
    }
}

Bitmap::Bitmap(const Bitmap& other) { *this = other; }

Bitmap& Bitmap::operator=(const Bitmap& other)
{
    if (this == &other)
        return *this;
    count_ = other.count_;
    if (!other.allocatedWords_) {
        words_.reset();
        allocatedWords_ = 0;
        return *this;
    }
    Adopt(AllocateWords(other.allocatedWords_), other.allocatedWords_);
    // The new storage reads as zeros: only the pages of the source that hold set bits
    // are written.
    const uint32_t* from = other.words_.get();
    uint32_t* to = words_.get();
    for (uint32_t i = 0; i < allocatedWords_; i += kPageWords) {
        const uint32_t n = std::min(kPageWords, allocatedWords_ - i);
        if (!all_zero(from + i, n))
            std::memcpy(to + i, from + i, n * 4ull);
    }
    return *this;
}

void Bitmap::Resize(uint32_t n)
{
    if (n == 0) {
        words_.reset();
        allocatedWords_ = 0;
        count_ = 0;
        return;
    }
    if (n != count_ || !words_) {
        // (n + 31) / 8 bytes rounded down to whole words: the words that hold n bits.
        uint32_t words = static_cast<uint32_t>((static_cast<uint64_t>(n) + 31) / 32);
        words_.reset();
        Adopt(AllocateWords(words), words);
    } else {
        ZeroWords(0, allocatedWords_);
    }
    count_ = n;
}

void Bitmap::Shrink(uint32_t n)
{
    if (n > count_)
        throw Error(kShrinkOnly);
    if (n % 32 != 0)
        words_[n / 32] &= (1u << (n % 32)) - 1;
    count_ = n;
}

void Bitmap::BadIndex() { throw Error(kBadIndex); }

void Bitmap::SetRange(uint32_t from, uint32_t to, bool value)
{
    if (from >= to)
        return;
    if (to > count_)
        throw Error(kBadIndex);
    uint32_t i = from;
    for (; i < to && i % 32 != 0; ++i)
        value ? Set(i) : Clear(i);
    const uint32_t wordsEnd = i + (to - i) / 32 * 32;
    if (wordsEnd > i) {
        if (value)
            std::memset(words_.get() + i / 32, 0xFF, (wordsEnd - i) / 8);
        else
            ZeroWords(i / 32, (wordsEnd - i) / 32);
        i = wordsEnd;
    }
    for (; i < to; ++i)
        value ? Set(i) : Clear(i);
}

void Bitmap::ClaimRange(uint32_t first, uint32_t n)
{
    if (first > count_ || n > count_ - first || CountSet(first, first + n) != 0)
        throw Error(ErrAttributeListCorrupted);
    SetRange(first, first + n, true);
}

uint32_t Bitmap::CountSet(uint32_t from, uint32_t to) const
{
    to = std::min(to, count_);
    return from >= to ? 0 : CountSetBits(Bytes(), from, to);
}

uint32_t CountSetBits(const uint8_t* bytes, uint32_t from, uint32_t to)
{
    if (from >= to)
        return 0;
    uint32_t firstByte = from / 8, lastByte = (to - 1) / 8;
    uint8_t headMask = static_cast<uint8_t>(0xFF << (from % 8));
    uint8_t tailMask = static_cast<uint8_t>(0xFF >> (7 - (to - 1) % 8));
    if (firstByte == lastByte)
        return set_bits.of[bytes[firstByte] & headMask & tailMask];
    uint32_t total = set_bits.of[bytes[firstByte] & headMask] + set_bits.of[bytes[lastByte] & tailMask];
    // Eight bytes at a time in the middle: the maps of a large volume are counted in long
    // ranges.
    uint32_t b = firstByte + 1;
    for (; b + 8 <= lastByte; b += 8) {
        uint64_t w;
        std::memcpy(&w, bytes + b, 8);
        total += CountBits(w);
    }
    for (; b < lastByte; ++b)
        total += set_bits.of[bytes[b]];
    return total;
}

uint32_t Bitmap::BitsAt(uint32_t from) const
{
    const uint32_t words = WordCount();
    const uint32_t at = from / 32, shift = from % 32;
    const uint32_t low = at < words ? words_[at] : 0;
    if (shift == 0)
        return low;
    const uint32_t high = at + 1 < words ? words_[at + 1] : 0;
    return (low >> shift) | (high << (32 - shift));
}

int64_t Bitmap::FindNthSet(uint32_t from, uint32_t n, uint32_t limit) const
{
    uint32_t end = std::min(limit, count_);
    if (from >= end)
        return -1;
    const uint8_t* bytes = Bytes();
    uint32_t i = from;
    // The partial first byte bit by bit, then whole bytes by their counts.
    for (; i < end && i % 8 != 0; ++i)
        if (Test(i)) {
            if (n == 0)
                return i;
            --n;
        }
    while (i + 8 <= end) {
        uint32_t c = set_bits.of[bytes[i / 8]];
        if (n < c)
            return i + nth_set_in_byte(bytes[i / 8], n);
        n -= c;
        i += 8;
    }
    for (; i < end; ++i)
        if (Test(i)) {
            if (n == 0)
                return i;
            --n;
        }
    return -1;
}

int64_t Bitmap::FindNthClear(uint32_t from, uint32_t n, uint32_t limit) const
{
    int64_t answer;
    if (from >= count_) {
        answer = static_cast<int64_t>(from) + n;
    } else {
        const uint8_t* bytes = Bytes();
        uint32_t i = from;
        answer = -1;
        for (; i < count_ && i % 8 != 0 && answer < 0; ++i)
            if (!Test(i)) {
                if (n == 0)
                    answer = i;
                else
                    --n;
            }
        while (answer < 0 && i + 8 <= count_) {
            uint8_t inverted = static_cast<uint8_t>(~bytes[i / 8]);
            uint32_t c = set_bits.of[inverted];
            if (n < c) {
                answer = i + nth_set_in_byte(inverted, n);
                break;
            }
            n -= c;
            i += 8;
        }
        for (; answer < 0 && i < count_; ++i)
            if (!Test(i)) {
                if (n == 0)
                    answer = i;
                else
                    --n;
            }
        if (answer < 0)
            answer = static_cast<int64_t>(count_) + n;
    }
    if (limit != NoLimit && answer >= limit)
        return -1;
    return answer;
}

} // namespace resizer
