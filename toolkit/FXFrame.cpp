#include "toolkit/FXFrame.h"

#include "toolkit/FXApp.h"

FXIMPLEMENT(FXFrame, FXWindow, nullptr, 0)

FXint fxframeBorderWidth(FXuint style) {
  if (style & FRAME_THICK) return 2;
  if (style & (FRAME_SUNKEN | FRAME_RAISED)) return 1;
  return 0;
}

FXFrame::FXFrame(FXWindow* p, FXuint opts, FXint x, FXint y, FXint w, FXint h, FXint pl, FXint pr,
                 FXint pt, FXint pb)
    : FXWindow(p, opts, x, y, w, h), padtop(pt), padbottom(pb), padleft(pl), padright(pr),
      border(fxframeBorderWidth(opts)) {
  if (app) {
    baseColor = app->getBaseColor();
    hiliteColor = app->getHiliteColor();
    shadowColor = app->getShadowColor();
    borderColor = app->getBorderColor();
    backColor = app->getBaseColor();
  }
}

void FXFrame::setFrameStyle(FXuint style) {
  FXuint opts = (options & ~FRAME_MASK) | (style & FRAME_MASK);
  if (opts != options) {
    options = opts;
    border = fxframeBorderWidth(opts);
    recalc();
  }
}
