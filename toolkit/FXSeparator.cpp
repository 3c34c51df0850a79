/*
 * Sizes and paints a one- or two-pixel rule inside a frame. The style bits in options choose both
 * the thickness that the default size reserves and the strips that paint fills, so the two agree.
 * A style change stores the new bits, then asks for a new layout and a repaint.
 */
#include "toolkit/FXSeparator.h"

#include "toolkit/FXDC.h"

FXIMPLEMENT(FXSeparator, FXFrame, nullptr, 0)
FXIMPLEMENT(FXHorizontalSeparator, FXSeparator, nullptr, 0)
FXIMPLEMENT(FXVerticalSeparator, FXSeparator, nullptr, 0)

FXint fxseparatorThickness(FXuint opts) {
  if (opts & (SEPARATOR_GROOVE | SEPARATOR_RIDGE)) return 2;
  if (opts & SEPARATOR_LINE) return 1;
  return 0;
}

FXSeparator::FXSeparator(FXWindow* p, bool vert, FXuint opts, FXint x, FXint y, FXint w, FXint h,
                         FXint pl, FXint pr, FXint pt, FXint pb)
    : FXFrame(p, opts, x, y, w, h, pl, pr, pt, pb), vertical(vert) {}

FXint FXSeparator::getDefaultWidth() {
  // The thickness counts in both directions: a horizontal groove with side padding 1 and no border
  // is 1 + 1 + 2 = 4 wide and 2 high.
  return padleft + padright + 2 * border + fxseparatorThickness(options);
}

FXint FXSeparator::getDefaultHeight() {
  return padtop + padbottom + 2 * border + fxseparatorThickness(options);
}

void FXSeparator::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  FXWindow::paint(dc, x, y, w, h);
  drawFrame(dc, 0, 0, width, height);
  // The rule runs along the inside, centred across it.
  FXint t = fxseparatorThickness(options);
  FXint left = border + padleft, top = border + padtop;
  FXint iw = width - padleft - padright - 2 * border;
  FXint ih = height - padtop - padbottom - 2 * border;
  FXint length = vertical ? ih : iw;
  if (length <= 0 || t == 0) return;
  // With 10 pixels across and a groove, (10 - 2) / 2 = 4 puts the strips at offsets 4 and 5.
  FXint across = vertical ? left + (iw - t) / 2 : top + (ih - t) / 2;
  FXFrameColors c = frameColors();
  auto strip = [&](FXColor col, FXint k) {
    dc.setForeground(col);
    if (vertical)
      dc.fillRectangle(across + k, top, 1, length);
    else
      dc.fillRectangle(left, across + k, length, 1);
  };
  if (options & SEPARATOR_GROOVE) {
    strip(c.shadow, 0);
    strip(c.hilite, 1);
  } else if (options & SEPARATOR_RIDGE) {
    strip(c.hilite, 0);
    strip(c.shadow, 1);
  } else {
    strip(c.border, 0);
  }
}

void FXSeparator::setSeparatorStyle(FXuint style) {
  // Replaces the style bits alone, since options also carries the frame and layout bits.
  FXuint opts = (options & ~SEPARATOR_MASK) | (style & SEPARATOR_MASK);
  if (opts == options) return;
  options = opts;
  recalc();
  update();
}
