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
  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);
  long onFocusNext(FXObject*, FXSelector, void*);
  long onFocusPrev(FXObject*, FXSelector, void*);

protected:
  FXShell() = default;
};
