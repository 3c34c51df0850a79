// What the toolkit needs of the console graphics layer, behind one interface, and the
// clock that the event loop runs on.
//
// The application reaches the screen, its events and its window tree only through an
// FXDisplayPort, so that the loop runs the same on the framebuffer and headless: the
// graphics layer supplies the real port, FXMemoryDisplay (toolkit/FXMemoryDisplay.h)
// keeps windows and scripted input in memory for tests and headless runs.
#pragma once

#include "graphics/event.h"
#include "toolkit/fxdefs.h"

class FXWindow;

// Event codes are the graphics layer's (GR_MOTION ... GR_EXPOSE).
// The graphics layer's event record as the toolkit reads it.
struct FXRawEvent {
  FXuint type = 0;
  void* window = nullptr;  // graphics-layer window; null for key events
  FXint x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // absolute for 258/260, window-relative for 263
  FXint x = 0, y = 0;      // pointer position on the screen
  FXuint keysym = 0;
  FXint textlen = 0;       // 0 to 2
  FXuint text[2] = {0, 0}; // UTF-16 units in the low 16 bits
  FXuint state = 0;        // modifier bits
  FXuint time = 0;         // milliseconds; 0 when the layer does not stamp events
};

typedef void (*FXRawEventCallback)(FXRawEvent* event);

class FXDisplayPort {
public:
  virtual ~FXDisplayPort();

  // Opens the screen (in its current mode whatever is asked) and writes the actual mode
  // back; the flags are passed through. False when it cannot be opened.
  virtual bool openScreen(FXuint* width, FXuint* height, FXuint* depth, FXuint flags) = 0;
  // After a failed openScreen whose cause is no matter of the video mode (the console
  // keyboard or terminal is missing): one line naming what was missing. Null otherwise,
  // when another mode may be tried.
  virtual const char* consoleProblem() { return nullptr; }
  virtual void closeScreen() = 0;
  // The close used on the way to a fatal message: it must neither block (the console may be
  // switched away, another thread may hold the screen) nor close twice.
  virtual void closeScreenForFatal() { closeScreen(); }
  // Window events produced outside nextEvent are passed to the callback synchronously.
  virtual void setEventCallback(FXRawEventCallback callback) = 0;
  // The next event; waits up to timeout milliseconds (-1 without limit, 0 not at all).
  // False on timeout or a wake-up.
  virtual bool nextEvent(FXRawEvent* event, FXlong timeout) = 0;
  virtual bool eventsPending() = 0;
  // Fills a GR_EXPOSE for the next invalid area and marks it valid; with null, only asks.
  virtual bool takeExposeEvent(FXRawEvent* event) = 0;
  virtual void beep() = 0;
  // Halts the machine. Called only after the screen is closed and the settings are written.
  virtual void haltSystem() = 0;

  // The window tree.
  virtual void* rootWindow() = 0;
  virtual FXWindow* ownerOf(void* window) = 0;
  virtual void* parentOf(void* window) = 0;
  // Absolute rectangle, right and bottom exclusive.
  virtual bool windowRect(void* window, FXint& x1, FXint& y1, FXint& x2, FXint& y2) = 0;
  virtual bool isMapped(void* window) = 0;
  // Makes a toolkit window the owner of a layer window (the root window's owner is the
  // toolkit's root).
  virtual void setOwner(void* window, FXWindow* owner) = 0;

  // Key symbol of the key that produces a character in any layout; 0 when none.
  virtual FXuint keysymForChar(FXwchar c) = 0;
  virtual bool keyboardOpen() = 0;
  // Makes a cursor (an object of the port) the pointer's shape; null leaves it.
  virtual void setCursor(void* cursor) { (void)cursor; }
};

// Milliseconds of a clock that never steps back (timers and event stamps).
class FXClock {
public:
  virtual ~FXClock();
  virtual FXlong milliseconds() = 0;
};

class FXMonotonicClock : public FXClock {
public:
  FXlong milliseconds() override;
};

// A clock that moves only when told; tests and scripted runs use it.
class FXManualClock : public FXClock {
public:
  explicit FXManualClock(FXlong start = 1000) : now(start) {}
  FXlong milliseconds() override { return now; }
  void advance(FXlong ms) { now += ms; }
  void set(FXlong ms) { now = ms; }

private:
  FXlong now;
};
