// Check buttons: a label with a box before it that shows a check state, TRUE, FALSE or
// MAYBE (no choice made yet). A click, Space or the label's hot key toggles the state
// between TRUE and FALSE (MAYBE becomes TRUE) and sends SEL_COMMAND with the new state to
// the target. The state can be set without a command through ID_CHECK, ID_UNCHECK,
// ID_UNKNOWN, ID_SETVALUE and ID_SETINTVALUE, and read through ID_GETINTVALUE.
//
// FXCheckBox is the part check and radio buttons share: the box placed before the label's
// icon and text, the press, key and hot-key handling, the value messages and the paint
// dispatch to the theme. The classes differ in the box they draw and in what a press does.
#pragma once

#include "toolkit/FXLabel.h"

enum : FXuint {
  CHECKBUTTON_AUTOGRAY = 0x00800000,
  CHECKBUTTON_AUTOHIDE = 0x01000000,
  CHECKBUTTON_PLUS = 0x02000000,
  CHECKBUTTON_NORMAL = JUSTIFY_NORMAL | ICON_BEFORE_TEXT
};

// The stock box edge in pixels, unless the theme answers another.
enum { CHECK_BOX_SIZE = 13 };

class FXCheckBox : public FXLabel {
  FXDECLARE_ABSTRACT(FXCheckBox)
public:

  // The check state (TRUE, FALSE or MAYBE); a change repaints, it never notifies.
  void setCheck(FXuchar state = TRUE);
  FXuchar getCheck() const { return check; }

  bool canFocus() const override { return true; }
  // The box, as placed by the last layout (button coordinates).
  FXint getBoxX() const { return boxX; }
  FXint getBoxY() const { return boxY; }
  FXint getBoxSize() const { return boxSize; }
  // The pointer button (or Space, or the hot key) is held down on the button.
  bool isPressed() const { return (flags & FLAG_PRESSED) != 0; }
  // 1 for check boxes, 0 for radio boxes (the theme's kind argument).
  FXint getBoxKind() const { return kind; }

  FXint getDefaultWidth() override;
  FXint getHeightForWidth(FXint w) override;
  void place(FXint w) override;
  // The stock look: the label, the box, the focus rectangle.
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  // The theme's drawCheck first, the stock look when it declines.
  void paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  // The box alone at (x, y), in the stock look of the class.
  virtual void drawBox(FXDC& dc, FXint x, FXint y) = 0;

  long onUpdate(FXObject*, FXSelector, void*);
  long onEnter(FXObject*, FXSelector, void*);
  long onLeave(FXObject*, FXSelector, void*);
  long onFocusIn(FXObject*, FXSelector, void*);
  long onFocusOut(FXObject*, FXSelector, void*);
  long onUngrabbed(FXObject*, FXSelector, void*);
  long onLeftBtnPress(FXObject*, FXSelector, void*);
  long onLeftBtnRelease(FXObject*, FXSelector, void*);
  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);
  long onHotKeyPress(FXObject*, FXSelector, void*);
  long onHotKeyRelease(FXObject*, FXSelector, void*);
  long onCheck(FXObject*, FXSelector, void*);
  long onUncheck(FXObject*, FXSelector, void*);
  long onUnknown(FXObject*, FXSelector, void*);
  long onCmdSetValue(FXObject*, FXSelector, void*);
  long onCmdSetIntValue(FXObject*, FXSelector, void*);
  long onCmdGetIntValue(FXObject*, FXSelector, void*);

protected:
  FXCheckBox() = default;
  FXCheckBox(FXWindow* parent, const FXWString& text, FXObject* target, FXSelector sel,
             FXuint opts, FXint kind, FXint x, FXint y, FXint w, FXint h, FXint pl, FXint pr,
             FXint pt, FXint pb);
  // The state a press leads to from the given one.
  virtual FXuchar toggled(FXuchar from) const = 0;
  // The press ended on a new state: tell the target (and, for radios, the group).
  virtual void changed();
  // The box edge: the theme's answer or the stock 13.
  FXint queryBoxSize() const;
  // Room the box takes left of the label's icon and text: the box and a 4-pixel gap.
  FXint boxRoom() const;
  // pointer: the press is the pointer's (crossings then show and cancel it).
  void press(bool pointer);
  void release();
  void drawFocus(FXDC& dc);

  FXColor boxColor = 0xffffffff;
  FXuchar check = FALSE;
  FXuchar oldcheck = FALSE;
  FXint kind = 1;
  FXint boxX = 0, boxY = 0, boxSize = CHECK_BOX_SIZE;
  bool byPointer = false;
};

class FXCheckButton : public FXCheckBox {
  FXDECLARE(FXCheckButton)
public:
  FXCheckButton(FXWindow* parent, const FXWString& text, FXObject* target = nullptr,
                FXSelector sel = 0, FXuint opts = CHECKBUTTON_NORMAL, FXint x = 0, FXint y = 0,
                FXint w = 0, FXint h = 0, FXint pl = DEFAULT_PAD, FXint pr = DEFAULT_PAD,
                FXint pt = DEFAULT_PAD, FXint pb = DEFAULT_PAD);

  // The box's inside (the base colour is used while disabled or MAYBE).
  void setBoxColor(FXColor c);
  FXColor getBoxColor() const { return boxColor; }
  void setCheckButtonStyle(FXuint style);
  FXuint getCheckButtonStyle() const { return options & CHECKBUTTON_PLUS; }
  void drawBox(FXDC& dc, FXint x, FXint y) override;

protected:
  FXCheckButton() = default;
  FXuchar toggled(FXuchar from) const override { return from == TRUE ? FALSE : TRUE; }
};
