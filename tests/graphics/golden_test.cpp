// The golden scene on a memory framebuffer of every packed format (8, 15, 16, 24 and 32
// bits per pixel, rows padded by 64 bytes): it matches the reference PNG of its format
// (decoded independently of the drawing code), leaves the padding and the bytes outside
// the clip untouched, and equals the same scene drawn on that format's image context
// byte for byte. QV_UPDATE_GOLDEN=1 rewrites the references.
#include <gtest/gtest.h>

#include <memory>

#include "graphics/screen.h"
#include "scene.h"

namespace {

using namespace grtest;

class Golden : public testing::TestWithParam<Format> {};

TEST_P(Golden, SceneMatchesReferenceAndImageContext) {
  const Format f = GetParam();
  SceneFonts fonts;
  ASSERT_TRUE(fonts.bits.valid && fonts.coverageBold.syntheticBold);
  MemScreen s(f, kSceneW, kSceneH);
  ASSERT_TRUE(s.ok);
  const GrRegion clip = scene_clip();
  {
    std::unique_ptr<GrContext> c(gr_screen.window_context_factory(clip, kSceneOrigin, kSceneOrigin));
    draw_scene(c.get(), fonts);
  }
  // Padding and out-of-clip bytes keep the sentinel.
  for (int y = 0; y < kSceneH; ++y) {
    for (int x = 0; x < kSceneW; ++x)
      if (!clip.contains(x, y)) {
        for (int b = 0; b < s.bytes; ++b)
          ASSERT_EQ(s.mem[size_t(y) * s.line + size_t(x) * s.bytes + b], kSentinel) << x << "," << y;
      }
    for (int b = kSceneW * s.bytes; b < s.line; ++b)
      ASSERT_EQ(s.mem[size_t(y) * s.line + b], kSentinel) << "padding of row " << y;
  }
  // The same scene on the image context of this format.
  GrImage img(kSceneW, kSceneH, 0);
  std::memset(img.pixels, kSentinel, size_t(kSceneW) * kSceneH * s.bytes);
  {
    std::unique_ptr<GrContext> c(create_image_context(&img));
    auto* ci = static_cast<GrContextI*>(c.get());
    ci->setBaseOrigin(kSceneOrigin, kSceneOrigin);
    GrRegion base(clip);
    base.offset(-kSceneOrigin, -kSceneOrigin);
    ci->setBaseClip(base);
    draw_scene(c.get(), fonts);
  }
  for (int y = 0; y < kSceneH; ++y)
    ASSERT_EQ(std::memcmp(&s.mem[size_t(y) * s.line], img.pixels + size_t(y) * kSceneW * s.bytes,
                          size_t(kSceneW) * s.bytes), 0)
        << "row " << y;
  // The reference picture.
  const std::string path = source_dir() + "/golden/scene_" + f.name + ".png";
  std::vector<uint8_t> rgb = s.rgbRows();
  if (const char* u = std::getenv("QV_UPDATE_GOLDEN"); u && *u == '1') {
    ASSERT_TRUE(write_png(path, kSceneW, kSceneH, rgb)) << path;
  }
  int w = 0, h = 0;
  std::vector<uint8_t> ref;
  ASSERT_TRUE(read_png(path, &w, &h, ref)) << path;
  ASSERT_EQ(w, kSceneW);
  ASSERT_EQ(h, kSceneH);
  int differing = 0;
  for (size_t i = 0; i < ref.size(); i += 3)
    differing += std::memcmp(&ref[i], &rgb[i], 3) != 0;
  EXPECT_EQ(differing, 0) << "pixels differing from " << path;
}

INSTANTIATE_TEST_SUITE_P(Formats, Golden, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format>& i) { return std::string(i.param.name); });

}  // namespace
