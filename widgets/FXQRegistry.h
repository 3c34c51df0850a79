// The program's settings store: one file beside the executable, read and written through
// the program's file objects.
//
// The file is the executable's path with the last path component's extension replaced by
// ".ini" ("/mnt/cdrom/bin/tool.exe" keeps its settings in "/mnt/cdrom/bin/tool.ini",
// "/opt/a.b/tool" in "/opt/a.b/tool.ini"). The registry it derives from writes it only
// when an entry changed, to a new file that is renamed over the old one, and the file is
// created without following a link planted at its name.
#pragma once

#include "toolkit/FXRegistry.h"

class FXQRegistry : public FXRegistry {
  FXDECLARE(FXQRegistry)
public:
  FXQRegistry(const FXWString& appname = FXWString(), const FXWString& vendor = FXWString());

  // The settings file of an executable; empty when the executable's path is unknown (the
  // settings then live in memory only).
  static FXWString settingsPath(const FXWString& executable);

  // File hooks: the handle is a file object of the resources layer.
  void openRead(void*& handle, const FXWString& path) override;
  void openWrite(void*& handle, const FXWString& path) override;
  // One line without its line feed and carriage returns, at most size - 1 bytes.
  bool readLine(char* buffer, FXint size, void* handle) override;
  bool close(void* handle) override;
  bool writeText(const char* text, void* handle) override;
  bool writeNewline(void* handle) override;
};
