// The recovery tool's application object: the application base with the tool's name and
// banner colour, the engine started without a computer (the disks are scanned when the
// wizard leaves its welcome page), the disk check and the commit of the pending restore
// operations in a worker thread.
#pragma once

#include "widgets/FXQuorvaneApp.h"

class recover_app : public FXQuorvaneApp {
public:
  recover_app();
  ~recover_app() override;

  void create() override;
  // Writes the settings, gives the screen back, then resets the engine.
  void destroy() override;
  FXColor getBannerColor() override { return 0xff660066; }
  void* getModalHandle() override;
  // With this option the engine's start-up opens no computer.
  virtual FXuint getEngineOptions() { return 0x200; }

  // Opens the local computer the first time and checks that a disk can be used; false
  // (the user has been told why) when none can.
  bool prepareDisks();
  // Writes the pending operations to the disks in a worker thread; 0 on success, else
  // the outcome code (the user has been told what failed).
  int commitOperations();
};
