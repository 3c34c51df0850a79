/*
 * Draws the small buttons of an MDI window frame and sizes them: four glyph buttons sharing one
 * base, and a window menu button built on the menu button class. For a glyph button, the base
 * paints background and frame, works out the glyph's origin and leaves the glyph colour in the
 * device context, then the subclass draws its shape from there. Themed painting offers the job to
 * the application's theme first and falls back to this drawing when the theme declines. Tip texts
 * come from one shared table that the constructors read, so an application should fill it before
 * creating the buttons.
 */
#include "toolkit/FXMDIButton.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXMDIChild.h"
#include "toolkit/FXTheme.h"

// Registered as abstract because kind() and drawGlyph() come from the four subclasses below.
FXIMPLEMENT_ABSTRACT(FXMDIButton, FXButton, nullptr, 0)
FXIMPLEMENT(FXMDIDeleteButton, FXMDIButton, nullptr, 0)
FXIMPLEMENT(FXMDIRestoreButton, FXMDIButton, nullptr, 0)
FXIMPLEMENT(FXMDIMaximizeButton, FXMDIButton, nullptr, 0)
FXIMPLEMENT(FXMDIMinimizeButton, FXMDIButton, nullptr, 0)

FXIMPLEMENT(FXMDIWindowButton, FXMenuButton, nullptr, 0)

namespace {
// Function-local statics are built on first use, so the table also works when called during static
// initialisation. An index outside 0..MDITEXT_COUNT-1 yields the shared empty string.
FXWString& textSlot(FXint which) {
  static FXWString texts[MDITEXT_COUNT];
  static FXWString none;
  return which >= 0 && which < MDITEXT_COUNT ? texts[which] : none;
}

// Null when the window has no application or the application has no theme; callers must test for
// it.
FXTheme* themeOf(const FXWindow* w) { return w->getApp() ? w->getApp()->getTheme() : nullptr; }
}  // namespace

// The range check is needed here as well: textSlot() returns a writable reference, and storing
// through a bad index would change the fallback that all bad indices share.
void fxsetMDIText(FXint which, const FXWString& text) {
  if (which >= 0 && which < MDITEXT_COUNT) textSlot(which) = text;
}

const FXWString& fxgetMDIText(FXint which) { return textSlot(which); }

FXMDIButton::FXMDIButton(FXComposite* p, FXint tipText, FXObject* tgt, FXSelector sel,
                         FXuint opts, FXint x, FXint y, FXint w, FXint h)
    : FXButton(p, FXWString(), nullptr, tgt, sel, opts, x, y, w, h, 3, 3, 2, 2) {
  // The tip text stands as the label text too (empty unless the application set it).
  setTipText(fxgetMDIText(tipText));
  flags &= ~FLAG_KEEPSRETURN;
}

// The 8 is the glyph's nominal size, which paintButton() also centres on. With side pads of 3 and
// a border of 2 the width is 3 + 3 + 4 + 8 = 18.
FXint FXMDIButton::getDefaultWidth() { return padleft + padright + 2 * border + 8; }

FXint FXMDIButton::getDefaultHeight() { return padtop + padbottom + 2 * border + 8; }

void FXMDIButton::paintButton(FXDC& dc, FXint& gx, FXint& gy) {
  dc.setForeground(backColor);
  dc.fillRectangle(0, 0, width, height);
  const bool down = state_ != STATE_UP;
  if (down)
    fxdrawSunkenRectangle(dc, frameColors(), 0, 0, width, height);
  else
    fxdrawRaisedRectangle(dc, frameColors(), 0, 0, width, height);
  // Centres the 8-pixel glyph and shifts it one pixel right and down while pressed: a width of 18
  // gives 5, or 6 when down.
  gx = (width - 8) / 2 + (down ? 1 : 0);
  gy = (height - 8) / 2 + (down ? 1 : 0);
  // Must stay the last colour set, since drawGlyph() draws with whatever foreground it finds.
  dc.setForeground((flags & FLAG_ENABLED) ? textColor : borderColor);
}

void FXMDIButton::paint(FXDC& dc, FXint, FXint, FXint, FXint) {
  FXint gx, gy;
  paintButton(dc, gx, gy);
  drawGlyph(dc, gx, gy);
}

void FXMDIButton::paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  FXTheme* th = themeOf(this);
  FXDCWindow* dw = dynamic_cast<FXDCWindow*>(&dc);
  // The theme needs a window device context, so any other kind of FXDC gets the built-in drawing.
  // A true result means the theme has painted the button.
  if (th && dw && th->drawMDIButton(*dw, this, kind())) return;
  paint(dc, x, y, w, h);
}

// ---- close ----------------------------------------------------------------------------

FXMDIDeleteButton::FXMDIDeleteButton(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts,
                                     FXint x, FXint y, FXint w, FXint h)
    : FXMDIButton(p, MDITEXT_TIP_CLOSE, tgt, sel, opts, x, y, w, h) {}

FXint FXMDIDeleteButton::getDefaultWidth() {
  FXint w = FXMDIButton::getDefaultWidth();
  // The built-in width is the starting value and stands when there is no theme.
  if (FXTheme* th = themeOf(this)) th->getMDIButtonWidth(this, w);
  return w;
}

FXint FXMDIDeleteButton::getDefaultHeight() {
  FXint h = FXMDIButton::getDefaultHeight();
  if (FXTheme* th = themeOf(this)) th->getMDIButtonHeight(this, h);
  return h;
}

FXint FXMDIDeleteButton::kind() const { return MDIBUTTON_CLOSE; }

void FXMDIDeleteButton::drawGlyph(FXDC& dc, FXint x, FXint y) {
  // An X of two-pixel diagonals.
  dc.drawLine(x, y, x + 8, y + 8);
  // Each diagonal gets a parallel line on either side, one step shorter so that the offsets stay
  // within 0..8.
  dc.drawLine(x + 1, y, x + 8, y + 7);
  dc.drawLine(x, y + 1, x + 7, y + 8);
  dc.drawLine(x + 8, y, x, y + 8);
  dc.drawLine(x + 8, y + 1, x + 1, y + 8);
  dc.drawLine(x + 7, y, x, y + 7);
}

// ---- restore --------------------------------------------------------------------------

FXMDIRestoreButton::FXMDIRestoreButton(FXComposite* p, FXObject* tgt, FXSelector sel,
                                       FXuint opts, FXint x, FXint y, FXint w, FXint h)
    : FXMDIButton(p, MDITEXT_TIP_RESTORE, tgt, sel, opts, x, y, w, h) {}

FXint FXMDIRestoreButton::kind() const { return MDIBUTTON_RESTORE; }

void FXMDIRestoreButton::drawGlyph(FXDC& dc, FXint x, FXint y) {
  // Saved because clearing the front window's area switches the foreground to the background
  // colour.
  const FXColor glyph = dc.getForeground();
  // The window behind, then the one in front over a cleared area.
  dc.fillRectangle(x + 3, y, 6, 2);
  dc.drawRectangle(x + 3, y, 6, 5);
  dc.setForeground(backColor);
  // Wipes the part of the rear window that the front one covers, so it has to come between the two
  // drawings.
  dc.fillRectangle(x, y + 3, 6, 5);
  dc.setForeground(glyph);
  dc.fillRectangle(x, y + 3, 6, 2);
  dc.drawRectangle(x, y + 3, 6, 5);
}

// ---- maximise -------------------------------------------------------------------------

FXMDIMaximizeButton::FXMDIMaximizeButton(FXComposite* p, FXObject* tgt, FXSelector sel,
                                         FXuint opts, FXint x, FXint y, FXint w, FXint h)
    : FXMDIButton(p, MDITEXT_TIP_MAXIMIZE, tgt, sel, opts, x, y, w, h) {}

FXint FXMDIMaximizeButton::kind() const { return MDIBUTTON_MAXIMIZE; }

void FXMDIMaximizeButton::drawGlyph(FXDC& dc, FXint x, FXint y) {
  dc.fillRectangle(x, y, 8, 2);
  dc.drawRectangle(x, y, 8, 8);
}

// ---- minimise -------------------------------------------------------------------------

FXMDIMinimizeButton::FXMDIMinimizeButton(FXComposite* p, FXObject* tgt, FXSelector sel,
                                         FXuint opts, FXint x, FXint y, FXint w, FXint h)
    : FXMDIButton(p, MDITEXT_TIP_MINIMIZE, tgt, sel, opts, x, y, w, h) {}

FXint FXMDIMinimizeButton::kind() const { return MDIBUTTON_MINIMIZE; }

void FXMDIMinimizeButton::drawGlyph(FXDC& dc, FXint x, FXint y) { dc.fillRectangle(x, y + 6, 8, 2); }

// ---- window menu button ---------------------------------------------------------------

FXMDIWindowButton::FXMDIWindowButton(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts,
                                     FXint x, FXint y, FXint w, FXint h)
    : FXMenuButton(p, FXWString(), nullptr, nullptr, opts, x, y, w, h, 0, 0, 0, 0) {
  // The base constructor is passed neither target nor selector, so both are stored here.
  target = tgt;
  message = sel;
  setTipText(fxgetMDIText(MDITEXT_TIP_WINDOW));
}

FXint FXMDIWindowButton::getDefaultWidth() {
  // Without an icon, 16 by 14 is the size of the window picture that paint() draws.
  return padleft + padright + 2 * border + (icon ? icon->getWidth() : 16);
}

FXint FXMDIWindowButton::getDefaultHeight() {
  return padtop + padbottom + 2 * border + (icon ? icon->getHeight() : 14);
}

void FXMDIWindowButton::paint(FXDC& dc, FXint, FXint, FXint, FXint) {
  dc.setForeground(backColor);
  dc.fillRectangle(0, 0, width, height);
  const bool down = isPosted();
  if (border) {
    if (down)
      fxdrawSunkenRectangle(dc, frameColors(), 0, 0, width, height);
    else
      fxdrawRaisedRectangle(dc, frameColors(), 0, 0, width, height);
  }
  const FXint d = down ? 1 : 0;
  if (icon) {
    // An icon replaces the drawn picture entirely; like the picture, it is centred and moves by
    // one pixel while the menu is posted.
    dc.drawIcon(icon, (width - icon->getWidth()) / 2 + d, (height - icon->getHeight()) / 2 + d);
    return;
  }
  // A small window: border-coloured outline, lit inner edge, text-coloured lower and
  // right edges and title, a shadowed interior and three dots on the title.
  const FXint x = (width - 16) / 2 + d, y = (height - 14) / 2 + d;
  dc.setForeground(borderColor);
  dc.drawLine(x, y, x + 15, y);
  dc.drawLine(x, y, x, y + 13);
  dc.setForeground(hiliteColor);
  dc.drawLine(x + 1, y + 1, x + 14, y + 1);
  dc.drawLine(x + 1, y + 1, x + 1, y + 12);
  dc.setForeground(textColor);
  // Drawn after the border-coloured outline, so the text colour wins at the corners they share,
  // top right and bottom left.
  dc.drawLine(x + 15, y, x + 15, y + 13);
  dc.drawLine(x, y + 13, x + 15, y + 13);
  dc.fillRectangle(x + 2, y + 2, 12, 3);
  dc.setForeground(shadowColor);
  dc.fillRectangle(x + 2, y + 5, 12, 7);
  // The dots lie on the middle row of the three-pixel title bar (y + 2 to y + 4) and must follow
  // its fill, which would cover them.
  dc.fillRectangle(x + 3, y + 3, 1, 1);
  dc.fillRectangle(x + 5, y + 3, 1, 1);
  dc.fillRectangle(x + 7, y + 3, 1, 1);
}

void FXMDIWindowButton::paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  FXTheme* th = themeOf(this);
  FXDCWindow* dw = dynamic_cast<FXDCWindow*>(&dc);
  if (th && dw && th->drawMDIWindowButton(*dw, this)) return;
  paint(dc, x, y, w, h);
}
