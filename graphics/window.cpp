#include "graphics/window.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <pthread.h>

#include "graphics/gui_lock.h"
#include "graphics/image.h"
#include "graphics/keyboard.h"
#include "graphics/linux_keyboard.h"
#include "graphics/mouse.h"
#include "graphics/screen.h"
#include "graphics/vt_switch.h"

GrRegion valid_region;

namespace {

GrEventCallback event_callback = nullptr;

constexpr int shadow_offset = 5;
constexpr int shadow_alpha = 40;

void notify(int code, GrWindow* w, const GrRect& r)
{
  if (!event_callback) return;
  GrEvent e;
  e.code = code;
  e.window = w;
  e.rect = r;
  event_callback(&e);
}

void clear_pending_tree(GrWindow* w)
{
  w->flags &= ~GR_WF_EXPOSE_PENDING;
  for (GrWindow* c = w->firstChild; c; c = c->nextSibling) clear_pending_tree(c);
}

GrRect offset_rect(const GrRect& r, int dx, int dy) { return GrRect{r.x1 + dx, r.y1 + dy, r.x2 + dx, r.y2 + dy}; }

// The window under R's first point takes the part of R where it shows; R becomes that part
// and `ev` its expose. With `real`, shadows count, the part becomes valid and the shadow
// in it is painted at once.
GrWindow* make_expose_event(GrRegion& R, GrEvent* ev, bool real);

void paint_shadow_area(const GrRect& A, const GrRegion& S)
{
  if (!S.notEmpty() || A.empty()) return;
  GrImage image(A.x2 - A.x1, A.y2 - A.y1, 0);
  GrContext* c = create_image_context(&image);
  GrContextI* ic = dynamic_cast<GrContextI*>(c);
  if (!ic) {
    delete c;
    return;
  }
  // Repaint what lies under the shadow, shadows ignored, into the image.
  GrRegion T = S;
  while (T.notEmpty()) {
    GrRegion U = T;
    GrEvent e;
    GrWindow* w = make_expose_event(U, &e, false);
    if (!w || !U.notEmpty()) {
      // Cannot happen for a sound tree; never loop on it.
      int x, y;
      T.firstPoint(&x, &y);
      T.subtractRect(GrRect{x, y, x + 1, y + 1});
      continue;
    }
    U.offset(-w->rect.x1, -w->rect.y1);
    ic->setBaseOrigin(w->rect.x1 - A.x1, w->rect.y1 - A.y1);
    ic->setBaseClip(U);
    w->context = ic;
    if (event_callback) event_callback(&e);
    w->context = nullptr;
    U.offset(w->rect.x1, w->rect.y1);
    T.subtract(U);
  }
  // Darken it once and put it on the screen.
  ic->setBaseOrigin(-A.x1, -A.y1);
  ic->setBaseClip(S);
  ic->setForeground(0);
  GrRegion all(A);
  ic->blendRegion(all, shadow_alpha);
  if (GrContext* sc = gr_screen.screen_context) {
    sc->setClipRegion(S);
    sc->drawImage(A, image, 0, 0);
    sc->resetClip();
  }
  delete ic;
}

GrWindow* make_expose_event(GrRegion& R, GrEvent* ev, bool real)
{
  int x, y;
  R.firstPoint(&x, &y);
  GrWindow* W = window_at(x, y, real);
  if (!W) W = root_window();
  GrRegion vis;
  W->visibleRegion(&vis, nullptr, false, real);
  GrRegion part = R;
  part.intersect(vis);
  if (!part.notEmpty() && real) {
    // Progress whatever the tree looks like: the first point at least becomes valid.
    part.setRect(GrRect{x, y, x + 1, y + 1});
  }
  R = part;

  W->flags &= ~GR_WF_EXPOSE_PENDING;
  for (GrWindow* A = W->parent; A; A = A->parent) {
    for (GrWindow* c = A->firstChild; c; c = c->nextSibling)
      if (c != W) clear_pending_tree(c);
    A->flags &= ~GR_WF_EXPOSE_PENDING;
  }

  if (real) {
    valid_region.unite(R);
    if (W->shadow) {
      GrRegion S = R;
      S.intersect(*W->shadow);
      if (S.notEmpty()) W->paintShadow(S);
      R.subtract(*W->shadow);
    }
  }
  GrRect b;
  R.bounds(&b);
  *ev = GrEvent{};
  ev->code = GR_EXPOSE;
  ev->window = W;
  ev->rect = R.notEmpty() ? offset_rect(b, -W->rect.x1, -W->rect.y1) : GrRect{0, 0, 0, 0};
  return W;
}

int timeout_ms(const timeval* t)
{
  if (!t) return -1;
  long long ms = (long long)t->tv_sec * 1000 + (t->tv_usec + 999) / 1000;
  return ms < 0 ? 0 : ms > 0x7FFFFFFF ? 0x7FFFFFFF : int(ms);
}

}  // namespace

// ---- The tree -------------------------------------------------------------------------

GrWindow::GrWindow(RootTag) : owner(nullptr), rect{0, 0, 0, 0} {}

GrWindow* root_window()
{
  static GrWindow root{GrWindow::RootTag{}};
  return &root;
}

void init_root_window()
{
  GrWindow* r = root_window();
  r->rect = GrRect{0, 0, gr_screen.width, gr_screen.height};
  r->shape.setRect(r->rect);
  r->flags |= GR_WF_MAPPED;
}

void set_event_callback(GrEventCallback cb) { event_callback = cb; }

GrWindow::GrWindow(GrWindow* p, int x, int y, int w, int h, void* own) : owner(own)
{
  rect = GrRect{x, y, w < 0 ? x : x + w, h < 0 ? y : y + h};
  shape.setRect(rect);
  linkFirst(p ? p : root_window());
  notify(GR_WINDOW_CREATED, this, rect);
  notify(GR_WINDOW_CONFIGURED, this, rect);
}

GrWindow::~GrWindow()
{
  if (!parent) return;  // the root is never destroyed through here
  notify(GR_WINDOW_DESTROYED, this, rect);
  if ((flags & GR_WF_MAPPED) && !exposePending()) {
    GrRegion r;
    damageRegion(&r, true);
    valid_region.subtract(r);
  }
  unlink();
  delete shadow;
  shadow = nullptr;
}

void GrWindow::unlink()
{
  if (!parent) return;
  if (prevSibling) prevSibling->nextSibling = nextSibling;
  else parent->firstChild = nextSibling;
  if (nextSibling) nextSibling->prevSibling = prevSibling;
  else parent->lastChild = prevSibling;
  prevSibling = nextSibling = nullptr;
  parent = nullptr;
}

void GrWindow::linkFirst(GrWindow* p)
{
  parent = p;
  prevSibling = nullptr;
  nextSibling = p->firstChild;
  if (p->firstChild) p->firstChild->prevSibling = this;
  else p->lastChild = this;
  p->firstChild = this;
}

void GrWindow::linkLast(GrWindow* p)
{
  parent = p;
  nextSibling = nullptr;
  prevSibling = p->lastChild;
  if (p->lastChild) p->lastChild->nextSibling = this;
  else p->firstChild = this;
  p->lastChild = this;
}

void GrWindow::map()
{
  if (flags & GR_WF_MAPPED) return;
  flags |= GR_WF_MAPPED;
  flags &= ~GR_WF_EXPOSE_PENDING;
  invalidate(false);
  notify(GR_WINDOW_MAPPED, this, rect);
}

void GrWindow::unmap()
{
  if (!(flags & GR_WF_MAPPED)) return;
  invalidate(false);
  flags &= ~(GR_WF_MAPPED | GR_WF_EXPOSE_PENDING);
  notify(GR_WINDOW_UNMAPPED, this, rect);
}

void GrWindow::offsetTree(int dx, int dy)
{
  rect = offset_rect(rect, dx, dy);
  shape.offset(dx, dy);
  if (shadow) shadow->offset(dx, dy);
  for (GrWindow* c = firstChild; c; c = c->nextSibling) c->offsetTree(dx, dy);
}

void GrWindow::move(int x, int y)
{
  if (x == rect.x1 && y == rect.y1) return;
  invalidate(false);
  offsetTree(x - rect.x1, y - rect.y1);
  flags &= ~GR_WF_EXPOSE_PENDING;
  invalidate(false);
  GrRect b;
  shape.bounds(&b);
  notify(GR_WINDOW_CONFIGURED, this, b);
}

void GrWindow::rebuildShadow()
{
  GrRegion s = shape;
  s.offset(shadow_offset, shadow_offset);
  s.subtract(shape);
  *shadow = s;
}

void GrWindow::setShape(const GrRegion& s)
{
  invalidate(false);
  shape = s;
  shape.offset(rect.x1, rect.y1);
  shape.bounds(&rect);
  if (shadow) rebuildShadow();
  flags &= ~GR_WF_EXPOSE_PENDING;
  invalidate(false);
  notify(GR_WINDOW_CONFIGURED, this, rect);
}

void GrWindow::setShadow(bool on)
{
  if (on) {
    if (shadow) return;
    shadow = new GrRegion;
    rebuildShadow();
    flags |= GR_WF_SHADOW;
    flags &= ~GR_WF_EXPOSE_PENDING;
    invalidate(false);
  } else {
    if (!(flags & GR_WF_SHADOW)) return;
    invalidate(false);
    delete shadow;
    shadow = nullptr;
    flags &= ~GR_WF_SHADOW;
  }
}

namespace {

GrRegion symmetric_difference(const GrRegion& a, const GrRegion& b)
{
  GrRegion ab = a, ba = b;
  ab.subtract(b);
  ba.subtract(a);
  ab.unite(ba);
  return ab;
}

}  // namespace

// Restacking changes, for each pixel the window has a part in, whether it shows the window
// itself, the window darkened by another's shadow, the window's own shadow, or nothing of
// it. Every pixel where that changes is drawn again: where the window shows (shadows
// counted) and where it gives colour at all (under other shadows included) are compared
// before and after. Shadows therefore count in both directions, for raise and for lower.
void GrWindow::restack(bool toTop)
{
  GrRegion shownBefore, shownAfter, partBefore, partAfter;
  visibleRegion(&shownBefore, firstChild, false, true);
  damageRegion(&partBefore, false);
  GrWindow* p = parent;
  unlink();
  if (toTop) linkFirst(p);
  else linkLast(p);
  visibleRegion(&shownAfter, firstChild, false, true);
  damageRegion(&partAfter, false);
  GrRegion changed = symmetric_difference(shownBefore, shownAfter);
  changed.unite(symmetric_difference(partBefore, partAfter));
  valid_region.subtract(changed);
}

void GrWindow::raise()
{
  if (!parent || parent->firstChild == this) return;
  restack(true);
}

void GrWindow::lower()
{
  if (!parent || parent->lastChild == this) return;
  restack(false);
}

void GrWindow::reparent(GrWindow* np)
{
  unlink();
  linkFirst(np ? np : root_window());
}

// Every valid pixel the window (children included) gives colour to: where it shows, where
// another window's shadow shows it darkened, and where its own shadow shows.
void GrWindow::damageRegion(GrRegion* out, bool clipToValid) const
{
  visibleRegion(out, firstChild, clipToValid, false);
  if (shadow) {
    GrRegion own;
    visibleRegion(&own, firstChild, clipToValid, true);
    out->unite(own);
  }
}

void GrWindow::invalidate(bool force)
{
  if (!force && exposePending()) return;
  GrRegion r;
  damageRegion(&r, true);
  valid_region.subtract(r);
  flags |= GR_WF_EXPOSE_PENDING;
}

void GrWindow::invalidateRect(const GrRect& r)
{
  if (exposePending()) return;
  GrRegion v;
  visibleRegion(&v, nullptr, false, false);
  v.intersectRect(offset_rect(r, rect.x1, rect.y1));
  valid_region.subtract(v);
}

bool GrWindow::exposePending() const
{
  for (const GrWindow* w = this; w; w = w->parent)
    if (w->flags & GR_WF_EXPOSE_PENDING) return true;
  return false;
}

void GrWindow::visibleRegion(GrRegion* out, GrWindow* stopChild, bool clipToValid, bool withShadow) const
{
  visibleArea(out, stopChild, clipToValid, withShadow, true);
}

// A window's own shadow counts only for the window asked about: its children show within
// its shape, never in the band of its shadow.
void GrWindow::visibleArea(GrRegion* out, GrWindow* stopChild, bool clipToValid, bool withShadow,
                           bool ownShadow) const
{
  if (!(flags & GR_WF_MAPPED)) {
    out->clear();
    return;
  }
  if (!parent) {
    if (clipToValid) *out = valid_region;
    else out->setRect(rect);
  } else {
    parent->visibleArea(out, const_cast<GrWindow*>(this), clipToValid, withShadow, false);
    if (withShadow && ownShadow && shadow) {
      GrRegion both = shape;
      both.unite(*shadow);
      out->intersect(both);
    } else {
      out->intersect(shape);
    }
  }
  for (GrWindow* c = firstChild; c && c != stopChild && out->notEmpty(); c = c->nextSibling) {
    if (!(c->flags & GR_WF_MAPPED)) continue;
    out->subtract(c->shape);
    if (withShadow && c->shadow) out->subtract(*c->shadow);
  }
}

GrContext* GrWindow::getContext()
{
  if (context) return context;
  if (!gr_screen.window_context_factory) return nullptr;
  GrRegion clip;
  visibleRegion(&clip, nullptr, false, true);
  return gr_screen.window_context_factory(clip, rect.x1, rect.y1);
}

void GrWindow::releaseContext(GrContext* c)
{
  if (c && c != context) delete c;
}

GrContext* GrWindow::getContextWithChildren()
{
  if (!gr_screen.window_context_factory) return nullptr;
  GrRegion clip;
  visibleRegion(&clip, firstChild, false, false);
  return gr_screen.window_context_factory(clip, rect.x1, rect.y1);
}

void GrWindow::paintShadow(GrRegion S)
{
  const GrRect& r = rect;
  GrRect right{r.x2, r.y1 + shadow_offset, r.x2 + shadow_offset, r.y2};
  GrRect bottom{r.x1 + shadow_offset, r.y2, r.x2 + shadow_offset, r.y2 + shadow_offset};
  for (const GrRect& strip : {right, bottom}) {
    GrRegion P = S;
    P.intersectRect(strip);
    paint_shadow_area(strip, P);
    S.subtract(P);
  }
  GrRect b;
  S.bounds(&b);
  paint_shadow_area(b, S);
}

GrWindow* window_at(int x, int y, bool includeShadows)
{
  GrWindow* w = root_window();
  if (x < w->rect.x1 || y < w->rect.y1 || x >= w->rect.x2 || y >= w->rect.y2) return nullptr;
  for (GrWindow* c = w->firstChild; c;) {
    if (!(c->flags & GR_WF_MAPPED)) {
      c = c->nextSibling;
    } else if (c->shape.contains(x, y)) {
      w = c;
      c = c->firstChild;
    } else if (includeShadows && c->shadow && c->shadow->contains(x, y)) {
      return c;  // children show only within their parent's shape, not in its shadow
    } else {
      c = c->nextSibling;
    }
  }
  return w;
}

// ---- The event source -----------------------------------------------------------------

bool take_expose_event(GrEvent* ev)
{
  GrWindow* root = root_window();
  // The console came back: the whole screen is to be drawn again.
  if (vt_take_root_invalidation()) root->invalidate(true);
  if (!console_is_active()) return false;
  GrRegion invalid(root->rect);
  invalid.subtract(valid_region);
  if (!invalid.notEmpty()) {
    valid_region.setRect(root->rect);
    return false;
  }
  if (!ev) return true;
  make_expose_event(invalid, ev, true);
  return true;
}

bool events_pending()
{
  if (take_expose_event(nullptr)) return true;
  if (pointer_event_pending()) return true;
  return keyboard && keyboard->keyPending();
}

bool next_event(GrEvent* ev, const timeval* timeout)
{
  if (take_expose_event(ev)) return true;
  for (;;) {
    int code, x, y;
    uint32_t time;
    if (pointer_event_pending() && take_pointer_event(&code, &x, &y, &time)) {
      *ev = GrEvent{};
      ev->code = code;
      ev->x = x;
      ev->y = y;
      ev->time = time;
      GrWindow* w = window_at(x, y, false);
      ev->window = w ? w : root_window();
      ev->state = keyboard ? keyboard->modifiers() : 0;
      return true;
    }
    if (keyboard && keyboard->keyPending()) {
      ev->keysym = 0;
      keyboard->readKey(ev);
      if (ev->keysym) return true;
      if (keyboard->keyPending()) continue;  // more bytes: no need to wait for them
    }

    // Wait for the terminal, the mouse thread's wake byte or a worker's wake-up. Every
    // descriptor counts, 0 included (a terminal opened with standard input closed).
    pollfd fds[3];
    int n = 0;
    auto* lk = dynamic_cast<GrLinuxKeyboard*>(keyboard);
    int tty = lk ? lk->descriptor() : -1;
    int mouse = mouse_wake_fd();
    // A look that does not wait leaves a worker's wake-up in the pipe: the caller goes on
    // to its real wait, which must still end at once. Drained here, it would be lost, and
    // that wait would sleep until input or a timer.
    const int wait = timeout_ms(timeout);
    int gui = wait == 0 ? -1 : gui_wake_fd();
    int ttyAt = -1, mouseAt = -1, guiAt = -1;
    if (tty >= 0) fds[ttyAt = n++] = {tty, POLLIN, 0};
    if (mouse >= 0) fds[mouseAt = n++] = {mouse, POLLIN, 0};
    if (gui >= 0) fds[guiAt = n++] = {gui, POLLIN, 0};
    // The caller's hold is let go for the wait, and only a hold it has.
    const bool held = gui_lock_held();
    if (held) unlock_gui(false);
    int r = ::poll(fds, nfds_t(n), wait);
    if (held) lock_gui();
    if (r <= 0) return false;
    if (guiAt >= 0 && fds[guiAt].revents) {
      gui_drain_wake();
      return false;  // a worker changed the GUI: let the loop look at it
    }
    if (mouseAt >= 0 && fds[mouseAt].revents) {
      if (!mouse_consume_wake()) return false;
      continue;
    }
    if (ttyAt >= 0 && (fds[ttyAt].revents & (POLLERR | POLLNVAL | POLLHUP)) && !(fds[ttyAt].revents & POLLIN)) {
      // A dead terminal is not waited on again: it would end every wait at once.
      lk->endInput();
      return false;
    }
  }
}
