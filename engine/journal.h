// The command journal: every journalled command is kept in order, so that the plan can
// always be rebuilt as the saved disks plus a replay of the journal up to the undo mark,
// and the commit can carry the same commands out on the disks.
//
// Undo and redo only move the mark and rebuild; the model is never edited back by
// inverse operations. Undo steps begin at ATTR_STEP_MARK entries, whose value is the
// step's tag.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/engine.h"

// The journal owns its entries; `next` and `previous` are the journal's order, kept by
// the journal for those who walk it, and own nothing.
struct journal_entry {
    journal_entry* next = nullptr;
    journal_entry* previous = nullptr;
    uint32_t id = 0;
    engine_value value = 0;
    // The label text of an ATTR_VOLUME_LABEL entry, which the entry owns; `value` points
    // at it.
    std::unique_ptr<char[]> label_text;
    uint32_t sequence = 0;
    // What the command gave when it was planned (and at the last replay). Parameters of
    // an edit routinely fail until the edit is complete; the commit fails only on a
    // code the plan did not show.
    int32_t planned_error = 0;
};

// Installs the journal as the engine's journalling step. engine_init calls it.
void journal_install();

uint32_t journal_append(uint32_t id, engine_value value);
// Empties the journal, clears the undo mark, the pending operations, planRebuilt and
// the saved-values stack.
void journal_clear();
void undo_redo(uint8_t redo, uint8_t all, uint32_t steps);
bool can_undo_redo(uint8_t redo);
uint32_t step_tag(uint8_t redo, uint32_t n);
void rebuild_plan(int32_t mode);
void replay_journal(int32_t mode, uint8_t all);
// Carries the journal out on the disks (run by the application in a worker thread).
// Stops at the first command that fails (the first failure's code stays readable as
// ATTR_LAST_ERROR), at a table write that fails, and at a stop request. Returns the
// journalling state the engine was started with.
uint8_t commit_journal();
void drop_undone();

// The journal as it stands, for the views and the tests.
journal_entry* journal_head();
journal_entry* journal_undo_mark();
uint32_t journal_length();
