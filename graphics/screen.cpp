/*
 * Keeps the one global screen record and ties a pixel format to the code that draws in it.
 * Attaching first drops the previous screen, then picks depth, pixel size and context factories
 * from the format, checks the geometry against the mapping, and creates the screen context last.
 * Detaching frees the context and dither line but leaves the mapping to its owner. The channel
 * tests are separate: a caller runs them beforehand to learn whether the layout is usable and
 * which red order to pass.
 */
#include "graphics/screen.h"

#include "graphics/image_context.h"
#include "graphics/screen_context.h"

GrScreen gr_screen;
// Copied into the record when a 4-bit format is selected, so it must be set before screen_attach,
// which fails while it is null.
GrWindowContextFactory planar_window_context_factory = nullptr;

namespace {
// Adapts a factory taking a reference to the pointer signature the record stores; the image must
// not be null.
template <GrContext* (*F)(GrImage&)>
GrContext* byPointer(GrImage* image) { return F(*image); }
}  // namespace

bool screen_select_format(int bpp, int sum, bool redLow) {
  GrScreen& s = gr_screen;
  s.bitsPerPixel = bpp;
  if (bpp == 4) {
    s.depth = 4; s.bytesPerPixel = 1;
    s.window_context_factory = planar_window_context_factory;
    s.image_context_factory = byPointer<new_image_context4>;
  } else if (bpp == 8) {
    s.depth = 8; s.bytesPerPixel = 1;
    s.window_context_factory = new_screen_context8;
    s.image_context_factory = byPointer<new_image_context8>;
  } else if (bpp == 16 && sum == 15) {
    s.depth = 15; s.bytesPerPixel = 2;
    s.window_context_factory = new_screen_context15;
    s.image_context_factory = byPointer<new_image_context15>;
  } else if (bpp == 16 && sum == 16) {
    s.depth = 16; s.bytesPerPixel = 2;
    s.window_context_factory = new_screen_context16;
    s.image_context_factory = byPointer<new_image_context16>;
  } else if (bpp == 24 && sum == 24) {
    s.depth = 24; s.bytesPerPixel = 3;
    s.window_context_factory = redLow ? new_screen_context24_red_low : new_screen_context24;
    s.image_context_factory =
        redLow ? byPointer<new_image_context24_red_low> : byPointer<new_image_context24>;
  } else if (bpp == 32 && sum == 24) {
    s.depth = 24; s.bytesPerPixel = 4;
    s.window_context_factory = redLow ? new_screen_context32_red_low : new_screen_context32;
    s.image_context_factory =
        redLow ? byPointer<new_image_context32_red_low> : byPointer<new_image_context32>;
  } else {
    return false;
  }
  return true;
}

bool screen_channel_offsets_ok(int bpp, int sum, int r, int g, int b) {
  if (bpp == 4 || bpp == 8) return true;  // palette modes
  if (bpp == 16 && sum == 15) return r == 10 && g == 5 && b == 0;
  if (bpp == 16) return r == 11 && g == 5 && b == 0;
  return r == 16 && g == 8 && b == 0;
}

bool screen_channels_red_low(int bpp, int sum, int r, int g, int b) {
  return (bpp == 24 || bpp == 32) && sum == 24 && r == 0 && g == 8 && b == 16;
}

bool screen_attach(uint8_t* fb, int width, int height, int bpp, int sum, int lineLength,
                   uint32_t mappedSize, bool redLow) {
  // Detaching before the checks means a failed attach leaves no screen at all, not the old one.
  screen_detach();
  if (!fb || width <= 0 || height <= 0 || !screen_select_format(bpp, sum, redLow)) return false;
  GrScreen& s = gr_screen;
  if (!s.window_context_factory) return false;
  // In 4-bit mode a byte holds eight pixels of one plane: 640 pixels take 80 bytes, against 2560
  // at 32 bits.
  int rowBytes = bpp == 4 ? width / 8 : width * s.bytesPerPixel;
  // A line length shorter than a row, or a mapping shorter than the rows, would make
  // drawing write outside the mapping.
  if (lineLength < rowBytes || uint64_t(lineLength) * uint64_t(height) > mappedSize) return false;
  s.framebuffer = fb;
  s.width = width;
  s.height = height;
  s.lineLength = lineLength;
  s.mappedSize = mappedSize;
  if (s.bytesPerPixel <= 2) s.ditherLine = new int32_t[size_t(width) * 3]();
  GrRegion all(GrRect{0, 0, width, height});
  // Must follow the size fields, because the context's constructor clips to gr_screen's width and
  // height.
  s.screen_context = s.window_context_factory(all, 0, 0);
  return true;
}

// May be called repeatedly, since the pointers are nulled after deletion.
void screen_detach() {
  GrScreen& s = gr_screen;
  delete s.screen_context;
  s.screen_context = nullptr;
  delete[] s.ditherLine;
  s.ditherLine = nullptr;
  s.framebuffer = nullptr;
  s.width = s.height = 0;
}

void screen_colour_map(uint16_t red[256], uint16_t green[256], uint16_t blue[256]) {
  for (int i = 0; i < 256; ++i) red[i] = green[i] = blue[i] = 0;
  for (int b = 0; b < 6; ++b)
    for (int g = 0; g < 6; ++g)
      for (int r = 0; r < 6; ++r) {
        // Red varies fastest: r = 5, g = 0, b = 1 gives 20 + 36 + 5 = 61. The top level is 5 *
        // 0x3300 = 0xFF00.
        int i = 20 + 36 * b + 6 * g + r;
        red[i] = uint16_t(r * 0x3300);
        green[i] = uint16_t(g * 0x3300);
        blue[i] = uint16_t(b * 0x3300);
      }
  // Entry 255 is the initial background pixel of every 8-bit context and reads back as
  // white, so the DAC must show it white too.
  red[255] = green[255] = blue[255] = 0xFFFF;
}
