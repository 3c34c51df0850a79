// The application base: GUI-thread calls from any thread, worker runs while the event
// loop keeps turning (no lost wake-up: a thousand quick runs, none of them needing the
// wait's time limit to wake), one worker at a time when an event of a worker's loop asks
// for another, the owner of new dialogs, the image caches, the status window, and the
// order in which destroy gives display resources back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/widgets/widget_fixture.h"
#include "toolkit/FXButton.h"
#include "toolkit/FXDialogBox.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXProgressBar.h"
#include "toolkit/FXRootWindow.h"
#include "toolkit/fxkeys.h"
#include "widgets/FXQIconAnimation.h"
#include "widgets/FXQImages.h"
#include "widgets/FXQProgressDialog.h"

namespace {

using wt::lockIsFreeForAnotherThread;

TEST(AppThreads, GuiThreadCallsRunAtOnceWithoutTakingTheLock) {
  wt::Screen s;
  s.app.create();
  EXPECT_TRUE(s.app.isGuiThread());
  // Let go of the test thread's own hold: a call that took the lock would show.
  unlock_gui(false);
  bool free = false;
  const int r = s.app.callOnGuiThread([&] {
    free = lockIsFreeForAnotherThread();
    return 5;
  });
  lock_gui();
  EXPECT_EQ(r, 5);
  EXPECT_TRUE(free);
}

TEST(AppThreads, AWorkersGuiCallRunsUnderTheLockWhileTheGuiThreadWaits) {
  wt::Screen s;
  s.app.create();
  std::atomic<bool> onGuiThread{true};
  int holds = -1;
  const int r = s.app.runInWorker([&] {
    return s.app.callOnGuiThread([&] {
      onGuiThread = s.app.isGuiThread();
      // Held twice by this thread: one release still keeps the GUI thread out.
      pthread_mutex_unlock(&gui_lock);
      holds = lockIsFreeForAnotherThread() ? 0 : 1;
      pthread_mutex_lock(&gui_lock);
      return 42;
    });
  });
  EXPECT_EQ(r, 42);
  EXPECT_FALSE(onGuiThread);
  EXPECT_EQ(holds, 1);
  EXPECT_EQ(s.scripted.timedOut, 0);
}

TEST(AppThreads, AWorkerAnswersADialogThatItsOwnLoopReads) {
  wt::Screen s;
  s.app.create();
  const int r = s.app.runInWorker([&] {
    return s.app.callOnGuiThread([&] {
      FXDialogBox box(s.app.getRootWindow(), FXWString(u"Question"));
      auto* yes = new FXButton(&box, FXWString(u"&Yes"), nullptr, &box, FXDialogBox::ID_ACCEPT,
                               FXuint(BUTTON_NORMAL) | BUTTON_DEFAULT | BUTTON_INITIAL);
      yes->setFocus();
      s.scripted.pushKey(KEY_Return);
      return box.execute(PLACEMENT_SCREEN);
    });
  });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(s.scripted.timedOut, 0);
}

TEST(AppThreads, AThousandQuickRunsNeedNoTimeLimitToWake) {
  wt::Screen s;
  s.app.create();
  int right = 0;
  for (int i = 0; i < 1000; ++i) right += s.app.runInWorker([i] { return i; }) == i;
  EXPECT_EQ(right, 1000);
  // Every wait that ended was ended by a wake-up, never by its time limit.
  EXPECT_EQ(s.scripted.timedOut, 0) << "of " << s.scripted.waits << " waits";
  EXPECT_FALSE(s.app.workerRunning());
}

// A chore target that asks for a second worker from inside the first worker's loop.
class Nester : public FXObject {
  FXDECLARE(Nester)
public:
  long onChore(FXObject*, FXSelector, void*) {
    release->store(true);
    inner = app->runInWorker([this] {
      const int now = ++*running;
      if (now > *most) *most = now;
      --*running;
      return 9;
    });
    return 1;
  }
  FXQuorvaneApp* app = nullptr;
  std::atomic<bool>* release = nullptr;
  std::atomic<int>* running = nullptr;
  std::atomic<int>* most = nullptr;
  int inner = 0;
};
const FXMapEntry NesterMap[] = {FXMAPTYPE(SEL_CHORE, Nester::onChore)};
FXIMPLEMENT(Nester, FXObject, NesterMap, ARRAYNUMBER(NesterMap))

TEST(AppThreads, AWorkerAskedForFromAWorkersLoopWaitsForTheFirst) {
  wt::Screen s;
  s.app.create();
  std::atomic<bool> release{false};
  std::atomic<int> running{0}, most{0};
  Nester nester;
  nester.app = &s.app;
  nester.release = &release;
  nester.running = &running;
  nester.most = &most;
  s.app.addChore(&nester, 0);
  const int outer = s.app.runInWorker([&] {
    const int now = ++running;
    if (now > most) most = now;
    while (!release) std::this_thread::yield();
    // Still inside the first worker when the second is asked for: it must not start yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    --running;
    return 3;
  });
  EXPECT_EQ(outer, 3);
  EXPECT_EQ(nester.inner, 9);
  EXPECT_EQ(most, 1);
  EXPECT_FALSE(s.app.workerRunning());
}

TEST(AppThreads, RunWhileEventsFromAWorkerOnlyWakes) {
  wt::Screen s;
  s.app.create();
  const int r = s.app.runInWorker([&] { return s.app.runWhileEvents(nullptr) ? 1 : 0; });
  EXPECT_EQ(r, 0);
}

TEST(AppBase, OwnerOfNewDialogsIsTheShownModalWindowElseTheRoot) {
  wt::Screen s;
  s.app.create();
  EXPECT_EQ(s.app.getOwnerWindow(), s.app.getRootWindow());
  FXDialogBox outer(&s.app, FXWString(u"Outer"));
  FXDialogBox hidden(&outer, FXWString(u"Hidden"));
  outer.create();
  outer.show(PLACEMENT_SCREEN);
  s.app.beginModal(&hidden);
  EXPECT_EQ(s.app.getOwnerWindow(), &outer);
  s.app.endModal(&hidden);
}

TEST(AppBase, HooksPointTheFileLayerAtTheApplicationUntilDestroy) {
  wt::Screen s;
  EXPECT_EQ(current_application, nullptr);
  s.app.create();
  EXPECT_EQ(current_application, &s.app);
  EXPECT_NE(get_password_callback(), nullptr);
  s.app.destroy();
  EXPECT_EQ(current_application, nullptr);
  EXPECT_EQ(get_password_callback(), nullptr);
}

TEST(AppCaches, NamedAndEmbeddedPicturesAreSharedAndMissingOnesRetried) {
  wt::Screen s;
  s.app.create();
  FXIcon* a = s.app.createIcon("banner.png", 0, 0, true);
  FXIcon* b = s.app.createIcon("banner.png", IMAGE_ALPHA, 0xff000000, true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->getOptions() & IMAGE_OPAQUE, FXuint(IMAGE_OPAQUE));  // the first request's options
  EXPECT_EQ(s.app.createImage("no-such-picture.png", 0, true), nullptr);
  EXPECT_EQ(s.app.createImage("no-such-picture.png", 0, true), nullptr);
  const FXQImageData& pic = fxqMessageIcons[0];
  FXIcon* e = s.app.createIcon(pic.data, 0, 0xff000000, false, pic.size);
  EXPECT_EQ(s.app.createIcon(pic.data, 0, 0, false, pic.size), e);
  EXPECT_EQ(e->getWidth(), 60);
  // A dialog that releases a shared icon leaves it alone.
  s.app.releaseImage(a);
  EXPECT_EQ(s.app.createIcon("banner.png", 0, 0, true), a);
}

TEST(AppCaches, DestroyGivesTheCachedPicturesBackBeforeTheDisplayCloses) {
  wt::Screen s;
  s.app.create();
  FXIcon* icon = s.app.createIcon("quorvane.png", 0, 0, true);
  ASSERT_NE(icon, nullptr);
  icon->create();
  ASSERT_TRUE(icon->isCreated());
  s.app.destroy();
  EXPECT_FALSE(icon->isCreated());
}

TEST(AppStatus, SectionsOpenOneWindowThatTheOuterEndCloses) {
  wt::Screen s;
  s.app.create();
  s.app.setRunning();
  EXPECT_EQ(s.app.beginStatus(), 1);
  FXQProgressDialog* w = s.app.getStatusWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(s.app.getModalWindow(), w);
  EXPECT_EQ(s.app.beginStatus(), 2);
  EXPECT_EQ(s.app.getStatusWindow(), w);
  s.app.endStatus(1);
  EXPECT_EQ(s.app.getStatusWindow(), nullptr);
  EXPECT_EQ(s.app.getStatusDepth(), 0);
  EXPECT_EQ(s.app.getInvocation(), nullptr);
  s.app.endStatus();
  EXPECT_EQ(s.app.getStatusDepth(), 0);
}

TEST(AppStatus, UpdatesSetTextBarIconOrAnimation) {
  wt::Screen s;
  s.app.create();
  s.app.setRunning();
  EXPECT_EQ(s.app.updateStatus(nullptr), 0);  // no window: nothing happens
  s.app.beginStatus();
  FXQProgressDialog* w = s.app.getStatusWindow();
  FXQStatusInfo info;
  info.flags = FXQStatusInfo::TEXT | FXQStatusInfo::PROGRESS;
  info.text = FXWString(u"Reading the disks");
  info.percent = 40;
  s.app.updateStatus(&info);
  EXPECT_TRUE(w->shown());
  EXPECT_TRUE(w->getProgressBar()->shown());
  EXPECT_EQ(w->getProgressBar()->getProgress(), 40u);
  info.flags = FXQStatusInfo::TEXT | FXQStatusInfo::KEEP_BAR;
  s.app.updateStatus(&info);
  EXPECT_TRUE(w->getProgressBar()->shown());
  info.flags = FXQStatusInfo::TEXT;
  s.app.updateStatus(&info);
  EXPECT_FALSE(w->getProgressBar()->shown());

  FXImage* before = w->getAnimation()->getIcon();
  info.flags = FXQStatusInfo::ICON | FXQStatusInfo::ANIMATION;
  info.icon = s.app.createIcon(fxqMessageIcons[3].data, 0, 0, false, fxqMessageIcons[3].size);
  info.strip = new FXImage(&s.app, nullptr, 0, 64, 32);
  s.app.updateStatus(&info);
  EXPECT_EQ(w->getIcon(), info.icon);
  EXPECT_EQ(w->getAnimation()->getIcon(), before);
  delete info.strip;
  s.app.endStatus();
}

TEST(AppStatus, TheSplashShowsBeforeTheMainLoopRuns) {
  wt::Screen s;
  s.app.create();
  s.app.beginStatus();
  auto* splash = dynamic_cast<FXQSplashDialog*>(s.app.getStatusWindow());
  ASSERT_NE(splash, nullptr);
  ASSERT_NE(splash->getImage(), nullptr);
  s.app.endStatus();
}

}  // namespace
