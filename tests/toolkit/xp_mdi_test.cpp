// MDI frames in the XP look: a 210 x 134 frame with title, border and three buttons has the
// rounded top outline, its close button at (184, 4), 21 x 21, the title strip's vertical
// gradient across its stretched middle, the border strip down its sides, and its title
// buttons drawn from the row of their state.
#include "tests/toolkit/xp_fixture.h"

#include "toolkit/FXComposite.h"
#include "toolkit/FXMDIButton.h"
#include "toolkit/FXMDIChild.h"
#include "toolkit/FXMDIClient.h"

namespace {

const FXuint kFrame = MDI_TITLE | MDI_BORDER | MDI_CLOSEBOX | MDI_MINIMIZEBOX | MDI_MAXIMIZEBOX;

TEST(XPMDI, FrameGeometryShapeAndButtons) {
  xpt::Stage s(4, 400, 300);
  FXMDIClient* client = new FXMDIClient(s.shell(), 0, 0, 0, 400, 300);
  FXMDIChild* f = new FXMDIChild(client, u"Ab", nullptr, nullptr, kFrame, 0, 0, 210, 134);
  f->position(0, 0, 210, 134);
  FXint th = 0, bw = 0;
  EXPECT_TRUE(s.theme()->getTitleHeight(f, th));
  EXPECT_EQ(th, 29);
  EXPECT_TRUE(s.theme()->getBorderWidth(f, bw));
  EXPECT_EQ(bw, 5);
  FXRegion shape;
  EXPECT_TRUE(s.theme()->getMDIChildShape(f, shape));
  EXPECT_FALSE(shape.contains(0, 0));
  EXPECT_FALSE(shape.contains(209, 0));
  EXPECT_TRUE(shape.contains(5, 0));
  EXPECT_TRUE(shape.contains(0, 5));
  EXPECT_TRUE(shape.contains(209, 133));
  EXPECT_TRUE(s.theme()->layoutMDIChild(f));
  FXWindow* close = f->getDeleteButton();
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->getX(), 184);
  EXPECT_EQ(close->getY(), 4);
  EXPECT_EQ(close->getWidth(), 21);
  EXPECT_EQ(close->getHeight(), 21);
  EXPECT_EQ(f->getMaximizeButton()->getX(), 184 - 24);
  EXPECT_EQ(f->getMinimizeButton()->getX(), 184 - 48);
}

TEST(XPMDI, TitleGradientBorderAndButtonRows) {
  for (int format : {2, 4}) {
    xpt::Stage s(format, 400, 300);
    FXMDIClient* client = new FXMDIClient(s.shell(), 0, 0, 0, 400, 300);
    FXMDIChild* f = new FXMDIChild(client, u"Ab", nullptr, nullptr, kFrame, 0, 0, 210, 134);
    f->position(0, 0, 210, 134);
    const bool active = (f->getFlags() & FLAG_ACTIVE) != 0;
    xpt::Canvas c(&s.app, 210, 134);
    ASSERT_TRUE(s.theme()->drawMDIChild(*c.dc, f));
    auto px = c.pixels();
    FXImage* title = FXThemeXP::getImage(FXThemeXP::IMG_TITLE);
    FXImage* border = FXThemeXP::getImage(FXThemeXP::IMG_FRAME);
    const FXint row = active ? 0 : 29;
    for (FXint y = 0; y < 29; ++y)
      ASSERT_LE(xpt::dist(px[y * 210 + 120], xpt::rgb(title->getPixel(33, row + y))), 24) << y;
    EXPECT_NE(px[2 * 210 + 120], px[26 * 210 + 120]);
    const FXint brow = active ? 0 : 31;
    EXPECT_LE(xpt::dist(px[80 * 210 + 2], xpt::rgb(border->getPixel(2, brow + 15))), 24);
    EXPECT_LE(xpt::dist(px[80 * 210 + 207], xpt::rgb(border->getPixel(8, brow + 15))), 24);
    // The content area is left alone.
    xpt::Canvas blank(&s.app, 1, 1);
    EXPECT_EQ(px[80 * 210 + 100], blank.at(0, 0));
    // A close button: normal and pressed rows differ.
    FXButton* close = f->getDeleteButton();
    close->position(184, 4, 21, 21);
    xpt::Canvas normal(&s.app, 21, 21), pressed(&s.app, 21, 21);
    ASSERT_TRUE(s.theme()->drawMDIButton(*normal.dc, f->getDeleteButton(), MDIBUTTON_CLOSE));
    close->setState(STATE_DOWN);
    ASSERT_TRUE(s.theme()->drawMDIButton(*pressed.dc, f->getDeleteButton(), MDIBUTTON_CLOSE));
    EXPECT_NE(normal.pixels(), pressed.pixels());
    // Its corner sits on the title bar behind it.
    EXPECT_LE(xpt::dist(normal.at(0, 0), px[4 * 210 + 184]), 24);
  }
}

TEST(XPMDI, LongTitleIsCutBeforeTheButtons) {
  xpt::Stage s(4, 400, 300);
  FXMDIClient* client = new FXMDIClient(s.shell(), 0, 0, 0, 400, 300);
  FXMDIChild* f = new FXMDIChild(client, u"Abcdefghijklmnopqrstuvwxyz Abcdefghijklm", nullptr,
                                 nullptr, MDI_TOPLEVEL | kFrame, 0, 0, 210, 134);
  f->position(0, 0, 210, 134);
  xpt::Canvas c(&s.app, 210, 134);
  ASSERT_TRUE(s.theme()->drawMDIChild(*c.dc, f));
  auto px = c.pixels();
  // Room for the title: from x 10 to the width less 5, less the close button and twice
  // that for the minimise and maximise buttons (each 21 + 3).
  const FXint end = 210 - 5 - 3 * 24;
  const FXColor ink = xpt::rgb(f->getTitleColor()), shade = 0x1428b4;
  int inside = 0;
  for (FXint y = 0; y < 29; ++y)
    for (FXint x = 0; x < 210; ++x) {
      FXColor p = px[y * 210 + x];
      if (p != ink && p != shade) continue;
      ASSERT_LE(x, end) << x << "," << y;
      ++inside;
    }
  EXPECT_GT(inside, 100);
}

}  // namespace
