// Shells: windows of the application's root (top-level windows, dialogs, popups). Tab and
// the arrow keys move the focus among the shell's windows, wrapping at the ends.
#pragma once

#include "toolkit/FXComposite.h"

class FXShell : public FXComposite {
  FXDECLARE(FXShell)
public:
  FXShell(FXApp* app, FXWindow* owner, FXuint opts, FXint x = 0, FXint y = 0, FXint w = 0,
          FXint h = 0);

  // The innermost window of the focus chain when it has the focus, else null.
  FXWindow* getFocusedWindow() const override;
  // Creates the layer window and the children, takes the default size where the width or
  // height is 0 or 1, casts the drop shadow and gives the initial window the focus.
  void create() override;
  // Lays the shell out at the next update walk; the parent is not asked.
  void recalc() override;
  // Raises the owner's shell first, so an owned window stays above its owner.
  void raise() override;
  // A shown shell that takes the focus becomes the application's active window and gives
  // it back to the window that had it when the shell lost it; one that loses it hands the
  // focus back to its owner's shell.
  void setFocus() override;
  void killFocus() override;
  // Called by create before the shell sizes itself; top-level windows update their frame.
  virtual void updateDecorations() {}
  // The windows this shell's owner-shell owns follow it: 0 hide, 1 show again, 2 destroy,
  // 3 raise, 4 select, 5 deselect.
  long onCmdOwnerState(FXObject*, FXSelector, void*);
  // The end of a modal loop raises the owner's shell.
  long onModal(FXObject*, FXSelector, void*);
  // The target hears of it; the position comes from the event, a new size is stored and
  // laid out.
  long onConfigure(FXObject*, FXSelector, void*);
  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);
  long onFocusNext(FXObject*, FXSelector, void*);
  long onFocusPrev(FXObject*, FXSelector, void*);

protected:
  FXShell() = default;
  // What create does once the windows exist: the default size, the shadow and the initial
  // focus.
  void createFinish();

private:
  void passReturnToDefault(FXSelector sel, void* ptr);
  // The focused window when the shell last lost the focus: it gets it back when the shell
  // does, as a top-level window of a windowing system keeps its focus chain.
  FXWindow* lostFocus = nullptr;
};
