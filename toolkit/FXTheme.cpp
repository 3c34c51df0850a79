/*
 * Answers false for every theme query and drawing slot but one, so a widget that asks falls back
 * on its stock look. The bodies neither read nor write their arguments, which is what lets a
 * caller pass its own default in by reference and still find it there after a refusal. A derived
 * theme overrides just the slots it paints.
 */
#include "toolkit/FXTheme.h"

FXIMPLEMENT(FXTheme, FXObject, nullptr, 0)

FXTheme::~FXTheme() = default;

bool FXTheme::getColor(FXint, FXColor&) { return false; }
bool FXTheme::drawHeader(FXDCWindow&, FXHeader*) { return false; }
bool FXTheme::getTitleHeight(FXMDIChild*, FXint&) { return false; }
bool FXTheme::getBorderWidth(FXMDIChild*, FXint&) { return false; }
bool FXTheme::getMDIChildShape(FXMDIChild*, FXRegion&) { return false; }
bool FXTheme::drawMDIChild(FXDCWindow&, FXMDIChild*) { return false; }
bool FXTheme::layoutMDIChild(FXMDIChild*) { return false; }
bool FXTheme::getMDIButtonWidth(FXMDIButton*, FXint&) { return false; }
bool FXTheme::getMDIButtonHeight(FXMDIButton*, FXint&) { return false; }
bool FXTheme::drawMDIButton(FXDCWindow&, FXMDIButton*, FXint) { return false; }
bool FXTheme::drawMDIWindowButton(FXDCWindow&, FXMDIWindowButton*) { return false; }
bool FXTheme::getCheckSize(FXint&, FXint) { return false; }
bool FXTheme::drawCheck(FXDCWindow&, FXWindow*, FXint, FXuchar) { return false; }

bool FXTheme::getScrollbarSize(FXint& size) {
  // Replaces whatever the caller passed in, so 13 or 20 going in both come out as 15. FXThemeXP
  // calls this as its fallback when it has no arrow picture to measure.
  size = 15;
  return true;
}

bool FXTheme::drawScrollbar(FXDCWindow&, FXScrollbar*, FXuchar, FXint, FXint) { return false; }
bool FXTheme::drawDesktop(FXDCWindow&, FXRootMDIClient*) { return false; }
bool FXTheme::drawDragCorner(FXDCWindow&, FXDragCorner*) { return false; }
bool FXTheme::drawProgressBar(FXDCWindow&, FXProgressBar*) { return false; }
bool FXTheme::updateProgressBar(FXProgressBar*, FXuint, FXuint) { return false; }
bool FXTheme::drawTextField(FXDCWindow&, FXint, FXint, FXint, FXint, FXTextField*) {
  return false;
}
bool FXTheme::drawMenuButton(FXDCWindow&, FXMenuButton*) { return false; }
bool FXTheme::drawSpinner(FXDCWindow&, FXSpinner*) { return false; }
bool FXTheme::drawSlider(FXDCWindow&, FXEvent*, FXSlider*) { return false; }
bool FXTheme::drawDoubleSunkenFrame(FXDCWindow&, FXint, FXint, FXint, FXint) { return false; }
bool FXTheme::hasHotTracking(FXint) { return false; }
bool FXTheme::drawMenuItem(FXDCWindow&, FXMenuCommand*) { return false; }
