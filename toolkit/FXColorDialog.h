// The colour dialog: a colour selector with OK and Cancel. While the user changes the
// colour the dialog tells its target SEL_CHANGED with the colour; OK tells SEL_COMMAND with
// the final colour and ends execute with 1, Cancel (or Escape, or closing) ends it with 0.
#pragma once

#include "toolkit/FXDialogBox.h"

class FXColorSelector;

class FXColorDialog : public FXDialogBox {
  FXDECLARE(FXColorDialog)
public:
  enum { ID_COLORSELECTOR = FXDialogBox::ID_LAST, ID_LAST };

  FXColorDialog(FXWindow* owner, const FXWString& title, FXuint opts = 0, FXint x = 0,
                FXint y = 0, FXint w = 0, FXint h = 0);
  FXColorDialog(FXApp* app, const FXWString& title, FXuint opts = 0, FXint x = 0, FXint y = 0,
                FXint w = 0, FXint h = 0);

  void setRGBA(FXColor clr);
  FXColor getRGBA() const;
  void setOpaqueOnly(bool on);
  bool isOpaqueOnly() const;
  FXColorSelector* selector() const { return colorbox; }

  long onChgColor(FXObject*, FXSelector, void*);
  long onCmdAccept(FXObject*, FXSelector, void*);

protected:
  FXColorDialog() = default;
  void build();

  FXColorSelector* colorbox = nullptr;
};
