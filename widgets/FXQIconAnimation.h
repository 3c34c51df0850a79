// A small window that plays an animation stored as one image holding its frames side by
// side (a strip): every interval it shows the next frame, wrapping to the first.
//
// The frame timer runs only while the animation is started and the window and its
// ancestors are shown; hiding the window itself stops the animation (it stays stopped
// when shown again), hiding an ancestor only pauses it.
#pragma once

#include "toolkit/FXWindow.h"

class FXImage;
struct FXTimer;

enum : FXuint {
  ICONANIMATION_OWNED = 0x01000000,  // the window destroys and deletes its strip
};

class FXQIconAnimation : public FXWindow {
  FXDECLARE(FXQIconAnimation)
public:
  enum { ID_FRAME_TIMER = FXWindow::ID_LAST, ID_LAST };
  static const FXint DEFAULT_INTERVAL = 200;

  FXQIconAnimation(FXWindow* parent, FXuint opts = 0, FXint x = 0, FXint y = 0, FXint w = 0,
                   FXint h = 0);
  ~FXQIconAnimation() override;

  // A new strip and its frame count (0: square frames as high as the strip), then start.
  // Null stops the animation.
  void setIcon(FXImage* strip, FXint frames = 0);
  FXImage* getIcon() const { return strip; }
  // Milliseconds between frames; 0 means the default.
  void setInterval(FXint ms);
  FXint getInterval() const { return interval; }
  void start();
  void stop();
  bool isRunning() const { return running; }
  FXint getCurrentFrame() const { return current; }
  FXint getFrameCount() const { return count; }

  FXint getDefaultWidth() override { return strip ? frameWidth : 0; }
  FXint getDefaultHeight() override { return strip ? frameHeight : 0; }
  void show() override;
  void hide() override;
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

  long onFrameTimer(FXObject*, FXSelector, void*);
  long onCmdParentShown(FXObject*, FXSelector, void*);

protected:
  FXQIconAnimation() = default;

private:
  void resume();
  void arm();
  void removeTimer();

  FXImage* strip = nullptr;
  FXint current = 0;
  FXint count = 0;
  FXshort frameWidth = 0;
  FXshort frameHeight = 0;
  bool timerPending = false;
  FXint interval = DEFAULT_INTERVAL;
  bool running = false;
};
