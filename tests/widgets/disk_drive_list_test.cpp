// The drive list over the table engine: one row per disk with its number, size in the
// unit all rows share, and its partitions' letters; disks with a state are disabled,
// hidden disks have no row, and the engine's selection stays as it was.
#include <gtest/gtest.h>

#include "tests/widgets/disk_widgets_fixture.h"
#include "widgets/FXQDriveList.h"

namespace {

std::string cell(FXQDriveListItem* row, FXint column) {
  FXWString t;
  row->getColumnText(column, t, 0);
  return diskapp_test::utf8(t);
}

diskfake::disk diskOf(uint64_t lastSector, uint32_t state, std::vector<char> letters) {
  diskfake::disk d;
  d.values[ATTR_DISK_LAST_SECTOR] = lastSector;
  d.values[ATTR_DISK_MARKED] = state;
  uint32_t id = 1;
  for (char l : letters) {
    auto p = diskfake::partition(id, id * 4096, 2048, 0x07, true, id);
    p.values[ATTR_DRIVE_LETTER] = uint8_t(l);
    d.items.push_back(p);
    ++id;
  }
  return d;
}

TEST(DriveList, RowsShareTheUnitAndFollowTheDiskState) {
  diskfake::engine engine;
  engine.disks.push_back(diskOf(83886079, 0, {'F', 'D', '?', 'D'}));  // 40 GB
  engine.disks.push_back(diskOf(1023999, 0, {}));                    // 500 MB
  engine.disks.push_back(diskOf(2047, 4, {'E'}));                    // a state: disabled
  engine.disks.push_back(diskOf(2047, 0x20000, {}));                 // never listed
  engine.finish();
  engine.disks[2].values[ATTR_DISK_INDEX] = 3;
  engine.select(2);
  const auto before = engine.selection();
  diskwt::Stage s;
  auto* list = new FXQDriveList(s.top, nullptr, 0, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  list->applyChanges(~0u);
  EXPECT_ENGINE_UNCHANGED(engine, before);
  ASSERT_EQ(list->getNumRows(), 3);
  FXQDriveListItem* big = list->getDriveRow(0);
  FXQDriveListItem* small = list->getDriveRow(1);
  EXPECT_EQ(cell(big, 0), "1");
  EXPECT_EQ(cell(big, 2), "D:, F:");
  EXPECT_EQ(cell(small, 2), "");
  // The largest unit of all rows, with the fewest decimals in it.
  EXPECT_EQ(cell(big, 1), "40 GB");
  EXPECT_EQ(cell(small, 1), "0.49 GB");
  EXPECT_TRUE(big->isEnabled());
  EXPECT_FALSE(list->getDriveRow(2)->isEnabled());
  std::unique_ptr<FXQListViewItemId> id(list->makeItemId(2));
  ASSERT_TRUE(id);
  EXPECT_EQ(id->value, 3);
  EXPECT_EQ(list->findRow(FXQListViewItemId(3)), 2);
}

TEST(DriveList, ADiskOf2To32SectorsDoesNotWrap) {
  diskfake::engine engine;
  engine.disks.push_back(diskOf(0xFFFFFFFFull, 0, {}));
  engine.disks.push_back(diskOf(2047, 0, {}));
  engine.finish();
  diskwt::Stage s;
  auto* list = new FXQDriveList(s.top, nullptr, 0, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  list->applyChanges(~0u);
  ASSERT_EQ(list->getNumRows(), 2);
  FXQDriveListItem* huge = list->getDriveRow(0);
  EXPECT_EQ(huge->sectorCount, 0x100000000ull);
  EXPECT_EQ(cell(huge, 1), "2 TB");
  EXPECT_EQ(list->getDriveRow(1)->compare(huge, 1), -1);
}

}  // namespace
