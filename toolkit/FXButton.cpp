/*
 * Turns pointer, key and hot-key events into presses and clicks, and paints the button in a stock
 * or a themed look. A press sets FLAG_PRESSED and clears FLAG_UPDATE. The matching release
 * reverses both and may call click(), which sends SEL_COMMAND to the target, while a lost grab
 * reverses them without a click. The press, release and crossing handlers leave STATE_ENGAGED
 * alone; onCheck() and onUncheck() set and clear it. Both paint paths read state_, the focus and
 * the shell's default, so a handler that changes one of these also asks for a repaint.
 */
#include "toolkit/FXButton.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXPNGImage.h"
#include "toolkit/FXThemeXP.h"
#include "toolkit/fxthemeimages.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXTheme.h"
#include "toolkit/fxkeys.h"

FXDEFMAP(FXButton) FXButtonMap[] = {
    FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0, FXButton::onLeftBtnPress),
    FXMAPFUNC(SEL_LEFTBUTTONRELEASE, 0, FXButton::onLeftBtnRelease),
    FXMAPFUNC(SEL_ENTER, 0, FXButton::onEnter),
    FXMAPFUNC(SEL_LEAVE, 0, FXButton::onLeave),
    FXMAPFUNC(SEL_KEYPRESS, 0, FXButton::onKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, 0, FXButton::onKeyRelease),
    FXMAPFUNC(SEL_KEYPRESS, FXWindow::ID_HOTKEY, FXButton::onHotKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, FXWindow::ID_HOTKEY, FXButton::onHotKeyRelease),
    FXMAPFUNC(SEL_FOCUSIN, 0, FXButton::onFocusIn),
    FXMAPFUNC(SEL_FOCUSOUT, 0, FXButton::onFocusOut),
    FXMAPFUNC(SEL_UNGRABBED, 0, FXButton::onUngrabbed),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_CHECK, FXButton::onCheck),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_UNCHECK, FXButton::onUncheck),
};
FXIMPLEMENT(FXButton, FXLabel, FXButtonMap, ARRAYNUMBER(FXButtonMap))

FXButton::FXButton(FXWindow* p, const FXWString& text, FXIcon* ic, FXObject* tgt, FXSelector sel,
                   FXuint opts, FXint x, FXint y, FXint w, FXint h, FXint pl, FXint pr,
                   FXint pt, FXint pb)
    : FXLabel(p, text, ic, opts, x, y, w, h, pl, pr, pt, pb) {
  target = tgt;
  message = sel;
  // A Return the focused button takes is not handed to the shell's default as well.
  flags |= FLAG_KEEPSRETURN;
  if (opts & BUTTON_INITIAL) {
    // While the constructor runs, the virtual setDefault() below resolves to FXButton's own
    // version, even when a derived class is being built.
    setInitial(true);
    setDefault(DEFAULT_TRUE);
  }
}

// Repaints the whole button, but only on a real change, so handlers may set the same state again
// at no cost. The target is not told.
void FXButton::setState(FXint s) {
  if (s != state_) {
    state_ = s;
    update(0, 0, width, height);
  }
}

// Return presses the button that has the focus ring, whatever the shell's default: the
// user who moved the focus to a button has chosen it. The default button takes Return
// when the shell hands it one that no focused button kept.
bool FXButton::pressKey(const void* ptr) const {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev) return false;
  FXuint c = static_cast<FXuint>(ev->code);
  // Space counts without a look at the focus; Return and keypad Enter need the focus or the
  // default.
  if (c == KEY_space || c == KEY_KP_Space) return true;
  return (isDefault() || hasFocus()) && (c == KEY_Return || c == KEY_KP_Enter);
}

// The default look goes with Return: the focused button has it, and the shell's default
// only while no window that keeps its Returns has the focus.
bool FXButton::looksDefault() const {
  if (hasFocus()) return true;
  if (!isDefault()) return false;
  FXWindow* shell = getShell();
  FXWindow* focused = shell ? shell->getFocusedWindow() : nullptr;
  // With nothing focused the default keeps its look. With the focus on another button it loses it,
  // because each FXButton sets FLAG_KEEPSRETURN when constructed.
  return !focused || !(focused->getFlags() & FLAG_KEEPSRETURN);
}

void FXButton::click() {
  // The data is the constant 1, not a state. Without a target a click does nothing.
  if (target) target->handle(this, FXSEL(SEL_COMMAND, message), reinterpret_cast<void*>(1));
}

long FXButton::onLeftBtnPress(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled()) return 0;
  if (canFocus()) setFocus();
  flags &= ~FLAG_UPDATE;
  // The target sees the press first. If it answers nonzero, the button does not sink and
  // FLAG_PRESSED is not set by this press, so it leads to no click.
  if (target && target->handle(this, FXSEL(SEL_LEFTBUTTONPRESS, message), ptr)) return 1;
  if (state_ != STATE_ENGAGED) setState(STATE_DOWN);
  flags |= FLAG_PRESSED;
  return 1;
}

long FXButton::onLeftBtnRelease(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled()) return 0;
  // A release without a press of this button clicks nothing.
  if (!(flags & FLAG_PRESSED)) return 0;
  // Read before setState() below overwrites it. STATE_DOWN means the pointer is still on the
  // button, since onLeave() has put a button that was dragged off back to STATE_UP. An engaged
  // button gives false here, so a pointer release does not click it.
  bool clicked = state_ == STATE_DOWN;
  flags |= FLAG_UPDATE;
  flags &= ~FLAG_PRESSED;
  if (target && target->handle(this, FXSEL(SEL_LEFTBUTTONRELEASE, message), ptr)) return 1;
  if (state_ != STATE_ENGAGED) setState(STATE_UP);
  // The command goes out last, when the state and flags are already settled, and nothing of the
  // button is touched after it.
  if (clicked) click();
  return 1;
}

long FXButton::onEnter(FXObject* sender, FXSelector sel, void* ptr) {
  FXLabel::onEnter(sender, sel, ptr);  // tips, help and the target hear the crossing
  if (isEnabled() && (flags & FLAG_PRESSED) && state_ != STATE_ENGAGED) setState(STATE_DOWN);
  // The themed face depends on whether the cursor is over the button, so a crossing has to repaint
  // even when state_ stays the same.
  if (app && app->getTheme() && app->getTheme()->hasHotTracking()) update(0, 0, width, height);
  return 1;
}

long FXButton::onLeave(FXObject* sender, FXSelector sel, void* ptr) {
  FXLabel::onLeave(sender, sel, ptr);  // tips, help and the target hear the crossing
  // Dragging off the button cancels the click; back on, it is armed again.
  if (isEnabled() && (flags & FLAG_PRESSED) && state_ != STATE_ENGAGED) setState(STATE_UP);
  if (app && app->getTheme() && app->getTheme()->hasHotTracking()) update(0, 0, width, height);
  return 1;
}

long FXButton::onKeyPress(FXObject*, FXSelector, void* ptr) {
  flags &= ~FLAG_TIP;
  if (!isEnabled()) return 0;
  if (target && target->handle(this, FXSEL(SEL_KEYPRESS, message), ptr)) return 1;
  if (!pressKey(ptr)) return 0;
  if (state_ != STATE_ENGAGED) setState(STATE_DOWN);
  // A repeated key press passes through here again without harm: the state and both flags already
  // have these values.
  flags |= FLAG_PRESSED;
  flags &= ~FLAG_UPDATE;
  return 1;
}

long FXButton::onKeyRelease(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled()) return 0;
  if (target && target->handle(this, FXSEL(SEL_KEYRELEASE, message), ptr)) return 1;
  // Needs both the right key and an earlier press, so a Space pressed in another window and
  // released here clicks nothing.
  if (!pressKey(ptr) || !(flags & FLAG_PRESSED)) return 0;
  if (state_ != STATE_ENGAGED) setState(STATE_UP);
  flags |= FLAG_UPDATE;
  flags &= ~FLAG_PRESSED;
  click();
  return 1;
}

long FXButton::onHotKeyPress(FXObject*, FXSelector, void*) {
  flags &= ~FLAG_TIP;
  if (!isEnabled()) return 0;
  // Unlike a pointer press, a hot key moves the focus here without asking canFocus(), and the
  // target is not offered the raw event.
  setFocus();
  if (state_ != STATE_ENGAGED) setState(STATE_DOWN);
  flags &= ~FLAG_UPDATE;
  flags |= FLAG_PRESSED;
  return 1;
}

long FXButton::onHotKeyRelease(FXObject*, FXSelector, void*) {
  if (!isEnabled() || !(flags & FLAG_PRESSED)) return 0;
  if (state_ != STATE_ENGAGED) setState(STATE_UP);
  flags |= FLAG_UPDATE;
  flags &= ~FLAG_PRESSED;
  click();
  return 1;
}

void FXButton::setDefault(FXuchar enable) {
  // The base class settles what the new value means, so isDefault() is compared before and after
  // the call instead of trusting the argument.
  const bool was = isDefault();
  FXLabel::setDefault(enable);
  if (isDefault() != was) update(0, 0, width, height);
}

// The shell's default button shows its rim only while no window that keeps Return has the
// focus, so it is drawn again whenever a button takes or gives up the focus.
void FXButton::redrawShellDefault() {
  FXWindow* shell = getShell();
  FXWindow* def = shell ? shell->findDefault() : nullptr;
  // This button is left out because both callers have just repainted it.
  if (def && def != this && def != shell) def->update(0, 0, def->getWidth(), def->getHeight());
}

long FXButton::onFocusIn(FXObject*, FXSelector, void*) {
  if (options & BUTTON_DEFAULT) setDefault(DEFAULT_TRUE);
  update(0, 0, width, height);
  redrawShellDefault();
  return 1;
}

long FXButton::onFocusOut(FXObject*, FXSelector, void*) {
  // DEFAULT_MAYBE gives up the claim made in onFocusIn() without naming a successor.
  if (options & BUTTON_DEFAULT) setDefault(DEFAULT_MAYBE);
  update(0, 0, width, height);
  redrawShellDefault();
  return 1;
}

long FXButton::onUngrabbed(FXObject*, FXSelector, void*) {
  // A lost grab ends the press without a click.
  if (state_ != STATE_ENGAGED) setState(STATE_UP);
  flags &= ~FLAG_PRESSED;
  flags |= FLAG_UPDATE;
  return 1;
}

long FXButton::onCheck(FXObject*, FXSelector, void*) {
  setState(STATE_ENGAGED);
  return 1;
}

long FXButton::onUncheck(FXObject*, FXSelector, void*) {
  setState(STATE_UP);
  return 1;
}

// ---- the themed look --------------------------------------------------------------------------

namespace {

// The private strips, made on first use and kept until the program ends: 0 framed, 1 toolbar.
FXImage* buttonStrip(FXApp* app, FXint which) {
  // Shared by all buttons. While the display is not open the slot stays null, the caller gets
  // nullptr, and a later call tries again.
  static FXImage* strips[FXBUTTON_IMAGES] = {nullptr, nullptr};
  if (!strips[which] && app && app->isDisplayOpen()) {
    const FXThemeImageData& d = fxbuttonImages[which];
    strips[which] = new FXPNGImage(app, d.data, d.size, d.options | IMAGE_KEEP);
    strips[which]->create();
  }
  return strips[which];
}

}  // namespace

void FXButton::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  const bool pressed = state_ == STATE_DOWN || state_ == STATE_ENGAGED;
  // A pressed button shows its label one pixel down and to the right.
  if (pressed) tx++, ty++, ix++, iy++;
  paintLabel(dc, x, y, w, h);
  // The shift is only for this drawing. Left in place, it would move the label one more pixel with
  // each repaint of a pressed button.
  if (pressed) tx--, ty--, ix--, iy--;
  // A button without a frame style, or under 4 pixels either way, ends here and so gets no rim and
  // no focus rectangle.
  if (!(options & (FRAME_SUNKEN | FRAME_RAISED | FRAME_THICK)) || width < 4 || height < 4) return;
  const FXFrameColors c = frameColors();
  const bool thick = (options & FRAME_THICK) != 0;
  FXint bx = 0, by = 0, bw = width, bh = height;
  const bool rim = looksDefault();
  if (rim) {
    // The rim takes the outermost pixel and the frame moves inside it: for an 80 by 24 button the
    // frame is then 78 by 22 at (1, 1).
    fxdrawBorderRectangle(dc, c, 0, 0, width, height);
    bx = by = 1;
    bw -= 2;
    bh -= 2;
  }
  if (pressed) {
    if (thick)
      fxdrawDoubleSunkenRectangle(dc, c, bx, by, bw, bh);
    else
      fxdrawSunkenRectangle(dc, c, bx, by, bw, bh);
  } else if (rim) {
    if (thick)
      fxdrawDoubleRaisedRectangle(dc, c, bx, by, bw, bh);
    else
      fxdrawRaisedRectangle(dc, c, bx, by, bw, bh);
  }
  if (hasFocus()) {
    // With a border of 2 and a rim, f is 4, so an 80 by 24 button gets a 72 by 16 focus rectangle
    // at (4, 4).
    const FXint f = border + (rim ? 2 : 1);
    dc.drawFocusRectangle(f, f, width - 2 * f, height - 2 * f);
  }
}

void FXButton::paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  // The strips and icons are drawn through calls on a window DC; any other DC gets the stock look.
  FXDCWindow* wdc = dynamic_cast<FXDCWindow*>(&dc);
  if (!wdc) {
    paint(dc, x, y, w, h);
    return;
  }
  // The icon and text positions used below must be current before anything is drawn.
  if (flags & FLAG_RECALC) place(width);
  const bool pressed = state_ == STATE_DOWN || state_ == STATE_ENGAGED;
  const bool hot = app && app->getCursorWindow() == this;
  // A row of -1 means no face image, only the background.
  FXint strip = -1, row = -1;
  if (options & BUTTON_TOOLBAR) {
    strip = 1;
    // A toolbar button has a face only while pressed or hot; at rest or disabled it stays flat.
    row = pressed ? 2 : (isEnabled() && hot) ? 1 : -1;
  } else if (options & (FRAME_SUNKEN | FRAME_RAISED | FRAME_THICK)) {
    strip = 0;
    FXWindow* shell = getShell();
    FXWindow* focused = shell ? shell->getFocusedWindow() : nullptr;
    // The order ranks the looks: pressed, disabled, hot, focused or default, at rest. The focus
    // counts only in the active window, so a focused button in an inactive shell falls back to row
    // 0, even if it is the default, because it keeps its own Returns.
    if (pressed)
      row = 2;
    else if (!isEnabled())
      row = 3;
    else if (hot)
      row = 1;
    else if ((shell && app && app->getActiveWindow() == shell && hasFocus()) ||
             (isDefault() && (!focused || !(focused->getFlags() & FLAG_KEEPSRETURN))))
      row = 4;
    else
      row = 0;
  }
  FXImage* img = row >= 0 ? buttonStrip(app, strip) : nullptr;
  wdc->setBackground(backColor);
  if (!img) {
    // A windowless button without this option bit leaves the background as it is.
    if ((options & 0x10000000) || !isWindowless()) {
      wdc->setForeground(backColor);
      wdc->fillRectangle(x, y, w, h);
    }
  } else {
    // The rows are stacked from the top at equal height: a strip 105 pixels high with 5 rows has
    // rows of 21, and row 2 starts at y 42.
    const FXint rh = fxbuttonImages[strip].height / fxbuttonImages[strip].rows;
    const FXRectangle src{0, static_cast<FXshort>(row * rh), static_cast<FXshort>(img->getWidth()),
                          static_cast<FXshort>(rh)};
    // The face is stretched over the whole button, not just the exposed rectangle.
    const FXRectangle dst{0, 0, static_cast<FXshort>(width), static_cast<FXshort>(height)};
    fxdrawSkinFace(*wdc, dst, img, src);
  }
  if (icon && icon->grImage()) {
    const FXuint o = icon->getOptions();
    // Opaque drawing would cover the face behind the icon, so the bit is cleared for this draw
    // only. The saved options must be put back afterwards, as the icon object was handed in from
    // outside and can be in use elsewhere.
    icon->setOptions(o & ~static_cast<FXuint>(IMAGE_OPAQUE));
    if (!isEnabled())
      wdc->drawIconSunken(icon, ix, iy);
    else if (pressed || hot)
      wdc->drawIconShaded(icon, ix, iy);
    else
      wdc->drawIcon(icon, ix, iy);
    icon->setOptions(o);
  }
  if (label.length()) {
    if (font) wdc->setTextFont(font);
    if (!isEnabled()) {
      drawEtchedText(*wdc, x, y, w, h);
    } else {
      wdc->setForeground(textColor);
      drawText(*wdc, x, y, w, h, img != nullptr);
      // The themed focus rectangle hugs the text with a one-pixel margin, so a button without a
      // label, or a disabled one, shows none.
      if (hasFocus()) wdc->drawFocusRectangle(tx - 1, ty - 1, tw + 2, th + 2);
    }
  }
}
