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

void FXPNGIcon::savePixels(FXStream& store) const { savePNG(store); }

void FXPNGIcon::loadPixels(FXStream& store) {
  loadPNG(store);
  if (!(options & IMAGE_ALPHACOLOR)) transp = 0;
  if (options & IMAGE_ALPHAGUESS) transp = guesstransp();
}
