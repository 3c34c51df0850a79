// Software cursors: the picture is drawn clipped at the screen edges with its pixels in
// place, moves restore what they uncover, and every framebuffer write (text included)
// hides and restores the cursor, so that a run of random drawing interleaved with moves
// ends, after a final hide, with the same framebuffer as the run without a cursor.
#include <gtest/gtest.h>

#include <memory>
#include <atomic>
#include <random>
#include <thread>

#include "graphics/cursor.h"
#include "scene.h"

namespace {

using namespace grtest;

const Format k32{"32bpp", 32, 24};
const Format k16{"16bpp", 16, 16};

// A masked cursor: picture pixels of colour (10 + x, 20 + y, 200), mask on where
// (x + y) % 3 != 0, hot spot (2, 3).
GrCursor* makeCursor(int w = 7, int h = 9) {
  GrImage* pic = new GrImage(w, h, GR_IMAGE_NEAREST);
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[size_t(y * w + x) * 4];
      p[0] = uint8_t(10 + 8 * x); p[1] = uint8_t(20 + 8 * y); p[2] = 200; p[3] = 255;
    }
  set_image_pixels(pic, rgba.data(), 4);
  GrBitmap* mask = new GrBitmap(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x + y) % 3) mask->bits[y * mask->rowBytes() + x / 8] |= uint8_t(1 << (x & 7));
  return create_cursor(pic, mask, 2, 3);
}

bool masked(int x, int y) { return (x + y) % 3 != 0; }

struct CursorSession {
  GrCursor* c;
  explicit CursorSession(GrCursor* cur) : c(cur) {
    set_cursor(c);
    cursor_enable();
  }
  ~CursorSession() {
    cursor_disable();
    set_cursor(nullptr);
    delete c;
  }
};

TEST(Cursor, DrawnClippedAtTheScreenEdge) {
  MemScreen s(k32, 40, 30);
  ASSERT_TRUE(s.ok);
  auto before = s.mem;
  {
    CursorSession cs(makeCursor());
    cs.c->move(0, 1);  // area starts at (-2, -2)
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        int px = x + 2, py = y + 2;
        bool under = px < 7 && py < 9 && masked(px, py);
        uint32_t want = under ? make_color(10 + 8 * px, 20 + 8 * py, 200) : 0x5A5A5A;
        uint32_t got = s.rgb(x, y);
        uint32_t wantRgb = (want & 255) << 16 | (want & 0xFF00) | (want >> 16 & 255);
        ASSERT_EQ(got, under ? wantRgb : 0x5A5A5Au) << x << "," << y;
      }
    // Moves by one pixel and far away leave no trace of the old position.
    cs.c->move(1, 1);
    cs.c->move(30, 20);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) ASSERT_EQ(s.rgb(x, y), 0x5A5A5Au) << x << "," << y;
    EXPECT_NE(s.rgb(29, 18), 0x5A5A5Au);
  }
  EXPECT_EQ(s.mem, before);
}

TEST(Cursor, NeverDrawnWithoutTheMouseAndSetCursorTwiceChangesNothing) {
  MemScreen s(k16, 30, 20);
  ASSERT_TRUE(s.ok);
  auto before = s.mem;
  GrCursor* c = makeCursor();
  set_cursor(c);
  EXPECT_EQ(cursor_hide_count(), 1);
  GrRegion all(GrRect{0, 0, 30, 20});
  hide_cursor(all);
  show_cursor();
  EXPECT_EQ(s.mem, before);
  cursor_enable();
  auto shown = s.mem;
  EXPECT_NE(shown, before);
  set_cursor(c);
  EXPECT_EQ(s.mem, shown);
  cursor_disable();
  EXPECT_EQ(s.mem, before);
  set_cursor(nullptr);
  delete c;
  EXPECT_EQ(current_cursor, nullptr);
}

// Random drawing through a window context, with cursor moves in between when `cursor`.
void randomRun(MemScreen& s, bool cursor, const SceneFonts& fonts, std::vector<FXColor>& reads,
               bool threadedMoves = false) {
  std::unique_ptr<CursorSession> cs;
  if (cursor) cs = std::make_unique<CursorSession>(makeCursor(11, 13));
  // A second thread moving the cursor, as the mouse thread does, under screen_lock.
  std::atomic<bool> stop{false};
  std::thread mouse;
  if (cursor && threadedMoves)
    mouse = std::thread([&] {
      std::mt19937 r(99);
      while (!stop) cursor_move_pointer(int(r() % 120) - 10, int(r() % 90) - 10);
    });
  struct Join {
    std::atomic<bool>& stop;
    std::thread& t;
    ~Join() { stop = true; if (t.joinable()) t.join(); }
  } join{stop, mouse};
  std::mt19937 rng(777), moves(4242);  // moves draw from their own sequence
  auto rnd = [&](int n) { return int(rng() % unsigned(n)); };
  auto mrnd = [&](int n) { return int(moves() % unsigned(n)); };
  GrRegion clip(GrRect{0, 0, s.width, s.height});
  clip.subtractRect(GrRect{20, 20, 40, 30});
  std::unique_ptr<GrContext> c(gr_screen.window_context_factory(clip, 3, 2));
  GrImage img(9, 7, GR_IMAGE_ALPHA);
  std::vector<uint8_t> rgba(9 * 7 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 29);
  set_image_pixels(&img, rgba.data(), 4);
  const char* text = "Quick fox";
  for (int i = 0; i < 10000; ++i) {
    if (cursor && !threadedMoves && mrnd(3) == 0) cs->c->move(mrnd(s.width + 20) - 10, mrnd(s.height + 20) - 10);
    int x = rnd(s.width) - 8, y = rnd(s.height) - 8, w = rnd(30), h = rnd(20);
    c->setForeground(FXColor(rng() & 0xFFFFFF));
    c->setBackground(FXColor(rng() & 0xFFFFFF));
    c->setFunction(rnd(6) == 0 ? 5 : 4);
    switch (rnd(9)) {
      case 0: c->fillRegion(GrRegion(GrRect{x, y, x + w, y + h})); break;
      case 1: c->drawLine(x, y, x + w - 15, y + h - 10); break;
      case 2: c->drawText8(x, y, text, 1 + rnd(9), rnd(2) ? &fonts.bits : &fonts.coverageBold, rnd(2)); break;
      case 3: c->drawArc(x, y, w, h, rnd(23040), rnd(30000) - 15000); break;
      case 4: c->fillArc(x, y, w, h, rnd(23040), rnd(30000) - 15000); break;
      case 5: c->blendRegion(GrRegion(GrRect{x, y, x + w, y + h}), rnd(256)); break;
      case 6: c->drawImage(GrRect{x, y, x + 9, y + 7}, img, 0, 0); break;
      case 7: reads.push_back(c->readPixel(x, y)); break;
      case 8: {
        const GrPoint p[3] = {{int16_t(x), int16_t(y)}, {int16_t(x + w), int16_t(y + 3)},
                              {int16_t(x + 2), int16_t(y + h)}};
        c->fillPolygon(p, 3);
        break;
      }
    }
  }
}

TEST(Cursor, RandomDrawingWithMovesEqualsTheRunWithoutCursor) {
  SceneFonts fonts;
  for (const Format& f : {k32, k16}) {
    MemScreen with(f, 100, 70);
    ASSERT_TRUE(with.ok);
    std::vector<FXColor> readsWith, readsWithout;
    randomRun(with, true, fonts, readsWith);
    std::vector<uint8_t> withCursor = with.mem;
    std::fill(with.mem.begin(), with.mem.end(), kSentinel);
    randomRun(with, false, fonts, readsWithout);
    EXPECT_EQ(withCursor, with.mem) << f.name;
    EXPECT_EQ(readsWith, readsWithout) << f.name;
  }
}

TEST(Cursor, MovesFromAnotherThreadNeverShowThroughTheDrawing) {
  SceneFonts fonts;
  MemScreen s(k32, 100, 70);
  ASSERT_TRUE(s.ok);
  std::vector<FXColor> readsWith, readsWithout;
  randomRun(s, true, fonts, readsWith, true);
  std::vector<uint8_t> withCursor = s.mem;
  std::fill(s.mem.begin(), s.mem.end(), kSentinel);
  randomRun(s, false, fonts, readsWithout);
  EXPECT_EQ(withCursor, s.mem);
  EXPECT_EQ(readsWith, readsWithout);
}

}  // namespace

namespace {

// The GUI thread replaces and destroys cursors while the mouse thread moves the pointer:
// every move finds either a live current cursor or none.
TEST(Cursor, ReplacingAndDestroyingCursorsWhileTheMouseMoves) {
  MemScreen s(k32, 60, 40);
  ASSERT_TRUE(s.ok);
  auto before = s.mem;
  cursor_enable();
  std::atomic<bool> stop{false};
  std::thread mouse([&] {
    std::mt19937 r(5);
    while (!stop) cursor_move_pointer(int(r() % 70) - 5, int(r() % 50) - 5);
  });
  for (int i = 0; i < 300; ++i) {
    GrCursor* a = makeCursor(5 + i % 7, 4 + i % 5);
    set_cursor(a);
    GrCursor* b = makeCursor(9, 9);
    set_cursor(b);
    delete a;  // not current: nothing to clear
    set_cursor(nullptr);
    delete b;
  }
  stop = true;
  mouse.join();
  cursor_disable();
  EXPECT_EQ(current_cursor, nullptr);
  EXPECT_EQ(s.mem, before);
}

}  // namespace
