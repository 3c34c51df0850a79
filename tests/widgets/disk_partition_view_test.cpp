// The partition view and its blocks over the table engine: block widths, scrolling a
// block into view, marking order, hits, refills keeping marks by identity, the cached
// pictures, and the screen at 32 and 8 bits.
#include <gtest/gtest.h>

#include <numeric>

#include "tests/widgets/disk_widgets_fixture.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXPacker.h"
#include "widgets/FXQPartitionList.h"
#include "widgets/FXQPartitionView.h"

namespace {

using diskwt::Recorder;
using diskwt::Stage;

// Hidden items are left out, so a position in the result is not an item index: with the two tables
// hidden, the first entry belongs to item 1.
std::vector<FXint> visibleWidths(FXQPartitionView* v) {
  std::vector<FXint> out;
  for (FXint i = 0; i < v->getNumItems(); ++i)
    if (v->getItem(i)->isVisible()) out.push_back(v->getItem(i)->width);
  return out;
}

// Each test gets its own engine with the typical disk and a selection made before any view exists;
// the tests compare it with the engine's state after their calls.
struct ViewCase : ::testing::Test {
  void SetUp() override {
    diskwt::typicalDisk(engine);
    engine.select(1, diskfake::engine::handleOf(1, 1));
    before = engine.selection();
  }
  diskfake::engine engine;
  std::tuple<uint32_t, uint32_t, uint64_t> before;
};

TEST_F(ViewCase, BlocksShareTheWidthWithAtLeast24PixelsEach) {
  // A 1-sector partition beside large ones still gets its 24 pixels.
  engine.disks[0].items.insert(engine.disks[0].items.begin() + 3,
                               diskfake::partition(30, 821247, 1, 0x06, true, 3));
  // Follows changes to the item list, before the view reads it. Tests that only set a value of an
  // existing item go without it.
  engine.finish();
  Stage s(4, 500, 120);
  auto* view = new FXQPartitionView(s.top, nullptr, 0, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  view->applyChanges(~0u);
  EXPECT_ENGINE_UNCHANGED(engine, before);
  s.open();
  const std::vector<FXint> w = visibleWidths(view);
  ASSERT_EQ(w.size(), 5u);  // the two tables are not shown
  for (FXint x : w) EXPECT_GE(x, 24);
  // The widths add up exactly to the content width, so rounding the shares neither loses a pixel
  // nor adds one.
  EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0), view->getContentWidth());
  // Entry 2 is the one-sector partition, after FAT and Linux; its true share would be less than a
  // pixel.
  EXPECT_EQ(w[2], 24);
  EXPECT_EQ(view->getDefaultWidth(), 5 * 24);
}

TEST(PartitionViewScroll, TwentyBlocksIn300PixelsScrollAndTheLastShowsWhole) {
  diskfake::engine engine;
  diskfake::disk d;
  for (uint32_t i = 0; i < 20; ++i) d.items.push_back(diskfake::partition(100 + i, 1000 * i, 1000, 0x83, false, 5 + i));
  engine.disks.push_back(d);
  engine.finish();
  Stage s(4, 300, 120);
  auto* view = new FXQPartitionView(s.top, nullptr, 0, LAYOUT_FILL_X | LAYOUT_FILL_Y | PARTITIONVIEW_SELECT_LOGICAL);
  view->applyChanges(~0u);
  s.open();
  // 20 blocks at the minimum of 24 pixels need 480, more than the window has, so none can grow and
  // the view has to scroll.
  EXPECT_EQ(view->getDefaultWidth(), 480);
  for (FXint x : visibleWidths(view)) EXPECT_EQ(x, 24);
  view->selectItem(19, false);
  s.screen.settle();
  const FXQPartitionViewItem* last = view->getItem(19);
  EXPECT_GE(last->x + view->getXPosition(), 0);
  // A block's x is in content coordinates, and the scroll position is zero or negative; their sum
  // is the place in the viewport. The last block ends at 480, so a 300-pixel viewport needs
  // position -180.
  EXPECT_EQ(last->x + last->width + view->getXPosition(), view->getViewportWidth());
  // Back to the first: it starts at the viewport's left edge.
  view->selectItem(0, false);
  EXPECT_EQ(view->getXPosition(), 0);
  // A partly shown block (7 at 168..191, 2 pixels hidden) is brought in whole.
  view->setPosition(-170, 0);
  // Block 7 starts at 7 * 24 = 168, which position -170 puts at -2. Selecting scrolls only the 2
  // pixels needed.
  view->selectItem(7, false);
  EXPECT_EQ(view->getXPosition(), -168);
}

TEST_F(ViewCase, SingleModeClickOrderAndHits) {
  Stage s(4, 500, 120);
  Recorder rec;
  auto* view = new FXQPartitionView(s.top, &rec, 7, LAYOUT_FILL_X | LAYOUT_FILL_Y | PARTITIONVIEW_SELECT_PRIMARY |
                                                        PARTITIONVIEW_SELECT_FREE);
  view->applyChanges(~0u);
  s.open();
  view->selectItem(1, true);
  view->selectItem(1, true);  // already marked: nothing
  ASSERT_EQ(rec.heard.size(), 1u);
  // A refused block must not clear the existing mark either: the count of 3 below is one message
  // from before plus the two of the next call.
  view->selectItem(4, true);  // the logical partition is not enabled
  view->selectItem(5, true);
  ASSERT_EQ(rec.heard.size(), 3u);
  // The old block is reported as deselected before the new one as selected, so the target never
  // hears of two marked blocks in single mode.
  EXPECT_EQ(rec.heard[1], std::make_pair(FXuint(SEL_DESELECTED), 1));
  EXPECT_EQ(rec.heard[2], std::make_pair(FXuint(SEL_SELECTED), 5));
  EXPECT_EQ(view->countMarked(), 1);
  // The border of a block is no hit on its inside.
  const FXQPartitionViewItem* b = view->getItem(2);
  FXint index = -1;
  // The result is 2 on a block's border, 1 on its inside and 0 outside; the block's index comes
  // back through the last argument.
  EXPECT_EQ(view->hitItem(b->x + 1, 10, index), 2);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(view->hitItem(b->x + 10, 10, index), 1);
  EXPECT_EQ(view->hitItem(b->x + 10, 200, index), 0);
  EXPECT_ENGINE_UNCHANGED(engine, before);
}

TEST_F(ViewCase, ARefillKeepsMarksByIdentityAndTheNewEnableRule) {
  Stage s(4, 500, 120);
  auto* view = new FXQPartitionView(s.top, nullptr, 0, LAYOUT_FILL_X | LAYOUT_FILL_Y | PARTITIONVIEW_MULTIPLE |
                                                          PARTITIONVIEW_SELECT_PRIMARY | PARTITIONVIEW_SELECT_LOGICAL |
                                                          PARTITIONVIEW_MARKED_ONLY);
  // With PARTITIONVIEW_MARKED_ONLY a block is enabled only if the engine marks its partition, so
  // both need the mark before they can be selected below.
  engine.disks[0].items[1].values[ATTR_PART_MARKED] = 1;
  engine.disks[0].items[2].values[ATTR_PART_MARKED] = 1;
  view->applyChanges(~0u);
  s.open();
  view->selectItem(1, false);
  view->selectItem(2, false);
  view->flagItem(2, false);
  ASSERT_TRUE(view->setFocusItem(2));
  // The FAT partition goes; the Linux one takes its handle and loses its engine mark.
  auto& items = engine.disks[0].items;
  // Everything behind the erased item moves up one place, so the Linux partition is now items[1].
  items.erase(items.begin() + 1);
  items[1].values[ATTR_PART_MARKED] = 0;
  engine.finish();
  view->applyChanges(~0u);
  ASSERT_EQ(view->getNumItems(), 5);
  const FXQPartitionViewItem* linux = view->getItem(1);
  // The item id shows that this is the Linux partition. Matching by handle would have given it the
  // FAT block's state, which had neither the flag nor the focus.
  EXPECT_EQ(linux->itemId, 12u);
  EXPECT_TRUE(linux->isMarked());
  EXPECT_TRUE(linux->isFlagged());
  // PARTITIONVIEW_MARKED_ONLY disables the block now that its engine mark is 0, yet it stays
  // marked: a refill carries the mark over without asking whether the block could still be
  // selected.
  EXPECT_FALSE(linux->isEnabled());  // the rule of the fresh snapshot holds
  EXPECT_EQ(view->getFocusIndex(), 1);
  // Two blocks were marked before the refill; the FAT block's mark went with its partition.
  EXPECT_EQ(view->countMarked(), 1);
  EXPECT_ENGINE_UNCHANGED(engine, before);
}

TEST_F(ViewCase, SharedUnitDoesNotDependOnDiskOrder) {
  // Sizes of 500 MB and 40 GB in either order: both show GB with the fewest decimals.
  for (bool bigFirst : {false, true}) {
    diskfake::engine e;
    diskfake::disk d;
    // In sectors of 512 bytes, 83886080 are 40 GB and 1024000 are 500 MB.
    d.items.push_back(diskfake::partition(1, 0, bigFirst ? 83886080 : 1024000, 0x83, true, 1));
    // The start at 90000000 lies beyond the end of the larger size, so the partitions don't
    // overlap in either order.
    d.items.push_back(diskfake::partition(2, 90000000, bigFirst ? 1024000 : 83886080, 0x83, true, 2));
    e.disks.push_back(d);
    e.finish();
    Stage s(4, 400, 100);
    auto* view = new FXQPartitionView(s.top, nullptr, 0, LAYOUT_FILL_X);
    view->applyChanges(~0u);
    ASSERT_EQ(view->getNumItems(), 2);
    for (FXint i = 0; i < 2; ++i) {
      EXPECT_EQ(view->getItem(i)->sizeUnit, 3) << bigFirst;
      EXPECT_EQ(view->getItem(i)->sizeDecimals, 2) << bigFirst;  // 40 GB takes two
    }
  }
}

TEST_F(ViewCase, BlockPicturesAreCachedUntilTheyChange) {
  Stage s(4, 500, 120);
  auto* view = new FXQPartitionView(s.top, nullptr, 0, LAYOUT_FILL_X | LAYOUT_FILL_Y | PARTITIONVIEW_SELECT_PRIMARY);
  view->applyChanges(~0u);
  s.open();
  FXQPartitionViewItem* b = view->getItem(1);
  // Taken after the first paint; the later counts are compared with this one, since opening may
  // render more than once.
  const FXuint once = b->renderCount();
  EXPECT_GE(once, 1u);
  view->update();
  s.screen.settle();
  EXPECT_EQ(b->renderCount(), once);  // a repaint copies the picture
  // Only x changes here; width and height stay the same, so the picture still fits.
  b->setRect(b->x + 1, b->y, b->width, b->height);
  EXPECT_TRUE(b->hasPicture());  // moving keeps it
  b->setEnabled(false);
  EXPECT_FALSE(b->hasPicture());  // the disabled half is another picture
  b->setEnabled(true);
  b->setColor(0xff123456);
  EXPECT_FALSE(b->hasPicture());
  view->update();
  s.screen.settle();
  // Several changes without a paint between them cost one rendering, done at the next paint.
  EXPECT_EQ(b->renderCount(), once + 1);
}

class ViewScreen : public ::testing::TestWithParam<int> {};

TEST_P(ViewScreen, ListAndViewMatchTheReference) {
  const int depth = GetParam();
  // The reference pictures contain text, so the comparison only makes sense with the font they
  // were drawn with.
  REQUIRE_PROGRAM_FONT(screenfx::programFont());
  diskfake::engine engine;
  diskwt::typicalDisk(engine);
  engine.disks[0].items[1].values[ATTR_CHECK_ERROR_CODE] = 5;  // an error mark
  auto& labels = engine.disks[0].items;
  (void)labels;
  Stage s(screenfx::formatOfDepth(depth), 560, 260);
  auto* column = new FXPacker(s.top, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  auto* view = new FXQPartitionView(column, nullptr, 0,
                                    LAYOUT_SIDE_TOP | LAYOUT_FILL_X | PARTITIONVIEW_SELECT_PRIMARY |
                                        PARTITIONVIEW_SELECT_FREE | PARTITIONVIEW_MULTIPLE);
  auto* list = new FXQPartitionList(column, nullptr, 0, LAYOUT_SIDE_TOP | LAYOUT_FILL_X | LAYOUT_FILL_Y |
                                                            PARTITIONLIST_ENABLE_PRIMARY);
  list->setColumnMask(0x163d);
  view->applyChanges(~0u);
  list->applyChanges(~0u);
  s.open();
  // Multiple mode keeps block 1 marked when block 5 is selected, so the picture shows two marked
  // blocks, a flagged one and the error mark.
  view->selectItem(1, false);
  view->selectItem(5, false);
  view->flagItem(2, false);
  s.screen.settle();
  // Nothing may be left to repaint, or the pixels compared below would be out of date.
  EXPECT_EQ(s.screen.dirty, "");
  // The depth is part of the file name, so 8 and 32 bits each have their own reference.
  screenfx::expectMatchesReference("partitions-" + std::to_string(depth) + ".png", s.screen.pixels(), 560, 260,
                                   screenfx::referenceDir("screens", "tests/widgets"));
}

INSTANTIATE_TEST_SUITE_P(Depths, ViewScreen, ::testing::Values(8, 32),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param) + "bit"; });

}  // namespace
