/*
 * Puts a text view on a wizard page and, on refresh, fills it with the pending operations, one per
 * line, from a temporary list.
 */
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
  // Either frame bit is enough to wrap the view in an unpadded frame, which takes over the layout
  // bits and gets both frame bits; the view still receives the full options.
  if (options & FRAME_BITS)
    parent = new FXVerticalFrame(parent,
                                 (options & LAYOUT_MASK & ~FXuint(LAYOUT_RESERVED_1)) | FRAME_BITS,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  control = new FXQTextView(parent, target, message, options);
}

FXQTextView* FXQWizardVOXSchedule::getTextView() const { return static_cast<FXQTextView*>(control); }

void FXQWizardVOXSchedule::refresh() {
  FXQTextView* view = getTextView();
  // Before createControl there is nothing to fill; leaving here also keeps the wait cursor calls
  // paired.
  if (!view) return;
  FXApp* app = view->getApp();
  app->beginWaitCursor();
  // The lines are built for their texts alone and dropped with them.
  operation_line_list lines;
  lines.build(0, listMode);
  FXWString joined;
  for (const operation_line& line : lines.lines()) {
    joined += line.text;
    joined += u"\n";
  }
  view->setText(joined);
  app->endWaitCursor(false);
}
