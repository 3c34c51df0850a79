// The widget library's tests: an FXQuorvaneApp on the toolkit's memory framebuffer (the
// fixture of tests/toolkit/xp_fixture.h), drawn in the program's own font, with the
// message catalogue loaded, the pictures that the program loads by name in the working
// directory, the GUI lock held by the test's thread as the real GUI thread holds it, and
// scripted input that both the GUI thread and a worker's modal loop read.
//
// Screens are compared with reference PNGs in tests/widgets/screens/; with
// QV_GALLERY_UPDATE=1 the references are rewritten instead (look at them first).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/gui_lock.h"
#include "resources/catalog.h"
#include "resources/posix.h"
#include "tests/toolkit/xp_fixture.h"
#include "widgets/FXQuorvaneApp.h"

namespace wt {

inline std::string readWhole(const char* path) {
  std::string bytes;
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return bytes;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

// The program's font (misc-fixed faces), or empty when it was not built.
inline const std::string& programFont() {
#ifdef QV_WIDGETS_FONT
  static const std::string font = readWhole(QV_WIDGETS_FONT);
#else
  static const std::string font;
#endif
  return font;
}

// Once a process: the catalogue, and the image directory as the working directory (the
// resource lookup finds a file there first, as the program's data beside it).
inline std::string& startDirectory() {
  static std::string dir;
  return dir;
}
inline void prepareProcess() {
  static std::once_flag once;
  std::call_once(once, [] {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) startDirectory() = cwd;
    if (::chdir(QV_WIDGET_IMAGES) != 0) std::perror(QV_WIDGET_IMAGES);
    std::u16string path;
    for (const char* p = QV_CATALOG; *p; ++p) path.push_back(static_cast<unsigned char>(*p));
    si_file* f = current_dir()->open_file(path.c_str());
    std::string reason;
    if (!f || !load_message_catalog(message_catalog, f, message_table, &reason))
      std::fprintf(stderr, "cannot load %s: %s\n", QV_CATALOG, reason.c_str());
    delete f;
  });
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
// with the plain look, 4 is 32 bits with the XP look).
struct Screen : xpt::BasicScreen<FXQuorvaneApp, ScriptedPort> {
  explicit Screen(int format = 4, int w = 640, int h = 480)
      : xpt::BasicScreen<FXQuorvaneApp, ScriptedPort>((prepareProcess(), format), w, h,
                                                      programFont()),
        scripted(port) {
    lock_gui();
  }
  ~Screen() { unlock_gui(false); }
  // Every layout, map and expose done (bounded turns, as the gallery settles).
  void settle() {
    for (int i = 0; i < 8; ++i) {
      app.refresh();
      for (int n = 0; n < 100000 && app.idleUpdate(); ++n) {
      }
      FXRawEvent ev;
      for (int n = 0; n < 10000 && scripted.takeExposeEvent(&ev); ++n) app.dispatchEvent(&ev);
    }
  }
  ScriptedPort& scripted;
};

// The screen's rectangle (x, y, w, h) compared with tests/widgets/screens/<name>.png; the
// picture is also written as screen-<name>.png into the test's build directory.
inline void expectScreen(const Screen& s, const std::string& name, int x, int y, int w, int h) {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(w) * h * 3);
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx) {
      const uint32_t c = s.screen.rgb(xx, yy);
      rgb.push_back(uint8_t(c >> 16));
      rgb.push_back(uint8_t(c >> 8));
      rgb.push_back(uint8_t(c));
    }
  const char* src = std::getenv("QV_TEST_SOURCE_DIR");
  const std::string ref = std::string(src ? src : "tests/widgets") + "/screens/" + name + ".png";
  const std::string mine = startDirectory() + "/screen-" + name + ".png";
  ASSERT_TRUE(grtest::write_png(mine, w, h, rgb)) << "cannot write " << mine;
  const char* u = std::getenv("QV_GALLERY_UPDATE");
  if (u && std::string(u) == "1") {
    ASSERT_TRUE(grtest::write_png(ref, w, h, rgb)) << "cannot write " << ref;
    return;
  }
  std::vector<uint8_t> want;
  int rw = 0, rh = 0;
  ASSERT_TRUE(grtest::read_png(ref, &rw, &rh, want))
      << "no reference " << ref << " (run with QV_GALLERY_UPDATE=1 to make it)";
  ASSERT_EQ(rw, w);
  ASSERT_EQ(rh, h);
  std::size_t differ = 0, first = rgb.size();
  for (std::size_t i = 0; i < rgb.size(); i += 3)
    if (rgb[i] != want[i] || rgb[i + 1] != want[i + 1] || rgb[i + 2] != want[i + 2]) {
      if (!differ) first = i / 3;
      ++differ;
    }
  EXPECT_EQ(differ, 0u) << name << ": first difference at (" << first % w << ", " << first / w
                        << "); compare " << mine;
}

}  // namespace wt
