// Sliders: a head that travels along a slot between the two ends of an integer range,
// horizontally (low value left) or vertically (low value at the bottom). Dragging the head
// sends SEL_CHANGED with each new value and SEL_COMMAND with the final one at the release;
// a press beside the head steps the value by the increment towards the pointer, repeating
// while held; the arrow keys, Home, End and the wheel move it and send SEL_COMMAND. The
// value messages set and read it without a notice. With SLIDER_INSIDE_BAR the head runs
// inside a sunken bar instead of overhanging a thin slot.
#pragma once

#include "toolkit/FXFrame.h"

enum : FXuint {
  SLIDER_HORIZONTAL = 0,
  SLIDER_VERTICAL = 0x00008000,
  SLIDER_ARROW_UP = 0x00010000,
  SLIDER_ARROW_DOWN = 0x00020000,
  SLIDER_ARROW_LEFT = SLIDER_ARROW_UP,
  SLIDER_ARROW_RIGHT = SLIDER_ARROW_DOWN,
  SLIDER_INSIDE_BAR = 0x00040000,
  SLIDER_TICKS_TOP = 0x00080000,
  SLIDER_TICKS_BOTTOM = 0x00100000,
  SLIDER_TICKS_LEFT = SLIDER_TICKS_TOP,
  SLIDER_TICKS_RIGHT = SLIDER_TICKS_BOTTOM,
  SLIDER_NORMAL = SLIDER_HORIZONTAL
};

// Length of the tick marks beside the slot.
enum { SLIDER_TICK_SIZE = 4 };

class FXSlider : public FXFrame {
  FXDECLARE(FXSlider)
public:
  enum { ID_AUTOSLIDE = FXFrame::ID_LAST, ID_LAST };

  FXSlider(FXWindow* parent, FXObject* target = nullptr, FXSelector sel = 0,
           FXuint opts = SLIDER_NORMAL, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0,
           FXint pl = 0, FXint pr = 0, FXint pt = 0, FXint pb = 0);
  ~FXSlider() override;

  // The value, kept within the range; no notice to the target.
  virtual void setValue(FXint value);
  FXint getValue() const { return pos; }
  // A reversed range is taken the right way round (with a warning).
  void setRange(FXint lo, FXint hi);
  void getRange(FXint& lo, FXint& hi) const {
    lo = range[0];
    hi = range[1];
  }
  void setIncrement(FXint inc);
  FXint getIncrement() const { return incr; }
  // Values between tick marks (0: one tick per increment).
  void setTickDelta(FXint dist);
  FXint getTickDelta() const { return delta; }
  void setSliderStyle(FXuint style);
  FXuint getSliderStyle() const;
  void setHeadSize(FXint hs);
  FXint getHeadSize() const { return headsize; }
  void setSlotSize(FXint bs);
  FXint getSlotSize() const { return slotsize; }
  void setSlotColor(FXColor c);
  FXColor getSlotColor() const { return slotColor; }
  void setHelpText(const FXWString& text) { help = text; }
  const FXWString& getHelpText() const { return help; }
  void setTipText(const FXWString& text) { tip = text; }
  const FXWString& getTipText() const { return tip; }
  bool isVertical() const { return (options & SLIDER_VERTICAL) != 0; }

  // Where the head starts along the slider (x of a horizontal, y of a vertical slider, in
  // the slider's coordinates), as the last layout or value change placed it.
  FXint getHeadPos() const { return headpos; }
  // The inside the head travels in: the slider less border and paddings.
  void getContentArea(FXint& x, FXint& y, FXint& w, FXint& h) const;
  // The head position a value takes in the current size.
  FXint headPosOf(FXint value) const;
  // The value a head position stands for (the nearest).
  FXint valueOfHeadPos(FXint p) const;

  bool canFocus() const override { return true; }
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  void layout() override;
  void enable() override;
  void disable() override;
  // The stock look: background, slot (or sunken bar), ticks, head, frame.
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  // The theme's drawSlider first.
  void paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  // The stock head (raised, pointed on the arrow side) within the rectangle.
  void drawSliderHead(FXDC& dc, FXint x, FXint y, FXint w, FXint h);
  // Tick marks of a horizontal slider in the row band (x, y, w, h), of a vertical one in the
  // column band.
  void drawHorzTicks(FXDC& dc, FXint x, FXint y, FXint w, FXint h);
  void drawVertTicks(FXDC& dc, FXint x, FXint y, FXint w, FXint h);

  long onMotion(FXObject*, FXSelector, void*);
  long onMouseWheel(FXObject*, FXSelector, void*);
  long onLeftBtnPress(FXObject*, FXSelector, void*);
  long onLeftBtnRelease(FXObject*, FXSelector, void*);
  long onMiddleBtnPress(FXObject*, FXSelector, void*);
  long onMiddleBtnRelease(FXObject*, FXSelector, void*);
  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);
  long onFocusIn(FXObject*, FXSelector, void*);
  long onFocusOut(FXObject*, FXSelector, void*);
  long onEnter(FXObject*, FXSelector, void*);
  long onLeave(FXObject*, FXSelector, void*);
  long onUngrabbed(FXObject*, FXSelector, void*);
  long onAutoSlide(FXObject*, FXSelector, void*);
  long onCmdSetValue(FXObject*, FXSelector, void*);
  long onCmdSetIntValue(FXObject*, FXSelector, void*);
  long onCmdGetIntValue(FXObject*, FXSelector, void*);
  long onCmdSetRealValue(FXObject*, FXSelector, void*);
  long onCmdGetRealValue(FXObject*, FXSelector, void*);
  long onCmdSetIntRange(FXObject*, FXSelector, void*);
  long onCmdGetIntRange(FXObject*, FXSelector, void*);
  long onCmdSetRealRange(FXObject*, FXSelector, void*);
  long onCmdGetRealRange(FXObject*, FXSelector, void*);
  long onQueryTip(FXObject*, FXSelector, void*);

protected:
  FXSlider() = default;
  // The part of the inside the head and slot use, without the tick bands.
  void getTrackArea(FXint& x, FXint& y, FXint& w, FXint& h) const;
  // The natural extent across the slot (with the tick bands) and along it, without the
  // paddings and the border.
  FXint defaultAcross() const;
  FXint defaultAlong() const;
  // Moves the value by a user action: SEL_CHANGED during a press, SEL_COMMAND otherwise.
  void moveTo(FXint value, bool pressed);
  void notify(FXuint type);
  // The value under the pointer during a drag.
  void dragTo(FXint where);
  void endPress();
  // The end of a left or middle press: the release goes to the target first (`type` is
  // its message type), and a value the press changed is then sent as SEL_COMMAND.
  long releasePress(FXuint type, void* ptr);
  // +1 when a step towards the pointer raises the value, -1 when it lowers it, 0 on the
  // head.
  FXint stepTowards(FXint where) const;
  // The pointer's coordinate along the slider.
  FXint along(const void* ptr) const;

  FXint headpos = 0;
  FXint headsize = 9;
  FXint slotsize = 5;
  FXColor slotColor = 0xffffffff;
  FXint dragpoint = 0;
  FXint range[2] = {0, 100};
  FXint delta = 0;
  FXint incr = 1;
  FXint pos = 50;
  FXWString help, tip;
  // Press state: 0 none, 1 dragging the head, 2 stepping towards stepPoint.
  FXint pressMode = 0;
  FXint stepPoint = 0;
};
