// The icon animation and the progress and splash dialogs: frames cut from a strip (square
// ones from a strip of any shape, never a division by zero), the frame timer on the
// toolkit's manual clock, pausing with an ancestor and stopping with the window, the
// built-in strip made once, strips the dialog owns deleted when replaced, the dialog that
// grows for its bar, the close box that does nothing, and the screens of the progress
// dialog and the splash at 32 bits (XP look) and 8 bits (plain) against references.
#include <gtest/gtest.h>

#include "tests/widgets/widget_fixture.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXLabel.h"
#include "toolkit/FXPacker.h"
#include "toolkit/FXProgressBar.h"
#include "widgets/FXQIconAnimation.h"
#include "widgets/FXQProgressDialog.h"

namespace {

// An image that reports its deletion.
struct Strip : FXImage {
  Strip(FXApp* a, FXint w, FXint h, bool* gone) : FXImage(a, nullptr, 0, w, h), gone(gone) {}
  ~Strip() override {
    if (gone) *gone = true;
  }
  bool* gone;
};

FXQIconAnimation* makeAnimation(wt::Screen& s, FXDialogBox*& top, FXHorizontalFrame*& frame) {
  top = new FXDialogBox(&s.app, FXWString(u"Animation"));
  frame = new FXHorizontalFrame(top);
  auto* a = new FXQIconAnimation(frame);
  top->create();
  top->show(PLACEMENT_SCREEN);
  return a;
}

void turn(wt::Screen& s, FXint ms) {
  s.clock.advance(ms);
  s.app.runOneEvent(false);
}

TEST(IconAnimation, SquareFramesFromAnyStrip) {
  wt::Screen s;
  s.app.create();
  FXDialogBox* top;
  FXHorizontalFrame* frame;
  FXQIconAnimation* a = makeAnimation(s, top, frame);
  Strip wide(&s.app, 96, 16, nullptr);
  a->setIcon(&wide, 0);
  EXPECT_EQ(a->getFrameCount(), 6);
  EXPECT_EQ(a->getDefaultWidth(), 16);
  EXPECT_EQ(a->getDefaultHeight(), 16);
  EXPECT_TRUE(a->isRunning());
  // Narrower than high: one cut frame, and start has nothing to divide by zero.
  Strip narrow(&s.app, 8, 16, nullptr);
  a->setIcon(&narrow, 0);
  EXPECT_EQ(a->getFrameCount(), 1);
  EXPECT_EQ(a->getDefaultWidth(), 8);
  EXPECT_FALSE(s.app.hasTimeout(a, FXSEL(SEL_TIMEOUT, FXQIconAnimation::ID_FRAME_TIMER)));
  a->setIcon(nullptr);
  EXPECT_FALSE(a->isRunning());
  delete top;
}

TEST(IconAnimation, FramesAdvanceAtTheIntervalAndWrap) {
  wt::Screen s;
  s.app.create();
  FXDialogBox* top;
  FXHorizontalFrame* frame;
  FXQIconAnimation* a = makeAnimation(s, top, frame);
  Strip strip(&s.app, 48, 16, nullptr);
  a->setIcon(&strip, 3);
  EXPECT_EQ(a->getCurrentFrame(), 0);
  turn(s, 199);
  EXPECT_EQ(a->getCurrentFrame(), 0);
  turn(s, 1);
  EXPECT_EQ(a->getCurrentFrame(), 1);
  a->setInterval(50);
  turn(s, 50);
  EXPECT_EQ(a->getCurrentFrame(), 2);
  turn(s, 50);
  EXPECT_EQ(a->getCurrentFrame(), 0);  // wrapped
  a->setInterval(0);
  EXPECT_EQ(a->getInterval(), FXQIconAnimation::DEFAULT_INTERVAL);
  delete top;
}

TEST(IconAnimation, HidingTheWindowStopsItHidingAnAncestorPausesIt) {
  wt::Screen s;
  s.app.create();
  FXDialogBox* top;
  FXHorizontalFrame* frame;
  FXQIconAnimation* a = makeAnimation(s, top, frame);
  Strip strip(&s.app, 32, 16, nullptr);
  a->setIcon(&strip, 2);
  const FXSelector timer = FXSEL(SEL_TIMEOUT, FXQIconAnimation::ID_FRAME_TIMER);
  frame->hide();
  EXPECT_FALSE(s.app.hasTimeout(a, timer));
  EXPECT_TRUE(a->isRunning());
  frame->show();
  EXPECT_TRUE(s.app.hasTimeout(a, timer));
  a->hide();
  a->show();
  EXPECT_FALSE(a->isRunning());
  EXPECT_FALSE(s.app.hasTimeout(a, timer));
  a->start();
  EXPECT_TRUE(s.app.hasTimeout(a, timer));
  delete top;
}

// Counts the built-in strips it makes.
class CountingDialog : public FXQProgressDialog {
public:
  using FXQProgressDialog::FXQProgressDialog;
  FXImage* createDefaultAnimation() override {
    ++made;
    return FXQProgressDialog::createDefaultAnimation();
  }
  int made = 0;
};

TEST(ProgressDialog, TheBuiltInStripIsMadeOnceAndAGivenStripNotRestarted) {
  wt::Screen s;
  s.app.create();
  auto* d = new CountingDialog(s.app.getRootWindow(), FXWString(u"Please wait"),
                               FXuint(DECOR_TITLE) | DECOR_BORDER | PROGRESS_OWN_ANIMATION, 0, 0, 250, 0);
  d->setAnimation(nullptr);
  FXImage* builtIn = d->getAnimation()->getIcon();
  ASSERT_NE(builtIn, nullptr);
  EXPECT_EQ(builtIn->getWidth(), 384);
  EXPECT_EQ(d->getAnimation()->getFrameCount(), 12);
  d->setAnimation(nullptr);
  EXPECT_EQ(d->made, 1);

  bool firstGone = false, secondGone = false;
  auto* first = new Strip(&s.app, 64, 16, &firstGone);
  d->setAnimation(first, 4, 100);
  d->create();
  turn(s, 100);
  EXPECT_EQ(d->getAnimation()->getCurrentFrame(), 1);
  d->setAnimation(first, 4, 100);
  EXPECT_EQ(d->getAnimation()->getCurrentFrame(), 1);  // not restarted
  auto* second = new Strip(&s.app, 32, 16, &secondGone);
  d->setAnimation(second);
  EXPECT_TRUE(firstGone);  // owned, replaced
  d->setAnimation(nullptr);
  EXPECT_TRUE(secondGone);
  EXPECT_EQ(d->made, 1);
  delete d;
}

TEST(ProgressDialog, WithoutOwnershipTheCallerKeepsItsStrip) {
  wt::Screen s;
  s.app.create();
  auto* d = new FXQProgressDialog(s.app.getRootWindow(), FXWString(u"Please wait"),
                                  FXuint(DECOR_TITLE) | DECOR_BORDER, 0, 0, 250, 0);
  bool gone = false;
  Strip kept(&s.app, 64, 16, &gone);
  d->setAnimation(&kept, 4);
  d->setAnimation(nullptr);
  EXPECT_FALSE(gone);
  delete d;
  EXPECT_FALSE(gone);
}

TEST(ProgressDialog, TheFirstPositionShowsTheBarAndTheDialogGrows) {
  wt::Screen s;
  s.app.create();
  auto* d = new FXQProgressDialog(s.app.getRootWindow(), FXWString(u"Please wait"),
                                  FXuint(DECOR_TITLE) | DECOR_BORDER | DECOR_CLOSE, 0, 0, 250, 0);
  d->setText(FXWString(u"Reading the disks"));
  d->create();
  d->show(PLACEMENT_SCREEN);
  s.settle();
  EXPECT_FALSE(d->getProgressBar()->shown());
  const FXint before = d->getHeight();
  d->setProgress(30);
  s.settle();
  EXPECT_TRUE(d->getProgressBar()->shown());
  EXPECT_GE(d->getHeight(), before + 20);
  // The close box is there, and does nothing.
  d->handle(&s.app, FXSEL(SEL_CLOSE, 0), nullptr);
  s.settle();
  EXPECT_TRUE(d->shown());
  delete d;
}

struct ScreenCase {
  const char* name;
  int format;
};
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << "Bits" << c.name; }

class ProgressScreens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ProgressScreens, ProgressDialogWithItsAnimation) {
  REQUIRE_PROGRAM_FONT(wt::programFont());
  wt::Screen s(GetParam().format, 400, 200);
  s.app.create();
  s.app.setRunning();
  s.app.beginStatus();
  FXQStatusInfo info;
  info.flags = FXQStatusInfo::TEXT | FXQStatusInfo::PROGRESS;
  info.text = FXWString(message_text(1394));
  info.percent = 40;
  s.app.updateStatus(&info);
  turn(s, 600);  // three frames on
  s.settle();
  wt::expectScreen(s, std::string("progress-") + GetParam().name, 0, 0, 400, 200);
  s.app.endStatus();
}

TEST_P(ProgressScreens, SplashAtStartUp) {
  REQUIRE_PROGRAM_FONT(wt::programFont());
  wt::Screen s(GetParam().format, 440, 280);
  s.app.create();
  s.app.beginStatus();
  auto* splash = dynamic_cast<FXQSplashDialog*>(s.app.getStatusWindow());
  ASSERT_NE(splash, nullptr);
  FXQStatusInfo info;
  info.flags = FXQStatusInfo::TEXT | FXQStatusInfo::PROGRESS;
  FXWString text(message_text(7));
  text.findAndReplace(u"{0}", u"disk 1");
  info.text = text;
  info.percent = 65;
  s.app.updateStatus(&info);
  s.settle();
  // As large as its picture; the text and the bar cover the picture's foot.
  EXPECT_EQ(splash->getWidth(), splash->getImage()->getWidth());
  EXPECT_EQ(splash->getHeight(), splash->getImage()->getHeight());
  FXWindow* column = splash->getFirst();
  EXPECT_EQ(column->getY() + column->getHeight(), splash->getHeight());
  EXPECT_GT(column->getY(), splash->getHeight() / 2);
  wt::expectScreen(s, std::string("splash-") + GetParam().name, 0, 0, 440, 280);
  s.app.endStatus();
}

const ScreenCase kScreens[] = {{"32", 4}, {"8", 0}};
INSTANTIATE_TEST_SUITE_P(Widgets, ProgressScreens, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string("Bits") + info.param.name; });

}  // namespace
