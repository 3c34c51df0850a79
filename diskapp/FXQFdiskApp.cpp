#include "diskapp/FXQFdiskApp.h"

#include "engine/disk.h"
#include "engine/holder.h"
#include "enginetext/partition_text.h"
#include "widgets/FXQMessageBox.h"

FXIMPLEMENT(FXQFdiskApp, FXQuorvaneApp, nullptr, 0)

namespace {

enum io_error_message : int {
  MSG_READ_ERROR = 397,
  MSG_CHECK_ERROR = 398,
  MSG_VERIFY_ERROR = 399,
  MSG_WRITE_ERROR = 400,
  MSG_READ_GIVEN_UP = 401,
  MSG_CHECK_GIVEN_UP = 402,
  MSG_VERIFY_GIVEN_UP = 403,
  MSG_WRITE_GIVEN_UP = 404,
};

// The pattern of an operation's sector and disk position, 0 for an unknown operation.
FXWString sector_text(int pattern, uint32_t sector, uint32_t disk_position) {
  if (!pattern) return FXWString();
  const icu::Formattable arguments[] = {icu::Formattable(static_cast<int64_t>(sector)),
                                        icu::Formattable(static_cast<int64_t>(disk_position))};
  return format_catalog_message(pattern, arguments, 2);
}

FXQFdiskApp* disk_application() { return dynamic_cast<FXQFdiskApp*>(current_application); }

int io_error_hook_stub(uint32_t disk, uint32_t operation, uint32_t sector) {
  FXQFdiskApp* app = disk_application();
  if (!app) return IO_GIVE_UP;
  return app->callOnGuiThread([&] { return app->askIoError(disk, operation, sector); });
}

int volume_busy_hook_stub(void* context, uint32_t kind, const char32_t* text) {
  FXQFdiskApp* app = disk_application();
  if (!app) return 1;
  return app->callOnGuiThread([&] { return app->askVolumeBusy(context, kind, text); });
}

void volume_state_hook_stub(void* context, uint32_t done, uint32_t total) {
  FXQFdiskApp* app = disk_application();
  if (app) app->callOnGuiThread([&] { app->onVolumeState(context, done, total); });
}

}  // namespace

FXWString io_error_text(uint32_t operation, uint32_t sector, uint32_t disk_position) {
  int pattern = 0;
  switch (operation) {
    case 2: pattern = MSG_READ_ERROR; break;
    case 3: pattern = MSG_WRITE_ERROR; break;
    case 4: pattern = MSG_VERIFY_ERROR; break;
    case 5: pattern = MSG_CHECK_ERROR; break;
  }
  return sector_text(pattern, sector, disk_position);
}

FXWString io_given_up_text(uint32_t operation, uint32_t sector, uint32_t disk_position) {
  int pattern = 0;
  switch (operation) {
    case 2: pattern = MSG_READ_GIVEN_UP; break;
    case 3: pattern = MSG_WRITE_GIVEN_UP; break;
    case 4: pattern = MSG_VERIFY_GIVEN_UP; break;
    case 5: pattern = MSG_CHECK_GIVEN_UP; break;
  }
  return sector_text(pattern, sector, disk_position);
}

FXQFdiskApp::FXQFdiskApp(const FXWString& name, const FXWString& vendor, const FXWString&)
    : FXQuorvaneApp(name, vendor) {}

FXQFdiskApp::~FXQFdiskApp() {
  // The base's teardown cannot reach this layer's hooks any more.
  if (diskHooksInstalled) FXQFdiskApp::restoreHooks();
}

void FXQFdiskApp::installHooks() {
  FXQuorvaneApp::installHooks();
  savedIoErrorHook = get_io_error_hook();
  savedVolumeBusyHook = get_volume_busy_hook();
  savedVolumeStateHook = get_volume_state_hook();
  set_io_error_hook(&io_error_hook_stub);
  set_volume_busy_hook(&volume_busy_hook_stub);
  set_volume_state_hook(&volume_state_hook_stub);
  diskHooksInstalled = true;
}

void FXQFdiskApp::restoreHooks() {
  if (diskHooksInstalled) {
    set_io_error_hook(savedIoErrorHook);
    set_volume_busy_hook(savedVolumeBusyHook);
    set_volume_state_hook(savedVolumeStateHook);
    diskHooksInstalled = false;
  }
  FXQuorvaneApp::restoreHooks();
}

int FXQFdiskApp::askIoError(uint32_t disk, uint32_t operation, uint32_t sector) {
  const stddisk* d = find_disk_by_number(disk);
  const uint32_t position = d ? d->disk_index() : 0;
  const bool waiting = getWaitCount() != 0;
  endWaitCursor(true);
  FXQMessageBoxRequest request;
  request.owner = getOwnerWindow();
  request.kind = 0;
  request.text = io_error_text(operation, sector, position);
  request.buttons = MBOX_TRY_AGAIN | MBOX_IGNORE | MBOX_IGNORE_ALL | MBOX_CANCEL;
  const int v = showMessageBox(request);
  if (waiting) beginWaitCursor();
  runWhileEvents(nullptr);
  switch (v) {
    case MBOX_TRY_AGAIN: return IO_RETRY;
    case MBOX_IGNORE: return IO_SKIP;
    case MBOX_IGNORE_ALL: return IO_SKIP_ALL;
    default:
      givenUpTransfer = io_given_up_text(operation, sector, position);
      return IO_GIVE_UP;
  }
}

int FXQFdiskApp::askVolumeBusy(void*, uint32_t, const char32_t*) { return 1; }

void FXQFdiskApp::onVolumeState(void*, uint32_t, uint32_t) { runWhileEvents(nullptr); }
