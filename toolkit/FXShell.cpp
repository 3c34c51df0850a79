/*
 * Runs the top-level window's share of keyboard, focus, stacking and size handling. A key goes to
 * the focused widget first, then to the accelerators, then to focus movement or the default
 * button. Losing the focus records the focused widget, and regaining it restores that widget if it
 * is still usable. Windows owned by this shell follow it through one command whose code says
 * whether to hide, show, destroy, raise or notify them. Creation settles the size before it picks
 * an initial focus.
 */
#include "toolkit/FXShell.h"

#include <cstdint>
#include <vector>

#include "toolkit/FXAccelTable.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXEvent.h"
#include "toolkit/fxkeys.h"
#include "graphics/window.h"

FXDEFMAP(FXShell) FXShellMap[] = {
    FXMAPFUNC(SEL_KEYPRESS, 0, FXShell::onKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, 0, FXShell::onKeyRelease),
    FXMAPFUNC(SEL_FOCUS_NEXT, 0, FXShell::onFocusNext),
    FXMAPFUNC(SEL_FOCUS_PREV, 0, FXShell::onFocusPrev),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_OWNER_STATE, FXShell::onCmdOwnerState),
    FXMAPFUNC(SEL_MODAL, 0, FXShell::onModal),
    FXMAPFUNC(SEL_CONFIGURE, 0, FXShell::onConfigure),
};
FXIMPLEMENT(FXShell, FXComposite, FXShellMap, ARRAYNUMBER(FXShellMap))

FXShell::FXShell(FXApp* a, FXWindow* own, FXuint opts, FXint x, FXint y, FXint w, FXint h)
    : FXComposite(a, own, opts, x, y, w, h) {}

FXWindow* FXShell::getFocusedWindow() const {
  FXWindow* w = focus;
  while (w && w->getFocus()) w = w->getFocus();
  // The chain of focus links can exist while the shell is inactive, so its deepest window counts
  // only if it really has the focus.
  return w && w->hasFocus() ? w : nullptr;
}

// A Return that the focused widget used (a list's choice, a field's entry) presses the
// shell's default button too, unless that widget keeps its Returns (a button that clicks
// itself).
void FXShell::passReturnToDefault(FXSelector sel, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  // Only the main Return key is passed on after a widget has used it; the keypad Enter reaches the
  // default button only when nothing else took it.
  if (!ev || ev->code != static_cast<FXint>(KEY_Return)) return;
  FXWindow* focused = getFocusedWindow();
  if (focused && (focused->getFlags() & FLAG_KEEPSRETURN)) return;
  FXWindow* def = findDefault();
  // Skipping the focused window keeps a focused default button from getting the same event twice.
  if (def && def != this && def != focused && def->isEnabled()) def->handle(this, sel, ptr);
}

long FXShell::onKeyPress(FXObject* sender, FXSelector sel, void* ptr) {
  // The focus window first, then the shell's target.
  if (FXComposite::onKeyPress(sender, sel, ptr)) {
    passReturnToDefault(sel, ptr);
    return 1;
  }
  // Accelerators and hot keys of the shell's windows.
  if (accelTable && isEnabled() && accelTable->handle(this, sel, ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev) return 0;
  switch (ev->code) {
    case KEY_Tab:
      // Shift+Tab can arrive either as Tab with the Shift state or as a key code of its own, so
      // both forms lead to the previous window.
      if (ev->state & SHIFTMASK) return handle(this, FXSEL(SEL_FOCUS_PREV, 0), ptr);
      return handle(this, FXSEL(SEL_FOCUS_NEXT, 0), ptr);
    case KEY_ISO_Left_Tab:
      return handle(this, FXSEL(SEL_FOCUS_PREV, 0), ptr);
    case KEY_Right:
      // FXShellMap has no entry for the arrow moves, so an inherited handler takes them, without
      // the wrap-around that Tab gets here.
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
  // The same wrap as in onFocusNext, in the other direction. The second result is returned as it
  // is, so the search wraps at most once.
  if (focus) focus->killFocus();
  return FXComposite::onFocusPrev(sender, sel, ptr);
}

long FXShell::onKeyRelease(FXObject* sender, FXSelector sel, void* ptr) {
  if (FXComposite::onKeyRelease(sender, sel, ptr)) {
    passReturnToDefault(sel, ptr);
    return 1;
  }
  if (accelTable && isEnabled() && accelTable->handle(this, sel, ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev || (ev->code != static_cast<FXint>(KEY_Return) &&
              ev->code != static_cast<FXint>(KEY_KP_Enter)))
    return 0;
  FXWindow* def = findDefault();
  // Releases take the same route as presses, so a default button that saw the key go down also
  // gets its release.
  if (def && def != this && def->isEnabled()) return def->handle(this, sel, ptr);
  return 0;
}

namespace {
// The initial window searched depth-first from the last child backwards.
FXWindow* initialIn(FXWindow* w) {
  for (FXWindow* c = w->getLast(); c; c = c->getPrev()) {
    // A window is tested before its own children, and later siblings come before earlier ones.
    if (c->getFlags() & FLAG_INITIAL) return c;
    if (FXWindow* f = initialIn(c)) return f;
  }
  return nullptr;
}

// The first window in tree order that takes the focus.
FXWindow* firstFocusable(FXWindow* w) {
  for (FXWindow* c = w->getFirst(); c; c = c->getNext()) {
    // A window that can take the focus wins over its own children.
    if (c->shown() && c->isEnabled() && c->canFocus()) return c;
    if (FXWindow* f = firstFocusable(c)) return f;
  }
  return nullptr;
}
}  // namespace

void FXShell::create() {
  if (isCreated()) return;
  FXComposite::create();
  createFinish();
}

void FXShell::createFinish() {
  updateDecorations();
  // A size of 1 or less counts as not given. The width is settled first because the height is
  // computed from it: with both at 0, the default width goes into getHeightForWidth.
  FXint w = width > 1 ? width : getDefaultWidth();
  FXint h = height > 1 ? height : getHeightForWidth(w);
  if (GrWindow* g = static_cast<GrWindow*>(id())) g->setShadow(true);
  resize(w, h);
  // A focus set before creation is kept; otherwise a window flagged as initial wins over the first
  // focusable one.
  if (!focus) {
    FXWindow* initial = initialIn(this);
    if (!initial) initial = firstFocusable(this);
    if (initial) initial->handle(this, FXSEL(SEL_FOCUS_SELF, 0), nullptr);
  }
}

void FXShell::raise() {
  // Raising the owner raises its owned windows again, this one among them: while that runs
  // they only rise themselves, or the two would raise each other for ever.
  static bool raisingOwner = false;
  if (owner && owner != this && !raisingOwner) {
    FXWindow* os = owner->getShell();
    if (os && os != this && os->getParent()) {
      raisingOwner = true;
      os->raise();
      raisingOwner = false;
    }
  }
  // Comes after the owner's raise, so this window ends up above its owner.
  FXComposite::raise();
}

long FXShell::onCmdOwnerState(FXObject*, FXSelector, void* ptr) {
  // Codes: 0 hides the owned windows, 1 shows them again, 2 destroys, 3 raises, 4 sends them
  // SEL_SELECTED and 5 SEL_DESELECTED.
  const FXint code = fxdataToInt(ptr);
  FXWindow* root = getRoot();
  FXWindow* me = getShell();
  // Collected first: destroying or raising changes the root's list.
  std::vector<FXWindow*> owned;
  for (FXWindow* c = root->getFirst(); c; c = c->getNext())
    if (c != this && c->getOwner() && c->getOwner()->getShell() == me) owned.push_back(c);
  for (FXWindow* c : owned) {
    switch (code) {
      case 0:
        // Only windows that were visible get the flag, so code 1 brings back just those; one that
        // was already hidden stays hidden.
        if (c->shown()) {
          c->hide();
          c->setFlags(c->getFlags() | FLAG_HIDDENBYOWNER);
        }
        break;
      case 1:
        if (c->getFlags() & FLAG_HIDDENBYOWNER) {
          c->setFlags(c->getFlags() & ~FLAG_HIDDENBYOWNER);
          c->show();
        }
        break;
      case 2:
        c->destroy();
        break;
      case 3:
        c->raise();
        break;
      case 4:
        c->handle(this, FXSEL(SEL_SELECTED, 0), nullptr);
        break;
      case 5:
        c->handle(this, FXSEL(SEL_DESELECTED, 0), nullptr);
        break;
    }
  }
  return 0;
}

long FXShell::onModal(FXObject*, FXSelector, void* ptr) {
  // A null ptr brings the owner's shell to the front, provided it has been created.
  if (!ptr && owner) {
    FXWindow* os = owner->getShell();
    if (os && os->isCreated() && os->getParent()) os->raise();
  }
  return 1;
}

namespace {
// Whether `w` is a window below `root`; `w` is only compared, never followed, since it
// may have gone since it was kept.
bool holds(const FXWindow* root, const FXWindow* w) {
  for (const FXWindow* c = root->getFirst(); c; c = c->getNext())
    if (c == w || holds(c, w)) return true;
  return false;
}
} // namespace

void FXShell::setFocus() {
  FXComposite::setFocus();
  if (app && shown()) app->setActiveWindow(this);
  flags |= FLAG_HELP;
  // Taken and cleared at once, so a remembered window is tried a single time. It may have been
  // deleted meanwhile, so holds must confirm it before anything is called on it.
  FXWindow* back = lostFocus;
  lostFocus = nullptr;
  if (!back || focus || !holds(this, back) || !back->isEnabled()) return;
  // The walk up is sure to reach this shell, because holds has just found the window below it. One
  // hidden ancestor is enough to give up the restore.
  for (const FXWindow* w = back; w != this; w = w->getParent())
    if (!w->shown()) return;
  back->setFocus();
}

void FXShell::killFocus() {
  // Must come before the base call: getFocusedWindow reports a window only while it still has the
  // focus.
  if (FXWindow* had = getFocusedWindow()) lostFocus = had;
  FXComposite::killFocus();
  if (app && app->getActiveWindow() == this && owner) {
    // Cleared before the owner's shell takes the focus, since its setFocus makes it the active
    // window if it is shown; the other order would wipe that out.
    app->setActiveWindow(nullptr);
    FXWindow* os = owner->getShell();
    if (os && os != this && os->getParent()) os->setFocus();
  }
  flags &= ~FLAG_HELP;
  flags |= FLAG_UPDATE;
}

void FXShell::recalc() {
  // No layout happens here: the shell is marked dirty and the application is asked to refresh, so
  // several changes can share one pass.
  flags |= FLAG_DIRTY;
  if (app) app->refresh();
}

long FXShell::onConfigure(FXObject*, FXSelector, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  // The target hears of the change before the shell stores it, so at that moment width and height
  // still hold the old size.
  if (target) target->handle(this, FXSEL(SEL_CONFIGURE, message), ptr);
  if (!ev) return 1;
  xpos = ev->rect.x;
  ypos = ev->rect.y;
  // A plain move updates the position without a new layout.
  if (ev->rect.w != width || ev->rect.h != height) {
    width = ev->rect.w;
    height = ev->rect.h;
    layout();
  }
  return 1;
}
