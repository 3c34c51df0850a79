/*
 * Behaviour common to the windows of a widget tree: a window sits in its parent's linked child
 * list and, unless windowless, is backed by a graphics-layer window that create makes and destroy
 * frees. Construction just records geometry and links into the tree; painting, grabs and drags
 * need create, which runs parent first. Changes mark areas invalid and windows dirty, and layout
 * then runs from a resize, a move or a SEL_UPDATE walk. Grabs, selection, clipboard and drag state
 * live in the shared FXApp, so ownership can change while a message is being handled.
 */
#include "toolkit/FXWindow.h"

#include <cstdint>
#include <cstring>

#include "graphics/window.h"
#include "toolkit/FXAccelTable.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXCursor.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXRegion.h"
#include "toolkit/FXRegistry.h"
#include "toolkit/FXRootWindow.h"
#include "toolkit/FXVisual.h"
#include "toolkit/fxdiag.h"

namespace {
// A new window starts hidden, since FLAG_SHOWN is absent, and dirty, so show does not map it until
// the dirty mark has been cleared.
const FXuint kInitialFlags = FLAG_UPDATE | FLAG_ENABLED | FLAG_DIRTY | FLAG_RECALC;

// Flags must never share a bit.
constexpr FXuint kAllFlags[] = {
    FLAG_SHOWN,        FLAG_ENABLED,          FLAG_UPDATE,       FLAG_DROPTARGET,
    FLAG_FOCUSED,      FLAG_DIRTY,            FLAG_RECALC,       FLAG_TIP,
    FLAG_HELP,         FLAG_DEFAULT,          FLAG_INITIAL,      FLAG_SHELL,
    FLAG_ACTIVE,       FLAG_PRESSED,          FLAG_KEY,          FLAG_CARET,
    FLAG_CHANGED,      FLAG_LASTSPOT,         FLAG_GRABBED,      FLAG_DODRAG,
    FLAG_TRYDRAG,      FLAG_KEEPSRETURN,      FLAG_SELECTABLE_CHILD, FLAG_POPUP_OWNER,
    FLAG_WINDOWLESS,   FLAG_BUFFERED,         FLAG_WINDOWLESSCHILDREN, FLAG_HIDDENBYOWNER,
    FLAG_ANCESTORHIDDEN, FLAG_CHANGES,        FLAG_RESERVED_40,  FLAG_CREATED};
// Collects the flags one by one and fails as soon as a bit repeats: after 0x1 and 0x2, a flag of
// 0x3 would overlap what was seen. The final comparison also demands that the list covers the full
// 32 bits, so dropping an entry breaks the build just as a clash does.
constexpr bool distinct() {
  FXuint seen = 0;
  for (FXuint f : kAllFlags) {
    if (seen & f) return false;
    seen |= f;
  }
  return seen == 0xffffffffu;
}
static_assert(distinct(), "window flags overlap");
}  // namespace

// Messages are matched here by type and id. The command rows carry a window id, while the enter,
// leave, focus and drag rows use id 0, which is why senders below build selectors such as
// FXSEL(type, 0).
FXDEFMAP(FXWindow) FXWindowMap[] = {
    FXMAPFUNC(SEL_UPDATE, 0, FXWindow::onUpdate),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_HELP_TOPIC, FXWindow::onCmdHelpTopic),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_HELP, FXWindow::onCmdHelp),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_MENU_KEY, FXWindow::onCmdMenuKey),
    FXMAPFUNC(SEL_CHANGED, FXWindow::ID_NOTIFY_CHANGES, FXWindow::onNotifyChanges),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_PARENT_SHOWN, FXWindow::onCmdParentShown),
    FXMAPFUNC(SEL_REFRESH_ALL, 0, FXWindow::onRefreshAll),
    FXMAPFUNC(SEL_FOCUS_SELF, 0, FXWindow::onFocusSelf),
    FXMAPFUNC(SEL_ENTER, 0, FXWindow::onEnter),
    FXMAPFUNC(SEL_LEAVE, 0, FXWindow::onLeave),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SHOW, FXWindow::onCmdShow),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_HIDE, FXWindow::onCmdHide),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_TOGGLESHOWN, FXWindow::onCmdToggleShown),
    FXMAPFUNC(SEL_UPDATE, FXWindow::ID_TOGGLESHOWN, FXWindow::onUpdToggleShown),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_ENABLE, FXWindow::onCmdEnable),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_DISABLE, FXWindow::onCmdDisable),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_RAISE, FXWindow::onCmdRaise),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_LOWER, FXWindow::onCmdLower),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_DELETE, FXWindow::onCmdDelete),
    FXMAPFUNC(SEL_DND_ENTER, 0, FXWindow::onDNDEnter),
    FXMAPFUNC(SEL_DND_LEAVE, 0, FXWindow::onDNDLeave),
    FXMAPFUNC(SEL_DND_MOTION, 0, FXWindow::onDNDMotion),
    FXMAPFUNC(SEL_DND_DROP, 0, FXWindow::onDNDDrop),
    FXMAPFUNC(SEL_DND_REQUEST, 0, FXWindow::onDNDRequest),
};
FXIMPLEMENT(FXWindow, FXDrawable, FXWindowMap, ARRAYNUMBER(FXWindowMap))

FXWindow::PaintMethod FXWindow::paintMethod = &FXWindow::paint;

// These numbers belong to the process and stay 0 until create registers the names on an open
// display. That code tests colorType alone, so the four have to be registered together.
FXDragType FXWindow::deleteType = 0;
FXDragType FXWindow::textType = 0;
FXDragType FXWindow::colorType = 0;
FXDragType FXWindow::urilistType = 0;
const FXWString FXWindow::deleteTypeName(u"DELETE");
const FXWString FXWindow::textTypeName(u"text/plain");
const FXWString FXWindow::colorTypeName(u"application/x-color");
const FXWString FXWindow::urilistTypeName(u"text/uri-list");

// The other constructors delegate to this one, so each link and field has a defined value before
// position and link run.
FXWindow::FXWindow()
    : FXDrawable(nullptr, 0, 0), parent(nullptr), owner(nullptr), first(nullptr), last(nullptr),
      next(nullptr), prev(nullptr), target(nullptr), message(0), xpos(0), ypos(0),
      flags(kInitialFlags), options(0), key(0), helpTopic(0), defaultCursor(nullptr) {}

// An ordinary child: p serves as both parent and owner and also supplies the application. A null p
// gives a window with no application and no place in a tree.
FXWindow::FXWindow(FXWindow* p, FXuint opts, FXint x, FXint y, FXint w, FXint h)
    : FXWindow(p ? p->getApp() : nullptr, p, p, opts, x, y, w, h) {}

// A shell: its parent in the tree is the root window, while own is kept apart as the owner.
// FLAG_SHELL is what stops the upward walks of getShell and recalc here.
FXWindow::FXWindow(FXApp* a, FXWindow* own, FXuint opts, FXint x, FXint y, FXint w, FXint h)
    : FXWindow(a, a ? a->getRootWindow() : nullptr, own, opts, x, y, w, h) {
  flags |= FLAG_SHELL;
}

FXWindow::FXWindow(FXApp* a, FXWindow* p, FXWindow* own, FXuint opts, FXint x, FXint y, FXint w,
                   FXint h)
    : FXWindow() {
  app = a;
  owner = own;
  options = opts;
  // Runs before link, while parent is still null, so no layer window is found and nothing is laid
  // out; the call just clamps and stores the geometry.
  position(x, y, w, h);
  link(p);
}

// Each child's destructor unlinks it, which advances first and ends the loop. The layer window has
// to be released before unlink, because releaseLayerWindow takes a window without a parent for the
// root and leaves it alone. The parent is saved beforehand, since unlink clears the field and the
// parent still needs a new layout.
FXWindow::~FXWindow() {
  while (first) delete first;
  // A graphics-layer window must not outlive the toolkit window its events name.
  dropBackBuffer();
  releaseLayerWindow();
  if (app) app->windowGone(this);
  FXWindow* p = parent;
  unlink();
  if (p) p->recalc();
}

namespace {
// The graphics-layer window that create made for w; the root's belongs to the display and
// is never moved, reshaped or freed here.
GrWindow* layerOf(const FXWindow* w) {
  // Having no parent is what identifies the root, so an unlinked window gets null here too.
  if (!w->getParent()) return nullptr;
  return w->isCreated() ? static_cast<GrWindow*>(w->id()) : nullptr;
}

// The layer window that w's children are made in: the display's own for the root.
GrWindow* containerOf(const FXWindow* w) {
  return w->getParent() ? layerOf(w) : static_cast<GrWindow*>(w->id());
}

// The screen position of a window's origin: the graphics-layer parent's rectangle plus the
// offsets of the windowless windows between them.
void absoluteOrigin(const FXWindow* w, FXint& ax, FXint& ay) {
  // The walk stops at the nearest window with a layer rectangle, which is already in screen
  // coordinates. A windowless window at (5, 6) in a layer window whose rectangle starts at (100,
  // 200) gives (105, 206). Reaching the root adds nothing.
  ax = ay = 0;
  for (const FXWindow* p = w; p; p = p->getParent()) {
    if (GrWindow* g = layerOf(p)) {
      ax += g->rect.x1;
      ay += g->rect.y1;
      return;
    }
    if (!p->getParent()) return;
    ax += p->getX();
    ay += p->getY();
  }
}

// Turns a whole subtree windowless. Layer windows that exist are destroyed first, while the old
// flags still describe them, and that also clears FLAG_CREATED so that create can run again.
// Buffering goes because a windowless window passes its updates to its parent and keeps no valid
// region of its own.
void makeWindowless(FXWindow* w) {
  if (w->isCreated() && !w->isWindowless()) w->destroy();
  w->setFlags((w->getFlags() | FLAG_WINDOWLESS | FLAG_WINDOWLESSCHILDREN) & ~FLAG_BUFFERED);
  for (FXWindow* c = w->getFirst(); c; c = c->getNext()) makeWindowless(c);
}
}  // namespace

// Depends on FLAG_CREATED and parent both still being set, as layerOf returns null otherwise.
// Callers therefore clear the flag or unlink after this, not before.
void FXWindow::releaseLayerWindow() {
  // Only a layer window that create made is ours to free (the root's is the display's).
  if (!(flags & FLAG_CREATED) || !parent) return;
  if (GrWindow* g = layerOf(this)) {
    // After the screen is closed the layer's tree is gone with it.
    if (app && app->isDisplayOpen()) delete g;
    xid = nullptr;
  }
}

// Builds the layer window and then the children, so a child finds its container ready. Calling it
// on a created window does nothing, which lets a parent call it for children that were created on
// their own.
void FXWindow::create() {
  if (flags & FLAG_CREATED) return;
  // The drag-type table is the process's: the names keep their numbers once registered.
  if (!colorType && app && app->isDisplayOpen()) {
    deleteType = app->registerDragType(deleteTypeName);
    textType = app->registerDragType(textTypeName);
    colorType = app->registerDragType(colorTypeName);
    urilistType = app->registerDragType(urilistTypeName);
  }
  // Saved geometry is read before the layer window is made, so the window opens at the restored
  // place and size.
  loadGeometry();
  if (!(flags & FLAG_WINDOWLESS)) {
    const char* name = getClassName();
    if (!parent || !containerOf(parent)) {
      fxerror("%s::create: trying to create window before creating parent window.\n", name);
    }
    if (owner && !owner->id() && !owner->isWindowless()) {
      fxerror("%s::create: trying to create window before creating owner window.\n", name);
    }
    if (!visual && app) visual = app->getDefaultVisual();
    if (!visual) fxerror("%s::create: trying to create window without a visual.\n", name);
    visual->create();
    if (defaultCursor) defaultCursor->create();
    if (dragCursor) dragCursor->create();
    FXint ax, ay;
    // The layer takes screen positions, so xpos and ypos are added to the parent's origin: a child
    // at (10, 20) in a parent at (100, 50) is made at (110, 70). The last constructor argument
    // ties the layer window back to this one, and dropTargetAt reads that link as owner.
    absoluteOrigin(parent, ax, ay);
    GrWindow* g = new GrWindow(containerOf(parent), ax + xpos, ay + ypos, width, height, this);
    FXRegion shape;
    getShape(shape);
    g->setShape(shape.gr());
    xid = g;
    if (!xid) fxerror("%s::create: unable to create window.\n", name);
  }
  // Set before the children are created, because containerOf finds this window's layer window
  // through isCreated.
  flags |= FLAG_CREATED;
  // The children follow their composite; a windowless composite makes them windowless.
  const bool windowlessKids = (flags & (FLAG_WINDOWLESS | FLAG_WINDOWLESSCHILDREN)) != 0;
  // A windowless parent has no container to offer, so a windowed child would hit the error above;
  // turning the subtree windowless first avoids that.
  for (FXWindow* c = first; c; c = c->next) {
    if (windowlessKids) makeWindowless(c);
    c->create();
  }
}

// Forgets the display-side handles without freeing them, unlike destroy, and saves no geometry.
// Grabs held by this window are cleared so that the application keeps no pointer to a window
// without a handle.
void FXWindow::detach() {
  for (FXWindow* c = first; c; c = c->next) c->detach();
  if (app) {
    if (FXVisual* v = app->getDefaultVisual()) v->detach();
    if (app->getGrabWindow() == this) app->setGrabWindow(nullptr);
    if (app->getKeyboardGrabWindow() == this) app->setKeyboardGrabWindow(nullptr);
  }
  defaultCursor = nullptr;
  dragCursor = nullptr;
  flags &= ~FLAG_CREATED;
  xid = nullptr;
}

// The reverse of create, after which create may run again. Geometry is saved first, and
// FLAG_CREATED is cleared last because releasing the layer window depends on it.
void FXWindow::destroy() {
  if (!(flags & FLAG_CREATED)) return;
  saveGeometry();
  // The layer destroys no children: the toolkit's go first.
  for (FXWindow* c = first; c; c = c->next) c->destroy();
  releaseLayerWindow();
  dropBackBuffer();
  if (app) {
    if (app->getGrabWindow() == this) app->setGrabWindow(nullptr);
    if (app->getKeyboardGrabWindow() == this) app->setKeyboardGrabWindow(nullptr);
  }
  flags &= ~FLAG_CREATED;
}

// The default shape is the full rectangle in window coordinates. It is asked for again on a size
// change, since the region does not grow with the window.
void FXWindow::getShape(FXRegion& shape) { shape = FXRegion(0, 0, width, height); }

// Moves the window, with its children, to another parent. The root and its direct children are
// refused as the window to move, and the root is refused as the new parent. A new parent inside
// the window's own subtree would make a cycle, and both sides must agree on being created so that
// no layer window is left without a container.
void FXWindow::reparent(FXWindow* np) {
  const char* name = getClassName();
  if (!np) fxerror("%s::reparent: NULL parent specified.\n", name);
  if (!parent) fxerror("%s::reparent: cannot reparent root window.\n", name);
  if (!parent->parent || !np->parent)
    fxerror("%s::reparent: cannot reparent toplevel window.\n", name);
  if (np == parent) return;
  if (containsChild(np)) fxerror("%s::reparent: new parent is child of window.\n", name);
  if (isCreated() && !np->isCreated())
    fxerror("%s::reparent: new parent not created yet.\n", name);
  if (!isCreated() && np->isCreated()) fxerror("%s::reparent: window not created yet.\n", name);
  // The focus is given up while the old parent is still linked, so its focus pointer is cleared
  // and the loss is reported from the old place. The old parent is also marked for layout before
  // unlink drops the pointer to it.
  killFocus();
  parent->recalc();
  unlink();
  link(np);
  owner = np;
  // A windowless parent has no layer window, so the search climbs to the nearest ancestor that has
  // one.
  if (GrWindow* g = layerOf(this)) {
    FXWindow* lp = np;
    while (lp && !containerOf(lp)) lp = lp->parent;
    if (lp) g->reparent(containerOf(lp));
  }
  recalc();
}

// Passes the change bits down a composite's children and then removes them from each child's own
// pending set, so a child does not apply the same bits again at its next update. Bits outside the
// mask stay pending.
void FXWindow::applyChanges(FXuint changes) {
  if (!isComposite()) return;
  for (FXWindow* c = first; c; c = c->next) {
    c->applyChanges(changes);
    c->pendingChanges &= ~changes;
  }
}

// Does nothing for a window without a registry section, so saving positions is opt-in.
void FXWindow::saveGeometry() {
  if (registrySection.isEmpty() || !app) return;
  FXRegistry& r = app->reg();
  r.writeIntEntry(registrySection, u"X", xpos);
  r.writeIntEntry(registrySection, u"Y", ypos);
  // A size equal to the default is left out, so a later default takes effect.
  if (width != getDefaultWidth()) r.writeIntEntry(registrySection, u"Width", width);
  // The default height depends on the width, so it is asked for the current width and not for the
  // default one.
  if (height != getHeightForWidth(width)) r.writeIntEntry(registrySection, u"Height", height);
  r.writeIntEntry(registrySection, u"Shown", shown() ? 1 : 0);
}

// The current value is passed as the fallback for each entry, so a missing entry leaves the
// geometry and the shown state from the constructor in place.
void FXWindow::loadGeometry() {
  if (registrySection.isEmpty() || !app) return;
  const FXRegistry& r = app->reg();
  xpos = r.readIntEntry(registrySection, u"X", xpos);
  ypos = r.readIntEntry(registrySection, u"Y", ypos);
  width = r.readIntEntry(registrySection, u"Width", width);
  height = r.readIntEntry(registrySection, u"Height", height);
  if (r.readIntEntry(registrySection, u"Shown", shown() ? 1 : 0))
    flags |= FLAG_SHOWN;
  else
    flags &= ~FLAG_SHOWN;
}

// Appends at the end of the list, which is the topmost place. A null parent is accepted and leaves
// the window on its own, as the root needs.
void FXWindow::link(FXWindow* p) {
  parent = p;
  if (!p) return;
  prev = p->last;
  next = nullptr;
  if (p->last)
    p->last->next = this;
  else
    p->first = this;
  p->last = this;
}

// Takes the window out of the list and clears its links. The parent's focus pointer is cleared
// too, or it would dangle once the window is deleted; relink has to put it back for that reason.
void FXWindow::unlink() {
  if (!parent) return;
  if (parent->focus == this) parent->focus = nullptr;
  if (prev)
    prev->next = next;
  else
    parent->first = next;
  if (next)
    next->prev = prev;
  else
    parent->last = prev;
  parent = next = prev = nullptr;
}

FXWindow* FXWindow::getShell() const {
  const FXWindow* w = this;
  while (w && !(w->flags & FLAG_SHELL)) w = w->parent;
  // The root is a shell of its own; a window's shell is below it when there is one.
  return const_cast<FXWindow*>(w);
}

FXWindow* FXWindow::getRoot() const {
  const FXWindow* w = this;
  while (w->parent) w = w->parent;
  return const_cast<FXWindow*>(w);
}

// Climbs from child to the root, so a window counts as containing itself, and a null child gives
// false.
bool FXWindow::containsChild(const FXWindow* child) const {
  for (; child; child = child->parent)
    if (child == this) return true;
  return false;
}

// Takes a point in this window's coordinates and subtracts each child's position on the way down:
// (30, 40) over a child at (10, 10) is tested inside it as (20, 30). The right and bottom edges
// are outside. Null means that the window itself was hit, or that it has no windowless children.
FXWindow* FXWindow::hitTest(FXint x, FXint y) {
  if (!(flags & FLAG_WINDOWLESSCHILDREN)) return nullptr;
  // Windowless children: the first shown one containing the point, searched downwards.
  for (FXWindow* c = first; c; c = c->next) {
    if (!(c->flags & FLAG_WINDOWLESS) || !c->shown()) continue;
    if (x < c->xpos || y < c->ypos || x >= c->xpos + c->width || y >= c->ypos + c->height) continue;
    FXWindow* deeper = c->hitTest(x - c->xpos, y - c->ypos);
    return deeper ? deeper : c;
  }
  return nullptr;
}

// Sets place and size together, treating negative sizes as 0. The size change is noted before the
// fields are overwritten, since shape, repaint and layout all depend on it.
void FXWindow::position(FXint x, FXint y, FXint w, FXint h) {
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  const bool sized = w != width || h != height;
  GrWindow* g = layerOf(this);
  xpos = x;
  ypos = y;
  width = w;
  height = h;
  if (g && sized) {
    FXRegion shape;
    getShape(shape);
    g->setShape(shape.gr());
  }
  if (g) {
    // Always, also when nothing changed: the parent may have moved underneath.
    FXint ax, ay;
    // The origin comes from the parent because this window's own layer rectangle still holds the
    // old position.
    absoluteOrigin(parent, ax, ay);
    g->move(ax + x, ay + y);
  }
  if (sized) invalidate();
  if (w >= 1 && h >= 1 && (isCreated() || isWindowless()) && ((flags & FLAG_DIRTY) || sized))
    layout();
}

// A dirty window goes on even when the position is unchanged, so a pending layout gets done here.
void FXWindow::move(FXint x, FXint y) {
  if (x == xpos && y == ypos && !(flags & FLAG_DIRTY)) return;
  if (GrWindow* g = layerOf(this)) {
    FXint ax, ay;
    absoluteOrigin(parent, ax, ay);
    g->move(ax + x, ay + y);
  }
  xpos = x;
  ypos = y;
  if (width >= 2 && height >= 1 && (flags & FLAG_DIRTY)) layout();
}

// The new size is stored before getShape, which reads it. The area is invalidated before layout,
// so a back buffer of the old size is gone before anything paints again.
void FXWindow::resize(FXint w, FXint h) {
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  if (w == width && h == height && !(flags & FLAG_DIRTY)) return;
  width = w;
  height = h;
  if (GrWindow* g = layerOf(this)) {
    FXRegion shape;
    getShape(shape);
    g->setShape(shape.gr());
  }
  invalidate();
  if (width >= 2 && height >= 1) layout();
}

// Keeps a single chain of focused windows below a shell. The branch that held the focus is
// released first, then the missing ancestors join from the top, so a parent hears SEL_FOCUSIN
// before its child does.
void FXWindow::setFocus() {
  if (hasFocus()) return;
  if (parent) {
    // One child of a parent is on the focus chain and holds the focus.
    if (parent->focus && parent->focus != this) parent->focus->killFocus();
    // Covers siblings that still carry the flag although the parent's focus pointer no longer
    // names them.
    for (FXWindow* c = parent->first; c; c = c->next)
      if (c != this && c->hasFocus()) c->killFocus();
    // The focus chain runs down from the shell: the parent joins it first.
    if (!(flags & FLAG_SHELL) && !parent->hasFocus() && parent->parent) parent->setFocus();
    parent->focus = this;
  }
  flags |= FLAG_FOCUSED;
  if (app) handle(app, FXSEL(SEL_FOCUSIN, 0), app->getEventPtr());
}

// Releases the chain from the bottom up, so the deepest focused window hears SEL_FOCUSOUT first.
// The parent's pointer is cleared even when this window does not carry the flag, which keeps stale
// links from surviving.
void FXWindow::killFocus() {
  if (focus) focus->killFocus();
  if (parent && parent->focus == this) parent->focus = nullptr;
  if (!hasFocus()) return;
  for (FXWindow* c = first; c; c = c->next) c->killFocus();
  // Cleared before the message goes out, so a handler that asks hasFocus gets the new state.
  flags &= ~FLAG_FOCUSED;
  if (app) handle(app, FXSEL(SEL_FOCUSOUT, 0), app->getEventPtr());
}

FXWindow* FXWindow::getFocusedWindow() const { return focus; }

// Moves the default mark within one shell. With A marked initial, giving B DEFAULT_TRUE takes the
// mark from the present holder; a later DEFAULT_MAYBE on B clears it there and gives it back to A.
// DEFAULT_MAYBE on A itself changes nothing, and DEFAULT_FALSE clears without a successor.
void FXWindow::setDefault(FXuchar enable) {
  FXWindow* shell = getShell();
  switch (enable) {
    case DEFAULT_FALSE:
      flags &= ~FLAG_DEFAULT;
      break;
    case DEFAULT_TRUE:
      if (!(flags & FLAG_DEFAULT)) {
        // One default window a shell.
        if (FXWindow* old = shell ? shell->findDefault() : nullptr) old->setDefault(DEFAULT_FALSE);
        flags |= FLAG_DEFAULT;
      }
      break;
    case DEFAULT_MAYBE:
      // The default goes back to the shell's initial default window.
      if ((flags & FLAG_DEFAULT) && !(flags & FLAG_INITIAL)) {
        flags &= ~FLAG_DEFAULT;
        if (FXWindow* init = shell ? shell->findInitial() : nullptr) init->setDefault(DEFAULT_TRUE);
      }
      break;
  }
}

// One initial window per shell: the former one is found through the shell and cleared first. The
// default mark is left as it is.
void FXWindow::setInitial(bool enable) {
  if (enable) {
    if (!(flags & FLAG_INITIAL)) {
      FXWindow* shell = getShell();
      if (FXWindow* old = shell ? shell->findInitial() : nullptr) old->setInitial(false);
      flags |= FLAG_INITIAL;
    }
  } else {
    flags &= ~FLAG_INITIAL;
  }
}

namespace {
// Searches depth first, the starting window included, and returns the first match in child order.
// The shell test applies to children alone, so starting at a shell still searches it.
FXWindow* findFlag(const FXWindow* w, FXuint flag) {
  if (w->getFlags() & flag) return const_cast<FXWindow*>(w);
  for (FXWindow* c = w->getFirst(); c; c = c->getNext()) {
    // A nested shell keeps its own default and initial windows.
    if (c->getFlags() & FLAG_SHELL) continue;
    if (FXWindow* f = findFlag(c, flag)) return f;
  }
  return nullptr;
}
}  // namespace

FXWindow* FXWindow::findDefault() const { return findFlag(this, FLAG_DEFAULT); }

FXWindow* FXWindow::findInitial() const { return findFlag(this, FLAG_INITIAL); }

// Replaces just the bits under LAYOUT_MASK, so other options passed by mistake are ignored, and a
// layout is requested when something really changed.
void FXWindow::setLayoutHints(FXuint lout) {
  const FXuint kHints = LAYOUT_MASK;
  FXuint opts = (options & ~kHints) | (lout & kHints);
  if (opts != options) {
    options = opts;
    recalc();
  }
}

// Marks the window and its ancestors up to the shell for layout, and makes sure a GUI
// update walk is due to do it: an expose of a dirty window only marks its area again, so
// without a walk a window made dirty outside any handled event would be exposed and
// marked for ever.
void FXWindow::recalc() {
  // The shell is marked too and ends the walk, so the root and other shells are not laid out for
  // this change.
  for (FXWindow* w = this; w; w = w->parent) {
    w->flags |= FLAG_DIRTY;
    if (w->flags & FLAG_SHELL) break;
  }
  if (app) app->refresh();
}

bool FXWindow::contains(FXint px, FXint py) const {
  return xpos <= px && px < xpos + width && ypos <= py && py < ypos + height;
}

// For siblings at (10, 20) and (4, 5), the point (1, 1) in the first becomes (11, 21) in the
// parent and (7, 16) in the second. The root's own position is left out of both sums.
void FXWindow::translateCoordinatesFrom(FXint& tx, FXint& ty, const FXWindow* from, FXint fx,
                                        FXint fy) const {
  // Through the common root: both windows' positions summed up to it.
  for (const FXWindow* w = from; w && w->parent; w = w->parent) {
    fx += w->xpos;
    fy += w->ypos;
  }
  for (const FXWindow* w = this; w && w->parent; w = w->parent) {
    fx -= w->xpos;
    fy -= w->ypos;
  }
  tx = fx;
  ty = fy;
}

// Goes from the last child backwards because the last one is topmost, so overlapping children
// resolve to the one in front. The result is a direct child, and hidden children are passed over.
FXWindow* FXWindow::getChildAt(FXint x, FXint y) const {
  for (FXWindow* c = last; c; c = c->prev)
    if (c->shown() && c->contains(x, y)) return c;
  return nullptr;
}

FXint FXWindow::numChildren() const {
  FXint n = 0;
  for (FXWindow* c = first; c; c = c->next) n++;
  return n;
}

FXint FXWindow::indexOfChild(const FXWindow* child) const {
  FXint n = 0;
  for (FXWindow* c = first; c; c = c->next, n++)
    if (c == child) return n;
  return -1;
}

// The post-decrement takes the counter below zero exactly when enough steps were made: index 0
// stops at once with -1 and yields the first child, while index 5 among two children runs out of
// list with the counter still positive.
FXWindow* FXWindow::childAtIndex(FXint index) const {
  FXWindow* c = first;
  while (c && index-- > 0) c = c->next;
  return index < 0 ? c : nullptr;
}

// Moves this window next to a sibling in the parent's child list, keeping the parent's
// focus child (unlink alone would forget it).
void FXWindow::relink(FXWindow* sibling, bool after) {
  if (!sibling || sibling == this || sibling->parent != parent || !parent) return;
  FXWindow* p = parent;
  FXWindow* f = p->focus;
  // Unlinking comes before the sibling's neighbours are read, as this window may be one of them.
  // With children A, B, C, moving A after B must see B followed by C and preceded by nothing.
  unlink();
  parent = p;
  p->focus = f;
  // Binding the two links by reference lets one body serve both directions: placing after uses
  // prev for the sibling and next for the far side, and placing before swaps them. A missing far
  // neighbour means this window becomes the parent's first or last child.
  FXWindow*& before = after ? prev : next;  // the sibling's side
  FXWindow*& beyond = after ? next : prev;  // the far side
  before = sibling;
  beyond = after ? sibling->next : sibling->prev;
  if (beyond)
    (after ? beyond->prev : beyond->next) = this;
  else
    (after ? p->last : p->first) = this;
  (after ? sibling->next : sibling->prev) = this;
  p->recalc();
}

void FXWindow::linkBefore(FXWindow* sibling) { relink(sibling, false); }

void FXWindow::linkAfter(FXWindow* sibling) { relink(sibling, true); }

// The last child is topmost among windowed siblings.
void FXWindow::raise() {
  // List order and layer order are changed together, since getChildAt judges what is on top by the
  // list.
  if (parent && parent->last != this) linkAfter(parent->last);
  if (GrWindow* g = layerOf(this)) g->raise();
}

// Hot keys live in the accelerator table of the shell, so they work across the whole shell. A zero
// code, or a shell without a table, is ignored.
void FXWindow::addHotKey(FXHotKey code) {
  FXWindow* shell = getShell();
  if (code && shell && shell->accelTable) shell->accelTable->addAccel(code, this);
}

void FXWindow::remHotKey(FXHotKey code) {
  FXWindow* shell = getShell();
  // Only this window's own entry: another window may have taken the key since.
  if (code && shell && shell->accelTable && shell->accelTable->targetOfAccel(code) == this)
    shell->accelTable->removeAccel(code);
}

void FXWindow::lower() {
  if (parent && parent->first != this) linkBefore(parent->first);
  if (GrWindow* g = layerOf(this)) g->lower();
}

void FXWindow::enable() { flags |= FLAG_ENABLED; }

// The focus is released while the window is still enabled, so the focus-out handlers run before
// the state changes.
void FXWindow::disable() {
  // A disabled window gives up the focus and the keyboard grab.
  killFocus();
  if (isCreated() && app && app->getKeyboardGrabWindow() == this) app->setKeyboardGrabWindow(nullptr);
  flags &= ~FLAG_ENABLED;
}

long FXWindow::onCmdShow(FXObject*, FXSelector, void*) {
  show();
  recalc();
  return 1;
}

long FXWindow::onCmdHide(FXObject*, FXSelector, void*) {
  hide();
  recalc();
  return 1;
}

long FXWindow::onCmdToggleShown(FXObject* s, FXSelector sel, void* p) {
  return shown() ? onCmdHide(s, sel, p) : onCmdShow(s, sel, p);
}

long FXWindow::onUpdToggleShown(FXObject* sender, FXSelector, void*) {
  if (sender)
    sender->handle(this, FXSEL(SEL_COMMAND, shown() ? ID_CHECK : ID_UNCHECK), nullptr);
  return 1;
}

long FXWindow::onCmdEnable(FXObject*, FXSelector, void*) {
  enable();
  return 1;
}

long FXWindow::onCmdDisable(FXObject*, FXSelector, void*) {
  disable();
  return 1;
}

long FXWindow::onCmdRaise(FXObject*, FXSelector, void*) {
  raise();
  return 1;
}

long FXWindow::onCmdLower(FXObject*, FXSelector, void*) {
  lower();
  return 1;
}

// The object is gone after the delete, so the result is a constant and the sender must not use the
// window again.
long FXWindow::onCmdDelete(FXObject*, FXSelector, void*) {
  delete this;
  return 1;
}

// An update answer that makes the asking widget both enabled and visible, without asking anything
// of this window's state.
long FXWindow::onUpdYes(FXObject* sender, FXSelector, void*) {
  if (sender) {
    sender->handle(this, FXSEL(SEL_COMMAND, ID_ENABLE), nullptr);
    sender->handle(this, FXSEL(SEL_COMMAND, ID_SHOW), nullptr);
  }
  return 1;
}

namespace {
bool layerMapped(const FXWindow* w) {
  GrWindow* g = layerOf(w);
  return g && (g->flags & GR_WF_MAPPED);
}
}  // namespace

// Sets the flag and maps the layer window if it can be seen now. A dirty window is not mapped
// here, which keeps a layout that is still due from becoming visible. Children are told with a
// non-null pointer that their parent is shown.
void FXWindow::show() {
  if (flags & FLAG_SHOWN) return;
  flags |= FLAG_SHOWN;
  GrWindow* g = layerOf(this);
  if (g && !(g->flags & GR_WF_MAPPED) && !(flags & FLAG_DIRTY)) {
    // An owned window waits for its owner's shell to appear and shows with it.
    FXWindow* os = (owner && owner != parent) ? owner->getShell() : nullptr;
    if (!(os && os->shown() && layerOf(os) && !layerMapped(os))) g->map();
  }
  // A windowless window has nothing to map; invalidating its area makes the parent's layer window
  // repaint there.
  if (flags & FLAG_WINDOWLESS) update(0, 0, width, height);
  if (isComposite())
    for (FXWindow* c = first; c; c = c->next)
      c->handle(this, FXSEL(SEL_COMMAND, ID_PARENT_SHOWN), reinterpret_cast<void*>(1));
}

void FXWindow::hide() {
  if (!(flags & FLAG_SHOWN)) return;
  // The focus is dropped while the window still counts as shown, so hidden windows do not keep
  // receiving it.
  killFocus();
  flags &= ~FLAG_SHOWN;
  if (GrWindow* g = layerOf(this)) g->unmap();
  if (flags & FLAG_WINDOWLESS) update(0, 0, width, height);
  if (isComposite())
    for (FXWindow* c = first; c; c = c->next)
      c->handle(this, FXSEL(SEL_COMMAND, ID_PARENT_SHOWN), nullptr);
}

// Marks an area, in window coordinates, for repainting. A windowless window shifts it by its own
// position and passes it up until a window with a layer is reached: (2, 3) in a child at (10, 20)
// becomes (12, 23) in the parent.
void FXWindow::update(FXint x, FXint y, FXint w, FXint h) {
  if ((flags & FLAG_WINDOWLESS) && parent) {
    parent->update(x + xpos, y + ypos, w, h);
    return;
  }
  GrWindow* g = layerOf(this);
  if (!g) return;
  // Clipped to the window; an empty rest marks nothing.
  FXint x1 = x > 0 ? x : 0, y1 = y > 0 ? y : 0;
  // For a window 100 wide, x = -5 with w = 20 leaves 0 to 15, and x = 90 with w = 20 leaves 90 to
  // 100.
  FXint x2 = x + w < width ? x + w : width, y2 = y + h < height ? y + h : height;
  if (x1 >= x2 || y1 >= y2) return;
  g->invalidateRect(GrRect{x1, y1, x2, y2});
  // The same area leaves the valid part of the back buffer, or repaint would copy old pixels.
  if (flags & FLAG_BUFFERED) backValid -= FXRegion(x1, y1, x2 - x1, y2 - y1);
}

// No pixels are moved: the area is marked and painted afresh. The distances matter just in that
// both being 0 means no work.
void FXWindow::scroll(FXint x, FXint y, FXint w, FXint h, FXint dx, FXint dy) {
  if (isCreated() && (dx || dy)) update(x, y, w, h);
}

// The drawing context is deleted before the image it draws into. Emptying the valid region makes
// the next buffered repaint start from nothing.
void FXWindow::dropBackBuffer() {
  delete backDC;
  backDC = nullptr;
  delete backBuffer;
  backBuffer = nullptr;
  backValid = FXRegion();
}

// The buffer is dropped as a whole because it has the size the window had when it was made; the
// next repaint allocates a new one at the current size.
void FXWindow::invalidate() {
  if (flags & FLAG_BUFFERED) dropBackBuffer();
  update(0, 0, width, height);
}

// Gives null for the root and for windows that are windowless or not created. Hand the context
// back through releaseContext, which finds the same layer window.
GrContext* FXWindow::acquireContext() {
  GrWindow* g = layerOf(this);
  return g ? g->getContext() : nullptr;
}

void FXWindow::releaseContext(GrContext* c) {
  if (GrWindow* g = layerOf(this)) g->releaseContext(c);
}

void FXWindow::setBackColor(FXColor c) {
  if (c == backColor) return;
  backColor = c;
  update();
}

void FXWindow::repaint(FXint x, FXint y, FXint w, FXint h) { repaint(nullptr, x, y, w, h); }

// Paints a rectangle through the given context, or through a temporary one of its own that is
// deleted at the end. Buffered windows paint into the image and then copy to the target; others
// paint straight into the target under a narrowed clip.
void FXWindow::repaint(FXDC* given, FXint x, FXint y, FXint w, FXint h) {
  // Without a context of its own a window that is not created (or the screen's root) has
  // nothing to paint into.
  if (!given && !layerOf(this)) return;
  FXDCWindow* own = given ? nullptr : new FXDCWindow(this);
  FXDC& dc = given ? *given : *own;
  if (!(flags & FLAG_BUFFERED)) {
    intersectClip(dc, x, y, w, h);
    (this->*paintMethod)(dc, x, y, w, h);
  } else {
    if (!backBuffer) {
      // Made at first use with the current size and an empty valid region, so the first pass
      // paints whatever it is asked for.
      backBuffer = new FXImage(app, nullptr, 0, width, height);
      backBuffer->create();
      backDC = new FXDCWindow(backBuffer);
      backValid = FXRegion();
    }
    // One stale pixel is enough to paint the whole rectangle again: with (0, 0, 50, 50) valid,
    // asking for (0, 0, 60, 50) repaints all 60 columns and then adds them to the valid region.
    FXRegion want(x, y, w, h);
    // Painted again only where the buffer does not already hold current pixels.
    if (!(want - backValid).empty()) {
      (this->*paintMethod)(*backDC, x, y, w, h);
      backValid += want;
    }
    // The buffer's rectangle goes to the window at the same place.
    if (auto* wdc = dynamic_cast<FXDCWindow*>(&dc)) {
      FXRectangle r{static_cast<FXshort>(x), static_cast<FXshort>(y), static_cast<FXshort>(w),
                    static_cast<FXshort>(h)};
      wdc->drawImage(r, backBuffer, x, y);
    } else {
      dc.drawArea(backBuffer, x, y, w, h, x, y);
    }
  }
  delete own;
}

// Answers a query for help text by sending a string back to the asker. It returns 0 when the text
// is empty or the flag is not set, which tells the caller that nothing was answered. The receiver
// gets a pointer to a local copy, valid just during the call.
long FXWindow::answerTextQuery(FXObject* sender, const FXWString& text, FXuint flag) {
  if (!text.length() || !sender || !(flags & flag)) return 0;
  FXWString t = text;
  sender->handle(this, FXSEL(SEL_COMMAND, ID_SETSTRINGVALUE), &t);
  return 1;
}

void FXWindow::intersectClip(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  auto* wdc = dynamic_cast<FXDCWindow*>(&dc);
  if (!wdc || !wdc->isConnected()) {
    intersectClip(dc, x, y, w, h);
    return;
  }
  FXRegion clip;
  wdc->getClipRegion(clip);
  clip *= FXRegion(x, y, w, h);
  wdc->setClipRegion(clip);
}

// While the application has a wait count, the request is dropped and the cursor on screen stays. A
// null cursor is ignored, so callers may pass an unset field.
void FXWindow::showCursor(FXCursor* c) {
  if (!c || !app || app->getWaitCount()) return;
  if (FXDisplayPort* port = app->getDisplayPort()) port->setCursor(c->id());
}

void FXWindow::setDefaultCursor(FXCursor* c) {
  if (c == defaultCursor) return;
  if (!c) fxerror("%s::setDefaultCursor: NULL cursor argument.\n", getClassName());
  if (isCreated()) {
    c->create();
    // During a grab the drag cursor is the one on screen, so the new default is stored and waits
    // for ungrab to show it. setDragCursor has the opposite test.
    if (!grabbed()) showCursor(c);
  }
  defaultCursor = c;
}

void FXWindow::setDragCursor(FXCursor* c) {
  if (c == dragCursor) return;
  if (!c) fxerror("%s::setDragCursor: NULL cursor argument.\n", getClassName());
  if (isCreated()) {
    c->create();
    if (grabbed()) showCursor(c);
  }
  dragCursor = c;
}

// Claims the mouse. The former holder gets SEL_UNGRABBED while it is still recorded as the holder,
// and the new one is stored last, so whatever that handler does to the grab is overwritten.
void FXWindow::grab() {
  if (!isCreated() || !app) return;
  if (dragCursor) dragCursor->create();
  if (!shown()) fxwarning("%s::grab: Window is not visible.\n", getClassName());
  // The previous holder, this window included, hears that it lost the grab.
  if (FXWindow* old = app->getGrabWindow())
    old->handle(app, FXSEL(SEL_UNGRABBED, 0), app->getEventPtr());
  showCursor(dragCursor);
  app->setGrabWindow(this);
}

void FXWindow::ungrab() {
  if (!isCreated() || !app) return;
  app->setGrabWindow(nullptr);
  showCursor(defaultCursor);
}

bool FXWindow::grabbed() const { return app && app->getGrabWindow() == this; }

void FXWindow::grabKeyboard() {
  if (!app) return;
  if (!shown()) fxwarning("%s::grabKeyboard: Window is not visible.\n", getClassName());
  app->setKeyboardGrabWindow(this);
}

void FXWindow::ungrabKeyboard() {
  if (app && app->getKeyboardGrabWindow() == this) app->setKeyboardGrabWindow(nullptr);
}

bool FXWindow::grabbedKeyboard() const { return app && app->getKeyboardGrabWindow() == this; }

namespace {
struct ExchangeKind {
  const char* acquire;
  FXSelType gained, lost;
};
// Indexed by the exchange kind, so the row order must match the numbering of FROM_SELECTION and
// FROM_CLIPBOARD. Drags have no row and go through beginDrag and endDrag.
const ExchangeKind kExchange[] = {
    {"acquireSelection", SEL_SELECTION_GAINED, SEL_SELECTION_LOST},
    {"acquireClipboard", SEL_CLIPBOARD_GAINED, SEL_CLIPBOARD_LOST},
};
}  // namespace

// Takes over the selection or clipboard, telling the former owner first and the new one once it is
// recorded. This holds even when the window already owns it: it hears the loss and then the gain,
// which renews the type list.
bool FXWindow::acquireExchange(FXuint kind, const FXDragType* types, FXuint count) {
  if (!isCreated() || !app) return false;
  const ExchangeKind& k = kExchange[kind];
  if (!types || !count) fxerror("%s::%s: should have at least one type to select.\n", getClassName(), k.acquire);
  if (FXWindow* old = app->getExchangeOwner(kind)) {
    // Cleared before the loss is announced, so the handler sees no owner and a new one found
    // afterwards must have been set by it.
    app->setExchangeOwner(kind, nullptr, nullptr, 0);
    old->handle(app, FXSEL(k.lost, 0), app->getEventPtr());
    // The lost message may have handed the ownership on; that stands.
    if (app->getExchangeOwner(kind)) return true;
  }
  app->setExchangeOwner(kind, this, types, count);
  handle(app, FXSEL(k.gained, 0), app->getEventPtr());
  return true;
}

bool FXWindow::releaseExchange(FXuint kind) {
  if (!isCreated() || !app || app->getExchangeOwner(kind) != this) return false;
  // Here the message goes out while this window is still the owner, so its handler can still ask
  // for the state it is about to lose.
  handle(app, FXSEL(kExchange[kind].lost, 0), app->getEventPtr());
  app->setExchangeOwner(kind, nullptr, nullptr, 0);
  return true;
}

bool FXWindow::acquireSelection(const FXDragType* t, FXuint n) {
  return acquireExchange(FROM_SELECTION, t, n);
}
bool FXWindow::releaseSelection() { return releaseExchange(FROM_SELECTION); }
bool FXWindow::hasSelection() const { return app && app->getExchangeOwner(FROM_SELECTION) == this; }
bool FXWindow::acquireClipboard(const FXDragType* t, FXuint n) {
  return acquireExchange(FROM_CLIPBOARD, t, n);
}
bool FXWindow::releaseClipboard() { return releaseExchange(FROM_CLIPBOARD); }
bool FXWindow::hasClipboard() const { return app && app->getExchangeOwner(FROM_CLIPBOARD) == this; }

// The outputs are cleared before anything can fail, so after a false result from the origin check
// the caller holds a null pointer and size 0.
bool FXWindow::getDNDData(FXuint origin, FXDragType type, FXuchar*& data, FXuint& size) const {
  if (!isCreated()) fxerror("%s::getDNDData: window has not yet been created.\n", getClassName());
  data = nullptr;
  size = 0;
  if (origin > FROM_DRAGNDROP || !app) return false;
  return app->getDNDData(const_cast<FXWindow*>(this), origin, type, data, size);
}

// The buffer passes out of the caller's hands on either result: it is freed here when the origin
// is not valid and handed to the application otherwise. The caller must not free or reuse it.
bool FXWindow::setDNDData(FXuint origin, FXDragType type, FXuchar* data, FXuint size) const {
  if (!isCreated()) fxerror("%s::setDNDData: window has not yet been created.\n", getClassName());
  if (origin > FROM_DRAGNDROP || !app) {
    fxfree(data);
    return false;
  }
  app->setDNDData(origin, type, data, size);
  return true;
}

// The type list comes as an allocated array, which is freed here after the search; callers of
// inquireDNDTypes have that duty themselves.
bool FXWindow::offeredDNDType(FXuint origin, FXDragType type) const {
  if (!isCreated()) fxerror("%s::offeredDNDType: window has not yet been created.\n", getClassName());
  FXDragType* types = nullptr;
  FXuint count = 0;
  if (!inquireDNDTypes(origin, types, count)) return false;
  bool found = false;
  for (FXuint i = 0; i < count && !found; ++i) found = types[i] == type;
  fxfree(types);
  return found;
}

bool FXWindow::inquireDNDTypes(FXuint origin, FXDragType*& types, FXuint& count) const {
  types = nullptr;
  count = 0;
  if (origin > FROM_DRAGNDROP || !app) return false;
  return app->getDNDTypes(origin, types, count);
}

// Fetches raw bytes and turns them into text. Seven bytes give three units, the odd byte being
// dropped; if the third unit is 0 it is removed, leaving two characters. The text is emptied
// first, so a failure leaves no old content.
bool FXWindow::getDNDData(FXuint origin, FXDragType type, FXWString& text) const {
  FXuchar* data = nullptr;
  FXuint size = 0;
  text.remove();
  if (!getDNDData(origin, type, data, size)) return false;
  // UTF-16 units; a terminating 0 unit and an odd trailing byte are not text.
  FXuint units = size / 2;
  const char16_t* u = reinterpret_cast<const char16_t*>(data);
  while (units && u[units - 1] == 0) units--;
  text = FXWString(u, static_cast<int32_t>(units));
  fxfree(data);
  return true;
}

// Stores the text as UTF-16 with a terminating 0 unit, so two characters take 6 bytes. The fresh
// buffer is given away to the other overload, which is why it is not freed here.
bool FXWindow::setDNDData(FXuint origin, FXDragType type, const FXWString& text) const {
  FXuint size = static_cast<FXuint>(text.length()) * 2 + 2;
  FXuchar* data = static_cast<FXuchar*>(fxmalloc(size));
  if (!data) return false;
  std::memcpy(data, text.getBuffer(), size - 2);
  data[size - 2] = data[size - 1] = 0;
  return setDNDData(origin, type, data, size);
}

// ---- drag and drop --------------------------------------------------------------------

bool FXWindow::isDragging() const {
  return app && isCreated() && app->getExchangeOwner(FROM_DRAGNDROP) == this;
}

// Makes this window the drag owner and resets the shared drag state, so no drop window or answer
// from an earlier drag remains. A second call during the same drag returns false and leaves the
// first running.
bool FXWindow::beginDrag(const FXDragType* types, FXuint count) {
  if (!isCreated()) fxerror("%s::beginDrag: window has not yet been created.\n", getClassName());
  if (isDragging()) return false;
  if (!types || !count)
    fxerror("%s::beginDrag: should have at least one type to drag.\n", getClassName());
  if (!app) return false;
  app->setExchangeOwner(FROM_DRAGNDROP, this, types, count);
  app->dragState() = FXApp::DragState();
  return true;
}

namespace {
// The window a drop at a screen point goes to: the toolkit window of the topmost
// graphics-layer window there (shadows do not count), or the windowless window inside it.
FXWindow* dropTargetAt(FXint x, FXint y) {
  GrWindow* g = window_at(x, y, false);
  if (!g) return nullptr;
  // The owner is the toolkit window that create passed to the layer window. A layer window without
  // one gives no drop target.
  FXWindow* w = static_cast<FXWindow*>(g->owner);
  if (!w) return nullptr;
  FXint ax, ay;
  absoluteOrigin(w, ax, ay);
  if (FXWindow* hit = w->hitTest(x - ax, y - ay)) return hit;
  return w;
}

// Sends a drag message to the drop window with the event's type and the pointer position
// in the window and on the screen.
void sendDrag(FXApp* app, FXWindow* source, FXWindow* to, FXuint type, FXint x, FXint y) {
  // The application's current event is reused and overwritten, so its type and positions describe
  // the drag message afterwards. For a drop window at (100, 50), a screen point of (130, 60)
  // arrives as (30, 10).
  FXEvent* ev = app->getEventPtr();
  FXint ax, ay;
  absoluteOrigin(to, ax, ay);
  ev->type = type;
  ev->root_x = x;
  ev->root_y = y;
  ev->win_x = x - ax;
  ev->win_y = y - ay;
  to->handle(source, FXSEL(type, 0), ev);
}
}  // namespace

// One step of a drag, called by the source with the pointer's screen position. It sends leave and
// enter when the window under the pointer changes, then a motion unless the drop window has
// declared the surroundings uninteresting. The return value tells whether a drag was under way.
bool FXWindow::handleDrag(FXint x, FXint y, FXDragAction action) {
  if (!isCreated()) fxerror("%s::handleDrag: window has not yet been created.\n", getClassName());
  if (action < DRAG_COPY || action > DRAG_PRIVATE)
    fxerror("%s::handleDrag: illegal drag action.\n", getClassName());
  if (!isDragging()) return false;
  FXApp::DragState& d = app->dragState();
  d.action = action;
  FXWindow* over = dropTargetAt(x, y);
  bool entered = false;
  if (over != d.dropWindow) {
    if (FXWindow* old = d.dropWindow) {
      // Cleared before the leave message, so a handler that ends the drag does not cause a second
      // leave for the same window.
      d.dropWindow = nullptr;
      sendDrag(app, this, old, SEL_DND_LEAVE, x, y);
    }
    // A new drop window starts with no: it has to accept for itself. The quiet rectangle shrinks
    // to the single pixel under the pointer, so the next real movement is reported.
    d.accepted = DRAG_REJECT;
    d.motion = false;
    d.rectX = static_cast<FXshort>(x);
    d.rectY = static_cast<FXshort>(y);
    d.rectW = d.rectH = 1;
    d.dropWindow = over;
    if (over) {
      sendDrag(app, this, over, SEL_DND_ENTER, x, y);
      entered = true;
    }
  }
  // The enter or leave handler may have ended the drag.
  if (!isDragging()) return true;
  const bool inside = d.rectX <= x && x < d.rectX + d.rectW && d.rectY <= y && y < d.rectY + d.rectH;
  // The first motion follows an enter even though the pointer lies in the one-pixel rectangle,
  // because endDrag demands a motion before it will send a drop.
  if (d.dropWindow && (entered || !inside)) {
    d.motion = true;
    sendDrag(app, this, d.dropWindow, SEL_DND_MOTION, x, y);
  }
  return true;
}

// Finishes the drag with a drop if the caller wants one, a motion was sent and the target
// accepted; otherwise the target gets a leave. Ownership is released afterwards, unless a handler
// already did so, and the drag state is reset for the next drag.
bool FXWindow::endDrag(bool drop) {
  if (!isCreated()) fxerror("%s::endDrag: window has not yet been created.\n", getClassName());
  if (!isDragging()) return false;
  FXApp::DragState& d = app->dragState();
  if (FXWindow* to = d.dropWindow) {
    const FXEvent* ev = app->getEventPtr();
    // The drop window takes the data while this window still owns the drag.
    const FXuint type = (d.motion && drop && d.accepted) ? SEL_DND_DROP : SEL_DND_LEAVE;
    sendDrag(app, this, to, type, ev->root_x, ev->root_y);
  }
  if (isDragging()) app->setExchangeOwner(FROM_DRAGNDROP, nullptr, nullptr, 0);
  app->dragState() = FXApp::DragState();
  return true;
}

// Called by a drop window to silence motion messages within a rectangle. It is given in window
// coordinates and kept in screen ones: (10, 10, 20, 20) in a window at (100, 50) covers 110 to 129
// across and 60 to 79 down, so a pointer at x = 130 is reported again.
void FXWindow::setDragRectangle(FXint x, FXint y, FXint w, FXint h) {
  if (!isCreated())
    fxerror("%s::setDragRectangle: window has not yet been created.\n", getClassName());
  if (!app) return;
  FXint ax, ay;
  absoluteOrigin(this, ax, ay);
  FXApp::DragState& d = app->dragState();
  d.rectX = static_cast<FXshort>(ax + x);
  d.rectY = static_cast<FXshort>(ay + y);
  d.rectW = static_cast<FXshort>(w);
  d.rectH = static_cast<FXshort>(h);
}

// With zero width and height no point lies inside, so each later step of the drag sends a motion.
void FXWindow::clearDragRectangle() {
  if (!isCreated())
    fxerror("%s::clearDragRectangle: window has not yet been created.\n", getClassName());
  if (!app) return;
  FXApp::DragState& d = app->dragState();
  d.rectX = d.rectY = d.rectW = d.rectH = 0;
}

// DRAG_ACCEPT means agreeing to whatever action the source proposed; another value is stored as
// the target's own choice, and DRAG_REJECT refuses.
void FXWindow::acceptDrop(FXDragAction action) {
  if (!app) return;
  FXApp::DragState& d = app->dragState();
  d.accepted = action == DRAG_ACCEPT ? d.action : action;
}

FXDragAction FXWindow::didAccept() const {
  return app ? static_cast<FXDragAction>(app->dragState().accepted) : DRAG_REJECT;
}

FXDragAction FXWindow::inquireDNDAction() const {
  return app ? static_cast<FXDragAction>(app->dragState().action) : DRAG_REJECT;
}

// Drag messages are passed to the target under this window's own message id. The result is 1 only
// if dropping is enabled, a target exists and its handler returned nonzero; the leave, motion and
// drop handlers follow the same rule.
long FXWindow::onDNDEnter(FXObject*, FXSelector, void* ptr) {
  return isDropEnabled() && target && target->handle(this, FXSEL(SEL_DND_ENTER, message), ptr);
}

long FXWindow::onDNDLeave(FXObject*, FXSelector, void* ptr) {
  return isDropEnabled() && target && target->handle(this, FXSEL(SEL_DND_LEAVE, message), ptr);
}

long FXWindow::onDNDMotion(FXObject*, FXSelector, void* ptr) {
  return isDropEnabled() && target && target->handle(this, FXSEL(SEL_DND_MOTION, message), ptr);
}

long FXWindow::onDNDDrop(FXObject*, FXSelector, void* ptr) {
  return isDropEnabled() && target && target->handle(this, FXSEL(SEL_DND_DROP, message), ptr);
}

// Asks for data from the source side, so it does not depend on this window accepting drops.
long FXWindow::onDNDRequest(FXObject*, FXSelector, void* ptr) {
  return target && target->handle(this, FXSEL(SEL_DND_REQUEST, message), ptr);
}

// Fills with the background colour. A windowless window fills nothing, which leaves what its
// parent painted visible behind it.
void FXWindow::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  if (flags & FLAG_WINDOWLESS) return;
  dc.setForeground(backColor);
  dc.fillRectangle(x, y, w, h);
}

void FXWindow::paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  paint(dc, x, y, w, h);
}

// Runs the update on this window and then on its subtree, parent first, so a parent's layout can
// place the children before their own updates run.
void FXWindow::forceRefresh() {
  handle(app, FXSEL(SEL_UPDATE, 0), app ? app->getEventPtr() : nullptr);
  for (FXWindow* c = first; c; c = c->next) c->forceRefresh();
}

// The per-window step of the update walk: pending changes first, then a due layout, and last the
// question to the target. Changes held back by a hidden window or ancestor stay in pendingChanges
// for a later pass.
long FXWindow::onUpdate(FXObject*, FXSelector, void*) {
  if (flags & FLAG_CHANGES) {
    // Changes wait while the window or an ancestor is hidden.
    if (pendingChanges && shown() && !(flags & FLAG_ANCESTORHIDDEN)) {
      // Taken off while the changes are applied, so an update arriving from within applyChanges
      // does not start applying them again.
      flags &= ~FLAG_CHANGES;
      applyChanges(pendingChanges);
      pendingChanges = 0;
      flags |= FLAG_CHANGES;
    }
  }
  if (width >= 2 && height >= 1 && (flags & FLAG_DIRTY)) layout();
  if (!(flags & FLAG_UPDATE)) return 1;
  if (!target) return 0;
  // The stock GUI-update protocol: ask the target for this window's state.
  if (flags & FLAG_CHANGES) return 1;
  return target->handle(this, FXSEL(SEL_UPDATE, message), nullptr);
}

long FXWindow::onCmdHelpTopic(FXObject*, FXSelector, void*) { return helpTopic; }

// Asks itself for a topic through the message map, so a subclass can answer by mapping
// ID_HELP_TOPIC anew. A nonzero topic ends the search; otherwise the request goes on to the target
// with its original sender.
long FXWindow::onCmdHelp(FXObject* sender, FXSelector sel, void* ptr) {
  if (handle(this, FXSEL(SEL_COMMAND, ID_HELP_TOPIC), nullptr)) return 1;
  return target ? target->handle(sender, sel, ptr) : 0;
}

// The tip is allowed only if no mouse button, shift or control is held, so dragging across a
// window does not raise one. A missing event counts as nothing held. The help flag is set in
// either case.
long FXWindow::onEnter(FXObject*, FXSelector, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  const FXuint held = SHIFTMASK | CONTROLMASK | LEFTBUTTONMASK | MIDDLEBUTTONMASK | RIGHTBUTTONMASK;
  if (!ev || !(ev->state & held)) flags |= FLAG_TIP;
  flags |= FLAG_HELP;
  if (isEnabled() && target) target->handle(this, FXSEL(SEL_ENTER, message), ptr);
  return 1;
}

long FXWindow::onLeave(FXObject*, FXSelector, void* ptr) {
  flags &= ~(FLAG_TIP | FLAG_HELP);
  if (isEnabled() && target) target->handle(this, FXSEL(SEL_LEAVE, message), ptr);
  return 1;
}

long FXWindow::onFocusSelf(FXObject*, FXSelector, void*) {
  if (!canFocus()) return 0;
  setFocus();
  return 1;
}

long FXWindow::onCmdMenuKey(FXObject*, FXSelector, void*) { return 0; }

// The change mask travels in the pointer value itself and is never dereferenced. Bits pile up
// until onUpdate applies them, and 0 is returned although they were stored.
long FXWindow::onNotifyChanges(FXObject*, FXSelector, void* ptr) {
  pendingChanges |= static_cast<FXuint>(reinterpret_cast<std::uintptr_t>(ptr));
  return 0;
}

// A non-null pointer says that the parent became visible, null that it was hidden. A window that
// is itself hidden stops the walk, so its subtree is not told; the others record the state, which
// is what makes onUpdate hold changes back.
long FXWindow::onCmdParentShown(FXObject*, FXSelector sel, void* ptr) {
  if (!shown()) return 1;
  if (ptr)
    flags &= ~FLAG_ANCESTORHIDDEN;
  else
    flags |= FLAG_ANCESTORHIDDEN;
  if (isComposite())
    for (FXWindow* c = first; c; c = c->next) c->handle(this, sel, ptr);
  return 1;
}

// Children go first, then this window, so by the time the call returns the whole subtree has lost
// its back buffers and is marked for both repainting and layout.
long FXWindow::onRefreshAll(FXObject*, FXSelector sel, void* ptr) {
  for (FXWindow* c = first; c; c = c->next) c->handle(this, sel, ptr);
  invalidate();
  recalc();
  return 1;
}
