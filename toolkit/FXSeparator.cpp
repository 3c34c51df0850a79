#include "toolkit/FXSeparator.h"

#include "toolkit/FXDC.h"

FXIMPLEMENT(FXHorizontalSeparator, FXFrame, nullptr, 0)
FXIMPLEMENT(FXVerticalSeparator, FXFrame, nullptr, 0)

namespace {
const FXuint kStyles = SEPARATOR_GROOVE | SEPARATOR_RIDGE | SEPARATOR_LINE;

// Draws the rule of the style as two (or one) strips starting at (x, y), along the length
// horizontally or vertically.
void drawRule(FXDC& dc, const FXFrameColors& c, FXuint opts, FXint x, FXint y, FXint length,
              bool horizontal) {
  if (length <= 0) return;
  auto strip = [&](FXColor col, FXint k) {
    dc.setForeground(col);
    if (horizontal)
      dc.fillRectangle(x, y + k, length, 1);
    else
      dc.fillRectangle(x + k, y, 1, length);
  };
  if (opts & SEPARATOR_GROOVE) {
    strip(c.shadow, 0);
    strip(c.hilite, 1);
  } else if (opts & SEPARATOR_RIDGE) {
    strip(c.hilite, 0);
    strip(c.shadow, 1);
  } else if (opts & SEPARATOR_LINE) {
    strip(c.border, 0);
  }
}
}  // namespace

FXint fxseparatorThickness(FXuint opts) {
  if (opts & (SEPARATOR_GROOVE | SEPARATOR_RIDGE)) return 2;
  if (opts & SEPARATOR_LINE) return 1;
  return 0;
}

FXHorizontalSeparator::FXHorizontalSeparator(FXWindow* p, FXuint opts, FXint x, FXint y, FXint w,
                                             FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXFrame(p, opts, x, y, w, h, pl, pr, pt, pb) {}

FXint FXHorizontalSeparator::getDefaultWidth() {
  return padleft + padright + 2 * border + fxseparatorThickness(options);
}

FXint FXHorizontalSeparator::getDefaultHeight() {
  return padtop + padbottom + 2 * border + fxseparatorThickness(options);
}

void FXHorizontalSeparator::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  FXWindow::paint(dc, x, y, w, h);
  drawFrame(dc, 0, 0, width, height);
  FXint t = fxseparatorThickness(options);
  FXint inside = height - padtop - padbottom - 2 * border;
  FXint ry = border + padtop + (inside - t) / 2;
  drawRule(dc, frameColors(), options, border + padleft, ry,
           width - padleft - padright - 2 * border, true);
}

void FXHorizontalSeparator::setSeparatorStyle(FXuint style) {
  FXuint opts = (options & ~kStyles) | (style & kStyles);
  if (opts == options) return;
  options = opts;
  recalc();
  update();
}

FXuint FXHorizontalSeparator::getSeparatorStyle() const { return options & kStyles; }

FXVerticalSeparator::FXVerticalSeparator(FXWindow* p, FXuint opts, FXint x, FXint y, FXint w,
                                         FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXFrame(p, opts, x, y, w, h, pl, pr, pt, pb) {}

FXint FXVerticalSeparator::getDefaultWidth() {
  return padleft + padright + 2 * border + fxseparatorThickness(options);
}

FXint FXVerticalSeparator::getDefaultHeight() {
  return padtop + padbottom + 2 * border + fxseparatorThickness(options);
}

void FXVerticalSeparator::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  FXWindow::paint(dc, x, y, w, h);
  drawFrame(dc, 0, 0, width, height);
  FXint t = fxseparatorThickness(options);
  FXint inside = width - padleft - padright - 2 * border;
  FXint rx = border + padleft + (inside - t) / 2;
  drawRule(dc, frameColors(), options, rx, border + padtop,
           height - padtop - padbottom - 2 * border, false);
}

void FXVerticalSeparator::setSeparatorStyle(FXuint style) {
  FXuint opts = (options & ~kStyles) | (style & kStyles);
  if (opts == options) return;
  options = opts;
  recalc();
  update();
}

FXuint FXVerticalSeparator::getSeparatorStyle() const { return options & kStyles; }
