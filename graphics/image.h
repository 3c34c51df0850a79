// Pixel containers carried between the toolkit and the drawing contexts.
#pragma once

#include <cstdint>

class GrContext;

enum : unsigned {
  GR_IMAGE_NEAREST = 0x4,      // no error-diffusion dithering
  GR_IMAGE_ALPHA = 0x8,        // alpha plane present; implies GR_IMAGE_RGBA
  GR_IMAGE_OPAQUE = 0x10,      // alpha image blended over the background colour
  GR_IMAGE_MASK_ONLY = 0x20,   // with GR_IMAGE_ALPHA: no colour pixels
  GR_IMAGE_RGBA = 0x10000,     // 32-bit RGBA pixels whatever the screen format
};

// A colour image in the screen's pixel format, or in RGBA, with an optional alpha plane.
class GrImage {
 public:
  GrImage() = default;
  GrImage(int w, int h, unsigned flags);
  ~GrImage();
  GrImage(const GrImage&) = delete;
  GrImage& operator=(const GrImage&) = delete;

  // Describes buffers owned by someone else; nothing is allocated or freed by wrap.
  void wrap(int w, int h, void* pixels, uint8_t* alpha, unsigned flags);
  void detach();  // forget both buffers, so that destruction frees nothing
  void setOptions(unsigned options);
  int bytesPerPixel() const;  // of the pixel buffer

  int width = 0;
  int height = 0;
  unsigned flags = 0;
  uint8_t* pixels = nullptr;
  uint8_t* alpha = nullptr;
};

// A 1-bit bitmap: rows of (width + 7) / 8 bytes, bit 0 of a byte is its leftmost pixel.
class GrBitmap {
 public:
  GrBitmap(int w, int h);
  ~GrBitmap();
  GrBitmap(const GrBitmap&) = delete;
  GrBitmap& operator=(const GrBitmap&) = delete;
  void setBits(const uint8_t* data);
  int rowBytes() const { return (width + 7) / 8; }
  bool bit(int x, int y) const { return bits[y * rowBytes() + x / 8] >> (x & 7) & 1; }

  int width = 0;
  int height = 0;
  uint8_t* bits = nullptr;
};

// A new context drawing into the image (the caller deletes it); RGBA images always get
// the RGBA image context.
GrContext* create_image_context(GrImage* image);
void set_image_pixels(GrImage* image, const uint8_t* rgba, int stride);
void get_image_pixels(GrImage* image, uint8_t* rgba, int stride);
