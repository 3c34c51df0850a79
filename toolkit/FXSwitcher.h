// Switchers: a packer that shows one of its children (the current panel) over the whole
// inside and hides the others. The default size covers every panel, or only the current
// one across a collapsed direction (SWITCHER_HCOLLAPSE, SWITCHER_VCOLLAPSE). Commands
// ID_OPEN_FIRST + n switch to panel n (their update checks the sender while n is current);
// setCurrent with notify tells the target SEL_COMMAND with the panel's index.
#pragma once

#include "toolkit/FXPacker.h"

enum : FXuint {
  SWITCHER_HCOLLAPSE = 0x00020000,
  SWITCHER_VCOLLAPSE = 0x00040000
};

class FXSwitcher : public FXPacker {
  FXDECLARE(FXSwitcher)
public:
  enum {
    ID_OPEN_FIRST = FXPacker::ID_LAST,
    ID_OPEN_SECOND,
    ID_OPEN_THIRD,
    ID_OPEN_FOURTH,
    ID_OPEN_FIFTH,
    ID_OPEN_SIXTH,
    ID_OPEN_SEVENTH,
    ID_OPEN_EIGHTH,
    ID_OPEN_NINETH,
    ID_OPEN_TENTH,
    ID_OPEN_LAST = ID_OPEN_FIRST + 100,
    ID_LAST
  };

  FXSwitcher(FXWindow* parent, FXuint opts = 0, FXint x = 0, FXint y = 0, FXint w = 0,
             FXint h = 0, FXint pl = DEFAULT_SPACING, FXint pr = DEFAULT_SPACING,
             FXint pt = DEFAULT_SPACING, FXint pb = DEFAULT_SPACING);

  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  void layout() override;
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

  // Shows panel n (ignored outside the panels); notify sends the target SEL_COMMAND with n.
  void setCurrent(FXint panel, bool notify = false);
  FXint getCurrent() const { return current; }
  void setSwitcherStyle(FXuint style);
  FXuint getSwitcherStyle() const;

  long onCmdOpen(FXObject*, FXSelector, void*);
  long onUpdOpen(FXObject*, FXSelector, void*);

protected:
  FXSwitcher() = default;
  // The panels' largest size in one direction (size gives a panel's), or only the current
  // panel's when that direction is collapsed.
  FXint panelsExtent(bool collapsed, FXint (*size)(FXWindow*)) const;
  FXint current = 0;
};
