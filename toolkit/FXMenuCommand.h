// Menu commands: menu entries that send SEL_COMMAND to their target when chosen by a click
// (the release over the highlighted entry), by Return or Space while highlighted, by their
// hot key while the pane is up, or by their accelerator at any time. The text is
// "label\taccelerator\thelp": the accelerator (for example "Ctrl+O") is shown right of the
// label and registered in the accelerator table of the pane owner's shell. The target's
// answers to SEL_UPDATE (ID_ENABLE, ID_DISABLE, ID_CHECK, ID_UNCHECK) enable, disable and
// check the entry; a check mark or a radio dot is drawn left of the label.
#pragma once

#include "toolkit/FXMenuCaption.h"

class FXAccelTable;

// The key of an accelerator text: modifiers ("Ctrl", "Ctl", "Shift", "Alt", "Meta", joined
// by '-' or '+') and one character or key name (F1 to F35, Del, Ins, Esc, Enter, Tab, Space,
// BackSpace, Home, End, PgUp, PgDn, Left, Up, Right, Down), as key symbol | modifiers << 16;
// 0 when the text names no key.
FXHotKey fxparseAccel(const FXWString& text);

class FXMenuCommand : public FXMenuCaption {
  FXDECLARE(FXMenuCommand)
public:
  FXMenuCommand(FXComposite* p, const FXWString& text, FXIcon* ic = nullptr,
                FXObject* tgt = nullptr, FXSelector sel = 0, FXuint opts = 0);
  ~FXMenuCommand() override;

  void setAccelText(const FXWString& text);
  const FXWString& getAccelText() const { return accel; }
  FXHotKey getAccelKey() const { return acckey; }

  void check();
  void uncheck();
  bool isChecked() const { return checked; }
  void checkRadio();
  void uncheckRadio();
  bool isRadioChecked() const { return radio; }

  // Enabled entries take the focus, which is their highlight.
  bool canFocus() const override { return true; }
  void setFocus() override;
  void killFocus() override;
  FXint getDefaultWidth() override;
  // Stock look: the theme's menu item first on themed screens.
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  void paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

  long onEnter(FXObject*, FXSelector, void*);
  long onLeave(FXObject*, FXSelector, void*);
  long onButtonPress(FXObject*, FXSelector, void*);
  long onButtonRelease(FXObject*, FXSelector, void*);
  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);
  long onHotKeyPress(FXObject*, FXSelector, void*);
  long onHotKeyRelease(FXObject*, FXSelector, void*);
  long onCmdAccel(FXObject*, FXSelector, void*);
  long onCheck(FXObject*, FXSelector, void*);
  long onUncheck(FXObject*, FXSelector, void*);

protected:
  FXMenuCommand() = default;
  // Closes the pane, then sends the command to the target.
  void activate();
  // The accelerator table of the shell of the pane's owner (null when there is none).
  FXAccelTable* ownerTable() const;
  // The pane's hot-key table (null outside a popup).
  FXAccelTable* paneTable() const;
  void registerKeys();
  void unregisterKeys();

  FXWString accel;
  FXHotKey acckey = 0;
  FXAccelTable* accelIn = nullptr;   // the table holding the accelerator
  FXAccelTable* hotkeyIn = nullptr;  // the table holding the hot key
  bool checked = false;
  bool radio = false;
};
