/*
 * Steps through the frames of a strip with a timeout that is armed again after each tick. Setting
 * a strip computes the frame count and starts the animation; paint then copies the current frame's
 * part of the strip. running records whether the animation is started and timerPending whether a
 * timeout is outstanding, so a pause can drop the timer and a later resume knows to set it again.
 */
#include "widgets/FXQIconAnimation.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXImage.h"

// clang-format off
FXDEFMAP(FXQIconAnimation) FXQIconAnimationMap[] = {
  //________Message_Type______ID_____________________________________Message_Handler________
  FXMAPFUNC(SEL_TIMEOUT,  FXQIconAnimation::ID_FRAME_TIMER,  FXQIconAnimation::onFrameTimer),
  FXMAPFUNC(SEL_COMMAND,  FXWindow::ID_PARENT_SHOWN,         FXQIconAnimation::onCmdParentShown),
};
// clang-format on

FXIMPLEMENT(FXQIconAnimation, FXWindow, FXQIconAnimationMap, ARRAYNUMBER(FXQIconAnimationMap))

FXQIconAnimation::FXQIconAnimation(FXWindow* parent, FXuint opts, FXint x, FXint y, FXint w,
                                   FXint h)
    : FXWindow(parent, opts, x, y, w, h) {
  backColor = getApp()->getBaseColor();
}

FXQIconAnimation::~FXQIconAnimation() {
  removeTimer();
  if (strip && (options & ICONANIMATION_OWNED)) {
    strip->destroy();
    delete strip;
  }
  strip = nullptr;
}

void FXQIconAnimation::removeTimer() {
  if (timerPending) getApp()->removeTimeout(this, FXSEL(SEL_TIMEOUT, ID_FRAME_TIMER));
  timerPending = false;
}

// A single frame needs no timer, and the timerPending test keeps repeated start or resume calls
// from stacking timeouts.
void FXQIconAnimation::arm() {
  if (count > 1 && !timerPending) {
    getApp()->addTimeout(interval, this, FXSEL(SEL_TIMEOUT, ID_FRAME_TIMER));
    timerPending = true;
  }
}

void FXQIconAnimation::setIcon(FXImage* s, FXint frames) {
  if (s == strip) return;
  // An owned strip is freed before the new one is taken, which is why the same pointer has to
  // return early above.
  if (strip && (options & ICONANIMATION_OWNED)) {
    strip->destroy();
    delete strip;
    strip = nullptr;
    update();
  }
  strip = s;
  if (!strip) {
    stop();
    count = 0;
    recalc();
    return;
  }
  strip->create();
  const FXint sw = strip->getWidth(), sh = strip->getHeight();
  if (frames > 0) {
    count = frames;
  } else {
    // Square frames; a strip narrower than it is high still holds one (cut) frame, so that
    // nothing below divides by zero.
    count = sh > 0 ? sw / sh : 0;
    if (count < 1) count = 1;
  }
  recalc();
  start();
}

// A timeout already waiting is withdrawn and set again with the new interval; with none waiting,
// the new value applies from the next arm().
void FXQIconAnimation::setInterval(FXint ms) {
  if (ms <= 0) ms = DEFAULT_INTERVAL;
  if (ms == interval) return;
  interval = ms;
  const bool pending = timerPending;
  removeTimer();
  if (pending && strip) arm();
}

void FXQIconAnimation::start() {
  if (!strip) return;
  strip->create();
  if (count < 1) count = 1;
  // A strip 384 wide with 12 frames gives frames 32 wide.
  frameWidth = static_cast<FXshort>(strip->getWidth() / count);
  frameHeight = static_cast<FXshort>(strip->getHeight());
  current = 0;
  arm();
  running = true;
  update();
}

void FXQIconAnimation::stop() {
  removeTimer();
  running = false;
}

void FXQIconAnimation::resume() {
  if (running) arm();
}

void FXQIconAnimation::show() {
  if (!shown()) resume();
  FXWindow::show();
}

void FXQIconAnimation::hide() {
  if (shown()) stop();
  FXWindow::hide();
}

long FXQIconAnimation::onFrameTimer(FXObject*, FXSelector, void*) {
  // The timeout that fired is used up; if the flag stayed set, arm() would refuse to set the next
  // one.
  timerPending = false;
  if (++current >= count) current = 0;
  arm();
  update();
  return 1;
}

// A null ptr means an ancestor was hidden: only the timer goes and running stays set, so the next
// non-null message resumes at the same frame.
long FXQIconAnimation::onCmdParentShown(FXObject* sender, FXSelector sel, void* ptr) {
  if (shown()) {
    if (ptr)
      resume();
    else
      removeTimer();
  }
  return FXWindow::onCmdParentShown(sender, sel, ptr);
}

void FXQIconAnimation::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  if (!strip) {
    if (isWindowless()) return;
    dc.setForeground(backColor);
    dc.fillRectangle(x, y, w, h);
    return;
  }
  if (!isWindowless()) {
    dc.setForeground(backColor);
    dc.fillRectangle(x, y, w, h);
  }
  dc.setBackground(backColor);
  FXBlendOptions blend{static_cast<FXuchar>(isWindowless() ? 1 : 0), 0, 0, 0};
  FXRectangle frame{0, 0, frameWidth, frameHeight};
  if (auto* wdc = dynamic_cast<FXDCWindow*>(&dc))
    wdc->blendImage(frame, strip, frameWidth * current, 0, blend);
}
