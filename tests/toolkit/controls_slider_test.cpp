// Sliders: a table of scripted presses, drags, releases, timer steps and keys checks the
// value and every message to the target (SEL_CHANGED while the pointer holds the head or
// steps beside it, one SEL_COMMAND at the end, SEL_COMMAND for each key move, nothing for a
// move that changes nothing); the value messages clamp to the range and never notify; the
// head's position follows the value in both directions; and the stock look is checked
// pixel by pixel on an 8-bit screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/dc_fixture.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXShell.h"
#include "toolkit/FXSlider.h"
#include "toolkit/fxkeys.h"

namespace {

// One recorded notification. The value travels inside the message's pointer argument, so data
// holds it as an integer and is never used as an address.
struct Msg {
  FXuint type, id;
  std::intptr_t data;
  bool operator==(const Msg& o) const { return type == o.type && id == o.id && data == o.data; }
};
// Lets gtest print the differing entries when two message lists don't match. It sits in the same
// namespace as Msg so that argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const Msg& m) {
  return os << "{" << m.type << "," << m.id << "," << m.data << "}";
}

class Recorder : public FXObject {
  FXDECLARE(Recorder)
public:
  // The map routes every message type here, and only the two value notifications are kept. Other
  // traffic from the slider would otherwise break the exact list comparison in the tests.
  long onMessage(FXObject*, FXSelector sel, void* ptr) {
    if (FXSELTYPE(sel) == SEL_COMMAND || FXSELTYPE(sel) == SEL_CHANGED)
      got.push_back({FXSELTYPE(sel), FXSELID(sel), reinterpret_cast<std::intptr_t>(ptr)});
    return 0;
  }
  std::vector<Msg> got;
};
const FXMapEntry RecorderMap[] = {FXMAPTYPES(SEL_NONE, SEL_LAST, Recorder::onMessage)};
FXIMPLEMENT(Recorder, FXObject, RecorderMap, ARRAYNUMBER(RecorderMap))

enum Kind { PRESS, MIDDLE, MOTION, RELEASE, TICK, KEY, WHEEL, UNGRAB };
struct Ev {
  Kind kind;
  // Unused by TICK and UNGRAB, whose table rows pass 0.
  FXint arg;  // pointer coordinate along the slider, key symbol or wheel amount
};

// The id 9 must match the one make() gives the slider, since Msg equality compares ids too.
Msg changed(std::intptr_t v) { return {SEL_CHANGED, 9, v}; }
Msg command(std::intptr_t v) { return {SEL_COMMAND, 9, v}; }

struct Sliders : ::testing::Test {
  FXApp app{u"test", u"vendor"};
  // Built from &app, so it has to stay declared after app: members are constructed in declaration
  // order and destroyed in reverse.
  FXShell shell{&app, nullptr, 0, 0, 0, 300, 300};
  Recorder rec;
  FXEvent ev;
  // Turns one scripted event into a toolkit message and hands it straight to the slider, with no
  // event loop or real timer. The same ev is reused between calls, so the code and both
  // coordinates are rewritten each time.
  void send(FXSlider* s, const Ev& e) {
    ev.code = 0;
    // The argument runs along the slider; the cross coordinate 5 stays within its 11-pixel
    // thickness.
    if (s->isVertical())
      ev.win_y = e.arg, ev.win_x = 5;
    else
      ev.win_x = e.arg, ev.win_y = 5;
    FXuint type = 0, id = 0;
    switch (e.kind) {
      case PRESS: type = SEL_LEFTBUTTONPRESS; break;
      case MIDDLE: type = SEL_MIDDLEBUTTONPRESS; break;
      case MOTION: type = SEL_MOTION; break;
      case RELEASE: type = SEL_LEFTBUTTONRELEASE; break;
      // The timer message is delivered by hand, so a held step needs no waiting. The event then
      // carries coordinate 0, not the pointer's, so the slider has to go by the position it got at
      // the press.
      case TICK: type = SEL_TIMEOUT, id = FXSlider::ID_AUTOSLIDE; break;
      case KEY: type = SEL_KEYPRESS, ev.code = e.arg; break;
      case WHEEL: type = SEL_MOUSEWHEEL, ev.code = e.arg; break;
      case UNGRAB: type = SEL_UNGRABBED; break;
    }
    s->handle(&app, FXSEL(type, id), &ev);
    // Each key is a full stroke. A notification sent on the release would show up as an extra
    // message.
    if (e.kind == KEY) s->handle(&app, FXSEL(SEL_KEYRELEASE, 0), &ev);
  }
  // 0..100 on a 109-pixel track with the 9-pixel head: the head starts at the value.
  FXSlider* make(FXuint opts = SLIDER_NORMAL) {
    // The shell is the parent and rec the target. EventsTable deletes its sliders itself; the
    // other tests leave them to the shell.
    auto* s = new FXSlider(&shell, &rec, 9, opts);
    if (opts & SLIDER_VERTICAL)
      s->position(0, 0, 11, 109);
    else
      s->position(0, 0, 109, 11);
    s->layout();
    return s;
  }
};

TEST_F(Sliders, EventsTable) {
  struct Case {
    const char* name;
    FXuint opts;
    FXint start, incr;
    // Sent in order to one slider, so a later event sees the state the earlier ones left.
    std::vector<Ev> events;
    FXint end;
    std::vector<Msg> messages;
    // Rows that leave this out get true; only the last row turns it off.
    bool enabled = true;
  };
  // With the head's start equal to the value, the numbers can be read off directly. At 50 the head
  // covers 50..58, so a press at 80 steps up, while one at 54 grabs it 4 pixels in, and moving to
  // 74 gives 74 - 4 = 70. A middle press centres the head: 24 - 4 = 20. Held steps of 5 towards 70
  // stop at 65, because the head then covers 65..73. Vertical positions run the other way:
  // dragging from 52 to 32 moves the head from 50 to 30, which is value 70.
  const Case cases[] = {
      {"step right", 0, 50, 1, {{PRESS, 80}, {RELEASE, 80}}, 51, {changed(51), command(51)}},
      {"step left", 0, 50, 1, {{PRESS, 10}, {RELEASE, 10}}, 49, {changed(49), command(49)}},
      {"page of ten", 0, 50, 10, {{PRESS, 90}, {RELEASE, 90}}, 60, {changed(60), command(60)}},
      {"step at the end", 0, 0, 1, {{PRESS, 0}, {RELEASE, 0}, {PRESS, 100}, {RELEASE, 100}}, 1,
       {changed(1), command(1)}},
      {"held steps stop at the pointer", 0, 50, 5,
       {{PRESS, 70}, {TICK, 0}, {TICK, 0}, {TICK, 0}, {TICK, 0}, {RELEASE, 70}}, 65,
       {changed(55), changed(60), changed(65), command(65)}},
      {"drag", 0, 50, 1, {{PRESS, 54}, {MOTION, 74}, {MOTION, 500}, {RELEASE, 500}}, 100,
       {changed(70), changed(100), command(100)}},
      {"drag below the start", 0, 50, 1, {{PRESS, 52}, {MOTION, -40}, {RELEASE, 0}}, 0,
       {changed(0), command(0)}},
      {"press on the head only", 0, 50, 1, {{PRESS, 55}, {MOTION, 55}, {RELEASE, 55}}, 50, {}},
      {"motion without a press", 0, 50, 1, {{MOTION, 80}}, 50, {}},
      {"release without a press", 0, 50, 1, {{RELEASE, 80}}, 50, {}},
      {"middle button jumps", 0, 50, 1, {{MIDDLE, 24}, {RELEASE, 24}}, 20,
       {changed(20), command(20)}},
      {"lost grab ends the drag", 0, 50, 1, {{PRESS, 54}, {MOTION, 64}, {UNGRAB, 0}, {MOTION, 90}},
       60, {changed(60), command(60)}},
      {"keys", 0, 50, 2, {{KEY, KEY_Right}, {KEY, KEY_KP_Left}, {KEY, KEY_Left}}, 48,
       {command(52), command(50), command(48)}},
      {"home and end", 0, 50, 1, {{KEY, KEY_End}, {KEY, KEY_End}, {KEY, KEY_Home}}, 0,
       {command(100), command(0)}},
      {"up is not for a horizontal slider", 0, 50, 1, {{KEY, KEY_Up}}, 50, {}},
      {"wheel", 0, 50, 3, {{WHEEL, 120}, {WHEEL, -120}, {WHEEL, -120}}, 47,
       {command(53), command(50), command(47)}},
      {"vertical: above the head is up", SLIDER_VERTICAL, 50, 1, {{PRESS, 10}, {RELEASE, 10}},
       51, {changed(51), command(51)}},
      {"vertical keys", SLIDER_VERTICAL, 50, 1, {{KEY, KEY_Up}, {KEY, KEY_Right}}, 51,
       {command(51)}},
      {"vertical drag up", SLIDER_VERTICAL, 50, 1, {{PRESS, 52}, {MOTION, 32}, {RELEASE, 32}}, 70,
       {changed(70), command(70)}},
      {"disabled", 0, 50, 1, {{PRESS, 80}, {RELEASE, 80}, {KEY, KEY_Right}, {WHEEL, 120}}, 50,
       {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared before the set-up, so a notification from setValue or setIncrement would also fail
    // the comparison below.
    rec.got.clear();
    FXSlider* s = make(c.opts);
    s->setValue(c.start);
    s->setIncrement(c.incr);
    if (!c.enabled) s->disable();
    for (const Ev& e : c.events) send(s, e);
    EXPECT_EQ(s->getValue(), c.end);
    EXPECT_EQ(rec.got, c.messages);
    delete s;
  }
}

TEST_F(Sliders, ValueMessagesClampAndStayQuiet) {
  FXSlider* s = make();
  FXint range[2] = {10, 20};
  s->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTRANGE), range);
  EXPECT_EQ(s->getValue(), 20);  // 50 cut to the new range
  FXint v = 5;
  s->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTVALUE), &v);
  EXPECT_EQ(s->getValue(), 10);
  // This message carries the number in the pointer itself, whereas ID_SETINTVALUE passes the
  // address of an FXint.
  s->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETVALUE), reinterpret_cast<void*>(15));
  FXint got = 0;
  s->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETINTVALUE), &got);
  EXPECT_EQ(got, 15);
  // Tells rounding from truncation: 17.6 must become 18, not 17.
  FXdouble d = 17.6;
  s->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETREALVALUE), &d);
  EXPECT_EQ(s->getValue(), 18);
  // Reset to a number outside the range, so a handler that wrote nothing could not pass.
  d = 0;
  s->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETREALVALUE), &d);
  EXPECT_EQ(d, 18.0);
  FXdouble dr[2] = {0, 0};
  s->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETREALRANGE), dr);
  EXPECT_EQ(dr[0], 10.0);
  EXPECT_EQ(dr[1], 20.0);
  // A reversed range is taken the right way round.
  s->setRange(40, 30);
  FXint lo, hi;
  s->getRange(lo, hi);
  EXPECT_EQ(lo, 30);
  EXPECT_EQ(hi, 40);
  // The old value 18 lies below the new range and is raised to its lower end.
  EXPECT_EQ(s->getValue(), 30);
  // Covers all the calls above, setRange included: the slider has a target, yet nothing was sent
  // to it.
  EXPECT_TRUE(rec.got.empty());
  // An empty range puts the head at the start and never divides by zero.
  s->setRange(7, 7);
  EXPECT_EQ(s->getValue(), 7);
  EXPECT_EQ(s->getHeadPos(), 0);
  EXPECT_EQ(s->valueOfHeadPos(60), 7);
}

TEST_F(Sliders, HeadPositionFollowsTheValue) {
  FXSlider* h = make();
  FXSlider* v = make(SLIDER_VERTICAL);
  // Placed by hand, because this style has a larger head and a border, and make()'s size would not
  // give one pixel per value: 124 - 2 * 2 - 20 = 100.
  FXSlider* in = new FXSlider(&shell, &rec, 9, SLIDER_INSIDE_BAR);
  in->position(0, 0, 124, 14);  // head 20 inside a 2-pixel bar: 100 pixels of travel
  in->layout();
  for (FXint val : {0, 37, 100}) {
    h->setValue(val);
    v->setValue(val);
    in->setValue(val);
    EXPECT_EQ(h->getHeadPos(), val);
    // The top is the maximum, so value 37 puts the head at 63.
    EXPECT_EQ(v->getHeadPos(), 100 - val);
    EXPECT_EQ(in->getHeadPos(), 2 + val);
    // The round trip is exact only because the travel in pixels equals the width of the range.
    EXPECT_EQ(h->valueOfHeadPos(h->getHeadPos()), val);
    EXPECT_EQ(v->valueOfHeadPos(v->getHeadPos()), val);
  }
  EXPECT_EQ(in->getHeadSize(), 20);
  EXPECT_EQ(h->getHeadSize(), 9);
  EXPECT_EQ(h->getDefaultHeight(), 11);
  // A stack object, so it is destroyed at the end of the test body while its parent shell still
  // exists.
  FXSlider ticks(&shell, nullptr, 0, SLIDER_TICKS_TOP | SLIDER_TICKS_BOTTOM);
  EXPECT_EQ(ticks.getDefaultHeight(), 11 + 8);
}

// All six differ in their lower 24 bits, the part paintRows compares, so each letter stands for
// one colour.
const FXColor kBase = 0xffccccccu, kHilite = 0xffffffffu, kShadow = 0xff999999u,
              kBorder = 0xff000000u, kSlot = 0xff00ffffu, kBack = 0xff0000ffu;

// Paints a 29 x 11 slider into an image and returns one string per row: B base, H hilite, S
// shadow, K border, D slot, '.' back, '?' anything else.
std::vector<std::string> paintRows(FXApp* app, bool enabled, FXuint opts = SLIDER_NORMAL) {
  FXComposite top(app, nullptr, 0, 0, 0, 29, 11);
  auto* s = new FXSlider(&top, nullptr, 0, opts);
  s->setBaseColor(kBase);
  s->setHiliteColor(kHilite);
  s->setShadowColor(kShadow);
  s->setBorderColor(kBorder);
  s->setSlotColor(kSlot);
  s->setBackColor(kBack);
  // The 9-pixel head leaves 29 - 9 = 20 pixels of travel, one per value, so value 10 starts the
  // head at x 10.
  s->setRange(0, 20);
  s->setValue(10);
  s->position(0, 0, 29, 11);
  s->layout();
  if (!enabled) s->disable();
  FXImage image(app, nullptr, IMAGE_OWNED | IMAGE_KEEP, 29, 11);
  image.create();
  {
    // The dc ends with this block, before the pixels are read.
    FXDCWindow dc(&image);
    s->paint(dc, 0, 0, 29, 11);
  }
  auto px = tkd::pixels_of(image);
  std::vector<std::string> rows;
  for (FXint y = 0; y < 11; ++y) {
    std::string r;
    for (FXint x = 0; x < 29; ++x) {
      FXColor c = px[size_t(y) * 29 + x];
      // The pixels come back without alpha, so the opaque constants are masked before comparing.
      auto is = [c](FXColor want) { return c == (want & 0x00ffffffu); };
      r += is(kBase) ? 'B' : is(kHilite) ? 'H' : is(kShadow) ? 'S' : is(kBorder) ? 'K'
         : is(kSlot) ? 'D' : is(kBack) ? '.' : '?';
    }
    rows.push_back(r);
  }
  return rows;
}

TEST(SliderPaint, StockLookAt8Bits) {
  tkd::Drawing d(8, 0);
  d.app()->create();
  // Range 0..20 at 10 on 29 pixels: the head covers x 10..18; the 5-pixel slot rows 3..7.
  auto on = paintRows(d.app(), true);
  EXPECT_EQ(on[0], "..........HHHHHHHHK..........");
  EXPECT_EQ(on[1], "..........HBBBBBBSK..........");
  EXPECT_EQ(on[3], "SSSSSSSSSSHBBBBBBSKSSSSSSSSSH");
  // A middle row shows the slot's two-pixel border: shadow and border colour on the left, base and
  // hilite on the right. The head replaces x 10..18.
  EXPECT_EQ(on[5], "SKDDDDDDDDHBBBBBBSKDDDDDDDDBH");
  EXPECT_EQ(on[7], "HHHHHHHHHHHBBBBBBSKHHHHHHHHHH");
  EXPECT_EQ(on[9], "..........HSSSSSSSK..........");
  EXPECT_EQ(on[10], "..........KKKKKKKKK..........");
  // Disabled: no head, the slot stippled with the base colour.
  auto off = paintRows(d.app(), false);
  EXPECT_EQ(off[0], ".............................");
  EXPECT_EQ(off[5].substr(0, 2), "SK");
  EXPECT_EQ(off[5].substr(27), "BH");
  // The 25 pixels between the borders. The exact dither pattern is left open: both colours must
  // occur and no third one, which also rules out a head, since its edges would bring in H, S or K.
  std::string inside = off[5].substr(2, 25);
  EXPECT_NE(inside.find('D'), std::string::npos);
  EXPECT_NE(inside.find('B'), std::string::npos);
  EXPECT_EQ(inside.find_first_not_of("DB"), std::string::npos);
  // Inside the bar: the sunken bar over the whole height, the head within its border.
  auto bar = paintRows(d.app(), true, SLIDER_INSIDE_BAR);
  EXPECT_EQ(bar[0], "SSSSSSSSSSSSSSSSSSSSSSSSSSSSH");
  EXPECT_EQ(bar[10], "HHHHHHHHHHHHHHHHHHHHHHHHHHHHH");
  EXPECT_EQ(bar[5].substr(0, 2), "SK");
  // The head, 20 wide, travels 5 pixels from x 2: at 10 of 20 it starts at x 4, row 2.
  EXPECT_EQ(bar[2].substr(2, 3), "DDH");
}

}  // namespace
