// A scroll window: a scroll area holding one content window (its one child besides the
// bars and the corner), which it places at the scroll position. The content keeps its
// default size (or its fixed size); with LAYOUT_FILL_X or LAYOUT_FILL_Y it stretches to a
// larger viewport, and one smaller than the viewport can be centred or pushed right or down
// by its layout hints. Keys the focused child leaves alone scroll the window: the arrows by
// a line, Page Up and Page Down by a page, Home and End to the top and bottom.
#pragma once

#include "toolkit/FXScrollArea.h"

class FXScrollWindow : public FXScrollArea {
  FXDECLARE(FXScrollWindow)
public:
  FXScrollWindow(FXComposite* parent, FXuint opts = 0, FXint x = 0, FXint y = 0, FXint w = 0,
                 FXint h = 0);

  // The content window (null before one is added).
  FXWindow* contentWindow() const;
  FXint getContentWidth() override;
  FXint getContentHeight() override;
  void moveContents(FXint x, FXint y) override;
  void layout() override;

  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);
  // Scrolls the focused window into view (as far as it fits) after a focus move inside.
  long onFocusMoved(FXObject*, FXSelector, void*);
  // The update walk: the focus may have come in from outside (Tab, Shift+Tab, a hot key),
  // so a newly focused window inside is brought into view here too.
  long onUpdate(FXObject*, FXSelector, void*);

protected:
  FXScrollWindow() = default;
  // Where the content sits inside the viewport when it is smaller than it.
  void placement(FXint& x, FXint& y, FXint& w, FXint& h);
  // The new position a scrolling key asks for; false for other keys or a bar not shown.
  bool keyScroll(FXuint code, FXint& x, FXint& y) const;
  // Scrolls the innermost focused window below this one into view.
  void revealFocus();

  // The focused window last brought into view; only compared, never followed.
  const FXWindow* revealed = nullptr;
};
