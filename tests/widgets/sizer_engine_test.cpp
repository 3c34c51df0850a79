// The partition sizer on the real engine: an in-place edit of a FAT16 partition that
// sfdisk made, with free space behind it. Drags on each grip and on the block hand the
// engine new places; whatever the pointer asks, the plan it reads back stays inside the
// engine's region and between its least and largest size. The commit writes what the
// sizer showed last: the table is judged by sfdisk --dump, the volume by fsck.vfat.
#include <gtest/gtest.h>

#include <memory>

#include "engine/journal.h"
#include "tests/engine/table_helpers.h"
#include "tests/widgets/disk_widgets_fixture.h"
#include "toolkit/FXEvent.h"
#include "widgets/FXQPartitionSizer.h"

namespace {

using diskwt::Pointer;
using diskwt::Stage;

constexpr uint32_t kStart = 2048, kLength = 65536, kDisk = 262144;

class SizerOnEngine : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"sfdisk", "mkfs.vfat", "fsck.vfat"}) REQUIRE_TOOL(tool);
    path = dir.file("disk.img");
    fixture::make_image(path, kDisk);
    fixture::sfdisk_apply(path, "label: dos\nstart=" + std::to_string(kStart) +
                                    ", size=" + std::to_string(kLength) + ", type=6\n");
    fixture::mkfs_into(path, kStart, kLength, "mkfs.vfat -F 16");
    engine = std::make_unique<diskapp_test::image_engine>(std::vector<std::string>{path});
    execute_command(ATTR_QUIET_COMMIT, 1);
    execute_command(ATTR_NO_JOURNAL, 0);
    diskapp_test::image_engine::select(1, kStart);
    execute_command(ATTR_BEGIN_EDIT, 0);
    ASSERT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    // An in-place edit computes its limits at its first parameter: its own length.
    execute_command(ATTR_LENGTH, kLength);
    ASSERT_NE(query_value(ATTR_EDIT_READY), 0u);
    sizer = new FXQPartitionSizer(s.top, nullptr, 0,
                                  LAYOUT_FILL_X | LAYOUT_FILL_Y | FOLLOWBOX_LEFT_GRIP | FOLLOWBOX_RIGHT_GRIP |
                                      FOLLOWBOX_MOVABLE,
                                  0, 0, 0, 0, 0, 0, 0, 0);
    sizer->applyChanges(~0u);
    s.open();
  }
  void TearDown() override {
    execute_command(ATTR_END_EDIT, 0);
    engine.reset();
  }
  uint64_t q(uint32_t id) const { return query_value(id); }
  // The plan the engine holds is inside its region and limits, and the sizer shows it.
  void expectWithinLimits(const char* step) {
    SCOPED_TRACE(step);
    const uint64_t start = q(ATTR_EDIT_NEW_START), length = q(ATTR_EDIT_NEW_LENGTH);
    const uint64_t region = q(ATTR_EDIT_REGION_START), room = q(ATTR_EDIT_REGION_LENGTH);
    EXPECT_GE(start, region);
    EXPECT_LE(start + length, region + room);
    EXPECT_GE(length, q(ATTR_EDIT_MIN_SIZE));
    EXPECT_LE(length, q(ATTR_EDIT_MAX_SIZE));
    EXPECT_EQ(sizer->getBlock().start, start);
    EXPECT_EQ(sizer->getBlock().length, length);
    EXPECT_FALSE(sizer->grabbed());
  }
  // The grips lie just outside the block's ends.
  FXint rightGrip() const { return sizer->getBlockX() + sizer->getBlockWidth() + 3; }
  FXint leftGrip() const { return sizer->getBlockX() - 3; }

  fixture::temp_dir dir;
  std::string path;
  std::unique_ptr<diskapp_test::image_engine> engine;
  Stage s{4, 400, 60};
  FXQPartitionSizer* sizer = nullptr;
};

TEST_F(SizerOnEngine, DragsStayWithinTheEngineLimitsAndTheCommitWritesThePlan) {
  const uint64_t least = q(ATTR_EDIT_MIN_SIZE), largest = q(ATTR_EDIT_MAX_SIZE);
  ASSERT_LT(least, kLength) << "the volume can shrink";
  ASSERT_GT(largest, kLength) << "and grow into the free space";
  expectWithinLimits("as opened");
  EXPECT_EQ(q(ATTR_EDIT_NEW_START), kStart);

  // Past the region's end and far below the least size: the engine stops both.
  Pointer{sizer}.drag(rightGrip(), {399});
  expectWithinLimits("grown to the end");
  EXPECT_GT(q(ATTR_EDIT_NEW_LENGTH), uint64_t(kLength));
  s.screen.settle();
  Pointer{sizer}.drag(rightGrip(), {sizer->getBlockX() + 1});
  expectWithinLimits("shrunk to nothing");
  EXPECT_EQ(q(ATTR_EDIT_NEW_LENGTH), least) << "the least size the volume allows";
  // A length in between, a third of the region.
  s.screen.settle();
  Pointer{sizer}.drag(rightGrip(), {sizer->getBlockX() + 130});
  expectWithinLimits("a third");
  const uint64_t planned = q(ATTR_EDIT_NEW_LENGTH);
  EXPECT_GT(planned, least);
  EXPECT_LT(planned, largest);
  // The left grip before the region's start does not move the start below it.
  s.screen.settle();
  Pointer{sizer}.drag(leftGrip(), {0});
  expectWithinLimits("left grip to the start");
  EXPECT_LT(q(ATTR_EDIT_NEW_START), uint64_t(kStart));
  // The block moves the start alone; the engine keeps the length (its end rounded to
  // the disk's alignment), so the block moves.
  s.screen.settle();
  const uint64_t before = q(ATTR_EDIT_NEW_START), kept = q(ATTR_EDIT_NEW_LENGTH);
  const FXint x = sizer->getBlockX() + 30;
  Pointer{sizer}.drag(x, {x + 60});
  expectWithinLimits("the block moved");
  EXPECT_GT(q(ATTR_EDIT_NEW_START), before);
  const double cylinder = double(q(ATTR_DISK_MAX_HEAD) + 1) * double(q(ATTR_DISK_SECTORS_PER_TRACK));
  EXPECT_NEAR(double(q(ATTR_EDIT_NEW_LENGTH)), double(kept), cylinder);
  const uint64_t start = q(ATTR_EDIT_NEW_START), length = q(ATTR_EDIT_NEW_LENGTH);

  execute_command(ATTR_END_EDIT, 0);
  ASSERT_EQ(q(ATTR_LAST_ERROR), 0u);
  execute_command(ATTR_NO_JOURNAL, 1);
  commit_journal();
  ASSERT_EQ(q(ATTR_LAST_ERROR), 0u);
  const std::vector<table_test::dump_row> rows = table_test::dump_rows(path);
  ASSERT_EQ(rows.size(), 1u) << fixture::sfdisk_dump(path);
  EXPECT_EQ(rows[0].start, start);
  EXPECT_EQ(rows[0].size, length);
  EXPECT_TRUE(table_test::sfdisk_verifies(path));
  EXPECT_TRUE(table_test::check_range(path, dir.path(), start, length, "fsck.vfat -n"));
}

}  // namespace
