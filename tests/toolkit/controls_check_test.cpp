// Check and radio buttons: scripted presses, releases, crossings, Space and hot keys change
// the state and send the target one SEL_COMMAND with the new state only when a press ends
// on a change; the value messages set and read the state without a command; radios clear
// the rest of their group through the parent or follow the target's SEL_UPDATE; the box is
// 13 pixels in the plain theme, placed before the text; and the stock boxes are checked
// pixel by pixel on an 8-bit screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/dc_fixture.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXCheckButton.h"
#include "toolkit/FXAccelTable.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXGroupBox.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXRadioButton.h"
#include "toolkit/FXShell.h"
#include "toolkit/FXTopWindow.h"
#include "tests/toolkit/toolkit_harness.h"
#include "toolkit/fxkeys.h"

namespace {

// Records the commands it receives (sender, id, data).
class Recorder : public FXObject {
  FXDECLARE(Recorder)
public:
  struct Command {
    FXObject* sender;
    FXuint id;
    std::intptr_t data;
  };
  long onCommand(FXObject* sender, FXSelector sel, void* ptr) {
    commands.push_back({sender, FXSELID(sel), reinterpret_cast<std::intptr_t>(ptr)});
    return 1;
  }
  // The radio protocol of a shared target: the radio whose id is the choice is checked.
  long onUpdate(FXObject* sender, FXSelector sel, void*) {
    updates++;
    if (!answerUpdates) return 0;
    FXuint id = FXSELID(sel) == choice ? FXWindow::ID_CHECK : FXWindow::ID_UNCHECK;
    sender->handle(this, FXSEL(SEL_COMMAND, id), nullptr);
    return 1;
  }
  std::vector<Command> commands;
  bool answerUpdates = false;
  FXuint choice = 0;
  int updates = 0;
};
const FXMapEntry RecorderMap[] = {FXMAPTYPE(SEL_COMMAND, Recorder::onCommand),
                                  FXMAPTYPE(SEL_UPDATE, Recorder::onUpdate)};
FXIMPLEMENT(Recorder, FXObject, RecorderMap, ARRAYNUMBER(RecorderMap))

enum Step { PRESS, RELEASE, LEAVE, ENTER, SPACE_DOWN, SPACE_UP, HOT_DOWN, HOT_UP, UNGRAB, KEY_A_DOWN };

struct Buttons : ::testing::Test {
  FXApp app{u"test", u"vendor"};
  FXShell shell{&app, nullptr, 0, 0, 0, 200, 100};
  Recorder rec;
  FXEvent ev;
  long send(FXObject* to, FXuint type, FXuint id = 0, FXuint code = 0) {
    ev.code = static_cast<FXint>(code);
    return to->handle(&app, FXSEL(type, id), &ev);
  }
  void step(FXObject* b, Step s) {
    switch (s) {
      case PRESS: send(b, SEL_LEFTBUTTONPRESS); break;
      case RELEASE: send(b, SEL_LEFTBUTTONRELEASE); break;
      case LEAVE: send(b, SEL_LEAVE); break;
      case ENTER: send(b, SEL_ENTER); break;
      case SPACE_DOWN: send(b, SEL_KEYPRESS, 0, KEY_space); break;
      case SPACE_UP: send(b, SEL_KEYRELEASE, 0, KEY_space); break;
      case HOT_DOWN: send(b, SEL_KEYPRESS, FXWindow::ID_HOTKEY); break;
      case HOT_UP: send(b, SEL_KEYRELEASE, FXWindow::ID_HOTKEY); break;
      case UNGRAB: send(b, SEL_UNGRABBED); break;
      case KEY_A_DOWN: send(b, SEL_KEYPRESS, 0, KEY_a); break;
    }
  }
};

TEST_F(Buttons, CheckButtonEventsTable) {
  struct Case {
    const char* name;
    FXuchar start;
    bool enabled;
    std::vector<Step> steps;
    FXuchar end;
    std::vector<std::intptr_t> commands;
  };
  const Case cases[] = {
      {"click checks", FALSE, true, {PRESS, RELEASE}, TRUE, {TRUE}},
      {"click unchecks", TRUE, true, {PRESS, RELEASE}, FALSE, {FALSE}},
      {"maybe becomes checked", MAYBE, true, {PRESS, RELEASE}, TRUE, {TRUE}},
      {"two clicks", FALSE, true, {PRESS, RELEASE, PRESS, RELEASE}, FALSE, {TRUE, FALSE}},
      {"leave before release", FALSE, true, {PRESS, LEAVE, RELEASE}, FALSE, {}},
      {"leave and back", FALSE, true, {PRESS, LEAVE, ENTER, RELEASE}, TRUE, {TRUE}},
      {"release without press", FALSE, true, {RELEASE}, FALSE, {}},
      {"lost grab", FALSE, true, {PRESS, UNGRAB, RELEASE}, FALSE, {}},
      {"space", FALSE, true, {SPACE_DOWN, SPACE_UP}, TRUE, {TRUE}},
      {"space repeat", FALSE, true, {SPACE_DOWN, SPACE_DOWN, SPACE_UP}, TRUE, {TRUE}},
      {"space with the pointer passing", FALSE, true, {SPACE_DOWN, LEAVE, ENTER, LEAVE, SPACE_UP},
       TRUE, {TRUE}},
      {"other key", FALSE, true, {KEY_A_DOWN}, FALSE, {}},
      {"hot key", TRUE, true, {HOT_DOWN, HOT_UP}, FALSE, {FALSE}},
      {"disabled", FALSE, false, {PRESS, RELEASE, SPACE_DOWN, SPACE_UP, HOT_DOWN, HOT_UP},
       FALSE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec.commands.clear();
    auto* b = new FXCheckButton(&shell, u"&Keep", &rec, 5);
    b->show();
    b->setCheck(c.start);
    if (!c.enabled) b->disable();
    for (Step s : c.steps) step(b, s);
    EXPECT_EQ(b->getCheck(), c.end);
    ASSERT_EQ(rec.commands.size(), c.commands.size());
    for (size_t i = 0; i < c.commands.size(); ++i) {
      EXPECT_EQ(rec.commands[i].sender, b);
      EXPECT_EQ(rec.commands[i].id, 5u);
      EXPECT_EQ(rec.commands[i].data, c.commands[i]);
    }
    EXPECT_FALSE(b->isPressed());
    // The pointer and the hot key bring the focus; keys come to a focused button.
    if (c.enabled && (c.steps[0] == PRESS || c.steps[0] == HOT_DOWN)) {
      EXPECT_TRUE(b->hasFocus());
    }
    delete b;
  }
}

TEST_F(Buttons, ValueMessagesNeverNotify) {
  for (int kind = 0; kind < 2; ++kind) {
    FXCheckBox* b = kind ? static_cast<FXCheckBox*>(new FXCheckButton(&shell, u"C", &rec, 1))
                         : static_cast<FXCheckBox*>(new FXRadioButton(&shell, u"R", &rec, 1));
    struct Case {
      FXuint id;
      std::intptr_t arg;  // value for SETINTVALUE, data for SETVALUE
      FXuchar expect;
    };
    const Case cases[] = {
        {FXWindow::ID_CHECK, 0, TRUE},       {FXWindow::ID_UNCHECK, 0, FALSE},
        {FXWindow::ID_UNKNOWN, 0, MAYBE},    {FXWindow::ID_SETVALUE, 1, TRUE},
        {FXWindow::ID_SETVALUE, 0, FALSE},   {FXWindow::ID_SETINTVALUE, 2, MAYBE},
        {FXWindow::ID_SETINTVALUE, 1, TRUE}, {FXWindow::ID_SETINTVALUE, 0, FALSE},
        {FXWindow::ID_SETINTVALUE, 7, TRUE},
    };
    for (const Case& c : cases) {
      FXint v = static_cast<FXint>(c.arg);
      void* data = c.id == FXWindow::ID_SETINTVALUE ? static_cast<void*>(&v)
                                                     : reinterpret_cast<void*>(c.arg);
      EXPECT_EQ(b->handle(nullptr, FXSEL(SEL_COMMAND, c.id), data), 1);
      EXPECT_EQ(b->getCheck(), c.expect) << c.id << " " << c.arg;
      FXint got = -1;
      b->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETINTVALUE), &got);
      EXPECT_EQ(got, c.expect);
    }
    EXPECT_TRUE(rec.commands.empty());
    delete b;
  }
}

TEST_F(Buttons, RadioGroupThroughTheGroupBox) {
  FXGroupBox group(&shell, u"Mode");
  FXRadioButton* r[3];
  for (int i = 0; i < 3; ++i) {
    r[i] = new FXRadioButton(&group, u"R", &rec, 20 + i);
    r[i]->show();
  }
  r[1]->setCheck(TRUE);
  // Setting the first clears the others and tells the target once, with 1.
  step(r[0], PRESS);
  step(r[0], RELEASE);
  EXPECT_EQ(r[0]->getCheck(), TRUE);
  EXPECT_EQ(r[1]->getCheck(), FALSE);
  EXPECT_EQ(r[2]->getCheck(), FALSE);
  ASSERT_EQ(rec.commands.size(), 1u);
  EXPECT_EQ(rec.commands[0].id, 20u);
  EXPECT_EQ(rec.commands[0].data, 1);
  // A click on the set radio leaves it set and sends nothing.
  step(r[0], PRESS);
  step(r[0], RELEASE);
  EXPECT_EQ(r[0]->getCheck(), TRUE);
  EXPECT_EQ(rec.commands.size(), 1u);
  // Space on the third moves the choice; leaving during a press cancels.
  step(r[2], PRESS);
  step(r[2], LEAVE);
  step(r[2], RELEASE);
  EXPECT_EQ(r[2]->getCheck(), FALSE);
  EXPECT_EQ(r[0]->getCheck(), TRUE);
  step(r[2], SPACE_DOWN);
  step(r[2], SPACE_UP);
  EXPECT_EQ(r[0]->getCheck(), FALSE);
  EXPECT_EQ(r[2]->getCheck(), TRUE);
  ASSERT_EQ(rec.commands.size(), 2u);
  EXPECT_EQ(rec.commands[1].id, 22u);
}

TEST_F(Buttons, RadioGroupThroughTheTargetsUpdate) {
  FXRadioButton* r[3];
  for (int i = 0; i < 3; ++i) {
    r[i] = new FXRadioButton(&shell, u"R", &rec, 30 + i);
    r[i]->show();
  }
  rec.answerUpdates = true;
  rec.choice = 31;
  shell.forceRefresh();
  EXPECT_EQ(r[0]->getCheck(), FALSE);
  EXPECT_EQ(r[1]->getCheck(), TRUE);
  step(r[2], PRESS);
  // While pressed the update walk leaves the radio alone.
  shell.forceRefresh();
  EXPECT_EQ(r[2]->getCheck(), TRUE);
  step(r[2], RELEASE);
  ASSERT_EQ(rec.commands.size(), 1u);
  rec.choice = rec.commands[0].id;
  shell.forceRefresh();
  EXPECT_EQ(r[1]->getCheck(), FALSE);
  EXPECT_EQ(r[2]->getCheck(), TRUE);
}

// The arrows move through the radios of one parent and choose the one they reach, as a
// press there would: Down and Right to the next, Up and Left to the previous, round the
// ends, past a hidden or disabled radio. A radio alone leaves the arrow unanswered (the
// shell then moves the focus on).
TEST_F(Buttons, ArrowsChooseTheNeighbouringRadio) {
  FXGroupBox group(&shell, u"Mode");
  FXRadioButton* r[4];
  for (int i = 0; i < 4; ++i) {
    r[i] = new FXRadioButton(&group, u"R", &rec, 40 + i);
    r[i]->show();
  }
  r[2]->disable();
  r[0]->setCheck(TRUE);
  r[0]->setFocus();
  struct Case {
    FXuint key;
    int chosen;
  } const cases[] = {{KEY_Down, 1}, {KEY_Right, 3}, {KEY_Down, 0}, {KEY_Up, 3}, {KEY_Left, 1}, {KEY_KP_Up, 0}};
  int at = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(send(r[at], SEL_KEYPRESS, 0, c.key), 1) << c.key;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i]->getCheck(), i == c.chosen ? TRUE : FALSE) << c.key << " " << i;
    EXPECT_TRUE(r[c.chosen]->hasFocus()) << c.key;
    ASSERT_FALSE(rec.commands.empty());
    EXPECT_EQ(rec.commands.back().id, FXuint(40 + c.chosen));
    EXPECT_EQ(rec.commands.back().data, 1);
    at = c.chosen;
  }
  EXPECT_EQ(rec.commands.size(), std::size(cases));
  // Keys other than the arrows are the check box's: a letter chooses nothing.
  EXPECT_EQ(send(r[at], SEL_KEYPRESS, 0, KEY_a), 0);
  EXPECT_EQ(rec.commands.size(), std::size(cases));

  FXGroupBox alone(&shell, u"One");
  auto* only = new FXRadioButton(&alone, u"R", &rec, 50);
  only->show();
  EXPECT_EQ(send(only, SEL_KEYPRESS, 0, KEY_Down), 0);
  EXPECT_EQ(rec.commands.size(), std::size(cases));
}

TEST_F(Buttons, AutoGrayWithoutAnUpdateAnswer) {
  auto* b = new FXCheckButton(&shell, u"C", &rec, 1, CHECKBUTTON_NORMAL | CHECKBUTTON_AUTOGRAY);
  b->show();
  shell.forceRefresh();  // the recorder does not answer
  EXPECT_FALSE(b->isEnabled());
}

TEST(CheckHotKey, TheLabelsHotKeyReachesTheButtonThroughTheShell) {
  {
    tk::Harness h;
    // Every letter is its own key (the opened display installed the keyboard's lookup).
    fxsetKeysymLookup([](FXwchar c) -> FXuint { return c; });
    Recorder rec;
    FXTopWindow top(h.app, u"t", 0, 0, 0, 100, 50);
    auto* c = new FXCheckButton(&top, u"&Keep", &rec, 4);
    auto* r = new FXRadioButton(&top, u"&Other", &rec, 5);
    EXPECT_EQ(c->getHotKey(), (FXuint('k') | (ALTMASK << 16)));
    FXEvent ev;
    ev.code = 'k';
    ev.state = ALTMASK;
    top.handle(h.app, FXSEL(SEL_KEYPRESS, 0), &ev);
    top.handle(h.app, FXSEL(SEL_KEYRELEASE, 0), &ev);
    EXPECT_EQ(c->getCheck(), TRUE);
    EXPECT_TRUE(c->hasFocus());
    ev.code = 'o';
    top.handle(h.app, FXSEL(SEL_KEYPRESS, 0), &ev);
    top.handle(h.app, FXSEL(SEL_KEYRELEASE, 0), &ev);
    EXPECT_EQ(r->getCheck(), TRUE);
    ASSERT_EQ(rec.commands.size(), 2u);
    EXPECT_EQ(rec.commands[0].id, 4u);
    EXPECT_EQ(rec.commands[1].id, 5u);
    // A deleted button gives its key back.
    delete c;
    EXPECT_FALSE(top.getAccelTable()->hasAccel(FXuint('k') | (ALTMASK << 16)));
  }
  fxsetKeysymLookup(nullptr);
}

TEST(CheckLayout, BoxBeforeTheText) {
  tkd::Drawing d(8, 0);  // the plain theme: the stock 13-pixel box
  d.app()->create();
  FXComposite shell(d.app(), nullptr, 0, 0, 0, 200, 40);
  // The test font advances 6 pixels a letter: "Ab" is 12 wide.
  auto* c = new FXCheckButton(&shell, u"Ab", nullptr, 0, FXuint(CHECKBUTTON_NORMAL) | JUSTIFY_LEFT, 0,
                              0, 0, 0, 2, 2, 2, 2);
  auto* bare = new FXCheckButton(&shell, u"", nullptr, 0, CHECKBUTTON_NORMAL, 0, 0, 0, 0, 0, 0,
                                 0, 0);
  EXPECT_EQ(c->getDefaultWidth(), 2 + 13 + 4 + 12 + 2);
  EXPECT_EQ(bare->getDefaultWidth(), 13);
  EXPECT_EQ(bare->getDefaultHeight(), 13);
  EXPECT_GE(c->getDefaultHeight(), 13 + 4);
  c->position(0, 0, 60, 20);
  c->layout();
  EXPECT_EQ(c->getBoxX(), 2);
  EXPECT_EQ(c->getBoxSize(), 13);
  EXPECT_EQ(c->getTextX(), 2 + 13 + 4);
  // Centred: box and text as one group in the middle.
  auto* mid = new FXCheckButton(&shell, u"Ab", nullptr, 0, CHECKBUTTON_NORMAL, 0, 0, 0, 0, 0,
                                0, 0, 0);
  mid->position(0, 0, 129, 20);
  mid->layout();
  EXPECT_EQ(mid->getBoxX(), (129 - (13 + 4 + 12)) / 2);
  EXPECT_EQ(mid->getTextX(), mid->getBoxX() + 17);
}

// The box painted at the top left of a 16 x 14 image, as a grid of colour letters.
const FXColor kBase = 0xffccccccu, kHilite = 0xffffffffu, kShadow = 0xff999999u,
              kBorder = 0xff000000u, kBox = 0xff00ffffu, kText = 0xffff0000u,
              kBack = 0xff0000ffu, kDot = 0xff00ff00u;

std::string boxGrid(FXApp* app, bool radio, FXuchar state, bool enabled) {
  FXComposite shell(app, nullptr, 0, 0, 0, 16, 14);
  FXCheckBox* b;
  if (radio) {
    auto* r = new FXRadioButton(&shell, u"", nullptr, 0, FXuint(RADIOBUTTON_NORMAL) | JUSTIFY_LEFT |
                                JUSTIFY_TOP, 0, 0, 0, 0, 0, 0, 0, 0);
    r->setDiskColor(kBox);
    r->setRadioColor(kDot);
    b = r;
  } else {
    auto* c = new FXCheckButton(&shell, u"", nullptr, 0, FXuint(CHECKBUTTON_NORMAL) | JUSTIFY_LEFT |
                                JUSTIFY_TOP, 0, 0, 0, 0, 0, 0, 0, 0);
    c->setBoxColor(kBox);
    b = c;
  }
  b->setBaseColor(kBase);
  b->setHiliteColor(kHilite);
  b->setShadowColor(kShadow);
  b->setBorderColor(kBorder);
  b->setTextColor(kText);
  b->setBackColor(kBack);
  b->setCheck(state);
  if (!enabled) b->disable();
  b->position(0, 0, 16, 14);
  b->layout();
  FXImage image(app, nullptr, IMAGE_OWNED | IMAGE_KEEP, 16, 14);
  image.create();
  {
    FXDCWindow dc(&image);
    b->paint(dc, 0, 0, 16, 14);
  }
  std::string out;
  auto px = tkd::pixels_of(image);
  for (FXint y = 0; y < 13; ++y) {
    for (FXint x = 0; x < 13; ++x) {
      FXColor c = px[size_t(y) * 16 + x];
      auto is = [c](FXColor want) { return c == (want & 0x00ffffffu); };
      out += is(kBase) ? 'B' : is(kHilite) ? 'H' : is(kShadow) ? 'S' : is(kBorder) ? 'K'
           : is(kBox) ? 'D' : is(kText) ? 'T' : is(kBack) ? '.' : is(kDot) ? 'R' : '?';
    }
    out += '\n';
  }
  return out;
}

TEST(CheckPaint, StockBoxesAt8Bits) {
  tkd::Drawing d(8, 0);
  d.app()->create();
  EXPECT_EQ(boxGrid(d.app(), false, FALSE, true),
            "SSSSSSSSSSSSH\n"
            "SKKKKKKKKKKBH\n"
            "SKDDDDDDDDDBH\n"
            "SKDDDDDDDDDBH\n"
            "SKDDDDDDDDDBH\n"
            "SKDDDDDDDDDBH\n"
            "SKDDDDDDDDDBH\n"
            "SKDDDDDDDDDBH\n"
            "SKDDDDDDDDDBH\n"
            "SKDDDDDDDDDBH\n"
            "SKDDDDDDDDDBH\n"
            "SBBBBBBBBBBBH\n"
            "HHHHHHHHHHHHH\n");
  EXPECT_EQ(boxGrid(d.app(), false, TRUE, true),
            "SSSSSSSSSSSSH\n"
            "SKKKKKKKKKKBH\n"
            "SKDDDDDDDDDBH\n"
            "SKDDDDDDDTDBH\n"
            "SKDDDDDDTTDBH\n"
            "SKDTDDDTTTDBH\n"
            "SKDTTDTTTDDBH\n"
            "SKDTTTTTDDDBH\n"
            "SKDDTTTDDDDBH\n"
            "SKDDDTDDDDDBH\n"
            "SKDDDDDDDDDBH\n"
            "SBBBBBBBBBBBH\n"
            "HHHHHHHHHHHHH\n");
  // MAYBE and disabled: the inside in the base colour, the tick in the shadow colour.
  std::string maybe = boxGrid(d.app(), false, MAYBE, true);
  EXPECT_EQ(maybe, boxGrid(d.app(), false, TRUE, false));
  EXPECT_EQ(maybe.find('D'), std::string::npos);
  EXPECT_EQ(maybe.find('T'), std::string::npos);
  EXPECT_EQ(maybe[5 * 14 + 3], 'S');

  EXPECT_EQ(boxGrid(d.app(), true, TRUE, true),
            "....SSSS.....\n"
            "..SSKKKKSS...\n"
            ".SKKDDDDKBH..\n"
            ".SKDDDDDDBH..\n"
            "SKDDDRRDDDBH.\n"
            "SKDDRRRRDDBH.\n"
            "SKDDRRRRDDBH.\n"
            "SKDDDRRDDDBH.\n"
            ".SKDDDDDDBH..\n"
            ".SBBDDDDBBH..\n"
            "..HHBBBBHH...\n"
            "....HHHH.....\n"
            ".............\n");
  std::string off = boxGrid(d.app(), true, FALSE, true);
  EXPECT_EQ(off.find('R'), std::string::npos);
}

}  // namespace
