/*
 * Shows a small text window near the pointer once it has rested over a window that answers a tip
 * query. Each update pass asks the window under the pointer, which can fill in the label through
 * the string-value message, and then hides the tip, leaves it alone or starts the show timer. That
 * timer places and raises the tip and, unless the tip is permanent, starts the hide timer. Both
 * timers go through arm(), so at most one is pending.
 */
#include "toolkit/FXToolTip.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXFont.h"
#include "toolkit/fxdiag.h"

// Show and hide answer a command as well as their timer, so a sender can pop the tip up or down
// without the pause.
FXDEFMAP(FXToolTip) FXToolTipMap[] = {
    FXMAPFUNC(SEL_UPDATE, 0, FXToolTip::onUpdate),
    FXMAPFUNC(SEL_TIMEOUT, FXToolTip::ID_TIP_SHOW, FXToolTip::onTipShow),
    FXMAPFUNC(SEL_TIMEOUT, FXToolTip::ID_TIP_HIDE, FXToolTip::onTipHide),
    FXMAPFUNC(SEL_COMMAND, FXToolTip::ID_TIP_SHOW, FXToolTip::onTipShow),
    FXMAPFUNC(SEL_COMMAND, FXToolTip::ID_TIP_HIDE, FXToolTip::onTipHide),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETSTRINGVALUE, FXToolTip::onCmdSetStringValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETSTRINGVALUE, FXToolTip::onCmdGetStringValue),
};
FXIMPLEMENT(FXToolTip, FXShell, FXToolTipMap, ARRAYNUMBER(FXToolTipMap))

namespace {
// Room between the border and the text.
const FXint HSPACE = 4, VSPACE = 2;
// Below the pointer's hot spot, clear of the arrow.
const FXint BELOW = 20;
}  // namespace

FXToolTip::FXToolTip(FXApp* a, FXuint opts, FXint x, FXint y, FXint w, FXint h)
    : FXShell(a, nullptr, opts, x, y, w, h) {
  init();
}

FXToolTip::FXToolTip(FXWindow* own, FXuint opts, FXint x, FXint y, FXint w, FXint h)
    : FXShell(own ? own->getApp() : nullptr, own, opts, x, y, w, h) {
  init();
}

void FXToolTip::init() {
  if (app) {
    font = app->getNormalFont();
    textColor = app->getTipforeColor();
    backColor = app->getTipbackColor();
  }
  flags |= FLAG_ENABLED;
}

// A timer left pending would be delivered to a destroyed object.
FXToolTip::~FXToolTip() { disarm(); }

void FXToolTip::arm(FXuint selId, FXuint ms) {
  if (!app) return;
  disarm();
  app->addTimeout(static_cast<FXint>(ms), this, selId);
}

void FXToolTip::disarm() {
  if (!app) return;
  // By target and message: a fired timer's record may already serve another timer.
  app->removeTimeout(this, ID_TIP_SHOW);
  app->removeTimeout(this, ID_TIP_HIDE);
}

// The early return matters because the text may be set again on each update pass; unchanged text
// costs no layout or repaint.
void FXToolTip::setText(const FXWString& text) {
  if (text == label) return;
  label = text;
  recalc();
  if (shown()) resize(getDefaultWidth(), getDefaultHeight());
  update();
}

void FXToolTip::setFont(FXFont* fnt) {
  if (!fnt) fxerror("%s::setFont: NULL font specified.\n", getClassName());
  if (fnt == font) return;
  font = fnt;
  recalc();
  update();
}

void FXToolTip::setTextColor(FXColor c) {
  if (c == textColor) return;
  textColor = c;
  update();
}

FXint FXToolTip::getDefaultWidth() {
  FXint widest = 0;
  if (font) {
    FXint start = 0;
    const FXint n = label.length();
    // Running to i == n closes the last line, which has no newline after it. For "ab\ncdef" the
    // runs measured are 0..2 and 3..7.
    for (FXint i = 0; i <= n; ++i) {
      if (i < n && label.charAt(i) != u'\n') continue;
      if (i > start)
        widest = FXMAX(widest, font->getTextWidth(label.getBuffer() + start,
                                                  static_cast<FXuint>(i - start)));
      start = i + 1;
    }
  }
  return widest + 2 * HSPACE + 2;
}

FXint FXToolTip::getDefaultHeight() {
  FXint lines = 1;
  for (FXint i = 0; i < label.length(); ++i) lines += label.charAt(i) == u'\n';
  // An empty label still counts as one line. Two lines in a font 13 high give 2 * 13 + 4 + 2 = 32.
  return lines * (font ? font->getFontHeight() : 1) + 2 * VSPACE + 2;
}

void FXToolTip::place(FXint px, FXint py) {
  const FXint w = getDefaultWidth(), h = getDefaultHeight();
  FXint x = px, y = py + BELOW;
  if (FXWindow* root = getRoot()) {
    const FXint rw = root->getWidth(), rh = root->getHeight();
    if (rw > 1 && x + w > rw) x = rw - w;
    // No room below: above the pointer instead.
    if (rh > 1 && y + h > rh) y = py - h - 4;
  }
  // Clamped last, so a tip larger than the root keeps its left and top edges visible.
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  position(x, y, w, h);
}

void FXToolTip::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  dc.setForeground(backColor);
  dc.fillRectangle(x, y, w, h);
  dc.setForeground(textColor);
  dc.drawRectangle(0, 0, width - 1, height - 1);
  if (!font) return;
  dc.setTextFont(font);
  FXint start = 0, line = 0;
  const FXint n = label.length();
  for (FXint i = 0; i <= n; ++i) {
    if (i < n && label.charAt(i) != u'\n') continue;
    if (i > start)
      dc.drawText(1 + HSPACE, 1 + VSPACE + font->getFontAscent() + line * font->getFontHeight(),
                  label.getBuffer() + start, static_cast<FXuint>(i - start));
    start = i + 1;
    // Blank lines advance too, in step with the newline count in getDefaultHeight().
    ++line;
  }
}

long FXToolTip::onUpdate(FXObject* sender, FXSelector sel, void* ptr) {
  FXShell::onUpdate(sender, sel, ptr);
  if (!app) return 1;
  FXWindow* source = app->getPointerWindow();
  const FXEvent* ev = app->getEventPtr();
  // A held mouse button counts as no answer, which takes down even a permanent tip.
  const FXuint buttons = LEFTBUTTONMASK | MIDDLEBUTTONMASK | RIGHTBUTTONMASK;
  // The window under the pointer answers with its text when it has a tip to show.
  const bool answered = source && source != this && !(ev->state & buttons) &&
                        source->handle(this, FXSEL(SEL_UPDATE, ID_QUERY_TIP), nullptr);
  if (!answered) {
    disarm();
    popped = false;
    if (shown()) hide();
    return 1;
  }
  const bool moved = ev->root_x != restX || ev->root_y != restY;
  // After the hide timer has fired, popped stays set, so the tip does not return until the pointer
  // moves or a query goes unanswered.
  if (popped && !moved) return 1;
  if (popped && shown() && !(options & TOOLTIP_PERMANENT)) {
    // The pointer moved on: the tip goes, and comes back when it rests again.
    hide();
  }
  if (!popped || moved) {
    popped = true;
    restX = ev->root_x;
    restY = ev->root_y;
    // Each move restarts the pause, so the tip appears only after the pointer has stayed still for
    // its full length.
    if (!shown()) arm(ID_TIP_SHOW, app->getTooltipPause());
  }
  return 1;
}

long FXToolTip::onTipShow(FXObject*, FXSelector, void*) {
  if (!app) return 1;
  // A command can arrive while the show timer is still pending; without this the tip would be
  // shown a second time.
  app->removeTimeout(this, ID_TIP_SHOW);
  if (label.isEmpty()) return 1;
  if (!isCreated() && getParent() && getParent()->isCreated()) create();
  const FXEvent* ev = app->getEventPtr();
  place(ev->root_x, ev->root_y);
  show();
  raise();
  if (!(options & TOOLTIP_PERMANENT)) {
    // With TOOLTIP_VARIABLE and a time of 4000, 5 characters give 2000 + 300 = 2300 ms and 40 give
    // 2000 + 2400 = 4400 ms.
    FXuint ms = app->getTooltipTime();
    // A longer text stays up longer.
    if (options & TOOLTIP_VARIABLE) ms = ms / 2 + 60u * static_cast<FXuint>(label.length());
    arm(ID_TIP_HIDE, ms);
  }
  return 1;
}

long FXToolTip::onTipHide(FXObject*, FXSelector, void*) {
  disarm();
  hide();
  return 1;
}

long FXToolTip::onCmdGetStringValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) *static_cast<FXWString*>(ptr) = label;
  return 1;
}

long FXToolTip::onCmdSetStringValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) setText(*static_cast<const FXWString*>(ptr));
  return 1;
}
