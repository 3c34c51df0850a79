// Tab items: the labelled tabs of a tab bar or tab book. A press, Space, Return or the
// caption's hot key asks the bar to make the tab current; the tab takes the focus. A tab is drawn as a raised
// flap open towards the panel (the side given by its orientation, which the bar sets).
#pragma once

#include "toolkit/FXLabel.h"

class FXTabBar;

enum : FXuint {
  TAB_TOP = 0,
  TAB_LEFT = 0x00800000,
  TAB_RIGHT = 0x01000000,
  TAB_BOTTOM = 0x01800000,
  TAB_ORIENT_MASK = TAB_LEFT | TAB_RIGHT,
  TAB_TOP_NORMAL = JUSTIFY_NORMAL | ICON_BEFORE_TEXT | TAB_TOP | FRAME_RAISED | FRAME_THICK,
  TAB_BOTTOM_NORMAL = JUSTIFY_NORMAL | ICON_BEFORE_TEXT | TAB_BOTTOM | FRAME_RAISED | FRAME_THICK,
  TAB_LEFT_NORMAL = JUSTIFY_LEFT | JUSTIFY_CENTER_Y | ICON_BEFORE_TEXT | TAB_LEFT | FRAME_RAISED |
                    FRAME_THICK,
  TAB_RIGHT_NORMAL = JUSTIFY_LEFT | JUSTIFY_CENTER_Y | ICON_BEFORE_TEXT | TAB_RIGHT |
                     FRAME_RAISED | FRAME_THICK
};

class FXTabItem : public FXLabel {
  FXDECLARE(FXTabItem)
public:
  FXTabItem(FXTabBar* parent, const FXWString& text, FXIcon* icon = nullptr,
            FXuint opts = TAB_TOP_NORMAL, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0,
            FXint pl = DEFAULT_PAD, FXint pr = DEFAULT_PAD, FXint pt = DEFAULT_PAD,
            FXint pb = DEFAULT_PAD);

  bool canFocus() const override { return true; }
  void setTabOrientation(FXuint style);
  FXuint getTabOrientation() const { return options & TAB_ORIENT_MASK; }
  // Background, icon, label (etched when disabled), the flap's border and, with the focus,
  // a focus rectangle around the label.
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

  long onLeftBtnPress(FXObject*, FXSelector, void*);
  long onLeftBtnRelease(FXObject*, FXSelector, void*);
  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);
  long onFocusIn(FXObject*, FXSelector, void*);
  long onFocusOut(FXObject*, FXSelector, void*);
  long onHotKeyPress(FXObject*, FXSelector, void*);
  long onHotKeyRelease(FXObject*, FXSelector, void*);

protected:
  FXTabItem() = default;
  void open();
};
