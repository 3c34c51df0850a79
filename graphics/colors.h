// Pixel formats: the pixel-access classes (where a pixel lives, how many bytes it takes)
// and the colour models (how a toolkit colour becomes a pixel value and back). The
// drawing algorithms are written once against these policy classes.
#pragma once

#include <cstdint>
#include <cstring>

typedef unsigned int FXColor;  // red bits 0-7, green 8-15, blue 16-23, alpha 24-31

inline unsigned color_red(FXColor c) { return c & 255; }
inline unsigned color_green(FXColor c) { return (c >> 8) & 255; }
inline unsigned color_blue(FXColor c) { return (c >> 16) & 255; }
inline FXColor make_color(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }

// The 16 fixed colours of the planar screen (the standard VGA palette), {r, g, b, 0}.
extern const uint8_t palette16[16][4];
// Cell (b>>5)<<6 | (g>>5)<<3 | (r>>5) -> nearest palette16 index; filled by
// init_nearest16_table.
extern uint8_t nearest16_table[512];
int nearest16_index(unsigned r, unsigned g, unsigned b);
void init_nearest16_table();

// Pixel access. Values are little-endian in memory; 24-bit pixels low byte first.
struct GrSurface8 {
  static constexpr int kBytes = 1;
  static constexpr uint32_t kAllOnes = 0xFF;
  static uint32_t get(const uint8_t* p) { return *p; }
  static void put(uint8_t* p, uint32_t v) { *p = uint8_t(v); }
};
struct GrSurface16 {
  static constexpr int kBytes = 2;
  static constexpr uint32_t kAllOnes = 0xFFFF;
  static uint32_t get(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
  static void put(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
};
struct GrSurface24 {
  static constexpr int kBytes = 3;
  static constexpr uint32_t kAllOnes = 0xFFFFFF;
  static uint32_t get(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  }
  static void put(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16);
  }
};
struct GrSurface32 {
  static constexpr int kBytes = 4;
  static constexpr uint32_t kAllOnes = 0xFFFFFFFF;
  static uint32_t get(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
  static void put(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
};

// Colour models. kDithers: error diffusion applies when true colour is reduced to it.
struct GrColors16 {
  static constexpr bool kDithers = true;
  static uint32_t toPixel(FXColor c) {
    return (color_red(c) >> 3) << 11 | (color_green(c) >> 2) << 5 | (color_blue(c) >> 3);
  }
  static FXColor toColor(uint32_t p) {
    return make_color((p >> 11 & 31) << 3, ((p >> 5) & 63) << 2, (p & 31) << 3);
  }
};
struct GrColors15 {
  static constexpr bool kDithers = true;
  static uint32_t toPixel(FXColor c) {
    return (color_red(c) >> 3) << 10 | (color_green(c) >> 3) << 5 | (color_blue(c) >> 3);
  }
  static FXColor toColor(uint32_t p) {
    return make_color(((p >> 10) & 31) << 3, ((p >> 5) & 31) << 3, (p & 31) << 3);
  }
};
struct GrColors24 {
  static constexpr bool kDithers = false;
  static uint32_t toPixel(FXColor c) {
    return color_blue(c) | color_green(c) << 8 | color_red(c) << 16;
  }
  static FXColor toColor(uint32_t p) {
    return make_color((p >> 16) & 255, (p >> 8) & 255, p & 255);
  }
};
// 24 bits with red in the low byte: the memory order red, green, blue, which some
// firmware framebuffers have (UEFI's red-green-blue-reserved layout).
struct GrColors24RedLow {
  static constexpr bool kDithers = false;
  static uint32_t toPixel(FXColor c) { return c & 0xFFFFFF; }
  static FXColor toColor(uint32_t p) { return p & 0xFFFFFF; }
};
struct GrColorsRGB {
  static constexpr bool kDithers = false;
  static uint32_t toPixel(FXColor c) { return c; }
  static FXColor toColor(uint32_t p) { return p; }
};
struct GrColors8 {
  static constexpr bool kDithers = true;
  static uint32_t toPixel(FXColor c) {
    return 20 + (color_red(c) + 25) / 51 + 6 * ((color_green(c) + 25) / 51) +
           36 * ((color_blue(c) + 25) / 51);
  }
  static FXColor toColor(uint32_t p) {
    p &= 255;
    if (p == 0) return 0;
    if (p == 255) return 0xFFFFFF;
    unsigned q = p - 20;  // pixels 1-19 and 236-254 are never produced
    return make_color((q % 6) * 51, ((q / 6) % 6) * 51, ((q / 36) % 6) * 51);
  }
};
struct GrColors4 {
  static constexpr bool kDithers = true;
  static uint32_t toPixel(FXColor c) {
    return nearest16_table[(color_blue(c) >> 5) << 6 | (color_green(c) >> 5) << 3 |
                           (color_red(c) >> 5)];
  }
  static FXColor toColor(uint32_t p) {
    const uint8_t* e = palette16[p & 15];
    return make_color(e[0], e[1], e[2]);
  }
};
