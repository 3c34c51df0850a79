// Planner operations: the commands that change one property of a partition (active
// flag, hidden state, type, entry index, drive letter, label) or delete it. Each works in
// the three situations in which execute_command runs it: while the user plans (the model
// changes, nothing is written), while the journal is replayed into the plan (the model
// changes and a pending operation is recorded with the partition before and after), and
// during the commit (the change is written to the disk).
//
// Drive-letter planning: each computer keeps a mask of the letters still free; a planned
// partition takes the letter it asks for or the first free one, and gives it back when
// it is planned anew, deleted or its edit ends without placing it.
#pragma once

#include <cstdint>

#include "engine/engine.h"

class holder;
class stddisk;

// True while the journal is replayed into the plan (not during the commit): the time
// at which planner operations take their snapshots and record pending operations.
bool in_plan_replay();
// Drops the open edit without carrying anything of it out.
void drop_open_edit();
// Deletes a partition from its table (written during the commit) with its planned
// letter and, during the commit, its analysed volume; the selection lets go of it.
void remove_partition(holder* h);

// Runs a planner command; false when the id is none of them.
bool run_planner_command(uint32_t id, engine_value value);
// An application operation attached to the journal (ATTR_USER_OPERATION): described by
// the application during a replay, confirmed by it during the commit (a refusal stops
// the commit with ERR_DECLINED).
void run_user_operation(uint32_t value);

struct letter_plan {
    uint8_t letter = 0;       // 'C' to 'Z', or 0 for none
    uint32_t computer_id = 0; // the computer whose mask holds it
};
// Gives a planned letter back to its computer's mask.
void give_back_letter(uint8_t letter, uint32_t computer_id);
// The letter a partition on `disk` gets: `requested` when it is a valid letter and free,
// else (when it gets a letter at all) the first free one. The current letter is given
// back first.
letter_plan plan_drive_letter(uint8_t current, uint32_t current_computer, stddisk* disk, uint8_t requested,
                              uint8_t chosen, bool hidden, uint8_t type);
// Plans a partition's letter again from its state (after a type or hidden-state change).
void replan_partition_letter(holder* h, bool commit);
