#include "toolkit/FXPNGIcon.h"

#include "toolkit/FXPNGImage.h"
#include "toolkit/FXStream.h"
#include "toolkit/fxpng.h"

FXIMPLEMENT(FXPNGIcon, FXIcon, nullptr, 0)

FXPNGIcon::FXPNGIcon() = default;

FXPNGIcon::FXPNGIcon(FXApp* a, const void* pix, std::size_t size, FXColor clr, FXuint opts,
                     FXint w, FXint h)
    : FXIcon(a, nullptr, clr, opts | IMAGE_ALPHA, w, h) {
  if (pix && size) {
    FXMemoryStream ms;
    ms.open(FXStreamLoad, pix, size);
    loadPixels(ms);
    ms.close();
  }
}

FXPNGIcon::~FXPNGIcon() = default;

void FXPNGIcon::savePixels(FXStream& store) const {
  if (channels == 4)
    fxsavePNG(store, reinterpret_cast<const FXColor*>(data), width, height);
}

void FXPNGIcon::loadPixels(FXStream& store) {
  FXuchar* pixels = nullptr;
  FXint w = width, h = height;
  bool ok = fxloadPNGPixels(store, pixels, w, h);
  setData(pixels, ok);
  channels = 4;
  if (ok) {
    width = w;
    height = h;
  }
  if (!(options & IMAGE_ALPHACOLOR)) transp = 0;
  if (options & IMAGE_ALPHAGUESS) transp = guesstransp();
}
