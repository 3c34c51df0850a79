// Screens as pictures: the memory screen read back as colours, written as PNG files into
// the test's build directory and compared pixel for pixel with reference PNGs kept beside
// the tests. With QV_GALLERY_UPDATE=1 the references are rewritten from the screens
// instead (look at them before committing). The program's own font file is read by path
// (the build gives its tests the path).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/graphics/gr_fixture.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXGraphicsPort.h"
#include "toolkit/FXStream.h"
#include "toolkit/FXWindow.h"
#include "toolkit/fxpng.h"

namespace shot {

// The bytes of a file, empty when it cannot be read (or no path is given).
inline std::string fileBytes(const char* path) {
  if (!path) return {};
  FILE* f = std::fopen(path, "rb");
  if (!f) return {};
  std::string bytes;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

// Every layout, map and expose done. A window that stays dirty would have its exposes
// marked again for ever: the turns are bounded.
inline void settle(FXApp& app, FXGraphicsPort& port) {
  for (int i = 0; i < 8; ++i) {
    app.refresh();
    for (int n = 0; n < 100000 && app.idleUpdate(); ++n) {
    }
    FXRawEvent ev;
    for (int n = 0; n < 10000 && port.takeExposeEvent(&ev); ++n) app.dispatchEvent(&ev);
  }
}

// The class names of the shown windows still waiting for a layout.
inline void collectDirty(FXWindow* w, std::string& out) {
  if (w->shown() && (w->getFlags() & FLAG_DIRTY)) out += std::string(w->getClassName()) + " ";
  for (FXWindow* c = w->getFirst(); c; c = c->getNext()) collectDirty(c, out);
}

// The window tree with geometry, to see why a screen looks as it does.
inline void dump(FXWindow* w, int depth) {
  std::fprintf(stderr, "%*s%s %d,%d %dx%d%s%s\n", depth * 2, "", w->getClassName(), w->getX(),
               w->getY(), w->getWidth(), w->getHeight(), w->shown() ? "" : " hidden",
               w->id() ? "" : " no-layer");
  for (FXWindow* c = w->getFirst(); c; c = c->getNext()) dump(c, depth + 1);
}

// A rectangle of the screen as opaque colours.
inline std::vector<FXColor> pixels(const grtest::MemScreen& screen, int x0, int y0, int w, int h) {
  std::vector<FXColor> out;
  out.reserve(static_cast<size_t>(w) * h);
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const uint32_t c = screen.rgb(x, y);
      out.push_back(FXRGB((c >> 16) & 255, (c >> 8) & 255, c & 255));
    }
  return out;
}

inline bool writePng(const std::string& path, const std::vector<FXColor>& px, int w, int h) {
  FXMemoryStream ms;
  ms.open(FXStreamSave);
  if (!fxsavePNG(ms, px.data(), w, h)) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(ms.data(), 1, ms.size(), f) == ms.size();
  ms.close();
  return std::fclose(f) == 0 && ok;
}

inline bool readPng(const std::string& path, std::vector<FXColor>& px, FXint& w, FXint& h) {
  const std::string bytes = fileBytes(path.c_str());
  if (bytes.empty()) return false;
  FXMemoryStream ms;
  ms.open(FXStreamLoad, reinterpret_cast<const FXuchar*>(bytes.data()), bytes.size());
  FXColor* data = nullptr;
  const bool ok = fxloadPNG(ms, data, w, h);
  ms.close();
  if (!ok) return false;
  px.assign(data, data + static_cast<size_t>(w) * h);
  fxfree(data);
  return true;
}

// The test's reference directory: `sub` beside the test's sources.
inline std::string referenceDir(const char* fallback, const char* sub) {
  const char* src = std::getenv("QV_TEST_SOURCE_DIR");
  return std::string(src ? src : fallback) + "/" + sub;
}

inline bool updating() {
  const char* u = std::getenv("QV_GALLERY_UPDATE");
  return u && std::string(u) == "1";
}

// Writes the picture as `name` into the working (build) directory and compares it with
// the reference of that name in `dir` (or rewrites the reference when updating).
inline void expectMatchesReference(const std::string& name, const std::vector<FXColor>& px, int w,
                                   int h, const std::string& dir) {
  ASSERT_TRUE(writePng(name, px, w, h)) << "cannot write " << name;
  const std::string ref = dir + "/" + name;
  if (updating()) {
    ASSERT_TRUE(writePng(ref, px, w, h)) << "cannot write " << ref;
    return;
  }
  std::vector<FXColor> want;
  FXint rw = 0, rh = 0;
  ASSERT_TRUE(readPng(ref, want, rw, rh))
      << "no reference " << ref << " (run with QV_GALLERY_UPDATE=1 to make it)";
  ASSERT_EQ(rw, w);
  ASSERT_EQ(rh, h);
  size_t differ = 0, first = px.size();
  for (size_t i = 0; i < px.size(); ++i)
    if ((px[i] & 0xffffffu) != (want[i] & 0xffffffu)) {
      if (!differ) first = i;
      ++differ;
    }
  EXPECT_EQ(differ, 0u) << name << ": first difference at (" << first % w << ", " << first / w
                        << "); compare " << name << " in the build directory";
}

}  // namespace shot
