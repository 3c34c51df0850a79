// The golden scene: one drawing of every kind of operation, used on the framebuffer of
// each pixel format and on that format's image context.
#pragma once

#include "gr_fixture.h"

namespace grtest {

constexpr int kSceneW = 160, kSceneH = 120;
constexpr int kSceneOrigin = 8;  // a multiple of 8: screen and image stipples then agree

// The clip: the whole scene less a corner and a hole, in screen coordinates.
inline GrRegion scene_clip() {
  GrRegion r(GrRect{0, 0, kSceneW, kSceneH});
  r.subtractRect(GrRect{130, 0, kSceneW, 24});
  r.subtractRect(GrRect{60, 90, 80, 100});
  return r;
}

// Faces of the scene's font file: 1 = one bit per pixel, 2 = coverage bytes (flagged).
inline std::string scene_font_file() {
  QMF_Builder b;
  add_test_face(b, 2, 400, 8, 8);
  add_test_face(b, 1, 400, 0, 1);
  return b.build();
}

struct SceneFonts {
  GrFont bits, bitsBold, coverage, coverageBold;
  SceneFonts() {
    use_font_file(scene_font_file());
    open_font(&bits, nullptr, false, 400, true);
    open_font(&bitsBold, nullptr, false, 700, true);
    open_font(&coverage, nullptr, true, 400, true);
    open_font(&coverageBold, nullptr, true, 700, true);
  }
};

inline void draw_scene(GrContext* c, const SceneFonts& f) {
  const int W = kSceneW, H = kSceneH;
  c->setForeground(make_color(40, 40, 48));
  c->fillRegion(GrRegion(GrRect{-8, -8, W, H}));
  // Stipples: opaque checker and a transparent diagonal.
  const uint8_t checker[8] = {0x0F, 0x0F, 0x0F, 0x0F, 0xF0, 0xF0, 0xF0, 0xF0};
  const uint8_t diag[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
  c->setForeground(make_color(220, 40, 40));
  c->setBackground(make_color(40, 40, 200));
  c->setStipple(checker, 0, 0, false);
  c->fillRegion(GrRegion(GrRect{2, 2, 34, 18}));
  c->setForeground(make_color(60, 230, 60));
  c->setStipple(diag, 3, 1, true);
  c->fillRegion(GrRegion(GrRect{36, 2, 70, 18}));
  const uint8_t ones[8] = {255, 255, 255, 255, 255, 255, 255, 255};
  c->setStipple(ones, 0, 0, true);
  // Lines, among them (0,0)-(3,1).
  c->setForeground(0xFFFFFF);
  c->drawLine(0, 0, 3, 1);
  c->drawLine(74, 2, 110, 18);
  c->drawLine(110, 2, 74, 18);
  c->drawLine(112, 2, 112, 30);
  c->drawLine(114, 30, 150, 30);
  // The triangle (0,0),(4,0),(0,4) moved down, and a larger polygon.
  c->setForeground(make_color(250, 200, 0));
  const GrPoint tri[3] = {{0, 22}, {4, 22}, {0, 26}};
  c->fillPolygon(tri, 3);
  const GrPoint poly[5] = {{10, 22}, {40, 24}, {44, 40}, {20, 44}, {8, 34}};
  c->fillPolygon(poly, 5);
  // Arcs and pies.
  c->setForeground(make_color(0, 200, 220));
  c->drawArc(50, 22, 30, 20, 0, 23040);
  c->fillArc(84, 22, 30, 20, 1000, 16000);
  c->drawArc(118, 24, 20, 30, 5760, 11520);
  c->fillArc(140, 40, 12, 12, 0, 23040);
  c->drawArc(50, 44, 1, 9, 0, 23040);
  // Text: 1-bit and coverage glyphs, opaque, transparent and synthetic bold.
  const char* words[4] = {"Quick fox", "Jumps Over", "Bold Text", "Lazy dog"};
  c->setForeground(0xFFFFFF);
  c->setBackground(make_color(90, 0, 90));
  c->drawText8(2, 58, words[0], 9, &f.bits, false);
  c->drawText8(70, 58, words[1], 10, &f.bits, true);
  c->drawText8(2, 70, words[2], 9, &f.bitsBold, false);
  c->setForeground(make_color(255, 230, 120));
  c->drawText8(70, 70, words[3], 8, &f.coverage, false);
  c->drawText8(2, 82, words[1], 10, &f.coverage, true);
  c->drawText8(70, 82, words[2], 9, &f.coverageBold, false);
  c->drawText8(112, 14, words[0], 9, &f.bits, false);  // crosses the clip's corner
  // A bitmap, a masked image and an RGBA blend.
  GrBitmap bm(12, 6);
  std::vector<uint8_t> bits(12);
  for (int i = 0; i < 12; ++i) bits[i] = uint8_t(0x5A ^ (i * 37));
  bm.setBits(bits.data());
  c->setForeground(make_color(255, 128, 0));
  c->setBackground(make_color(0, 64, 0));
  c->drawBitmap(2, 88, bm);
  GrImage img(24, 16, GR_IMAGE_NEAREST);
  std::vector<uint8_t> rgba(24 * 16 * 4);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      uint8_t* p = &rgba[size_t(y * 24 + x) * 4];
      p[0] = uint8_t(x * 10); p[1] = uint8_t(y * 15); p[2] = uint8_t(255 - x * 10); p[3] = uint8_t(x * 11);
    }
  set_image_pixels(&img, rgba.data(), 4);
  GrBitmap mask(24, 16);
  std::vector<uint8_t> mbits(3 * 16);
  for (int y = 0; y < 16; ++y)
    for (int k = 0; k < 3; ++k) mbits[size_t(y * 3 + k)] = uint8_t(y & 1 ? 0xCC : 0x3F);
  mask.setBits(mbits.data());
  c->drawMaskedImage(GrRect{18, 86, 42, 102}, img, mask, 0, 0);
  GrImage alpha(24, 16, GR_IMAGE_ALPHA);
  set_image_pixels(&alpha, rgba.data(), 4);
  c->drawImage(GrRect{46, 86, 70, 102}, alpha, 0, 0);
  GrImage dithered(24, 16, 0);
  set_image_pixels(&dithered, rgba.data(), 4);
  c->drawImage(GrRect{74, 86, 98, 102}, dithered, 0, 0);
  c->setForeground(make_color(255, 255, 255));
  GrRegion ell(GrRect{100, 86, 140, 92});
  ell.unionRect(GrRect{100, 92, 110, 104});
  c->blendRegion(ell, 100);
  // Inverting, with a transparent stipple and solid.
  c->setFunction(5);
  c->fillRegion(GrRegion(GrRect{120, 60, 150, 80}));
  c->setStipple(checker, 0, 0, true);
  c->fillRegion(GrRegion(GrRect{130, 70, 156, 100}));
  c->setStipple(ones, 0, 0, true);
  c->setFunction(4);
}

}  // namespace grtest
