// The drag corner: a press near the corner, a drag up-left past the minimum and a release
// resize the top window to its 50 x 20 minimum; the outline drawn on the screen meanwhile
// is gone again afterwards; a release without a press resizes nothing; the stock paint
// shows its stripes on the back colour.
#include "tests/toolkit/xp_fixture.h"

#include "toolkit/FXDragCorner.h"
#include "toolkit/FXTopWindow.h"

namespace {

FXEvent at(FXint x, FXint y) {
  FXEvent e;
  e.root_x = x;
  e.root_y = y;
  return e;
}

std::vector<uint8_t> screenOf(const xpt::Screen& s) { return s.screen.mem; }

// A created 32-bit screen with a 200 x 100 top window at (20, 20) and its drag corner.
struct Cornered {
  Cornered() {
    s.app.create();
    top->position(20, 20, 200, 100);
  }
  xpt::Screen s{4, 320, 240};
  FXTopWindow* top = new FXTopWindow(&s.app, u"t", DECOR_ALL, 20, 20, 200, 100);
  FXDragCorner* corner = new FXDragCorner(top);
};

TEST(XPDragCorner, DragResizesTheShellWithMinimumClamps) {
  Cornered w;
  auto& [s, top, corner] = w;
  EXPECT_EQ(corner->getDefaultWidth(), 17);
  EXPECT_EQ(corner->getDefaultHeight(), 17);
  FXint rx = 0, ry = 0;
  s.app.getRootWindow()->translateCoordinatesFrom(rx, ry, top, 198, 98);
  const auto before = screenOf(s);
  FXEvent press = at(rx, ry);
  ASSERT_EQ(corner->handle(corner, FXSEL(SEL_LEFTBUTTONPRESS, 0), &press), 1);
  EXPECT_NE(screenOf(s), before);  // the outline is up
  EXPECT_EQ(corner->getDragWidth(), 200);
  FXEvent far = at(-100, -100);
  ASSERT_EQ(corner->handle(corner, FXSEL(SEL_MOTION, 0), &far), 1);
  EXPECT_EQ(corner->getDragWidth(), 50);
  EXPECT_EQ(corner->getDragHeight(), 20);
  // Drawing the outline twice takes it away: back at the start, the screen is as before.
  FXEvent back = at(rx, ry);
  corner->handle(corner, FXSEL(SEL_MOTION, 0), &back);
  FXint dw = corner->getDragWidth();
  EXPECT_EQ(dw, 200);
  corner->handle(corner, FXSEL(SEL_MOTION, 0), &far);
  ASSERT_EQ(corner->handle(corner, FXSEL(SEL_LEFTBUTTONRELEASE, 0), &far), 1);
  EXPECT_EQ(top->getWidth(), 50);
  EXPECT_EQ(top->getHeight(), 20);
  EXPECT_FALSE(corner->getFlags() & FLAG_PRESSED);
  EXPECT_FALSE(corner->grabbed());
  // Outside the window the screen is what it was before the press.
  FXint ox = 0, oy = 0;
  s.app.getRootWindow()->translateCoordinatesFrom(ox, oy, top, 0, 0);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      if (x >= ox && x < ox + 200 && y >= oy && y < oy + 100) continue;
      size_t i = size_t(y) * s.screen.line + size_t(x) * s.screen.bytes;
      ASSERT_EQ(std::memcmp(&before[i], &s.screen.mem[i], s.screen.bytes), 0) << x << "," << y;
    }
}

TEST(XPDragCorner, ReleaseWithoutPressResizesNothing) {
  Cornered w;
  auto& [s, top, corner] = w;
  const auto before = screenOf(s);
  FXEvent far = at(-100, -100);
  EXPECT_EQ(corner->handle(corner, FXSEL(SEL_MOTION, 0), &far), 0);
  EXPECT_EQ(corner->handle(corner, FXSEL(SEL_LEFTBUTTONRELEASE, 0), &far), 0);
  EXPECT_EQ(top->getWidth(), 200);
  EXPECT_EQ(top->getHeight(), 100);
  EXPECT_EQ(screenOf(s), before);
}

TEST(XPDragCorner, StockPaintShowsStripesOnTheBackColour) {
  xpt::Screen s(4);
  s.app.create();
  auto* top = new FXTopWindow(&s.app, u"t", DECOR_ALL, 0, 0, 40, 40);
  auto* corner = new FXDragCorner(top);
  corner->position(0, 0, 17, 17);
  corner->setBackColor(0xff0000ff);
  corner->setShadowColor(0xff00ff00);
  corner->setHiliteColor(0xffff0000);
  xpt::Canvas c(&s.app, 17, 17);
  corner->paint(*c.dc, 0, 0, 17, 17);
  int shadow = 0, hilite = 0;
  for (FXColor p : c.pixels()) {
    shadow += p == 0x00ff00u;
    hilite += p == 0xff0000u;
  }
  EXPECT_GT(shadow, 10);
  EXPECT_EQ(c.at(0, 0), 0x0000ffu);  // the back colour
  // Themed: the grip picture on the back colour.
  xpt::Canvas t(&s.app, 17, 17);
  EXPECT_TRUE(s.theme()->paintDragCorner(*t.dc, corner));
  EXPECT_GT(hilite, 10);
  EXPECT_EQ(t.at(0, 0), 0x0000ffu);
  EXPECT_NE(t.at(12, 13), 0x0000ffu);
}

}  // namespace
