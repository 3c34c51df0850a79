// The questions the disk layer puts to the user through the disk application, asked
// from a real worker thread while the GUI thread waits in its event loop: the I/O-error
// box for each operation and each button (with the sector and the disk's position), a
// read error on the engine's fault-injecting disk, the lock dialog's answers, and the
// status window that the engine's progress opens and closes. Afterwards the GUI lock is
// held once again and no wake-up was lost.
#include <gtest/gtest.h>

#include <thread>

#include "engine/disk_hooks.h"
#include "engine/engine_hooks.h"
#include "engine/image_disk.h"
#include "enginetext/partition_text.h"
#include "tests/diskapp/vox_fixture.h"
#include "tests/engine/table_helpers.h"
#include "toolkit/FXProgressBar.h"
#include "widgets/FXQProgressDialog.h"

namespace {

using diskapp_test::box_answerer;
using diskapp_test::message;
using diskapp_test::utf8;

// The test thread holds the lock exactly once, as the GUI thread does.
::testing::AssertionResult held_once() {
  if (wt::lockIsFreeForAnotherThread()) return ::testing::AssertionFailure() << "not held";
  unlock_gui(false);
  const bool free = wt::lockIsFreeForAnotherThread();
  lock_gui();
  if (!free) return ::testing::AssertionFailure() << "held more than once";
  return ::testing::AssertionSuccess();
}

std::string sector_text(int pattern, int64_t sector, int64_t disk) {
  const icu::Formattable args[] = {icu::Formattable(sector), icu::Formattable(disk)};
  return utf8(format_catalog_message(pattern, args, 2));
}

// A computer of the test's own holding one image disk.
class VoxQuestions : public ::testing::Test {
protected:
  void SetUp() override {
    REQUIRE_TOOL("sfdisk");
    s.app.create();
    path = dir.file("disk.img");
    fixture::make_image(path, 20000);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=8192, type=83\n");
    computer = new vox_computer;
    disk = new faulty_disk;
    ASSERT_TRUE(table_test::attach(computer, disk, path, true));
    ASSERT_EQ(find_disk_by_number(disk->disk_number), disk);
  }
  void TearDown() override {
    delete computer;
    computer = nullptr;
  }

  diskapp_test::vox_screen s;
  fixture::temp_dir dir;
  std::string path;
  vox_computer* computer = nullptr;
  faulty_disk* disk = nullptr;
};

TEST_F(VoxQuestions, AnIoErrorIsAskedFromTheWorkerForEachOperationAndButton) {
  struct button_row {
    int caption;  // 0: closed without a choice
    int answer;
  };
  const button_row buttons[] = {{110, IO_RETRY}, {95, IO_SKIP}, {96, IO_SKIP_ALL}, {77, IO_GIVE_UP}, {0, IO_GIVE_UP}};
  const struct {
    uint32_t operation;
    int pattern, givenUp;
  } operations[] = {{2, 397, 401}, {3, 400, 404}, {4, 399, 403}, {5, 398, 402}};
  for (const auto& op : operations)
    for (const button_row& b : buttons) {
      s.app.clearGivenUpTransfer();
      box_answerer boxes(&s.app, b.caption);
      const uint32_t number = disk->disk_number;
      const int answer = s.app.runInWorker([&] { return call_io_error_hook(number, op.operation, 12345); });
      EXPECT_EQ(answer, b.answer) << op.operation << " " << b.caption;
      ASSERT_EQ(boxes.texts.size(), 1u);
      EXPECT_EQ(boxes.texts[0], sector_text(op.pattern, 12345, 1));
      // Only a transfer given up is kept for the failure it leads to.
      EXPECT_EQ(utf8(s.app.getGivenUpTransfer()),
                b.answer == IO_GIVE_UP ? sector_text(op.givenUp, 12345, 1) : std::string())
          << op.operation << " " << b.caption;
      EXPECT_TRUE(held_once());
    }
  EXPECT_EQ(s.scripted.timedOut, 0);
}

TEST_F(VoxQuestions, AnUnknownDiskIsShownAsZeroAndTheWaitCursorComesBackOnce) {
  box_answerer boxes(&s.app, 95);
  s.app.beginWaitCursor();
  s.app.beginWaitCursor();
  EXPECT_EQ(s.app.askIoError(0xdead, 2, 7), IO_SKIP);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], sector_text(397, 7, 0));
  EXPECT_EQ(s.app.getWaitCount(), 1u);
  s.app.endWaitCursor(true);
}

TEST_F(VoxQuestions, AReadErrorOnTheDiskShowsItsSectorAndSkipAllAsksNoMore) {
  disk->add_fault({DISK_OP_READ, 777, 0, 0});
  disk->add_fault({DISK_OP_READ, 900, 0, 0});
  box_answerer boxes(&s.app, 96);
  const bool ok = s.app.runInWorker([&] {
    std::vector<uint8_t> buffer(512 * 200);
    uint32_t done = 0;
    return disk->sector_io(DISK_OP_READ, 750, buffer.data(), 200, done) ? 1 : 0;
  }) != 0;
  EXPECT_TRUE(ok);
  // The second bad sector of the disk is skipped without a question.
  EXPECT_EQ(boxes.texts, std::vector<std::string>{sector_text(397, 777, 1)});
  EXPECT_TRUE(held_once());
  EXPECT_EQ(s.scripted.timedOut, 0);
}

TEST_F(VoxQuestions, ALockedVolumeGetsTheLockDialogAndItsAnswer) {
  struct row {
    uint32_t kind;
    int caption;  // 0: closed
    int answer;
  };
  for (const row& r : {row{0, 770, 5}, row{1, 767, 6}, row{0, 766, 1}, row{0, 0, 1}}) {
    box_answerer boxes(&s.app, r.caption);
    const int answer = s.app.runInWorker([&] { return call_volume_busy_hook(nullptr, r.kind, U"C:"); });
    EXPECT_EQ(answer, r.answer) << r.caption;
    EXPECT_EQ(boxes.texts.size(), 1u);
    // A volume without a drive letter names none.
    EXPECT_TRUE(s.app.getLockVolumeName().isEmpty());
    EXPECT_TRUE(held_once());
  }
  EXPECT_EQ(s.scripted.timedOut, 0);
}

TEST_F(VoxQuestions, ProgressOpensTheStatusWindowAndTheEndClosesIt) {
  s.app.runInWorker([&] {
    call_progress_hook(0, 0, 0, 1);
    return 0;
  });
  ASSERT_NE(s.app.getStatusWindow(), nullptr);
  EXPECT_EQ(s.app.getStatusDepth(), 1);
  s.app.runInWorker([&] {
    call_progress_hook(0, 0, 3000000000u, 4000000000u);  // 75 %, past 32 bits times 100
    return 0;
  });
  EXPECT_EQ(s.app.getStatusDepth(), 1);
  ASSERT_NE(s.app.getStatusWindow()->getProgressBar(), nullptr);
  EXPECT_EQ(s.app.getStatusWindow()->getProgressBar()->getProgress(), 75u);
  s.app.runInWorker([&] {
    call_progress_hook(0, 0, 1, 1);
    return 0;
  });
  EXPECT_EQ(s.app.getStatusDepth(), 0);
  // After a stop request, progress changes nothing.
  execute_command(ATTR_STOP, 1);
  s.app.runInWorker([&] {
    call_progress_hook(0, 0, 0, 10);
    return 0;
  });
  EXPECT_EQ(s.app.getStatusDepth(), 0);
  EXPECT_TRUE(held_once());
}

}  // namespace
