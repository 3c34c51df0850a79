// Arcs and pies: every box up to 64 x 64 finishes (narrow and tall boxes included), the
// fill stays strictly inside the outline, inverting twice restores, and the angle rules.
#include <gtest/gtest.h>

#include <memory>

#include "graphics/image_context.h"
#include "gr_fixture.h"

namespace {

// The format is selected inside img's initialiser, so it is set before the image is built and each
// pixel takes one byte; on() and the 80 * 80 comparisons below depend on that. The context draws
// into img, so img is declared first and destroyed last.
struct Canvas {
  GrImage img;
  std::unique_ptr<GrContext> c;
  explicit Canvas(int n = 80) : img((screen_select_format(8, 24), n), n, 0), c(create_image_context(&img)) {
    c->setForeground(0xFFFFFF);
    c->setBackground(0);
  }
  bool on(int x, int y) const { return img.pixels[size_t(y) * img.width + x] != 0; }
  int count() const {
    int n = 0;
    for (int i = 0; i < img.width * img.height; ++i) n += img.pixels[i] != 0;
    return n;
  }
};

TEST(Arc, EveryBoxFinishesAndFillsInsideTheOutline) {
  // Start and extent are in 1/64 degree: 23040 is a full turn, 5760 a quarter. The pairs include a
  // negative start and a negative extent.
  const int angles[][2] = {{0, 23040}, {0, 5760}, {1000, 9000}, {-3000, 20000}, {17000, -6000}};
  for (int w = 0; w <= 64; ++w)
    for (int h = 0; h <= 64; ++h)
      for (auto& a : angles) {
        Canvas outline, fill;
        outline.c->drawArc(2, 2, w, h, a[0], a[1]);
        fill.c->fillArc(2, 2, w, h, a[0], a[1]);
        // Partial arcs only have to return; the inside check needs the closed outline of a full
        // turn.
        if (a[1] != 23040) continue;
        // Strictly inside: on every row a filled pixel lies between two outline pixels
        // and never on the outline itself.
        for (int y = 0; y < 80; ++y) {
          // With these start values a filled pixel on a row that has no outline fails too, as no x
          // exceeds 1000.
          int lo = 1000, hi = -1;
          for (int x = 0; x < 80; ++x)
            if (outline.on(x, y)) { lo = std::min(lo, x); hi = std::max(hi, x); }
          for (int x = 0; x < 80; ++x)
            if (fill.on(x, y)) {
              ASSERT_FALSE(outline.on(x, y)) << w << "x" << h << " at " << x << "," << y;
              ASSERT_TRUE(lo < x && x < hi) << w << "x" << h << " at " << x << "," << y;
            }
        }
      }
}

TEST(Arc, NarrowBoxesDrawTwoStrokesOfFullHeight) {
  Canvas one;
  // Width 1 covers columns 5 and 6, height 9 covers rows 5 to 14: 2 * 10 = 20 pixels. The equal
  // total rules out pixels elsewhere.
  one.c->drawArc(5, 5, 1, 9, 0, 23040);
  int n = 0;
  for (int y = 5; y <= 14; ++y) n += one.on(5, y) + one.on(6, y);
  EXPECT_EQ(n, 20);
  EXPECT_EQ(one.count(), 20);
  Canvas zero;
  zero.c->drawArc(5, 5, 0, 9, 0, 23040);
  EXPECT_EQ(zero.count(), 10);
  Canvas tall;
  tall.c->drawArc(5, 5, 4, 39, 0, 23040);
  bool top = false, bottom = false;
  for (int x = 5; x < 10; ++x) { top |= tall.on(x, 5); bottom |= tall.on(x, 44); }
  EXPECT_TRUE(top);
  EXPECT_TRUE(bottom);
  Canvas dot;
  dot.c->drawArc(7, 3, 0, 0, 0, 23040);
  EXPECT_EQ(dot.count(), 1);
  EXPECT_TRUE(dot.on(7, 3));
  Canvas small;
  // A box with a side of 1 is all outline, so nothing is left to fill.
  small.c->fillArc(7, 3, 1, 10, 0, 23040);
  small.c->fillArc(7, 3, 10, 1, 0, 23040);
  EXPECT_EQ(small.count(), 0);
}

TEST(Arc, AngleRules) {
  Canvas full, again, quarter, neg, pos;
  full.c->drawArc(4, 4, 30, 20, 0, 23040);
  // An extent beyond 23040 is a full turn, whatever the start.
  again.c->drawArc(4, 4, 30, 20, 7777, 30000);
  EXPECT_EQ(std::memcmp(full.img.pixels, again.img.pixels, 80 * 80), 0);
  // Going back 4000 from 9000 covers 5000 to 9000, the same arc as the positive form.
  neg.c->drawArc(4, 4, 30, 20, 9000, -4000);
  pos.c->drawArc(4, 4, 30, 20, 5000, 4000);
  EXPECT_EQ(std::memcmp(neg.img.pixels, pos.img.pixels, 80 * 80), 0);
  quarter.c->drawArc(4, 4, 30, 20, 0, 5760);
  // Exactly the outline's pixels of the top-right quarter box.
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) {
      // The arc covers columns 4 to 34 and rows 4 to 24, so this is columns 19 to 34 and rows 4 to
      // 14, with the middle column and row included.
      bool inBox = x >= 4 + 31 / 2 && x < 4 + 31 && y >= 4 && y < 4 + 11;
      ASSERT_EQ(quarter.on(x, y), full.on(x, y) && inBox) << x << "," << y;
    }
  EXPECT_GT(quarter.count(), 0);
}

TEST(Arc, PieWithBothCutsInOneQuadrantAndInvertTwice) {
  Canvas pie;
  // The cuts are at 600 / 64 = 9.375 and 3600 / 64 = 56.25 degrees, and the centre is at 30, 30.
  pie.c->fillArc(10, 10, 40, 40, 600, 3000);
  EXPECT_GT(pie.count(), 20);
  // Nothing outside the first quadrant's box.
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x)
      if (pie.on(x, y)) {
        ASSERT_TRUE(x >= 30 && y <= 31) << x << "," << y;
      }
  Canvas inv;
  std::memset(inv.img.pixels, 0x33, 80 * 80);
  std::vector<uint8_t> before(inv.img.pixels, inv.img.pixels + 80 * 80);
  inv.c->setFunction(6);
  // Both passes must touch the same pixels equally often; a pixel hit k times in one pass is then
  // inverted 2k times and gets its old byte back.
  for (int pass = 0; pass < 2; ++pass) {
    inv.c->fillArc(5, 5, 50, 30, 1000, 15000);
    inv.c->drawArc(5, 5, 50, 30, 1000, 15000);
  }
  EXPECT_EQ(std::vector<uint8_t>(inv.img.pixels, inv.img.pixels + 80 * 80), before);
}

}  // namespace
