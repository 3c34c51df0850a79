// Drawing tests: an application on the memory display whose images draw through a memory
// framebuffer's pixel format, and a small bitmap font with 6-pixel advances.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/graphics/gr_fixture.h"
#include "tests/graphics/platform_guard.h"
#include "tests/toolkit/toolkit_harness.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXStream.h"
#include "toolkit/fxpng.h"

namespace tkd {

// Faces: 1 regular (400), 2 bold (700), 3 fixed pitch; every letter advances 6 pixels,
// the blank 4, anything else draws the default '?' (6).
inline std::string test_font_file() {
  QMF_Builder b;
  grtest::add_test_face(b, 3, 400, 8, 1);
  grtest::add_test_face(b, 2, 700, 0, 1);
  grtest::add_test_face(b, 1, 400, 0, 1);
  return b.build();
}

struct Drawing {
  explicit Drawing(FXuint depth = 32, int format = 4)
      : screen(grtest::kFormats[format], 64, 48), harness(depth) {
    grtest::use_font_file(test_font_file());
  }
  FXApp* app() const { return harness.app; }

  grtest::MemScreen screen;
  tk::Harness harness;
};

// RGBA of every pixel of a created image, read back from its graphics-layer image.
inline std::vector<FXColor> pixels_of(FXImage& image) {
  std::vector<FXColor> out(static_cast<size_t>(image.getWidth()) * image.getHeight() + 1);
  get_image_pixels(image.grImage(), reinterpret_cast<uint8_t*>(out.data()), 4);
  out.pop_back();
  for (FXColor& c : out) c &= 0x00ffffff;
  return out;
}

// PNG bytes of an RGBA picture.
inline std::vector<FXuchar> png_of(const std::vector<FXColor>& px, FXint w, FXint h) {
  FXMemoryStream ms;
  ms.open(FXStreamSave);
  EXPECT_TRUE(fxsavePNG(ms, px.data(), w, h));
  std::vector<FXuchar> out(ms.data(), ms.data() + ms.size());
  ms.close();
  return out;
}

}  // namespace tkd
