// File names between UTF-16 and the local 8-bit encoding, without losing a byte: a byte
// of an on-disk name that the local code page cannot decode travels through UTF-16 as
// U+F880 + (byte - 0x80), and such a code point always becomes that byte again, so that
// any file that was listed can be opened again by the name it was listed under.
#pragma once

#include <memory>

// First code point of the byte-carrying range U+F880..U+F8FF.
constexpr char16_t FILENAME_BYTE_BASE = 0xF880;

inline bool filename_is_byte_unit(char16_t unit) {
  return unit >= FILENAME_BYTE_BASE && unit <= FILENAME_BYTE_BASE + 0x7F;
}

// The local 8-bit form of a NUL-terminated UTF-16 name, NUL-terminated; null when a
// character has no form in the local encoding.
std::unique_ptr<char[]> filename_to_bytes(const char16_t* name);

// The UTF-16 form of a NUL-terminated 8-bit name, NUL-terminated; never null for a
// non-null name.
std::unique_ptr<char16_t[]> filename_from_bytes(const char* name);

// Widens bytes below 0x80 unchanged and every other byte to its byte-carrying code
// point; used where the encoding of a path is unknown (the executable's own path).
std::u16string filename_widen_bytes(const char* bytes);
