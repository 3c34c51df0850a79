// Radio buttons: a label with a round box that is either set or not. A click, Space or the
// label's hot key sets it; it then asks its parent to clear the other radios of the group
// (SEL_UNCHECK_OTHER, which a group box answers by sending SEL_UNCHECK_RADIO to its other
// children) and sends SEL_COMMAND with 1 to the target. Radios that share a target instead
// of a group box are kept exclusive by the target's SEL_UPDATE answer (ID_CHECK to the
// radio of the current choice, ID_UNCHECK to the others). The arrows move through the
// radios of the same parent and choose the one they reach, as a press there would (Down
// and Right to the next, Up and Left to the previous, round from the last to the first).
#pragma once

#include "toolkit/FXCheckButton.h"

enum : FXuint {
  RADIOBUTTON_AUTOGRAY = CHECKBUTTON_AUTOGRAY,
  RADIOBUTTON_AUTOHIDE = CHECKBUTTON_AUTOHIDE,
  RADIOBUTTON_NORMAL = JUSTIFY_NORMAL | ICON_BEFORE_TEXT
};

class FXRadioButton : public FXCheckBox {
  FXDECLARE(FXRadioButton)
public:
  FXRadioButton(FXWindow* parent, const FXWString& text, FXObject* target = nullptr,
                FXSelector sel = 0, FXuint opts = RADIOBUTTON_NORMAL, FXint x = 0, FXint y = 0,
                FXint w = 0, FXint h = 0, FXint pl = DEFAULT_PAD, FXint pr = DEFAULT_PAD,
                FXint pt = DEFAULT_PAD, FXint pb = DEFAULT_PAD);

  // The dot of a set radio.
  void setRadioColor(FXColor c);
  FXColor getRadioColor() const { return radioColor; }
  // The disk inside the ring (the base colour is used while disabled or MAYBE).
  void setDiskColor(FXColor c);
  FXColor getDiskColor() const { return boxColor; }
  void drawBox(FXDC& dc, FXint x, FXint y) override;

  // Another radio of the group was set.
  long onUncheckRadio(FXObject*, FXSelector, void*);
  long onKeyPress(FXObject*, FXSelector, void*);

protected:
  FXRadioButton() = default;
  // A press always sets the radio; only a change tells the group and the target.
  FXuchar toggled(FXuchar) const override { return TRUE; }
  void changed() override;
  // The shown, enabled radio of the same parent `step` radios on (1 or -1), round the
  // ends; null when this one is the only one.
  FXRadioButton* neighbour(FXint step) const;

  FXColor radioColor = 0xff000000;
};
