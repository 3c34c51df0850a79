// The pending operations as the user sees them: one numbered line of text per operation
// of the engine's plan, with a work weight scaled into 16 bits, kept in one list with a
// cursor. The schedule page shows the lines; during the commit the engine's notices move
// the cursor and the pending dialog shows the current line and moves its overall bar by
// the weights. GUI thread only (the commit's call-backs hold the GUI lock).
#pragma once

#include <cstdint>

#include "toolkit/FXWString.h"

struct operation_line {
  operation_line* next = nullptr;
  operation_line* previous = nullptr;
  FXWString text;
  uint32_t weight = 0;
};

// The one list of the program.
struct operation_line_list {
  operation_line* first = nullptr;
  operation_line* last = nullptr;
  uint32_t count = 0;         // lines made by the last build
  uint32_t total_weight = 0;  // sum of the scaled weights
  uint32_t divisor = 1;       // the last build's weight divisor
  operation_line* current = nullptr;  // null before the first line
  uint32_t number = 0;                // 1-based number of the current line, 0 before
  uint32_t done_weight = 0;           // weights of the lines before the current one
};
extern operation_line_list operation_lines;

// Message numbers of the line patterns.
enum operation_line_message : int {
  MSG_LINE_PARTITION = 456,  // 45 arguments; the operation text is expanded with them
  MSG_LINE_SIMPLE = 457,     // 4 arguments: a status update or a user operation
  MSG_LINE_DISK = 458,       // 9 arguments: a disk-wide operation
};

// Frees the old lines, makes one line per pending operation of the engine (its
// operation-list mode when `list_mode`, else its operation view), scales the weights so
// that their sum fits 16 bits, and selects line `select`. Argument {1} of every line is
// the number of lines; values from the disks (labels, names) are escaped for mark-up.
void build_operation_list(uint32_t select, bool list_mode);
// Frees every line and clears the cursor and the counters, so that nothing reads a
// freed line (the pending dialog outlives the list).
void free_operation_lines();
// 0: no current line; 1: the first; otherwise moves one line at a time until the
// number is n or the list ends.
void select_operation_line(uint32_t n);
// Before the first line: the first; else the next, adding the current weight to the
// done weight. Nothing at the last line.
void next_operation_line();
void previous_operation_line();
// The current line's weight, 0 without one.
uint32_t current_line_weight();
