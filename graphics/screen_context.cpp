// The framebuffer context base and the framebuffer context families.
#include "graphics/screen_context.h"

#include "graphics/generic_context.h"
#include "graphics/image_context.h"

GrScreenContextBase::GrScreenContextBase(const GrRegion& c, int ox, int oy)
    : clip(c), base(c), baseX(ox), baseY(oy), originX(ox), originY(oy) {
  // Drawing must never leave the framebuffer, whatever region the caller passes.
  GrRect all{0, 0, gr_screen.width, gr_screen.height};
  // base becomes the fixed outer limit; every later clip is cut to it, so no caller can widen
  // drawing past the screen.
  base.intersectRect(all);
  clip = base;
  for (auto& s : stipple) s = 0xFF;
}

// r is relative to the current origin, while clip is stored in screen coordinates. A later
// setOrigin therefore does not move the clip.
void GrScreenContextBase::setClipRegion(const GrRegion& r) {
  clip = r;
  clip.offset(originX, originY);
  clip.intersect(base);
}

// Returns the clip after cutting to base, so it may be smaller than the region that was set.
void GrScreenContextBase::getClipRegion(GrRegion& out) {
  out = clip;
  out.offset(-originX, -originY);
}

void GrScreenContextBase::resetClip() { clip = base; }

void GrScreenContextBase::setOrigin(int x, int y) {
  // Offsets count from the base origin, so repeated calls replace each other and do not add up.
  originX = baseX + x;
  originY = baseY + y;
}

void GrScreenContextBase::getOrigin(int* x, int* y) {
  *x = originX - baseX;
  *y = originY - baseY;
}

// Rotates the pattern once here so that it is anchored at (x, y) from the origin. The masks with 7
// also bring negative offsets into 0..7.
void GrScreenContextBase::setStipple(const uint8_t pattern[8], int x, int y, bool transparent) {
  int s = (x + originX) & 7;
  for (int i = 0; i < 8; ++i) {
    unsigned p = pattern[(i - y - originY) & 7];
    // Rotates the row left within eight bits: 0x81 with s = 1 becomes 0x03. For s = 0 the inner
    // mask makes the right shift 0, leaving p unchanged.
    stipple[i] = uint8_t((p << s | p >> ((8 - s) & 7)) & 0xFF);
  }
  stippleTransparent = transparent;
}

template <class Surface, class Model>
using GrScreenContext =
    GrGenericContext<GrGenericSurface<GrScreenContextBase, Surface>, Model>;

GrContext* new_screen_context8(const GrRegion& clip, int x, int y) {
  return new GrScreenContext<GrSurface8, GrColors8>(clip, x, y);
}
GrContext* new_screen_context15(const GrRegion& clip, int x, int y) {
  return new GrScreenContext<GrSurface16, GrColors15>(clip, x, y);
}
GrContext* new_screen_context16(const GrRegion& clip, int x, int y) {
  return new GrScreenContext<GrSurface16, GrColors16>(clip, x, y);
}
GrContext* new_screen_context24(const GrRegion& clip, int x, int y) {
  return new GrScreenContext<GrSurface24, GrColors24>(clip, x, y);
}
// Shares the colour model of the 24-bit family; only the surface differs.
GrContext* new_screen_context32(const GrRegion& clip, int x, int y) {
  return new GrScreenContext<GrSurface32, GrColors24>(clip, x, y);
}
GrContext* new_screen_context24_red_low(const GrRegion& clip, int x, int y) {
  return new GrScreenContext<GrSurface24, GrColors24RedLow>(clip, x, y);
}
GrContext* new_screen_context32_red_low(const GrRegion& clip, int x, int y) {
  return new GrScreenContext<GrSurface32, GrColors24RedLow>(clip, x, y);
}
