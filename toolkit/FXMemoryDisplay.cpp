#include "toolkit/FXMemoryDisplay.h"

#include <algorithm>

FXMemoryDisplay::FXMemoryDisplay(FXuint width, FXuint height, FXuint depth)
    : screenWidth(width), screenHeight(height), screenDepth(depth), root(new Win) {
  root->x2 = static_cast<FXint>(width);
  root->y2 = static_cast<FXint>(height);
  root->mapped = true;
}

FXMemoryDisplay::~FXMemoryDisplay() {
  for (Win* w : windows) delete w;
  delete root;
}

bool FXMemoryDisplay::openScreen(FXuint* width, FXuint* height, FXuint* depth, FXuint) {
  ++opens;
  requestedDepths.push_back(*depth);
  if (open || missingConsole) return false;
  if (openFailures > 0) {
    --openFailures;
    return false;
  }
  *width = screenWidth;
  *height = screenHeight;
  *depth = screenDepth;
  open = true;
  return true;
}

void FXMemoryDisplay::closeScreen() {
  ++closes;
  open = false;
}

FXMemoryDisplay::Win* FXMemoryDisplay::find(void* window) const {
  if (window == root) return root;
  for (Win* w : windows)
    if (w == window) return w;
  return nullptr;
}

bool FXMemoryDisplay::viewable(const Win* w) const {
  for (; w; w = w->parent)
    if (!w->mapped) return false;
  return true;
}

void FXMemoryDisplay::report(FXuint type, Win* w) {
  if (!callbackFn) return;
  FXRawEvent ev;
  ev.type = type;
  ev.window = w;
  ev.x1 = w->x1;
  ev.y1 = w->y1;
  ev.x2 = w->x2;
  ev.y2 = w->y2;
  callbackFn(&ev);
}

void* FXMemoryDisplay::createWindow(FXWindow* owner, void* parent, FXint x, FXint y, FXint w,
                                    FXint h) {
  Win* win = new Win;
  win->owner = owner;
  win->parent = find(parent ? parent : root);
  if (!win->parent) win->parent = root;
  win->x1 = x;
  win->y1 = y;
  win->x2 = x + w;
  win->y2 = y + h;
  win->serial = ++serial;
  windows.push_back(win);
  report(GR_WINDOW_CREATED, win);
  report(GR_WINDOW_CONFIGURED, win);
  return win;
}

void FXMemoryDisplay::destroyWindow(void* window) {
  Win* w = find(window);
  if (!w || w == root) return;
  report(GR_WINDOW_DESTROYED, w);
  for (Win* c : windows)
    if (c->parent == w) c->parent = root;
  windows.erase(std::remove(windows.begin(), windows.end(), w), windows.end());
  delete w;
}

void FXMemoryDisplay::mapWindow(void* window) {
  Win* w = find(window);
  if (!w || w->mapped) return;
  w->mapped = true;
  report(GR_WINDOW_MAPPED, w);
}

void FXMemoryDisplay::unmapWindow(void* window) {
  Win* w = find(window);
  if (!w || !w->mapped) return;
  w->mapped = false;
  report(GR_WINDOW_UNMAPPED, w);
}

void FXMemoryDisplay::moveWindow(void* window, FXint x, FXint y) {
  Win* w = find(window);
  if (!w || (w->x1 == x && w->y1 == y)) return;
  FXint dx = x - w->x1, dy = y - w->y1;
  std::vector<Win*> moved{w};
  for (std::size_t i = 0; i < moved.size(); ++i)
    for (Win* c : windows)
      if (c->parent == moved[i]) moved.push_back(c);
  for (Win* m : moved) {
    m->x1 += dx;
    m->x2 += dx;
    m->y1 += dy;
    m->y2 += dy;
  }
  report(GR_WINDOW_CONFIGURED, w);
}

void FXMemoryDisplay::setOwner(void* window, FXWindow* owner) {
  if (Win* w = find(window)) w->owner = owner;
}

void* FXMemoryDisplay::windowAt(FXint x, FXint y) {
  if (x < 0 || y < 0 || x >= root->x2 || y >= root->y2) return nullptr;
  Win* best = root;
  int bestDepth = 0;
  for (Win* w : windows) {  // later windows win ties: they are on top
    if (!viewable(w) || x < w->x1 || x >= w->x2 || y < w->y1 || y >= w->y2) continue;
    int depth = 0;
    for (Win* p = w; p != root && p; p = p->parent) ++depth;
    if (depth >= bestDepth) {
      best = w;
      bestDepth = depth;
    }
  }
  return best;
}

void FXMemoryDisplay::push(const FXRawEvent& event) {
  if (event.type == GR_EXPOSE)
    exposes.push_back(event);
  else
    events.push_back(event);
}

void FXMemoryDisplay::pushMotion(FXint x, FXint y, FXuint state) { pushButton(GR_MOTION, x, y, state); }

void FXMemoryDisplay::pushButton(FXuint type, FXint x, FXint y, FXuint state) {
  FXRawEvent ev;
  ev.type = type;
  ev.x = x;
  ev.y = y;
  ev.state = state;
  ev.window = nullptr;  // resolved when the event is taken, like the layer's pointer queue
  events.push_back(ev);
}

void FXMemoryDisplay::pushKey(FXuint type, FXuint keysym, FXwchar text, FXuint state) {
  FXRawEvent ev;
  ev.type = type;
  ev.keysym = keysym;
  ev.state = state;
  if (text) {
    ev.textlen = 1;
    ev.text[0] = text;
  }
  events.push_back(ev);
}

void FXMemoryDisplay::pushExpose(void* window, FXint x, FXint y, FXint w, FXint h) {
  FXRawEvent ev;
  ev.type = GR_EXPOSE;
  ev.window = window;
  ev.x1 = x;
  ev.y1 = y;
  ev.x2 = x + w;
  ev.y2 = y + h;
  exposes.push_back(ev);
}

bool FXMemoryDisplay::nextEvent(FXRawEvent* event, FXlong timeout) {
  if (takeExposeEvent(event)) return true;
  while (!events.empty()) {
    FXRawEvent ev = events.front();
    events.pop_front();
    if ((ev.type == GR_KEY_PRESS || ev.type == GR_KEY_RELEASE) && ev.keysym == 0) continue;
    if (ev.type < GR_KEY_PRESS && !ev.window) ev.window = windowAt(ev.x, ev.y);
    *event = ev;
    return true;
  }
  if (timeout != 0) {
    waits.push_back(timeout);
    if (waitHook) waitHook(timeout);
    if (clock && timeout > 0) clock->advance(timeout);
  }
  return false;
}

bool FXMemoryDisplay::eventsPending() { return !exposes.empty() || !events.empty(); }

bool FXMemoryDisplay::takeExposeEvent(FXRawEvent* event) {
  if (exposes.empty()) return false;
  if (event) {
    *event = exposes.front();
    exposes.pop_front();
  }
  return true;
}

FXWindow* FXMemoryDisplay::ownerOf(void* window) {
  Win* w = find(window);
  return w ? w->owner : nullptr;
}

void* FXMemoryDisplay::parentOf(void* window) {
  Win* w = find(window);
  return w ? w->parent : nullptr;
}

bool FXMemoryDisplay::windowRect(void* window, FXint& x1, FXint& y1, FXint& x2, FXint& y2) {
  Win* w = find(window);
  if (!w) return false;
  x1 = w->x1;
  y1 = w->y1;
  x2 = w->x2;
  y2 = w->y2;
  return true;
}

bool FXMemoryDisplay::isMapped(void* window) {
  Win* w = find(window);
  return w && w->mapped;
}

FXuint FXMemoryDisplay::keysymForChar(FXwchar c) {
  if (!keyboard) return 0;
  auto it = keysyms.find(c);
  return it == keysyms.end() ? 0 : it->second;
}
