// The XP theme's slots painting into images on 16- and 32-bit memory screens: the theme is
// chosen by depth; scrollbars show a pressed part on that part only; check boxes show off,
// on and "maybe" apart; progress bars fill 10-pixel chunks inside a 4-pixel margin and
// mark exactly the changed chunks; push buttons take their corners from their strip over
// their back colour; the title strip keeps its vertical gradient when stretched.
#include "tests/toolkit/xp_fixture.h"

#include "toolkit/FXButton.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXLabel.h"
#include "toolkit/fxthemeimages.h"

namespace {

TEST(XPTheme, ChosenOnScreensDeeperThan8Bits) {
  for (int format : {2, 4}) {
    xpt::Screen s(format);
    ASSERT_NE(s.theme(), nullptr) << format;
    EXPECT_TRUE(s.theme()->isThemed());
    EXPECT_EQ(FXWindow::getPaintMethod(), &FXWindow::paintThemed);
    EXPECT_EQ(s.app.getBaseColor(), 0xffe6f6f8u);
    EXPECT_EQ(s.app.getBorderColor(), 0xff743c00u);
    FXColor c = 0;
    EXPECT_TRUE(s.theme()->getColor(THEMECOLOR_PACKERBORDER, c));
    EXPECT_EQ(c, 0xffb99d7fu);
    EXPECT_FALSE(s.theme()->getColor(9, c));
    FXint size = 15;
    EXPECT_TRUE(s.theme()->getScrollbarSize(size));
    EXPECT_EQ(size, 17);
    size = 13;
    EXPECT_TRUE(s.theme()->getCheckSize(size, 0));
    EXPECT_EQ(size, 16);
    EXPECT_TRUE(s.theme()->hasHotTracking());
  }
  for (FXuint depth : {4u, 8u}) {
    tk::Harness h(depth);
    EXPECT_EQ(dynamic_cast<FXThemeXP*>(h.app->getTheme()), nullptr) << depth;
    EXPECT_EQ(FXWindow::getPaintMethod(), &FXWindow::paint);
  }
}

TEST(XPTheme, ImagesAreSharedAndCreatedWithTheApplication) {
  xpt::Screen s(4);
  EXPECT_EQ(FXThemeXP::getImageRefs(), 1);
  s.app.create();
  for (FXint i = 0; i < FXThemeXP::IMAGE_COUNT; ++i) {
    if (i == FXThemeXP::IMG_LOGO) continue;
    ASSERT_NE(FXThemeXP::getImage(i), nullptr) << i;
    EXPECT_TRUE(FXThemeXP::getImage(i)->isCreated()) << i;
    EXPECT_EQ(FXThemeXP::getImage(i)->getHeight(), fxthemeImages[i].height) << i;
  }
  {
    FXThemeXP second(&s.app);
    EXPECT_EQ(FXThemeXP::getImageRefs(), 2);
  }
  EXPECT_EQ(FXThemeXP::getImageRefs(), 1);
  EXPECT_NE(FXThemeXP::getImage(0), nullptr);
}

// A window standing for a widget: its size, options and state are what the slots read.
FXWindow* widget(FXComposite* parent, FXint w, FXint h, FXuint opts = 0) {
  FXWindow* win = new FXWindow(parent, opts, 0, 0, w, h);
  win->position(0, 0, w, h);
  return win;
}

TEST(XPScrollbar, PressedUpArrowChangesOnlyTheUpArrow) {
  for (int format : {2, 4}) {
    xpt::Stage s(format, 100, 100);
    FXWindow* bar = widget(s.shell(), 17, 100);
    xpt::Canvas plain(&s.app, 17, 100), pressed(&s.app, 17, 100);
    ASSERT_TRUE(s.theme()->paintScrollbar(*plain.dc, bar, 0, 30, 20));
    ASSERT_TRUE(s.theme()->paintScrollbar(*pressed.dc, bar, 2, 30, 20));
    auto a = plain.pixels(), b = pressed.pixels();
    int upDiffers = 0;
    for (FXint y = 0; y < 100; ++y)
      for (FXint x = 0; x < 17; ++x) {
        if (y < 17)
          upDiffers += a[y * 17 + x] != b[y * 17 + x];
        else
          ASSERT_EQ(a[y * 17 + x], b[y * 17 + x]) << x << "," << y;
      }
    EXPECT_GT(upDiffers, 50) << format;
    // The whole bar is painted: nothing of the canvas fill is left.
    for (FXColor p : a) ASSERT_NE(p, 0x123456u);
    // A horizontal bar and a bar of no size draw without harm.
    FXWindow* hbar = widget(s.shell(), 80, 17, 0x00020000);
    xpt::Canvas h(&s.app, 80, 17);
    EXPECT_TRUE(s.theme()->paintScrollbar(*h.dc, hbar, 16, 20, 15));
    EXPECT_NE(h.at(40, 8), h.at(2, 8));
    FXWindow* none = widget(s.shell(), 0, 0);
    none->resize(0, 0);
    EXPECT_TRUE(s.theme()->paintScrollbar(*h.dc, none, 0, 0, 0));
  }
}

TEST(XPCheck, OffOnAndMaybeLookApart) {
  for (int format : {2, 4}) {
    // Tall enough that the 16x16 square read around the box lies inside the canvas.
    constexpr FXint W = 40, H = 40;
    xpt::Stage s(format, W, H);
    FXLabel* l = new FXLabel(s.shell(), u"", nullptr, LABEL_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0);
    l->setFrameStyle(FRAME_NONE);
    l->position(0, 0, W, H);
    l->layout();
    ASSERT_LE(l->getIconX() + 16, W);
    ASSERT_LE(l->getIconY() + 16, H);
    std::vector<FXColor> boxes[3];
    for (FXuchar state = 0; state < 3; ++state) {
      xpt::Canvas c(&s.app, W, H);
      ASSERT_TRUE(s.theme()->drawCheck(*c.dc, l, 1, state));
      auto px = c.pixels();
      for (FXint y = 0; y < 16; ++y)
        for (FXint x = 0; x < 16; ++x)
          boxes[state].push_back(px[(l->getIconY() + y) * W + l->getIconX() + x]);
    }
    EXPECT_NE(boxes[0], boxes[1]);
    EXPECT_NE(boxes[0], boxes[2]);
    EXPECT_NE(boxes[1], boxes[2]);
    // Maybe: a filled square in the accent green at the box centre; off: the light fill.
    EXPECT_LE(xpt::dist(boxes[2][8 * 16 + 8], FXRGB(33, 161, 33)), 24);
    EXPECT_LE(xpt::dist(boxes[0][8 * 16 + 8], FXRGB(244, 244, 240)), 24);
    // The radio box has no maybe look of its own: it shows on.
    xpt::Canvas on(&s.app, W, H), maybe(&s.app, W, H);
    s.theme()->drawCheck(*on.dc, l, 0, 1);
    s.theme()->drawCheck(*maybe.dc, l, 0, 2);
    EXPECT_EQ(on.pixels(), maybe.pixels());
  }
}

TEST(XPProgress, ChunksInsideTheMargin) {
  for (int format : {2, 4}) {
    xpt::Stage s(format, 100, 20);
    FXWindow* bar = widget(s.shell(), 100, 20);
    FXint m, space, n;
    FXThemeXP::progressLayout(100, m, space, n);
    EXPECT_EQ(m, 4);
    EXPECT_EQ(n, 9);
    struct Case { FXuint value, total; FXint filled; };
    const Case cases[] = {{0, 0, 0}, {50, 0, 0}, {50, 100, 4}, {100, 100, 9}, {500, 100, 9}};
    for (const Case& k : cases) {
      xpt::Canvas c(&s.app, 100, 20);
      ASSERT_TRUE(s.theme()->paintProgress(*c.dc, bar, k.value, k.total));
      auto px = c.pixels();
      FXint chunks = 0;
      for (FXint i = 0; i < n; ++i) {
        FXint mid = m + i * space / n + space / n / 2;
        // A chunk is green; the empty trough is white.
        FXColor p = px[10 * 100 + mid];
        if (xpt::dist(p, 0xffffff) > 60) ++chunks;
      }
      EXPECT_EQ(chunks, k.filled) << k.value << "/" << k.total;
      EXPECT_EQ(FXThemeXP::progressFilled(k.value, k.total, n), k.filled);
    }
  }
}

TEST(XPProgress, UpdateMarksExactlyTheChangedChunks) {
  xpt::Screen s(4);
  FXComposite shell(&s.app, nullptr, 0, 0, 0, 100, 20);
  tk::Probe* bar = new tk::Probe(&shell, 0, 0, 100, 20);
  bar->position(0, 0, 100, 20);
  EXPECT_TRUE(s.theme()->changedProgress(bar, 100, 60, 40));
  ASSERT_EQ(bar->marked.size(), 1u);
  EXPECT_EQ(bar->marked[0], (std::vector<FXint>{34, 4, 21, 12}));
  // Same chunk count: nothing; no total: nothing, and no division by zero.
  EXPECT_TRUE(s.theme()->changedProgress(bar, 100, 41, 40));
  EXPECT_TRUE(s.theme()->changedProgress(bar, 0, 60, 40));
  EXPECT_EQ(bar->marked.size(), 1u);
}

TEST(XPButton, CornersFromTheStripOverTheBackColour) {
  for (int format : {2, 4}) {
    xpt::Stage s(format, 80, 30);
    FXButton* b = new FXButton(s.shell(), u"Ok");
    b->setBackColor(0xff0000ff);
    b->position(0, 0, 80, 30);
    b->layout();
    xpt::Canvas c(&s.app, 80, 30);
    b->paintThemed(*c.dc, 0, 0, 80, 30);
    // Outside the rounded face the back colour shows; the left edge is the strip's edge.
    EXPECT_LE(xpt::dist(c.at(0, 0), 0x0000ff), 24) << format;
    EXPECT_LE(xpt::dist(c.at(0, 15), FXRGB(28, 81, 128)), 24) << format;
    EXPECT_LE(xpt::dist(c.at(79, 15), FXRGB(28, 81, 128)), 24) << format;
    // A toolbar button that is neither hot nor pressed has no face: only its back colour.
    FXButton* t = new FXButton(s.shell(), u"", nullptr, nullptr, 0, FXuint(BUTTON_TOOLBAR) | FRAME_RAISED);
    t->setBackColor(0xff00ff00);
    t->position(0, 0, 30, 30);
    xpt::Canvas tc(&s.app, 30, 30);
    t->paintThemed(*tc.dc, 0, 0, 30, 30);
    EXPECT_LE(xpt::dist(tc.at(0, 15), 0x00ff00), 24);
    EXPECT_LE(xpt::dist(tc.at(15, 15), 0x00ff00), 24);
  }
}

// A button that counts the repaints it asks for.
class CountingButton : public FXButton {
public:
  explicit CountingButton(FXComposite* p) : FXButton(p, u"B") {}
  void update(FXint x, FXint y, FXint w, FXint h) override {
    ++updates;
    FXButton::update(x, y, w, h);
  }
  int updates = 0;
};

TEST(XPButton, HotTrackingRepaintsOnEnterAndLeave) {
  xpt::Screen s(4);
  FXComposite shell(&s.app, nullptr, 0, 0, 0, 80, 30);
  auto* b = new CountingButton(&shell);
  FXEvent ev;
  b->handle(b, FXSEL(SEL_ENTER, 0), &ev);
  b->handle(b, FXSEL(SEL_LEAVE, 0), &ev);
  EXPECT_EQ(b->updates, 2);
}

TEST(XPButton, EachStateHasItsRow) {
  xpt::Stage s(4, 80, 30);
  FXButton* b = new FXButton(s.shell(), u"");
  b->position(0, 0, 80, 30);
  b->layout();
  auto shot = [&] {
    xpt::Canvas c(&s.app, 80, 30);
    b->paintThemed(*c.dc, 0, 0, 80, 30);
    return c.pixels();
  };
  auto normal = shot();
  s.app.setCursorWindow(b);
  auto hot = shot();
  s.app.setCursorWindow(nullptr);
  b->setState(STATE_DOWN);
  auto pressed = shot();
  b->setState(STATE_UP);
  b->setDefault(DEFAULT_TRUE);  // default, and no focused window in the shell
  auto deflt = shot();
  b->setDefault(DEFAULT_FALSE);
  b->disable();
  auto disabled = shot();
  const std::vector<FXColor>* all[] = {&normal, &hot, &pressed, &deflt, &disabled};
  for (int i = 0; i < 5; ++i)
    for (int j = i + 1; j < 5; ++j) EXPECT_NE(*all[i], *all[j]) << i << " " << j;
  b->enable();
  EXPECT_EQ(shot(), normal);
}

TEST(XPButton, DisabledIconIsEtchedOnlyWhereItIsDrawn) {
  // An 8 x 8 alpha icon: a 4 x 4 black square in a transparent black surround.
  std::vector<FXuchar> px(8 * 8 * 4, 0);
  for (int y = 2; y < 6; ++y)
    for (int x = 2; x < 6; ++x) px[(y * 8 + x) * 4 + 3] = 255;
  for (int format : {2, 4}) {
    xpt::Screen s(format);
    s.app.create();
    FXIcon icon(&s.app, px.data(), 0, IMAGE_ALPHA, 8, 8);
    icon.create();
    FXComposite shell(&s.app, nullptr, 0, 0, 0, 40, 30);
    FXButton* b = new FXButton(&shell, u"", &icon);
    b->position(0, 0, 40, 30);
    b->layout();
    b->disable();
    xpt::Canvas c(&s.app, 40, 30);
    b->paintThemed(*c.dc, 0, 0, 40, 30);
    const FXint ix = b->getIconX(), iy = b->getIconY();
    // The transparent surround shows the disabled face, not a dark block...
    const FXColor face = c.at(ix - 2, iy + 1);
    for (FXint y = 0; y < 8; ++y)
      for (FXint x = 0; x < 8; ++x)
        if (x < 2 || x > 6 || y < 2 || y > 6) {
          EXPECT_LE(xpt::dist(c.at(ix + x, iy + y), face), 24) << x << "," << y;
        }
    // ...and the square is etched in the shadow colour.
    EXPECT_LE(xpt::dist(c.at(ix + 3, iy + 3), xpt::rgb(b->getShadowColor())), 24);
  }
}

TEST(XPTitle, StretchedTitleKeepsItsVerticalGradient) {
  xpt::Screen s(4);
  s.app.create();
  FXImage* title = FXThemeXP::getImage(FXThemeXP::IMG_TITLE);
  ASSERT_NE(title, nullptr);
  xpt::Canvas c(&s.app, 300, 29);
  fxdrawSkinParts(*c.dc, FXRectangle{0, 0, 300, 29}, title, FXRectangle{0, 0, 66, 29}, SKIN_ALL);
  auto px = c.pixels();
  int changes = 0;
  for (FXint y = 0; y < 29; ++y) {
    // Every column of the stretched middle equals the strip's middle column.
    EXPECT_EQ(px[y * 300 + 150], xpt::rgb(title->getPixel(33, y))) << y;
    EXPECT_EQ(px[y * 300 + 60], px[y * 300 + 240]) << y;
    if (y > 0 && px[y * 300 + 150] != px[(y - 1) * 300 + 150]) ++changes;
  }
  EXPECT_GT(changes, 20);  // a gradient, row by row
}

}  // namespace
