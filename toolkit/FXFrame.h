// Frames: a window with a border and inner paddings. The border style sets the border
// width: thick styles (groove, ridge, double sunken or raised) are 2 pixels, the others 1,
// none 0.
#pragma once

#include "toolkit/FXWindow.h"

enum : FXuint {
  FRAME_NONE = 0,
  FRAME_SUNKEN = 0x00001000,
  FRAME_RAISED = 0x00002000,
  FRAME_THICK = 0x00004000,
  FRAME_GROOVE = FRAME_THICK,
  FRAME_RIDGE = FRAME_THICK | FRAME_RAISED | FRAME_SUNKEN,
  FRAME_LINE = FRAME_RAISED | FRAME_SUNKEN,
  FRAME_NORMAL = FRAME_SUNKEN | FRAME_THICK,
  FRAME_MASK = FRAME_SUNKEN | FRAME_RAISED | FRAME_THICK
};

enum { DEFAULT_PAD = 2, DEFAULT_SPACING = 4 };

class FXDC;
class FXTheme;

// The border width of a frame style.
FXint fxframeBorderWidth(FXuint style);

// The colours a border is drawn in.
struct FXFrameColors {
  FXColor base, hilite, shadow, border;
};

// The stock borders, one pixel or two thick, drawn inside the rectangle.
void fxdrawBorderRectangle(FXDC& dc, const FXFrameColors& c, FXint x, FXint y, FXint w, FXint h);
void fxdrawRaisedRectangle(FXDC& dc, const FXFrameColors& c, FXint x, FXint y, FXint w, FXint h);
void fxdrawSunkenRectangle(FXDC& dc, const FXFrameColors& c, FXint x, FXint y, FXint w, FXint h);
void fxdrawRidgeRectangle(FXDC& dc, const FXFrameColors& c, FXint x, FXint y, FXint w, FXint h);
void fxdrawGrooveRectangle(FXDC& dc, const FXFrameColors& c, FXint x, FXint y, FXint w, FXint h);
void fxdrawDoubleRaisedRectangle(FXDC& dc, const FXFrameColors& c, FXint x, FXint y, FXint w,
                                 FXint h);
void fxdrawDoubleSunkenRectangle(FXDC& dc, const FXFrameColors& c, FXint x, FXint y, FXint w,
                                 FXint h);
// The border of a frame style; the double-sunken one is offered to the theme first (a
// theme that is not null and draws it wins).
void fxdrawFrame(FXDC& dc, FXuint style, const FXFrameColors& c, FXint x, FXint y, FXint w,
                 FXint h, FXTheme* theme = nullptr);

class FXFrame : public FXWindow {
  FXDECLARE(FXFrame)
public:
  FXFrame(FXWindow* parent, FXuint opts = FRAME_NORMAL, FXint x = 0, FXint y = 0, FXint w = 0,
          FXint h = 0, FXint pl = DEFAULT_PAD, FXint pr = DEFAULT_PAD, FXint pt = DEFAULT_PAD,
          FXint pb = DEFAULT_PAD);

  FXint getDefaultWidth() override { return padleft + padright + 2 * border; }
  FXint getDefaultHeight() override { return padtop + padbottom + 2 * border; }
  void setFrameStyle(FXuint style);
  FXuint getFrameStyle() const { return options & FRAME_MASK; }
  FXint getBorderWidth() const { return border; }
  void setPadTop(FXint p) { padtop = p; recalc(); }
  void setPadBottom(FXint p) { padbottom = p; recalc(); }
  void setPadLeft(FXint p) { padleft = p; recalc(); }
  void setPadRight(FXint p) { padright = p; recalc(); }
  FXint getPadTop() const { return padtop; }
  FXint getPadBottom() const { return padbottom; }
  FXint getPadLeft() const { return padleft; }
  FXint getPadRight() const { return padright; }
  FXColor getBaseColor() const { return baseColor; }
  FXColor getHiliteColor() const { return hiliteColor; }
  FXColor getShadowColor() const { return shadowColor; }
  FXColor getBorderColor() const { return borderColor; }
  void setBaseColor(FXColor c) { baseColor = c; }
  void setHiliteColor(FXColor c) { hiliteColor = c; }
  void setShadowColor(FXColor c) { shadowColor = c; }
  void setBorderColor(FXColor c) { borderColor = c; }
  FXFrameColors frameColors() const { return {baseColor, hiliteColor, shadowColor, borderColor}; }
  // The frame's border over the rectangle, in its style.
  void drawFrame(FXDC& dc, FXint x, FXint y, FXint w, FXint h);
  // The stock look: back colour, then the border over the whole frame.
  virtual void paintFrame(FXDC& dc, FXint x, FXint y, FXint w, FXint h);
  // The plain paint is the stock look.
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override { paintFrame(dc, x, y, w, h); }

protected:
  FXFrame() = default;
  FXColor baseColor = 0xffc0c0c0;
  FXColor hiliteColor = 0xffffffff;
  FXColor shadowColor = 0xff808080;
  FXColor borderColor = 0xff000000;
  FXint padtop = 0, padbottom = 0, padleft = 0, padright = 0;
  FXint border = 0;
};
