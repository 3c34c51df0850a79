// Drawing contexts: origin and clip handling, stipple alignment on screen and image
// contexts, lines, polygons, the raster function, bitmaps, images and the raw forms, on
// a memory framebuffer with padded rows and on image contexts.
#include <gtest/gtest.h>

#include <memory>

#include "graphics/image_context.h"
#include "gr_fixture.h"
#include "scene.h"

namespace {

using grtest::MemScreen;

const grtest::Format k16{"16bpp", 16, 16};
const grtest::Format k32{"32bpp", 32, 24};

// The clip is in screen coordinates while drawing is relative to (ox, oy). The factory comes from
// gr_screen, so a MemScreen has to be set up before the call, and the context should not outlive
// it.
std::unique_ptr<GrContext> screenContext(int ox, int oy, const GrRect& clip) {
  return std::unique_ptr<GrContext>(gr_screen.window_context_factory(GrRegion(clip), ox, oy));
}

// Which pixels of an image context differ from black, as '#'/'.' rows.
std::string picture(const GrImage& img, int w, int h) {
  // Rows are stepped by img.width, not by w, so a picture may show just the top left part of a
  // wider image. A w above img.width would run on into the next row.
  std::string s;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      bool any = false;
      for (int b = 0; b < img.bytesPerPixel(); ++b)
        any |= img.pixels[(size_t(y) * img.width + x) * img.bytesPerPixel() + b] != 0;
      s += any ? '#' : '.';
    }
    s += '\n';
  }
  return s;
}

// Member order matters: c is built from the address of img, so img has to be constructed first and
// destroyed last. The comma expression selects the 32-bit format before img is sized, which gives
// it the 4 bytes per pixel that the tests index with. The white foreground makes drawn pixels show
// up in picture(), as black ones would not.
struct ImageCase {
  GrImage img;
  std::unique_ptr<GrContext> c;
  ImageCase(int w, int h) : img((screen_select_format(32, 24), w), h, 0), c(create_image_context(&img)) {
    c->setForeground(0xFFFFFF);
  }
};

TEST(Context, OriginAndClipOnTheScreen) {
  MemScreen s(k32, 200, 100);
  ASSERT_TRUE(s.ok);
  auto c = screenContext(100, 50, GrRect{0, 0, 200, 100});
  c->setOrigin(10, 20);
  int x, y;
  c->getOrigin(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  c->setForeground(make_color(1, 2, 3));
  c->drawPoint(0, 0);
  // The origins add up: 100 + 10 and 50 + 20 put the context's (0, 0) at screen (110, 70).
  EXPECT_EQ(s.rgb(110, 70), 0x010203u);
  // The clip never leaves the base region; resetClip restores exactly the base.
  c->setOrigin(0, 0);
  // The base region 0..200 seen from origin 100 is -100..100, so the oversized clip is cut down to
  // that.
  c->setClipRegion(GrRegion(GrRect{-500, -500, 500, 500}));
  GrRect box;
  c->getClipBox(box);
  EXPECT_EQ(box.x1, -100);
  EXPECT_EQ(box.x2, 100);
  c->setClipRegion(GrRegion(GrRect{0, 0, 5, 5}));
  EXPECT_EQ(c->readPixel(10, 20), 0u);  // outside the clip: 0, whatever is there
  c->resetClip();
  // With the origin back at 0, (10, 20) is the pixel drawn above at screen (110, 70). readPixel
  // returns an FXColor with red in the low byte, hence the reversed digits compared with s.rgb().
  EXPECT_EQ(c->readPixel(10, 20), 0x030201u);
}

TEST(Context, StippleAlignsToTheOriginOnScreenButNotInImages) {
  MemScreen s(k32, 32, 8);
  ASSERT_TRUE(s.ok);
  const uint8_t pat[8] = {1, 1, 1, 1, 1, 1, 1, 1};  // leftmost column of each 8
  auto c = screenContext(3, 0, GrRect{0, 0, 32, 8});
  c->setForeground(0xFFFFFF);
  c->setStipple(pat, 0, 0, true);
  c->fillRegion(GrRegion(GrRect{0, 0, 16, 1}));
  // The set column follows the context origin: 3, then 3 + 8 = 11. Pixel 4 falls on a clear
  // stipple bit and keeps the framebuffer's fill value.
  EXPECT_EQ(s.rgb(3, 0), 0xFFFFFFu);
  EXPECT_EQ(s.rgb(11, 0), 0xFFFFFFu);
  EXPECT_EQ(s.raw(4, 0), 0x5A5A5A5Au);

  ImageCase ic(32, 1);
  auto* ci = static_cast<GrContextI*>(ic.c.get());
  ci->setBaseOrigin(3, 0);
  ci->setBaseClip(GrRegion(GrRect{0, 0, 29, 1}));
  ic.c->setStipple(pat, 0, 0, true);
  ic.c->fillRegion(GrRegion(GrRect{0, 0, 16, 1}));
  // The fill covers image columns 3..18, but the pattern counts from the image's own left edge, so
  // columns 8 and 16 are set. Alignment to the base origin would have given 3 and 11.
  EXPECT_EQ(picture(ic.img, 19, 1), "........#.......#..\n");
}

TEST(Context, ImageBaseOriginAndClip) {
  ImageCase ic(40, 40);
  auto* ci = static_cast<GrContextI*>(ic.c.get());
  ci->setBaseOrigin(10, 20);
  // The base clip is given relative to the base origin, so this one covers image columns 10..14
  // and rows 20..24, yet reads back as 0..5.
  ci->setBaseClip(GrRegion(GrRect{0, 0, 5, 5}));
  GrRegion clip;
  ic.c->getClipRegion(clip);
  GrRect b;
  clip.bounds(&b);
  EXPECT_EQ(b.x1, 0); EXPECT_EQ(b.y1, 0); EXPECT_EQ(b.x2, 5); EXPECT_EQ(b.y2, 5);
  ic.c->drawPoint(0, 0);
  EXPECT_NE(ic.img.pixels[(20 * 40 + 10) * 4], 0);
  ic.c->setOrigin(1, 1);
  ic.c->drawPoint(0, 0);
  EXPECT_NE(ic.img.pixels[(21 * 40 + 11) * 4], 0);
  ic.c->drawPoint(10, 10);  // outside the base clip
  // Base origin, origin and point add up to (10 + 1 + 10, 20 + 1 + 10) = (21, 31), the place the
  // point would have reached without the clip.
  EXPECT_EQ(ic.img.pixels[(31 * 40 + 21) * 4], 0);
}

TEST(Context, Lines) {
  ImageCase ic(6, 4);
  // Both end points are drawn, and the step to the next row falls halfway along the longer axis.
  ic.c->drawLine(0, 0, 3, 1);
  EXPECT_EQ(picture(ic.img, 6, 4), "##....\n..##..\n......\n......\n");
  ImageCase one(3, 3);
  one.c->drawLine(1, 1, 1, 1);
  EXPECT_EQ(picture(one.img, 3, 3), "...\n.#.\n...\n");
  ImageCase steep(3, 4);
  steep.c->drawLine(1, 3, 0, 0);  // end points swapped by y
  EXPECT_EQ(picture(steep.img, 3, 4), "#..\n#..\n.#.\n.#.\n");
}

TEST(Context, Polygons) {
  ImageCase ic(6, 6);
  const GrPoint tri[3] = {{0, 0}, {4, 0}, {0, 4}};
  ic.c->fillPolygon(tri, 3);
  // Right and bottom edges are exclusive: row y covers x from 0 to 3 - y, so neither (4, 0) nor
  // (0, 4) is painted.
  EXPECT_EQ(picture(ic.img, 6, 6), "####..\n###...\n##....\n#.....\n......\n......\n");
  ImageCase col(6, 6);
  const GrPoint line[3] = {{0, 0}, {2, 2}, {4, 4}};
  // Points on one line enclose no area, and two points form no polygon, so neither call may leave
  // a pixel.
  col.c->fillPolygon(line, 3);
  col.c->fillPolygon(tri, 2);
  EXPECT_EQ(picture(col.img, 6, 6), "......\n......\n......\n......\n......\n......\n");
}

TEST(Context, InvertTwiceRestoresInEveryFormat) {
  for (const auto& f : grtest::kFormats) {
    MemScreen s(f, 40, 10);
    ASSERT_TRUE(s.ok) << f.name;
    auto before = s.mem;
    auto c = screenContext(0, 0, GrRect{0, 0, 40, 10});
    // Function 5 inverts the destination, so the result doesn't depend on a foreground, and none
    // is set. The fill byte 0x5A becomes 0xA5; the shift cuts the expected word to the pixel size,
    // for example 0xA5A5 at 16 bits.
    c->setFunction(5);
    GrRegion r(GrRect{1, 1, 37, 9});
    c->fillRegion(r);
    EXPECT_NE(s.mem, before) << f.name;
    for (int y = 1; y < 9; ++y)
      for (int x = 1; x < 37; ++x)
        ASSERT_EQ(s.raw(x, y), 0xA5A5A5A5u >> (32 - f.bpp)) << f.name;  // every byte inverted
    c->fillRegion(r);
    // Comparing the whole buffer also catches writes outside the region and into the row padding.
    EXPECT_EQ(s.mem, before) << f.name;
  }
}

TEST(Context, BitmapsAndMaskedImages) {
  ImageCase ic(8, 2);
  GrBitmap bm(3, 2);
  // One byte per row, with bit 0 as the leftmost pixel: columns 0 and 2 in the first row, column 1
  // in the second.
  const uint8_t bits[2] = {0b101, 0b010};
  bm.setBits(bits);
  ic.c->setBackground(0);
  ic.c->drawBitmap(1, 0, bm);
  EXPECT_EQ(picture(ic.img, 8, 2), ".#.#....\n..#.....\n");
  GrImage src(3, 2, 0);
  std::memset(src.pixels, 0x77, 3 * 2 * 4);
  GrBitmap wrongSize(2, 2);
  wrongSize.setBits(bits);
  ImageCase m(8, 2);
  // The mask is 2x2 and the source 3x2; a mask of another size than its image makes the call draw
  // nothing.
  m.c->drawMaskedImage(GrRect{0, 0, 3, 2}, src, wrongSize, 0, 0);
  EXPECT_EQ(picture(m.img, 8, 2), "........\n........\n");
  m.c->drawMaskedImage(GrRect{4, 0, 7, 2}, src, bm, 0, 0);
  EXPECT_EQ(picture(m.img, 8, 2), "....#.#.\n.....#..\n");
}

TEST(Context, ImageOffsetsBeyondTheSourceAreBounded) {
  ImageCase ic(10, 10);
  GrImage src(4, 4, 0);
  std::memset(src.pixels, 0xFF, 4 * 4 * 4);
  // A destination larger than the source and offsets past its end draw only what exists.
  ic.c->drawImage(GrRect{0, 0, 10, 10}, src, 2, 1);
  // Starting at (2, 1) in a 4x4 source leaves 4 - 2 = 2 columns and 4 - 1 = 3 rows to copy.
  EXPECT_EQ(picture(ic.img, 5, 4), "##...\n##...\n##...\n.....\n");
  ImageCase raw(10, 10);
  raw.c->putImageRaw(GrRect{8, 0, 20, 2}, src, 0, 0);
  EXPECT_EQ(picture(raw.img, 10, 3), "........##\n........##\n..........\n");
  ImageCase neg(6, 2);
  // A negative offset shifts the source right: its column 0 lands at x = 2, and the two columns
  // before it stay untouched.
  neg.c->drawImage(GrRect{0, 0, 6, 1}, src, -2, 0);
  EXPECT_EQ(picture(neg.img, 6, 2), "..####\n......\n");
}

TEST(Context, RawFormsClampToTheDevice) {
  MemScreen s(k16, 20, 10);
  ASSERT_TRUE(s.ok);
  GrImage img(4, 4, 0);
  // The image is created while the 16-bit screen is selected, so it has 2 bytes per pixel.
  std::memset(img.pixels, 0, 4 * 4 * 2);
  // On a 20x10 screen just the 2x2 corner from (18, 8) to (19, 9) remains of this rectangle. A row
  // holds 20 * 2 = 40 bytes, which is where the padding checked below begins.
  gr_screen.screen_context->putImageRaw(GrRect{18, 8, 30, 30}, img, 0, 0);
  EXPECT_EQ(s.raw(18, 8), 0u);
  EXPECT_EQ(s.raw(19, 9), 0u);
  // The padding beyond the row stays untouched.
  for (int y = 0; y < 10; ++y)
    for (int b = 40; b < s.line; ++b) ASSERT_EQ(s.mem[size_t(y) * s.line + b], grtest::kSentinel);
}

// A firmware framebuffer with red in the low byte (UEFI's red-green-blue-reserved
// layout), in 32 and 24 bits: the context family for it stores red first in memory,
// reads back the colour it drew, and images made for the screen round-trip the same.
TEST(Context, RedLowFramebuffersKeepTheirColours) {
  EXPECT_TRUE(screen_channels_red_low(32, 24, 0, 8, 16));
  EXPECT_TRUE(screen_channels_red_low(24, 24, 0, 8, 16));
  EXPECT_FALSE(screen_channels_red_low(32, 24, 16, 8, 0));
  EXPECT_FALSE(screen_channels_red_low(16, 16, 0, 5, 11));
  for (int bpp : {32, 24}) {
    SCOPED_TRACE(bpp);
    const int bytes = bpp / 8;
    std::vector<uint8_t> mem(size_t(bytes) * 8 * 4, 0);
    // The last argument selects the red-low contexts. Rows are packed here, 8 * bytes long, so the
    // pixel at (1, 2) starts at 2 * 8 * bytes + bytes.
    ASSERT_TRUE(screen_attach(mem.data(), 8, 4, bpp, 24, 8 * bytes, uint32_t(mem.size()), true));
    GrContext* c = gr_screen.screen_context;
    c->setForeground(make_color(0x11, 0x22, 0x33));
    c->drawPoint(1, 2);
    const uint8_t* p = mem.data() + 2 * 8 * bytes + bytes;
    EXPECT_EQ(p[0], 0x11);
    EXPECT_EQ(p[1], 0x22);
    EXPECT_EQ(p[2], 0x33);
    EXPECT_EQ(c->readPixel(1, 2) & 0xFFFFFF, make_color(0x11, 0x22, 0x33));
    GrImage img(2, 1, 0);
    std::unique_ptr<GrContext> ic(create_image_context(&img));
    ic->setForeground(make_color(0xA0, 0xB0, 0xC0));
    ic->drawPoint(0, 0);
    uint8_t rgba[8] = {};
    auto* pixels = dynamic_cast<GrContextI*>(ic.get());
    ASSERT_NE(pixels, nullptr);
    // The second argument is the bytes per output pixel, so two pixels fill the 8 bytes of rgba,
    // for 24-bit images as well.
    pixels->getPixels(rgba, 4);
    EXPECT_EQ(rgba[0], 0xA0);
    EXPECT_EQ(rgba[1], 0xB0);
    EXPECT_EQ(rgba[2], 0xC0);
    // Detach while mem is still alive: the buffer is freed at the end of each pass, and the next
    // pass attaches a new one.
    screen_detach();
  }
}

TEST(Context, AttachRefusesShortLinesAndMappings) {
  std::vector<uint8_t> mem(100 * 10);
  // 100 pixels of 2 bytes need a line of 200 bytes, not 100. The next case has a long enough line
  // but needs 100 * 10 = 1000 bytes of mapping and gets 999; the two after it have room and fail
  // on their depth.
  EXPECT_FALSE(screen_attach(mem.data(), 100, 10, 16, 16, 100, uint32_t(mem.size())));
  EXPECT_FALSE(screen_attach(mem.data(), 25, 10, 32, 24, 100, 999));
  EXPECT_FALSE(screen_attach(mem.data(), 25, 10, 32, 32, 100, 1000));
  EXPECT_FALSE(screen_attach(mem.data(), 25, 10, 24, 16, 75, 1000));
  EXPECT_TRUE(screen_attach(mem.data(), 25, 10, 32, 24, 100, 1000));
  EXPECT_TRUE(screen_channel_offsets_ok(16, 16, 11, 5, 0));
  EXPECT_TRUE(screen_channel_offsets_ok(16, 15, 10, 5, 0));
  EXPECT_FALSE(screen_channel_offsets_ok(16, 16, 0, 5, 11));  // blue high: colours swapped
  EXPECT_FALSE(screen_channel_offsets_ok(32, 24, 0, 8, 16));
  EXPECT_TRUE(screen_channel_offsets_ok(8, 24, 0, 0, 0));
  EXPECT_EQ(gr_screen.depth, 24);
  screen_detach();
}

}  // namespace

namespace {

TEST(Context, OpaqueTextPaintsNoBackgroundOutsideTheClip) {
  grtest::SceneFonts fonts;
  ImageCase ic(60, 12);
  ic.c->setBackground(make_color(0, 0, 255));
  ic.c->setClipRegion(GrRegion(GrRect{10, 0, 60, 12}));
  ic.c->drawText8(0, 9, "ab cd", 5, &fonts.bits, false);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(GrSurface32::get(ic.img.pixels + (y * 60 + x) * 4), 0u);
  // Inside the clip the line box is painted from the clip's edge to the final pen only.
  EXPECT_EQ(GrSurface32::get(ic.img.pixels + (1 * 60 + 12) * 4), GrColors24::toPixel(make_color(0, 0, 255)));
  // The advances of "ab cd", with 4 for the space, end the pen at 28, the first column left
  // unpainted. The pixel checked above, x = 12, lies in the space, where no glyph covers the
  // background.
  const int end = 6 + 6 + 4 + 6 + 6;
  EXPECT_EQ(GrSurface32::get(ic.img.pixels + (1 * 60 + end) * 4), 0u);
}

TEST(Context, CharacterWithoutAnyGlyphNeitherDrawsNorAdvances) {
  QMF_Builder b;
  QMF_FaceRecord face{};
  face.lineHeight = 4;
  face.ascent = 3;
  face.depth = 1;
  face.defaultChar = 0x2603;  // not in the font: no default glyph
  b.addFace(1, face);
  QMF_Builder::Glyph g;
  // A solid 2x3 block with one blank column after it, so each 'x' shows as "##." and the second
  // one starts at 3 only if '?' moved nothing.
  g.top = 3; g.advance = 3; g.width = 2; g.height = 3;
  g.bits = QMF_Builder::packBits({1, 1, 1, 1, 1, 1});
  b.addGlyph('x', g);
  grtest::use_font_file(b.build());
  GrFont f;
  ASSERT_NE(open_font(&f, nullptr, false, 0, false), nullptr);
  ImageCase with(12, 4), without(12, 4);
  with.c->drawText8(0, 3, "x?x", 3, &f, true);
  without.c->drawText8(0, 3, "xx", 2, &f, true);
  EXPECT_EQ(picture(with.img, 12, 4), picture(without.img, 12, 4));
  EXPECT_EQ(picture(with.img, 12, 4), "##.##.......\n##.##.......\n##.##.......\n............\n");
  const uint16_t t[3] = {'x', '?', 'x'};
  EXPECT_EQ(text_width(&f, t, 3), 3 + 1 + 3);  // measuring counts the missing glyph as 1
}

TEST(Context, BlendRegionCoversTheBoundingBoxWithinTheClip) {
  ImageCase ic(10, 10);
  ic.c->setClipRegion(GrRegion(GrRect{0, 0, 8, 10}));
  // The region is an L: a 10x2 bar on top and a 2-wide bar down the left. A pixel such as (5, 5)
  // is in neither, but is painted because the blend works on the bounding box, cut here to the
  // clip's 8 columns.
  GrRegion ell(GrRect{0, 0, 10, 2});
  ell.unionRect(GrRect{0, 2, 2, 10});
  ic.c->blendRegion(ell, 255);
  std::string want;
  for (int y = 0; y < 10; ++y) want += "########..\n";
  EXPECT_EQ(picture(ic.img, 10, 10), want);
}

TEST(Context, FreshImageContextsDrawBitmapsInTheirInitialColours) {
  ASSERT_TRUE(screen_select_format(8, 24));
  GrImage img(8, 1, 0);
  // ImageCase isn't used here because it would select 32 bits and set a foreground, while this
  // test needs the 8-bit format and untouched colours.
  std::unique_ptr<GrContext> c(create_image_context(&img));
  GrRect box;
  c->getClipBox(box);
  EXPECT_EQ(box.x2, 8);
  EXPECT_EQ(box.y2, 1);
  GrBitmap bm(8, 1);
  // Bits 0..3 are set, so pixels 0..3 take the foreground and pixels 4..7 the background.
  bm.bits[0] = 0x0F;
  c->drawBitmap(0, 0, bm);
  EXPECT_EQ(c->readPixel(0, 0), 0u);         // set bits: the foreground, black
  EXPECT_EQ(c->readPixel(7, 0), 0xFFFFFFu);  // clear bits: pixel 255, white
  EXPECT_EQ(img.pixels[7], 255);
}

}  // namespace
