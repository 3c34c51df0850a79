// The theme the application asks before drawing widgets. The plain theme answers nothing,
// so widgets draw in the stock way; richer themes derive from it.
#pragma once

#include "toolkit/FXObject.h"

class FXApp;

class FXTheme : public FXObject {
  FXDECLARE(FXTheme)
public:
  FXTheme() = default;
  explicit FXTheme(FXApp* a) : app(a) {}
  // Theme colour n (0 base, 1 border, 2 hilite, 3 shadow, 4 fore, 5 back, 6 selection fore,
  // 7 selection back, 8 packer border ...); false when the theme has no own colour.
  virtual bool getColor(FXint index, FXColor& color);
  virtual void create() {}
  virtual void destroy() {}
  // Whether widgets are painted through the theme (the themed paint method).
  virtual bool isThemed() const { return false; }

protected:
  FXApp* app = nullptr;
};
