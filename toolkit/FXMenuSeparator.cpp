#include "toolkit/FXMenuSeparator.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXDC.h"

FXIMPLEMENT(FXMenuSeparator, FXWindow, nullptr, 0)

FXMenuSeparator::FXMenuSeparator(FXComposite* p, FXuint opts) : FXWindow(p, opts, 0, 0, 0, 0) {
  if (app) {
    hiliteColor = app->getHiliteColor();
    shadowColor = app->getShadowColor();
    backColor = app->getBaseColor();
  }
  flags |= FLAG_SHOWN;
}

void FXMenuSeparator::setHiliteColor(FXColor c) {
  if (c == hiliteColor) return;
  hiliteColor = c;
  update();
}

void FXMenuSeparator::setShadowColor(FXColor c) {
  if (c == shadowColor) return;
  shadowColor = c;
  update();
}

void FXMenuSeparator::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  dc.setForeground(backColor);
  dc.fillRectangle(x, y, w, h);
  // A shadow line over a lit one across the middle, one pixel in from each side.
  const FXint my = height / 2 - 1;
  dc.setForeground(shadowColor);
  dc.fillRectangle(1, my, width - 2, 1);
  dc.setForeground(hiliteColor);
  dc.fillRectangle(1, my + 1, width - 2, 1);
}
