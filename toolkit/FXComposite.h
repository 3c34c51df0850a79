// Composite windows: windows with children. The default size covers the children, keys go
// to the focus child first, and focus moves between the children in list order.
#pragma once

#include "toolkit/FXWindow.h"

class FXComposite : public FXWindow {
  FXDECLARE(FXComposite)
public:
  FXComposite(FXWindow* parent, FXuint opts = 0, FXint x = 0, FXint y = 0, FXint w = 0,
              FXint h = 0);
  FXComposite(FXApp* app, FXWindow* owner, FXuint opts, FXint x, FXint y, FXint w, FXint h);

  bool isComposite() const override { return true; }
  // The largest right and bottom edge of the shown children.
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  void layout() override;
  // The widest and highest default size among the shown children.
  FXint maxChildWidth() const;
  FXint maxChildHeight() const;
  // Passes keys to the focus child first.
  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);
  // Moves the focus to the next or previous child that takes it; false at the end.
  long onFocusNext(FXObject*, FXSelector, void*);
  long onFocusPrev(FXObject*, FXSelector, void*);
  long onCmdUpdate(FXObject*, FXSelector, void*);

  // With FLAG_WINDOWLESSCHILDREN the composite paints itself and then its windowless
  // children (through the back buffer with FLAG_BUFFERED); otherwise as every window.
  using FXWindow::repaint;
  void repaint(FXDC* dc, FXint x, FXint y, FXint w, FXint h) override;
  // Paints the shown windowless children inside the rectangle into dc, each clipped to
  // what is left of the rectangle and of dc's clip: an earlier child covers a later one.
  void paintWindowlessChildren(FXDCWindow& dc, FXint x, FXint y, FXint w, FXint h);

protected:
  FXComposite() = default;
};

// Whether w, or a window inside it, can take the focus; gives it the focus then.
bool fxfocusInto(FXWindow* w, bool forward);
