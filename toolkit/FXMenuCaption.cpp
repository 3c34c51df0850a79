/*
 * Builds one menu line from a tab-separated text and draws it: background, optional icon, then a
 * label with its hot-key letter underlined. The constructor and setText turn the marked text into
 * three values that must match, the shown label, the underline offset and the key code. Changes
 * that affect the size ask for a new layout and a repaint, while colour changes only repaint. An
 * update can also gray or hide the line, depending on whether its target answered.
 */
#include "toolkit/FXMenuCaption.h"

#include "toolkit/FXAccelTable.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXFont.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXLabel.h"
#include "toolkit/fxdiag.h"

FXDEFMAP(FXMenuCaption) FXMenuCaptionMap[] = {
    FXMAPFUNC(SEL_UPDATE, 0, FXMenuCaption::onUpdate),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETSTRINGVALUE, FXMenuCaption::onCmdGetStringValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETSTRINGVALUE, FXMenuCaption::onCmdSetStringValue),
};
FXIMPLEMENT(FXMenuCaption, FXWindow, FXMenuCaptionMap, ARRAYNUMBER(FXMenuCaptionMap))

FXMenuCaption::FXMenuCaption(FXComposite* p, const FXWString& text, FXIcon* ic, FXuint opts)
    : FXWindow(p, opts, 0, 0, 0, 0), icon(ic) {
  // Section 0 is the label with its "&" mark, section 2 the help: "&Open\tCtrl+O\tOpens a file"
  // gives the label "Open", hotoff 0 and that help. Section 1 is not read here; FXMenuCommand
  // takes it as its accelerator.
  FXWString field = text.section(0, u'\t');
  hotkey = fxparseHotKey(field.getTerminatedBuffer());
  label = fxstripHotKey(field, &hotoff);
  help = text.section(2, u'\t');
  if (app) {
    font = app->getNormalFont();
    textColor = app->getForeColor();
    seltextColor = app->getSelforeColor();
    selbackColor = app->getSelbackColor();
    hiliteColor = app->getHiliteColor();
    shadowColor = app->getShadowColor();
    backColor = app->getBaseColor();
  }
  flags |= FLAG_SHOWN;
}

void FXMenuCaption::setText(const FXWString& text) {
  FXint off;
  FXWString field = text.section(0, u'\t');
  FXWString shown = fxstripHotKey(field, &off);
  // The offset is compared too: going from "&Save" to "S&ave" leaves the shown label alike but
  // moves the underline and changes the key.
  if (shown == label && off == hotoff) return;
  label = shown;
  hotoff = off;
  hotkey = fxparseHotKey(field.getTerminatedBuffer());
  recalc();
  update();
}

void FXMenuCaption::setIcon(FXIcon* ic) {
  if (ic == icon) return;
  icon = ic;
  recalc();
  update();
}

void FXMenuCaption::setFont(FXFont* fnt) {
  if (!fnt) fxerror("%s::setFont: NULL font specified.\n", getClassName());
  if (fnt == font) return;
  font = fnt;
  recalc();
  update();
}

#define FXMENU_COLOR_SETTER(Name, member) \
  void FXMenuCaption::set##Name(FXColor c) { \
    if (c == member) return;                 \
    member = c;                              \
    update();                                \
  }
FXMENU_COLOR_SETTER(TextColor, textColor)
FXMENU_COLOR_SETTER(SelTextColor, seltextColor)
FXMENU_COLOR_SETTER(SelBackColor, selbackColor)
FXMENU_COLOR_SETTER(HiliteColor, hiliteColor)
FXMENU_COLOR_SETTER(ShadowColor, shadowColor)
#undef FXMENU_COLOR_SETTER

FXint FXMenuCaption::textWidth(const FXWString& s) const {
  return font && s.length() ? font->getTextWidth(s) : 0;
}

// An icon 16 wide gives 24; one 12 wide gives 20, raised to LEADSPACE (22), so its label lines up
// with those of entries without an icon.
FXint FXMenuCaption::iconSpace() const {
  // The icon sits 3 pixels in, with 5 pixels before the label.
  return icon ? FXMAX(static_cast<FXint>(LEADSPACE), icon->getWidth() + 8) : LEADSPACE;
}

FXint FXMenuCaption::getDefaultWidth() { return iconSpace() + textWidth(label) + TRAILSPACE; }

FXint FXMenuCaption::getDefaultHeight() {
  FXint th = 0, ih = 0;
  if (label.length() && font) th = font->getFontHeight() + 5;
  if (icon) ih = icon->getHeight() + 5;
  return FXMAX(th, ih);
}

void FXMenuCaption::enable() {
  if (flags & FLAG_ENABLED) return;
  FXWindow::enable();
  update();
}

void FXMenuCaption::disable() {
  if (!(flags & FLAG_ENABLED)) return;
  FXWindow::disable();
  // A grayed entry must not stay highlighted.
  flags &= ~FLAG_ACTIVE;
  update();
}

void FXMenuCaption::drawLabel(FXDC& dc, FXint xx, const FXWString& accel, FXint ax, FXColor col) {
  if (!font) return;
  // The baseline that centres the font's line in the entry: height 20, font height 14 and ascent
  // 11 give 11 + 3 = 14.
  const FXint yy = font->getFontAscent() + (height - font->getFontHeight()) / 2;
  dc.setTextFont(font);
  auto text = [&](FXint dx) {
    if (label.length())
      dc.drawText(xx + dx, yy + dx, label.getBuffer(), static_cast<FXuint>(label.length()));
    if (accel.length())
      dc.drawText(ax + dx, yy + dx, accel.getBuffer(), static_cast<FXuint>(accel.length()));
    // Only the marked character is underlined, starting after the width of the text before it; an
    // offset of -1 draws no line.
    if (hotoff >= 0 && hotoff < label.length()) {
      const FXint ux = font->getTextWidth(label.getBuffer(), static_cast<FXuint>(hotoff));
      const FXint uw = font->getTextWidth(label.getBuffer() + hotoff, 1);
      dc.fillRectangle(xx + dx + ux, yy + dx + 1, uw, 1);
    }
  };
  if (!(flags & FLAG_ENABLED)) {
    // Etched: a lit copy one pixel right of and below the shadow-coloured text.
    dc.setForeground(hiliteColor);
    // The lit copy goes first, so that the shadow-coloured text covers it where the two overlap.
    text(1);
    dc.setForeground(shadowColor);
    text(0);
  } else {
    dc.setForeground(col);
    text(0);
  }
}

void FXMenuCaption::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  dc.setForeground(backColor);
  dc.fillRectangle(x, y, w, h);
  if (icon) {
    const FXint iy = (height - icon->getHeight()) / 2;
    if (flags & FLAG_ENABLED)
      dc.drawIcon(icon, 3, iy);
    else
      dc.drawIconShaded(icon, 3, iy);
  }
  drawLabel(dc, iconSpace(), FXWString(), 0, textColor);
}

long FXMenuCaption::onUpdate(FXObject* sender, FXSelector sel, void* ptr) {
  // Auto-gray and auto-hide entries follow whether their target answers the update.
  const bool answered = FXWindow::onUpdate(sender, sel, ptr) != 0;
  // The layout is redone only when the visibility flips, not on each update.
  if (options & MENU_AUTOHIDE) {
    if (!answered && shown()) {
      hide();
      recalc();
    } else if (answered && !shown()) {
      show();
      recalc();
    }
  }
  if (options & MENU_AUTOGRAY) {
    if (answered)
      enable();
    else
      disable();
  }
  return 1;
}

long FXMenuCaption::onCmdGetStringValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) *static_cast<FXWString*>(ptr) = label;
  return 1;
}

long FXMenuCaption::onCmdSetStringValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) setText(*static_cast<const FXWString*>(ptr));
  return 1;
}
