// The pending operations as numbered lines: on a scripted engine the weights are scaled
// into 16 bits, "%??" becomes the line count, the cursor moves line by line, the edit
// texts follow what changed, user operations describe themselves and weigh like every
// other, and freeing the list leaves no cursor behind. On the real engine two planned
// restores give two restore lines.
#include <gtest/gtest.h>

#include "diskapp/FXQUserVOXOperation.h"
#include "diskapp/operation_lines.h"
#include "engine/engine_hooks.h"
#include "tests/diskapp/diskapp_fixture.h"
#include "tests/diskapp/fake_engine.h"
#include "tests/diskapp/restore_plan.h"
#include "widgets/FXQTextModel.h"

#include <unicode/brkiter.h>

#include <memory>

namespace {

using diskapp_test::fake_engine;
using diskapp_test::utf8;

std::vector<std::string> texts(const operation_line_list& lines) {
  std::vector<std::string> out;
  for (const operation_line& l : lines.lines()) out.push_back(utf8(l.text));
  return out;
}

std::vector<uint32_t> weights(const operation_line_list& lines) {
  std::vector<uint32_t> out;
  for (const operation_line& l : lines.lines()) out.push_back(l.weight);
  return out;
}

class OperationLines : public ::testing::Test {
protected:
  fake_engine::operation op(uint32_t weight, uint32_t kind = 0x99) {
    fake_engine::operation o;
    o.kind = kind;
    o.weight = weight;
    return o;
  }
  fake_engine engine;
  operation_line_list lines;
};

TEST_F(OperationLines, NoPendingOperationGivesNoLine) {
  lines.build(0, false);
  EXPECT_TRUE(lines.lines().empty());
  EXPECT_EQ(lines.count(), 0u);
  EXPECT_EQ(lines.total_weight(), 0u);
  EXPECT_EQ(lines.divisor(), 1u);
  // The view is switched on for the walk and off after it.
  EXPECT_TRUE(engine.gave(ATTR_OP_VIEW));
  EXPECT_FALSE(engine.view);
}

TEST_F(OperationLines, WeightsAreScaledIntoSixteenBits) {
  struct row {
    std::vector<uint32_t> in, out;
    uint32_t divisor, total;
  };
  for (const row& r : {row{{40000, 40000, 1}, {20000, 20000, 0}, 2, 40000},  // 80001 / 65535 + 1
                       row{{0xfffe, 1}, {0xfffe, 1}, 1, 0xffff},              // exactly 0xffff: kept
                       row{{0x10000}, {0x8000}, 2, 0x8000},
                       row{{0xffffffff, 0xffffffff}, {0x7fff, 0x7fff}, 0x20003, 0xfffe}}) {
    engine.operations.clear();
    for (uint32_t w : r.in) engine.operations.push_back(op(w));
    lines.build(0, false);
    EXPECT_EQ(weights(lines), r.out);
    EXPECT_EQ(lines.divisor(), r.divisor);
    EXPECT_EQ(lines.total_weight(), r.total);
  }
}

TEST_F(OperationLines, EveryPlaceholderBecomesTheLineCountAndTheCursorMoves) {
  for (uint32_t w : {10u, 20u, 30u}) engine.operations.push_back(op(w));
  lines.build(0, true);  // the list mode walks the same way
  EXPECT_TRUE(engine.gave(ATTR_OP_LIST_MODE));
  EXPECT_EQ(texts(lines), (std::vector<std::string>{"1/3: ", "2/3: ", "3/3: "}));
  EXPECT_EQ(lines.current(), nullptr);
  EXPECT_EQ(lines.number(), 0u);

  lines.next();
  EXPECT_EQ(lines.current(), &lines.lines().front());
  EXPECT_EQ(lines.number(), 1u);
  EXPECT_EQ(lines.done_weight(), 0u);
  lines.next();
  lines.next();
  EXPECT_EQ(lines.number(), 3u);
  EXPECT_EQ(lines.done_weight(), 30u);
  lines.next();  // at the last line: nothing
  EXPECT_EQ(lines.number(), 3u);
  EXPECT_EQ(lines.current(), &lines.lines().back());
  EXPECT_EQ(lines.done_weight(), 30u);
  EXPECT_EQ(lines.current_weight(), 30u);

  lines.previous();
  EXPECT_EQ(lines.number(), 2u);
  EXPECT_EQ(lines.done_weight(), 10u);
  lines.select(1);
  EXPECT_EQ(lines.number(), 1u);
  EXPECT_EQ(lines.done_weight(), 0u);
  lines.select(3);
  EXPECT_EQ(lines.number(), 3u);
  EXPECT_EQ(lines.done_weight(), 30u);
  lines.select(9);  // past the end: the last line
  EXPECT_EQ(lines.number(), 3u);
  lines.select(0);
  EXPECT_EQ(lines.current(), nullptr);
  EXPECT_EQ(lines.done_weight(), 0u);

  // A build selects the line asked for.
  lines.build(2, false);
  EXPECT_EQ(lines.number(), 2u);
  EXPECT_EQ(lines.done_weight(), 10u);
}

TEST_F(OperationLines, FreeingTheLinesLeavesNoCursorBehind) {
  engine.operations = {op(5), op(7)};
  lines.build(0, false);
  lines.next();
  lines.next();
  lines.clear();
  EXPECT_TRUE(lines.lines().empty());
  EXPECT_EQ(lines.current(), nullptr);
  EXPECT_EQ(lines.number(), 0u);
  EXPECT_EQ(lines.done_weight(), 0u);
  EXPECT_EQ(lines.count(), 0u);
  EXPECT_EQ(lines.current_weight(), 0u);
  lines.next();  // a late notice finds nothing to move
  EXPECT_EQ(lines.current(), nullptr);
}

// A disk of 16 heads and 63 sectors; a FAT16 primary of 10 cylinders from cylinder 1.
std::map<uint32_t, uint64_t> state(uint32_t disk, uint32_t start_cyl, uint32_t cyls, uint32_t kind, bool primary) {
  return {{ATTR_TARGET_DISK, disk},       {ATTR_START_SECTOR, start_cyl * 1008},
          {ATTR_LENGTH, cyls * 1008},     {ATTR_FS_KIND, kind},
          {ATTR_PRIMARY, primary},        {ATTR_DISK_INDEX, disk},
          {ATTR_PART_TYPE, kind == 6 ? 6 : kind == 4 ? 7 : 0}};
}

TEST_F(OperationLines, AnEditedPartitionIsDescribedByWhatChanged) {
  engine.values = {{ATTR_DISK_MAX_HEAD, 15}, {ATTR_DISK_SECTORS_PER_TRACK, 63}, {ATTR_DISK_SECTOR_SIZE, 512},
                   {ATTR_DISK_CYLINDERS, 1000}};
  struct row {
    const char* name;
    std::map<uint32_t, uint64_t> after;
    const char* has;
    const char* lacks;
  };
  const auto before = state(1, 1, 10, 6, true);
  for (const row& r : {
           row{"moved, no file system", state(2, 1, 10, 0, true), "Move the partition (", "convert"},
           row{"moved and converted", state(2, 1, 10, 4, true), "and convert it from FAT16 to NTFS", ""},
           row{"moved and resized", state(2, 1, 20, 6, true), "and resize it", ""},
           row{"moved", state(2, 1, 10, 6, true), "Move the FAT16 partition (", "resize"},
           row{"moved on its disk", state(1, 6, 10, 6, true), "Move the FAT16 partition (", "resize"},
           row{"file system dropped", state(1, 1, 10, 0, true), "Change the partition (FAT16,", ""},
           row{"dropped, made logical", state(1, 1, 10, 0, false), "Change the type", ""},
           row{"converted and resized", state(1, 1, 20, 4, true), "Change the partition on disk 1 from FAT16", ""},
           row{"converted", state(1, 1, 10, 4, true), "Change the type", ""},
           row{"nothing changed", state(1, 1, 10, 6, true), "Change the partition (FAT16,", ""},
           row{"made logical", state(1, 1, 10, 6, false), "Change the type", ""},
           row{"grown", state(1, 1, 20, 6, true), "Resize the FAT16 partition on disk 1 from", ""},
           row{"shrunk from the front", state(1, 2, 9, 6, true), "Resize the FAT16 partition", ""},
           row{"grown, made logical", state(1, 1, 20, 6, false), "Change the partition on disk 1 from FAT16", ""},
       }) {
    fake_engine::operation o = op(1, ATTR_BEGIN_EDIT);
    o.before = before;
    o.after = r.after;
    engine.operations = {o};
    lines.build(0, false);
    ASSERT_EQ(texts(lines).size(), 1u);
    std::string t = texts(lines)[0];
    EXPECT_NE(t.find(r.has), std::string::npos) << r.name << ": " << t;
    if (*r.lacks) {
      EXPECT_EQ(t.find(r.lacks), std::string::npos) << r.name << ": " << t;
    }
    EXPECT_EQ(t.find("{"), std::string::npos) << r.name << ": " << t;
  }
}

TEST_F(OperationLines, DiskWideAndStatusOperationsExpandTheirTexts) {
  fake_engine::operation wipe = op(1, ATTR_DISK_CLEAR_PARTITIONS);
  wipe.before = wipe.after = {{ATTR_TARGET_DISK, 2}, {ATTR_DISK_INDEX, 2}};
  fake_engine::operation clear = wipe;
  clear.word = 1;  // the second text
  fake_engine::operation status = op(1, ATTR_STATUS_WORD);
  status.after = {{ATTR_DISK_INDEX, 3}};
  engine.operations = {wipe, clear, status};
  lines.build(0, false);
  auto t = texts(lines);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0], "1/3: Delete all partitions of disk 2");
  EXPECT_EQ(t[1], "2/3: Wipe disk 2");
  EXPECT_EQ(t[2].rfind("3/3: ", 0), 0u) << t[2];
}

// A label is data from the disk: in the marked-up line it reads as it stands, never as
// a tag, and a label that happens to read "%??" is no placeholder.
TEST_F(OperationLines, LabelsWithMarkUpCharactersAppearLiterally) {
  static char label[64] = "<b<link x>";
  static char odd[64] = "%??";
  fake_engine::operation op = this->op(1, ATTR_VOLUME_LABEL);
  op.before = {{ATTR_FS_KIND, 6}, {ATTR_DISK_INDEX, 1}, {ATTR_VOLUME_LABEL, reinterpret_cast<uintptr_t>(odd)}};
  op.after = {{ATTR_FS_KIND, 6}, {ATTR_DISK_INDEX, 1}, {ATTR_VOLUME_LABEL, reinterpret_cast<uintptr_t>(label)}};
  fake_engine::operation back = op;
  std::swap(back.before, back.after);
  engine.operations = {op, back};
  lines.build(0, false);
  ASSERT_EQ(texts(lines).size(), 2u);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaker(icu::BreakIterator::createLineInstance(icu::Locale::getUS(), status));
  ASSERT_TRUE(U_SUCCESS(status));
  FXQTextModel model;
  ASSERT_TRUE(model.parse(lines.lines().front().text, breaker.get(), FXQTextStyle(), 0, 0));
  EXPECT_EQ(utf8(model.text()), "1/2: Set the label of the FAT16 partition on disk 1 to \u201c<b<link x>\u201d");
  for (const auto& run : model.runs()) EXPECT_EQ(run.second.flags & (TEXTSTYLE_BOLD | TEXTSTYLE_LINK), 0u);
  EXPECT_TRUE(model.links().empty());
  ASSERT_TRUE(model.parse(lines.lines().back().text, breaker.get(), FXQTextStyle(), 0, 0));
  EXPECT_EQ(utf8(model.text()), "2/2: Set the label of the FAT16 partition on disk 1 to \u201c%??\u201d");
}

class described_operation : public FXQUserVOXOperation {
public:
  explicit described_operation(FXWString text, int weight = 0) : text_(std::move(text)), weight_(weight) {}
  void describe(FXWString& pattern) override { pattern = text_; }
  int getInfo() override { return weight_; }

private:
  FXWString text_;
  int weight_;
};

TEST_F(OperationLines, UserOperationsDescribeThemselvesAndWeighInTheScaling) {
  described_operation mine(FXWString(u"Write the boot menu"));
  fake_engine::operation user = op(70000, ATTR_USER_OPERATION);
  user.after = {{ATTR_USER_OPERATION, uint64_t(mine.id())}};
  fake_engine::operation unknown = op(1, ATTR_USER_OPERATION);
  unknown.after = {{ATTR_USER_OPERATION, 999}};
  engine.operations = {op(70000), user, unknown};
  lines.build(0, false);
  EXPECT_EQ(texts(lines), (std::vector<std::string>{"1/3: ", "2/3: Write the boot menu", "3/3: "}));
  // 140001 in all: divisor 3, and the total is the sum of the scaled lines.
  EXPECT_EQ(lines.divisor(), 3u);
  EXPECT_EQ(weights(lines), (std::vector<uint32_t>{23333, 23333, 0}));
  EXPECT_EQ(lines.total_weight(), 46666u);
}

TEST(UserOperations, TheRegistryGivesTheLowestFreeIdAndFindsByIdAndKey) {
  auto* a = new described_operation(FXWString(u"a"));
  auto* b = new described_operation(FXWString(u"b"));
  auto* c = new described_operation(FXWString(u"c"));
  EXPECT_EQ(a->id(), 1);
  EXPECT_EQ(b->id(), 2);
  EXPECT_EQ(c->id(), 3);
  EXPECT_EQ(a->key(), 0);
  delete b;
  EXPECT_EQ(FXQUserVOXOperation::findById(2), nullptr);
  EXPECT_EQ(FXQUserVOXOperation::find(2), FXQUserVOXOperation::registry().end());
  auto* d = new described_operation(FXWString(u"d"));
  EXPECT_EQ(d->id(), 2);  // the gap is filled
  EXPECT_EQ(FXQUserVOXOperation::registry().back(), d);  // appended at the end
  d->setKey(77);
  EXPECT_EQ(FXQUserVOXOperation::findByKey(77), d);
  EXPECT_EQ(FXQUserVOXOperation::findByKey(78), nullptr);
  EXPECT_EQ(FXQUserVOXOperation::findById(3), c);
  FXQUserVOXOperation::deleteAll();
  EXPECT_TRUE(FXQUserVOXOperation::registry().empty());
}

// Two FAT16 primaries deleted by sfdisk and found again by the search: the plan holds
// two restores, and the lines say so.
TEST(OperationLinesOnTheEngine, TwoPlannedRestoresGiveTwoRestoreLines) {
  for (const char* tool : {"sfdisk", "mkfs.vfat"}) REQUIRE_TOOL(tool);
  fixture::temp_dir dir;
  std::string path = dir.file("disk.img");
  diskapp_test::make_deleted(path, diskapp_test::two_partitions());
  diskapp_test::image_engine engine({diskapp_test::geometry_entry(path)});
  ASSERT_TRUE(diskapp_test::plan_restores(2));

  static operation_line_list lines;
  lines.build(0, false);
  auto t = texts(lines);
  ASSERT_EQ(t.size(), 2u);
  // Each restore names its volume by its label.
  EXPECT_EQ(t[0].rfind("1/2: Restore the FAT16 partition \u201cONE\u201d of ", 0), 0u) << t[0];
  EXPECT_EQ(t[1].rfind("2/2: Restore the FAT16 partition \u201cTWO\u201d of ", 0), 0u) << t[1];
  for (const std::string& s : t) {
    EXPECT_EQ(s.find("%??"), std::string::npos) << s;
    EXPECT_NE(s.find("on disk 1"), std::string::npos) << s;
  }
  EXPECT_EQ(lines.count(), 2u);
  EXPECT_GT(lines.total_weight(), 0u);

  // The commit announces each operation before it carries it out: the notices walk the
  // cursor to the last line by the time the whole commit is done (0xee).
  static uint32_t at_end = 0;
  set_notify_hook([](int32_t code) {
    if (code == 0xee) at_end = lines.number();
    else lines.next();
  });
  commit_journal();
  set_notify_hook(nullptr);
  EXPECT_EQ(query_value(ATTR_LAST_ERROR), 0u);
  EXPECT_EQ(at_end, 2u);
  EXPECT_EQ(lines.done_weight() + lines.current()->weight, lines.total_weight());
  std::string dump = fixture::sfdisk_dump(path);
  // FAT16 comes back as the LBA type.
  EXPECT_NE(dump.find("start=          63, size=       48132, type=e"), std::string::npos) << dump;
  EXPECT_NE(dump.find("start=       48195, size=       32130, type=e"), std::string::npos) << dump;
  lines.clear();
}

}  // namespace
