/*
 * Keeps a three-valued check state, toggles it by pointer, Space or hot key, and draws a label
 * with a box beside it. press() saves the state in oldcheck and shows the new one at once;
 * release() notifies the target only if check still differs from oldcheck. Dragging off or losing
 * the grab puts oldcheck back, which is how a press is cancelled. place() computes the box
 * position that both paint paths rely on. FXCheckButton adds the drawing of the box and the toggle
 * rule.
 */
#include "toolkit/FXCheckButton.h"

#include <cstdint>

#include "toolkit/FXApp.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXTheme.h"
#include "toolkit/fxkeys.h"

FXDEFMAP(FXCheckBox) FXCheckBoxMap[] = {
    FXMAPFUNC(SEL_UPDATE, 0, FXCheckBox::onUpdate),
    FXMAPFUNC(SEL_ENTER, 0, FXCheckBox::onEnter),
    FXMAPFUNC(SEL_LEAVE, 0, FXCheckBox::onLeave),
    FXMAPFUNC(SEL_FOCUSIN, 0, FXCheckBox::onFocusIn),
    FXMAPFUNC(SEL_FOCUSOUT, 0, FXCheckBox::onFocusOut),
    FXMAPFUNC(SEL_UNGRABBED, 0, FXCheckBox::onUngrabbed),
    FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0, FXCheckBox::onLeftBtnPress),
    FXMAPFUNC(SEL_LEFTBUTTONRELEASE, 0, FXCheckBox::onLeftBtnRelease),
    FXMAPFUNC(SEL_KEYPRESS, 0, FXCheckBox::onKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, 0, FXCheckBox::onKeyRelease),
    FXMAPFUNC(SEL_KEYPRESS, FXWindow::ID_HOTKEY, FXCheckBox::onHotKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, FXWindow::ID_HOTKEY, FXCheckBox::onHotKeyRelease),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_CHECK, FXCheckBox::onCheck),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_UNCHECK, FXCheckBox::onUncheck),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_UNKNOWN, FXCheckBox::onUnknown),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETVALUE, FXCheckBox::onCmdSetValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETINTVALUE, FXCheckBox::onCmdSetIntValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETINTVALUE, FXCheckBox::onCmdGetIntValue),
};
FXIMPLEMENT_ABSTRACT(FXCheckBox, FXLabel, FXCheckBoxMap, ARRAYNUMBER(FXCheckBoxMap))

FXIMPLEMENT(FXCheckButton, FXCheckBox, nullptr, 0)

namespace {

// Only a value of the three states is taken; anything else reads as TRUE.
FXuchar checkState(FXint v) { return v == FALSE ? FALSE : v == MAYBE ? MAYBE : TRUE; }

// A null event is no key. Return is not accepted, unlike in a push button.
bool isSpace(const void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  return ev && (ev->code == KEY_space || ev->code == static_cast<FXint>(KEY_KP_Space));
}

bool hotTracking(FXApp* app) { return app && app->getTheme() && app->getTheme()->hasHotTracking(); }

}  // namespace

FXCheckBox::FXCheckBox(FXWindow* p, const FXWString& text, FXObject* tgt, FXSelector sel,
                       FXuint opts, FXint k, FXint x, FXint y, FXint w, FXint h, FXint pl,
                       FXint pr, FXint pt, FXint pb)
    : FXLabel(p, text, nullptr, opts, x, y, w, h, pl, pr, pt, pb), kind(k) {
  target = tgt;
  message = sel;
  // Without an application the colour keeps its initializer from the class.
  if (app) boxColor = app->getBackColor();
}

void FXCheckBox::setCheck(FXuchar state) {
  // Brings any other value to TRUE first, so check holds one of the three states and the
  // comparison below is reliable.
  state = checkState(state);
  if (state == check) return;
  check = state;
  update(0, 0, width, height);
}

FXint FXCheckBox::queryBoxSize() const {
  FXint s = CHECK_BOX_SIZE;
  // The size goes in as 13 and the theme may overwrite it; if it does not, 13 stands.
  if (app && app->getTheme()) app->getTheme()->getCheckSize(s, kind);
  return s;
}

FXint FXCheckBox::boxRoom() const {
  // A 13-pixel box takes 17 pixels beside a label or icon, and just 13 when it stands alone.
  return queryBoxSize() + ((label.length() || icon) ? 4 : 0);
}

FXint FXCheckBox::getDefaultWidth() { return FXLabel::getDefaultWidth() + boxRoom(); }

FXint FXCheckBox::getHeightForWidth(FXint w) {
  if (w < 0) w = width;
  FXint frame = padtop + padbottom + 2 * border;
  // The label's height includes the frame, which is taken off so that the text and box compare
  // alone. With a frame of 4, a text 11 high and a box of 13, the result is 13 + 4 = 17.
  FXint inside = FXLabel::getHeightForWidth(w - boxRoom()) - frame;
  return FXMAX(inside, queryBoxSize()) + frame;
}

void FXCheckBox::place(FXint w) {
  if (w < 0) w = width;
  // Stored for painting and for the getters, so all of them use the size of this layout until the
  // next one.
  boxSize = queryBoxSize();
  FXint room = boxRoom();
  // The label places its icon and text in the room right of the box.
  padleft += room;
  FXLabel::place(w);
  // The padding is only borrowed for the call above. Left widened, it would grow by the box's room
  // with each layout and push the label further right.
  padleft -= room;
  FXuint hz = options & JUSTIFY_HZ_APART;
  FXint l = border + padleft, r = w - padright - border;
  if (tw || iw) {
    // Centring the label in the room right of the box centres box and label together.
    FXint left = (tw && iw) ? FXMIN(tx, ix) : tw ? tx : ix;
    // The gap is part of room: with the label at x 30 and a room of 17, a 13-pixel box covers 13
    // to 25 and 4 pixels stay free.
    boxX = left - room;
  } else {
    // Only the box is left to justify. Centred between l = 2 and r = 98, a 13-pixel box starts at
    // 2 + 83 / 2 = 43.
    boxX = hz == JUSTIFY_LEFT ? l : hz == JUSTIFY_RIGHT ? r - boxSize : l + (r - l - boxSize) / 2;
  }
  // Beside the first line of the text, else beside the icon, else centred.
  if (tw)
    boxY = ty + (fontHeight() - boxSize) / 2;
  else if (iw)
    boxY = iy + (ih - boxSize) / 2;
  else
    boxY = border + padtop + (height - padtop - padbottom - 2 * border - boxSize) / 2;
}

void FXCheckBox::drawFocus(FXDC& dc) {
  // A disabled button shows no focus rectangle even if it holds the focus.
  if (!hasFocus() || !isEnabled()) return;
  if (tw)
    dc.drawFocusRectangle(tx - 1, ty - 1, tw + 2, th + 2);
  else
    dc.drawFocusRectangle(boxX - 2, boxY - 2, boxSize + 4, boxSize + 4);
}

void FXCheckBox::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  if (flags & FLAG_RECALC) place(width);
  paintLabel(dc, x, y, w, h);
  drawBox(dc, boxX, boxY);
  drawFocus(dc);
}

void FXCheckBox::paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  if (flags & FLAG_RECALC) place(width);
  FXTheme* theme = app ? app->getTheme() : nullptr;
  auto* wdc = dynamic_cast<FXDCWindow*>(&dc);
  // The theme is handed the button itself, so the layout has to be up to date before this call.
  if (theme && wdc && theme->drawCheck(*wdc, this, kind, check)) return;
  paint(dc, x, y, w, h);
}

void FXCheckBox::press(bool pointer) {
  byPointer = pointer;
  // Must be saved before setCheck() changes the state, as cancelling and notifying both depend on
  // it.
  oldcheck = check;
  setCheck(toggled(check));
  flags |= FLAG_PRESSED;
  flags &= ~FLAG_UPDATE;
}

void FXCheckBox::release() {
  flags |= FLAG_UPDATE;
  flags &= ~FLAG_PRESSED;
  // From FALSE, a press shows TRUE and a release on the button sends TRUE. After dragging off,
  // check is FALSE again, equals oldcheck, and nothing is sent.
  if (check != oldcheck) changed();
}

void FXCheckBox::changed() {
  // The state travels as an integer inside the data pointer, not as an address.
  if (target) target->handle(this, FXSEL(SEL_COMMAND, message), fxintToData(check));
}

long FXCheckBox::onUpdate(FXObject* sender, FXSelector sel, void* ptr) {
  // A button whose target does not answer the update grays out or hides, when asked to.
  if (!FXWindow::onUpdate(sender, sel, ptr)) {
    // The shown() test keeps an already hidden button from asking for a new layout at each update.
    if ((options & CHECKBUTTON_AUTOHIDE) && shown()) {
      hide();
      recalc();
    }
    if (options & CHECKBUTTON_AUTOGRAY) disable();
  }
  return 1;
}

long FXCheckBox::onEnter(FXObject* sender, FXSelector sel, void* ptr) {
  FXLabel::onEnter(sender, sel, ptr);  // tips, help and the target hear the crossing
  // Back over the button while pressed: the press's state shows again.
  if (isEnabled() && (flags & FLAG_PRESSED) && byPointer) setCheck(toggled(oldcheck));
  if (hotTracking(app)) update(0, 0, width, height);
  return 1;
}

long FXCheckBox::onLeave(FXObject* sender, FXSelector sel, void* ptr) {
  FXLabel::onLeave(sender, sel, ptr);  // tips, help and the target hear the crossing
  // Off the button while pressed: the old state shows, and a release there changes nothing.
  if (isEnabled() && (flags & FLAG_PRESSED) && byPointer) setCheck(oldcheck);
  if (hotTracking(app)) update(0, 0, width, height);
  return 1;
}

long FXCheckBox::onFocusIn(FXObject*, FXSelector, void*) {
  update(0, 0, width, height);
  return 1;
}

long FXCheckBox::onFocusOut(FXObject*, FXSelector, void*) {
  update(0, 0, width, height);
  return 1;
}

long FXCheckBox::onUngrabbed(FXObject*, FXSelector, void*) {
  // A lost grab ends the press without a change.
  if (flags & FLAG_PRESSED) setCheck(oldcheck);
  // Clearing the flag makes a release that arrives later do nothing.
  flags &= ~FLAG_PRESSED;
  flags |= FLAG_UPDATE;
  return 1;
}

long FXCheckBox::onLeftBtnPress(FXObject*, FXSelector, void* ptr) {
  flags &= ~FLAG_TIP;
  if (!isEnabled()) return 0;
  if (canFocus()) setFocus();
  // Taken before the target is asked, so the release reaches this button even when the pointer has
  // left it.
  grab();
  if (target && target->handle(this, FXSEL(SEL_LEFTBUTTONPRESS, message), ptr)) return 1;
  press(true);
  return 1;
}

long FXCheckBox::onLeftBtnRelease(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled()) return 0;
  // Comes before the FLAG_PRESSED test, so a grab is also given back when the target kept the
  // press for itself.
  ungrab();
  // A release without a press of this button changes nothing.
  if (!(flags & FLAG_PRESSED)) return 0;
  // A target that takes the release ends the press here, and no SEL_COMMAND follows.
  if (target && target->handle(this, FXSEL(SEL_LEFTBUTTONRELEASE, message), ptr)) {
    flags |= FLAG_UPDATE;
    flags &= ~FLAG_PRESSED;
    return 1;
  }
  release();
  return 1;
}

long FXCheckBox::onKeyPress(FXObject*, FXSelector, void* ptr) {
  flags &= ~FLAG_TIP;
  if (!isEnabled()) return 0;
  if (target && target->handle(this, FXSEL(SEL_KEYPRESS, message), ptr)) return 1;
  if (!isSpace(ptr)) return 0;
  // A held key repeats its press. A second press() would store the toggled state in oldcheck and
  // toggle back, so repeats are swallowed.
  if (!(flags & FLAG_PRESSED)) press(false);
  return 1;
}

long FXCheckBox::onKeyRelease(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled()) return 0;
  if (target && target->handle(this, FXSEL(SEL_KEYRELEASE, message), ptr)) return 1;
  // The flag check ignores a Space that was pressed elsewhere and only released here.
  if (!isSpace(ptr) || !(flags & FLAG_PRESSED)) return 0;
  release();
  return 1;
}

long FXCheckBox::onHotKeyPress(FXObject*, FXSelector, void*) {
  flags &= ~FLAG_TIP;
  if (!isEnabled()) return 0;
  setFocus();
  // The same guard against key repeat as in onKeyPress().
  if (!(flags & FLAG_PRESSED)) press(false);
  return 1;
}

long FXCheckBox::onHotKeyRelease(FXObject*, FXSelector, void*) {
  if (!isEnabled() || !(flags & FLAG_PRESSED)) return 0;
  release();
  return 1;
}

long FXCheckBox::onCheck(FXObject*, FXSelector, void*) {
  setCheck(TRUE);
  return 1;
}

long FXCheckBox::onUncheck(FXObject*, FXSelector, void*) {
  setCheck(FALSE);
  return 1;
}

long FXCheckBox::onUnknown(FXObject*, FXSelector, void*) {
  setCheck(MAYBE);
  return 1;
}

long FXCheckBox::onCmdSetValue(FXObject*, FXSelector, void* ptr) {
  // The full integer is checked before it is narrowed to a byte: 256 reads as TRUE here, while
  // narrowing first would make it 0, which is FALSE.
  setCheck(checkState(fxdataToInt(ptr)));
  return 1;
}

long FXCheckBox::onCmdSetIntValue(FXObject*, FXSelector, void* ptr) {
  // Here the data is the address of an FXint, unlike ID_SETVALUE, which carries the number itself.
  // A null address is ignored, yet the message counts as handled.
  if (ptr) setCheck(checkState(*static_cast<FXint*>(ptr)));
  return 1;
}

long FXCheckBox::onCmdGetIntValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) *static_cast<FXint*>(ptr) = check;
  return 1;
}

FXCheckButton::FXCheckButton(FXWindow* p, const FXWString& text, FXObject* tgt, FXSelector sel,
                             FXuint opts, FXint x, FXint y, FXint w, FXint h, FXint pl,
                             FXint pr, FXint pt, FXint pb)
    : FXCheckBox(p, text, tgt, sel, opts, 1, x, y, w, h, pl, pr, pt, pb) {}

void FXCheckButton::setBoxColor(FXColor c) {
  if (c == boxColor) return;
  boxColor = c;
  update(0, 0, width, height);
}

void FXCheckButton::setCheckButtonStyle(FXuint style) {
  // Only the CHECKBUTTON_PLUS bit is taken from style; other bits in it are ignored and the rest
  // of the options survive.
  FXuint opts = (options & ~CHECKBUTTON_PLUS) | (style & CHECKBUTTON_PLUS);
  if (opts == options) return;
  options = opts;
  update(0, 0, width, height);
}

void FXCheckButton::drawBox(FXDC& dc, FXint x, FXint y) {
  // A 13-pixel sunken box: shadow and border lines at the top and left, hilite and base at
  // the bottom and right, a 9-pixel inside.
  dc.setForeground(shadowColor);
  // The dark lines stop at 12 pixels because the light lines drawn later own the last row and
  // column, including the corners.
  dc.fillRectangle(x, y, 12, 1);
  dc.fillRectangle(x, y, 1, 12);
  dc.setForeground(borderColor);
  dc.fillRectangle(x + 1, y + 1, 10, 1);
  dc.fillRectangle(x + 1, y + 1, 1, 10);
  dc.setForeground(hiliteColor);
  dc.fillRectangle(x, y + 12, 13, 1);
  dc.fillRectangle(x + 12, y, 1, 13);
  dc.setForeground(baseColor);
  dc.fillRectangle(x + 1, y + 11, 11, 1);
  dc.fillRectangle(x + 11, y + 1, 1, 11);
  // Disabled and MAYBE share the grayed look: base colour inside, and a mark in the shadow colour.
  bool plain = isEnabled() && check != MAYBE;
  dc.setForeground(plain ? boxColor : baseColor);
  dc.fillRectangle(x + 2, y + 2, 9, 9);
  dc.setForeground(plain ? textColor : shadowColor);
  if (options & CHECKBUTTON_PLUS) {
    // A minus when checked, a plus otherwise.
    dc.fillRectangle(x + 4, y + 6, 5, 1);
    // The upright crosses the bar at its middle, (x + 6, y + 6).
    if (check == FALSE) dc.fillRectangle(x + 6, y + 4, 1, 5);
    return;
  }
  // MAYBE goes on and gets the tick too, told apart from TRUE by its colours only.
  if (check == FALSE) return;
  // The tick: three rows of a short stroke down to the right and a long one up.
  for (FXint k = 0; k < 3; ++k) {
    // For k = 0 the stroke runs (3, 5), (4, 6), (5, 7) and the next loop climbs from (6, 6) to (9,
    // 3). Each further k repeats this one pixel lower, which makes the tick three pixels thick and
    // keeps it within the 9-pixel inside.
    for (FXint i = 0; i < 3; ++i) dc.fillRectangle(x + 3 + i, y + 5 + i + k, 1, 1);
    for (FXint i = 1; i < 5; ++i) dc.fillRectangle(x + 5 + i, y + 7 - i + k, 1, 1);
  }
}
