// The application's registry: the settings store bound to one settings file.
//
// The file is written only when the store was modified, and never over a file that
// exists but could not be read (its contents would be lost). A write goes to a temporary
// file beside the target that is renamed over it once complete, so a failed or
// interrupted write leaves the old file intact.
#pragma once

#include "toolkit/FXSettings.h"

class FXRegistry : public FXSettings {
  FXDECLARE(FXRegistry)
public:
  FXRegistry(const FXWString& appname = FXWString(), const FXWString& vendor = FXWString());

  // The file read and written; empty keeps the registry in memory only.
  void setPath(const FXWString& path) { file = path; }
  const FXWString& getPath() const { return file; }
  const FXWString& getAppKey() const { return applicationKey; }
  const FXWString& getVendorKey() const { return vendorKey; }

  // Reads the file, marking what it loads; false when it cannot be opened.
  virtual bool read();
  // Writes the file when modified (see above); true when nothing needed writing.
  virtual bool write();

private:
  FXWString applicationKey;
  FXWString vendorKey;
  FXWString file;
  bool unreadable;
};
