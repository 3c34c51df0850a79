// Tooltips on the memory screen with the manual clock: the pointer resting on a label with
// a tip shows the tip's text after the tooltip pause, below the pointer and inside the
// screen; the tip goes after the tooltip time (not when permanent), when the pointer leaves
// the label, when it moves on or a button is held at the next update, and comes back only
// after the pointer rests again.
#include "tests/toolkit/menus_fixture.h"
#include "toolkit/FXLabel.h"
#include "toolkit/FXToolTip.h"

namespace {

using menus::Owner;
using menus::Screen;

struct Tipped {
  explicit Tipped(Screen& s, FXuint opts = TOOLTIP_NORMAL, FXint lx = 20, FXint ly = 20)
      : sc(s), owner(new Owner(&s.app, 320, 240)) {
    label = new FXLabel(owner, u"Save\tWrites the file", nullptr, LABEL_NORMAL, lx, ly, 60, 20);
    label->show();
    tip = new FXToolTip(&s.app, opts);
    s.app.create();
    s.settle();
  }
  // Turns the loop (timers, the update walk) without waiting.
  void turns(int n = 40) {
    for (int i = 0; i < n; ++i) sc.app.runOneEvent(false);
  }
  void rest(FXlong ms) {
    sc.clock.advance(ms);
    turns();
  }
  Screen& sc;
  Owner* owner;
  FXLabel* label;
  FXToolTip* tip;
};

TEST(MenusToolTip, ShowsTheQueriedTextAfterThePauseBelowThePointer) {
  Screen s;
  Tipped t(s);
  EXPECT_TRUE(t.tip->doesOverrideRedirect());
  EXPECT_TRUE(t.tip->doesSaveUnder());
  s.motion(30, 25);
  t.turns();
  EXPECT_TRUE(t.label->getFlags() & FLAG_TIP);
  EXPECT_TRUE(t.tip->isPopped());
  EXPECT_FALSE(t.tip->shown());
  t.rest(s.app.getTooltipPause() - 1);
  EXPECT_FALSE(t.tip->shown());
  t.rest(1);
  ASSERT_TRUE(t.tip->shown());
  EXPECT_EQ(t.tip->getText(), FXWString(u"Writes the file"));
  EXPECT_EQ(t.tip->getX(), 30);
  EXPECT_EQ(t.tip->getY(), 45);
  EXPECT_EQ(t.tip->getWidth(), t.tip->getDefaultWidth());
  EXPECT_EQ(t.tip->getWidth(), 15 * 6 - 2 * 2 + 2 * 4 + 2);  // 13 letters, 2 blanks
  // The tooltip time takes it down, and resting on does not bring it back.
  t.rest(s.app.getTooltipTime());
  EXPECT_FALSE(t.tip->shown());
  t.rest(s.app.getTooltipPause() * 2);
  EXPECT_FALSE(t.tip->shown());
}

TEST(MenusToolTip, LeavingMovingAndPressingHideIt) {
  Screen s;
  Tipped t(s);
  s.motion(30, 25);
  t.turns();
  t.rest(s.app.getTooltipPause());
  ASSERT_TRUE(t.tip->shown());
  // Off the label: gone at once.
  s.motion(200, 200);
  t.turns();
  EXPECT_FALSE(t.tip->shown());
  EXPECT_FALSE(t.label->getFlags() & FLAG_TIP);
  // Back on and resting: again; a move on the label hides it at the next update and the
  // pause starts over from the new place.
  s.motion(30, 25);
  t.turns();
  t.rest(s.app.getTooltipPause());
  ASSERT_TRUE(t.tip->shown());
  s.motion(40, 27);
  s.app.refresh();
  t.turns();
  EXPECT_FALSE(t.tip->shown());
  t.rest(s.app.getTooltipPause());
  ASSERT_TRUE(t.tip->shown());
  EXPECT_EQ(t.tip->getX(), 40);
  EXPECT_EQ(t.tip->getY(), 47);
  // A held button hides it.
  s.pointer(GR_LEFT_PRESS, 40, 27);
  s.app.refresh();
  t.turns();
  EXPECT_FALSE(t.tip->shown());
  s.pointer(GR_LEFT_RELEASE, 40, 27);
}

TEST(MenusToolTip, PermanentTipsStayAndPlacementKeepsThemOnTheScreen) {
  Screen s;
  Tipped t(s, TOOLTIP_PERMANENT, 250, 215);
  s.motion(300, 230);
  t.turns();
  t.rest(s.app.getTooltipPause());
  ASSERT_TRUE(t.tip->shown());
  const FXint w = t.tip->getWidth(), h = t.tip->getHeight();
  EXPECT_EQ(t.tip->getX(), 320 - w);   // moved in from the right edge
  EXPECT_EQ(t.tip->getY(), 230 - h - 4);  // no room below: above the pointer
  t.rest(s.app.getTooltipTime() * 3);
  EXPECT_TRUE(t.tip->shown());
  // The messages of its own: hide, show, and the text set and read.
  t.tip->handle(&s.app, FXSEL(SEL_COMMAND, FXToolTip::ID_TIP_HIDE), nullptr);
  EXPECT_FALSE(t.tip->shown());
  FXWString text(u"Other\ntwo lines");
  t.tip->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_SETSTRINGVALUE), &text);
  FXWString back;
  t.tip->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_GETSTRINGVALUE), &back);
  EXPECT_EQ(back, text);
  EXPECT_EQ(t.tip->getDefaultHeight(), 2 * 10 + 2 * 2 + 2);
  t.tip->handle(&s.app, FXSEL(SEL_COMMAND, FXToolTip::ID_TIP_SHOW), nullptr);
  EXPECT_TRUE(t.tip->shown());
}

TEST(MenusToolTip, VariableTimeGrowsWithTheText) {
  Screen s;
  Tipped t(s, TOOLTIP_VARIABLE);
  s.motion(30, 25);
  t.turns();
  t.rest(s.app.getTooltipPause());
  ASSERT_TRUE(t.tip->shown());
  // "Writes the file": half the tooltip time and 60 ms a character.
  const FXlong up = s.app.getTooltipTime() / 2 + 60 * 15;
  t.rest(up - 1);
  EXPECT_TRUE(t.tip->shown());
  t.rest(1);
  EXPECT_FALSE(t.tip->shown());
}

}  // namespace
