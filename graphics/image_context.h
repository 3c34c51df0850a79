// Off-screen image contexts: the drawing algorithms over an image's pixel buffer, plus
// the conversions between RGBA arrays and the image's pixels.
#pragma once

#include "graphics/generic_context.h"

// Joins a Surface, which reads and writes pixels of kBytes each, to a Model, which converts
// between pixels and colours. In the conversions, stride is the distance in bytes between
// consecutive RGBA entries, not rows: with a stride of 4, pixel 5 is read at offset 20.
template <class Surface, class Model>
class GrImageContext
    : public GrGenericContext<GrGenericSurface<GrImageContextBase<Surface::kBytes>, Surface>,
                              Model> {
 public:
  using Base =
      GrGenericContext<GrGenericSurface<GrImageContextBase<Surface::kBytes>, Surface>, Model>;
  explicit GrImageContext(GrImage& image) : Base(image) {
    // The error row, three zeroed values per column, exists only for pixels of one or two bytes;
    // setPixelsDithered does nothing without it.
    if (Surface::kBytes <= 2 && image.width > 0) {
      this->errors = new int32_t[size_t(image.width) * 3]();
    }
  }

  void setPixels(const uint8_t* rgba, int stride) override {
    if (Model::kDithers && Surface::kBytes <= 2 && !(this->flags & GR_IMAGE_NEAREST)) {
      setPixelsDithered(rgba, this->alpha, stride);
      return;
    }
    size_t n = size_t(this->width) * size_t(std::max(this->height, 0));
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* e = rgba + i * size_t(stride);
      unsigned r = e[0], g = e[1], b = e[2];
      if (this->alpha) {
        unsigned a = e[3];
        this->alpha[i] = uint8_t(a);
        // Colours are stored already scaled by alpha: 255 at alpha 128 becomes 255 * 128 / 256 =
        // 127.
        r = r * a / 256; g = g * a / 256; b = b * a / 256;
      }
      if (this->pixels) Surface::put(this->pixels + i * Surface::kBytes, Model::toPixel(make_color(r, g, b)));
    }
  }

  void setPixelsDithered(const uint8_t* rgba, const uint8_t* mask, int stride) override {
    if (!Model::kDithers || !this->errors) return;
    const int w = this->width;
    // Clears errors left by earlier drawing, so the same input gives the same pixels.
    std::fill(this->errors, this->errors + size_t(w) * 3, 0);
    for (int y = 0; y < this->height; ++y) {
      int32_t carry[3] = {0, 0, 0};
      for (int x = 0; x < w; ++x) {
        size_t i = size_t(y) * w + x;
        // Only fully opaque entries are drawn; a skipped one neither takes nor passes on error.
        if (mask && mask[i] != 0xFF) continue;
        const uint8_t* e = rgba + i * size_t(stride);
        uint32_t px = this->ditherPixel(e[0], e[1], e[2], this->errors, x, w, carry);
        if (this->pixels) Surface::put(this->pixels + i * Surface::kBytes, px);
      }
    }
  }

  void getPixels(uint8_t* rgba, int stride) override {
    if (!this->pixels) return;
    size_t n = size_t(this->width) * size_t(std::max(this->height, 0));
    for (size_t i = 0; i < n; ++i) {
      uint32_t c = Model::toColor(Surface::get(this->pixels + i * Surface::kBytes));
      // Only the RGBA model has a meaningful fourth byte; for other models it is returned as 0.
      if (!std::is_same_v<Model, GrColorsRGB>) c &= 0xFFFFFF;
      uint8_t* e = rgba + i * size_t(stride);
      e[0] = uint8_t(c); e[1] = uint8_t(c >> 8); e[2] = uint8_t(c >> 16);
      // With a stride of 3 this byte falls on the next entry's red, which the next turn
      // overwrites. After the last entry it would land beyond the array.
      if (i + 1 < n) e[3] = uint8_t(c >> 24);  // the last entry's fourth byte stays
    }
  }
};

GrContext* new_image_context4(GrImage& image);
GrContext* new_image_context8(GrImage& image);
GrContext* new_image_context15(GrImage& image);
GrContext* new_image_context16(GrImage& image);
GrContext* new_image_context24(GrImage& image);
GrContext* new_image_context32(GrImage& image);
GrContext* new_image_context24_red_low(GrImage& image);
GrContext* new_image_context32_red_low(GrImage& image);
GrContext* new_rgba_image_context(GrImage& image);
