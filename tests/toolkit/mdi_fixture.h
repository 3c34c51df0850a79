// Top-level windows as frames in the root MDI client on an 800 x 600 memory framebuffer:
// the application with its graphics-layer port, the update walk with the repaint of what
// it damaged, and pointer events handed to a frame.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "graphics/window.h"
#include "tests/graphics/gr_fixture.h"
#include "tests/graphics/platform_guard.h"
#include "tests/toolkit/dc_fixture.h"
#include "tests/toolkit/xp_fixture.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXGraphicsPort.h"
#include "toolkit/FXMDIButton.h"
#include "toolkit/FXMDIChild.h"
#include "toolkit/FXRegistry.h"
#include "toolkit/FXRootMDIClient.h"
#include "toolkit/FXRootWindow.h"
#include "toolkit/FXTopWindow.h"

namespace mdit {

// format: index into grtest::kFormats (0 = 8 bits and the plain theme, 4 = 32 bits).
struct Screen : xpt::Screen {
  explicit Screen(int format = 0, int w = 800, int h = 600) : xpt::Screen(format, w, h) {
    // The settings stay in memory.
    if (app.getRegistry()) app.getRegistry()->setPath(FXWString());
    app.setAnimSpeed(0);
  }
  FXRootMDIClient* client() const { return app.getRootWindow()->getMDIClient(); }
  // One whole update walk (layouts, windows mapped after their first one) and the repaint
  // of every damaged area.
  void settle() {
    for (int pass = 0; pass < 4; ++pass) {
      app.refresh();
      app.repaint();
    }
  }
  FXEvent* event(FXint winx, FXint winy, FXint clicks = 1, bool moved = false) {
    FXEvent* ev = app.getEventPtr();
    ev->win_x = winx;
    ev->win_y = winy;
    ev->click_count = clicks;
    ev->moved = moved;
    return ev;
  }
  // Press, motions and release on a frame, in the frame's coordinates at press time.
  void drag(FXMDIChild* f, FXint x, FXint y, FXint dx, FXint dy) {
    f->handle(&app, FXSEL(SEL_LEFTBUTTONPRESS, 0), event(x, y));
    f->handle(&app, FXSEL(SEL_MOTION, 0), event(x + dx / 2, y + dy / 2, 1, true));
    f->handle(&app, FXSEL(SEL_MOTION, 0), event(x + dx, y + dy, 1, true));
    f->handle(&app, FXSEL(SEL_LEFTBUTTONRELEASE, 0), event(x + dx, y + dy, 1, true));
  }
  std::vector<uint8_t> bytes() const { return screen.mem; }
  uint32_t rgb(int x, int y) const { return screen.rgb(x, y); }
};

inline GrWindow* gr(const FXWindow* w) { return static_cast<GrWindow*>(w->id()); }

// A frame's rectangle as the graphics layer has it.
struct Rect {
  FXint x, y, w, h;
  bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "(" << r.x << "," << r.y << " " << r.w << "x" << r.h << ")";
}
inline Rect layerRect(const FXWindow* w) {
  const GrRect& r = gr(w)->rect;
  return {r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1};
}
inline Rect geometry(const FXWindow* w) { return {w->getX(), w->getY(), w->getWidth(), w->getHeight()}; }

}  // namespace mdit
