// Images and icons: the pixel buffer's options and data operations, the icon masks, state
// heights and the guessed transparent colour, and PNG images decoded from bounded data.
#include <gtest/gtest.h>

#include "graphics/image.h"
#include "tests/toolkit/dc_fixture.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXPNGIcon.h"
#include "toolkit/FXPNGImage.h"

namespace {

// Lists the pixels row by row, x running fastest, so the expected vectors below can be written in
// the order the picture is read. It goes through getPixel, so the result does not depend on
// whether the buffer holds three or four bytes a pixel.
std::vector<FXColor> rgbaOf(const FXImage& img) {
  std::vector<FXColor> out;
  for (FXint y = 0; y < img.getHeight(); ++y)
    for (FXint x = 0; x < img.getWidth(); ++x) out.push_back(img.getPixel(x, y));
  return out;
}

// A 3 x 2 RGBA picture: pixel value 0xff0000NN with NN its index.
std::vector<FXColor> numbered(FXint w, FXint h) {
  // The index sits in the low byte, which is red, under a full alpha. Index 5 gives 0xff000005,
  // and values stay distinct up to 256 pixels.
  std::vector<FXColor> px;
  for (FXint i = 0; i < w * h; ++i) px.push_back(0xff000000u | FXuint(i));
  return px;
}

// The caller owns the returned image. Each index is turned back into a position: in a 3-wide
// picture index 4 lands at x = 4 % 3 = 1, y = 4 / 3 = 1.
FXImage* numberedImage(FXApp* app, FXint w, FXint h) {
  auto px = numbered(w, h);
  FXImage* img = new FXImage(app, nullptr, IMAGE_ALPHA | IMAGE_OWNED | IMAGE_KEEP, w, h);
  for (FXint i = 0; i < w * h; ++i) img->setPixel(i % w, i / w, px[size_t(i)]);
  return img;
}

TEST(Image, OptionsConvertChannelsAndKeepOwnership) {
  // Declared before the images in each test, so it is destroyed after the ones on the stack, which
  // are built on its application.
  tkd::Drawing d;
  FXuchar rgb[] = {10, 20, 30, 40, 50, 60};
  // Without IMAGE_OWNED the image works on the caller's stack array. Adding alpha needs 8 bytes
  // instead of 6, so the conversion has to move to a new buffer, which the image then owns.
  FXImage img(d.app(), rgb, 0, 2, 1);
  EXPECT_EQ(img.getChannels(), 3u);
  EXPECT_EQ(img.getPixel(1, 0), FXRGB(40, 50, 60));
  img.setOptions(IMAGE_ALPHA);
  EXPECT_EQ(img.getChannels(), 4u);
  EXPECT_NE(img.getData(), rgb);
  const FXuchar want[] = {10, 20, 30, 255, 40, 50, 60, 255};
  EXPECT_EQ(0, std::memcmp(img.getData(), want, 8));
  EXPECT_TRUE(img.getOptions() & IMAGE_OWNED);
  // Toggling a bit that needs no conversion keeps the buffer and its ownership.
  FXuchar* kept = img.getData();
  img.setOptions(IMAGE_ALPHA | IMAGE_OPAQUE);
  img.setOptions(IMAGE_ALPHA);
  EXPECT_EQ(img.getData(), kept);
  EXPECT_TRUE(img.getOptions() & IMAGE_OWNED);
  // Dropping alpha converts back to three bytes a pixel, and the colours survive the round trip.
  img.setOptions(0);
  EXPECT_EQ(img.getChannels(), 3u);
  EXPECT_EQ(img.getPixel(0, 0), FXRGB(10, 20, 30));
}

TEST(Image, ResizeClampsAndCreateDropsPixels) {
  tkd::Drawing d;
  FXImage img(d.app(), nullptr, IMAGE_OWNED, 4, 4);
  // Both a zero and a negative size are raised to 1.
  img.resize(0, -5);
  EXPECT_EQ(img.getWidth(), 1);
  EXPECT_EQ(img.getHeight(), 1);
  img.create();
  ASSERT_TRUE(img.isCreated());
  EXPECT_EQ(img.getData(), nullptr);  // not kept
  EXPECT_FALSE(img.getOptions() & IMAGE_OWNED);
  // Once created, a resize must also reach the graphics-layer image, even though no client pixels
  // are left.
  img.resize(7, 3);
  EXPECT_EQ(img.grImage()->width, 7);
  img.destroy();
  EXPECT_FALSE(img.isCreated());
}

TEST(Image, DataOperations) {
  tkd::Drawing d;
  std::unique_ptr<FXImage> img(numberedImage(d.app(), 3, 2));
  img->mirror(true, false);
  // Each row is reversed on its own: 0 1 2 becomes 2 1 0, and 3 4 5 becomes 5 4 3.
  EXPECT_EQ(rgbaOf(*img), (std::vector<FXColor>{0xff000002, 0xff000001, 0xff000000, 0xff000005,
                                                0xff000004, 0xff000003}));
  img.reset(numberedImage(d.app(), 3, 2));
  img->rotate(90);  // clockwise: the left column becomes the top row, read upwards
  EXPECT_EQ(img->getWidth(), 2);
  EXPECT_EQ(img->getHeight(), 3);
  EXPECT_EQ(rgbaOf(*img), (std::vector<FXColor>{0xff000003, 0xff000000, 0xff000004, 0xff000001,
                                                0xff000005, 0xff000002}));
  // 90 and 270 degrees make a full turn, so both size and pixels must be back where they started.
  img->rotate(270);
  EXPECT_EQ(rgbaOf(*img), numbered(3, 2));
  img->rotate(45);  // warns, changes nothing
  EXPECT_EQ(rgbaOf(*img), numbered(3, 2));
  // Keeps columns 1 and 2 of both rows, which leaves a 2 x 2 image.
  img->crop(1, 0, 2, 2);
  EXPECT_EQ(rgbaOf(*img), (std::vector<FXColor>{0xff000001, 0xff000002, 0xff000004, 0xff000005}));
  // The image is now 2 wide, so x = 1 plus width 2 reaches 3 and is out of range. The death test
  // runs the call in a child process.
  EXPECT_DEATH(img->crop(1, 1, 2, 2), "crop: rectangle outside of image");

  // Box filter: halving averages pairs; an even stretch repeats.
  FXImage grey(d.app(), nullptr, IMAGE_ALPHA | IMAGE_OWNED, 4, 1);
  const FXColor row[] = {FXRGB(0, 0, 0), FXRGB(100, 0, 0), FXRGB(200, 0, 0), FXRGB(255, 0, 0)};
  for (int x = 0; x < 4; ++x) grey.setPixel(x, 0, row[x]);
  grey.scale(2, 2);
  EXPECT_EQ(grey.getPixel(0, 0), FXRGB(50, 0, 0));
  // The pair 200 and 255 averages 227.5, which rounds up to 228. Row 1 exists because the single
  // source row is repeated.
  EXPECT_EQ(grey.getPixel(1, 1), FXRGB(228, 0, 0));
  grey.scale(4, 2);
  EXPECT_EQ(grey.getPixel(0, 0), FXRGB(50, 0, 0));
  EXPECT_EQ(grey.getPixel(1, 0), FXRGB(50, 0, 0));
}

TEST(Image, SaveAndLoadAreSymmetricAndBounded) {
  tkd::Drawing d;
  std::unique_ptr<FXImage> img(numberedImage(d.app(), 3, 2));
  FXMemoryStream out;
  out.open(FXStreamSave);
  img->save(out);
  // Copied before the stream is closed, so both loads below read from memory the test itself
  // holds.
  std::vector<FXuchar> bytes(out.data(), out.data() + out.size());
  out.close();

  FXImage back(d.app());
  FXMemoryStream in;
  in.open(FXStreamLoad, bytes.data(), bytes.size());
  back.load(in);
  EXPECT_EQ(in.status(), FXStreamOK);
  EXPECT_EQ(back.getWidth(), 3);
  EXPECT_EQ(rgbaOf(back), numbered(3, 2));

  // A truncated record gives no pixels rather than a read past its end.
  FXImage cut(d.app());
  FXMemoryStream short_in;
  short_in.open(FXStreamLoad, bytes.data(), bytes.size() - 5);
  cut.load(short_in);
  EXPECT_NE(short_in.status(), FXStreamOK);
  EXPECT_EQ(cut.getData(), nullptr);
}

TEST(Icon, MasksFromTransparencyAndAlpha) {
  tkd::Drawing d;
  const FXColor tr = FXRGB(1, 2, 3);
  std::vector<FXuchar> rgb(16 * 16 * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) { rgb[i] = 1; rgb[i + 1] = 2; rgb[i + 2] = 3; }
  {
    FXIcon all(d.app(), rgb.data(), tr, IMAGE_KEEP, 16, 16);
    all.create();
    for (FXint y = 0; y < 16; ++y)
      for (FXint x = 0; x < 16; ++x) ASSERT_FALSE(all.getShapeMask()->bit(x, y));
  }
  // Pixel (7, 5) is number 5 * 16 + 7 = 87, and its blue byte goes from 3 to 4. The colour match
  // is exact: a difference of one in one channel makes the pixel drawn.
  rgb[(5 * 16 + 7) * 3 + 2] = 4;  // one blue byte differs
  FXIcon one(d.app(), rgb.data(), tr, IMAGE_KEEP, 16, 16);
  one.create();
  EXPECT_TRUE(one.getShapeMask()->bit(7, 5));
  EXPECT_FALSE(one.getShapeMask()->bit(6, 5));

  // Etch: drawn pixels whose R + G + B is at most 381.
  std::vector<FXColor> px = {FXRGB(255, 255, 255), FXRGB(127, 127, 127), FXRGB(128, 127, 127),
                             FXRGBA(0, 0, 0, 0)};
  // The sums are 765, 381 and 382, so the second and third pixels sit on either side of the limit.
  FXIcon etched(d.app(), px.data(), 0, IMAGE_ALPHA | IMAGE_KEEP, 4, 1);
  etched.create();
  const GrBitmap* e = etched.getEtchMask();
  EXPECT_FALSE(e->bit(0, 0));
  EXPECT_TRUE(e->bit(1, 0));
  EXPECT_FALSE(e->bit(2, 0));
  EXPECT_FALSE(e->bit(3, 0));  // transparent black is not part of the sunken look
  EXPECT_FALSE(etched.getShapeMask()->bit(3, 0));
  EXPECT_TRUE(etched.getShapeMask()->bit(0, 0));

  // The height of one state is reported, not the 48 rows of the whole strip.
  FXIcon states(d.app(), nullptr, 0, ICON_STATES | IMAGE_OWNED, 16, 48);
  EXPECT_EQ(states.getStateHeight(), 16);
}

TEST(Icon, GuessedTransparentColour) {
  tkd::Drawing d;
  const FXColor red = FXRGB(255, 0, 0), blue = FXRGB(0, 0, 255), green = FXRGB(0, 255, 0);
  // In a 2 x 2 icon every pixel is a corner, so the four arguments are exactly what the guess
  // looks at.
  auto guess = [&](FXColor tl, FXColor trc, FXColor bl, FXColor br) {
    std::vector<FXColor> px = {tl, trc, bl, br};
    FXIcon icon(d.app(), px.data(), 0, IMAGE_ALPHA, 2, 2);
    return icon.guesstransp();
  };
  // A colour shared by two corners wins. With four different corners the top left one is taken,
  // and the bottom pair is enough to outvote it.
  EXPECT_EQ(guess(red, blue, red, green), red);
  EXPECT_EQ(guess(red, blue, green, FXRGB(1, 1, 1)), red);
  EXPECT_EQ(guess(red, blue, green, green), green);
  // The guess comes back with full alpha, although the corners holding that colour have alpha 0
  // and 7.
  EXPECT_EQ(guess(FXRGBA(9, 9, 9, 0), blue, FXRGBA(9, 9, 9, 7), green), FXRGB(9, 9, 9));
  // With no pixels to look at, the guess falls back to light grey.
  FXIcon none(d.app(), nullptr, 0, 0, 2, 2);
  EXPECT_EQ(none.guesstransp(), FXRGB(192, 192, 192));
}

TEST(PNGImage, DecodesBoundedDataAndRoundTrips) {
  tkd::Drawing d;
  std::vector<FXColor> px = {FXRGBA(1, 2, 3, 255), FXRGBA(4, 5, 6, 0), FXRGBA(7, 8, 9, 128),
                             FXRGBA(10, 11, 12, 255)};
  auto png = tkd::png_of(px, 2, 2);
  // The decoded buffer keeps four channels and the file's alpha values even though IMAGE_ALPHA is
  // not set; the option governs drawing, not what getPixel returns.
  FXPNGImage img(d.app(), png.data(), png.size(), IMAGE_KEEP);
  EXPECT_EQ(img.getWidth(), 2);
  EXPECT_EQ(img.getChannels(), 4u);
  EXPECT_TRUE(img.getOptions() & IMAGE_OWNED);
  EXPECT_FALSE(img.getOptions() & IMAGE_ALPHA);  // drawn without alpha: not asked for
  EXPECT_EQ(rgbaOf(img), px);
  img.create();  // a 4-byte buffer into an image without alpha plane
  EXPECT_TRUE(img.isCreated());

  FXMemoryStream out;
  out.open(FXStreamSave);
  img.savePixels(out);
  // Decoded before out is closed, since it reads straight from the stream's buffer.
  FXPNGImage again(d.app(), out.data(), out.size(), IMAGE_ALPHA);
  EXPECT_EQ(rgbaOf(again), px);
  out.close();

  // Truncated data: no pixels, no read past the end.
  FXPNGImage cut(d.app(), png.data(), png.size() / 2, 0);
  EXPECT_EQ(cut.getData(), nullptr);
  FXPNGImage none(d.app(), nullptr, 0, 0);
  EXPECT_EQ(none.getData(), nullptr);

  // The options decide what becomes of the colour passed in: IMAGE_ALPHAGUESS replaces it with the
  // corner guess, here the top left pixel as all four differ, IMAGE_ALPHACOLOR keeps it, and
  // neither gives 0.
  FXPNGIcon icon(d.app(), png.data(), png.size(), 0xff00ff00, IMAGE_ALPHAGUESS | IMAGE_KEEP);
  EXPECT_EQ(icon.getTransparentColor(), FXRGB(1, 2, 3));
  FXPNGIcon keep(d.app(), png.data(), png.size(), 0xff00ff00, IMAGE_ALPHACOLOR);
  EXPECT_EQ(keep.getTransparentColor(), 0xff00ff00u);
  FXPNGIcon zero(d.app(), png.data(), png.size(), 0xff00ff00, 0);
  EXPECT_EQ(zero.getTransparentColor(), 0u);
  icon.create();
  EXPECT_FALSE(icon.getShapeMask()->bit(1, 0));  // alpha 0
  // Alpha 128 counts as drawn in the one-bit shape mask.
  EXPECT_TRUE(icon.getShapeMask()->bit(0, 1));

  FXImage* made = d.app()->createImage(png.data(), IMAGE_ALPHA, false, png.size());
  EXPECT_EQ(made->getWidth(), 2);
  // Handed back through the application that made it instead of being deleted here.
  d.app()->releaseImage(made);
}

}  // namespace
