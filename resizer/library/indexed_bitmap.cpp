/*
 * Answers counts and n-th bit searches from running totals at 128-bit boundaries, touching the
 * bitmap's own words only for blocks that are partly set. Build must run first, and again after
 * the bitmap changes; the queries then follow the pointer it keeps, so the bitmap must outlive the
 * index. Both searches first settle the rest of the block that the start lies in, then
 * binary-search the totals for the block holding the answer, and leave a mixed block to the
 * bitmap's own search.
 */
#include "resizer/library/indexed_bitmap.h"

#include <algorithm>

namespace resizer {

void IndexedBitmap::Build(const Bitmap& bitmap)
{
    bitmap_ = &bitmap;
    uint32_t bits = bitmap.Count();
    // The searches read entry bits / 128 + 1, hence the 2: 300 bits give entries 0 to 3, and so do
    // 256, where entry 3 repeats entry 2.
    uint32_t elements = bits / 128 + 2;
    uint32_t blocks = static_cast<uint32_t>((static_cast<uint64_t>(bits) + 127) / 128);
    // A fully set partial last block counts as 128.
    uint32_t total = bitmap.CountSet(0, bits);
    uint32_t tail = bits % 128;
    bool fullTail = tail != 0 && bitmap.CountSet(bits - tail, bits) == tail;
    counts_.Resize(elements, total + (fullTail ? 128 - tail : 0));
    uint32_t running = 0;
    for (uint32_t k = 0; k < elements; ++k) {
        counts_.Set(k, running);
        if (k < blocks) {
            uint32_t from = k * 128;
            uint32_t length = std::min<uint32_t>(128, bits - from);
            // A whole block is its four words, counted straight: a map of 2^28 bits has
            // 2^21 of them.
            const uint32_t* w = bitmap.Words() + from / 32;
            uint32_t c = length == 128 ? CountBits(w[0] | static_cast<uint64_t>(w[1]) << 32) +
                                             CountBits(w[2] | static_cast<uint64_t>(w[3]) << 32)
                                       : bitmap.CountSet(from, from + length);
            running += c == length ? 128 : c;
        }
    }
}

uint32_t IndexedBitmap::CountSetShort(uint32_t from, uint32_t to) const
{
    uint32_t bits = bitmap_->Count();
    to = std::min(to, bits);
    if (from >= to)
        return 0;
    uint32_t lo = from / 128;
    uint32_t hi = static_cast<uint32_t>((static_cast<uint64_t>(to) + 127) / 128);
    uint32_t difference = counts_.Get(hi) - counts_.Get(lo);
    if (difference == 0)
        return 0;
    // The range may cover only part of its blocks, so the difference itself is no answer: 130 to
    // 200 in a full block 1 gives 70, not 128.
    if (difference == 128ull * (hi - lo))
        return to - from;
    return bitmap_->CountSet(from, to);
}

uint32_t IndexedBitmap::CountSet(uint32_t from, uint32_t to) const
{
    to = std::min(to, bitmap_->Count());
    if (from >= to)
        return 0;
    if (to - from < 128)
        return CountSetShort(from, to);
    // With at least 128 bits asked for, the first boundary never passes the last one. From 100 to
    // 400 they are 128 and 384: the two ends are counted apart, and entry 3 less entry 1 gives the
    // blocks between.
    uint32_t firstBoundary = static_cast<uint32_t>((static_cast<uint64_t>(from) + 127) / 128 * 128);
    uint32_t lastBoundary = to / 128 * 128;
    uint32_t total = CountSetShort(from, firstBoundary) + CountSetShort(lastBoundary, to);
    return total + counts_.Get(to / 128) - counts_.Get(firstBoundary / 128);
}

int64_t IndexedBitmap::FindNthSet(uint32_t from, uint32_t n) const
{
    uint32_t bits = bitmap_->Count();
    if (from >= bits)
        return -1;
    if (from % 128 != 0) {
        uint32_t end = std::min<uint32_t>(from / 128 * 128 + 128, bits);
        uint32_t c = CountSetShort(from, end);
        if (n < c)
            return c == end - from ? static_cast<int64_t>(from) + n : bitmap_->FindNthSet(from, n);
        if (end >= bits)
            return -1;
        n -= c;
        from = end;
    }
    uint32_t lo = from / 128, hi = bits / 128;
    uint32_t base = counts_.Get(lo);
    // Tested before n is added to base, so that the sum cannot wrap.
    if (n >= counts_.Get(hi + 1) - base)
        return -1;
    uint32_t target = n + base;
    // Finds the last block with at most target set bits before it; blocks without set bits share a
    // total, and taking the last one skips them. Rounding mid up keeps lo = mid advancing when hi
    // is lo + 1.
    while (lo < hi) {
        uint32_t mid = (lo + hi + 1) / 2;
        if (counts_.Get(mid) <= target)
            lo = mid;
        else
            hi = mid - 1;
    }
    uint32_t k = lo, before = counts_.Get(k);
    if (counts_.Get(k + 1) - before == 128) {
        uint64_t answer = 128ull * k + (target - before);
        // The padding of a full partial block lets too high a rank come this far: with 300 bits
        // all set, n = 350 passes the test against 384 and is refused here.
        return answer < bits ? static_cast<int64_t>(answer) : -1;
    }
    return bitmap_->FindNthSet(k * 128, target - before);
}

int64_t IndexedBitmap::FindNthClear(uint32_t from, uint32_t n) const
{
    uint32_t bits = bitmap_->Count();
    if (from >= bits)
        return static_cast<int64_t>(from) + n;
    // Past the clear bits inside the map, every position is clear.
    uint64_t inside = (bits - from) - static_cast<uint64_t>(CountSet(from, bits));
    if (n >= inside)
        return static_cast<int64_t>(bits) + (n - inside);
    if (from % 128 != 0) {
        uint32_t end = std::min<uint32_t>(from / 128 * 128 + 128, bits);
        uint32_t c = (end - from) - CountSetShort(from, end);
        if (n < c)
            return c == end - from ? static_cast<int64_t>(from) + n : bitmap_->FindNthClear(from, n);
        // Here end lies below bits: had the partial block reached the end of the map, c would
        // equal inside, and n, being smaller, would have been answered above.
        n -= c;
        from = end;
    }
    uint32_t lo = from / 128, hi = bits / 128;
    uint64_t target = n + ClearBefore(lo);
    while (lo < hi) {
        uint32_t mid = (lo + hi + 1) / 2;
        if (ClearBefore(mid) <= target)
            lo = mid;
        else
            hi = mid - 1;
    }
    uint32_t k = lo;
    uint64_t before = ClearBefore(k);
    if (counts_.Get(k + 1) == counts_.Get(k))
        return static_cast<int64_t>(128ull * k + (target - before));
    return bitmap_->FindNthClear(k * 128, static_cast<uint32_t>(target - before));
}

} // namespace resizer
