// Push buttons: a label that sends SEL_COMMAND to its target when clicked, or when Space
// or Return is pressed and released while it has the focus (Return also while it is the
// default button and the focus is on no other button). A button
// with BUTTON_DEFAULT becomes the shell's default while it has the focus and hands the
// default back to the initial one when it loses it.
#pragma once

#include "toolkit/FXLabel.h"

enum : FXuint {
  BUTTON_AUTOGRAY = 0x00800000,
  BUTTON_AUTOHIDE = 0x01000000,
  BUTTON_TOOLBAR = 0x02000000,
  BUTTON_DEFAULT = 0x04000000,
  BUTTON_INITIAL = 0x08000000,
  BUTTON_NORMAL = FRAME_RAISED | FRAME_THICK | JUSTIFY_NORMAL | ICON_BEFORE_TEXT
};

enum { STATE_UP = 0, STATE_DOWN = 1, STATE_ENGAGED = 2 };

class FXButton : public FXLabel {
  FXDECLARE(FXButton)
public:
  FXButton(FXWindow* parent, const FXWString& text, FXIcon* icon = nullptr,
           FXObject* target = nullptr, FXSelector sel = 0, FXuint opts = BUTTON_NORMAL,
           FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0, FXint pl = DEFAULT_PAD,
           FXint pr = DEFAULT_PAD, FXint pt = DEFAULT_PAD, FXint pb = DEFAULT_PAD);

  bool canFocus() const override { return true; }
  // The rim of the default button is drawn, so a change of the default repaints it.
  void setDefault(FXuchar enable = DEFAULT_TRUE) override;
  // The XP look: the button drawn from its own image strips (framed or toolbar), then its
  // icon and label.
  void paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  // The stock look: raised, sunken while pressed, a black rim around the default button
  // and a focus rectangle inside the border of the focused one.
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  void setState(FXint s);
  FXint getState() const { return state_; }

  long onLeftBtnPress(FXObject*, FXSelector, void*);
  long onLeftBtnRelease(FXObject*, FXSelector, void*);
  long onEnter(FXObject*, FXSelector, void*);
  long onLeave(FXObject*, FXSelector, void*);
  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);
  long onHotKeyPress(FXObject*, FXSelector, void*);
  long onHotKeyRelease(FXObject*, FXSelector, void*);
  long onFocusIn(FXObject*, FXSelector, void*);
  long onFocusOut(FXObject*, FXSelector, void*);
  long onUngrabbed(FXObject*, FXSelector, void*);
  long onCheck(FXObject*, FXSelector, void*);
  long onUncheck(FXObject*, FXSelector, void*);

protected:
  void redrawShellDefault();
  FXButton() = default;
  bool pressKey(const void* ptr) const;
  bool looksDefault() const;
  void click();
  FXint state_ = STATE_UP;
};
