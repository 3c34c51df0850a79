#include "toolkit/FXPNGCursor.h"

#include "graphics/cursor.h"
#include "graphics/image.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXPNGImage.h"
#include "toolkit/FXStream.h"
#include "toolkit/fxdiag.h"

FXIMPLEMENT(FXPNGCursor, FXCursor, nullptr, 0)

FXPNGCursor::FXPNGCursor() = default;

FXPNGCursor::FXPNGCursor(FXApp* a, const void* data, std::size_t size, FXStockCursor shape,
                         FXint hx, FXint hy)
    : FXCursor(a, nullptr, nullptr, 0, 0, hx, hy) {
  stock = static_cast<FXuchar>(shape);
  if (data && size) {
    FXMemoryStream ms;
    ms.open(FXStreamLoad, data, size);
    FXuchar* pixels = nullptr;
    FXint w = 0, h = 0;
    if (fxloadPNGPixels(ms, pixels, w, h)) {
      source = pixels;
      width = w;
      height = h;
      owned = 1;
    }
    ms.close();
  }
}

FXPNGCursor::~FXPNGCursor() = default;

void FXPNGCursor::create() {
  if (xid || !app || !app->isDisplayOpen()) return;
  // The 16-colour screen has no alpha cursors; a picture that did not decode also falls
  // back to the stock shape, so that a broken image never stops the program.
  if (app->getVideoDepth() < 5 || !source) {
    freePixels();
    createStock(stock ? FXint(stock) : FXint(CURSOR_ARROW));
    return;
  }
  if (width > 32 || height > 32)
    fxerror("%s::create: cursor exceeds maximum size of 32x32 pixels\n", getClassName());
  GrImage* picture = new GrImage(width, height, GR_IMAGE_ALPHA);
  set_image_pixels(picture, source, 4);
  xid = create_cursor(picture, nullptr, hotx, hoty);
  if (!xid) {
    delete picture;
    fxerror("%s::create: unable to create cursor.\n", getClassName());
  }
}
