#include "toolkit/FXShell.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXEvent.h"
#include "toolkit/fxkeys.h"

FXDEFMAP(FXShell) FXShellMap[] = {
    FXMAPFUNC(SEL_KEYPRESS, 0, FXShell::onKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, 0, FXShell::onKeyRelease),
    FXMAPFUNC(SEL_FOCUS_NEXT, 0, FXShell::onFocusNext),
    FXMAPFUNC(SEL_FOCUS_PREV, 0, FXShell::onFocusPrev),
};
FXIMPLEMENT(FXShell, FXComposite, FXShellMap, ARRAYNUMBER(FXShellMap))

FXShell::FXShell(FXApp* a, FXWindow* own, FXuint opts, FXint x, FXint y, FXint w, FXint h)
    : FXComposite(a, own, opts, x, y, w, h) {}

FXWindow* FXShell::getFocusedWindow() const {
  FXWindow* w = focus;
  while (w && w->getFocus()) w = w->getFocus();
  return w && w->hasFocus() ? w : nullptr;
}

long FXShell::onKeyPress(FXObject* sender, FXSelector sel, void* ptr) {
  // The focus window first, then the shell's target.
  if (FXComposite::onKeyPress(sender, sel, ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev) return 0;
  switch (ev->code) {
    case KEY_Tab:
      if (ev->state & SHIFTMASK) return handle(this, FXSEL(SEL_FOCUS_PREV, 0), ptr);
      return handle(this, FXSEL(SEL_FOCUS_NEXT, 0), ptr);
    case KEY_ISO_Left_Tab:
      return handle(this, FXSEL(SEL_FOCUS_PREV, 0), ptr);
    case KEY_Right:
      return handle(this, FXSEL(SEL_FOCUS_RIGHT, 0), ptr);
    case KEY_Left:
      return handle(this, FXSEL(SEL_FOCUS_LEFT, 0), ptr);
    case KEY_Down:
      return handle(this, FXSEL(SEL_FOCUS_DOWN, 0), ptr);
    case KEY_Up:
      return handle(this, FXSEL(SEL_FOCUS_UP, 0), ptr);
    case KEY_Return:
    case KEY_KP_Enter: {
      // The default window takes a Return that no focused window kept.
      FXWindow* def = findDefault();
      if (def && def != this && def->isEnabled()) return def->handle(this, sel, ptr);
      return 0;
    }
  }
  return 0;
}

long FXShell::onFocusNext(FXObject* sender, FXSelector sel, void* ptr) {
  if (FXComposite::onFocusNext(sender, sel, ptr)) return 1;
  // Past the last window: start again from the first.
  if (focus) focus->killFocus();
  return FXComposite::onFocusNext(sender, sel, ptr);
}

long FXShell::onFocusPrev(FXObject* sender, FXSelector sel, void* ptr) {
  if (FXComposite::onFocusPrev(sender, sel, ptr)) return 1;
  if (focus) focus->killFocus();
  return FXComposite::onFocusPrev(sender, sel, ptr);
}

long FXShell::onKeyRelease(FXObject* sender, FXSelector sel, void* ptr) {
  if (FXComposite::onKeyRelease(sender, sel, ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev || (ev->code != static_cast<FXint>(KEY_Return) &&
              ev->code != static_cast<FXint>(KEY_KP_Enter)))
    return 0;
  FXWindow* def = findDefault();
  if (def && def != this && def->isEnabled()) return def->handle(this, sel, ptr);
  return 0;
}
