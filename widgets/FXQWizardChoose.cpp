/*
 * Builds the choice controls of a wizard page and moves an FXint between each control and a
 * variable. createControl makes the widget and keeps it in control; writeControl then sends the
 * variable's value to it, and readControl fetches the value back and tells whether the destination
 * changed. Both transfers do nothing while control is null, so createControl has to run first. The
 * radio replaces both transfers, because several radios can share one variable; the other kinds
 * inherit them.
 */
#include "widgets/FXQWizardChoose.h"

#include "toolkit/FXCheckButton.h"
#include "toolkit/FXLabel.h"
#include "toolkit/FXPacker.h"
#include "toolkit/FXProgressBar.h"
#include "toolkit/FXRadioButton.h"
#include "toolkit/FXSlider.h"
#include "toolkit/FXSpinner.h"
#include "widgets/FXQFollowBox.h"
#include "widgets/FXQSizer.h"

FXQWizardChooseItem::FXQWizardChooseItem(FXQWizardBaseItem* p, void* v, const FXWString& c)
    : FXQWizardBaseItem(p, v, c) {
  setPadding(30, 20, 10, 10);
  setSpacing(10, 4);
  layout = LAYOUT_FILL_X | LAYOUT_FILL_COLUMN;
}

// The frame takes layout, paddings and spacings as constructor arguments, so a later change to
// these fields does not reach a frame already built.
FXComposite* FXQWizardChooseItem::createContainer(FXComposite* parent) {
  return new FXVerticalFrame(parent, layout, 0, 0, 0, 0, padleft, padright, padtop, padbottom,
                             hspacing, vspacing);
}

// Counts the linked subitems, so it has to run after they have been added. A vspacing of 0 is kept
// as a request for no gaps.
void FXQWizardChooseItem::finishLayout(FXComposite* c) {
  auto* packer = dynamic_cast<FXPacker*>(c);
  if (!packer || vspacing == 0) return;
  FXint n = 0;
  for (FXQWizardBaseSubitem* s = first; s; s = s->getNext()) ++n;
  // Shares 45 pixels among n + 1 gaps with integer division: 2 subitems give 15, 4 give 9, and
  // none gives 45 without dividing by zero.
  packer->setVSpacing(45 / (n + 1));
}

// ---------------------------------------------------------------------------------------

FXQWizardChoose::FXQWizardChoose(FXint i, const FXWString& c, const FXWString& t, FXuint opts,
                                 FXint* var)
    : FXQWizardBaseSubitem(i, c, t, opts, var) {}

void FXQWizardChoose::writeControl(FXint) {
  if (!control || !variable) return;
  FXint v = *intVariable();
  control->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTVALUE), &v);
}

// The result goes to var, which need not be the member variable; true means that the stored value
// really changed.
bool FXQWizardChoose::readControl(void* var) {
  auto* target = static_cast<FXint*>(var);
  if (!control || !target) return false;
  // Stays 0 if the control does not answer the message, and 0 is then what gets compared and
  // stored.
  FXint v = 0;
  control->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETINTVALUE), &v);
  if (v == *target) return false;
  *target = v;
  return true;
}

// ---------------------------------------------------------------------------------------

FXQWizardRadio::FXQWizardRadio(FXint i, const FXWString& c, FXuint opts, FXint* var,
                               const FXWString& t)
    : FXQWizardChoose(i, c, t, opts, var) {}

// The button shows the caption itself, so no label is built and the control goes straight into the
// parent.
FXComposite* FXQWizardRadio::createLabel(FXComposite* parent) { return parent; }

void FXQWizardRadio::createControl(FXComposite* parent, FXObject* target, FXint message) {
  control = new FXRadioButton(parent, caption, target, message, options, 0, 0, 0, 0, 2, 2, 2, 2);
}

void FXQWizardRadio::writeControl(FXint) {
  if (!control || !variable) return;
  // The shared variable holds the id of the chosen radio: with 3 in it, the radio with id 3 is
  // checked and the others are unchecked.
  const bool mine = *intVariable() == id;
  control->handle(nullptr, FXSEL(SEL_COMMAND, mine ? FXWindow::ID_CHECK : FXWindow::ID_UNCHECK),
                  nullptr);
}

// An unchecked radio never changes the shared variable.
bool FXQWizardRadio::readControl(void* var) {
  auto* target = static_cast<FXint*>(var);
  if (!control || !target) return false;
  FXint v = 0;
  control->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETINTVALUE), &v);
  if (!v) return false;
  // A checked state of 1 becomes the id, for example 1 * 3 = 3. This also works for id 0, since
  // the unchecked case has already returned.
  v *= id;
  if (v == *target) return false;
  *target = v;
  return true;
}

FXQWizardCheck::FXQWizardCheck(FXint i, const FXWString& c, FXuint opts, FXint* var)
    : FXQWizardChoose(i, c, FXWString(), opts, var) {}

FXComposite* FXQWizardCheck::createLabel(FXComposite* parent) { return parent; }

void FXQWizardCheck::createControl(FXComposite* parent, FXObject* target, FXint message) {
  control = new FXCheckButton(parent, caption, target, message, options, 0, 0, 0, 0, 2, 2, 2, 2);
}

FXQWizardSlider::FXQWizardSlider(FXint i, const FXWString& c, FXuint opts, FXint* var)
    : FXQWizardChoose(i, c, FXWString(), opts, var) {}

void FXQWizardSlider::createControl(FXComposite* parent, FXObject* target, FXint message) {
  auto* frame = new FXVerticalFrame(parent, LAYOUT_FILL, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4);
  // The label bit belongs to the wizard, so it is masked out before the options reach the slider.
  auto* slider = new FXSlider(frame, target, message, options & ~WIZARD_SLIDER_NOLABELS, 0, 0, 0, 0,
                              0, 0, 0, 0);
  // The transfers send their messages to control, so it must be the slider and not the frame
  // around it.
  control = slider;
  if (!(options & WIZARD_SLIDER_NOLABELS)) {
    auto* row = new FXHorizontalFrame(frame, FXuint(PACK_UNIFORM_HEIGHT) | LAYOUT_FILL_X, 0, 0, 0,
                                      0, 2, 2, 0, 20, 4, 4);
    // Both ends are included, so a range of 0 to 4 gives five labels; the step is 1 whatever the
    // increment.
    for (FXint v = minimum; v <= maximum; ++v)
      new FXLabel(row, FXStringVal(v), nullptr, FXuint(JUSTIFY_TOP) | LAYOUT_FILL_X, 0, 0, 0, 0, 2,
                  2, 2, 2);
  }
  slider->setRange(minimum, maximum);
  slider->setIncrement(increment);
}

FXQWizardSizer::FXQWizardSizer(FXint i, const FXWString& c, FXuint opts, FXint* var)
    : FXQWizardChoose(i, c, FXWString(), opts, var) {}

// The inherited transfers are used, so the widget must answer both integer value messages.
void FXQWizardSizer::createControl(FXComposite* parent, FXObject* target, FXint message) {
  control = new FXQSizer(parent, target, message, options, 0, 0, 0, 0, 0, 0, 0, 0);
}

FXQWizardSpinner::FXQWizardSpinner(FXint i, const FXWString& c, FXuint opts, FXint* var)
    : FXQWizardChoose(i, c, FXWString(), opts, var) {}

void FXQWizardSpinner::createControl(FXComposite* parent, FXObject* target, FXint message) {
  auto* spinner = new FXSpinner(parent, increment, target, message, options, 0, 0, 0, 0, 2, 2, 2, 2);
  // Set during creation, so that a value sent later by writeControl meets the final range.
  spinner->setRange(minimum, maximum);
  control = spinner;
}

FXQWizardProgressBar::FXQWizardProgressBar(FXint i, const FXWString& c, FXuint opts, FXint* var)
    : FXQWizardChoose(i, c, FXWString(), opts, var) {}

// Unlike the slider and spinner, minimum and maximum are not passed on here.
void FXQWizardProgressBar::createControl(FXComposite* parent, FXObject* target, FXint message) {
  control = new FXProgressBar(parent, target, message, options, 0, 0, 0, 0, 2, 2, 2, 2);
}

FXQWizardFollowBox::FXQWizardFollowBox(FXint i, const FXWString& c, FXuint opts, FXint* var)
    : FXQWizardChoose(i, c, FXWString(), opts, var) {}

void FXQWizardFollowBox::createControl(FXComposite* parent, FXObject* target, FXint message) {
  control = new FXQFollowBox(parent, target, message, options, 0, 0, 0, 0, 2, 2, 2, 2);
}
