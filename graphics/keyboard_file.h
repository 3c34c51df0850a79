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
#include <string>
#include <utility>
#include <vector>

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

// A layout as the writers build it (the build-time tool, the tests' fixtures).
struct KeyEntry {
  uint16_t keysym = 0, plain = 0, shifted = 0;
  uint8_t flags = 0;
  uint16_t altgr = 0, shiftAltgr = 0;  // keypad keys: Num Lock character and keysym
  uint8_t altgrFlags = 0;
};
struct DeadTable {
  uint16_t deadChar = 0;
  std::vector<std::pair<uint16_t, uint16_t>> pairs;  // character, combined character
};
struct Layout {
  std::u16string name;  // at most 8 units are written
  KeyEntry keys[key_count];
  std::vector<DeadTable> dead;
};

// The file image of the layouts, each layout's dead-key tables after all the records.
inline std::vector<uint8_t> serialise(const std::vector<Layout>& layouts)
{
  std::vector<uint8_t> out(header_size + layouts.size() * layout_size, 0);
  put16(&out[0], uint16_t(layouts.size()));
  for (size_t i = 0; i < layouts.size(); ++i) {
    const Layout& l = layouts[i];
    size_t base = header_size + i * layout_size;
    for (size_t u = 0; u < l.name.size() && u < name_units; ++u) put16(&out[base + 2 * u], l.name[u]);
    for (size_t s = 0; s < key_count; ++s) {
      const KeyEntry& k = l.keys[s];
      uint8_t* e = &out[base + keys_offset + s * key_size];
      put16(e + key_keysym, k.keysym);
      put16(e + key_plain, k.plain);
      put16(e + key_shifted, k.shifted);
      e[key_flags] = k.flags;
      put16(e + key_altgr, k.altgr);
      put16(e + key_shift_altgr, k.shiftAltgr);
      e[key_altgr_flags] = k.altgrFlags;
    }
    put32(&out[base + dead_count_offset], uint32_t(l.dead.size()));
    put32(&out[base + dead_first_offset], l.dead.empty() ? 0 : uint32_t(out.size()));
    for (const DeadTable& t : l.dead) {
      size_t at = out.size();
      size_t len = dead_header_size + dead_pair_size * t.pairs.size();
      out.resize(at + len, 0);
      put32(&out[at], uint32_t(len));
      put16(&out[at + 4], t.deadChar);
      put32(&out[at + 8], uint32_t(t.pairs.size()));
      for (size_t p = 0; p < t.pairs.size(); ++p) {
        put16(&out[at + 12 + 4 * p], t.pairs[p].first);
        put16(&out[at + 14 + 4 * p], t.pairs[p].second);
      }
    }
  }
  return out;
}

}  // namespace kbdfile
