// The pending dialog of a commit: the widget's dialog whose Cancel also asks the engine
// to stop, and which can fill its step bar by itself over a closing phase of known
// length (the timed step), one tick a second, not counting paused time.
#pragma once

#include "widgets/FXQPendingDialog.h"

struct FXTimer;

class FXQVoxPendingDialog : public FXQPendingDialog {
  FXDECLARE(FXQVoxPendingDialog)
public:
  enum { ID_TIMER = 0x49, ID_STARTSTEP = 0x4a };

  FXQVoxPendingDialog(FXWindow* owner, const FXWString& title,
                      FXuint opts = DECOR_TITLE | DECOR_CLOSE | DECOR_BORDER, FXint x = 0,
                      FXint y = 0, FXint w = 0, FXint h = 0, FXint pl = 10, FXint pr = 10,
                      FXint pt = 10, FXint pb = 10, FXint hs = 4, FXint vs = 4);
  ~FXQVoxPendingDialog() override;

  // The user confirmed Cancel: the engine stops at its next check, the dialog says
  // that the current operation is being finished, and it is marked cancelled.
  void cancel() override;
  // Any thread: begins the timed step over the step bar's total (milliseconds).
  void startTimedStep();

  FXint getStepBase() const { return stepBase; }
  bool timedStepRunning() const { return stepTimer != nullptr; }

  long onCmdStartStep(FXObject*, FXSelector, void*);
  long onTimer(FXObject*, FXSelector, void*);

protected:
  FXQVoxPendingDialog() = default;

private:
  FXint stepBase = 0;
  FXTimer* stepTimer = nullptr;
};
