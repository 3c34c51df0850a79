// Menu separators: a grooved line between groups of menu entries; takes no input and is
// skipped by the keyboard.
#pragma once

#include "toolkit/FXWindow.h"

class FXComposite;

class FXMenuSeparator : public FXWindow {
  FXDECLARE(FXMenuSeparator)
public:
  explicit FXMenuSeparator(FXComposite* p, FXuint opts = 0);

  FXint getDefaultWidth() override { return 1; }
  FXint getDefaultHeight() override { return 8; }
  void setHiliteColor(FXColor c);
  FXColor getHiliteColor() const { return hiliteColor; }
  void setShadowColor(FXColor c);
  FXColor getShadowColor() const { return shadowColor; }
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

protected:
  FXMenuSeparator() = default;
  FXColor hiliteColor = 0xffffffff;
  FXColor shadowColor = 0xff808080;
};
