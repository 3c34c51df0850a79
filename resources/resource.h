// Named read-only resources (the message catalogue, the font, the keyboard layouts,
// images, the Unicode data): a plain file in the current directory, else a member of
// the one archive chosen at the first archive lookup: the executable's path plus ".dat"
// when that exists, otherwise the executable itself (a zip appended to it).
//
// A file in the current directory takes precedence at every lookup. The program runs
// as root, so whoever can write its working directory controls these resources: every
// reader bounds what it reads by the data's own size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "resources/file_object.h"

using resource_hook = si_file* (*)(const char* name);

// The lookup every resource user calls: a new file owned by the caller, or null.
extern resource_hook const resource_open_hook;

si_file* open_resource(const char* name);
si_file* open_archived_resource(const char16_t* name);

// A whole resource in memory, with its size.
struct loaded_resource {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  explicit operator bool() const { return bytes != nullptr; }
  const uint8_t* data() const { return bytes.get(); }
};

// The whole resource, or empty when it is absent, empty, or could not be read in full.
loaded_resource load_resource(const char* name);

// The running executable's path, bytes from 0x80 up as U+F880 + (byte - 0x80); empty
// when it cannot be read. Computed once.
const char16_t* executable_path();

// The contents of "main16.png" and "quorvane_logo.png", loaded before main (empty when
// absent) by the program's start-up object.
extern loaded_resource main16_png;
extern loaded_resource logo_png;

// The application's password prompt for encrypted file objects; nothing here calls it.
using password_callback_fn = int (*)(file_object* file, const char16_t* name);
void set_password_callback(password_callback_fn callback);
password_callback_fn get_password_callback();

// Frees the start-up images and closes the archive; later archive lookups give null.
// Run by a static destructor; the program's start-up object calls it.
void close_resources();

// Test seam: forgets the archive and the executable path, so that the next archive
// lookup starts again as if for an executable at `exe_path` (8-bit; null: the real
// one). Not reachable from the program's input.
void reset_resources_for_testing(const char* exe_path);
