/*
 * Draws the borders of framed widgets, from a single line to two-pixel bevels. The style bits in
 * the options select one drawing routine and also give the border width, so the two must change
 * together. Painting fills the exposed area with the back colour and then draws the frame around
 * the whole widget. The rectangle routines are free functions that take their colours as an
 * argument, so they need no widget; each ignores an empty rectangle, and where lines of different
 * colours cross, the later one wins.
 */
#include "toolkit/FXFrame.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXTheme.h"

FXIMPLEMENT(FXFrame, FXWindow, nullptr, 0)

FXint fxframeBorderWidth(FXuint style) {
  // Thick is tested first because it can be combined with the other bits: sunken and thick
  // together give 2, not 1.
  if (style & FRAME_THICK) return 2;
  if (style & (FRAME_SUNKEN | FRAME_RAISED)) return 1;
  return 0;
}

FXFrame::FXFrame(FXWindow* p, FXuint opts, FXint x, FXint y, FXint w, FXint h, FXint pl, FXint pr,
                 FXint pt, FXint pb)
    : FXWindow(p, opts, x, y, w, h), padtop(pt), padbottom(pb), padleft(pl), padright(pr),
      border(fxframeBorderWidth(opts)) {
  // Widgets are shown from the start; only top-level windows wait for show.
  flags |= FLAG_SHOWN;
  // The colours are copied once here, so each frame has its own set.
  if (app) {
    baseColor = app->getBaseColor();
    hiliteColor = app->getHiliteColor();
    shadowColor = app->getShadowColor();
    borderColor = app->getBorderColor();
    backColor = app->getBaseColor();
  }
}

void FXFrame::setFrameStyle(FXuint style) {
  // Only the frame bits are replaced; other options in style are ignored. The layout is
  // recalculated only on a real change, after the border width has been brought in line.
  FXuint opts = (options & ~FRAME_MASK) | (style & FRAME_MASK);
  if (opts != options) {
    options = opts;
    border = fxframeBorderWidth(opts);
    recalc();
  }
}

namespace {
void edge(FXDC& dc, FXColor c, FXint x, FXint y, FXint w, FXint h) {
  dc.setForeground(c);
  dc.fillRectangle(x, y, w, h);
}
}  // namespace

void fxdrawBorderRectangle(FXDC& dc, const FXFrameColors& c, FXint x, FXint y, FXint w, FXint h) {
  if (w <= 0 || h <= 0) return;
  dc.setForeground(c.border);
  // One less in each direction puts the far lines on the last column and row inside the area: x =
  // 0 and w = 10 end at column 9.
  dc.drawRectangle(x, y, w - 1, h - 1);
}

void fxdrawRaisedRectangle(FXDC& dc, const FXFrameColors& c, FXint x, FXint y, FXint w, FXint h) {
  if (w <= 0 || h <= 0) return;
  edge(dc, c.shadow, x, y + h - 1, w, 1);
  edge(dc, c.shadow, x + w - 1, y, 1, h);
  if (w > 1 && h > 1) {
    // The light lines stop one pixel short, leaving the top-right and bottom-left corners to the
    // shadow. At a width of 10 they cover columns 0 to 8.
    edge(dc, c.hilite, x, y, w - 1, 1);
    edge(dc, c.hilite, x, y, 1, h - 1);
  }
}

void fxdrawSunkenRectangle(FXDC& dc, const FXFrameColors& c, FXint x, FXint y, FXint w, FXint h) {
  if (w <= 0 || h <= 0) return;
  edge(dc, c.shadow, x, y, w, 1);
  edge(dc, c.shadow, x, y, 1, h);
  if (w > 1 && h > 1) {
    // Drawn at full length after the shadow, these lines take over the top-right and bottom-left
    // corners.
    edge(dc, c.hilite, x, y + h - 1, w, 1);
    edge(dc, c.hilite, x + w - 1, y, 1, h);
  }
}

void fxdrawRidgeRectangle(FXDC& dc, const FXFrameColors& c, FXint x, FXint y, FXint w, FXint h) {
  if (w <= 0 || h <= 0) return;
  edge(dc, c.hilite, x, y, w, 1);
  edge(dc, c.hilite, x, y, 1, h);
  edge(dc, c.shadow, x, y + h - 1, w, 1);
  edge(dc, c.shadow, x + w - 1, y, 1, h);
  if (w > 1 && h > 1) {
    edge(dc, c.hilite, x + 1, y + h - 2, w - 2, 1);
    edge(dc, c.hilite, x + w - 2, y + 1, 1, h - 2);
    // The inner ring reverses the outer colours. The length w - 3 spares its far corner: at a
    // width of 10 the shadow covers columns 1 to 7 and column 8 stays light.
    edge(dc, c.shadow, x + 1, y + 1, w - 3, 1);
    edge(dc, c.shadow, x + 1, y + 1, 1, h - 3);
  }
}

void fxdrawGrooveRectangle(FXDC& dc, const FXFrameColors& c, FXint x, FXint y, FXint w, FXint h) {
  if (w <= 0 || h <= 0) return;
  edge(dc, c.shadow, x, y, w, 1);
  edge(dc, c.shadow, x, y, 1, h);
  edge(dc, c.hilite, x, y + h - 1, w, 1);
  edge(dc, c.hilite, x + w - 1, y, 1, h);
  // Same geometry as the ridge with shadow and hilite exchanged, so the line looks cut in instead
  // of standing out.
  if (w > 1 && h > 1) {
    edge(dc, c.shadow, x + 1, y + h - 2, w - 2, 1);
    edge(dc, c.shadow, x + w - 2, y + 1, 1, h - 2);
    edge(dc, c.hilite, x + 1, y + 1, w - 3, 1);
    edge(dc, c.hilite, x + 1, y + 1, 1, h - 3);
  }
}

void fxdrawDoubleRaisedRectangle(FXDC& dc, const FXFrameColors& c, FXint x, FXint y, FXint w,
                                 FXint h) {
  if (w <= 0 || h <= 0) return;
  edge(dc, c.hilite, x, y, w - 1, 1);
  edge(dc, c.hilite, x, y, 1, h - 1);
  edge(dc, c.border, x, y + h - 1, w, 1);
  edge(dc, c.border, x + w - 1, y, 1, h);
  if (w > 1 && h > 1) {
    edge(dc, c.base, x + 1, y + 1, w - 2, 1);
    edge(dc, c.base, x + 1, y + 1, 1, h - 2);
    // Must follow the base lines, which run the full inner length: the shadow overwrites their
    // ends at the inner corners.
    edge(dc, c.shadow, x + 1, y + h - 2, w - 2, 1);
    edge(dc, c.shadow, x + w - 2, y + 1, 1, h - 2);
  }
}

void fxdrawDoubleSunkenRectangle(FXDC& dc, const FXFrameColors& c, FXint x, FXint y, FXint w,
                                 FXint h) {
  if (w <= 0 || h <= 0) return;
  edge(dc, c.shadow, x, y, w - 1, 1);
  edge(dc, c.shadow, x, y, 1, h - 1);
  edge(dc, c.hilite, x, y + h - 1, w, 1);
  edge(dc, c.hilite, x + w - 1, y, 1, h);
  if (w > 1 && h > 1) {
    // From 3 by 3 up, lines of different colours do not overlap here, because the top and left
    // ones stop short of the far corners.
    edge(dc, c.border, x + 1, y + 1, w - 3, 1);
    edge(dc, c.border, x + 1, y + 1, 1, h - 3);
    edge(dc, c.base, x + 1, y + h - 2, w - 2, 1);
    edge(dc, c.base, x + w - 2, y + 1, 1, h - 2);
  }
}

void fxdrawFrame(FXDC& dc, FXuint style, const FXFrameColors& c, FXint x, FXint y, FXint w,
                 FXint h, FXTheme* theme) {
  // The masked bits must equal a case exactly; any other combination draws nothing.
  switch (style & FRAME_MASK) {
    case FRAME_LINE:
      fxdrawBorderRectangle(dc, c, x, y, w, h);
      break;
    case FRAME_SUNKEN:
      fxdrawSunkenRectangle(dc, c, x, y, w, h);
      break;
    case FRAME_RAISED:
      fxdrawRaisedRectangle(dc, c, x, y, w, h);
      break;
    case FRAME_GROOVE:
      fxdrawGrooveRectangle(dc, c, x, y, w, h);
      break;
    case FRAME_RIDGE:
      fxdrawRidgeRectangle(dc, c, x, y, w, h);
      break;
    case FRAME_SUNKEN | FRAME_THICK: {
      auto* wdc = dynamic_cast<FXDCWindow*>(&dc);
      // This is the only style offered to the theme, and only on a window context. If the theme
      // returns false, the built-in bevel is drawn.
      if (theme && wdc && theme->drawDoubleSunkenFrame(*wdc, x, y, w, h)) break;
      fxdrawDoubleSunkenRectangle(dc, c, x, y, w, h);
      break;
    }
    case FRAME_RAISED | FRAME_THICK:
      fxdrawDoubleRaisedRectangle(dc, c, x, y, w, h);
      break;
  }
}

void FXFrame::drawFrame(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  fxdrawFrame(dc, options, frameColors(), x, y, w, h, app ? app->getTheme() : nullptr);
}

void FXFrame::paintFrame(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  dc.setForeground(backColor);
  dc.fillRectangle(x, y, w, h);
  // The frame comes after the fill, which would otherwise cover it, and uses the full widget size
  // because its edges do not depend on the exposed area.
  drawFrame(dc, 0, 0, width, height);
}
