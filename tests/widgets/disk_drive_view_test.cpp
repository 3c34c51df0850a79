// The drive view over the table engine: its lines for a local and an archive disk, the
// shared width, the check-box toggle that asks the target first, and one screen of drive
// views, a follow box and a partition sizer at 32 and 8 bits. The disk subitems of the
// wizard: choosing in the lists and the view selects in the engine, and only a real
// change of an enabled row counts.
#include <gtest/gtest.h>

#include "tests/widgets/disk_widgets_fixture.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXPacker.h"
#include "toolkit/fxkeys.h"
#include "widgets/FXQDriveList.h"
#include "widgets/FXQDriveView.h"
#include "widgets/FXQFollowBox.h"
#include "widgets/FXQPartitionList.h"
#include "widgets/FXQPartitionSizer.h"
#include "widgets/FXQPartitionView.h"
#include "widgets/FXQWizardDiskSubitem.h"

namespace {

using diskwt::Recorder;
using diskwt::Stage;

std::string text(const FXWString& t) { return diskapp_test::utf8(t); }

// Disk 2 is set up by its last sector, 0xFFFFFFFE, counted from 0, so it has 2^32 - 1 sectors, the
// largest count 32 bits can hold. Its free region starts at 63 and runs to that end. finish()
// comes last because it numbers the disks by position, gives the items their handles and fills in
// a 512-byte sector size where none is set.
void twoDisks(diskfake::engine& e) {
  diskwt::typicalDisk(e);  // 1 GB, with C:
  diskfake::disk big;
  big.values[ATTR_DISK_LAST_SECTOR] = 0xFFFFFFFEull;  // 2^32 - 1 sectors
  big.items.push_back(diskfake::free_region(63, 0xFFFFFFFFu - 63));
  e.disks.push_back(big);
  e.finish();
}

TEST(DriveView, ShowsItsDiskAndLeavesTheEngineAsItWas) {
  diskfake::engine engine;
  twoDisks(engine);
  // handleOf(1, 1) is 1 * 1000 + 1 + 1 = 1002, the second item of disk 1. Items count from 0,
  // disks from 1.
  engine.select(1, diskfake::engine::handleOf(1, 1));
  engine.setListDisk(1);
  // The snapshot holds disk, listed disk and item handle. Setting another disk number clears the
  // handle, and ATTR_SAVE refuses to save a handle, so a widget that looks at disk 2 must bring
  // the item back some other way. Taking the snapshot after the selection is made is what lets the
  // check below notice a lost item.
  const auto before = engine.selection();
  Stage s;
  Recorder rec;
  auto* local = new FXQDriveView(s.top, &rec, 4);
  auto* huge = new FXQDriveView(s.top, nullptr, 0);
  local->setDisk(1, true);
  huge->setDisk(2, false);
  // Both views were given a disk, but huge has no target and passes false, so the recorder hears
  // from local alone.
  ASSERT_EQ(rec.heard.size(), 1u);
  EXPECT_EQ(rec.heard[0], std::make_pair(FXuint(SEL_SELECTED), 1));
  local->applyChanges(~0u);
  huge->applyChanges(~0u);
  EXPECT_ENGINE_UNCHANGED(engine, before);
  EXPECT_EQ(text(local->getNumberLine()), "1");
  EXPECT_EQ(text(local->getSizeLine()), "1 GB");
  EXPECT_EQ(text(local->getDrive().letters), "C:");
  // The count is the last sector plus one: 0xFFFFFFFE + 1 = 0xFFFFFFFF. At 512 bytes that is 512
  // bytes short of 2 TB, which the size line rounds to 2 TB.
  EXPECT_EQ(huge->getDrive().sectorCount, 0xFFFFFFFFull);
  EXPECT_EQ(text(huge->getSizeLine()), "2 TB");
  // The same count of 4096-byte sectors.
  engine.disks[1].values[ATTR_DISK_SECTOR_SIZE] = 4096;
  // The view has to read the engine again before its line changes. The new size is 2^32 - 1
  // sectors of 4096 bytes, one sector short of 16 TB.
  huge->applyChanges(~0u);
  EXPECT_EQ(text(huge->getSizeLine()), "16 TB");
  // All views are as wide as the widest.
  s.open();
  EXPECT_EQ(local->getDefaultWidth(), huge->getDefaultWidth());
  EXPECT_EQ(local->getWidth(), huge->getWidth());
  // An archive computer's disk has no number, and its own icon.
  FXIcon* localIcon = local->getIcon();
  // The archive mark goes into the engine-wide table, which a read reaches when neither the
  // selected item nor the selected disk has the attribute.
  engine.global[ATTR_COMPUTER_IS_ARCHIVE] = 1;
  local->applyChanges(~0u);
  EXPECT_EQ(text(local->getNumberLine()), "");
  EXPECT_NE(local->getIcon(), localIcon);
  EXPECT_ENGINE_UNCHANGED(engine, before);
}

TEST(DriveView, ToggleAsksTheTargetFirst) {
  diskfake::engine engine;
  twoDisks(engine);
  Stage s;
  Recorder rec;
  auto* view = new FXQDriveView(s.top, &rec, 4, DRIVEVIEW_CHECKABLE | DRIVEVIEW_CROSS);
  auto* still = new FXQDriveView(s.top, &rec, 5);
  view->setDisk(1, false);
  s.open();
  // Without DRIVEVIEW_CHECKABLE there is nothing to toggle, so the view takes no focus either.
  EXPECT_TRUE(view->canFocus());
  EXPECT_FALSE(still->canFocus());
  FXEvent ev;
  ev.click_count = 1;
  EXPECT_EQ(view->handle(nullptr, FXSEL(SEL_LEFTBUTTONPRESS, 0), &ev), 1);
  EXPECT_TRUE(view->isChecked());
  EXPECT_TRUE(view->hasFocus());
  ev.code = KEY_space;
  view->handle(nullptr, FXSEL(SEL_KEYPRESS, 0), &ev);
  EXPECT_FALSE(view->isChecked());
  // One message per toggle, carrying the state asked for: 1 for the click that checks, 0 for the
  // space key that unchecks.
  ASSERT_EQ(rec.heard.size(), 2u);
  EXPECT_EQ(rec.heard[0], std::make_pair(FXuint(SEL_CHANGED), 1));
  EXPECT_EQ(rec.heard[1], std::make_pair(FXuint(SEL_CHANGED), 0));
  rec.refuseChanged = true;
  // The event still holds the space key. When the target refuses, the handler returns 0 and the
  // box keeps its old state; a toggle made before asking would leave it checked.
  EXPECT_EQ(view->handle(nullptr, FXSEL(SEL_KEYPRESS, 0), &ev), 0);
  EXPECT_FALSE(view->isChecked());
  // A view that is not checkable ignores the pointer.
  rec.heard.clear();
  EXPECT_EQ(still->handle(nullptr, FXSEL(SEL_LEFTBUTTONPRESS, 0), &ev), 0);
  EXPECT_FALSE(still->isChecked());
  EXPECT_TRUE(rec.heard.empty());
}

class DriveScreen : public ::testing::TestWithParam<int> {};

TEST_P(DriveScreen, DriveViewsFollowBoxAndSizerMatchTheReference) {
  const int depth = GetParam();
  REQUIRE_PROGRAM_FONT(screenfx::programFont());
  diskfake::engine engine;
  twoDisks(engine);
  // No disk or item is selected here, so reads fall through to the engine-wide table, even for
  // ATTR_PRIMARY and ATTR_DISK_SECTOR_SIZE, which otherwise sit with an item or a disk. The region
  // ends at 1642496 + 454656 = 2097152 sectors, which is 1 GB. The new partition leaves 100000
  // sectors free before it and 454656 - 300000 = 154656 after it.
  engine.global[ATTR_EDIT_READY] = 1;
  engine.global[ATTR_EDIT_REGION_START] = 1642496;
  engine.global[ATTR_EDIT_REGION_LENGTH] = 454656;
  engine.global[ATTR_EDIT_NEW_START] = 1642496 + 100000;
  engine.global[ATTR_EDIT_NEW_LENGTH] = 200000;
  engine.global[ATTR_EDIT_MIN_SIZE] = 2048;
  engine.global[ATTR_EDIT_MAX_SIZE] = 454656;
  engine.global[ATTR_PRIMARY] = 1;
  engine.global[ATTR_FS_KIND] = 3;
  engine.global[ATTR_DISK_SECTOR_SIZE] = 512;
  Stage s(screenfx::formatOfDepth(depth), 420, 200);
  auto* column = new FXVerticalFrame(s.top, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 8, 8, 8, 8, 6, 6);
  auto* row = new FXHorizontalFrame(column, LAYOUT_FILL_X, 0, 0, 0, 0, 0, 0, 0, 0, 6, 6);
  auto* plain = new FXQDriveView(row, nullptr, 0, FXuint(DRIVEVIEW_CHECKABLE) | LAYOUT_FILL_Y);
  auto* crossed = new FXQDriveView(row, nullptr, 0, FXuint(DRIVEVIEW_CHECKABLE) | DRIVEVIEW_CROSS | LAYOUT_FILL_Y);
  auto* checked = new FXQDriveView(row, nullptr, 0, FXuint(DRIVEVIEW_CHECKABLE) | LAYOUT_FILL_Y);
  auto* disabled = new FXQDriveView(row, nullptr, 0, LAYOUT_FILL_Y);
  plain->setDisk(1, false);
  crossed->setDisk(2, false);
  checked->setDisk(1, false);
  disabled->setDisk(2, false);
  // Together the four views cover unchecked with a tick, checked with and without the cross style,
  // and disabled.
  crossed->setChecked(true);
  checked->setChecked(true);
  plain->setTicked(true);
  disabled->disable();
  new FXQFollowBox(column, nullptr, 0,
                   FXuint(LAYOUT_FILL_X) | FRAME_SUNKEN | FOLLOWBOX_LEFT_GRIP | FOLLOWBOX_RIGHT_GRIP);
  auto* sizer = new FXQPartitionSizer(column, nullptr, 0,
                                      FXuint(LAYOUT_FILL_X) | FRAME_SUNKEN | FOLLOWBOX_RIGHT_GRIP | FOLLOWBOX_MOVABLE);
  for (FXQDriveView* v : {plain, crossed, checked, disabled}) v->applyChanges(~0u);
  sizer->applyChanges(~0u);
  s.open();
  EXPECT_EQ(s.screen.dirty, "");
  // The width and height must match those given to the Stage above. Each depth has its own
  // reference picture, drives-8.png or drives-32.png.
  screenfx::expectMatchesReference("drives-" + std::to_string(depth) + ".png", s.screen.pixels(), 420, 200,
                                   screenfx::referenceDir("screens", "tests/widgets"));
}

INSTANTIATE_TEST_SUITE_P(Depths, DriveScreen, ::testing::Values(8, 32),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param) + "bit"; });

// ---- the wizard subitems ----------------------------------------------------------

struct Subitems : ::testing::Test {
  void SetUp() override {
    twoDisks(engine);
    engine.select(1, diskfake::engine::handleOf(1, 1));  // the FAT partition
    engine.setListDisk(1);
  }
  // The engine is declared before the stage, so it is built first and destroyed last: the widgets
  // never outlive the engine port they read from.
  diskfake::engine engine;
  Stage s{4, 600, 300};
};

TEST_F(Subitems, PartitionListSelectsTheChosenRowInTheEngine) {
  FXint diskVar = 1;
  FXQPartitionItemId chosen(false, 0, 0, 0);
  FXQWizardPartitionList sub(&diskVar, &chosen, LAYOUT_FILL_X | LAYOUT_FILL_Y | PARTITIONLIST_ENABLE_PRIMARY |
                                                    PARTITIONLIST_ENABLE_FREE);
  sub.createControl(s.top, nullptr, 0);
  sub.refresh();
  // A depth of 0 means that refresh() closed every save marker it opened while walking the items.
  EXPECT_EQ(engine.depth(), 0);
  EXPECT_EQ(sub.getLastDisk(), 1u);
  auto* list = static_cast<FXQPartitionList*>(sub.getControl());
  sub.writeControl(0);
  const FXint fat = list->nextSelected(-1);
  ASSERT_GE(fat, 0);
  EXPECT_FALSE(sub.readControl(&chosen));  // the engine's own item: no change
  // The logical NTFS partition is disabled: choosing it changes nothing.
  for (FXint i = 0; i < list->getNumRows(); ++i) {
    FXQPartitionListItem* r = list->getPartitionRow(i);
    // The control enables primary partitions and free regions only, so the logical partition with
    // id 13 has a row that cannot be chosen.
    if (r->itemId == 13) list->selectRow(i, false);
  }
  EXPECT_FALSE(sub.readControl(&chosen));
  EXPECT_EQ(std::get<2>(engine.selection()), diskfake::engine::handleOf(1, 1));
  // The free region at the end is found by its start sector.
  for (FXint i = 0; i < list->getNumRows(); ++i)
    if (list->getPartitionRow(i)->isFree()) list->selectRow(i, false);
  EXPECT_TRUE(sub.readControl(&chosen));
  // Handle 1006, the sixth item of disk 1.
  EXPECT_EQ(std::get<2>(engine.selection()), diskfake::engine::handleOf(1, 5));
  EXPECT_FALSE(chosen.partition);
  // A free region has no item id, so its key is its start sector; for a partition the key is the
  // id, as the view test below shows with 12.
  EXPECT_EQ(chosen.key(), 1642496u);
  EXPECT_EQ(chosen.disk, 1u);
  EXPECT_EQ(engine.depth(), 0);
}

TEST_F(Subitems, PartitionViewShowsTheListedDiskAndChoosesByBlock) {
  FXQPartitionItemId chosen(false, 0, 0, 0);
  FXQWizardPartitionView sub(nullptr, &chosen, FXuint(LAYOUT_FILL_X) | PARTITIONVIEW_SELECT_PRIMARY, true);
  sub.createControl(s.top, nullptr, 0);
  auto* view = static_cast<FXQPartitionView*>(sub.getControl());
  // With a null disk variable the view takes the engine's listed disk. Changing that leaves the
  // selected disk and item alone, so the FAT partition can still be marked once disk 1 is listed
  // again.
  engine.setListDisk(2);
  sub.writeControl(0);
  EXPECT_EQ(view->getDisk(), 2u);
  engine.setListDisk(1);
  sub.refresh();
  view->applyChanges(~0u);
  // The marks are written again after applyChanges() has loaded the blocks of disk 1; the earlier
  // call ran while disk 2 was listed.
  sub.writeControl(0);
  EXPECT_EQ(view->nextMarked(-1), 1);  // the engine's FAT partition
  EXPECT_FALSE(sub.readControl(&chosen));
  view->selectItem(2, false);  // the Linux partition
  EXPECT_TRUE(sub.readControl(&chosen));
  EXPECT_TRUE(chosen.partition);
  EXPECT_EQ(chosen.key(), 12u);
  EXPECT_EQ(std::get<2>(engine.selection()), diskfake::engine::handleOf(1, 2));
}

TEST_F(Subitems, DriveListAndDriveViewFollowTheEngineAndTheVariable) {
  FXint diskVar = 0;
  FXQWizardDriveList list(&diskVar, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  list.createControl(s.top, nullptr, 0);
  list.refresh();
  list.writeControl(0);
  auto* control = static_cast<FXQDriveList*>(list.getControl());
  // The variable is still 0, so row 0 comes from the engine's selected disk, 1.
  EXPECT_EQ(control->nextSelected(-1), 0);
  EXPECT_FALSE(list.readControl(&diskVar));  // already the engine's disk
  // Row 0 is cleared first so that row 1 is the only selected row when the control is read.
  control->deselectRow(0, false);
  control->selectRow(1, false);
  EXPECT_TRUE(list.readControl(&diskVar));
  // Rows count from 0 and disks from 1, so row 1 gives disk 2. Reading the control stores it in
  // the variable and makes it both the selected and the listed disk of the engine.
  EXPECT_EQ(diskVar, 2);
  EXPECT_EQ(std::get<0>(engine.selection()), 2u);
  EXPECT_EQ(std::get<1>(engine.selection()), 2u);

  FXQWizardDriveView bound(&diskVar, 0);
  FXQWizardDriveView free(nullptr, 0);
  bound.createControl(s.top, nullptr, 0);
  free.createControl(s.top, nullptr, 0);
  // The variable now says 1 while the engine stays on disk 2, which tells the two sources apart:
  // the bound view follows the variable, the one without a variable follows the engine.
  diskVar = 1;
  bound.writeControl(0);
  free.writeControl(0);
  EXPECT_EQ(static_cast<FXQDriveView*>(bound.getControl())->getDisk(), 1u);
  EXPECT_EQ(static_cast<FXQDriveView*>(free.getControl())->getDisk(), 2u);
  // The drive view only displays, so reading it reports no change and needs no place to store a
  // value.
  EXPECT_FALSE(bound.readControl(nullptr));
}

}  // namespace
