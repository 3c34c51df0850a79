// The pending dialog with the manual clock: the remaining time by whole seconds (more than
// a day; hours and minutes; minutes and seconds; seconds; exactly a minute or an hour
// reads as the next unit), the first text two seconds after a reset, a rising estimate
// rewritten only after more than ten seconds and a falling one at once; the cancel
// question shown once however often Cancel is pressed, answered "no" (flag clear, asked
// again later) or "yes" (flag set), by Tab and Return too, and asked again by a Cancel
// typed while the answer is still handled; no Cancel button and no reaction to Escape
// without the cancel option; and the setters driven from a worker while the GUI thread
// turns.
#include <gtest/gtest.h>

#include "tests/widgets/widget_fixture.h"
#include "toolkit/FXButton.h"
#include "toolkit/FXLabel.h"
#include "toolkit/FXSwitcher.h"
#include "toolkit/fxkeys.h"
#include "widgets/FXQMessageBox.h"
#include "widgets/FXQPendingDialog.h"
#include "toolkit/FXPacker.h"
#include "widgets/FXQTextView.h"

namespace {

// Counts the cancel questions it builds (the real message box).
class Pending : public FXQPendingDialog {
public:
  Pending(FXWindow* owner, FXuint opts) : FXQPendingDialog(owner, FXWString(u"Pending"), opts) {}
  FXTopWindow* createQuestion() override {
    ++questions;
    return FXQPendingDialog::createQuestion();
  }
  int questions = 0;
};

struct Stage : wt::Screen {
  explicit Stage(FXuint opts = 0x00320000) {
    owner = new FXTopWindow(&app, FXWString(u"owner"), DECOR_NONE, 0, 0, 640, 480);
    app.create();
    owner->show();
    dialog = new Pending(owner, opts);
    dialog->create();
    dialog->show(PLACEMENT_SCREEN);
    settle();
  }
  ~Stage() {
    delete dialog;
    delete owner;
  }
  void seconds(FXint s) { clock.advance(static_cast<FXlong>(s) * 1000); }
  std::u16string remaining() const {
    const FXWString& t = dialog->getRemainingLabel()->getText();
    return std::u16string(t.getBuffer(), static_cast<size_t>(t.length()));
  }
  FXTopWindow* owner;
  Pending* dialog;
};

struct EstimateCase {
  const char* name;
  FXint elapsed;  // seconds since the reset
  FXint total;    // with position 1, the estimate is elapsed x (total - 1)
  const char16_t* text;
};
void PrintTo(const EstimateCase& c, std::ostream* os) { *os << c.name; }

class PendingEstimate : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(PendingEstimate, RemainingTimeText) {
  const EstimateCase& c = GetParam();
  Stage s;
  s.dialog->setTotal(c.total);
  s.dialog->resetTimer();
  s.seconds(c.elapsed);
  s.dialog->setTotalProgress(1);
  EXPECT_EQ(s.remaining(), std::u16string(c.text));
  EXPECT_EQ(s.dialog->getTotalProgress(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PendingEstimate,
    ::testing::Values(EstimateCase{"MoreThanADay", 2, 45001, u"More than a day"},
                      EstimateCase{"ExactlyADay", 2, 43201, u"More than a day"},
                      EstimateCase{"HoursAndMinutes", 2, 3631, u"2 h 1 min"},
                      EstimateCase{"ExactlyAnHour", 2, 1801, u"1 h 0 min"},
                      EstimateCase{"MinutesAndSeconds", 5, 26, u"2 min 5 s"},
                      EstimateCase{"ExactlyAMinute", 2, 31, u"1 min 0 s"},
                      EstimateCase{"Seconds", 2, 22, u"42 s"}),
    [](const ::testing::TestParamInfo<EstimateCase>& i) { return std::string(i.param.name); });

TEST(PendingDialog, EstimatesComeAfterTwoSecondsAndRiseSlowly) {
  Stage s;
  const std::u16string estimating = message_text(1070);
  s.dialog->setTotal(1000);
  s.dialog->resetTimer();
  s.seconds(1);
  s.dialog->setTotalProgress(100);
  EXPECT_EQ(s.remaining(), estimating) << "one second: only the bar moves";
  EXPECT_EQ(s.dialog->getTotalProgress(), 100);
  s.seconds(1);
  s.dialog->setTotalProgress(100);  // 2 s x 9 = 18 s
  EXPECT_EQ(s.remaining(), u"18 s");
  // Rising (slower progress): kept for ten seconds, rewritten after more than ten.
  s.seconds(10);
  s.dialog->setTotalProgress(200);  // 12 s x 4 = 48 s
  EXPECT_EQ(s.remaining(), u"18 s");
  s.seconds(1);
  s.dialog->setTotalProgress(200);  // 13 s x 4 = 52 s
  EXPECT_EQ(s.remaining(), u"52 s");
  // Falling: at once.
  s.dialog->setTotalProgress(500);  // 13 s x 1
  EXPECT_EQ(s.remaining(), u"13 s");
  // Positions of 0 and of the total or more move only the bar.
  s.seconds(20);
  s.dialog->setTotalProgress(1000);
  EXPECT_EQ(s.remaining(), u"13 s");
  EXPECT_EQ(s.dialog->getTotalProgress(), 1000);
}

TEST(PendingDialog, APausedIntervalDoesNotCount) {
  Stage s;
  s.dialog->setTotal(1000);
  s.dialog->resetTimer();
  s.dialog->pauseEstimate();
  s.seconds(30);
  s.dialog->resumeEstimate();
  EXPECT_EQ(s.dialog->getPauseStart(), 0);
  s.seconds(2);
  s.dialog->setTotalProgress(500);  // 2 s, not 32 s
  EXPECT_EQ(s.remaining(), u"2 s");
}

// The question is the real message box, left open without a loop of its own while the
// dialog goes on; it is answered here through its own buttons and keys.
TEST(PendingDialog, CancelAsksOnceAndOnlyYesCancels) {
  Stage s;
  FXButton* cancel = s.dialog->getCancelButton();
  ASSERT_NE(cancel, nullptr);
  s.dialog->handle(cancel, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
  s.dialog->handle(cancel, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
  EXPECT_EQ(s.dialog->questions, 1);
  auto* box = dynamic_cast<FXQMessageBox*>(s.dialog->getQuestion());
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->shown());
  EXPECT_TRUE(s.app.isModal(box));
  EXPECT_EQ(box->getTarget(), s.dialog);
  EXPECT_EQ(box->getTitle(), FXWString(message_text(151)));
  // The setters go on while the question is open.
  s.dialog->setStatus(FXWString(u"Still writing"));
  EXPECT_EQ(s.dialog->getStatusLabel()->getText(), FXWString(u"Still writing"));
  // "No" (value 8): the flag stays clear and the box leaves the display.
  FXWindow* no = box->getButtonRow()->getLast();
  ASSERT_NE(no, nullptr);
  EXPECT_EQ(dynamic_cast<FXButton*>(no)->getText(), FXWString(message_text(100)));
  box->handle(no, FXSEL(SEL_COMMAND, MBOX_NO + 0x41), nullptr);
  s.settle();
  EXPECT_FALSE(s.dialog->isCancelled());
  EXPECT_FALSE(s.app.isModal(box));
  EXPECT_FALSE(box->isCreated());
  // Asked again: a new box, whose default button is "Yes": Enter cancels.
  s.dialog->handle(cancel, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
  EXPECT_EQ(s.dialog->questions, 2);
  ASSERT_NE(s.dialog->getQuestion(), nullptr);
  EXPECT_TRUE(s.dialog->getQuestion()->shown());
  s.scripted.pushKey(KEY_Return);
  s.app.runWhileEvents(nullptr);
  EXPECT_TRUE(s.dialog->isCancelled());
  EXPECT_EQ(s.app.getModalWindow(), nullptr);
  // A disabled Cancel asks nothing.
  s.dialog->enableCancel(false);
  s.dialog->handle(cancel, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
  EXPECT_EQ(s.dialog->questions, 2);
}

// The cancel question by the keys: Tab moves the focus ring from Yes to No, and Return
// then answers No; Return on Yes cancels.
TEST(PendingDialog, ReturnAnswersTheCancelQuestionWithTheFocusedButton) {
  Stage s;
  FXButton* cancel = s.dialog->getCancelButton();
  ASSERT_NE(cancel, nullptr);
  for (const bool tab : {true, false}) {
    s.dialog->handle(cancel, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
    ASSERT_NE(s.dialog->getQuestion(), nullptr);
    if (tab) s.scripted.pushKey(KEY_Tab);
    s.scripted.pushKey(KEY_Return);
    s.app.runWhileEvents(nullptr);
    EXPECT_EQ(s.dialog->isCancelled(), !tab) << (tab ? "Tab, Return" : "Return");
    EXPECT_EQ(s.app.getModalWindow(), nullptr);
  }
}

// Keys typed ahead: the Return that answers the question No is still being handled by the
// question when the next Return, on the dialog's Cancel, asks again. The old box goes
// only once its key has been handled (a sanitizer build sees any touch of it after), and
// the new box is the one left open. The dialog is modal, as during a commit.
TEST(PendingDialog, ACancelTypedWhileTheAnswerIsHandledAsksAgainSafely) {
  Stage s;
  FXButton* cancel = s.dialog->getCancelButton();
  ASSERT_NE(cancel, nullptr);
  s.app.beginModal(s.dialog);
  cancel->setFocus();
  s.dialog->handle(cancel, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
  ASSERT_NE(s.dialog->getQuestion(), nullptr);
  s.scripted.pushKey(KEY_Tab);
  s.scripted.pushKey(KEY_Return);
  s.scripted.pushKey(KEY_Return);
  s.app.runWhileEvents(nullptr);
  s.settle();
  EXPECT_FALSE(s.dialog->isCancelled());
  EXPECT_EQ(s.dialog->questions, 2);
  FXTopWindow* second = s.dialog->getQuestion();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->shown());
  EXPECT_TRUE(s.app.isModal(second));
  EXPECT_FALSE(s.app.isRetired(second));
  // Yes on the new box cancels; nothing of either box stays modal.
  s.scripted.pushKey(KEY_Return);
  s.app.runWhileEvents(nullptr);
  EXPECT_TRUE(s.dialog->isCancelled());
  EXPECT_EQ(s.app.getModalWindow(), s.dialog);
  s.app.endModal(s.dialog);
}

TEST(PendingDialog, TheQuestionOpenAtTheEndIsEndedOnce) {
  Stage s;
  s.dialog->handle(s.dialog->getCancelButton(), FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
  FXTopWindow* box = s.dialog->getQuestion();
  ASSERT_TRUE(s.app.isModal(box));
  s.dialog->closeSubWindow();
  EXPECT_FALSE(s.app.isModal(box));
  EXPECT_FALSE(box->shown());
  // The destructor finds it ended and leaves the invocation chain alone.
  delete s.dialog;
  s.dialog = nullptr;
  EXPECT_EQ(s.app.getModalWindow(), nullptr);
}

TEST(PendingDialog, WithoutTheCancelOptionThereIsNoButtonAndEscapeIsIgnored) {
  Stage s(0x00220000);
  EXPECT_EQ(s.dialog->getCancelButton(), nullptr);
  s.dialog->setFocus();
  s.scripted.pushKey(KEY_Escape);
  for (int i = 0; i < 50; ++i) s.app.runOneEvent(false);
  EXPECT_EQ(s.dialog->questions, 0);
  EXPECT_TRUE(s.dialog->shown());
}

TEST(PendingDialog, SettersRunFromAWorkerWhileTheGuiThreadTurns) {
  Stage s;
  const int r = s.app.runInWorker([&] {
    s.dialog->setText(FXWString(u"<b>Restoring</b> the partitions"));
    s.dialog->setStatus(FXWString(u"Writing the table"));
    s.dialog->setStepTotal(10);
    s.dialog->setStepProgress(4);
    s.dialog->showSecondStepLabel();
    s.dialog->setTotal(100);
    s.dialog->setTotalProgress(50);
    return 7;
  });
  EXPECT_EQ(r, 7);
  EXPECT_EQ(s.dialog->getTextView()->getText(), FXWString(u"<b>Restoring</b> the partitions"));
  EXPECT_EQ(s.dialog->getStepTotal(), 10);
  EXPECT_EQ(s.dialog->getStepProgress(), 4);
  EXPECT_EQ(s.dialog->getStepSwitcher()->getCurrent(), 2);
  // Showing a step panel puts the status caption back.
  EXPECT_EQ(s.dialog->getStatusLabel()->getText(), FXWString(message_text(1068)));
  EXPECT_EQ(s.dialog->getTotal(), 100);
  EXPECT_EQ(s.dialog->getTotalProgress(), 50);
}

}  // namespace
