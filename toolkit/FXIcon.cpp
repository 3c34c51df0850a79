/*
 * Adds to the base image two one-bit masks computed from its pixels: one of the pixels that are
 * drawn, one of the dark pixels among those. The create step makes the layer image and both masks
 * at one size, render fills them from the client buffer, and resize and destroy treat the three as
 * a set. New pixels or a new transparent colour therefore show only after another render with the
 * buffer still held.
 */
#include "toolkit/FXIcon.h"

#include <cstring>
#include <vector>

#include "graphics/image.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXVisual.h"
#include "toolkit/fxdiag.h"

FXIMPLEMENT(FXIcon, FXImage, nullptr, 0)

FXIcon::FXIcon() = default;

FXIcon::FXIcon(FXApp* a, const void* pixels, FXColor clr, FXuint opts, FXint w, FXint h)
    : FXImage(a, pixels, opts, w, h), transp(clr) {}

// The masks must go here: a virtual call from the base destructor no longer reaches this class.
// The base's own destroy then finds xid null and does nothing.
FXIcon::~FXIcon() { destroy(); }

FXColor FXIcon::guesstransp() const {
  if (!data || width < 1 || height < 1) return FXRGB(192, 192, 192);
  const FXint xs[4] = {0, width - 1, 0, width - 1};
  const FXint ys[4] = {0, 0, height - 1, height - 1};
  FXColor c[4];
  // Alpha is forced to full so that corners differing only in alpha count as equal.
  for (int i = 0; i < 4; ++i) c[i] = getPixel(xs[i], ys[i]) | 0xff000000u;
  int best = 0, bestCount = -1;
  for (int i = 0; i < 4; ++i) {
    int count = 0;
    for (int j = 0; j < 4; ++j)
      if (j != i && c[j] == c[i]) ++count;
    // The strict comparison settles ties for the earlier corner: four different colours all count
    // 0, and the top left one wins.
    if (count > bestCount) {
      best = i;
      bestCount = count;
    }
  }
  return c[best];
}

void FXIcon::create() {
  if (xid || !app || !app->isDisplayOpen()) return;
  if (visual) visual->create();
  FXint w = FXMAX(width, 1), h = FXMAX(height, 1);
  xid = new GrImage(w, h, layerFlags());
  shape = new GrBitmap(w, h);
  etch = new GrBitmap(w, h);
  render();
  // From here on render has no pixels to read and leaves the layer image and masks as they are.
  if (!(options & IMAGE_KEEP) && (options & IMAGE_OWNED)) setData(nullptr, false);
}

void FXIcon::detach() {
  if (visual) visual->detach();
  xid = nullptr;
  shape = nullptr;
  etch = nullptr;
}

void FXIcon::destroy() {
  if (!xid) return;
  delete shape;
  delete etch;
  shape = etch = nullptr;
  FXImage::destroy();
}

// Only xid is set and the masks stay null, so calling render on such an icon ends in fxerror.
void FXIcon::attachImage(GrImage* image) {
  if (!image) return;
  if (xid) destroy();
  options |= ICON_FOREIGN;
  xid = image;
}

void FXIcon::resize(FXint w, FXint h) {
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  if (w == width && h == height) return;
  if (xid) {
    delete grImage();
    delete shape;
    delete etch;
    xid = new GrImage(w, h, layerFlags());
    shape = new GrBitmap(w, h);
    etch = new GrBitmap(w, h);
  }
  if (data) {
    std::size_t oldCount = static_cast<std::size_t>(width) * FXMAX(height, 0);
    std::size_t newCount = static_cast<std::size_t>(w) * h;
    if (oldCount != newCount) {
      // An owned buffer keeps its leading bytes without rows being rearranged; a borrowed one is
      // left to its owner and replaced by a zeroed copy-sized buffer.
      if (options & IMAGE_OWNED) {
        data = static_cast<FXuchar*>(fxrealloc(data, newCount * channels));
      } else {
        setData(static_cast<FXuchar*>(fxcalloc(newCount * channels)), true);
      }
    }
  }
  width = w;
  height = h;
}

void FXIcon::render() {
  if (!xid) return;
  if (!shape || !etch)
    fxerror("%s::render: trying to render icon before it has been created.\n", getClassName());
  if (width < 1 || height < 1) {
    fxwarning("%s::render: illegal icon size %dx%d.\n", getClassName(), width, height);
    return;
  }
  FXImage::render();
  if (!data) return;
  const FXint bpl = (width + 7) / 8;
  std::vector<FXuchar> shapeBits(static_cast<std::size_t>(bpl) * height, 0);
  // The limit 381 is three times 127: channels 100, 140, 141 are etched, while 128, 128, 128 sum
  // to 384 and are not.
  std::vector<FXuchar> etchBits(shapeBits.size(), 0);
  const FXuchar tr = FXREDVAL(transp), tg = FXGREENVAL(transp), tb = FXBLUEVAL(transp);
  for (FXint y = 0; y < height; ++y)
    for (FXint x = 0; x < width; ++x) {
      const FXuchar* p = data + (static_cast<std::size_t>(y) * width + x) * channels;
      bool in;
      if (options & IMAGE_ALPHA)
        in = p[3] != 0;
      else if (options & IMAGE_OPAQUE)
        in = true;  // an opaque image is drawn whole
      else
        in = p[0] != tr || p[1] != tg || p[2] != tb;
      // Rows start on whole bytes and the lowest bit is the leftmost pixel: x = 10 sets bit 2 of
      // the row's byte 1.
      const std::size_t byte = static_cast<std::size_t>(y) * bpl + x / 8;
      const FXuchar bit = static_cast<FXuchar>(1u << (x & 7));
      if (in) shapeBits[byte] |= bit;
      // Only drawn pixels are etched: a transparent black pixel is not part of the
      // sunken look.
      if (in && p[0] + p[1] + p[2] <= 381) etchBits[byte] |= bit;
    }
  shape->setBits(shapeBits.data());
  etch->setBits(etchBits.data());
}
