// The guarded paths of the XP look: an absent logo is no image (never created, never
// drawn, the desktop still filled); a frame without a title composes no title picture;
// temporary pictures of no size draw nothing; progress without a total fills nothing and a
// value past the total fills every slot; option changes that convert nothing keep the
// image's ownership of its pixels; transparent black pixels are not etched.
#include "tests/toolkit/xp_fixture.h"

#include "resources/resource.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXMDIChild.h"
#include "toolkit/FXMDIClient.h"

namespace {

TEST(XPFaults, MissingLogoIsNullAndTheDesktopIsStillFilled) {
  ASSERT_FALSE(logo_png);  // no resource archive under the tests
  xpt::Screen s(4);
  EXPECT_EQ(FXThemeXP::getImage(FXThemeXP::IMG_LOGO), nullptr);
  s.app.create();  // creates every image there is
  FXComposite shell(&s.app, nullptr, 0, 0, 0, 120, 90);
  FXWindow* desk = new FXWindow(&shell, 0, 0, 0, 120, 90);
  desk->position(0, 0, 120, 90);
  desk->setBackColor(0xff00ff00);
  xpt::Canvas c(&s.app, 120, 90);
  EXPECT_TRUE(s.theme()->paintDesktop(*c.dc, desk));
  for (FXColor p : c.pixels()) ASSERT_EQ(p, 0x00ff00u);
}

TEST(XPFaults, ALogoResourceIsDrawnAtTheBottomRight) {
  // A 20 x 10 red logo as the resource.
  std::vector<FXColor> red(200, 0xff0000ffu);
  std::vector<FXuchar> bytes = tkd::png_of(red, 20, 10);
  logo_png.bytes.reset(new uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), logo_png.bytes.get());
  logo_png.size = bytes.size();
  {
    xpt::Screen s(4);
    s.app.create();
    FXImage* logo = FXThemeXP::getImage(FXThemeXP::IMG_LOGO);
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(logo->isCreated());
    FXComposite shell(&s.app, nullptr, 0, 0, 0, 120, 90);
    FXWindow* desk = new FXWindow(&shell, 0, 0, 0, 120, 90);
    desk->position(0, 0, 120, 90);
    desk->setBackColor(0xff00ff00);
    xpt::Canvas c(&s.app, 120, 90);
    s.theme()->paintDesktop(*c.dc, desk);
    EXPECT_LE(xpt::dist(c.at(120 - 20 - 10, 90 - 10 - 10), 0x0000ff), 3);
    EXPECT_LE(xpt::dist(c.at(120 - 11, 90 - 11), 0x0000ff), 3);
    EXPECT_EQ(c.at(120 - 9, 90 - 9), 0x00ff00u);
  }
  logo_png.bytes.reset();
  logo_png.size = 0;
}

TEST(XPFaults, TitleLessFrameAndEmptyPicturesDrawNothingHarmful) {
  xpt::Stage s(4, 300, 200);
  FXMDIClient* client = new FXMDIClient(s.shell(), 0, 0, 0, 300, 200);
  FXMDIChild* splash = new FXMDIChild(client, u"", nullptr, nullptr, MDI_TOPLEVEL | MDI_BORDER, 0, 0, 100, 60);
  splash->position(0, 0, 100, 60);
  FXint th = -1;
  EXPECT_TRUE(s.theme()->getTitleHeight(splash, th));
  EXPECT_EQ(th, 2);
  xpt::Canvas c(&s.app, 100, 60);
  EXPECT_TRUE(s.theme()->drawMDIChild(*c.dc, splash));
  EXPECT_EQ(c.at(50, 0), 0x123456u);  // no title picture over the top
  FXMDIChild* bare = new FXMDIChild(client, u"", nullptr, nullptr, MDI_TOPLEVEL, 0, 0, 100, 60);
  EXPECT_TRUE(s.theme()->getTitleHeight(bare, th));
  EXPECT_EQ(th, 0);
  // Bars and scrollbars of no size.
  FXWindow* none = new FXWindow(s.shell(), 0, 0, 0, 0, 0);
  EXPECT_TRUE(s.theme()->paintProgress(*c.dc, none, 5, 10));
  EXPECT_TRUE(s.theme()->paintScrollbar(*c.dc, none, 0, 0, 0));
  EXPECT_TRUE(s.theme()->changedProgress(none, 10, 5, 0));
}

TEST(XPFaults, ProgressWithoutTotalFillsNothingAndClamps) {
  EXPECT_EQ(FXThemeXP::progressFilled(50, 0, 9), 0);
  EXPECT_EQ(FXThemeXP::progressFilled(0xffffffffu, 0, 9), 0);
  EXPECT_EQ(FXThemeXP::progressFilled(150, 100, 9), 9);
  EXPECT_EQ(FXThemeXP::progressFilled(0xffffffffu, 0xfffffffeu, 9), 9);
  EXPECT_EQ(FXThemeXP::progressFilled(1, 100, 0), 0);
}

TEST(XPFaults, OptionChangesKeepOwnershipAndEtchNeedsTheShape) {
  xpt::Screen s(4);
  FXImage img(&s.app, nullptr, IMAGE_OWNED | IMAGE_ALPHA, 2, 2);
  for (int i = 0; i < 3; ++i) {
    img.setOptions(img.getOptions() | IMAGE_OPAQUE);
    EXPECT_TRUE(img.getOptions() & IMAGE_OWNED);
    img.setOptions(img.getOptions() & ~static_cast<FXuint>(IMAGE_OPAQUE));
    EXPECT_TRUE(img.getOptions() & IMAGE_OWNED);
  }
  // Transparent black, opaque black, opaque white, half-transparent grey (sum 381).
  const FXuchar px[] = {0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 127, 127, 127, 128};
  FXIcon icon(&s.app, px, 0, IMAGE_ALPHA, 4, 1);
  icon.create();
  ASSERT_NE(icon.getEtchMask(), nullptr);
  EXPECT_FALSE(icon.getEtchMask()->bit(0, 0));
  EXPECT_TRUE(icon.getEtchMask()->bit(1, 0));
  EXPECT_FALSE(icon.getEtchMask()->bit(2, 0));
  EXPECT_TRUE(icon.getEtchMask()->bit(3, 0));
  EXPECT_FALSE(icon.getShapeMask()->bit(0, 0));
}

}  // namespace
