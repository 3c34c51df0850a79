// Regions against a brute-force pixel model: every operator and its compound form, the
// self-aliased forms, bounds and equality.
#include <gtest/gtest.h>

#include <functional>

#include "toolkit/FXRegion.h"

namespace {

// The reference model: a half-open rectangle, so {0, 0, 10, 10} covers 0 to 9 and shares no pixel
// with {10, 0, 10, 10}. A zero width or height contains nothing.
struct R {
  FXint x, y, w, h;
  bool in(FXint px, FXint py) const { return w > 0 && h > 0 && px >= x && px < x + w && py >= y && py < y + h; }
};

// Coordinates stay between 0 and 20, inside the -2 to 23 grid that expectPixels scans. A pair
// reaching beyond that grid would be compared only in part.
const R kPairs[][2] = {
    {{0, 0, 10, 10}, {10, 0, 10, 10}},  // touching
    {{0, 0, 10, 10}, {5, 5, 10, 10}},   // overlapping corners
    {{2, 2, 4, 4}, {0, 0, 12, 12}},     // contained
    {{0, 4, 20, 2}, {8, 0, 3, 15}},     // a cross
    {{0, 0, 6, 6}, {14, 14, 3, 3}},     // apart
    {{3, 3, 5, 5}, {3, 3, 5, 5}},       // equal
    {{5, 5, 0, 10}, {1, 1, 4, 4}},      // one empty
};

// The compound form changes its first operand, the binary form returns a new region, and the model
// says for one pixel whether the result holds it, given whether a and b do.
struct Op {
  const char* name;
  std::function<void(FXRegion&, const FXRegion&)> compound;
  std::function<FXRegion(const FXRegion&, const FXRegion&)> binary;
  std::function<bool(bool, bool)> model;
};

const Op kOps[] = {
    {"union", [](FXRegion& a, const FXRegion& b) { a += b; },
     [](const FXRegion& a, const FXRegion& b) { return a + b; }, [](bool p, bool q) { return p || q; }},
    {"intersection", [](FXRegion& a, const FXRegion& b) { a *= b; },
     [](const FXRegion& a, const FXRegion& b) { return a * b; }, [](bool p, bool q) { return p && q; }},
    {"difference", [](FXRegion& a, const FXRegion& b) { a -= b; },
     [](const FXRegion& a, const FXRegion& b) { return a - b; }, [](bool p, bool q) { return p && !q; }},
    {"xor", [](FXRegion& a, const FXRegion& b) { a ^= b; },
     [](const FXRegion& a, const FXRegion& b) { return a ^ b; }, [](bool p, bool q) { return p != q; }},
};

// ASSERT_EQ leaves this helper at the first wrong pixel, but the calling test carries on, so one
// bad operator gives one message per call instead of hundreds.
void expectPixels(const FXRegion& got, const std::function<bool(FXint, FXint)>& want,
                  const std::string& what) {
  for (FXint y = -2; y < 24; ++y)
    for (FXint x = -2; x < 24; ++x)
      ASSERT_EQ(got.contains(x, y), want(x, y)) << what << " at " << x << "," << y;
}

TEST(Region, OperatorsMatchThePixelModel) {
  for (const auto& pair : kPairs)
    for (const Op& op : kOps) {
      const R a = pair[0], b = pair[1];
      FXRegion ra(a.x, a.y, a.w, a.h), rb(b.x, b.y, b.w, b.h);
      auto want = [&](FXint x, FXint y) { return op.model(a.in(x, y), b.in(x, y)); };
      FXRegion c = ra;
      op.compound(c, rb);
      expectPixels(c, want, std::string(op.name) + " compound");
      expectPixels(op.binary(ra, rb), want, std::string(op.name) + " binary");
      // The operands are untouched by the binary form.
      expectPixels(ra, [&](FXint x, FXint y) { return a.in(x, y); }, "left operand");
      // The same region on both sides.
      FXRegion self = ra;
      // Source and destination are one object here, so an operator that overwrites its result
      // while still reading the operand would fail. Union and intersection must keep the region;
      // difference and xor must empty it.
      op.compound(self, self);
      expectPixels(self, [&](FXint x, FXint y) { return op.model(a.in(x, y), a.in(x, y)); },
                   std::string(op.name) + " with itself");
    }
}

TEST(Region, EmptyBoundsCopiesAndEquality) {
  FXRegion empty(5, 5, 0, 10);
  EXPECT_TRUE(empty.empty());
  // Filled with ones so that the zeros checked below must have been written by bounds().
  FXRectangle b{1, 1, 1, 1};
  empty.bounds(b);
  EXPECT_EQ(b.x | b.y | b.w | b.h, 0);

  FXRegion u = FXRegion(0, 0, 10, 10) + FXRegion(10, 0, 10, 10);
  u.bounds(b);
  EXPECT_EQ(b.x, 0);
  EXPECT_EQ(b.y, 0);
  EXPECT_EQ(b.w, 20);
  EXPECT_EQ(b.h, 10);
  EXPECT_TRUE((FXRegion(0, 0, 10, 10) * FXRegion(10, 0, 10, 10)).empty());

  FXRegion copy = u;
  EXPECT_TRUE(copy == u);
  // u covers columns 0 to 19 and the moved copy 1 to 20, so column 20 tells the two apart.
  copy.offset(1, 0);
  EXPECT_FALSE(copy == u);
  // Copies are deep: changing one leaves the other.
  EXPECT_FALSE(u.contains(20, 5));
  EXPECT_TRUE(copy.contains(20, 5));

  FXRectangle r{2, 3, 4, 5};
  FXRegion fromRect(r);
  fromRect.bounds(b);
  EXPECT_EQ(b.x, 2);
  EXPECT_EQ(b.h, 5);
}

}  // namespace
