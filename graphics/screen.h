// The screen record: the mapped framebuffer, its format and the context factories that
// fit it. The device opening fills it; tests attach a memory framebuffer.
#pragma once

#include <cstdint>

#include "graphics/context.h"

using GrWindowContextFactory = GrContext* (*)(const GrRegion& clip, int originX, int originY);
using GrImageContextFactory = GrContext* (*)(GrImage* image);

struct GrScreen {
  uint8_t* framebuffer = nullptr;
  int width = 0;
  int height = 0;
  int depth = 0;          // 4, 8, 15, 16 or 24 (also for 32 bits per pixel)
  int bytesPerPixel = 4;  // 1 for the 4- and 8-bit modes
  int lineLength = 0;
  GrContext* screen_context = nullptr;
  GrWindowContextFactory window_context_factory = nullptr;
  GrImageContextFactory image_context_factory = nullptr;
  uint32_t mappedSize = 0;
  int bitsPerPixel = 32;
  int32_t* ditherLine = nullptr;  // width x 3 error values, only for 1- and 2-byte pixels
};

extern GrScreen gr_screen;

// Chooses depth, bytes per pixel and the two factories for a framebuffer format; false
// for a format no context family serves. The 4-bit planar screen context is supplied by
// its own family through planar_window_context_factory.
// `redLow`: a 24- or 32-bit format with red in the low byte (screen_channels_red_low).
bool screen_select_format(int bitsPerPixel, int colourSum, bool redLow = false);
// Whether the driver's channel offsets are those the colour models assume (red high:
// 5-6-5 / 5-5-5 at 11 / 10, 5, 0; 24 and 32 bits at 16, 8, 0). A framebuffer with other
// offsets would show swapped colours, so its opening should fail.
bool screen_channel_offsets_ok(int bitsPerPixel, int colourSum, int redOffset,
                               int greenOffset, int blueOffset);
// Whether a 24- or 32-bit framebuffer has its channels the other way round, red in the
// low byte (at 0, 8, 16), as some UEFI firmware sets its framebuffer; its own context
// family serves it.
bool screen_channels_red_low(int bitsPerPixel, int colourSum, int redOffset, int greenOffset,
                             int blueOffset);
extern GrWindowContextFactory planar_window_context_factory;

// Makes the mapped framebuffer the screen: selects the format, allocates the dither line
// and creates screen_context. The caller keeps the mapping.
bool screen_attach(uint8_t* framebuffer, int width, int height, int bitsPerPixel,
                   int colourSum, int lineLength, uint32_t mappedSize, bool redLow = false);
void screen_detach();

// The 8-bit colour map: black at 0, the 6x6x6 cube at 20..235, white at 255.
void screen_colour_map(uint16_t red[256], uint16_t green[256], uint16_t blue[256]);
