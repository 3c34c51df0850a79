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
    // Only one child of a parent has the focus.
    for (FXWindow* c = parent->first; c; c = c->next)
      if (c != this && c->hasFocus()) c->killFocus();
  }
  flags |= FLAG_FOCUSED;
  if (app) handle(app, FXSEL(SEL_FOCUSIN, 0), app->getEventPtr());
}

void FXWindow::killFocus() {
  if (!hasFocus()) return;
  for (FXWindow* c = first; c; c = c->next) c->killFocus();
  flags &= ~FLAG_FOCUSED;
  if (app) handle(app, FXSEL(SEL_FOCUSOUT, 0), app->getEventPtr());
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
