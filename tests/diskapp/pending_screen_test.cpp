// The pending dialog of a commit as the user sees it: two restores planned on an image
// made by sfdisk and mkfs.vfat, and the engine held inside its first write of the second
// operation, outside the GUI lock. While it is held the GUI thread, which has drawn the
// dialog, must go idle in its input wait (so that a worker can take the lock at all);
// the held worker then takes the lock and the dialog is compared with its reference
// picture: the second line, the step caption, the overall bar half way and Cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "diskapp/operation_lines.h"
#include "engine/image_disk.h"
#include "tests/diskapp/restore_plan.h"
#include "tests/diskapp/vox_fixture.h"
#include "tests/engine/table_helpers.h"

namespace {

using diskapp_test::utf8;

// A fault-injecting disk that runs a piece of the test in the worker, without the GUI
// lock, at the first write made while the commit is on a given line.
class holding_disk : public faulty_disk {
public:
  bool device_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done) override {
    if (op == DISK_OP_WRITE && lines && lines->number() == atLine && !held.exchange(true) && whileHeld)
      whileHeld();
    return faulty_disk::device_io(op, lba, buffer, count, done);
  }
  uint32_t atLine = 2;
  const operation_line_list* lines = nullptr;  // the commit's
  std::atomic<bool> held{false};
  std::function<void()> whileHeld;
};

// True once another thread could take the GUI lock within `ms` milliseconds of tries:
// the GUI thread has let go of it in its wait.
bool lock_comes_free(int ms) {
  for (int i = 0; i < ms; ++i) {
    if (pthread_mutex_trylock(&gui_lock) == 0) {
      pthread_mutex_unlock(&gui_lock);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(PendingScreen, TheDrawnDialogLetsTheWorkerInAndShowsTheSecondOfTwoLines) {
  for (const char* tool : {"sfdisk", "mkfs.vfat"})
    REQUIRE_TOOL(tool);
  diskapp_test::vox_screen s;
  fixture::temp_dir dir;
  s.app.create();
  const std::string path = dir.file("disk.img");
  diskapp_test::make_deleted(path, diskapp_test::two_partitions());
  auto* computer = new vox_computer;
  auto* disk = new holding_disk;
  disk->lines = &s.app.getOperationLines();
  ASSERT_TRUE(table_test::attach(computer, disk, path, true, 254));
  ASSERT_TRUE(diskapp_test::plan_restores_on(disk, 2));

  struct seen {
    bool lockFree = false, drawn = false;
    int waitsBefore = 0, waitsAfter = 0;
    std::string line, dirty;
    FXint position = -1, total = -1;
    std::vector<FXColor> pixels;
    int x = 0, y = 0, w = 0, h = 0;
  } seen;
  disk->whileHeld = [&] {
    // The dialog has been drawn by the GUI thread's loop before the engine got here.
    seen.waitsBefore = s.scripted.waits;
    seen.lockFree = lock_comes_free(2000);
    lock_gui();
    seen.waitsAfter = s.scripted.waits;
    FXQVoxPendingDialog* d = s.app.getPendingDialog();
    if (d && d->shown()) {
      s.settle();
      seen.drawn = true;
      seen.dirty = s.dirty;
      seen.line = utf8(d->getTextView()->getText());
      seen.position = d->getTotalProgress();
      seen.total = d->getTotal();
      seen.x = std::max(0, d->getX() - 8);
      // The title bar lies above the dialog's own rectangle.
      seen.y = std::max(0, d->getY() - 36);
      seen.w = std::min(s.width - seen.x, d->getWidth() + 16);
      seen.h = std::min(s.height - seen.y, d->getY() - seen.y + d->getHeight() + 8);
      seen.pixels = screenfx::pixelsOf(s.screen, seen.x, seen.y, seen.w, seen.h);
    }
    unlock_gui(true);
  };
  // No answerer here: its chore would keep the loop turning, and the point is that the
  // GUI thread goes idle by itself.
  const int outcome = s.app.commitOperations(false);

  EXPECT_EQ(outcome, 0);
  EXPECT_TRUE(seen.lockFree) << "the GUI thread never let go of the lock";
  EXPECT_GE(seen.waitsAfter, seen.waitsBefore);
  ASSERT_TRUE(seen.drawn);
  EXPECT_EQ(seen.dirty, "");
  EXPECT_EQ(seen.line.rfind("2/2", 0), 0u) << seen.line;
  EXPECT_GT(seen.total, 0);
  EXPECT_GT(seen.position, 0);
  EXPECT_LT(seen.position, seen.total);
  screenfx::expectMatchesReference("pending-commit.png", seen.pixels, seen.w, seen.h,
                                   screenfx::referenceDir("screens", "tests/diskapp"));
  EXPECT_EQ(s.scripted.timedOut, 0);
  journal_clear();
  delete computer;
}

}  // namespace
