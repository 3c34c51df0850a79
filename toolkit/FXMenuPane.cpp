#include "toolkit/FXMenuPane.h"

FXIMPLEMENT(FXMenuPane, FXPopup, nullptr, 0)

FXMenuPane::FXMenuPane(FXWindow* own, FXuint opts)
    : FXPopup(own, opts | FXuint(POPUP_VERTICAL) | FRAME_RAISED | FRAME_THICK) {}
