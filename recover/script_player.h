// A driver for runs without a person at the keyboard (tests, the emulated platform): it
// reads a script of waits and keys, and at every turn of the event loop checks whether the
// condition it waits for holds (the wizard's current page, whether Next is enabled, the
// modal window's class or title) before it hands the next key to the toolkit. Nothing
// sleeps: a wait ends when its condition holds, or the run ends with status 3 after
// QV_SCRIPT_TIMEOUT seconds (default 60).
//
// With QV_STATE_LOG=path every change of page, Next and modal window is written there as
// one line ("page 3 next 1 busy 0 modal recover_wizard"), so an outside driver can wait
// too. While the search page is shown the line also lists the found-partition list's
// rows after "rows", each as disk/start/state, the state being the catalogue message its
// state column shows ("page 3 next 1 busy 0 rows 1/63/1034 1/64260/1035 modal ..."). The
// line ends with the class of the wizard's window that takes the keys ("focus
// FXRadioButton", "focus none").
//
// Script lines: "wait page N", "wait next on|off", "wait modal NAME" (class or title),
// "wait idle" (no search running), "wait rows N" (the found-partition list has at least
// N rows), "key NAME" (Return, Escape, Tab, space, Left, Right,
// Up, Down, a letter; "alt-x" with Alt), "press next|back|cancel", "press button N" (the
// N-th button of the modal window, from 1, in the order made), "select ROW" and
// "deselect ROW" (a row of the found-partition list; the line after one runs at the next
// turn of the loop, which may be inside the choice's busy box), "shot FILE" (the emulated screen as
// a PPM), "pause MS" (the loop turns that long before the next line; for what must not
// change meanwhile), "#" comments.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/FXObject.h"

class FXApp;
class FXWindow;
class recover_wizard;

class recover_script : public FXObject {
  FXDECLARE(recover_script)
public:
  enum { ID_TICK = 1 };
  // Null when neither QV_SCRIPT nor QV_STATE_LOG is set.
  static recover_script* fromEnvironment(FXApp* app);
  ~recover_script() override;

  void attach(recover_wizard* wizard);
  long onTick(FXObject*, FXSelector, void*);

protected:
  recover_script() = default;

private:
  void schedule();
  void logState();
  // Asks the wizard for Next's state now, as the update walk would.
  void updateNext();
  bool conditionHolds(const std::string& line);
  void perform(const std::string& line);
  [[noreturn]] void fail(const std::string& why);

  FXApp* app = nullptr;
  recover_wizard* wizard = nullptr;
  std::vector<std::string> lines;
  size_t next = 0;
  long long waitStarted = 0;
  long long pauseUntil = 0;  // "pause": no line runs before this time
  long long timeoutMs = 60000;
  FILE* log = nullptr;
  std::string lastState;
  // An action is being performed, from a tick of the loop of this modal window.
  bool performing = false;
  FXWindow* performingIn = nullptr;
};
