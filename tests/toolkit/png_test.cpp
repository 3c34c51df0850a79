// PNG decoding and encoding on bounded streams: palette with transparency, grey, 16-bit
// and interlaced images (written at test time with libpng itself) decode to the expected
// RGBA; save then load is the identity; truncated or oversized images fail cleanly.
#include <gtest/gtest.h>

#include <png.h>

#include <vector>

#include "toolkit/fxpng.h"

namespace {

struct Out {
  std::vector<png_byte> bytes;
};
// libpng hands over the output in pieces, so the bytes are appended. The io pointer is the Out
// given to png_set_write_fn.
void collect(png_structp png, png_bytep data, png_size_t n) {
  Out* o = static_cast<Out*>(png_get_io_ptr(png));
  o->bytes.insert(o->bytes.end(), data, data + n);
}
// Supplied so that libpng does not fall back on its default flush, which expects a FILE behind the
// io pointer.
void noflush(png_structp) {}

// Writes a w x h image whose rows are given as raw libpng rows of the colour type.
std::vector<png_byte> makePng(int w, int h, int colour, int depth, int interlace,
                              const std::vector<std::vector<png_byte>>& rows,
                              const std::vector<png_color>& palette = {},
                              const std::vector<png_byte>& trns = {}, bool headerOnly = false) {
  Out out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handlers given, libpng reports an error by jumping back here. The result is then
  // empty, which the callers assert against before using the image.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, collect, noflush);
  png_set_IHDR(png, info, w, h, depth, colour, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Palette and transparency have to be set before png_write_info, which writes the chunks that
  // precede the pixel data.
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
  png_write_info(png, info);
  // With headerOnly the stream stops after those chunks. That allows a header claiming 100000 x
  // 100000 pixels without having to supply any rows.
  if (!headerOnly) {
    std::vector<png_bytep> ptrs;
    // png_write_image takes one pointer per image row, so rows must hold h entries of full row
    // length. It wants non-const pointers, hence the cast.
    for (auto& r : rows) ptrs.push_back(const_cast<png_bytep>(r.data()));
    png_write_image(png, ptrs.data());
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  return out.bytes;
}

std::vector<FXColor> decode(const std::vector<png_byte>& bytes, FXint& w, FXint& h, bool& ok) {
  FXMemoryStream in;
  in.open(FXStreamLoad, bytes.data(), bytes.size());
  FXColor* data = nullptr;
  ok = fxloadPNG(in, data, w, h);
  std::vector<FXColor> out;
  // The cast makes the product a size_t, so it is not computed in the narrower FXint. The pixels
  // are copied out because the loader's buffer is released just below.
  if (ok) out.assign(data, data + static_cast<std::size_t>(w) * h);
  fxfree(data);
  return out;
}

TEST(Png, DecodesEveryStoredFormToRgba) {
  struct Case {
    const char* name;
    std::vector<png_byte> png;
    std::vector<FXColor> expect;
  };
  std::vector<png_color> pal = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // The expected values follow from the stored form. The tRNS list has two entries for three
  // palette colours, so the third is opaque. In the 4-bit grey byte 0xF0 the high half is the left
  // pixel: 15 scales to 255 and 0 stays 0. Of a 16-bit sample the high byte counts, so 0x1234
  // gives 0x12 and 0xABCD gives 0xAB.
  std::vector<Case> cases = {
      {"palette+tRNS",
       makePng(3, 1, PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE, {{0, 1, 2}}, pal, {0x80, 0xff}),
       {FXRGBA(255, 0, 0, 0x80), FXRGBA(0, 255, 0, 255), FXRGBA(0, 0, 255, 255)}},
      {"grey 4-bit",
       makePng(2, 1, PNG_COLOR_TYPE_GRAY, 4, PNG_INTERLACE_NONE, {{0xF0}}),
       {FXRGB(255, 255, 255), FXRGB(0, 0, 0)}},
      {"grey+alpha",
       makePng(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE, {{0x40, 0x10}}),
       {FXRGBA(0x40, 0x40, 0x40, 0x10)}},
      {"16-bit rgb",
       makePng(1, 1, PNG_COLOR_TYPE_RGB, 16, PNG_INTERLACE_NONE, {{0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF}}),
       {FXRGB(0x12, 0xAB, 0xFF)}},
  };
  // Interlaced 9x9 with a distinct colour per pixel.
  std::vector<std::vector<png_byte>> rows;
  std::vector<FXColor> expect;
  // Nine pixels a side is one more than the 8 x 8 Adam7 pattern, so the passes run into a second
  // tile. Red encodes x and green encodes y, so a pixel put in the wrong place shows up as a wrong
  // colour.
  for (int y = 0; y < 9; ++y) {
    std::vector<png_byte> r;
    for (int x = 0; x < 9; ++x) {
      png_byte cr = static_cast<png_byte>(x * 20), cg = static_cast<png_byte>(y * 20),
               cb = static_cast<png_byte>(x + y), ca = static_cast<png_byte>(200 + x);
      r.insert(r.end(), {cr, cg, cb, ca});
      expect.push_back(FXRGBA(cr, cg, cb, ca));
    }
    rows.push_back(r);
  }
  cases.push_back({"interlaced", makePng(9, 9, PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_ADAM7, rows),
                   expect});
  for (const Case& c : cases) {
    ASSERT_FALSE(c.png.empty()) << c.name;
    EXPECT_TRUE(fxcheckPNG(c.png.data(), c.png.size()));
    FXint w, h;
    bool ok;
    std::vector<FXColor> got = decode(c.png, w, h, ok);
    ASSERT_TRUE(ok) << c.name;
    EXPECT_EQ(got, c.expect) << c.name;
  }
}

TEST(Png, SaveThenLoadIsTheIdentity) {
  std::vector<FXColor> img;
  // The components stay within a byte up to the last pixel: i = 34 gives 238, 221, 102 and 180.
  // Alpha runs from 10 to 180, so a save that dropped or premultiplied it would be noticed.
  for (int i = 0; i < 7 * 5; ++i) img.push_back(FXRGBA(i * 7, 255 - i, i * 3, i * 5 + 10));
  FXMemoryStream out;
  out.open(FXStreamSave);
  ASSERT_TRUE(fxsavePNG(out, img.data(), 7, 5));
  std::vector<png_byte> bytes(out.data(), out.data() + out.size());
  FXint w, h;
  bool ok;
  EXPECT_EQ(decode(bytes, w, h, ok), img);
  EXPECT_TRUE(ok);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 5);
  // A full fixed-size stream reports the failure.
  FXuchar tiny[16];
  FXMemoryStream full;
  // Sixteen bytes cannot hold even the 8-byte signature and the 25-byte header chunk, so the save
  // must run out of room.
  full.open(FXStreamSave, tiny, sizeof(tiny));
  EXPECT_FALSE(fxsavePNG(full, img.data(), 7, 5));
}

TEST(Png, TruncatedCorruptAndOversizedImagesFailCleanly) {
  std::vector<std::vector<png_byte>> rows(4, std::vector<png_byte>(12, 0x55));
  std::vector<png_byte> good = makePng(4, 4, PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, rows);
  ASSERT_FALSE(good.empty());
  // The cuts fall in different parts: nothing, inside the signature, just after it, inside the
  // header chunk, midway, one byte before the 12-byte end chunk, and one byte short of the whole.
  // The last two matter because the pixels may already be decoded, yet the image must still be
  // refused.
  for (std::size_t cut : {std::size_t(0), std::size_t(7), std::size_t(8), std::size_t(30),
                          good.size() / 2, good.size() - 13, good.size() - 1}) {
    // An exact-size heap copy, so that any read past the end is caught under ASan.
    std::vector<png_byte> part(good.begin(), good.begin() + static_cast<long>(cut));
    // Starting at 1 makes the check for 0 below prove that a failed load resets the width.
    FXint w = 1, h = 1;
    bool ok = true;
    decode(part, w, h, ok);
    EXPECT_FALSE(ok) << "cut at " << cut;
    EXPECT_EQ(w, 0);
  }
  std::vector<png_byte> corrupt = good;
  corrupt[40] ^= 0xff;  // inside the compressed data
  FXint w, h;
  bool ok;
  decode(corrupt, w, h, ok);
  EXPECT_FALSE(ok);
  // 100000 x 100000 passes libpng's own limits but not ours: refused before allocating.
  std::vector<png_byte> huge =
      makePng(100000, 100000, PNG_COLOR_TYPE_RGB_ALPHA, 8, PNG_INTERLACE_NONE, {}, {}, {}, true);
  ASSERT_FALSE(huge.empty());
  decode(huge, w, h, ok);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(fxcheckPNG("GIF89a..", 8));
}

}  // namespace
