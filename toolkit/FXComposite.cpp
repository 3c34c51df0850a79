/*
 * Gives a window with children its shared behaviour: size from their extents, layout, key and
 * focus handling, and painting of children without windows of their own. Keys go to the focus
 * child first and to the composite's target only if the child declines. Focus steps work the same
 * way, innermost composite first. Windowless children are drawn after the composite itself in the
 * same context, directly or through a back buffer whose finished part is tracked in backValid.
 */
#include "toolkit/FXComposite.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXImage.h"

// Right and down count as next, left and up as previous, so the arrows follow child order and not
// screen position.
FXDEFMAP(FXComposite) FXCompositeMap[] = {
    FXMAPFUNC(SEL_KEYPRESS, 0, FXComposite::onKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, 0, FXComposite::onKeyRelease),
    FXMAPFUNC(SEL_FOCUS_NEXT, 0, FXComposite::onFocusNext),
    FXMAPFUNC(SEL_FOCUS_PREV, 0, FXComposite::onFocusPrev),
    FXMAPFUNC(SEL_FOCUS_RIGHT, 0, FXComposite::onFocusNext),
    FXMAPFUNC(SEL_FOCUS_DOWN, 0, FXComposite::onFocusNext),
    FXMAPFUNC(SEL_FOCUS_LEFT, 0, FXComposite::onFocusPrev),
    FXMAPFUNC(SEL_FOCUS_UP, 0, FXComposite::onFocusPrev),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_UPDATE, FXComposite::onCmdUpdate),
};
FXIMPLEMENT(FXComposite, FXWindow, FXCompositeMap, ARRAYNUMBER(FXCompositeMap))

FXComposite::FXComposite(FXWindow* p, FXuint opts, FXint x, FXint y, FXint w, FXint h)
    : FXWindow(p, opts, x, y, w, h) {}

FXComposite::FXComposite(FXApp* a, FXWindow* own, FXuint opts, FXint x, FXint y, FXint w,
                         FXint h)
    : FXWindow(a, own, opts, x, y, w, h) {}

// The right edge of the furthest shown child: one at x 10 with width 50 gives 60. Without shown
// children it is 1, never 0.
FXint FXComposite::getDefaultWidth() {
  FXint m = 1;
  for (FXWindow* c = first; c; c = c->getNext())
    if (c->shown()) m = FXMAX(m, c->getX() + c->getWidth());
  return m;
}

FXint FXComposite::getDefaultHeight() {
  FXint m = 1;
  for (FXWindow* c = first; c; c = c->getNext())
    if (c->shown()) m = FXMAX(m, c->getY() + c->getHeight());
  return m;
}

// Lays out only shown children marked dirty and moves none of them. The composite's own mark goes
// last, after the children are done.
void FXComposite::layout() {
  for (FXWindow* c = first; c; c = c->getNext())
    if (c->shown() && (c->getFlags() & FLAG_DIRTY)) c->layout();
  flags &= ~FLAG_DIRTY;
}

// A child with a fixed width counts with its actual width, others with their default. Without
// shown children the result is 0.
FXint FXComposite::maxChildWidth() const {
  FXint m = 0;
  for (FXWindow* c = first; c; c = c->getNext()) {
    if (!c->shown()) continue;
    FXint w = (c->getLayoutHints() & LAYOUT_FIX_WIDTH) ? c->getWidth() : c->getDefaultWidth();
    m = FXMAX(m, w);
  }
  return m;
}

FXint FXComposite::maxChildHeight() const {
  FXint m = 0;
  for (FXWindow* c = first; c; c = c->getNext()) {
    if (!c->shown()) continue;
    FXint h = (c->getLayoutHints() & LAYOUT_FIX_HEIGHT) ? c->getHeight() : c->getDefaultHeight();
    m = FXMAX(m, h);
  }
  return m;
}

// The focus child gets the original sender; the target gets this composite as sender, and only
// while it is enabled.
long FXComposite::onKeyPress(FXObject* sender, FXSelector sel, void* ptr) {
  if (focus && focus->handle(sender, sel, ptr)) return 1;
  return target && isEnabled() && target->handle(this, FXSEL(SEL_KEYPRESS, message), ptr);
}

long FXComposite::onKeyRelease(FXObject* sender, FXSelector sel, void* ptr) {
  if (focus && focus->handle(sender, sel, ptr)) return 1;
  return target && isEnabled() && target->handle(this, FXSEL(SEL_KEYRELEASE, message), ptr);
}

// Searches depth first. A hidden or disabled window rules out everything inside it, and one that
// can take focus is chosen before its children. Backwards the search starts at the last child, so
// a group is entered at its end.
bool fxfocusInto(FXWindow* w, bool forward) {
  if (!w->shown() || !w->isEnabled()) return false;
  if (w->canFocus()) {
    w->setFocus();
    return true;
  }
  if (!w->isComposite()) return false;
  for (FXWindow* c = forward ? w->getFirst() : w->getLast(); c;
       c = forward ? c->getNext() : c->getPrev())
    if (fxfocusInto(c, forward)) return true;
  return false;
}

// Does not wrap round: after the last child it returns 0, which lets an enclosing composite move
// on to its own next child.
long FXComposite::onFocusNext(FXObject* sender, FXSelector sel, void* ptr) {
  FXWindow* c;
  if (focus) {
    // The focus child may move on inside itself first.
    if (focus->isComposite() && focus->handle(sender, sel, ptr)) return 1;
    c = focus->getNext();
  } else {
    c = first;
  }
  for (; c; c = c->getNext())
    if (fxfocusInto(c, true)) return 1;
  return 0;
}

// Mirrors onFocusNext, starting at the last child when none has the focus.
long FXComposite::onFocusPrev(FXObject* sender, FXSelector sel, void* ptr) {
  FXWindow* c;
  if (focus) {
    if (focus->isComposite() && focus->handle(sender, sel, ptr)) return 1;
    c = focus->getPrev();
  } else {
    c = last;
  }
  for (; c; c = c->getPrev())
    if (fxfocusInto(c, false)) return 1;
  return 0;
}

long FXComposite::onCmdUpdate(FXObject*, FXSelector, void*) {
  forceRefresh();
  return 1;
}

void FXComposite::repaint(FXDC* given, FXint x, FXint y, FXint w, FXint h) {
  if (!(flags & FLAG_WINDOWLESSCHILDREN)) {
    FXWindow::repaint(given, x, y, w, h);
    return;
  }
  // A windowless composite draws only into a context lent by its windowed ancestor.
  auto* dc = dynamic_cast<FXDCWindow*>(given);
  if (given && !dc) return;
  // With neither a lent context nor a window there is nothing to draw on.
  if (!given && !id()) return;
  // Only a context made here is deleted at the end; a lent one stays the caller's.
  FXDCWindow* own = dc ? nullptr : new FXDCWindow(this);
  if (own) dc = own;
  if (!(flags & FLAG_BUFFERED)) {
    intersectClip(*dc, x, y, w, h);
    (this->*getPaintMethod())(*dc, x, y, w, h);
    paintWindowlessChildren(*dc, x, y, w, h);
  } else {
    // Made on the first buffered repaint; the empty valid region makes everything asked for count
    // as stale.
    if (!backBuffer) {
      backBuffer = new FXImage(app, nullptr, 0, width, height);
      backBuffer->create();
      backDC = new FXDCWindow(backBuffer);
      backValid = FXRegion();
    }
    // Only what was never painted is drawn. With 0 to 99 valid across and 50 to 149 asked for,
    // just 100 to 149 is painted, and the clip protects the rest.
    FXRegion stale = FXRegion(x, y, w, h) - backValid;
    if (!stale.empty()) {
      FXRectangle b;
      stale.bounds(b);
      backDC->setClipRegion(stale);
      (this->*getPaintMethod())(*backDC, b.x, b.y, b.w, b.h);
      paintWindowlessChildren(*backDC, b.x, b.y, b.w, b.h);
      backDC->clearClipRectangle();
      backValid += stale;
    }
    FXRectangle r{static_cast<FXshort>(x), static_cast<FXshort>(y), static_cast<FXshort>(w),
                  static_cast<FXshort>(h)};
    // Buffer and window share coordinates, so source and destination positions are the same.
    dc->drawImage(r, backBuffer, x, y);
  }
  delete own;
}

void FXComposite::paintWindowlessChildren(FXDCWindow& dc, FXint x, FXint y, FXint w, FXint h) {
  FXint ox, oy;
  dc.getOrigin(&ox, &oy);
  // What the context already clips to holds for every child as well (a windowless
  // composite is itself painted into part of its parent).
  FXRegion entry;
  dc.getClipRegion(entry);
  FXRegion remaining = FXRegion(x, y, w, h) * entry;
  // Each painted part is taken out of remaining, so where children overlap the earlier one in the
  // list shows, and the loop ends once nothing is left.
  for (FXWindow* c = first; c && !remaining.empty(); c = c->getNext()) {
    if (!(c->getFlags() & FLAG_WINDOWLESS) || !c->shown()) continue;
    FXRegion part = FXRegion(c->getX(), c->getY(), c->getWidth(), c->getHeight()) * remaining;
    if (part.empty()) continue;
    remaining -= part;
    // Moves the part into the child's coordinates: for a child at 20, 10 a part starting there now
    // starts at 0, 0, matching the origin set next.
    part.offset(-c->getX(), -c->getY());
    dc.setOrigin(ox + c->getX(), oy + c->getY());
    dc.setClipRegion(part);
    FXRectangle b;
    part.bounds(b);
    c->repaint(&dc, b.x, b.y, b.w, b.h);
  }
  // Origin and clip are put back so the caller can go on drawing in its own coordinates.
  dc.setOrigin(ox, oy);
  dc.setClipRegion(entry);
}
