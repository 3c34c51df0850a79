/*
 * Allocates and frees colour, alpha and 1-bit buffers, and copies RGBA arrays into and out of
 * images. The copies go through a drawing context made for that one call, because the context
 * knows the image's pixel format. When no context can be made, they leave both sides untouched.
 */
#include "graphics/image.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "graphics/context.h"
#include "graphics/image_context.h"
#include "graphics/screen.h"

namespace {
// Size of a w x h buffer of `each` bytes per entry, refusing products that overflow.
size_t bufferSize(int w, int h, int each) {
  size_t n = size_t(w) * size_t(h);
  // Both w and h must be positive, since w is a divisor here. The total is capped at 2^40 bytes:
  // with 4 bytes per entry, at most 2^38 entries pass.
  if (n / size_t(w) != size_t(h) || n > (size_t(1) << 40) / size_t(each)) throw std::bad_alloc();
  return n * size_t(each);
}
}  // namespace

GrImage::GrImage(int w, int h, unsigned f) : width(w), height(h), flags(f) {
  // Must come before bytesPerPixel() is asked, so that an image with alpha gets 4 bytes per pixel.
  if (flags & GR_IMAGE_ALPHA) flags |= GR_IMAGE_RGBA;
  if (w <= 0 || h <= 0) return;
  if (!((flags & GR_IMAGE_ALPHA) && (flags & GR_IMAGE_MASK_ONLY))) {
    size_t n = bufferSize(w, h, bytesPerPixel());
    pixels = static_cast<uint8_t*>(std::calloc(n, 1));
    if (!pixels) throw std::bad_alloc();
  }
  if (flags & GR_IMAGE_ALPHA) {
    alpha = static_cast<uint8_t*>(std::malloc(bufferSize(w, h, 1)));
    // A constructor that throws gets no destructor call, so the colour buffer is released here.
    if (!alpha) { std::free(pixels); pixels = nullptr; throw std::bad_alloc(); }
  }
}

GrImage::~GrImage() {
  std::free(pixels);
  std::free(alpha);
}

// Overwrites both pointers without freeing what they held. The destructor frees whatever they
// point to, so call detach() before a wrapped image dies.
void GrImage::wrap(int w, int h, void* p, uint8_t* a, unsigned f) {
  width = w;
  height = h;
  flags = f & GR_IMAGE_ALPHA ? f | GR_IMAGE_RGBA : f;
  pixels = static_cast<uint8_t*>(p);
  alpha = a;
}

void GrImage::detach() { pixels = nullptr; alpha = nullptr; }

void GrImage::setOptions(unsigned options) {
  const unsigned m = GR_IMAGE_NEAREST | GR_IMAGE_OPAQUE;
  flags = (flags & ~m) | (options & m);
}

int GrImage::bytesPerPixel() const {
  return flags & GR_IMAGE_RGBA ? 4 : gr_screen.bytesPerPixel;
}

GrBitmap::GrBitmap(int w, int h) {
  if (w < 1 || h < 1) return;
  // Rows are rounded up to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes.
  size_t n = size_t((w + 7) / 8) * size_t(h);
  bits = static_cast<uint8_t*>(std::malloc(n + 3));  // mask bits may be read 32 at a time
  if (!bits) return;
  std::memset(bits, 0, n + 3);
  width = w;
  height = h;
}

GrBitmap::~GrBitmap() { std::free(bits); }

void GrBitmap::setBits(const uint8_t* data) {
  if (bits) std::memcpy(bits, data, size_t(rowBytes()) * size_t(height));
}

GrContext* create_image_context(GrImage* image) {
  if (image->flags & GR_IMAGE_RGBA) return new_rgba_image_context(*image);
  if (gr_screen.image_context_factory) return gr_screen.image_context_factory(image);
  return nullptr;
}

void set_image_pixels(GrImage* image, const uint8_t* rgba, int stride) {
  GrContext* c = create_image_context(image);
  if (!c) return;
  static_cast<GrContextI*>(c)->setPixels(rgba, stride);
  delete c;
}

void get_image_pixels(GrImage* image, uint8_t* rgba, int stride) {
  GrContext* c = create_image_context(image);
  if (!c) return;
  static_cast<GrContextI*>(c)->getPixels(rgba, stride);
  delete c;
}
