// Software cursors: the pointer is drawn by the graphics layer itself, over a saved copy
// of the screen pixels under it. Every framebuffer write of the drawing contexts lies
// between hide_cursor and show_cursor.
#pragma once

#include <pthread.h>

#include "graphics/context.h"

class GrCursor {
 public:
  GrCursor(GrImage* picture, GrBitmap* mask, int hotX, int hotY);
  virtual ~GrCursor();
  virtual void paint(GrContext* ctx, const GrRect& area, int sx, int sy) = 0;
  virtual void restoreUnder(const GrRect& area);
  virtual void show();
  void move(int x, int y);  // takes screen_lock
  void moveLocked(int x, int y);  // with screen_lock held

  GrImage* picture;
  GrBitmap* mask;
  int hotX, hotY;
  int x = 0, y = 0;
  int oldX = 0, oldY = 0;
  GrRect rect{0, 0, 0, 0};
  GrRect fullRect{0, 0, 0, 0};
  GrRect overlap{0, 0, 0, 0};
  GrRect strips[4]{};
  GrImage* compose;
  GrContext* composeContext;
  GrImage* saveUnder;
};

class GrMaskedCursor : public GrCursor {
 public:
  using GrCursor::GrCursor;
  void paint(GrContext* ctx, const GrRect& area, int sx, int sy) override;
};

class GrAlphaCursor : public GrCursor {
 public:
  using GrCursor::GrCursor;
  void paint(GrContext* ctx, const GrRect& area, int sx, int sy) override;
};

// Guards framebuffer writes and the cursor state. Taken at the outermost drawing bracket
// (whether or not a cursor is shown, so that holding it parks all drawing) and by the
// mouse thread's moves.
extern pthread_mutex_t screen_lock;
extern GrCursor* current_cursor;

// With a mask: on screens of depth below 5 the planar family's masked cursor (which
// keeps its save-under in video memory) through masked_cursor4_factory, else
// GrMaskedCursor; without a mask a GrAlphaCursor.
GrCursor* create_cursor(GrImage* picture, GrBitmap* mask, int hotX, int hotY);
extern GrCursor* (*masked_cursor4_factory)(GrImage* picture, GrBitmap* mask, int hotX, int hotY);
void destroy_cursor(GrCursor* c);  // clears current_cursor under screen_lock first
void set_cursor(GrCursor* c);
void hide_cursor(const GrRegion& area);
void show_cursor();

// The mouse thread's start lowers the hide counter to 0 and shows the cursor; its stop
// hides the cursor and raises the counter back to 1.
void cursor_enable();
void cursor_disable();
// The mouse thread's call on every pointer motion: under screen_lock, moves the current
// cursor (if any) and publishes the position, so that a cursor being replaced or
// destroyed on the GUI thread is never used after it went.
void cursor_move_pointer(int x, int y);
// Pointer position that show_cursor places the cursor at; published by the mouse side.
void cursor_publish_pointer(int x, int y);
int cursor_hide_count();
