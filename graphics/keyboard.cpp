/*
 * Turns raw key bytes into key events using layouts read from a binary file. Loading checks the
 * whole file image, then links one GrSmartKeyLayout per record, and these point into the image
 * instead of copying it. For each key, translateKey looks up the current layout, resolves any
 * pending dead key and only then updates the modifiers, so an event carries the state from before
 * its own key. Modifier updates also drive the LEDs and the switch between layouts.
 */
#include "graphics/keyboard.h"

#include <cstdio>
#include <new>

#include "graphics/gui_lock.h"
#include "graphics/keyboard_file.h"
#include "resources/file_object.h"
#include "resources/resource.h"

using namespace kbdfile;

GrKeyboard* keyboard = nullptr;

// ---------------------------------------------------------------------------------------
// Layouts

namespace {

const uint8_t* key_entry(const uint8_t* rec, int s) { return rec + keys_offset + size_t(s) * key_size; }

}  // namespace

GrSmartKeyLayout::~GrSmartKeyLayout()
{
  if (ownsRecord) delete[] rec;
}

// Returns the key's symbol and stores the character for the modifiers in *flags, or 0 if that
// level has none.
uint32_t GrSmartKeyLayout::translate(int s, uint32_t* flags, uint16_t* character)
{
  if (s < 0 || s > 127 || !rec) return 0;
  const uint8_t* e = key_entry(rec, s);
  uint32_t keysym = get16(e + key_keysym);
  // Leaves before flags is read, so a caller that wants only the symbol need not supply flags.
  if (!character) return keysym;
  uint32_t f = *flags;
  // 1. Keypad keys under Num Lock type digits unless Shift is held.
  if ((f & GR_NUM_LOCK) && (e[key_flags] & flag_keypad)) {
    // Keypad records keep the digit's character in the AltGr slot and its symbol in the
    // Shift+AltGr slot.
    if (!(f & GR_SHIFT)) {
      *character = get16(e + key_altgr);
      return get16(e + key_shift_altgr);
    }
    *character = get16(e + key_plain);
    return keysym;
  }
  bool shift = f & GR_SHIFT;
  if (f & GR_ALTGR) {
    // 2. AltGr level; a character found there consumes AltGr (and the Alt it implies).
    if ((f & GR_CAPS_LOCK) && (e[key_altgr_flags] & altgr_flag_caps)) shift = !shift;
    *character = get16(e + (shift ? key_shift_altgr : key_altgr));
    // When the level has no character, AltGr and Alt stay set, so the caller still sees them as
    // modifiers.
    if (*character) *flags = f & ~(GR_ALTGR | GR_ALT);
  } else {
    // 3. Plain level; Caps Lock acts as Shift on keys flagged for it.
    if ((f & GR_CAPS_LOCK) && (e[key_flags] & flag_caps)) shift = !shift;
    *character = get16(e + (shift ? key_shifted : key_plain));
  }
  return keysym;
}

// Finds the first key that has the character on any of its four levels and returns that key's
// plain symbol. Zero is refused because it marks an empty slot.
uint32_t GrSmartKeyLayout::keysymForChar(uint16_t c)
{
  if (!rec || !c) return 0;
  for (int s = 0; s < 127; ++s) {
    const uint8_t* e = key_entry(rec, s);
    if (get16(e + key_plain) == c || get16(e + key_shifted) == c || get16(e + key_altgr) == c ||
        get16(e + key_shift_altgr) == c)
      return get16(e + key_keysym);
  }
  return 0;
}

int GrSmartKeyLayout::findDeadKey(uint16_t c)
{
  for (int i = 0; i < deadCount; ++i)
    if (get16(dead[i] + 4) == c) return i;
  return -1;
}

bool GrSmartKeyLayout::combineDeadKey(int index, uint16_t* c)
{
  if (index < 0 || index >= deadCount) return false;
  // A table holds its length at offset 0, the dead character at 4 and the pair count at 8, then
  // the pairs: base character, then result. The count is not checked here; readLayoutImage has
  // already compared it with the table's length.
  const uint8_t* t = dead[index];
  uint32_t pairs = get32(t + 8);
  for (uint32_t p = 0; p < pairs; ++p) {
    const uint8_t* pair = t + dead_header_size + dead_pair_size * p;
    if (get16(pair) == *c) {
      *c = get16(pair + 2);
      return true;
    }
  }
  return false;
}

bool GrSmartKeyLayout::nameMatches(const char16_t* name) const
{
  for (size_t i = 0; i < name_units; ++i) {
    uint16_t mine = get16(rec + 2 * i);
    uint16_t theirs = name[i];
    // The end of either name counts as a match, so "de" also matches a layout named "de-ch".
    // selectLayout therefore takes the first such layout in list order.
    if (!mine || !theirs) return true;
    if (mine != theirs) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// GrKeyboard

GrKeyboard::~GrKeyboard()
{
  for (GrSmartKeyLayout* l = first; l;) {
    GrSmartKeyLayout* n = l->next;
    delete l;
    l = n;
  }
  first = last = nullptr;
  current = nullptr;
}

// Rebuilds flags from the LEDs alone, which also clears Shift, Control, Alt and the Insert state.
void GrKeyboard::readLockState()
{
  int leds = getLeds();
  flags = 0;
  if (leds & GR_LED_CAPS) flags |= GR_CAPS_LOCK;
  if (leds & GR_LED_NUM) flags |= GR_NUM_LOCK;
  if (leds & GR_LED_SCROLL) flags |= GR_SCROLL_LOCK;
  setLeds(leds);
}

bool GrKeyboard::init()
{
  readLockState();
  return true;
}

// The list takes ownership, as the destructor deletes its members. The first layout added becomes
// current, so a file's first record is the default.
void GrKeyboard::appendLayout(GrSmartKeyLayout* l)
{
  l->next = nullptr;
  l->prev = last;
  if (last) last->next = l;
  else first = l;
  last = l;
  if (!current) current = l;
}

void GrKeyboard::removeLayout(GrSmartKeyLayout* l)
{
  if (l->prev) l->prev->next = l->next;
  else if (first == l) first = l->next;
  if (l->next) l->next->prev = l->prev;
  else if (last == l) last = l->prev;
  // Without a current layout translateKey returns 0 and leaves the event alone until one is
  // selected or appended.
  if (current == l) current = nullptr;
  l->next = l->prev = nullptr;
}

// ---------------------------------------------------------------------------------------
// GrSmartKeyboard

namespace {

si_file* open_through_resources(const char* name) { return resource_open_hook(name); }

}  // namespace

si_file* (*GrSmartKeyboard::open_layout_file)(const char* name) = open_through_resources;

GrSmartKeyboard::~GrSmartKeyboard() = default;

bool GrSmartKeyboard::init()
{
  GrKeyboard::init();
  return loadLayoutFile("keyboard.kbd");
}

bool GrSmartKeyboard::shutdown()
{
  dropLayouts();
  return true;
}

void GrSmartKeyboard::dropLayouts()
{
  // The layouts point into the image: drop them with it.
  while (first) {
    GrSmartKeyLayout* l = first;
    removeLayout(l);
    delete l;
  }
  current = nullptr;
  image.reset();
  imageSize = 0;
}

bool GrSmartKeyboard::loadLayoutFile(const char* name)
{
  si_file* f = open_layout_file(name);
  if (!f) return false;
  bool ok = readLayouts(f);
  delete f;
  return ok;
}

bool GrSmartKeyboard::readLayouts(si_file* f)
{
  uint64_t size = f->size();
  if (size < header_size + layout_size) return false;  // no room for one layout
  if (size > max_file_size) {
    std::fprintf(stderr, "ZADEDEVE: keyboard layout file too large\n");
    return false;
  }
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
  if (!bytes) return false;
  uint32_t got = 0;
  f->read(bytes.get(), uint32_t(size), &got);
  // A short read is refused here, because the later checks measure offsets against the full size.
  if (got != size) {
    std::fprintf(stderr, "ZADEDEVE: keyboard layout file could not be read whole\n");
    return false;
  }
  return readLayoutImage(std::move(bytes), size_t(size));
}

bool GrSmartKeyboard::readLayoutImage(std::unique_ptr<uint8_t[]> bytes, size_t size)
{
  if (!bytes || size < header_size + layout_size) return false;
  const uint8_t* img = bytes.get();
  size_t n = get16(img);
  // Check everything before anything is kept, so that a malformed file loads nothing.
  auto malformed = [](const char* why) {
    std::fprintf(stderr, "ZADEDEVE: malformed keyboard layout file: %s\n", why);
    return false;
  };
  if (header_size + n * layout_size > size) return malformed("layout records past the end");
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* rec = img + header_size + i * layout_size;
    uint32_t count = get32(rec + dead_count_offset);
    // The count later serves as the index bound for dead[], so it is limited before anything is
    // stored.
    if (count > max_dead_tables) return malformed("too many dead-key tables");
    // Held in 64 bits, so adding 32-bit lengths from the file cannot wrap past the size checks.
    uint64_t off = get32(rec + dead_first_offset);
    for (uint32_t t = 0; t < count; ++t) {
      if (off + dead_header_size > size) return malformed("dead-key table past the end");
      uint64_t len = get32(img + off);
      uint64_t pairs = get32(img + off + 8);
      // Also forces len to cover at least the header, so the step to the next table always moves
      // forward.
      if (dead_header_size + pairs * dead_pair_size > len) return malformed("dead-key table shorter than its pairs");
      if (off + len > size) return malformed("dead-key pairs past the end");
      off += len;
    }
  }

  // Reached only after every check has passed, so a malformed file leaves the previous layouts in
  // use.
  dropLayouts();
  image = std::move(bytes);
  imageSize = size;
  img = image.get();
  for (size_t i = 0; i < n; ++i) {
    auto* l = new GrSmartKeyLayout(img + header_size + i * layout_size);
    uint32_t count = get32(l->rec + dead_count_offset);
    size_t off = get32(l->rec + dead_first_offset);
    for (uint32_t t = 0; t < count; ++t) {
      l->dead[t] = img + off;
      off += get32(img + off);
    }
    l->deadCount = int(count);
    appendLayout(l);
  }
  return true;
}

// When no name matches, the current layout stays as it was.
bool GrSmartKeyboard::selectLayout(const char16_t* name)
{
  for (GrSmartKeyLayout* l = first; l; l = l->next)
    if (l->nameMatches(name)) {
      current = l;
      return true;
    }
  return false;
}

int GrSmartKeyboard::translateKey(GrEvent* ev, uint8_t b)
{
  if (!current) return 0;
  // Bit 7 marks a release and the low seven bits give the key: 0x9E is the release of key 0x1E.
  bool pressed = !(b & 0x80);
  int s = b & 0x7F;
  // A press of a key already marked down is an auto-repeat.
  bool repeat = pressed && keyDown[s];
  keyDown[s] = pressed;
  ev->repeat = repeat;

  // Works on a copy: AltGr consumed by translate vanishes from this event's state but stays set in
  // the keyboard while the key is held.
  uint32_t f = flags;
  uint16_t c = 0;
  ev->keysym = current->translate(s, &f, &c);
  ev->textLength = 0;
  // Keys without a character, such as a plain Shift, skip this block, so a pending dead key
  // survives them.
  if (c) {
    ev->textLength = 1;
    ev->text[0] = c;
    auto* layout = static_cast<GrSmartKeyLayout*>(current);
    if (pressed) {
      if (deadIndex < 0) {
        int t = layout->findDeadKey(c);
        if (t >= 0) {
          // A dead key types nothing by itself; it waits for the next character.
          deadIndex = t;
          deadChar = c;
          ev->textLength = 0;
          ev->text[0] = 0;
        }
      } else {
        uint16_t combined = c;
        // Space yields the dead character itself. Otherwise a listed pair gives one combined
        // character, and an unlisted one gives both in the order typed: a dead acute followed by
        // an unpaired x produces two characters.
        if (c == 0x20) {
          ev->text[0] = deadChar;
        } else if (layout->combineDeadKey(deadIndex, &combined)) {
          ev->text[0] = combined;
        } else {
          ev->textLength = 2;
          ev->text[0] = deadChar;
          ev->text[1] = c;
        }
        deadIndex = -1;
        deadChar = 0;
      }
    }
  }
  updateModifiers(ev->keysym, pressed);
  ev->state = f;
  ev->time = 0;
  ev->window = nullptr;
  ev->code = pressed ? GR_KEY_PRESS : GR_KEY_RELEASE;
  return int(f);
}

// Bits 1 and 2 of pendingSwitch mean that Shift and Control went down with no other key since.
// Pressing Shift then Control gives 3; releasing Shift finds bit 2, switches layout and leaves 2;
// releasing Control then finds bit 1 clear and does not switch again.
void GrSmartKeyboard::updateModifiers(uint32_t keysym, bool pressed)
{
  using namespace grkey;
  switch (keysym) {
    case Scroll_Lock: toggleLock(GR_SCROLL_LOCK, pressed); break;
    case Insert: toggleLock(GR_INSERT, pressed); break;
    case Num_Lock: toggleLock(GR_NUM_LOCK, pressed); break;
    case Caps_Lock: toggleLock(GR_CAPS_LOCK, pressed); break;
    default: break;
  }
  switch (keysym) {
    case Shift_L:
    case Shift_R:
      if (pressed) {
        flags |= GR_SHIFT;
        pendingSwitch |= 1;
      } else {
        flags &= ~GR_SHIFT;
        // The bit is cleared after the call because nextLayout does nothing when pendingSwitch is
        // 0.
        if (pendingSwitch & 2) nextLayout();
        pendingSwitch &= ~1;
      }
      return;
    case Control_L:
    case Control_R:
      if (pressed) {
        flags |= GR_CONTROL;
        pendingSwitch |= 2;
      } else {
        flags &= ~GR_CONTROL;
        if (pendingSwitch & 1) nextLayout();
        pendingSwitch &= ~2;
      }
      return;
    case Alt_L:
      flags = pressed ? flags | GR_ALT : flags & ~GR_ALT;
      break;
    case Alt_R:
      flags = pressed ? flags | GR_ALT | GR_ALTGR : flags & ~(GR_ALT | GR_ALTGR);
      break;
    default: break;
  }
  // Any key other than Shift or Control, Alt included, cancels the switch, so Shift+Control+A
  // keeps the layout.
  pendingSwitch = 0;
}

void GrSmartKeyboard::toggleLock(uint32_t bit, bool pressed)
{
  if (pressed) {
    // Auto-repeat sends further presses while the key is held; heldLocks lets only the first one
    // flip the state.
    if (!(heldLocks & bit)) {
      flags ^= bit;
      heldLocks |= bit;
    }
  } else {
    heldLocks &= ~bit;
  }
  int leds = 0;
  if (flags & GR_CAPS_LOCK) leds |= GR_LED_CAPS;
  if (flags & GR_NUM_LOCK) leds |= GR_LED_NUM;
  if (flags & GR_SCROLL_LOCK) leds |= GR_LED_SCROLL;
  setLeds(leds);
}

void GrSmartKeyboard::nextLayout()
{
  if (!pendingSwitch) return;
  GrKeyLayout* was = current;
  GrSmartKeyLayout* cur = static_cast<GrSmartKeyLayout*>(current);
  // Wraps from the last layout to the first. With a single layout nothing changes, so there is no
  // beep.
  GrSmartKeyLayout* n = cur && cur->next ? cur->next : first;
  current = n;
  if (current != was) console_beep();
}

// Searches the layouts in list order, whichever one is current.
uint32_t GrSmartKeyboard::keysymForChar(uint16_t c)
{
  for (GrSmartKeyLayout* l = first; l; l = l->next)
    if (uint32_t ks = l->keysymForChar(c)) return ks;
  return 0;
}
