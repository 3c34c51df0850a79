// kbdbuild: writes the keyboard layout file "keyboard.kbd" from the system's XKB data.
//
//   kbdbuild OUTPUT LAYOUT...      e.g.  kbdbuild keyboard.kbd us de fr gb es it
//
// Each LAYOUT is an XKB layout name (optionally "name(variant)"), compiled with the evdev
// rules through libxkbcommon. The console's medium-raw key numbers are the kernel's key
// codes, which XKB numbers 8 higher. For every key 0-127 the tool records the keysym of
// the first level and the characters of the four levels (plain, Shift, AltGr,
// Shift+AltGr), whether Caps Lock acts as Shift on the key, and for keypad keys the Num
// Lock character and keysym. Dead keys get a table of their combinations, taken from the
// X compose table of the en_US.UTF-8 locale, so that the console combines exactly as an
// X session with the same layout does.
#include "graphics/keyboard_file.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace kbdfile;

// X keysyms that the keyboard model knows by value.
constexpr uint32_t ks_alt_r = 0xFFEA;
constexpr uint32_t ks_kp_first = 0xFF80;
constexpr uint32_t ks_kp_last = 0xFFBD;

// Linux key numbers that get a fixed keysym whatever the layout says: the right Alt key is
// AltGr for the keyboard model (XKB calls it ISO_Level3_Shift in most layouts).
constexpr int key_rightalt = 100;

// Spacing forms of the dead keys: the character the dead key stands for, shown when it is
// followed by a space or by a character it does not combine with.
struct DeadForm {
  uint32_t keysym;
  uint16_t spacing;
};
constexpr DeadForm dead_forms[] = {
    {0xFE50, 0x0060},  // dead_grave: grave accent
    {0xFE51, 0x00B4},  // dead_acute: acute accent
    {0xFE52, 0x005E},  // dead_circumflex: circumflex
    {0xFE53, 0x007E},  // dead_tilde: tilde
    {0xFE54, 0x00AF},  // dead_macron: macron
    {0xFE55, 0x02D8},  // dead_breve: breve
    {0xFE56, 0x02D9},  // dead_abovedot: dot above
    {0xFE57, 0x00A8},  // dead_diaeresis: diaeresis
    {0xFE58, 0x02DA},  // dead_abovering: ring above
    {0xFE59, 0x02DD},  // dead_doubleacute: double acute
    {0xFE5A, 0x02C7},  // dead_caron: caron
    {0xFE5B, 0x00B8},  // dead_cedilla: cedilla
    {0xFE5C, 0x02DB},  // dead_ogonek: ogonek
};

uint16_t spacing_for_dead(uint32_t keysym)
{
  for (const DeadForm& d : dead_forms)
    if (d.keysym == keysym) return d.spacing;
  return 0;
}

uint16_t bmp(uint32_t c) { return c <= 0xFFFF && (c < 0xD800 || c > 0xDFFF) ? uint16_t(c) : 0; }

// A keysym as the 16 bits the file holds: legacy keysyms fit; Unicode keysyms
// (0x1000000 + code point) are written as their legacy equivalent where there is one.
uint16_t keysym16(uint32_t ks)
{
  if (ks <= 0xFFFF) return uint16_t(ks);
  if ((ks & 0xFF000000u) == 0x01000000u) {
    uint32_t legacy = xkb_utf32_to_keysym(ks & 0xFFFFFF);
    if (legacy <= 0xFFFF) return uint16_t(legacy);
  }
  return 0;
}

struct Key {
  uint16_t keysym = 0;
  uint16_t ch[4] = {0, 0, 0, 0};  // plain, Shift, AltGr, Shift+AltGr
  uint32_t dead[4] = {0, 0, 0, 0};
  uint8_t flags = 0;
  uint8_t altgrFlags = 0;
};

struct DeadTable {
  uint16_t deadChar;
  std::vector<std::pair<uint16_t, uint16_t>> pairs;
};

struct Layout {
  std::string name;
  Key keys[key_count];
  std::vector<DeadTable> dead;
};

[[noreturn]] void fail(const std::string& what)
{
  std::fprintf(stderr, "kbdbuild: %s\n", what.c_str());
  std::exit(1);
}

uint32_t level_sym(xkb_keymap* km, xkb_keycode_t kc, xkb_level_index_t level)
{
  const xkb_keysym_t* syms = nullptr;
  int n = xkb_keymap_key_get_syms_by_level(km, kc, 0, level, &syms);
  return n == 1 ? syms[0] : 0;
}

// The level the key reaches in layout 0 with the given modifiers depressed and locked.
xkb_level_index_t level_with(xkb_keymap* km, xkb_keycode_t kc, xkb_mod_mask_t depressed, xkb_mod_mask_t locked)
{
  xkb_state* st = xkb_state_new(km);
  xkb_state_update_mask(st, depressed, 0, locked, 0, 0, 0);
  xkb_level_index_t l = xkb_state_key_get_level(st, kc, 0);
  xkb_state_unref(st);
  return l;
}

// What one keysym followed by another composes to, or 0.
uint16_t compose_pair(xkb_compose_table* table, uint32_t dead, uint32_t next)
{
  xkb_compose_state* cs = xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS);
  xkb_compose_state_feed(cs, dead);
  xkb_compose_state_feed(cs, next);
  uint16_t out = 0;
  if (xkb_compose_state_get_status(cs) == XKB_COMPOSE_COMPOSED) {
    char buf[16];
    int n = xkb_compose_state_get_utf8(cs, buf, sizeof buf);
    xkb_keysym_t ks = xkb_compose_state_get_one_sym(cs);
    uint32_t c = ks != XKB_KEY_NoSymbol ? xkb_keysym_to_utf32(ks) : 0;
    // Only single characters are usable: the file pairs one unit with one unit.
    if (c == 0 && n > 0) {
      // Decode a lone UTF-8 character.
      const unsigned char* u = reinterpret_cast<const unsigned char*>(buf);
      if (n == 1) c = u[0];
      else if (n == 2 && (u[0] & 0xE0) == 0xC0) c = ((u[0] & 0x1F) << 6) | (u[1] & 0x3F);
      else if (n == 3 && (u[0] & 0xF0) == 0xE0) c = ((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F);
    }
    out = bmp(c);
  }
  xkb_compose_state_unref(cs);
  return out;
}

Layout build_layout(xkb_context* ctx, xkb_compose_table* compose, const std::string& name)
{
  Layout lay;
  std::string layout = name, variant;
  size_t paren = name.find('(');
  if (paren != std::string::npos && name.back() == ')') {
    layout = name.substr(0, paren);
    variant = name.substr(paren + 1, name.size() - paren - 2);
  }
  lay.name = variant.empty() ? layout : layout + "_" + variant;
  if (lay.name.size() > name_units) lay.name.resize(name_units);

  xkb_rule_names names{};
  names.rules = "evdev";
  names.model = "pc105";
  names.layout = layout.c_str();
  names.variant = variant.c_str();
  names.options = "";
  xkb_keymap* km = xkb_keymap_new_from_names(ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!km) fail("cannot compile layout " + name);

  xkb_mod_index_t lock = xkb_keymap_mod_get_index(km, XKB_MOD_NAME_CAPS);
  xkb_mod_index_t mod5 = xkb_keymap_mod_get_index(km, "Mod5");
  xkb_mod_mask_t lockMask = lock == XKB_MOD_INVALID ? 0 : 1u << lock;
  xkb_mod_mask_t level3Mask = mod5 == XKB_MOD_INVALID ? 0 : 1u << mod5;

  std::set<uint32_t> deadSyms;
  std::set<uint32_t> producible;  // keysyms of every character the layout types
  for (size_t s = 0; s < key_count; ++s) {
    Key& k = lay.keys[s];
    xkb_keycode_t kc = xkb_keycode_t(s + 8);
    if (xkb_keymap_num_layouts_for_key(km, kc) == 0) continue;
    xkb_level_index_t levels = xkb_keymap_num_levels_for_key(km, kc, 0);
    uint32_t sym[4] = {0, 0, 0, 0};
    for (xkb_level_index_t l = 0; l < 4 && l < levels; ++l) sym[l] = level_sym(km, kc, l);
    if (s == key_rightalt) {
      k.keysym = ks_alt_r;
      continue;
    }
    k.keysym = keysym16(sym[0]);
    bool keypad = sym[0] >= ks_kp_first && sym[0] <= ks_kp_last && sym[1] >= ks_kp_first && sym[1] <= ks_kp_last &&
                  sym[0] != sym[1];
    if (keypad) {
      // Without Num Lock the key moves the cursor (KP_Home...), with it it types (KP_7...).
      k.flags |= flag_keypad;
      k.ch[0] = bmp(xkb_keysym_to_utf32(sym[0]));
      k.ch[1] = k.ch[0];
      k.ch[2] = bmp(xkb_keysym_to_utf32(sym[1]));
      k.ch[3] = keysym16(sym[1]);
      continue;
    }
    for (int l = 0; l < 4; ++l) {
      uint16_t sp = spacing_for_dead(sym[l]);
      if (sp) {
        k.ch[l] = sp;
        k.dead[l] = sym[l];
        deadSyms.insert(sym[l]);
      } else {
        k.ch[l] = bmp(xkb_keysym_to_utf32(sym[l]));
        if (k.ch[l]) producible.insert(sym[l]);
      }
    }
    // Caps Lock acts as Shift on a key when it alone lifts the key to the Shift level.
    if (lockMask && levels >= 2 && level_with(km, kc, 0, lockMask) == 1 && k.ch[0] != k.ch[1])
      k.flags |= flag_caps;
    if (lockMask && level3Mask && levels >= 4 && level_with(km, kc, level3Mask, 0) == 2 &&
        level_with(km, kc, level3Mask, lockMask) == 3 && k.ch[2] != k.ch[3])
      k.altgrFlags |= altgr_flag_caps;
  }

  for (uint32_t d : deadSyms) {
    DeadTable t{spacing_for_dead(d), {}};
    std::map<uint16_t, uint16_t> pairs;
    for (uint32_t ks : producible) {
      uint16_t c = bmp(xkb_keysym_to_utf32(ks));
      if (!c || c == 0x20) continue;  // a space always gives the dead key's own character
      uint16_t r = compose_pair(compose, d, ks);
      if (r && r != c) pairs.emplace(c, r);
    }
    for (auto& p : pairs) t.pairs.push_back(p);
    lay.dead.push_back(std::move(t));
  }
  if (lay.dead.size() > max_dead_tables) fail("too many dead keys in " + name);
  xkb_keymap_unref(km);
  return lay;
}

// The layout as the file holds it.
kbdfile::Layout file_layout(const Layout& lay)
{
  kbdfile::Layout out;
  out.name.assign(lay.name.begin(), lay.name.end());
  for (size_t s = 0; s < key_count; ++s) {
    const Key& k = lay.keys[s];
    out.keys[s] = kbdfile::KeyEntry{k.keysym, k.ch[0], k.ch[1], k.flags, k.ch[2], k.ch[3], k.altgrFlags};
  }
  for (const DeadTable& t : lay.dead) out.dead.push_back(kbdfile::DeadTable{t.deadChar, t.pairs});
  return out;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 3) {
    std::fprintf(stderr, "usage: kbdbuild OUTPUT LAYOUT...\n");
    return 2;
  }
  xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  if (!ctx) fail("cannot create an XKB context");
  xkb_compose_table* compose = xkb_compose_table_new_from_locale(ctx, "en_US.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
  if (!compose) fail("cannot load the en_US.UTF-8 compose table (libx11-data)");

  std::vector<kbdfile::Layout> layouts;
  for (int i = 2; i < argc; ++i) layouts.push_back(file_layout(build_layout(ctx, compose, argv[i])));
  std::vector<uint8_t> bytes = kbdfile::serialise(layouts);

  std::string tmp = std::string(argv[1]) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) fail("cannot write " + tmp);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), argv[1]) != 0) fail("cannot write " + std::string(argv[1]));
  xkb_compose_table_unref(compose);
  xkb_context_unref(ctx);
  return 0;
}
