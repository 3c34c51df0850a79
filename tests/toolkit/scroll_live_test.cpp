// A scroll window on the graphics layer's memory screen, driven through the event loop as
// the layer reports pointer events: the bar grabs the pointer on a press, so motion far off
// the bar still drags the thumb; held arrows repeat on the application's clock; the content
// window moves with the position. On the screen, pressing the up arrow at the top changes
// the up arrow's pixels only (plain look at 8 bits, the XP look at 32).
#include <vector>

#include "tests/toolkit/xp_fixture.h"
#include "toolkit/FXScrollWindow.h"
#include "toolkit/FXScrollbar.h"
#include "toolkit/FXShell.h"

namespace {

// A top-level shell that gives its one child its whole area.
class Holder : public FXShell {
public:
  Holder(FXApp* a, FXint w, FXint h) : FXShell(a, nullptr, 0, 0, 0, w, h) { flags |= FLAG_SHOWN; }
  void layout() override {
    if (first) first->position(0, 0, width, height);
    flags &= ~FLAG_DIRTY;
  }
};

// Content of a fixed default size.
class Page : public FXWindow {
public:
  Page(FXComposite* p, FXint w, FXint h) : FXWindow(p), dw(w), dh(h) { flags |= FLAG_SHOWN; }
  FXint getDefaultWidth() override { return dw; }
  FXint getDefaultHeight() override { return dh; }
  FXint dw, dh;
};

// The application on a 320 x 240 memory screen of the test's format.
struct Live : ::testing::TestWithParam<int>, xpt::Screen {
  Live() : xpt::Screen(GetParam(), 320, 240) {}
  void pointer(FXuint type, FXint x, FXint y) {
    FXRawEvent ev;
    ev.type = type;
    ev.x = x;
    ev.y = y;
    ev.window = window_at(x, y, false);
    app.dispatchEvent(&ev);
  }
  void settle() { app.repaint(); }
  void wait(FXint ms) {
    clock.advance(ms);
    app.runOneEvent(false);
  }
  std::vector<uint32_t> pixels(FXint x0, FXint y0, FXint w, FXint h) const {
    std::vector<uint32_t> out;
    for (FXint y = y0; y < y0 + h; ++y)
      for (FXint x = x0; x < x0 + w; ++x) out.push_back(screen.rgb(x, y));
    return out;
  }
};

TEST_P(Live, BarsScrollTheContentThroughTheLoop) {
  auto* holder = new Holder(&app, 200, 150);
  auto* sw = new FXScrollWindow(holder);
  auto* page = new Page(sw, 150, 600);
  app.create();
  holder->show();
  settle();
  FXScrollbar* bar = sw->verticalScrollbar();
  ASSERT_TRUE(bar->shown());
  ASSERT_FALSE(sw->horizontalScrollbar()->shown());
  const FXint b = bar->getWidth();
  EXPECT_EQ(b, GetParam() == 0 ? 15 : 17);  // the plain size, or the XP theme's
  const FXint bx = 200 - b;
  ASSERT_EQ(bar->getX(), bx);
  ASSERT_EQ(bar->getHeight(), 150);
  const FXint a = bar->getArrowLength();

  // The up arrow held at the top: nothing moves, and only the arrow looks different.
  auto before = pixels(bx, 0, b, 150);
  pointer(GR_LEFT_PRESS, bx + b / 2, a / 2);
  EXPECT_TRUE(bar->grabbed());
  EXPECT_EQ(bar->getMode(), FXScrollbar::MODE_DEC);
  settle();
  auto held = pixels(bx, 0, b, 150);
  int changed = 0;
  for (FXint y = 0; y < 150; ++y)
    for (FXint x = 0; x < b; ++x)
      if (before[size_t(y * b + x)] != held[size_t(y * b + x)]) {
        ++changed;
        EXPECT_LT(y, a) << "pixel " << x << "," << y << " outside the up arrow changed";
      }
  EXPECT_GT(changed, 0);
  pointer(GR_LEFT_RELEASE, bx + b / 2, a / 2);
  EXPECT_FALSE(bar->grabbed());
  settle();
  EXPECT_EQ(pixels(bx, 0, b, 150), before);

  // The down arrow: a line at once, another after the delay, then at the scroll speed.
  bar->setLine(20);
  pointer(GR_LEFT_PRESS, bx + b / 2, 150 - a / 2);
  EXPECT_EQ(page->getY(), -20);
  wait(static_cast<FXint>(app.getScrollDelay()));
  EXPECT_EQ(page->getY(), -40);
  wait(static_cast<FXint>(app.getScrollSpeed()));
  EXPECT_EQ(page->getY(), -60);
  pointer(GR_LEFT_RELEASE, 10, 10);  // released anywhere: the bar holds the grab
  EXPECT_EQ(bar->getMode(), FXScrollbar::MODE_NONE);
  wait(1000);
  EXPECT_EQ(page->getY(), -60);

  // The thumb dragged with the pointer far off the bar, below the window.
  const FXint grip = bar->getThumbPos() + bar->getThumbSize() / 2;
  pointer(GR_LEFT_PRESS, bx + b / 2, grip);
  EXPECT_EQ(bar->getMode(), FXScrollbar::MODE_DRAG);
  pointer(GR_MOTION, 20, 230);
  EXPECT_EQ(page->getY(), -(600 - 150));
  pointer(GR_MOTION, 20, 0);  // above the thumb's reach
  EXPECT_EQ(page->getY(), 0);
  pointer(GR_MOTION, 20, grip + 10);
  pointer(GR_LEFT_RELEASE, 20, grip + 10);
  EXPECT_EQ(page->getY(), -sw->verticalScrollbar()->getPosition());
  EXPECT_LT(page->getY(), 0);
  delete holder;
}

INSTANTIATE_TEST_SUITE_P(Screens, Live, ::testing::Values(0, 4),
                         [](const auto& info) { return info.param == 0 ? "plain8" : "xp32"; });

}  // namespace
