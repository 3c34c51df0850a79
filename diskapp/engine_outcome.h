// What the engine's answers mean for the user: the texts of engine error codes and of
// computer scan states, the check that a computer has a usable disk, and the outcome of
// a commit, taken from what the engine reported rather than from the dialog in front of
// it. GUI thread only (the commit's values are gathered by its worker).
#pragma once

#include <cstdint>

#include "toolkit/FXWString.h"

// The catalogue text of a file-system engine error code (the code of an error record);
// other codes (1, 12, 13, 16, 17, 21, 34, 36 and above) give the detail text, else
// `recorded`, else message 1221.
FXWString engine_error_text(int code, const char* detail, const FXWString& recorded);
// Why no disk of the computer can be used, by its scan status; empty for 0.
FXWString disk_state_text(uint32_t status);

// The disk check of the current computer. A computer without a usable disk (none, all
// behind an overlay, or a failed scan) is closed; `message` is the catalogue text to
// show (0: the text of `status`).
struct disk_check {
  bool usable = false;
  uint32_t status = 0;
  int message = 0;
};
disk_check check_computer_disks();

// The check's message for a computer without any disk: its text is no_disk_text().
constexpr int NO_HARD_DISK_MESSAGE = 405;
// What the user is told when the computer has no disk at all: the disk controllers the
// system found, with or without a driver and what is on them, and the removable media
// it left out; the plain message when the machine's own devices were not looked at.
FXWString no_disk_text();

// Outcome codes of a commit besides the engine's error codes.
enum commit_outcome : int {
  COMMIT_DONE = 0,
  COMMIT_CANCELLED = 34,
  // The engine stopped without an error record; its own code is in the low byte.
  COMMIT_ENGINE_ERROR = 0x100,
  // The pending dialog could not be made: nothing was written.
  COMMIT_NO_DIALOG = 0x200,
};

// What the engine said about one commit.
struct commit_report {
  int recorded = 0;          // the code its error hook reported (0: none)
  int engine_error = 0;      // its last error after the commit
  bool stop_requested = false;
  bool reached_end = false;  // every pending operation was begun
};
// The error record wins, then the engine's own code, then a stop that left operations
// undone; a stop after the last operation leaves a commit that wrote everything.
int commit_result(const commit_report& report);
// The text of a COMMIT_ENGINE_ERROR or COMMIT_NO_DIALOG outcome.
FXWString commit_failure_text(int outcome);
