/*
 * Keeps two labels in step with a slider's value and paints the slider as two filled parts with
 * the head between them. Construction, a new range or a changed percentage leads to formatTexts,
 * which stores the percentage and both label strings; paint only reads them, together with pos and
 * the colours. The stored percentage also serves as the test for whether the labels are out of
 * date, so it must be written together with the texts, as formatTexts does.
 */
#include "widgets/FXQSizer.h"

#include <unicode/fmtable.h>

#include "resources/format.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXFont.h"

FXIMPLEMENT(FXQSizer, FXSlider, nullptr, 0)

namespace {
// Vertical and arrow bits, which a sizer never has.
const FXuint kNotSizerOptions = SLIDER_VERTICAL | SLIDER_ARROW_UP | SLIDER_ARROW_DOWN;
const char16_t* const kPercentPattern = u"{0}%";
// The inside of the double sunken rectangle lies this far in.
const FXint kInset = 2;

FXWString formatted(const FXWString& pattern, FXint a, FXint b) {
  icu::Formattable args[2] = {icu::Formattable(static_cast<int32_t>(a)),
                              icu::Formattable(static_cast<int32_t>(b))};
  icu::UnicodeString out;
  UErrorCode status = U_ZERO_ERROR;
  format_message(pattern, args, 2, out, status);
  // A pattern that can't be formatted gives an empty text, which paint skips, so a bad pattern
  // costs the label and nothing else.
  return U_SUCCESS(status) ? FXWString(out) : FXWString();
}
}  // namespace

// The vertical and arrow bits are masked out because paint knows only a horizontal bar. The
// patterns must be set before formatTexts runs. Without an application the font stays null, and
// the labels are formatted but not drawn.
FXQSizer::FXQSizer(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x, FXint y,
                   FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXSlider(p, tgt, sel, (opts & ~kNotSizerOptions) | SLIDER_INSIDE_BAR, x, y, w, h, pl, pr, pt, pb),
      leftPattern(kPercentPattern),
      rightPattern(kPercentPattern) {
  if (app) font = app->getNormalFont();
  slotColor = 0xFFFF0000;
  formatTexts(pos);
}

// The share of the range left of the value; an empty range has no share.
FXint FXQSizer::percentOf(FXint value) const {
  // Widened to 64 bits before the subtraction and the product, so that distant range ends don't
  // overflow. With the range 0 to 8 and the value 3 the share is 300 / 8 = 37, rounded down.
  const FXlong span = static_cast<FXlong>(range[1]) - range[0];
  if (span <= 0) return 0;
  return static_cast<FXint>((static_cast<FXlong>(value) - range[0]) * scale / span);
}

void FXQSizer::formatTexts(FXint value) {
  percentage = percentOf(value);
  leftText = formatted(leftPattern, percentage, value - range[0]);
  // The right share is what the left one leaves of scale, not a division of its own, so the two
  // add up to 100 in spite of rounding: 37 leaves 63.
  rightText = formatted(rightPattern, scale - percentage, range[1] - value);
  update();
}

void FXQSizer::setValue(FXint value) {
  FXSlider::setValue(value);
  // Reads pos back after the base class has run, since paint places the head by pos too.
  updateTexts(pos);
}

void FXQSizer::updateTexts(FXint value) {
  if (percentOf(value) == percentage) return;
  formatTexts(value);
}

void FXQSizer::setRange(FXint lo, FXint hi) {
  FXSlider::setRange(lo, hi);
  formatTexts(pos);
}

void FXQSizer::setLeftPattern(const FXWString& pattern) {
  leftPattern = pattern;
  update();
}

void FXQSizer::setRightPattern(const FXWString& pattern) {
  rightPattern = pattern;
  update();
}

FXint FXQSizer::getDefaultHeight() { return (font ? font->getFontHeight() : 0) + 10; }

void FXQSizer::paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) { paint(dc, x, y, w, h); }

void FXQSizer::paint(FXDC& dc, FXint, FXint, FXint, FXint) {
  headpos = headPosOf(pos);
  const FXint b = border;
  const FXint innerW = width - 2 * b - padleft - padright;
  const FXint innerH = height - 2 * b - padtop - padbottom;
  drawFrame(dc, 0, 0, width, height);
  dc.setForeground(backColor);
  dc.fillRectangle(b, b, width - 2 * b, padtop);
  dc.fillRectangle(b, height - b - padbottom, width - 2 * b, padbottom);
  dc.fillRectangle(b, b, padleft, height - 2 * b);
  dc.fillRectangle(width - b - padright, b, padright, height - 2 * b);
  // The frame and the padding are painted by now; an inside of 4 pixels or fewer either way is
  // used up by the sunken edge and leaves no room for the parts.
  if (innerW <= 2 * kInset || innerH <= 2 * kInset) return;
  const FXint ix = b + padleft, iy = b + padtop;
  fxdrawDoubleSunkenRectangle(dc, frameColors(), ix, iy, innerW, innerH);
  const FXint x0 = ix + kInset, y0 = iy + kInset;
  const FXint partH = innerH - 2 * kInset;
  const FXint right = ix + innerW - kInset;
  const FXint leftW = FXMAX(headpos - x0, 0);
  const FXint rightX = headpos + headsize;
  const FXint rightW = FXMAX(right - rightX, 0);
  FXint baseline = y0;
  if (font) {
    dc.setTextFont(font);
    baseline = y0 + (partH - font->getFontHeight()) / 2 + font->getFontAscent();
  }
  auto label = [&](const FXWString& text, FXint px, FXint pw, FXColor color) {
    if (!font || text.isEmpty() || pw <= 0) return;
    const FXint tw = font->getTextWidth(text);
    dc.setClipRectangle(px, y0, pw, partH);
    dc.setForeground(color);
    // A text narrower than its part is centred: 24 pixels in 40 start 8 in. A wider one starts at
    // the part's left edge and loses its end to the clip rectangle.
    dc.drawText(FXMAX(px, px + (pw - tw) / 2), baseline, text.getBuffer(),
                static_cast<FXuint>(text.length()));
    dc.clearClipRectangle();
  };
  // The left part in the slot colour, labelled in the remainder colour...
  dc.setForeground(slotColor);
  dc.fillRectangle(x0, y0, leftW, partH);
  label(leftText, x0, leftW, remainderColor);
  // ...the head between the parts...
  drawSliderHead(dc, headpos, y0, headsize, partH);
  // ...and the right part the other way round.
  dc.setForeground(remainderColor);
  dc.fillRectangle(rightX, y0, rightW, partH);
  label(rightText, rightX, rightW, slotColor);
}
