// The application layer of the disk layer's questions: a sector that cannot be read or
// written, a volume that cannot be taken for exclusive use, and the progress of a volume
// state change. Each question reaches a virtual operation under the GUI lock on
// whichever thread the disk layer runs (a commit's worker or the GUI thread), so a
// question box runs its own modal loop there.
#pragma once

#include <cstdint>

#include "engine/disk_hooks.h"
#include "widgets/FXQuorvaneApp.h"

class FXQFdiskApp : public FXQuorvaneApp {
  FXDECLARE(FXQFdiskApp)
public:
  // The class string is accepted for the derived applications and not used.
  FXQFdiskApp(const FXWString& name = FXWString(u""), const FXWString& vendor = FXWString(u""),
              const FXWString& className = FXWString(u""));
  ~FXQFdiskApp() override;

  void installHooks() override;
  void restoreHooks() override;

  // A sector transfer failed: operation 2 read, 3 write, 4 verify, 5 check. Asks the
  // user and answers as the disk layer reads it (IO_RETRY, IO_SKIP, IO_SKIP_ALL or
  // IO_GIVE_UP for Cancel and a box closed without a choice). A given-up transfer is
  // kept, so that the failure it causes can be told with it.
  virtual int askIoError(uint32_t disk, uint32_t operation, uint32_t sector);
  // A volume cannot be locked: 1 (give up) here.
  virtual int askVolumeBusy(void* context, uint32_t kind, const char32_t* text);
  // Progress of a volume state change: only lets the GUI thread turn here.
  virtual void onVolumeState(void* context, uint32_t done, uint32_t total);

  // The words for the last transfer the user gave up on since the last clear (empty
  // for none): which sector of which disk, and what could not be done with it.
  const FXWString& getGivenUpTransfer() const { return givenUpTransfer; }
  void clearGivenUpTransfer() { givenUpTransfer = FXWString(); }

private:
  FXWString givenUpTransfer;
  io_error_hook_fn savedIoErrorHook = nullptr;
  volume_busy_hook_fn savedVolumeBusyHook = nullptr;
  volume_state_hook_fn savedVolumeStateHook = nullptr;
  bool diskHooksInstalled = false;
};

// The text of an I/O-error question: sector and 1-based disk position in the pattern
// of the operation (empty for an unknown operation).
FXWString io_error_text(uint32_t operation, uint32_t sector, uint32_t disk_position);
// The same transfer once the user cancelled on it (empty for an unknown operation).
FXWString io_given_up_text(uint32_t operation, uint32_t sector, uint32_t disk_position);
