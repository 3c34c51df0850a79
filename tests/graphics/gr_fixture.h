// Helpers of the graphics tests: a memory framebuffer with padded rows attached as the
// screen, an independent decoder of its pixels, PNG files, and small QMF fonts.
#pragma once

#include <ostream>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/font.h"
#include "graphics/screen.h"
#include "resources/qmf.h"

namespace grtest {

struct Format {
  const char* name;
  int bpp;
  int sum;
};
// Names the case in test output (instead of its bytes).
inline void PrintTo(const Format& c, std::ostream* os) { *os << c.name; }

inline const Format kFormats[] = {
    {"8bpp", 8, 24}, {"15bpp", 16, 15}, {"16bpp", 16, 16}, {"24bpp", 24, 24}, {"32bpp", 32, 24},
};

constexpr uint8_t kSentinel = 0x5A;

// A framebuffer in memory: rows of `pad` bytes beyond the visible width, every byte
// starting as the sentinel, attached as the screen.
struct MemScreen {
  Format fmt;
  int width, height, line, bytes;
  std::vector<uint8_t> mem;

  MemScreen(const Format& f, int w, int h, int pad = 64) : fmt(f), width(w), height(h) {
    bytes = f.bpp / 8;
    line = w * bytes + pad;
    mem.assign(size_t(line) * h, kSentinel);
    ok = screen_attach(mem.data(), w, h, f.bpp, f.sum, line, uint32_t(mem.size()));
  }
  ~MemScreen() { screen_detach(); }
  bool ok;

  uint32_t raw(int x, int y) const {
    const uint8_t* p = &mem[size_t(y) * line + size_t(x) * bytes];
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
  }
  // 0xRRGGBB decoded from the format, without the drawing code's colour models.
  uint32_t rgb(int x, int y) const { return decode(fmt, raw(x, y)); }

  static uint32_t decode(const Format& f, uint32_t v) {
    unsigned r, g, b;
    if (f.bpp == 8) {
      if (v == 0) return 0;
      if (v == 255) return 0xFFFFFF;
      if (v < 20 || v > 235) return 0xFF00FF;  // no colour: shows as magenta
      unsigned q = v - 20;
      r = q % 6 * 51; g = q / 6 % 6 * 51; b = q / 36 * 51;
    } else if (f.bpp == 16 && f.sum == 15) {
      r = (v >> 10 & 31) << 3; g = (v >> 5 & 31) << 3; b = (v & 31) << 3;
    } else if (f.bpp == 16) {
      r = (v >> 11 & 31) << 3; g = (v >> 5 & 63) << 2; b = (v & 31) << 3;
    } else {
      r = v >> 16 & 255; g = v >> 8 & 255; b = v & 255;
    }
    return r << 16 | g << 8 | b;
  }

  std::vector<uint8_t> rgbRows() const {
    std::vector<uint8_t> out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint32_t c = rgb(x, y);
        out.push_back(uint8_t(c >> 16)); out.push_back(uint8_t(c >> 8)); out.push_back(uint8_t(c));
      }
    return out;
  }
};

inline bool write_png(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) { png_destroy_write_struct(&png, &info); std::fclose(f); return false; }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) png_write_row(png, const_cast<uint8_t*>(&rgb[size_t(y) * w * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

inline bool read_png(const std::string& path, int* w, int* h, std::vector<uint8_t>& rgb) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) { png_destroy_read_struct(&png, &info, nullptr); std::fclose(f); return false; }
  png_init_io(png, f);
  png_read_info(png, info);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_palette_to_rgb(png);
  png_read_update_info(png, info);
  *w = int(png_get_image_width(png, info));
  *h = int(png_get_image_height(png, info));
  if (png_get_channels(png, info) != 3) { png_destroy_read_struct(&png, &info, nullptr); std::fclose(f); return false; }
  rgb.assign(size_t(*w) * *h * 3, 0);
  for (int y = 0; y < *h; ++y) png_read_row(png, &rgb[size_t(y) * *w * 3], nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

inline std::string source_dir() {
  const char* d = std::getenv("QV_TEST_SOURCE_DIR");
  return d ? d : ".";
}

// A test font: face `id` with glyphs for 'A'..'Z', 'a'..'z' and ' ' (and the default
// character '?'), each a box outline of width 5 and height 7 on a 6-pixel advance, the
// letters distinguished by a diagonal; depth 8 gives coverage ramps instead of bits.
inline void add_test_face(QMF_Builder& b, uint8_t id, uint16_t weight, uint8_t flags, int depth) {
  QMF_FaceRecord face{};
  face.lineHeight = 10;
  face.ascent = 8;
  face.weight = weight;
  face.flags = flags;
  face.depth = uint8_t(depth);
  face.defaultChar = '?';
  b.addFace(id, face);
  auto glyph = [&](uint16_t code) {
    QMF_Builder::Glyph g;
    g.leftBearing = 0; g.top = 7; g.advance = 6; g.width = 5; g.height = 7;
    std::vector<uint8_t> px(35);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 5; ++x) {
        bool on = x == 0 || y == 0 || x == 4 || y == 6 || (x + y + code) % 5 == 0;
        px[size_t(y) * 5 + x] = depth == 1 ? uint8_t(on) : uint8_t(on ? 255 : (x * 50 + y * 9) % 200);
      }
    g.bits = depth == 1 ? QMF_Builder::packBits(px) : px;
    b.addGlyph(code, g);
  };
  for (int c = 'A'; c <= 'Z'; ++c) glyph(uint16_t(c));
  for (int c = 'a'; c <= 'z'; ++c) glyph(uint16_t(c));
  glyph('?');
  QMF_Builder::Glyph space;
  space.advance = 4;
  b.addGlyph(' ', space);
}

// Serves one font file image to open_font in place of the file lookup.
inline std::string& served_font() {
  static std::string s;
  return s;
}
inline bool serve_font(const char*, std::string& bytes) {
  if (served_font().empty()) return false;
  bytes = served_font();
  return true;
}
// Makes the next open_font load `file` afresh.
inline void use_font_file(const std::string& file) {
  served_font() = file;
  font_file_reader = serve_font;
  destroy_font_container();
  create_font_container();
}

}  // namespace grtest
