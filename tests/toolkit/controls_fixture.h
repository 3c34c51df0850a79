// An application on the graphics layer's memory screen (32 bits, the test font), for tests
// whose windows must be created: shells, the selection and the clipboard need created
// windows.
#pragma once

#include "graphics/window.h"
#include "tests/graphics/gr_fixture.h"
#include "tests/toolkit/dc_fixture.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXGraphicsPort.h"

namespace controls {

inline bool openMemoryScreen(FXuint* w, FXuint* h, FXuint* d, FXuint) {
  init_root_window();
  *w = static_cast<FXuint>(gr_screen.width);
  *h = static_cast<FXuint>(gr_screen.height);
  *d = static_cast<FXuint>(gr_screen.depth);
  return true;
}
inline void closeMemoryScreen() {}

struct Screen {
  Screen() : screen(grtest::kFormats[4], 320, 120), port(&openMemoryScreen, &closeMemoryScreen) {
    grtest::use_font_file(tkd::test_font_file());
    app.setDisplayPort(&port);
    app.setClock(&clock);
    int argc = 1;
    char name[] = "prog";
    char* argv[] = {name, nullptr};
    app.init(argc, argv);
    app.create();
  }
  grtest::MemScreen screen;
  FXGraphicsPort port;
  FXManualClock clock;
  FXApp app{u"t", u"v"};
};

}  // namespace controls
