// Menu panes: vertical popups of menu entries (commands, captions, separators). The pane
// takes its own hot-key table from the popup, so an entry's underlined letter picks it
// while the pane is up.
#pragma once

#include "toolkit/FXPopup.h"

class FXMenuPane : public FXPopup {
  FXDECLARE(FXMenuPane)
public:
  FXMenuPane(FXWindow* owner, FXuint opts = 0);

protected:
  FXMenuPane() = default;
};
