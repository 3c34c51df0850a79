/*
 * Adds an engine stop request to Cancel and runs a one-second timer that moves both progress bars
 * through a timed step. Starting the step records the clock and the overall progress, and each
 * tick computes the bars afresh from those two values.
 */
#include "diskapp/FXQVoxPendingDialog.h"

#include "diskapp/FXQVoxApp.h"
#include "enginetext/engine_port.h"
#include "graphics/gui_lock.h"

// clang-format off
FXDEFMAP(FXQVoxPendingDialog) FXQVoxPendingDialogMap[] = {
  FXMAPFUNC(SEL_COMMAND, FXQVoxPendingDialog::ID_STARTSTEP, FXQVoxPendingDialog::onCmdStartStep),
  FXMAPFUNC(SEL_TIMEOUT, FXQVoxPendingDialog::ID_TIMER,     FXQVoxPendingDialog::onTimer),
};
// clang-format on
FXIMPLEMENT(FXQVoxPendingDialog, FXQPendingDialog, FXQVoxPendingDialogMap,
            ARRAYNUMBER(FXQVoxPendingDialogMap))

namespace {
constexpr FXint TICK_MS = 1000;
}

FXQVoxPendingDialog::FXQVoxPendingDialog(FXWindow* owner, const FXWString& title, FXuint opts, FXint x,
                                         FXint y, FXint w, FXint h, FXint pl, FXint pr, FXint pt,
                                         FXint pb, FXint hs, FXint vs)
    : FXQPendingDialog(owner, title, opts, x, y, w, h, pl, pr, pt, pb, hs, vs) {}

FXQVoxPendingDialog::~FXQVoxPendingDialog() {
  // A timeout still pending would otherwise fire on a destroyed dialog.
  if (stepTimer && getApp()) getApp()->removeTimeout(stepTimer);
  stepTimer = nullptr;
}

void FXQVoxPendingDialog::cancel() {
  engine_execute(ATTR_STOP, 1);
  if (auto* vox = dynamic_cast<FXQVoxApp*>(getApp())) vox->onOperationsFinished();
  FXQPendingDialog::cancel();
}

void FXQVoxPendingDialog::startTimedStep() {
  lock_gui();
  onCmdStartStep(this, FXSEL(SEL_COMMAND, ID_STARTSTEP), nullptr);
  unlock_gui(true);
}

long FXQVoxPendingDialog::onCmdStartStep(FXObject*, FXSelector, void*) {
  stepStart = nowMs();
  stepBase = getTotalProgress();
  // Starting again replaces the pending tick, so two timer chains never run side by side.
  if (stepTimer) getApp()->removeTimeout(stepTimer);
  stepTimer = getApp()->addTimeout(TICK_MS, this, ID_TIMER);
  return 1;
}

long FXQVoxPendingDialog::onTimer(FXObject*, FXSelector, void*) {
  // The timeout that just fired is spent, so its handle must not be removed later.
  stepTimer = nullptr;
  const uint32_t elapsed = static_cast<uint32_t>(nowMs() - stepStart);
  const uint32_t total = static_cast<uint32_t>(getStepTotal());
  // While paused, or once the time is up, the bars keep their last values; a total of 0 also fails
  // this test, which keeps the division below from dividing by zero.
  if (pauseStart == 0 && elapsed < total) {
    setStepProgress(static_cast<FXint>(elapsed));
    auto* vox = dynamic_cast<FXQVoxApp*>(getApp());
    const uint64_t w = vox ? vox->getOperationLines().current_weight() : 0;
    // The current line's weight is spread over the step: with a total of 8000, 2000 elapsed and
    // weight 40, the overall bar stands at stepBase + 10.
    setTotalProgress(stepBase + static_cast<FXint>(uint64_t(elapsed) * w / total));
  }
  stepTimer = getApp()->addTimeout(TICK_MS, this, ID_TIMER);
  getApp()->runWhileEvents(nullptr);
  return 0;
}
