/*
 * A packer that keeps a strip at its top for a title. The title's height enters the default
 * height, the layout and the painting through one method, so the three agree on where the children
 * begin. Setters that can affect the layout ask for a recalculation and a repaint, while the
 * colour only needs the repaint. The class also passes radio button messages between its children
 * and lets its text be read and set by message.
 */
#include "toolkit/FXGroupBox.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXFont.h"

// clang-format off
const FXMapEntry FXGroupBoxMap[] = {
  FXMAPFUNC(SEL_UNCHECK_OTHER, 0,                            FXGroupBox::onUncheckOther),
  FXMAPFUNC(SEL_COMMAND,       FXWindow::ID_SETSTRINGVALUE,  FXGroupBox::onCmdSetStringValue),
  FXMAPFUNC(SEL_COMMAND,       FXWindow::ID_GETSTRINGVALUE,  FXGroupBox::onCmdGetStringValue),
};
// clang-format on
FXIMPLEMENT(FXGroupBox, FXPacker, FXGroupBoxMap, ARRAYNUMBER(FXGroupBoxMap))

FXGroupBox::FXGroupBox(FXWindow* p, const FXWString& text, FXuint opts, FXint x, FXint y,
                       FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb, FXint hs,
                       FXint vs)
    : FXPacker(p, opts, x, y, w, h, pl, pr, pt, pb, hs, vs), label(text) {
  // Without an application the font stays null; the title then measures 0 and is not drawn.
  if (app) {
    font = app->getNormalFont();
    textColor = app->getForeColor();
  }
}

void FXGroupBox::create() {
  FXPacker::create();
  if (font) font->create();
}

// Empty text or a missing font gives 0. paint relies on this: it stops at a zero height, before it
// uses the font.
FXint FXGroupBox::titleHeight() const {
  return (label.length() && font) ? font->getFontHeight() : 0;
}

FXint FXGroupBox::titleWidth() const {
  return (label.length() && font) ? font->getTextWidth(label) : 0;
}

FXint FXGroupBox::titleX() const {
  FXint tw = titleWidth();
  // Right is tested first and wins if both bits are set. With a width of 100 and a title of 40,
  // the text starts at 52 for right, 30 for centre and 8 for left.
  if (options & GROUPBOX_TITLE_RIGHT) return width - tw - 8;
  if (options & GROUPBOX_TITLE_CENTER) return (width - tw) / 2;
  return 8;
}

// The packer's rules with the title's height added above the children, and at least the
// title's width (with its margins) across.
FXint FXGroupBox::getDefaultWidth() {
  FXint w = FXPacker::getDefaultWidth();
  FXint tw = titleWidth();
  // The 16 is the 8 pixel margin on both sides, the 4 the patch's 2 pixels on both sides: a title
  // of 40 asks for at least 60.
  return tw ? FXMAX(w, tw + 16 + 4) : w;
}

FXint FXGroupBox::getDefaultHeight() { return FXPacker::getDefaultHeight() + titleHeight(); }

void FXGroupBox::layout() {
  FXPacking pack = packing();
  // Added to a local copy, so repeated layouts do not pile up padding.
  pack.padtop += titleHeight();
  fxpackChildren(this, pack);
  FXComposite::layout();
}

void FXGroupBox::enable() {
  if (isEnabled()) return;
  FXPacker::enable();
  update();
}

void FXGroupBox::disable() {
  if (!isEnabled()) return;
  FXPacker::disable();
  update();
}

void FXGroupBox::setText(const FXWString& text) {
  if (text == label) return;
  label = text;
  recalc();
  update();
}

void FXGroupBox::setFont(FXFont* fnt) {
  if (!fnt || fnt == font) return;
  font = fnt;
  recalc();
  update();
}

void FXGroupBox::setTextColor(FXColor c) {
  if (c == textColor) return;
  textColor = c;
  update();
}

void FXGroupBox::setGroupBoxStyle(FXuint style) {
  // Other bits in style are ignored, so this cannot alter the frame or packing options.
  const FXuint kStyle = GROUPBOX_TITLE_CENTER | GROUPBOX_TITLE_RIGHT;
  FXuint opts = (options & ~kStyle) | (style & kStyle);
  if (opts == options) return;
  options = opts;
  recalc();
  update();
}

FXuint FXGroupBox::getGroupBoxStyle() const {
  return options & (GROUPBOX_TITLE_CENTER | GROUPBOX_TITLE_RIGHT);
}

long FXGroupBox::onUncheckOther(FXObject* sender, FXSelector, void*) {
  for (FXWindow* c = getFirst(); c; c = c->getNext())
    if (c != sender) c->handle(this, FXSEL(SEL_UNCHECK_RADIO, 0), nullptr);
  return 1;
}

long FXGroupBox::onCmdSetStringValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) setText(*static_cast<const FXWString*>(ptr));
  return 1;
}

long FXGroupBox::onCmdGetStringValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) *static_cast<FXWString*>(ptr) = label;
  return 1;
}

// The border starts half a title height down, so the title sits on its top edge over a
// patch of the back colour; a disabled title is etched.
void FXGroupBox::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  FXWindow::paint(dc, x, y, w, h);
  FXint th = titleHeight();
  // A title 15 high puts the border's top at 7.
  FXint top = th / 2;
  fxdrawFrame(dc, options, {baseColor, hiliteColor, shadowColor, borderColor}, 0, top, width,
              height - top, app ? app->getTheme() : nullptr);
  if (!th) return;
  FXint tx = titleX(), tw = titleWidth();
  dc.setForeground(backColor);
  dc.fillRectangle(tx - 2, 0, tw + 4, th);
  dc.setTextFont(font);
  FXint base = font->getFontAscent();
  const FXwchar* s = label.getBuffer();
  FXuint n = static_cast<FXuint>(label.length());
  if (isEnabled()) {
    dc.setForeground(textColor);
    dc.drawText(tx, base, s, n);
  } else {
    // The highlight goes first, one pixel down and right, so that the shadow text lies over it.
    dc.setForeground(hiliteColor);
    dc.drawText(tx + 1, base + 1, s, n);
    dc.setForeground(shadowColor);
    dc.drawText(tx, base, s, n);
  }
}
