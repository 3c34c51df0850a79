#include "toolkit/FXPopup.h"

#include "toolkit/FXAccelTable.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXEvent.h"
#include "toolkit/fxkeys.h"

FXDEFMAP(FXPopup) FXPopupMap[] = {
    FXMAPFUNC(SEL_ENTER, 0, FXPopup::onEnter),
    FXMAPFUNC(SEL_LEAVE, 0, FXPopup::onLeave),
    FXMAPFUNC(SEL_MOTION, 0, FXPopup::onMotion),
    FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0, FXPopup::onButtonPress),
    FXMAPFUNC(SEL_LEFTBUTTONRELEASE, 0, FXPopup::onButtonRelease),
    FXMAPFUNC(SEL_MIDDLEBUTTONPRESS, 0, FXPopup::onButtonPress),
    FXMAPFUNC(SEL_MIDDLEBUTTONRELEASE, 0, FXPopup::onButtonRelease),
    FXMAPFUNC(SEL_RIGHTBUTTONPRESS, 0, FXPopup::onButtonPress),
    FXMAPFUNC(SEL_RIGHTBUTTONRELEASE, 0, FXPopup::onButtonRelease),
    FXMAPFUNC(SEL_UNGRABBED, 0, FXPopup::onUngrabbed),
    FXMAPFUNC(SEL_KEYPRESS, 0, FXPopup::onKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, 0, FXPopup::onKeyRelease),
    FXMAPFUNC(SEL_FOCUS_UP, 0, FXPopup::onFocusUp),
    FXMAPFUNC(SEL_FOCUS_DOWN, 0, FXPopup::onFocusDown),
    FXMAPFUNC(SEL_FOCUS_LEFT, 0, FXPopup::onFocusLeft),
    FXMAPFUNC(SEL_FOCUS_RIGHT, 0, FXPopup::onFocusRight),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_UNPOST, FXPopup::onCmdUnpost),
    FXMAPFUNCS(SEL_COMMAND, FXPopup::ID_CHOICE, FXPopup::ID_LAST - 1, FXPopup::onCmdChoice),
};
FXIMPLEMENT(FXPopup, FXShell, FXPopupMap, ARRAYNUMBER(FXPopupMap))

FXPopup::FXPopup(FXWindow* own, FXuint opts, FXint x, FXint y, FXint w, FXint h)
    : FXShell(own ? own->getApp() : nullptr, own, opts, x, y, w, h),
      border(fxframeBorderWidth(opts)) {
  accelTable = new FXAccelTable;
  // The popup may take the selection while its owner's frame keeps being the active one.
  flags |= FLAG_SELECTABLE_CHILD;
  if (app) {
    baseColor = app->getBaseColor();
    hiliteColor = app->getHiliteColor();
    shadowColor = app->getShadowColor();
    borderColor = app->getBorderColor();
    backColor = app->getBaseColor();
  }
}

FXPopup::~FXPopup() {
  if (shown()) {
    if (!grabowner && grabbed()) ungrab();
    ungrabKeyboard();
    markOwner(false);
  }
  // The entries go first: they take their hot keys out of the table.
  while (first) delete first;
  delete accelTable;
  accelTable = nullptr;
}

bool fxwindowInTree(const FXWindow* root, const FXWindow* w) {
  if (!root) return false;
  if (root == w) return true;
  for (const FXWindow* c = root->getFirst(); c; c = c->getNext())
    if (fxwindowInTree(c, w)) return true;
  return false;
}

void FXPopup::markOwner(bool up) {
  if (!owner || !fxwindowInTree(getRoot(), owner)) return;
  FXWindow* os = owner->getShell();
  if (!os || os == this) return;
  os->setFlags(up ? (os->getFlags() | FLAG_POPUP_OWNER) : (os->getFlags() & ~FLAG_POPUP_OWNER));
}

FXWindow* FXPopup::getGrabOwner() {
  if (!grabowner) return this;
  FXWindow* outer = grabowner->getShell();
  if (outer && outer != this && outer->isMemberOf(&FXPopup::metaClass) && outer->shown())
    return static_cast<FXPopup*>(outer)->getGrabOwner();
  return grabowner;
}

void FXPopup::popup(FXWindow* grabto, FXint x, FXint y, FXint w, FXint h) {
  grabowner = grabto;
  if (!isCreated() && getParent() && getParent()->isCreated()) create();
  if ((options & POPUP_SHRINKWRAP) || w <= 1) w = getDefaultWidth();
  if ((options & POPUP_SHRINKWRAP) || h <= 1) h = getDefaultHeight();
  // Kept on the screen: a popup that would run off an edge moves back inside it.
  if (FXWindow* root = getRoot()) {
    const FXint rw = root->getWidth(), rh = root->getHeight();
    if (rw > 1 && x + w > rw) x = rw - w;
    if (rh > 1 && y + h > rh) y = rh - h;
  }
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  position(x, y, w, h);
  show();
  raise();
  // No entry is highlighted until the pointer or the keyboard picks one.
  hot = nullptr;
  if (focus) focus->killFocus();
  setFocus();
  markOwner(true);
  grabKeyboard();
  if (!grabowner && !grabbed()) grab();
}

void FXPopup::popdown() {
  if (!grabowner && grabbed()) ungrab();
  ungrabKeyboard();
  if (shown()) markOwner(false);
  grabowner = nullptr;
  hot = nullptr;
  killFocus();
  hide();
}

void FXPopup::setFocus() {
  if (hasFocus()) return;
  // The focus stays inside the popup; the owner's top window keeps being the active one.
  flags |= FLAG_FOCUSED;
  if (app) handle(app, FXSEL(SEL_FOCUSIN, 0), app->getEventPtr());
}

void FXPopup::killFocus() {
  if (focus) focus->killFocus();
  if (!hasFocus()) return;
  flags &= ~FLAG_FOCUSED;
  if (app) handle(app, FXSEL(SEL_FOCUSOUT, 0), app->getEventPtr());
}

FXint FXPopup::getDefaultWidth() {
  FXint w = 0;
  for (FXWindow* c = first; c; c = c->getNext()) {
    if (!c->shown()) continue;
    const FXint cw = c->getDefaultWidth();
    w = (options & POPUP_HORIZONTAL) ? w + cw : FXMAX(w, cw);
  }
  return w + 2 * border;
}

FXint FXPopup::getDefaultHeight() {
  FXint h = 0;
  for (FXWindow* c = first; c; c = c->getNext()) {
    if (!c->shown()) continue;
    const FXint ch = c->getDefaultHeight();
    h = (options & POPUP_HORIZONTAL) ? FXMAX(h, ch) : h + ch;
  }
  return h + 2 * border;
}

void FXPopup::layout() {
  FXint x = border, y = border;
  const FXint w = width - 2 * border, h = height - 2 * border;
  for (FXWindow* c = first; c; c = c->getNext()) {
    if (!c->shown()) continue;
    if (options & POPUP_HORIZONTAL) {
      const FXint cw = c->getDefaultWidth();
      c->position(x, y, cw, h);
      x += cw;
    } else {
      const FXint ch = c->getDefaultHeight();
      c->position(x, y, w, ch);
      y += ch;
    }
  }
  flags &= ~FLAG_DIRTY;
}

void FXPopup::setFrameStyle(FXuint style) {
  FXuint opts = (options & ~FRAME_MASK) | (style & FRAME_MASK);
  if (opts == options) return;
  options = opts;
  border = fxframeBorderWidth(opts);
  recalc();
  update();
}

void FXPopup::setOrientation(FXuint orient) {
  FXuint opts = (options & ~POPUP_HORIZONTAL) | (orient & POPUP_HORIZONTAL);
  if (opts == options) return;
  options = opts;
  recalc();
}

void FXPopup::setShrinkWrap(bool sw) {
  options = sw ? (options | POPUP_SHRINKWRAP) : (options & ~POPUP_SHRINKWRAP);
}

void FXPopup::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  dc.setForeground(backColor);
  dc.fillRectangle(x, y, w, h);
  fxdrawFrame(dc, options & FRAME_MASK, {baseColor, hiliteColor, shadowColor, borderColor}, 0, 0,
              width, height);
}

bool FXPopup::containsRoot(FXint rx, FXint ry) const {
  // A popup is a child of the root: its position is a screen position.
  return shown() && xpos <= rx && rx < xpos + width && ypos <= ry && ry < ypos + height;
}

FXWindow* FXPopup::childAtRoot(FXint rx, FXint ry) const {
  if (!containsRoot(rx, ry)) return nullptr;
  return getChildAt(rx - xpos, ry - ypos);
}

void FXPopup::track(FXint rx, FXint ry, void* ptr) {
  FXWindow* now = childAtRoot(rx, ry);
  // The entry that heard the last enter may have gone meanwhile.
  bool known = false;
  for (FXWindow* c = first; c && hot && !known; c = c->getNext()) known = c == hot;
  if (!known) hot = nullptr;
  if (now == hot) return;
  FXWindow* old = hot;
  hot = now;
  if (old) old->handle(this, FXSEL(SEL_LEAVE, 0), ptr);
  if (now) now->handle(this, FXSEL(SEL_ENTER, 0), ptr);
}

long FXPopup::onEnter(FXObject*, FXSelector, void* ptr) {
  if (const FXEvent* ev = static_cast<const FXEvent*>(ptr)) track(ev->root_x, ev->root_y, ptr);
  return 1;
}

long FXPopup::onLeave(FXObject*, FXSelector, void* ptr) {
  if (const FXEvent* ev = static_cast<const FXEvent*>(ptr)) track(ev->root_x, ev->root_y, ptr);
  return 1;
}

long FXPopup::onMotion(FXObject*, FXSelector sel, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev) return 0;
  track(ev->root_x, ev->root_y, ptr);
  if (hot) hot->handle(this, sel, ptr);
  return 1;
}

long FXPopup::onButtonPress(FXObject*, FXSelector sel, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev) return 0;
  // A press anywhere else closes the popup (and the chain it belongs to).
  if (!containsRoot(ev->root_x, ev->root_y)) {
    handle(this, FXSEL(SEL_COMMAND, ID_UNPOST), nullptr);
    return 1;
  }
  track(ev->root_x, ev->root_y, ptr);
  if (hot) hot->handle(this, sel, ptr);
  return 1;
}

long FXPopup::onButtonRelease(FXObject*, FXSelector sel, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev) return 0;
  if (containsRoot(ev->root_x, ev->root_y)) {
    track(ev->root_x, ev->root_y, ptr);
    if (hot) hot->handle(this, sel, ptr);
    return 1;
  }
  // Dragged out of the popup and let go: nothing was chosen.
  if (ev->moved) handle(this, FXSEL(SEL_COMMAND, ID_UNPOST), nullptr);
  return 1;
}

long FXPopup::onUngrabbed(FXObject*, FXSelector, void*) {
  // Another window took the pointer: the popup cannot follow it any more.
  if (shown() && !grabowner) handle(this, FXSEL(SEL_COMMAND, ID_UNPOST), nullptr);
  return 1;
}

long FXPopup::onCmdUnpost(FXObject*, FXSelector, void* ptr) {
  FXWindow* g = grabowner;
  popdown();
  if (g) g->handle(this, FXSEL(SEL_COMMAND, ID_UNPOST), ptr);
  return 1;
}

long FXPopup::onCmdChoice(FXObject*, FXSelector sel, void*) {
  choice = FXSELID(sel) - ID_CHOICE;
  if (app) app->stopModal(this, choice);
  popdown();
  return 1;
}

long FXPopup::hotKey(FXSelector sel, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!accelTable || !ev) return 0;
  if (accelTable->handle(this, sel, ptr)) return 1;
  // Inside an open popup the letter alone picks the entry as well.
  if (ev->state & (CONTROLMASK | ALTMASK | METAMASK)) return 0;
  FXEvent alt = *ev;
  alt.state |= ALTMASK;
  return accelTable->handle(this, sel, &alt);
}

long FXPopup::onKeyPress(FXObject* sender, FXSelector sel, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (focus && focus->handle(sender, sel, ptr)) return 1;
  if (hotKey(sel, ptr)) return 1;
  if (!ev) return 0;
  switch (static_cast<FXuint>(ev->code)) {
    case KEY_Escape:
      handle(this, FXSEL(SEL_COMMAND, ID_UNPOST), nullptr);
      return 1;
    case KEY_Up:
    case KEY_KP_Up:
      return handle(this, FXSEL(SEL_FOCUS_UP, 0), ptr);
    case KEY_Down:
    case KEY_KP_Down:
      return handle(this, FXSEL(SEL_FOCUS_DOWN, 0), ptr);
    case KEY_Left:
    case KEY_KP_Left:
      return handle(this, FXSEL(SEL_FOCUS_LEFT, 0), ptr);
    case KEY_Right:
    case KEY_KP_Right:
      return handle(this, FXSEL(SEL_FOCUS_RIGHT, 0), ptr);
    case KEY_Tab:
      return handle(this, FXSEL((ev->state & SHIFTMASK) ? SEL_FOCUS_PREV : SEL_FOCUS_NEXT, 0),
                    ptr);
    case KEY_ISO_Left_Tab:
      return handle(this, FXSEL(SEL_FOCUS_PREV, 0), ptr);
  }
  return 0;
}

long FXPopup::onKeyRelease(FXObject* sender, FXSelector sel, void* ptr) {
  if (focus && focus->handle(sender, sel, ptr)) return 1;
  return hotKey(sel, ptr);
}

// Up and Down walk the entries of a vertical popup, wrapping at the ends; Left and Right
// those of a horizontal one. The other pair goes to the grab owner (a menu title or a
// cascading entry moves on from there).
long FXPopup::onFocusUp(FXObject* sender, FXSelector sel, void* ptr) {
  if (!(options & POPUP_HORIZONTAL)) return FXShell::onFocusPrev(sender, sel, ptr);
  return grabowner ? grabowner->handle(this, sel, ptr) : 0;
}

long FXPopup::onFocusDown(FXObject* sender, FXSelector sel, void* ptr) {
  if (!(options & POPUP_HORIZONTAL)) return FXShell::onFocusNext(sender, sel, ptr);
  return grabowner ? grabowner->handle(this, sel, ptr) : 0;
}

long FXPopup::onFocusLeft(FXObject* sender, FXSelector sel, void* ptr) {
  if (options & POPUP_HORIZONTAL) return FXShell::onFocusPrev(sender, sel, ptr);
  return grabowner ? grabowner->handle(this, sel, ptr) : 0;
}

long FXPopup::onFocusRight(FXObject* sender, FXSelector sel, void* ptr) {
  if (options & POPUP_HORIZONTAL) return FXShell::onFocusNext(sender, sel, ptr);
  return grabowner ? grabowner->handle(this, sel, ptr) : 0;
}
