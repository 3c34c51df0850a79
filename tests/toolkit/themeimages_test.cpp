// The compiled-in theme strips: each decodes to its listed size with whole rows, its
// states differ, and the opaque title buttons sit on exactly the title bar's pixels.
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/FXStream.h"
#include "toolkit/fxpng.h"
#include "toolkit/fxthemeimages.h"

namespace {

struct Decoded {
  std::vector<FXColor> px;
  FXint w = 0, h = 0;
  FXColor at(FXint x, FXint y) const { return px[size_t(y) * w + x]; }
  std::vector<FXColor> row(FXint r, FXint rows) const {
    FXint rh = h / rows;
    return std::vector<FXColor>(px.begin() + size_t(r) * rh * w, px.begin() + size_t(r + 1) * rh * w);
  }
};

Decoded decode(int i) {
  const FXThemeImageData& d = fxthemeImages[i];
  FXMemoryStream ms;
  ms.open(FXStreamLoad, d.data, d.size);
  FXColor* px = nullptr;
  Decoded out;
  EXPECT_TRUE(fxloadPNG(ms, px, out.w, out.h)) << i;
  out.px.assign(px, px + size_t(out.w) * out.h);
  fxfree(px);
  return out;
}

struct Size {
  int index, w, h, rows, usedRows;
};

const Size kSizes[] = {
    {0, 11, 62, 2, 2},   {1, 66, 58, 2, 2},   {2, 66, 58, 2, 2},   {3, 21, 168, 8, 8},
    {4, 21, 168, 8, 8},  {5, 21, 168, 8, 8},  {6, 21, 168, 8, 8},  {7, 16, 128, 8, 8},
    {8, 16, 192, 12, 8}, {9, 10, 160, 16, 16}, {10, 17, 272, 16, 4}, {11, 17, 68, 4, 4},
    {12, 17, 68, 4, 4},  {13, 15, 88, 4, 4},  {14, 22, 60, 4, 4},  {15, 8, 32, 4, 4},
    {16, 8, 32, 4, 4},   {18, 10, 12, 1, 1},  {19, 9, 19, 1, 1},   {20, 18, 90, 5, 5},
    {21, 4, 17, 1, 1},   {22, 66, 38, 2, 2},  {23, 13, 104, 8, 8}, {24, 13, 104, 8, 8},
    {25, 13, 104, 8, 8}, {26, 32, 17, 1, 1},  {27, 15, 64, 4, 4},  {28, 22, 20, 1, 1},
    {29, 7, 7, 1, 1},    {30, 21, 55, 1, 1},  {31, 21, 55, 1, 1},  {32, 11, 105, 5, 5},
    {33, 11, 105, 5, 5},
};

TEST(ThemeImages, SizesRowsAndDistinctStates) {
  EXPECT_EQ(fxthemeImages[FXTHEME_LOGO].data, nullptr);
  for (const Size& s : kSizes) {
    const FXThemeImageData& d = fxthemeImages[s.index];
    ASSERT_NE(d.data, nullptr) << s.index;
    EXPECT_EQ(d.width, s.w) << s.index;
    EXPECT_EQ(d.height, s.h) << s.index;
    EXPECT_EQ(d.rows, s.rows) << s.index;
    Decoded img = decode(s.index);
    EXPECT_EQ(img.w, s.w) << s.index;
    EXPECT_EQ(img.h, s.h) << s.index;
    EXPECT_EQ(s.h % s.rows, 0) << s.index;
    for (int a = 0; a < s.usedRows; ++a)
      for (int b = a + 1; b < s.usedRows; ++b)
        EXPECT_NE(img.row(a, s.rows), img.row(b, s.rows)) << s.index << " rows " << a << " " << b;
    if (d.options & 0x10 && !(d.options & 0x8)) {
      for (FXColor c : img.px) ASSERT_EQ(c >> 24, 0xffu) << "opaque strip " << s.index;
    }
  }
}

TEST(ThemeImages, TitleButtonsMatchTheTitleBarBehindThem) {
  // Buttons sit at title rows 4..24 (small ones at 3..15) of the stretched middle.
  struct Case { int button, title, y, size; };
  const Case cases[] = {{3, 1, 4, 21}, {4, 1, 4, 21}, {5, 1, 4, 21}, {6, 1, 4, 21},
                        {23, 22, 3, 13}, {24, 22, 3, 13}, {25, 22, 3, 13}};
  for (const Case& c : cases) {
    Decoded button = decode(c.button), title = decode(c.title);
    const FXint titleRow = title.h / 2;
    for (int active = 0; active < 2; ++active) {
      FXint by = active * 4 * c.size;  // first state row of the active / inactive half
      FXint ty = active * titleRow + c.y;
      EXPECT_EQ(button.at(0, by), title.at(33, ty)) << c.button;
      EXPECT_EQ(button.at(c.size - 1, by + c.size - 1), title.at(40, ty + c.size - 1)) << c.button;
    }
  }
}

TEST(ThemeImages, OptionsDecideTheBlitters) {
  // 0x10 opaque, 0x18 alpha over the background, 0x8 alpha over the screen.
  const FXuint kOptions[34] = {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x18, 0x18, 0x8, 0x10, 0x10,
                               0x10, 0x10, 0x10, 0x8,  0x8,  0,    0x18, 0x18, 0,   0,   0x10, 0x10,
                               0x10, 0x10, 0x18, 0x10, 0x8,  0x18, 0x18, 0x18, 0x18, 0x18};
  for (int i = 0; i < 34; ++i)
    if (i != FXTHEME_LOGO) {
      EXPECT_EQ(fxthemeImages[i].options, kOptions[i]) << i;
    }
}

TEST(ThemeImages, ButtonStripsHaveTheirRowsAndStates) {
  struct Case { int index, w, h, rows; std::vector<int> used; };
  const Case cases[] = {{0, 20, 115, 5, {0, 1, 2, 3, 4}}, {1, 20, 138, 6, {1, 2}}};
  for (const Case& c : cases) {
    const FXThemeImageData& d = fxbuttonImages[c.index];
    EXPECT_EQ(d.options, 0x18u);
    EXPECT_EQ(d.rows, c.rows);
    FXMemoryStream ms;
    ms.open(FXStreamLoad, d.data, d.size);
    FXColor* px = nullptr;
    Decoded img;
    ASSERT_TRUE(fxloadPNG(ms, px, img.w, img.h));
    img.px.assign(px, px + size_t(img.w) * img.h);
    fxfree(px);
    EXPECT_EQ(img.w, c.w);
    EXPECT_EQ(img.h, c.h);
    EXPECT_EQ(d.width, c.w);
    EXPECT_EQ(d.height, c.h);
    for (int a = 0; a < c.rows; ++a)
      for (int b = a + 1; b < c.rows; ++b) EXPECT_NE(img.row(a, c.rows), img.row(b, c.rows)) << a << b;
    // The face's rounded corners are transparent: the button's back colour shows there.
    for (int r : c.used) EXPECT_EQ(img.at(0, r * 23) >> 24, 0u) << c.index << " row " << r;
  }
}

TEST(ThemeImages, TitleButtonCornersEqualTheTitleBarWhereTheyArePlaced) {
  // Close buttons sit in the title's right corner part (copied from source column 33 on):
  // a frame places them border + size from its right edge, at source x 66 - 5 - size. The
  // other buttons sit in the stretched middle, which is source column 33.
  struct Case { int button, title, y, size, x; };
  const Case cases[] = {{3, 1, 4, 21, 66 - 5 - 21}, {4, 1, 4, 21, -1}, {5, 1, 4, 21, -1},
                        {6, 1, 4, 21, -1}, {23, 22, 3, 13, 66 - 5 - 13}, {24, 22, 3, 13, -1},
                        {25, 22, 3, 13, -1}};
  for (const Case& c : cases) {
    Decoded button = decode(c.button), title = decode(c.title);
    const FXint titleRow = title.h / 2;
    for (int row = 0; row < 8; ++row) {
      const FXint by = row * c.size, ty = (row < 4 ? 0 : titleRow) + c.y;
      for (FXint cy : {0, c.size - 1})
        for (FXint cx : {0, c.size - 1}) {
          FXint tx = c.x < 0 ? 33 : c.x + cx;
          EXPECT_EQ(button.at(cx, by + cy), title.at(tx, ty + cy))
              << "image " << c.button << " row " << row << " corner " << cx << "," << cy;
        }
    }
  }
}

TEST(ThemeImages, VerticalTrackVariesAcrossOnly) {
  Decoded t = decode(11);
  for (FXint y = 1; y < 17; ++y)
    for (FXint x = 0; x < 17; ++x) ASSERT_EQ(t.at(x, y), t.at(x, 0));
  Decoded trough = decode(19);
  // The trough's rim lies within its 4-pixel margin: the middle is one colour.
  for (FXint y = 4; y < 15; ++y) EXPECT_EQ(trough.at(4, y), trough.at(4, 9));
}

}  // namespace
