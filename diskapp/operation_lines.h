// The pending operations as the user sees them: one numbered line of text per operation
// of the engine's plan, with a work weight scaled into 16 bits, kept in a list with a
// cursor. The schedule page shows the lines; during the commit the engine's notices move
// the cursor and the pending dialog shows the current line and moves its overall bar by
// the weights. GUI thread only (the commit's call-backs hold the GUI lock).
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/FXWString.h"

struct operation_line {
  FXWString text;
  uint32_t weight = 0;
};

// Message numbers of the line patterns.
enum operation_line_message : int {
  MSG_LINE_PARTITION = 456,  // 45 arguments; the operation text is expanded with them
  MSG_LINE_SIMPLE = 457,     // 4 arguments: a status update or a user operation
  MSG_LINE_DISK = 458,       // 9 arguments: a disk-wide operation
};

// The lines of one build in operation order, with a cursor. The disk application object
// holds the list its commit moves through; a page that only shows the texts builds one
// of its own.
class operation_line_list {
public:
  // Drops the old lines, makes one line per pending operation of the engine (its
  // operation-list mode when `list_mode`, else its operation view), scales the weights
  // so that their sum fits 16 bits, and selects line `select`. Argument {1} of every
  // line is the number of lines; values from the disks (labels, names) are escaped for
  // mark-up.
  void build(uint32_t select, bool list_mode);
  // Drops every line and clears the cursor and the counters.
  void clear();
  // 0: no current line; 1: the first; otherwise moves one line at a time until the
  // number is n or the list ends.
  void select(uint32_t n);
  // Before the first line: the first; else the next, adding the current weight to the
  // done weight. Nothing at the last line.
  void next();
  void previous();

  const std::vector<operation_line>& lines() const { return lines_; }
  // Lines made by the last build.
  uint32_t count() const { return static_cast<uint32_t>(lines_.size()); }
  // Sum of the scaled weights, and the last build's weight divisor (1 when none).
  uint32_t total_weight() const { return total_weight_; }
  uint32_t divisor() const { return divisor_; }
  // Null before the first line.
  const operation_line* current() const { return number_ ? &lines_[number_ - 1] : nullptr; }
  // The current line's 1-based number, 0 before the first.
  uint32_t number() const { return number_; }
  // The weights of the lines before the current one.
  uint32_t done_weight() const { return done_weight_; }
  // The current line's weight, 0 without one.
  uint32_t current_weight() const { return number_ ? lines_[number_ - 1].weight : 0; }

private:
  std::vector<operation_line> lines_;
  uint32_t total_weight_ = 0;
  uint32_t divisor_ = 1;
  uint32_t number_ = 0;
  uint32_t done_weight_ = 0;
};
