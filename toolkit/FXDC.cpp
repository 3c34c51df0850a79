/*
 * Holds the stipple table and the base drawing context, whose drawing operations are empty and
 * whose setters mostly just record their arguments in the members. A derived context overrides the
 * operations that should reach a real surface and can read the recorded state back when it paints.
 * drawFocusRectangle is the exception: it is put together from the virtual setters and
 * drawRectangle, so it works in any context that implements those.
 */
#include "toolkit/FXDC.h"

// Entries are found by FXStipplePattern number, in FXDCWindow::applyFill for instance, so their
// order is fixed by that enum and a new one belongs at the end.
const FXuchar fxstipplePatterns[FXDC_STIPPLE_PATTERNS][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x88, 0x00, 0x00, 0x00, 0x88},
    {0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00, 0x88},
    {0x00, 0x22, 0x00, 0xaa, 0x00, 0x22, 0x00, 0xaa},
    {0x00, 0xaa, 0x00, 0xaa, 0x00, 0xaa, 0x00, 0xaa},
    {0x00, 0xaa, 0x44, 0xaa, 0x00, 0xaa, 0x44, 0xaa},
    {0x11, 0xaa, 0x44, 0xaa, 0x11, 0xaa, 0x44, 0xaa},
    {0x11, 0xaa, 0x55, 0xaa, 0x11, 0xaa, 0x55, 0xaa},
    {0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa},
    {0x55, 0xaa, 0x55, 0xee, 0x55, 0xaa, 0x55, 0xee},
    {0x55, 0xbb, 0x55, 0xee, 0x55, 0xbb, 0x55, 0xee},
    {0x55, 0xbb, 0x55, 0xff, 0x55, 0xbb, 0x55, 0xff},
    {0x55, 0xff, 0x55, 0xff, 0x55, 0xff, 0x55, 0xff},
    {0x55, 0xff, 0xdd, 0xff, 0x55, 0xff, 0xdd, 0xff},
    {0x77, 0xff, 0xdd, 0xff, 0x77, 0xff, 0xdd, 0xff},
    {0x77, 0xff, 0xff, 0xff, 0x77, 0xff, 0xff, 0xff},
    {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
    {0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},
    {0xff, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
};

FXDC::FXDC(FXApp* a) : app(a) {}

FXDC::~FXDC() = default;

// The abstract context draws nothing; it keeps the state that its setters are given.
FXColor FXDC::readPixel(FXint, FXint) { return 0; }
void FXDC::drawPoint(FXint, FXint) {}
void FXDC::drawPoints(const FXPoint*, FXuint) {}
void FXDC::drawPointsRel(const FXPoint*, FXuint) {}
void FXDC::drawLine(FXint, FXint, FXint, FXint) {}
void FXDC::drawLines(const FXPoint*, FXuint) {}
void FXDC::drawLinesRel(const FXPoint*, FXuint) {}
void FXDC::drawLineSegments(const FXSegment*, FXuint) {}
void FXDC::drawRectangle(FXint, FXint, FXint, FXint) {}
void FXDC::drawRectangles(const FXRectangle*, FXuint) {}
void FXDC::drawArc(FXint, FXint, FXint, FXint, FXint, FXint) {}
void FXDC::drawArcs(const FXArc*, FXuint) {}
void FXDC::fillRectangle(FXint, FXint, FXint, FXint) {}
void FXDC::fillRectangles(const FXRectangle*, FXuint) {}
void FXDC::fillArc(FXint, FXint, FXint, FXint, FXint, FXint) {}
void FXDC::fillArcs(const FXArc*, FXuint) {}
void FXDC::fillPolygon(const FXPoint*, FXuint) {}
void FXDC::fillConcavePolygon(const FXPoint*, FXuint) {}
void FXDC::fillComplexPolygon(const FXPoint*, FXuint) {}
void FXDC::fillPolygonRel(const FXPoint*, FXuint) {}
void FXDC::fillConcavePolygonRel(const FXPoint*, FXuint) {}
void FXDC::fillComplexPolygonRel(const FXPoint*, FXuint) {}
void FXDC::drawHashBox(FXint, FXint, FXint, FXint, FXint) {}
void FXDC::drawArea(const FXDrawable*, FXint, FXint, FXint, FXint, FXint, FXint) {}
void FXDC::drawImage(const FXImage*, FXint, FXint) {}
void FXDC::drawBitmap(const FXBitmap*, FXint, FXint) {}
void FXDC::drawIcon(const FXIcon*, FXint, FXint) {}
void FXDC::drawIconShaded(const FXIcon*, FXint, FXint) {}
void FXDC::drawIconSunken(const FXIcon*, FXint, FXint) {}
void FXDC::drawText(FXint, FXint, const FXwchar*, FXuint) {}
void FXDC::drawImageText(FXint, FXint, const FXwchar*, FXuint) {}

// drawRectangle reaches from x to x + w inclusive, hence the - 1: with x = 5 and w = 10 the frame
// covers columns 5 to 14, exactly ten. The stipple origin is set to the corner, so the dots look
// the same wherever the frame is placed.
void FXDC::drawFocusRectangle(FXint x, FXint y, FXint w, FXint h) {
  setFillStyle(FILL_STIPPLED);
  setStipple(STIPPLE_GRAY, x, y);
  drawRectangle(x, y, w - 1, h - 1);
  // The fill ends up solid with no stipple, whatever it was before; a caller that had its own fill
  // style must set it again.
  setFillStyle(FILL_SOLID);
  setStipple(STIPPLE_NONE);
}

void FXDC::setForeground(FXColor clr) { fg = clr; }
void FXDC::setBackground(FXColor clr) { bg = clr; }
void FXDC::setDashes(FXuint, const FXchar*, FXuint) {}
void FXDC::setLineWidth(FXuint linewidth) { width = linewidth; }
void FXDC::setLineCap(FXCapStyle capstyle) { cap = capstyle; }
void FXDC::setLineJoin(FXJoinStyle joinstyle) { join = joinstyle; }
void FXDC::setLineStyle(FXLineStyle linestyle) { style = linestyle; }
void FXDC::setFillStyle(FXFillStyle fillstyle) { fill = fillstyle; }
void FXDC::setFillRule(FXFillRule fillrule) { rule = fillrule; }
void FXDC::setFunction(FXFunction func) { rop = func; }
// The offsets tx and ty are shared with the stipple, so setting a tile also moves the stipple
// origin, and the reverse.
void FXDC::setTile(FXImage* t, FXint dx, FXint dy) {
  tile = t;
  tx = dx;
  ty = dy;
}
void FXDC::setStipple(FXBitmap* s, FXint dx, FXint dy) {
  stipple = s;
  // A bitmap and a numbered pattern exclude each other: each overload resets what the other one
  // sets, so no stale choice remains.
  pattern = STIPPLE_NONE;
  tx = dx;
  ty = dy;
}
void FXDC::setStipple(FXStipplePattern s, FXint dx, FXint dy) {
  stipple = nullptr;
  pattern = s;
  tx = dx;
  ty = dy;
}
void FXDC::setClipRegion(const FXRegion&) {}
// The rectangle is stored in FXshort fields, so coordinates outside the range of that type don't
// survive the narrowing.
void FXDC::setClipRectangle(FXint x, FXint y, FXint w, FXint h) {
  clip = FXRectangle{static_cast<FXshort>(x), static_cast<FXshort>(y), static_cast<FXshort>(w),
                     static_cast<FXshort>(h)};
}
void FXDC::setClipRectangle(const FXRectangle& rectangle) { clip = rectangle; }
void FXDC::clearClipRectangle() {}
// The mask has its own offsets, cx and cy, and so leaves the tile and stipple origin alone.
void FXDC::setClipMask(FXBitmap* m, FXint dx, FXint dy) {
  mask = m;
  cx = dx;
  cy = dy;
}
void FXDC::clearClipMask() { mask = nullptr; }
void FXDC::setTextFont(FXFont* fnt) { font = fnt; }
void FXDC::clipChildren(bool) {}
