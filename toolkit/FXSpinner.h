// Spinners: an integer in a text field with two arrow buttons beside it. The arrows (held
// down they repeat), the Up and Down keys and the wheel step the value by the increment,
// wrapping round with SPIN_CYCLIC, and send SEL_COMMAND with the new value to the target.
// Typing sends SEL_CHANGED whenever the text is a number within the range; Return or
// leaving the field takes the typed value, cut to the range, and sends SEL_COMMAND. The
// value messages set and read the value without a notice. At a limit the arrow that would
// pass it is disabled by the update walk.
#pragma once

#include "toolkit/FXPacker.h"

class FXArrowButton;
class FXFont;
class FXTextField;

enum : FXuint {
  SPIN_NORMAL = 0,
  SPIN_CYCLIC = 0x00020000,
  SPIN_NOTEXT = 0x00040000,
  SPIN_NOMAX = 0x00080000,
  SPIN_NOMIN = 0x00100000
};

class FXSpinner : public FXPacker {
  FXDECLARE(FXSpinner)
public:
  enum { ID_INCREMENT = FXPacker::ID_LAST, ID_DECREMENT, ID_ENTRY, ID_LAST };

  // The paddings are the text field's; cols its width in characters.
  FXSpinner(FXComposite* parent, FXint cols, FXObject* target = nullptr, FXSelector sel = 0,
            FXuint opts = SPIN_NORMAL, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0,
            FXint pl = DEFAULT_PAD, FXint pr = DEFAULT_PAD, FXint pt = DEFAULT_PAD,
            FXint pb = DEFAULT_PAD);

  // One step up or down (wrapping when cyclic); no notice.
  void increment();
  void decrement();
  bool isCyclic() const { return (options & SPIN_CYCLIC) != 0; }
  void setCyclic(bool cyclic);
  bool isTextVisible() const;
  void setTextVisible(bool shown);
  // The value, cut to the range (an open end with SPIN_NOMIN or SPIN_NOMAX is not cut);
  // the text shows it; no notice.
  virtual void setValue(FXint value);
  FXint getValue() const { return pos; }
  // A reversed range is taken the right way round.
  void setRange(FXint lo, FXint hi);
  void getRange(FXint& lo, FXint& hi) const {
    lo = range[0];
    hi = range[1];
  }
  void setIncrement(FXint inc);
  FXint getIncrement() const { return incr; }
  void setFont(FXFont* f);
  FXFont* getFont() const;
  void setHelpText(const FXWString& text);
  const FXWString& getHelpText() const;
  void setTipText(const FXWString& text);
  const FXWString& getTipText() const;
  void setSpinnerStyle(FXuint style);
  FXuint getSpinnerStyle() const;
  void setEditable(bool edit = true);
  bool isEditable() const;
  FXTextField* getTextField() const { return textField; }
  FXArrowButton* getUpButton() const { return upButton; }
  FXArrowButton* getDownButton() const { return downButton; }

  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  void layout() override;
  void enable() override;
  void disable() override;
  // The stock look: the frame around the field and the arrows.
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  // The theme's drawSpinner first.
  void paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

  long onUpdIncrement(FXObject*, FXSelector, void*);
  long onCmdIncrement(FXObject*, FXSelector, void*);
  long onUpdDecrement(FXObject*, FXSelector, void*);
  long onCmdDecrement(FXObject*, FXSelector, void*);
  long onCmdEntry(FXObject*, FXSelector, void*);
  long onChgEntry(FXObject*, FXSelector, void*);
  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);
  long onMouseWheel(FXObject*, FXSelector, void*);
  long onCmdSetValue(FXObject*, FXSelector, void*);
  long onCmdSetIntValue(FXObject*, FXSelector, void*);
  long onCmdGetIntValue(FXObject*, FXSelector, void*);
  long onCmdSetIntRange(FXObject*, FXSelector, void*);
  long onCmdGetIntRange(FXObject*, FXSelector, void*);

protected:
  FXSpinner() = default;
  // A step by the user: the value moves and, when it did, the target hears it.
  long step(bool up);
  void notify(FXuint type);
  FXint clampValue(FXlong value) const;
  // Whether a step up (down) could change the value.
  bool canStep(bool up) const;

  FXTextField* textField = nullptr;
  FXArrowButton* upButton = nullptr;
  FXArrowButton* downButton = nullptr;
  FXint range[2] = {0, 100};
  FXint incr = 1;
  FXint pos = 0;
};
