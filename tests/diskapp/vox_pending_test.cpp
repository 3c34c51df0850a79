// The disk application's pending dialog and the engine's step call-back, on a scripted
// engine and the manual clock: the timed step fills the step bar one tick a second up to
// its total and moves the overall bar by the current line's weight, stands still while
// paused, and its timer goes with the dialog; a Cancel confirmed during a commit asks the
// engine to stop, says that the current operation is being finished, disables Cancel and
// ends in the cancel outcome told in words; the engine's step progress from a worker
// moves both bars, and a step of no size moves only the step bar.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "diskapp/engine_outcome.h"
#include "diskapp/operation_lines.h"
#include "engine/engine_hooks.h"
#include "tests/diskapp/fake_engine.h"
#include "tests/diskapp/vox_fixture.h"

namespace {

using diskapp_test::box_answerer;
using diskapp_test::fake_engine;
using diskapp_test::message;
using diskapp_test::utf8;

enum : int { MSG_YES = 123 };

// Three pending operations on the scripted engine, their lines built, the first current.
struct PendingStage {
  PendingStage() {
    for (uint32_t w : {300u, 600u, 100u}) {
      fake_engine::operation op;
      op.kind = 0x99;
      op.weight = w;
      engine.operations.push_back(op);
    }
    s.app.create();
    s.app.getOperationLines().build(1, false);
    // A clock at 0 would read as "not paused".
    s.clock.advance(100000);
  }
  ~PendingStage() { s.app.getOperationLines().clear(); }
  // One second on the clock and one turn of the loop.
  void tick() {
    s.clock.advance(1000);
    s.app.runOneEvent(false);
  }
  fake_engine engine;
  diskapp_test::vox_screen s;
};

TEST(VoxPendingDialog, TheTimedStepFillsByTheSecondAndStandsStillWhilePaused) {
  PendingStage p;
  auto* d = new FXQVoxPendingDialog(p.s.app.getRootWindow(), FXWString(u"Pending"));
  d->create();
  d->show(PLACEMENT_SCREEN);
  d->setTotal(static_cast<FXint>(p.s.app.getOperationLines().total_weight()));
  d->setTotalProgress(50);
  d->setStepTotal(5000);
  d->startTimedStep();
  const uint64_t w = p.s.app.getOperationLines().current_weight();
  ASSERT_GT(w, 0u);
  EXPECT_EQ(d->getStepBase(), 50);
  for (FXint second = 1; second <= 6; ++second) {
    p.tick();
    const FXint at = std::min(second, 4) * 1000;  // elapsed 5000 is no longer below the total
    EXPECT_EQ(d->getStepProgress(), at) << second;
    EXPECT_EQ(d->getTotalProgress(), 50 + static_cast<FXint>(uint64_t(at) * w / 5000)) << second;
  }
  EXPECT_TRUE(d->timedStepRunning());

  // Two paused seconds do not count.
  d->startTimedStep();
  p.tick();
  EXPECT_EQ(d->getStepProgress(), 1000);
  d->pauseEstimate();
  p.tick();
  p.tick();
  EXPECT_EQ(d->getStepProgress(), 1000);
  d->resumeEstimate();
  p.tick();
  EXPECT_EQ(d->getStepProgress(), 2000);

  // The timer goes with the dialog.
  d->destroy();
  delete d;
  EXPECT_FALSE(p.s.app.hasTimeout(d, FXQVoxPendingDialog::ID_TIMER));
  p.tick();
}

TEST(VoxPendingDialog, ACancelConfirmedDuringTheCommitStopsTheEngineAndIsTold) {
  PendingStage p;
  struct seen {
    std::string text;
    bool cancelEnabled = true, cancelled = false;
  } seen;
  p.s.app.execute = [&] {
    // The engine announces its first operation, then the user presses Cancel.
    call_notify_hook(0x4a);
    p.s.app.callOnGuiThread([&] {
      FXQVoxPendingDialog* d = p.s.app.getPendingDialog();
      d->handle(d, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
      return 0;
    });
    // The engine goes on until it sees the stop request, as it does at its next check.
    for (int i = 0; i < 2000; ++i) {
      const bool stopped = p.s.app.callOnGuiThread([&] {
        if (!engine_query32(ATTR_STOP)) return 0;
        FXQVoxPendingDialog* d = p.s.app.getPendingDialog();
        seen.text = utf8(d->getTextView()->getText());
        seen.cancelEnabled = d->getCancelButton()->isEnabled();
        seen.cancelled = d->isCancelled();
        return 1;
      }) != 0;
      if (stopped) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
  };
  box_answerer boxes(&p.s.app, MSG_YES);
  const int outcome = p.s.app.commitOperations(false);
  EXPECT_EQ(outcome, COMMIT_CANCELLED);
  EXPECT_EQ(seen.text, message(1071));
  EXPECT_FALSE(seen.cancelEnabled);
  EXPECT_TRUE(seen.cancelled);
  // The question, then the cancel in words.
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{message(150), message(1221)}));
  EXPECT_EQ(p.s.scripted.timedOut, 0);
}

TEST(VoxPendingDialog, TheEnginesStepProgressMovesBothBarsAndAnEmptyStepOnlyTheStepBar) {
  PendingStage p;
  struct bars {
    FXint step, stepTotal, total;
  };
  std::vector<bars> seen;
  p.s.app.execute = [&] {
    const auto look = [&] {
      p.s.app.callOnGuiThread([&] {
        FXQVoxPendingDialog* d = p.s.app.getPendingDialog();
        seen.push_back({d->getStepProgress(), d->getStepTotal(), d->getTotalProgress()});
        return 0;
      });
    };
    call_notify_hook(0x4a);  // line 1
    call_notify_hook(0x4a);  // line 2, after the first line's weight
    // Sector counts: done x weight passes 32 bits.
    call_subprogress_hook(30000000u, 40000000u);
    look();
    call_subprogress_hook(0, 0);
    look();
    return 0;
  };
  box_answerer boxes(&p.s.app, 0);
  EXPECT_EQ(p.s.app.commitOperations(false), COMMIT_DONE);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].step, 30000000);
  EXPECT_EQ(seen[0].stepTotal, 40000000);
  EXPECT_EQ(seen[0].total, 300 + 600 * 3 / 4);
  EXPECT_EQ(seen[1].step, 0);
  EXPECT_EQ(seen[1].stepTotal, 0);
  EXPECT_EQ(seen[1].total, seen[0].total);
  EXPECT_TRUE(boxes.texts.empty());
}

}  // namespace
