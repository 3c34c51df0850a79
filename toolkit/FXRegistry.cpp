#include "toolkit/FXRegistry.h"

#include <unistd.h>

#include "toolkit/fxwchar.h"

FXIMPLEMENT(FXRegistry, FXSettings, nullptr, 0)

FXRegistry::FXRegistry(const FXWString& appname, const FXWString& vendor)
    : applicationKey(appname), vendorKey(vendor), unreadable(false) {}

bool FXRegistry::read() {
  if (file.isEmpty()) return false;
  if (parseFile(file, true)) {
    unreadable = false;
    return true;
  }
  // A file that is there but cannot be read must not be replaced by our defaults.
  unreadable = fxwaccess(file, F_OK) == 0;
  return false;
}

bool FXRegistry::write() {
  if (file.isEmpty() || !isModified()) return true;
  if (unreadable) return false;
  FXWString temp = file + FXWString(u".new");
  fxwremove(temp);
  bool opened = false;
  bool ok = unparseFile(temp, &opened);
  if (!opened) {
    // Nothing to write: an existing file stays as it is.
    if (ok) setModified(false);
    return ok;
  }
  if (!ok || fxwrename(temp, file) != 0) {
    fxwremove(temp);
    return false;
  }
  setModified(false);
  return true;
}
