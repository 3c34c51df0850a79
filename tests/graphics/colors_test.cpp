// Pixel formats and colour models: conversions both ways for every model, the 16-colour
// nearest table, error diffusion, RGBA conversion into and out of images, per-pixel
// blending, and the image and bitmap containers.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "graphics/colors.h"
#include "graphics/image.h"
#include "graphics/image_context.h"
#include "graphics/screen.h"
#include "gr_fixture.h"

namespace {

// The 8-bit pixels 20 to 235 are a 6 x 6 x 6 colour cube with levels 51 apart, and a channel goes
// to the nearest level: 25 stays at level 0, 26 moves to level 1. Pixels 0 and 255 lie outside the
// cube and read as black and white. The 16- and 15-bit models drop low bits and put zeros back, so
// white returns as 248, 252, 248 or 248, 248, 248.
TEST(ColorModels, Conversions) {
  EXPECT_EQ(GrColors8::toPixel(make_color(25, 0, 0)), 20u);
  EXPECT_EQ(GrColors8::toPixel(make_color(26, 0, 0)), 21u);
  EXPECT_EQ(GrColors8::toPixel(0xFFFFFF), 235u);
  EXPECT_EQ(GrColors8::toColor(235), 0xFFFFFFu);
  EXPECT_EQ(GrColors8::toColor(255), 0xFFFFFFu);
  EXPECT_EQ(GrColors8::toColor(0), 0u);
  EXPECT_EQ(GrColors8::toColor(20), 0u);
  EXPECT_EQ(GrColors16::toPixel(0xFFFFFF), 0xFFFFu);
  EXPECT_EQ(GrColors16::toColor(0xFFFF), make_color(248, 252, 248));
  EXPECT_EQ(GrColors15::toPixel(0xFFFFFF), 0x7FFFu);
  EXPECT_EQ(GrColors15::toColor(0x7FFF), make_color(248, 248, 248));
  EXPECT_EQ(GrColors24::toPixel(make_color(1, 2, 3)), 0x010203u);
  EXPECT_EQ(GrColorsRGB::toPixel(0x7F030201), 0x7F030201u);
  // Every model reproduces its own pixels.
  for (uint32_t p = 20; p <= 235; ++p) EXPECT_EQ(GrColors8::toPixel(GrColors8::toColor(p)), p);
  // The odd step samples the range while still varying the low bits of each channel.
  for (uint32_t p = 0; p < 0x10000; p += 37) EXPECT_EQ(GrColors16::toPixel(GrColors16::toColor(p)), p);
  for (uint32_t p = 0; p < 0x8000; p += 37) EXPECT_EQ(GrColors15::toPixel(GrColors15::toColor(p)), p);
}

TEST(ColorModels, SurfacesStoreLittleEndian) {
  uint8_t b[4] = {9, 9, 9, 9};
  // A colour keeps red in its low byte, but the 24-bit pixel has red on top: 0x010203 is stored as
  // 3, 2, 1. The 24-bit surface must write three bytes only, or it would spill into the next
  // pixel.
  GrSurface24::put(b, GrColors24::toPixel(make_color(1, 2, 3)));
  EXPECT_EQ(b[0], 3); EXPECT_EQ(b[1], 2); EXPECT_EQ(b[2], 1); EXPECT_EQ(b[3], 9);
  GrSurface32::put(b, GrColors24::toPixel(make_color(1, 2, 3)));
  EXPECT_EQ(b[3], 0);
  // This model passes the colour through unchanged, so red comes first in memory and the top byte
  // survives.
  GrSurface32::put(b, GrColorsRGB::toPixel(0xAA030201));
  EXPECT_EQ(b[0], 1); EXPECT_EQ(b[1], 2); EXPECT_EQ(b[2], 3); EXPECT_EQ(b[3], 0xAA);
}

TEST(ColorModels, Nearest16Table) {
  init_nearest16_table();
  // An index holds three bits per channel, red lowest, then green, then blue: 7 is full red, 63
  // red and green, 292 = 4 + 4 * 8 + 4 * 64 a middle grey.
  const std::pair<int, int> entries[] = {{0, 0}, {7, 4}, {63, 14}, {73, 0}, {146, 8},
                                         {219, 8}, {292, 7}, {320, 1}, {438, 7}, {511, 15}};
  for (auto [i, v] : entries) EXPECT_EQ(nearest16_table[i], v) << "entry " << i;
  // The totals catch changes in entries that are not listed above.
  int counts[16] = {};
  for (int i = 0; i < 512; ++i) ++counts[nearest16_table[i]];
  EXPECT_EQ(counts[8], 76);
  EXPECT_EQ(counts[7], 72);
  EXPECT_EQ(counts[15], 4);
  EXPECT_EQ(GrColors4::toPixel(make_color(170, 85, 0)), 6u);
  EXPECT_EQ(GrColors4::toPixel(make_color(255, 0, 0)), 4u);
  EXPECT_EQ(GrColors4::toPixel(make_color(0, 0, 255)), 1u);
  // 128 keeps 4 in its top three bits, which is entry 292 and gives 7; 96 keeps 3, entry 219, and
  // gives 8.
  EXPECT_EQ(GrColors4::toPixel(make_color(128, 128, 128)), 7u);
  EXPECT_EQ(GrColors4::toPixel(make_color(96, 96, 96)), 8u);
  EXPECT_EQ(GrColors4::toPixel(make_color(200, 200, 200)), 7u);
  EXPECT_EQ(GrColors4::toPixel(0xFFFFFF), 15u);
}

TEST(ColorMap, EightBitWhiteIsWhiteOnTheDac) {
  uint16_t r[256], g[256], b[256];
  screen_colour_map(r, g, b);
  EXPECT_EQ(r[0] | g[0] | b[0], 0);
  EXPECT_EQ(r[255], 0xFFFF);
  EXPECT_EQ(g[255], 0xFFFF);
  EXPECT_EQ(b[255], 0xFFFF);
  // Red moves the index by 1 and blue by 36, so five steps reach the full level. Cube entries
  // carry the level in the high byte only, while entry 255 is full 0xFFFF.
  EXPECT_EQ(r[20 + 5], 0xFF00);
  EXPECT_EQ(b[20 + 36 * 5], 0xFF00);
}

TEST(Images, Containers) {
  ASSERT_TRUE(screen_select_format(16, 16));
  GrImage none(0, 10, 0);
  EXPECT_EQ(none.pixels, nullptr);
  GrImage a(3, 2, GR_IMAGE_ALPHA);
  // Asking for alpha implies RGBA, so the pixels take 4 bytes although the screen format has 2.
  EXPECT_TRUE(a.flags & GR_IMAGE_RGBA);
  EXPECT_EQ(a.bytesPerPixel(), 4);
  EXPECT_NE(a.alpha, nullptr);
  GrImage m(3, 2, GR_IMAGE_ALPHA | GR_IMAGE_MASK_ONLY);
  EXPECT_EQ(m.pixels, nullptr);
  EXPECT_NE(m.alpha, nullptr);
  GrImage s(3, 2, 0);
  EXPECT_EQ(s.bytesPerPixel(), 2);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(s.pixels[i], 0);
  // Only the two option bits can be changed afterwards; the bits that describe the storage stay as
  // they were made.
  s.setOptions(0xFFFF);
  EXPECT_EQ(s.flags, unsigned(GR_IMAGE_NEAREST | GR_IMAGE_OPAQUE));
  GrBitmap bm(10, 2);
  EXPECT_EQ(bm.rowBytes(), 2);
  const uint8_t bits[5] = {1, 2, 3, 4, 0xEE};
  bm.setBits(bits);
  EXPECT_EQ(bm.bits[3], 4);
  EXPECT_EQ(bm.bits[4], 0);  // only 4 bytes copied
  GrBitmap empty(0, 5);
  EXPECT_EQ(empty.bits, nullptr);
  EXPECT_EQ(empty.width, 0);
}

TEST(Images, RgbaImagesGetTheRgbaContextEverywhere) {
  GrImage img(2, 2, GR_IMAGE_RGBA);
  // The image's flag outranks the depth the factory is named for: RGBA pixels are 32 bits in every
  // format.
  for (auto f : {new_image_context4, new_image_context8, new_image_context16, new_image_context32}) {
    std::unique_ptr<GrContext> c(f(img));
    using Rgba = GrImageContext<GrSurface32, GrColorsRGB>;
    EXPECT_NE(dynamic_cast<Rgba*>(c.get()), nullptr);
  }
}

TEST(Images, SetPixelsPremultipliesAndGetPixelsReturnsThat) {
  GrImage img(2, 1, GR_IMAGE_ALPHA);
  const uint8_t rgba[8] = {200, 100, 50, 128, 10, 20, 30, 255};
  // Colours are scaled by alpha / 256 on the way in: 200 * 128 / 256 = 100. Even alpha 255 loses a
  // little, and reading back does not undo the scaling.
  set_image_pixels(&img, rgba, 4);
  EXPECT_EQ(img.alpha[0], 128);
  EXPECT_EQ(img.alpha[1], 255);
  uint8_t out[8];
  std::memset(out, 0xCC, sizeof out);
  get_image_pixels(&img, out, 4);
  EXPECT_EQ(out[0], 100); EXPECT_EQ(out[1], 50); EXPECT_EQ(out[2], 25); EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[4], 9);   // 10 * 255 / 256
  EXPECT_EQ(out[7], 0xCC);  // the last entry's fourth byte is left alone
}

TEST(Images, GetPixelsWithStrideThreeEndsAtTheLastByte) {
  ASSERT_TRUE(screen_select_format(32, 24));
  GrImage img(3, 2, GR_IMAGE_NEAREST);
  // The 19th byte is a guard: six pixels of three bytes must end at byte 18.
  std::vector<uint8_t> rgb(18), back(19, 0xCC);
  for (int i = 0; i < 18; ++i) rgb[i] = uint8_t(i * 13);
  set_image_pixels(&img, rgb.data(), 3);
  get_image_pixels(&img, back.data(), 3);
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 18), rgb);
  EXPECT_EQ(back[18], 0xCC);
}

TEST(Dithering, UniformGreyMixesNeighbourPixelsAndMaskSkips) {
  ASSERT_TRUE(screen_select_format(16, 16));
  const int w = 16, h = 4;
  GrImage img(w, h, 0);
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  // 130 lies between the 5-bit levels 128 and 136, so error diffusion has to mix the two.
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 130;
  std::unique_ptr<GrContext> c(create_image_context(&img));
  auto* ci = static_cast<GrContextI*>(c.get());
  ci->setPixels(rgba.data(), 4);
  std::set<uint16_t> values;
  for (int i = 0; i < w * h; ++i) values.insert(uint16_t(GrSurface16::get(img.pixels + 2 * i)));
  EXPECT_GE(values.size(), 2u);
  for (uint16_t v : values) {
    unsigned r = GrColors16::toColor(v) & 255;
    EXPECT_TRUE(r == 128 || r == 136) << r;
  }
  // Rows start without a carry: every row's first pixel is the plain truncation at row 0.
  EXPECT_EQ(GrSurface16::get(img.pixels), GrColors16::toPixel(make_color(130, 130, 130)));
  // Pixels whose mask byte is not 0xFF keep their old value.
  std::vector<uint8_t> mask(size_t(w) * h, 0xFF);
  // A partly set mask byte counts as unset. Pixel 3 starts at byte 6, as pixels take two bytes
  // here.
  mask[3] = 0x80;
  GrSurface16::put(img.pixels + 6, 0x1234);
  ci->setPixelsDithered(rgba.data(), mask.data(), 4);
  EXPECT_EQ(GrSurface16::get(img.pixels + 6), 0x1234u);
}

TEST(Blending, AlphaZeroOneAndConstant) {
  ASSERT_TRUE(screen_select_format(32, 24));
  GrImage dst(4, 1, 0);
  std::unique_ptr<GrContext> c(create_image_context(&dst));
  c->setForeground(make_color(10, 20, 30));
  c->fillRegion(GrRegion(GrRect{0, 0, 4, 1}));
  GrImage src(4, 1, GR_IMAGE_ALPHA);
  // The alphas are 0, 255, 128 and 0, one case for each pixel.
  const uint8_t rgba[16] = {200, 0, 0, 0, 200, 0, 0, 255, 200, 0, 0, 128, 0, 0, 0, 0};
  set_image_pixels(&src, rgba, 4);
  c->setBackground(make_color(0, 0, 100));
  // The first option keeps the screen as the destination, so the background set just above plays
  // no part until the next blend.
  c->blendImage(GrRect{0, 0, 3, 1}, &src, 0, 0, GrBlendOptions{1, 0, 0, 0});
  auto px = [&](int x) { return GrColors24::toColor(GrSurface32::get(dst.pixels + 4 * x)); };
  // Alpha 0 must bypass the arithmetic: a weight of 255 / 256 would turn 10 into 9.
  EXPECT_EQ(px(0), make_color(10, 20, 30));  // a = 0 over the screen: untouched
  EXPECT_EQ(px(1), make_color(199, 0, 0));  // stored premultiplied: 200 * 255 / 256
  // The destination's weight is 255 - 128 = 127, and each term is cut off by itself: red is 100 +
  // 10 * 127 / 256 = 100 + 4 = 104.
  EXPECT_EQ(px(2), make_color(100 + 10 * 127 / 256, 20 * 127 / 256, 30 * 127 / 256));
  c->blendImage(GrRect{3, 0, 4, 1}, &src, 3, 0, GrBlendOptions{0, 0, 0, 0});
  EXPECT_EQ(px(3), make_color(0, 0, 100));  // a = 0 over the background: background
  // No image with a constant alpha blends the foreground scaled by alpha.
  c->setForeground(make_color(255, 255, 255));
  // Red becomes 255 * 64 / 256 + 10 * 191 / 256 = 63 + 7 = 70.
  c->blendRegion(GrRegion(GrRect{0, 0, 1, 1}), 64);
  EXPECT_EQ(px(0), make_color(255 * 64 / 256 + 10 * 191 / 256, 255 * 64 / 256 + 20 * 191 / 256,
                              255 * 64 / 256 + 30 * 191 / 256));
  // An image without GR_IMAGE_RGBA is not blended.
  GrImage plain(4, 1, 0);
  c->blendImage(GrRect{0, 0, 4, 1}, &plain, 0, 0, GrBlendOptions{0, 0, 1, 255});
  EXPECT_EQ(px(1), make_color(199, 0, 0));  // stored premultiplied: 200 * 255 / 256
}

TEST(Blending, DitherIgnoredOnTrueColour) {
  for (int bpp : {24, 32}) {
    ASSERT_TRUE(screen_select_format(bpp, 24));
    GrImage a(8, 3, 0), b(8, 3, 0);
    std::unique_ptr<GrContext> ca(create_image_context(&a)), cb(create_image_context(&b));
    for (auto* c : {ca.get(), cb.get()}) c->setForeground(make_color(77, 140, 3));
    ca->blendRegion(GrRegion(GrRect{0, 0, 8, 3}), 100);
    // Without an image, blendImage blends the foreground by the constant alpha, as blendRegion
    // does. Both images start out zeroed, so equal bytes mean equal blending with and without
    // dithering.
    cb->blendImage(GrRect{0, 0, 8, 3}, nullptr, 0, 0, GrBlendOptions{1, 0, 1, 100});
    EXPECT_EQ(std::memcmp(a.pixels, b.pixels, size_t(8) * 3 * (bpp / 8)), 0);
  }
}

}  // namespace

namespace {

TEST(Images, FourBitImagesHoldPaletteIndices) {
  ASSERT_TRUE(screen_select_format(4, 4));
  // Each pixel takes a whole byte that holds an index from 0 to 15. With GR_IMAGE_NEAREST,
  // setPixels takes the nearest palette colour for each pixel, so the indices below are exact:
  // grey 200 gives 7.
  GrImage img(4, 1, GR_IMAGE_NEAREST);
  std::unique_ptr<GrContext> c(create_image_context(&img));
  c->setForeground(make_color(170, 85, 0));
  c->fillRegion(GrRegion(GrRect{0, 0, 2, 1}));
  EXPECT_EQ(img.pixels[0], 6);
  EXPECT_EQ(c->readPixel(1, 0), make_color(170, 85, 0));
  EXPECT_EQ(c->readPixel(3, 0), 0u);  // index 0, black
  const uint8_t rgba[16] = {255, 0, 0, 255, 0, 0, 255, 255, 200, 200, 200, 255, 255, 255, 255, 255};
  static_cast<GrContextI*>(c.get())->setPixels(rgba, 4);
  EXPECT_EQ(img.pixels[0], 4);
  EXPECT_EQ(img.pixels[1], 1);
  EXPECT_EQ(img.pixels[2], 7);
  EXPECT_EQ(img.pixels[3], 15);
}

}  // namespace
