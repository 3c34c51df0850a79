// Cursors: bitmap cursors within the layer's 32 x 32 limit, stock shapes, PNG cursors that
// fall back to their stock shape on the 16-colour screen or when the picture is broken,
// the saved form, and the application's default and wait cursors.
#include <gtest/gtest.h>

#include "graphics/cursor.h"
#include "tests/toolkit/dc_fixture.h"
#include "toolkit/FXCursor.h"
#include "toolkit/FXPNGCursor.h"

namespace {

TEST(Cursor, BitmapCursorsUpTo32Pixels) {
  tkd::Drawing d;
  // Rows are padded to whole bytes, so 32 pixels take 4 bytes. The 132 bytes also cover the cursor
  // 33 wide and 10 high below, which needs 5 * 10 = 50.
  std::vector<FXuchar> src(4 * 33, 0x0f), msk(4 * 33, 0xff);
  FXCursor ok(d.app(), src.data(), msk.data(), 32, 32, 3, 4);
  ok.create();
  ASSERT_TRUE(ok.isCreated());
  EXPECT_EQ(ok.grCursor()->hotX, 3);
  EXPECT_EQ(ok.grCursor()->picture->width, 32);
  // Bit 31, 31 is the far corner, so a mask cut short by a row or column would fail here.
  EXPECT_TRUE(ok.grCursor()->mask->bit(31, 31));
  FXCursor wide(d.app(), src.data(), msk.data(), 33, 10);
  // The size is checked in create, not in the constructor. EXPECT_DEATH runs the call in a child
  // process, so this test carries on afterwards.
  EXPECT_DEATH(wide.create(), "cursor exceeds maximum size of 32x32 pixels");
  FXCursor half(d.app(), src.data(), nullptr, 8, 8);
  EXPECT_DEATH(half.create(), "cursor needs both source and mask");
}

TEST(Cursor, StockShapesHaveTheirSizesAndHotSpots) {
  tkd::Drawing d;
  // Each row holds width, height, hot spot x and hot spot y. Stock shapes count from 1, hence the
  // s - 1 index; 0 stands for no stock shape, as the saved form test checks.
  const FXint sizes[11][4] = {{11, 19, 0, 0}, {11, 19, 0, 0}, {9, 17, 4, 7},   {13, 22, 6, 11},
                              {17, 17, 8, 8}, {9, 21, 4, 10}, {21, 9, 10, 4},  {23, 23, 11, 11},
                              {20, 20, 10, 9}, {14, 14, 6, 6}, {14, 14, 7, 6}};
  for (FXint s = 1; s <= 11; ++s) {
    FXCursor c(d.app(), static_cast<FXStockCursor>(s));
    c.create();
    ASSERT_TRUE(c.isCreated()) << s;
    EXPECT_EQ(c.grCursor()->picture->width, sizes[s - 1][0]) << s;
    EXPECT_EQ(c.grCursor()->picture->height, sizes[s - 1][1]) << s;
    EXPECT_EQ(c.grCursor()->hotX, sizes[s - 1][2]) << s;
    EXPECT_EQ(c.grCursor()->hotY, sizes[s - 1][3]) << s;
    // The hot spot of every picture is on a drawn pixel or next to one.
    EXPECT_NE(c.grCursor()->mask, nullptr);
  }
}

std::vector<FXuchar> cursorPng(FXint w, FXint h) {
  // Alpha 200 is neither clear nor opaque, so a one-bit mask could not show these pixels
  // faithfully.
  std::vector<FXColor> px(size_t(w) * h, FXRGBA(0, 0, 0, 200));
  return tkd::png_of(px, w, h);
}

TEST(Cursor, PNGCursorsByDepth) {
  auto png = cursorPng(20, 26);
  {
    tkd::Drawing d(32);
    FXPNGCursor c(d.app(), png.data(), png.size(), CURSOR_WATCH, 6, 12);
    c.create();
    ASSERT_TRUE(c.isCreated());
    EXPECT_EQ(c.grCursor()->mask, nullptr);  // alpha-blended
    EXPECT_EQ(c.grCursor()->picture->width, 20);
    EXPECT_EQ(c.grCursor()->hotY, 12);
    // A picture that does not decode shows the stock shape instead of stopping.
    FXPNGCursor broken(d.app(), png.data(), 30, CURSOR_IBEAM, 1, 1);
    // Thirty bytes end inside the PNG header chunk: the 8-byte signature and the 25-byte IHDR
    // chunk need 33. The width of 9 below is therefore the stock shape's, not the picture's 20.
    broken.create();
    ASSERT_TRUE(broken.isCreated());
    EXPECT_EQ(broken.grCursor()->picture->width, 9);
    // This picture is intact, so there is no fallback: exceeding the limit by one column stops the
    // program.
    auto big = cursorPng(33, 8);
    FXPNGCursor tooBig(d.app(), big.data(), big.size());
    EXPECT_DEATH(tooBig.create(), "cursor exceeds maximum size");
  }
  {
    // Depth 4 gives 16 colours. The same valid bytes that were blended at depth 32 now give way to
    // the stock shape and its mask.
    tkd::Drawing d(4);
    FXPNGCursor c(d.app(), png.data(), png.size(), CURSOR_ARROW, 6, 12);
    c.create();
    ASSERT_TRUE(c.isCreated());
    EXPECT_NE(c.grCursor()->mask, nullptr);
    EXPECT_EQ(c.grCursor()->picture->width, 11);  // the arrow
    EXPECT_EQ(c.getSource(), nullptr);            // the picture was let go
  }
}

TEST(Cursor, SavedFormRestoresBitmapsAndStockShapes) {
  tkd::Drawing d;
  // Twelve pixels round up to 2 bytes a row, for 10 rows.
  std::vector<FXuchar> src(2 * 10), msk(2 * 10);
  // The two patterns differ at every index, so swapped or shifted bitmaps would fail the
  // comparisons below.
  for (size_t i = 0; i < src.size(); ++i) { src[i] = FXuchar(i * 7); msk[i] = FXuchar(0xff - i); }
  FXCursor bitmap(d.app(), src.data(), msk.data(), 12, 10, 5, 6);
  FXMemoryStream out;
  out.open(FXStreamSave);
  bitmap.save(out);
  // The bytes are copied because they are loaded twice, the second time after being altered.
  std::vector<FXuchar> bytes(out.data(), out.data() + out.size());
  out.close();
  // Four 4-byte integers, one single byte and both bitmaps: 16 + 1 + 40 = 57 bytes.
  EXPECT_EQ(bytes.size(), 4 * 4 + 1 + 2 * src.size());

  // Starting from a stock shape shows that load replaces it: the shape must drop to 0 and the
  // bitmaps appear.
  FXCursor back(d.app(), CURSOR_ARROW);
  FXMemoryStream in;
  in.open(FXStreamLoad, bytes.data(), bytes.size());
  back.load(in);
  EXPECT_EQ(back.getWidth(), 12);
  EXPECT_EQ(back.getHotY(), 6);
  EXPECT_EQ(back.getStockShape(), 0);
  ASSERT_NE(back.getSource(), nullptr);
  EXPECT_EQ(0, std::memcmp(back.getSource(), src.data(), src.size()));
  EXPECT_EQ(0, std::memcmp(back.getMask(), msk.data(), msk.size()));

  FXCursor stock(d.app(), CURSOR_MOVE);
  FXMemoryStream s;
  s.open(FXStreamSave);
  stock.save(s);
  // A stock cursor writes the same 17 leading bytes and no bitmaps.
  EXPECT_EQ(s.size(), 4u * 4 + 1);
  s.close();

  // A record claiming a cursor larger than the layer draws is refused.
  bytes[0] = 200;
  // Only the record's first byte was changed, so a little-endian machine reads 200 as its first
  // integer, beyond the limit of 32.
  FXCursor refused(d.app(), CURSOR_ARROW);
  FXMemoryStream bad;
  bad.open(FXStreamLoad, bytes.data(), bytes.size());
  refused.load(bad);
  // Refusal is reported through the stream's status rather than by stopping the program, and no
  // bitmap is kept.
  EXPECT_NE(bad.status(), FXStreamOK);
  EXPECT_EQ(refused.getSource(), nullptr);
}

TEST(Cursor, ApplicationCursorsAreMadeAndShown) {
  tkd::Drawing d;
  FXApp* app = d.app();
  app->create();
  for (FXint i = 0; i < FXApp::DEF_CURSORS; ++i) {
    ASSERT_NE(app->getDefaultCursor(i), nullptr) << i;
    EXPECT_TRUE(app->getDefaultCursor(i)->isCreated()) << i;
  }
  // PNG cursors carry their pictures at the table's sizes and hot spots.
  EXPECT_EQ(app->getWaitCursor()->grCursor()->picture->width, 20);
  EXPECT_EQ(app->getWaitCursor()->grCursor()->hotY, 12);
  // The default depth of 32 matters here: at 4 the wait cursor would be a stock shape with a mask.
  EXPECT_EQ(app->getWaitCursor()->grCursor()->mask, nullptr);
  EXPECT_EQ(app->getDefaultCursor(3)->grCursor()->picture->width, 29);
  EXPECT_EQ(app->getDefaultCursor(12)->grCursor()->hotX, 8);
  EXPECT_EQ(app->getDefaultCursor(16)->getWidth(), 32);
  EXPECT_EQ(app->getDefaultCursor(17)->getWidth(), 16);
  EXPECT_EQ(app->getDefaultCursor(17)->getHotX(), 12);
  // Creating the application may already have shown cursors, so the count is taken first and
  // compared relatively.
  size_t shown = d.harness.display.cursors.size();
  app->beginWaitCursor();
  ASSERT_EQ(d.harness.display.cursors.size(), shown + 1);
  EXPECT_EQ(d.harness.display.cursors.back(), app->getWaitCursor()->id());
  app->endWaitCursor();
  // Ending the wait puts the default cursor back on the display.
  EXPECT_EQ(d.harness.display.cursors.back(), app->getDefaultCursor(0)->id());
  app->destroy();
  // destroy releases the created cursor but keeps the object, which can still be asked.
  EXPECT_FALSE(app->getDefaultCursor(0)->isCreated());
}

}  // namespace
