/*
 * Keeps a one-bit image as a byte buffer and, once create() has run, as a GrBitmap held in xid.
 * Pixel reads and writes touch the buffer alone; render() hands it to the GrBitmap, so edits after
 * create() need another render(). BITMAP_OWNED marks a buffer this object must free, and create(),
 * resize() and load() update the flag whenever they drop or replace the buffer.
 */
#include "toolkit/FXBitmap.h"

#include <cstring>

#include "graphics/image.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXStream.h"
#include "toolkit/fxdiag.h"

FXIMPLEMENT(FXBitmap, FXDrawable, nullptr, 0)

namespace {
// Rows are padded to whole bytes: 9 by 3 pixels take 2 * 3 = 6 bytes.
std::size_t bitmapBytes(FXint w, FXint h) {
  if (w < 1 || h < 1) return 0;
  return static_cast<std::size_t>((w + 7) / 8) * static_cast<std::size_t>(h);
}
}  // namespace

FXBitmap::FXBitmap() = default;

FXBitmap::FXBitmap(FXApp* a, const void* pixels, FXuint opts, FXint w, FXint h)
    : FXDrawable(a, w, h), options(opts) {
  if (a) visual = a->getMonoVisual();
  if (!pixels && (opts & BITMAP_OWNED)) {
    std::size_t n = bitmapBytes(width, height);
    data = n ? static_cast<FXuchar*>(fxcalloc(n)) : nullptr;
  } else {
    // The caller's pixels are used in place, not copied; with BITMAP_OWNED they are freed here
    // later.
    data = static_cast<FXuchar*>(const_cast<void*>(pixels));
  }
}

FXBitmap::~FXBitmap() {
  destroy();
  if (options & BITMAP_OWNED) fxfree(data);
}

bool FXBitmap::getPixel(FXint x, FXint y) const {
  if (!data || x < 0 || y < 0 || x >= width || y >= height) return false;
  // Pixel x = 10 is bit 2 of the row's byte 1.
  return (data[y * getBytesPerLine() + x / 8] >> (x & 7)) & 1;
}

void FXBitmap::setPixel(FXint x, FXint y, bool on) {
  if (!data || x < 0 || y < 0 || x >= width || y >= height) return;
  FXuchar& b = data[y * getBytesPerLine() + x / 8];
  if (on)
    b = static_cast<FXuchar>(b | (1u << (x & 7)));
  else
    b = static_cast<FXuchar>(b & ~(1u << (x & 7)));
}

void FXBitmap::create() {
  if (xid) return;
  if (!app || !app->isDisplayOpen())
    fxerror("%s::create: trying to create bitmap before opening display.\n", getClassName());
  xid = new GrBitmap(FXMAX(width, 1), FXMAX(height, 1));
  render();
  // Without BITMAP_KEEP an owned buffer goes once rendered; getPixel() then returns false
  // everywhere.
  if (!(options & BITMAP_KEEP) && (options & BITMAP_OWNED)) {
    fxfree(data);
    data = nullptr;
    options &= ~static_cast<FXuint>(BITMAP_OWNED);
  }
}

void FXBitmap::detach() { xid = nullptr; }

void FXBitmap::destroy() {
  if (!xid) return;
  delete grBitmap();
  xid = nullptr;
}

void FXBitmap::render() {
  if (!xid || !data || width < 1 || height < 1) return;
  grBitmap()->setBits(data);
}

void FXBitmap::resize(FXint w, FXint h) {
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  if (w == width && h == height) return;
  if (xid) {
    delete grBitmap();
    xid = new GrBitmap(w, h);
  }
  // The old pixels are not carried over, and a borrowed buffer is left to its owner.
  if (data) {
    if (options & BITMAP_OWNED) fxfree(data);
    data = static_cast<FXuchar*>(fxcalloc(bitmapBytes(w, h)));
    options |= BITMAP_OWNED;
  }
  width = w;
  height = h;
}

void FXBitmap::save(FXStream& store) const {
  FXDrawable::save(store);
  store << options;
  FXuchar haveData = data ? 1 : 0;
  store << haveData;
  if (haveData) store.save(data, bitmapBytes(width, height));
}

void FXBitmap::load(FXStream& store) {
  FXDrawable::load(store);
  FXuint opts = 0;
  store >> opts;
  FXuchar haveData = 0;
  store >> haveData;
  // Must precede the new options, since the old flag decides this free.
  if (options & BITMAP_OWNED) fxfree(data);
  data = nullptr;
  options = opts & ~static_cast<FXuint>(BITMAP_OWNED);
  std::size_t n = bitmapBytes(width, height);
  if (!haveData || !n) return;
  // Checked before allocating, so a bad size cannot demand more than the stream holds.
  if (n > store.remaining()) {
    store.setError(FXStreamEnd);
    return;
  }
  data = static_cast<FXuchar*>(fxmalloc(n));
  store.load(data, n);
  options |= BITMAP_OWNED;
}
