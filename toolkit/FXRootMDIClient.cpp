/*
 * Fills the desktop background, offering each themed paint to the theme before the inherited
 * paint.
 */
#include "toolkit/FXRootMDIClient.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXTheme.h"

FXIMPLEMENT(FXRootMDIClient, FXMDIClient, nullptr, 0)

FXRootMDIClient::FXRootMDIClient(FXComposite* p, FXuint opts, FXint x, FXint y, FXint w, FXint h)
    : FXMDIClient(p, opts, x, y, w, h) {
  backColor = DESKTOP_COLOR;
}

void FXRootMDIClient::paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  FXTheme* th = app ? app->getTheme() : nullptr;
  FXDCWindow* dw = dynamic_cast<FXDCWindow*>(&dc);
  // A dc that is not an FXDCWindow skips the theme and gets the plain paint.
  if (th && dw && th->drawDesktop(*dw, this)) return;
  paint(dc, x, y, w, h);
}
