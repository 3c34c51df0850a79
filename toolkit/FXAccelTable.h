// Accelerator tables: hot keys (key symbol | modifiers << 16) that send their own messages
// to a target when pressed and released.
#pragma once

#include <vector>

#include "toolkit/FXWindow.h"

class FXAccelTable : public FXObject {
  FXDECLARE(FXAccelTable)
public:
  FXAccelTable() = default;

  // Registers (or re-registers) a hot key; by default the target receives SEL_KEYPRESS and
  // SEL_KEYRELEASE with ID_HOTKEY and the event.
  void addAccel(FXHotKey hotkey, FXObject* target = nullptr,
                FXSelector seldn = FXSEL(SEL_KEYPRESS, FXWindow::ID_HOTKEY),
                FXSelector selup = FXSEL(SEL_KEYRELEASE, FXWindow::ID_HOTKEY));
  void removeAccel(FXHotKey hotkey);
  bool hasAccel(FXHotKey hotkey) const;
  FXObject* targetOfAccel(FXHotKey hotkey) const;

  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);

private:
  struct Entry {
    FXHotKey code;
    FXObject* target;
    FXSelector messagedn;
    FXSelector messageup;
  };
  const Entry* lookup(void* ptr) const;
  std::vector<Entry> entries;
};

// The hot key of a label text: Alt with the key of the character after the first single
// '&' (a letter or digit, looked up in the keyboard layouts), 0 when there is none, when
// the character is on no layout, or before the keyboard is open. The scan ends at a tab.
FXHotKey fxparseHotKey(const FXwchar* text);
// The keyboard lookup that fxparseHotKey uses; null while the keyboard is not open.
typedef FXuint (*FXKeysymForChar)(FXwchar c);
void fxsetKeysymLookup(FXKeysymForChar lookup);
