// The dialog that shows the progress of a long run of disk operations: a marked-up
// description, a status line, a bar for the current step (or a text in its place), a bar
// for the whole run with the remaining time, and a Cancel button that asks before it
// cancels. A worker drives it while the GUI thread turns its event loop: the setters take
// the GUI lock once, run their handler and wake the GUI thread; they never run a loop.
//
// Times come from the application's clock (a test gives it a manual one).
#pragma once

#include "toolkit/FXDialogBox.h"

class FXButton;
class FXIcon;
class FXLabel;
class FXProgressBar;
class FXQTextView;
class FXSwitcher;
class FXTopWindow;
class FXVerticalFrame;

// The option that brings the close decoration and the Cancel button.
enum : FXuint { PENDING_CANCEL = 0x00100000 };

class FXQPendingDialog : public FXDialogBox {
  FXDECLARE(FXQPendingDialog)
public:
  enum {
    ID_TEXT = FXDialogBox::ID_LAST,
    ID_STEP_POSITION,
    ID_STEP_TOTAL,
    ID_STATUS,
    ID_STEP_PANEL,
    ID_TOTAL_POSITION,
    ID_TOTAL,
    ID_CANCEL_ANSWER,
    ID_LAST
  };
  // The answer of the cancel question that cancels.
  static const FXint CANCEL_ANSWER_YES = 4;

  FXQPendingDialog(FXWindow* owner, const FXWString& title,
                   FXuint opts = DECOR_TITLE | DECOR_CLOSE | DECOR_BORDER, FXint x = 0, FXint y = 0,
                   FXint w = 0, FXint h = 0, FXint pl = 10, FXint pr = 10, FXint pt = 10,
                   FXint pb = 10, FXint hs = 4, FXint vs = 4);
  ~FXQPendingDialog() override;

  // Creates the banner pictures with the widgets.
  void create() override;
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;

  // Any thread.
  void setText(const FXWString& text);
  void setStepProgress(FXint position);
  void setStepTotal(FXint total);
  void setStatus(const FXWString& text);
  void showStepBar();
  void showStepLabel();
  void showSecondStepLabel();
  void setTotalProgress(FXint position);
  void setTotal(FXint total);
  void enableCancel(bool enable);

  // GUI thread.
  void resetTimer();
  void pauseEstimate();
  void resumeEstimate();
  void setBannerColor(FXColor c);
  FXint getStepProgress() const;
  FXint getStepTotal() const;
  FXint getTotalProgress() const;
  FXint getTotal() const;
  bool isCancelled() const { return cancelled; }
  virtual void cancel() { cancelled = true; }
  // Ends the question's modal invocation and hides it, while it is shown.
  virtual void closeSubWindow();
  // The cancel question (a question box whose buttons send ID_CANCEL_ANSWER with their
  // value to this dialog once it is its target).
  virtual FXTopWindow* createQuestion();

  FXLabel* getRemainingLabel() const { return remainingLabel; }
  FXLabel* getStatusLabel() const { return statusLabel; }
  FXSwitcher* getStepSwitcher() const { return stepSwitcher; }
  FXQTextView* getTextView() const { return textView; }
  FXButton* getCancelButton() const { return cancelButton; }
  FXTopWindow* getQuestion() const { return question; }
  FXlong getPauseStart() const { return pauseStart; }

  long onCmdCancel(FXObject*, FXSelector, void*);
  long onKeyPress(FXObject*, FXSelector, void*);
  long onCmdText(FXObject*, FXSelector, void*);
  long onCmdStepPosition(FXObject*, FXSelector, void*);
  long onCmdStepTotal(FXObject*, FXSelector, void*);
  long onCmdStatus(FXObject*, FXSelector, void*);
  long onCmdStepPanel(FXObject*, FXSelector, void*);
  long onCmdTotalPosition(FXObject*, FXSelector, void*);
  long onCmdTotal(FXObject*, FXSelector, void*);
  long onCmdCancelAnswer(FXObject*, FXSelector, void*);

protected:
  FXQPendingDialog() = default;
  // Runs a handler under the GUI lock and wakes the GUI thread.
  void post(FXint id, void* data);
  FXlong nowMs() const;
  FXlong nowSeconds() const { return nowMs() / 1000; }
  void endQuestion();

  FXQTextView* textView = nullptr;
  FXLabel* remainingLabel = nullptr;
  FXLabel* statusLabel = nullptr;
  FXLabel* timeCaption = nullptr;
  FXSwitcher* stepSwitcher = nullptr;
  FXProgressBar* stepBar = nullptr;
  FXLabel* firstStepLabel = nullptr;
  FXLabel* secondStepLabel = nullptr;
  FXProgressBar* overallBar = nullptr;
  FXButton* cancelButton = nullptr;
  FXVerticalFrame* bannerColumn = nullptr;
  FXIcon* bannerIcon = nullptr;
  FXIcon* logoIcon = nullptr;
  FXlong estimateStart = 0;  // seconds
  FXlong lastRewrite = 0;    // seconds
  FXlong stepStart = 0;      // milliseconds, set by derived dialogs
  FXlong pauseStart = 0;     // milliseconds; 0 when not paused
  double lastEstimate = 0.0;
  bool cancelled = false;
  FXTopWindow* question = nullptr;
};

// The text of a remaining time, by its whole seconds: more than a day, hours and minutes,
// minutes and seconds, or seconds; empty for none.
FXWString fxqRemainingTimeText(FXlong seconds);
