// The device context: the drawing state every paint works with (colours, raster function,
// fill style, stipple, font, recorded clip) and the drawing operations. FXDC is the
// abstract form; FXDCWindow draws through the graphics layer.
#pragma once

#include "toolkit/fxdefs.h"

// Forward declarations are enough because the types appear here just as pointers and references;
// code that uses their members includes their headers itself.
class FXApp;
class FXBitmap;
class FXDrawable;
class FXFont;
class FXIcon;
class FXImage;
class FXRegion;

struct FXSegment {
  FXshort x1, y1, x2, y2;
};

// Angles in 1/64 degree.
struct FXArc {
  // The fields a and b are passed on as ang1 and ang2 of drawArc and fillArc.
  FXshort x, y, w, h, a, b;
};

// How an image is blended by the theme's paints.
struct FXBlendOptions {
  // grBlend in FXDCWindow.cpp reduces this and constantAlpha to 0 or 1, so any non-zero value
  // counts the same.
  FXuchar overScreen;     // non-zero: over what is already drawn
  FXuchar constantAlpha;  // non-zero: alpha for the whole image instead of its own
  FXuchar unused;
  FXuchar alpha;
};

// Raster functions (source s, destination d).
enum FXFunction : FXint {
  // The numbers form a truth table: bit 0 is the result for s and d both set, bit 1 for s alone,
  // bit 2 for d alone, bit 3 for neither. BLT_SRC_XOR_DST is thus 2 + 4 = 6 and BLT_SRC is 1 + 2 =
  // 3. FXDCWindow::setFunction computes the layer's number from these values, so they can't be
  // reordered.
  BLT_CLR = 0,
  BLT_SRC_AND_DST = 1,
  BLT_SRC_AND_NOT_DST = 2,
  BLT_SRC = 3,
  BLT_NOT_SRC_AND_DST = 4,
  BLT_DST = 5,
  BLT_SRC_XOR_DST = 6,
  BLT_SRC_OR_DST = 7,
  BLT_NOT_SRC_AND_NOT_DST = 8,
  BLT_NOT_SRC_XOR_DST = 9,
  BLT_NOT_DST = 10,
  BLT_SRC_OR_NOT_DST = 11,
  BLT_NOT_SRC = 12,
  BLT_NOT_SRC_OR_DST = 13,
  BLT_NOT_SRC_OR_NOT_DST = 14,
  BLT_SET = 15
};

// FXDCWindow::applyFill treats FILL_TILED like FILL_SOLID. The two stippled styles use the same
// pattern bytes and differ in the flag passed with them to the graphics layer.
enum FXFillStyle : FXint { FILL_SOLID = 0, FILL_TILED = 1, FILL_STIPPLED = 2, FILL_OPAQUESTIPPLED = 3 };
enum FXFillRule { RULE_EVEN_ODD = 0, RULE_WINDING = 1 };
enum FXLineStyle { LINE_SOLID = 0, LINE_ONOFF_DASH = 1, LINE_DOUBLE_DASH = 2 };
enum FXCapStyle { CAP_NOT_LAST = 0, CAP_BUTT = 1, CAP_ROUND = 2, CAP_PROJECTING = 3 };
enum FXJoinStyle { JOIN_MITER = 0, JOIN_ROUND = 1, JOIN_BEVEL = 2 };

// Stipple pattern numbers of the pattern table.
enum FXStipplePattern : FXint {
  // Several names share a number: STIPPLE_NONE and STIPPLE_BLACK are both 0. Choosing STIPPLE_NONE
  // therefore doesn't switch stippling off; with a stippled fill style entry 0 of the table is
  // used, and solid painting needs FILL_SOLID.
  STIPPLE_0 = 0,
  STIPPLE_NONE = 0,
  STIPPLE_BLACK = 0,
  STIPPLE_1 = 1,
  STIPPLE_2 = 2,
  STIPPLE_3 = 3,
  STIPPLE_4 = 4,
  STIPPLE_5 = 5,
  STIPPLE_6 = 6,
  STIPPLE_7 = 7,
  STIPPLE_8 = 8,
  STIPPLE_GRAY = 8,
  STIPPLE_9 = 9,
  STIPPLE_10 = 10,
  STIPPLE_11 = 11,
  STIPPLE_12 = 12,
  STIPPLE_13 = 13,
  STIPPLE_14 = 14,
  STIPPLE_15 = 15,
  STIPPLE_16 = 16,
  STIPPLE_WHITE = 16,
  STIPPLE_HORZ = 17,
  STIPPLE_VERT = 18,
  STIPPLE_CROSS = 19,
  STIPPLE_DIAG = 20,
  STIPPLE_REVDIAG = 21,
  STIPPLE_CROSSDIAG = 22
};

// One more than the highest pattern number, 22; it grows together with the enum and the table.
const int FXDC_STIPPLE_PATTERNS = 23;
// The 8 row bytes (top row first) of each pattern number.
extern const FXuchar fxstipplePatterns[FXDC_STIPPLE_PATTERNS][8];

// Base of the drawing contexts. Paint code can take an FXDC reference and call the virtual
// operations, while the getters read the members directly, so an override of a setter has to
// update the member itself if the getter should follow.
class FXDC {
public:
  explicit FXDC(FXApp* a);
  virtual ~FXDC();
  // Copying is ruled out because a derived context can hold a graphics context that it gives back
  // in its destructor, and a copy would give it back twice.
  FXDC(const FXDC&) = delete;
  FXDC& operator=(const FXDC&) = delete;

  FXApp* getApp() const { return app; }

  virtual FXColor readPixel(FXint x, FXint y);
  virtual void drawPoint(FXint x, FXint y);
  virtual void drawPoints(const FXPoint* points, FXuint n);
  // In the Rel forms a point is an offset from the one before it, and the first is relative to the
  // origin.
  virtual void drawPointsRel(const FXPoint* points, FXuint n);
  virtual void drawLine(FXint x1, FXint y1, FXint x2, FXint y2);
  virtual void drawLines(const FXPoint* points, FXuint n);
  virtual void drawLinesRel(const FXPoint* points, FXuint n);
  virtual void drawLineSegments(const FXSegment* segments, FXuint n);
  // The outline covers x to x + w inclusive, one pixel more each way than fillRectangle with the
  // same numbers.
  virtual void drawRectangle(FXint x, FXint y, FXint w, FXint h);
  virtual void drawRectangles(const FXRectangle* rectangles, FXuint n);
  virtual void drawArc(FXint x, FXint y, FXint w, FXint h, FXint ang1, FXint ang2);
  virtual void drawArcs(const FXArc* arcs, FXuint n);
  virtual void fillRectangle(FXint x, FXint y, FXint w, FXint h);
  virtual void fillRectangles(const FXRectangle* rectangles, FXuint n);
  virtual void fillArc(FXint x, FXint y, FXint w, FXint h, FXint ang1, FXint ang2);
  virtual void fillArcs(const FXArc* arcs, FXuint n);
  virtual void fillPolygon(const FXPoint* points, FXuint n);
  virtual void fillConcavePolygon(const FXPoint* points, FXuint n);
  virtual void fillComplexPolygon(const FXPoint* points, FXuint n);
  virtual void fillPolygonRel(const FXPoint* points, FXuint n);
  virtual void fillConcavePolygonRel(const FXPoint* points, FXuint n);
  virtual void fillComplexPolygonRel(const FXPoint* points, FXuint n);
  // A b-wide frame in the 50 % grey stipple (the drag outline).
  virtual void drawHashBox(FXint x, FXint y, FXint w, FXint h, FXint b = 1);
  virtual void drawFocusRectangle(FXint x, FXint y, FXint w, FXint h);
  virtual void drawArea(const FXDrawable* source, FXint sx, FXint sy, FXint sw, FXint sh,
                        FXint dx, FXint dy);
  virtual void drawImage(const FXImage* image, FXint dx, FXint dy);
  virtual void drawBitmap(const FXBitmap* bitmap, FXint dx, FXint dy);
  virtual void drawIcon(const FXIcon* icon, FXint dx, FXint dy);
  virtual void drawIconShaded(const FXIcon* icon, FXint dx, FXint dy);
  virtual void drawIconSunken(const FXIcon* icon, FXint dx, FXint dy);
  // y is the baseline; length in UTF-16 code units.
  virtual void drawText(FXint x, FXint y, const FXwchar* text, FXuint length);
  virtual void drawImageText(FXint x, FXint y, const FXwchar* text, FXuint length);

  // Default arguments of the virtual setters below are chosen by the static type of the call, so
  // an override should repeat the same values.
  virtual void setForeground(FXColor clr);
  virtual void setBackground(FXColor clr);
  virtual void setDashes(FXuint dashoffset, const FXchar* dashlist, FXuint n);
  virtual void setLineWidth(FXuint linewidth = 0);
  virtual void setLineCap(FXCapStyle capstyle = CAP_BUTT);
  virtual void setLineJoin(FXJoinStyle joinstyle = JOIN_MITER);
  virtual void setLineStyle(FXLineStyle linestyle = LINE_SOLID);
  virtual void setFillStyle(FXFillStyle fillstyle = FILL_SOLID);
  virtual void setFillRule(FXFillRule fillrule = RULE_EVEN_ODD);
  virtual void setFunction(FXFunction func = BLT_SRC);
  virtual void setTile(FXImage* tile, FXint dx = 0, FXint dy = 0);
  virtual void setStipple(FXBitmap* stipple, FXint dx = 0, FXint dy = 0);
  virtual void setStipple(FXStipplePattern stipple, FXint dx = 0, FXint dy = 0);
  virtual void setClipRegion(const FXRegion& region);
  virtual void setClipRectangle(FXint x, FXint y, FXint w, FXint h);
  virtual void setClipRectangle(const FXRectangle& rectangle);
  virtual void clearClipRectangle();
  virtual void setClipMask(FXBitmap* mask, FXint dx = 0, FXint dy = 0);
  virtual void clearClipMask();
  virtual void setTextFont(FXFont* fnt);
  // Chooses whether child windows are cut out of the drawing area (yes) or drawn over (no).
  virtual void clipChildren(bool yes);

  FXColor getForeground() const { return fg; }
  FXColor getBackground() const { return bg; }
  FXFunction getFunction() const { return rop; }
  FXFillStyle getFillStyle() const { return fill; }
  FXStipplePattern getStipplePattern() const { return pattern; }
  FXBitmap* getStippleBitmap() const { return stipple; }
  FXImage* getTile() const { return tile; }
  FXFont* getTextFont() const { return font; }
  FXint getStippleX() const { return tx; }
  FXint getStippleY() const { return ty; }
  // Returns the clip member; the clip in force on the graphics context is read with
  // FXDCWindow::getClipRectangle.
  const FXRectangle& getRecordedClip() const { return clip; }
  FXuint getLineWidth() const { return width; }

protected:
  FXApp* app;
  FXFont* font = nullptr;
  FXStipplePattern pattern = STIPPLE_0;
  // When set, this bitmap wins over pattern in FXDCWindow::applyFill.
  FXBitmap* stipple = nullptr;
  FXImage* tile = nullptr;
  FXBitmap* mask = nullptr;
  FXRectangle clip{0, 0, 0, 0};
  // The default colours are opaque black on opaque white; FXDCWindow::begin hands the current pair
  // to the context it acquires.
  FXColor fg = 0xff000000;
  FXColor bg = 0xffffffff;
  FXuint width = 0;
  FXCapStyle cap = CAP_BUTT;
  FXJoinStyle join = JOIN_MITER;
  FXLineStyle style = LINE_SOLID;
  FXFillStyle fill = FILL_SOLID;
  FXFillRule rule = RULE_EVEN_ODD;
  FXFunction rop = BLT_SRC;
  // Origin of the tile or the stipple, whichever was set last.
  FXint tx = 0;
  FXint ty = 0;
  FXint cx = 0;
  FXint cy = 0;
};
