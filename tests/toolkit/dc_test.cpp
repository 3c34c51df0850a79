// The drawing context on images of the graphics layer: outlines drawn once under the
// invert function, the function and fill mapping, the hash box restoring the caller's fill,
// clipping to a paint event, icons (an alpha icon's transparent black is not etched), and
// the fatal reports of misuse.
#include <gtest/gtest.h>

#include "graphics/context.h"
#include "tests/toolkit/dc_fixture.h"
#include "toolkit/FXBitmap.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXFont.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXRegion.h"

namespace {

// Drawing goes through an FXDCWindow onto a small white image, and the tests judge it by the
// pixels read back. A test first builds the Drawing, whose application the Canvas needs, then
// takes a snapshot of the image, draws, and counts the pixels that differ from the snapshot.
// Read-back pixels carry no alpha, so white compares as 0xffffff and black as 0. The misuse test
// at the end reads no pixels and matches the text of fatal reports instead.
const FXColor kWhite = 0xffffffff, kBlack = 0xff000000;

struct Canvas {
  explicit Canvas(FXApp* app, FXint w = 12, FXint h = 10) : image(app, nullptr, IMAGE_OWNED | IMAGE_KEEP, w, h) {
    image.create();
    // This context lasts only until the constructor returns, so it is gone before a test opens its
    // own on the same image.
    FXDCWindow dc(&image);
    dc.setForeground(kWhite);
    dc.fillRectangle(0, 0, w, h);
  }
  // Pixels lie row by row: (3, 1) on the default width of 12 is index 15. There is no bounds
  // check, so x and y must lie inside the image.
  FXColor at(FXint x, FXint y) { return tkd::pixels_of(image)[size_t(y) * image.getWidth() + x]; }
  // Counts pixels that differ, not drawing operations: one drawn twice counts once, and one
  // redrawn in its old colour not at all. The snapshot must come from an image of the same size.
  int changed(const std::vector<FXColor>& before) {
    auto now = tkd::pixels_of(image);
    int n = 0;
    for (size_t i = 0; i < now.size(); ++i) n += now[i] != before[i];
    return n;
  }
  FXImage image;
};

TEST(DC, OutlinePixelsAreDrawnExactlyOnce) {
  tkd::Drawing d;
  Canvas c(d.app());
  auto before = tkd::pixels_of(c.image);
  {
    FXDCWindow dc(&c.image);
    dc.setFunction(BLT_SRC_XOR_DST);
    // The far edges belong to the outline: width 2 and height 1 cover x 0..2 and y 0..1, which
    // leaves no interior.
    dc.drawRectangle(0, 0, 2, 1);
  }
  // Six pixels of the 3 x 2 outline, each inverted once (a second pass would undo it).
  EXPECT_EQ(c.changed(before), 6);
  for (FXint y = 0; y < 2; ++y)
    for (FXint x = 0; x < 3; ++x) EXPECT_NE(c.at(x, y), before[size_t(y) * 12 + x]) << x << "," << y;
  {
    FXDCWindow dc(&c.image);
    dc.setFunction(BLT_SRC_XOR_DST);
    dc.drawRectangle(5, 5, 0, 0);  // the single pixel
  }
  // Still measured from the first snapshot: the six outline pixels plus this one.
  EXPECT_EQ(c.changed(before), 7);
}

TEST(DC, FunctionsAndPointListsMapOntoTheLayer) {
  tkd::Drawing d;
  Canvas c(d.app());
  FXDCWindow dc(&c.image);
  dc.setFunction(BLT_SRC);
  EXPECT_EQ(dc.getContext()->getFunction(), 4);
  dc.setFunction(BLT_SRC_XOR_DST);
  EXPECT_EQ(dc.getContext()->getFunction(), 7);
  dc.setFunction(static_cast<FXFunction>(16));  // recorded only
  EXPECT_EQ(dc.getFunction(), 16);
  EXPECT_EQ(dc.getContext()->getFunction(), 7);
  // Brings the context and the layer back into step; without it the layer would still apply
  // function 7 to the drawing below.
  dc.setFunction(BLT_SRC);

  auto before = tkd::pixels_of(c.image);
  dc.setForeground(kBlack);
  FXPoint one[] = {{3, 3}};
  // One point makes no segment, so nothing may change.
  dc.drawLines(one, 1);
  EXPECT_EQ(c.changed(before), 0);
  FXPoint rel[] = {{1, 1}, {2, 0}, {0, 2}};  // points at (1,1), (3,1), (3,3)
  dc.drawPointsRel(rel, 3);
  EXPECT_EQ(c.changed(before), 3);
  EXPECT_EQ(c.at(3, 3), 0u);
  FXRectangle rects[] = {{6, 6, 2, 2}, {7, 7, 2, 2}};
  dc.fillRectangles(rects, 2);
  // The two 2 x 2 squares share pixel (7,7), giving 4 + 4 - 1 = 7, and neither touches the three
  // points drawn before.
  EXPECT_EQ(c.changed(before), 3 + 7);
}

TEST(DC, HashBoxPutsTheCallersFillBack) {
  tkd::Drawing d;
  Canvas c(d.app());
  FXDCWindow dc(&c.image);
  dc.setForeground(kBlack);
  dc.setFillStyle(FILL_SOLID);
  auto before = tkd::pixels_of(c.image);
  dc.drawHashBox(0, 0, 12, 10, 2);
  EXPECT_EQ(dc.getFillStyle(), FILL_SOLID);
  EXPECT_EQ(dc.getStipplePattern(), STIPPLE_NONE);
  // The frame has 12 * 10 - 8 * 6 = 72 pixels.
  int hashed = c.changed(before);
  // Half of the 2-wide frame's 72 pixels, nothing inside it.
  EXPECT_EQ(hashed, 36);
  EXPECT_EQ(c.at(5, 5), 0xffffffu);
  // A later fill is solid again.
  dc.fillRectangle(4, 4, 2, 2);
  // The square lies in the untouched interior, so all four pixels are new; a stipple left active
  // would miss some of them.
  EXPECT_EQ(c.changed(before), hashed + 4);
}

TEST(DC, FocusRectangleIsStippledAndLeavesASolidFill) {
  tkd::Drawing d;
  Canvas c(d.app());
  FXDCWindow dc(&c.image);
  dc.setForeground(kBlack);
  auto before = tkd::pixels_of(c.image);
  // Width and height count pixels here, unlike drawRectangle, which reaches one further.
  dc.drawFocusRectangle(0, 0, 8, 6);  // outline of 0..7 x 0..5: 24 pixels, half drawn
  EXPECT_EQ(c.changed(before), 12);
  EXPECT_EQ(dc.getFillStyle(), FILL_SOLID);
}

TEST(DC, PaintEventClipsToItsRectangle) {
  tkd::Drawing d;
  Canvas c(d.app());
  FXEvent ev;
  ev.rect = FXRectangle{2, 2, 3, 3};
  auto before = tkd::pixels_of(c.image);
  {
    FXDCWindow dc(&c.image, &ev);
    dc.setForeground(kBlack);
    dc.fillRectangle(0, 0, 12, 10);
    FXRectangle clip;
    dc.getClipRectangle(clip);
    EXPECT_EQ(clip.x, 2);
    EXPECT_EQ(clip.w, 3);
  }
  // The fill asks for the whole image, but only the event's 3 x 3 pixels may change. Its columns
  // are 2..4, so x = 5 is the first one outside.
  EXPECT_EQ(c.changed(before), 9);
  EXPECT_EQ(c.at(2, 2), 0u);
  EXPECT_EQ(c.at(5, 2), 0xffffffu);
}

TEST(DC, OriginAndRegionClip) {
  tkd::Drawing d;
  Canvas c(d.app());
  auto before = tkd::pixels_of(c.image);
  FXDCWindow dc(&c.image);
  dc.setForeground(kBlack);
  dc.setOrigin(4, 3);
  dc.moveOrigin(1, 1);
  FXint ox = 0, oy = 0;
  dc.getOrigin(&ox, &oy);
  EXPECT_EQ(ox, 5);
  EXPECT_EQ(oy, 4);
  // The clip region is taken relative to the origin (5,4): the 2 x 2 part starts at image pixel
  // (5,4) and the single one lands on (8,4), 4 + 1 = 5 pixels in all.
  dc.setClipRegion(FXRegion(0, 0, 2, 2) + FXRegion(3, 0, 1, 1));
  dc.fillRegion(FXRegion(0, 0, 10, 10));
  EXPECT_EQ(c.changed(before), 5);
  EXPECT_EQ(c.at(5, 4), 0u);
  EXPECT_EQ(c.at(8, 4), 0u);
}

TEST(DC, TextIsDrawnWithTheNormalFontOnItsBaseline) {
  tkd::Drawing d;
  // Has to come before drawing: the text uses the application's normal font, which must be created
  // by then.
  d.app()->create();
  Canvas c(d.app(), 20, 12);
  ASSERT_TRUE(d.app()->getNormalFont()->isCreated());
  auto before = tkd::pixels_of(c.image);
  FXDCWindow dc(&c.image);
  EXPECT_EQ(dc.getTextFont(), d.app()->getNormalFont());
  dc.setForeground(kBlack);
  dc.drawText(1, 8, u"Ab", 2);
  int n = c.changed(before);
  EXPECT_GT(n, 10);
  // The glyphs are 7 rows above the baseline and 12 pixels wide in all.
  for (FXint x = 0; x < 20; ++x) EXPECT_EQ(c.at(x, 11), 0xffffffu);
  // Text starting at x = 1 and 12 wide ends at x = 12, so column 14 stays white.
  for (FXint y = 0; y < 12; ++y) EXPECT_EQ(c.at(14, y), 0xffffffu);
}

TEST(DC, DisabledAlphaIconEtchesOnlyItsDrawnDarkPixels) {
  tkd::Drawing d;
  Canvas c(d.app(), 8, 8);
  // Transparent black everywhere, an opaque dark square in the middle.
  std::vector<FXColor> px(64, 0x00000000);
  for (int y = 3; y < 5; ++y)
    for (int x = 3; x < 5; ++x) px[size_t(y) * 8 + x] = FXRGB(40, 0, 0);
  FXIcon icon(d.app(), px.data(), 0, IMAGE_ALPHA | IMAGE_KEEP, 8, 8);
  icon.create();
  auto before = tkd::pixels_of(c.image);
  {
    FXDCWindow dc(&c.image);
    dc.drawIconSunken(&icon, 0, 0);
  }
  // The square in the shadow colour, and its shifted highlight copy; nothing else.
  EXPECT_EQ(c.at(0, 0), 0xffffffu);
  EXPECT_EQ(c.at(7, 7), 0xffffffu);
  EXPECT_NE(c.at(3, 3), 0xffffffu);
  // Transparent black is dark by its colour value alone; an etch that ignored alpha would mark the
  // corners and far exceed this limit.
  EXPECT_LE(c.changed(before), 9);
}

TEST(DC, IconsDrawThroughTheirShape) {
  tkd::Drawing d;
  Canvas c(d.app(), 6, 6);
  std::vector<FXuchar> rgb(4 * 4 * 3, 0xC0);  // light grey: the transparent colour
  // Byte (1 * 4 + 1) * 3 = 15 starts pixel (1,1), which lands on (2,2) when the icon is drawn at
  // (1,1).
  rgb[(1 * 4 + 1) * 3] = 0;                   // one pixel with a red byte of 0
  FXIcon icon(d.app(), rgb.data(), FXRGB(0xC0, 0xC0, 0xC0), IMAGE_KEEP, 4, 4);
  icon.create();
  auto before = tkd::pixels_of(c.image);
  FXDCWindow dc(&c.image);
  dc.drawIcon(&icon, 1, 1);
  // The other 15 pixels equal the transparent colour and stay out of the shape.
  EXPECT_EQ(c.changed(before), 1);
  EXPECT_NE(c.at(2, 2), 0xffffffu);
}

TEST(DC, ZeroSizedImagesDrawNothing) {
  tkd::Drawing d;
  Canvas c(d.app());
  FXImage empty(d.app(), nullptr, IMAGE_OWNED, 40, 0);
  // Needed even for an empty image, since drawImage ends the program on an uncreated one.
  empty.create();  // neither fatal nor drawing
  auto before = tkd::pixels_of(c.image);
  FXDCWindow dc(&c.image);
  dc.drawImage(&empty, 0, 0);
  EXPECT_EQ(c.changed(before), 0);
}

using DCDeath = ::testing::Test;

TEST(DCDeath, MisuseIsReportedByName) {
  tkd::Drawing d;
  Canvas c(d.app());
  FXDCWindow dc(&c.image);
  // Detaches the context, so the calls below must fail on the missing drawable. Each death check
  // runs its statement in a child process, and the test itself carries on.
  dc.end();
  EXPECT_DEATH(dc.drawLine(0, 0, 1, 1), "FXDCWindow::drawLine: DC not connected to drawable");
  EXPECT_DEATH(dc.setFunction(BLT_SRC), "FXDCWindow::setFunction: DC not connected to drawable");
  EXPECT_DEATH(dc.fillRegion(FXRegion(0, 0, 1, 1)), "FXDCWindow::fillRegion: DC not connected");
  EXPECT_DEATH(dc.drawHashBox(0, 0, 4, 4, 1), "FXDCWindow::drawHashBox: DC not connected");
  EXPECT_DEATH(dc.setOrigin(1, 1), "FXDCWindow::setOrigin: DC not connected");
  FXRegion r;
  EXPECT_DEATH(dc.getClipRegion(r), "FXDCWindow::getClipRegion: DC not connected");

  // A connected context gets past the drawable check, so the reports below concern the arguments.
  FXDCWindow live(&c.image);
  FXBitmap big(d.app(), nullptr, BITMAP_OWNED, 16, 16);
  // Created on purpose, which leaves the 16 x 16 size as the reason for refusal.
  big.create();
  EXPECT_DEATH(live.setStipple(&big), "FXDCWindow::setStipple: illegal image size");
  // Left uncreated to serve twice: as the image to draw and as the drawable to open.
  FXImage uncreated(d.app(), nullptr, IMAGE_OWNED, 2, 2);
  EXPECT_DEATH(live.drawImage(&uncreated, 0, 0), "FXDCWindow::drawImage: illegal image specified");
  EXPECT_DEATH(FXDCWindow nowhere(&uncreated), "FXDCWindow::begin: drawable not created yet");
  FXFont font(d.app(), FXWString(u"x"));
  EXPECT_DEATH(live.setTextFont(&font), "setTextFont: illegal or NULL font specified");
}

}  // namespace
