// The screen's window: the root of the window tree, always shown. It adopts the graphics
// layer's root window and makes the root MDI client, the full-screen client in which every
// top-level window is a frame.
#pragma once

#include "toolkit/FXComposite.h"

class FXRootMDIClient;

class FXRootWindow : public FXComposite {
  FXDECLARE(FXRootWindow)
public:
  FXRootWindow(FXApp* app, FXVisual* visual);

  // Takes the screen's window and size and creates the children (the MDI client first).
  void create() override;
  void detach() override;
  // The top-level windows first, then the MDI client.
  void destroy() override;
  bool doesOverrideRedirect() const override { return true; }
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  // The screen does not move, resize or take the focus.
  void move(FXint, FXint) override {}
  // Until created, the application tells the root the screen's size this way.
  void position(FXint x, FXint y, FXint w, FXint h) override;
  void resize(FXint, FXint) override {}
  void setFocus() override {}
  void killFocus() override {}
  void enable() override {}
  void disable() override {}
  void layout() override { flags &= ~FLAG_DIRTY; }
  void recalc() override;
  FXRootMDIClient* getMDIClient() const { return client; }
  // Creates the MDI client ahead of the root when a top window is created first; false
  // when the screen holds no graphics-layer windows (the toolkit's memory display).
  bool createMDIClient();
  // The screen's size (the application sets it when the display opens).
  void setScreenSize(FXint w, FXint h);

protected:
  FXRootWindow() = default;
  FXRootMDIClient* client = nullptr;
};
