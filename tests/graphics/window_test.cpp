// The window tree and the event source on a memory screen. A painter stands in for the
// toolkit: every expose fills the window's shape with the window's colour. Proves that
// exposes converge to the image a from-scratch bottom-up rendering gives (each visible
// shadow darkened exactly once) under random trees and operations, the notifications and
// edge cases of the tree operations, and that next_event returns on a worker's wake-up
// every time (no lost wake-up between releasing the GUI lock and waiting).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>
#include <poll.h>
#include <unistd.h>

#include "tests/fixture/image.h"

#include "gpm_standin.h"
#include "gr_fixture.h"
#include "graphics/gui_lock.h"
#include "graphics/cursor.h"
#include "graphics/image.h"
#include "graphics/mouse.h"
#include "graphics/platform_emu.h"
#include "graphics/keyboard.h"
#include "graphics/window.h"
#include "platform_guard.h"

using namespace grtest;

namespace {

constexpr int W = 64, H = 48;

std::map<GrWindow*, FXColor>& colours()
{
  static std::map<GrWindow*, FXColor> c;
  return c;
}
std::vector<GrEvent>& notes()
{
  static std::vector<GrEvent> n;
  return n;
}

FXColor colour_of(GrWindow* w)
{
  auto it = colours().find(w);
  return it == colours().end() ? FXColor(0xFF808080) : it->second;
}

// The toolkit's part: repaint the exposed rectangle of the window's shape.
void painter(GrEvent* e)
{
  if (e->code != GR_EXPOSE) {
    notes().push_back(*e);
    return;
  }
  GrWindow* w = e->window;
  GrContext* c = w->getContext();
  GrRegion area = w->shape;
  area.offset(-w->rect.x1, -w->rect.y1);
  area.intersectRect(e->rect);
  c->setForeground(colour_of(w));
  c->fillRegion(area);
  w->releaseContext(c);
}

int expose_all()
{
  GrEvent e;
  int n = 0;
  while (take_expose_event(&e)) {
    painter(&e);
    if (++n > 20000) return -1;
  }
  return n;
}

class WindowTree : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_TRUE(screen.ok);
    set_event_callback(painter);
    init_root_window();
    valid_region.clear();
    colours().clear();
    notes().clear();
    ASSERT_GE(expose_all(), 1);
  }
  void TearDown() override
  {
    // Children before parents.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) delete *it;
    windows.clear();
    expose_all();
  }
  GrWindow* make(GrWindow* parent, int x, int y, int w, int h, FXColor c)
  {
    GrWindow* win = new GrWindow(parent, x, y, w, h, nullptr);
    colours()[win] = c;
    windows.push_back(win);
    return win;
  }

  // Bottom-up reference: the colour of the topmost window at each pixel, shadows ignored,
  // then the pixels where a shadow is the topmost thing darkened once.
  void expectScreenMatchesReference(const std::string& what)
  {
    GrImage ref(W, H, 0);
    GrContext* rc = create_image_context(&ref);
    GrRegion shaded;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        GrWindow* plain = window_at(x, y, false);
        rc->setForeground(colour_of(plain));
        rc->drawPoint(x, y);
        GrWindow* top = window_at(x, y, true);
        if (top != plain && top->shadow && top->shadow->contains(x, y) && !top->shape.contains(x, y))
          shaded.unionRect(GrRect{x, y, x + 1, y + 1});
      }
    rc->setForeground(0);
    rc->setClipRegion(shaded);  // the blend covers its area within the clip
    rc->blendRegion(GrRegion(GrRect{0, 0, W, H}), 40);
    rc->resetClip();
    int bad = 0;
    for (int y = 0; y < H && bad < 5; ++y)
      for (int x = 0; x < W && bad < 5; ++x) {
        FXColor want = rc->readPixel(x, y) & 0xFFFFFF;
        FXColor got = gr_screen.screen_context->readPixel(x, y) & 0xFFFFFF;
        if (want != got) {
          ADD_FAILURE() << what << ": pixel (" << x << "," << y << ") is " << std::hex << got << ", want " << want;
          ++bad;
        }
      }
    delete rc;
  }

  MemScreen screen{kFormats[4], W, H};
  std::vector<GrWindow*> windows;
};

TEST_F(WindowTree, CreationNotifiesAndStacksOnTop)
{
  GrWindow* a = make(nullptr, 1, 2, 10, 5, 0xFF0000FF);
  ASSERT_EQ(notes().size(), 2u);
  EXPECT_EQ(notes()[0].code, GR_WINDOW_CREATED);
  EXPECT_EQ(notes()[1].code, GR_WINDOW_CONFIGURED);
  EXPECT_EQ(notes()[1].rect.x2, 11);
  EXPECT_EQ(notes()[1].rect.y2, 7);
  GrWindow* b = make(nullptr, 0, 0, 4, 4, 0xFF00FF00);
  EXPECT_EQ(root_window()->firstChild, b);
  EXPECT_EQ(root_window()->lastChild, a);
  GrWindow* n = make(nullptr, 5, 5, -3, 2, 0xFF00FFFF);
  EXPECT_EQ(n->rect.x2, 5) << "a negative width gives an empty rect";
  EXPECT_FALSE(n->shape.notEmpty());
}

TEST_F(WindowTree, MoveToTheSamePlaceDoesNothing)
{
  GrWindow* a = make(nullptr, 3, 3, 10, 10, 0xFF0000FF);
  a->map();
  expose_all();
  notes().clear();
  a->move(3, 3);
  EXPECT_TRUE(notes().empty());
  EXPECT_FALSE(take_expose_event(nullptr));
}

TEST_F(WindowTree, WindowAtEdgesAndUncoveredPoints)
{
  GrWindow* a = make(nullptr, 10, 10, 10, 10, 0xFF0000FF);
  a->map();
  EXPECT_EQ(window_at(W, 0, false), nullptr);
  EXPECT_EQ(window_at(0, H, false), nullptr);
  EXPECT_EQ(window_at(0, 0, false), root_window());
  EXPECT_EQ(window_at(10, 10, false), a);
  EXPECT_EQ(window_at(20, 20, false), root_window());
  a->setShadow(true);
  EXPECT_EQ(window_at(21, 21, true), a);
  EXPECT_EQ(window_at(21, 21, false), root_window());
}

TEST_F(WindowTree, NothingInvalidLeavesOneRootRectangle)
{
  EXPECT_FALSE(take_expose_event(nullptr));
  GrRect b;
  valid_region.bounds(&b);
  EXPECT_EQ(b.x2, W);
  EXPECT_EQ(b.y2, H);
  EXPECT_EQ(valid_region.bandCount, 1);
}

TEST_F(WindowTree, InvalidAreaWhollyInAShadowIsPaintedAsShadow)
{
  GrWindow* a = make(nullptr, 10, 10, 10, 10, 0xFF0000FF);
  a->map();
  a->setShadow(true);
  expose_all();
  valid_region.subtractRect(GrRect{21, 21, 23, 23});  // inside the bottom-right shadow
  GrEvent e;
  ASSERT_TRUE(take_expose_event(&e));
  EXPECT_EQ(e.window, a);
  EXPECT_TRUE(e.rect.empty()) << "only shadow was exposed";
  EXPECT_FALSE(take_expose_event(nullptr));
  expectScreenMatchesReference("shadow repaint");
}

TEST_F(WindowTree, RaisingTheTopAndLoweringTheBottomDoNothing)
{
  GrWindow* a = make(nullptr, 0, 0, 20, 20, 0xFF0000FF);
  GrWindow* b = make(nullptr, 10, 10, 20, 20, 0xFF00FF00);
  a->map();
  b->map();
  expose_all();
  b->raise();
  a->lower();
  EXPECT_FALSE(take_expose_event(nullptr));
  a->raise();
  EXPECT_TRUE(take_expose_event(nullptr));
  expose_all();
  expectScreenMatchesReference("raise");
}

TEST_F(WindowTree, LoweringAShadowedWindowRepaintsBothShadows)
{
  GrWindow* a = make(nullptr, 5, 5, 20, 20, 0xFF0000FF);
  GrWindow* b = make(nullptr, 22, 12, 20, 20, 0xFF00FF00);  // b on top, its shadow on the root
  a->map();
  b->map();
  a->setShadow(true);
  b->setShadow(true);
  a->raise();  // a's shadow falls on b
  expose_all();
  expectScreenMatchesReference("before lower");
  a->lower();  // now b's shadow falls on a, and a's old shadow on b must go
  expose_all();
  expectScreenMatchesReference("after lower");
}

// Random trees of up to 20 windows: after every operation the exposes terminate and the
// screen equals the reference rendering. QV_WINDOW_SEEDS=N runs N trees instead of 25;
// QV_WINDOW_TRACE=SEED prints that tree before every operation.
TEST_F(WindowTree, ExposesConvergeToTheReferenceUnderRandomOperations)
{
  for (unsigned seed = 1; seed <= (getenv("QV_WINDOW_SEEDS") ? unsigned(atoi(getenv("QV_WINDOW_SEEDS"))) : 25u); ++seed) {
    std::mt19937 rng(seed);
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int step = 0; step < 40; ++step) {
      int op = windows.size() < 3 ? 0 : rnd(0, 9);
      std::string what = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " op " + std::to_string(op);
      GrWindow* w = windows.empty() ? nullptr : windows[size_t(rnd(0, int(windows.size()) - 1))];
      switch (op) {
        case 0:
          if (windows.size() < 20) {
            GrWindow* parent = rnd(0, 2) == 0 && w ? w : nullptr;
            GrRect pr = parent ? parent->rect : GrRect{0, 0, W, H};
            int x = pr.x1 + rnd(-4, std::max(0, pr.x2 - pr.x1 - 2));
            int y = pr.y1 + rnd(-4, std::max(0, pr.y2 - pr.y1 - 2));
            GrWindow* n = make(parent, x, y, rnd(1, 30), rnd(1, 24), 0xFF000000u | (rng() & 0xFFFFFFu));
            n->map();
          }
          break;
        case 1: w->map(); break;
        case 2: w->unmap(); break;
        case 3: w->move(rnd(-8, W - 4), rnd(-8, H - 4)); break;
        case 4: w->raise(); break;
        case 5: w->lower(); break;
        case 6: w->setShadow(rnd(0, 1) == 1); break;
        case 7: {
          GrRegion s;
          int pieces = rnd(1, 3);
          for (int i = 0; i < pieces; ++i) {
            int x = rnd(0, 20), y = rnd(0, 16);
            s.unionRect(GrRect{x, y, x + rnd(1, 20), y + rnd(1, 16)});
          }
          w->setShape(s);
          break;
        }
        case 8: w->invalidateRect(GrRect{rnd(0, 10), rnd(0, 10), rnd(5, 30), rnd(5, 30)}); break;
        case 9: w->setShadow(true); w->raise(); break;
      }
      if (getenv("QV_WINDOW_TRACE") && seed == unsigned(atoi(getenv("QV_WINDOW_TRACE")))) {
        fprintf(stderr, "%s on %p\n", what.c_str(), (void*)w);
        for (GrWindow* x : windows)
          fprintf(stderr, "  %p parent %p rect %d,%d,%d,%d flags %d shadow %d first %p\n", (void*)x, (void*)x->parent, x->rect.x1, x->rect.y1, x->rect.x2, x->rect.y2, x->flags, x->shadow != nullptr, (void*)x->firstChild);
      }
      int n = expose_all();
      ASSERT_GE(n, 0) << what << ": exposes never ended";
      expectScreenMatchesReference(what);
      if (HasFailure()) return;
    }
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) delete *it;
    windows.clear();
    ASSERT_GE(expose_all(), 0);
  }
}

// A keyboard whose key bytes are given by the test.
class QueuedKeyboard : public GrKeyboard {
 public:
  std::vector<uint32_t> keysyms;
  int translateKey(GrEvent*, uint8_t) override { return 0; }
  int getLeds() override { return 0; }
  void setLeds(int) override {}
  bool keyPending() override { return !keysyms.empty(); }
  int readKey(GrEvent* ev) override
  {
    *ev = GrEvent{};
    ev->code = GR_KEY_PRESS;
    ev->keysym = keysyms.front();
    keysyms.erase(keysyms.begin());
    return 0;
  }
};

TEST_F(WindowTree, KeysWithoutKeysymAreDroppedAndPointerlessWaitsTimeOut)
{
  QueuedKeyboard kb;
  keyboard = &kb;
  kb.keysyms = {0, 0x61};
  lock_gui();
  GrEvent ev;
  timeval t{0, 10000};
  ASSERT_TRUE(next_event(&ev, &t));
  EXPECT_EQ(ev.keysym, 0x61u) << "the key without keysym was skipped";
  kb.keysyms = {0};
  EXPECT_FALSE(next_event(&ev, &t)) << "a dropped key leaves the wait to time out";
  unlock_gui(false);
  keyboard = nullptr;
}

// The GUI thread waits for events while a worker draws under the GUI lock and gpm's
// stand-in floods the mouse thread, which moves a shown cursor: the two locks are taken
// in one order only, so all three make progress, and the buttons reach the GUI thread
// in order with the window under the pointer.
TEST_F(WindowTree, PointerEventsArriveWhileTheCursorMovesUnderDrawing)
{
  GrWindow* a = make(nullptr, 0, 0, 32, 48, 0xFF0000FF);
  a->map();
  expose_all();
  fixture::temp_dir dir;
  GpmStandIn gpm(dir.path());
  ASSERT_TRUE(gpm.ok);
  int feed = gpm.feed;

  GrImage* pic = new GrImage(4, 4, 0);
  GrContext* pc = create_image_context(pic);
  pc->setForeground(0xFF00FF00);
  pc->fillRegion(GrRegion(GrRect{0, 0, 4, 4}));
  delete pc;
  GrBitmap* mask = new GrBitmap(4, 4);
  const uint8_t ones[4] = {0x0F, 0x0F, 0x0F, 0x0F};
  mask->setBits(ones);
  GrCursor* cursor = create_cursor(pic, mask, 0, 0);
  set_cursor(cursor);

  std::thread watchdog([] {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    std::fprintf(stderr, "deadlock: the GUI, worker and mouse threads stopped\n");
    std::_Exit(1);
  });
  watchdog.detach();

  lock_gui();
  open_mouse();  // the pointer starts at the centre (32, 24), over the root
  constexpr int cycles = 2000;
  std::atomic<bool> workerDone{false};
  std::thread worker([&] {
    for (int i = 0; i < cycles; ++i) {
      lock_gui();
      lock_gui();
      GrContext* c = a->getContext();
      c->setForeground(i & 1 ? 0xFF0000FF : 0xFF00FFFF);
      c->fillRegion(GrRegion(GrRect{0, 0, 32, 48}));
      a->releaseContext(c);
      unlock_gui(false);
      unlock_gui(true);
    }
    workerDone = true;
  });
  std::thread feeder([&] {
    for (int i = 0; i < 400; ++i) {
      uint8_t p[5] = {uint8_t(0x87), uint8_t(int8_t(i % 2 ? 3 : -3)), 0, 0, 0};
      if (::write(feed, p, 5) != 5) break;
    }
    // Finally to the left half, over the window, and a click there.
    uint8_t left[5] = {0x87, uint8_t(int8_t(-20)), 0, 0, 0};
    uint8_t down[5] = {0x83, 0, 0, 0, 0};
    uint8_t up[5] = {0x87, 0, 0, 0, 0};
    ssize_t n = ::write(feed, left, 5) + ::write(feed, down, 5) + ::write(feed, up, 5);
    (void)n;
  });
  std::vector<int> buttons;
  GrWindow* pressedIn = nullptr;
  timeval t{0, 50000};
  GrEvent ev;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((!workerDone || buttons.size() < 2) && std::chrono::steady_clock::now() < end) {
    if (!next_event(&ev, &t)) continue;
    if (ev.code == GR_EXPOSE) painter(&ev);
    if (ev.code == GR_LEFT_PRESS || ev.code == GR_LEFT_RELEASE) {
      buttons.push_back(ev.code);
      if (ev.code == GR_LEFT_PRESS) pressedIn = ev.window;
    }
  }
  feeder.join();
  worker.join();
  unlock_gui(false);
  close_mouse();
  set_cursor(nullptr);
  destroy_cursor(cursor);
  EXPECT_TRUE(workerDone);
  EXPECT_EQ(buttons, (std::vector<int>{GR_LEFT_PRESS, GR_LEFT_RELEASE}));
  EXPECT_EQ(pressedIn, a);
}


// The event loop looks for input without waiting before it waits: that look must leave a
// worker's wake-up for the wait that follows, which then ends at once.
TEST(EventSource, ALookWithoutWaitingLeavesTheWakeUpForTheWait)
{
  gui_drain_wake();
  std::thread([] {
    lock_gui();
    unlock_gui(true);
  }).join();
  lock_gui();
  GrEvent ev;
  const timeval zero{0, 0};
  EXPECT_FALSE(next_event(&ev, &zero));
  pollfd p{gui_wake_fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 1) << "the look took the wake-up";
  const timeval second{1, 0};
  EXPECT_FALSE(next_event(&ev, &second));
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "the wait did not take the wake-up";
  unlock_gui(false);
}

// A worker takes the GUI lock twice, releases it once plainly and once with a wake-up,
// while the GUI thread waits in next_event without a time limit. Every cycle must end
// the wait, however the worker's release and the GUI thread's entry into the wait fall.
TEST(EventSource, EveryWorkerWakeUpEndsTheWait)
{
  constexpr int cycles = 10000;
  std::atomic<int> published{0}, observed{0};
  std::atomic<bool> failed{false};
  lock_gui();
  std::thread worker([&] {
    for (int i = 1; i <= cycles && !failed; ++i) {
      lock_gui();
      lock_gui();
      published = i;
      unlock_gui(false);
      unlock_gui(true);
      auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
      while (observed.load() < i) {
        if (std::chrono::steady_clock::now() > end) {
          failed = true;
          break;
        }
        std::this_thread::yield();
      }
    }
    // Let the GUI thread out of its wait for good.
    lock_gui();
    published = cycles + 1;
    unlock_gui(true);
  });
  GrEvent ev;
  while (observed.load() <= cycles) {
    next_event(&ev, nullptr);
    observed = published.load();
  }
  worker.join();
  unlock_gui(false);
  EXPECT_FALSE(failed) << "a wake-up was lost after cycle " << observed.load();
}

}  // namespace
