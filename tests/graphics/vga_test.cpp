// The 16-colour planar screen on an emulated VGA (four planes, latches, the graphics
// controller's registers). Proves that a scene drawn on it equals the same scene drawn on
// the byte-per-pixel image family of the 4-bit screen, the bit-mask sequences of spans,
// inversion through the XOR function, colour indices landing in the right planes, the
// stipple cases, image read-back, and recovery from a cursor's write-mode change.
#include <gtest/gtest.h>

#include <functional>

#include "gr_fixture.h"
#include "graphics/colors.h"
#include "graphics/font.h"
#include "graphics/cursor.h"
#include "graphics/image.h"
#include "graphics/image_context.h"
#include "graphics/platform_emu.h"
#include "graphics/screen.h"
#include "graphics/vga.h"
#include "platform_guard.h"

namespace {

constexpr int W = 64, H = 40;
constexpr FXColor kRed = 0xFF0000FF, kBlue = 0xFFFF0000, kWhite = 0xFFFFFFFF, kGreen = 0xFF00FF00;

class PlanarScreen : public ::testing::Test {
 protected:
  void SetUp() override
  {
    fb = gr_emulate_framebuffer(gr_fb_config_for(W, H, 4));
    vga = gr_emulate_vga();
    vga_install();
    ASSERT_TRUE(screen_attach(fb->memory.data(), W, H, 4, 12, W / 8, uint32_t(fb->memory.size())));
    vga_init_controller();
    sc = gr_screen.screen_context;
  }
  void TearDown() override { screen_detach(); }
  uint8_t at(int x, int y) const { return vga->index(x, y, W / 8); }
  std::vector<int> masks() const
  {
    std::vector<int> m;
    for (uint16_t v : vga->outLog)
      if ((v & 0xFF) == VGA_BIT_MASK) m.push_back(v >> 8);
    return m;
  }
  GrMemFramebuffer* fb = nullptr;
  GrVgaEmu* vga = nullptr;
  GrContext* sc = nullptr;
};

TEST_F(PlanarScreen, SpanMasksCoverExactlyTheirPixels)
{
  struct Case {
    int x, n;
    std::vector<int> masks;
  } cases[] = {
      {3, 2, {0x18}},
      {3, 5, {0x1F}},
      {3, 15, {0x1F, 0xFF, 0xC0}},
      {0, 16, {0xFF}},
      {8, 3, {0xE0}},
  };
  for (const Case& c : cases) {
    vga->outLog.clear();
    vga_set(VGA_MODE, 0x02);
    planar_fill_span(1, c.x, c.n, 5);
    EXPECT_EQ(masks(), c.masks) << "span from " << c.x << " of " << c.n;
    for (int x = 0; x < W; ++x) EXPECT_EQ(at(x, 1), x >= c.x && x < c.x + c.n ? 5 : 0) << x;
    planar_fill_span(1, 0, W, 0);
  }
}

TEST_F(PlanarScreen, InvertingFlipsAllFourPlanes)
{
  sc->setForeground(GrColors4::toColor(6));
  sc->drawPoint(2, 2);
  sc->setFunction(6);  // any function but copy inverts
  sc->drawPoint(2, 2);
  sc->drawPoint(3, 2);
  EXPECT_EQ(at(2, 2), 9);
  EXPECT_EQ(at(3, 2), 15);
  sc->fillRegion(GrRegion(GrRect{2, 2, 4, 3}));
  EXPECT_EQ(at(2, 2), 6) << "twice restores";
  EXPECT_EQ(at(3, 2), 0);
  EXPECT_EQ(vga->regs[VGA_FUNCTION], 0) << "replace is back after each invert";
}

TEST_F(PlanarScreen, RedIsIndexFourInPlaneTwo)
{
  sc->setForeground(kRed);
  sc->drawPoint(9, 0);
  EXPECT_EQ(at(9, 0), 4);
  EXPECT_EQ(vga->planes[2][1], 0x40);
  EXPECT_EQ(vga->planes[0][1] | vga->planes[1][1] | vga->planes[3][1], 0);
  EXPECT_EQ(sc->readPixel(9, 0) & 0xFFFFFF, GrColors4::toColor(4) & 0xFFFFFF);
}

TEST_F(PlanarScreen, EmptyStipple)
{
  const uint8_t none[8] = {};
  sc->setForeground(kRed);
  sc->setBackground(kBlue);
  sc->setStipple(none, 0, 0, true);
  sc->fillRegion(GrRegion(GrRect{0, 0, 10, 4}));
  EXPECT_EQ(at(5, 2), 0) << "transparent: nothing";
  sc->setStipple(none, 0, 0, false);
  sc->fillRegion(GrRegion(GrRect{0, 0, 10, 4}));
  EXPECT_EQ(at(5, 2), GrColors4::toPixel(kBlue)) << "opaque: the background";
}

TEST_F(PlanarScreen, ReadImageGivesBackWhatDrawImagePut)
{
  GrImage img(11, 5, 0);
  for (int i = 0; i < 55; ++i) img.pixels[i] = uint8_t(i % 16);
  sc->drawImage(GrRect{5, 7, 16, 12}, img, 0, 0);
  GrImage back(11, 5, 0);
  sc->readImage(GrRect{5, 7, 16, 12}, back, 0, 0);
  EXPECT_EQ(std::vector<uint8_t>(back.pixels, back.pixels + 55), std::vector<uint8_t>(img.pixels, img.pixels + 55));
}

TEST_F(PlanarScreen, DrawingSetsWriteModeTwoItself)
{
  vga_set(VGA_MODE, 0x01);  // as the cursor leaves it after a latch copy
  sc->setForeground(kGreen);
  sc->fillRegion(GrRegion(GrRect{1, 1, 20, 3}));
  EXPECT_EQ(at(10, 2), GrColors4::toPixel(kGreen));
  EXPECT_EQ(vga->regs[VGA_MODE], 0x02);
}

// The planar cursor keeps its save-under in video memory past the screen: with it shown
// and moved around while drawing goes on, the screen ends exactly as without it.
TEST_F(PlanarScreen, CursorLeavesTheScreenAsItFoundIt)
{
  auto run = [&](bool withCursor) {
    for (auto& p : vga->planes) std::fill(p.begin(), p.end(), 0);
    sc->setForeground(kWhite);
    sc->fillRegion(GrRegion(GrRect{0, 0, W, H}));
    sc->setForeground(kRed);
    sc->fillRegion(GrRegion(GrRect{5, 5, 30, 20}));
    GrCursor* c = nullptr;
    if (withCursor) {
      GrImage* pic = new GrImage(5, 4, 0);
      std::fill(pic->pixels, pic->pixels + 20, 14);
      GrBitmap* mask = new GrBitmap(5, 4);
      const uint8_t bits[4] = {0x1F, 0x11, 0x11, 0x1F};
      mask->setBits(bits);
      c = create_cursor(pic, mask, 1, 1);
      cursor_publish_pointer(11, 9);
      set_cursor(c);
      cursor_enable();
      EXPECT_EQ(at(10, 8), 14) << "the cursor's picture is on the screen";
      EXPECT_EQ(at(11, 9), GrColors4::toPixel(kRed)) << "where the mask is clear the screen shows";
      c->move(13, 10);
      c->move(30, 30);
    }
    sc->setForeground(kGreen);
    sc->fillRegion(GrRegion(GrRect{25, 25, 40, 35}));  // over the cursor
    sc->drawLine(28, 28, 33, 31);
    if (withCursor) {
      c->move(2, 3);
      c->move(3, 3);
      cursor_disable();
      set_cursor(nullptr);
      destroy_cursor(c);
    }
    std::vector<uint8_t> visible;
    for (auto& p : vga->planes) visible.insert(visible.end(), p.begin(), p.begin() + (W / 8) * H);
    return visible;
  };
  std::vector<uint8_t> plain = run(false);
  std::vector<uint8_t> cursored = run(true);
  EXPECT_EQ(cursored, plain);
}

// The same scene on the planar screen and on the 4-bit screen's image family.
TEST_F(PlanarScreen, SceneEqualsTheImageRendering)
{
  GrImage picture(6, 4, 0);
  for (int i = 0; i < 24; ++i) picture.pixels[i] = uint8_t((i * 7) % 16);
  GrBitmap mask(6, 4);
  const uint8_t maskBits[4] = {0x2D, 0x3F, 0x12, 0x21};
  mask.setBits(maskBits);
  GrBitmap bits(10, 3);
  const uint8_t bitmapBits[6] = {0xA5, 0x02, 0x5A, 0x01, 0xFF, 0x03};
  bits.setBits(bitmapBits);
  const uint8_t checker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  const uint8_t all[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  QMF_Builder qb;
  grtest::add_test_face(qb, 1, 400, 0, 1);
  grtest::use_font_file(qb.build());
  GrFont font;
  ASSERT_NE(open_font(&font, nullptr, false, 400, false), nullptr);
  const uint16_t text[] = {'V', 'g', 'a', ' ', 'Q'};
  // Screen contexts anchor a stipple at the given point plus the origin, image contexts
  // at the point alone: the image rendering is given the anchor with the origin added.
  std::function<void(GrContext*, int, int)> scene = [&](GrContext* c, int ax, int ay) {
    c->setOrigin(2, 1);
    c->setForeground(kWhite);
    c->fillRegion(GrRegion(GrRect{-2, -1, 62, 39}));
    c->setForeground(kRed);
    c->setBackground(kBlue);
    c->drawLine(0, 0, 3, 1);
    c->drawLine(5, 2, 25, 30);
    c->drawLine(30, 3, 30, 20);
    c->drawLine(31, 4, 50, 4);
    GrPoint tri[3] = {{0, 10}, {4, 10}, {0, 14}};
    c->fillPolygon(tri, 3);
    c->drawArc(35, 8, 20, 14, 0, 360 * 64);
    c->fillArc(40, 24, 12, 9, 45 * 64, 180 * 64);
    c->setStipple(checker, 1 + ax, ay, false);
    c->fillRegion(GrRegion(GrRect{3, 20, 21, 27}));
    c->setStipple(checker, ax, ay, true);
    c->setForeground(kGreen);
    c->fillRegion(GrRegion(GrRect{10, 22, 30, 35}));
    c->setStipple(all, 0, 0, false);
    c->setFunction(6);
    c->fillRegion(GrRegion(GrRect{12, 5, 27, 13}));
    c->drawLine(2, 36, 40, 36);
    c->setFunction(GR_FUNCTION_COPY);
    c->drawBitmap(44, 30, bits);
    c->drawBitmapTransparent(44, 34, bits);
    c->drawImage(GrRect{52, 14, 58, 18}, picture, 0, 0);
    c->drawMaskedImage(GrRect{52, 20, 58, 24}, picture, mask, 0, 0);
    c->setForeground(kBlue);
    c->setBackground(kGreen);
    c->drawText(1, 30, text, 5, &font, false);
    c->drawText8(20, 12, "ab", 2, &font, true);
    GrRegion clip(GrRect{0, 0, 30, 30});
    c->setClipRegion(clip);
    c->setForeground(kBlue);
    c->fillArc(20, 20, 20, 20, 0, 360 * 64);  // cut by the clip
    c->resetClip();
  };
  scene(sc, 0, 0);
  GrImage ref(W, H, 0);
  GrContext* ic = new_image_context4(ref);
  scene(ic, 2, 1);
  delete ic;
  int bad = 0;
  for (int y = 0; y < H && bad < 8; ++y)
    for (int x = 0; x < W && bad < 8; ++x) {
      int want = ref.pixels[y * W + x] & 15, got = at(x, y);
      if (want != got) {
        ADD_FAILURE() << "pixel (" << x << "," << y << "): planar " << got << ", image " << want;
        ++bad;
      }
    }
}

}  // namespace
