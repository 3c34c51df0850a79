/*
 * Draws on the 16-colour screen by programming the VGA graphics controller and touching video
 * memory a byte at a time. A cursor-aware drawing operation clips in device coordinates, hides the
 * cursor over that area, selects write mode 2, runs the span and pixel primitives and shows the
 * cursor again. Operations without a planar form work on an index image, and the difference is
 * written back. The controller registers are state shared by all of this: the primitives expect
 * write mode 2 and the replace function on entry, so code that changes either must put it back, as
 * the cursor does after its latch copies.
 */
#include "graphics/vga.h"

#include <algorithm>
#include <vector>

#include "graphics/colors.h"
#include "graphics/font.h"
#include "graphics/context_bases.h"
#include "graphics/image_context.h"
#include "graphics/platform.h"
#include "graphics/screen.h"

namespace {

// The row number is widened to ptrdiff_t before the multiplication, so the byte offset is not
// computed in int. The result addresses pixel 0 of the row; callers add x >> 3.
volatile uint8_t* row_ptr(int y) { return gr_screen.framebuffer + std::ptrdiff_t(y) * gr_screen.lineLength; }

// Reads matter for their side effect as well as their value: callers that drop the result still
// need the latches it loads.
uint8_t rd(volatile uint8_t* p) { return gr_platform.vga_read8(p); }
void wr(volatile uint8_t* p, uint8_t v) { gr_platform.vga_write8(p, v); }

// One partial-byte write: the bit mask, a read to load the latches, the index.
void masked_write(volatile uint8_t* p, uint8_t mask, uint8_t index)
{
  // All three steps belong to the same byte. Without the read, the pixels outside the mask would
  // be filled from latches left by some earlier byte, and neighbours would change colour.
  vga_set(VGA_BIT_MASK, mask);
  rd(p);
  wr(p, index);
}

// The masks of a span from x of n pixels, bit 7 being a byte's leftmost pixel: calls
// part(byte, mask) for partial bytes and whole(first byte, count) for the full ones.
template <class Part, class Whole>
void span_masks(int x, int n, Part part, Whole whole)
{
  if (n <= 0) return;
  int byte = x >> 3;
  int off = x & 7;
  // Left edge inside a byte, where k pixels remain up to its end. For x = 2, n = 3, k is 6 and the
  // mask is 7 << 3 = 0x38, pixels 2 to 4, and the span ends there. For x = 3, n = 10, k is 5, the
  // first mask is 0x1F, and 5 pixels go on into byte 1.
  if (off) {
    int k = 8 - off;
    if (n <= k) {
      part(byte, uint8_t(((1 << n) - 1) << (k - n)));
      return;
    }
    part(byte, uint8_t((1 << k) - 1));
    n -= k;
    ++byte;
  }
  // From here the span starts on a byte boundary, so a remainder is always at the left of its
  // byte: 5 pixels left over give 0xFF << 3, cut to 0xF8.
  if (n >= 8) {
    whole(byte, n / 8);
    byte += n / 8;
  }
  if (n % 8) part(byte, uint8_t(0xFF << (8 - n % 8)));
}

}  // namespace

// One word carries both halves: register 8 with value 0xFF goes out as 0xFF08, so index and data
// cannot be separated by another register write.
void vga_set(uint8_t reg, uint8_t value) { gr_platform.vga_outw(uint16_t(reg | value << 8), vga_gc_index_port); }

// The bit mask is not set here, because the primitives that write in mode 2 each load their own
// before writing.
void vga_init_controller()
{
  vga_set(VGA_SET_RESET_ENABLE, 0x0F);
  vga_set(VGA_FUNCTION, 0x00);
  vga_set(VGA_MODE, 0x00);
}

uint8_t vga_read_index(int x, int y)
{
  volatile uint8_t* p = row_ptr(y) + (x >> 3);
  // Bit 7 is the leftmost pixel, so x = 10 is byte 1 with bit 0x20. Each plane in which that bit
  // is set contributes 1 << k to the index.
  uint8_t bit = uint8_t(0x80 >> (x & 7));
  uint8_t index = 0;
  for (int k = 0; k < 4; ++k) {
    vga_set(VGA_READ_MAP, uint8_t(k));
    if (rd(p) & bit) index |= uint8_t(1 << k);
  }
  vga_set(VGA_READ_MAP, 0);
  return index;
}

void vga_read_row(int y, int x1, int x2, uint8_t* out)
{
  if (x1 >= x2) return;
  // The planes are merged in with OR below, so whatever the buffer held before has to be cleared
  // first.
  std::fill(out, out + (x2 - x1), uint8_t(0));
  volatile uint8_t* row = row_ptr(y);
  // One read per byte and plane: eight pixels for each register write and read.
  for (int k = 0; k < 4; ++k) {
    vga_set(VGA_READ_MAP, uint8_t(k));
    for (int b = x1 >> 3; b <= (x2 - 1) >> 3; ++b) {
      uint8_t v = rd(row + b);
      // Limits the byte's eight pixels to the requested range. With x1 = 5 and x2 = 18, bytes 0 to
      // 2 are read and give pixels 5 to 7, 8 to 15, and 16 and 17.
      int from = std::max(x1, b * 8), to = std::min(x2, b * 8 + 8);
      for (int x = from; x < to; ++x) out[x - x1] |= uint8_t(((v >> (7 - (x & 7))) & 1) << k);
    }
  }
  vga_set(VGA_READ_MAP, 0);
}

// Fills n pixels from x with one index; n of zero or less draws nothing. The caller does the
// clipping and must have selected write mode 2, or the index would not be spread over the planes.
void planar_fill_span(int y, int x, int n, uint8_t index)
{
  volatile uint8_t* row = row_ptr(y);
  span_masks(
      x, n, [&](int b, uint8_t m) { masked_write(row + b, m, index); },
      [&](int b, int count) {
        // Whole bytes need no latches: every bit takes the index.
        vga_set(VGA_BIT_MASK, 0xFF);
        for (int i = 0; i < count; ++i) wr(row + b + i, index);
      });
}

void planar_invert_span(int y, int x, int n)
{
  volatile uint8_t* row = row_ptr(y);
  // XOR with all four plane bits set turns index i into 15 - i, so 5 becomes 10, and a second
  // inversion restores it.
  vga_set(VGA_FUNCTION, 0x18);
  span_masks(
      x, n, [&](int b, uint8_t m) { masked_write(row + b, m, 0xFF); },
      [&](int b, int count) {
        vga_set(VGA_BIT_MASK, 0xFF);
        for (int i = 0; i < count; ++i) {
          // Unlike a plain fill, whole bytes need the read too: XOR combines the written value
          // with the latches, which must hold this very byte.
          rd(row + b + i);
          wr(row + b + i, 0xFF);
        }
      });
  // The fills and pixel writes assume replace; left on XOR, the next of them would mix its colour
  // with the screen.
  vga_set(VGA_FUNCTION, 0x00);
}

// Each pixel gets its own masked write, since neighbours may differ in colour. Write mode 2 takes
// only the low four bits of an index.
void planar_put_bytes(int y, int x, const uint8_t* indices, int n)
{
  volatile uint8_t* row = row_ptr(y);
  for (int i = 0; i < n; ++i, ++x) masked_write(row + (x >> 3), uint8_t(0x80 >> (x & 7)), indices[i]);
}

namespace {

// The planar screen context. Fills, points, straight lines, images and reads run on the
// planar primitives; the other operations (diagonal lines, arcs, polygons, text, bitmaps,
// blends) draw through the byte-per-pixel image family on a copy of the affected screen
// area and write back the pixels they changed, so that both screens agree exactly.
class GrPlanarContext : public GrScreenContextBase {
 public:
  GrPlanarContext(const GrRegion& clip, int ox, int oy) : GrScreenContextBase(clip, ox, oy)
  {
    init_nearest16_table();
  }

  void getClipBox(GrRect& out) override
  {
    clip.bounds(&out);
    // An empty clip gives an empty box at device 0,0, which is then shifted into the context's
    // coordinates like any other.
    if (!clip.notEmpty()) out = GrRect{0, 0, 0, 0};
    out.x1 -= originX, out.x2 -= originX, out.y1 -= originY, out.y2 -= originY;
  }
  void setFunction(int f) override { function = f; }
  int getFunction() override { return function; }
  void setBackground(FXColor c) override { bg = uint8_t(GrColors4::toPixel(c)); }
  void setForeground(FXColor c) override { fg = uint8_t(GrColors4::toPixel(c)); }

  FXColor readPixel(int x, int y) override
  {
    int X = x + originX, Y = y + originY;
    if (!clip.contains(X, Y)) return 0;
    GrRegion area(GrRect{X, Y, X + 1, Y + 1});
    // The cursor has to be off the pixel before it is read, otherwise its own colour would be
    // returned. A point outside the clip has already returned 0 without touching the controller.
    hide_cursor(area);
    vga_set(VGA_MODE, 0x02);
    uint8_t i = vga_read_index(X, Y);
    show_cursor();
    return GrColors4::toColor(i);
  }

  void drawPoint(int x, int y) override
  {
    int X = x + originX, Y = y + originY;
    // A point outside the clip leaves the area empty; the hide and show calls still run as a pair,
    // but nothing is plotted.
    GrRegion area;
    if (clip.contains(X, Y)) area.setRect(GrRect{X, Y, X + 1, Y + 1});
    hide_cursor(area);
    if (area.notEmpty()) {
      vga_set(VGA_MODE, 0x02);
      plot(X, Y);
    }
    show_cursor();
  }

  void fillRegion(const GrRegion& r) override
  {
    GrRegion area(r);
    // The clip is kept in device coordinates, so the region is moved by the origin before the two
    // are intersected.
    area.offset(originX, originY);
    area.intersect(clip);
    hide_cursor(area);
    vga_set(VGA_MODE, 0x02);
    for (int i = 0; i < area.bandCount; ++i) {
      const GrRegionBand& b = area.bands[i];
      for (int y = b.y1; y < b.y2; ++y)
        for (int k = 0; k < b.spanCount; ++k) stippleSpan(y, b.spans[2 * k], b.spans[2 * k + 1] - b.spans[2 * k]);
    }
    show_cursor();
  }

  void drawLine(int x1, int y1, int x2, int y2) override
  {
    // Both end points are drawn, hence the + 1: a line from 2,5 to 9,5 becomes the box 2 to 10 by
    // 5 to 6, eight pixels. The box stays in context coordinates because fillRegion adds the
    // origin.
    if (y1 == y2 || x1 == x2) {
      // Straight lines are spans and columns of the clipped box.
      GrRect box{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
      fillRegion(GrRegion(box));
      return;
    }
    viaImage(lineBox(x1, y1, x2, y2), [&](GrContext* c) { c->drawLine(x1, y1, x2, y2); });
  }

  void blendRegion(const GrRegion& r, int alpha) override
  {
    GrRect b;
    r.bounds(&b);
    viaImage(b, [&](GrContext* c) { c->blendRegion(r, alpha); });
  }
  void drawArc(int x, int y, int w, int h, int a, int e) override
  {
    // The box passed to viaImage must hold everything the operation can draw, as only pixels
    // inside it are copied and written back. The margin leaves room for the outline around the
    // arc's rectangle.
    viaImage(GrRect{x - 1, y - 1, x + w + 2, y + h + 2}, [&](GrContext* c) { c->drawArc(x, y, w, h, a, e); });
  }
  void fillArc(int x, int y, int w, int h, int a, int e) override
  {
    viaImage(GrRect{x - 1, y - 1, x + w + 2, y + h + 2}, [&](GrContext* c) { c->fillArc(x, y, w, h, a, e); });
  }
  void fillPolygon(const GrPoint* p, unsigned n) override
  {
    // The bounding box is seeded from the first point, so there must be one.
    if (!n) return;
    GrRect b{p[0].x, p[0].y, p[0].x + 1, p[0].y + 1};
    for (unsigned i = 1; i < n; ++i) {
      b.x1 = std::min(b.x1, int(p[i].x)), b.y1 = std::min(b.y1, int(p[i].y));
      b.x2 = std::max(b.x2, p[i].x + 1), b.y2 = std::max(b.y2, p[i].y + 1);
    }
    viaImage(b, [&](GrContext* c) { c->fillPolygon(p, n); });
  }
  void drawText8(int x, int y, const char* t, int n, const GrFont* f, bool tr) override
  {
    std::vector<uint16_t> wide(t, t + std::max(n, 0));
    // Where char is signed, a byte such as 0xE9 widens to 0xFFE9; the cast brings it back to
    // 0x00E9, so that textBox measures the character that is drawn.
    for (auto& u : wide) u = uint8_t(u);
    viaImage(textBox(x, y, wide.data(), n, f), [&](GrContext* c) { c->drawText8(x, y, t, n, f, tr); });
  }
  void drawText(int x, int y, const uint16_t* t, int n, const GrFont* f, bool tr) override
  {
    viaImage(textBox(x, y, t, n, f), [&](GrContext* c) { c->drawText(x, y, t, n, f, tr); });
  }
  void drawBitmap(int x, int y, const GrBitmap& bm) override
  {
    viaImage(GrRect{x, y, x + bm.width, y + bm.height}, [&](GrContext* c) { c->drawBitmap(x, y, bm); });
  }
  void drawBitmapTransparent(int x, int y, const GrBitmap& bm) override
  {
    viaImage(GrRect{x, y, x + bm.width, y + bm.height}, [&](GrContext* c) { c->drawBitmapTransparent(x, y, bm); });
  }
  void blendImage(const GrRect& d, const GrImage* image, int sx, int sy, const GrBlendOptions& o) override
  {
    // The planar screen is never read for blending: every blend composes over the
    // background colour.
    GrBlendOptions over = o;
    over.overScreen = 0;
    viaImage(d, [&](GrContext* c) { c->blendImage(d, image, sx, sy, over); });
  }

  void drawImage(const GrRect& d, const GrImage& image, int sx, int sy) override
  {
    // An image with alpha cannot be copied index by index, so it takes the blend path with all
    // options zero.
    if (image.alpha) {
      blendImage(d, &image, sx, sy, GrBlendOptions{0, 0, 0, 0});
      return;
    }
    GrRegion area;
    clippedArea(offsetRect(d, originX, originY), image, sx, sy, area);
    putRows(area, d.x1 + originX, d.y1 + originY, image, sx, sy, true);
  }
  void drawMaskedImage(const GrRect& d, const GrImage& image, const GrBitmap& mask, int sx, int sy) override
  {
    // Mask and image share one set of source coordinates here; if their sizes differ, nothing is
    // drawn.
    if (mask.width != image.width || mask.height != image.height) return;
    GrRegion area;
    clippedArea(offsetRect(d, originX, originY), image, sx, sy, area);
    maskedRows(area, d.x1 + originX, d.y1 + originY, image, mask, sx, sy, true);
  }
  void readImage(const GrRect& s, GrImage& out, int dx, int dy) override
  {
    GrRegion area;
    // The clipping is the same as for drawing with the roles turned round: s lies on the screen
    // and dx, dy is the matching pixel in `out`. Pixels of `out` whose screen position is clipped
    // away keep their old values.
    clippedArea(offsetRect(s, originX, originY), out, dx, dy, area);
    getRows(area, s.x1 + originX, s.y1 + originY, out, dx, dy, true);
  }

  // The raw operations take device coordinates, ignore the context's clip and origin, and leave
  // hide_cursor and show_cursor alone. GrMaskedCursor4::show draws itself through this one, so
  // bracketing it would call back into the cursor.
  void putMaskedImageRaw(const GrRect& d, const GrImage& image, const GrBitmap& mask, int sx, int sy) override
  {
    GrRect r = d;
    if (!rawRect(r, image, sx, sy)) return;
    maskedRows(GrRegion(r), r.x1, r.y1, image, mask, sx, sy, false);
  }
  void putImageRaw(const GrRect& d, const GrImage& image, int sx, int sy) override
  {
    GrRect r = d;
    if (!rawRect(r, image, sx, sy)) return;
    putRows(GrRegion(r), r.x1, r.y1, image, sx, sy, false);
  }
  void blendImageRaw(const GrRect& d, const GrImage* image, int sx, int sy, const GrBlendOptions& o) override
  {
    if (!image) return;
    GrRect r = d;
    if (!rawRect(r, *image, sx, sy)) return;
    // Through a copy of the limited area; raw operations keep the cursor out.
    GrBlendOptions over = o;
    over.overScreen = 0;
    // imageOp works from the context's clip and origin, so both are replaced for the call and put
    // back afterwards. With origin 0,0 the operation's coordinates are device coordinates.
    GrRegion saved = clip;
    int ox = originX, oy = originY;
    clip.setRect(r);
    originX = originY = 0;
    imageOp(r, [&](GrContext* c) { c->blendImage(GrRect{r.x1, r.y1, r.x2, r.y2}, image, sx, sy, over); }, false);
    clip = saved;
    originX = ox, originY = oy;
  }
  void readImageRaw(const GrRect& s, GrImage& out, int dx, int dy) override
  {
    GrRect r = s;
    if (!rawRect(r, out, dx, dy)) return;
    getRows(GrRegion(r), r.x1, r.y1, out, dx, dy, false);
  }

 private:
  uint8_t fg = 0, bg = 0xFF;
  int function = GR_FUNCTION_COPY;

  static GrRect offsetRect(const GrRect& r, int dx, int dy) { return GrRect{r.x1 + dx, r.y1 + dy, r.x2 + dx, r.y2 + dy}; }
  GrRect lineBox(int x1, int y1, int x2, int y2) const
  {
    return GrRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
  }
  // The line box of a text, with room for glyphs that reach past their cells.
  GrRect textBox(int x, int y, const uint16_t* t, int n, const GrFont* f)
  {
    // The slack is one font height on every side. With y = 100, ascent 12 and height 16, the box
    // runs from 72 to 120. A missing font or empty text gives an empty box, and imageOp then
    // returns at once.
    if (!f || n <= 0) return GrRect{0, 0, 0, 0};
    int w = text_width(f, t, unsigned(n));
    int slack = f->height;
    return GrRect{x - slack, y - f->ascent - slack, x + w + slack, y - f->ascent + f->height + slack};
  }
  // Stipple rows run from bit 0 at the left, the reverse of a video memory byte. Device
  // coordinates are used, so the pattern lines up across windows.
  bool stippleBit(int x, int y) const { return stipple[y & 7] >> (x & 7) & 1; }

  void plot(int X, int Y)
  {
    // With a transparent stipple, clear bits leave the pixel alone; with an opaque one they take
    // the background. Any function other than copy inverts, and then an opaque stipple inverts
    // clear bits as well.
    bool set = stippleBit(X, Y);
    if (!set && stippleTransparent) return;
    volatile uint8_t* p = row_ptr(Y) + (X >> 3);
    uint8_t m = uint8_t(0x80 >> (X & 7));
    if (function != GR_FUNCTION_COPY) {
      vga_set(VGA_FUNCTION, 0x18);
      masked_write(p, m, 0xFF);
      vga_set(VGA_FUNCTION, 0x00);
    } else {
      masked_write(p, m, set ? fg : bg);
    }
  }

  // One span of a fill through the stipple row and the raster function.
  void stippleSpan(int y, int x, int n)
  {
    // The shortcuts must give what plot gives for each pixel: a solid row is one fill, an empty
    // opaque row is a background fill, an empty transparent row is nothing, and inverting ignores
    // the pattern unless it is transparent. Mixed rows go pixel by pixel.
    uint8_t pattern = stipple[y & 7];
    bool copy = function == GR_FUNCTION_COPY;
    if (copy && pattern == 0xFF) planar_fill_span(y, x, n, fg);
    else if (copy && pattern == 0 && !stippleTransparent) planar_fill_span(y, x, n, bg);
    else if (copy && pattern == 0) return;
    else if (!copy && (pattern == 0xFF || !stippleTransparent)) planar_invert_span(y, x, n);
    else
      for (int i = 0; i < n; ++i) plot(x + i, y);
  }

  bool rawRect(GrRect& r, const GrImage& image, int& sx, int& sy) const
  {
    r.x1 = std::max(r.x1, 0), r.y1 = std::max(r.y1, 0);
    r.x2 = std::min(r.x2, gr_screen.width), r.y2 = std::min(r.y2, gr_screen.height);
    // A negative source offset means the image starts further in: sx = -3 moves the left edge 3
    // pixels right and reading begins at column 0. The right and bottom edges are then cut where
    // the image ends.
    if (sx < 0) r.x1 -= sx, sx = 0;
    if (sy < 0) r.y1 -= sy, sy = 0;
    r.x2 = std::min(r.x2, r.x1 + image.width - sx);
    r.y2 = std::min(r.y2, r.y1 + image.height - sy);
    return r.x1 < r.x2 && r.y1 < r.y2;
  }
  void clippedArea(const GrRect& d, const GrImage& image, int sx, int sy, GrRegion& area) const
  {
    // `src` is where the whole image would lie on the screen if its pixel sx, sy fell on the
    // corner of d. With d.x1 = 100, sx = 10 and width 50 it covers 90 to 140, so at most 100 to
    // 140 is drawn and no row is read past its end.
    GrRect src{d.x1 - sx, d.y1 - sy, d.x1 - sx + image.width, d.y1 - sy + image.height};
    area.setRect(GrRect{std::max(d.x1, src.x1), std::max(d.y1, src.y1), std::min(d.x2, src.x2), std::min(d.y2, src.y2)});
    area.intersect(clip);
  }
  // The guard for all row transfers: an image without pixels, or with more than one byte per
  // pixel, is skipped before the cursor or the controller is touched.
  static bool byteImage(const GrImage& image) { return image.pixels && image.bytesPerPixel() == 1; }

  // Image rows (one colour index per byte) to the screen, pixel by pixel.
  void putRows(const GrRegion& area, int ax, int ay, const GrImage& image, int sx, int sy, bool bracket)
  {
    if (!byteImage(image)) return;
    if (bracket) hide_cursor(area);
    vga_set(VGA_MODE, 0x02);
    for (int i = 0; i < area.bandCount; ++i) {
      const GrRegionBand& b = area.bands[i];
      for (int y = b.y1; y < b.y2; ++y)
        for (int k = 0; k < b.spanCount; ++k) {
          int x1 = b.spans[2 * k], x2 = b.spans[2 * k + 1];
          // ax, ay is the device position of image pixel sx, sy. With ax = 100 and sx = 10, screen
          // column 104 comes from image column 14. Rows are taken as exactly `width` bytes apart.
          planar_put_bytes(y, x1, image.pixels + size_t(sy + y - ay) * image.width + (sx + x1 - ax), x2 - x1);
        }
    }
    if (bracket) show_cursor();
  }
  void maskedRows(const GrRegion& area, int ax, int ay, const GrImage& image, const GrBitmap& mask, int sx, int sy,
                  bool bracket)
  {
    if (!byteImage(image) || !mask.bits) return;
    if (bracket) hide_cursor(area);
    vga_set(VGA_MODE, 0x02);
    for (int i = 0; i < area.bandCount; ++i) {
      const GrRegionBand& b = area.bands[i];
      for (int y = b.y1; y < b.y2; ++y) {
        int iy = sy + y - ay;
        // putMaskedImageRaw does not compare the sizes of mask and image, so the mask's own bounds
        // are checked before a bit is looked up; pixels beyond it count as not set.
        if (iy < 0 || iy >= mask.height) continue;
        for (int k = 0; k < b.spanCount; ++k)
          for (int x = b.spans[2 * k]; x < b.spans[2 * k + 1]; ++x) {
            int ix = sx + x - ax;
            if (ix < 0 || ix >= mask.width || !mask.bit(ix, iy)) continue;
            masked_write(row_ptr(y) + (x >> 3), uint8_t(0x80 >> (x & 7)), image.pixels[size_t(iy) * image.width + ix]);
          }
      }
    }
    if (bracket) show_cursor();
  }
  void getRows(const GrRegion& area, int ax, int ay, GrImage& out, int dx, int dy, bool bracket)
  {
    if (!byteImage(out)) return;
    if (bracket) hide_cursor(area);
    vga_set(VGA_MODE, 0x02);
    for (int i = 0; i < area.bandCount; ++i) {
      const GrRegionBand& b = area.bands[i];
      for (int y = b.y1; y < b.y2; ++y)
        for (int k = 0; k < b.spanCount; ++k) {
          int x1 = b.spans[2 * k], x2 = b.spans[2 * k + 1];
          vga_read_row(y, x1, x2, out.pixels + size_t(dy + y - ay) * out.width + (dx + x1 - ax));
        }
    }
    if (bracket) show_cursor();
  }

  template <class Op>
  void viaImage(const GrRect& ctxBox, Op op)
  {
    // Only the box is moved to device coordinates. The operation keeps its context coordinates,
    // since imageOp gives the image context a matching origin.
    GrRect box = offsetRect(ctxBox, originX, originY);
    imageOp(box, op, true);
  }

  // Runs `op` on an index image holding the screen's pixels of `box` (device
  // coordinates, limited to the clip), with this context's clip, origin, colours,
  // stipple and function, then writes back the pixels it changed.
  template <class Op>
  void imageOp(GrRect box, Op op, bool bracket)
  {
    GrRect cb;
    clip.bounds(&cb);
    // Limits the copy to the bounds of the clip, so a large shape costs no more than its visible
    // part.
    box = GrRect{std::max(box.x1, cb.x1), std::max(box.y1, cb.y1), std::min(box.x2, cb.x2), std::min(box.y2, cb.y2)};
    if (box.empty() || !clip.notEmpty()) return;
    int w = box.x2 - box.x1, h = box.y2 - box.y1;
    GrImage img(w, h, 0);
    if (!byteImage(img)) return;
    GrRegion area(box);
    area.intersect(clip);
    // Must come before the rows are read, or the cursor's pixels would be copied into the image
    // and blended or compared as screen contents.
    if (bracket) hide_cursor(area);
    vga_set(VGA_MODE, 0x02);
    for (int y = 0; y < h; ++y) vga_read_row(box.y1 + y, box.x1, box.x2, img.pixels + size_t(y) * w);
    // The untouched copy is what the result is compared with. If no suitable image context is
    // made, the two stay equal and nothing is written.
    std::vector<uint8_t> before(img.pixels, img.pixels + size_t(w) * h);
    GrContext* c = new_image_context4(img);
    if (auto* ic = dynamic_cast<GrContextI*>(c)) {
      // Shifts context coordinates to image columns: with originX = 100 and box.x1 = 120, context
      // x = 25 is device 125 and image column 5. The clip set below goes back to context
      // coordinates for the same reason.
      ic->setBaseOrigin(originX - box.x1, originY - box.y1);
      GrRegion ctxClip = clip;
      ctxClip.offset(-originX, -originY);
      ic->setBaseClip(ctxClip);
      ic->setForeground(GrColors4::toColor(fg));
      ic->setBackground(GrColors4::toColor(bg));
      // The offset keeps the pattern tied to the screen, as in stippleBit; otherwise it would
      // start afresh at each box's corner.
      ic->setStipple(stipple, -box.x1, -box.y1, stippleTransparent);
      ic->setFunction(function);
      op(ic);
    }
    delete c;
    vga_set(VGA_MODE, 0x02);
    for (int y = 0; y < h; ++y) {
      const uint8_t* now = img.pixels + size_t(y) * w;
      const uint8_t* was = before.data() + size_t(y) * w;
      for (int x = 0; x < w;) {
        // Only four bits reach the planes, so higher bits do not count as a change. Adjacent
        // changed pixels go out as one run; a pixel drawn in the colour it already had is not
        // written.
        if (((now[x] ^ was[x]) & 15) == 0) {
          ++x;
          continue;
        }
        int e = x;
        while (e < w && ((now[e] ^ was[e]) & 15)) ++e;
        planar_put_bytes(box.y1 + y, box.x1 + x, now + x, e - x);
        x = e;
      }
    }
    if (bracket) show_cursor();
  }
};

}  // namespace

GrContext* new_planar_context(const GrRegion& clip, int originX, int originY)
{
  return new GrPlanarContext(clip, originX, originY);
}

// ---- The masked cursor of the planar screen -----------------------------------------------

namespace {

// Keeps the pixels under it in video memory past the visible screen and copies them there
// and back with latch copies (write mode 1: a read loads all four planes' bytes, a write
// stores them), whole bytes at a time. Its area is therefore widened to whole bytes.
class GrMaskedCursor4 : public GrMaskedCursor {
 public:
  using GrMaskedCursor::GrMaskedCursor;

  // Room for the widest save-under past the visible screen, inside the mapping and the
  // 64 KiB window of a plane.
  static bool fits(const GrImage* picture)
  {
    // A picture that does not start on a byte boundary touches one byte more: 32 pixels from x = 5
    // lie in bytes 0 to 4, and (32 + 7) / 8 + 1 is 5. With 80-byte lines and 480 rows, 32 such
    // rows need 38400 + 160 bytes.
    size_t bytes = size_t(picture->width + 7) / 8 + 1;
    size_t need = size_t(gr_screen.lineLength) * gr_screen.height + bytes * size_t(picture->height);
    return need <= std::min<size_t>(gr_screen.mappedSize, 65536);
  }

  void show() override
  {
    GrContext* sc = gr_screen.screen_context;
    overlap = GrRect{0, 0, 0, 0};
    if (!sc) return;
    fullRect = GrRect{x - hotX, y - hotY, x - hotX + picture->width, y - hotY + picture->height};
    rect = GrRect{std::max(fullRect.x1, 0), std::max(fullRect.y1, 0), std::min(fullRect.x2, gr_screen.width),
                  std::min(fullRect.y2, gr_screen.height)};
    // A cursor wholly off the screen would give a negative size; it is made empty instead, and
    // nothing is saved or drawn.
    if (rect.x2 < rect.x1) rect.x2 = rect.x1;
    if (rect.y2 < rect.y1) rect.y2 = rect.y1;
    if (rect.empty()) return;
    // Saving comes first, while the screen still shows what lies under the cursor. copyRows rounds
    // to whole bytes itself, so the exact rectangle can still be used for drawing.
    copyRows(true);
    vga_set(VGA_MODE, 0x02);
    // The source offset skips what is cut off at the left or top: a picture starting at x = -3 is
    // drawn from its column 3.
    sc->putMaskedImageRaw(rect, *picture, *mask, rect.x1 - (x - hotX), rect.y1 - (y - hotY));
    // Widened only after drawing, so that `rect` names all the pixels restoreUnder will overwrite:
    // 13 to 29 becomes 8 to 32, the same bytes 1 to 3 that were saved.
    rect.x1 &= ~7;
    rect.x2 = std::min((rect.x2 + 7) & ~7, gr_screen.width);
  }

  // The whole widened area comes back, whatever part was asked for.
  void restoreUnder(const GrRect&) override
  {
    if (rect.empty()) return;
    copyRows(false);
    // copyRows leaves the controller in latch-copy mode, in which the drawing primitives would
    // ignore their colour.
    vga_set(VGA_MODE, 0x02);
  }

 private:
  void copyRows(bool save)
  {
    int b1 = rect.x1 / 8, b2 = (rect.x2 + 7) / 8;
    // The store begins just after the last visible row and is packed without gaps, so saving and
    // restoring must walk the same rows and bytes in the same order.
    volatile uint8_t* store = gr_screen.framebuffer + std::ptrdiff_t(gr_screen.lineLength) * gr_screen.height;
    vga_set(VGA_MODE, 0x01);
    for (int y = rect.y1; y < rect.y2; ++y) {
      volatile uint8_t* row = row_ptr(y);
      for (int b = b1; b < b2; ++b, ++store) {
        volatile uint8_t* from = save ? row + b : store;
        volatile uint8_t* to = save ? store : row + b;
        rd(from);
        // In write mode 1 the value written is ignored; the latches filled by the read just before
        // supply all four planes.
        wr(to, 0);
      }
    }
  }
};

GrCursor* new_masked_cursor4(GrImage* picture, GrBitmap* mask, int hotX, int hotY)
{
  // Without room past the screen the cursor saves its pixels in memory like the others.
  if (!GrMaskedCursor4::fits(picture)) return new GrMaskedCursor(picture, mask, hotX, hotY);
  return new GrMaskedCursor4(picture, mask, hotX, hotY);
}

}  // namespace

void vga_install()
{
  // Only fills in the two factories; the controller itself is set up separately by
  // vga_init_controller.
  planar_window_context_factory = new_planar_context;
  masked_cursor4_factory = new_masked_cursor4;
}
