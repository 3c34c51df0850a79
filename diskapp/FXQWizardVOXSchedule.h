// The wizard subitem that shows the pending operations as their numbered lines in a
// marked-up text view, so the user reads what the commit will do before confirming it.
// The lines are built afresh each time the page is entered.
#pragma once

#include "widgets/FXQWizardSubitem.h"

class FXQTextView;

class FXQWizardVOXSchedule : public FXQWizardBaseSubitem {
public:
  // `value` is kept and not read; `listMode` chooses the engine's operation list (true)
  // or its operation view.
  FXQWizardVOXSchedule(FXint value, FXuint options, bool listMode);

  void createControl(FXComposite* parent, FXObject* target, FXint message) override;
  // Nothing to read: the control is always right.
  bool readControl(void*) override { return true; }
  void writeControl(FXint) override {}
  void refresh() override;

  FXint getValue() const { return value; }
  FXQTextView* getTextView() const;

private:
  FXint value;
  bool listMode;
};
