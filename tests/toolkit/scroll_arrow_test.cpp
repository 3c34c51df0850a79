// Arrow buttons driven by scripted pointer, key, crossing and timer events: a click sends one
// command, dragging off cancels it; with ARROW_REPEAT the held button commands after the
// scroll delay and then at the scroll speed, pauses while the pointer is off it, and the
// release adds nothing; Space and Return click; a disabled button ignores everything;
// ARROW_AUTOGRAY and ARROW_AUTOHIDE follow a target that does not answer the update.
#include <gtest/gtest.h>

#include <vector>

#include "tests/toolkit/toolkit_harness.h"
#include "toolkit/FXArrowButton.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXEvent.h"
#include "toolkit/fxkeys.h"

namespace {

// Counts the commands it hears; answers updates only when told to.
class Counter : public FXObject {
  FXDECLARE(Counter)
public:
  long onCommand(FXObject*, FXSelector sel, void*) {
    ids.push_back(FXSELID(sel));
    return 1;
  }
  long onUpdate(FXObject*, FXSelector, void*) { return answersUpdate ? 1 : 0; }
  std::vector<FXuint> ids;
  bool answersUpdate = false;
};
const FXMapEntry CounterMap[] = {
    FXMAPTYPE(SEL_COMMAND, Counter::onCommand),
    FXMAPTYPE(SEL_UPDATE, Counter::onUpdate),
};
FXIMPLEMENT(Counter, FXObject, CounterMap, ARRAYNUMBER(CounterMap))

struct Arrows : ::testing::Test {
  tk::Harness h{8};
  FXComposite* shell = nullptr;
  FXArrowButton* button = nullptr;
  Counter target;
  FXEvent ev;
  void make(FXuint opts) {
    shell = new FXComposite(h.app, nullptr, 0, 0, 0, 100, 100);
    button = new FXArrowButton(shell, &target, 5, opts);
    button->position(0, 0, 17, 17);
  }
  void TearDown() override { delete shell; }
  long send(FXuint type, FXint code = 0) {
    ev.type = type;
    ev.code = code;
    return button->handle(h.app, FXSEL(type, 0), &ev);
  }
  void wait(FXint ms) { h.wait(ms); }
  size_t commands() const { return target.ids.size(); }
};

TEST_F(Arrows, ClickSendsOneCommandAndDraggingOffCancelsIt) {
  make(ARROW_NORMAL);
  EXPECT_EQ(button->getDirection(), ARROWGLYPH_UP);
  send(SEL_LEFTBUTTONPRESS);
  EXPECT_TRUE(button->getState());
  EXPECT_TRUE(button->hasFocus());
  EXPECT_EQ(commands(), 0u);
  send(SEL_LEFTBUTTONRELEASE);
  EXPECT_FALSE(button->getState());
  ASSERT_EQ(target.ids, (std::vector<FXuint>{5}));

  // Off the button before the release: nothing; back on, armed again.
  send(SEL_LEFTBUTTONPRESS);
  send(SEL_LEAVE);
  EXPECT_FALSE(button->getState());
  send(SEL_LEFTBUTTONRELEASE);
  EXPECT_EQ(commands(), 1u);
  send(SEL_LEFTBUTTONPRESS);
  send(SEL_LEAVE);
  send(SEL_ENTER);
  send(SEL_LEFTBUTTONRELEASE);
  EXPECT_EQ(commands(), 2u);
  // A release that was never pressed here, and a lost grab, click nothing.
  send(SEL_LEFTBUTTONRELEASE);
  send(SEL_LEFTBUTTONPRESS);
  send(SEL_UNGRABBED);
  send(SEL_LEFTBUTTONRELEASE);
  EXPECT_EQ(commands(), 2u);
  // Without ARROW_REPEAT holding never repeats.
  send(SEL_LEFTBUTTONPRESS);
  wait(5000);
  EXPECT_EQ(commands(), 2u);
  send(SEL_LEFTBUTTONRELEASE);
  EXPECT_EQ(commands(), 3u);
}

TEST_F(Arrows, RepeatFiresAtTheTimerIntervalAndPausesOffTheButton) {
  make(ARROW_NORMAL | ARROW_REPEAT | ARROW_DOWN);
  const FXint delay = static_cast<FXint>(h.app->getScrollDelay());
  const FXint speed = static_cast<FXint>(h.app->getScrollSpeed());
  send(SEL_LEFTBUTTONPRESS);
  // Each step: (milliseconds to wait, commands heard by then).
  struct Step {
    FXint wait;
    size_t heard;
  };
  const Step held[] = {{delay - 1, 0}, {1, 1}, {speed - 1, 1}, {1, 2}, {speed, 3}};
  for (const Step& s : held) {
    wait(s.wait);
    EXPECT_EQ(commands(), s.heard) << s.wait;
  }
  // Off the button the repeat pauses, back on it goes on at the same pace.
  send(SEL_LEAVE);
  wait(speed);
  wait(speed);
  EXPECT_EQ(commands(), 3u);
  send(SEL_ENTER);
  wait(speed);
  EXPECT_EQ(commands(), 4u);
  // The release after repeats adds no command, and the timer is gone.
  send(SEL_LEFTBUTTONRELEASE);
  EXPECT_EQ(commands(), 4u);
  EXPECT_FALSE(h.app->hasTimeout(button, FXArrowButton::ID_REPEAT));
  // A click shorter than the delay still commands once, on the release.
  send(SEL_LEFTBUTTONPRESS);
  wait(delay / 2);
  send(SEL_LEFTBUTTONRELEASE);
  EXPECT_EQ(commands(), 5u);
  wait(delay * 2);
  EXPECT_EQ(commands(), 5u);
}

TEST_F(Arrows, SpaceAndReturnClickAndRepeat) {
  make(ARROW_NORMAL | ARROW_REPEAT | ARROW_LEFT);
  struct Key {
    FXuint code;
    long handled;
    size_t heard;
  };
  const Key keys[] = {
      {KEY_space, 1, 1}, {KEY_KP_Space, 1, 2}, {KEY_Return, 1, 3}, {KEY_KP_Enter, 1, 4},
      {KEY_Tab, 0, 4},   {KEY_Up, 0, 4},
  };
  for (const Key& k : keys) {
    EXPECT_EQ(send(SEL_KEYPRESS, static_cast<FXint>(k.code)), k.handled) << std::hex << k.code;
    EXPECT_EQ(send(SEL_KEYRELEASE, static_cast<FXint>(k.code)), k.handled) << std::hex << k.code;
    EXPECT_EQ(commands(), k.heard) << std::hex << k.code;
  }
  // A held key repeats (its auto-repeat presses start nothing new); the focus leaving lets
  // it go without a click.
  send(SEL_KEYPRESS, KEY_space);
  wait(static_cast<FXint>(h.app->getScrollDelay()));
  send(SEL_KEYPRESS, KEY_space);
  EXPECT_EQ(commands(), 5u);
  send(SEL_KEYRELEASE, KEY_space);
  EXPECT_EQ(commands(), 5u);
  send(SEL_KEYPRESS, KEY_space);
  send(SEL_FOCUSOUT);
  EXPECT_FALSE(button->getState());
  send(SEL_KEYRELEASE, KEY_space);
  EXPECT_EQ(commands(), 5u);
}

TEST_F(Arrows, DisabledButtonsIgnoreInput) {
  make(ARROW_NORMAL | ARROW_REPEAT);
  button->disable();
  EXPECT_EQ(send(SEL_LEFTBUTTONPRESS), 0);
  EXPECT_FALSE(button->getState());
  EXPECT_EQ(send(SEL_LEFTBUTTONRELEASE), 0);
  EXPECT_EQ(send(SEL_KEYPRESS, KEY_space), 0);
  EXPECT_EQ(send(SEL_KEYRELEASE, KEY_space), 0);
  wait(2000);
  EXPECT_EQ(commands(), 0u);
}

TEST_F(Arrows, AutoGreyAndAutoHideFollowTheTargetsUpdateAnswer) {
  make(ARROW_NORMAL | ARROW_AUTOGRAY);
  auto* hidden = new FXArrowButton(shell, &target, 6, ARROW_NORMAL | ARROW_AUTOHIDE);
  auto* plain = new FXArrowButton(shell, &target, 7, ARROW_NORMAL);
  for (FXArrowButton* b : {button, hidden, plain})
    b->handle(h.app, FXSEL(SEL_UPDATE, 0), nullptr);
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(hidden->shown());
  EXPECT_TRUE(plain->isEnabled());
  EXPECT_TRUE(plain->shown());
  // A target that answers leaves the state to its own update handler.
  button->enable();
  target.answersUpdate = true;
  button->handle(h.app, FXSEL(SEL_UPDATE, 0), nullptr);
  EXPECT_TRUE(button->isEnabled());
}

TEST_F(Arrows, StylesAndDefaultSize) {
  make(ARROW_NORMAL);
  // Padding 2 each side, a thick border of 2, arrow size 9.
  EXPECT_EQ(button->getDefaultWidth(), 17);
  EXPECT_EQ(button->getDefaultHeight(), 17);
  button->setArrowSize(5);
  EXPECT_EQ(button->getDefaultWidth(), 13);
  const std::pair<FXuint, FXint> dirs[] = {{ARROW_UP, ARROWGLYPH_UP},
                                           {ARROW_DOWN, ARROWGLYPH_DOWN},
                                           {ARROW_LEFT, ARROWGLYPH_LEFT},
                                           {ARROW_RIGHT, ARROWGLYPH_RIGHT}};
  for (auto [style, dir] : dirs) {
    button->setArrowStyle(style);
    EXPECT_EQ(button->getDirection(), dir);
    EXPECT_EQ(button->getArrowStyle(), style);
  }
  // The frame bits are not the arrow style's.
  EXPECT_EQ(button->getFrameStyle(), FRAME_RAISED | FRAME_THICK);
}

}  // namespace
