// Scroll bars and the corner between two of them.
//
// A scroll bar shows a position within a range, of which one page is visible: the thumb's
// size is the page's share of the range and its place the position's share of what is left
// (range - page). The position never leaves 0 .. range - page. The arrows step by a line,
// the trough on either side of the thumb by a page, both repeating while the button is held
// (first after the application's scroll delay, then at its scroll speed); the thumb is
// dragged with the left button, the middle button makes the thumb jump to the pointer first,
// and the right button (or the left with Control) drags finely, one unit a pixel. While the
// position moves the target hears SEL_CHANGED with the new position; when the button comes
// up after a move it hears SEL_COMMAND with the final one. The wheel moves by lines (pages
// with Control) and sends SEL_COMMAND at once.
#pragma once

#include "toolkit/FXWindow.h"

class FXComposite;
struct FXEvent;

enum : FXuint {
  SCROLLBAR_VERTICAL = 0,
  SCROLLBAR_HORIZONTAL = 0x00020000,
  SCROLLBAR_WHEELJUMP = 0x00040000  // the wheel moves by pages
};

// The parts held down, as the theme's scroll-bar paint takes them.
enum : FXuchar {
  SCROLLBAR_PRESSED_INC = 1,       // down or right arrow
  SCROLLBAR_PRESSED_DEC = 2,       // up or left arrow
  SCROLLBAR_PRESSED_PAGE_INC = 4,  // trough after the thumb
  SCROLLBAR_PRESSED_PAGE_DEC = 8,  // trough before the thumb
  SCROLLBAR_PRESSED_THUMB = 16
};

class FXScrollbar : public FXWindow {
  FXDECLARE(FXScrollbar)
public:
  enum {
    ID_TIMEWHEEL = FXWindow::ID_LAST,
    ID_AUTOINC_LINE,
    ID_AUTODEC_LINE,
    ID_AUTOINC_PAGE,
    ID_AUTODEC_PAGE,
    ID_AUTOINC_PIX,
    ID_AUTODEC_PIX,
    ID_LAST
  };
  // What the held button is doing.
  enum {
    MODE_NONE,
    MODE_INC,
    MODE_DEC,
    MODE_PAGE_INC,
    MODE_PAGE_DEC,
    MODE_DRAG,
    MODE_FINE_DRAG
  };

  FXScrollbar(FXComposite* parent, FXObject* target = nullptr, FXSelector sel = 0,
              FXuint opts = SCROLLBAR_VERTICAL, FXint x = 0, FXint y = 0, FXint w = 0,
              FXint h = 0);
  ~FXScrollbar() override;

  // Breadth the bar's size across, length twice and a half that along.
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  // Places the thumb for the current size, range, page and position.
  void layout() override;

  // The range is at least 1; the page at least 1 and at most the range; the line at least 1.
  // Each setter pulls the position back into 0 .. range - page. None tells the target.
  void setRange(FXint r);
  FXint getRange() const { return range; }
  void setPage(FXint p);
  FXint getPage() const { return page; }
  void setLine(FXint l);
  FXint getLine() const { return line; }
  void setPosition(FXint p);
  FXint getPosition() const { return pos; }

  void setHiliteColor(FXColor c);
  FXColor getHiliteColor() const { return hiliteColor; }
  void setShadowColor(FXColor c);
  FXColor getShadowColor() const { return shadowColor; }
  void setBorderColor(FXColor c);
  FXColor getBorderColor() const { return borderColor; }
  void setArrowColor(FXColor c);
  FXColor getArrowColor() const { return arrowColor; }
  void setScrollbarStyle(FXuint style);
  FXuint getScrollbarStyle() const { return options & (SCROLLBAR_HORIZONTAL | SCROLLBAR_WHEELJUMP); }
  bool isHorizontal() const { return (options & SCROLLBAR_HORIZONTAL) != 0; }
  // The breadth the bar asks for (the theme's scroll-bar size, 15 in the plain look).
  void setBarSize(FXint size);
  FXint getBarSize() const { return barsize; }

  // Geometry along the bar: the arrow buttons' length, the thumb's offset from the bar's
  // start and its length. The thumb is drawn only when it is shorter than the trough.
  FXint getArrowLength() const;
  FXint getThumbPos() const { return thumbpos; }
  FXint getThumbSize() const { return thumbsize; }
  FXint getMode() const { return mode; }
  // SCROLLBAR_PRESSED_* of the current mode.
  FXuchar getPressedParts() const;
  // The pointer is over the bar (for hover looks).
  bool isHot() const { return hot; }

  // The stock look, and the theme's look when it draws scroll bars.
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  void paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

  long onLeftBtnPress(FXObject*, FXSelector, void*);
  long onLeftBtnRelease(FXObject*, FXSelector, void*);
  long onMiddleBtnPress(FXObject*, FXSelector, void*);
  long onMiddleBtnRelease(FXObject*, FXSelector, void*);
  long onRightBtnPress(FXObject*, FXSelector, void*);
  long onRightBtnRelease(FXObject*, FXSelector, void*);
  long onMotion(FXObject*, FXSelector, void*);
  long onMouseWheel(FXObject*, FXSelector, void*);
  long onEnter(FXObject*, FXSelector, void*);
  long onLeave(FXObject*, FXSelector, void*);
  long onUngrabbed(FXObject*, FXSelector, void*);
  long onTimeScroll(FXObject*, FXSelector, void*);
  long onCmdSetValue(FXObject*, FXSelector, void*);
  long onCmdSetIntValue(FXObject*, FXSelector, void*);
  long onCmdGetIntValue(FXObject*, FXSelector, void*);
  long onCmdSetIntRange(FXObject*, FXSelector, void*);
  long onCmdGetIntRange(FXObject*, FXSelector, void*);

protected:
  FXScrollbar() = default;
  // The stock pieces: a raised (or, pressed, sunken) button and the arrow glyphs.
  void drawButton(FXDC& dc, FXint x, FXint y, FXint w, FXint h, bool down);
  void drawUpArrow(FXDC& dc, FXint x, FXint y, FXint w, FXint h, bool down);
  void drawDownArrow(FXDC& dc, FXint x, FXint y, FXint w, FXint h, bool down);
  void drawLeftArrow(FXDC& dc, FXint x, FXint y, FXint w, FXint h, bool down);
  void drawRightArrow(FXDC& dc, FXint x, FXint y, FXint w, FXint h, bool down);

  FXint range = 100;
  FXint page = 1;
  FXint line = 1;
  FXint pos = 0;
  FXint barsize = 15;
  FXint thumbsize = 0;
  FXint thumbpos = 0;
  FXColor hiliteColor = 0xffffffff;
  FXColor shadowColor = 0xff808080;
  FXColor borderColor = 0xff000000;
  FXColor arrowColor = 0xff000000;
  FXint dragpoint = 0;  // drag: pointer offset into the thumb; fine drag: pointer at start
  FXint dragpos = 0;    // fine drag: position at its start
  FXint cursor = 0;     // pointer along the bar at the last press or motion
  FXint mode = MODE_NONE;
  FXuint held = 0;  // release message type of the button that started the mode
  bool hot = false;

private:
  // The pointer's coordinate along the bar.
  FXint along(const FXEvent* ev) const;
  FXint length() const { return isHorizontal() ? width : height; }
  FXint breadth() const { return isHorizontal() ? height : width; }
  // Moves to p (clamped); on a change sends SEL_CHANGED and notes it for the release.
  void moveTo(FXint p);
  // A button press (its message type and event): clears the tip; nothing while disabled;
  // the target may take it; else starts the held-button action at the event's pointer: an
  // arrow, page or thumb action, jumping the thumb to the pointer first, or a fine drag.
  // The release of the same button (its message type) ends the action.
  long press(FXuint type, void* ptr, bool jump, bool fine, FXuint releaseType);
  long release(const FXEvent* ev, FXuint type);
  // The position for a thumb whose start is at offset t along the bar.
  FXint positionForThumb(FXint t) const;
  void stopTimers();
  void endMode();
};

// The square where a horizontal and a vertical bar meet; it only fills itself.
class FXScrollCorner : public FXWindow {
  FXDECLARE(FXScrollCorner)
public:
  explicit FXScrollCorner(FXComposite* parent);
  // A corner is neither enabled nor disabled: it takes no input.
  void enable() override {}
  void disable() override {}

protected:
  FXScrollCorner() = default;
};
