// The state halves of the drawing contexts: the framebuffer base and the image base.
// Both offer the generic algorithms the same small set of accessors (device pixels, line
// length, device size, dither errors, cursor bracket).
#pragma once

#include <cstdint>

#include "graphics/context.h"
#include "graphics/cursor.h"
#include "graphics/screen.h"

// Keeps clip, origin and stipple for a drawing target and hands the target's memory to the
// algorithms through protected accessors. The framebuffer half asks gr_screen for address, size
// and line length at each call and forwards its bracket to the software cursor. The image half
// copies those values from a GrImage when it is built, and its bracket does nothing.
// GrGenericSurface joins either half with a pixel-access class by inheritance, so the algorithms
// reach state and pixels without virtual calls.
class GrScreenContextBase : public GrContext {
 public:
  GrScreenContextBase(const GrRegion& clip, int originX, int originY);
  void setClipRegion(const GrRegion& r) override;
  void getClipRegion(GrRegion& out) override;
  void resetClip() override;
  void setOrigin(int x, int y) override;
  void getOrigin(int* x, int* y) override;
  void setStipple(const uint8_t pattern[8], int x, int y, bool transparent) override;

  GrRegion clip;
  uint8_t stipple[8];
  uint8_t stippleTransparent = 0;
  GrRegion base;
  int baseX, baseY;
  int originX, originY;

 protected:
  uint8_t* devPixels() const { return gr_screen.framebuffer; }
  int devLine() const { return gr_screen.lineLength; }
  int devWidth() const { return gr_screen.width; }
  int devHeight() const { return gr_screen.height; }
  int32_t* devErrors() const { return gr_screen.ditherLine; }
  void bracketHide(const GrRegion& area) { hide_cursor(area); }
  void bracketShow() { show_cursor(); }
};

template <unsigned N>
class GrImageContextBase : public GrContextI {
 public:
  // The pixel and alpha pointers are borrowed, so the image's buffers must stay in place while the
  // context is in use. Rows are packed without padding: a width of 10 with N = 3 gives a line of
  // 30 bytes.
  explicit GrImageContextBase(GrImage& image)
      : height(image.height), width(image.width), flags(image.flags), pixels(image.pixels),
        alpha(image.alpha), line(image.width * int(N)) {
    GrRect r{0, 0, width, height};
    clip.setRect(r);
    base.setRect(r);
    for (auto& s : stipple) s = 0xFF;
  }
  ~GrImageContextBase() override { delete[] errors; }

  void setClipRegion(const GrRegion& r) override {
    // The clip is kept in device coordinates, so the shift by the origin has to come before the
    // cut with base.
    clip = r;
    clip.offset(originX, originY);
    clip.intersect(base);
  }
  void getClipRegion(GrRegion& out) override {
    out = clip;
    out.offset(-originX, -originY);
  }
  void resetClip() override { clip = base; }
  void setOrigin(int x, int y) override {
    // The caller's origin is relative to the base origin: with baseX = 10, setOrigin(5, 0) stores
    // 15 and getOrigin reports 5. The clip set earlier stays where it is.
    originX = baseX + x;
    originY = baseY + y;
  }
  void getOrigin(int* x, int* y) override {
    *x = originX - baseX;
    *y = originY - baseY;
  }
  // Anchored at (x, y) in image coordinates; the origin is not added.
  void setStipple(const uint8_t pattern[8], int x, int y, bool transparent) override {
    for (int i = 0; i < 8; ++i) {
      unsigned p = pattern[(i - y) & 7];
      int s = x & 7;
      // Rotates the row by s pixels; the outer & 7 turns the shift of 8 into 0 when s is 0. With s
      // = 3, 0x81 becomes 0x0C.
      stipple[i] = uint8_t((p << s | p >> ((8 - s) & 7)) & 0xFF);
    }
    stippleTransparent = transparent;
  }
  void setBaseOrigin(int x, int y) override {
    baseX = originX = x;
    baseY = originY = y;
  }
  void setBaseClip(const GrRegion& r) override {
    base = r;
    // Uses the base origin in force now, so setBaseOrigin has to come first.
    base.offset(baseX, baseY);
    GrRect all{0, 0, width, height};
    base.intersectRect(all);
    clip = base;
  }

  GrRegion clip;
  GrRegion base;
  int height;
  int width;
  uint8_t stipple[8];
  uint32_t flags;
  uint8_t stippleTransparent = 0;
  int32_t* errors = nullptr;
  int baseX = 0, baseY = 0;
  int originX = 0, originY = 0;
  uint8_t* pixels;
  uint8_t* alpha;
  int line;

 protected:
  uint8_t* devPixels() const { return pixels; }
  int devLine() const { return line; }
  int devWidth() const { return width; }
  int devHeight() const { return height; }
  int32_t* devErrors() const { return errors; }
  void bracketHide(const GrRegion&) {}
  void bracketShow() {}
};

// A context base joined with a pixel-access class.
template <class Base, class Surface>
class GrGenericSurface : public Base, protected Surface {
 public:
  using Surf = Surface;
  using Base::Base;
};
