// The model's answers to the attribute interface: the values of the selected disk, the
// selected item (holder properties and its file-system record), the open edit, and the
// commands that change them. The engine's interface checks the scopes first and hands
// the ids of the model here.
#pragma once

#include <cstdint>

#include "engine/engine.h"

// Values of a computer (the computer ids of query_value): without one, lastError 0x13,
// except ATTR_ANY_COMPUTER_FLAGGED, which looks at every computer.
uint64_t computer_attr_value(const vox_computer* computer, uint32_t id);
// Values of a selected disk (the disk ids of query_value).
uint64_t disk_attr_value(stddisk* disk, uint32_t id);
// The item stage for the ids the engine context does not answer itself.
uint64_t item_attr_value(uint32_t id);
// One PartitionInfo field by id; unknown ids give lastError 6.
uint64_t volume_attr_value(uint32_t id, const PartitionInfo* record);
// Runs the model's command for an id whose scope was met; false when the id has no
// handler here. The journal form may be rewritten.
bool run_model_command(uint32_t id, engine_value value, uint32_t& journal_id, engine_value& journal_value);
// An edit parameter: opens an in-place edit first, stores it, recomputes the limits.
void run_edit_param(uint32_t id, engine_value value);
