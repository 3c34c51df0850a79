// The keyboard on the Linux text console: medium-raw key numbers from the console
// terminal, raw termios, graphics display mode and process-controlled console switching,
// all restored at shutdown, at exit and on a fatal signal.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <linux/vt.h>
#include <termios.h>

#include "graphics/keyboard.h"

class GrLinuxKeyboard : public GrSmartKeyboard {
 public:
  GrLinuxKeyboard();
  ~GrLinuxKeyboard() override;
  bool init() override;
  bool shutdown() override;
  int getLeds() override;
  void setLeds(int leds) override;
  bool keyPending() override;
  int readKey(GrEvent* ev) override;
  void updateModifiers(uint32_t keysym, bool pressed) override;
  void refreshLocks() override;

  // Asks for refreshLocks on the GUI thread's next key read (safe from any thread).
  void requestRefresh() { refreshPending = true; }
  // The terminal to wait on; -1 once its input has ended.
  int descriptor() const { return ended ? -1 : fd; }
  // The terminal's input has ended (end of file, a hang-up, a read error): a closed
  // console types nothing more, so the keyboard is no longer waited on or read, rather
  // than found readable and read again for ever.
  void endInput() { ended = true; }
  bool inputEnded() const { return ended; }

 private:
  void applyPendingRefresh();
  bool fail(std::string why);

  int savedKbMode = 0;
  termios savedTermios{};
  int savedDisplayMode = 0;
  int fd = -1;
  FILE* stream = nullptr;
  vt_mode vtMode{};
  int ttyIndex = 0;

  // What init changed, so that shutdown writes back only values it saved.
  bool haveKbMode = false, haveTermios = false, haveDisplayMode = false, haveVtMode = false;
  int longCodeBytes = 0;  // bytes still to skip of a three-byte key number
  bool ended = false;
  std::atomic<bool> refreshPending{false};
};

// open_keyboard prints nothing when it fails: keyboard_open_problem then names what was
// missing, in one line without a prefix (empty after a success).
bool open_keyboard();
const std::string& keyboard_open_problem();
bool close_keyboard();
bool keyboard_key_pending();
void keyboard_refresh_locks();
