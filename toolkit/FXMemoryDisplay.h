// A display port that keeps its window tree and input in memory: the screen of headless
// runs and of the toolkit's tests. Input is scripted (queued events), waits advance an
// attached manual clock instead of sleeping, and every effect (beeps, cursor changes,
// waits, closes) is recorded for inspection.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "toolkit/FXDisplayPort.h"

class FXMemoryDisplay : public FXDisplayPort {
public:
  FXMemoryDisplay(FXuint width = 800, FXuint height = 600, FXuint depth = 32);
  ~FXMemoryDisplay() override;

  // Screen opens fail this many times before one succeeds (to exercise mode fall-backs).
  void failOpens(int count) { openFailures = count; }
  // Every open fails for want of a console, with this text (null: opens as above).
  void failConsole(const char* problem) { missingConsole = problem; }
  void setClock(FXManualClock* c) { clock = c; }
  // Called with the timeout wherever a real display would sleep (after the wait is
  // recorded), so that a test can block there for real.
  std::function<void(FXlong)> waitHook;

  // Window tree (the root exists from construction). Creation and destruction report
  // GR_WINDOW_CREATED / GR_WINDOW_DESTROYED through the callback, as the graphics layer does.
  void* createWindow(FXWindow* owner, void* parent, FXint x, FXint y, FXint w, FXint h);
  void destroyWindow(void* window);
  void mapWindow(void* window);
  void unmapWindow(void* window);
  void moveWindow(void* window, FXint x, FXint y);
  void setOwner(void* window, FXWindow* owner) override;
  // The deepest mapped window under a screen point (later siblings on top), else the root.
  void* windowAt(FXint x, FXint y);

  // Scripted input. Pointer events name the window under the point, like the layer does.
  void push(const FXRawEvent& event);
  void pushMotion(FXint x, FXint y, FXuint state = 0);
  void pushButton(FXuint type, FXint x, FXint y, FXuint state = 0);
  void pushKey(FXuint type, FXuint keysym, FXwchar text = 0, FXuint state = 0);
  void pushExpose(void* window, FXint x, FXint y, FXint w, FXint h);
  void setKeysym(FXwchar c, FXuint keysym) { keysyms[c] = keysym; }
  void setKeyboardOpen(bool open) { keyboard = open; }
  std::size_t queued() const { return events.size(); }

  // What happened.
  bool isOpen() const { return open; }
  int opens = 0;          // open attempts
  int closes = 0;
  int beeps = 0;
  int halts = 0;
  std::vector<FXlong> waits;  // timeout of every wait that found no event (-1 = forever)
  std::vector<void*> cursors;
  std::vector<FXuint> requestedDepths;

  // FXDisplayPort.
  bool openScreen(FXuint* width, FXuint* height, FXuint* depth, FXuint flags) override;
  const char* consoleProblem() override { return missingConsole; }
  void closeScreen() override;
  void setEventCallback(FXRawEventCallback callback) override { callbackFn = callback; }
  bool nextEvent(FXRawEvent* event, FXlong timeout) override;
  bool eventsPending() override;
  bool takeExposeEvent(FXRawEvent* event) override;
  void beep() override { ++beeps; }
  void haltSystem() override { ++halts; }
  void* rootWindow() override { return root; }
  FXWindow* ownerOf(void* window) override;
  void* parentOf(void* window) override;
  bool windowRect(void* window, FXint& x1, FXint& y1, FXint& x2, FXint& y2) override;
  bool isMapped(void* window) override;
  FXuint keysymForChar(FXwchar c) override;
  bool keyboardOpen() override { return keyboard; }
  void setCursor(void* cursor) override { cursors.push_back(cursor); }

private:
  struct Win {
    FXWindow* owner = nullptr;
    Win* parent = nullptr;
    FXint x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool mapped = false;
    FXuint serial = 0;
  };
  Win* find(void* window) const;
  bool viewable(const Win* w) const;
  void report(FXuint type, Win* w);

  FXuint screenWidth, screenHeight, screenDepth;
  int openFailures = 0;
  const char* missingConsole = nullptr;
  bool open = false;
  bool keyboard = false;
  FXManualClock* clock = nullptr;
  FXRawEventCallback callbackFn = nullptr;
  Win* root;
  std::vector<Win*> windows;  // creation order
  FXuint serial = 0;
  std::deque<FXRawEvent> events;
  std::deque<FXRawEvent> exposes;
  std::map<FXwchar, FXuint> keysyms;
};
