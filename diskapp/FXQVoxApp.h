// The application layer that drives the disk engine for a GUI program. It starts the
// engine in a worker behind the splash, opens the local computer on request and checks
// that it has a usable disk (telling the user why not), turns the engine's call-backs
// into GUI updates under the GUI lock, puts locked volumes to the user, and commits the
// pending operations in a worker behind a pending dialog. What a commit did is taken from
// the engine: a commit that failed or stopped early is told to the user in words before
// commitOperations returns its non-zero outcome. The engine is reset at the end.
#pragma once

#include <cstdint>

#include "diskapp/FXQFdiskApp.h"
#include "diskapp/operation_lines.h"
#include "engine/engine_hooks.h"

class FXQVoxPendingDialog;

// The last error the engine reported through its error call-back.
struct FXQVoxErrorInfo {
  int code = 0;
  FXWString text;
};

class FXQVoxApp : public FXQFdiskApp {
  FXDECLARE(FXQVoxApp)
public:
  // The message of a link in the volume-lock dialog's text.
  enum { ID_LOCK_LINK = 2 };

  FXQVoxApp(const FXWString& name = FXWString(u""), const FXWString& vendor = FXWString(u""),
            const FXWString& className = FXWString(u""));
  ~FXQVoxApp() override;

  // Creates the toolkit's resources, installs the call-backs, then scanDisks.
  void create() override;
  // The base's teardown (call-backs restored, settings written), then the engine reset.
  void destroy() override;
  // -1 when the disk check at start-up failed.
  FXint run() override;
  void installHooks() override;
  void restoreHooks() override;

  int askIoError(uint32_t disk, uint32_t operation, uint32_t sector) override;
  // The volume-lock dialog; answers 5 (programs closed), 6 (retry), getLockFallback,
  // 4, or 1 (give up).
  int askVolumeBusy(void* context, uint32_t kind, const char32_t* text) override;
  void onVolumeState(void* context, uint32_t done, uint32_t total) override;

  // The engine's call-backs (always with the GUI lock held, but confirmOperation).
  virtual void onEngineProgress(int32_t volume, uint8_t flag, uint32_t done, uint32_t total);
  virtual void onEngineNotify(int32_t code);
  virtual void onEngineError(int32_t disk, int32_t partition, int32_t place, int32_t code,
                             const char* text, uint8_t flag);
  virtual void onStepProgress(uint32_t done, uint32_t total);
  virtual bool confirmOperation(uint32_t sequence, int32_t value, int32_t* id);
  virtual void releaseOperation(uint32_t key);
  virtual void getOperationInfo(uint32_t sequence, int32_t* user, int32_t* value, int32_t* id,
                                int32_t* out);
  // The text of an engine error code (0: the recorded code).
  virtual FXWString errorText(int code, const char* detail = nullptr);
  // Why no disk can be used, by the computer's scan status.
  virtual FXWString diskStateText(uint32_t status);
  // Milliseconds of a timed closing step after the last operation; 0: none.
  virtual FXuint getFinishDuration() { return 0; }
  virtual void onOperationsFinished();
  virtual FXQVoxPendingDialog* createPendingDialog();
  // The engine's start-up behind the splash or status window.
  virtual void scanDisks();
  // The engine's commit (worker thread).
  virtual int executeOperations();
  virtual int getLockMode() { return 0; }
  virtual int getLockFallback() { return 4; }
  // The option word of the engine's start-up.
  virtual FXuint getEngineOptions() { return 0; }
  // Whether the current computer has a usable disk; when not, it is closed and the
  // user is told why.
  virtual bool checkDisks();

  // Opens and checks the local computer unless it is open already (GUI thread).
  bool prepareDisks();
  // Creates and shows the pending dialog (976, or 977 for the alternative) without
  // running a loop; true at once when one exists.
  bool openPendingDialog(bool alternative);
  // Commits the pending operations behind the pending dialog. 0 when the engine wrote
  // every operation; otherwise the user has been told why, and the outcome is the
  // recorded engine error, COMMIT_CANCELLED, COMMIT_ENGINE_ERROR with the engine's own
  // code, or COMMIT_NO_DIALOG (engine_outcome.h).
  int commitOperations(bool alternative);
  // The words for a non-zero outcome of commitOperations.
  FXWString commitOutcomeText(int outcome);

  // The drive letter of a volume (with its colon), or empty; the engine's selection
  // stays as it was.
  FXWString volumeName(int32_t volume, bool withColon);
  // What a progress text says is being worked on: the volume's drive letter, else its
  // file system and disk, else the disks.
  FXWString progressSubject(int32_t volume);

  FXQVoxPendingDialog* getPendingDialog() const { return pendingDialog; }
  // The lines of the commit in progress: built when it starts, moved on by the engine's
  // notices, dropped when its worker has ended.
  const operation_line_list& getOperationLines() const { return operationLines; }
  operation_line_list& getOperationLines() { return operationLines; }
  bool disksAreUnusable() const { return disksUnusable; }
  const FXWString& getLockVolumeName() const { return lockVolumeName; }

  long onCmdLockLink(FXObject*, FXSelector, void*);

private:
  void hideStatusForQuestion(bool& statusShown);
  void showStatusAfterQuestion(bool statusShown);
  void showProgress(int message, int32_t volume, uint32_t done, uint32_t total, bool animate,
                    bool openFirst);

  FXQVoxPendingDialog* pendingDialog = nullptr;
  operation_line_list operationLines;
  FXQVoxErrorInfo errorInfo;
  bool disksUnusable = false;
  FXWString lockVolumeName;
  struct {
    progress_hook_fn progress = nullptr;
    notify_hook_fn notify = nullptr;
    error_hook_fn error = nullptr;
    subprogress_hook_fn subprogress = nullptr;
    confirm_hook_fn confirm = nullptr;
    release_hook_fn release = nullptr;
    operation_info_hook_fn operationInfo = nullptr;
  } savedEngineHooks;
  bool engineHooksInstalled = false;
  // The commit in progress saw the engine's closing notice after its last line.
  bool commitReachedEnd = false;
};
