// The partition list over the table engine: rows, cells, icons, enable options, row
// identities across a refill, and the engine's selection left as it was by every call.
#include <gtest/gtest.h>

#include <memory>

#include "tests/widgets/disk_widgets_fixture.h"
#include "widgets/FXQPartitionList.h"

namespace {

using diskwt::Stage;

std::string text(FXQPartitionListItem* row, FXint column, bool* has = nullptr) {
  FXWString t;
  const bool h = row->getColumnText(column, t, 0);
  if (has) *has = h;
  return diskapp_test::utf8(t);
}

struct ListCase : ::testing::Test {
  void SetUp() override {
    diskwt::typicalDisk(engine);
    engine.select(1, diskfake::engine::handleOf(1, 2));  // the Linux partition
    before = engine.selection();
  }
  diskfake::engine engine;
  std::tuple<uint32_t, uint32_t, uint64_t> before;
};

TEST_F(ListCase, RowsAndCellsFollowTheEngine) {
  Stage s;
  auto* list = new FXQPartitionList(s.top, nullptr, 0, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  list->setColumnMask(0x3ffd);
  list->applyChanges(~0u);
  EXPECT_ENGINE_UNCHANGED(engine, before);
  ASSERT_EQ(list->getNumRows(), 6);
  FXQPartitionListItem* root = list->getPartitionRow(0);
  FXQPartitionListItem* fat = list->getPartitionRow(1);
  FXQPartitionListItem* linux = list->getPartitionRow(2);
  FXQPartitionListItem* ext = list->getPartitionRow(3);
  FXQPartitionListItem* ntfs = list->getPartitionRow(4);
  FXQPartitionListItem* gap = list->getPartitionRow(5);

  EXPECT_EQ(text(fat, PCOL_TYPE_ID), "0Ch");
  EXPECT_EQ(text(linux, PCOL_TYPE_ID), "83h");
  EXPECT_EQ(text(ntfs, PCOL_TYPE_ID), "07h");
  EXPECT_EQ(text(ext, PCOL_TYPE_ID), "05h");
  bool has = true;
  EXPECT_EQ(text(gap, PCOL_TYPE_ID, &has), "");
  EXPECT_FALSE(has);

  EXPECT_EQ(text(fat, PCOL_DRIVE), "C:");
  EXPECT_EQ(text(ntfs, PCOL_DRIVE), "");  // '?' is no letter
  EXPECT_EQ(text(fat, PCOL_FLAGS), "primary,active");
  EXPECT_EQ(text(ntfs, PCOL_FLAGS), "");
  EXPECT_EQ(text(fat, PCOL_SIZE), "200 MB");
  EXPECT_EQ(text(gap, PCOL_SIZE), "222 MB");
  // A table row has an empty size cell, but the cell exists.
  EXPECT_EQ(text(ext, PCOL_SIZE, &has), "");
  EXPECT_TRUE(has);
  EXPECT_EQ(text(root, PCOL_TYPE), diskapp_test::message(849));
  EXPECT_EQ(text(gap, PCOL_TYPE), diskapp_test::message(1391));

  // Usage: a quarter per cent shows "<1", nothing used shows "0".
  EXPECT_EQ(text(fat, PCOL_USED_PERCENT), "<1");
  EXPECT_EQ(text(fat, PCOL_FREE_PERCENT), "99");
  EXPECT_EQ(text(linux, PCOL_USED_PERCENT), "0");
  EXPECT_EQ(text(linux, PCOL_FREE_PERCENT), "100");
  EXPECT_EQ(text(fat, PCOL_USED), "0.5 MB");
  EXPECT_EQ(text(ntfs, PCOL_USED, &has), "");
  EXPECT_FALSE(has);  // usage unknown: no used, free or percentage cells

  EXPECT_EQ(text(fat, PCOL_NUMBER), "1");
  EXPECT_EQ(text(gap, PCOL_NUMBER, &has), "");
  EXPECT_FALSE(has);
  EXPECT_EQ(text(gap, PCOL_FIRST), "1642496");
  EXPECT_EQ(text(gap, PCOL_LAST), "2097151");

  FXIcon* icon = nullptr;
  EXPECT_TRUE(fat->getColumnIcon(PCOL_DRIVE, icon));
  FXIcon* gapIcon = nullptr;
  EXPECT_TRUE(gap->getColumnIcon(PCOL_DRIVE, gapIcon));
  EXPECT_NE(icon, gapIcon);
  FXIcon* none = nullptr;
  EXPECT_FALSE(ext->getColumnIcon(PCOL_DRIVE, none));
}

TEST(PartitionPercent, OnlyAShareBelowOnePercentShowsLessThanOne) {
  struct C {
    uint64_t part, whole;
    const char* want;
  } cases[] = {{0, 1000, "0"},      {4, 1000, "<1"},   {10, 1000, "1"},
               {999, 1000, "99"},   {1000, 1000, "100"}, {5000, 1000, "100"},
               {7, 0, ""},          {uint64_t(1) << 40, uint64_t(1) << 41, "50"}};
  for (const C& c : cases)
    EXPECT_EQ(diskapp_test::utf8(partition_percent_text(c.part, c.whole)), c.want)
        << c.part << " of " << c.whole;
}

struct EnableCase {
  const char* name;
  FXuint options;
  std::vector<bool> enabled;  // per row: root, FAT, Linux, extended, NTFS, free
};
void PrintTo(const EnableCase& c, std::ostream* os) { *os << c.name; }

class ListEnable : public ListCase, public ::testing::WithParamInterface<EnableCase> {};

TEST_P(ListEnable, RowsAreEnabledByTheOptions) {
  Stage s;
  auto* list = new FXQPartitionList(s.top, nullptr, 0, GetParam().options);
  list->applyChanges(~0u);
  ASSERT_EQ(list->getNumRows(), 6);
  for (FXint i = 0; i < 6; ++i)
    EXPECT_EQ(list->getRow(i)->isEnabled(), GetParam().enabled[size_t(i)]) << "row " << i;
  EXPECT_ENGINE_UNCHANGED(engine, before);
}

INSTANTIATE_TEST_SUITE_P(
    Options, ListEnable,
    ::testing::Values(EnableCase{"None", 0, {false, false, false, false, false, false}},
                      EnableCase{"Primary", PARTITIONLIST_ENABLE_PRIMARY, {false, true, true, false, false, false}},
                      EnableCase{"Logical", PARTITIONLIST_ENABLE_LOGICAL, {false, false, false, false, true, false}},
                      EnableCase{"Free", PARTITIONLIST_ENABLE_FREE, {false, false, false, false, false, true}},
                      EnableCase{"NoSelect", LISTVIEW_NOSELECT, {true, true, true, true, true, true}}),
    [](const ::testing::TestParamInfo<EnableCase>& i) { return std::string(i.param.name); });

TEST_F(ListCase, IdentitiesAreFoundAgainAfterARefill) {
  Stage s;
  auto* list = new FXQPartitionList(s.top, nullptr, 0, PARTITIONLIST_ENABLE_FREE | PARTITIONLIST_ENABLE_PRIMARY);
  list->applyChanges(~0u);
  std::unique_ptr<FXQListViewItemId> gap(list->makeItemId(5));
  std::unique_ptr<FXQListViewItemId> linux(list->makeItemId(2));
  ASSERT_TRUE(gap && linux);
  EXPECT_EQ(list->makeItemId(6), nullptr);
  EXPECT_EQ(list->makeItemId(-1), nullptr);
  // The partition moves and a partition appears before it: the partition keeps its
  // identity by item id, the free region (same start) by its start.
  auto& items = engine.disks[0].items;
  items[2].values[ATTR_START_SECTOR] = 413696;
  items.insert(items.begin() + 1, diskfake::partition(20, 1024, 1024, 0x06, true, 3));
  engine.finish();
  list->applyChanges(~0u);
  EXPECT_EQ(list->findRow(*linux), 3);
  EXPECT_EQ(list->findRow(*gap), 6);
  // Another start is another free region.
  items.back().values[ATTR_START_SECTOR] = 1642497;
  list->applyChanges(~0u);
  EXPECT_EQ(list->findRow(*gap), -1);
  // Synchronising selects the engine's current item and leaves the engine alone.
  engine.select(1, diskfake::engine::handleOf(1, 2));
  before = engine.selection();
  list->handle(list, FXSEL(SEL_CHANGED, 0), nullptr);
  EXPECT_EQ(list->nextSelected(-1), 2);
  EXPECT_ENGINE_UNCHANGED(engine, before);
}

TEST_F(ListCase, ColumnsToggleAndShareOnlySpareWidth) {
  Stage s(4, 300, 200);
  auto* list = new FXQPartitionList(s.top, nullptr, 0, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  list->applyChanges(~0u);
  s.open();
  const FXint before = list->getHeader()->getNumItems();
  EXPECT_EQ(before, 6);  // drive letter, flags, label, size, used, type
  list->toggleColumn(PCOL_FIRST);
  list->toggleColumn(PCOL_LAST);
  list->toggleColumn(PCOL_TYPE_ID);
  EXPECT_EQ(list->getHeader()->getNumItems(), 9);
  // More columns than the header is wide: none of them shrinks below what it needs.
  for (FXint i = 0; i < list->getHeader()->getNumItems(); ++i)
    EXPECT_GE(list->getHeader()->getItemSize(i), list->getHeader()->getColumn(i)->minWidth) << i;
  list->toggleColumn(PCOL_TYPE_ID);
  EXPECT_EQ(list->getHeader()->getNumItems(), 8);
  EXPECT_EQ(list->getColumnMask(), 0x323du);
}

}  // namespace
