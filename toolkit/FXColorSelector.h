// The colour chooser inside the colour dialog: a well showing the colour, and hue,
// saturation and value, red, green, blue and alpha, each set by a slider or a text field.
// Every change the user makes is told to the target as SEL_CHANGED with the colour as the
// message data. The OK and Cancel buttons are the dialog's to connect.
#pragma once

#include "toolkit/FXPacker.h"

class FXButton;
class FXColorWell;
class FXLabel;
class FXSlider;
class FXTextField;

// Hue in degrees [0, 360), saturation and value in [0, 1].
void fxrgb_to_hsv(FXfloat& h, FXfloat& s, FXfloat& v, FXfloat r, FXfloat g, FXfloat b);
void fxhsv_to_rgb(FXfloat& r, FXfloat& g, FXfloat& b, FXfloat h, FXfloat s, FXfloat v);

class FXColorSelector : public FXPacker {
  FXDECLARE(FXColorSelector)
public:
  // The channels in the order of their rows.
  enum Channel : FXint { HUE = 0, SATURATION, VALUE, RED, GREEN, BLUE, ALPHA };
  static constexpr FXint CHANNELS = 7;
  enum {
    ID_WELL = FXPacker::ID_LAST,
    ID_SLIDER,                                       // + channel
    ID_TEXT = static_cast<FXint>(ID_SLIDER) + CHANNELS,  // + channel
    ID_LAST = static_cast<FXint>(ID_TEXT) + CHANNELS
  };

  FXColorSelector(FXWindow* parent, FXObject* target = nullptr, FXSelector sel = 0,
                  FXuint opts = 0, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0);

  void setRGBA(FXColor clr);
  FXColor getRGBA() const { return rgba; }
  void setOpaqueOnly(bool on);
  bool isOpaqueOnly() const { return opaqueOnly; }
  // The value a channel shows: degrees for hue, percent for saturation and value, 0-255
  // for the others.
  FXint channelValue(Channel c) const;
  // Sets a channel as the user would (the target hears SEL_CHANGED).
  void setChannel(Channel c, FXint value);
  FXButton* acceptButton() const { return accept; }
  FXButton* cancelButton() const { return cancel; }
  FXColorWell* well() const { return wellWindow; }
  FXSlider* slider(Channel c) const { return sliders[c]; }
  FXTextField* textField(Channel c) const { return fields[c]; }

  long onChgSlider(FXObject*, FXSelector, void*);
  long onCmdText(FXObject*, FXSelector, void*);
  long onWellChanged(FXObject*, FXSelector, void*);

protected:
  FXColorSelector() = default;
  // The controls show the current colour.
  void showColor();
  void changedByUser();
  static FXint channelMax(Channel c);

  FXColor rgba = 0xff000000u;
  FXfloat hsv[3] = {0.0f, 0.0f, 0.0f};
  bool opaqueOnly = false;
  FXColorWell* wellWindow = nullptr;
  FXSlider* sliders[CHANNELS] = {};
  FXTextField* fields[CHANNELS] = {};
  FXLabel* labels[CHANNELS] = {};
  FXButton* accept = nullptr;
  FXButton* cancel = nullptr;
};
