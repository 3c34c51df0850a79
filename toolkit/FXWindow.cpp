#include "toolkit/FXWindow.h"

#include "toolkit/FXApp.h"

namespace {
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

FXDEFMAP(FXWindow) FXWindowMap[] = {
    FXMAPFUNC(SEL_UPDATE, 0, FXWindow::onUpdate),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_HELP_TOPIC, FXWindow::onCmdHelpTopic),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SHOW, FXWindow::onCmdShow),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_HIDE, FXWindow::onCmdHide),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_TOGGLESHOWN, FXWindow::onCmdToggleShown),
    FXMAPFUNC(SEL_UPDATE, FXWindow::ID_TOGGLESHOWN, FXWindow::onUpdToggleShown),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_ENABLE, FXWindow::onCmdEnable),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_DISABLE, FXWindow::onCmdDisable),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_RAISE, FXWindow::onCmdRaise),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_LOWER, FXWindow::onCmdLower),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_DELETE, FXWindow::onCmdDelete),
};
FXIMPLEMENT(FXWindow, FXId, FXWindowMap, ARRAYNUMBER(FXWindowMap))
FXIMPLEMENT(FXRootWindow, FXWindow, nullptr, 0)

FXWindow::PaintMethod FXWindow::paintMethod = &FXWindow::paint;

FXWindow::FXWindow()
    : parent(nullptr), owner(nullptr), first(nullptr), last(nullptr), next(nullptr),
      prev(nullptr), target(nullptr), message(0), xpos(0), ypos(0), width(0), height(0),
      flags(kInitialFlags), options(0), key(0), helpTopic(0), defaultCursor(nullptr) {}

FXWindow::FXWindow(FXWindow* p, FXuint opts, FXint x, FXint y, FXint w, FXint h)
    : FXWindow(p ? p->getApp() : nullptr, p, p, opts, x, y, w, h) {}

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
  position(x, y, w, h);
  link(p);
}

FXWindow::~FXWindow() {
  while (first) delete first;
  if (app) app->windowGone(this);
  unlink();
}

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

bool FXWindow::containsChild(const FXWindow* child) const {
  for (; child; child = child->parent)
    if (child == this) return true;
  return false;
}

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

void FXWindow::position(FXint x, FXint y, FXint w, FXint h) {
  xpos = x;
  ypos = y;
  width = w;
  height = h;
}

void FXWindow::setFocus() {
  if (hasFocus()) return;
  if (parent) {
    // One child of a parent is on the focus chain and holds the focus.
    if (parent->focus && parent->focus != this) parent->focus->killFocus();
    for (FXWindow* c = parent->first; c; c = c->next)
      if (c != this && c->hasFocus()) c->killFocus();
    // The focus chain runs down from the shell: the parent joins it first.
    if (!(flags & FLAG_SHELL) && !parent->hasFocus() && parent->parent) parent->setFocus();
    parent->focus = this;
  }
  flags |= FLAG_FOCUSED;
  if (app) handle(app, FXSEL(SEL_FOCUSIN, 0), app->getEventPtr());
}

void FXWindow::killFocus() {
  if (focus) focus->killFocus();
  if (parent && parent->focus == this) parent->focus = nullptr;
  if (!hasFocus()) return;
  for (FXWindow* c = first; c; c = c->next) c->killFocus();
  flags &= ~FLAG_FOCUSED;
  if (app) handle(app, FXSEL(SEL_FOCUSOUT, 0), app->getEventPtr());
}

FXWindow* FXWindow::getFocusedWindow() const { return focus; }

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

void FXWindow::setLayoutHints(FXuint lout) {
  const FXuint kHints = 0x0001ffffu;
  FXuint opts = (options & ~kHints) | (lout & kHints);
  if (opts != options) {
    options = opts;
    recalc();
  }
}

void FXWindow::recalc() {
  for (FXWindow* w = this; w; w = w->parent) {
    w->flags |= FLAG_DIRTY;
    if (w->flags & FLAG_SHELL) break;
  }
}

bool FXWindow::contains(FXint px, FXint py) const {
  return xpos <= px && px < xpos + width && ypos <= py && py < ypos + height;
}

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

FXWindow* FXWindow::childAtIndex(FXint index) const {
  FXWindow* c = first;
  while (c && index-- > 0) c = c->next;
  return index < 0 ? c : nullptr;
}

void FXWindow::linkBefore(FXWindow* sibling) {
  if (!sibling || sibling == this || sibling->parent != parent || !parent) return;
  FXWindow* p = parent;
  FXWindow* f = p->focus;
  unlink();
  parent = p;
  p->focus = f;
  next = sibling;
  prev = sibling->prev;
  if (prev)
    prev->next = this;
  else
    p->first = this;
  sibling->prev = this;
  p->recalc();
}

void FXWindow::linkAfter(FXWindow* sibling) {
  if (!sibling || sibling == this || sibling->parent != parent || !parent) return;
  FXWindow* p = parent;
  FXWindow* f = p->focus;
  unlink();
  parent = p;
  p->focus = f;
  prev = sibling;
  next = sibling->next;
  if (next)
    next->prev = this;
  else
    p->last = this;
  sibling->next = this;
  p->recalc();
}

// The last child is topmost among windowed siblings.
void FXWindow::raise() {
  if (parent && parent->last != this) linkAfter(parent->last);
}

void FXWindow::lower() {
  if (parent && parent->first != this) linkBefore(parent->first);
}

void FXWindow::enable() { flags |= FLAG_ENABLED; }

void FXWindow::disable() {
  // A disabled window gives up the focus and the default.
  killFocus();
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

long FXWindow::onCmdDelete(FXObject*, FXSelector, void*) {
  delete this;
  return 1;
}

long FXWindow::onUpdYes(FXObject* sender, FXSelector, void*) {
  if (sender) {
    sender->handle(this, FXSEL(SEL_COMMAND, ID_ENABLE), nullptr);
    sender->handle(this, FXSEL(SEL_COMMAND, ID_SHOW), nullptr);
  }
  return 1;
}

void FXWindow::show() { flags |= FLAG_SHOWN; }

void FXWindow::hide() { flags &= ~FLAG_SHOWN; }

void FXWindow::update(FXint, FXint, FXint, FXint) {}

void FXWindow::repaint(FXint x, FXint y, FXint w, FXint h) { (this->*paintMethod)(x, y, w, h); }

void FXWindow::paint(FXint, FXint, FXint, FXint) {}

void FXWindow::paintThemed(FXint, FXint, FXint, FXint) {}

void FXWindow::forceRefresh() {
  handle(app, FXSEL(SEL_UPDATE, 0), app ? app->getEventPtr() : nullptr);
  for (FXWindow* c = first; c; c = c->next) c->forceRefresh();
}

long FXWindow::onUpdate(FXObject*, FXSelector, void*) {
  // The stock GUI-update protocol: ask the target for this window's state.
  if ((flags & FLAG_UPDATE) && target && !(flags & FLAG_CHANGES))
    return target->handle(this, FXSEL(SEL_UPDATE, FXSELID(message)), nullptr) != 0;
  return 0;
}

long FXWindow::onCmdHelpTopic(FXObject*, FXSelector, void*) { return helpTopic; }

FXRootWindow::FXRootWindow(FXApp* a, FXVisual* v) : visual(v) {
  app = a;
  flags = FLAG_SHOWN | FLAG_SHELL | kInitialFlags;
}
