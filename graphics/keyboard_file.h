// Layout of the keyboard layout file "keyboard.kbd" (little-endian), shared by the loader
// and by the build-time tool that writes the file.
//
//   file:      u16 layout count n, u16 (unused), n layout records, then dead-key tables
//   layout:    16-byte name (8 UTF-16 units), 128 key entries, u32 dead-table count,
//              u32 offset of the first dead-key table from the start of the file
//   key entry: u16 keysym, u16 plain char, u16 shifted char, u8 flags, u8 (unused),
//              u16 AltGr char (keypad: Num Lock char), u16 Shift+AltGr char
//              (keypad: Num Lock keysym), u8 AltGr flags, u8 (unused)
//   dead table: u32 byte length, u16 dead char, u16 (unused), u32 pair count p,
//              p pairs of u16 char, u16 combined char
#pragma once

#include <cstddef>
#include <cstdint>

namespace kbdfile {

constexpr size_t header_size = 4;
constexpr size_t name_units = 8;
constexpr size_t key_count = 128;
constexpr size_t key_size = 14;
constexpr size_t keys_offset = 16;
constexpr size_t dead_count_offset = keys_offset + key_count * key_size;  // 1808
constexpr size_t dead_first_offset = dead_count_offset + 4;               // 1812
constexpr size_t layout_size = dead_first_offset + 4;                     // 1816
constexpr size_t max_dead_tables = 127;
constexpr size_t dead_header_size = 12;
constexpr size_t dead_pair_size = 4;

// Key entry fields, relative to the entry.
constexpr size_t key_keysym = 0;
constexpr size_t key_plain = 2;
constexpr size_t key_shifted = 4;
constexpr size_t key_flags = 6;
constexpr size_t key_altgr = 8;
constexpr size_t key_shift_altgr = 10;
constexpr size_t key_altgr_flags = 12;

// Flag bits.
constexpr uint8_t flag_caps = 0x01;    // Caps Lock swaps the plain and shifted characters
constexpr uint8_t flag_keypad = 0x04;  // the AltGr slots hold the Num Lock character and keysym
constexpr uint8_t altgr_flag_caps = 0x01;

static_assert(layout_size == 1816, "layout record size");

inline uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get32(const uint8_t* p)
{
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void put16(uint8_t* p, uint16_t v)
{
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v)
{
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace kbdfile
