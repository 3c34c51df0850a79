/*
 * Turns presses, keys and the hot key into a request to the parent bar, and draws the tab as a
 * flap. The different triggers meet in open, which sends ID_OPEN_ITEM with the tab itself as
 * sender; the item does not record whether it is current. For pointer and plain key presses the
 * item's own target is asked first and can keep the tab from opening. The bar sets the orientation
 * during its layout, and paint picks the flap's edges by it.
 */
#include "toolkit/FXTabItem.h"

#include "toolkit/FXDC.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXTabBar.h"
#include "toolkit/fxkeys.h"

// clang-format off
const FXMapEntry FXTabItemMap[] = {
  FXMAPFUNC(SEL_LEFTBUTTONPRESS,   0, FXTabItem::onLeftBtnPress),
  FXMAPFUNC(SEL_LEFTBUTTONRELEASE, 0, FXTabItem::onLeftBtnRelease),
  FXMAPFUNC(SEL_KEYPRESS,          0, FXTabItem::onKeyPress),
  FXMAPFUNC(SEL_KEYRELEASE,        0, FXTabItem::onKeyRelease),
  FXMAPFUNC(SEL_KEYPRESS,          FXWindow::ID_HOTKEY, FXTabItem::onHotKeyPress),
  FXMAPFUNC(SEL_KEYRELEASE,        FXWindow::ID_HOTKEY, FXTabItem::onHotKeyRelease),
  FXMAPFUNC(SEL_FOCUSIN,           0, FXTabItem::onFocusIn),
  FXMAPFUNC(SEL_FOCUSOUT,          0, FXTabItem::onFocusOut),
};
// clang-format on
FXIMPLEMENT(FXTabItem, FXLabel, FXTabItemMap, ARRAYNUMBER(FXTabItemMap))

FXTabItem::FXTabItem(FXTabBar* p, const FXWString& text, FXIcon* ic, FXuint opts, FXint x,
                     FXint y, FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXLabel(p, text, ic, opts, x, y, w, h, pl, pr, pt, pb) {}

// Unlike a pointer or key press, the hot key does not pass through the target first.
long FXTabItem::onHotKeyPress(FXObject*, FXSelector, void*) {
  if (!isEnabled()) return 0;
  setFocus();
  open();
  return 1;
}

// The release is taken whenever the press would be, so that it does not travel on by itself.
long FXTabItem::onHotKeyRelease(FXObject*, FXSelector, void*) { return isEnabled() ? 1 : 0; }

void FXTabItem::setTabOrientation(FXuint style) {
  FXuint opts = (options & ~TAB_ORIENT_MASK) | (style & TAB_ORIENT_MASK);
  // The bar calls this for its tab items at each placing of the tabs; without the early return
  // every layout would call recalc and update again.
  if (opts == options) return;
  options = opts;
  recalc();
  update();
}

void FXTabItem::open() {
  // The bar finds the tab's index from the sender, so this must be passed.
  if (parent) parent->handle(this, FXSEL(SEL_COMMAND, FXTabBar::ID_OPEN_ITEM), nullptr);
}

long FXTabItem::onLeftBtnPress(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled()) return 0;
  // A target that returns nonzero takes the press over: the tab then neither gets the focus nor
  // opens.
  if (target && target->handle(this, FXSEL(SEL_LEFTBUTTONPRESS, message), ptr)) return 1;
  setFocus();
  open();
  return 1;
}

long FXTabItem::onLeftBtnRelease(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled()) return 0;
  // The target's answer is ignored; an enabled tab takes the release in either case.
  if (target) target->handle(this, FXSEL(SEL_LEFTBUTTONRELEASE, message), ptr);
  return 1;
}

namespace {
// Space and Return open the focused tab (and their releases are taken with them).
bool opensTab(FXint code) {
  switch (static_cast<FXuint>(code)) {
    case KEY_space:
    case KEY_KP_Space:
    case KEY_Return:
    case KEY_KP_Enter:
      return true;
  }
  return false;
}
}  // namespace

long FXTabItem::onKeyPress(FXObject*, FXSelector, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!isEnabled() || !ev) return 0;
  if (target && target->handle(this, FXSEL(SEL_KEYPRESS, message), ptr)) return 1;
  // Other keys stay unhandled, which leaves the arrows free to reach the bar as focus moves.
  if (!opensTab(ev->code)) return 0;
  open();
  return 1;
}

long FXTabItem::onKeyRelease(FXObject*, FXSelector, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!isEnabled() || !ev) return 0;
  if (target && target->handle(this, FXSEL(SEL_KEYRELEASE, message), ptr)) return 1;
  return opensTab(ev->code) ? 1 : 0;
}

long FXTabItem::onFocusIn(FXObject*, FXSelector, void*) {
  // The focus rectangle depends on hasFocus, so gaining or losing the focus needs a repaint.
  update();
  return 1;
}

long FXTabItem::onFocusOut(FXObject*, FXSelector, void*) {
  update();
  return 1;
}

void FXTabItem::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  // The label's own look without its frame: the flap below takes the frame's place.
  FXuint saved = options;
  // The frame bits are cleared in options itself, because paintLabel takes no options argument;
  // they must be put back before returning, or the tab would lose its frame style for good.
  options &= ~FRAME_MASK;
  paintLabel(dc, x, y, w, h);
  options = saved;
  if (label.length() && isEnabled() && hasFocus())
    dc.drawFocusRectangle(tx - 1, ty - 1, tw + 2, th + 2);
  // The flap: lit towards the top and left, shaded and dark towards the bottom and right,
  // with cut corners on the far side and no edge towards the panel.
  FXint W = width, H = height;
  // Very small tabs make some lengths zero or negative, such as W - 4 = -1 for a width of 3; those
  // edges are left out.
  auto fill = [&](FXColor c, FXint fx, FXint fy, FXint fw, FXint fh) {
    if (fw <= 0 || fh <= 0) return;
    dc.setForeground(c);
    dc.fillRectangle(fx, fy, fw, fh);
  };
  switch (options & TAB_ORIENT_MASK) {
    // Open at the bottom. With W = 60 the top line covers x 2 to 57, the shadow stands at 58 and
    // the dark edge at 59; the single pixels at (1, 1) and (58, 1) cut the corners.
    case TAB_TOP:
      fill(hiliteColor, 0, 2, 1, H - 2);
      fill(hiliteColor, 2, 0, W - 4, 1);
      fill(hiliteColor, 1, 1, 1, 1);
      fill(shadowColor, W - 2, 2, 1, H - 2);
      fill(borderColor, W - 1, 2, 1, H - 2);
      fill(borderColor, W - 2, 1, 1, 1);
      break;
    // Open at the top: the sides start at 0 and stop 2 pixels before the bottom, where shadow and
    // dark line take the last two rows.
    case TAB_BOTTOM:
      fill(hiliteColor, 0, 0, 1, H - 2);
      fill(shadowColor, 2, H - 2, W - 4, 1);
      fill(borderColor, 2, H - 1, W - 4, 1);
      fill(borderColor, 1, H - 2, 1, 1);
      fill(shadowColor, W - 2, 0, 1, H - 2);
      fill(borderColor, W - 1, 0, 1, H - 2);
      fill(borderColor, W - 2, H - 2, 1, 1);
      break;
    // Open at the right: the horizontal lines run to the last column, and the left edge leaves 2
    // pixels at both ends for the corners.
    case TAB_LEFT:
      fill(hiliteColor, 2, 0, W - 2, 1);
      fill(hiliteColor, 0, 2, 1, H - 4);
      fill(hiliteColor, 1, 1, 1, 1);
      fill(shadowColor, 2, H - 2, W - 2, 1);
      fill(borderColor, 2, H - 1, W - 2, 1);
      fill(borderColor, 1, H - 2, 1, 1);
      break;
    // The orientation mask has two bits and so four values; three have their own case, which
    // leaves TAB_RIGHT.
    default:  // TAB_RIGHT
      fill(hiliteColor, 0, 0, W - 2, 1);
      fill(shadowColor, W - 2, 2, 1, H - 4);
      fill(borderColor, W - 1, 2, 1, H - 4);
      fill(borderColor, W - 2, 1, 1, 1);
      fill(shadowColor, 0, H - 2, W - 2, 1);
      fill(borderColor, 0, H - 1, W - 2, 1);
      fill(borderColor, W - 2, H - 2, 1, 1);
      break;
  }
}
