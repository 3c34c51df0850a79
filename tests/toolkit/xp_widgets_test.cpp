// The widgets' themed paints through the XP theme on 16- and 32-bit screens: each widget
// class hands its paint to its slot, which draws it from the strips (scrollbar glyphs,
// check box rows by state, progress chunks, the slider head, the menu button's face and
// arrow, the text field's outline, the active menu entry's fill and edge).
#include "tests/toolkit/xp_fixture.h"

#include "toolkit/FXCheckButton.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXHeader.h"
#include "toolkit/FXRootMDIClient.h"
#include "toolkit/FXMenuButton.h"
#include "toolkit/FXMenuCommand.h"
#include "toolkit/FXProgressBar.h"
#include "toolkit/FXScrollbar.h"
#include "toolkit/FXSlider.h"
#include "toolkit/FXSpinner.h"
#include "toolkit/FXTextField.h"

namespace {

const FXColor kEdge = FXRGB(28, 81, 128);  // the generator's control edge

template <class W>
std::vector<FXColor> paintOf(FXApp* app, W* w) {
  xpt::Canvas c(app, w->getWidth(), w->getHeight());
  w->paintThemed(*c.dc, 0, 0, w->getWidth(), w->getHeight());
  return c.pixels();
}

class Widgets : public testing::TestWithParam<int> {};

TEST_P(Widgets, ScrollbarShowsItsArrowGlyphs) {
  xpt::Stage s(GetParam(), 100, 100);
  auto* bar = new FXScrollbar(s.shell());
  bar->position(0, 0, 17, 100);
  bar->setRange(1000);
  auto px = paintOf(&s.app, bar);
  // The up glyph's tip: glyph cell at (3, 3), the 7 x 4 triangle centred in it.
  EXPECT_LE(xpt::dist(px[6 * 17 + 7], kEdge), 24);
  EXPECT_LE(xpt::dist(px[(100 - 17 + 9) * 17 + 7], kEdge), 24);
}

TEST_P(Widgets, CheckButtonRowsFollowItsState) {
  xpt::Stage s(GetParam(), 80, 20);
  auto* cb = new FXCheckButton(s.shell(), u"Ab");
  cb->position(0, 0, 80, 20);
  cb->layout();
  ASSERT_EQ(cb->getBoxSize(), 16);
  auto box = [&](const std::vector<FXColor>& px) {
    std::vector<FXColor> out;
    for (FXint y = 0; y < 16; ++y)
      for (FXint x = 0; x < 16; ++x) out.push_back(px[(cb->getBoxY() + y) * 80 + cb->getBoxX() + x]);
    return out;
  };
  auto off = paintOf(&s.app, cb);
  cb->setCheck(TRUE);
  auto on = paintOf(&s.app, cb);
  cb->setCheck(MAYBE);
  auto maybe = paintOf(&s.app, cb);
  EXPECT_NE(box(off), box(on));
  EXPECT_NE(box(on), box(maybe));
  EXPECT_LE(xpt::dist(box(maybe)[8 * 16 + 8], FXRGB(33, 161, 33)), 24);
  EXPECT_LE(xpt::dist(box(off)[8 * 16 + 8], FXRGB(244, 244, 240)), 24);
  cb->disable();
  auto disabled = paintOf(&s.app, cb);
  EXPECT_NE(box(disabled), box(maybe));
}

TEST_P(Widgets, ProgressBarWithAndWithoutTotal) {
  xpt::Stage s(GetParam(), 100, 20);
  auto* bar = new FXProgressBar(s.shell());
  bar->position(0, 0, 100, 20);
  bar->setTotal(0);
  bar->setProgress(50);  // no division by zero
  auto empty = paintOf(&s.app, bar);
  for (FXint x = 5; x < 95; ++x) ASSERT_LE(xpt::dist(empty[10 * 100 + x], 0xffffff), 24) << x;
  bar->setTotal(100);
  bar->setProgress(50);
  auto half = paintOf(&s.app, bar);
  EXPECT_GT(xpt::dist(half[10 * 100 + 39], 0xffffff), 60);  // chunk 4
  EXPECT_LE(xpt::dist(half[10 * 100 + 49], 0xffffff), 24);  // slot 5 empty
}

TEST_P(Widgets, SliderMenuButtonTextFieldAndMenuEntry) {
  xpt::Stage s(GetParam(), 200, 60);
  auto* slider = new FXSlider(s.shell());
  slider->position(0, 0, 120, 24);
  slider->setRange(0, 10);
  slider->setValue(0);
  slider->layout();
  auto sp = paintOf(&s.app, slider);
  // The slot runs across; the head (a blue face) stands at the left.
  int blue = 0;
  for (FXint y = 0; y < 24; ++y)
    for (FXint x = 0; x < 20; ++x) blue += xpt::dist(sp[y * 120 + x], FXRGB(96, 150, 244)) <= 40;
  EXPECT_GT(blue, 5);

  // A vertical slider keeps the stock look.
  auto* vs = new FXSlider(s.shell(), nullptr, 0, SLIDER_VERTICAL);
  vs->position(0, 0, 24, 60);
  vs->layout();
  xpt::Canvas stock(&s.app, 24, 60);
  vs->paint(*stock.dc, 0, 0, 24, 60);
  EXPECT_EQ(paintOf(&s.app, vs), stock.pixels());

  auto* mb = new FXMenuButton(s.shell(), u"", nullptr, nullptr, MENUBUTTON_THEMED);
  mb->position(0, 0, 30, 20);
  auto mp = paintOf(&s.app, mb);
  // The down glyph at ((w - 10) / 2, (h - 9) / 2): its top row is the full width.
  EXPECT_LE(xpt::dist(mp[(5 + 3) * 30 + 10 + 2], kEdge), 24);

  auto* tf = new FXTextField(s.shell(), 10);
  tf->position(0, 0, 60, 20);
  tf->layout();
  auto tp = paintOf(&s.app, tf);
  EXPECT_LE(xpt::dist(tp[0], 0xb99d7f), 24);
  EXPECT_LE(xpt::dist(tp[19 * 60 + 59], 0xb99d7f), 24);

  auto* spin = new FXSpinner(s.shell(), 4);
  spin->position(0, 0, 50, 20);
  spin->layout();
  auto spp = paintOf(&s.app, spin);
  EXPECT_LE(xpt::dist(spp[0], 0xb99d7f), 24);
  EXPECT_LE(xpt::dist(spp[10 * 50 + 1], xpt::rgb(spin->getBackColor())), 24);

  auto* cmd = new FXMenuCommand(s.shell(), u"Open");
  cmd->position(0, 0, 80, 20);
  cmd->setFlags(cmd->getFlags() | FLAG_ACTIVE);
  auto cp = paintOf(&s.app, cmd);
  EXPECT_LE(xpt::dist(cp[0], xpt::rgb(0xffc56a31)), 24);
  EXPECT_LE(xpt::dist(cp[10 * 80 + 70], xpt::rgb(0xffeed2c1)), 24);
}

TEST_P(Widgets, HeaderItemsDesktopAndWindowButton) {
  xpt::Stage s(GetParam(), 200, 120);
  auto* header = new FXHeader(s.shell(), nullptr, 0, HEADER_BUTTON);
  header->appendItem(u"Ab", nullptr, 60);
  header->appendItem(u"Cd", nullptr, 50);
  header->position(0, 0, 150, 18);
  auto hp = paintOf(&s.app, header);
  FXImage* item = FXThemeXP::getImage(FXThemeXP::IMG_HEADER);
  FXImage* fill = FXThemeXP::getImage(FXThemeXP::IMG_HEADER_FILL);
  // Each item's bottom line is the item strip's; after the last item the filler's.
  EXPECT_LE(xpt::dist(hp[17 * 150 + 30], xpt::rgb(item->getPixel(9, 17))), 24);
  EXPECT_LE(xpt::dist(hp[17 * 150 + 85], xpt::rgb(item->getPixel(9, 17))), 24);
  EXPECT_LE(xpt::dist(hp[0 * 150 + 130], xpt::rgb(fill->getPixel(2, 0))), 24);

  auto* desk = new FXRootMDIClient(s.shell(), 0x78000, 0, 0, 120, 80);
  desk->position(0, 0, 120, 80);
  desk->setBackColor(0xff00ff00);
  auto dp = paintOf(&s.app, desk);
  for (FXColor p : dp) ASSERT_LE(xpt::dist(p, 0x00ff00), 8);  // no logo under the tests
}

INSTANTIATE_TEST_SUITE_P(Depths, Widgets, testing::Values(2, 4),
                         [](const testing::TestParamInfo<int>& i) {
                           return std::string(i.param == 2 ? "16bit" : "32bit");
                         });

}  // namespace
