#include "toolkit/FXPNGImage.h"

#include "toolkit/FXStream.h"
#include "toolkit/fxpng.h"

FXIMPLEMENT(FXPNGImage, FXImage, nullptr, 0)

bool fxloadPNGPixels(FXStream& store, FXuchar*& data, FXint& width, FXint& height) {
  FXColor* pixels = nullptr;
  FXint w = 0, h = 0;
  if (!fxloadPNG(store, pixels, w, h)) {
    data = nullptr;
    return false;
  }
  // FXColor values are R, G, B, A in memory: the image's 4-channel layout.
  data = reinterpret_cast<FXuchar*>(pixels);
  width = w;
  height = h;
  return true;
}

FXPNGImage::FXPNGImage() = default;

FXPNGImage::FXPNGImage(FXApp* a, const void* pix, std::size_t size, FXuint opts, FXint w,
                       FXint h)
    : FXImage(a, nullptr, opts | IMAGE_ALPHA, w, h) {
  if (pix && size) {
    FXMemoryStream ms;
    ms.open(FXStreamLoad, pix, size);
    loadPixels(ms);
    ms.close();
  }
  // The pixels stay 4 bytes each; the caller's options decide the alpha drawing.
  options = (opts & ~static_cast<FXuint>(IMAGE_OWNED)) | (options & IMAGE_OWNED);
}

FXPNGImage::~FXPNGImage() = default;

void FXPNGImage::savePixels(FXStream& store) const { savePNG(store); }

void FXPNGImage::loadPixels(FXStream& store) { loadPNG(store); }

bool FXImage::loadPNG(FXStream& store) {
  FXuchar* pixels = nullptr;
  FXint w = width, h = height;
  bool ok = fxloadPNGPixels(store, pixels, w, h);
  setData(pixels, ok);
  channels = 4;
  if (ok) {
    width = w;
    height = h;
  }
  return ok;
}

void FXImage::savePNG(FXStream& store) const {
  if (data && channels == 4)
    fxsavePNG(store, reinterpret_cast<const FXColor*>(data), width, height);
}
