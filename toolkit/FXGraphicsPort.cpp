/*
 * Adapts the free functions of the console graphics layer to the toolkit's display port. Opening
 * and closing the screen and asking for a console problem go through function pointers held by
 * each port; the rest goes straight to the layer. Events are either pulled from the layer's queue
 * or pushed through a callback, and both ways copy the layer's record into a toolkit one. The
 * pushed callback is a single variable shared by all ports. Window handles travel as untyped
 * pointers and become layer windows again only here.
 */
#include "toolkit/FXGraphicsPort.h"

#include <sys/time.h>

#include "graphics/cursor.h"
#include "graphics/event.h"
#include "graphics/gui_lock.h"
#include "graphics/keyboard.h"
#include "graphics/screen_device.h"
#include "graphics/window.h"

// convert casts the layer's code straight to the toolkit's type, without a table, so the two
// numberings have to match. These three samples stop the build if they drift; the other codes are
// not checked here.
static_assert(GR_MOTION == 1 && GR_KEY_PRESS == 256 && GR_EXPOSE == 263,
              "toolkit and graphics-layer event codes agree");

namespace {

FXRawEventCallback toolkitCallback = nullptr;

void convert(const GrEvent& g, FXRawEvent& r) {
  r.type = static_cast<FXuint>(g.code);
  r.window = g.window;
  r.x1 = g.rect.x1;
  r.y1 = g.rect.y1;
  r.x2 = g.rect.x2;
  r.y2 = g.rect.y2;
  r.x = g.x;
  r.y = g.y;
  r.keysym = g.keysym;
  r.textlen = g.textLength;
  r.text[0] = g.text[0];
  r.text[1] = g.text[1];
  r.state = g.state;
  r.time = g.time;
}

// The converted event lives on this stack frame, so the toolkit's callback must copy whatever it
// needs after it returns.
void forward(GrEvent* g) {
  if (!toolkitCallback) return;
  FXRawEvent r;
  convert(*g, r);
  toolkitCallback(&r);
}

GrWindow* gr(void* w) { return static_cast<GrWindow*>(w); }

bool openDevice(FXuint* width, FXuint* height, FXuint* depth, FXuint flags) {
  int w = static_cast<int>(*width), h = static_cast<int>(*height), d = static_cast<int>(*depth);
  // The layer works on int copies, so a failed open leaves the caller's three values as they were.
  if (!open_screen(&w, &h, &d, flags)) return false;
  *width = static_cast<FXuint>(w);
  *height = static_cast<FXuint>(h);
  *depth = static_cast<FXuint>(d);
  return true;
}

}  // namespace

// close_screen neither blocks while the console is away nor closes twice, so it serves the
// fatal path too.
FXGraphicsPort::FXGraphicsPort()
    : FXGraphicsPort(&openDevice, &close_screen, &close_screen, &screen_console_problem) {}

FXGraphicsPort::FXGraphicsPort(OpenScreen open, CloseScreen close, CloseScreen closeForFatal,
                               ConsoleProblem problem)
    : openFn(open), closeFn(close), fatalFn(closeForFatal), problemFn(problem) {}

FXGraphicsPort::~FXGraphicsPort() {
  // Only the event hook is undone here; the screen stays open until closeScreen is called.
  if (toolkitCallback) {
    set_event_callback(nullptr);
    toolkitCallback = nullptr;
  }
}

bool FXGraphicsPort::openScreen(FXuint* width, FXuint* height, FXuint* depth, FXuint flags) {
  return openFn && openFn(width, height, depth, flags);
}

const char* FXGraphicsPort::consoleProblem() { return problemFn ? problemFn() : nullptr; }

void FXGraphicsPort::closeScreen() {
  if (closeFn) closeFn();
}

void FXGraphicsPort::closeScreenForFatal() {
  if (fatalFn)
    fatalFn();
  else
    closeScreen();
}

void FXGraphicsPort::setEventCallback(FXRawEventCallback callback) {
  // Stored before the layer's hook goes in, so that the first event already finds its receiver.
  toolkitCallback = callback;
  set_event_callback(callback ? &forward : nullptr);
}

bool FXGraphicsPort::nextEvent(FXRawEvent* event, FXlong timeout) {
  GrEvent g;
  bool got;
  // A negative timeout is passed on as a null time limit. Others are milliseconds: 1500 becomes 1
  // second and 500000 microseconds.
  if (timeout < 0) {
    got = next_event(&g, nullptr);
  } else {
    timeval tv;
    tv.tv_sec = static_cast<time_t>(timeout / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout % 1000) * 1000);
    got = next_event(&g, &tv);
  }
  if (got) convert(g, *event);
  return got;
}

bool FXGraphicsPort::eventsPending() { return events_pending(); }

bool FXGraphicsPort::takeExposeEvent(FXRawEvent* event) {
  // Without a place for the event, the call is passed on with null and nothing is converted.
  if (!event) return take_expose_event(nullptr);
  GrEvent g;
  if (!take_expose_event(&g)) return false;
  convert(g, *event);
  return true;
}

void FXGraphicsPort::beep() { console_beep(); }

void FXGraphicsPort::haltSystem() { halt_system(); }

void* FXGraphicsPort::rootWindow() { return root_window(); }

// Gives back the pointer that setOwner stored in the layer's window.
FXWindow* FXGraphicsPort::ownerOf(void* window) {
  return window ? static_cast<FXWindow*>(gr(window)->owner) : nullptr;
}

void* FXGraphicsPort::parentOf(void* window) { return window ? gr(window)->parent : nullptr; }

bool FXGraphicsPort::windowRect(void* window, FXint& x1, FXint& y1, FXint& x2, FXint& y2) {
  // A null window leaves the four outputs untouched.
  if (!window) return false;
  const GrRect& r = gr(window)->rect;
  x1 = r.x1;
  y1 = r.y1;
  x2 = r.x2;
  y2 = r.y2;
  return true;
}

bool FXGraphicsPort::isMapped(void* window) {
  return window && (gr(window)->flags & GR_WF_MAPPED) != 0;
}

void FXGraphicsPort::setOwner(void* window, FXWindow* owner) {
  if (window) gr(window)->owner = owner;
}

FXuint FXGraphicsPort::keysymForChar(FXwchar c) { return keyboard ? keyboard->keysymForChar(c) : 0; }

bool FXGraphicsPort::keyboardOpen() { return keyboard != nullptr; }

void FXGraphicsPort::setCursor(void* cursor) {
  if (cursor) set_cursor(static_cast<GrCursor*>(cursor));
}
