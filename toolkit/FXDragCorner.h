// The grip in the bottom-right corner of a resizable window. Dragging it with the left
// button shows an inverted outline of the new size on the root window, over everything,
// and resizes the enclosing top window once, when the button is released.
#pragma once

#include "toolkit/FXWindow.h"

class FXDragCorner : public FXWindow {
  FXDECLARE(FXDragCorner)
public:
  explicit FXDragCorner(FXWindow* parent);

  FXint getDefaultWidth() override { return 17; }
  FXint getDefaultHeight() override { return 17; }
  // Fills the area with the back colour and draws three shadow and three hilite stripes.
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  // Asks the theme first.
  void paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

  void setHiliteColor(FXColor c);
  FXColor getHiliteColor() const { return hiliteColor; }
  void setShadowColor(FXColor c);
  FXColor getShadowColor() const { return shadowColor; }
  // The outline while dragging (the top window's size so far; 0 when idle).
  FXint getDragWidth() const { return dragWidth; }
  FXint getDragHeight() const { return dragHeight; }

  void save(FXStream& store) const override;
  void load(FXStream& store) override;

  long onLeftBtnPress(FXObject*, FXSelector, void*);
  long onLeftBtnRelease(FXObject*, FXSelector, void*);
  long onMotion(FXObject*, FXSelector, void*);

protected:
  FXDragCorner() = default;
  // The top window the corner resizes: its shell, when that is a top window that is not
  // maximised; null otherwise.
  FXWindow* target() const;
  // The pointer of an event in the top window's coordinates, held at the minimum.
  void pointerIn(FXWindow* top, const void* ptr, FXint& x, FXint& y) const;
  // Draws (or, drawn twice, erases) the outline of the drag size at the top window.
  void drawOutline(FXWindow* top);

  FXColor hiliteColor = 0xffffffff;
  FXColor shadowColor = 0xff808080;
  FXint dragWidth = 0, dragHeight = 0;
  FXint offsetX = 0, offsetY = 0;
  FXint minX = 0, minY = 0;
};
