#include "toolkit/FXComposite.h"

#include "toolkit/FXApp.h"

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

void FXComposite::layout() {
  for (FXWindow* c = first; c; c = c->getNext())
    if (c->shown() && (c->getFlags() & FLAG_DIRTY)) c->layout();
  flags &= ~FLAG_DIRTY;
}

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

long FXComposite::onKeyPress(FXObject* sender, FXSelector sel, void* ptr) {
  if (focus && focus->handle(sender, sel, ptr)) return 1;
  return target && isEnabled() && target->handle(this, FXSEL(SEL_KEYPRESS, message), ptr);
}

long FXComposite::onKeyRelease(FXObject* sender, FXSelector sel, void* ptr) {
  if (focus && focus->handle(sender, sel, ptr)) return 1;
  return target && isEnabled() && target->handle(this, FXSEL(SEL_KEYRELEASE, message), ptr);
}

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
