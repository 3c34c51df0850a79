// Data-bound wizard controls: each puts one toolkit control on a wizard page and keeps one
// int variable of the wizard equal to the control's value, moving it through the toolkit's
// own value messages. Radios share one variable, each standing for its own id. The choose
// item is the padded vertical group that usually holds them, its spacing shrinking as
// subitems are added.
#pragma once

#include "widgets/FXQWizardItem.h"
#include "widgets/FXQWizardSubitem.h"

// A slider without the row of value labels under it.
enum : FXuint { WIZARD_SLIDER_NOLABELS = 0x00200000 };

class FXQWizardChooseItem : public FXQWizardBaseItem {
public:
  FXQWizardChooseItem(FXQWizardBaseItem* previous, void* variable, const FXWString& caption);
  FXComposite* createContainer(FXComposite* parent) override;
  // The spacing is shared out by the number of subitems.
  void finishLayout(FXComposite* container) override;
};

class FXQWizardChoose : public FXQWizardBaseSubitem {
public:
  FXQWizardChoose(FXint id, const FXWString& caption, const FXWString& text, FXuint options,
                  FXint* variable);
  // The control's value through ID_SETINTVALUE and ID_GETINTVALUE.
  bool readControl(void* variable) override;
  void writeControl(FXint) override;

  FXint minimum = 0;
  FXint maximum = 0;
  FXint increment = 0;  // slider: its increment; spinner: its columns

protected:
  FXint* intVariable() const { return static_cast<FXint*>(variable); }
};

// Its id is its value: checked, it puts the id into the shared variable.
class FXQWizardRadio : public FXQWizardChoose {
public:
  FXQWizardRadio(FXint id, const FXWString& caption, FXuint options = 0, FXint* variable = nullptr,
                 const FXWString& text = FXWString());
  FXComposite* createLabel(FXComposite* parent) override;
  void createControl(FXComposite* parent, FXObject* target, FXint message) override;
  bool readControl(void* variable) override;
  void writeControl(FXint) override;
};

class FXQWizardCheck : public FXQWizardChoose {
public:
  FXQWizardCheck(FXint id, const FXWString& caption, FXuint options = 0, FXint* variable = nullptr);
  FXComposite* createLabel(FXComposite* parent) override;
  void createControl(FXComposite* parent, FXObject* target, FXint message) override;
};

class FXQWizardSlider : public FXQWizardChoose {
public:
  FXQWizardSlider(FXint id, const FXWString& caption, FXuint options = 0, FXint* variable = nullptr);
  void createControl(FXComposite* parent, FXObject* target, FXint message) override;
};

class FXQWizardSizer : public FXQWizardChoose {
public:
  FXQWizardSizer(FXint id, const FXWString& caption, FXuint options = 0, FXint* variable = nullptr);
  void createControl(FXComposite* parent, FXObject* target, FXint message) override;
};

class FXQWizardSpinner : public FXQWizardChoose {
public:
  FXQWizardSpinner(FXint id, const FXWString& caption, FXuint options = 0, FXint* variable = nullptr);
  void createControl(FXComposite* parent, FXObject* target, FXint message) override;
};

class FXQWizardProgressBar : public FXQWizardChoose {
public:
  FXQWizardProgressBar(FXint id, const FXWString& caption, FXuint options = 0,
                       FXint* variable = nullptr);
  void createControl(FXComposite* parent, FXObject* target, FXint message) override;
};

class FXQWizardFollowBox : public FXQWizardChoose {
public:
  FXQWizardFollowBox(FXint id, const FXWString& caption, FXuint options = 0, FXint* variable = nullptr);
  void createControl(FXComposite* parent, FXObject* target, FXint message) override;
};
