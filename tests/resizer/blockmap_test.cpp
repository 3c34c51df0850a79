// Bitmaps, compact arrays, the indexed bitmap and the walk over set bits: their boundary
// cases, and a randomised differential test of a million operations against a plain
// reference.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "resizer/generic/error.h"
#include "resizer/library/array.h"
#include "resizer/library/bitmap.h"
#include "resizer/library/indexed_bitmap.h"

using resizer::Bitmap;
using resizer::CompactArray;
using resizer::IndexedBitmap;

namespace {

std::string error_text(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const resizer::Error& e) {
        return e.text();
    }
    return "(no error)";
}

TEST(CompactArray, BitsFollowTheMaximum)
{
    struct row { uint32_t maximum; uint8_t bits; } rows[] = {
        {1, 1}, {2, 2}, {3, 2}, {4, 3}, {255, 8}, {256, 9}, {0xFFFFFFFFu, 32}, {1u << 20, 21},
    };
    for (auto r : rows) {
        CompactArray a(10, r.maximum);
        EXPECT_EQ(r.bits, a.Bits()) << r.maximum;
        a.Set(9, r.maximum);
        EXPECT_EQ(r.maximum, a.Get(9));
        EXPECT_EQ(0u, a.Get(8));
    }
    CompactArray none(10, 0);
    EXPECT_EQ(0, none.Bits());
    EXPECT_EQ(0u, none.Get(3));
    none.Set(3, 0);
    EXPECT_EQ(0u, none.StorageBytes());
}

TEST(CompactArray, ElementStraddlingTwoWords)
{
    CompactArray a(20, 31); // 5 bits: element 6 holds bits 30 to 34
    a.Set(5, 31);
    a.Set(6, 0x15);
    a.Set(7, 31);
    EXPECT_EQ(0x15u, a.Get(6));
    EXPECT_EQ(31u, a.Get(5));
    EXPECT_EQ(31u, a.Get(7));
    a.Set(6, 0x0A);
    EXPECT_EQ(0x0Au, a.Get(6));
    EXPECT_EQ(31u, a.Get(7));
}

TEST(CompactArray, ErrorsNameTheirCause)
{
    CompactArray a(4, 7);
    EXPECT_EQ("Internal error: invalid array value to set in library/array", error_text([&] { a.Set(0, 8); }));
    EXPECT_EQ("Internal error: invalid array index to set in library/array", error_text([&] { a.Set(4, 1); }));
    EXPECT_EQ("Internal error: invalid array index to get in library/array", error_text([&] { a.Get(4); }));
    CompactArray e;
    EXPECT_EQ("Internal error: attempt to get element from empty array in library/array",
              error_text([&] { e.Get(0); }));
    EXPECT_EQ("Internal error: attempt to set element in empty array in library/array",
              error_text([&] { e.Set(0, 0); }));
    EXPECT_EQ(1, a.Get(0) + 1);
    EXPECT_EQ(0, resizer::floor_log2(0));
    EXPECT_EQ(0, resizer::floor_log2(1));
    EXPECT_EQ(10, resizer::floor_log2(1024));
    EXPECT_EQ(31, resizer::floor_log2(0xFFFFFFFFu));
}

TEST(CompactArray, StorageTooLargeIsOutOfMemory)
{
    CompactArray a;
    try {
        a.Resize(0xFFFFFFFFu, 0xFFFFFFFFu);
        FAIL();
    } catch (const resizer::Error& e) {
        EXPECT_EQ(ErrNoMemory, e.code());
    }
}

TEST(Bitmap, ResizeShrinkAndRanges)
{
    Bitmap b(100);
    b.SetRange(0, 100, true);
    const uint32_t* storage = b.Words();
    b.Resize(100);
    EXPECT_EQ(storage, b.Words()) << "same count keeps the storage";
    EXPECT_EQ(0u, b.CountSet(0, 100));
    b.SetRange(0, 100, true);
    b.Shrink(40);
    EXPECT_EQ(40u, b.Count());
    // Bits 40 to 63 are cleared, 64 to 99 of the old storage stay as they were.
    EXPECT_EQ(0xFFu, b.Words()[1]);
    EXPECT_EQ(0xFFFFFFFFu, b.Words()[2]);
    EXPECT_EQ(40u, b.CountSet(0, 100));
    EXPECT_EQ(-1, b.FindNthSet(0, 40));
    EXPECT_EQ("Internal error: invalid bitmap index in library/bitmap", error_text([&] { b.Test(40); }));
    EXPECT_EQ("Internal error: shrink only shrinks in library/bitmap", error_text([&] { b.Shrink(41); }));
    b.Resize(0);
    EXPECT_EQ(0u, b.Count());
}

TEST(Bitmap, FindNthClearCountsPastTheEndAsClear)
{
    Bitmap b(10);
    b.SetRange(0, 10, true);
    EXPECT_EQ(10, b.FindNthClear(0, 0));
    EXPECT_EQ(15, b.FindNthClear(12, 3));
    EXPECT_EQ(-1, b.FindNthClear(0, 5, 15));
    EXPECT_EQ(14, b.FindNthClear(0, 4, 15));
    b.Clear(3);
    EXPECT_EQ(3, b.FindNthClear(0, 0));
    EXPECT_EQ(10, b.FindNthClear(0, 1));
}

TEST(Bitmap, ClaimRangeRefusesDoubleClaimsAndSetsNothing)
{
    Bitmap b(64);
    b.Set(20);
    try {
        b.ClaimRange(10, 20);
        FAIL();
    } catch (const resizer::Error& e) {
        EXPECT_EQ(ErrAttributeListCorrupted, e.code());
    }
    EXPECT_EQ(1u, b.CountSet(0, 64));
    EXPECT_THROW(b.ClaimRange(60, 5), resizer::Error);
    EXPECT_THROW(b.ClaimRange(65, 0), resizer::Error);
    b.ClaimRange(21, 43);
    EXPECT_EQ(44u, b.CountSet(0, 64));
}

TEST(IndexedBitmap, FullPartialLastBlock)
{
    Bitmap b(300);
    b.SetRange(256, 300, true);
    IndexedBitmap x;
    x.Build(b);
    EXPECT_EQ(261, x.FindNthSet(0, 5));
    EXPECT_EQ(44u, x.CountSet(0, 300));
    EXPECT_EQ(44u, x.CountSet(200, 1000));
    EXPECT_EQ(-1, x.FindNthSet(0, 44));
    EXPECT_EQ(255, x.FindNthClear(0, 255));
    EXPECT_EQ(300, x.FindNthClear(0, 256));
    EXPECT_EQ(310, x.FindNthClear(260, 10));
}

// The reference: a plain vector of booleans with the same semantics.
struct reference {
    std::vector<bool> bits;
    uint32_t count_set(uint32_t from, uint32_t to) const
    {
        uint32_t n = 0;
        for (uint32_t i = from; i < std::min<uint32_t>(to, bits.size()); ++i)
            n += bits[i];
        return n;
    }
    int64_t nth_set(uint32_t from, uint32_t n, uint32_t limit) const
    {
        for (uint32_t i = from; i < std::min<uint64_t>(limit, bits.size()); ++i)
            if (bits[i] && n-- == 0)
                return i;
        return -1;
    }
    int64_t nth_clear(uint32_t from, uint32_t n, uint32_t limit) const
    {
        int64_t i = from;
        for (;; ++i) {
            bool clear = i >= static_cast<int64_t>(bits.size()) || !bits[i];
            if (clear && n-- == 0)
                break;
        }
        return limit != Bitmap::NoLimit && i >= limit ? -1 : i;
    }
};

TEST(BlockMaps, RandomisedDifferentialAgainstPlainReference)
{
    std::mt19937 rng(20261215);
    auto pick = [&](uint32_t bound) { return bound ? static_cast<uint32_t>(rng() % bound) : 0u; };
    Bitmap b;
    reference ref;
    IndexedBitmap index;
    bool indexed = false;
    CompactArray array;
    std::vector<uint32_t> refArray;
    uint32_t arrayMax = 0;
    const int operations = 1000000;
    for (int op = 0; op < operations; ++op) {
        uint32_t n = static_cast<uint32_t>(ref.bits.size());
        uint32_t kind = pick(100);
        if (kind < 1 || n == 0) {
            // New size, sometimes a multiple of 128, sometimes the same.
            uint32_t sizes[] = {0, 1, 127, 128, 129, 300, 1000, 4096, n, pick(5000) + 1};
            uint32_t size = sizes[pick(10)];
            b.Resize(size);
            ref.bits.assign(size, false);
            indexed = false;
        } else if (kind < 2) {
            uint32_t to = pick(n + 1);
            b.Shrink(to);
            ref.bits.resize(to);
            indexed = false;
        } else if (kind < 30) {
            uint32_t i = pick(n);
            bool v = rng() & 1;
            v ? b.Set(i) : b.Clear(i);
            ref.bits[i] = v;
            indexed = false;
        } else if (kind < 40) {
            uint32_t from = pick(n + 1), to = from + pick(n - from + 1);
            bool v = rng() & 1;
            b.SetRange(from, to, v);
            for (uint32_t i = from; i < to; ++i)
                ref.bits[i] = v;
            indexed = false;
        } else if (kind < 43) {
            uint32_t first = pick(n + 2), len = pick(40);
            bool ok = first <= n && len <= n - first && ref.count_set(first, first + len) == 0;
            bool threw = false;
            try {
                b.ClaimRange(first, len);
            } catch (const resizer::Error&) {
                threw = true;
            }
            ASSERT_EQ(!ok, threw) << op;
            if (ok)
                for (uint32_t i = first; i < first + len; ++i)
                    ref.bits[i] = true;
            if (ok)
                indexed = false;
        } else if (kind < 55) {
            uint32_t from = pick(n + 10), to = pick(n + 10);
            ASSERT_EQ(ref.count_set(from, to), b.CountSet(from, to)) << op;
            uint32_t i = pick(n);
            ASSERT_EQ(ref.bits[i], b.Test(i)) << op;
        } else if (kind < 65) {
            uint32_t from = pick(n + 5), k = pick(64);
            uint32_t limit = (rng() & 1) ? Bitmap::NoLimit : pick(n + 20);
            ASSERT_EQ(ref.nth_set(from, k, limit), b.FindNthSet(from, k, limit)) << op;
            ASSERT_EQ(ref.nth_clear(from, k, limit), b.FindNthClear(from, k, limit)) << op;
            // The walk from `from` meets the set bits in order, then runs out.
            resizer::SetBitWalk walk(b, from);
            for (uint32_t j = 0; j <= k; ++j)
                ASSERT_EQ(ref.nth_set(from, j, Bitmap::NoLimit), walk.Next()) << op << " step " << j;
        } else if (kind < 85) {
            if (!indexed) {
                index.Build(b);
                indexed = true;
            }
            uint32_t from = pick(n + 5), to = pick(n + 300), k = pick(400);
            ASSERT_EQ(ref.count_set(from, to), index.CountSet(from, to)) << op;
            ASSERT_EQ(ref.nth_set(from, k, Bitmap::NoLimit), index.FindNthSet(from, k)) << op;
            ASSERT_EQ(ref.nth_clear(from, k, Bitmap::NoLimit), index.FindNthClear(from, k)) << op;
        } else if (kind < 87) {
            uint32_t maxima[] = {0, 1, 2, 3, 7, 100, 65535, 1u << 20, 0xFFFFFFFFu, pick(1000)};
            arrayMax = maxima[pick(10)];
            uint32_t count = pick(600);
            array.Resize(count, arrayMax);
            refArray.assign(count, 0);
            if (count == 0 || arrayMax == 0)
                arrayMax = 0;
        } else if (!refArray.empty()) {
            uint32_t i = pick(static_cast<uint32_t>(refArray.size()));
            if (kind < 94) {
                uint32_t v = arrayMax ? static_cast<uint32_t>(rng() % (uint64_t(arrayMax) + 1)) : 0;
                array.Set(i, v);
                refArray[i] = v;
            }
            ASSERT_EQ(refArray[i], array.Get(i)) << op;
        }
    }
}

} // namespace
