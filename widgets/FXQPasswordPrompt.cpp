#include "widgets/FXQuorvaneApp.h"

bool FXQuorvaneApp::askPassword(file_object*, const char16_t*) { return false; }
