// The XP look's tests: an application on a memory framebuffer of a chosen format (16 or
// 32 bits, so the XP theme is chosen), images to paint widgets into, and pixel reads.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/window.h"
#include "tests/graphics/gr_fixture.h"
#include "tests/graphics/platform_guard.h"
#include "tests/toolkit/dc_fixture.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXGraphicsPort.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXThemeXP.h"

namespace xpt {

inline bool openMemoryScreen(FXuint* w, FXuint* h, FXuint* d, FXuint) {
  init_root_window();
  *w = static_cast<FXuint>(gr_screen.width);
  *h = static_cast<FXuint>(gr_screen.height);
  *d = static_cast<FXuint>(gr_screen.depth);
  return true;
}
inline void closeMemoryScreen() {}

// format: index into grtest::kFormats (2 = 16 bits, 4 = 32 bits; 0, 8 bits, keeps the
// plain look). App is the application class and Port the display port on the screen
// (derived applications and scripted ports reuse the screen).
template <class App, class Port = FXGraphicsPort>
struct BasicScreen {
  // font: a QMF font file's bytes; empty for the small test faces.
  explicit BasicScreen(int format = 4, int w = 320, int h = 240, const std::string& font = {})
      : screen(grtest::kFormats[format], w, h), port(&openMemoryScreen, &closeMemoryScreen) {
    grtest::use_font_file(font.empty() ? tkd::test_font_file() : font);
    app.setDisplayPort(&port);
    app.setClock(&clock);
    int argc = 1;
    char name[] = "prog";
    char* argv[] = {name, nullptr};
    app.init(argc, argv);
  }
  FXThemeXP* theme() const { return dynamic_cast<FXThemeXP*>(app.getTheme()); }
  grtest::MemScreen screen;
  Port port;
  FXManualClock clock;
  App app{u"t", u"v"};
};
using Screen = BasicScreen<FXApp>;

// A created application on a screen of the format, with a plain w x h composite to hold
// the widgets under test (deleted, with them, before the application).
struct Stage : Screen {
  Stage(int format, FXint w, FXint h) : Screen(format) {
    app.create();
    holder = std::make_unique<FXComposite>(&app, nullptr, 0, 0, 0, w, h);
  }
  FXComposite* shell() const { return holder.get(); }
  std::unique_ptr<FXComposite> holder;
};

// An image to paint into, read back as 0xBBGGRR colours (FXColor without alpha).
struct Canvas {
  Canvas(FXApp* app, FXint w, FXint h, FXColor fill = 0xff123456)
      : image(app, nullptr, IMAGE_OWNED | IMAGE_KEEP, w, h) {
    image.create();
    dc = new FXDCWindow(&image);
    dc->setForeground(fill);
    dc->fillRectangle(0, 0, w, h);
  }
  ~Canvas() { delete dc; }
  std::vector<FXColor> pixels() {
    delete dc;
    dc = nullptr;
    std::vector<FXColor> px = tkd::pixels_of(image);
    dc = new FXDCWindow(&image);
    return px;
  }
  FXColor at(FXint x, FXint y) { return pixels()[static_cast<size_t>(y) * image.getWidth() + x]; }
  FXImage image;
  FXDCWindow* dc;
};

inline FXColor rgb(FXColor c) { return c & 0xffffffu; }

// Colour distance, for 16-bit screens where colours are rounded.
inline int dist(FXColor a, FXColor b) {
  int d = 0;
  for (int s = 0; s < 24; s += 8) d += std::abs(int((a >> s) & 255) - int((b >> s) & 255));
  return d;
}

}  // namespace xpt
