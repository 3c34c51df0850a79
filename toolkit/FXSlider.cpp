/*
 * Draws an integer slider and turns mouse, wheel, key, timer and value messages into changes of
 * one clamped value. User actions go through moveTo, which calls setValue and then tells the
 * target; the value messages call setValue directly and so stay silent. headPosOf and
 * valueOfHeadPos convert between values and pixels, and both take their geometry from
 * getTrackArea, so drawing and hit testing agree. A press sets pressMode, which motion, the timer
 * and the release consult, and endPress puts the slider back to idle. headpos caches the head's
 * place and is refreshed by layout, painting, a left press and value or range changes.
 */
#include "toolkit/FXSlider.h"

#include <cmath>
#include <cstdint>

#include "toolkit/FXApp.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXTheme.h"
#include "toolkit/fxdiag.h"
#include "toolkit/fxkeys.h"

// ID_AUTOSLIDE is the timer that onLeftBtnPress starts and onAutoSlide renews; its selector must
// match the one given to addTimeout and removeTimeout.
FXDEFMAP(FXSlider) FXSliderMap[] = {
    FXMAPFUNC(SEL_MOTION, 0, FXSlider::onMotion),
    FXMAPFUNC(SEL_MOUSEWHEEL, 0, FXSlider::onMouseWheel),
    FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0, FXSlider::onLeftBtnPress),
    FXMAPFUNC(SEL_LEFTBUTTONRELEASE, 0, FXSlider::onLeftBtnRelease),
    FXMAPFUNC(SEL_MIDDLEBUTTONPRESS, 0, FXSlider::onMiddleBtnPress),
    FXMAPFUNC(SEL_MIDDLEBUTTONRELEASE, 0, FXSlider::onMiddleBtnRelease),
    FXMAPFUNC(SEL_KEYPRESS, 0, FXSlider::onKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, 0, FXSlider::onKeyRelease),
    FXMAPFUNC(SEL_FOCUSIN, 0, FXSlider::onFocusIn),
    FXMAPFUNC(SEL_FOCUSOUT, 0, FXSlider::onFocusOut),
    FXMAPFUNC(SEL_ENTER, 0, FXSlider::onEnter),
    FXMAPFUNC(SEL_LEAVE, 0, FXSlider::onLeave),
    FXMAPFUNC(SEL_UNGRABBED, 0, FXSlider::onUngrabbed),
    FXMAPFUNC(SEL_TIMEOUT, FXSlider::ID_AUTOSLIDE, FXSlider::onAutoSlide),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETVALUE, FXSlider::onCmdSetValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETINTVALUE, FXSlider::onCmdSetIntValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETINTVALUE, FXSlider::onCmdGetIntValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETREALVALUE, FXSlider::onCmdSetRealValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETREALVALUE, FXSlider::onCmdGetRealValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETINTRANGE, FXSlider::onCmdSetIntRange),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETINTRANGE, FXSlider::onCmdGetIntRange),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETREALRANGE, FXSlider::onCmdSetRealRange),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETREALRANGE, FXSlider::onCmdGetRealRange),
    FXMAPFUNC(SEL_UPDATE, FXWindow::ID_QUERY_TIP, FXSlider::onQueryTip),
};
FXIMPLEMENT(FXSlider, FXFrame, FXSliderMap, ARRAYNUMBER(FXSliderMap))

namespace {

// The option bits setSliderStyle may replace and getSliderStyle reports; all other bits in options
// survive a style change. The left and right names are equal to the top and bottom or up and down
// bits, so they need no entry.
const FXuint kStyleMask = SLIDER_VERTICAL | SLIDER_ARROW_UP | SLIDER_ARROW_DOWN |
                          SLIDER_INSIDE_BAR | SLIDER_TICKS_TOP | SLIDER_TICKS_BOTTOM;
// The slot of an overhanging head shows at least this much beyond each side of the slot.
const FXint kMinOverhang = 3;
// The sunken bar's border, inside which the head of SLIDER_INSIDE_BAR runs.
const FXint kBarBorder = 2;
const FXint kKeyPlus = 0x2b, kKeyMinus = 0x2d;

// Takes a wide integer so that a sum just outside FXint can be passed in and cut to the range
// before it is narrowed.
FXint clampTo(FXlong v, FXint lo, FXint hi) {
  return v < lo ? lo : v > hi ? hi : static_cast<FXint>(v);
}

}  // namespace

FXSlider::FXSlider(FXWindow* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x, FXint y,
                   FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXFrame(p, opts, x, y, w, h, pl, pr, pt, pb) {
  target = tgt;
  message = sel;
  // The head size follows the bar style only here. setSliderStyle leaves it alone, so code that
  // switches SLIDER_INSIDE_BAR later has to call setHeadSize itself if it wants the other size.
  headsize = (opts & SLIDER_INSIDE_BAR) ? 20 : 9;
  if (app) slotColor = app->getBackColor();
  flags |= FLAG_ENABLED;
}

FXSlider::~FXSlider() {
  // The timer holds a plain pointer to this slider, so a repeat still pending has to be cancelled
  // before the object goes away.
  if (app) app->removeTimeout(this, FXSEL(SEL_TIMEOUT, ID_AUTOSLIDE));
}

// Width and height come out zero or negative when the borders and paddings use up the window;
// callers have to test for that, as paint does.
void FXSlider::getContentArea(FXint& x, FXint& y, FXint& w, FXint& h) const {
  x = border + padleft;
  y = border + padtop;
  w = width - 2 * border - padleft - padright;
  h = height - 2 * border - padtop - padbottom;
}

// Tick bands are cut off across the slot only, never along it, so they do not shorten the head's
// travel. On a vertical slider the "before" band is the left one, because SLIDER_TICKS_LEFT is the
// same bit as SLIDER_TICKS_TOP.
void FXSlider::getTrackArea(FXint& x, FXint& y, FXint& w, FXint& h) const {
  getContentArea(x, y, w, h);
  FXint before = (options & SLIDER_TICKS_TOP) ? SLIDER_TICK_SIZE : 0;
  FXint after = (options & SLIDER_TICKS_BOTTOM) ? SLIDER_TICK_SIZE : 0;
  if (isVertical()) {
    x += before;
    w -= before + after;
  } else {
    y += before;
    h -= before + after;
  }
}

// Scales the value's share of the range to the travel, which is the track length less the head
// and, for the inside bar, both borders. The division truncates: with a track of 59, a head of 9
// and the range 0 to 100, the travel is 50 and value 33 gives 50 * 33 / 100 = 16 pixels. A
// vertical slider counts from the bottom, so its lowest value has the largest y.
FXint FXSlider::headPosOf(FXint value) const {
  FXint x, y, w, h;
  getTrackArea(x, y, w, h);
  FXint m = (options & SLIDER_INSIDE_BAR) ? kBarBorder : 0;
  FXint start = (isVertical() ? y : x) + m;
  FXint travel = (isVertical() ? h : w) - 2 * m - headsize;
  if (travel < 0) travel = 0;
  FXint span = range[1] - range[0];
  // A range whose ends are equal has no scale to divide by; the head then stays at the low end.
  FXint off = span > 0 ? static_cast<FXint>(static_cast<FXlong>(travel) * (value - range[0]) / span)
                       : 0;
  return isVertical() ? start + travel - off : start + off;
}

// Reverses headPosOf, but rounds to the nearest value. With a travel of 50 and the range 0 to 10,
// offset 12 gives (120 + 25) / 50 = 2 and offset 13 gives (130 + 25) / 50 = 3. Where the range has
// more values than the travel has pixels, several values share a pixel and the round trip need not
// return the one it began with.
FXint FXSlider::valueOfHeadPos(FXint p) const {
  FXint x, y, w, h;
  getTrackArea(x, y, w, h);
  FXint m = (options & SLIDER_INSIDE_BAR) ? kBarBorder : 0;
  FXint start = (isVertical() ? y : x) + m;
  FXint travel = (isVertical() ? h : w) - 2 * m - headsize;
  // Without room to travel, every position stands for the low end; this also keeps the division
  // below from a zero divisor.
  if (travel <= 0) return range[0];
  FXint off = isVertical() ? start + travel - p : p - start;
  // A pointer dragged past either end counts as being at that end.
  off = off < 0 ? 0 : off > travel ? travel : off;
  FXlong span = static_cast<FXlong>(range[1]) - range[0];
  return clampTo(range[0] + (off * span + travel / 2) / travel, range[0], range[1]);
}

void FXSlider::setValue(FXint value) {
  value = clampTo(value, range[0], range[1]);
  if (value == pos) return;
  pos = value;
  // headpos is renewed at once and not left to the next paint, because stepTowards compares the
  // pointer with it right after a step.
  headpos = headPosOf(pos);
  update(0, 0, width, height);
}

void FXSlider::setRange(FXint lo, FXint hi) {
  if (lo > hi) {
    fxwarning("%s::setRange: trying to set a reversed range.\n", getClassName());
    FXint t = lo;
    lo = hi;
    hi = t;
  }
  if (range[0] == lo && range[1] == hi) return;
  range[0] = lo;
  range[1] = hi;
  // Narrowing the range can move the value. The target is not told, so a caller that depends on
  // the value should read it back.
  pos = clampTo(pos, lo, hi);
  headpos = headPosOf(pos);
  update(0, 0, width, height);
}

void FXSlider::setIncrement(FXint inc) {
  // An increment below 1 would make steps stand still or run backwards, and drawHorzTicks uses it
  // as its loop step when no tick distance is set.
  if (inc < 1) inc = 1;
  incr = inc;
}

void FXSlider::setTickDelta(FXint dist) {
  if (dist < 0) dist = 0;
  if (dist == delta) return;
  // The tick distance has no part in the default size, so a repaint is enough and no recalc is
  // asked for.
  delta = dist;
  update(0, 0, width, height);
}

void FXSlider::setSliderStyle(FXuint style) {
  FXuint opts = (options & ~kStyleMask) | (style & kStyleMask);
  if (opts == options) return;
  options = opts;
  recalc();
  update(0, 0, width, height);
}

FXuint FXSlider::getSliderStyle() const { return options & kStyleMask; }

void FXSlider::setHeadSize(FXint hs) {
  if (hs < 1) hs = 1;
  if (hs == headsize) return;
  headsize = hs;
  recalc();
  update(0, 0, width, height);
}

void FXSlider::setSlotSize(FXint bs) {
  if (bs < 1) bs = 1;
  if (bs == slotsize) return;
  slotsize = bs;
  recalc();
  update(0, 0, width, height);
}

void FXSlider::setSlotColor(FXColor c) {
  if (c == slotColor) return;
  slotColor = c;
  update(0, 0, width, height);
}

// The head's thickness is the slot plus 3 pixels on each side; an arrow head needs half its length
// more for the point. With slot size 5 and head size 9 that is 11 plain and 15 with an arrow; an
// inside bar with head size 20 takes 4 + 10 = 14. Each tick band adds 4.
FXint FXSlider::defaultAcross() const {
  FXint ticks = ((options & SLIDER_TICKS_TOP) ? SLIDER_TICK_SIZE : 0) +
                ((options & SLIDER_TICKS_BOTTOM) ? SLIDER_TICK_SIZE : 0);
  // The arrow bits of either direction are the same two bits.
  if (options & SLIDER_INSIDE_BAR) return 2 * kBarBorder + headsize / 2 + ticks;
  if (options & (SLIDER_ARROW_UP | SLIDER_ARROW_DOWN))
    return slotsize + 2 * kMinOverhang + headsize / 2 + ticks;
  return slotsize + 2 * kMinOverhang + ticks;
}

// Leaves the head 4 pixels of travel at the default size. For an inside bar with head size 20 the
// result is 28, and headPosOf takes off 4 for the borders and 20 for the head.
FXint FXSlider::defaultAlong() const {
  return headsize + 4 + ((options & SLIDER_INSIDE_BAR) ? 2 * kBarBorder : 0);
}

FXint FXSlider::getDefaultWidth() {
  return (isVertical() ? defaultAcross() : defaultAlong()) + padleft + padright + 2 * border;
}

FXint FXSlider::getDefaultHeight() {
  return (isVertical() ? defaultAlong() : defaultAcross()) + padtop + padbottom + 2 * border;
}

void FXSlider::layout() {
  headpos = headPosOf(pos);
  flags &= ~FLAG_DIRTY;
}

void FXSlider::enable() {
  if (isEnabled()) return;
  FXFrame::enable();
  update(0, 0, width, height);
}

void FXSlider::disable() {
  if (!isEnabled()) return;
  FXFrame::disable();
  update(0, 0, width, height);
}

void FXSlider::drawSliderHead(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  // Too small for a bevel or a point; nothing is drawn.
  if (w < 2 || h < 2) return;
  FXFrameColors c = frameColors();
  bool up = options & SLIDER_ARROW_UP, down = options & SLIDER_ARROW_DOWN;
  // Neither arrow bit, or both together, gives the plain rectangular head.
  if (up == down) {
    dc.setForeground(baseColor);
    dc.fillRectangle(x, y, w, h);
    fxdrawDoubleRaisedRectangle(dc, c, x, y, w, h);
    return;
  }
  // A pentagon pointing at the slot: the body raised, the point's edges lit on the side
  // facing up or left and dark on the other.
  FXPoint p[5];
  // FXPoint holds short coordinates, hence the explicit narrowing.
  auto pt = [](FXint a, FXint b) { return FXPoint{static_cast<FXshort>(a), static_cast<FXshort>(b)}; };
  if (!isVertical()) {
    // k is half the head's length, which puts the tip over the middle where drawHorzTicks places
    // its marks. A 9 by 9 head at the origin pointing down has the corners (0,0), (8,0), (8,4),
    // (4,8), (0,4).
    FXint k = w / 2, r = x + w - 1, b = y + h - 1;
    if (down) {
      p[0] = pt(x, y), p[1] = pt(r, y), p[2] = pt(r, b - k), p[3] = pt(x + k, b), p[4] = pt(x, b - k);
    } else {
      p[0] = pt(x + k, y), p[1] = pt(r, y + k), p[2] = pt(r, b), p[3] = pt(x, b), p[4] = pt(x, y + k);
    }
  } else {
    FXint k = h / 2, r = x + w - 1, b = y + h - 1;
    if (down) {  // pointing right
      p[0] = pt(x, y), p[1] = pt(r - k, y), p[2] = pt(r, y + k), p[3] = pt(r - k, b), p[4] = pt(x, b);
    } else {  // pointing left
      p[0] = pt(x + k, y), p[1] = pt(r, y), p[2] = pt(r, b), p[3] = pt(x + k, b), p[4] = pt(x, y + k);
    }
  }
  dc.setForeground(baseColor);
  dc.fillPolygon(p, 5);
  // The modulo closes the outline from the last corner to the first. For the 9 by 9 head pointing
  // down, the top edge (8 > 0) and the left edge (0 > -4) are lit; the lower left slant has -4 on
  // both sides of the comparison, and the tie makes it dark.
  for (int i = 0; i < 5; ++i) {
    const FXPoint& a = p[i];
    const FXPoint& b = p[(i + 1) % 5];
    // The points run clockwise, so an edge's outward side is (dy, -dx): edges facing up or
    // left, towards the light, are lit.
    bool lit = (b.x - a.x) > (b.y - a.y);
    dc.setForeground(lit ? hiliteColor : borderColor);
    dc.drawLine(a.x, a.y, b.x, b.y);
  }
}

// Serves both directions, choosing by isVertical. Marks start at the low end and advance by the
// tick distance, or by the increment when that is 0, so the high end gets a mark only if the
// distance divides the range.
void FXSlider::drawHorzTicks(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  FXint span = range[1] - range[0];
  if (span <= 0 || h <= 0) return;
  FXint d = delta > 0 ? delta : incr;
  FXint travel = headPosOf(range[1]) - headPosOf(range[0]);
  if (travel < 0) travel = -travel;
  dc.setForeground(borderColor);
  // Too dense to tell apart: the ends only.
  if (static_cast<FXlong>(travel) * d < 2LL * span) d = span;
  // The counter is wider than FXint so that the last addition can pass the top of the range
  // without wrapping round.
  for (FXlong v = range[0]; v <= range[1]; v += d) {
    // Half a head further on, so a mark lines up with the middle of the head when it stands at
    // that value.
    FXint p = headPosOf(static_cast<FXint>(v)) + headsize / 2;
    if (isVertical())
      dc.fillRectangle(x, p, w, 1);
    else
      dc.fillRectangle(p, y, 1, h);
  }
}

void FXSlider::drawVertTicks(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  drawHorzTicks(dc, x, y, w, h);
}

void FXSlider::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  // The size or head size may have changed since headpos was last worked out, so it is renewed
  // before the head is placed.
  headpos = headPosOf(pos);
  dc.setForeground(backColor);
  dc.fillRectangle(border, border, width - 2 * border, height - 2 * border);
  drawFrame(dc, 0, 0, width, height);
  FXint cx, cy, cw, ch, tx, ty, tw, th;
  getContentArea(cx, cy, cw, ch);
  getTrackArea(tx, ty, tw, th);
  if (tw <= 0 || th <= 0) return;
  bool vertical = isVertical();
  bool enabled = isEnabled();
  FXFrameColors c = frameColors();
  // The slot (or the whole bar), sunken, in the slot colour; stippled when disabled.
  auto slot = [&](FXint sx, FXint sy, FXint sw, FXint sh) {
    // The fill lies inside the two-pixel bevel, so a slot of 4 pixels or less in either direction
    // gets the bevel alone.
    if (sw > 2 * kBarBorder && sh > 2 * kBarBorder) {
      dc.setForeground(slotColor);
      dc.fillRectangle(sx + 2, sy + 2, sw - 4, sh - 4);
      if (!enabled) {
        dc.setForeground(baseColor);
        dc.setStipple(STIPPLE_GRAY);
        dc.setFillStyle(FILL_STIPPLED);
        dc.fillRectangle(sx + 2, sy + 2, sw - 4, sh - 4);
        // Ticks are still drawn on this dc after a disabled slot, so the fill style has to go back
        // to solid.
        dc.setFillStyle(FILL_SOLID);
      }
    }
    fxdrawDoubleSunkenRectangle(dc, c, sx, sy, sw, sh);
  };
  if (options & SLIDER_INSIDE_BAR) {
    slot(tx, ty, tw, th);
    // A disabled slider shows its slot and ticks but no head. The head is drawn after the slot
    // because it lies over it.
    if (enabled) {
      if (vertical)
        drawSliderHead(dc, tx + kBarBorder, headpos, tw - 2 * kBarBorder, headsize);
      else
        drawSliderHead(dc, headpos, ty + kBarBorder, headsize, th - 2 * kBarBorder);
    }
  } else {
    // Centres the slot across the track: a track 11 wide with a slot of 5 leaves 3 pixels on each
    // side for the head to overhang.
    if (vertical)
      slot(tx + (tw - slotsize) / 2, ty, slotsize, th);
    else
      slot(tx, ty + (th - slotsize) / 2, tw, slotsize);
    if (enabled) {
      if (vertical)
        drawSliderHead(dc, tx, headpos, tw, headsize);
      else
        drawSliderHead(dc, headpos, ty, headsize, th);
    }
  }
  // This band lies in the content area just before the track, in the strip getTrackArea cut off;
  // the other band begins where the track ends.
  if (options & SLIDER_TICKS_TOP) {
    if (vertical)
      drawVertTicks(dc, cx, ty, SLIDER_TICK_SIZE, th);
    else
      drawHorzTicks(dc, tx, cy, tw, SLIDER_TICK_SIZE);
  }
  if (options & SLIDER_TICKS_BOTTOM) {
    if (vertical)
      drawVertTicks(dc, tx + tw, ty, SLIDER_TICK_SIZE, th);
    else
      drawHorzTicks(dc, tx, ty + th, tw, SLIDER_TICK_SIZE);
  }
  if (hasFocus() && enabled && cw > 0 && ch > 0) dc.drawFocusRectangle(cx, cy, cw, ch);
}

// The theme is asked only when the dc is a window dc, since drawSlider takes that type; with
// another dc, without a theme, or when the theme declines, the stock look is painted. headpos is
// renewed first because the theme is handed the slider itself.
void FXSlider::paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  headpos = headPosOf(pos);
  FXTheme* theme = app ? app->getTheme() : nullptr;
  auto* wdc = dynamic_cast<FXDCWindow*>(&dc);
  if (theme && wdc) {
    FXEvent ev;
    ev.type = SEL_PAINT;
    ev.rect = FXRectangle{static_cast<FXshort>(x), static_cast<FXshort>(y),
                          static_cast<FXshort>(w), static_cast<FXshort>(h)};
    if (theme->drawSlider(*wdc, &ev, this)) return;
  }
  paint(dc, x, y, w, h);
}

void FXSlider::notify(FXuint type) {
  if (target)
    target->handle(this, FXSEL(type, message), fxintToData(pos));
}

// Stops when the clamped value equals the current one, so pushing against an end sends nothing.
// FLAG_CHANGED records that a press moved the value; releasePress and onUngrabbed read it to
// decide whether a final SEL_COMMAND is due.
void FXSlider::moveTo(FXint value, bool pressed) {
  value = clampTo(value, range[0], range[1]);
  if (value == pos) return;
  setValue(value);
  if (pressed) {
    flags |= FLAG_CHANGED;
    notify(SEL_CHANGED);
  } else {
    notify(SEL_COMMAND);
  }
}

FXint FXSlider::along(const void* ptr) const {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  // Without an event the pointer counts as being at the head's start, which stepTowards reports as
  // on the head.
  if (!ev) return headpos;
  return isVertical() ? ev->win_y : ev->win_x;
}

// The head covers headpos up to but not including headpos + headsize. On a vertical slider with
// the head at 40, a press at y 10 lies before it, and the sign is turned so that the value rises.
FXint FXSlider::stepTowards(FXint where) const {
  FXint dir = where < headpos ? -1 : where >= headpos + headsize ? 1 : 0;
  // Up the screen is up the range on a vertical slider.
  return isVertical() ? -dir : dir;
}

// Undoes what a press set up: the mode, its flags, the FLAG_UPDATE it cleared and the repeat
// timer. FLAG_CHANGED is lost here, so callers read it first.
void FXSlider::endPress() {
  pressMode = 0;
  flags &= ~(FLAG_PRESSED | FLAG_CHANGED);
  flags |= FLAG_UPDATE;
  if (app) app->removeTimeout(this, FXSEL(SEL_TIMEOUT, ID_AUTOSLIDE));
}

long FXSlider::onLeftBtnPress(FXObject*, FXSelector, void* ptr) {
  flags &= ~FLAG_TIP;
  if (!isEnabled()) return 0;
  setFocus();
  grab();
  if (target && target->handle(this, FXSEL(SEL_LEFTBUTTONPRESS, message), ptr)) return 1;
  // The choice between dragging and stepping compares the pointer with headpos, so it must match
  // the current size.
  headpos = headPosOf(pos);
  flags &= ~(FLAG_UPDATE | FLAG_CHANGED);
  flags |= FLAG_PRESSED;
  FXint a = along(ptr);
  FXint dir = stepTowards(a);
  if (dir == 0) {
    pressMode = 1;
    // Remembers where on the head it was gripped, so that the first motion does not make the head
    // jump to the pointer.
    dragpoint = a - headpos;
    return 1;
  }
  // Beside the head: a step towards the pointer now, more while the button is held.
  pressMode = 2;
  // The repeats aim at the place of the press; onMotion ignores a stepping press, so later pointer
  // movement does not shift this goal.
  stepPoint = a;
  moveTo(pos + dir * incr, true);
  if (app) app->addTimeout(static_cast<FXint>(app->getScrollDelay()), this,
                           FXSEL(SEL_TIMEOUT, ID_AUTOSLIDE));
  return 1;
}

long FXSlider::releasePress(FXuint type, void* ptr) {
  // The grab goes even when no press is recorded: the press handlers take it before asking the
  // target, and a target that handles the press leaves pressMode at 0.
  ungrab();
  // A release without a press of this slider moves nothing.
  if (!pressMode) return 0;
  bool changed = (flags & FLAG_CHANGED) != 0;
  // The press is over before the target hears of it, so an onUngrabbed that comes during or after
  // these messages finds no change to report twice.
  endPress();
  if (target && target->handle(this, FXSEL(type, message), ptr)) return 1;
  if (changed) notify(SEL_COMMAND);
  return 1;
}

long FXSlider::onLeftBtnRelease(FXObject*, FXSelector, void* ptr) {
  return releasePress(SEL_LEFTBUTTONRELEASE, ptr);
}

long FXSlider::onMiddleBtnPress(FXObject*, FXSelector, void* ptr) {
  flags &= ~FLAG_TIP;
  if (!isEnabled()) return 0;
  setFocus();
  grab();
  if (target && target->handle(this, FXSEL(SEL_MIDDLEBUTTONPRESS, message), ptr)) return 1;
  // The head jumps under the pointer and is dragged from its middle.
  flags &= ~(FLAG_UPDATE | FLAG_CHANGED);
  flags |= FLAG_PRESSED;
  pressMode = 1;
  dragpoint = headsize / 2;
  moveTo(valueOfHeadPos(along(ptr) - dragpoint), true);
  return 1;
}

long FXSlider::onMiddleBtnRelease(FXObject*, FXSelector, void* ptr) {
  return releasePress(SEL_MIDDLEBUTTONRELEASE, ptr);
}

long FXSlider::onMotion(FXObject*, FXSelector, void* ptr) {
  if (pressMode != 1) return 0;
  moveTo(valueOfHeadPos(along(ptr) - dragpoint), true);
  return 1;
}

// Moves one increment and renews the timer while there is still a way to go. With the range 0 to
// 100, a travel of 100 from pixel 0, head size 9 and increment 10, a press at 85 with the value at
// 50 steps to 60 at once; the timer adds 70 and 80, where the head covers 80 to 88 and the repeat
// ends.
long FXSlider::onAutoSlide(FXObject*, FXSelector, void*) {
  if (pressMode != 2) return 0;
  FXint before = pos;
  FXint dir = stepTowards(stepPoint);
  if (dir) moveTo(pos + dir * incr, true);
  // Until the head reaches the pointer or an end.
  if (pos != before && stepTowards(stepPoint) && app)
    app->addTimeout(static_cast<FXint>(app->getScrollSpeed()), this,
                    FXSEL(SEL_TIMEOUT, ID_AUTOSLIDE));
  return 1;
}

long FXSlider::onUngrabbed(FXObject*, FXSelector, void*) {
  // A lost grab ends the press; a value it already moved is reported as final.
  bool changed = (flags & FLAG_CHANGED) != 0;
  bool pressed = pressMode != 0;
  endPress();
  if (pressed && changed) notify(SEL_COMMAND);
  return 1;
}

long FXSlider::onMouseWheel(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled()) return 0;
  if (target && target->handle(this, FXSEL(SEL_MOUSEWHEEL, message), ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev || !ev->code) return 0;
  // Only the sign of the wheel code counts, so a larger turn in one event is still one increment.
  // During a press the change goes out as SEL_CHANGED and the release sends the final SEL_COMMAND.
  moveTo(pos + (ev->code > 0 ? incr : -incr), pressMode != 0);
  return 1;
}

long FXSlider::onKeyPress(FXObject*, FXSelector, void* ptr) {
  flags &= ~FLAG_TIP;
  if (!isEnabled()) return 0;
  if (target && target->handle(this, FXSEL(SEL_KEYPRESS, message), ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev) return 0;
  // Wider than FXint, so that adding the increment near the top of the integer range cannot
  // overflow before the clamp.
  FXlong v = pos;
  FXuint k = static_cast<FXuint>(ev->code);
  bool vertical = isVertical();
  if ((!vertical && (k == KEY_Left || k == KEY_KP_Left)) ||
      (vertical && (k == KEY_Down || k == KEY_KP_Down)) || ev->code == kKeyMinus ||
      k == KEY_KP_Subtract)
    v -= incr;
  else if ((!vertical && (k == KEY_Right || k == KEY_KP_Right)) ||
           (vertical && (k == KEY_Up || k == KEY_KP_Up)) || ev->code == kKeyPlus ||
           k == KEY_KP_Add)
    v += incr;
  else if (k == KEY_Home || k == KEY_KP_Home)
    v = range[0];
  else if (k == KEY_End || k == KEY_KP_End)
    v = range[1];
  else
    return 0;
  // The key counts as handled even when the value is already at its end. Arrow keys across the
  // slider's direction returned 0 above and remain unhandled.
  moveTo(clampTo(v, range[0], range[1]), false);
  return 1;
}

long FXSlider::onKeyRelease(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled()) return 0;
  if (target && target->handle(this, FXSEL(SEL_KEYRELEASE, message), ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev) return 0;
  FXuint k = static_cast<FXuint>(ev->code);
  bool vertical = isVertical();
  // Has to list the same keys as onKeyPress, so that a key whose press was taken has its release
  // taken too.
  bool mine = (!vertical && (k == KEY_Left || k == KEY_KP_Left || k == KEY_Right || k == KEY_KP_Right)) ||
              (vertical && (k == KEY_Up || k == KEY_KP_Up || k == KEY_Down || k == KEY_KP_Down)) ||
              k == KEY_Home || k == KEY_KP_Home || k == KEY_End || k == KEY_KP_End ||
              ev->code == kKeyPlus || ev->code == kKeyMinus || k == KEY_KP_Add ||
              k == KEY_KP_Subtract;
  return mine ? 1 : 0;
}

// The focus rectangle is part of paint, so gaining or losing the focus needs a redraw.
long FXSlider::onFocusIn(FXObject*, FXSelector, void*) {
  update(0, 0, width, height);
  return 1;
}

long FXSlider::onFocusOut(FXObject*, FXSelector, void*) {
  update(0, 0, width, height);
  return 1;
}

// The stock look does not depend on the pointer being over the slider, so only a theme with hot
// tracking costs a repaint here and in onLeave.
long FXSlider::onEnter(FXObject*, FXSelector, void*) {
  if (app && app->getTheme() && app->getTheme()->hasHotTracking()) update(0, 0, width, height);
  return 1;
}

long FXSlider::onLeave(FXObject*, FXSelector, void*) {
  if (app && app->getTheme() && app->getTheme()->hasHotTracking()) update(0, 0, width, height);
  return 1;
}

// The number travels in the data pointer itself; in onCmdSetIntValue the pointer is the address of
// an FXint.
long FXSlider::onCmdSetValue(FXObject*, FXSelector, void* ptr) {
  setValue(fxdataToInt(ptr));
  return 1;
}

long FXSlider::onCmdSetIntValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) setValue(*static_cast<FXint*>(ptr));
  return 1;
}

long FXSlider::onCmdGetIntValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) *static_cast<FXint*>(ptr) = pos;
  return 1;
}

long FXSlider::onCmdSetRealValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) {
    FXdouble v = std::nearbyint(*static_cast<FXdouble*>(ptr));
    // Compares with the range ends as doubles before the cast, because converting a double too
    // large for FXint is undefined.
    setValue(v <= range[0] ? range[0] : v >= range[1] ? range[1] : static_cast<FXint>(v));
  }
  return 1;
}

long FXSlider::onCmdGetRealValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) *static_cast<FXdouble*>(ptr) = pos;
  return 1;
}

// The data points to two consecutive FXints, low end first; the real-valued range messages use two
// FXdoubles in the same order.
long FXSlider::onCmdSetIntRange(FXObject*, FXSelector, void* ptr) {
  if (ptr) setRange(static_cast<FXint*>(ptr)[0], static_cast<FXint*>(ptr)[1]);
  return 1;
}

long FXSlider::onCmdGetIntRange(FXObject*, FXSelector, void* ptr) {
  if (ptr) getRange(static_cast<FXint*>(ptr)[0], static_cast<FXint*>(ptr)[1]);
  return 1;
}

long FXSlider::onCmdSetRealRange(FXObject*, FXSelector, void* ptr) {
  if (ptr) {
    auto toInt = [](FXdouble v) {
      v = std::nearbyint(v);
      // Rounded ends beyond 32 bits are cut to the integer limits before the cast, so 1e12 becomes
      // INT32_MAX.
      return v <= -2147483648.0 ? INT32_MIN : v >= 2147483647.0 ? INT32_MAX : static_cast<FXint>(v);
    };
    setRange(toInt(static_cast<FXdouble*>(ptr)[0]), toInt(static_cast<FXdouble*>(ptr)[1]));
  }
  return 1;
}

long FXSlider::onCmdGetRealRange(FXObject*, FXSelector, void* ptr) {
  if (ptr) {
    static_cast<FXdouble*>(ptr)[0] = range[0];
    static_cast<FXdouble*>(ptr)[1] = range[1];
  }
  return 1;
}

long FXSlider::onQueryTip(FXObject* sender, FXSelector, void*) {
  return answerTextQuery(sender, tip, FLAG_TIP);
}
