// The application base's tests: an FXQuorvaneApp on the shared memory screen
// (tests/fixture/screen.h) drawn in the program's own font, with the message catalogue
// loaded, the GUI lock held by the test's thread as the real GUI thread holds it, and
// scripted input that both the GUI thread and a worker's modal loop read. The pictures
// that the program loads by name lie in the test's working directory (the build copies
// them there).
//
// Screens are compared with reference PNGs in tests/widgets/screens/; with
// QV_GALLERY_UPDATE=1 the references are rewritten instead (look at them first).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics/gui_lock.h"
#include "resources/catalog.h"
#include "resources/posix.h"
#include "tests/fixture/screen.h"
#include "toolkit/FXRegistry.h"
#include "widgets/FXQuorvaneApp.h"

namespace wt {

// Once a process: the catalogue.
inline void prepareProcess() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A test environment of the binary may have loaded it already; a second load would
    // leave the first table unreachable.
    if (std::any_of(std::begin(message_table), std::end(message_table), [](const char16_t* t) { return t; }))
      return;
    std::u16string path;
    for (const char* p = QV_CATALOG; *p; ++p) path.push_back(static_cast<unsigned char>(*p));
    si_file* f = current_dir()->open_file(path.c_str());
    std::string reason;
    if (!f || !load_message_catalog(message_catalog, f, message_table, &reason))
      std::fprintf(stderr, "cannot load %s: %s\n", QV_CATALOG, reason.c_str());
    delete f;
  });
}

// The program's font, read once.
inline const std::string& programFont() {
  static const std::string font = screenfx::programFont();
  return font;
}

// The port of the memory screen with a queue of scripted events in front of the graphics
// layer's own wait. Events are queued and taken under the GUI lock, so a worker's modal
// loop reads them as the GUI thread would. Waits without a limit get one of `patience`
// milliseconds: a wait that runs that long is counted in `timedOut` (a wake-up that did
// not arrive), so a lost wake-up shows as a count instead of a hang.
class ScriptedPort : public FXGraphicsPort {
public:
  ScriptedPort(OpenScreen open, CloseScreen close) : FXGraphicsPort(open, close) {}
  void push(const FXRawEvent& ev) { queue.push_back(ev); }
  void pushKey(FXuint keysym, FXwchar text = 0) {
    for (FXuint type : {FXuint(GR_KEY_PRESS), FXuint(GR_KEY_RELEASE)}) {
      FXRawEvent ev;
      ev.type = type;
      ev.keysym = keysym;
      ev.textlen = text ? 1 : 0;
      ev.text[0] = text;
      push(ev);
    }
  }
  bool nextEvent(FXRawEvent* event, FXlong timeout) override {
    if (takeExposeEvent(event)) return true;
    if (!queue.empty()) {
      *event = queue.front();
      queue.pop_front();
      return true;
    }
    if (timeout == 0) return FXGraphicsPort::nextEvent(event, 0);
    const bool unlimited = timeout < 0;
    const FXlong wait = unlimited ? patience : timeout;
    const FXlong before = monotonic.milliseconds();
    ++waits;
    const bool got = FXGraphicsPort::nextEvent(event, wait);
    if (!got && unlimited && monotonic.milliseconds() - before >= wait) ++timedOut;
    return got;
  }
  bool eventsPending() override { return !queue.empty() || FXGraphicsPort::eventsPending(); }

  std::deque<FXRawEvent> queue;
  FXlong patience = 2000;
  int waits = 0;
  int timedOut = 0;

private:
  FXMonotonicClock monotonic;
};

// An FXQuorvaneApp on a memory screen of a format (index of grtest::kFormats: 0 is 8 bits
// with the plain look, 4 is 32 bits with the XP look), in the program's font.
struct Screen : screenfx::BasicProgramScreen<FXQuorvaneApp, ScriptedPort> {
  explicit Screen(int format = 4, int w = 640, int h = 480)
      : screenfx::BasicProgramScreen<FXQuorvaneApp, ScriptedPort>((prepareProcess(), format),
                                                                  programFont(), w, h),
        scripted(port) {
    // The settings stay in memory: nothing of a test reaches a file beside the test.
    app.reg().setPath(FXWString());
    lock_gui();
  }
  ~Screen() { unlock_gui(false); }
  ScriptedPort& scripted;
};

// The screen's rectangle (x, y, w, h) compared with tests/widgets/screens/<name>.png; the
// picture is also written into the test's build directory.
inline void expectScreen(const Screen& s, const std::string& name, int x, int y, int w, int h) {
  std::vector<FXColor> px;
  px.reserve(static_cast<std::size_t>(w) * h);
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx) {
      const uint32_t c = s.screen.rgb(xx, yy);
      px.push_back(FXRGB((c >> 16) & 255, (c >> 8) & 255, c & 255));
    }
  screenfx::expectMatchesReference(name + ".png", px, w, h,
                                   screenfx::referenceDir("screens", "tests/widgets"));
}

// True when another thread can take the GUI lock now: the caller does not hold it.
inline bool lockIsFreeForAnotherThread() {
  bool free = false;
  std::thread t([&] {
    if (pthread_mutex_trylock(&gui_lock) == 0) {
      free = true;
      pthread_mutex_unlock(&gui_lock);
    }
  });
  t.join();
  return free;
}

}  // namespace wt
