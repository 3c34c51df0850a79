#include "recover/recover_app.h"

#include "diskapp/engine_outcome.h"
#include "diskapp/engine_port.h"
#include "engine/computer.h"
#include "engine/engine.h"
#include "engine/journal.h"
#include "resources/catalog.h"
#include "toolkit/FXRootWindow.h"
#include "toolkit/FXWindow.h"
#include "widgets/FXQMessageBox.h"

namespace {

enum : int { MSG_APP_NAME = 1065, MSG_VENDOR = 39, MSG_NO_DISK = 405, MSG_COMMIT_FAILED = 195 };

FXWString catalog(int n) { return FXWString(message_text(n)); }

}  // namespace

recover_app::recover_app() : FXQuorvaneApp(catalog(MSG_APP_NAME), catalog(MSG_VENDOR)) {}

recover_app::~recover_app() = default;

void recover_app::create() {
  FXQuorvaneApp::create();
  engine_start(getEngineOptions());
}

void recover_app::destroy() {
  FXQuorvaneApp::destroy();
  engine_reset();
}

void* recover_app::getModalHandle() {
  FXWindow* w = getModalWindow();
  return w && getModality() == MODAL_FOR_WINDOW ? w->id() : nullptr;
}

bool recover_app::prepareDisks() {
  // A later visit finds the computer open and scans nothing again.
  if (!get_local_computer()) {
    beginWaitCursor();
    local_computer* computer = open_local_computer();
    endWaitCursor();
    if (!computer) {
      FXQMessageBoxRequest r;
      r.owner = getRootWindow();
      r.kind = 0;
      r.text = catalog(MSG_NO_DISK);
      r.buttons = MBOX_OK;
      showMessageBox(r);
      return false;
    }
  }
  engine_execute(ATTR_COMPUTER_IS_LOCAL, 0);
  disk_check check = check_computer_disks();
  if (check.usable) return true;
  FXQMessageBoxRequest r;
  r.owner = getRootWindow();
  r.kind = 0;
  r.text = check.message ? catalog(check.message) : disk_state_text(check.status);
  if (r.text.isEmpty()) r.text = catalog(MSG_NO_DISK);
  r.buttons = MBOX_OK;
  showMessageBox(r);
  return false;
}

int recover_app::commitOperations() {
  commit_report report;
  runInWorker([&report]() -> int {
    commit_journal();
    report.engine_error = int(engine_query32(ATTR_LAST_ERROR));
    report.reached_end = report.engine_error == 0;
    return 0;
  });
  const int outcome = commit_result(report);
  if (outcome == COMMIT_DONE) return 0;
  FXQMessageBoxRequest r;
  r.owner = getRootWindow();
  r.kind = 0;
  FXWString why = outcome >= COMMIT_ENGINE_ERROR ? commit_failure_text(outcome)
                                                 : engine_error_text(outcome, nullptr, FXWString());
  r.text = catalog(MSG_COMMIT_FAILED) + FXWString(u"\n\n") + why;
  r.buttons = MBOX_OK;
  showMessageBox(r);
  return outcome;
}
