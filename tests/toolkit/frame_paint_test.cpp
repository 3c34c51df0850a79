// The stock borders, pixel by pixel on a 5 x 4 image: which edge takes the hilite, shadow,
// base and border colours in each frame style (H, S, B and K below, '.' untouched).
#include <gtest/gtest.h>

#include <string>

#include "tests/toolkit/dc_fixture.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXFrame.h"
#include "toolkit/FXImage.h"

namespace {

const FXFrameColors kColors = {0xff0000ffu /*B*/, 0xff00ff00u /*H*/, 0xffff0000u /*S*/,
                               0xff000000u /*K*/};
const FXColor kBack = 0xffffffffu;

std::string grid(FXImage& image) {
  std::string out;
  auto px = tkd::pixels_of(image);
  for (FXint y = 0; y < image.getHeight(); ++y) {
    for (FXint x = 0; x < image.getWidth(); ++x) {
      // Read-back pixels carry no alpha.
      FXColor c = px[size_t(y) * image.getWidth() + x];
      auto is = [c](FXColor want) { return c == (want & 0x00ffffffu); };
      out += is(kColors.base)     ? 'B'
             : is(kColors.hilite) ? 'H'
             : is(kColors.shadow) ? 'S'
             : is(kColors.border) ? 'K'
             : is(kBack)          ? '.'
                                  : '?';
    }
    out += '\n';
  }
  return out;
}

TEST(FramePaint, StockBorders) {
  struct Case {
    FXuint style;
    const char* expected;
  };
  const Case cases[] = {
      {FRAME_SUNKEN, "SSSSH\nS...H\nS...H\nHHHHH\n"},
      {FRAME_RAISED, "HHHHS\nH...S\nH...S\nSSSSS\n"},
      {FRAME_LINE, "KKKKK\nK...K\nK...K\nKKKKK\n"},
      {FRAME_SUNKEN | FRAME_THICK, "SSSSH\nSKKBH\nSBBBH\nHHHHH\n"},
      {FRAME_RAISED | FRAME_THICK, "HHHHK\nHBBSK\nHSSSK\nKKKKK\n"},
      {FRAME_GROOVE, "SSSSH\nSHHSH\nSSSSH\nHHHHH\n"},
      {FRAME_RIDGE, "HHHHS\nHSSHS\nHHHHS\nSSSSS\n"},
      {FRAME_NONE, ".....\n.....\n.....\n.....\n"},
  };
  tkd::Drawing d;
  for (const Case& c : cases) {
    FXImage image(d.app(), nullptr, IMAGE_OWNED | IMAGE_KEEP, 5, 4);
    image.create();
    {
      FXDCWindow dc(&image);
      dc.setForeground(kBack);
      dc.fillRectangle(0, 0, 5, 4);
      fxdrawFrame(dc, c.style, kColors, 0, 0, 5, 4);
    }
    EXPECT_EQ(grid(image), c.expected) << std::hex << c.style;
  }
}

}  // namespace
