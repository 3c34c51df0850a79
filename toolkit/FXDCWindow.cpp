/*
 * Draws on a drawable by passing the toolkit's calls to a graphics context borrowed from it. begin
 * acquires the context and end returns it; the constructors and the destructor call them, so a
 * local FXDCWindow covers one paint. Drawing calls go through need, which reports an error when
 * nothing is connected. Colours and fill state are kept in the FXDC members as well as in the
 * context, so helpers that change the context for a moment can put it back from the members.
 */
#include "toolkit/FXDCWindow.h"

#include <vector>

#include "graphics/context.h"
#include "graphics/font.h"
#include "graphics/image.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXBitmap.h"
#include "toolkit/FXDrawable.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXFont.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXRegion.h"
#include "toolkit/fxdiag.h"

namespace {

// Turns a position and size into edges, the right and bottom ones exclusive: x = 10 and w = 5 give
// 10 and 15, which covers columns 10 to 14. Callers handle empty sizes first where it matters.
GrRect grRect(FXint x, FXint y, FXint w, FXint h) { return GrRect{x, y, x + w, y + h}; }

// Shared check for the image calls: the toolkit image must already have its layer image, and op
// names the failing call in the message.
const GrImage* layerImage(const FXImage* image, const char* op) {
  if (!image || !image->grImage()) fxerror("FXDCWindow::%s: illegal image specified.\n", op);
  return image->grImage();
}

GrBlendOptions grBlend(const FXBlendOptions& o) {
  return GrBlendOptions{static_cast<uint8_t>(o.overScreen ? 1 : 0), 0,
                        static_cast<uint8_t>(o.constantAlpha ? 1 : 0), o.alpha};
}

}  // namespace

// The base is given a null app for a null drawable, so that begin can report the error instead of
// the initializer dereferencing it.
FXDCWindow::FXDCWindow(FXDrawable* d) : FXDC(d ? d->getApp() : nullptr) { begin(d); }

// For a paint event: begin must come first, because it acquires the context and sets rect and clip
// to the whole drawable, which are then narrowed to the area of the event.
FXDCWindow::FXDCWindow(FXDrawable* d, FXEvent* event) : FXDC(d ? d->getApp() : nullptr) {
  begin(d);
  if (event) {
    rect = event->rect;
    clip = rect;
    context->setClipRegion(GrRegion(grRect(rect.x, rect.y, rect.w, rect.h)));
  }
}

FXDCWindow::~FXDCWindow() { end(); }

// The gate to the context; functions that merely store state call it too, so that use after end is
// reported under the name of the call.
GrContext* FXDCWindow::need(const char* op) const {
  if (!context) fxerror("FXDCWindow::%s: DC not connected to drawable.\n", op);
  return context;
}

void FXDCWindow::begin(FXDrawable* d) {
  if (!d) fxerror("FXDCWindow::begin: NULL drawable.\n");
  if (!d->id()) fxerror("FXDCWindow::begin: drawable not created yet.\n");
  // A context still held from another drawable is returned before its pointer is overwritten, or
  // it would never be released.
  if (context) end();
  app = d->getApp();
  drawable = d;
  visual = d->getVisual();
  rect = FXRectangle{0, 0, static_cast<FXshort>(d->getWidth()),
                     static_cast<FXshort>(d->getHeight())};
  clip = rect;
  context = d->acquireContext();
  if (!context) {
    drawable = nullptr;
    fxerror("FXDCWindow::begin: drawable not created yet.\n");
  }
  // A fresh context doesn't know the colours of this object, so the members are pushed into it;
  // they outlast end and carry over to the next drawable.
  context->setForeground(fg);
  context->setBackground(bg);
  // Before the fonts are made (or when none could be), text is simply not drawn.
  FXFont* normal = app ? app->getNormalFont() : nullptr;
  font = normal && normal->isCreated() ? normal : nullptr;
  // Matches the acquireContext call above; clipChildren compares against this flag to see whether
  // it has to switch contexts.
  clipsChildren = true;
}

// Clears both pointers, so an explicit end followed by the destructor releases the context once.
void FXDCWindow::end() {
  if (drawable && context) drawable->releaseContext(context);
  context = nullptr;
  drawable = nullptr;
}

FXColor FXDCWindow::readPixel(FXint x, FXint y) { return need("readPixel")->readPixel(x, y); }

void FXDCWindow::drawPoint(FXint x, FXint y) { need("drawPoint")->drawPoint(x, y); }

void FXDCWindow::drawPoints(const FXPoint* points, FXuint n) {
  GrContext* c = need("drawPoints");
  for (FXuint i = 0; i < n; ++i) c->drawPoint(points[i].x, points[i].y);
}

// The sum starts at (0, 0), so the first point is absolute: (5, 5), (2, 0), (0, 3) paints (5, 5),
// (7, 5) and (7, 8).
void FXDCWindow::drawPointsRel(const FXPoint* points, FXuint n) {
  GrContext* c = need("drawPointsRel");
  FXint x = 0, y = 0;
  for (FXuint i = 0; i < n; ++i) {
    x += points[i].x;
    y += points[i].y;
    c->drawPoint(x, y);
  }
}

void FXDCWindow::drawLine(FXint x1, FXint y1, FXint x2, FXint y2) {
  need("drawLine")->drawLine(x1, y1, x2, y2);
}

// Starting at 1 and looking back keeps n = 0 and n = 1 out of the loop; n - 1 would wrap around
// for an unsigned 0.
void FXDCWindow::drawLines(const FXPoint* points, FXuint n) {
  GrContext* c = need("drawLines");
  for (FXuint i = 1; i < n; ++i)
    c->drawLine(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
}

void FXDCWindow::drawLinesRel(const FXPoint* points, FXuint n) {
  GrContext* c = need("drawLinesRel");
  if (n < 2) return;
  // The first point is the absolute start, and the later ones are steps from the point reached so
  // far.
  FXint x = points[0].x, y = points[0].y;
  for (FXuint i = 1; i < n; ++i) {
    FXint nx = x + points[i].x, ny = y + points[i].y;
    c->drawLine(x, y, nx, ny);
    x = nx;
    y = ny;
  }
}

void FXDCWindow::drawLineSegments(const FXSegment* segments, FXuint n) {
  GrContext* c = need("drawLineSegments");
  for (FXuint i = 0; i < n; ++i)
    c->drawLine(segments[i].x1, segments[i].y1, segments[i].x2, segments[i].y2);
}

void FXDCWindow::drawRectangle(FXint x, FXint y, FXint w, FXint h) {
  GrContext* c = need("drawRectangle");
  // Every outline pixel of x..x+w by y..y+h exactly once (so that inverting works).
  if (w <= 0 || h <= 0) {
    // With one side zero or negative the outline collapses to a single line, or to a point when
    // both are; four sides would pass over the same pixels twice.
    c->drawLine(x, y, x + FXMAX(w, 0), y + FXMAX(h, 0));
    return;
  }
  // Each side stops one pixel short of the next corner. For w = 4 and h = 3 at (0, 0) the sides
  // have 4, 3, 4 and 3 pixels, together the 14 outline pixels of a 5 x 4 block.
  c->drawLine(x, y, x + w - 1, y);
  c->drawLine(x + w, y, x + w, y + h - 1);
  c->drawLine(x + w, y + h, x + 1, y + h);
  c->drawLine(x, y + h, x, y + 1);
}

void FXDCWindow::drawRectangles(const FXRectangle* rectangles, FXuint n) {
  need("drawRectangles");
  for (FXuint i = 0; i < n; ++i)
    drawRectangle(rectangles[i].x, rectangles[i].y, rectangles[i].w, rectangles[i].h);
}

void FXDCWindow::drawArc(FXint x, FXint y, FXint w, FXint h, FXint ang1, FXint ang2) {
  need("drawArc")->drawArc(x, y, w, h, ang1, ang2);
}

void FXDCWindow::drawArcs(const FXArc* arcs, FXuint n) {
  GrContext* c = need("drawArcs");
  for (FXuint i = 0; i < n; ++i)
    c->drawArc(arcs[i].x, arcs[i].y, arcs[i].w, arcs[i].h, arcs[i].a, arcs[i].b);
}

void FXDCWindow::fillRectangle(FXint x, FXint y, FXint w, FXint h) {
  GrContext* c = need("fillRectangle");
  if (w <= 0 || h <= 0) return;
  c->fillRegion(GrRegion(grRect(x, y, w, h)));
}

// The rectangles are merged into one region before filling, so pixels where they overlap are
// painted once, which matters with an inverting raster function. Empty ones are left out, and if
// nothing remains the context isn't called.
void FXDCWindow::fillRectangles(const FXRectangle* rectangles, FXuint n) {
  GrContext* c = need("fillRectangles");
  GrRegion all;
  for (FXuint i = 0; i < n; ++i)
    if (rectangles[i].w > 0 && rectangles[i].h > 0)
      all.unionRect(grRect(rectangles[i].x, rectangles[i].y, rectangles[i].w, rectangles[i].h));
  if (all.notEmpty()) c->fillRegion(all);
}

void FXDCWindow::fillArc(FXint x, FXint y, FXint w, FXint h, FXint ang1, FXint ang2) {
  need("fillArc")->fillArc(x, y, w, h, ang1, ang2);
}

void FXDCWindow::fillArcs(const FXArc* arcs, FXuint n) {
  GrContext* c = need("fillArcs");
  for (FXuint i = 0; i < n; ++i)
    c->fillArc(arcs[i].x, arcs[i].y, arcs[i].w, arcs[i].h, arcs[i].a, arcs[i].b);
}

// The points are copied because the layer takes its own GrPoint type; for n = 0 the call is
// skipped.
void FXDCWindow::fillPolygon(const FXPoint* points, FXuint n) {
  GrContext* c = need("fillPolygon");
  std::vector<GrPoint> p(n);
  for (FXuint i = 0; i < n; ++i) p[i] = GrPoint{points[i].x, points[i].y};
  if (n) c->fillPolygon(p.data(), n);
}

// The graphics layer fills convex polygons only; the other forms are not used here.
void FXDCWindow::fillConcavePolygon(const FXPoint*, FXuint) { need("fillConcavePolygon"); }
void FXDCWindow::fillComplexPolygon(const FXPoint*, FXuint) { need("fillComplexPolygon"); }
void FXDCWindow::fillPolygonRel(const FXPoint*, FXuint) { need("fillPolygonRel"); }
void FXDCWindow::fillConcavePolygonRel(const FXPoint*, FXuint) { need("fillConcavePolygonRel"); }
void FXDCWindow::fillComplexPolygonRel(const FXPoint*, FXuint) { need("fillComplexPolygonRel"); }

void FXDCWindow::drawHashBox(FXint x, FXint y, FXint w, FXint h, FXint b) {
  need("drawHashBox");
  // The frame is drawn in the grey stipple; the caller's fill state is put back after.
  const FXFillStyle oldFill = fill;
  const FXStipplePattern oldPattern = pattern;
  FXBitmap* const oldStipple = stipple;
  const FXint oldX = tx, oldY = ty;
  // The bitmap has to go, since applyFill would prefer it to the pattern. The members are set
  // directly rather than through the setters, so the context is updated once.
  stipple = nullptr;
  pattern = STIPPLE_GRAY;
  tx = b;
  ty = b;
  fill = FILL_STIPPLED;
  applyFill();
  // Four strips that meet at the corners without overlapping. For a 10 x 6 box with b = 1 they
  // cover 9, 5, 9 and 5 pixels, the 28 pixels of the frame.
  fillRectangle(x, y, w - b, b);
  fillRectangle(x + w - b, y, b, h - b);
  fillRectangle(x + b, y + h - b, w - b, b);
  fillRectangle(x, y + b, b, h - b);
  fill = oldFill;
  pattern = oldPattern;
  stipple = oldStipple;
  tx = oldX;
  ty = oldY;
  // Restoring the members isn't enough; the context still has the grey stipple until this call.
  applyFill();
}

void FXDCWindow::drawArea(const FXDrawable*, FXint, FXint, FXint, FXint, FXint, FXint) {
  need("drawArea");
}

void FXDCWindow::drawImage(const FXImage* image, FXint dx, FXint dy) {
  GrContext* c = need("drawImage");
  const GrImage* g = layerImage(image, "drawImage");
  if (image->getWidth() < 1 || image->getHeight() < 1) return;
  c->drawImage(grRect(dx, dy, image->getWidth(), image->getHeight()), *g, 0, 0);
}

// Fills the rectangle r from the image, starting at (sx, sy) within it.
void FXDCWindow::drawImage(const FXRectangle& r, const FXImage* image, FXint sx, FXint sy) {
  GrContext* c = need("drawImage");
  const GrImage* g = layerImage(image, "drawImage");
  c->drawImage(grRect(r.x, r.y, r.w, r.h), *g, sx, sy);
}

void FXDCWindow::drawBitmap(const FXBitmap* bitmap, FXint dx, FXint dy) {
  GrContext* c = need("drawBitmap");
  if (!bitmap || !bitmap->grBitmap()) fxerror("FXDCWindow::drawBitmap: illegal bitmap specified.\n");
  c->drawBitmap(dx, dy, *bitmap->grBitmap());
}

void FXDCWindow::drawIcon(const FXIcon* icon, FXint dx, FXint dy) {
  GrContext* c = need("drawIcon");
  if (!icon || !icon->grImage()) fxerror("FXDCWindow::drawIcon: illegal icon specified.\n");
  // The height of one state is used, not that of the whole image, so an icon with several states
  // stacked in it shows just the topmost.
  GrRect dst = grRect(dx, dy, icon->getWidth(), icon->getStateHeight());
  // An icon without a shape (an image attached from outside) is drawn whole.
  if ((icon->getOptions() & IMAGE_ALPHA) || !icon->getShapeMask())
    c->drawImage(dst, *icon->grImage(), 0, 0);
  else
    c->drawMaskedImage(dst, *icon->grImage(), *icon->getShapeMask(), 0, 0);
}

void FXDCWindow::drawIconShaded(const FXIcon* icon, FXint dx, FXint dy) {
  GrContext* c = need("drawIconShaded");
  if (!icon || !icon->grImage()) fxerror("FXDCWindow::drawIconShaded: illegal icon specified.\n");
  if (icon->getOptions() & ICON_STATES) {
    FXint sh = icon->getStateHeight();
    // In an icon with states the second one, starting at row sh, is the shaded look: with a state
    // height of 16 that is rows 16 to 31.
    c->drawImage(grRect(dx, dy, icon->getWidth(), sh), *icon->grImage(), 0, sh);
    return;
  }
  drawIcon(icon, dx, dy);
  if (!icon->getShapeMask()) return;
  // Otherwise the look is made up: the normal icon, then the selection colour dotted over it
  // through the shape mask. The stipple starts at (dx, dy), so the dots keep their place on the
  // icon wherever it is drawn.
  c->setForeground(app ? app->getSelbackColor() : fg);
  c->setStipple(fxstipplePatterns[STIPPLE_GRAY], dx, dy, true);
  c->drawBitmapTransparent(dx, dy, *icon->getShapeMask());
  // The colour and stipple were changed in the context alone, so the untouched members are what
  // brings it back to the caller's state.
  c->setForeground(fg);
  applyFill();
}

void FXDCWindow::drawIconSunken(const FXIcon* icon, FXint dx, FXint dy) {
  GrContext* c = need("drawIconSunken");
  if (!icon || !icon->grImage()) fxerror("FXDCWindow::drawIconSunken: illegal icon specified.\n");
  if (icon->getOptions() & ICON_STATES) {
    FXint sh = icon->getStateHeight();
    // The sunken look is the third state, so it starts at 2 * sh, row 32 for a state height of 16.
    c->drawImage(grRect(dx, dy, icon->getWidth(), sh), *icon->grImage(), 0, 2 * sh);
    return;
  }
  if (!icon->getEtchMask()) fxerror("FXDCWindow::drawIconSunken: illegal icon specified.\n");
  // The highlight goes first, one pixel right and down, and the shadow is drawn over it; the other
  // way round the highlight would cover parts of the shadow and spoil the engraved look.
  c->setForeground(app ? app->getHiliteColor() : bg);
  c->drawBitmapTransparent(dx + 1, dy + 1, *icon->getEtchMask());
  c->setForeground(app ? app->getShadowColor() : fg);
  c->drawBitmapTransparent(dx, dy, *icon->getEtchMask());
  c->setForeground(fg);
}

// Without a font, which begin allows, the call does nothing. The cast hands the UTF-16 units to
// the layer as they are, and length counts those units rather than characters.
void FXDCWindow::drawText(FXint x, FXint y, const FXwchar* text, FXuint length) {
  GrContext* c = need("drawText");
  if (!font || !text || !length) return;
  c->drawText(x, y, reinterpret_cast<const uint16_t*>(text), static_cast<int>(length),
              font->grFont(), true);
}

void FXDCWindow::drawImageText(FXint x, FXint y, const FXwchar* text, FXuint length) {
  GrContext* c = need("drawImageText");
  if (!font || !text || !length) return;
  c->drawText(x, y, reinterpret_cast<const uint16_t*>(text), static_cast<int>(length),
              font->grFont(), false);
}

void FXDCWindow::setForeground(FXColor clr) {
  GrContext* c = need("setForeground");
  fg = clr;
  c->setForeground(clr);
}

void FXDCWindow::setBackground(FXColor clr) {
  GrContext* c = need("setBackground");
  bg = clr;
  c->setBackground(clr);
}

// Lines are always one pixel wide and solid on the console.
void FXDCWindow::setDashes(FXuint, const FXchar*, FXuint) { need("setDashes"); }
// The setters from here to setFillRule don't store their arguments, so getLineWidth doesn't follow
// setLineWidth on this context.
void FXDCWindow::setLineWidth(FXuint) { need("setLineWidth"); }
void FXDCWindow::setLineCap(FXCapStyle) { need("setLineCap"); }
void FXDCWindow::setLineJoin(FXJoinStyle) { need("setLineJoin"); }
void FXDCWindow::setLineStyle(FXLineStyle) { need("setLineStyle"); }
// The rule would make no difference to the convex polygons filled here: even-odd and winding agree
// on them.
void FXDCWindow::setFillRule(FXFillRule) { need("setFillRule"); }

void FXDCWindow::setFillStyle(FXFillStyle fillstyle) {
  need("setFillStyle");
  fill = fillstyle;
  applyFill();
}

// Brings the context's stipple in line with fill, stipple, pattern, tx and ty. Whoever changes one
// of those members directly has to call this before drawing.
void FXDCWindow::applyFill() {
  if (!context) return;
  switch (fill) {
    case FILL_SOLID:
    case FILL_TILED:
      // There is no separate switch for solid painting: a solid fill is a stipple too, with the
      // STIPPLE_WHITE entry.
      context->setStipple(fxstipplePatterns[STIPPLE_WHITE], 0, 0, true);
      break;
    case FILL_STIPPLED:
    case FILL_OPAQUESTIPPLED: {
      FXuchar bytes[8];
      if (stipple && stipple->getData()) {
        // Takes the first byte of each of eight rows, stepping by the row length since rows may be
        // padded. This relies on the 8 x 8 check in setStipple.
        for (int i = 0; i < 8; ++i) bytes[i] = stipple->getData()[i * stipple->getBytesPerLine()];
      } else if (stipple && stipple->grBitmap()) {
        const GrBitmap* g = stipple->grBitmap();
        for (int i = 0; i < 8; ++i) bytes[i] = g->bits[i * g->rowBytes()];
      } else {
        // A number outside the table falls back to STIPPLE_WHITE, the entry used for solid fills,
        // instead of reading past its end.
        int p = pattern >= 0 && pattern < FXDC_STIPPLE_PATTERNS ? pattern : STIPPLE_WHITE;
        for (int i = 0; i < 8; ++i) bytes[i] = fxstipplePatterns[p][i];
      }
      context->setStipple(bytes, tx, ty, fill == FILL_STIPPLED);
      break;
    }
  }
}

void FXDCWindow::setFunction(FXFunction func) {
  GrContext* c = need("setFunction");
  rop = func;
  // The layer counts its functions from 1, so BLT_SRC = 3 becomes 4 and BLT_SET = 15 becomes 16.
  // The unsigned cast turns negative values into large ones, so one comparison rejects both ends.
  if (static_cast<FXuint>(func) <= 15) c->setFunction(static_cast<int>(func) + 1);
}

void FXDCWindow::setTile(FXImage* image, FXint dx, FXint dy) {
  need("setTile");
  if (!image || !image->grImage()) fxerror("FXDCWindow::setTile: illegal image specified.\n");
  tile = image;
  tx = dx;
  ty = dy;
}

void FXDCWindow::setStipple(FXBitmap* bitmap, FXint dx, FXint dy) {
  need("setStipple");
  if (!bitmap || !bitmap->grBitmap()) fxerror("FXDCWindow::setStipple: illegal image specified.\n");
  // Exactly 8 x 8, because applyFill copies eight rows of one byte.
  if (bitmap->getWidth() != 8 || bitmap->getHeight() != 8)
    fxerror("FXDCWindow::setStipple: illegal image size.\n");
  stipple = bitmap;
  pattern = STIPPLE_NONE;
  tx = dx;
  ty = dy;
  applyFill();
}

void FXDCWindow::setStipple(FXStipplePattern pat, FXint dx, FXint dy) {
  need("setStipple");
  stipple = nullptr;
  pattern = pat;
  tx = dx;
  ty = dy;
  applyFill();
}

void FXDCWindow::setClipRegion(const FXRegion& region) {
  need("setClipRegion")->setClipRegion(region.gr());
}

void FXDCWindow::setClipRectangle(FXint x, FXint y, FXint w, FXint h) {
  GrContext* c = need("setClipRectangle");
  if (w > 0 && h > 0)
    c->setClipRegion(GrRegion(grRect(x, y, w, h)));
  else
    c->setClipRegion(GrRegion());
}

void FXDCWindow::setClipRectangle(const FXRectangle& r) { setClipRectangle(r.x, r.y, r.w, r.h); }

void FXDCWindow::clearClipRectangle() { need("clearClipRectangle")->resetClip(); }

void FXDCWindow::setClipMask(FXBitmap* m, FXint dx, FXint dy) {
  need("setClipMask");
  if (!m || !m->grBitmap()) fxerror("FXDCWindow::setClipMask: illegal mask specified.\n");
  mask = m;
  cx = dx;
  cy = dy;
}

void FXDCWindow::clearClipMask() {
  need("clearClipMask");
  clip = rect;
}

void FXDCWindow::setTextFont(FXFont* fnt) {
  need("setTextFont");
  // Stricter than begin, which accepts having no font: a font passed in here must already be
  // created, as drawText uses its layer font.
  if (!fnt || !fnt->isCreated())
    fxerror("FXDCWindow::setTextFont: illegal or NULL font specified.\n");
  font = fnt;
}

void FXDCWindow::clipChildren(bool yes) {
  if (!drawable || !drawable->id())
    fxerror("FXDCWindow::clipChildren: window has not yet been created.\n");
  need("clipChildren");
  if (!yes && clipsChildren) {
    // The new context is acquired before the old one is released, so when none is available this
    // object keeps a working context and the flag still describes it.
    GrContext* c = drawable->acquireContextWithChildren();
    if (!c) return;  // not a window: there are no children to include
    drawable->releaseContext(context);
    context = c;
    clipsChildren = false;
  } else if (yes && !clipsChildren) {
    GrContext* c = drawable->acquireContext();
    if (!c) return;
    drawable->releaseContext(context);
    context = c;
    clipsChildren = true;
  }
}

void FXDCWindow::fillRegion(const FXRegion& region) { need("fillRegion")->fillRegion(region.gr()); }

// Draws the whole image at its own size; the overload below takes a target rectangle and a
// starting point in the image.
void FXDCWindow::blendImage(const FXImage* image, FXint dx, FXint dy, const FXBlendOptions& o) {
  GrContext* c = need("blendImage");
  const GrImage* g = layerImage(image, "blendImage");
  c->blendImage(grRect(dx, dy, image->getWidth(), image->getHeight()), g, 0, 0, grBlend(o));
}

void FXDCWindow::blendImage(const FXRectangle& r, const FXImage* image, FXint sx, FXint sy,
                            const FXBlendOptions& o) {
  GrContext* c = need("blendImage");
  const GrImage* g = layerImage(image, "blendImage");
  c->blendImage(grRect(r.x, r.y, r.w, r.h), g, sx, sy, grBlend(o));
}

void FXDCWindow::getClipRegion(FXRegion& region) { need("getClipRegion")->getClipRegion(region.gr()); }

FXColor FXDCWindow::getPixel(FXint x, FXint y) { return need("getPixel")->readPixel(x, y); }

// The clip box comes back as edges and is turned into position and size: x1 = 10 and x2 = 15 give
// w = 5. These are the context's values, not the recorded clip member.
void FXDCWindow::getClipRectangle(FXRectangle& r) {
  GrRect b{0, 0, 0, 0};
  need("getClipRectangle")->getClipBox(b);
  r = FXRectangle{static_cast<FXshort>(b.x1), static_cast<FXshort>(b.y1),
                  static_cast<FXshort>(b.x2 - b.x1), static_cast<FXshort>(b.y2 - b.y1)};
}

void FXDCWindow::setOrigin(FXint x, FXint y) { need("setOrigin")->setOrigin(x, y); }

// Either pointer may be null when the caller wants one coordinate; the locals give the context
// somewhere to write both.
void FXDCWindow::getOrigin(FXint* x, FXint* y) {
  int ox = 0, oy = 0;
  need("getOrigin")->getOrigin(&ox, &oy);
  if (x) *x = ox;
  if (y) *y = oy;
}

// Shifts relative to the current origin, so nested shifts add up: from (10, 20), a move by (5, -5)
// gives (15, 15), and the opposite move undoes it.
void FXDCWindow::moveOrigin(FXint dx, FXint dy) {
  GrContext* c = need("moveOrigin");
  int ox = 0, oy = 0;
  c->getOrigin(&ox, &oy);
  c->setOrigin(ox + dx, oy + dy);
}
