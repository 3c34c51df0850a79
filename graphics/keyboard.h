// The keyboard model: raw key numbers become key events with X keysyms, UTF-16 text and
// modifier flags, through the layouts of "keyboard.kbd" (format in graphics/keyboard_file.h).
// The console device below it (terminal, LEDs, console switching) is GrLinuxKeyboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/event.h"

class si_file;

// Modifier flags: the keyboard's flags word and the state of key events.
enum : uint32_t {
  GR_SHIFT = 0x001,
  GR_CAPS_LOCK = 0x002,
  GR_CONTROL = 0x004,
  GR_ALT = 0x008,
  GR_ALTGR = 0x010,
  GR_NUM_LOCK = 0x020,
  GR_SCROLL_LOCK = 0x040,
  GR_INSERT = 0x400,
};

// Console lock lights, as getLeds/setLeds exchange them.
enum : int { GR_LED_SCROLL = 1, GR_LED_NUM = 2, GR_LED_CAPS = 4 };

// X keysyms the model acts on.
namespace grkey {
constexpr uint32_t Scroll_Lock = 0xFF14, Insert = 0xFF63, Num_Lock = 0xFF7F, F1 = 0xFFBE, F10 = 0xFFC7,
                   Shift_L = 0xFFE1, Shift_R = 0xFFE2, Control_L = 0xFFE3, Control_R = 0xFFE4,
                   Caps_Lock = 0xFFE5, Alt_L = 0xFFE9, Alt_R = 0xFFEA;
}

class GrKeyLayout {
 public:
  virtual const uint8_t* record() const = 0;
  // Keysym of key `scancode`; with `character` non-null also the character the key types
  // under `*flags`, from which AltGr and Alt are removed when AltGr produced it.
  virtual uint32_t translate(int scancode, uint32_t* flags, uint16_t* character) = 0;
  virtual uint32_t keysymForChar(uint16_t character) { return 0; }
  virtual ~GrKeyLayout() = default;
};

// A layout whose record lies in the keyboard's file image (validated when loaded).
class GrSmartKeyLayout : public GrKeyLayout {
 public:
  explicit GrSmartKeyLayout(const uint8_t* record) : rec(record) {}
  ~GrSmartKeyLayout() override;
  const uint8_t* record() const override { return rec; }
  uint32_t translate(int scancode, uint32_t* flags, uint16_t* character) override;
  uint32_t keysymForChar(uint16_t character) override;
  virtual int findDeadKey(uint16_t character);
  virtual bool combineDeadKey(int index, uint16_t* character);

  // Whether `name` matches this layout's name (up to 8 units, a 0 ending either).
  bool nameMatches(const char16_t* name) const;

  GrSmartKeyLayout* next = nullptr;
  GrSmartKeyLayout* prev = nullptr;
  bool ownsRecord = false;  // never set here: the record belongs to the file image
  const uint8_t* rec;
  const uint8_t* dead[127] = {};
  int deadCount = 0;
};

class GrKeyboard {
 public:
  virtual ~GrKeyboard();
  virtual int translateKey(GrEvent* ev, uint8_t code) = 0;
  virtual uint32_t modifiers() { return flags; }
  virtual int getLeds() = 0;
  virtual void setLeds(int leds) = 0;
  virtual bool keyPending() = 0;
  virtual int readKey(GrEvent* ev) = 0;
  virtual uint32_t keysymForChar(uint16_t character) { return character; }
  virtual bool init();
  virtual bool shutdown() { return true; }
  virtual void refreshLocks() {}
  virtual void updateModifiers(uint32_t keysym, bool pressed) {}
  virtual void toggleLock(uint32_t bit, bool pressed) {}

  // Operations nothing in the program calls, kept for completeness of the model.
  void setModifiers(uint32_t f) { flags = f; }
  void appendLayout(GrSmartKeyLayout* layout);
  void removeLayout(GrSmartKeyLayout* layout);
  const uint8_t* currentRecord() const { return current ? current->record() : nullptr; }
  GrSmartKeyLayout* layoutAfter(GrSmartKeyLayout* layout) const { return layout ? layout->next : first; }
  GrKeyLayout* currentLayout() const { return current; }

 protected:
  // The lock-state step of init: flags cleared, locks taken from the console lights.
  void readLockState();

  GrKeyLayout* current = nullptr;
  uint8_t keyDown[128] = {};
  uint32_t flags = 0;
  uint32_t heldLocks = 0;
  GrSmartKeyLayout* first = nullptr;
  GrSmartKeyLayout* last = nullptr;
};

class GrSmartKeyboard : public GrKeyboard {
 public:
  ~GrSmartKeyboard() override;
  int translateKey(GrEvent* ev, uint8_t code) override;
  uint32_t keysymForChar(uint16_t character) override;
  bool init() override;
  bool shutdown() override;
  void updateModifiers(uint32_t keysym, bool pressed) override;
  void toggleLock(uint32_t bit, bool pressed) override;

  virtual bool loadLayoutFile(const char* name);
  virtual bool readLayouts(si_file* file);
  virtual void nextLayout();

  // Loads layouts from a file image already in memory (takes ownership). False, with
  // nothing loaded, when the image is malformed: too short, records or dead-key tables
  // outside the image, or more than 127 dead-key tables in a layout.
  bool readLayoutImage(std::unique_ptr<uint8_t[]> bytes, size_t size);
  bool selectLayout(const char16_t* name);

  // How the layout file is opened; the resource lookup by default. Tests point it at a
  // fixture file.
  static si_file* (*open_layout_file)(const char* name);

  // Largest layout file accepted (a corrupt size must not make us allocate gigabytes).
  static constexpr size_t max_file_size = 16u << 20;

 protected:
  void dropLayouts();

  std::unique_ptr<uint8_t[]> image;
  size_t imageSize = 0;
  uint8_t pendingSwitch = 0;  // 1: Shift went down, 2: Control went down
  uint16_t deadChar = 0;
  int deadIndex = -1;
};

// The process-wide keyboard (a GrLinuxKeyboard), null while none is open.
extern GrKeyboard* keyboard;
