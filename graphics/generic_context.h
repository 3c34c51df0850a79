// The drawing algorithms, written once against a context base joined with a surface
// (GrGenericSurface) and a colour model, and instantiated for every pixel format, on the
// framebuffer and in images alike.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "graphics/arc.h"
#include "graphics/context_bases.h"
#include "graphics/font.h"

namespace grdetail {

// Turns drawing calls into pixel writes on device memory. The usual path moves the coordinates by
// the origin, cuts the shape with the clip, hides the cursor over the result, writes spans or
// single pixels, and shows the cursor again. GrGenericContextBase does the shapes, text and plain
// copies on stored pixel values; GrGenericContext adds colour conversion and blending, which the
// base reaches through the virtual blendImage. The raw forms skip origin, clip and bracket, so on
// the framebuffer their caller must hold screen_lock, as the cursor code does.
constexpr int kFar = INT_MAX / 4;

// Rounds towards plus infinity for both signs, since C++ division truncates: 7 / 3 gives 3 and -7
// / 3 gives -2.
inline int ceilDiv(int64_t a, int64_t b) {  // b > 0
  return int(a >= 0 ? (a + b - 1) / b : -((-a) / b));
}

template <class F>
void forEachSpan(const GrRegion& r, F f) {
  for (int i = 0; i < r.bandCount; ++i) {
    const GrRegionBand& b = r.bands[i];
    // Spans are stored as pairs of a first column and an end column that is not included.
    for (int k = 0; k < b.spanCount; ++k) f(b.spans[2 * k], b.spans[2 * k + 1], b.y1, b.y2);
  }
}

}  // namespace grdetail

template <class S>
class GrGenericContextBase : public S {
 public:
  using Surf = typename S::Surf;
  static constexpr int kB = Surf::kBytes;
  using S::S;

  void getClipBox(GrRect& out) override {
    this->clip.bounds(&out);
    // An empty clip gets a defined box of zero size, which is then shifted like the others.
    if (!this->clip.notEmpty()) out = GrRect{0, 0, 0, 0};
    out.x1 -= this->originX; out.x2 -= this->originX;
    out.y1 -= this->originY; out.y2 -= this->originY;
  }
  void setFunction(int f) override { function = f; }
  int getFunction() override { return function; }

  void drawPoint(int x, int y) override {
    int X = x + this->originX, Y = y + this->originY;
    GrRegion area;
    // Outside the clip the area stays empty and the bracket still runs, so hide and show remain
    // paired.
    if (this->clip.contains(X, Y)) area.setRect(GrRect{X, Y, X + 1, Y + 1});
    this->bracketHide(area);
    if (area.notEmpty()) plot(X, Y);
    this->bracketShow();
  }

  void fillRegion(const GrRegion& r) override {
    // Works on a copy, since the caller's region is const and stays in user coordinates.
    GrRegion area(r);
    area.offset(this->originX, this->originY);
    area.intersect(this->clip);
    this->bracketHide(area);
    grdetail::forEachSpan(area, [&](int x1, int x2, int y1, int y2) {
      for (int y = y1; y < y2; ++y) span(x1, x2, y);
    });
    this->bracketShow();
  }

  void blendRegion(const GrRegion& r, int alpha) override {
    GrRect b;
    r.bounds(&b);
    // With no image the foreground colour is blended. The box stays in user coordinates because
    // blendImage adds the origin itself.
    GrBlendOptions o{1, 1, 1, uint8_t(alpha)};
    this->blendImage(b, nullptr, 0, 0, o);
  }

  void drawLine(int x1, int y1, int x2, int y2) override {
    x1 += this->originX; x2 += this->originX;
    y1 += this->originY; y2 += this->originY;
    // Ends are swapped so that rows run downwards; the sideways direction survives in step.
    if (y2 < y1) { std::swap(x1, x2); std::swap(y1, y2); }
    // Both end points belong to the line, hence the + 1 on the half-open box.
    GrRect box{std::min(x1, x2), y1, std::max(x1, x2) + 1, y2 + 1};
    GrRegion area(box);
    area.intersect(this->clip);
    this->bracketHide(area);
    if (area.notEmpty()) {
      int W = box.x2 - box.x1, H = box.y2 - box.y1, step = x2 < x1 ? -1 : 1;
      if (W == 1) {
        grdetail::forEachSpan(area, [&](int sx1, int sx2, int sy1, int sy2) {
          for (int y = sy1; y < sy2; ++y)
            for (int x = sx1; x < sx2; ++x) plot(x, y);
        });
      } else if (H == 1) {
        grdetail::forEachSpan(area, [&](int sx1, int sx2, int sy1, int) { span(sx1, sx2, sy1); });
      } else if (W < H) {
        // Steep line, one pixel per row. e gains W per row and moves x whenever it reaches H: W =
        // 2 and H = 4 put two rows in each column. Because W is less than H, x makes exactly W - 1
        // moves and ends on x2.
        int x = x1, e = 0;
        for (int row = y1; row <= y2; ++row) {
          if (area.contains(x, row)) plot(x, row);
          e += W;
          if (e >= H) { e -= H; x += step; }
        }
      } else {
        // Flat or diagonal line, one pixel per column, with the roles of W and H exchanged: W = 4
        // and H = 2 put two columns on each row. The exit test sits between plot and step so that
        // x2 itself is drawn.
        int row = y1, x = x1, e = 0;
        for (;;) {
          if (area.contains(x, row)) plot(x, row);
          if (x == x2) break;
          e += H;
          x += step;
          if (e >= W) { e -= W; ++row; }
        }
      }
    }
    this->bracketShow();
  }

  void drawArc(int x, int y, int w, int h, int start, int extent) override {
    GrArcStepper s;
    // The box grows by one because the outline includes its far edges: w = 10 spans 11 columns.
    arc_region(&s, x + this->originX, y + this->originY, w + 1, h + 1, start, extent, this->clip);
    if (!s.region.notEmpty()) return;
    this->bracketHide(s.region);
    do {
      if (s.region.contains(s.right, s.top)) plot(s.right, s.top);
      // The comparisons keep mirrored points that coincide from being plotted twice; under the
      // inverting function a second plot would undo the first.
      if (s.left != s.right && s.region.contains(s.left, s.top)) plot(s.left, s.top);
      if (s.bottom != s.top) {
        if (s.region.contains(s.left, s.bottom)) plot(s.left, s.bottom);
        if (s.right != s.left && s.region.contains(s.right, s.bottom)) plot(s.right, s.bottom);
      }
    } while (s.step());
    this->bracketShow();
  }

  void fillArc(int x, int y, int w, int h, int start, int extent) override {
    GrArcStepper s;
    // The fill starts one pixel inside the outline's box, so its sides shrink by 2 against the w +
    // 1 and h + 1 used for the outline.
    arc_region(&s, x + this->originX + 1, y + this->originY + 1, w - 1, h - 1, start, extent,
               this->clip);
    if (!s.region.notEmpty() && !s.cuts) return;
    // The fill's own stepper can reach past the outline of narrow or tall boxes; each
    // row is kept strictly between the inner ends of the outline's runs on that row.
    RowLimits lim = outlineInterior(x + this->originX, y + this->originY, w + 1, h + 1);
    if (s.region.notEmpty()) {
      this->bracketHide(s.region);
      do {
        // s.right is a column to be filled, while spans exclude their end, hence + 1.
        regionSpan(s.region, s.left, s.right + 1, s.top, &lim);
        if (s.bottom != s.top) regionSpan(s.region, s.left, s.right + 1, s.bottom, &lim);
      } while (s.stepRow());
      this->bracketShow();
    }
    for (int i = 0; i < s.cuts; ++i) {
      // The triangles at the cut edges may reach into the area filled above. That area is taken
      // out of the clip, so an inverting fill doesn't flip its pixels back.
      GrRegion allowed(this->clip);
      allowed.subtract(s.region);
      fillPolygonDevice(s.tri[i].p, 3, allowed, &lim);
    }
  }

  void fillPolygon(const GrPoint* points, unsigned count) override {
    if (count < 3) return;
    std::vector<GrPoint> p(points, points + count);
    for (auto& q : p) {
      // The sum is narrowed to 16 bits, so points must fit that range after the origin is added.
      q.x = int16_t(q.x + this->originX);
      q.y = int16_t(q.y + this->originY);
    }
    fillPolygonDevice(p.data(), count, this->clip);
  }

  void drawText8(int x, int y, const char* text, int count, const GrFont* font,
                 bool transparent) override {
    std::vector<uint16_t> u(size_t(std::max(count, 0)));
    // The cast to uint8_t keeps bytes from 0x80 up positive: 0xE9 becomes code 0x00E9, not 0xFFE9.
    for (int i = 0; i < count; ++i) u[i] = uint8_t(text[i]);
    drawText(x, y, u.data(), count, font, transparent);
  }

  void drawText(int x, int y, const uint16_t* text, int count, const GrFont* font,
                bool transparent) override {
    if (!font || font->kind != 2 || !font->valid || count <= 0) return;
    const int ox = this->originX, oy = this->originY;
    // y is the baseline: with y = 20, ascent 12, height 16 and no origin, the line box covers rows
    // 8 to 23.
    const int top = y + oy - font->ascent, bottom = top + font->height;
    const int bold = font->syntheticBold ? 1 : 0;
    // Everything the text writes lies in the line box from the pen to the final pen and
    // in the glyph boxes; the cursor is hidden over that part of the clip.
    GrRect extent{x + ox, top, x + ox, bottom};
    {
      int pen = x + ox;
      for (int i = 0; i < count; ++i) {
        GrGlyphMetrics m;
        // A missing glyph is skipped without moving the pen. The drawing loop below does the same,
        // so the measured extent matches what is drawn.
        if (!glyph_metrics(font, text[i], &m)) continue;
        int gx = pen + m.leftBearing, gy = y + oy - m.top;
        extent.x1 = std::min(extent.x1, gx);
        extent.y1 = std::min(extent.y1, gy);
        extent.x2 = std::max(extent.x2, gx + m.width + 2 * bold);
        extent.y2 = std::max(extent.y2, gy + m.height);
        pen += m.advance + bold;
        extent.x2 = std::max(extent.x2, pen);
      }
    }
    GrRegion hideArea(extent);
    hideArea.intersect(this->clip);
    this->bracketHide(hideArea);
    GrRegion background;
    if (!transparent) {
      // The right end is left open until the last glyph has fixed the pen position; the region is
      // cropped there after the loop.
      background.setRect(GrRect{x + ox, top, grdetail::kFar, bottom});
      background.intersect(this->clip);
    }
    int pen = x + ox;
    for (int i = 0; i < count; ++i) {
      GrGlyphMetrics m;
      if (!glyph_metrics(font, text[i], &m)) continue;
      GrRect box{pen + m.leftBearing, y + oy - m.top, 0, 0};
      box.x2 = box.x1 + m.width;
      box.y2 = box.y1 + m.height;
      pen += m.advance + bold;
      // Opaque glyphs paint their own box, so the box is taken out of the background that is
      // filled at the end.
      if (!transparent) background.subtractRect(GrRect{box.x1, box.y1, box.x2 + bold, box.y2});
      if (m.depth == 1) {
        drawGlyphBits(box, m.bits, m.width, !transparent, 0);
        if (bold) {
          // The bold copy reaches one column past the box, which the opaque pass didn't cover.
          // That column gets its background first, then the shifted glyph adds its set bits.
          if (!transparent) backgroundColumn(box.x2, box.y1, box.y2);
          drawGlyphBits(box, m.bits, m.width, false, 1);
        }
      } else {
        GrImage g;
        // The coverage bytes are wrapped as an alpha plane without pixels, so blendArea uses the
        // foreground colour. They are just read, which makes the const_cast harmless here.
        g.wrap(m.width, m.height, nullptr, const_cast<uint8_t*>(m.bits),
               GR_IMAGE_ALPHA | GR_IMAGE_MASK_ONLY);
        // Back to user coordinates, because blendImage adds the origin again.
        GrRect dst{box.x1 - ox, box.y1 - oy, box.x2 - ox, box.y2 - oy};
        // Opaque text clears the over-screen option, so partly covered pixels mix with bg instead
        // of what is on the device.
        this->blendImage(dst, &g, 0, 0, GrBlendOptions{uint8_t(transparent), 0, 0, 0});
        if (bold) {
          if (!transparent) backgroundColumn(box.x2, box.y1, box.y2);
          GrRect d2{dst.x1 + 1, dst.y1, dst.x2 + 1, dst.y2};
          this->blendImage(d2, &g, 0, 0, GrBlendOptions{1, 0, 0, 0});
        }
        // The bits belong to the font's glyph, so g must let go of them before it is destroyed.
        g.detach();
      }
    }
    if (!transparent) {
      // Cropped at the final pen, so the background ends where the next text would start.
      background.intersectRect(GrRect{-grdetail::kFar, -grdetail::kFar, pen, grdetail::kFar});
      if (background.notEmpty()) {
        // On the framebuffer this nests inside the text's own bracket: the lock is already held
        // and is released by the outer show.
        this->bracketHide(background);
        grdetail::forEachSpan(background, [&](int x1, int x2, int y1, int y2) {
          for (int yy = y1; yy < y2; ++yy) fillSolid(x1, x2, yy, bg);
        });
        this->bracketShow();
      }
    }
    this->bracketShow();
  }

  void drawBitmap(int x, int y, const GrBitmap& bm) override { bitmapOp(x, y, bm, true); }
  void drawBitmapTransparent(int x, int y, const GrBitmap& bm) override {
    bitmapOp(x, y, bm, false);
  }

  void drawMaskedImage(const GrRect& dst, const GrImage& image, const GrBitmap& mask, int sx,
                       int sy) override {
    GrRect d = moved(dst);
    GrRegion area;
    clippedImageArea(d, image, sx, sy, area);
    this->bracketHide(area);
    maskedCopy(area, d.x1, d.y1, image, mask, sx, sy);
    this->bracketShow();
  }

  void drawImage(const GrRect& dst, const GrImage& image, int sx, int sy) override {
    // An image with an alpha plane is blended: the opaque flag mixes it with bg instead of the
    // device, and the nearest flag turns dithering off.
    if (image.alpha) {
      GrBlendOptions o{uint8_t(!(image.flags & GR_IMAGE_OPAQUE)),
                       uint8_t(!(image.flags & GR_IMAGE_NEAREST)), 0, 0};
      this->blendImage(dst, &image, sx, sy, o);
      return;
    }
    GrRect d = moved(dst);
    GrRegion area;
    clippedImageArea(d, image, sx, sy, area);
    this->bracketHide(area);
    copyIn(area, d.x1, d.y1, image, sx, sy);
    this->bracketShow();
  }

  void readImage(const GrRect& src, GrImage& out, int dx, int dy) override {
    GrRect d = moved(src);
    GrRegion area;
    clippedImageArea(d, out, dx, dy, area);
    this->bracketHide(area);
    copyOut(area, d.x1, d.y1, out, dx, dy);
    this->bracketShow();
  }

  void putMaskedImageRaw(const GrRect& dst, const GrImage& image, const GrBitmap& mask, int sx,
                         int sy) override {
    GrRect r = dst;
    // rawRect changes r, sx and sy together, so the copy below must use r's corner as its anchor,
    // not dst's.
    if (!rawRect(r, image, sx, sy)) return;
    maskedCopy(GrRegion(r), r.x1, r.y1, image, mask, sx, sy);
  }
  void putImageRaw(const GrRect& dst, const GrImage& image, int sx, int sy) override {
    GrRect r = dst;
    if (!rawRect(r, image, sx, sy)) return;
    copyIn(GrRegion(r), r.x1, r.y1, image, sx, sy);
  }
  void readImageRaw(const GrRect& src, GrImage& out, int dx, int dy) override {
    GrRect r = src;
    if (!rawRect(r, out, dx, dy)) return;
    copyOut(GrRegion(r), r.x1, r.y1, out, dx, dy);
  }

 protected:
  uint32_t fg = 0;
  uint32_t bg = Surf::kAllOnes;
  int function = GR_FUNCTION_COPY;

  uint8_t* at(int x, int y) const {
    // Widened before multiplying, so that large offsets are computed in pointer width.
    return this->devPixels() + std::ptrdiff_t(y) * this->devLine() + std::ptrdiff_t(x) * kB;
  }
  static void invertPixel(uint8_t* p) {
    for (int i = 0; i < kB; ++i) p[i] = uint8_t(~p[i]);
  }
  // The lowest bit of a row byte is the leftmost of its eight columns; the pattern repeats every 8
  // device pixels.
  bool stippleBit(int x, int y) const { return this->stipple[y & 7] >> (x & 7) & 1; }

  // One pixel through stipple and raster function.
  void plot(int x, int y) {
    // An unset bit leaves the pixel alone under a transparent stipple and otherwise counts as
    // background. Functions other than copy invert the pixel and use neither fg nor bg.
    bool set = stippleBit(x, y);
    if (!set && this->stippleTransparent) return;
    uint8_t* p = at(x, y);
    if (function != GR_FUNCTION_COPY) invertPixel(p);
    else Surf::put(p, set ? fg : bg);
  }

  void fillSolid(int x1, int x2, int y, uint32_t v) {
    if (x1 >= x2) return;
    uint8_t* p = at(x1, y);
    size_t n = size_t(x2 - x1);
    if constexpr (kB == 1) {
      std::memset(p, int(v & 0xFF), n);
    } else if constexpr (kB == 2) {
      // A first odd pixel alone to reach a 4-byte boundary, then two pixels a store.
      if ((reinterpret_cast<uintptr_t>(p) & 2) && n) { Surf::put(p, v); p += 2; --n; }
      // The pixel is doubled, so 0x1234 becomes 0x12341234 and either half is a whole pixel.
      uint32_t w = (v & 0xFFFF) | (v & 0xFFFF) << 16;
      for (; n >= 2; n -= 2, p += 4) std::memcpy(p, &w, 4);
      if (n) Surf::put(p, v);
    } else if constexpr (kB == 3) {
      // Four pixels are three words.
      uint8_t pat[12];
      // Ten pixels are written as two 12-byte patterns and two single pixels.
      for (int i = 0; i < 4; ++i) Surf::put(pat + 3 * i, v);
      for (; n >= 4; n -= 4, p += 12) std::memcpy(p, pat, 12);
      for (; n; --n, p += 3) Surf::put(p, v);
    } else {
      for (; n; --n, p += 4) std::memcpy(p, &v, 4);
    }
  }

  // Horizontal span [x1, x2) on row y through stipple and function.
  void span(int x1, int x2, int y) {
    if (x1 >= x2) return;
    uint8_t b = this->stipple[y & 7];
    if (function == GR_FUNCTION_COPY) {
      // Rows of the stipple that are wholly set or wholly clear need no test per pixel and go to
      // fillSolid.
      if (b == 0xFF) return fillSolid(x1, x2, y, fg);
      if (b == 0) {
        if (!this->stippleTransparent) fillSolid(x1, x2, y, bg);
        return;
      }
      for (int x = x1; x < x2; ++x) plot(x, y);
    } else {
      // Just a transparent stipple with unset bits needs a test per pixel. In the other cases the
      // whole run is inverted, byte by byte.
      if (b != 0xFF && this->stippleTransparent) {
        for (int x = x1; x < x2; ++x) plot(x, y);
        return;
      }
      uint8_t* p = at(x1, y);
      size_t n = size_t(x2 - x1) * kB;
      for (size_t i = 0; i < n; ++i) p[i] = uint8_t(~p[i]);
    }
  }

  // Per-row open interval (lo, hi) of allowed columns, for rows first .. first + size - 1.
  struct RowLimits {
    int first = 0;
    std::vector<std::pair<int, int>> rows;
  };

  // The columns strictly inside the full ellipse outline of the box, row by row.
  static RowLimits outlineInterior(int X, int Y, int W, int H) {
    RowLimits lim;
    lim.first = Y;
    if (W < 1 || H < 1) return lim;
    // The starting pair is an impossible interval, so a row the outline doesn't touch lets nothing
    // through in regionSpan.
    lim.rows.assign(size_t(H), {grdetail::kFar, -grdetail::kFar});
    GrArcStepper s;
    arc_region(&s, X, Y, W, H, 0, 23040, GrRegion());
    auto note = [&](int row, int l, int r) {
      // The row check keeps the index into rows within its H entries.
      if (row < Y || row >= Y + H) return;
      auto& e = lim.rows[size_t(row - Y)];
      // The first run on a row sets the pair and later ones narrow it to the innermost columns:
      // (3, 21) followed by (4, 20) leaves (4, 20), and columns 5 to 19 may be filled.
      if (e.first == grdetail::kFar) e = {l, r};
      else { e.first = std::max(e.first, l); e.second = std::min(e.second, r); }
    };
    do {
      note(s.top, s.left, s.right);
      note(s.bottom, s.left, s.right);
    } while (s.step());
    return lim;
  }

  void regionSpan(const GrRegion& r, int x1, int x2, int y, const RowLimits* lim = nullptr) {
    if (lim) {
      int i = y - lim->first;
      if (i < 0 || size_t(i) >= lim->rows.size()) return;
      // The lower limit is an outline column itself, so filling starts one to its right; the upper
      // limit already works as an excluded end.
      x1 = std::max(x1, lim->rows[size_t(i)].first + 1);
      x2 = std::min(x2, lim->rows[size_t(i)].second);
      if (x1 >= x2) return;
    }
    const GrRegionBand* b = r.bandAt(y);
    if (!b) return;
    // Spans that miss the requested columns come out with start at or past end, which span
    // ignores.
    for (int k = 0; k < b->spanCount; ++k)
      span(std::max(x1, b->spans[2 * k]), std::min(x2, b->spans[2 * k + 1]), y);
  }

  // Column right of a bold glyph's box, painted in the background through the stipple.
  void backgroundColumn(int x, int y1, int y2) {
    for (int y = y1; y < y2; ++y) {
      // This column lies outside the glyph's clipped box, so it needs its own clip test.
      if (!this->clip.contains(x, y)) continue;
      if (stippleBit(x, y) || !this->stippleTransparent) Surf::put(at(x, y), bg);
    }
  }

  // 1-bit glyph bits (one continuous bit string) at box moved by dx, inside the clip.
  void drawGlyphBits(const GrRect& box, const uint8_t* bits, int w, bool opaque, int dx) {
    GrRegion area(GrRect{box.x1 + dx, box.y1, box.x2 + dx, box.y2});
    area.intersect(this->clip);
    grdetail::forEachSpan(area, [&](int x1, int x2, int y1, int y2) {
      for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x) {
          // Rows follow each other without padding to bytes: with w = 5, row 2, column 3 is bit
          // 13, that is bit 5 of byte 1. dx is subtracted so the shifted copy reads the same bits.
          int n = (y - box.y1) * w + (x - dx - box.x1);
          bool on = bits[n >> 3] >> (n & 7) & 1;
          // Opaque glyphs write fg and bg directly, past stipple and function; transparent ones go
          // through plot and obey both.
          if (opaque) Surf::put(at(x, y), on ? fg : bg);
          else if (on) plot(x, y);
        }
    });
  }

  void bitmapOp(int x, int y, const GrBitmap& bm, bool opaque) {
    GrRect box{x + this->originX, y + this->originY, 0, 0};
    box.x2 = box.x1 + bm.width;
    box.y2 = box.y1 + bm.height;
    GrRegion area(box);
    area.intersect(this->clip);
    this->bracketHide(area);
    if (bm.bits) {
      grdetail::forEachSpan(area, [&](int x1, int x2, int y1, int y2) {
        for (int yy = y1; yy < y2; ++yy)
          for (int xx = x1; xx < x2; ++xx) {
            bool on = bm.bit(xx - box.x1, yy - box.y1);
            // As with glyphs, the opaque form bypasses stipple and function, and the transparent
            // form sends set bits through plot.
            if (opaque) Surf::put(at(xx, yy), on ? fg : bg);
            else if (on) plot(xx, yy);
          }
      });
    }
    this->bracketShow();
  }

  GrRect moved(const GrRect& r) const {
    return GrRect{r.x1 + this->originX, r.y1 + this->originY, r.x2 + this->originX,
                  r.y2 + this->originY};
  }

  // The part of d (device coordinates) inside the clip whose source position, with
  // d.x1 -> sx, lies inside the image; callers that pass offsets beyond the image get
  // the part that exists rather than reads past its buffer.
  void clippedImageArea(const GrRect& d, const GrImage& image, int sx, int sy, GrRegion& area) {
    // The rectangle the whole image would cover on the device. With d.x1 = 100, sx = 10 and a
    // width of 32 it runs from 90 to 122, so columns 100 to 121 can be copied.
    GrRect src{d.x1 - sx, d.y1 - sy, d.x1 - sx + image.width, d.y1 - sy + image.height};
    GrRect r{std::max(d.x1, src.x1), std::max(d.y1, src.y1), std::min(d.x2, src.x2),
             std::min(d.y2, src.y2)};
    area.setRect(r);
    area.intersect(this->clip);
  }

  // Raw forms: clamp to the device, then to the image size from (sx, sy); the source
  // position of the clamped top-left corner stays (sx, sy).
  bool rawRect(GrRect& r, const GrImage& image, int& sx, int& sy) const {
    // Clamping the corner doesn't advance sx: with r.x1 = -5 and sx = 0, image column 0 lands on
    // device column 0. The cursor therefore clips its rectangle first and passes the matching
    // offset.
    r.x1 = std::max(r.x1, 0);
    r.y1 = std::max(r.y1, 0);
    r.x2 = std::min(r.x2, this->devWidth());
    r.y2 = std::min(r.y2, this->devHeight());
    // A negative source offset moves the edge instead: sx = -3 starts the copy 3 columns further
    // right at image column 0.
    if (sx < 0) { r.x1 -= sx; sx = 0; }
    if (sy < 0) { r.y1 -= sy; sy = 0; }
    r.x2 = std::min(r.x2, r.x1 + image.width - sx);
    r.y2 = std::min(r.y2, r.y1 + image.height - sy);
    return r.x1 < r.x2 && r.y1 < r.y2;
  }

  bool sameFormat(const GrImage& image) const {
    // Formats are compared by pixel size alone. On a mismatch the copies below return without
    // writing.
    return image.pixels && image.bytesPerPixel() == kB;
  }

  // Device point (ax, ay) corresponds to image point (sx, sy), and other positions are offsets
  // from that pair. The callers have already cut area to the image, so the row copies need no
  // bounds test.
  void copyIn(const GrRegion& area, int ax, int ay, const GrImage& image, int sx, int sy) {
    if (!sameFormat(image)) return;
    grdetail::forEachSpan(area, [&](int x1, int x2, int y1, int y2) {
      for (int y = y1; y < y2; ++y)
        std::memcpy(at(x1, y),
                    image.pixels + (size_t(sy + y - ay) * image.width + (sx + x1 - ax)) * kB,
                    size_t(x2 - x1) * kB);
    });
  }
  void copyOut(const GrRegion& area, int ax, int ay, GrImage& image, int dx, int dy) {
    if (!sameFormat(image)) return;
    grdetail::forEachSpan(area, [&](int x1, int x2, int y1, int y2) {
      for (int y = y1; y < y2; ++y)
        std::memcpy(image.pixels + (size_t(dy + y - ay) * image.width + (dx + x1 - ax)) * kB,
                    at(x1, y), size_t(x2 - x1) * kB);
    });
  }
  void maskedCopy(const GrRegion& area, int ax, int ay, const GrImage& image,
                  const GrBitmap& mask, int sx, int sy) {
    // One index pair addresses both mask and image, so their sizes must agree.
    if (!sameFormat(image) || !mask.bits || mask.width != image.width ||
        mask.height != image.height)
      return;
    grdetail::forEachSpan(area, [&](int x1, int x2, int y1, int y2) {
      for (int y = y1; y < y2; ++y) {
        int iy = sy + y - ay;
        for (int x = x1; x < x2; ++x) {
          int ix = sx + x - ax;
          if (mask.bit(ix, iy))
            std::memcpy(at(x, y), image.pixels + (size_t(iy) * image.width + ix) * kB, kB);
        }
      }
    });
  }

  // Rows of a polygon given in device coordinates, each row [min, max) of the two edge
  // chains, within `allowed`; the bottom vertex's row is not filled.
  void fillPolygonDevice(const GrPoint* p, unsigned n, const GrRegion& allowed,
                         const RowLimits* lim = nullptr) {
    int minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    unsigned topIdx = 0;
    for (unsigned i = 1; i < n; ++i) {
      minX = std::min(minX, int(p[i].x)); maxX = std::max(maxX, int(p[i].x));
      if (p[i].y < minY) { minY = p[i].y; topIdx = i; }
      maxY = std::max(maxY, int(p[i].y));
    }
    // The right and bottom edges are excluded, so polygons sharing a vertical or horizontal edge
    // don't both paint it.
    GrRegion area(GrRect{minX, minY, maxX, maxY});
    area.intersect(allowed);
    this->bracketHide(area);
    if (area.notEmpty()) {
      struct Chain {
        unsigned from, to;
        int dir;
      };
      auto next = [&](unsigned i, int dir) { return dir > 0 ? (i + 1) % n : (i + n - 1) % n; };
      // Two chains leave the top vertex in opposite directions: with n = 4 and the top at 0, cb
      // heads for vertex 3 and cf for vertex 1.
      Chain cb{topIdx, next(topIdx, -1), -1}, cf{topIdx, next(topIdx, 1), 1};
      auto xAt = [&](const Chain& c, int y) {
        int ya = p[c.from].y, yb = p[c.to].y, xa = p[c.from].x, xb = p[c.to].x;
        // A level or rising edge gives its end column, which also keeps the divisor below
        // positive.
        if (yb <= ya) return xb;
        // For an edge from (0, 0) to (10, 4) rows 0 to 3 start at 0, 3, 5 and 8. The product is
        // 64-bit because two differences of 16-bit coordinates can overflow an int.
        return xa + grdetail::ceilDiv(int64_t(y - ya) * (xb - xa), yb - ya);
      };
      unsigned steps = 0;
      bool done = false;
      for (int y = minY; y < maxY && !done; ++y) {
        while (y >= p[cb.to].y) {
          // Filling ends when both chains head for the same vertex and the row has reached it. The
          // step limit guarantees an end for point lists on which the chains don't meet that way.
          if (cb.to == cf.to || ++steps > 2 * n) { done = true; break; }
          cb.from = cb.to; cb.to = next(cb.to, -1);
        }
        while (!done && y >= p[cf.to].y) {
          if (cf.to == cb.to || ++steps > 2 * n) { done = true; break; }
          cf.from = cf.to; cf.to = next(cf.to, 1);
        }
        if (done) break;
        int xa = xAt(cb, y), xb = xAt(cf, y);
        // Ordering the two columns makes the result independent of the direction in which the
        // points are listed.
        regionSpan(area, std::min(xa, xb), std::max(xa, xb), y, lim);
      }
    }
    this->bracketShow();
  }
};

// The colour-dependent operations.
template <class S, class Colors>
class GrGenericContext : public GrGenericContextBase<S>, public Colors {
 public:
  using Base = GrGenericContextBase<S>;
  using Surf = typename Base::Surf;
  static constexpr int kB = Surf::kBytes;
  using Base::Base;

  void setBackground(FXColor c) override { this->bg = Colors::toPixel(c); }
  void setForeground(FXColor c) override { this->fg = Colors::toPixel(c); }

  FXColor readPixel(int x, int y) override {
    int X = x + this->originX, Y = y + this->originY;
    // Outside the clip the answer is 0 and no device memory is read.
    if (!this->clip.contains(X, Y)) return 0;
    GrRegion area(GrRect{X, Y, X + 1, Y + 1});
    // Without the bracket the value read could be a pixel of the cursor picture.
    this->bracketHide(area);
    uint32_t p = Surf::get(this->at(X, Y));
    this->bracketShow();
    return Colors::toColor(p);
  }

  void blendImage(const GrRect& dst, const GrImage* image, int sx, int sy,
                  const GrBlendOptions& o) override {
    if (!blendable(image, o)) return;
    GrRect d = this->moved(dst);
    GrRegion area;
    // With an image the area is also limited to its size, so blendArea can index pixels and alpha
    // without checks.
    if (image) this->clippedImageArea(d, *image, sx, sy, area);
    else { area.setRect(d); area.intersect(this->clip); }
    this->bracketHide(area);
    blendArea(area, d.x1, d.y1, image, sx, sy, o);
    this->bracketShow();
  }

  void blendImageRaw(const GrRect& dst, const GrImage* image, int sx, int sy,
                     const GrBlendOptions& o) override {
    if (!blendable(image, o)) return;
    GrRect r = dst;
    if (image) {
      if (!this->rawRect(r, *image, sx, sy)) return;
    } else {
      r.x1 = std::max(r.x1, 0); r.y1 = std::max(r.y1, 0);
      r.x2 = std::min(r.x2, this->devWidth()); r.y2 = std::min(r.y2, this->devHeight());
      if (r.empty()) return;
    }
    blendArea(GrRegion(r), r.x1, r.y1, image, sx, sy, o);
  }

 protected:
  static bool blendable(const GrImage* image, const GrBlendOptions& o) {
    // Without an image there is no alpha plane, so a constant alpha is required.
    if (!image) return o.constantAlpha;
    if (!(image->flags & GR_IMAGE_RGBA)) return false;
    return image->alpha || o.constantAlpha;
  }

  // Error diffusion of one colour: half of the error to the right, half downwards.
  uint32_t ditherPixel(unsigned r, unsigned g, unsigned b, int32_t* err, int col, int width,
                       int32_t carry[3]) {
    int v[3] = {int(r), int(g), int(b)};
    // Adds what the pixel to the left passed on and what the row above left in this column. err
    // holds three planes, one per colour, each width entries long. Clamping keeps the corrected
    // value a valid channel.
    for (int c = 0; c < 3; ++c) v[c] = std::clamp(v[c] + carry[c] + err[c * width + col], 0, 255);
    uint32_t px = Colors::toPixel(make_color(v[0], v[1], v[2]));
    FXColor rep = Colors::toColor(px);
    int rv[3] = {int(color_red(rep)), int(color_green(rep)), int(color_blue(rep))};
    for (int c = 0; c < 3; ++c) {
      // If 130 was wanted and the device can show 123, 3 goes to the right and 3 to the pixel
      // below. The slot just read is overwritten, so one row of storage is enough.
      int e = (v[c] - rv[c]) / 2;
      carry[c] = e;
      err[c * width + col] = e;
    }
    return px;
  }

  void blendArea(const GrRegion& area, int ax, int ay, const GrImage* image, int sx, int sy,
                 const GrBlendOptions& o) {
    // A context without an error buffer, as image contexts start out, draws undithered.
    const bool dither = o.dither && Colors::kDithers && this->devErrors();
    const FXColor bgColor = Colors::toColor(this->bg);
    const FXColor fgColor = Colors::toColor(this->fg);
    const bool havePixels = image && image->pixels;
    int32_t* err = this->devErrors();
    const int ew = this->devWidth();
    grdetail::forEachSpan(area, [&](int x1, int x2, int y1, int y2) {
      // Errors are indexed from the span's left edge and cleared per span rectangle, so nothing
      // carries over from the area drawn before.
      if (dither)
        for (int c = 0; c < 3; ++c) std::fill(err + c * ew, err + c * ew + (x2 - x1), 0);
      for (int y = y1; y < y2; ++y) {
        int32_t carry[3] = {0, 0, 0};
        size_t row = image ? size_t(sy + y - ay) * image->width : 0;
        for (int x = x1; x < x2; ++x) {
          size_t idx = row + size_t(sx + x - ax);
          // A missing image is not dereferenced here, since blendable accepts it just with a
          // constant alpha.
          unsigned a = o.constantAlpha ? o.alpha : image->alpha[idx];
          uint8_t* p = this->at(x, y);
          if (a == 0) {
            // Fully transparent pixels keep the device's content, or become bg when not blending
            // over the screen. They bypass dithering and leave the carry as it was.
            if (!o.overScreen) Surf::put(p, this->bg);
            continue;
          }
          FXColor src = fgColor;
          if (havePixels) {
            uint32_t v;
            std::memcpy(&v, image->pixels + idx * 4, 4);
            src = v;
          }
          FXColor res;
          uint32_t px;
          if (a == 255) {
            res = src & 0xFFFFFF;
            // A solid foreground uses the stored pixel value without another conversion.
            px = havePixels ? Colors::toPixel(src) : this->fg;
          } else {
            FXColor D = o.overScreen ? Colors::toColor(Surf::get(p)) : bgColor;
            // Pixels with their own alpha plane are added as they are, so they must already be
            // multiplied by it. Constant alpha and the plain foreground colour are scaled here.
            bool scale = o.constantAlpha || !havePixels;
            unsigned ch[3];
            for (int c = 0; c < 3; ++c) {
              unsigned s = (src >> (8 * c)) & 255, d = (D >> (8 * c)) & 255;
              if (scale) s = s * a / 256;
              // With a = 128, s = 200 and d = 100 the scaled source is 100 and the rest 100 * 127
              // / 256 = 49, giving 149. The limit catches unscaled sources whose sum would pass
              // 255.
              ch[c] = std::min(255u, s + d * (255 - a) / 256);
            }
            res = make_color(ch[0], ch[1], ch[2]);
            px = Colors::toPixel(res);
          }
          // Works from the blended colour, not from px, whose rounding is the error to be spread.
          if (dither)
            px = ditherPixel(color_red(res), color_green(res), color_blue(res), err, x - x1, ew,
                             carry);
          Surf::put(p, px);
        }
      }
    });
  }
};
