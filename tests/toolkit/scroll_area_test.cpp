// Scroll areas: which bars show for a content size and the options (each bar may force the
// other, none takes half the viewport or more, always and never win, both bits of a
// direction turn its scrolling off), where bars and corner are placed, the viewport left,
// and the offsets moveContents receives from setPosition, bar drags, the wheel and a
// content that shrinks under the position. A scroll window places its one content window
// at the scroll position, stretches or centres it by its hints, and scrolls by keys and to
// a child the focus moves to.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/toolkit/toolkit_harness.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXScrollArea.h"
#include "toolkit/FXScrollWindow.h"
#include "toolkit/FXScrollbar.h"
#include "toolkit/fxkeys.h"

namespace {

// A scroll area whose content size is set by the test and which records every move.
class Area : public FXScrollArea {
  FXDECLARE(Area)
public:
  Area(FXComposite* p, FXuint opts) : FXScrollArea(p, opts) {}
  FXint getContentWidth() override { return cw; }
  FXint getContentHeight() override { return ch; }
  void moveContents(FXint x, FXint y) override {
    moves.push_back({x, y});
    FXScrollArea::moveContents(x, y);
  }
  FXint cw = 1, ch = 1;
  std::vector<std::pair<FXint, FXint>> moves;

protected:
  Area() = default;
};
FXIMPLEMENT(Area, FXScrollArea, nullptr, 0)

// A window of a given default size that can take the focus.
class Box : public FXWindow {
  FXDECLARE(Box)
public:
  Box(FXComposite* p, FXint w, FXint h, FXuint opts = 0) : FXWindow(p, opts), dw(w), dh(h) {
    flags |= FLAG_SHOWN;
  }
  FXint getDefaultWidth() override { return dw; }
  FXint getDefaultHeight() override { return dh; }
  bool canFocus() const override { return focusable; }
  FXint dw, dh;
  bool focusable = false;

protected:
  Box() = default;
};
FXIMPLEMENT(Box, FXWindow, nullptr, 0)

struct Rect {
  FXint x, y, w, h;
  bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
Rect rectOf(const FXWindow* w) { return {w->getX(), w->getY(), w->getWidth(), w->getHeight()}; }
std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "(" << r.x << "," << r.y << "," << r.w << "," << r.h << ")";
}

struct Areas : ::testing::Test {
  tk::Harness h{8};  // the plain theme: bars 15 wide
  FXComposite* shell = nullptr;
  void SetUp() override { shell = new FXComposite(h.app, nullptr, 0, 0, 0, 400, 400); }
  void TearDown() override { delete shell; }
  Area* area(FXuint opts, FXint w, FXint hgt, FXint cw, FXint ch) {
    Area* a = new Area(shell, opts);
    a->cw = cw;
    a->ch = ch;
    a->position(0, 0, w, hgt);
    a->layout();
    return a;
  }
};

TEST_F(Areas, BarsShowAsTheContentAndOptionsAsk) {
  struct Case {
    const char* what;
    FXuint opts;
    FXint w, h, cw, ch;
    bool hbar, vbar;
    FXint vpw, vph;
  };
  const Case cases[] = {
      {"fits", 0, 100, 100, 50, 50, false, false, 100, 100},
      {"fits exactly", 0, 100, 100, 100, 100, false, false, 100, 100},
      {"too wide", 0, 100, 100, 150, 50, true, false, 100, 85},
      {"too high", 0, 100, 100, 50, 150, false, true, 85, 100},
      {"vertical bar forces the horizontal", 0, 100, 100, 95, 150, true, true, 85, 85},
      {"still fits beside the vertical bar", 0, 100, 100, 85, 150, false, true, 85, 100},
      {"both", 0, 100, 100, 150, 150, true, true, 85, 85},
      {"horizontal always", HSCROLLER_ALWAYS, 100, 100, 50, 50, true, false, 100, 85},
      {"vertical always", VSCROLLER_ALWAYS, 100, 100, 50, 50, false, true, 85, 100},
      {"horizontal never", HSCROLLER_NEVER, 100, 100, 150, 150, false, true, 85, 100},
      {"vertical never", VSCROLLER_NEVER, 100, 100, 150, 150, true, false, 100, 85},
      {"no scrolling at all (0x78000)", 0x78000, 100, 100, 500, 500, false, false, 100, 100},
      {"too low for a horizontal bar", 0, 100, 30, 150, 10, false, false, 100, 30},
      {"too narrow for a vertical bar", 0, 30, 100, 10, 150, false, false, 30, 100},
  };
  ASSERT_EQ(HSCROLLING_OFF | VSCROLLING_OFF, 0x78000u);
  for (const Case& c : cases) {
    Area* a = area(c.opts, c.w, c.h, c.cw, c.ch);
    EXPECT_EQ(a->horizontalScrollbar()->shown(), c.hbar) << c.what;
    EXPECT_EQ(a->verticalScrollbar()->shown(), c.vbar) << c.what;
    EXPECT_EQ(a->scrollCorner()->shown(), c.hbar && c.vbar) << c.what;
    EXPECT_EQ(a->getViewportWidth(), c.vpw) << c.what;
    EXPECT_EQ(a->getViewportHeight(), c.vph) << c.what;
    // The bars' range is the content (never less than the viewport), the page the viewport.
    FXint rw = (c.opts & HSCROLLING_OFF) == HSCROLLING_OFF ? c.vpw : FXMAX(c.cw, c.vpw);
    FXint rh = (c.opts & VSCROLLING_OFF) == VSCROLLING_OFF ? c.vph : FXMAX(c.ch, c.vph);
    EXPECT_EQ(a->horizontalScrollbar()->getRange(), rw) << c.what;
    EXPECT_EQ(a->verticalScrollbar()->getRange(), rh) << c.what;
    EXPECT_EQ(a->horizontalScrollbar()->getPage(), c.vpw) << c.what;
    EXPECT_EQ(a->verticalScrollbar()->getPage(), c.vph) << c.what;
    delete a;
  }
}

TEST_F(Areas, BarsAndCornerArePlacedAlongTheEdges) {
  Area* a = area(0, 120, 90, 300, 300);
  EXPECT_EQ(rectOf(a->horizontalScrollbar()), (Rect{0, 75, 105, 15}));
  EXPECT_EQ(rectOf(a->verticalScrollbar()), (Rect{105, 0, 15, 75}));
  EXPECT_EQ(rectOf(a->scrollCorner()), (Rect{105, 75, 15, 15}));
  // The default size is the bars', unless a direction does not scroll.
  EXPECT_EQ(a->getDefaultWidth(), 15);
  EXPECT_EQ(a->getDefaultHeight(), 15);
  a->setScrollStyle(HSCROLLING_OFF);
  EXPECT_EQ(a->getDefaultWidth(), 300 + 15);
  a->setScrollStyle(VSCROLLING_OFF | HSCROLLER_NEVER);
  EXPECT_EQ(a->getDefaultWidth(), 1);  // no bar either way
  EXPECT_EQ(a->getDefaultHeight(), 300);
  a->setScrollStyle(HSCROLLING_OFF | VSCROLLING_OFF);
  EXPECT_EQ(a->getDefaultWidth(), 300);
  EXPECT_EQ(a->getDefaultHeight(), 300);
}

TEST_F(Areas, MoveContentsGetsTheClampedNegativeOffsets) {
  Area* a = area(0, 100, 100, 300, 200);  // viewport 85 x 85
  struct Step {
    FXint x, y;
    FXint px, py;
  };
  const Step steps[] = {
      {-50, -70, -50, -70},
      {-1000, 10, -215, 0},  // range 300 - page 85; never positive
      {0, -1000, 0, -115},
      {-10, -115, -10, -115},
  };
  for (const Step& s : steps) {
    a->moves.clear();
    a->setPosition(s.x, s.y);
    ASSERT_EQ(a->moves.size(), 1u) << s.x << "," << s.y;
    EXPECT_EQ(a->moves[0], std::make_pair(s.px, s.py));
    FXint x, y;
    a->getPosition(x, y);
    EXPECT_EQ(x, s.px);
    EXPECT_EQ(y, s.py);
    EXPECT_EQ(a->horizontalScrollbar()->getPosition(), -s.px);
    EXPECT_EQ(a->verticalScrollbar()->getPosition(), -s.py);
  }
  // The same place again moves nothing.
  a->moves.clear();
  a->setPosition(-10, -115);
  EXPECT_TRUE(a->moves.empty());

  // Content that shrinks under the position is moved back into range by the layout.
  a->setPosition(-215, -115);
  a->moves.clear();
  a->cw = 120;
  a->ch = 100;
  a->layout();
  ASSERT_EQ(a->moves.size(), 1u);
  EXPECT_EQ(a->moves[0], std::make_pair(-35, -15));
}

TEST_F(Areas, BarsMoveTheContentWhileDraggedUnlessTheyDontTrack) {
  Area* a = area(0, 100, 100, 300, 300);  // both bars, trough 55 on each
  FXScrollbar* v = a->verticalScrollbar();
  FXEvent ev;
  ev.win_x = 5;
  ev.win_y = v->getThumbPos() + 2;
  v->handle(h.app, FXSEL(SEL_LEFTBUTTONPRESS, 0), &ev);
  ev.win_y += 20;
  v->handle(h.app, FXSEL(SEL_MOTION, 0), &ev);
  FXint dragged = v->getPosition();
  ASSERT_GT(dragged, 0);
  ASSERT_EQ(a->moves.size(), 1u);
  EXPECT_EQ(a->moves.back(), std::make_pair(0, -dragged));
  v->handle(h.app, FXSEL(SEL_LEFTBUTTONRELEASE, 0), &ev);
  EXPECT_EQ(a->moves.size(), 1u);  // the command finds the content already there

  // The down arrow moves by the line at once.
  v->setLine(20);
  ev.win_y = v->getHeight() - 3;
  v->handle(h.app, FXSEL(SEL_LEFTBUTTONPRESS, 0), &ev);
  v->handle(h.app, FXSEL(SEL_LEFTBUTTONRELEASE, 0), &ev);
  EXPECT_EQ(a->moves.back(), std::make_pair(0, -dragged - 20));

  // Without tracking the content follows only when the thumb is let go.
  a->setScrollStyle(SCROLLERS_DONT_TRACK);
  a->moves.clear();
  FXScrollbar* hb = a->horizontalScrollbar();
  ev.win_y = 5;
  ev.win_x = hb->getThumbPos() + 2;
  hb->handle(h.app, FXSEL(SEL_LEFTBUTTONPRESS, 0), &ev);
  ev.win_x += 10;
  hb->handle(h.app, FXSEL(SEL_MOTION, 0), &ev);
  EXPECT_TRUE(a->moves.empty());
  hb->handle(h.app, FXSEL(SEL_LEFTBUTTONRELEASE, 0), &ev);
  ASSERT_EQ(a->moves.size(), 1u);
  EXPECT_EQ(a->moves[0].first, -hb->getPosition());
}

TEST_F(Areas, WheelScrollsVerticallyOrSidewaysWithoutAVerticalBar) {
  Area* a = area(0, 100, 100, 50, 300);
  a->verticalScrollbar()->setLine(10);
  FXEvent ev;
  ev.code = -120;
  EXPECT_EQ(a->handle(h.app, FXSEL(SEL_MOUSEWHEEL, 0), &ev), 1);
  EXPECT_EQ(a->getYPosition(), -10);
  Area* b = area(0, 100, 100, 300, 50);
  b->horizontalScrollbar()->setLine(7);
  EXPECT_EQ(b->handle(h.app, FXSEL(SEL_MOUSEWHEEL, 0), &ev), 1);
  EXPECT_EQ(b->getXPosition(), -7);
  Area* c = area(0, 100, 100, 50, 50);
  EXPECT_EQ(c->handle(h.app, FXSEL(SEL_MOUSEWHEEL, 0), &ev), 0);
}

TEST_F(Areas, AutoScrollNearTheEdgeRepeatsUntilTheEnd) {
  Area* a = area(0, 100, 100, 50, 130);  // vertical only: viewport 85 x 100, 30 to scroll
  EXPECT_FALSE(a->startAutoScroll(40, 50));  // in the middle: nothing to do
  EXPECT_TRUE(a->startAutoScroll(40, 99));   // 15 px margin: 14 past its start
  for (int i = 0; i < 4; ++i) {
    h.wait(h.app->getScrollSpeed());
  }
  EXPECT_EQ(a->getYPosition(), -30);
  EXPECT_FALSE(h.app->hasTimeout(a, FXWindow::ID_AUTOSCROLL));  // stopped at the end
  EXPECT_TRUE(a->startAutoScroll(40, -5));
  a->stopAutoScroll();
  h.wait(1000);
  EXPECT_EQ(a->getYPosition(), -30);
}

struct Windows : Areas {
  FXScrollWindow* win = nullptr;
  Box* content = nullptr;
  void make(FXint cw, FXint ch, FXuint hints = 0, FXuint opts = 0) {
    win = new FXScrollWindow(shell, opts);
    content = new Box(win, cw, ch, hints);
    win->position(0, 0, 100, 100);
    win->layout();
  }
  long key(FXuint code) {
    FXEvent ev;
    ev.code = static_cast<FXint>(code);
    return win->handle(h.app, FXSEL(SEL_KEYPRESS, 0), &ev);
  }
};

TEST_F(Windows, ContentSitsAtTheScrollPosition) {
  make(300, 200);
  EXPECT_EQ(win->contentWindow(), content);
  // The bars and the corner lie above the content, and a second layout leaves the order.
  auto order = [&] {
    std::vector<FXWindow*> o;
    for (FXWindow* c = win->getFirst(); c; c = c->getNext()) o.push_back(c);
    return o;
  };
  auto first = order();
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[0], content);
  win->layout();
  EXPECT_EQ(order(), first);
  EXPECT_EQ(rectOf(content), (Rect{0, 0, 300, 200}));
  win->setPosition(-40, -30);
  EXPECT_EQ(content->getX(), -40);
  EXPECT_EQ(content->getY(), -30);
  win->layout();
  EXPECT_EQ(rectOf(content), (Rect{-40, -30, 300, 200}));
}

TEST_F(Windows, SmallContentStretchesOrCentresByItsHints) {
  struct Case {
    FXuint hints;
    Rect placed;
  };
  const Case cases[] = {
      {0, {0, 0, 40, 20}},
      {LAYOUT_FILL_X, {0, 0, 100, 20}},
      {LAYOUT_FILL_X | LAYOUT_FILL_Y, {0, 0, 100, 100}},
      {LAYOUT_CENTER_X | LAYOUT_CENTER_Y, {30, 40, 40, 20}},
      {LAYOUT_RIGHT | LAYOUT_BOTTOM, {60, 80, 40, 20}},
  };
  for (const Case& c : cases) {
    make(40, 20, c.hints);
    EXPECT_EQ(rectOf(content), c.placed) << std::hex << c.hints;
    delete win;
  }
  // A fixed size counts instead of the default one.
  make(40, 20, LAYOUT_FIX_WIDTH | LAYOUT_FIX_HEIGHT);
  content->resize(250, 60);
  win->layout();
  EXPECT_TRUE(win->horizontalScrollbar()->shown());
  EXPECT_EQ(win->horizontalScrollbar()->getRange(), 250);
}

TEST_F(Windows, KeysScrollByLinePageAndToTheEnds) {
  make(50, 400);  // vertical only: viewport 85 x 100, 300 to scroll
  win->verticalScrollbar()->setLine(12);
  struct Press {
    FXuint code;
    long handled;
    FXint y;
  };
  const Press presses[] = {
      {KEY_Down, 1, -12},       {KEY_KP_Down, 1, -24},   {KEY_Up, 1, -12},
      {KEY_Page_Down, 1, -112}, {KEY_Page_Up, 1, -12},   {KEY_End, 1, -300},
      {KEY_Home, 1, 0},         {KEY_Left, 0, 0},  // no horizontal bar
      {KEY_Tab, 0, 0},
  };
  for (const Press& p : presses) {
    EXPECT_EQ(key(p.code), p.handled) << std::hex << p.code;
    EXPECT_EQ(win->getYPosition(), p.y) << std::hex << p.code;
  }
}

TEST_F(Windows, FocusMovingToAHiddenChildScrollsItIntoView) {
  win = new FXScrollWindow(shell);
  auto* column = new FXComposite(win, 0, 0, 0, 50, 400);
  column->setFlags(column->getFlags() | FLAG_SHOWN);
  auto* top = new Box(column, 50, 20);
  auto* low = new Box(column, 50, 20);
  top->move(0, 0);
  top->resize(50, 20);
  low->move(0, 300);
  low->resize(50, 20);
  top->focusable = low->focusable = true;
  win->position(0, 0, 100, 100);
  win->layout();
  top->setFocus();
  EXPECT_EQ(win->handle(h.app, FXSEL(SEL_FOCUS_NEXT, 0), nullptr), 1);
  EXPECT_TRUE(low->hasFocus());
  // Its bottom edge at the viewport's bottom.
  EXPECT_EQ(win->getYPosition(), -(320 - 100));
  EXPECT_EQ(win->handle(h.app, FXSEL(SEL_FOCUS_PREV, 0), nullptr), 1);
  EXPECT_TRUE(top->hasFocus());
  EXPECT_EQ(win->getYPosition(), 0);

  // Focus that comes in from outside (Shift+Tab into the last child) is followed at the
  // next update walk.
  auto* outside = new Box(shell, 10, 10);
  outside->focusable = true;
  outside->setFocus();
  win->handle(h.app, FXSEL(SEL_UPDATE, 0), nullptr);
  low->setFocus();
  EXPECT_EQ(win->getYPosition(), 0);
  win->handle(h.app, FXSEL(SEL_UPDATE, 0), nullptr);
  EXPECT_EQ(win->getYPosition(), -220);
  // Scrolled away by hand, the same focus is left alone.
  win->setPosition(0, 0);
  win->handle(h.app, FXSEL(SEL_UPDATE, 0), nullptr);
  EXPECT_EQ(win->getYPosition(), 0);
}

}  // namespace
