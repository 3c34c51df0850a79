// The product's About box: a modal message box with the product's icon, the product's
// name as its title and a marked-up text of name, version, build and a further text.
#pragma once

#include <cstdint>

#include "toolkit/FXWString.h"

class FXIcon;
class FXWindow;

// Flag bits of showAboutDialog.
enum about_flags : uint32_t {
  ABOUT_REGISTERED = 0x01,    // the text's product name gets the registered sign
  ABOUT_VERSION = 0x02,       // "Version major.minor "
  ABOUT_YEAR_VERSION = 0x04,  // "major " (in place of the above)
  ABOUT_PERSONAL = 0x08,      // both names get the edition after a space
  ABOUT_SERVER = 0x10,
  ABOUT_PROFESSIONAL = 0x20,
  ABOUT_TRIAL = 0x40,
};

struct about_texts {
  FXWString title;
  FXWString text;
};
// The title and the text the box shows.
about_texts about_dialog_texts(const char16_t* product, uint32_t flags, int major, int minor, int build,
                               const FXWString& further);

void showAboutDialog(FXWindow* owner, const char16_t* product, uint32_t flags, int major, int minor,
                     int build, FXIcon* icon, const FXWString& further);
