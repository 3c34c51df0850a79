// The commit through the disk application on the memory screen, over images made by
// sfdisk and mkfs.vfat behind the engine's fault-injecting disk: the pending dialog
// follows the engine's notices to the end, the table is written as sfdisk reads it, and
// every way a commit can fail or stop early ends in a non-zero outcome with a box that
// says why, while the disk holds exactly what the engine wrote.
#include <gtest/gtest.h>

#include <regex>

#include "diskapp/FXQUserVOXOperation.h"
#include "diskapp/engine_outcome.h"
#include "diskapp/operation_lines.h"
#include "engine/fs_link.h"
#include "engine/image_disk.h"
#include "enginetext/partition_text.h"
#include "resizer/generic/iface.h"
#include "tests/diskapp/restore_plan.h"
#include "tests/diskapp/vox_fixture.h"
#include "tests/engine/table_helpers.h"

namespace {

using diskapp_test::box_answerer;
using diskapp_test::find_text_view;
using diskapp_test::message;
using diskapp_test::utf8;

int restored_entries(const std::string& path) {
  std::string dump = fixture::sfdisk_dump(path);
  std::regex entry("start=\\s*\\d+, size=\\s*\\d+, type=(e|6|4)");
  return static_cast<int>(std::distance(std::sregex_iterator(dump.begin(), dump.end(), entry), std::sregex_iterator()));
}

// The application created, a computer of its own holding the image behind a
// fault-injecting disk (255 heads), and the deleted partitions found and applied.
class VoxCommit : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"sfdisk", "mkfs.vfat"})
      REQUIRE_TOOL(tool);
    s.app.create();
    path = dir.file("disk.img");
  }
  void plan(const std::vector<diskapp_test::deleted_partition>& parts) {
    diskapp_test::make_deleted(path, parts);
    computer = new vox_computer;
    disk = new faulty_disk;
    ASSERT_TRUE(table_test::attach(computer, disk, path, true, 254));
    ASSERT_TRUE(diskapp_test::plan_restores_on(disk, parts.size()));
  }
  void TearDown() override {
    journal_clear();
    delete computer;
    computer = nullptr;
  }

  diskapp_test::vox_screen s;
  fixture::temp_dir dir;
  std::string path;
  vox_computer* computer = nullptr;
  faulty_disk* disk = nullptr;
};

TEST_F(VoxCommit, OneRestoreIsWrittenBehindThePendingDialog) {
  plan({diskapp_test::two_partitions()[0]});
  struct seen {
    std::string line, closing;
    FXint position = -1, total = -1;
    bool cancelEnabled = true;
  } seen;
  s.app.afterNotice = [&](int32_t code) {
    FXQVoxPendingDialog* d = s.app.getPendingDialog();
    ASSERT_NE(d, nullptr);
    if (code == 0xee) {
      seen.closing = utf8(d->getTextView()->getText());
      seen.position = d->getTotalProgress();
      seen.total = d->getTotal();
    } else if (seen.line.empty()) {
      seen.line = utf8(d->getTextView()->getText());
    }
  };
  box_answerer boxes(&s.app, 0);
  const int outcome = s.app.commitOperations(false);
  EXPECT_EQ(outcome, COMMIT_DONE);
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
  EXPECT_EQ(s.app.getPendingDialog(), nullptr);
  // The line of the restore, then the closing text with the bar at its end.
  EXPECT_NE(seen.line.find("1"), std::string::npos) << seen.line;
  EXPECT_FALSE(seen.line.empty());
  EXPECT_EQ(seen.closing, message(982));
  EXPECT_GT(seen.total, 0);
  EXPECT_EQ(seen.position, seen.total);
  EXPECT_EQ(restored_entries(path), 1) << fixture::sfdisk_dump(path);
  EXPECT_EQ(s.scripted.timedOut, 0);
}

// An operation of the application that declines when the commit reaches it.
class refusing_operation : public FXQUserVOXOperation {
public:
  bool confirm() override { return false; }
};

struct failure_row {
  const char* name;
  int expected_outcome;  // -1: any non-zero
  int box_message;       // the words of the box (0: no box)
  int entries;           // restored entries on the disk afterwards
};

void PrintTo(const failure_row& r, std::ostream* os) { *os << r.name; }

class VoxCommitFailure : public VoxCommit, public ::testing::WithParamInterface<failure_row> {};

TEST_P(VoxCommitFailure, IsToldInWordsAndTheDiskHoldsWhatTheEngineWrote) {
  const failure_row& r = GetParam();
  const std::string name = r.name;
  plan(diskapp_test::two_partitions());
  refusing_operation* refusing = nullptr;
  int io_press = 0;
  if (name == "WriteErrorAtTheTableAnsweredWithCancel") {
    disk->add_fault({DISK_OP_WRITE, 0, 0, 0});
    io_press = 77;
  } else if (name == "DeclinedConfirmation") {
    refusing = new refusing_operation;
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_USER_OPERATION, uint32_t(refusing->id()));
    execute_command(ATTR_NO_JOURNAL, 1);
  } else if (name == "CancelDuringTheFirstOperation" || name == "CancelAfterTheLastOperationBegan") {
    const uint32_t at = name == "CancelDuringTheFirstOperation" ? 1 : 2;
    s.app.afterNotice = [&s = s, at](int32_t code) {
      // What a confirmed Cancel does, while the engine works on that line.
      if (code != 0xee && s.app.getOperationLines().number() == at && s.app.getPendingDialog())
        s.app.getPendingDialog()->cancel();
    };
  } else if (name == "NoPendingDialog") {
    s.app.noDialog = true;
  } else if (name == "ReadErrorInAFileSystemOperation" || name == "WriteErrorInAFileSystemOperation") {
    // The restore adapts the first volume's boot sector: its read or its write fails,
    // and the user gives the transfer up.
    const uint32_t boot = diskapp_test::two_partitions()[0].start;
    disk->add_fault({name[0] == 'R' ? uint32_t(DISK_OP_READ) : uint32_t(DISK_OP_WRITE), boot, 0, 0});
    io_press = 77;
  } else if (name == "OutOfMemoryInAFileSystemOperation") {
    // The record the file-system engine returns for a failed allocation.
    fs_engine_link link = get_fs_engine_link();
    link.copy = [](PartitionInfo*, PartitionInfo*, OperationParams*, uint8_t*) { return ErrorRecordOf(ErrNoMemory); };
    set_fs_engine_link(&link);
  }
  box_answerer boxes(&s.app, io_press);
  // The failure box as the user sees it after the cancelled write.
  std::vector<FXColor> failurePicture;
  int pictureWidth = 0, pictureHeight = 0;
  if (name == "WriteErrorAtTheTableAnsweredWithCancel")
    boxes.onShown = [&](FXDialogBox* box) {
      if (utf8(find_text_view(box)->getText()).find("could not be written") == std::string::npos) return;
      s.settle();
      const int x = std::max(0, box->getX() - 8), y = std::max(0, box->getY() - 36);
      pictureWidth = std::min(s.width - x, box->getWidth() + 16);
      pictureHeight = std::min(s.height - y, box->getY() - y + box->getHeight() + 8);
      failurePicture = screenfx::pixelsOf(s.screen, x, y, pictureWidth, pictureHeight);
    };
  const int outcome = s.app.commitOperations(false);
  if (!failurePicture.empty())
    screenfx::expectMatchesReference("commit-write-error.png", failurePicture, pictureWidth, pictureHeight,
                                     screenfx::referenceDir("screens", "tests/diskapp"));
  if (r.expected_outcome >= 0)
    EXPECT_EQ(outcome, r.expected_outcome);
  else
    EXPECT_NE(outcome, 0);
  std::vector<std::string> want;
  if (name == "WriteErrorAtTheTableAnsweredWithCancel") {
    // The table writer tries the sector twice; each failure is put to the user.
    const icu::Formattable args[] = {icu::Formattable(int64_t(0)), icu::Formattable(int64_t(1))};
    want.assign(2, utf8(format_catalog_message(400, args, 2)));
    // The failure names the engine's error and the transfer the user cancelled on.
    want.push_back(message(r.box_message) + "\n" + utf8(format_catalog_message(404, args, 2)));
  } else if (r.box_message) {
    want.push_back(message(r.box_message));
  }
  if (name.find("InAFileSystemOperation") != std::string::npos) {
    // The last box says what the file-system engine's record says, first of all.
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_EQ(boxes.texts.back().substr(0, message(r.box_message).size()), message(r.box_message))
        << boxes.texts.back();
    want = boxes.texts;
    // The engine's own record of the cause, read after the commit, is that code too.
    EXPECT_EQ(query_value(ATTR_ERROR_CODE), uint64_t(r.expected_outcome));
    EXPECT_STRNE(query_pointer<const char>(ATTR_ERROR_TEXT), "No error");
    resizer::LinkFSEngine();
  }
  EXPECT_EQ(boxes.texts, want);
  if (!r.box_message) {
    for (const std::string& t : boxes.texts) EXPECT_NE(t, message(982));
  }
  EXPECT_EQ(restored_entries(path), r.entries) << fixture::sfdisk_dump(path);
  // No question on the way to a write could have been answered by a setting.
  EXPECT_EQ(boxes.silenceable, 0);
  disk->clear_faults();
  delete refusing;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, VoxCommitFailure,
    ::testing::Values(failure_row{"WriteErrorAtTheTableAnsweredWithCancel", -1, 1226, 0},
                      failure_row{"DeclinedConfirmation", int(COMMIT_ENGINE_ERROR) | int(ERR_DECLINED), 1225, 2},
                      failure_row{"CancelDuringTheFirstOperation", COMMIT_CANCELLED, 1221, 1},
                      failure_row{"CancelAfterTheLastOperationBegan", COMMIT_DONE, 0, 2},
                      failure_row{"NoPendingDialog", COMMIT_NO_DIALOG, 1228, 0},
                      // The codes of the file-system engine's records: 3 read, 4 write,
                      // 2 no memory, each told by its own text.
                      failure_row{"ReadErrorInAFileSystemOperation", 3, 1216, 0},
                      failure_row{"WriteErrorInAFileSystemOperation", 4, 1224, 0},
                      failure_row{"OutOfMemoryInAFileSystemOperation", 2, 1215, 0}),
    [](const ::testing::TestParamInfo<failure_row>& i) { return std::string(i.param.name); });

}  // namespace
