// An icon whose pixels come from PNG data.
#pragma once

#include "toolkit/FXIcon.h"

class FXPNGIcon : public FXIcon {
  FXDECLARE(FXPNGIcon)
public:
  // size: the bytes of data (decoding never reads past them).
  FXPNGIcon(FXApp* a, const void* data, std::size_t size, FXColor clr = 0, FXuint opts = 0,
            FXint w = 1, FXint h = 1);
  ~FXPNGIcon() override;
  void savePixels(FXStream& store) const override;
  void loadPixels(FXStream& store) override;

protected:
  FXPNGIcon();
};
