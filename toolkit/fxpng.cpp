/*
 * Reads and writes PNG images on an FXStream through libpng, as 8-bit RGBA. The two public
 * functions own the cleanup: each keeps a small struct of libpng handles and buffers in its own
 * frame, passes it to decode or encode, and frees what it holds whether the call succeeded or not.
 * Stream callbacks turn stream failures into libpng errors, which jump back to the setjmp in
 * decode or encode and come out as false.
 */
#include "toolkit/fxpng.h"

#include <csetjmp>
#include <cstring>
#include <png.h>

#include "toolkit/fxdiag.h"

// libpng reports errors by longjmp. Everything between a setjmp below and libpng's calls
// is plain data and C calls: no frame with destructors is ever skipped.

namespace {

// libpng expects exactly length bytes or an error, so a short stream is refused before loading.
// png_error does not return.
void readData(png_structp png, png_bytep out, png_size_t length) {
  FXStream* store = static_cast<FXStream*>(png_get_io_ptr(png));
  if (store->remaining() < length) png_error(png, "truncated data");
  store->loadRaw(out, length);
  if (store->status() != FXStreamOK) png_error(png, "stream read failed");
}

void writeData(png_structp png, png_bytep in, png_size_t length) {
  FXStream* store = static_cast<FXStream*>(png_get_io_ptr(png));
  store->saveRaw(in, length);
  if (store->status() != FXStreamOK) png_error(png, "stream write failed");
}

// Given no flush function, libpng would fall back to its stdio one, but the io pointer here is an
// FXStream, not a FILE.
void flushData(png_structp) {}

// Quiet handlers: a decode failure is an answer, not a message.
void errorHandler(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void warningHandler(png_structp, png_const_charp) {}

// Lives in the caller's frame, not in decode's, so pointers stored after the setjmp still have
// their values when a longjmp comes back. The null defaults let cleanup run after a failure at any
// step.
struct Decode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  FXuchar* pixels = nullptr;
  png_bytep* rows = nullptr;
  png_uint_32 width = 0, height = 0;
};

// Returns false through the longjmp as well; d keeps what must be freed.
bool decode(FXStream& store, Decode& d) {
  d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, errorHandler, warningHandler);
  if (!d.png) return false;
  d.info = png_create_info_struct(d.png);
  if (!d.info) return false;
  if (setjmp(png_jmpbuf(d.png))) return false;
  png_set_read_fn(d.png, &store, readData);
  png_read_info(d.png, d.info);
  int depth, colour, interlace;
  png_get_IHDR(d.png, d.info, &d.width, &d.height, &depth, &colour, &interlace, nullptr, nullptr);
  // The product is taken in 64 bits, where two 32-bit factors cannot overflow. The separate limits
  // keep each side within FXint.
  if (d.width == 0 || d.height == 0 ||
      static_cast<FXulong>(d.width) * d.height > FXPNG_MAX_PIXELS || d.width > 0x7fffffff ||
      d.height > 0x7fffffff)
    return false;
  // From here to the filler, each palette, grey, 16-bit or transparent form is converted to four
  // bytes a pixel: red, green, blue, alpha.
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(d.png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(d.png);
  if (png_get_valid(d.png, d.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(d.png);
  if (depth == 16) png_set_strip_16(d.png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(d.png);
  // Adds an opaque alpha byte to images that have no alpha channel.
  png_set_filler(d.png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(d.png);
  // Must follow the conversions above: it makes the row size asked for next describe the converted
  // rows.
  png_read_update_info(d.png, d.info);
  // The buffer is laid out for exactly four bytes a pixel, 400 for a row of 100, so any other row
  // size would not match the row pointers.
  if (png_get_rowbytes(d.png, d.info) != static_cast<std::size_t>(d.width) * 4) return false;
  std::size_t bytes = static_cast<std::size_t>(d.width) * d.height * 4;
  d.pixels = static_cast<FXuchar*>(fxmalloc(bytes));
  d.rows = static_cast<png_bytep*>(fxmalloc(sizeof(png_bytep) * d.height));
  for (png_uint_32 y = 0; y < d.height; ++y) d.rows[y] = d.pixels + static_cast<std::size_t>(y) * d.width * 4;
  png_read_image(d.png, d.rows);
  // Reads the chunks after the pixels too, so damage there also fails the decode.
  png_read_end(d.png, nullptr);
  return true;
}

struct Encode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  FXuchar* pixels = nullptr;
  png_bytep* rows = nullptr;
};

bool encode(FXStream& store, Encode& e, const FXColor* data, FXint width, FXint height) {
  e.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, errorHandler, warningHandler);
  if (!e.png) return false;
  e.info = png_create_info_struct(e.png);
  if (!e.info) return false;
  std::size_t n = static_cast<std::size_t>(width) * height;
  e.pixels = static_cast<FXuchar*>(fxmalloc(n * 4));
  // Writing channel by channel gives libpng its R, G, B, A byte order whatever the machine's own
  // byte order is.
  for (std::size_t i = 0; i < n; ++i) {
    e.pixels[4 * i] = FXREDVAL(data[i]);
    e.pixels[4 * i + 1] = FXGREENVAL(data[i]);
    e.pixels[4 * i + 2] = FXBLUEVAL(data[i]);
    e.pixels[4 * i + 3] = FXALPHAVAL(data[i]);
  }
  e.rows = static_cast<png_bytep*>(fxmalloc(sizeof(png_bytep) * height));
  for (FXint y = 0; y < height; ++y) e.rows[y] = e.pixels + static_cast<std::size_t>(y) * width * 4;
  // Set only after the buffers are filled; errors from the write calls below return here, and the
  // caller frees both buffers.
  if (setjmp(png_jmpbuf(e.png))) return false;
  png_set_write_fn(e.png, &store, writeData, flushData);
  png_set_IHDR(e.png, e.info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(e.png, e.info);
  png_write_image(e.png, e.rows);
  png_write_end(e.png, nullptr);
  return true;
}

}  // namespace

bool fxcheckPNG(const void* data, std::size_t size) {
  // The signature is eight bytes long, so null or shorter data is refused before libpng looks at
  // it.
  return data && size >= 8 && png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) == 0;
}

bool fxloadPNG(FXStream& store, FXColor*& data, FXint& width, FXint& height) {
  // Cleared first, so every failure leaves null and zero sizes.
  data = nullptr;
  width = height = 0;
  Decode d;
  bool ok = decode(store, d);
  png_destroy_read_struct(d.png ? &d.png : nullptr, d.info ? &d.info : nullptr, nullptr);
  fxfree(d.rows);
  if (!ok) {
    fxfree(d.pixels);
    return false;
  }
  std::size_t n = static_cast<std::size_t>(d.width) * d.height;
  // Pixels are packed into a second array, so both exist for a moment. The caller owns this one
  // and releases it with fxfree.
  FXColor* out = static_cast<FXColor*>(fxmalloc(n * sizeof(FXColor)));
  for (std::size_t i = 0; i < n; ++i) {
    const FXuchar* p = d.pixels + 4 * i;
    out[i] = FXRGBA(p[0], p[1], p[2], p[3]);
  }
  fxfree(d.pixels);
  data = out;
  width = static_cast<FXint>(d.width);
  height = static_cast<FXint>(d.height);
  return true;
}

bool fxsavePNG(FXStream& store, const FXColor* data, FXint width, FXint height) {
  // Applies the same pixel limit as loading, so an image too large to be read back is not written.
  if (!data || width <= 0 || height <= 0 ||
      static_cast<FXulong>(width) * static_cast<FXulong>(height) > FXPNG_MAX_PIXELS)
    return false;
  Encode e;
  bool ok = encode(store, e, data, width, height);
  png_destroy_write_struct(e.png ? &e.png : nullptr, e.info ? &e.info : nullptr);
  fxfree(e.rows);
  fxfree(e.pixels);
  // Checks the stream once more, after libpng has finished.
  return ok && store.status() == FXStreamOK;
}
