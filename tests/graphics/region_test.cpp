// Regions: the band structure's edge cases, and a randomised run of union, subtraction,
// intersection and offset that must agree with a plain bitmap of the same pixels and
// keep the band invariants after every operation.
#include <gtest/gtest.h>

#include <bitset>
#include <random>

#include "graphics/region.h"

namespace {

bool sameRect(const GrRect& a, const GrRect& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

TEST(Region, EmptyRectangleGivesEmptyRegion) {
  GrRegion r;
  // Zero width (x1 == x2 == 5) makes this empty although it spans four rows. The outputs below
  // start at 1, so the zeros expected from bounds and firstPoint must really be written.
  r.setRect(GrRect{5, 5, 5, 9});
  EXPECT_FALSE(r.notEmpty());
  GrRect b{1, 1, 1, 1};
  r.bounds(&b);
  EXPECT_TRUE(sameRect(b, GrRect{0, 0, 0, 0}));
  int x = 1, y = 1;
  r.firstPoint(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST(Region, GapBetweenRectanglesIsAnEmptyBand) {
  GrRegion r(GrRect{0, 0, 10, 2});
  r.unionRect(GrRect{0, 5, 10, 7});
  // Bands run without a break from the top row to the bottom one: 0-2, then 2-5 with no spans,
  // then 5-7.
  ASSERT_EQ(r.bandCount, 3);
  EXPECT_EQ(r.bands[1].spanCount, 0);
  EXPECT_EQ(r.bands[1].y1, 2);
  EXPECT_EQ(r.bands[1].y2, 5);
  EXPECT_FALSE(r.contains(3, 3));
  EXPECT_TRUE(r.contains(3, 6));
  EXPECT_EQ(region_check_invariants(r), nullptr);
}

TEST(Region, TouchingSpansStayApartOverlappingOnesJoin) {
  GrRegion r(GrRect{0, 0, 5, 3});
  r.unionRect(GrRect{5, 0, 9, 3});
  ASSERT_EQ(r.bandCount, 1);
  EXPECT_EQ(r.bands[0].spanCount, 2);
  GrRegion s(GrRect{0, 0, 5, 3});
  s.unionRect(GrRect{4, 0, 9, 3});
  ASSERT_EQ(s.bandCount, 1);
  ASSERT_EQ(s.bands[0].spanCount, 1);
  // spans holds x edges in pairs, left then right, so index 1 is the right end of the joined span
  // 0-9.
  EXPECT_EQ(s.bands[0].spans[1], 9);
}

TEST(Region, HoleGivesThreeBandsMiddleWithTwoSpans) {
  GrRegion r(GrRect{0, 0, 10, 10});
  r.subtractRect(GrRect{3, 3, 6, 6});
  ASSERT_EQ(r.bandCount, 3);
  // The middle band covers rows 3-5 with spans 0-3 and 6-10; column 6 is already outside the hole
  // because right edges are exclusive.
  EXPECT_EQ(r.bands[1].spanCount, 2);
  EXPECT_FALSE(r.contains(4, 4));
  EXPECT_TRUE(r.contains(6, 4));
  GrRect b;
  r.bounds(&b);
  EXPECT_TRUE(sameRect(b, GrRect{0, 0, 10, 10}));
}

TEST(Region, SelfOperations) {
  GrRegion r(GrRect{1, 2, 8, 9});
  r.unionRect(GrRect{20, 0, 30, 4});
  // Taken before the region is passed to itself, as the reference for operations whose source and
  // destination are the same object.
  GrRegion copy(r);
  r.intersect(r);
  r.unite(r);
  for (int y = -1; y < 12; ++y)
    for (int x = -1; x < 32; ++x) ASSERT_EQ(r.contains(x, y), copy.contains(x, y));
  r.subtract(r);
  EXPECT_FALSE(r.notEmpty());
}

TEST(Region, EdgesAreExclusiveAndOffsetMoves) {
  GrRegion r(GrRect{2, 3, 6, 8});
  EXPECT_TRUE(r.contains(5, 7));
  EXPECT_FALSE(r.contains(6, 7));
  EXPECT_FALSE(r.contains(5, 8));
  // The rectangle becomes {0, 13, 4, 18}, so row 18 is the first one below it and has no band.
  r.offset(-2, 10);
  EXPECT_TRUE(r.contains(0, 13));
  EXPECT_FALSE(r.contains(0, 12));
  int x, y;
  r.firstPoint(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 13);
  EXPECT_NE(r.bandAt(14), nullptr);
  EXPECT_EQ(r.bandAt(18), nullptr);
}

TEST(Region, IntersectWithEmptyOrDisjointEmpties) {
  GrRegion r(GrRect{0, 0, 4, 4});
  r.intersectRect(GrRect{5, 5, 5, 5});
  EXPECT_FALSE(r.notEmpty());
  r.setRect(GrRect{0, 0, 4, 4});
  // The columns are the same and only the rows differ (0-4 against 10-12).
  r.intersect(GrRegion(GrRect{0, 10, 4, 12}));
  EXPECT_FALSE(r.notEmpty());
}

// 64 x 64 pixels as a bitmap reference.
using Bits = std::bitset<64 * 64>;

Bits toBits(const GrRegion& r) {
  Bits b;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (r.contains(x, y)) b.set(size_t(y) * 64 + x);
  return b;
}

Bits rectBits(const GrRect& r) {
  Bits b;
  for (int y = std::max(r.y1, 0); y < std::min(r.y2, 64); ++y)
    for (int x = std::max(r.x1, 0); x < std::min(r.x2, 64); ++x) b.set(size_t(y) * 64 + x);
  return b;
}

// Pixels moved out of the square are dropped. Without the range test, x = 63 moved by 1 would land
// on column 0 of the next row.
Bits shifted(const Bits& b, int dx, int dy, const Bits& inside) {
  Bits o;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (b.test(size_t(y) * 64 + x)) {
        int nx = x + dx, ny = y + dy;
        if (nx >= 0 && nx < 64 && ny >= 0 && ny < 64) o.set(size_t(ny) * 64 + nx);
      }
  return o & inside;
}

// Checks the band invariants and that the region's pixel set equals the reference (the
// regions of the run stay inside 64 x 64, so contains over that square is the whole set).
void expectAgrees(const GrRegion& r, const Bits& ref, int step) {
  const char* bad = region_check_invariants(r);
  // A failed ASSERT returns from this helper only, so the caller has to test HasFatalFailure to
  // stop its loop.
  ASSERT_EQ(bad, nullptr) << "step " << step << ": " << bad;
  ASSERT_EQ(toBits(r), ref) << "step " << step;
  GrRect b;
  r.bounds(&b);
  if (ref.none()) {
    ASSERT_FALSE(r.notEmpty());
  } else {
    ASSERT_TRUE(r.notEmpty());
    int x, y;
    r.firstPoint(&x, &y);
    ASSERT_TRUE(ref.test(size_t(y) * 64 + x)) << "step " << step;
    // Tests that the bounds cover every set pixel, not that they are the tightest box.
    ASSERT_EQ(rectBits(b) & ref, ref) << "step " << step;
  }
}

TEST(Region, RandomOperationsAgreeWithBitmap) {
  // The fixed seed gives the same sequence on each run, so a reported step number can be
  // reproduced.
  std::mt19937 rng(12345);
  auto rnd = [&](int n) { return int(rng() % unsigned(n)); };
  auto randomRect = [&]() {
    int x1 = rnd(64), y1 = rnd(64);
    // Never empty and never past 64: x1 = 63 leaves rnd(1) = 0 and gives x2 = 64. Braces evaluate
    // left to right, which keeps the order of the draws fixed.
    return GrRect{x1, y1, x1 + 1 + rnd(64 - x1), y1 + 1 + rnd(64 - y1)};
  };
  const Bits all = rectBits(GrRect{0, 0, 64, 64});
  GrRegion a, b;
  Bits ra, rb;
  for (int step = 0; step < 100000; ++step) {
    int op = rnd(8);
    GrRect r = randomRect();
    switch (op) {
      case 0: a.unionRect(r); ra |= rectBits(r); break;
      case 1: a.subtractRect(r); ra &= ~rectBits(r); break;
      case 2: a.intersectRect(r); ra &= rectBits(r); break;
      case 3: b.unionRect(r); rb |= rectBits(r); break;
      case 4: a.unite(b); ra |= rb; break;
      case 5: a.subtract(b); ra &= ~rb; break;
      case 6: {
        GrRegion c(b);
        c.intersect(a);
        b = c;
        rb &= ra;
        // One time in four b restarts from a new rectangle, and its reference is read back from
        // the region itself.
        if (rnd(4) == 0) { b.setRect(randomRect()); rb = toBits(b); }
        break;
      }
      case 7: {
        int dx = rnd(9) - 4, dy = rnd(9) - 4;
        a.offset(dx, dy);
        // The offset can push a out of the square, where the bitmap has no pixels; clipping keeps
        // both sides comparable.
        a.intersectRect(GrRect{0, 0, 64, 64});
        ra = shifted(ra, dx, dy, all);
        break;
      }
    }
    expectAgrees(a, ra, step);
    if (op == 3 || op == 6) expectAgrees(b, rb, step);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
