/*
 * Keeps a range, a page and a position, converts between position and thumb pixels, and turns
 * button, motion, wheel and timer messages into moves reported to a target. A press chooses a
 * mode, which motion and the repeat timers then act on; a release or a lost grab ends it through
 * endMode, which stops the timers and sends the final value if anything moved. The setters are
 * silent, and moves during a mode go through moveTo, which notifies. layout derives the thumb's
 * place and size, and both the hit tests in press and the painting read them, so they must be
 * current before either runs.
 */
#include "toolkit/FXScrollbar.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXArrowButton.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXTheme.h"

// Wheel events carry 120 units a notch in their code, positive away from the user.
namespace {
const FXint kWheelNotch = 120;
}  // namespace

FXDEFMAP(FXScrollbar) FXScrollbarMap[] = {
    FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0, FXScrollbar::onLeftBtnPress),
    FXMAPFUNC(SEL_LEFTBUTTONRELEASE, 0, FXScrollbar::onLeftBtnRelease),
    FXMAPFUNC(SEL_MIDDLEBUTTONPRESS, 0, FXScrollbar::onMiddleBtnPress),
    FXMAPFUNC(SEL_MIDDLEBUTTONRELEASE, 0, FXScrollbar::onMiddleBtnRelease),
    FXMAPFUNC(SEL_RIGHTBUTTONPRESS, 0, FXScrollbar::onRightBtnPress),
    FXMAPFUNC(SEL_RIGHTBUTTONRELEASE, 0, FXScrollbar::onRightBtnRelease),
    FXMAPFUNC(SEL_MOTION, 0, FXScrollbar::onMotion),
    FXMAPFUNC(SEL_MOUSEWHEEL, 0, FXScrollbar::onMouseWheel),
    FXMAPFUNC(SEL_ENTER, 0, FXScrollbar::onEnter),
    FXMAPFUNC(SEL_LEAVE, 0, FXScrollbar::onLeave),
    FXMAPFUNC(SEL_UNGRABBED, 0, FXScrollbar::onUngrabbed),
    FXMAPFUNCS(SEL_TIMEOUT, FXScrollbar::ID_AUTOINC_LINE, FXScrollbar::ID_AUTODEC_PIX,
               FXScrollbar::onTimeScroll),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETVALUE, FXScrollbar::onCmdSetValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETINTVALUE, FXScrollbar::onCmdSetIntValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETINTVALUE, FXScrollbar::onCmdGetIntValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETINTRANGE, FXScrollbar::onCmdSetIntRange),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETINTRANGE, FXScrollbar::onCmdGetIntRange),
};
FXIMPLEMENT(FXScrollbar, FXWindow, FXScrollbarMap, ARRAYNUMBER(FXScrollbarMap))

FXScrollbar::FXScrollbar(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x,
                         FXint y, FXint w, FXint h)
    : FXWindow(p, opts, x, y, w, h) {
  flags |= FLAG_SHOWN;
  target = tgt;
  message = sel;
  if (app) {
    backColor = app->getBaseColor();
    hiliteColor = app->getHiliteColor();
    shadowColor = app->getShadowColor();
    borderColor = app->getBorderColor();
    arrowColor = app->getForeColor();
    FXint size = 15;
    // A theme's size counts only when the call succeeds and gives a positive number; otherwise the
    // member's default stays.
    if (app->getTheme() && app->getTheme()->getScrollbarSize(size) && size > 0) barsize = size;
  }
}

// Pending timeouts name this object as their receiver, so they must go before it does.
FXScrollbar::~FXScrollbar() { stopTimers(); }

FXint FXScrollbar::getDefaultWidth() {
  // A size of 15 gives 15 + 15 + 7 = 37 along the bar: two square arrow buttons and a short
  // trough.
  return isHorizontal() ? barsize + barsize + (barsize >> 1) : barsize;
}

FXint FXScrollbar::getDefaultHeight() {
  return isHorizontal() ? barsize : barsize + barsize + (barsize >> 1);
}

// The buttons are square until the bar is too short for two of them, then they share it: breadth
// 15 and length 20 give 10 each and no trough.
FXint FXScrollbar::getArrowLength() const { return FXMIN(breadth(), length() / 2); }

void FXScrollbar::layout() {
  FXint a = getArrowLength();
  FXint trough = FXMAX(length() - 2 * a, 0);
  if (range > page) {
    // The product is taken in 64 bits, since a large page times the trough can exceed an int. With
    // length 230, breadth 15, range 1000 and page 100, the arrows take 15 each, the trough is 200
    // and the thumb 20.
    FXint size = static_cast<FXint>(static_cast<FXlong>(page) * trough / range);
    // A thumb stays large enough to be grabbed, as long as the trough has room for it.
    size = FXMAX(size, FXMAX(breadth() / 2, 8));
    // The trough's limit comes after the minimum, so the thumb never outgrows a tiny trough.
    size = FXMIN(size, trough);
    thumbsize = size;
    // The divisor is above zero because range > page here. In the example above, position 450
    // gives 15 + 180 * 450 / 900 = 105.
    thumbpos = a + static_cast<FXint>(static_cast<FXlong>(trough - size) * pos / (range - page));
  } else {
    // Everything is visible: a thumb as long as the trough makes press skip the page and thumb
    // actions and paint leave the thumb out.
    thumbsize = trough;
    thumbpos = a;
  }
  flags &= ~FLAG_DIRTY;
}

void FXScrollbar::setRange(FXint r) {
  if (r < 1) r = 1;
  if (r == range) return;
  range = r;
  // The page is cut before the position because the position's limit depends on it. Range 100,
  // page 30 and position 70 cut to a range of 20 become page 20 and position 0.
  if (page > range) page = range;
  if (pos > range - page) pos = range - page;
  layout();
  update();
}

void FXScrollbar::setPage(FXint p) {
  if (p < 1) p = 1;
  // The page is held to the range of the moment, so when both grow the range must be set first: a
  // page of 150 against a range of 100 becomes 100 and stays so when the range grows later.
  if (p > range) p = range;
  if (p == page) return;
  page = p;
  if (pos > range - page) pos = range - page;
  layout();
  update();
}

void FXScrollbar::setLine(FXint l) { line = FXMAX(l, 1); }

void FXScrollbar::setPosition(FXint p) {
  if (p > range - page) p = range - page;
  if (p < 0) p = 0;
  // Without a change there is no layout either, so a thumb that a drag has placed by the pixel
  // stays put.
  if (p == pos) return;
  pos = p;
  layout();
  update();
}

void FXScrollbar::setHiliteColor(FXColor c) {
  if (c != hiliteColor) {
    hiliteColor = c;
    update();
  }
}

void FXScrollbar::setShadowColor(FXColor c) {
  if (c != shadowColor) {
    shadowColor = c;
    update();
  }
}

void FXScrollbar::setBorderColor(FXColor c) {
  if (c != borderColor) {
    borderColor = c;
    update();
  }
}

void FXScrollbar::setArrowColor(FXColor c) {
  if (c != arrowColor) {
    arrowColor = c;
    update();
  }
}

void FXScrollbar::setScrollbarStyle(FXuint style) {
  FXuint mask = SCROLLBAR_HORIZONTAL | SCROLLBAR_WHEELJUMP;
  // Just these two bits are taken from style; the window's other options are kept. A change of
  // direction swaps the default width and height, hence the recalc.
  FXuint opts = (options & ~mask) | (style & mask);
  if (opts != options) {
    options = opts;
    recalc();
    update();
  }
}

void FXScrollbar::setBarSize(FXint size) {
  size = FXMAX(size, 1);
  if (size != barsize) {
    barsize = size;
    recalc();
  }
}

// One mode runs at a time, so at most one bit comes back. Both drags report the thumb, even a fine
// drag that began elsewhere on the bar.
FXuchar FXScrollbar::getPressedParts() const {
  switch (mode) {
    case MODE_INC: return SCROLLBAR_PRESSED_INC;
    case MODE_DEC: return SCROLLBAR_PRESSED_DEC;
    case MODE_PAGE_INC: return SCROLLBAR_PRESSED_PAGE_INC;
    case MODE_PAGE_DEC: return SCROLLBAR_PRESSED_PAGE_DEC;
    case MODE_DRAG:
    case MODE_FINE_DRAG: return SCROLLBAR_PRESSED_THUMB;
    default: return 0;
  }
}

FXint FXScrollbar::along(const FXEvent* ev) const {
  if (!ev) return 0;
  return isHorizontal() ? ev->win_x : ev->win_y;
}

FXint FXScrollbar::positionForThumb(FXint t) const {
  // The inverse of the thumb placement in layout, rounded to the nearest unit by adding half the
  // travel. With a travel of 180 and 900 positions, a thumb at 105 behind an arrow of 15 gives (90
  // * 900 + 90) / 180 = 450.
  FXint travel = FXMAX(length() - 2 * getArrowLength(), 0) - thumbsize;
  if (travel <= 0 || range <= page) return 0;
  FXlong off = t - getArrowLength();
  return static_cast<FXint>((off * (range - page) + travel / 2) / travel);
}

void FXScrollbar::moveTo(FXint p) {
  FXint old = pos;
  setPosition(p);
  // Compared after clamping, so an arrow held down at the end of the range sends nothing more.
  if (pos == old) return;
  flags |= FLAG_CHANGED;
  if (target) target->handle(this, FXSEL(SEL_CHANGED, message), fxintToData(pos));
}

void FXScrollbar::stopTimers() {
  if (!app) return;
  // Relies on the timer ids being consecutive, as the range entry in the message map does; a new
  // repeat timer needs an id between these two.
  for (FXint id = ID_AUTOINC_LINE; id <= ID_AUTODEC_PIX; ++id)
    app->removeTimeout(this, static_cast<FXSelector>(id));
}

// The held button is up (or the grab lost): the thumb snaps to the position, and a target
// that heard the position move hears the final one.
void FXScrollbar::endMode() {
  stopTimers();
  mode = MODE_NONE;
  // Puts back the flag that press cleared for the length of the action.
  flags |= FLAG_UPDATE;
  layout();
  update();
  if (flags & FLAG_CHANGED) {
    // Cleared before the call, so that ending a mode again from inside the handler does not send
    // the command twice.
    flags &= ~FLAG_CHANGED;
    if (target) target->handle(this, FXSEL(SEL_COMMAND, message), fxintToData(pos));
  }
}

long FXScrollbar::press(FXuint type, void* ptr, bool jump, bool fine, FXuint releaseType) {
  flags &= ~FLAG_TIP;
  if (!isEnabled()) return 0;
  // A press the target takes leaves no grab and no mode behind.
  if (target && target->handle(this, FXSEL(type, message), ptr)) return 1;
  const FXEvent* ev = static_cast<FXEvent*>(ptr);
  // held is left as it is, so the release of the first button still ends the action.
  if (mode != MODE_NONE) return 1;  // another button is already held
  held = releaseType;
  if (!grabbed()) grab();
  // Clearing FLAG_CHANGED makes the final command depend on moves of this press alone.
  flags &= ~(FLAG_UPDATE | FLAG_CHANGED);
  FXint c = along(ev);
  cursor = c;
  FXint a = getArrowLength();
  FXint trough = FXMAX(length() - 2 * a, 0);
  // Shift or Control turns an arrow's line steps into steps of one unit, for the first move and
  // the repeats alike.
  bool small = ev && (ev->state & (SHIFTMASK | CONTROLMASK));
  FXint delay = app ? static_cast<FXint>(app->getScrollDelay()) : 600;
  if (fine) {
    mode = MODE_FINE_DRAG;
    dragpoint = c;
    dragpos = pos;
  } else if (c < a) {
    mode = MODE_DEC;
    // The first step happens at once and the timer repeats it after the delay: position 50 with a
    // line of 5 goes to 45 straight away.
    moveTo(pos - (small ? 1 : line));
    if (app) app->addTimeout(delay, this, small ? ID_AUTODEC_PIX : ID_AUTODEC_LINE);
  } else if (c >= length() - a) {
    mode = MODE_INC;
    moveTo(pos + (small ? 1 : line));
    if (app) app->addTimeout(delay, this, small ? ID_AUTOINC_PIX : ID_AUTOINC_LINE);
  } else if (thumbsize < trough) {
    // When the thumb fills the trough this branch is not reached: the bar is grabbed but has no
    // mode, which release allows for.
    if (jump) {
      // The thumb's middle jumps to the pointer, then follows it.
      mode = MODE_DRAG;
      dragpoint = thumbsize / 2;
      // Keeps the whole thumb inside the trough. With arrows of 15, a trough of 200 and a thumb of
      // 20, a click at 120 puts its start at 110, and one at 20 puts it at 15 rather than 10.
      FXint t = FXMAX(a, FXMIN(c - dragpoint, a + trough - thumbsize));
      thumbpos = t;
      moveTo(positionForThumb(t));
      // Set again because a changed position runs layout, which moves the thumb to the exact place
      // of the rounded position. With 4 positions over a travel of 180, 110 means position 2,
      // whose own place is 105.
      thumbpos = t;
    } else if (c < thumbpos) {
      mode = MODE_PAGE_DEC;
      moveTo(pos - page);
      if (app) app->addTimeout(delay, this, ID_AUTODEC_PAGE);
    } else if (c >= thumbpos + thumbsize) {
      mode = MODE_PAGE_INC;
      moveTo(pos + page);
      if (app) app->addTimeout(delay, this, ID_AUTOINC_PAGE);
    } else if (ev && (ev->state & CONTROLMASK)) {
      mode = MODE_FINE_DRAG;
      dragpoint = c;
      dragpos = pos;
    } else {
      mode = MODE_DRAG;
      // Remembering where in the thumb it was caught keeps it from jumping at the first motion.
      dragpoint = c - thumbpos;
    }
  }
  update();
  return 1;
}

long FXScrollbar::release(const FXEvent* ev, FXuint type) {
  // No mode and no grab means the press did not start anything here, for example because the
  // target took it.
  if (mode == MODE_NONE && !grabbed()) return isEnabled() ? 1 : 0;
  if (mode != MODE_NONE && type != held) return 1;  // not the button that started it
  ungrab();
  long taken = target && target->handle(this, FXSEL(type, message), const_cast<FXEvent*>(ev));
  // A target that takes the release gets no final command, but endMode still has to clean up.
  if (taken) flags &= ~FLAG_CHANGED;
  endMode();
  return 1;
}

long FXScrollbar::onLeftBtnPress(FXObject*, FXSelector, void* ptr) {
  return press(SEL_LEFTBUTTONPRESS, ptr, false, false, SEL_LEFTBUTTONRELEASE);
}

long FXScrollbar::onLeftBtnRelease(FXObject*, FXSelector, void* ptr) {
  return release(static_cast<FXEvent*>(ptr), SEL_LEFTBUTTONRELEASE);
}

long FXScrollbar::onMiddleBtnPress(FXObject*, FXSelector, void* ptr) {
  // The jump matters only in the trough; on an arrow the middle button steps as the left one does.
  return press(SEL_MIDDLEBUTTONPRESS, ptr, true, false, SEL_MIDDLEBUTTONRELEASE);
}

long FXScrollbar::onMiddleBtnRelease(FXObject*, FXSelector, void* ptr) {
  return release(static_cast<FXEvent*>(ptr), SEL_MIDDLEBUTTONRELEASE);
}

long FXScrollbar::onRightBtnPress(FXObject*, FXSelector, void* ptr) {
  // press tests fine before the pointer's place, so a right press over an arrow drags as well
  // instead of stepping.
  return press(SEL_RIGHTBUTTONPRESS, ptr, false, true, SEL_RIGHTBUTTONRELEASE);
}

long FXScrollbar::onRightBtnRelease(FXObject*, FXSelector, void* ptr) {
  return release(static_cast<FXEvent*>(ptr), SEL_RIGHTBUTTONRELEASE);
}

long FXScrollbar::onMotion(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled() || mode == MODE_NONE) return 0;
  FXint c = along(static_cast<FXEvent*>(ptr));
  // Noted in every mode, because the paging timers compare it with the thumb to decide whether to
  // go on.
  cursor = c;
  if (mode == MODE_DRAG) {
    FXint a = getArrowLength();
    FXint trough = FXMAX(length() - 2 * a, 0);
    FXint t = FXMAX(a, FXMIN(c - dragpoint, a + trough - thumbsize));
    // The thumb follows the pointer to the pixel; the position is what that place means.
    moveTo(positionForThumb(t));
    // moveTo may have run layout and snapped the thumb, so it is put back under the pointer. The
    // repaint is also needed when the thumb moves a few pixels without reaching another position.
    if (t != thumbpos) {
      thumbpos = t;
      update();
    }
    return 1;
  }
  if (mode == MODE_FINE_DRAG) {
    // Counted from the start of the drag and not from the last motion, so pixels past an end are
    // not lost: from position 50 at pointer 200, pointer 230 means 80.
    moveTo(dragpos + (c - dragpoint));
    return 1;
  }
  return 1;
}

long FXScrollbar::onMouseWheel(FXObject*, FXSelector, void* ptr) {
  FXEvent* ev = static_cast<FXEvent*>(ptr);
  if (!isEnabled() || !ev) return 0;
  if (target && target->handle(this, FXSEL(SEL_MOUSEWHEEL, message), ptr)) return 1;
  // The wheel is swallowed while a button action runs, so it cannot shift the position under a
  // drag.
  if (mode != MODE_NONE) return 1;
  FXint jump;
  if ((options & SCROLLBAR_WHEELJUMP) || (ev->state & CONTROLMASK))
    jump = page;
  else
    jump = FXMAX(app ? app->getWheelLines() : 1, 1) * line;
  // A positive code goes towards the start. With 3 wheel lines of 5 units, a full notch takes 100
  // to 85, and half a notch, 60 * 15 / 120 = 7 in whole numbers, takes it to 93.
  FXlong p = pos - static_cast<FXlong>(ev->code) * jump / kWheelNotch;
  FXint old = pos;
  // Cut to -1 .. range while still 64 bits wide, so that narrowing cannot wrap; setPosition then
  // applies the real limits.
  setPosition(static_cast<FXint>(FXMAX(FXMIN(p, static_cast<FXlong>(range)), -1LL)));
  if (pos != old && target) target->handle(this, FXSEL(SEL_COMMAND, message), fxintToData(pos));
  return 1;
}

long FXScrollbar::onEnter(FXObject* sender, FXSelector sel, void* ptr) {
  FXWindow::onEnter(sender, sel, ptr);  // tips, help and the target hear the crossing
  hot = true;
  // hot is recorded in any case, but a repaint is worth it only for a theme whose look follows the
  // pointer.
  if (app && app->getTheme() && app->getTheme()->hasHotTracking()) update();
  return 1;
}

long FXScrollbar::onLeave(FXObject* sender, FXSelector sel, void* ptr) {
  FXWindow::onLeave(sender, sel, ptr);  // tips, help and the target hear the crossing
  hot = false;
  if (app && app->getTheme() && app->getTheme()->hasHotTracking()) update();
  return 1;
}

long FXScrollbar::onUngrabbed(FXObject*, FXSelector, void*) {
  // A grab lost with the button still down ends the action as a release would, final command
  // included. If the mode has already ended, nothing is sent again.
  if (mode != MODE_NONE) endMode();
  flags |= FLAG_UPDATE;
  return 1;
}

long FXScrollbar::onTimeScroll(FXObject*, FXSelector sel, void*) {
  FXint id = FXSELID(sel);
  FXint step = 0;
  switch (id) {
    case ID_AUTOINC_LINE: step = line; break;
    case ID_AUTODEC_LINE: step = -line; break;
    case ID_AUTOINC_PIX: step = 1; break;
    case ID_AUTODEC_PIX: step = -1; break;
    // Paging stops while the thumb has reached the pointer.
    case ID_AUTOINC_PAGE: step = cursor >= thumbpos + thumbsize ? page : 0; break;
    // With a step of 0 the timer still goes on, so paging resumes if the pointer, held down, moves
    // past the thumb again.
    case ID_AUTODEC_PAGE: step = cursor < thumbpos ? -page : 0; break;
  }
  bool inc = id == ID_AUTOINC_LINE || id == ID_AUTOINC_PIX;
  bool dec = id == ID_AUTODEC_LINE || id == ID_AUTODEC_PIX;
  // Each timer belongs to one mode; the line and unit timers of a direction share theirs.
  bool live = (inc && mode == MODE_INC) || (dec && mode == MODE_DEC) ||
              (id == ID_AUTOINC_PAGE && mode == MODE_PAGE_INC) ||
              (id == ID_AUTODEC_PAGE && mode == MODE_PAGE_DEC);
  if (!live) return 1;  // a timer outliving its press
  if (step) moveTo(pos + step);
  // Re-armed at every firing, now with the scroll speed in place of the longer first delay press
  // used.
  if (app) app->addTimeout(static_cast<FXint>(app->getScrollSpeed()), this, static_cast<FXSelector>(id));
  return 1;
}

long FXScrollbar::onCmdSetValue(FXObject*, FXSelector, void* ptr) {
  // The number travels in the pointer itself, where ID_SETINTVALUE passes the address of one. Both
  // set silently, so a target that echoes a value back causes no loop.
  setPosition(fxdataToInt(ptr));
  return 1;
}

long FXScrollbar::onCmdSetIntValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) setPosition(*static_cast<FXint*>(ptr));
  return 1;
}

long FXScrollbar::onCmdGetIntValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) *static_cast<FXint*>(ptr) = getPosition();
  return 1;
}

// Ranges are pairs (low, high); a scroll bar always starts at 0, so high is its range.
long FXScrollbar::onCmdSetIntRange(FXObject*, FXSelector, void* ptr) {
  // ptr must point to two integers; the low one is ignored.
  if (ptr) setRange(static_cast<FXint*>(ptr)[1]);
  return 1;
}

long FXScrollbar::onCmdGetIntRange(FXObject*, FXSelector, void* ptr) {
  if (ptr) {
    static_cast<FXint*>(ptr)[0] = 0;
    static_cast<FXint*>(ptr)[1] = getRange();
  }
  return 1;
}

// ---- the stock look ------------------------------------------------------------------

void FXScrollbar::drawButton(FXDC& dc, FXint x, FXint y, FXint w, FXint h, bool down) {
  if (w <= 0 || h <= 0) return;
  dc.setForeground(backColor);
  dc.fillRectangle(x, y, w, h);
  if (down) {
    // Pressed: flat, in a shadow outline.
    dc.setForeground(shadowColor);
    dc.fillRectangle(x, y, w, 1);
    dc.fillRectangle(x, y, 1, h);
    dc.fillRectangle(x, y + h - 1, w, 1);
    dc.fillRectangle(x + w - 1, y, 1, h);
    return;
  }
  // The bevel lies one pixel in and needs more than 2 pixels each way to have any extent. The
  // shadow is drawn after the highlight and so wins the corners they share.
  if (w > 2 && h > 2) {
    dc.setForeground(hiliteColor);
    dc.fillRectangle(x + 1, y + 1, w - 2, 1);
    dc.fillRectangle(x + 1, y + 1, 1, h - 2);
    dc.setForeground(shadowColor);
    dc.fillRectangle(x + 1, y + h - 2, w - 2, 1);
    dc.fillRectangle(x + w - 2, y + 1, 1, h - 2);
  }
  // The dark border runs along the bottom and right edges only, which makes the button look
  // raised.
  dc.setForeground(borderColor);
  dc.fillRectangle(x, y + h - 1, w, 1);
  dc.fillRectangle(x + w - 1, y, 1, h);
}

namespace {
// A triangle centred in the box: its base odd, (side - 7) at most; a pressed arrow sits one
// pixel right and down.
void arrow(FXDC& dc, FXColor c, FXint x, FXint y, FXint w, FXint h, bool down, FXint dir) {
  const FXint side = FXMIN(w, h);
  // Setting the lowest bit makes the base odd, so that the tip can be a single centred pixel. A
  // side of 15 gives 8 | 1 = 9 and a height of 5; a side under 7 gives a negative number, raised
  // to 1.
  const FXint base = FXMAX((side - 7) | 1, 1);
  const FXint tall = (base + 1) / 2;
  const bool vertical = dir == ARROWGLYPH_UP || dir == ARROWGLYPH_DOWN;
  // Arrows pointing left or right stand on their side, so base and height change places between
  // the axes.
  FXint bx = vertical ? x + (w - base) / 2 : x + (w - tall) / 2;
  FXint by = vertical ? y + (h - tall) / 2 : y + (h - base) / 2;
  if (down) {
    ++bx;
    ++by;
  }
  dc.setForeground(c);
  fxdrawArrowGlyph(dc, bx, by, base, dir);
}
}  // namespace

void FXScrollbar::drawUpArrow(FXDC& dc, FXint x, FXint y, FXint w, FXint h, bool down) {
  arrow(dc, arrowColor, x, y, w, h, down, ARROWGLYPH_UP);
}
void FXScrollbar::drawDownArrow(FXDC& dc, FXint x, FXint y, FXint w, FXint h, bool down) {
  arrow(dc, arrowColor, x, y, w, h, down, ARROWGLYPH_DOWN);
}
void FXScrollbar::drawLeftArrow(FXDC& dc, FXint x, FXint y, FXint w, FXint h, bool down) {
  arrow(dc, arrowColor, x, y, w, h, down, ARROWGLYPH_LEFT);
}
void FXScrollbar::drawRightArrow(FXDC& dc, FXint x, FXint y, FXint w, FXint h, bool down) {
  arrow(dc, arrowColor, x, y, w, h, down, ARROWGLYPH_RIGHT);
}

void FXScrollbar::paint(FXDC& dc, FXint, FXint, FXint, FXint) {
  const bool horiz = isHorizontal();
  const FXint L = length(), B = breadth();
  const FXint a = getArrowLength();
  const FXint trough = FXMAX(L - 2 * a, 0);
  // A rectangle along the bar: offset o and extent n on the length axis.
  auto rect = [&](FXint o, FXint n, FXint& x, FXint& y, FXint& w, FXint& h) {
    if (horiz) {
      x = o, y = 0, w = n, h = B;
    } else {
      x = 0, y = o, w = B, h = n;
    }
  };
  FXint x, y, w, h;
  // The trough in the grey stipple; the part being paged through is darker.
  auto troughPart = [&](FXint o, FXint n, bool pressed) {
    if (n <= 0) return;
    // Paging is shown by changing both stipple colours, so the pattern stays and only its tone
    // darkens.
    dc.setForeground(pressed ? backColor : hiliteColor);
    dc.setBackground(pressed ? shadowColor : backColor);
    rect(o, n, x, y, w, h);
    dc.fillRectangle(x, y, w, h);
  };
  dc.setStipple(STIPPLE_GRAY);
  dc.setFillStyle(FILL_OPAQUESTIPPLED);
  if (thumbsize < trough) {
    troughPart(a, thumbpos - a, mode == MODE_PAGE_DEC);
    // With length 230, arrows of 15 and a thumb of 20 at 105, the parts are 90 before and 230 - 15
    // - 105 - 20 = 90 after; a thumb at either end leaves one of them empty, which troughPart
    // skips.
    troughPart(thumbpos + thumbsize, L - a - thumbpos - thumbsize, mode == MODE_PAGE_INC);
  } else {
    troughPart(a, trough, false);
  }
  // Back to solid before the thumb and buttons, which would otherwise be filled with the stipple.
  dc.setFillStyle(FILL_SOLID);
  if (thumbsize < trough) {
    rect(thumbpos, thumbsize, x, y, w, h);
    drawButton(dc, x, y, w, h, false);
  }
  rect(0, a, x, y, w, h);
  drawButton(dc, x, y, w, h, mode == MODE_DEC);
  if (horiz)
    drawLeftArrow(dc, x, y, w, h, mode == MODE_DEC);
  else
    drawUpArrow(dc, x, y, w, h, mode == MODE_DEC);
  rect(L - a, a, x, y, w, h);
  drawButton(dc, x, y, w, h, mode == MODE_INC);
  if (horiz)
    drawRightArrow(dc, x, y, w, h, mode == MODE_INC);
  else
    drawDownArrow(dc, x, y, w, h, mode == MODE_INC);
}

void FXScrollbar::paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  FXTheme* theme = app ? app->getTheme() : nullptr;
  auto* wdc = dynamic_cast<FXDCWindow*>(&dc);
  // The stock look is used when there is no theme, when the theme declines, or when dc is not an
  // FXDCWindow, which drawScrollbar is handed.
  if (theme && wdc && theme->drawScrollbar(*wdc, this, getPressedParts(), thumbpos, thumbsize))
    return;
  paint(dc, x, y, w, h);
}

// ---- the corner ----------------------------------------------------------------------

FXIMPLEMENT(FXScrollCorner, FXWindow, nullptr, 0)

FXScrollCorner::FXScrollCorner(FXComposite* p) : FXWindow(p) {
  flags |= FLAG_SHOWN;
  // Takes the same base colour as the bars, so the corner blends in with their buttons.
  if (app) backColor = app->getBaseColor();
}
