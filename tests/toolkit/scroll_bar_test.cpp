// Scroll bars driven by scripted button, motion, wheel and timer events: the position never
// leaves 0 .. range - page; arrows step by a line and repeat after the scroll delay at the
// scroll speed; the trough pages until the thumb reaches the pointer; the thumb follows a
// drag to the pixel; the target hears SEL_CHANGED for every move and one SEL_COMMAND with
// the final position when the button comes up; the value messages read and set the bar.
#include <gtest/gtest.h>

#include <vector>

#include "tests/toolkit/toolkit_harness.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXScrollbar.h"

namespace {

// Records what the bar tells its target: (type, id, position).
class Listener : public FXObject {
  FXDECLARE(Listener)
public:
  struct Heard {
    FXuint type, id;
    FXint pos;
    bool operator==(const Heard& o) const { return type == o.type && id == o.id && pos == o.pos; }
  };
  long onAny(FXObject*, FXSelector sel, void* ptr) {
    FXuint t = FXSELTYPE(sel);
    if (t != SEL_CHANGED && t != SEL_COMMAND) return 0;
    heard.push_back({t, FXSELID(sel), static_cast<FXint>(reinterpret_cast<std::intptr_t>(ptr))});
    return 1;
  }
  std::vector<FXint> positions(FXuint type) const {
    std::vector<FXint> out;
    for (const Heard& h : heard)
      if (h.type == type) out.push_back(h.pos);
    return out;
  }
  std::vector<Heard> heard;
};
const FXMapEntry ListenerMap[] = {FXMAPTYPES(SEL_NONE, SEL_LAST, Listener::onAny)};
FXIMPLEMENT(Listener, FXObject, ListenerMap, ARRAYNUMBER(ListenerMap))

const FXint kId = 7;

struct Bar : ::testing::Test {
  tk::Harness h{8};  // the plain theme: bars 15 wide
  FXComposite* shell = nullptr;
  FXScrollbar* bar = nullptr;
  Listener target;
  FXEvent ev;

  // A vertical bar 15 x 115: arrows 15 long, a trough of 85 from 15 to 100.
  void make(FXuint opts = SCROLLBAR_VERTICAL, FXint w = 15, FXint len = 115) {
    shell = new FXComposite(h.app, nullptr, 0, 0, 0, 300, 300);
    bar = new FXScrollbar(shell, &target, kId, opts);
    if (opts & SCROLLBAR_HORIZONTAL)
      bar->position(0, 0, len, w);
    else
      bar->position(0, 0, w, len);
    bar->setRange(100);
    bar->setPage(10);
    bar->setLine(3);
  }
  void TearDown() override { delete shell; }

  long send(FXuint type, FXint at, FXuint state = 0, FXint code = 0) {
    ev.type = type;
    if (bar->isHorizontal()) {
      ev.win_x = at;
      ev.win_y = 5;
    } else {
      ev.win_x = 5;
      ev.win_y = at;
    }
    ev.state = state;
    ev.code = code;
    return bar->handle(h.app, FXSEL(type, 0), &ev);
  }
  void wait(FXint ms) { h.wait(ms); }
};

TEST_F(Bar, DefaultSizeComesFromTheTheme) {
  make();
  EXPECT_EQ(bar->getBarSize(), 15);  // the plain theme's scroll-bar size
  EXPECT_EQ(bar->getDefaultWidth(), 15);
  EXPECT_EQ(bar->getDefaultHeight(), 37);
  bar->setScrollbarStyle(SCROLLBAR_HORIZONTAL);
  EXPECT_EQ(bar->getDefaultWidth(), 37);
  EXPECT_EQ(bar->getDefaultHeight(), 15);
}

TEST_F(Bar, RangePageAndPositionStayConsistent) {
  make();
  struct Step {
    const char* what;
    char op;  // r range, p page, s position
    FXint value;
    FXint range, page, pos;
  };
  const Step steps[] = {
      {"start", 's', 0, 100, 10, 0},
      {"past the end", 's', 95, 100, 10, 90},
      {"before the start", 's', -5, 100, 10, 0},
      {"last place", 's', 90, 100, 10, 90},
      {"larger page pulls the position back", 'p', 30, 100, 30, 70},
      {"smaller range pulls it back again", 'r', 50, 50, 30, 20},
      {"page larger than the range", 'p', 80, 50, 50, 0},
      {"page 0 becomes 1", 'p', 0, 50, 1, 0},
      {"range 0 becomes 1", 'r', 0, 1, 1, 0},
      {"nothing to scroll", 's', 7, 1, 1, 0},
      {"range again", 'r', 1000, 1000, 1, 0},
      {"far", 's', 999, 1000, 1, 999},
  };
  for (const Step& s : steps) {
    if (s.op == 'r') bar->setRange(s.value);
    if (s.op == 'p') bar->setPage(s.value);
    if (s.op == 's') bar->setPosition(s.value);
    EXPECT_EQ(bar->getRange(), s.range) << s.what;
    EXPECT_EQ(bar->getPage(), s.page) << s.what;
    EXPECT_EQ(bar->getPosition(), s.pos) << s.what;
  }
  bar->setLine(0);
  EXPECT_EQ(bar->getLine(), 1);
  // None of the setters tells the target.
  EXPECT_TRUE(target.heard.empty());
}

TEST_F(Bar, ThumbSizeAndPlaceFollowPageAndPosition) {
  make();
  struct Case {
    FXint range, page, pos;
    FXint thumbPos, thumbSize;
  };
  // Trough 85 from 15; the thumb is at least 8 long.
  const Case cases[] = {
      {100, 50, 0, 15, 42},   {100, 50, 50, 58, 42}, {100, 50, 25, 36, 42},
      {100, 10, 0, 15, 8},    {100, 10, 90, 92, 8},  {1000, 1, 500, 53, 8},
      {100, 100, 0, 15, 85},  // all visible: the thumb fills the trough (and is not drawn)
  };
  for (const Case& c : cases) {
    bar->setRange(c.range);
    bar->setPage(c.page);
    bar->setPosition(c.pos);
    EXPECT_EQ(bar->getThumbPos(), c.thumbPos) << c.range << "/" << c.page << "/" << c.pos;
    EXPECT_EQ(bar->getThumbSize(), c.thumbSize) << c.range << "/" << c.page << "/" << c.pos;
  }
  // A bar shorter than two breadths shares its length between the arrows.
  bar->position(0, 0, 15, 20);
  bar->layout();  // an uncreated window is not laid out by position
  EXPECT_EQ(bar->getArrowLength(), 10);
  EXPECT_EQ(bar->getThumbSize(), 0);
}

TEST_F(Bar, ArrowsStepAndRepeatAtTheScrollSpeed) {
  make();
  bar->setPosition(50);
  const FXint delay = static_cast<FXint>(h.app->getScrollDelay());
  const FXint speed = static_cast<FXint>(h.app->getScrollSpeed());
  ASSERT_EQ(delay, 600);
  ASSERT_EQ(speed, 80);

  // The up arrow: one line at once, nothing more until the delay has passed.
  send(SEL_LEFTBUTTONPRESS, 5);
  EXPECT_EQ(bar->getMode(), FXScrollbar::MODE_DEC);
  EXPECT_EQ(bar->getPressedParts(), SCROLLBAR_PRESSED_DEC);
  EXPECT_EQ(target.positions(SEL_CHANGED), (std::vector<FXint>{47}));
  wait(delay - 1);
  EXPECT_EQ(bar->getPosition(), 47);
  wait(1);
  EXPECT_EQ(bar->getPosition(), 44);
  wait(speed - 1);
  EXPECT_EQ(bar->getPosition(), 44);
  wait(1);
  wait(speed);
  EXPECT_EQ(target.positions(SEL_CHANGED), (std::vector<FXint>{47, 44, 41, 38}));
  EXPECT_TRUE(target.positions(SEL_COMMAND).empty());
  send(SEL_LEFTBUTTONRELEASE, 5);
  EXPECT_EQ(target.positions(SEL_COMMAND), (std::vector<FXint>{38}));
  EXPECT_EQ(bar->getMode(), FXScrollbar::MODE_NONE);
  EXPECT_FALSE(h.app->hasTimeout(bar, FXScrollbar::ID_AUTODEC_LINE));
  wait(1000);
  EXPECT_EQ(bar->getPosition(), 38);

  // The down arrow held into the end stops there and the release still reports it.
  target.heard.clear();
  bar->setPosition(85);
  send(SEL_LEFTBUTTONPRESS, 110);
  EXPECT_EQ(bar->getMode(), FXScrollbar::MODE_INC);
  wait(delay);
  wait(speed);
  EXPECT_EQ(target.positions(SEL_CHANGED), (std::vector<FXint>{88, 90}));
  send(SEL_LEFTBUTTONRELEASE, 110);
  EXPECT_EQ(target.positions(SEL_COMMAND), (std::vector<FXint>{90}));

  // Shift steps by one unit; at the end nothing moves and no command follows.
  target.heard.clear();
  send(SEL_LEFTBUTTONPRESS, 5, SHIFTMASK);
  EXPECT_EQ(bar->getPosition(), 89);
  send(SEL_LEFTBUTTONRELEASE, 5);
  bar->setPosition(90);
  target.heard.clear();
  send(SEL_LEFTBUTTONPRESS, 110);
  send(SEL_LEFTBUTTONRELEASE, 110);
  EXPECT_TRUE(target.heard.empty());
}

TEST_F(Bar, TroughPagesUntilTheThumbReachesThePointer) {
  make();
  // Thumb 8 long at 15 for position 0; the pointer at 60 is below it.
  send(SEL_LEFTBUTTONPRESS, 60);
  EXPECT_EQ(bar->getMode(), FXScrollbar::MODE_PAGE_INC);
  EXPECT_EQ(bar->getPressedParts(), SCROLLBAR_PRESSED_PAGE_INC);
  EXPECT_EQ(bar->getPosition(), 10);
  wait(600);
  for (int i = 0; i < 10; ++i) wait(80);
  // Position 50 puts the thumb at 57..64 over the pointer: paging stops there.
  EXPECT_EQ(bar->getPosition(), 50);
  EXPECT_EQ(target.positions(SEL_CHANGED), (std::vector<FXint>{10, 20, 30, 40, 50}));
  send(SEL_LEFTBUTTONRELEASE, 60);
  EXPECT_EQ(target.positions(SEL_COMMAND), (std::vector<FXint>{50}));

  // Above the thumb pages back.
  target.heard.clear();
  send(SEL_LEFTBUTTONPRESS, 20);
  EXPECT_EQ(bar->getMode(), FXScrollbar::MODE_PAGE_DEC);
  EXPECT_EQ(bar->getPosition(), 40);
  send(SEL_LEFTBUTTONRELEASE, 20);
  EXPECT_EQ(target.positions(SEL_COMMAND), (std::vector<FXint>{40}));
}

TEST_F(Bar, ThumbFollowsTheDragAndClampsAtBothEnds) {
  make();
  bar->setPage(50);  // thumb 42 long, travel 43 pixels for 50 positions
  send(SEL_LEFTBUTTONPRESS, 20);  // 5 pixels into the thumb at 15
  EXPECT_EQ(bar->getMode(), FXScrollbar::MODE_DRAG);
  EXPECT_EQ(bar->getPressedParts(), SCROLLBAR_PRESSED_THUMB);
  EXPECT_TRUE(target.heard.empty());
  struct Move {
    FXint pointer, thumbPos, pos;
  };
  const Move moves[] = {
      {20, 15, 0},     // not moved
      {21, 16, 1},     // one pixel is 50/43 positions
      {41, 36, 24},    // (21 * 50 + 21) / 43
      {63, 58, 50},    // the far end
      {200, 58, 50},   // beyond it
      {-50, 15, 0},    // before the start
      {42, 37, 26},
  };
  for (const Move& m : moves) {
    send(SEL_MOTION, m.pointer);
    EXPECT_EQ(bar->getThumbPos(), m.thumbPos) << m.pointer;
    EXPECT_EQ(bar->getPosition(), m.pos) << m.pointer;
  }
  EXPECT_EQ(target.positions(SEL_CHANGED), (std::vector<FXint>{1, 24, 50, 0, 26}));
  send(SEL_LEFTBUTTONRELEASE, 42);
  EXPECT_EQ(target.positions(SEL_COMMAND), (std::vector<FXint>{26}));
  // Let go, the thumb shows the position exactly.
  EXPECT_EQ(bar->getThumbPos(), 15 + 43 * 26 / 50);
  // Motion without a button does nothing.
  EXPECT_EQ(send(SEL_MOTION, 80), 0);
  EXPECT_EQ(bar->getPosition(), 26);
}

TEST_F(Bar, MiddleButtonJumpsAndRightButtonDragsFinely) {
  make();
  bar->setPage(50);
  // The thumb's middle jumps to the pointer and follows it.
  send(SEL_MIDDLEBUTTONPRESS, 60);
  EXPECT_EQ(bar->getMode(), FXScrollbar::MODE_DRAG);
  EXPECT_EQ(bar->getThumbPos(), 39);
  EXPECT_EQ(bar->getPosition(), 28);  // (24 * 50 + 21) / 43
  send(SEL_MOTION, 61);
  EXPECT_EQ(bar->getPosition(), 29);
  send(SEL_MIDDLEBUTTONRELEASE, 61);
  EXPECT_EQ(target.positions(SEL_COMMAND), (std::vector<FXint>{29}));

  // One unit a pixel, wherever the drag starts; another button's release does not end it.
  target.heard.clear();
  send(SEL_RIGHTBUTTONPRESS, 100);
  EXPECT_EQ(bar->getMode(), FXScrollbar::MODE_FINE_DRAG);
  send(SEL_MOTION, 97);
  EXPECT_EQ(bar->getPosition(), 26);
  send(SEL_LEFTBUTTONRELEASE, 97);
  EXPECT_EQ(bar->getMode(), FXScrollbar::MODE_FINE_DRAG);
  send(SEL_MOTION, 110);
  EXPECT_EQ(bar->getPosition(), 39);
  send(SEL_RIGHTBUTTONRELEASE, 110);
  EXPECT_EQ(target.positions(SEL_CHANGED), (std::vector<FXint>{26, 39}));
  EXPECT_EQ(target.positions(SEL_COMMAND), (std::vector<FXint>{39}));
}

TEST_F(Bar, HorizontalBarsWorkAlongX) {
  make(SCROLLBAR_HORIZONTAL);
  send(SEL_LEFTBUTTONPRESS, 110);  // right arrow
  EXPECT_EQ(bar->getMode(), FXScrollbar::MODE_INC);
  EXPECT_EQ(bar->getPosition(), 3);
  send(SEL_LEFTBUTTONRELEASE, 110);
  send(SEL_LEFTBUTTONPRESS, 60);
  EXPECT_EQ(bar->getMode(), FXScrollbar::MODE_PAGE_INC);
  send(SEL_LEFTBUTTONRELEASE, 60);
  EXPECT_EQ(target.positions(SEL_COMMAND), (std::vector<FXint>{3, 13}));
}

TEST_F(Bar, WheelMovesByLinesOrPagesAndCommandsAtOnce) {
  make();
  bar->setPosition(50);
  struct Turn {
    FXint code;
    FXuint state;
    FXint pos;
  };
  const Turn turns[] = {
      {-120, 0, 53},           // towards the user: down a line
      {120, 0, 50},            // away: up
      {-240, 0, 56},           // two notches
      {-120, CONTROLMASK, 66}, // a page
      {-1200, CONTROLMASK, 90},
      {12000, 0, 0},
  };
  for (const Turn& t : turns) {
    send(SEL_MOUSEWHEEL, 50, t.state, t.code);
    EXPECT_EQ(bar->getPosition(), t.pos) << t.code;
  }
  EXPECT_EQ(target.positions(SEL_COMMAND), (std::vector<FXint>{53, 50, 56, 66, 90, 0}));
  EXPECT_TRUE(target.positions(SEL_CHANGED).empty());
  bar->setScrollbarStyle(SCROLLBAR_WHEELJUMP);
  send(SEL_MOUSEWHEEL, 50, 0, -120);
  EXPECT_EQ(bar->getPosition(), 10);
}

TEST_F(Bar, ValueMessages) {
  make();
  FXint v = 42;
  bar->handle(&target, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTVALUE), &v);
  EXPECT_EQ(bar->getPosition(), 42);
  bar->handle(&target, FXSEL(SEL_COMMAND, FXWindow::ID_SETVALUE), reinterpret_cast<void*>(95));
  EXPECT_EQ(bar->getPosition(), 90);
  v = 0;
  bar->handle(&target, FXSEL(SEL_COMMAND, FXWindow::ID_GETINTVALUE), &v);
  EXPECT_EQ(v, 90);
  FXint r[2] = {0, 40};
  bar->handle(&target, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTRANGE), r);
  EXPECT_EQ(bar->getRange(), 40);
  EXPECT_EQ(bar->getPosition(), 30);
  FXint got[2] = {-1, -1};
  bar->handle(&target, FXSEL(SEL_COMMAND, FXWindow::ID_GETINTRANGE), got);
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[1], 40);
  EXPECT_TRUE(target.heard.empty());
}

TEST_F(Bar, DisabledBarsIgnoreInputAndUngrabEndsADrag) {
  make();
  bar->disable();
  EXPECT_EQ(send(SEL_LEFTBUTTONPRESS, 5), 0);
  EXPECT_EQ(send(SEL_MOUSEWHEEL, 50, 0, -120), 0);
  EXPECT_EQ(bar->getPosition(), 0);
  bar->enable();
  bar->setPosition(50);
  target.heard.clear();
  send(SEL_LEFTBUTTONPRESS, 5);
  bar->handle(h.app, FXSEL(SEL_UNGRABBED, 0), &ev);
  EXPECT_EQ(bar->getMode(), FXScrollbar::MODE_NONE);
  EXPECT_EQ(target.positions(SEL_COMMAND), (std::vector<FXint>{47}));
  wait(2000);
  EXPECT_EQ(bar->getPosition(), 47);  // no repeat after the grab is gone
}

}  // namespace
