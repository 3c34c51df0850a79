// Software cursors. Lock order: a thread that holds the pointer queue's lock may take
// screen_lock; code under screen_lock never takes the pointer queue's lock (the pointer
// position it needs is published atomically).
#include "graphics/cursor.h"

#include <algorithm>
#include <atomic>

#include "graphics/screen.h"

// Draws the pointer picture in software by saving the screen pixels under it, painting over them
// and putting them back before the picture moves or drawing touches it. Drawing code brackets its
// writes with hide_cursor and show_cursor, while pointer motion arrives through
// cursor_move_pointer. Both sides work on current_cursor, hide_counter and visible under
// screen_lock. The picture goes on screen when the counter is back at 0, or about to reach it at
// the end of a bracket.
pthread_mutex_t screen_lock = PTHREAD_MUTEX_INITIALIZER;
GrCursor* current_cursor = nullptr;
GrCursor* (*masked_cursor4_factory)(GrImage*, GrBitmap*, int, int) = nullptr;

namespace {

// Starts at 1, so nothing is shown until cursor_enable lowers it.
int hide_counter = 1;   // changed only under screen_lock
// Lets nested brackets on one thread take the mutex once, at depth 0.
thread_local int bracket_depth = 0;  // this thread's nesting of drawing brackets
bool visible = false;
std::atomic<int> pointer_x{-1}, pointer_y{-1};

GrRegion& hideScratch() {
  static GrRegion* r = new GrRegion;  // its own, not shared with other region users
  return *r;
}

GrRect intersectRect(const GrRect& a, const GrRect& b) {
  return GrRect{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2),
                std::min(a.y2, b.y2)};
}

GrRect clampToScreen(GrRect r) {
  r.x1 = std::max(r.x1, 0);
  r.y1 = std::max(r.y1, 0);
  r.x2 = std::min(r.x2, gr_screen.width);
  r.y2 = std::min(r.y2, gr_screen.height);
  // Keeps a rectangle that lies off screen empty instead of inverted: x from -40 to -8 becomes 0
  // to 0.
  r.x2 = std::max(r.x1, r.x2);
  r.y2 = std::max(r.y1, r.y2);
  return r;
}

// A thread inside a drawing bracket already holds screen_lock.
struct ScreenLockGuard {
  bool taken;
  ScreenLockGuard() : taken(bracket_depth == 0) { if (taken) pthread_mutex_lock(&screen_lock); }
  ~ScreenLockGuard() { if (taken) pthread_mutex_unlock(&screen_lock); }
};

void pointerPosition(int* x, int* y) {
  *x = pointer_x.load();
  *y = pointer_y.load();
  // Before the first published position both values are -1, and the screen centre stands in.
  if (*x < 0 || *y < 0) { *x = gr_screen.width / 2; *y = gr_screen.height / 2; }
}

}  // namespace

GrCursor::GrCursor(GrImage* p, GrBitmap* m, int hx, int hy)
    : picture(p), mask(m), hotX(hx), hotY(hy) {
  // Both buffers have the picture's size, so one offset from the picture's corner addresses
  // picture, compose and saveUnder alike.
  compose = new GrImage(p->width, p->height, 0);
  composeContext = create_image_context(compose);
  saveUnder = new GrImage(p->width, p->height, 0);
}

GrCursor::~GrCursor() {
  {
    ScreenLockGuard g;
    // Detached under the lock before the buffers are freed, so a pointer motion on another thread
    // can't reach them.
    if (current_cursor == this) {
      current_cursor = nullptr;
      visible = false;
    }
  }
  delete picture;
  delete mask;
  delete composeContext;
  delete compose;
  delete saveUnder;
}

void GrCursor::restoreUnder(const GrRect& area) {
  if (area.empty() || !gr_screen.screen_context) return;
  // The offset into saveUnder comes from the current x and y, so this must run before they change.
  // With x = 100 and hotX = 4, screen column 96 reads saved column 0.
  gr_screen.screen_context->putImageRaw(area, *saveUnder, area.x1 + hotX - x, area.y1 + hotY - y);
}

void GrCursor::show() {
  GrContext* sc = gr_screen.screen_context;
  if (!sc) return;
  // fullRect keeps the unclamped box, from which the next move computes its strips; rect is the
  // part on screen.
  fullRect = GrRect{x - hotX, y - hotY, x - hotX + picture->width, y - hotY + picture->height};
  rect = clampToScreen(fullRect);
  if (rect.empty()) { overlap = GrRect{0, 0, 0, 0}; return; }
  const int ox = x - hotX, oy = y - hotY;
  // No overlap means the old picture is already off the screen, so the pixels can be saved
  // straight from it.
  if (overlap.empty()) {
    sc->readImageRaw(rect, *saveUnder, rect.x1 - ox, rect.y1 - oy);
    paint(sc, rect, rect.x1 - ox, rect.y1 - oy);
    return;
  }
  // Flicker-free move: compose the new picture over the pixels under it off screen and
  // copy it to the screen once.
  for (int i = 2; i < 4; ++i)
    if (!strips[i].empty())
      sc->readImageRaw(strips[i], *compose, strips[i].x1 - ox, strips[i].y1 - oy);
  // In the shared area the screen still shows the old picture, so its background comes from
  // saveUnder, addressed by the old position. The strips read above were not covered by it and
  // come from the screen.
  GrRect ov{overlap.x1 - ox, overlap.y1 - oy, overlap.x2 - ox, overlap.y2 - oy};
  composeContext->putImageRaw(ov, *saveUnder, overlap.x1 + hotX - oldX, overlap.y1 + hotY - oldY);
  GrRect whole{0, 0, picture->width, picture->height};
  // The finished background becomes the new save-under before the picture is painted; afterwards
  // it would contain the cursor itself.
  composeContext->readImageRaw(whole, *saveUnder, 0, 0);
  paint(composeContext, whole, 0, 0);
  sc->putImageRaw(rect, *compose, rect.x1 - ox, rect.y1 - oy);
  overlap = GrRect{0, 0, 0, 0};
}

void GrCursor::move(int nx, int ny) {
  pthread_mutex_lock(&screen_lock);
  moveLocked(nx, ny);
  pthread_mutex_unlock(&screen_lock);
}

void cursor_move_pointer(int x, int y) {
  pthread_mutex_lock(&screen_lock);
  if (current_cursor) current_cursor->moveLocked(x, y);
  else cursor_publish_pointer(x, y);
  pthread_mutex_unlock(&screen_lock);
}

void GrCursor::moveLocked(int nx, int ny) {
  pointer_x = nx;
  pointer_y = ny;
  // With nothing to redraw, just the position is recorded.
  if (hide_counter != 0 || current_cursor != this || !visible) {
    x = nx;
    y = ny;
    return;
  }
  oldX = x;
  oldY = y;
  GrRect N{nx - hotX, ny - hotY, nx - hotX + picture->width, ny - hotY + picture->height};
  const GrRect O = fullRect;
  GrRect ov = intersectRect(O, N);
  overlap = GrRect{0, 0, 0, 0};
  // The planar screen's cursor restores whole bytes and never composes a move.
  if (!ov.empty() && gr_screen.depth != 4) {
    // Old and new boxes have equal size, so A sticks out of B on at most one side in each
    // direction. For A = 0,0,32,32 and B = 5,3,37,35 the strips are 0,0,32,3 and 0,3,5,32.
    auto split = [](const GrRect& A, const GrRect& B, GrRect* out) {
      // Parts of A that B does not cover: a full-width horizontal strip and a vertical one.
      GrRect h{0, 0, 0, 0}, v{0, 0, 0, 0};
      if (A.y1 < B.y1) h = GrRect{A.x1, A.y1, A.x2, B.y1};
      else if (A.y2 > B.y2) h = GrRect{A.x1, B.y2, A.x2, A.y2};
      int ry1 = std::max(A.y1, B.y1), ry2 = std::min(A.y2, B.y2);
      if (A.x1 < B.x1) v = GrRect{A.x1, ry1, B.x1, ry2};
      else if (A.x2 > B.x2) v = GrRect{B.x2, ry1, A.x2, ry2};
      out[0] = clampToScreen(h);
      out[1] = clampToScreen(v);
    };
    split(O, N, &strips[0]);
    split(N, O, &strips[2]);
    overlap = clampToScreen(ov);
    // The uncovered strips go back while x and y still hold the old position; the shared part is
    // left for show to replace in one copy.
    restoreUnder(strips[0]);
    restoreUnder(strips[1]);
    if (overlap.empty()) {
      restoreUnder(rect);  // the shared part is off screen: nothing to compose
    }
  } else {
    restoreUnder(rect);
  }
  x = nx;
  y = ny;
  show();
}

void GrMaskedCursor::paint(GrContext* ctx, const GrRect& area, int sx, int sy) {
  ctx->putMaskedImageRaw(area, *picture, *mask, sx, sy);
}

void GrAlphaCursor::paint(GrContext* ctx, const GrRect& area, int sx, int sy) {
  ctx->blendImageRaw(area, picture, sx, sy, GrBlendOptions{1, 0, 0, 0});
}

GrCursor* create_cursor(GrImage* picture, GrBitmap* mask, int hotX, int hotY) {
  if (!picture) return nullptr;
  if (!mask) return new GrAlphaCursor(picture, nullptr, hotX, hotY);
  if (gr_screen.depth < 5 && masked_cursor4_factory)
    return masked_cursor4_factory(picture, mask, hotX, hotY);
  return new GrMaskedCursor(picture, mask, hotX, hotY);
}

void destroy_cursor(GrCursor* c) { delete c; }

void set_cursor(GrCursor* c) {
  ScreenLockGuard g;
  if (c == current_cursor) return;
  GrCursor* old = current_cursor;
  int px, py;
  if (old) { px = old->x; py = old->y; }
  else { px = gr_screen.width / 2; py = gr_screen.height / 2; }
  if (c) { c->x = px; c->y = py; }
  bool shown = hide_counter == 0;
  ++hide_counter;
  // The old picture must leave the screen before the new cursor saves its background, or it would
  // be saved along with it.
  if (shown && visible && old) old->restoreUnder(old->rect);
  visible = false;
  current_cursor = c;
  if (shown && c) {
    c->overlap = GrRect{0, 0, 0, 0};
    c->show();
    visible = true;
  }
  --hide_counter;
}

void hide_cursor(const GrRegion& area) {
  // Count and depth are raised before the early returns below, so a show_cursor must follow even
  // when the cursor was left on screen.
  if (bracket_depth++ == 0) pthread_mutex_lock(&screen_lock);
  ++hide_counter;
  GrCursor* c = current_cursor;
  if (!visible || !c) return;
  GrRegion& s = hideScratch();
  // A cursor that the drawing area doesn't touch stays visible.
  s.setRect(c->rect);
  s.intersect(area);
  if (!s.notEmpty()) return;
  s.setRect(GrRect{0, 0, 0, 0});
  visible = false;
  c->restoreUnder(c->rect);
}

void show_cursor() {
  GrCursor* c = current_cursor;
  // A count of 1 means this is the last open hide. While the cursor is disabled the count inside a
  // bracket is at least 2, and nothing is drawn.
  if (hide_counter == 1 && c) {
    int px, py;
    pointerPosition(&px, &py);
    // The cursor may have stayed visible while its position and the published one differ; it is
    // erased at its old place first.
    if (visible && (c->x != px || c->y != py)) {
      visible = false;
      c->restoreUnder(c->rect);
    }
    if (!visible) {
      c->x = px;
      c->y = py;
      c->overlap = GrRect{0, 0, 0, 0};
      c->show();
      visible = true;
    }
  }
  --hide_counter;
  if (--bracket_depth == 0) pthread_mutex_unlock(&screen_lock);
}

void cursor_enable() {
  ScreenLockGuard g;
  if (hide_counter > 0) --hide_counter;
  if (hide_counter == 0 && current_cursor && !visible) {
    int px, py;
    pointerPosition(&px, &py);
    current_cursor->x = px;
    current_cursor->y = py;
    // An empty overlap makes show save a fresh background instead of composing a move.
    current_cursor->overlap = GrRect{0, 0, 0, 0};
    current_cursor->show();
    visible = true;
  }
}

void cursor_disable() {
  ScreenLockGuard g;
  if (visible && current_cursor) current_cursor->restoreUnder(current_cursor->rect);
  visible = false;
  ++hide_counter;
}

void cursor_publish_pointer(int x, int y) {
  pointer_x = x;
  pointer_y = y;
}

int cursor_hide_count() { return hide_counter; }
