/*
 * Turns a left-button drag into one resize of the enclosing top window. The press grabs the
 * pointer, records how far it is from the window's far edges and draws an outline; each motion
 * erases that outline and draws the next; the release erases the last one and resizes.
 * FLAG_PRESSED ties the three handlers together, and the drag size is their shared record of what
 * is on screen, so it may change only between an erasing and a drawing call.
 */
#include "toolkit/FXDragCorner.h"

#include <type_traits>

#include "graphics/window.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXStream.h"
#include "toolkit/FXTheme.h"
#include "toolkit/FXTopWindow.h"

FXDEFMAP(FXDragCorner) FXDragCornerMap[] = {
    FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0, FXDragCorner::onLeftBtnPress),
    FXMAPFUNC(SEL_LEFTBUTTONRELEASE, 0, FXDragCorner::onLeftBtnRelease),
    FXMAPFUNC(SEL_MOTION, 0, FXDragCorner::onMotion),
};
FXIMPLEMENT(FXDragCorner, FXWindow, FXDragCornerMap, ARRAYNUMBER(FXDragCornerMap))

namespace {

// What a top window answers, or the fallback when its class has no such query.
template <class F, class D>
D askTop(FXTopWindow* t, F f, D fallback) {
  // The callers' lambdas name the query in their decltype return type, so a class without it makes
  // F not invocable instead of failing to compile.
  if constexpr (std::is_invocable_v<F, FXTopWindow*>) {
    return static_cast<D>(f(t));
  } else {
    return fallback;
  }
}

// The root window as a drawable whose context does not clip the windows on it: the outline
// is drawn over everything.
class OverChildren : public FXDrawable {
public:
  explicit OverChildren(FXWindow* root) : FXDrawable(root->getApp(), root->getWidth(), root->getHeight()) {
    visual = root->getVisual();
    xid = root->id();
  }
  // The handle belongs to the root window and is only borrowed, so it is cleared before the base
  // destructors run.
  ~OverChildren() override { xid = nullptr; }
  GrContext* acquireContext() override {
    return xid ? static_cast<GrWindow*>(xid)->getContextWithChildren() : nullptr;
  }
  void releaseContext(GrContext* c) override {
    if (xid && c) static_cast<GrWindow*>(xid)->releaseContext(c);
  }
};

// Default cursor 10: the diagonal resize arrow.
const FXint kResizeCursor = 10;

}  // namespace

FXDragCorner::FXDragCorner(FXWindow* p) : FXWindow(p, 20) {
  flags |= FLAG_SHOWN | FLAG_ENABLED;
  // Without an application the colours keep their initial values from the class.
  if (app) {
    defaultCursor = app->getDefaultCursor(kResizeCursor);
    dragCursor = defaultCursor;
    backColor = app->getBaseColor();
    hiliteColor = app->getHiliteColor();
    shadowColor = app->getShadowColor();
  }
}

void FXDragCorner::setHiliteColor(FXColor c) {
  hiliteColor = c;
  update();
}

void FXDragCorner::setShadowColor(FXColor c) {
  shadowColor = c;
  update();
}

void FXDragCorner::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  const FXint W = width, H = height;
  dc.setForeground(backColor);
  dc.fillRectangle(x, y, w, h);
  dc.setForeground(shadowColor);
  // Stripes are placed from the widget's corner, not the exposed area, and alternate every 3
  // pixels. At the default 17 by 17 the outermost starts at x = 17 - 17 = 0.
  dc.drawLine(W - 2, H - 1, W, H - 3);
  dc.drawLine(W - 8, H - 1, W, H - 9);
  dc.drawLine(W - 14, H - 1, W, H - 15);
  dc.setForeground(hiliteColor);
  dc.drawLine(W - 5, H - 1, W, H - 6);
  dc.drawLine(W - 11, H - 1, W, H - 12);
  dc.drawLine(W - 17, H - 1, W, H - 18);
}

void FXDragCorner::paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  FXDCWindow* dcw = dynamic_cast<FXDCWindow*>(&dc);
  FXTheme* theme = app ? app->getTheme() : nullptr;
  // The theme draws only on a window context; when it declines by returning false, the plain
  // stripes are painted.
  if (dcw && theme && theme->drawDragCorner(*dcw, this)) return;
  paint(dc, x, y, w, h);
}

FXWindow* FXDragCorner::target() const {
  FXTopWindow* top = dynamic_cast<FXTopWindow*>(getShell());
  if (!top) return nullptr;
  bool maximized = askTop(top, [](auto* t) -> decltype(t->isMaximized()) { return t->isMaximized(); }, false);
  return maximized ? nullptr : top;
}

void FXDragCorner::pointerIn(FXWindow* top, const void* ptr, FXint& x, FXint& y) const {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  x = y = 0;
  // Screen coordinates are converted because the offsets and minimums are kept relative to the top
  // window. Without an event the position is 0, 0 before the clamp.
  if (ev) top->translateCoordinatesFrom(x, y, getRoot(), ev->root_x, ev->root_y);
  x = FXMAX(x, minX);
  y = FXMAX(y, minY);
}

void FXDragCorner::drawOutline(FXWindow* top) {
  FXWindow* root = getRoot();
  if (!root || !root->id() || dragWidth <= 0 || dragHeight <= 0) return;
  OverChildren surface(root);
  // A screen that gives no context on its root (a headless display) shows no outline.
  GrContext* probe = surface.acquireContext();
  if (!probe) return;
  surface.releaseContext(probe);
  FXint rx = 0, ry = 0;
  // The outline starts at the top window's origin, expressed in root coordinates because the
  // surface is the root.
  root->translateCoordinatesFrom(rx, ry, top, 0, 0);
  FXDCWindow dc(&surface);
  // XOR with the same colour undoes itself: a pixel 0x123456 becomes 0xedcba9, and a second pass
  // gives 0x123456 back.
  dc.setFunction(BLT_SRC_XOR_DST);
  dc.setForeground(0xffffffff);
  dc.setBackground(0xff000000);
  // One primitive, so that drawing it again takes exactly it away.
  dc.drawFocusRectangle(rx, ry, dragWidth, dragHeight);
}

long FXDragCorner::onLeftBtnPress(FXObject*, FXSelector, void* ptr) {
  FXWindow* top = target();
  if (!top || !ptr) return 0;
  grab();
  dragWidth = top->getWidth();
  dragHeight = top->getHeight();
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  FXint px = 0, py = 0;
  top->translateCoordinatesFrom(px, py, getRoot(), ev->root_x, ev->root_y);
  // Keeping the distance to the far edges stops the size from jumping at the press. With a width
  // of 400 and the pointer at 395, offsetX is 5, and moving to 420 gives 425.
  offsetX = dragWidth - px;
  offsetY = dragHeight - py;
  FXTopWindow* t = static_cast<FXTopWindow*>(top);
  const FXint minW = askTop(t, [](auto* w) -> decltype(w->getMinWidth()) { return w->getMinWidth(); }, 50);
  const FXint minH = askTop(t, [](auto* w) -> decltype(w->getMinHeight()) { return w->getMinHeight(); }, 20);
  // The limits apply to the pointer, so the offset is taken off: a minimum width of 50 with
  // offsetX 5 gives minX 45, and 45 + 5 is 50 again.
  minX = minW - offsetX;
  minY = minH - offsetY;
  drawOutline(top);
  flags |= FLAG_PRESSED;
  return 1;
}

long FXDragCorner::onMotion(FXObject*, FXSelector, void* ptr) {
  if (!(flags & FLAG_PRESSED)) return 0;
  FXWindow* top = target();
  if (!top) return 0;
  FXint x, y;
  pointerIn(top, ptr, x, y);
  // This erases the old outline, so it must run before the drag size changes.
  drawOutline(top);
  dragWidth = x + offsetX;
  dragHeight = y + offsetY;
  drawOutline(top);
  return 1;
}

long FXDragCorner::onLeftBtnRelease(FXObject*, FXSelector, void* ptr) {
  // A release whose press went elsewhere resizes nothing and erases no outline.
  if (!(flags & FLAG_PRESSED)) return 0;
  ungrab();
  flags &= ~FLAG_PRESSED;
  FXWindow* top = target();
  if (!top) return 1;
  FXint x, y;
  pointerIn(top, ptr, x, y);
  // Erase before zeroing the size, since drawOutline ignores an empty one, and before the resize,
  // which may change the pixels underneath.
  drawOutline(top);
  dragWidth = dragHeight = 0;
  top->resize(x + offsetX, y + offsetY);
  return 1;
}

void FXDragCorner::save(FXStream& store) const {
  FXWindow::save(store);
  store << hiliteColor << shadowColor;
}

// Reads in the order save writes: base class, hilite, shadow.
void FXDragCorner::load(FXStream& store) {
  FXWindow::load(store);
  store >> hiliteColor >> shadowColor;
}
