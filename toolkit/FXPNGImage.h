// An image whose pixels come from PNG data (kept as 4 bytes a pixel; drawn with its alpha
// channel only when the options ask for IMAGE_ALPHA).
#pragma once

#include "toolkit/FXImage.h"

class FXPNGImage : public FXImage {
  FXDECLARE(FXPNGImage)
public:
  // size: the bytes of data (decoding never reads past them).
  FXPNGImage(FXApp* a, const void* data, std::size_t size, FXuint opts = 0, FXint w = 1,
             FXint h = 1);
  ~FXPNGImage() override;
  void savePixels(FXStream& store) const override;
  void loadPixels(FXStream& store) override;

protected:
  FXPNGImage();
};

// The PNG decode shared by the PNG image classes: replaces the image's pixels (4 bytes a
// pixel) and size; false, and no pixels, when the data do not decode.
bool fxloadPNGPixels(FXStream& store, FXuchar*& data, FXint& width, FXint& height);
