// Buttons inside a shell: a click (press and release over the button) sends one command to
// the target, dragging off cancels it, Space clicks, Return clicks the button that has the
// focus, and the default button when the focus is on no button (through the shell), a
// disabled button ignores everything,
// BUTTON_DEFAULT takes the default with the focus and hands it back to the initial button,
// and Tab cycles the focus around the shell.
#include <gtest/gtest.h>

#include <vector>

#include "tests/toolkit/toolkit_harness.h"
#include "toolkit/FXAccelTable.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXArrowButton.h"
#include "toolkit/FXButton.h"
#include "toolkit/FXCheckButton.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXPacker.h"
#include "toolkit/FXScrollbar.h"
#include "toolkit/FXShell.h"
#include "toolkit/FXTextField.h"
#include "toolkit/FXTopWindow.h"
#include "toolkit/fxkeys.h"

namespace {

// Records the commands it receives.
class Recorder : public FXObject {
  FXDECLARE(Recorder)
public:
  long onCommand(FXObject* sender, FXSelector sel, void*) {
    commands.push_back({sender, FXSELID(sel)});
    return 1;
  }
  long onEnter(FXObject*, FXSelector, void*) {
    ++entered;
    return 1;
  }
  std::vector<std::pair<FXObject*, FXuint>> commands;
  int entered = 0;
};
const FXMapEntry RecorderMap[] = {FXMAPTYPE(SEL_COMMAND, Recorder::onCommand),
                                  FXMAPTYPE(SEL_ENTER, Recorder::onEnter)};
FXIMPLEMENT(Recorder, FXObject, RecorderMap, ARRAYNUMBER(RecorderMap))

struct Buttons : ::testing::Test {
  FXApp app{u"test", u"vendor"};
  FXShell shell{&app, nullptr, 0, 0, 0, 200, 100};
  Recorder rec;
  FXEvent ev;
  long send(FXObject* to, FXuint type, FXuint code = 0, FXuint state = 0) {
    ev.code = static_cast<FXint>(code);
    ev.state = state;
    return to->handle(&app, FXSEL(type, 0), &ev);
  }
};

TEST_F(Buttons, ClickSpaceAndCancel) {
  auto* b = new FXButton(&shell, u"&Next", nullptr, &rec, 7);
  b->show();
  send(b, SEL_LEFTBUTTONPRESS);
  EXPECT_EQ(b->getState(), STATE_DOWN);
  EXPECT_TRUE(b->hasFocus());
  send(b, SEL_LEFTBUTTONRELEASE);
  ASSERT_EQ(rec.commands.size(), 1u);
  EXPECT_EQ(rec.commands[0].first, b);
  EXPECT_EQ(rec.commands[0].second, 7u);
  EXPECT_EQ(b->getState(), STATE_UP);

  // Off the button before the release: no command; back on, armed again.
  send(b, SEL_LEFTBUTTONPRESS);
  send(b, SEL_LEAVE);
  EXPECT_EQ(b->getState(), STATE_UP);
  send(b, SEL_LEFTBUTTONRELEASE);
  EXPECT_EQ(rec.commands.size(), 1u);
  send(b, SEL_LEFTBUTTONPRESS);
  send(b, SEL_LEAVE);
  send(b, SEL_ENTER);
  send(b, SEL_LEFTBUTTONRELEASE);
  EXPECT_EQ(rec.commands.size(), 2u);

  // A release that was never pressed here clicks nothing.
  send(b, SEL_LEFTBUTTONRELEASE);
  EXPECT_EQ(rec.commands.size(), 2u);

  send(b, SEL_KEYPRESS, KEY_space);
  send(b, SEL_KEYRELEASE, KEY_space);
  EXPECT_EQ(rec.commands.size(), 3u);
  // Return clicks the focused button, as Space does, and keypad Enter too; a button
  // without the focus that is not the default takes neither.
  send(b, SEL_KEYPRESS, KEY_Return);
  send(b, SEL_KEYRELEASE, KEY_Return);
  EXPECT_EQ(rec.commands.size(), 4u);
  send(b, SEL_KEYPRESS, KEY_KP_Enter);
  send(b, SEL_KEYRELEASE, KEY_KP_Enter);
  EXPECT_EQ(rec.commands.size(), 5u);
  b->killFocus();
  EXPECT_EQ(send(b, SEL_KEYPRESS, KEY_Return), 0);
  EXPECT_EQ(rec.commands.size(), 5u);

  b->disable();
  EXPECT_EQ(send(b, SEL_LEFTBUTTONPRESS), 0);
  send(b, SEL_LEFTBUTTONRELEASE);
  send(b, SEL_KEYPRESS, KEY_space);
  send(b, SEL_KEYRELEASE, KEY_space);
  EXPECT_EQ(rec.commands.size(), 5u);
}

TEST_F(Buttons, DefaultButtonAndReturn) {
  auto* ok = new FXButton(&shell, u"OK", nullptr, &rec, 1,
                          BUTTON_NORMAL | BUTTON_INITIAL | BUTTON_DEFAULT);
  auto* other = new FXButton(&shell, u"Other", nullptr, &rec, 2, BUTTON_NORMAL | BUTTON_DEFAULT);
  auto* plain = new FXButton(&shell, u"Plain", nullptr, &rec, 3);
  for (FXWindow* w = shell.getFirst(); w; w = w->getNext()) w->show();
  EXPECT_TRUE(ok->isDefault());

  other->setFocus();
  EXPECT_TRUE(other->isDefault());
  EXPECT_FALSE(ok->isDefault());
  // Return on the focused default button clicks it, and only it.
  send(&shell, SEL_KEYPRESS, KEY_Return);
  send(&shell, SEL_KEYRELEASE, KEY_Return);
  ASSERT_EQ(rec.commands.size(), 1u);
  EXPECT_EQ(rec.commands[0].second, 2u);

  // Focus on a button without BUTTON_DEFAULT: the initial button is the default again,
  // but Return presses the button the focus ring is on, not the default.
  plain->setFocus();
  EXPECT_TRUE(ok->isDefault());
  EXPECT_FALSE(other->isDefault());
  send(&shell, SEL_KEYPRESS, KEY_Return);
  send(&shell, SEL_KEYRELEASE, KEY_Return);
  ASSERT_EQ(rec.commands.size(), 2u);
  EXPECT_EQ(rec.commands[1].second, 3u);

  // Focus on no button (a check box): the shell hands Return to the default.
  auto* check = new FXCheckButton(&shell, u"Check", &rec, 5);
  check->show();
  check->setFocus();
  send(&shell, SEL_KEYPRESS, KEY_Return);
  send(&shell, SEL_KEYRELEASE, KEY_Return);
  ASSERT_EQ(rec.commands.size(), 3u);
  EXPECT_EQ(rec.commands[2].second, 1u);
}

// A Return that a focused text field takes for itself (its command) presses the default
// button too.
TEST_F(Buttons, AReturnTheFocusedFieldTakesAlsoPressesTheDefault) {
  auto* field = new FXTextField(&shell, 10, &rec, 4);
  auto* ok = new FXButton(&shell, u"OK", nullptr, &rec, 1,
                          BUTTON_NORMAL | BUTTON_INITIAL | BUTTON_DEFAULT);
  for (FXWindow* w = shell.getFirst(); w; w = w->getNext()) w->show();
  field->setFocus();
  ASSERT_TRUE(ok->isDefault());
  EXPECT_EQ(send(&shell, SEL_KEYPRESS, KEY_Return), 1);
  send(&shell, SEL_KEYRELEASE, KEY_Return);
  ASSERT_EQ(rec.commands.size(), 2u);
  EXPECT_EQ(rec.commands[0].second, 4u) << "the field's own command first";
  EXPECT_EQ(rec.commands[1].second, 1u) << "then the default button's";
  EXPECT_TRUE(field->hasFocus()) << "the focus stays in the field";
}

TEST_F(Buttons, TabCyclesTheShell) {
  auto* a = new FXButton(&shell, u"A");
  auto* b = new FXButton(&shell, u"B");
  auto* c = new FXButton(&shell, u"C");
  for (FXWindow* w = shell.getFirst(); w; w = w->getNext()) w->show();
  b->disable();
  send(&shell, SEL_KEYPRESS, KEY_Tab);
  EXPECT_TRUE(a->hasFocus());
  send(&shell, SEL_KEYPRESS, KEY_Tab);
  EXPECT_TRUE(c->hasFocus());
  EXPECT_EQ(shell.getFocusedWindow(), c);
  // Past the last window the focus wraps to the first, and back with Shift+Tab.
  send(&shell, SEL_KEYPRESS, KEY_Tab);
  EXPECT_TRUE(a->hasFocus());
  EXPECT_FALSE(c->hasFocus());
  send(&shell, SEL_KEYPRESS, KEY_Tab, SHIFTMASK);
  EXPECT_TRUE(c->hasFocus());
  send(&shell, SEL_KEYPRESS, KEY_ISO_Left_Tab);
  EXPECT_TRUE(a->hasFocus());
}

}  // namespace

// Every button-like window keeps the window's own crossing duties: the tip and help flags
// (tooltips and the status line read them) and the crossing passed on to the target.
TEST_F(Buttons, CrossingsSetTipAndHelpAndReachTheTarget) {
  FXPacker* box = new FXPacker(&shell);
  std::vector<FXWindow*> windows = {
      new FXButton(&shell, u"Button", nullptr, &rec, 1),
      new FXCheckButton(&shell, u"Check", &rec, 1),
      new FXArrowButton(box, &rec, 1),
      new FXScrollbar(box, &rec, 1),
  };
  for (FXWindow* w : windows) {
    SCOPED_TRACE(w->getClassName());
    rec.entered = 0;
    send(w, SEL_ENTER);
    EXPECT_EQ(rec.entered, 1);
    EXPECT_TRUE(w->getFlags() & FLAG_TIP);
    EXPECT_TRUE(w->getFlags() & FLAG_HELP);
    send(w, SEL_LEAVE);
    EXPECT_FALSE(w->getFlags() & (FLAG_TIP | FLAG_HELP));
    send(w, SEL_ENTER, 0, LEFTBUTTONMASK);  // a held button shows no tip
    EXPECT_FALSE(w->getFlags() & FLAG_TIP);
    send(w, SEL_LEAVE);
  }
}

// Alt and the marked letter press a push button from anywhere in its window; a plain
// label's hot key hands the focus to the field after it; a new text takes its new key.
TEST(ButtonHotKey, LabelsAndButtonsAnswerTheirKeysThroughTheWindow) {
  {
    tk::Harness h;
    fxsetKeysymLookup([](FXwchar c) -> FXuint { return c; });
    Recorder rec;
    FXTopWindow top(h.app, u"t", 0, 0, 0, 200, 80);
    auto* label = new FXLabel(&top, u"&Name:");
    auto* field = new FXTextField(&top, 10);
    auto* ok = new FXButton(&top, u"&Go", nullptr, &rec, 7);
    FXEvent ev;
    ev.state = ALTMASK;
    auto hit = [&](FXwchar key) {
      ev.code = static_cast<FXint>(key);
      top.handle(h.app, FXSEL(SEL_KEYPRESS, 0), &ev);
      top.handle(h.app, FXSEL(SEL_KEYRELEASE, 0), &ev);
    };
    hit('g');
    ASSERT_EQ(rec.commands.size(), 1u);
    EXPECT_EQ(rec.commands[0].second, 7u);
    hit('n');
    EXPECT_TRUE(field->hasFocus());
    label->setText(u"&Your name:");
    EXPECT_FALSE(top.getAccelTable()->hasAccel(FXuint('n') | (ALTMASK << 16)));
    EXPECT_TRUE(top.getAccelTable()->hasAccel(FXuint('y') | (ALTMASK << 16)));
    delete ok;  // gives its key back
    EXPECT_FALSE(top.getAccelTable()->hasAccel(FXuint('g') | (ALTMASK << 16)));
  }
  fxsetKeysymLookup(nullptr);
}
