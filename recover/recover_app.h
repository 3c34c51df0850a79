// The recovery tool's application object: the disk application with the tool's name and
// banner colour, whose engine start-up opens no computer (the disks are scanned when the
// wizard leaves its welcome page). The disk check, the engine's call-backs, the questions
// about disk errors and the commit behind the pending dialog are the disk application's.
#pragma once

#include "diskapp/FXQVoxApp.h"
#include "engine/engine.h"

class recover_app : public FXQVoxApp {
public:
  recover_app();
  ~recover_app() override;

  FXColor getBannerColor() override { return 0xff660066; }
  void* getModalHandle() override;
  FXuint getEngineOptions() override { return START_NO_LOCAL_COMPUTER; }
};
