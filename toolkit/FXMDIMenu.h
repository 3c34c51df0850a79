// The window menu of MDI frames: next and previous window, restore, minimise, maximise and
// close, all sent to the MDI client, which passes the frame commands to its active child.
// An entry with neither text nor icon is left out (next and previous carry no icon, so they
// appear only when the application gave them texts).
#pragma once

#include "toolkit/FXMenuPane.h"

class FXIcon;
class FXMDIClient;

class FXMDIMenu : public FXMenuPane {
  FXDECLARE(FXMDIMenu)
public:
  FXMDIMenu(FXWindow* owner, FXMDIClient* client);
  ~FXMDIMenu() override;

  FXIcon* getCloseIcon() const { return closeicon; }
  FXIcon* getMaximizeIcon() const { return maximizeicon; }
  FXIcon* getMinimizeIcon() const { return minimizeicon; }
  FXIcon* getRestoreIcon() const { return restoreicon; }

protected:
  FXMDIMenu() = default;
  FXIcon* closeicon = nullptr;
  FXIcon* maximizeicon = nullptr;
  FXIcon* minimizeicon = nullptr;
  FXIcon* restoreicon = nullptr;
};
