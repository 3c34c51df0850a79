// The drawing-context interface: every drawing of the system, on the framebuffer and into
// off-screen images, goes through GrContext.
#pragma once

#include <cstdint>

#include "graphics/colors.h"
#include "graphics/image.h"
#include "graphics/region.h"

// A forward declaration is enough because fonts are only passed by pointer here.
struct GrFont;

// Coordinates must lie in -32768 to 32767; a wider int cast into a point, as arcPoint does, loses
// its high bits.
struct GrPoint {
  int16_t x;
  int16_t y;
};

// The fields have no defaults, so a caller must set or zero them all before passing the options
// on.
struct GrBlendOptions {
  uint8_t overScreen;     // blend over the pixels there, else over the background colour
  uint8_t dither;
  uint8_t constantAlpha;  // one alpha for the whole area instead of the alpha plane
  uint8_t alpha;
};

enum { GR_FUNCTION_COPY = 4 };

class GrContext {
 public:
  // Lets a context be deleted through a GrContext pointer.
  virtual ~GrContext() = default;
  virtual void setClipRegion(const GrRegion& r) = 0;
  // Fills the caller's region, so a caller can keep the old clip, set a narrower one and put the
  // old one back with setClipRegion.
  virtual void getClipRegion(GrRegion& out) = 0;
  virtual void resetClip() = 0;
  virtual void getClipBox(GrRect& out) = 0;
  virtual void setOrigin(int x, int y) = 0;
  virtual void getOrigin(int* x, int* y) = 0;
  virtual void setBackground(FXColor c) = 0;
  virtual void setForeground(FXColor c) = 0;
  virtual void setStipple(const uint8_t pattern[8], int x, int y, bool transparent) = 0;
  virtual void setFunction(int f) = 0;
  virtual int getFunction() = 0;
  virtual FXColor readPixel(int x, int y) = 0;
  virtual void drawPoint(int x, int y) = 0;
  virtual void fillRegion(const GrRegion& r) = 0;
  virtual void blendRegion(const GrRegion& r, int alpha) = 0;
  virtual void drawLine(int x1, int y1, int x2, int y2) = 0;
  // arc_region wants device coordinates, so an implementation that uses it must add the origin to
  // the box first.
  virtual void drawArc(int x, int y, int w, int h, int start, int extent) = 0;
  virtual void fillArc(int x, int y, int w, int h, int start, int extent) = 0;
  virtual void fillPolygon(const GrPoint* points, unsigned count) = 0;
  virtual void drawText8(int x, int y, const char* text, int count, const GrFont* font,
                         bool transparent) = 0;
  virtual void drawText(int x, int y, const uint16_t* text, int count, const GrFont* font,
                        bool transparent) = 0;
  virtual void drawBitmap(int x, int y, const GrBitmap& bitmap) = 0;
  virtual void drawBitmapTransparent(int x, int y, const GrBitmap& bitmap) = 0;
  // The source is given by the point sx, sy alone; the size comes from dst, and nothing here asks
  // for scaling.
  virtual void drawMaskedImage(const GrRect& dst, const GrImage& image, const GrBitmap& mask,
                               int sx, int sy) = 0;
  virtual void drawImage(const GrRect& dst, const GrImage& image, int sx, int sy) = 0;
  virtual void blendImage(const GrRect& dst, const GrImage* image, int sx, int sy,
                          const GrBlendOptions& options) = 0;
  virtual void readImage(const GrRect& src, GrImage& out, int dx, int dy) = 0;
  // Raw forms: device coordinates, no origin, no clip, no cursor handling.
  virtual void putMaskedImageRaw(const GrRect& dst, const GrImage& image, const GrBitmap& mask,
                                 int sx, int sy) = 0;
  // The caller must add the origin and clip dst itself: with an origin of (10, 20), its own point
  // (5, 5) is passed as (15, 25).
  virtual void putImageRaw(const GrRect& dst, const GrImage& image, int sx, int sy) = 0;
  virtual void blendImageRaw(const GrRect& dst, const GrImage* image, int sx, int sy,
                             const GrBlendOptions& options) = 0;
  virtual void readImageRaw(const GrRect& src, GrImage& out, int dx, int dy) = 0;
};

// The image contexts' additional operations.
class GrContextI : public GrContext {
 public:
  // No size is passed, so the buffer must cover the whole image at the given stride.
  virtual void setPixels(const uint8_t* rgba, int stride) = 0;
  // The one stride argument is all that describes the row layout; the mask has none of its own.
  virtual void setPixelsDithered(const uint8_t* rgba, const uint8_t* mask, int stride) = 0;
  virtual void getPixels(uint8_t* rgba, int stride) = 0;
  virtual void setBaseOrigin(int x, int y) = 0;
  virtual void setBaseClip(const GrRegion& r) = 0;
};
