#include "diskapp/FXQWizardVOXSchedule.h"

#include "diskapp/operation_lines.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXPacker.h"
#include "widgets/FXQTextView.h"

namespace {
constexpr FXuint FRAME_BITS = FRAME_RAISED | FRAME_SUNKEN;
}

FXQWizardVOXSchedule::FXQWizardVOXSchedule(FXint v, FXuint opts, bool list)
    : FXQWizardBaseSubitem(-1, FXWString(), FXWString(), opts, nullptr), value(v), listMode(list) {}

void FXQWizardVOXSchedule::createControl(FXComposite* parent, FXObject* target, FXint message) {
  if (options & FRAME_BITS)
    parent = new FXVerticalFrame(parent,
                                 (options & LAYOUT_MASK & ~FXuint(LAYOUT_RESERVED_1)) | FRAME_BITS,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  control = new FXQTextView(parent, target, message, options);
}

FXQTextView* FXQWizardVOXSchedule::getTextView() const { return static_cast<FXQTextView*>(control); }

void FXQWizardVOXSchedule::refresh() {
  FXQTextView* view = getTextView();
  if (!view) return;
  FXApp* app = view->getApp();
  app->beginWaitCursor();
  build_operation_list(0, listMode);
  FXWString joined;
  for (const operation_line* line = operation_lines.first; line; line = line->next) {
    joined += line->text;
    joined += u"\n";
  }
  view->setText(joined);
  free_operation_lines();
  app->endWaitCursor(false);
}
