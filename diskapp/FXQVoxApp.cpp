#include "diskapp/FXQVoxApp.h"

#include "diskapp/FXQUserVOXOperation.h"
#include "diskapp/FXQVoxLockDialog.h"
#include "diskapp/FXQVoxPendingDialog.h"
#include "diskapp/diskapp_images.h"
#include "diskapp/engine_outcome.h"
#include "engine/journal.h"
#include "engine/linux_disk.h"
#include "enginetext/engine_port.h"
#include "enginetext/partition_text.h"
#include "resources/catalog.h"
#include "resources/format.h"
#include "toolkit/FXImage.h"
#include "widgets/FXQMessageBox.h"
#include "widgets/FXQProgressDialog.h"
#include "widgets/FXQTextModel.h"

// clang-format off
FXDEFMAP(FXQVoxApp) FXQVoxAppMap[] = {
  FXMAPFUNC(SEL_COMMAND, FXQVoxApp::ID_LOCK_LINK, FXQVoxApp::onCmdLockLink),
};
// clang-format on
FXIMPLEMENT(FXQVoxApp, FXQuorvaneApp, FXQVoxAppMap, ARRAYNUMBER(FXQVoxAppMap))

namespace {

enum vox_message : int {
  MSG_WORKING_ON = 7,
  MSG_PLEASE_WAIT = 157,
  MSG_CHECKING_VOLUME = 776,
  MSG_PENDING_TEXT = 976,
  MSG_PENDING_IMAGE_TEXT = 977,
  MSG_ALL_WRITTEN = 982,
  MSG_CANCELLING = 1071,
  MSG_PENDING_TITLE = 1343,
  MSG_PARTITION_OF_DISK = 1525,
  MSG_KIND_ON_DISK = 1526,
  MSG_ALL_DISKS = 1527,
  MSG_TOO_SMALL = 526,
};

enum : uint32_t { NOTICE_COMMIT_DONE = 0xee, NOTICE_LAST_OPERATION = 0x4f };
enum : FXuint { ANIMATION_IMAGE_OPTIONS = 8 };

FXWString catalog(int n) { return FXWString(message_text(n)); }

FXQVoxApp* vox_application() { return dynamic_cast<FXQVoxApp*>(current_application); }

uint8_t progress_hook_stub(int32_t volume, uint8_t flag, uint32_t done, uint32_t total) {
  if (FXQVoxApp* app = vox_application())
    app->callOnGuiThread([&] { app->onEngineProgress(volume, flag, done, total); });
  return 0;
}

void notify_hook_stub(int32_t code) {
  if (FXQVoxApp* app = vox_application()) app->callOnGuiThread([&] { app->onEngineNotify(code); });
}

uint8_t error_hook_stub(int32_t disk, int32_t partition, int32_t place, int32_t code, const char* text,
                        uint8_t flag) {
  if (FXQVoxApp* app = vox_application())
    app->callOnGuiThread([&] { app->onEngineError(disk, partition, place, code, text, flag); });
  return 0;
}

void subprogress_hook_stub(uint32_t done, uint32_t total) {
  if (FXQVoxApp* app = vox_application()) app->callOnGuiThread([&] { app->onStepProgress(done, total); });
}

// Without the GUI lock: it touches only the registry of the application's operations.
bool confirm_hook_stub(uint32_t sequence, int32_t value, int32_t* id) {
  FXQVoxApp* app = vox_application();
  return app && app->confirmOperation(sequence, value, id);
}

void release_hook_stub(uint32_t key) {
  if (FXQVoxApp* app = vox_application()) app->callOnGuiThread([&] { app->releaseOperation(key); });
}

void operation_info_hook_stub(uint32_t sequence, int32_t* user, int32_t* value, int32_t* id, int32_t* out) {
  if (FXQVoxApp* app = vox_application())
    app->callOnGuiThread([&] { app->getOperationInfo(sequence, user, value, id, out); });
}

}  // namespace

FXQVoxApp::FXQVoxApp(const FXWString& name, const FXWString& vendor, const FXWString& className)
    : FXQFdiskApp(name, vendor, className) {}

FXQVoxApp::~FXQVoxApp() {
  if (engineHooksInstalled) FXQVoxApp::restoreHooks();
}

void FXQVoxApp::create() {
  FXQFdiskApp::create();
  scanDisks();
}

void FXQVoxApp::destroy() {
  FXQFdiskApp::destroy();
  engine_reset();
}

FXint FXQVoxApp::run() { return disksUnusable ? -1 : FXQFdiskApp::run(); }

void FXQVoxApp::installHooks() {
  FXQFdiskApp::installHooks();
  savedEngineHooks.progress = get_progress_hook();
  set_progress_hook(&progress_hook_stub);
  savedEngineHooks.notify = get_notify_hook();
  set_notify_hook(&notify_hook_stub);
  savedEngineHooks.error = get_error_hook();
  set_error_hook(&error_hook_stub);
  savedEngineHooks.subprogress = get_subprogress_hook();
  set_subprogress_hook(&subprogress_hook_stub);
  savedEngineHooks.confirm = get_confirm_hook();
  set_confirm_hook(&confirm_hook_stub);
  savedEngineHooks.release = get_release_hook();
  set_release_hook(&release_hook_stub);
  savedEngineHooks.operationInfo = get_operation_info_hook();
  set_operation_info_hook(&operation_info_hook_stub);
  engineHooksInstalled = true;
}

void FXQVoxApp::restoreHooks() {
  if (engineHooksInstalled) {
    set_progress_hook(savedEngineHooks.progress);
    set_notify_hook(savedEngineHooks.notify);
    set_error_hook(savedEngineHooks.error);
    set_subprogress_hook(savedEngineHooks.subprogress);
    set_confirm_hook(savedEngineHooks.confirm);
    set_release_hook(savedEngineHooks.release);
    set_operation_info_hook(savedEngineHooks.operationInfo);
    engineHooksInstalled = false;
  }
  FXQFdiskApp::restoreHooks();
}

// ---- start-up and the disk check -------------------------------------------------------

void FXQVoxApp::scanDisks() {
  beginWaitCursor();
  const int depth = beginStatus();
  const FXuint options = getEngineOptions();
  const bool openComputer = !(options & START_NO_LOCAL_COMPUTER);
  if (openComputer) {
    FXQStatusInfo info;
    info.flags = FXQStatusInfo::TEXT;
    info.text = catalog(MSG_PLEASE_WAIT);
    updateStatus(&info);
  }
  runInWorker([options] {
    engine_start(options);
    return 0;
  });
  if (openComputer) {
    endWaitCursor(true);
    runWhileEvents(nullptr);
    disksUnusable = !checkDisks();
  }
  endStatus(depth);
  endWaitCursor(false);
}

bool FXQVoxApp::prepareDisks() {
  engine_execute(ATTR_COMPUTER_IS_LOCAL, 0);
  if (engine_query32(ATTR_COMPUTER_ID)) return true;
  const int depth = getStatusDepth();
  engine_execute(ATTR_OPEN_LOCAL_COMPUTER, 0);
  // A volume whose check the engine gave up part-way never reports its end: its status
  // window must not stay over the caller's window.
  if (getStatusDepth() > depth) endStatus(depth + 1);
  return checkDisks();
}

bool FXQVoxApp::checkDisks() {
  const disk_check check = check_computer_disks();
  if (check.usable) return true;
  FXQMessageBoxRequest request;
  request.owner = getOwnerWindow();
  request.kind = 0;
  request.text = check.message == NO_HARD_DISK_MESSAGE ? no_disk_text()
                 : check.message     ? catalog(check.message)
                                     : diskStateText(check.status);
  // A file named as a disk but too small to be one is named here too: else the user
  // who gave it reads that there is no disk at all.
  for (const std::string& path : too_small_devices()) {
    const icu::Formattable args[] = {icu::Formattable(FXWString(icu::UnicodeString::fromUTF8(path)))};
    request.text += FXWString(u"\n\n") + FXWString(FXQTextModel::escape(format_catalog_message(MSG_TOO_SMALL, args, 1)));
  }
  showMessageBox(request);
  return false;
}

FXWString FXQVoxApp::diskStateText(uint32_t status) { return disk_state_text(status); }

FXWString FXQVoxApp::errorText(int code, const char* detail) {
  if (!code) code = errorInfo.code;
  return engine_error_text(code, detail, errorInfo.text);
}

// ---- the commit ----------------------------------------------------------------------

FXQVoxPendingDialog* FXQVoxApp::createPendingDialog() {
  auto* dialog = new FXQVoxPendingDialog(getOwnerWindow(), catalog(MSG_PENDING_TITLE),
                                         DECOR_TITLE | DECOR_CLOSE | DECOR_BORDER, 0, 0, 0, 0, 10,
                                         10, 10, 10, 4, 4);
  dialog->setBannerColor(getBannerColor());
  return dialog;
}

bool FXQVoxApp::openPendingDialog(bool alternative) {
  if (pendingDialog) return true;
  pendingDialog = createPendingDialog();
  if (!pendingDialog) return false;
  pendingDialog->create();
  pendingDialog->setText(catalog(alternative ? MSG_PENDING_IMAGE_TEXT : MSG_PENDING_TEXT));
  pendingDialog->show(PLACEMENT_OWNER);
  beginModal(pendingDialog);
  if (!(pendingDialog->getOptions() & PENDING_CANCEL)) beginWaitCursor();
  return true;
}

int FXQVoxApp::executeOperations() { return commit_journal(); }

int FXQVoxApp::commitOperations(bool alternative) {
  errorInfo.code = 0;
  clearGivenUpTransfer();
  commitReachedEnd = false;
  int outcome = COMMIT_DONE;
  if (!openPendingDialog(alternative)) {
    // Nothing was written; that is no success.
    outcome = COMMIT_NO_DIALOG;
  } else {
    pendingDialog->resetTimer();
    operationLines.build(0, alternative);
    commit_report report;
    runInWorker([&] {
      executeOperations();
      report.engine_error = static_cast<int>(engine_query32(ATTR_LAST_ERROR));
      report.stop_requested = engine_query32(ATTR_STOP) != 0;
      wake_gui(this);
      return 0;
    });
    report.recorded = errorInfo.code;
    report.reached_end = commitReachedEnd;
    operationLines.clear();
    if (!(pendingDialog->getOptions() & PENDING_CANCEL)) endWaitCursor(false);
    // The dialog's cancelled flag is not the outcome: a Cancel confirmed after the last
    // operation began leaves a commit that wrote everything.
    outcome = commit_result(report);
    endModal(pendingDialog);
    pendingDialog->destroy();
    delete pendingDialog;
    pendingDialog = nullptr;
  }
  if (outcome != COMMIT_DONE) {
    FXQMessageBoxRequest request;
    request.owner = getOwnerWindow();
    request.kind = 0;
    request.text = commitOutcomeText(outcome);
    // The engine's words say what stopped; a transfer the user cancelled says where.
    if (!getGivenUpTransfer().isEmpty()) {
      request.text.append(u'\n');
      request.text.append(getGivenUpTransfer());
    }
    showMessageBox(request);
  }
  return outcome;
}

FXWString FXQVoxApp::commitOutcomeText(int outcome) {
  if (outcome == COMMIT_DONE) return FXWString();
  if (outcome & (COMMIT_ENGINE_ERROR | COMMIT_NO_DIALOG)) return commit_failure_text(outcome);
  return errorText(outcome);
}

// ---- the engine's call-backs -----------------------------------------------------------

void FXQVoxApp::showProgress(int message, int32_t volume, uint32_t done, uint32_t total, bool animate,
                             bool openFirst) {
  if (engine_query32(ATTR_STOP)) return;
  if (openFirst && done == 0 && !(pendingDialog && pendingDialog->shown()) && done < total) beginStatus();
  const FXWString name = progressSubject(volume);
  const icu::Formattable argument(name);
  const FXWString text = format_catalog_message(message, &argument, 1);
  if (pendingDialog && pendingDialog->shown()) {
    pendingDialog->setStatus(text);
    pendingDialog->setStepTotal(static_cast<FXint>(total));
    pendingDialog->setStepProgress(static_cast<FXint>(done));
    runWhileEvents(nullptr);
    return;
  }
  FXQStatusInfo info;
  if (done < total) {
    info.flags = FXQStatusInfo::TEXT;
    info.text = text;
    if (done == 0) {
      if (!openFirst) beginStatus();
      if (animate && isRunning()) {
        info.flags |= FXQStatusInfo::ANIMATION;
        info.strip = createImage(status_animation.data, ANIMATION_IMAGE_OPTIONS, false, status_animation.size);
      }
    }
    if (total > 1) {
      info.flags |= FXQStatusInfo::PROGRESS;
      // Sector counts pass 42.9 million: the product needs 64 bits.
      info.percent = static_cast<FXint>(uint64_t(done) * 100 / total);
    }
    updateStatus(&info);
    return;
  }
  if (total > 1) {
    info.flags = FXQStatusInfo::PROGRESS;
    info.percent = 100;
    updateStatus(&info);
  }
  endStatus(0);
}

void FXQVoxApp::onEngineProgress(int32_t volume, uint8_t, uint32_t done, uint32_t total) {
  showProgress(MSG_WORKING_ON, volume, done, total, true, false);
}

void FXQVoxApp::onVolumeState(void* context, uint32_t done, uint32_t total) {
  showProgress(MSG_CHECKING_VOLUME, static_cast<int32_t>(reinterpret_cast<std::intptr_t>(context)), done,
               total, false, true);
}

void FXQVoxApp::onEngineNotify(int32_t code) {
  if (code == NOTICE_COMMIT_DONE)
    commitReachedEnd = operationLines.number() >= operationLines.count();
  if (!pendingDialog) return;
  const FXint total = static_cast<FXint>(operationLines.total_weight());
  if (code == NOTICE_COMMIT_DONE) {
    pendingDialog->setText(catalog(MSG_ALL_WRITTEN));
    pendingDialog->showStepBar();
    pendingDialog->setStepTotal(1);
    pendingDialog->setStepProgress(0);
    pendingDialog->setTotal(total);
    pendingDialog->setTotalProgress(total);
    if (pendingDialog->getCancelButton()) pendingDialog->enableCancel(false);
  } else {
    operationLines.next();
    const operation_line* line = operationLines.current();
    pendingDialog->setText(line ? line->text : FXWString());
    pendingDialog->setTotal(total);
    pendingDialog->setTotalProgress(static_cast<FXint>(operationLines.done_weight()));
    if (code == NOTICE_LAST_OPERATION)
      onOperationsFinished();
    else
      pendingDialog->showStepLabel();
  }
  runWhileEvents(nullptr);
}

void FXQVoxApp::onEngineError(int32_t, int32_t, int32_t, int32_t code, const char* text, uint8_t) {
  errorInfo.code = code;
  errorInfo.text = text ? FXWString(icu::UnicodeString(text, -1, nullptr)) : FXWString();
}

void FXQVoxApp::onStepProgress(uint32_t done, uint32_t total) {
  if (pendingDialog) {
    pendingDialog->showStepBar();
    pendingDialog->setStepTotal(static_cast<FXint>(total));
    pendingDialog->setStepProgress(static_cast<FXint>(done));
    // A step of no size moves nothing.
    if (total) {
      const uint64_t w = operationLines.current_weight();
      pendingDialog->setTotalProgress(
          static_cast<FXint>(operationLines.done_weight() + uint64_t(done) * w / total));
    }
  }
  runWhileEvents(nullptr);
}

bool FXQVoxApp::confirmOperation(uint32_t, int32_t, int32_t* id) {
  FXQUserVOXOperation* op = id ? FXQUserVOXOperation::findById(*id) : nullptr;
  return op && op->confirm();
}

void FXQVoxApp::releaseOperation(uint32_t key) {
  delete FXQUserVOXOperation::findByKey(static_cast<int>(key));
}

void FXQVoxApp::getOperationInfo(uint32_t, int32_t*, int32_t*, int32_t* id, int32_t* out) {
  if (!id || !out) return;
  if (FXQUserVOXOperation* op = FXQUserVOXOperation::findById(*id)) *out = op->getInfo();
}

void FXQVoxApp::onOperationsFinished() {
  if (!pendingDialog || !pendingDialog->shown()) return;
  pendingDialog->showStepBar();
  if (engine_query32(ATTR_STOP)) pendingDialog->setText(catalog(MSG_CANCELLING));
  if (const FXuint duration = getFinishDuration()) {
    pendingDialog->setStepTotal(static_cast<FXint>(duration));
    pendingDialog->setStepProgress(0);
    pendingDialog->startTimedStep();
  }
  if (pendingDialog->getCancelButton()) pendingDialog->enableCancel(false);
  runWhileEvents(nullptr);
}

// ---- questions -------------------------------------------------------------------------

void FXQVoxApp::hideStatusForQuestion(bool& statusShown) {
  statusShown = false;
  if (FXQProgressDialog* status = getStatusWindow()) {
    statusShown = status->shown();
    if (statusShown) status->hide();
  }
  if (pendingDialog) pendingDialog->closeSubWindow();
}

void FXQVoxApp::showStatusAfterQuestion(bool statusShown) {
  if (!statusShown) return;
  if (FXQProgressDialog* status = getStatusWindow()) status->show();
  runWhileEvents(nullptr);
}

int FXQVoxApp::askIoError(uint32_t disk, uint32_t operation, uint32_t sector) {
  bool statusShown;
  hideStatusForQuestion(statusShown);
  const int answer = FXQFdiskApp::askIoError(disk, operation, sector);
  showStatusAfterQuestion(statusShown);
  return answer;
}

int FXQVoxApp::askVolumeBusy(void* context, uint32_t kind, const char32_t*) {
  bool statusShown;
  hideStatusForQuestion(statusShown);
  lockVolumeName = volumeName(static_cast<int32_t>(reinterpret_cast<std::intptr_t>(context)), false);
  const bool waiting = getWaitCount() != 0;
  endWaitCursor(true);
  FXuint options =
      FXuint(FXQVoxLockDialog::LOCK_CLOSE_PROGRAMS) | DECOR_TITLE | DECOR_CLOSE | DECOR_BORDER;
  if (kind & 0x1) options |= FXQVoxLockDialog::LOCK_RETRY;
  if (getLockMode() == 1) options |= FXQVoxLockDialog::LOCK_AT_NEXT_START;
  if (getLockMode() == 2) options |= FXQVoxLockDialog::LOCK_CONTINUE;
  FXint result = 0;
  {
    FXQVoxLockDialog dialog(getOwnerWindow(), options);
    dialog.setTarget(this);
    dialog.setSelector(ID_LOCK_LINK);
    result = dialog.execute(PLACEMENT_OWNER);
  }
  if (waiting) beginWaitCursor();
  showStatusAfterQuestion(statusShown);
  switch (result) {
    case 1: return 5;
    case 2: return 6;
    case 3: return getLockFallback();
    case 4: return 4;
    default: return 1;
  }
}

long FXQVoxApp::onCmdLockLink(FXObject*, FXSelector, void*) { return 0; }

FXWString FXQVoxApp::progressSubject(int32_t volume) {
  FXWString name = volumeName(volume, true);
  if (!name.isEmpty()) return name;
  // Most volumes of a rescue system have no drive letter: the text names the file system
  // and the disk instead, or, when the engine works on no one volume, the disks.
  if (!volume) return catalog(MSG_ALL_DISKS);
  engine_execute(ATTR_SAVE, 0x71);
  engine_execute(ATTR_SAVE, 0x1c);
  engine_execute(ATTR_SAVE, 0x20);
  engine_execute(ATTR_SAVE, 0x25);
  engine_execute(ATTR_ITEM_ID, static_cast<uint32_t>(volume));
  if (engine_query(ATTR_ITEM_HANDLE)) {
    const uint32_t kind = engine_query32(ATTR_FS_KIND);
    const icu::Formattable args[] = {icu::Formattable(FXWString(file_system_name(kind, 16))),
                                     icu::Formattable(static_cast<int32_t>(engine_query32(ATTR_DISK_INDEX)))};
    name = kind ? format_catalog_message(MSG_KIND_ON_DISK, args, 2)
                : format_catalog_message(MSG_PARTITION_OF_DISK, args + 1, 1);
  }
  engine_execute(ATTR_RESTORE, 0x71);
  return name.isEmpty() ? catalog(MSG_ALL_DISKS) : name;
}

FXWString FXQVoxApp::volumeName(int32_t volume, bool withColon) {
  engine_execute(ATTR_SAVE, 0x71);
  engine_execute(ATTR_SAVE, 0x1c);
  engine_execute(ATTR_SAVE, 0x20);
  engine_execute(ATTR_SAVE, 0x25);
  engine_execute(ATTR_ITEM_ID, static_cast<uint32_t>(volume));
  const uint32_t letter = engine_query32(ATTR_DRIVE_LETTER);
  engine_execute(ATTR_RESTORE, 0x71);
  FXWString name;
  if (letter >= 'A' && letter <= 'Z') {
    name.append(static_cast<char16_t>(letter));
    if (withColon) name.append(u':');
  }
  return name;
}
