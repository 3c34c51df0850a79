// Bitmaps, compact arrays, the indexed bitmap, the walk over set bits and the run lists:
// their boundary cases, and randomised differential tests against plain references (a
// million operations on the maps, lists of every shape for the run lists).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "resizer/generic/error.h"
#include "resizer/library/array.h"
#include "resizer/library/bitmap.h"
#include "resizer/library/indexed_bitmap.h"
#include "resizer/library/run_list.h"

using resizer::Bitmap;
using resizer::CompactArray;
using resizer::IndexedBitmap;
using resizer::RunList;

namespace {

// Runs `fn` and returns the text of the resizer::Error it throws, so a test compares message and
// outcome in one step. A call that throws nothing yields "(no error)", which matches no expected
// message; an exception of another type passes through to gtest.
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
    // The width is the bit length of the maximum, not of the number of values: 255 needs 8 bits,
    // 256 needs 9, and a power of two such as 1 << 20 needs 21.
    struct row { uint32_t maximum; uint8_t bits; } rows[] = {
        {1, 1}, {2, 2}, {3, 2}, {4, 3}, {255, 8}, {256, 9}, {0xFFFFFFFFu, 32}, {1u << 20, 21},
    };
    for (auto r : rows) {
        CompactArray a(10, r.maximum);
        EXPECT_EQ(r.bits, a.Bits()) << r.maximum;
        // The last of the ten elements takes the largest value; its neighbour must still read
        // zero, so no bit spills downwards.
        a.Set(9, r.maximum);
        EXPECT_EQ(r.maximum, a.Get(9));
        EXPECT_EQ(0u, a.Get(8));
    }
    // A maximum of 0 gives elements of no bits: nothing is stored, yet reads return 0 and setting
    // 0 is accepted. This differs from a default-constructed array, which refuses both.
    CompactArray none(10, 0);
    EXPECT_EQ(0, none.Bits());
    EXPECT_EQ(0u, none.Get(3));
    none.Set(3, 0);
    EXPECT_EQ(0u, none.StorageBytes());
}

TEST(CompactArray, ElementStraddlingTwoWords)
{
    CompactArray a(20, 31); // 5 bits: element 6 holds bits 30 to 34
    // Both neighbours are filled with ones, so a write to element 6 that touches bit 29 or bit 35
    // shows up in them.
    a.Set(5, 31);
    a.Set(6, 0x15);
    a.Set(7, 31);
    EXPECT_EQ(0x15u, a.Get(6));
    EXPECT_EQ(31u, a.Get(5));
    EXPECT_EQ(31u, a.Get(7));
    // 0x0A is the 5-bit complement of 0x15, so every bit of the element has to change. A Set that
    // only ORed the new value in would leave 31.
    a.Set(6, 0x0A);
    EXPECT_EQ(0x0Au, a.Get(6));
    EXPECT_EQ(31u, a.Get(7));
}

TEST(CompactArray, ErrorsNameTheirCause)
{
    // Elements are 3 bits wide, so 8 is the first value that does not fit and 4 the first index
    // past the end.
    CompactArray a(4, 7);
    EXPECT_EQ("Internal error: invalid array value to set in library/array", error_text([&] { a.Set(0, 8); }));
    EXPECT_EQ("Internal error: invalid array index to set in library/array", error_text([&] { a.Set(4, 1); }));
    EXPECT_EQ("Internal error: invalid array index to get in library/array", error_text([&] { a.Get(4); }));
    CompactArray e;
    EXPECT_EQ("Internal error: attempt to get element from empty array in library/array",
              error_text([&] { e.Get(0); }));
    EXPECT_EQ("Internal error: attempt to set element in empty array in library/array",
              error_text([&] { e.Set(0, 0); }));
    // The refused sets above must have left element 0 at its initial zero.
    EXPECT_EQ(1, a.Get(0) + 1);
    // Zero has no logarithm; the function returns 0 for it, the same as for 1.
    EXPECT_EQ(0, resizer::floor_log2(0));
    EXPECT_EQ(0, resizer::floor_log2(1));
    EXPECT_EQ(10, resizer::floor_log2(1024));
    EXPECT_EQ(31, resizer::floor_log2(0xFFFFFFFFu));
}

TEST(CompactArray, StorageTooLargeIsOutOfMemory)
{
    CompactArray a;
    try {
        // 2^32 - 1 elements of 32 bits come to almost 16 GiB. The failure has to arrive as a
        // resizer::Error with ErrNoMemory; a std::bad_alloc would not be caught here and would
        // fail the test.
        a.Resize(0xFFFFFFFFu, 0xFFFFFFFFu);
        FAIL();
    } catch (const resizer::Error& e) {
        EXPECT_EQ(ErrNoMemory, e.code());
    }
}

TEST(Bitmap, ResizeShrinkAndRanges)
{
    Bitmap b(100);
    // All bits are set first, so the zero count after the Resize shows that the kept storage was
    // really cleared.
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
    // This word lies beyond the new count but still inside the old storage, so the pointer may be
    // read although Test would refuse these indices.
    EXPECT_EQ(0xFFFFFFFFu, b.Words()[2]);
    // Counting stops at the map's 40 bits even though the range asks for 100 and the storage
    // behind still holds ones.
    EXPECT_EQ(40u, b.CountSet(0, 100));
    // The position is counted from zero: the 40 set bits answer to 0 to 39, so 40 finds nothing.
    EXPECT_EQ(-1, b.FindNthSet(0, 40));
    EXPECT_EQ("Internal error: invalid bitmap index in library/bitmap", error_text([&] { b.Test(40); }));
    EXPECT_EQ("Internal error: shrink only shrinks in library/bitmap", error_text([&] { b.Shrink(41); }));
    b.Resize(0);
    EXPECT_EQ(0u, b.Count());
}

// Maps of 4 MiB and more take their storage another way (huge pages): on both sides of
// that size a map must read as zeros when made and when resized, copy whole, and keep
// its last word.
TEST(Bitmap, BigMapsBehaveAsSmallOnes)
{
    // 4 << 23 bits are exactly 4 MiB. Taking off 33 gives 1048575 words of 32 bits, one word less,
    // with one bit of the last word unused; adding 1 starts a new word. The last size is 32 MiB
    // plus 5 bits.
    for (uint32_t n : {(4u << 23) - 33, 4u << 23, (4u << 23) + 1, (1u << 28) + 5}) {
        SCOPED_TRACE(n);
        Bitmap b(n);
        EXPECT_EQ(0u, b.CountSet(0, n));
        b.SetRange(0, n, true);
        EXPECT_EQ(n, b.CountSet(0, n));
        const uint32_t* storage = b.Words();
        b.Resize(n);
        EXPECT_EQ(storage, b.Words());
        EXPECT_EQ(0u, b.CountSet(0, n));
        // Two marks near the ends: the copy has to carry the last word as well as the first, and
        // the later Resize to half has to wipe bit 7.
        b.Set(n - 1);
        b.Set(7);
        Bitmap copy(b);
        EXPECT_NE(b.Words(), copy.Words());
        EXPECT_EQ(2u, copy.CountSet(0, n));
        EXPECT_TRUE(copy.Test(n - 1));
        EXPECT_EQ(static_cast<int64_t>(n - 1), copy.FindNthSet(0, 1));
        // Ranges cleared across whole pages and into the words at their ends.
        copy.SetRange(0, n, true);
        // The end is exclusive: bits 0 to 4 and n - 3 to n - 1 survive, five and three, which
        // makes the 8 counted next.
        copy.SetRange(5, n - 3, false);
        EXPECT_EQ(8u, copy.CountSet(0, n));
        EXPECT_TRUE(copy.Test(4) && !copy.Test(5) && !copy.Test(n - 4) && copy.Test(n - 3));
        copy.SetRange(0, n, false);
        EXPECT_EQ(-1, copy.FindNthSet(0, 0));
        b.Resize(n / 2);
        EXPECT_EQ(0u, b.CountSet(0, n / 2));
        // Assigning a smaller map over a larger one takes on the source's count.
        copy = b;
        EXPECT_EQ(n / 2, copy.Count());
    }
}

TEST(Bitmap, FindNthClearCountsPastTheEndAsClear)
{
    Bitmap b(10);
    b.SetRange(0, 10, true);
    // All ten bits are set, so the first clear one is the first position past the end.
    EXPECT_EQ(10, b.FindNthClear(0, 0));
    EXPECT_EQ(15, b.FindNthClear(12, 3));
    // The limit is exclusive. Clear positions start at 10, so number 5 is 15, which a limit of 15
    // rejects, while number 4 is 14 and passes.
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
        // The arguments are a start and a length, so this claims 10 to 29 and meets the set bit 20
        // halfway. The count of 1 below shows that bits 10 to 19 were not left set by the failed
        // claim.
        b.ClaimRange(10, 20);
        FAIL();
    } catch (const resizer::Error& e) {
        EXPECT_EQ(ErrAttributeListCorrupted, e.code());
    }
    EXPECT_EQ(1u, b.CountSet(0, 64));
    EXPECT_THROW(b.ClaimRange(60, 5), resizer::Error);
    // A start past the end is refused even when the length is zero.
    EXPECT_THROW(b.ClaimRange(65, 0), resizer::Error);
    // 21 + 43 is 64, so the claim ends exactly at the end of the map and begins right after the
    // taken bit 20: touching is not overlapping.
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
    // The end is cut to the map's 300 bits, so the count is again 256 to 299.
    EXPECT_EQ(44u, x.CountSet(200, 1000));
    EXPECT_EQ(-1, x.FindNthSet(0, 44));
    EXPECT_EQ(255, x.FindNthClear(0, 255));
    // Bits 0 to 255 are clear and answer to numbers 0 to 255; number 256 has to skip the 44 set
    // bits and land on the first position past the end.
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
    // `n` counts from zero and goes down only at set bits, because the && skips the decrement at
    // clear ones.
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
        // The loop needs no upper bound: positions past the vector count as clear, so `n` runs out
        // in the end. The limit is applied only to the position found.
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
    // The seed is fixed and numbers are reduced with %, so the operation number printed by a
    // failure comes up again on the next run.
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
        // An empty map goes to Resize whatever was drawn, so the branches below that touch the map
        // can rely on n > 0 and on pick(n) being a valid index.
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
            // The expected verdict. `first <= n` is tested before the subtraction, which would
            // otherwise wrap for a start of n + 1.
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
            // A refused claim changes nothing, so the index built earlier is still valid and stays
            // in use.
            if (ok)
                indexed = false;
        } else if (kind < 55) {
            // Both ends may lie up to 9 past the map, and `from` may exceed `to`, which must count
            // as zero.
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
            // When fewer than k + 1 bits remain, the reference gives -1 for the rest, so Next must
            // go on returning -1 however often it is called.
            for (uint32_t j = 0; j <= k; ++j)
                ASSERT_EQ(ref.nth_set(from, j, Bitmap::NoLimit), walk.Next()) << op << " step " << j;
        } else if (kind < 85) {
            // The index describes the map as it was at Build. Each branch that changes the map
            // drops the flag, and the rebuild waits until a query needs it; a new mutating branch
            // must do the same.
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
                // The addition is done in 64 bits: in 32 bits a maximum of 0xFFFFFFFF plus 1 would
                // wrap to 0 and divide by zero.
                uint32_t v = arrayMax ? static_cast<uint32_t>(rng() % (uint64_t(arrayMax) + 1)) : 0;
                array.Set(i, v);
                refArray[i] = v;
            }
            ASSERT_EQ(refArray[i], array.Get(i)) << op;
        }
    }
}

TEST(RunList, ConsecutiveValuesShareARun)
{
    // Values far above the base, as a destination's places lie past the source's.
    const uint64_t base = 5000000000ull;
    RunList l;
    l.Reset(base);
    for (uint64_t v : {10, 11, 12, 20, 21, 40, 7, 8})
        l.PushBack(base + v);
    EXPECT_EQ(8u, l.Size());
    EXPECT_EQ(4u, l.RunCount()) << "10-12, 20-21, 40, 7-8";
    EXPECT_EQ(base + 12, l.At(2));
    EXPECT_EQ(base + 20, l.At(3));
    EXPECT_EQ(base + 7, l.At(6)) << "a list need not ascend for reads by index";
    uint64_t out[5];
    // Indices 1 to 5 begin inside the first run and cross two run boundaries, ending on the single
    // value 40.
    l.Copy(1, 5, out);
    EXPECT_EQ((std::vector<uint64_t>{base + 11, base + 12, base + 20, base + 21, base + 40}),
              std::vector<uint64_t>(out, out + 5));
    std::vector<std::pair<uint64_t, uint64_t>> runs;
    l.ForEachRun([&](uint64_t first, uint64_t count) { runs.push_back({first - base, count}); });
    EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{10, 3}, {20, 2}, {40, 1}, {7, 2}}), runs);
    l.Reset(0);
    EXPECT_TRUE(l.Empty());
    EXPECT_EQ(0u, l.RunCount());
}

TEST(RunList, LowerBoundFindsAValueOrTheNextOne)
{
    RunList l;
    l.Reset(100);
    for (uint64_t v : {100, 101, 102, 110, 111, 200})
        l.PushBack(v);
    struct row {
        uint64_t v, index;
    } rows[] = {
        {0, 0}, {100, 0}, {102, 2}, {103, 3}, {109, 3}, {110, 3}, {111, 4}, {112, 5}, {200, 5}, {201, 6}, {5000, 6},
    };
    // Asked in order, backwards and again: the run last found must not mislead the next.
    for (int pass = 0; pass < 3; ++pass)
        for (size_t k = 0; k < std::size(rows); ++k) {
            // Pass 1 goes through the rows from the last to the first.
            const row& r = rows[pass == 1 ? std::size(rows) - 1 - k : k];
            EXPECT_EQ(r.index, l.LowerBound(r.v)) << r.v << " pass " << pass;
        }
    RunList none;
    none.Reset(7);
    EXPECT_EQ(0u, none.LowerBound(9));
}

// The inverse of a list of distinct values in any order, as the slots of a relocation
// are: every value is found at its index after the list grows, asked in any order, and
// a value not in the list (between runs, below the base, past the last) is Size().
TEST(RunList, IndexOfFindsEveryValueOfAShuffledList)
{
    std::mt19937 rng(20261218);
    for (int list = 0; list < 200; ++list) {
        // Runs of consecutive values, shuffled, with a gap left between some of them.
        std::vector<std::pair<uint64_t, uint32_t>> runs;
        uint64_t v = 50 + rng() % 7;
        for (uint32_t r = 1 + rng() % 40; r > 0; --r) {
            const uint32_t length = 1 + rng() % (list % 2 ? 3 : 500);
            runs.push_back({v, length});
            // About two times in three no gap is left, so the next run continues the values of
            // this one. After the shuffle the two usually lie apart in the list, and their indices
            // must not be confused.
            v += length + (rng() % 3 == 0 ? 1 + rng() % 4 : 0);
        }
        std::shuffle(runs.begin(), runs.end(), rng);
        RunList l;
        l.Reset(50);
        std::vector<uint64_t> ref;
        for (size_t r = 0; r < runs.size(); ++r) {
            for (uint32_t k = 0; k < runs[r].second; ++k) {
                l.PushBack(runs[r].first + k);
                ref.push_back(runs[r].first + k);
            }
            // Asked while the list grows: the runs sorted before must not hide new ones.
            const uint64_t i = rng() % ref.size();
            ASSERT_EQ(i, l.IndexOf(ref[i])) << list;
        }
        std::vector<uint64_t> order(ref.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        for (uint64_t i : order)
            ASSERT_EQ(i, l.IndexOf(ref[i])) << list << " value " << ref[i];
        std::vector<uint64_t> sorted = ref;
        std::sort(sorted.begin(), sorted.end());
        // Covers 0 up to two past the largest value, and so the values below the base of 50 and
        // those in the gaps.
        for (uint64_t w = 0; w < sorted.back() + 3; ++w)
            if (!std::binary_search(sorted.begin(), sorted.end(), w)) {
                ASSERT_EQ(l.Size(), l.IndexOf(w)) << list << " absent " << w;
            }
    }
    RunList none;
    none.Reset(0);
    EXPECT_EQ(0u, none.IndexOf(3));
}

TEST(RunList, ValuesOutsideItsRangeAndIndicesPastItsEndAreRefused)
{
    RunList l;
    l.Reset(1000);
    EXPECT_EQ("Internal error: value out of range in library/run_list", error_text([&] { l.PushBack(999); }));
    // Values are accepted up to 2^32 - 1 above the base: 1000 + 2^32 is the first one too far, and
    // the push after it is the last that fits.
    EXPECT_EQ("Internal error: value out of range in library/run_list",
              error_text([&] { l.PushBack(1000 + (1ull << 32)); }));
    l.PushBack(1000 + 0xFFFFFFFFull);
    // The two refused pushes must not have added an element.
    EXPECT_EQ(1u, l.Size());
    EXPECT_EQ("Internal error: invalid index in library/run_list", error_text([&] { l.At(1); }));
    uint64_t out[2];
    EXPECT_EQ("Internal error: invalid index in library/run_list", error_text([&] { l.Copy(0, 2, out); }));
}

TEST(RunList, RandomisedDifferentialAgainstAPlainVector)
{
    std::mt19937 rng(20261217);
    auto pick = [&](uint32_t bound) { return bound ? static_cast<uint32_t>(rng() % bound) : 0u; };
    for (int list = 0; list < 2000; ++list) {
        // Ascending lists of runs of every length and gap, some of single values, and
        // lists that jump back now and then (read by index only).
        const bool ascending = list % 4 != 3;
        const uint32_t runLength = 1 + pick(list % 2 ? 3 : 300), gap = 1 + pick(list % 3 ? 5 : 1000);
        RunList l;
        // The base is 0, 2^31, 2^32 or 3 * 2^31, so values on both sides of the 32-bit limit
        // occur.
        const uint64_t base = uint64_t(pick(4)) << 31;
        l.Reset(base);
        std::vector<uint64_t> ref;
        uint64_t v = base + pick(100);
        for (uint32_t n = pick(3000); ref.size() < n;) {
            for (uint32_t k = pick(runLength) + 1; k > 0 && ref.size() < n; --k)
                ref.push_back(v++);
            // `v` is already one past the last value, so adding at least 1 leaves a real gap. In
            // the non-ascending lists one step in four adds nothing and the run goes on.
            v += ascending || pick(4) ? pick(gap) + 1 : 0;
            // A step back is at most 49 and is taken only above base + 50, so no value falls below
            // the base, which PushBack would refuse. It can repeat values, hence no LowerBound for
            // these lists.
            if (!ascending && pick(4) == 0 && v > base + 50)
                v -= pick(50);
        }
        for (uint64_t x : ref)
            l.PushBack(x);
        ASSERT_EQ(ref.size(), l.Size()) << list;
        for (int probe = 0; probe < 200 && !ref.empty(); ++probe) {
            const uint64_t i = pick(static_cast<uint32_t>(ref.size()));
            ASSERT_EQ(ref[i], l.At(i)) << list << " index " << i;
            // The length runs from 0 to 50 but not past the end of the list, so empty copies are
            // tried too.
            const uint64_t n = pick(static_cast<uint32_t>(std::min<size_t>(ref.size() - i, 50)) + 1);
            std::vector<uint64_t> out(n);
            l.Copy(i, n, out.data());
            ASSERT_TRUE(std::equal(out.begin(), out.end(), ref.begin() + i)) << list << " copy at " << i;
            if (ascending) {
                // Asks for the value itself, one less or one more. For a value of 0, one less
                // wraps to 2^64 - 1, and both sides must then answer with the size.
                const uint64_t w = ref[i] + pick(3) - 1;
                ASSERT_EQ(uint64_t(std::lower_bound(ref.begin(), ref.end(), w) - ref.begin()), l.LowerBound(w))
                    << list << " value " << w;
            }
        }
        std::vector<uint64_t> walked;
        l.ForEach([&](uint64_t x) { walked.push_back(x); });
        ASSERT_EQ(ref, walked) << list;
    }
}

} // namespace
