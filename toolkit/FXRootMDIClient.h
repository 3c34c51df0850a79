// The one full-screen MDI client the root window makes: every top-level window lives in it
// as a frame. It never scrolls, and its background is the desktop, which the theme paints.
#pragma once

#include "toolkit/FXMDIClient.h"

class FXRootMDIClient : public FXMDIClient {
  FXDECLARE(FXRootMDIClient)
public:
  // The desktop's colour when the theme does not paint it.
  static const FXColor DESKTOP_COLOR = 0xFFA56E3A;

  FXRootMDIClient(FXComposite* parent, FXuint opts = 0x78000, FXint x = 0, FXint y = 0,
                  FXint w = 0, FXint h = 0);
  void paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

protected:
  FXRootMDIClient() = default;
};
