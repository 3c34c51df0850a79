/*
 * Runs a dialog as a blocking call and turns user actions into its result. execute shows the
 * window and waits in the application's modal loop until end stops that loop with a code, then
 * destroys the window. Escape and closing are sent back through handle as ID_CANCEL commands, so
 * they take the same path as a cancel button.
 */
#include "toolkit/FXDialogBox.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXEvent.h"
#include "toolkit/fxkeys.h"

// Chores and timeouts are mapped to cancel too, so a timer aimed at the dialog with ID_CANCEL
// dismisses it with result 0.
FXDEFMAP(FXDialogBox) FXDialogBoxMap[] = {
    FXMAPFUNC(SEL_COMMAND, FXDialogBox::ID_ACCEPT, FXDialogBox::onCmdAccept),
    FXMAPFUNC(SEL_COMMAND, FXDialogBox::ID_CANCEL, FXDialogBox::onCmdCancel),
    FXMAPFUNC(SEL_CHORE, FXDialogBox::ID_CANCEL, FXDialogBox::onCmdCancel),
    FXMAPFUNC(SEL_TIMEOUT, FXDialogBox::ID_CANCEL, FXDialogBox::onCmdCancel),
    FXMAPFUNC(SEL_KEYPRESS, 0, FXDialogBox::onKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, 0, FXDialogBox::onKeyRelease),
    FXMAPFUNC(SEL_CLOSE, 0, FXDialogBox::onClose),
};
FXIMPLEMENT(FXDialogBox, FXTopWindow, FXDialogBoxMap, ARRAYNUMBER(FXDialogBoxMap))

FXDialogBox::FXDialogBox(FXApp* a, const FXWString& t, FXuint opts, FXint x, FXint y, FXint w,
                         FXint h, FXint pl, FXint pr, FXint pt, FXint pb, FXint hs, FXint vs)
    : FXTopWindow(a, t, opts, x, y, w, h, pl, pr, pt, pb, hs, vs) {}

FXDialogBox::FXDialogBox(FXWindow* own, const FXWString& t, FXuint opts, FXint x, FXint y,
                         FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb, FXint hs,
                         FXint vs)
    : FXTopWindow(own, t, opts, x, y, w, h, pl, pr, pt, pb, hs, vs) {}

// The code is kept before destroy runs. Without an application no loop runs and the result is 0,
// the same as cancel.
FXint FXDialogBox::execute(FXuint placement) {
  create();
  show(placement);
  const FXint code = app ? app->runModalFor(this) : 0;
  destroy();
  return code;
}

// Only stops the loop and hides; destroying is left to execute, once runModalFor has returned.
void FXDialogBox::end(FXint code) {
  if (app) app->stopModal(this, code);
  hide();
}

long FXDialogBox::onCmdAccept(FXObject*, FXSelector, void*) {
  end(1);
  return 1;
}

long FXDialogBox::onCmdCancel(FXObject*, FXSelector, void*) {
  end(0);
  return 1;
}

// Claims Escape without acting on it; the cancel follows on release.
long FXDialogBox::onKeyPress(FXObject* sender, FXSelector sel, void* ptr) {
  if (FXTopWindow::onKeyPress(sender, sel, ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  return ev && static_cast<FXuint>(ev->code) == KEY_Escape;
}

// The base class goes first, so a release it handles never cancels the dialog.
long FXDialogBox::onKeyRelease(FXObject* sender, FXSelector sel, void* ptr) {
  if (FXTopWindow::onKeyRelease(sender, sel, ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (ev && static_cast<FXuint>(ev->code) == KEY_Escape) {
    // Dispatched by message instead of calling end(0), so a subclass that maps ID_CANCEL itself
    // also sees Escape.
    handle(this, FXSEL(SEL_COMMAND, ID_CANCEL), nullptr);
    return 1;
  }
  return 0;
}

long FXDialogBox::onClose(FXObject*, FXSelector, void* ptr) {
  // A target answering 1 keeps the dialog open; otherwise closing cancels.
  if (target && target->handle(this, FXSEL(SEL_CLOSE, message), ptr)) return 1;
  handle(this, FXSEL(SEL_COMMAND, ID_CANCEL), nullptr);
  return 1;
}
