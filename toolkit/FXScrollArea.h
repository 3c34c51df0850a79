// Scroll areas: a viewport onto content larger than the window, with a horizontal and a
// vertical scroll bar and the corner between them.
//
// A derived class says how large its content is (getContentWidth, getContentHeight) and
// moves what it shows in moveContents. Positions are zero or negative: (pos_x, pos_y) is
// where the content's origin lies relative to the viewport's. The bars appear only when the
// content does not fit, unless the options say always or never; with both bits of one
// direction set that direction does not scroll at all and the content is made as wide (or
// high) as the viewport. Bars never take more than half the viewport: when the viewport is
// too small for one, that bar stays hidden.
#pragma once

#include "toolkit/FXComposite.h"

class FXScrollbar;
class FXScrollCorner;
struct FXEvent;

enum : FXuint {
  SCROLLERS_NORMAL = 0,
  HSCROLLER_ALWAYS = 0x00008000,
  HSCROLLER_NEVER = 0x00010000,
  VSCROLLER_ALWAYS = 0x00020000,
  VSCROLLER_NEVER = 0x00040000,
  HSCROLLING_ON = 0,
  HSCROLLING_OFF = HSCROLLER_NEVER | HSCROLLER_ALWAYS,
  VSCROLLING_ON = 0,
  VSCROLLING_OFF = VSCROLLER_NEVER | VSCROLLER_ALWAYS,
  SCROLLERS_TRACK = 0,
  SCROLLERS_DONT_TRACK = 0x00080000,  // the content moves when the thumb is let go
  SCROLLAREA_MASK = HSCROLLING_OFF | VSCROLLING_OFF | SCROLLERS_DONT_TRACK
};

class FXScrollArea : public FXComposite {
  FXDECLARE(FXScrollArea)
public:
  FXScrollArea(FXComposite* parent, FXuint opts = 0, FXint x = 0, FXint y = 0, FXint w = 0,
               FXint h = 0);
  ~FXScrollArea() override;

  // The bars' size, plus the content's where that direction does not scroll.
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  // Decides which bars show, sizes the viewport, gives the bars range, page and position
  // (moving the content back into range when it has shrunk) and places bars and corner.
  void layout() override;

  // Content size; the base has none (1 by 1).
  virtual FXint getContentWidth();
  virtual FXint getContentHeight();
  // The window less the bars shown.
  virtual FXint getViewportWidth() { return viewport_w; }
  virtual FXint getViewportHeight() { return viewport_h; }
  // Moves the content so that its origin lies at (x, y) (zero or negative); the base
  // stores the position and marks the viewport for repaint.
  virtual void moveContents(FXint x, FXint y);

  // Scrolls to (x, y), clamped to what the content allows.
  void setPosition(FXint x, FXint y);
  void getPosition(FXint& x, FXint& y) const {
    x = pos_x;
    y = pos_y;
  }
  FXint getXPosition() const { return pos_x; }
  FXint getYPosition() const { return pos_y; }

  void setScrollStyle(FXuint style);
  FXuint getScrollStyle() const { return options & SCROLLAREA_MASK; }
  bool isHorizontalScrollable() const {
    return (options & HSCROLLING_OFF) != HSCROLLING_OFF;
  }
  bool isVerticalScrollable() const { return (options & VSCROLLING_OFF) != VSCROLLING_OFF; }
  FXScrollbar* horizontalScrollbar() const { return horizontal; }
  FXScrollbar* verticalScrollbar() const { return vertical; }
  FXScrollCorner* scrollCorner() const { return corner; }

  // Scrolling while the pointer is dragged near or beyond the viewport's edge: started from
  // a motion handler with the pointer in window coordinates, the area scrolls at the
  // application's scroll speed until stopAutoScroll or the pointer comes back inside.
  // onlyWhenInside: only within the edge margin, not beyond it. False when no scrolling
  // is needed.
  bool startAutoScroll(FXint x, FXint y, bool onlyWhenInside = false);
  void stopAutoScroll();

  long onHScrollerChanged(FXObject*, FXSelector, void*);
  long onVScrollerChanged(FXObject*, FXSelector, void*);
  long onHScrollerDragged(FXObject*, FXSelector, void*);
  long onVScrollerDragged(FXObject*, FXSelector, void*);
  long onMouseWheel(FXObject*, FXSelector, void*);
  long onAutoScroll(FXObject*, FXSelector, void*);

protected:
  FXScrollArea();
  // The distance the viewport scrolls for a pointer at (x, y) during an auto scroll.
  void autoScrollStep(FXint x, FXint y, FXint& dx, FXint& dy, bool onlyWhenInside) const;

  FXScrollbar* horizontal = nullptr;
  FXScrollbar* vertical = nullptr;
  FXScrollCorner* corner = nullptr;
  FXint viewport_w = 1;
  FXint viewport_h = 1;
  FXint pos_x = 0;
  FXint pos_y = 0;
  FXint autoX = 0;  // pointer of the running auto scroll
  FXint autoY = 0;
  bool autoInside = false;
  bool autoScrolling = false;
};
