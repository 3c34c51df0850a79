/*
 * Scrolls one content window behind a viewport and keeps the focused window in sight. Layout and
 * scrolling both go through placement, which turns the scroll position, the content's wanted size
 * and its layout hints into a rectangle. Keys that the composite's own handling leaves over become
 * a new position for setPosition, while focus moves and updates lead to revealFocus, which scrolls
 * when the focused window lies partly outside. Positions are zero or negative, so moving towards
 * the end subtracts.
 */
#include "toolkit/FXScrollWindow.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXScrollbar.h"
#include "toolkit/fxkeys.h"

FXDEFMAP(FXScrollWindow) FXScrollWindowMap[] = {
    FXMAPFUNC(SEL_KEYPRESS, 0, FXScrollWindow::onKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, 0, FXScrollWindow::onKeyRelease),
    FXMAPFUNC(SEL_FOCUS_NEXT, 0, FXScrollWindow::onFocusMoved),
    FXMAPFUNC(SEL_FOCUS_PREV, 0, FXScrollWindow::onFocusMoved),
    FXMAPFUNC(SEL_FOCUS_UP, 0, FXScrollWindow::onFocusMoved),
    FXMAPFUNC(SEL_FOCUS_DOWN, 0, FXScrollWindow::onFocusMoved),
    FXMAPFUNC(SEL_FOCUS_LEFT, 0, FXScrollWindow::onFocusMoved),
    FXMAPFUNC(SEL_FOCUS_RIGHT, 0, FXScrollWindow::onFocusMoved),
    FXMAPFUNC(SEL_UPDATE, 0, FXScrollWindow::onUpdate),
};
FXIMPLEMENT(FXScrollWindow, FXScrollArea, FXScrollWindowMap, ARRAYNUMBER(FXScrollWindowMap))

FXScrollWindow::FXScrollWindow(FXComposite* p, FXuint opts, FXint x, FXint y, FXint w, FXint h)
    : FXScrollArea(p, opts, x, y, w, h) {}

// Raising the bars reorders the children, so the content is found by what it is not.
FXWindow* FXScrollWindow::contentWindow() const {
  // Should there be several such children, the first in child order counts as the content.
  for (FXWindow* c = getFirst(); c; c = c->getNext())
    if (c != horizontal && c != vertical && c != corner) return c;
  return nullptr;
}

FXint FXScrollWindow::getContentWidth() {
  FXWindow* c = contentWindow();
  if (!c) return 1;
  // Without a fixed width the current width is not used, since an earlier layout may have
  // stretched it to the viewport.
  return (c->getLayoutHints() & LAYOUT_FIX_WIDTH) ? c->getWidth() : c->getDefaultWidth();
}

FXint FXScrollWindow::getContentHeight() {
  FXWindow* c = contentWindow();
  if (!c) return 1;
  return (c->getLayoutHints() & LAYOUT_FIX_HEIGHT) ? c->getHeight() : c->getDefaultHeight();
}

// Needs a content window; moveContents and layout test for one before calling.
void FXScrollWindow::placement(FXint& x, FXint& y, FXint& w, FXint& h) {
  FXWindow* c = contentWindow();
  FXuint hints = c->getLayoutHints();
  w = getContentWidth();
  h = getContentHeight();
  x = pos_x;
  y = pos_y;
  // The scroll position is replaced only when there is room to spare, and filling goes before
  // centring, centring before right. Content 120 wide in a viewport of 200 becomes 200 wide, or
  // sits at 40, or at 80.
  if (w < viewport_w) {
    if (hints & LAYOUT_FILL_X)
      w = viewport_w;
    else if (hints & LAYOUT_CENTER_X)
      x = (viewport_w - w) / 2;
    else if (hints & LAYOUT_RIGHT)
      x = viewport_w - w;
  }
  if (h < viewport_h) {
    if (hints & LAYOUT_FILL_Y)
      h = viewport_h;
    else if (hints & LAYOUT_CENTER_Y)
      y = (viewport_h - h) / 2;
    else if (hints & LAYOUT_BOTTOM)
      y = viewport_h - h;
  }
}

void FXScrollWindow::moveContents(FXint x, FXint y) {
  // The position is kept even without content. Only the place is applied below; the size stays as
  // the last layout set it.
  pos_x = x;
  pos_y = y;
  FXWindow* c = contentWindow();
  if (!c) return;
  FXint cx, cy, cw, ch;
  placement(cx, cy, cw, ch);
  c->move(cx, cy);
}

void FXScrollWindow::layout() {
  // The base goes first because placement reads the viewport size and the position it settles.
  FXScrollArea::layout();
  if (FXWindow* c = contentWindow()) {
    FXint cx, cy, cw, ch;
    placement(cx, cy, cw, ch);
    c->position(cx, cy, cw, ch);
  }
  flags &= ~FLAG_DIRTY;
}

bool FXScrollWindow::keyScroll(FXuint code, FXint& x, FXint& y) const {
  x = pos_x;
  y = pos_y;
  bool h = horizontal->shown(), v = vertical->shown();
  switch (code) {
    case KEY_Up:
    case KEY_KP_Up:
      if (!v) return false;
      // From -30 with a line of 10, Up asks for -20 and Down for -40. Results may lie out of range
      // here; setPosition clamps them.
      y += vertical->getLine();
      return true;
    case KEY_Down:
    case KEY_KP_Down:
      if (!v) return false;
      y -= vertical->getLine();
      return true;
    case KEY_Left:
    case KEY_KP_Left:
      if (!h) return false;
      x += horizontal->getLine();
      return true;
    case KEY_Right:
    case KEY_KP_Right:
      if (!h) return false;
      x -= horizontal->getLine();
      return true;
    case KEY_Page_Up:
    case KEY_KP_Page_Up:
      if (!v) return false;
      y += vertical->getPage();
      return true;
    case KEY_Page_Down:
    case KEY_KP_Page_Down:
      if (!v) return false;
      y -= vertical->getPage();
      return true;
    case KEY_Home:
    case KEY_KP_Home:
      if (!v) return false;
      y = 0;
      return true;
    case KEY_End:
    case KEY_KP_End:
      if (!v) return false;
      // Overshoots on purpose: content of 500 in a viewport of 200 asks for -500, which
      // setPosition brings back to -300.
      y = -vertical->getRange();
      return true;
    default:
      return false;
  }
}

long FXScrollWindow::onKeyPress(FXObject* sender, FXSelector sel, void* ptr) {
  if (FXComposite::onKeyPress(sender, sel, ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  FXint x, y;
  if (!ev || !isEnabled() || !keyScroll(static_cast<FXuint>(ev->code), x, y)) return 0;
  setPosition(x, y);
  return 1;
}

long FXScrollWindow::onKeyRelease(FXObject* sender, FXSelector sel, void* ptr) {
  if (FXComposite::onKeyRelease(sender, sel, ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  FXint x, y;
  // Nothing scrolls here: keyScroll only tells whether a press of this key would, so that its
  // release is consumed too.
  return ev && isEnabled() && keyScroll(static_cast<FXuint>(ev->code), x, y);
}

long FXScrollWindow::onFocusMoved(FXObject* sender, FXSelector sel, void* ptr) {
  long handled = FXSELTYPE(sel) == SEL_FOCUS_NEXT || FXSELTYPE(sel) == SEL_FOCUS_RIGHT ||
                         FXSELTYPE(sel) == SEL_FOCUS_DOWN
                     ? FXComposite::onFocusNext(sender, sel, ptr)
                     : FXComposite::onFocusPrev(sender, sel, ptr);
  if (handled) revealFocus();
  return handled;
}

long FXScrollWindow::onUpdate(FXObject* sender, FXSelector sel, void* ptr) {
  long answer = FXScrollArea::onUpdate(sender, sel, ptr);
  if (hasFocus()) {
    revealFocus();
  } else {
    // Forgotten when the focus leaves, so the same window is shown again if the focus returns to
    // it.
    revealed = nullptr;
  }
  return answer;
}

void FXScrollWindow::revealFocus() {
  FXWindow* f = getFocus();
  while (f && f->getFocus()) f = f->getFocus();
  // An unchanged focus is left alone, so scrolling away from the focused window is not undone at
  // the next update. While a layout is pending, revealed keeps its old value and a later call
  // tries again.
  if (f == revealed || (flags & FLAG_DIRTY)) return;  // a layout comes first
  revealed = f;
  if (!f || f == horizontal || f == vertical) return;
  FXint fx = 0, fy = 0;
  translateCoordinatesFrom(fx, fy, f, 0, 0);
  FXint x = pos_x, y = pos_y;
  // Right or bottom edge into view first, then the left or top edge wins.
  if (fx + f->getWidth() > viewport_w) x -= fx + f->getWidth() - viewport_w;
  if (fy + f->getHeight() > viewport_h) y -= fy + f->getHeight() - viewport_h;
  // The shift already chosen is counted in. In a viewport 100 high, a window at 130 of height 20
  // moves up 50 and lands at 80; one at 20 of height 150 moves up 70 to -50, then back 50, so its
  // top shows.
  if (fx + (x - pos_x) < 0) x -= fx + (x - pos_x);
  if (fy + (y - pos_y) < 0) y -= fy + (y - pos_y);
  if (x != pos_x || y != pos_y) setPosition(x, y);
}
