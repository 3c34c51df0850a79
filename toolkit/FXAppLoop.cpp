// The event loop: timers, chores, signals, the GUI-update walk, dispatch of graphics-layer
// events, and the nested modal loops.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "toolkit/FXApp.h"
#include "toolkit/FXWindow.h"
#include "toolkit/FXRootWindow.h"
#include "toolkit/fxdiag.h"

namespace {
const FXuint kButtonBits = LEFTBUTTONMASK | MIDDLEBUTTONMASK | RIGHTBUTTONMASK;
void* modalData(bool on) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(on ? 1 : 0)); }
}  // namespace

// ---- records -------------------------------------------------------------------------

namespace {

// Timer and chore records share their list handling: unlink by address or by (target, id)
// from any of a set of lists onto the free list.
template <typename R>
bool unlinkRecord(std::initializer_list<R**> lists, R* rec, R*& freeList) {
  for (R** list : lists) {
    for (R** at = list; *at; at = &(*at)->next) {
      if (*at == rec) {
        *at = rec->next;
        rec->next = freeList;
        freeList = rec;
        return true;
      }
    }
  }
  return false;
}

template <typename R>
bool unlinkMatching(std::initializer_list<R**> lists, FXObject* target, FXSelector sel,
                    R*& freeList) {
  bool found = false;
  for (R** list : lists) {
    for (R** at = list; *at;) {
      R* r = *at;
      if (r->target == target && FXSELID(r->message) == FXSELID(sel)) {
        *at = r->next;
        r->next = freeList;
        freeList = r;
        found = true;
      } else {
        at = &r->next;
      }
    }
  }
  return found;
}

template <typename R>
bool anyMatching(std::initializer_list<R*> lists, FXObject* target, FXSelector sel) {
  for (R* list : lists)
    for (R* r = list; r; r = r->next)
      if (r->target == target && FXSELID(r->message) == FXSELID(sel)) return true;
  return false;
}

}  // namespace

FXTimer* FXApp::newTimer() {
  FXTimer* t = timerrecs;
  if (t)
    timerrecs = t->next;
  else
    t = new FXTimer;
  return t;
}

FXChore* FXApp::newChore() {
  FXChore* c = chorerecs;
  if (c)
    chorerecs = c->next;
  else
    c = new FXChore;
  return c;
}

void FXApp::freeLists() {
  for (FXTimer** list : {&firing, &timers, &timerrecs, &parkedTimers}) {
    while (FXTimer* t = *list) {
      *list = t->next;
      delete t;
    }
  }
  for (FXChore** list : {&chores, &chorerecs, &parkedChores}) {
    while (FXChore* c = *list) {
      *list = c->next;
      delete c;
    }
  }
}

// ---- timers --------------------------------------------------------------------------

FXTimer* FXApp::addTimeout(FXint ms, FXObject* target, FXSelector sel) {
  FXTimer* t = newTimer();
  t->target = target;
  t->message = sel;
  t->due = clock->milliseconds() + (ms > 0 ? ms : 0);
  // Before the first timer due at the same time or later: equal timers fire newest first.
  FXTimer** at = &timers;
  while (*at && (*at)->due < t->due) at = &(*at)->next;
  t->next = *at;
  *at = t;
  return t;
}

FXTimer* FXApp::removeTimeout(FXTimer* t) {
  if (t && !unlinkRecord({&firing, &timers, &parkedTimers}, t, timerrecs))
    fxwarning(" FXApp::removeTimeout timer not found!\r\n");
  return nullptr;
}

bool FXApp::removeTimeout(FXObject* target, FXSelector sel) {
  return unlinkMatching({&firing, &timers, &parkedTimers}, target, sel, timerrecs);
}

bool FXApp::hasTimeout(FXObject* target, FXSelector sel) const {
  return anyMatching({firing, timers, parkedTimers}, target, sel);
}

// ---- chores --------------------------------------------------------------------------

FXChore* FXApp::addChore(FXObject* target, FXSelector sel) {
  FXChore* c = newChore();
  c->target = target;
  c->message = sel;
  c->next = nullptr;
  FXChore** at = &chores;
  while (*at) at = &(*at)->next;
  *at = c;
  return c;
}

FXChore* FXApp::removeChore(FXChore* c) {
  if (c && !unlinkRecord({&chores, &parkedChores}, c, chorerecs))
    fxwarning(" FXApp::removeChore chore not found!\r\n");
  return nullptr;
}

bool FXApp::removeChore(FXObject* target, FXSelector sel) {
  return unlinkMatching({&chores, &parkedChores}, target, sel, chorerecs);
}

bool FXApp::hasChore(FXObject* target, FXSelector sel) const {
  return anyMatching({chores, parkedChores}, target, sel);
}

// ---- deliveries and the deferred delete ------------------------------------------

// Pushed for the time one handler runs for a timer, chore, signal or event; when it pops,
// whatever was retired and is no longer reached by any delivery is deleted.
class FXApp::Delivery {
public:
  Delivery(FXApp* a, FXObject* receiver) : app(a), depth(a->receivers.size()) {
    a->receivers.push_back(receiver);
  }
  ~Delivery() {
    app->receivers.resize(depth);
    if (!app->retired.empty()) app->sweepRetired();
  }
  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;

private:
  FXApp* app;
  std::size_t depth;
};

bool FXApp::isDeliveringTo(const FXObject* obj) const {
  const FXWindow* win = dynamic_cast<const FXWindow*>(obj);
  for (FXObject* r : receivers) {
    if (!r) continue;
    if (r == obj) return true;
    const FXWindow* rw = win ? dynamic_cast<const FXWindow*>(r) : nullptr;
    if (rw && win->containsChild(rw)) return true;
  }
  return false;
}

bool FXApp::isRetired(const FXObject* obj) const {
  for (FXObject* r : retired)
    if (r == obj) return true;
  return false;
}

void FXApp::deleteWhenDone(FXObject* obj) {
  if (!obj || isRetired(obj)) return;
  if (!isDeliveringTo(obj)) {
    delete obj;
    return;
  }
  retired.push_back(obj);
}

void FXApp::sweepRetired() {
  // A deletion may take others of the list with it (a retired dialog's retired child), so
  // the walk starts again after each one.
  for (std::size_t i = 0; i < retired.size();) {
    FXObject* o = retired[i];
    if (isDeliveringTo(o)) {
      ++i;
      continue;
    }
    retired.erase(retired.begin() + static_cast<std::ptrdiff_t>(i));
    delete o;
    i = 0;
  }
}

// A deleted object must never receive a pending timer or chore.
void FXApp::forgetTarget(FXObject* obj) {
  for (FXObject*& r : receivers)
    if (r == obj) r = nullptr;
  for (std::size_t i = 0; i < retired.size(); ++i)
    if (retired[i] == obj) {
      retired.erase(retired.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  for (FXTimer** list : {&firing, &timers, &parkedTimers})
    for (FXTimer* t = *list; t; t = t->next)
      if (t->target == obj) t->target = nullptr;  // dropped silently when due
  for (FXChore** list : {&chores, &parkedChores})
    for (FXChore* c = *list; c; c = c->next)
      if (c->target == obj) c->target = nullptr;
  for (FXint s = 0; signals && s < 64; ++s)
    if (signals[s].target == obj) signals[s].target = nullptr;
}

void FXApp::objectGone(FXObject* obj) {
  if (app && obj != app) app->forgetTarget(obj);
}

// ---- signals -------------------------------------------------------------------------

void FXApp::signalHandler(int sig) {
  if (!app || !app->signals || sig < 0 || sig > 63) return;
  Signal& s = app->signals[sig];
  if (!s.immediate) {
    // The deferred form touches only a flag; the loop delivers the message.
    s.notified = 1;
    return;
  }
  // The immediate form sends from here, in the interrupted code's context: the loop adds
  // nothing that allocates or locks, and the interrupted call keeps its errno. What the
  // target's handler does must itself be safe inside a signal handler.
  int saved = errno;
  if (FXObject* target = s.target)
    target->handle(app, FXSEL(SEL_SIGNAL, FXSELID(s.message)),
                   reinterpret_cast<void*>(static_cast<std::intptr_t>(sig)));
  errno = saved;
}

void FXApp::addSignal(FXint sig, FXObject* target, FXSelector sel, bool immediate, FXuint flags) {
  if (sig < 0 || sig > 63) fxerror("%s::addSignal: bad signal number\n", getClassName());
  if (!signals) {
    signals = new Signal[64];
    for (int i = 0; i < 64; ++i) {
      signals[i].target = nullptr;
      signals[i].message = 0;
      signals[i].handlerset = false;
      signals[i].immediate = 0;
      signals[i].notified = 0;
    }
  }
  signals[sig].target = target;
  signals[sig].message = sel;
  signals[sig].immediate = immediate;
  if (!signals[sig].handlerset) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_handler = &FXApp::signalHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = static_cast<int>(flags);
    if (sigaction(sig, &sa, nullptr) != 0)
      fxwarning("%s::addSignal: error setting signal handler\n", getClassName());
    signals[sig].notified = 0;
    signals[sig].handlerset = true;
    ++nsignals;
  }
}

void FXApp::removeSignal(FXint sig) {
  if (sig < 0 || sig > 63) fxerror("%s::removeSignal: bad signal number\n", getClassName());
  if (!signals || !signals[sig].handlerset) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  if (sigaction(sig, &sa, nullptr) != 0)
    fxwarning("%s::removeSignal: error removing signal handler\n", getClassName());
  signals[sig].target = nullptr;
  signals[sig].message = 0;
  signals[sig].handlerset = false;
  signals[sig].immediate = 0;
  signals[sig].notified = 0;
  if (--nsignals == 0) {
    delete[] signals;
    signals = nullptr;
  }
}

// ---- one turn ------------------------------------------------------------------------

void FXApp::stamp(FXRawEvent* ev) {
  // Click counting needs real times; the layer may leave them 0.
  if (ev->time == 0) ev->time = static_cast<FXuint>(clock->milliseconds());
}

bool FXApp::getNextEvent(FXRawEvent* ev, bool blocking) {
  FXlong now = clock->milliseconds();

  // Every timer due now fires in this turn, in list order; timers that handlers add go
  // to the list for a later turn (a 0 ms timer added now fires at the next turn).
  FXTimer* due = nullptr;
  FXTimer** dueTail = &due;
  while (timers && timers->due <= now) {
    FXTimer* t = timers;
    timers = t->next;
    t->next = nullptr;
    *dueTail = t;
    dueTail = &t->next;
  }
  firing = due;
  while (FXTimer* t = firing) {
    firing = t->next;
    if (FXObject* target = t->target) {
      Delivery d(this, target);
      if (target->handle(this, FXSEL(SEL_TIMEOUT, FXSELID(t->message)), &event)) refresh();
    }
    t->next = timerrecs;
    timerrecs = t;
  }

  if (nsignals) {
    for (FXint s = 0; s < 64 && signals; ++s) {
      if (!signals[s].notified) continue;
      signals[s].notified = 0;
      if (FXObject* target = signals[s].target) {
        Delivery d(this, target);
        if (target->handle(this, FXSEL(SEL_SIGNAL, FXSELID(signals[s].message)),
                           reinterpret_cast<void*>(static_cast<std::intptr_t>(s))))
          refresh();
      }
    }
  }

  if (idleUpdate()) return false;

  if (displayOpen && port->nextEvent(ev, 0)) {
    stamp(ev);
    return true;
  }

  if (chores) {
    FXChore* c = chores;
    chores = c->next;
    if (FXObject* target = c->target) {
      Delivery d(this, target);
      if (target->handle(this, FXSEL(SEL_CHORE, FXSELID(c->message)), &event)) refresh();
    }
    c->next = chorerecs;
    chorerecs = c;
    // Turn again after any chore: what it showed is painted by the walk before the loop
    // could sleep.
    return false;
  }

  if (!blocking) return false;
  // Never sleep while an update walk is due or running.
  if (refreshFlag || refresher) return false;
  if (!displayOpen) return false;

  FXlong timeout = -1;
  if (timers) {
    timeout = timers->due - clock->milliseconds();
    if (timeout < 0) timeout = 0;
  }
  if (port->nextEvent(ev, timeout)) {
    stamp(ev);
    return true;
  }
  return false;
}

bool FXApp::idleUpdate() {
  if (refresher) {
    FXWindow* r = refresher;
    if (r->id() || r->isWindowless()) r->handle(this, FXSEL(SEL_UPDATE, 0), &event);
    if (refresher == r) {
      // Complete a show that waited for the top-level window to be mapped.
      FXuint f = r->getFlags();
      if ((f & FLAG_SHOWN) && !(f & FLAG_DIRTY) && !(f & FLAG_WINDOWLESS) && r->id() &&
          displayOpen && !port->isMapped(r->id())) {
        r->setFlags(f & ~FLAG_SHOWN);
        r->show();
      }
    }
    if (refresher == r) {
      FXWindow* n = r->getFirst();
      if (!n) {
        for (FXWindow* w = r; w; w = w->getParent()) {
          if (w->getNext()) {
            n = w->getNext();
            break;
          }
        }
      }
      refresher = n;
    }
    return true;
  }
  if (!refreshFlag) return false;
  refresher = root;
  if (suspended && invocation && invocation->modality && invocation->window)
    refresher = invocation->window;
  refreshFlag = false;
  return true;
}

void FXApp::runOneEvent(bool blocking) {
  FXRawEvent ev;
  if (getNextEvent(&ev, blocking)) dispatchEvent(&ev);
}

bool FXApp::peekEvent() {
  if (refreshFlag || refresher) return true;
  return displayOpen && port->eventsPending();
}

void FXApp::repaint() {
  if (!displayOpen) return;
  while (idleUpdate()) {
  }
  FXRawEvent ev;
  while (port->takeExposeEvent(&ev)) dispatchEvent(&ev);
}

void FXApp::forceRefresh() {
  if (root) root->forceRefresh();
}

void FXApp::suspend() {
  if (suspended) return;
  if (activeWindow) {
    if (activeWindow->handle(this, FXSEL(SEL_FOCUSOUT, 0), &event)) refresh();
    activeWindow = nullptr;
  }
  if (keyboardGrabWindow) {
    keyboardGrabWindow->handle(this, FXSEL(SEL_COMMAND, FXWindow::ID_UNPOST), modalData(true));
    keyboardGrabWindow = nullptr;
  }
  suspended = true;
  mouseGrabWindow = nullptr;
  parkedTimers = timers;
  timers = nullptr;
  parkedChores = chores;
  chores = nullptr;
}

void FXApp::resume() {
  if (suspended) {
    while (FXTimer* t = parkedTimers) {
      parkedTimers = t->next;
      FXTimer** at = &timers;
      while (*at && (*at)->due <= t->due) at = &(*at)->next;
      t->next = *at;
      *at = t;
    }
    FXChore** at = &chores;
    while (*at) at = &(*at)->next;
    *at = parkedChores;
    parkedChores = nullptr;
    suspended = false;
  }
  refresh();
}

// ---- dispatch ------------------------------------------------------------------------

void FXApp::eventCallback(FXRawEvent* ev) {
  if (app) app->dispatch(ev, true);
}

void FXApp::dispatchEvent(FXRawEvent* ev) { dispatch(ev, false); }

void FXApp::rootPosition(FXWindow* w, FXint& x, FXint& y) const {
  x = y = 0;
  for (; w; w = w->getParent()) {
    FXint x1, y1, x2, y2;
    if (w->id() && port && port->windowRect(w->id(), x1, y1, x2, y2)) {
      x += x1;
      y += y1;
      return;
    }
    x += w->getX();
    y += w->getY();
  }
}

void FXApp::sendCrossing(FXWindow* w, FXuint type) {
  event.type = type;
  event.code = 0;
  Delivery d(this, w);
  w->handle(this, FXSEL(type, 0), &event);
}

// A graphics-layer event goes to the toolkit window that owns its layer window, by kind:
//   1. window changes (created, configured, destroyed, mapped, unmapped) are told to the
//      owner as paint, configure, destroy, map and unmap;
//   2. an expose repaints the owner's area, or marks it for the update walk;
//   3. a key goes to the keyboard grab, else the active window, else the main window,
//      and is dropped for a window being closed;
//   4. a button goes to the mouse grab, else the window under the pointer, after the click
//      count is kept;
//   5. motion goes to the mouse grab or the window under the pointer, with the crossings
//      (leave, then enter) of the pointer's way between windows sent first.
// Input a modal loop keeps from a window beeps (a press or a key) or goes nowhere. Each
// handler runs as a delivery, so a window closed in it is deleted only when it returns.
void FXApp::dispatch(FXRawEvent* ev, bool synchronous) {
  FXWindow* w = nullptr;
  if (ev->window) {
    w = port ? port->ownerOf(ev->window) : nullptr;
    // A layer window without a toolkit window: nothing hears it, unless a grab takes the
    // pointer wherever it goes.
    if (!w && !mouseGrabWindow) return;
  }
  switch (ev->type) {
    case GR_WINDOW_CREATED:
    case GR_WINDOW_CONFIGURED:
    case GR_WINDOW_DESTROYED:
    case GR_WINDOW_MAPPED:
    case GR_WINDOW_UNMAPPED:
      dispatchWindowChange(ev, w);
      return;
    case GR_EXPOSE:
      dispatchExpose(ev, w, synchronous);
      return;
    case GR_KEY_PRESS:
    case GR_KEY_RELEASE:
      dispatchKey(ev);
      return;
    case GR_LEFT_PRESS:
    case GR_RIGHT_PRESS:
    case GR_MIDDLE_PRESS:
    case GR_LEFT_RELEASE:
    case GR_RIGHT_RELEASE:
    case GR_MIDDLE_RELEASE:
      dispatchButton(ev, w);
      return;
    case GR_MOTION:
      dispatchMotion(ev, w);
      return;
    default:
      return;  // unknown codes are ignored
  }
}

void FXApp::deliver(FXWindow* to, FXuint type) {
  event.type = type;
  Delivery d(this, to);
  if (to->handle(this, FXSEL(type, 0), &event)) refresh();
}

void FXApp::dispatchWindowChange(FXRawEvent* ev, FXWindow* w) {
  if (!w) return;
  switch (ev->type) {
    case GR_WINDOW_CREATED:
    case GR_WINDOW_CONFIGURED: {
      // The layer gives the rectangle on the root; the window's is on its parent.
      FXint px = 0, py = 0, x2, y2;
      void* parent = port->parentOf(ev->window);
      if (parent) port->windowRect(parent, px, py, x2, y2);  // the root has no parent
      event.rect.x = static_cast<FXshort>(ev->x1 - px);
      event.rect.y = static_cast<FXshort>(ev->y1 - py);
      event.rect.w = static_cast<FXshort>(ev->x2 - ev->x1);
      event.rect.h = static_cast<FXshort>(ev->y2 - ev->y1);
      deliver(w, ev->type == GR_WINDOW_CREATED ? SEL_PAINT : SEL_CONFIGURE);
      return;
    }
    case GR_WINDOW_DESTROYED:
      if (w == pointerWindow) pointerWindow = nullptr;
      deliver(w, SEL_DESTROY);
      return;
    case GR_WINDOW_MAPPED:
      deliver(w, SEL_MAP);
      return;
    case GR_WINDOW_UNMAPPED:
      deliver(w, SEL_UNMAP);
      return;
    default:
      return;
  }
}

void FXApp::dispatchExpose(FXRawEvent* ev, FXWindow* w, bool synchronous) {
  if (!w) return;
  event.synthetic = true;
  FXint x = ev->x1, y = ev->y1, ww = ev->x2 - ev->x1, hh = ev->y2 - ev->y1;
  // Exposes that arrive while the layer composes shadows are painted at once whatever
  // the window's state: the layer composites over what they draw.
  Delivery d(this, w);
  if (!synchronous && (w->getFlags() & FLAG_DIRTY))
    w->update(x, y, ww, hh);
  else
    w->repaint(x, y, ww, hh);
}

void FXApp::dispatchKey(FXRawEvent* ev) {
  event.time = ev->time;
  event.win_x = event.win_y = event.root_x = event.root_y = 0;
  event.state = ev->state;
  event.code = static_cast<FXint>(ev->keysym);
  event.text.remove();
  for (FXint i = 0; i < ev->textlen && i < 2; ++i)
    event.text.append(static_cast<FXwchar>(ev->text[i] & 0xffff));
  FXuint type = ev->type == GR_KEY_PRESS ? SEL_KEYPRESS : SEL_KEYRELEASE;
  FXWindow* to = keyboardGrabWindow ? keyboardGrabWindow : activeWindow;
  if (!to) {
    to = mainWindow;
    if (!to) return;
    to->handle(this, FXSEL(SEL_FOCUS_SELF, 0), nullptr);
  }
  // A window being closed (hidden, or waiting for its handlers to return before it is
  // deleted) takes no more keys: they would answer it a second time.
  if (!to->shown() || isRetired(to) || isRetired(to->getShell())) return;
  keyWindow = to;
  if (allowsInput(to)) {
    deliver(to, type);
  } else {
    beep();
  }
}

namespace {
// What a layer button event says: which button, pressed or released, and its message.
struct ButtonEvent {
  bool press;
  FXuint bit;
  FXint code;
  FXuint type;
};

ButtonEvent buttonEvent(FXuint layerType) {
  bool press = layerType == GR_LEFT_PRESS || layerType == GR_RIGHT_PRESS || layerType == GR_MIDDLE_PRESS;
  if (layerType == GR_LEFT_PRESS || layerType == GR_LEFT_RELEASE)
    return {press, LEFTBUTTONMASK, LEFTBUTTON, press ? SEL_LEFTBUTTONPRESS : SEL_LEFTBUTTONRELEASE};
  if (layerType == GR_RIGHT_PRESS || layerType == GR_RIGHT_RELEASE)
    return {press, RIGHTBUTTONMASK, RIGHTBUTTON, press ? SEL_RIGHTBUTTONPRESS : SEL_RIGHTBUTTONRELEASE};
  return {press, MIDDLEBUTTONMASK, MIDDLEBUTTON, press ? SEL_MIDDLEBUTTONPRESS : SEL_MIDDLEBUTTONRELEASE};
}
}  // namespace

void FXApp::dispatchButton(FXRawEvent* ev, FXWindow* w) {
  if (!w && !mouseGrabWindow) return;
  ButtonEvent b = buttonEvent(ev->type);
  if (b.press)
    event.state |= b.bit;
  else
    event.state &= ~b.bit;
  event.code = b.code;
  event.root_x = ev->x;
  event.root_y = ev->y;
  FXint wx, wy;
  FXWindow* to = mouseGrabWindow;
  if (!to) {
    rootPosition(w, wx, wy);
    FXWindow* hit = w->hitTest(ev->x - wx, ev->y - wy);
    to = hit ? hit : w;
  }
  rootPosition(to, wx, wy);
  event.win_x = ev->x - wx;
  event.win_y = ev->y - wy;
  event.time = ev->time;
  event.state = (event.state & kButtonBits) | ev->state;
  if (b.press) countClick(b.code);
  if (!mouseGrabWindow && !allowsInput(to)) {
    if (b.press) beep();
    return;
  }
  if (b.press) {
    FXWindow* shell = to->getShell();
    if (shell && !shell->hasFocus()) shell->setFocus();
  }
  deliver(to, b.type);
}

// A press of the same button, soon enough and without a drag since the last, counts on.
void FXApp::countClick(FXint code) {
  if (!event.moved && event.click_button == static_cast<FXuint>(code) &&
      event.time - event.click_time < clickSpeed)
    ++event.click_count;
  else
    event.click_count = 1;
  event.click_x = event.win_x;
  event.click_y = event.win_y;
  event.rootclick_x = event.root_x;
  event.rootclick_y = event.root_y;
  event.click_button = static_cast<FXuint>(code);
  event.click_time = event.time;
  FXuint held = event.state & kButtonBits;
  if (held && !(held & (held - 1))) event.moved = false;
}

void FXApp::dispatchMotion(FXRawEvent* ev, FXWindow* w) {
  if (!w && !mouseGrabWindow) return;
  event.time = ev->time;
  event.root_x = ev->x;
  event.root_y = ev->y;
  FXWindow* to = nullptr;
  if (mouseGrabWindow) to = moveUnderGrab(ev);
  // A crossing sent under the grab may have released it.
  if (!mouseGrabWindow) to = moveFreePointer(ev, w);
  event.type = SEL_MOTION;
  pointerWindow = to;
  event.state = (event.state & kButtonBits) | ev->state;
  event.code = 0;
  if (std::abs(event.root_x - event.rootclick_x) >= dragDelta ||
      std::abs(event.root_y - event.rootclick_y) >= dragDelta)
    event.moved = true;
  if (mouseGrabWindow || allowsInput(to)) deliver(to, SEL_MOTION);
  event.last_x = event.win_x;
  event.last_y = event.win_y;
}

// The grab hears all motion; it is told when the pointer leaves or enters its own area.
FXWindow* FXApp::moveUnderGrab(FXRawEvent* ev) {
  FXWindow* grab = mouseGrabWindow;
  FXint wx, wy;
  rootPosition(grab, wx, wy);
  event.win_x = ev->x - wx;
  event.win_y = ev->y - wy;
  auto inside = [&](FXint x, FXint y) {
    return 0 <= x && x < grab->getWidth() && 0 <= y && y < grab->getHeight();
  };
  bool now = inside(event.win_x, event.win_y);
  if (now != inside(event.last_x, event.last_y)) {
    sendCrossing(grab, now ? SEL_ENTER : SEL_LEAVE);
    refresh();
  }
  return grab;
}

// Without a grab, motion goes to the window under the pointer (the root when a modal loop
// keeps it from input), and a change of window sends the crossings first.
FXWindow* FXApp::moveFreePointer(FXRawEvent* ev, FXWindow* w) {
  FXWindow* to = w;
  FXint wx, wy;
  rootPosition(w, wx, wy);
  if (w->getFlags() & FLAG_WINDOWLESSCHILDREN) {
    FXWindow* hit = w->hitTest(ev->x - wx, ev->y - wy);
    if (hit) {
      to = hit;
      rootPosition(to, wx, wy);
    }
  }
  event.win_x = ev->x - wx;
  event.win_y = ev->y - wy;
  if (!allowsInput(to)) {
    to = root;
    event.win_x = ev->x;
    event.win_y = ev->y;
  }
  if (to != pointerWindow) crossPointer(to);
  return to;
}

// Leave is sent from the old pointer window up to the ancestor it shares with the new
// one, then enter from below that ancestor down to the new window.
void FXApp::crossPointer(FXWindow* to) {
  if (!waitCount && to->getDefaultCursor()) showCursor(to->getDefaultCursor());
  FXWindow* common = nullptr;
  if (pointerWindow) {
    for (FXWindow* a = pointerWindow; a && !common; a = a->getParent())
      if (a->containsChild(to)) common = a;
    for (FXWindow* a = pointerWindow; a && a != common && a->getParent(); a = a->getParent())
      sendCrossing(a, SEL_LEAVE);
  }
  if (!pointerWindow || !mouseGrabWindow || mouseGrabWindow == to) {
    // Ancestors below the common one (or the root), outermost first.
    FXWindow* chain[256];
    int n = 0;
    for (FXWindow* a = to; a && a != common && a->getParent() && n < 256; a = a->getParent())
      chain[n++] = a;
    while (n) sendCrossing(chain[--n], SEL_ENTER);
  }
  refresh();
}

void FXApp::windowGone(FXWindow* w) {
  if (refresher == w) {
    // Restart the walk rather than continue from a window that is going away.
    refresher = nullptr;
    refreshFlag = true;
  }
  for (FXuint kind = FROM_SELECTION; kind <= FROM_DRAGNDROP; ++kind)
    if (getExchangeOwner(kind) == w) setExchangeOwner(kind, nullptr, nullptr, 0);
  if (drag.dropWindow == w) drag.dropWindow = nullptr;
  FXWindow** refs[] = {&mainWindow,       &activeWindow, &cursorWindow,    &mouseGrabWindow,
                       &keyboardGrabWindow, &keyWindow,  &selectionWindow, &clipboardWindow,
                       &dragWindow,       &pointerWindow};
  for (FXWindow** r : refs)
    if (*r == w) *r = nullptr;
  if (!mainWindow && w != root) mainWindow = root;
}

// ---- modal loops ---------------------------------------------------------------------

void FXApp::endRun(FXInvocation& inv) {
  // Records of beginModal that were not ended inside this loop are ended here, so their
  // windows still hear that the modal state is over.
  while (invocation && invocation != &inv) {
    FXInvocation* orphan = invocation;
    invocation = orphan->upper;
    fxwarning("%s::run: modal loop of %s ended before its endModal.\n", getClassName(),
              orphan->window ? orphan->window->getClassName() : "(none)");
    if (orphan->window) orphan->window->handle(nullptr, FXSEL(SEL_MODAL, 0), modalData(false));
    if (orphan->heap) delete orphan;
  }
  *inv.slot = inv.upper;
}

FXint FXApp::run() {
  FXInvocation inv(&invocation, nullptr, MODAL_FOR_NONE);
  while (!inv.done) runOneEvent();
  endRun(inv);
  return inv.code;
}

bool FXApp::onChain(const FXInvocation* record) const {
  for (const FXInvocation* i = invocation; i; i = i->upper)
    if (i == record) return true;
  return false;
}

FXuint FXApp::runUntil(FXuint& condition) {
  if (invocation && invocation->window && invocation->modality == MODAL_FOR_WINDOW) {
    // The enclosing record may be one of beginModal's, which endModal deletes during a
    // turn: once it is no longer on the chain it is gone, and the turns end.
    FXInvocation* enclosing = invocation;
    while (onChain(enclosing) && !enclosing->done && condition == 0) runOneEvent();
    return condition;
  }
  FXInvocation inv(&invocation, nullptr, MODAL_FOR_NONE);
  while (!inv.done && condition == 0) runOneEvent();
  endRun(inv);
  return condition;
}

bool FXApp::runWhileEvents(FXWindow* window) {
  // Non-blocking turns: an event that the layer drops (a key without a symbol) must not
  // make this wait for input.
  if (invocation && invocation->window && invocation->modality == MODAL_FOR_WINDOW) {
    FXInvocation* enclosing = invocation;
    while (onChain(enclosing) && !enclosing->done && peekEvent()) runOneEvent(false);
    return onChain(enclosing) && !enclosing->done;
  }
  FXInvocation inv(&invocation, window, MODAL_FOR_WINDOW);
  if (window) window->handle(nullptr, FXSEL(SEL_MODAL, 0), modalData(true));
  while (!inv.done && peekEvent()) runOneEvent(false);
  endRun(inv);
  if (window) window->handle(nullptr, FXSEL(SEL_MODAL, 0), modalData(false));
  return !inv.done;
}

FXint FXApp::runModal() {
  FXInvocation inv(&invocation, nullptr, MODAL_FOR_WINDOW);
  while (!inv.done) runOneEvent();
  endRun(inv);
  return inv.code;
}

FXInvocation* FXApp::findModal(FXWindow* window) const {
  for (FXInvocation* i = invocation; i; i = i->upper)
    if (i->window == window && i->modality != MODAL_FOR_NONE) return i;
  return nullptr;
}

FXint FXApp::runModalFor(FXWindow* window) {
  if (FXInvocation* begun = window ? findModal(window) : nullptr) {
    begun->code = 0;
    begun->done = false;
    while (!begun->done) runOneEvent();
    return begun->code;
  }
  return runLoop(window, MODAL_FOR_WINDOW, false, nullptr);
}

FXint FXApp::runLoop(FXWindow* window, FXuint modality, bool whileShown, bool* stopped) {
  FXInvocation inv(&invocation, window, modality);
  if (window) window->handle(nullptr, FXSEL(SEL_MODAL, 0), modalData(true));
  while (!inv.done && (!whileShown || (window && window->shown()))) runOneEvent();
  endRun(inv);
  if (window) window->handle(nullptr, FXSEL(SEL_MODAL, 0), modalData(false));
  if (stopped) *stopped = inv.done;
  return inv.code;
}

bool FXApp::runModalWhileShown(FXWindow* window) {
  bool stopped = false;
  runLoop(window, MODAL_FOR_WINDOW, true, &stopped);
  return stopped;
}

FXint FXApp::runPopup(FXWindow* window) { return runLoop(window, MODAL_FOR_POPUP, true, nullptr); }

void FXApp::beginModal(FXWindow* window) {
  new FXInvocation(&invocation, window, MODAL_FOR_WINDOW, true);
  if (window) window->handle(nullptr, FXSEL(SEL_MODAL, 0), modalData(true));
}

FXint FXApp::endModal(FXWindow* window) {
  FXInvocation* inv = invocation;
  if (!inv || inv->window != window) {
    // Invocations begun without a loop (status windows, questions left open while a
    // worker runs) end out of stack order: such a record is taken out of the chain
    // wherever it is. The loops above it then go back to its outer record when they end.
    FXInvocation* above = nullptr;
    for (FXInvocation* i = invocation; i; above = i, i = i->upper) {
      if (i->window != window || i->modality == MODAL_FOR_NONE) continue;
      if (!i->heap) break;
      above->upper = i->upper;
      FXint code = i->code;
      delete i;
      if (window) window->handle(nullptr, FXSEL(SEL_MODAL, 0), modalData(false));
      return code;
    }
    if (findModal(window))
      fxwarning("%s::endModal: %s is not the innermost modal window.\n", getClassName(),
                window ? window->getClassName() : "(none)");
    return 0;
  }
  if (!inv->heap) {
    fxwarning("%s::endModal: the innermost loop of %s was not begun with beginModal.\n",
              getClassName(), window ? window->getClassName() : "(none)");
    return 0;
  }
  invocation = inv->upper;
  FXint code = inv->code;
  delete inv;
  if (window) window->handle(nullptr, FXSEL(SEL_MODAL, 0), modalData(false));
  return code;
}

void FXApp::stop(FXint code) {
  for (FXInvocation* i = invocation; i; i = i->upper) {
    i->done = true;
    i->code = i->upper ? 0 : code;
  }
}

void FXApp::stopModal(FXWindow* window, FXint code) {
  if (!isModal(window)) return;
  for (FXInvocation* i = invocation; i; i = i->upper) {
    i->done = true;
    if (i->window == window && i->modality != MODAL_FOR_NONE) {
      i->code = code;
      return;
    }
    i->code = 0;
  }
}

void FXApp::stopModal(FXint code) {
  for (FXInvocation* i = invocation; i; i = i->upper) {
    i->done = true;
    if (i->modality != MODAL_FOR_NONE) {
      i->code = code;
      return;
    }
    i->code = 0;
  }
}

bool FXApp::isModal(FXWindow* window) const { return findModal(window) != nullptr; }

FXWindow* FXApp::getModalWindow() const { return invocation ? invocation->window : nullptr; }

FXuint FXApp::getModality() const { return invocation ? invocation->modality : static_cast<FXuint>(MODAL_FOR_NONE); }

bool FXApp::allowsInput(FXWindow* window) const {
  FXInvocation* i = invocation;
  if (!i || i->modality == MODAL_FOR_NONE || !i->window) return true;
  if (!window) return false;
  FXWindow* shell = window->getShell();
  if (i->modality == MODAL_FOR_WINDOW) {
    if (i->window->containsChild(window)) return true;
    if (shell == i->window) return true;
    if (shell && shell->getOwner() == i->window) return true;
  }
  return shell && shell->doesOverrideRedirect();
}
