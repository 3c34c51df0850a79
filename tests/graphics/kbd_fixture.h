// A small hand-made "keyboard.kbd" for the keyboard tests: layouts built key by key, with
// dead-key tables, serialised in the file's little-endian form.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "graphics/keyboard_file.h"
#include "resources/memory_file.h"

namespace grtest {

// Linux key numbers used by the tests.
enum Key : uint8_t {
  KC_ESC = 1, KC_1 = 2, KC_7 = 8, KC_Q = 16, KC_W = 17, KC_E = 18, KC_A = 30, KC_X = 45, KC_LCTRL = 29,
  KC_LSHIFT = 42, KC_RSHIFT = 54, KC_LALT = 56, KC_SPACE = 57, KC_CAPS = 58, KC_F1 = 59, KC_F2 = 60,
  KC_NUMLOCK = 69, KC_KP7 = 71, KC_APOS = 40, KC_RALT = 100, KC_INSERT = 110,
};

using FixKey = kbdfile::KeyEntry;
using FixLayout = kbdfile::Layout;
using kbdfile::serialise;

// A US-like layout: letters with Caps, digits without, modifiers, F1/F2, keypad 7 and a
// dead acute on the apostrophe key (so that the dead-key rules can be exercised).
inline FixLayout fixture_layout(const std::u16string& name, uint16_t letterQ = u'q')
{
  FixLayout l;
  l.name = name;
  auto letter = [&](Key k, char16_t c) { l.keys[k] = {uint16_t(c), uint16_t(c), uint16_t(c - 32), 0x01, 0, 0, 0}; };
  letter(KC_Q, letterQ);
  letter(KC_W, u'w');
  letter(KC_E, u'e');
  letter(KC_A, u'a');
  letter(KC_X, u'x');
  l.keys[KC_Q].altgr = u'@';  // AltGr+q
  l.keys[KC_E].altgr = 0x20AC, l.keys[KC_E].shiftAltgr = 0x00A2, l.keys[KC_E].altgrFlags = 0x01;
  l.keys[KC_1] = {u'1', u'1', u'!', 0, 0, 0, 0};
  l.keys[KC_SPACE] = {u' ', u' ', u' ', 0, 0, 0, 0};
  l.keys[KC_APOS] = {0xFE51, 0x00B4, u'"', 0, 0, 0, 0};  // dead_acute, acute accent
  l.keys[KC_ESC] = {0xFF1B, 27, 0, 0, 0, 0, 0};
  l.keys[KC_LCTRL] = {0xFFE3};
  l.keys[KC_LSHIFT] = {0xFFE1};
  l.keys[KC_RSHIFT] = {0xFFE2};
  l.keys[KC_LALT] = {0xFFE9};
  l.keys[KC_RALT] = {0xFFEA};
  l.keys[KC_CAPS] = {0xFFE5};
  l.keys[KC_NUMLOCK] = {0xFF7F};
  l.keys[KC_INSERT] = {0xFF63};
  l.keys[KC_F1] = {0xFFBE};
  l.keys[KC_F2] = {0xFFBF};
  l.keys[KC_KP7] = {0xFF95, 0, 0, 0x04, u'7', 0xFFB7, 0};  // KP_Home; Num Lock: '7', KP_7
  l.dead.push_back({0x00B4, {{u'e', 0x00E9}, {u'E', 0x00C9}, {u'a', 0x00E1}}});
  return l;
}

// The bytes the layout hook serves, and the hook itself.
inline std::vector<uint8_t>& layout_bytes()
{
  static std::vector<uint8_t> bytes;
  return bytes;
}
inline bool& layout_missing()
{
  static bool missing = false;
  return missing;
}
inline si_file* open_fixture_layouts(const char* name)
{
  if (layout_missing() || std::strcmp(name, "keyboard.kbd") != 0) return nullptr;
  return new memory_file(layout_bytes().data(), layout_bytes().size());
}

}  // namespace grtest
