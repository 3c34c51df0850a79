// Paint checks of the list and container tests: a window's stock paint read back, and
// the brightness of a pixel (so that the 8-bit palette's nearest colours still compare).
#pragma once

#include <vector>

#include "tests/toolkit/dc_fixture.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXImage.h"

namespace lstt {

// The window's stock paint over its whole size, row by row (0xBBGGRR).
inline std::vector<FXColor> painted(FXApp* app, FXWindow* w) {
  FXImage image(app, nullptr, IMAGE_OWNED | IMAGE_KEEP, w->getWidth(), w->getHeight());
  image.create();
  {
    FXDCWindow dc(&image);
    w->paint(dc, 0, 0, w->getWidth(), w->getHeight());
  }
  return tkd::pixels_of(image);
}

inline int lum(FXColor c) { return FXREDVAL(c) + FXGREENVAL(c) + FXBLUEVAL(c); }

}  // namespace lstt
