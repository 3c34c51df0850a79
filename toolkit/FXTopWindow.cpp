#include "toolkit/FXTopWindow.h"

#include "toolkit/FXAccelTable.h"
#include "toolkit/FXApp.h"

FXDEFMAP(FXTopWindow) FXTopWindowMap[] = {
    FXMAPFUNC(SEL_CLOSE, 0, FXTopWindow::onClose),
};
FXIMPLEMENT(FXTopWindow, FXShell, FXTopWindowMap, ARRAYNUMBER(FXTopWindowMap))

FXTopWindow::FXTopWindow(FXApp* a, const FXWString& t, FXuint opts, FXint x, FXint y, FXint w,
                         FXint h, FXint pl, FXint pr, FXint pt, FXint pb, FXint hs, FXint vs)
    : FXShell(a, nullptr, opts, x, y, w, h), title(t), padtop(pt), padbottom(pb), padleft(pl),
      padright(pr), hspacing(hs), vspacing(vs) {
  if (app) backColor = app->getBaseColor();
  accelTable = new FXAccelTable;
}

FXTopWindow::FXTopWindow(FXWindow* own, const FXWString& t, FXuint opts, FXint x, FXint y,
                         FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb, FXint hs,
                         FXint vs)
    : FXShell(own ? own->getApp() : nullptr, own, opts, x, y, w, h), title(t), padtop(pt),
      padbottom(pb), padleft(pl), padright(pr), hspacing(hs), vspacing(vs) {
  if (app) backColor = app->getBaseColor();
  accelTable = new FXAccelTable;
}

FXTopWindow::~FXTopWindow() {
  // The windows inside find no table any more when they take their keys out.
  delete accelTable;
  accelTable = nullptr;
}

void FXTopWindow::layout() {
  fxpackChildren(this, packSpec());
  FXShell::layout();
}

void FXTopWindow::setDecorations(FXuint decorations) {
  options = (options & ~DECOR_ALL) | (decorations & DECOR_ALL);
  recalc();
}

void FXTopWindow::setPackingHints(FXuint ph) {
  const FXuint kPack = PACK_UNIFORM_HEIGHT | PACK_UNIFORM_WIDTH;
  options = (options & ~kPack) | (ph & kPack);
  recalc();
}

long FXTopWindow::onClose(FXObject*, FXSelector, void* ptr) {
  // A target answering 1 keeps the window open.
  if (target && target->handle(this, FXSEL(SEL_CLOSE, message), ptr)) return 1;
  hide();
  return 1;
}
