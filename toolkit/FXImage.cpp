/*
 * Keeps a client-side pixel buffer and a graphics-layer image in step. Pixels are edited in the
 * buffer, and render uploads them to the layer image that create made. The geometric operations
 * work from a copy of the old pixels, adjust buffer and layer image to the new size, then render
 * again. IMAGE_OWNED decides throughout whether the buffer is freed here, and create drops an
 * owned buffer unless IMAGE_KEEP is set, after which pixel operations have nothing to work on.
 */
#include "toolkit/FXImage.h"

#include <cstring>
#include <vector>

#include "graphics/context.h"
#include "graphics/image.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXStream.h"
#include "toolkit/FXVisual.h"
#include "toolkit/fxdiag.h"

FXIMPLEMENT(FXImage, FXDrawable, nullptr, 0)

namespace {

// Returning 0 for an empty or negative size keeps a negative value from turning into a huge
// unsigned byte count.
std::size_t pixelBytes(FXint w, FXint h, FXuint channels) {
  if (w < 1 || h < 1) return 0;
  return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * channels;
}

}  // namespace

FXImage::FXImage() = default;

FXImage::FXImage(FXApp* a, const void* pixels, FXuint opts, FXint w, FXint h)
    : FXDrawable(a, w, h), options(opts), channels((opts & IMAGE_ALPHA) ? 4 : 3) {
  if (a) visual = a->getDefaultVisual();
  if (!pixels && (opts & IMAGE_OWNED)) {
    std::size_t n = pixelBytes(width, height, channels);
    data = n ? static_cast<FXuchar*>(fxcalloc(n)) : nullptr;
  } else {
    // The caller's pointer is taken without copying; with IMAGE_OWNED it must come from the
    // fxmalloc family, since fxfree releases it.
    data = static_cast<FXuchar*>(const_cast<void*>(pixels));
  }
}

FXImage::~FXImage() {
  destroy();
  if (options & IMAGE_OWNED) fxfree(data);
  data = nullptr;
}

// The old buffer is freed according to the ownership bit still in options, so that bit must
// describe the old buffer until the new one is in place. Passing the current pointer frees nothing
// and only changes ownership.
void FXImage::setData(FXuchar* pixels, bool own) {
  if (data != pixels && (options & IMAGE_OWNED)) fxfree(data);
  data = pixels;
  if (own)
    options |= IMAGE_OWNED;
  else
    options &= ~static_cast<FXuint>(IMAGE_OWNED);
}

FXuint FXImage::layerFlags() const {
  return options & (IMAGE_NEAREST | IMAGE_ALPHA | IMAGE_OPAQUE);
}

bool FXImage::mayCreate() {
  if (!app || !app->isDisplayOpen())
    fxerror("%s::create: trying to create image before opening display.\n", getClassName());
  return true;
}

void FXImage::create() {
  if (xid) return;
  mayCreate();
  if (visual) visual->create();
  // A zero-sized image still gets a (1 x 1) layer image, so that drawing it is harmless.
  xid = new GrImage(FXMAX(width, 1), FXMAX(height, 1), layerFlags());
  render();
  // A borrowed buffer keeps its pointer, so its owner must keep the memory alive while the image
  // can still read it.
  if (!(options & IMAGE_KEEP) && (options & IMAGE_OWNED)) setData(nullptr, false);
}

// Forgets the layer image without deleting it, unlike destroy.
void FXImage::detach() {
  if (visual) visual->detach();
  xid = nullptr;
}

void FXImage::destroy() {
  if (!xid) return;
  delete grImage();
  xid = nullptr;
}

GrContext* FXImage::acquireContext() {
  if (!xid) return nullptr;
  return create_image_context(grImage());
}

void FXImage::releaseContext(GrContext* context) {
  if (xid && context) delete context;
}

void FXImage::restore() {}

void FXImage::render() {
  if (!xid) return;
  // A paint may ask for an image of a degenerate size (an empty title, a collapsed
  // widget); that draws nothing instead of ending the program.
  if (width < 1 || height < 1) {
    fxwarning("%s::render: illegal image size %dx%d.\n", getClassName(), width, height);
    return;
  }
  if (data) set_image_pixels(grImage(), data, static_cast<int>(channels));
}

void FXImage::resize(FXint w, FXint h) {
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  if (w == width && h == height) return;
  if (xid) {
    delete grImage();
    xid = new GrImage(w, h, layerFlags());
  }
  // The new buffer is uninitialised and the old pixels are lost, so scale and crop take what they
  // need beforehand. The byte count uses the new size because width and height still hold the old
  // one here.
  if (data) setData(static_cast<FXuchar*>(fxmalloc(pixelBytes(w, h, channels))), true);
  width = w;
  height = h;
}

void FXImage::setOptions(FXuint opts) {
  // Callers can't change ownership through the options; only the bit already held, or a conversion
  // below, sets it.
  opts &= ~static_cast<FXuint>(IMAGE_OWNED);
  const FXuint owned = options & IMAGE_OWNED;
  if ((opts | owned) == options) return;
  bool converted = false;
  const FXuint to = (opts & IMAGE_ALPHA) ? 4 : 3;
  // Only a change of the channel count converts; PNG pixels keep 4 bytes a pixel whatever
  // the options, and toggling other bits leaves the buffer alone.
  if (((opts ^ options) & IMAGE_ALPHA) && data && to != channels) {
    std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    FXuchar* out = static_cast<FXuchar*>(fxmalloc(n * to));
    for (std::size_t i = 0; i < n; ++i) {
      std::memcpy(out + i * to, data + i * channels, 3);
      // Pixels that gain an alpha channel start fully opaque; going from 4 channels to 3 simply
      // drops alpha.
      if (to == 4) out[i * 4 + 3] = 255;
    }
    setData(out, true);
    channels = to;
    converted = true;
  } else if (!data) {
    channels = to;
  }
  // Keeps the ownership of a buffer that was not converted, so that the buffer is still
  // freed by its image.
  options = opts | (converted ? IMAGE_OWNED : owned);
  if (xid) grImage()->setOptions(layerFlags());
}

FXColor FXImage::getPixel(FXint x, FXint y) const {
  if (!data || x < 0 || y < 0 || x >= width || y >= height) return 0;
  const FXuchar* p = data + (static_cast<std::size_t>(y) * width + x) * channels;
  if (channels == 4) return FXRGBA(p[0], p[1], p[2], p[3]);
  return FXRGB(p[0], p[1], p[2]);
}

void FXImage::setPixel(FXint x, FXint y, FXColor color) {
  if (!data || x < 0 || y < 0 || x >= width || y >= height) return;
  FXuchar* p = data + (static_cast<std::size_t>(y) * width + x) * channels;
  p[0] = FXREDVAL(color);
  p[1] = FXGREENVAL(color);
  p[2] = FXBLUEVAL(color);
  if (channels == 4) p[3] = FXALPHAVAL(color);
}

namespace {

// One box-filter pass along rows (horizontal) of n elements of `channels` bytes: each
// destination element averages the source elements it covers, weighted by coverage.
void boxPass(const FXuchar* src, FXint sw, FXuchar* dst, FXint dw, FXint lines, FXuint ch,
             std::size_t srcStep, std::size_t dstStep, std::size_t srcLine,
             std::size_t dstLine) {
  for (FXint l = 0; l < lines; ++l) {
    const FXuchar* s = src + l * srcLine;
    FXuchar* d = dst + l * dstLine;
    for (FXint x = 0; x < dw; ++x) {
      // Source interval [x * sw, (x + 1) * sw) in units of 1 / dw.
      FXlong a = static_cast<FXlong>(x) * sw;
      // Working in units of 1 / dw keeps the coverage exact in integers. With sw = 3 and dw = 2,
      // element 0 spans 0 to 3: source 0 weighs 2 and source 1 weighs 1. Source values 10 and 40
      // give (20 + 40 + 1) / 3 = 20.
      FXlong b = a + sw;
      FXlong acc[4] = {0, 0, 0, 0};
      for (FXlong p = a / dw; p * dw < b && p < sw; ++p) {
        FXlong lo = FXMAX(a, p * dw), hi = FXMIN(b, (p + 1) * dw);
        FXlong wgt = hi - lo;
        for (FXuint c = 0; c < ch; ++c) acc[c] += wgt * s[p * srcStep + c];
      }
      // The weights of one destination element add up to sw, so dividing by sw gives the average,
      // and adding sw / 2 first rounds it to nearest.
      for (FXuint c = 0; c < ch; ++c)
        d[x * dstStep + c] = static_cast<FXuchar>((acc[c] + sw / 2) / sw);
    }
  }
}

}  // namespace

void FXImage::scale(FXint w, FXint h) {
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  if (w == width && h == height) return;
  if (!data) {
    resize(w, h);
    return;
  }
  FXint ow = width, oh = height;
  std::vector<FXuchar> interim(pixelBytes(w, oh, channels));
  // The horizontal pass must finish before resize, which may discard the source pixels. The
  // interim image has the new width and the old height.
  boxPass(data, ow, interim.data(), w, oh, channels, channels, channels,
          static_cast<std::size_t>(ow) * channels, static_cast<std::size_t>(w) * channels);
  resize(w, h);
  // Vertical pass: columns are lines, rows are elements.
  boxPass(interim.data(), oh, data, h, w, channels, static_cast<std::size_t>(w) * channels,
          static_cast<std::size_t>(w) * channels, channels, channels);
  render();
}

void FXImage::mirror(bool horizontal, bool vertical) {
  if (!data || (!horizontal && !vertical)) return;
  std::size_t line = static_cast<std::size_t>(width) * channels;
  // Reading from a copy is needed because writing in place would overwrite pixels that are still
  // to be moved.
  std::vector<FXuchar> copy(data, data + line * height);
  for (FXint y = 0; y < height; ++y) {
    FXint sy = vertical ? height - 1 - y : y;
    for (FXint x = 0; x < width; ++x) {
      FXint sx = horizontal ? width - 1 - x : x;
      std::memcpy(data + y * line + x * channels, copy.data() + sy * line + sx * channels,
                  channels);
    }
  }
  render();
}

void FXImage::rotate(FXint degrees) {
  // Brings negative and large angles into 0 to 359: -90 becomes 270 and 450 becomes 90.
  degrees = (degrees % 360 + 360) % 360;
  if (degrees == 0) return;
  if (degrees != 90 && degrees != 180 && degrees != 270) {
    fxwarning("%s::rotate: rotation by %d degrees not implemented.\n", getClassName(), degrees);
    return;
  }
  if (!data) {
    // Without pixels only the size can turn, and a half turn leaves that unchanged.
    if (degrees != 180) resize(height, width);
    return;
  }
  FXint ow = width, oh = height;
  std::vector<FXuchar> copy(data, data + pixelBytes(ow, oh, channels));
  FXint nw = degrees == 180 ? ow : oh, nh = degrees == 180 ? oh : ow;
  if (nw != ow) {
    // Same pixel count: the buffer is reused, only the layer image changes shape.
    if (xid) {
      delete grImage();
      xid = new GrImage(nw, nh, layerFlags());
    }
    width = nw;
    height = nh;
  }
  for (FXint y = 0; y < oh; ++y)
    for (FXint x = 0; x < ow; ++x) {
      FXint dx, dy;
      // In a 3 x 2 image turned to 2 x 3, the top left pixel (0, 0) lands at (1, 0), the top
      // right.
      if (degrees == 90) {  // clockwise
        dx = oh - 1 - y;
        dy = x;
      } else if (degrees == 180) {
        dx = ow - 1 - x;
        dy = oh - 1 - y;
      } else {
        dx = y;
        dy = ow - 1 - x;
      }
      std::memcpy(data + (static_cast<std::size_t>(dy) * nw + dx) * channels,
                  copy.data() + (static_cast<std::size_t>(y) * ow + x) * channels, channels);
    }
  render();
}

void FXImage::crop(FXint x, FXint y, FXint w, FXint h) {
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  if (x < 0 || y < 0 || x + w > width || y + h > height)
    fxerror("%s::crop: rectangle outside of image.\n", getClassName());
  if (!data) {
    resize(w, h);
    return;
  }
  std::size_t oline = static_cast<std::size_t>(width) * channels;
  std::vector<FXuchar> copy(data, data + oline * height);
  resize(w, h);
  // Each row copies only the cropped part. With 3 channels and an old width of 4, cropping 2 x 2
  // at (1, 1) reads its first 6 bytes from offset 12 + 3 = 15.
  std::size_t nline = static_cast<std::size_t>(w) * channels;
  for (FXint r = 0; r < h; ++r)
    std::memcpy(data + r * nline, copy.data() + (y + r) * oline + x * channels, nline);
  render();
}

void FXImage::savePixels(FXStream& store) const {
  store.save(data, pixelBytes(width, height, channels));
}

void FXImage::loadPixels(FXStream& store) {
  std::size_t n = pixelBytes(width, height, channels);
  // The size comes from the stream: never allocate more than it can still deliver.
  if (n > store.remaining()) {
    store.setError(FXStreamEnd);
    setData(nullptr, false);
    return;
  }
  FXuchar* p = n ? static_cast<FXuchar*>(fxmalloc(n)) : nullptr;
  if (n) store.load(p, n);
  setData(p, p != nullptr);
}

// The order of options, channels, flag and pixels must match load, which needs the channel count
// to work out how many bytes follow.
void FXImage::save(FXStream& store) const {
  FXDrawable::save(store);
  store << options << channels;
  FXuchar haveData = data ? 1 : 0;
  store << haveData;
  if (haveData) savePixels(store);
}

void FXImage::load(FXStream& store) {
  FXDrawable::load(store);
  FXuint opts = 0;
  store >> opts >> channels;
  // Buffer sizes and pixel offsets depend on the channel count, so a bad value is reported and
  // replaced by the one the options imply.
  if (channels != 3 && channels != 4) {
    store.setError(FXStreamFormat);
    channels = (opts & IMAGE_ALPHA) ? 4 : 3;
  }
  // The ownership bit in the stream describes the saved object's buffer. This object keeps its
  // own, so that setData treats the buffer held now correctly when loadPixels replaces it.
  options = (options & IMAGE_OWNED) | (opts & ~static_cast<FXuint>(IMAGE_OWNED));
  FXuchar haveData = 0;
  store >> haveData;
  if (haveData) loadPixels(store);
}
