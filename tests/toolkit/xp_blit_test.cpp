// The skin blitters on a synthetic 6 x 6 skin whose pixels all differ: fxdrawSkinParts keeps
// 3 x 3 corners, stretches the edges from their middle line and fills the centre from the
// middle pixel, each only with its part bit; a rectangle 3 pixels high draws nothing; and
// fxdrawSkin takes its band colours from the skin, so a repaint through a small clip gives
// exactly the pixels of a full paint there (no black bands from unpainted neighbours).
#include "tests/toolkit/xp_fixture.h"

namespace {

const FXColor kSentinel = 0x123456;

FXColor skinPixel(FXint x, FXint y) { return FXRGB(10 * x + 5, 10 * y + 5, 77); }

struct Skin {
  explicit Skin(FXApp* app) : image(app, nullptr, IMAGE_OWNED | IMAGE_KEEP, 6, 6) {
    for (FXint y = 0; y < 6; ++y)
      for (FXint x = 0; x < 6; ++x) image.setPixel(x, y, skinPixel(x, y));
    image.create();
  }
  FXImage image;
};

// Source column (row) of a destination column (row) of extent n: 3 kept at each end.
FXint sourceOf(FXint d, FXint n) { return d < 3 ? d : d >= n - 3 ? d - (n - 3) + 3 : 3; }

TEST(SkinParts, AllPartsGiveTheStretchedGrid) {
  for (int format : {4, 2}) {
    xpt::Screen s(format);
    Skin skin(&s.app);
    xpt::Canvas c(&s.app, 10, 8, kSentinel);
    fxdrawSkinParts(*c.dc, FXRectangle{0, 0, 10, 8}, &skin.image, FXRectangle{0, 0, 6, 6}, SKIN_ALL);
    auto px = c.pixels();
    for (FXint y = 0; y < 8; ++y)
      for (FXint x = 0; x < 10; ++x) {
        FXColor want = skinPixel(sourceOf(x, 10), sourceOf(y, 8)) & 0xffffff;
        if (format == 4)
          ASSERT_EQ(px[y * 10 + x], want) << x << "," << y;
        else
          ASSERT_LE(xpt::dist(px[y * 10 + x], want), 24) << x << "," << y;
      }
  }
}

TEST(SkinParts, LeftRightBottomLeaveTheTopAndCentre) {
  xpt::Screen s(4);
  Skin skin(&s.app);
  xpt::Canvas c(&s.app, 10, 8, kSentinel);
  fxdrawSkinParts(*c.dc, FXRectangle{0, 0, 10, 8}, &skin.image, FXRectangle{0, 0, 6, 6},
                  SKIN_LEFT | SKIN_RIGHT | SKIN_BOTTOM);
  auto px = c.pixels();
  for (FXint y = 0; y < 8; ++y)
    for (FXint x = 0; x < 10; ++x) {
      bool untouched = y < 3 || (y < 5 && x >= 3 && x < 7);
      FXColor want = untouched ? kSentinel : skinPixel(sourceOf(x, 10), sourceOf(y, 8)) & 0xffffff;
      ASSERT_EQ(px[y * 10 + x], want) << x << "," << y;
    }
}

TEST(SkinParts, TooSmallOrNoPartsDrawNothing) {
  xpt::Screen s(4);
  Skin skin(&s.app);
  struct Case { FXRectangle dest; FXuint parts; };
  const Case cases[] = {{{0, 0, 10, 3}, SKIN_ALL}, {{0, 0, 3, 8}, SKIN_ALL}, {{0, 0, 10, 8}, 0}};
  for (const Case& k : cases) {
    xpt::Canvas c(&s.app, 10, 8, kSentinel);
    fxdrawSkinParts(*c.dc, k.dest, &skin.image, FXRectangle{0, 0, 6, 6}, k.parts);
    for (FXColor p : c.pixels()) ASSERT_EQ(p, kSentinel) << k.dest.w << "x" << k.dest.h;
  }
}

TEST(Skin, PartialClipRepaintEqualsTheFullPaint) {
  xpt::Screen s(4);
  Skin skin(&s.app);
  xpt::Canvas full(&s.app, 12, 10, kSentinel);
  fxdrawSkin(*full.dc, FXRectangle{0, 0, 12, 10}, &skin.image, FXRectangle{0, 0, 6, 6}, false);
  auto want = full.pixels();
  // The full paint covers everything, corners copied with their middle line.
  for (FXColor p : want) ASSERT_NE(p, kSentinel);
  EXPECT_EQ(want[0], skinPixel(0, 0) & 0xffffff);
  EXPECT_EQ(want[11], skinPixel(5, 0) & 0xffffff);
  EXPECT_EQ(want[9 * 12 + 11], skinPixel(5, 5) & 0xffffff);
  const FXRectangle clips[] = {{4, 4, 4, 2}, {5, 0, 2, 10}, {0, 5, 12, 1}, {9, 6, 3, 4}};
  for (const FXRectangle& r : clips) {
    xpt::Canvas part(&s.app, 12, 10, 0x000000);
    part.dc->setClipRectangle(r);
    fxdrawSkin(*part.dc, FXRectangle{0, 0, 12, 10}, &skin.image, FXRectangle{0, 0, 6, 6}, false);
    auto got = part.pixels();
    for (FXint y = r.y; y < r.y + r.h; ++y)
      for (FXint x = r.x; x < r.x + r.w; ++x)
        ASSERT_EQ(got[y * 12 + x], want[y * 12 + x]) << x << "," << y;
  }
}

TEST(SkinTiled, NarrowSourceDrawsItsColumnAsLinesWideOneRepeats) {
  xpt::Screen s(4);
  Skin skin(&s.app);
  xpt::Canvas lines(&s.app, 10, 8, kSentinel);
  fxdrawSkinTiled(*lines.dc, FXRectangle{0, 0, 10, 8}, &skin.image, FXRectangle{2, 0, 1, 6});
  auto px = lines.pixels();
  for (FXint y = 0; y < 8; ++y)
    for (FXint x = 0; x < 10; ++x) ASSERT_EQ(px[y * 10 + x], skinPixel(2, y % 6) & 0xffffff);
  xpt::Canvas tiles(&s.app, 10, 8, kSentinel);
  fxdrawSkinTiled(*tiles.dc, FXRectangle{0, 0, 10, 8}, &skin.image, FXRectangle{1, 1, 4, 4});
  px = tiles.pixels();
  for (FXint y = 0; y < 8; ++y)
    for (FXint x = 0; x < 10; ++x)
      ASSERT_EQ(px[y * 10 + x], y < 4 ? skinPixel(1 + x % 4, 1 + y) & 0xffffff : kSentinel);
}

}  // namespace
