// The message catalogue "recover.msg": 1528 numbered UTF-16 texts that every
// user-visible text of the GUI is looked up by.
//
// File layout (little-endian): u32 count (1528), u32 text-block size in bytes, 1528 u32
// offsets into the text block, then the block of NUL-terminated UTF-16LE texts. Texts
// may share storage.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "resources/file_object.h"

constexpr int MESSAGE_COUNT = 1528;

// Entry n is the text of message n once the catalogue is loaded (before main, by the
// program's start-up object); null before that. Callers read null as the empty text.
extern const char16_t* message_table[MESSAGE_COUNT];

// The loaded text block, never freed.
struct message_catalog_block {
  char16_t* text = nullptr;  // lives for the whole run: the table points into it
  uint32_t size = 0;         // bytes
};
extern message_catalog_block message_catalog;

// Reads a catalogue from `file` into `catalog` and fills `table`. A malformed file
// (wrong count, truncated, an offset outside the block, odd, or a text without its NUL
// inside the block) gives false and a reason, and leaves the table alone.
bool load_message_catalog(message_catalog_block& catalog, i_file* file,
                          const char16_t* (&table)[MESSAGE_COUNT], std::string* reason);

// Opens "recover.msg" through the resource lookup and loads it into message_table; on
// failure prints one line to standard error and aborts.
void init_message_catalog();

// Message n as text (empty for a null entry or a number outside the table).
const char16_t* message_text(int n);
