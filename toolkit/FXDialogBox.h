// Dialog boxes: top windows run in a modal loop by execute, ended by ID_ACCEPT (result 1)
// or ID_CANCEL (result 0). Escape and closing the window cancel.
#pragma once

#include "toolkit/FXTopWindow.h"

class FXDialogBox : public FXTopWindow {
  FXDECLARE(FXDialogBox)
public:
  enum { ID_CANCEL = FXTopWindow::ID_LAST, ID_ACCEPT, ID_LAST };

  FXDialogBox(FXApp* app, const FXWString& title, FXuint opts = DECOR_TITLE | DECOR_BORDER,
              FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0, FXint pl = 10, FXint pr = 10,
              FXint pt = 10, FXint pb = 10, FXint hs = 4, FXint vs = 4);
  FXDialogBox(FXWindow* owner, const FXWString& title, FXuint opts = DECOR_TITLE | DECOR_BORDER,
              FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0, FXint pl = 10, FXint pr = 10,
              FXint pt = 10, FXint pb = 10, FXint hs = 4, FXint vs = 4);

  // Creates the dialog, shows it with a placement code, runs its modal loop and destroys
  // it; the result of accept or cancel.
  virtual FXint execute(FXuint placement = PLACEMENT_CURSOR);

  long onCmdAccept(FXObject*, FXSelector, void*);
  long onCmdCancel(FXObject*, FXSelector, void*);
  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);
  long onClose(FXObject*, FXSelector, void*);

protected:
  FXDialogBox() = default;
  void end(FXint code);
};
