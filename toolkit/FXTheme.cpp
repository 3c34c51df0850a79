#include "toolkit/FXTheme.h"

FXIMPLEMENT(FXTheme, FXObject, nullptr, 0)

bool FXTheme::getColor(FXint, FXColor&) { return false; }
