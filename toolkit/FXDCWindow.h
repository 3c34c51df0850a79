// The drawing context of every paint: each operation becomes a call on the graphics
// layer's context of the drawable (a window or an image), in that context's coordinates,
// clip and colours. Misuse (drawing while not connected, uncreated images or fonts) stops
// the program with a message naming the operation.
#pragma once

#include "toolkit/FXDC.h"

// Only pointers to these types appear below, so the forward declarations are enough here; a source
// file that looks inside one of them needs its full header.
class FXDrawable;
class FXVisual;
class GrContext;
struct FXEvent;

class FXDCWindow : public FXDC {
public:
  // Being explicit, it keeps a bare FXDrawable pointer from turning silently into a drawing
  // context when it is passed as an argument.
  explicit FXDCWindow(FXDrawable* drawable);
  // Clipped to the event's rectangle (a paint event).
  FXDCWindow(FXDrawable* drawable, FXEvent* event);
  // Overrides a virtual destructor, so deleting through an FXDC pointer also runs this one.
  ~FXDCWindow() override;

  void begin(FXDrawable* drawable);
  void end();
  // The context pointer is the whole connection state: there is no separate flag, so whatever sets
  // or clears that pointer also changes this answer.
  bool isConnected() const { return context != nullptr; }
  FXDrawable* getDrawable() const { return drawable; }
  // Null while isConnected is false, so a caller that uses the layer's context directly has to
  // test first.
  GrContext* getContext() const { return context; }

  FXColor readPixel(FXint x, FXint y) override;
  void drawPoint(FXint x, FXint y) override;
  void drawPoints(const FXPoint* points, FXuint n) override;
  void drawPointsRel(const FXPoint* points, FXuint n) override;
  void drawLine(FXint x1, FXint y1, FXint x2, FXint y2) override;
  void drawLines(const FXPoint* points, FXuint n) override;
  void drawLinesRel(const FXPoint* points, FXuint n) override;
  void drawLineSegments(const FXSegment* segments, FXuint n) override;
  void drawRectangle(FXint x, FXint y, FXint w, FXint h) override;
  void drawRectangles(const FXRectangle* rectangles, FXuint n) override;
  void drawArc(FXint x, FXint y, FXint w, FXint h, FXint ang1, FXint ang2) override;
  void drawArcs(const FXArc* arcs, FXuint n) override;
  void fillRectangle(FXint x, FXint y, FXint w, FXint h) override;
  void fillRectangles(const FXRectangle* rectangles, FXuint n) override;
  void fillArc(FXint x, FXint y, FXint w, FXint h, FXint ang1, FXint ang2) override;
  void fillArcs(const FXArc* arcs, FXuint n) override;
  void fillPolygon(const FXPoint* points, FXuint n) override;
  void fillConcavePolygon(const FXPoint* points, FXuint n) override;
  void fillComplexPolygon(const FXPoint* points, FXuint n) override;
  void fillPolygonRel(const FXPoint* points, FXuint n) override;
  void fillConcavePolygonRel(const FXPoint* points, FXuint n) override;
  void fillComplexPolygonRel(const FXPoint* points, FXuint n) override;
  // Default arguments come from the static type of the caller's expression, not from the override
  // that runs. The default here, and those of the setters below, must therefore match FXDC, or the
  // same short call would mean different things through the two types.
  void drawHashBox(FXint x, FXint y, FXint w, FXint h, FXint b = 1) override;
  void drawArea(const FXDrawable* source, FXint sx, FXint sy, FXint sw, FXint sh, FXint dx,
                FXint dy) override;
  void drawImage(const FXImage* image, FXint dx, FXint dy) override;
  void drawBitmap(const FXBitmap* bitmap, FXint dx, FXint dy) override;
  void drawIcon(const FXIcon* icon, FXint dx, FXint dy) override;
  void drawIconShaded(const FXIcon* icon, FXint dx, FXint dy) override;
  void drawIconSunken(const FXIcon* icon, FXint dx, FXint dy) override;
  void drawText(FXint x, FXint y, const FXwchar* text, FXuint length) override;
  void drawImageText(FXint x, FXint y, const FXwchar* text, FXuint length) override;
  void setForeground(FXColor clr) override;
  void setBackground(FXColor clr) override;
  void setDashes(FXuint dashoffset, const FXchar* dashlist, FXuint n) override;
  void setLineWidth(FXuint linewidth = 0) override;
  void setLineCap(FXCapStyle capstyle = CAP_BUTT) override;
  void setLineJoin(FXJoinStyle joinstyle = JOIN_MITER) override;
  void setLineStyle(FXLineStyle linestyle = LINE_SOLID) override;
  void setFillStyle(FXFillStyle fillstyle = FILL_SOLID) override;
  void setFillRule(FXFillRule fillrule = RULE_EVEN_ODD) override;
  void setFunction(FXFunction func = BLT_SRC) override;
  void setTile(FXImage* tile, FXint dx = 0, FXint dy = 0) override;
  // A nullptr argument selects this overload, since it converts to a bitmap pointer but not to a
  // pattern value.
  void setStipple(FXBitmap* stipple, FXint dx = 0, FXint dy = 0) override;
  void setStipple(FXStipplePattern stipple, FXint dx = 0, FXint dy = 0) override;
  void setClipRegion(const FXRegion& region) override;
  void setClipRectangle(FXint x, FXint y, FXint w, FXint h) override;
  void setClipRectangle(const FXRectangle& rectangle) override;
  void clearClipRectangle() override;
  void setClipMask(FXBitmap* mask, FXint dx = 0, FXint dy = 0) override;
  void clearClipMask() override;
  void setTextFont(FXFont* fnt) override;
  void clipChildren(bool yes) override;

  void fillRegion(const FXRegion& region);
  // Part (sx, sy) of the image into the rectangle.
  void drawImage(const FXRectangle& rect, const FXImage* image, FXint sx, FXint sy);
  // Overloads differ in their first argument: an image comes with a destination point, a rectangle
  // with the image and the start of the part taken from it.
  void blendImage(const FXImage* image, FXint dx, FXint dy, const FXBlendOptions& options);
  void blendImage(const FXRectangle& rect, const FXImage* image, FXint sx, FXint sy,
                  const FXBlendOptions& options);
  // The result is written into the caller's region, not returned; getClipRectangle and getOrigin
  // also answer through their arguments.
  void getClipRegion(FXRegion& region);
  FXColor getPixel(FXint x, FXint y);
  void getClipRectangle(FXRectangle& rect);
  void setOrigin(FXint x, FXint y);
  void getOrigin(FXint* x, FXint* y);
  void moveOrigin(FXint dx, FXint dy);

private:
  // Takes the operation's name because misuse ends in a message that names it; a new drawing
  // operation should pass its own name.
  GrContext* need(const char* op) const;
  void applyFill();

  // The constructors and begin have a parameter of this name, so a body that keeps it reaches the
  // field only through this->. The same holds for rect below.
  FXDrawable* drawable = nullptr;
  FXVisual* visual = nullptr;
  // Starts with zero width and height, so it describes no area until it is set.
  FXRectangle rect{0, 0, 0, 0};
  // Null from the start, so an object counts as unconnected until this is assigned.
  GrContext* context = nullptr;
  // Starts true; the setter is clipChildren, one letter shorter than the field.
  bool clipsChildren = true;
};
