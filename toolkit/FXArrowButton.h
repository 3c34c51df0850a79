// Arrow buttons: a frame showing a triangle that points up, down, left or right. A click
// (press and release over the button, or Space or Return while it has the focus) sends
// SEL_COMMAND to the target; with ARROW_REPEAT a held button sends it first after the
// application's scroll delay and then at its scroll speed instead, pausing while the
// pointer is off the button, and the release adds none. Toolbar arrow buttons are flat
// until the pointer is over them. With ARROW_AUTOGRAY or ARROW_AUTOHIDE a button whose
// target does not answer its update message is disabled or hidden.
#pragma once

#include "toolkit/FXFrame.h"

class FXComposite;

enum : FXuint {
  ARROW_NONE = 0,
  ARROW_UP = 0x00080000,
  ARROW_DOWN = 0x00100000,
  ARROW_LEFT = 0x00200000,
  ARROW_RIGHT = 0x00400000,
  ARROW_REPEAT = 0x00800000,
  ARROW_AUTOGRAY = 0x01000000,
  ARROW_AUTOHIDE = 0x02000000,
  ARROW_AUTO = ARROW_AUTOGRAY | ARROW_AUTOHIDE,
  ARROW_TOOLBAR = 0x04000000,
  ARROW_MASK = ARROW_UP | ARROW_DOWN | ARROW_LEFT | ARROW_RIGHT | ARROW_REPEAT | ARROW_AUTO |
               ARROW_TOOLBAR,
  ARROW_NORMAL = FRAME_RAISED | FRAME_THICK | ARROW_UP
};

// Directions of fxdrawArrowGlyph.
enum { ARROWGLYPH_UP = 0, ARROWGLYPH_DOWN = 1, ARROWGLYPH_LEFT = 2, ARROWGLYPH_RIGHT = 3 };

// A filled triangle in the dc's foreground: base pixels wide across its direction (odd;
// an even base is made one less), (base + 1) / 2 long, its bounding box at (x, y). Scroll
// bars and arrow buttons draw their glyphs with it.
void fxdrawArrowGlyph(FXDC& dc, FXint x, FXint y, FXint base, FXint direction);

class FXArrowButton : public FXFrame {
  FXDECLARE(FXArrowButton)
public:
  enum { ID_REPEAT = FXFrame::ID_LAST, ID_LAST };

  FXArrowButton(FXComposite* parent, FXObject* target = nullptr, FXSelector sel = 0,
                FXuint opts = ARROW_NORMAL, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0,
                FXint pl = DEFAULT_PAD, FXint pr = DEFAULT_PAD, FXint pt = DEFAULT_PAD,
                FXint pb = DEFAULT_PAD);
  ~FXArrowButton() override;

  bool canFocus() const override { return true; }
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;

  // Pressed (true) or up; a change repaints.
  void setState(bool s);
  bool getState() const { return state; }
  void setArrowStyle(FXuint style);
  FXuint getArrowStyle() const { return options & ARROW_MASK; }
  // The largest triangle base drawn (9 by default).
  void setArrowSize(FXint size);
  FXint getArrowSize() const { return arrowSize; }
  void setArrowColor(FXColor c);
  FXColor getArrowColor() const { return arrowColor; }
  // The direction of the arrow (ARROWGLYPH_*), from the style; up when none is set.
  FXint getDirection() const;
  // The pointer is over the button.
  bool isHot() const;

  // The stock look.
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  // On deep screens: the button's own background and glyph strips (see the source).
  void paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

  long onUpdate(FXObject*, FXSelector, void*);
  long onEnter(FXObject*, FXSelector, void*);
  long onLeave(FXObject*, FXSelector, void*);
  long onLeftBtnPress(FXObject*, FXSelector, void*);
  long onLeftBtnRelease(FXObject*, FXSelector, void*);
  long onUngrabbed(FXObject*, FXSelector, void*);
  long onRepeat(FXObject*, FXSelector, void*);
  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);
  long onFocusIn(FXObject*, FXSelector, void*);
  long onFocusOut(FXObject*, FXSelector, void*);

protected:
  FXArrowButton() = default;
  // Starts a press (pointer or key): pressed look, and the repeat timer with ARROW_REPEAT.
  void begin();
  // Ends it; a click that no repeat has answered sends its command.
  void finish(bool click);
  void stopRepeat();
  bool hotTracking() const;

  FXColor arrowColor = 0xff000000;
  FXint arrowSize = 9;
  bool state = false;
  bool fired = false;    // a repeat has sent the command of this press
  bool inside = false;   // the pointer is over the button
  bool keyDown = false;  // the press came from Space or Return
};
