#include "toolkit/FXMenuButton.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXPopup.h"
#include "toolkit/FXTheme.h"
#include "toolkit/fxkeys.h"

FXDEFMAP(FXMenuButton) FXMenuButtonMap[] = {
    FXMAPFUNC(SEL_UPDATE, 0, FXMenuButton::onUpdate),
    FXMAPFUNC(SEL_ENTER, 0, FXMenuButton::onEnter),
    FXMAPFUNC(SEL_LEAVE, 0, FXMenuButton::onLeave),
    FXMAPFUNC(SEL_FOCUSIN, 0, FXMenuButton::onFocusIn),
    FXMAPFUNC(SEL_FOCUSOUT, 0, FXMenuButton::onFocusOut),
    FXMAPFUNC(SEL_UNGRABBED, 0, FXMenuButton::onUngrabbed),
    FXMAPFUNC(SEL_MOTION, 0, FXMenuButton::onMotion),
    FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0, FXMenuButton::onLeftBtnPress),
    FXMAPFUNC(SEL_LEFTBUTTONRELEASE, 0, FXMenuButton::onLeftBtnRelease),
    FXMAPFUNC(SEL_KEYPRESS, 0, FXMenuButton::onKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, 0, FXMenuButton::onKeyRelease),
    FXMAPFUNC(SEL_KEYPRESS, FXWindow::ID_HOTKEY, FXMenuButton::onHotKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, FXWindow::ID_HOTKEY, FXMenuButton::onHotKeyRelease),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_POST, FXMenuButton::onCmdPost),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_UNPOST, FXMenuButton::onCmdUnpost),
};
FXIMPLEMENT(FXMenuButton, FXLabel, FXMenuButtonMap, ARRAYNUMBER(FXMenuButtonMap))

void fxscreenOrigin(const FXWindow* w, FXint& x, FXint& y) {
  x = y = 0;
  for (; w; w = w->getParent()) {
    FXApp* a = w->getApp();
    FXDisplayPort* port = a ? a->getDisplayPort() : nullptr;
    FXint x1, y1, x2, y2;
    if (w->id() && !w->isWindowless() && port && port->windowRect(w->id(), x1, y1, x2, y2)) {
      x += x1;
      y += y1;
      return;
    }
    x += w->getX();
    y += w->getY();
  }
}

FXMenuButton::FXMenuButton(FXComposite* p, const FXWString& text, FXIcon* ic, FXPopup* pup,
                           FXuint opts, FXint x, FXint y, FXint w, FXint h, FXint pl, FXint pr,
                           FXint pt, FXint pb)
    : FXLabel(p, text, ic, opts, x, y, w, h, pl, pr, pt, pb),
      pane(pup) {
  // Shown from the start, as every frame of the stock toolkit.
  flags |= FLAG_ENABLED | FLAG_SHOWN;
}

FXMenuButton::~FXMenuButton() {
  if (posted && grabbed()) ungrab();
}

void FXMenuButton::setMenu(FXPopup* pup) {
  if (pup == pane) return;
  if (posted) handle(this, FXSEL(SEL_COMMAND, ID_UNPOST), nullptr);
  pane = pup;
}

void FXMenuButton::setButtonStyle(FXuint style) {
  FXuint opts = (options & ~MENUBUTTON_TOOLBAR) | (style & MENUBUTTON_TOOLBAR);
  if (opts == options) return;
  options = opts;
  update();
}

void FXMenuButton::setPopupStyle(FXuint style) {
  FXuint opts = (options & ~(MENUBUTTON_RIGHT | MENUBUTTON_NOARROWS)) |
                (style & (MENUBUTTON_RIGHT | MENUBUTTON_NOARROWS));
  if (opts == options) return;
  options = opts;
  recalc();
  update();
}

void FXMenuButton::setAttachment(FXuint att) {
  FXuint opts = (options & ~MENUBUTTON_ATTACH_BOTH) | (att & MENUBUTTON_ATTACH_BOTH);
  if (opts == options) return;
  options = opts;
  update();
}

bool FXMenuButton::hotTracking() const {
  FXTheme* t = app ? app->getTheme() : nullptr;
  return t && t->hasHotTracking();
}

FXint FXMenuButton::getIconWidth() {
  if (icon) return icon->getWidth();
  if (options & MENUBUTTON_NOARROWS) return 0;
  return (options & MENUBUTTON_LEFT) ? MENUBUTTONARROW_HEIGHT : MENUBUTTONARROW_WIDTH;
}

FXint FXMenuButton::getIconHeight() {
  if (icon) return icon->getStateHeight();
  if (options & MENUBUTTON_NOARROWS) return 0;
  return (options & MENUBUTTON_LEFT) ? MENUBUTTONARROW_WIDTH : MENUBUTTONARROW_HEIGHT;
}

void FXMenuButton::panePlacement(FXint& x, FXint& y, FXint& w, FXint& h) {
  FXint bx, by;
  fxscreenOrigin(this, bx, by);
  w = (pane && !pane->getShrinkWrap() && pane->getWidth() > 1) ? pane->getWidth()
                                                              : (pane ? pane->getDefaultWidth() : 1);
  h = (pane && !pane->getShrinkWrap() && pane->getHeight() > 1) ? pane->getHeight()
                                                               : (pane ? pane->getDefaultHeight() : 1);
  const FXuint att = options & MENUBUTTON_ATTACH_BOTH;
  FXWindow* root = getRoot();
  const FXint sw = root ? root->getWidth() : 0, sh = root ? root->getHeight() : 0;
  const FXuint dir = options & MENUBUTTON_RIGHT;
  if (dir == MENUBUTTON_DOWN || dir == MENUBUTTON_UP) {
    if (att == MENUBUTTON_ATTACH_BOTH) {
      w = width;
      x = bx;
    } else if (att == MENUBUTTON_ATTACH_CENTER) {
      x = bx + (width - w) / 2;
    } else if (att == MENUBUTTON_ATTACH_RIGHT) {
      x = bx + width - w;
    } else {
      x = bx;
    }
    const FXint below = by + height, above = by - h;
    bool up = dir == MENUBUTTON_UP;
    // Turned over when the preferred side has no room and the other has.
    if (sh > 1) {
      if (!up && below + h > sh && above >= 0) up = true;
      else if (up && above < 0 && below + h <= sh) up = false;
    }
    y = up ? above : below;
  } else {
    if (att == MENUBUTTON_ATTACH_BOTH) {
      h = height;
      y = by;
    } else if (att == MENUBUTTON_ATTACH_CENTER) {
      y = by + (height - h) / 2;
    } else if (att == MENUBUTTON_ATTACH_BOTTOM) {
      y = by + height - h;
    } else {
      y = by;
    }
    const FXint right = bx + width, left = bx - w;
    bool toLeft = dir == MENUBUTTON_LEFT;
    if (sw > 1) {
      if (!toLeft && right + w > sw && left >= 0) toLeft = true;
      else if (toLeft && left < 0 && right + w <= sw) toLeft = false;
    }
    x = toLeft ? left : right;
  }
  x += offsetx;
  y += offsety;
}

long FXMenuButton::onCmdPost(FXObject*, FXSelector, void*) {
  if (posted || !pane || !isEnabled()) return 1;
  // The button keeps the pointer and passes the pane what falls inside it. The grab goes
  // first: a button that had posted the same pane hears it lost the grab and lets go.
  if (!grabbed()) grab();
  FXint x, y, w, h;
  panePlacement(x, y, w, h);
  pane->popup(this, x, y, w, h);
  posted = true;
  update();
  return 1;
}

long FXMenuButton::onCmdUnpost(FXObject*, FXSelector, void*) {
  if (!posted) return 1;
  posted = false;
  // A pane shared with another button may be that button's by now.
  if (pane && pane->shown() && pane->getGrabOwner() == this) pane->popdown();
  if (grabbed()) ungrab();
  update();
  return 1;
}

void FXMenuButton::killFocus() {
  FXLabel::killFocus();
  if (posted) handle(this, FXSEL(SEL_COMMAND, ID_UNPOST), nullptr);
}

long FXMenuButton::onUpdate(FXObject* sender, FXSelector sel, void* ptr) {
  const bool answered = FXWindow::onUpdate(sender, sel, ptr) != 0;
  if (!answered) {
    if ((options & MENUBUTTON_AUTOHIDE) && shown()) {
      hide();
      recalc();
    }
    if (options & MENUBUTTON_AUTOGRAY) disable();
  } else {
    if ((options & MENUBUTTON_AUTOHIDE) && !shown()) {
      show();
      recalc();
    }
    if (options & MENUBUTTON_AUTOGRAY) enable();
  }
  return 1;
}

long FXMenuButton::onEnter(FXObject* sender, FXSelector sel, void* ptr) {
  FXLabel::onEnter(sender, sel, ptr);
  hovered = true;
  if ((options & MENUBUTTON_TOOLBAR) || hotTracking()) update();
  return 1;
}

long FXMenuButton::onLeave(FXObject* sender, FXSelector sel, void* ptr) {
  FXLabel::onLeave(sender, sel, ptr);
  hovered = false;
  if ((options & MENUBUTTON_TOOLBAR) || hotTracking()) update();
  return 1;
}

long FXMenuButton::onFocusIn(FXObject*, FXSelector, void*) {
  update();
  return 1;
}

long FXMenuButton::onFocusOut(FXObject*, FXSelector, void*) {
  update();
  return 1;
}

long FXMenuButton::onUngrabbed(FXObject*, FXSelector, void*) {
  // Another window took the pointer: the pane cannot be used any more.
  if (posted) handle(this, FXSEL(SEL_COMMAND, ID_UNPOST), nullptr);
  return 1;
}

long FXMenuButton::onMotion(FXObject*, FXSelector sel, void* ptr) {
  if (!posted || !pane) return 0;
  pane->handle(this, sel, ptr);
  return 1;
}

long FXMenuButton::onLeftBtnPress(FXObject*, FXSelector sel, void* ptr) {
  flags &= ~FLAG_TIP;
  handle(this, FXSEL(SEL_FOCUS_SELF, 0), ptr);
  if (!isEnabled()) return 0;
  if (target && target->handle(this, FXSEL(SEL_LEFTBUTTONPRESS, message), ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (posted) {
    if (ev && pane && pane->containsRoot(ev->root_x, ev->root_y))
      pane->handle(this, sel, ptr);
    else
      handle(this, FXSEL(SEL_COMMAND, ID_UNPOST), nullptr);
  } else {
    handle(this, FXSEL(SEL_COMMAND, ID_POST), nullptr);
  }
  return 1;
}

long FXMenuButton::onLeftBtnRelease(FXObject*, FXSelector sel, void* ptr) {
  if (!isEnabled()) return 0;
  if (target && target->handle(this, FXSEL(SEL_LEFTBUTTONRELEASE, message), ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!posted || !pane || !ev) return 1;
  if (pane->containsRoot(ev->root_x, ev->root_y)) {
    pane->handle(this, sel, ptr);
  } else if (ev->moved) {
    // Dragged from the button and let go elsewhere: nothing chosen.
    FXint bx, by;
    fxscreenOrigin(this, bx, by);
    const bool onButton = bx <= ev->root_x && ev->root_x < bx + width && by <= ev->root_y &&
                          ev->root_y < by + height;
    if (!onButton) handle(this, FXSEL(SEL_COMMAND, ID_UNPOST), nullptr);
  }
  return 1;
}

long FXMenuButton::onKeyPress(FXObject*, FXSelector, void* ptr) {
  flags &= ~FLAG_TIP;
  if (!isEnabled()) return 0;
  if (target && target->handle(this, FXSEL(SEL_KEYPRESS, message), ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev) return 0;
  const FXuint c = static_cast<FXuint>(ev->code);
  if (c == KEY_space || c == KEY_KP_Space) {
    handle(this, FXSEL(SEL_COMMAND, posted ? ID_UNPOST : ID_POST), nullptr);
    return 1;
  }
  return 0;
}

long FXMenuButton::onKeyRelease(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled()) return 0;
  if (target && target->handle(this, FXSEL(SEL_KEYRELEASE, message), ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev) return 0;
  const FXuint c = static_cast<FXuint>(ev->code);
  return c == KEY_space || c == KEY_KP_Space;
}

long FXMenuButton::onHotKeyPress(FXObject*, FXSelector, void* ptr) {
  flags &= ~FLAG_TIP;
  handle(this, FXSEL(SEL_FOCUS_SELF, 0), ptr);
  if (!isEnabled()) return 0;
  if (!posted) handle(this, FXSEL(SEL_COMMAND, ID_POST), nullptr);
  return 1;
}

long FXMenuButton::onHotKeyRelease(FXObject*, FXSelector, void*) { return isEnabled() ? 1 : 0; }

void FXMenuButton::drawArrow(FXDC& dc, FXint x, FXint y) {
  const FXint W = MENUBUTTONARROW_WIDTH, H = MENUBUTTONARROW_HEIGHT;
  switch (options & MENUBUTTON_RIGHT) {
    case MENUBUTTON_DOWN:
      for (FXint i = 0; i < H; ++i) dc.fillRectangle(x + i, y + i, W - 2 * i, 1);
      break;
    case MENUBUTTON_UP:
      for (FXint i = 0; i < H; ++i) dc.fillRectangle(x + i, y + H - 1 - i, W - 2 * i, 1);
      break;
    case MENUBUTTON_LEFT:
      for (FXint i = 0; i < H; ++i) dc.fillRectangle(x + H - 1 - i, y + i, 1, W - 2 * i);
      break;
    default:  // right
      for (FXint i = 0; i < H; ++i) dc.fillRectangle(x + i, y + i, 1, W - 2 * i);
      break;
  }
}

void FXMenuButton::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  if (flags & FLAG_RECALC) place(width);
  const bool enabled = isEnabled();
  dc.setForeground(backColor);
  dc.fillRectangle(x, y, w, h);
  const FXFrameColors colors = frameColors();
  FXint shift = 0;
  if (options & MENUBUTTON_TOOLBAR) {
    // Flat until the pointer is over it; sunken while the pane is up.
    if (enabled && posted)
      fxdrawSunkenRectangle(dc, colors, 0, 0, width, height);
    else if (enabled && hovered)
      fxdrawRaisedRectangle(dc, colors, 0, 0, width, height);
  } else if (posted && (options & (FRAME_RAISED | FRAME_SUNKEN))) {
    // Pressed in while the pane is up, its contents one pixel down and right.
    if (options & FRAME_THICK)
      fxdrawDoubleSunkenRectangle(dc, colors, 0, 0, width, height);
    else
      fxdrawSunkenRectangle(dc, colors, 0, 0, width, height);
    shift = 1;
  } else {
    drawFrame(dc, 0, 0, width, height);
  }
  dc.setBackground(backColor);
  if (icon) {
    if (enabled)
      dc.drawIcon(icon, ix + shift, iy + shift);
    else
      dc.drawIconShaded(icon, ix + shift, iy + shift);
  } else if (!(options & MENUBUTTON_NOARROWS)) {
    if (enabled) {
      dc.setForeground(textColor);
      drawArrow(dc, ix + shift, iy + shift);
    } else {
      dc.setForeground(hiliteColor);
      drawArrow(dc, ix + 1, iy + 1);
      dc.setForeground(shadowColor);
      drawArrow(dc, ix, iy);
    }
  }
  if (label.length()) {
    if (font) dc.setTextFont(font);
    tx += static_cast<FXshort>(shift);
    ty += static_cast<FXshort>(shift);
    if (enabled) {
      dc.setForeground(textColor);
      drawText(dc, x, y, w, h, true);
    } else {
      drawEtchedText(dc, x, y, w, h);
    }
    tx -= static_cast<FXshort>(shift);
    ty -= static_cast<FXshort>(shift);
  }
  if (hasFocus() && width > 2 * border + 2 && height > 2 * border + 2)
    dc.drawFocusRectangle(border + 1, border + 1, width - 2 * border - 2, height - 2 * border - 2);
}

void FXMenuButton::paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  FXTheme* theme = app ? app->getTheme() : nullptr;
  if (options & MENUBUTTON_THEMED)
    if (auto* wdc = dynamic_cast<FXDCWindow*>(&dc))
      if (theme && theme->drawMenuButton(*wdc, this)) return;
  paint(dc, x, y, w, h);
}
