/*
 * Keeps a block between a start and an end in units and maps it to pixels for painting and
 * dragging. Moving the pointer with no button down picks the drag mode; a press relies on that
 * mode, notes where the block was grabbed and grabs the pointer. Each later motion turns the
 * pointer's place back into units, passes it through setStart or setEnd, which apply the length
 * limits, and informs the target. Layout computes the origin and scale that placeBlock, paint and
 * dragTo share, so it must run before they give useful results.
 */
#include "widgets/FXQFollowBox.h"

#include <algorithm>

#include "toolkit/FXApp.h"
#include "toolkit/FXDC.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXPNGCursor.h"
#include "widgets/disk_widget_images.h"

namespace {

// The application's stock cursors the box shows.
enum { kArrowCursor = 0, kSplitCursor = 3, kMoveCursor = 7 };

// Brings a signed 64-bit result back into the unsigned range: a negative one becomes 0 instead of
// wrapping to a huge value.
uint32_t clamp32(int64_t v) { return uint32_t(std::clamp<int64_t>(v, 0, int64_t(UINT32_MAX))); }

}  // namespace

// clang-format off
FXDEFMAP(FXQFollowBox) FXQFollowBoxMap[] = {
  FXMAPFUNC(SEL_MOTION,            0,                        FXQFollowBox::onMotion),
  FXMAPFUNC(SEL_LEFTBUTTONPRESS,   0,                        FXQFollowBox::onLeftBtnPress),
  FXMAPFUNC(SEL_LEFTBUTTONRELEASE, 0,                        FXQFollowBox::onLeftBtnRelease),
  FXMAPFUNC(SEL_COMMAND,           FXWindow::ID_SETINTVALUE, FXQFollowBox::onCmdSetIntValue),
  FXMAPFUNC(SEL_COMMAND,           FXWindow::ID_GETINTVALUE, FXQFollowBox::onCmdGetIntValue),
  FXMAPFUNC(SEL_COMMAND,           FXWindow::ID_SETINTRANGE, FXQFollowBox::onCmdSetIntRange),
  FXMAPFUNC(SEL_COMMAND,           FXWindow::ID_GETINTRANGE, FXQFollowBox::onCmdGetIntRange),
};
// clang-format on
FXIMPLEMENT(FXQFollowBox, FXFrame, FXQFollowBoxMap, ARRAYNUMBER(FXQFollowBoxMap))

FXQFollowBox::FXQFollowBox(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x, FXint y, FXint w,
                           FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXFrame(p, opts, x, y, w, h, pl, pr, pt, pb) {
  target = tgt;
  message = sel;
  flags |= FLAG_SHOWN | FLAG_ENABLED;
  // A missing grip has width 0, so paint skips it, its range in hitTest is empty and the layout
  // sums need no special case.
  leftGrip = (options & FOLLOWBOX_LEFT_GRIP) ? 6 : 0;
  rightGrip = (options & FOLLOWBOX_RIGHT_GRIP) ? 6 : 0;
  FXApp* a = getApp();
  trackColor = a->getBackColor();
  faceColor = a->getBaseColor();
  lightColor = a->getHiliteColor();
  darkColor = a->getShadowColor();
  font = a->getNormalFont();
  const disk_widget_image& hand = disk_widget_images[DISK_IMAGE_HAND_CURSOR];
  // The box owns this cursor: it is created and destroyed along with the window and deleted in the
  // destructor.
  handCursor = new FXPNGCursor(a, hand.data, hand.size, CURSOR_MOVE, 10, 10);
}

FXQFollowBox::~FXQFollowBox() {
  // The window must not show the cursor that goes.
  if (getDefaultCursor() == handCursor) setDefaultCursor(getApp()->getDefaultCursor(kArrowCursor));
  delete handCursor;
}

void FXQFollowBox::create() {
  FXFrame::create();
  handCursor->create();
}

void FXQFollowBox::destroy() {
  handCursor->destroy();
  FXFrame::destroy();
}

uint32_t FXQFollowBox::getValue() const {
  return (options & (FOLLOWBOX_LEFT_GRIP | FOLLOWBOX_MOVABLE)) ? start : end;
}

void FXQFollowBox::setTotal(uint32_t t) {
  total = t;
  recalc();
}

// The start stays at least the minimum length before the end and at most the maximum
// length; an end below the minimum length leaves the start at 0, never below it.
bool FXQFollowBox::setStart(uint32_t value) {
  // Signed 64-bit arithmetic lets the difference go below zero. With the end at 15000 and a
  // minimum of 4000, a request for 13000 gives 11000; with the end at 30000 and a maximum of
  // 20000, a request for 5000 gives 10000.
  int64_t v = value;
  const int64_t e = end;
  if (v > e || e - v < int64_t(minLength)) v = e - int64_t(minLength);
  if (e - v > int64_t(maxLength)) v = e - int64_t(maxLength);
  const uint32_t s = clamp32(v);
  if (s == start) return false;
  start = s;
  recalc();
  return true;
}

bool FXQFollowBox::setEnd(uint32_t value) {
  int64_t v = std::min(value, total);
  const int64_t s = start;
  // With the start at 10000 and a minimum of 4000, a request for 12000 gives 14000. A request left
  // of the start is treated the same way.
  if (v < s || v - s < int64_t(minLength)) v = s + int64_t(minLength);
  if (v - s > int64_t(maxLength)) v = s + int64_t(maxLength);
  const uint32_t e = clamp32(v);
  if (e == end) return false;
  end = e;
  recalc();
  return true;
}

// The base box ignores the length and reports no change. dragTo calls this before it moves the
// start, so an override can shorten the block first.
bool FXQFollowBox::limitLength(uint32_t) { return false; }

void FXQFollowBox::setValue(uint32_t value) {
  const FXuint o = options;
  // With none of the three options set, neither branch runs and the value is ignored.
  if ((o & (FOLLOWBOX_LEFT_GRIP | FOLLOWBOX_MOVABLE)) && !(o & FOLLOWBOX_RIGHT_GRIP)) {
    const uint32_t oldStart = start, oldEnd = end;
    setStart(value);
    // A movable block keeps its length: the end follows the start.
    if (o & FOLLOWBOX_MOVABLE) setEnd(clamp32(int64_t(oldEnd) + int64_t(start) - int64_t(oldStart)));
  } else if (o & FOLLOWBOX_RIGHT_GRIP) {
    setEnd(value);
  }
}

void FXQFollowBox::layout() {
  FXFrame::layout();
  // The origin is the block's left edge when the start is 0. In a box 244 wide with a border of 1,
  // both margins 10, both grips 6 and a minimum block of 10, it is 17; trackWidth is 212 and the
  // scale 200, the pixels that stand for the whole total.
  origin = border + leftMargin + leftGrip;
  trackWidth = width - 2 * border - leftMargin - rightMargin - getMinBlockWidth();
  // A box narrower than its margins and grips has no room to place anything in.
  scale = std::max(0, trackWidth - leftGrip - rightGrip);
  placeBlock();
}

void FXQFollowBox::placeBlock() {
  // A total of 0 would divide by zero below, so the block keeps its old place; paint then draws
  // only the track.
  if (!total) return;
  const FXint oldX = blockX, oldW = blockWidth;
  const FXint x = origin + FXint(uint64_t(start) * uint64_t(scale) / total);
  // Only the right edge gets the minimum block width, so a block stays visible even when start and
  // end coincide. With origin 17, scale 200 and total 20000, the range 10000 to 15000 gives x 117,
  // right 177 and width 60. The 64-bit products keep large unit values from overflowing.
  const FXint right = origin + getMinBlockWidth() + FXint(uint64_t(end) * uint64_t(scale) / total);
  blockX = x;
  blockWidth = right - x;
  if (blockX == oldX && blockWidth == oldW) return;
  // What the block left and what it covers now, with its grips.
  const FXint l = std::min(oldX, blockX) - leftGrip;
  const FXint r = std::max(oldX + oldW, blockX + blockWidth) + rightGrip;
  update(l, 0, r - l, height);
}

// ---- painting ---------------------------------------------------------------------

namespace {

void raised(FXDC& dc, FXint x, FXint y, FXint w, FXint h, FXColor face, FXColor light, FXColor dark) {
  if (w <= 0 || h <= 0) return;
  dc.setForeground(face);
  dc.fillRectangle(x, y, w, h);
  dc.setForeground(light);
  dc.fillRectangle(x, y, w, 1);
  dc.fillRectangle(x, y, 1, h);
  // The dark edges come last, so they own the top right and bottom left corners.
  dc.setForeground(dark);
  dc.fillRectangle(x, y + h - 1, w, 1);
  dc.fillRectangle(x + w - 1, y, 1, h);
}

}  // namespace

void FXQFollowBox::drawBlock(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  raised(dc, x, y, w, h, faceColor, lightColor, darkColor);
}

void FXQFollowBox::drawLeftMargin(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  raised(dc, x, y, w, h, faceColor, lightColor, darkColor);
}

void FXQFollowBox::drawRightMargin(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  raised(dc, x, y, w, h, faceColor, lightColor, darkColor);
}

void FXQFollowBox::drawGrip(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  raised(dc, x, y, w, h, faceColor, lightColor, darkColor);
  // The dark and the light line side by side look like a groove. In a grip 6 wide at x 111 they
  // fall on 113 and 114.
  const FXint mid = x + w / 2;
  dc.setForeground(darkColor);
  dc.drawLine(mid - 1, y + 3, mid - 1, y + h - 4);
  dc.setForeground(lightColor);
  dc.drawLine(mid, y + 3, mid, y + h - 4);
}

void FXQFollowBox::drawTrack(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  if (w <= 0 || h <= 0) return;
  dc.setForeground(trackColor);
  dc.setBackground(darkColor);
  // Anchoring the pattern at the origin keeps it in step on both sides of the block, wherever the
  // block stands.
  dc.setStipple(STIPPLE_GRAY, origin, 0);
  dc.setFillStyle(FILL_OPAQUESTIPPLED);
  dc.fillRectangle(x, y, w, h);
  // The same dc draws the grips and the block next; without this reset they would come out
  // stippled.
  dc.setFillStyle(FILL_SOLID);
}

void FXQFollowBox::paint(FXDC& dc, FXint, FXint, FXint, FXint) {
  const FXint b = border, h = innerHeight();
  dc.setForeground(backColor);
  dc.fillRectangle(0, 0, width, height);
  drawFrame(dc, 0, 0, width, height);
  drawLeftMargin(dc, b, b, leftMargin, h);
  const FXint rightEdge = width - b - rightMargin;
  if (!total) {
    drawTrack(dc, b + leftMargin, b, rightEdge - b - leftMargin, h);
  } else {
    // The left track starts where the grip sits at start 0 and ends where the grip sits now: with
    // origin 17, block at 117 and grip 6 it covers 11 to 110. At start 0 its width would be
    // nothing.
    if (start != 0) drawTrack(dc, origin - leftGrip, b, blockX - origin, h);
    if (leftGrip) drawGrip(dc, blockX - leftGrip, b, leftGrip, h);
    drawBlock(dc, blockX, b, blockWidth, h);
    FXint x = blockX + blockWidth;
    if (rightGrip) {
      drawGrip(dc, x, b, rightGrip, h);
      x += rightGrip;
    }
    if (total != end) drawTrack(dc, x, b, rightEdge - x, h);
  }
  drawRightMargin(dc, rightEdge, b, rightMargin, h);
}

// ---- the pointer ------------------------------------------------------------------

FXint FXQFollowBox::hitTest(FXint x, FXint y) const {
  const FXint b = border;
  if (x <= b || x > width - b || y <= b || y > height - b) return DRAG_NONE;
  // Everything below is in window coordinates, as the block's place is.
  if (x <= b + leftMargin) return HIT_LEFT_MARGIN;
  if (x >= width - b - rightMargin) return HIT_RIGHT_MARGIN;
  const FXint right = blockX + blockWidth;
  if (x >= blockX - leftGrip && x < blockX) return DRAG_LEFT_GRIP;
  if (x >= right && x < right + rightGrip) return DRAG_RIGHT_GRIP;
  if (x >= blockX && x < right) return DRAG_BLOCK;
  return DRAG_NONE;
}

void FXQFollowBox::hover(FXint x, FXint y) {
  // The mode is cleared first, so a part whose option is off, a margin or the bare track leaves
  // nothing for a press to drag.
  dragMode = DRAG_NONE;
  FXApp* a = getApp();
  switch (hitTest(x, y)) {
    case DRAG_LEFT_GRIP:
    case DRAG_RIGHT_GRIP: {
      const bool left = hitTest(x, y) == DRAG_LEFT_GRIP;
      if (!(options & (left ? FOLLOWBOX_LEFT_GRIP : FOLLOWBOX_RIGHT_GRIP))) return;
      setDefaultCursor(a->getDefaultCursor(kSplitCursor));
      setDragCursor(a->getDefaultCursor(kSplitCursor));
      dragMode = left ? DRAG_LEFT_GRIP : DRAG_RIGHT_GRIP;
      return;
    }
    case DRAG_BLOCK:
      if (!(options & FOLLOWBOX_MOVABLE)) return;
      setDefaultCursor(handCursor);
      setDragCursor(a->getDefaultCursor(kMoveCursor));
      dragMode = DRAG_BLOCK;
      return;
    default:
      setDefaultCursor(a->getDefaultCursor(kArrowCursor));
      setDragCursor(a->getDefaultCursor(kArrowCursor));
      return;
  }
}

bool FXQFollowBox::dragTo(FXint x) {
  if (!total || scale <= 0) return false;
  // Taking off the grab offset gives a distance from the origin. With scale 200 and total 20000,
  // 105 pixels become 10500 units. Points left of the origin count as 0.
  const FXint p = std::max(0, x - grabOffset);
  const uint64_t units = uint64_t(p) * total / uint64_t(scale);
  uint32_t v = units > UINT32_MAX ? UINT32_MAX : uint32_t(units);
  switch (dragMode) {
    case DRAG_LEFT_GRIP: {
      // Stops the start at the minimum length before the end, or at 0 when the end itself is
      // smaller than that minimum.
      v = std::min(v, end > minLength ? end - minLength : 0);
      const uint32_t keptEnd = end;
      // Moving the start right with the length kept would push the end past the total.
      if (int64_t(keptEnd) + v - start > int64_t(total)) limitLength(total - v);
      if (v == start || !setStart(v)) return false;
      // The base setStart does not touch the end; this puts it back after an override that moves
      // both.
      setEnd(keptEnd);
      return true;
    }
    case DRAG_RIGHT_GRIP:
      v = std::min(v, total);
      return v != end && setEnd(v);
    case DRAG_BLOCK: {
      const uint32_t len = end - std::min(start, end);
      v = std::min(v, total > len ? total - len : 0);
      return v != start && setStart(v);
    }
    default: return false;
  }
}

long FXQFollowBox::onMotion(FXObject*, FXSelector, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev) return 0;
  if (!(flags & FLAG_PRESSED)) {
    hover(ev->win_x, ev->win_y);
    return 0;
  }
  if (!isEnabled() || !dragTo(ev->win_x)) return 0;
  dragged = true;
  // The message carries no data, so the target has to ask the box for its values. Motions that
  // change nothing are not reported.
  if (target) target->handle(this, FXSEL(SEL_CHANGED, message), nullptr);
  return 1;
}

long FXQFollowBox::onLeftBtnPress(FXObject*, FXSelector sel, void* ptr) {
  if (!isEnabled()) return 0;
  flags &= ~FLAG_TIP;
  handle(this, FXSEL(SEL_FOCUS_SELF, 0), ptr);
  // The target hears of the press first, and a nonzero answer keeps the drag from starting.
  if (target && target->handle(this, FXSEL(FXSELTYPE(sel), message), ptr)) return 1;
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  const FXint px = ev ? ev->win_x : 0;
  switch (dragMode) {
    case DRAG_LEFT_GRIP:
    // Chosen so that a motion to the same pixel gives the present start. With origin 17 and the
    // block at 117, a press at 113 stores 13, and 113 - 13 is the 100 pixels that stand for 10000.
    case DRAG_BLOCK: grabOffset = px + origin - blockX; break;
    // Measured from E's place, which lies the minimum block width inside the block's
    // right edge: the first motion does not make the end jump.
    case DRAG_RIGHT_GRIP: grabOffset = px + origin - blockWidth - blockX + getMinBlockWidth(); break;
    default: return 0;
  }
  dragged = false;
  grab();
  flags |= FLAG_PRESSED;
  return 0;
}

long FXQFollowBox::onLeftBtnRelease(FXObject*, FXSelector sel, void* ptr) {
  if (!isEnabled()) return 0;
  const bool wasDrag = (flags & FLAG_PRESSED) && dragged;
  // Only a drag that moved something is committed; the pointer is let go in any case.
  const bool committed = wasDrag ? commitDrag() : true;
  if (grabbed()) ungrab();
  flags &= ~FLAG_PRESSED;
  dragged = false;
  dragMode = DRAG_NONE;
  if (!committed) return 0;
  if (target && target->handle(this, FXSEL(FXSELTYPE(sel), message), ptr)) return 1;
  // The mode was just cleared; choosing it again here lets a second press work without a motion in
  // between.
  if (const FXEvent* ev = static_cast<const FXEvent*>(ptr)) hover(ev->win_x, ev->win_y);
  return 0;
}

// ---- value messages ---------------------------------------------------------------

long FXQFollowBox::onCmdSetIntValue(FXObject*, FXSelector, void* ptr) {
  // The message holds a signed FXint, so a value above 2147483647 travels as a negative number;
  // the cast here and the one in onCmdGetIntValue undo each other.
  if (ptr) setValue(uint32_t(*static_cast<FXint*>(ptr)));
  return 1;
}

long FXQFollowBox::onCmdGetIntValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) *static_cast<FXint*>(ptr) = FXint(getValue());
  return 1;
}

long FXQFollowBox::onCmdSetIntRange(FXObject*, FXSelector, void* ptr) {
  if (!ptr) return 1;
  const FXint* r = static_cast<const FXint*>(ptr);
  // The pair holds the minimum and maximum length of the block, not the ends of the scale;
  // negative entries count as 0.
  const uint32_t lo = uint32_t(std::max(r[0], 0)), hi = uint32_t(std::max(r[1], 0));
  if (lo == minLength && hi == maxLength) return 1;
  maxLength = hi;
  minLength = lo;
  // The total must hold a block of the maximum length.
  total = std::max(total, hi);
  // Setting the present values again applies the new limits, the start first. For 10000 to 15000
  // and a new minimum of 6000 the start drops to 9000 and the end stays. For 0 to 3000 and a
  // minimum of 4000 the start cannot give way, so the end moves to 4000.
  setStart(start);
  setEnd(end);
  // Needed even if both values stayed, since a larger total changes where the block is drawn.
  recalc();
  return 1;
}

long FXQFollowBox::onCmdGetIntRange(FXObject*, FXSelector, void* ptr) {
  if (!ptr) return 1;
  FXint* r = static_cast<FXint*>(ptr);
  r[0] = FXint(minLength);
  r[1] = FXint(maxLength);
  return 1;
}
