// Spinners: the arrows, Up and Down and the wheel step the value within the range (round
// it when cyclic) and send one SEL_COMMAND per change; typing sends SEL_CHANGED for numbers
// within the range and Return takes the typed value cut to the range; at a limit the
// update walk disables the arrow that would pass it; the value messages are quiet; the
// field and arrows are laid out side by side and the stock frame is drawn at 8 bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/xp_fixture.h"
#include "toolkit/FXArrowButton.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXShell.h"
#include "toolkit/FXSpinner.h"
#include "toolkit/FXTextField.h"
#include "toolkit/fxkeys.h"

namespace {

struct Msg {
  FXuint type;
  std::intptr_t value;
  bool operator==(const Msg& o) const { return type == o.type && value == o.value; }
};
std::ostream& operator<<(std::ostream& os, const Msg& m) {
  return os << "{" << m.type << "," << m.value << "}";
}

class Recorder : public FXObject {
  FXDECLARE(Recorder)
public:
  long onMessage(FXObject*, FXSelector sel, void* ptr) {
    if (FXSELTYPE(sel) != SEL_COMMAND && FXSELTYPE(sel) != SEL_CHANGED) return 0;
    got.push_back({FXSELTYPE(sel), reinterpret_cast<std::intptr_t>(ptr)});
    return 1;
  }
  std::vector<Msg> got;
};
const FXMapEntry RecorderMap[] = {FXMAPTYPES(SEL_COMMAND, SEL_CHANGED, Recorder::onMessage)};
FXIMPLEMENT(Recorder, FXObject, RecorderMap, ARRAYNUMBER(RecorderMap))

Msg command(std::intptr_t v) { return {SEL_COMMAND, v}; }
Msg changed(std::intptr_t v) { return {SEL_CHANGED, v}; }

std::string utf8(const FXWString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

struct Spinners : ::testing::Test {
  FXSpinner* make(FXuint opts = SPIN_NORMAL) {
    auto* s = new FXSpinner(&shell, 4, &rec, 6, opts);
    s->position(0, 0, 80, 20);
    s->layout();
    return s;
  }
  void click(FXWindow* w) {
    w->handle(app, FXSEL(SEL_LEFTBUTTONPRESS, 0), &ev);
    w->handle(app, FXSEL(SEL_LEFTBUTTONRELEASE, 0), &ev);
  }
  long key(FXWindow* w, FXuint code, const char16_t* text = u"") {
    ev.code = static_cast<FXint>(code);
    ev.text = FXWString(text);
    ev.state = 0;
    long r = w->handle(app, FXSEL(SEL_KEYPRESS, 0), &ev);
    w->handle(app, FXSEL(SEL_KEYRELEASE, 0), &ev);
    return r;
  }
  xpt::Screen screen;
  // The application is created before any window of the test is made.
  bool created = (screen.app.create(), true);
  FXApp* app = &screen.app;
  FXShell shell{app, nullptr, 0, 0, 0, 200, 100};
  Recorder rec;
  FXEvent ev;
};

TEST_F(Spinners, StepsTable) {
  struct Case {
    const char* name;
    FXuint opts;
    FXint lo, hi, incr, start;
    std::vector<int> steps;  // +1 up arrow, -1 down arrow, +2 Up key, -2 Down key, +3/-3 wheel
    FXint end;
    std::vector<Msg> messages;
  };
  const Case cases[] = {
      {"up arrow", 0, 0, 100, 1, 5, {1, 1}, 7, {command(6), command(7)}},
      {"down arrow", 0, 0, 100, 1, 5, {-1}, 4, {command(4)}},
      {"stops at the top", 0, 0, 10, 3, 8, {1, 1}, 10, {command(10)}},
      {"stops at the bottom", 0, -5, 5, 1, -5, {-1, -2}, -5, {}},
      {"keys", 0, 0, 100, 10, 50, {2, 2, -2}, 60, {command(60), command(70), command(60)}},
      {"wheel", 0, 0, 100, 2, 50, {3, -3, -3}, 48, {command(52), command(50), command(48)}},
      {"cyclic up wraps", SPIN_CYCLIC, 0, 9, 3, 8, {1}, 1, {command(1)}},
      {"cyclic down wraps", SPIN_CYCLIC, 1, 5, 1, 1, {-1, -1}, 4, {command(5), command(4)}},
      {"open top", SPIN_NOMAX, 0, 10, 5, 10, {1}, 15, {command(15)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec.got.clear();
    FXSpinner* s = make(c.opts);
    s->setRange(c.lo, c.hi);
    s->setIncrement(c.incr);
    s->setValue(c.start);
    for (int st : c.steps) {
      if (st == 1) click(s->getUpButton());
      if (st == -1) click(s->getDownButton());
      if (st == 2 || st == -2) key(s, st > 0 ? KEY_Up : KEY_Down);
      if (st == 3 || st == -3) {
        ev.code = st > 0 ? 120 : -120;
        s->handle(app, FXSEL(SEL_MOUSEWHEEL, 0), &ev);
      }
    }
    EXPECT_EQ(s->getValue(), c.end);
    EXPECT_EQ(utf8(s->getTextField()->getText()), std::to_string(c.end));
    EXPECT_EQ(rec.got, c.messages);
    delete s;
  }
}

TEST_F(Spinners, TypingAndReturn) {
  FXSpinner* s = make();
  s->setRange(0, 100);
  FXTextField* f = s->getTextField();
  f->setFocus();
  EXPECT_TRUE(f->hasFocus());
  key(s, KEY_a, u"");  // nothing: a bare symbol without text
  f->selectAll();
  key(s, '4', u"4");
  key(s, '2', u"2");
  EXPECT_EQ(rec.got, (std::vector<Msg>{changed(4), changed(42)}));
  EXPECT_EQ(key(s, KEY_Return), 1);
  EXPECT_EQ(rec.got.back(), command(42));
  EXPECT_EQ(s->getValue(), 42);
  // Beyond the range: no change while typing; Return cuts it to the range.
  rec.got.clear();
  key(s, '0', u"0");
  EXPECT_TRUE(rec.got.empty());
  key(s, KEY_Return);
  EXPECT_EQ(rec.got, (std::vector<Msg>{command(100)}));
  EXPECT_EQ(utf8(f->getText()), "100");
  // Letters are refused by the integer field; a lone sign is no value.
  rec.got.clear();
  f->selectAll();
  key(s, 'x', u"x");
  key(s, '-', u"-");
  EXPECT_EQ(utf8(f->getText()), "-");
  EXPECT_TRUE(rec.got.empty());
  key(s, KEY_Return);
  EXPECT_EQ(s->getValue(), 100);  // unchanged, shown again
  EXPECT_EQ(utf8(f->getText()), "100");
}

TEST_F(Spinners, ArrowsFollowTheLimitsInTheUpdateWalk) {
  FXSpinner* s = make();
  s->setRange(0, 3);
  s->setValue(3);
  shell.forceRefresh();
  EXPECT_FALSE(s->getUpButton()->isEnabled());
  EXPECT_TRUE(s->getDownButton()->isEnabled());
  s->setValue(0);
  shell.forceRefresh();
  EXPECT_TRUE(s->getUpButton()->isEnabled());
  EXPECT_FALSE(s->getDownButton()->isEnabled());
  s->setCyclic(true);
  shell.forceRefresh();
  EXPECT_TRUE(s->getDownButton()->isEnabled());
  EXPECT_FALSE(s->getUpButton()->canFocus());
}

TEST_F(Spinners, ValueMessagesAndLayout) {
  FXSpinner* s = make();
  FXint v = 250;
  s->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTVALUE), &v);
  EXPECT_EQ(s->getValue(), 100);
  FXint r[2] = {-10, 10};
  s->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTRANGE), r);
  EXPECT_EQ(s->getValue(), 10);
  s->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETVALUE), reinterpret_cast<void*>(-3));
  FXint got = 0;
  s->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETINTVALUE), &got);
  EXPECT_EQ(got, -3);
  EXPECT_EQ(utf8(s->getTextField()->getText()), "-3");
  EXPECT_TRUE(rec.got.empty());
  // The field on the left, the arrows stacked at the right, each half the height.
  FXint bw = s->getUpButton()->getDefaultWidth();
  EXPECT_EQ(s->getUpButton()->getX(), 80 - bw);
  EXPECT_EQ(s->getUpButton()->getHeight(), 10);
  EXPECT_EQ(s->getDownButton()->getY(), 10);
  EXPECT_EQ(s->getTextField()->getWidth(), 80 - bw);
  EXPECT_EQ(s->getDefaultWidth(), s->getTextField()->getDefaultWidth() + bw);
  // Without text the arrows take the whole width.
  s->setTextVisible(false);
  s->layout();
  EXPECT_EQ(s->getUpButton()->getWidth(), 80);
}

TEST(SpinnerPaint, StockFrameAt8Bits) {
  tkd::Drawing d(8, 0);
  d.app()->create();
  FXShell top(d.app(), nullptr, 0, 0, 0, 60, 20);
  auto* s = new FXSpinner(&top, 3, nullptr, 0, FRAME_SUNKEN | FRAME_THICK);
  s->setBackColor(0xffffffffu);
  s->position(0, 0, 60, 20);
  s->layout();
  FXImage image(d.app(), nullptr, IMAGE_OWNED | IMAGE_KEEP, 60, 20);
  image.create();
  {
    FXDCWindow dc(&image);
    s->paint(dc, 0, 0, 60, 20);
  }
  auto px = tkd::pixels_of(image);
  // The double-sunken frame: shadow along the top, hilite down the right edge.
  EXPECT_EQ(px[0], px[30]);
  EXPECT_NE(px[0], px[59]);
  EXPECT_EQ(px[59], px[size_t(10) * 60 + 59]);
  EXPECT_NE(px[0], 0xffffffu);
  EXPECT_EQ(px[size_t(10) * 60 + 30], 0xffffffu);  // the inside in the back colour
  EXPECT_EQ(s->getTextField()->getX(), 2);  // the field inside the frame
}

}  // namespace
