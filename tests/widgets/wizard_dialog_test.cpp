// The wizard dialog on the memory screen, driven by clicks on its buttons and keys: the
// first page opens at create; a script of Next and Back (a refused candidate, a redirect,
// Back over skip-back records from a back-stop, a refused Back) leaves the page, the
// history, Back's state and the Next caption as it should; a page that is not kept is
// rebuilt and reloads its variables while a kept one keeps its widgets; the bar buttons
// share the widest caption's width; Escape, Cancel and the close box all ask the page and
// then the close question, and only the finish closes without it. Screens of an exterior
// and an interior page at 32 and 8 bits are compared with references.
#include <gtest/gtest.h>

#include "tests/widgets/wizard_fixture.h"
#include "toolkit/FXCheckButton.h"
#include "toolkit/FXRadioButton.h"
#include "toolkit/FXSwitcher.h"
#include "toolkit/fxkeys.h"
#include "widgets/FXQTextView.h"

namespace {

using wzfx::Stage;
using wzfx::TestWizard;

std::u16string text(FXint n) { return std::u16string(message_text(n)); }

struct Step {
  const char* what;
  bool next;  // else Back
  std::map<FXint, FXint> verdicts;
  bool refuseBack;
  FXint page;
  std::vector<FXint> history;
  FXint caption;
};

TEST(WizardDialog, ScriptedNavigation) {
  Stage s;
  ASSERT_NE(message_table[FXQ_MSG_NEXT], nullptr) << "the catalogue is loaded";
  TestWizard* w = s.wizard;
  EXPECT_EQ(w->getCurrentPage(), 0) << "create opens the first page";
  EXPECT_FALSE(w->getBackButton()->isEnabled());
  EXPECT_EQ(s.nextCaption(), text(FXQ_MSG_NEXT));
  const std::vector<Step> script = {
      {"Next", true, {}, false, 1, {0}, FXQ_MSG_NEXT},
      {"page 2 refused", true, {{2, 0}}, false, 1, {0}, FXQ_MSG_NEXT},
      {"page 2 sends the wizard to 3", true, {{2, -3}}, false, 3, {1, 0}, FXQ_MSG_NEXT},
      {"Back", false, {}, false, 1, {0}, FXQ_MSG_NEXT},
      {"Next", true, {}, false, 2, {1, 0}, FXQ_MSG_NEXT},
      {"Next", true, {}, false, 3, {2, 1, 0}, FXQ_MSG_NEXT},
      {"Next to the last page", true, {}, false, 4, {3, 2, 1, 0}, FXQ_MSG_NEXT_LAST},
      {"a refused Back", false, {}, true, 4, {3, 2, 1, 0}, FXQ_MSG_NEXT_LAST},
      {"Back over the skip-back pages", false, {}, false, 1, {0}, FXQ_MSG_NEXT},
      {"Back to the start", false, {}, false, 0, {}, FXQ_MSG_NEXT},
  };
  for (const Step& st : script) {
    SCOPED_TRACE(st.what);
    w->verdicts = st.verdicts;
    w->refuseBack = st.refuseBack;
    s.press(st.next ? static_cast<FXWindow*>(w->getNextButton()) : w->getBackButton());
    EXPECT_EQ(w->getCurrentPage(), st.page);
    EXPECT_EQ(w->history(), st.history);
    EXPECT_EQ(w->getBackButton()->isEnabled(), !st.history.empty());
    EXPECT_EQ(s.nextCaption(), text(st.caption));
  }
  EXPECT_EQ(w->finished, 0);
  EXPECT_EQ(w->closeQuestions, 0);
}

TEST(WizardDialog, PagesAreRebuiltUnlessKeptAndReloadTheirVariables) {
  Stage s;
  TestWizard* w = s.wizard;
  s.press(w->getNextButton());
  FXQWizardPageDescriptor* one = w->findPage(1);
  ASSERT_NE(one->page, nullptr);
  auto* manual = static_cast<FXRadioButton*>(one->items->getFirstSubitem()->getNext()->getControl());
  EXPECT_TRUE(manual->getCheck());
  s.press(w->getNextButton());
  EXPECT_EQ(one->page, nullptr) << "left and not kept: deleted";
  EXPECT_EQ(one->frame, nullptr);
  FXQWizardPageDescriptor* two = w->findPage(2);
  FXWindow* keptFrame = two->frame;
  s.press(w->getNextButton());
  EXPECT_EQ(two->frame, keptFrame) << "kept: only hidden";
  EXPECT_FALSE(keptFrame->shown());
  // Back to page 1 (passing the kept page 2) with the variable changed meanwhile.
  w->mode = 14;
  s.press(w->getBackButton());
  s.press(w->getBackButton());
  ASSERT_EQ(w->getCurrentPage(), 1);
  ASSERT_NE(one->page, nullptr);
  auto* automatic = static_cast<FXRadioButton*>(one->items->getFirstSubitem()->getControl());
  EXPECT_TRUE(automatic->getCheck());
  EXPECT_FALSE(static_cast<FXRadioButton*>(one->items->getFirstSubitem()->getNext()->getControl())
                   ->getCheck());
  // The radios are the page's messages' source: a click changes the variable.
  s.press(one->items->getFirstSubitem()->getNext()->getControl());
  EXPECT_EQ(w->mode, 15);
}

TEST(WizardDialog, BarButtonsShareTheWidestCaption) {
  Stage s;
  ASSERT_NE(message_table[FXQ_MSG_NEXT], nullptr) << "the catalogue is loaded";
  FXButton probe(s.wizard, FXWString(), nullptr, nullptr, 0, 0x6000, 0, 0, 0, 0, 2, 2, 2, 2);
  FXint width = 70;
  for (const FXint* c = FXQWizardDialog::captionList; *c; ++c) {
    probe.setText(FXWString(message_text(*c)));
    width = FXMAX(width, probe.getDefaultWidth() + 10);
  }
  EXPECT_EQ(s.wizard->getNextButton()->getWidth(), width);
  EXPECT_EQ(s.wizard->getBackButton()->getWidth(), width);
  EXPECT_EQ(s.wizard->getCancelButton()->getWidth(), width);
  EXPECT_EQ(s.wizard->getHelpButton(), nullptr) << "no help in this application";
}

// Escape, the Cancel button and the close box: each asks the close question; a refusal
// keeps the wizard, an agreement hides it.
TEST(WizardDialog, EveryWayOutAsksTheCloseQuestion) {
  Stage s;
  TestWizard* w = s.wizard;
  s.press(w->getNextButton());
  s.stroke(KEY_Escape);
  screenfx::settle(s.app, s.port);
  EXPECT_EQ(w->closeQuestions, 1);
  s.press(w->getCancelButton());
  EXPECT_EQ(w->closeQuestions, 2);
  w->handle(w->getFrame(), FXSEL(SEL_CLOSE, 0), nullptr);
  EXPECT_EQ(w->closeQuestions, 3);
  EXPECT_TRUE(w->shown());
  EXPECT_EQ(w->getCurrentPage(), 1);
  w->allowClose = true;
  s.press(w->getCancelButton());
  EXPECT_EQ(w->closeQuestions, 4);
  EXPECT_FALSE(w->shown());
}

// Next is the wizard's default button: Return presses it while no other button has the
// focus, from the welcome page (no control at all) and from a page whose radio has it.
TEST(WizardDialog, ReturnPressesNext) {
  Stage s;
  TestWizard* w = s.wizard;
  ASSERT_EQ(w->getCurrentPage(), 0);
  EXPECT_TRUE(w->getNextButton()->isDefault());
  s.stroke(KEY_Return);
  screenfx::settle(s.app, s.port);
  EXPECT_EQ(w->getCurrentPage(), 1) << "Return on the welcome page";
  s.stroke(KEY_Return);
  screenfx::settle(s.app, s.port);
  EXPECT_EQ(w->getCurrentPage(), 2) << "Return with a radio focused";
  s.stroke(KEY_KP_Enter);
  screenfx::settle(s.app, s.port);
  EXPECT_EQ(w->getCurrentPage(), 3) << "Enter of the keypad with a check box focused";
  EXPECT_EQ(w->closeQuestions, 0);
}

TEST(WizardDialog, TheFinishClosesWithoutTheQuestion) {
  Stage s;
  TestWizard* w = s.wizard;
  for (int i = 0; i < 5; ++i) s.press(w->getNextButton());
  ASSERT_EQ(w->getCurrentPage(), 5);
  s.press(w->getNextButton());
  EXPECT_EQ(w->finished, 1);
  EXPECT_EQ(w->getCurrentPage(), -1);
  EXPECT_EQ(w->closeQuestions, 0);
  EXPECT_FALSE(w->shown());
}

TEST(WizardDialog, HeaderShowsTheTitles) {
  Stage s;
  TestWizard* w = s.wizard;
  s.press(w->getNextButton());
  EXPECT_EQ(w->getTitleView()->getText(), FXWString(u"<bold>Search mode"));
  EXPECT_EQ(w->getSubtitleView()->getText(),
            FXWString(u"<indent value=3>Page 1 of the test wizard.</indent>"));
  EXPECT_EQ(w->getSwitcher()->getCurrent(), 1);
}

// The welcome page (exterior) and the radio page (interior).
class WizardScreen : public ::testing::TestWithParam<int> {};

TEST_P(WizardScreen, PagesMatchTheReferences) {
  const int depth = GetParam();
  REQUIRE_PROGRAM_FONT(screenfx::programFont());
  Stage s(screenfx::formatOfDepth(depth));
  screenfx::expectMatchesReference("wizard-exterior-" + std::to_string(depth) + ".png",
                                   screenfx::pixelsOf(s.screen, 0, 0, 640, 480), 640, 480,
                                   screenfx::referenceDir("screens", "tests/widgets"));
  s.press(s.wizard->getNextButton());
  screenfx::expectMatchesReference("wizard-interior-" + std::to_string(depth) + ".png",
                                   screenfx::pixelsOf(s.screen, 0, 0, 640, 480), 640, 480,
                                   screenfx::referenceDir("screens", "tests/widgets"));
}

INSTANTIATE_TEST_SUITE_P(Depths, WizardScreen, ::testing::Values(8, 32),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::to_string(i.param) + "bit";
                         });

}  // namespace
