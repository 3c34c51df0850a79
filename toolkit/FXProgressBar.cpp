#include "toolkit/FXProgressBar.h"

#include <cstdint>

#include "toolkit/FXApp.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXFont.h"
#include "toolkit/FXTheme.h"
#include "toolkit/fxdiag.h"

FXDEFMAP(FXProgressBar) FXProgressBarMap[] = {
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETVALUE, FXProgressBar::onCmdSetValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETINTVALUE, FXProgressBar::onCmdSetIntValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETINTVALUE, FXProgressBar::onCmdGetIntValue),
};
FXIMPLEMENT(FXProgressBar, FXFrame, FXProgressBarMap, ARRAYNUMBER(FXProgressBarMap))

namespace {
const FXuint kStyleMask = PROGRESSBAR_VERTICAL | PROGRESSBAR_PERCENTAGE | PROGRESSBAR_DIAL;
}

FXProgressBar::FXProgressBar(FXWindow* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x,
                             FXint y, FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXFrame(p, opts, x, y, w, h, pl, pr, pt, pb) {
  target = tgt;
  message = sel;
  if (app) {
    font = app->getNormalFont();
    barBGColor = app->getBackColor();
    barColor = app->getSelbackColor();
    textNumColor = app->getSelbackColor();
    textAltColor = app->getSelforeColor();
  }
}

FXint FXProgressBar::filledLength(FXuint value, FXint length) const {
  if (total == 0 || length <= 0) return 0;
  if (value > total) value = total;
  return static_cast<FXint>(static_cast<FXulong>(value) * static_cast<FXulong>(length) / total);
}

void FXProgressBar::updateChange(FXuint old) {
  FXTheme* theme = app ? app->getTheme() : nullptr;
  if (theme && theme->updateProgressBar(this, progress, old)) return;
  // The percentage and the dial change with any value: the whole inside then.
  FXint ix = border + padleft, iy = border + padtop;
  FXint iw = width - 2 * border - padleft - padright, ih = height - 2 * border - padtop - padbottom;
  if (options & (PROGRESSBAR_PERCENTAGE | PROGRESSBAR_DIAL)) {
    update(ix, iy, iw, ih);
    return;
  }
  if (isVertical()) {
    FXint a = filledLength(old, ih), b = filledLength(progress, ih);
    if (a != b) update(ix, iy + ih - FXMAX(a, b), iw, FXMAX(a, b) - FXMIN(a, b));
  } else {
    FXint a = filledLength(old, iw), b = filledLength(progress, iw);
    if (a != b) update(ix + FXMIN(a, b), iy, FXMAX(a, b) - FXMIN(a, b), ih);
  }
}

void FXProgressBar::setProgress(FXuint value) {
  if (value > total) value = total;
  if (value == progress) return;
  FXuint old = progress;
  progress = value;
  updateChange(old);
}

void FXProgressBar::setTotal(FXuint value) {
  if (value == total) return;
  total = value;
  if (progress > total) progress = total;
  update(0, 0, width, height);
}

void FXProgressBar::increment(FXuint value) {
  FXuint room = total - progress;
  setProgress(progress + (value > room ? room : value));
}

void FXProgressBar::hideNumber() {
  if (!(options & PROGRESSBAR_PERCENTAGE)) return;
  options &= ~PROGRESSBAR_PERCENTAGE;
  recalc();
  update(0, 0, width, height);
}

void FXProgressBar::showNumber() {
  if (options & PROGRESSBAR_PERCENTAGE) return;
  options |= PROGRESSBAR_PERCENTAGE;
  recalc();
  update(0, 0, width, height);
}

void FXProgressBar::setBarSize(FXint size) {
  if (size < 1) size = 1;
  if (size == barsize) return;
  barsize = size;
  recalc();
  update(0, 0, width, height);
}

void FXProgressBar::setBarColor(FXColor c) {
  if (c == barColor) return;
  barColor = c;
  update(0, 0, width, height);
}

void FXProgressBar::setBarBGColor(FXColor c) {
  if (c == barBGColor) return;
  barBGColor = c;
  update(0, 0, width, height);
}

void FXProgressBar::setTextColor(FXColor c) {
  if (c == textNumColor) return;
  textNumColor = c;
  update(0, 0, width, height);
}

void FXProgressBar::setTextAltColor(FXColor c) {
  if (c == textAltColor) return;
  textAltColor = c;
  update(0, 0, width, height);
}

void FXProgressBar::setFont(FXFont* f) {
  if (!f) fxerror("%s::setFont: NULL font specified.\n", getClassName());
  if (f == font) return;
  font = f;
  recalc();
  update(0, 0, width, height);
}

void FXProgressBar::setBarStyle(FXuint style) {
  FXuint opts = (options & ~kStyleMask) | (style & kStyleMask);
  if (opts == options) return;
  options = opts;
  recalc();
  update(0, 0, width, height);
}

FXuint FXProgressBar::getBarStyle() const { return options & kStyleMask; }

FXint FXProgressBar::getDefaultWidth() {
  FXint w = 1;
  if (options & (PROGRESSBAR_VERTICAL | PROGRESSBAR_DIAL)) {
    w = barsize;
    if ((options & PROGRESSBAR_PERCENTAGE) && font) w = FXMAX(w, font->getTextWidth(u"100%", 4));
  }
  return w + padleft + padright + 2 * border;
}

FXint FXProgressBar::getDefaultHeight() {
  FXint h = 1;
  if (!(options & PROGRESSBAR_VERTICAL) || (options & PROGRESSBAR_DIAL)) {
    h = barsize;
    if ((options & PROGRESSBAR_PERCENTAGE) && font) h = FXMAX(h, font->getFontHeight());
  }
  return h + padtop + padbottom + 2 * border;
}

void FXProgressBar::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  // The paddings in the back colour, then the frame.
  dc.setForeground(backColor);
  dc.fillRectangle(border, border, width - 2 * border, height - 2 * border);
  drawFrame(dc, 0, 0, width, height);
  FXint ix = border + padleft, iy = border + padtop;
  FXint iw = width - 2 * border - padleft - padright, ih = height - 2 * border - padtop - padbottom;
  if (iw <= 0 || ih <= 0) return;
  if (options & PROGRESSBAR_DIAL) {
    paintDial(dc, ix, iy, iw, ih);
    return;
  }
  // The filled part (fx, fy, fw, fh) and the empty one (ex, ey, ew, eh).
  FXint fx = ix, fy = iy, fw = iw, fh = ih, ex = ix, ey = iy, ew = iw, eh = ih;
  if (isVertical()) {
    fh = filledLength(progress, ih);
    fy = iy + ih - fh;
    eh = ih - fh;
  } else {
    fw = filledLength(progress, iw);
    ex = ix + fw;
    ew = iw - fw;
  }
  dc.setForeground(barColor);
  if (fw > 0 && fh > 0) dc.fillRectangle(fx, fy, fw, fh);
  dc.setForeground(barBGColor);
  if (ew > 0 && eh > 0) dc.fillRectangle(ex, ey, ew, eh);
  if (!(options & PROGRESSBAR_PERCENTAGE) || !font) return;
  FXWString text = percentText();
  const FXwchar* t = text.getBuffer();
  FXuint n = static_cast<FXuint>(text.length());
  FXint tx = ix + (iw - font->getTextWidth(t, n)) / 2;
  FXint ty = iy + (ih - font->getFontHeight()) / 2 + font->getFontAscent();
  dc.setTextFont(font);
  // Each part shows the text in its own colour, clipped to the part and the paint area.
  auto part = [&](FXint px, FXint py, FXint pw, FXint ph, FXColor c) {
    FXint x1 = FXMAX(px, x), y1 = FXMAX(py, y);
    FXint x2 = FXMIN(px + pw, x + w), y2 = FXMIN(py + ph, y + h);
    if (x1 >= x2 || y1 >= y2) return;
    dc.setClipRectangle(x1, y1, x2 - x1, y2 - y1);
    dc.setForeground(c);
    dc.drawText(tx, ty, t, n);
  };
  part(fx, fy, fw, fh, textAltColor);
  part(ex, ey, ew, eh, textNumColor);
  dc.setClipRectangle(x, y, w, h);
}

FXWString FXProgressBar::percentText() const {
  FXuint percent = total ? static_cast<FXuint>(static_cast<FXulong>(progress) * 100 / total) : 0;
  return FXStringVal(percent) + u"%";
}

void FXProgressBar::paintDial(FXDC& dc, FXint ix, FXint iy, FXint iw, FXint ih) {
  // A disc filled clockwise from the top, the percentage in its middle.
  FXint d = FXMIN(iw, ih);
  FXint x = ix + (iw - d) / 2, y = iy + (ih - d) / 2;
  const FXint full = 360 * 64;
  FXint filled = total ? static_cast<FXint>(static_cast<FXulong>(progress) * full / total) : 0;
  dc.setForeground(barBGColor);
  dc.fillArc(x, y, d, d, 0, full);
  if (filled > 0) {
    dc.setForeground(barColor);
    dc.fillArc(x, y, d, d, 90 * 64, -filled);
  }
  dc.setForeground(shadowColor);
  dc.drawArc(x, y, d, d, 45 * 64, 180 * 64);
  dc.setForeground(hiliteColor);
  dc.drawArc(x, y, d, d, 225 * 64, 180 * 64);
  if (!(options & PROGRESSBAR_PERCENTAGE) || !font) return;
  FXWString text = percentText();
  FXuint n = static_cast<FXuint>(text.length());
  dc.setTextFont(font);
  dc.setForeground(textNumColor);
  dc.drawText(x + (d - font->getTextWidth(text.getBuffer(), n)) / 2,
              y + (d - font->getFontHeight()) / 2 + font->getFontAscent(), text.getBuffer(), n);
}

void FXProgressBar::paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  FXTheme* theme = app ? app->getTheme() : nullptr;
  auto* wdc = dynamic_cast<FXDCWindow*>(&dc);
  if (theme && wdc && theme->drawProgressBar(*wdc, this)) return;
  paint(dc, x, y, w, h);
}

long FXProgressBar::onCmdSetValue(FXObject*, FXSelector, void* ptr) {
  setProgress(static_cast<FXuint>(reinterpret_cast<std::uintptr_t>(ptr)));
  return 1;
}

long FXProgressBar::onCmdSetIntValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) {
    FXint v = *static_cast<FXint*>(ptr);
    setProgress(v < 0 ? 0u : static_cast<FXuint>(v));
  }
  return 1;
}

long FXProgressBar::onCmdGetIntValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) *static_cast<FXint*>(ptr) = static_cast<FXint>(progress);
  return 1;
}
