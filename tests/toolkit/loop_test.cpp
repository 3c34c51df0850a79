// The event loop, scripted on the memory display with a manual clock: timer order and
// recycling, chores and their place behind input, signals, the GUI-update walk (which
// always completes before the loop sleeps), and how graphics-layer events become toolkit
// messages (grabs, crossing, click counting by time, exposes); a window asked to go
// inside its own delivery goes when that returns, and a hidden one takes no keys.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <thread>

#include "tests/toolkit/toolkit_harness.h"

using tk::Harness;
using tk::journal;
using tk::Message;
using tk::Probe;

namespace {

std::vector<FXuint> idsOf(const std::vector<Message>& ms) {
  std::vector<FXuint> ids;
  for (const Message& m : ms) ids.push_back(m.id);
  return ids;
}

TEST(Loop, TimersFireInDueOrderAndEqualOnesNewestFirst) {
  Harness h;
  Probe* p = h.shell(0, 0, 50, 50);
  h.app->addTimeout(30, p, 3);
  h.app->addTimeout(10, p, 1);
  h.app->addTimeout(10, p, 2);  // same due time as id 1: fires before it
  h.drain();
  EXPECT_TRUE(h.messagesOf(p, SEL_TIMEOUT).empty());
  h.clock.advance(10);
  h.app->runOneEvent(false);
  EXPECT_EQ(idsOf(h.messagesOf(p, SEL_TIMEOUT)), (std::vector<FXuint>{2, 1}));
  h.clock.advance(20);
  h.app->runOneEvent(false);
  EXPECT_EQ(idsOf(h.messagesOf(p, SEL_TIMEOUT)), (std::vector<FXuint>{2, 1, 3}));
}

TEST(Loop, ZeroTimerAddedInAHandlerFiresAtTheNextTurn) {
  Harness h;
  Probe* p = h.shell(0, 0, 50, 50);
  h.drain();
  p->action = [](Probe* self, FXSelector sel, void*) {
    if (FXSELTYPE(sel) == SEL_TIMEOUT && FXSELID(sel) == 1) self->getApp()->addTimeout(0, self, 2);
  };
  h.app->addTimeout(5, p, 1);
  h.clock.advance(5);
  h.app->runOneEvent(false);
  EXPECT_EQ(idsOf(h.messagesOf(p, SEL_TIMEOUT)), (std::vector<FXuint>{1}));
  h.drain();  // the walk the handled timer scheduled
  h.app->runOneEvent(false);
  EXPECT_EQ(idsOf(h.messagesOf(p, SEL_TIMEOUT)), (std::vector<FXuint>{1, 2}));
}

TEST(Loop, RemovingAFiredTimerWarnsAndReturnsNull) {
  Harness h;
  Probe* p = h.shell(0, 0, 50, 50);
  FXTimer* t = h.app->addTimeout(1, p, 1);
  h.clock.advance(1);
  h.drain();
  testing::internal::CaptureStderr();
  EXPECT_EQ(h.app->removeTimeout(t), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("FXApp::removeTimeout timer not found!"),
            std::string::npos);
  EXPECT_EQ(h.app->removeTimeout(static_cast<FXTimer*>(nullptr)), nullptr);
  // The safe form by target and id does not touch a newer timer of another target.
  Probe* q = h.shell(0, 0, 5, 5);
  h.app->addTimeout(50, q, 9);
  EXPECT_FALSE(h.app->removeTimeout(p, 1));
  EXPECT_TRUE(h.app->hasTimeout(q, 9));
  EXPECT_TRUE(h.app->removeTimeout(q, 9));
  EXPECT_FALSE(h.app->hasTimeout(q, 9));
}

TEST(Loop, DeletedTargetsNeverReceiveTheirTimersOrChores) {
  Harness h;
  Probe* p = h.shell(0, 0, 50, 50);
  Probe* survivor = h.shell(60, 0, 10, 10);
  h.app->addTimeout(1, p, 1);
  h.app->addChore(p, 2);
  h.app->addChore(survivor, 3);
  delete p;
  h.clock.advance(1);
  h.drain();  // would dispatch to freed memory (caught under ASan) without the hook
  EXPECT_EQ(idsOf(h.messagesOf(survivor, SEL_CHORE)), (std::vector<FXuint>{3}));
}

TEST(Loop, ChoresRunInOrderOnePerTurnAndNeverBeforeQueuedInput) {
  Harness h;
  Probe* p = h.shell(0, 0, 100, 100);
  h.drain();
  p->action = [](Probe* self, FXSelector sel, void*) {
    if (FXSELTYPE(sel) == SEL_CHORE && FXSELID(sel) == 1) self->getApp()->addChore(self, 3);
  };
  h.app->addChore(p, 1);
  h.app->addChore(p, 2);
  h.display.pushMotion(10, 10);
  h.display.pushButton(GR_LEFT_PRESS, 10, 10);
  h.drain();
  std::vector<FXuint> order;
  for (const Message& m : journal())
    if (m.receiver == p && (m.type == SEL_CHORE || m.type == SEL_MOTION || m.type == SEL_LEFTBUTTONPRESS))
      order.push_back(m.type == SEL_CHORE ? m.id : 100 + m.type);
  EXPECT_EQ(order, (std::vector<FXuint>{100 + SEL_MOTION, 100 + SEL_LEFTBUTTONPRESS, 1, 2, 3}));
}

// The position of the first message matching a predicate, or -1.
template <typename P>
int indexOf(P pred) {
  for (std::size_t i = 0; i < journal().size(); ++i)
    if (pred(journal()[i])) return static_cast<int>(i);
  return -1;
}

TEST(Loop, UpdateWalkCompletesBeforeInput) {
  Harness h;
  Probe* a = h.shell(0, 0, 100, 100);
  Probe* b = h.child(a, 10, 10, 20, 20);
  h.drain();
  journal().clear();
  h.app->refresh();
  h.display.pushMotion(50, 50);
  h.drain();
  int updateB = indexOf([&](const Message& m) { return m.receiver == b && m.type == SEL_UPDATE; });
  int motion = indexOf([&](const Message& m) { return m.type == SEL_MOTION; });
  ASSERT_GE(updateB, 0);
  ASSERT_GE(motion, 0);
  EXPECT_LT(updateB, motion);
  EXPECT_LT(indexOf([&](const Message& m) { return m.receiver == a && m.type == SEL_UPDATE; }), updateB);
}

TEST(Loop, LastChoreIsFollowedByTheWalkWithoutFurtherInput) {
  Harness h;
  Probe* a = h.shell(0, 0, 100, 100);
  Probe* b = h.child(a, 10, 10, 20, 20);
  h.drain();
  journal().clear();
  h.display.waits.clear();
  h.app->addChore(a, 7);  // answers 1: what it showed must be painted by a walk
  for (int i = 0; i < 100 && h.display.waits.empty(); ++i) h.app->runOneEvent(true);
  ASSERT_FALSE(h.display.waits.empty());
  EXPECT_EQ(h.display.waits.front(), -1);  // no timer: a wait without limit
  int chore = indexOf([&](const Message& m) { return m.type == SEL_CHORE; });
  int updateB = indexOf([&](const Message& m) { return m.receiver == b && m.type == SEL_UPDATE; });
  ASSERT_GE(chore, 0);
  EXPECT_GT(updateB, chore) << "the walk finished before the loop went to sleep";
  EXPECT_FALSE(h.app->refreshPending());
}

TEST(Loop, WaitLastsUntilTheFirstTimerIsDue) {
  Harness h;
  Probe* a = h.shell(0, 0, 100, 100);
  h.drain();
  h.display.waits.clear();
  h.app->addTimeout(250, a, 1);
  h.clock.advance(50);
  h.app->runOneEvent(true);
  ASSERT_EQ(h.display.waits.size(), 1u);
  EXPECT_EQ(h.display.waits[0], 200);
  h.app->runOneEvent(true);  // the memory display's wait moved the clock on
  EXPECT_EQ(h.messagesOf(a, SEL_TIMEOUT).size(), 1u);
}

TEST(Loop, SignalsAreDeliveredAtTheNextTurn) {
  Harness h;
  Probe* a = h.shell(0, 0, 100, 100);
  h.drain();
  h.app->addSignal(SIGUSR2, a, 4);
  std::raise(SIGUSR2);
  EXPECT_TRUE(h.messagesOf(a, SEL_SIGNAL).empty());  // nothing inside the handler
  h.app->runOneEvent(false);
  auto sig = h.messagesOf(a, SEL_SIGNAL);
  ASSERT_EQ(sig.size(), 1u);
  EXPECT_EQ(sig[0].id, 4u);
  EXPECT_EQ(sig[0].data, SIGUSR2);
  h.app->removeSignal(SIGUSR2);
  EXPECT_EXIT(h.app->addSignal(-1, a, 1), testing::KilledBySignal(SIGABRT), "bad signal number");
  EXPECT_EXIT(h.app->addSignal(64, a, 1), testing::KilledBySignal(SIGABRT), "bad signal number");
}

// The loop really sleeps here: a second thread raises the signal at the GUI thread while
// it waits, and the wait notes how many signal messages had arrived when it woke. An
// immediate handler has sent its message inside the wait; a deferred one only at the next
// turn. Either way the interrupted call still sees its own EINTR.
struct SignalCase {
  const char* name;
  bool immediate;
  std::size_t inWait;
};

class SignalDuringWait : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalDuringWait, ArrivesAsItsFormSays) {
  const SignalCase& c = GetParam();
  Harness h;
  Probe* a = h.shell(0, 0, 100, 100);
  h.drain();
  h.app->addSignal(SIGUSR2, a, 7, c.immediate);
  pthread_t gui = pthread_self();
  bool interrupted = false;
  std::size_t seenInWait = 99;
  h.display.waitHook = [&](FXlong timeout) {
    EXPECT_EQ(timeout, -1);  // no timer: the loop would sleep until input
    std::thread raiser([gui] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      pthread_kill(gui, SIGUSR2);
    });
    timespec forever{10, 0};
    interrupted = nanosleep(&forever, nullptr) != 0 && errno == EINTR;
    raiser.join();
    seenInWait = h.messagesOf(a, SEL_SIGNAL).size();
  };
  h.app->runOneEvent(true);
  h.display.waitHook = nullptr;
  EXPECT_TRUE(interrupted);
  EXPECT_EQ(seenInWait, c.inWait);
  h.app->runOneEvent(false);
  auto sig = h.messagesOf(a, SEL_SIGNAL);
  ASSERT_EQ(sig.size(), 1u);  // delivered once, whichever form
  EXPECT_EQ(sig[0].id, 7u);
  EXPECT_EQ(sig[0].data, SIGUSR2);
  h.app->removeSignal(SIGUSR2);
}

INSTANTIATE_TEST_SUITE_P(Forms, SignalDuringWait,
                         testing::Values(SignalCase{"Immediate", true, 1},
                                         SignalCase{"Deferred", false, 0}),
                         [](const testing::TestParamInfo<SignalCase>& i) {
                           return std::string(i.param.name);
                         });

TEST(Loop, SuspendParksTimersAndChoresUntilResume) {
  Harness h;
  Probe* a = h.shell(0, 0, 100, 100);
  h.drain();
  h.app->addTimeout(0, a, 1);
  h.app->addChore(a, 2);
  h.app->suspend();
  h.app->addChore(a, 3);
  h.drain();
  EXPECT_TRUE(h.messagesOf(a, SEL_TIMEOUT).empty());
  EXPECT_EQ(idsOf(h.messagesOf(a, SEL_CHORE)), (std::vector<FXuint>{3}));
  h.app->resume();
  h.drain();
  EXPECT_EQ(h.messagesOf(a, SEL_TIMEOUT).size(), 1u);
  EXPECT_EQ(idsOf(h.messagesOf(a, SEL_CHORE)), (std::vector<FXuint>{3, 2}));
}

TEST(Dispatch, ClicksCountOnlyWithinTheClickSpeed) {
  Harness h;
  Probe* a = h.shell(0, 0, 100, 100);
  h.drain();
  FXEvent* ev = h.app->getEventPtr();
  auto press = [&](FXuint type) {
    h.display.pushButton(type, 20, 20);
    h.display.pushButton(type << 1, 20, 20);
    h.drain();
  };
  press(GR_LEFT_PRESS);
  EXPECT_EQ(ev->click_count, 1);
  h.clock.advance(100);
  press(GR_LEFT_PRESS);
  EXPECT_EQ(ev->click_count, 2);
  h.clock.advance(100);
  press(GR_LEFT_PRESS);
  EXPECT_EQ(ev->click_count, 3);
  h.clock.advance(1000);  // a slow second click is a new first click
  press(GR_LEFT_PRESS);
  EXPECT_EQ(ev->click_count, 1);
  h.clock.advance(100);
  press(GR_RIGHT_PRESS);  // another button
  EXPECT_EQ(ev->click_count, 1);
  h.clock.advance(100);
  h.display.pushMotion(40, 40);  // beyond the drag delta
  press(GR_RIGHT_PRESS);
  EXPECT_EQ(ev->click_count, 1);
  EXPECT_EQ(ev->code, RIGHTBUTTON);
  EXPECT_EQ(ev->win_x, 20);
  auto presses = h.messagesOf(a, SEL_RIGHTBUTTONPRESS);
  EXPECT_EQ(presses.size(), 2u);
}

TEST(Dispatch, CrossingBetweenSiblingsSkipsTheirParent) {
  Harness h;
  Probe* parent = h.shell(0, 0, 200, 100);
  Probe* left = h.child(parent, 0, 0, 100, 100);
  Probe* right = h.child(parent, 100, 0, 100, 100);
  h.drain();
  h.display.pushMotion(10, 10);
  h.drain();
  // First entry: every ancestor below the root, outermost first.
  EXPECT_EQ(h.messagesOf(parent, SEL_ENTER).size(), 1u);
  EXPECT_EQ(h.messagesOf(left, SEL_ENTER).size(), 1u);
  journal().clear();
  h.display.pushMotion(150, 10);
  h.drain();
  EXPECT_EQ(h.messagesOf(left, SEL_LEAVE).size(), 1u);
  EXPECT_EQ(h.messagesOf(right, SEL_ENTER).size(), 1u);
  EXPECT_TRUE(h.messagesOf(parent, SEL_LEAVE).empty());
  EXPECT_TRUE(h.messagesOf(parent, SEL_ENTER).empty());
  EXPECT_EQ(h.app->getPointerWindow(), right);
  EXPECT_EQ(h.app->getEventPtr()->win_x, 50);
}

TEST(Dispatch, GrabTakesThePointerAndReportsLeavingItsWindow) {
  Harness h;
  Probe* a = h.shell(0, 0, 100, 100);
  Probe* b = h.shell(200, 0, 100, 100);
  h.drain();
  h.display.pushMotion(10, 10);
  h.drain();
  h.app->setGrabWindow(a);
  journal().clear();
  h.display.pushMotion(250, 10);  // over b, but a holds the grab
  h.display.pushButton(GR_LEFT_PRESS, 250, 10);
  h.drain();
  EXPECT_EQ(h.messagesOf(a, SEL_LEAVE).size(), 1u);
  EXPECT_EQ(h.messagesOf(a, SEL_MOTION).size(), 1u);
  EXPECT_EQ(h.messagesOf(a, SEL_LEFTBUTTONPRESS).size(), 1u);
  EXPECT_TRUE(h.messagesOf(b, SEL_MOTION).empty());
  EXPECT_EQ(h.app->getEventPtr()->win_x, 250);  // relative to the grab window
}

TEST(Dispatch, GrabFollowsThePointerOverAForeignLayerWindow) {
  Harness h;
  Probe* a = h.shell(0, 0, 100, 100);
  h.drain();
  h.display.pushMotion(10, 10);
  h.display.pushButton(GR_LEFT_PRESS, 10, 10);
  h.drain();
  // A layer window that no toolkit window owns lies under the pointer.
  void* orphan = h.display.createWindow(nullptr, nullptr, 600, 400, 200, 200);
  h.display.mapWindow(orphan);
  h.app->setGrabWindow(a);
  journal().clear();
  h.display.pushMotion(700, 500);
  h.display.pushButton(GR_LEFT_RELEASE, 700, 500);
  h.drain();
  EXPECT_EQ(h.messagesOf(a, SEL_MOTION).size(), 1u);
  EXPECT_EQ(h.messagesOf(a, SEL_LEFTBUTTONRELEASE).size(), 1u);
  EXPECT_EQ(h.app->getEventPtr()->win_x, 700);
  h.display.destroyWindow(orphan);
}

TEST(Dispatch, WindowEventsBecomeMessagesWithParentRelativeRectangles) {
  Harness h;
  Probe* a = h.shell(100, 50, 200, 100);
  journal().clear();
  void* grw = h.display.createWindow(nullptr, a->id(), 110, 60, 30, 20);
  Probe* c = new Probe(a, 10, 10, 30, 20);
  h.display.setOwner(grw, c);
  c->setXid(grw);
  h.display.moveWindow(grw, 120, 70);
  auto conf = h.messagesOf(c, SEL_CONFIGURE);
  ASSERT_EQ(conf.size(), 1u);
  EXPECT_EQ(h.app->getEventPtr()->rect.x, 20);
  EXPECT_EQ(h.app->getEventPtr()->rect.y, 20);
  EXPECT_EQ(h.app->getEventPtr()->rect.w, 30);
  h.display.unmapWindow(a->id());
  EXPECT_EQ(h.messagesOf(a, SEL_UNMAP).size(), 1u);
  h.display.destroyWindow(grw);
  EXPECT_EQ(h.messagesOf(c, SEL_DESTROY).size(), 1u);
  // A layer window without a toolkit window: dropped.
  void* orphan = h.display.createWindow(nullptr, nullptr, 0, 0, 5, 5);
  h.display.destroyWindow(orphan);
}

TEST(Dispatch, ExposeRepaintsOrMarksDirtyWindows) {
  Harness h;
  Probe* a = h.shell(0, 0, 100, 100);
  a->setFlags(a->getFlags() & ~FLAG_DIRTY);
  h.drain();
  h.display.pushExpose(a->id(), 5, 6, 7, 8);
  h.drain();
  ASSERT_EQ(a->painted.size(), 1u);
  EXPECT_EQ(a->painted[0], (std::vector<FXint>{5, 6, 7, 8}));
  a->setFlags(a->getFlags() | FLAG_DIRTY);
  h.display.pushExpose(a->id(), 1, 1, 2, 2);
  h.drain();
  EXPECT_EQ(a->marked.size(), 1u);
  EXPECT_EQ(a->painted.size(), 1u);
  EXPECT_TRUE(h.app->getEventPtr()->synthetic);
}

TEST(Dispatch, KeysGoToTheGrabThenTheActiveWindowThenTheMainWindow) {
  Harness h;
  Probe* main = h.shell(0, 0, 100, 100);
  Probe* active = h.shell(200, 0, 100, 100);
  Probe* grab = h.shell(400, 0, 100, 100);
  h.app->setMainWindow(main);
  h.drain();
  h.display.pushKey(GR_KEY_PRESS, 'a', 'a');
  h.display.pushKey(GR_KEY_PRESS, 0, 0);  // no key symbol: dropped by the layer
  h.drain();
  EXPECT_EQ(h.messagesOf(main, SEL_FOCUS_SELF).size(), 1u);
  ASSERT_EQ(h.messagesOf(main, SEL_KEYPRESS).size(), 1u);
  EXPECT_EQ(h.app->getEventPtr()->text, FXWString(u"a"));
  EXPECT_EQ(h.app->getKeyWindow(), main);
  h.app->setActiveWindow(active);
  h.display.pushKey(GR_KEY_RELEASE, 'a');
  h.drain();
  EXPECT_EQ(h.messagesOf(active, SEL_KEYRELEASE).size(), 1u);
  h.app->setKeyboardGrabWindow(grab);
  h.display.pushKey(GR_KEY_PRESS, 'b');
  h.drain();
  EXPECT_EQ(h.messagesOf(grab, SEL_KEYPRESS).size(), 1u);
}

TEST(Dispatch, UnhandledInputSchedulesNoWalk) {
  Harness h;
  Probe* a = h.shell(0, 0, 100, 100);
  h.drain();
  a->answer = 0;
  h.display.pushMotion(10, 10);  // crossing always refreshes; settle that first
  h.drain();
  h.display.pushMotion(11, 10);
  h.app->runOneEvent(false);
  EXPECT_FALSE(h.app->refreshPending());
  a->answer = 1;
  h.display.pushMotion(12, 10);
  h.app->runOneEvent(false);
  EXPECT_TRUE(h.app->refreshPending());
}

// The deferred delete: a window whose own timer handler turns the loop once more, inside
// which another object's timer asks for the window's deletion. The window stays until its
// own delivery has returned, then goes; asked outside any delivery, it goes at once.
bool closingGone = false;
bool aliveAfterNestedTurn = false;
bool goneAtOnce = false;

class Closing : public FXWindow {
  FXDECLARE(Closing)
public:
  Closing() = default;
  explicit Closing(FXApp* a) : FXWindow(a, nullptr, 0, 0, 0, 10, 10) {}
  ~Closing() override { closingGone = true; }
  long onTimeout(FXObject*, FXSelector, void*) {
    getApp()->addTimeout(0, closer, 0);
    getApp()->runOneEvent(false);
    aliveAfterNestedTurn = !closingGone;
    return 1;
  }
  FXObject* closer = nullptr;
};
const FXMapEntry ClosingMap[] = {FXMAPTYPE(SEL_TIMEOUT, Closing::onTimeout)};
FXIMPLEMENT(Closing, FXWindow, ClosingMap, ARRAYNUMBER(ClosingMap))

class Closer : public FXObject {
  FXDECLARE(Closer)
public:
  long onTimeout(FXObject*, FXSelector, void*) {
    app->deleteWhenDone(victim);
    goneAtOnce = closingGone;
    return 1;
  }
  FXApp* app = nullptr;
  FXWindow* victim = nullptr;
};
const FXMapEntry CloserMap[] = {FXMAPTYPE(SEL_TIMEOUT, Closer::onTimeout)};
FXIMPLEMENT(Closer, FXObject, CloserMap, ARRAYNUMBER(CloserMap))

TEST(DeferredDelete, AWindowAskedToGoInsideItsOwnDeliveryGoesWhenItReturns) {
  Harness h;
  closingGone = aliveAfterNestedTurn = goneAtOnce = false;
  auto* w = new Closing(h.app);
  Closer closer;
  closer.app = h.app;
  closer.victim = w;
  w->closer = &closer;
  h.app->addTimeout(0, w, 0);
  h.app->runOneEvent(false);
  EXPECT_FALSE(goneAtOnce) << "deleted while its own handler ran";
  EXPECT_TRUE(aliveAfterNestedTurn);
  EXPECT_TRUE(closingGone) << "kept after its handler returned";

  closingGone = false;
  h.app->deleteWhenDone(new Closing(h.app));
  EXPECT_TRUE(closingGone);
}

// A window being closed takes no more keys: hidden, it is not sent the ones that arrive.
TEST(DeferredDelete, KeysForAHiddenWindowAreDropped) {
  Harness h;
  Probe* a = h.shell(0, 0, 100, 100);
  h.drain();
  h.app->setActiveWindow(a);
  h.display.pushKey(GR_KEY_PRESS, 'k');
  h.drain();
  EXPECT_EQ(h.messagesOf(a, SEL_KEYPRESS).size(), 1u);
  a->hide();
  h.display.pushKey(GR_KEY_PRESS, 'k');
  h.drain();
  EXPECT_EQ(h.messagesOf(a, SEL_KEYPRESS).size(), 1u);
}

}  // namespace
