#include "toolkit/FXScrollArea.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXScrollbar.h"

namespace {
// The band along the viewport's edges in which a drag scrolls.
const FXint kAutoScrollMargin = 15;
}  // namespace

FXDEFMAP(FXScrollArea) FXScrollAreaMap[] = {
    FXMAPFUNC(SEL_MOUSEWHEEL, 0, FXScrollArea::onMouseWheel),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_HSCROLLED, FXScrollArea::onHScrollerChanged),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_VSCROLLED, FXScrollArea::onVScrollerChanged),
    FXMAPFUNC(SEL_CHANGED, FXWindow::ID_HSCROLLED, FXScrollArea::onHScrollerDragged),
    FXMAPFUNC(SEL_CHANGED, FXWindow::ID_VSCROLLED, FXScrollArea::onVScrollerDragged),
    FXMAPFUNC(SEL_TIMEOUT, FXWindow::ID_AUTOSCROLL, FXScrollArea::onAutoScroll),
};
FXIMPLEMENT(FXScrollArea, FXComposite, FXScrollAreaMap, ARRAYNUMBER(FXScrollAreaMap))

FXScrollArea::FXScrollArea() = default;

FXScrollArea::FXScrollArea(FXComposite* p, FXuint opts, FXint x, FXint y, FXint w, FXint h)
    : FXComposite(p, opts, x, y, w, h) {
  flags |= FLAG_SHOWN;
  if (app) backColor = app->getBackColor();
  horizontal = new FXScrollbar(this, this, FXWindow::ID_HSCROLLED, SCROLLBAR_HORIZONTAL);
  vertical = new FXScrollbar(this, this, FXWindow::ID_VSCROLLED, SCROLLBAR_VERTICAL);
  corner = new FXScrollCorner(this);
}

FXScrollArea::~FXScrollArea() {
  if (app) app->removeTimeout(this, FXWindow::ID_AUTOSCROLL);
}

FXint FXScrollArea::getContentWidth() { return 1; }
FXint FXScrollArea::getContentHeight() { return 1; }

FXint FXScrollArea::getDefaultWidth() {
  FXint w = 0;
  if ((options & HSCROLLING_OFF) == HSCROLLING_OFF) w = getContentWidth();
  if (!(options & VSCROLLER_NEVER)) w += vertical->getDefaultWidth();
  return FXMAX(w, 1);
}

FXint FXScrollArea::getDefaultHeight() {
  FXint h = 0;
  if ((options & VSCROLLING_OFF) == VSCROLLING_OFF) h = getContentHeight();
  if (!(options & HSCROLLER_NEVER)) h += horizontal->getDefaultHeight();
  return FXMAX(h, 1);
}

void FXScrollArea::layout() {
  viewport_w = width;
  viewport_h = height;
  FXint cw = getContentWidth();
  FXint ch = getContentHeight();
  FXint hh = (options & HSCROLLER_NEVER) ? 0 : horizontal->getDefaultHeight();
  FXint vw = (options & VSCROLLER_NEVER) ? 0 : vertical->getDefaultWidth();

  // Each bar may make the other necessary; and a bar that would leave half the viewport
  // or less stays away.
  if (!(options & (HSCROLLER_ALWAYS | VSCROLLER_ALWAYS)) && cw <= viewport_w && ch <= viewport_h)
    hh = vw = 0;
  if (!(options & HSCROLLER_ALWAYS) && (cw <= viewport_w - vw || viewport_h - 2 * hh <= 0)) hh = 0;
  if (!(options & VSCROLLER_ALWAYS) && (ch <= viewport_h - hh || viewport_w - 2 * vw <= 0)) vw = 0;
  if (!(options & HSCROLLER_ALWAYS) && (cw <= viewport_w - vw || viewport_h - 2 * hh <= 0)) hh = 0;

  viewport_w = FXMAX(viewport_w - vw, 0);
  viewport_h = FXMAX(viewport_h - hh, 0);

  // A direction that does not scroll has content exactly as large as the viewport; no
  // content is smaller than the viewport.
  if ((options & HSCROLLING_OFF) == HSCROLLING_OFF) cw = viewport_w;
  if ((options & VSCROLLING_OFF) == VSCROLLING_OFF) ch = viewport_h;
  cw = FXMAX(cw, viewport_w);
  ch = FXMAX(ch, viewport_h);

  horizontal->setRange(cw);
  vertical->setRange(ch);
  horizontal->setPage(viewport_w);
  vertical->setPage(viewport_h);
  horizontal->setPosition(-pos_x);
  vertical->setPosition(-pos_y);

  // Content that shrank moves back into range.
  FXint nx = -horizontal->getPosition();
  FXint ny = -vertical->getPosition();
  if (nx != pos_x || ny != pos_y) moveContents(nx, ny);
  pos_x = -horizontal->getPosition();
  pos_y = -vertical->getPosition();

  horizontal->position(0, height - hh, width - vw, hh);
  vertical->position(width - vw, 0, vw, height - hh);
  corner->position(width - vw, height - hh, vw, hh);
  // The thumbs for the bars' new length (position lays out only created windows).
  horizontal->layout();
  vertical->layout();
  // Bars and corner lie above the content. Raising restacks, so only a part that has a
  // content window above it is raised: a layout that changes nothing restacks nothing.
  auto above = [this](FXWindow* part) {
    for (FXWindow* w = part->getNext(); w; w = w->getNext())
      if (w != horizontal && w != vertical && w != corner) {
        part->raise();
        return;
      }
  };
  if (hh) {
    horizontal->show();
    above(horizontal);
  } else {
    horizontal->hide();
  }
  if (vw) {
    vertical->show();
    above(vertical);
  } else {
    vertical->hide();
  }
  if (hh && vw) {
    corner->show();
    above(corner);
  } else {
    corner->hide();
  }
  flags &= ~FLAG_DIRTY;
}

void FXScrollArea::moveContents(FXint x, FXint y) {
  FXint dx = x - pos_x;
  FXint dy = y - pos_y;
  pos_x = x;
  pos_y = y;
  scroll(0, 0, viewport_w, viewport_h, dx, dy);
}

void FXScrollArea::setPosition(FXint x, FXint y) {
  horizontal->setPosition(-x);
  vertical->setPosition(-y);
  FXint nx = -horizontal->getPosition();
  FXint ny = -vertical->getPosition();
  if (nx != pos_x || ny != pos_y) moveContents(nx, ny);
}

void FXScrollArea::setScrollStyle(FXuint style) {
  FXuint opts = (options & ~SCROLLAREA_MASK) | (style & SCROLLAREA_MASK);
  if (opts != options) {
    options = opts;
    recalc();
  }
}

long FXScrollArea::onHScrollerChanged(FXObject*, FXSelector, void* ptr) {
  FXint nx = -fxdataToInt(ptr);
  if (nx != pos_x) moveContents(nx, pos_y);
  flags &= ~FLAG_TIP;
  return 1;
}

long FXScrollArea::onVScrollerChanged(FXObject*, FXSelector, void* ptr) {
  FXint ny = -fxdataToInt(ptr);
  if (ny != pos_y) moveContents(pos_x, ny);
  flags &= ~FLAG_TIP;
  return 1;
}

long FXScrollArea::onHScrollerDragged(FXObject* sender, FXSelector sel, void* ptr) {
  if (options & SCROLLERS_DONT_TRACK) return 1;
  return onHScrollerChanged(sender, sel, ptr);
}

long FXScrollArea::onVScrollerDragged(FXObject* sender, FXSelector sel, void* ptr) {
  if (options & SCROLLERS_DONT_TRACK) return 1;
  return onVScrollerChanged(sender, sel, ptr);
}

// The wheel scrolls vertically, or sideways when only the horizontal bar is there.
long FXScrollArea::onMouseWheel(FXObject*, FXSelector sel, void* ptr) {
  if (vertical->shown() && vertical->handle(this, sel, ptr)) return 1;
  if (horizontal->shown() && horizontal->handle(this, sel, ptr)) return 1;
  return 0;
}

void FXScrollArea::autoScrollStep(FXint x, FXint y, FXint& dx, FXint& dy,
                                  bool onlyWhenInside) const {
  dx = dy = 0;
  // Inside the margin the step grows towards the edge; beyond the edge with the distance.
  auto step = [&](FXint p, FXint extent) -> FXint {
    if (extent <= 0) return 0;
    FXint m = FXMIN(kAutoScrollMargin, extent / 2);
    if (p < m) {
      if (onlyWhenInside && p < 0) return 0;
      return m - p;  // content moves towards positive offsets (scrolls back)
    }
    if (p >= extent - m) {
      if (onlyWhenInside && p >= extent) return 0;
      return -(p - (extent - m) + 1);
    }
    return 0;
  };
  if (horizontal->shown()) dx = step(x, viewport_w);
  if (vertical->shown()) dy = step(y, viewport_h);
}

bool FXScrollArea::startAutoScroll(FXint x, FXint y, bool onlyWhenInside) {
  FXint dx, dy;
  autoScrollStep(x, y, dx, dy, onlyWhenInside);
  autoX = x;
  autoY = y;
  autoInside = onlyWhenInside;
  if (!dx && !dy) {
    stopAutoScroll();
    return false;
  }
  if (!autoScrolling && app) {
    app->addTimeout(static_cast<FXint>(app->getScrollSpeed()), this, FXWindow::ID_AUTOSCROLL);
    autoScrolling = true;
  }
  return true;
}

void FXScrollArea::stopAutoScroll() {
  if (app) app->removeTimeout(this, FXWindow::ID_AUTOSCROLL);
  autoScrolling = false;
}

long FXScrollArea::onAutoScroll(FXObject*, FXSelector, void*) {
  autoScrolling = false;
  FXint dx, dy;
  autoScrollStep(autoX, autoY, dx, dy, autoInside);
  FXint ox = pos_x, oy = pos_y;
  setPosition(pos_x + dx, pos_y + dy);
  // Keep going while there is somewhere to go.
  if ((pos_x != ox || pos_y != oy) && app) {
    app->addTimeout(static_cast<FXint>(app->getScrollSpeed()), this, FXWindow::ID_AUTOSCROLL);
    autoScrolling = true;
  }
  return 1;
}
