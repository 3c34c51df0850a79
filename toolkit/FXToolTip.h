// Tooltips: a small override-redirect shell that shows the tip text of the window under
// the pointer. At every GUI update the tooltip asks that window (SEL_UPDATE, ID_QUERY_TIP);
// a window that has a tip and its FLAG_TIP set (the pointer came in with no button held
// and nothing pressed since) answers with ID_SETSTRINGVALUE. When the pointer rests on
// such a window for the application's tooltip pause, the tip appears below the pointer,
// kept inside the screen, and goes again after the tooltip time (TOOLTIP_PERMANENT: when
// the pointer leaves; TOOLTIP_VARIABLE: a time that grows with the text). Moving the
// pointer or pressing a button hides it.
#pragma once

#include "toolkit/FXShell.h"

class FXFont;
struct FXTimer;

enum : FXuint {
  TOOLTIP_NORMAL = 0,
  TOOLTIP_PERMANENT = 0x00020000,
  TOOLTIP_VARIABLE = 0x00040000
};

class FXToolTip : public FXShell {
  FXDECLARE(FXToolTip)
public:
  enum { ID_TIP_SHOW = FXShell::ID_LAST, ID_TIP_HIDE, ID_LAST };

  explicit FXToolTip(FXApp* a, FXuint opts = TOOLTIP_NORMAL, FXint x = 0, FXint y = 0,
                     FXint w = 0, FXint h = 0);
  // A tooltip owned by a window (it serves that window's views).
  FXToolTip(FXWindow* owner, FXuint opts, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0);
  ~FXToolTip() override;

  void setText(const FXWString& text);
  const FXWString& getText() const { return label; }
  void setFont(FXFont* fnt);
  FXFont* getFont() const { return font; }
  void setTextColor(FXColor c);
  FXColor getTextColor() const { return textColor; }
  bool isPopped() const { return popped; }

  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  bool doesOverrideRedirect() const override { return true; }
  bool doesSaveUnder() const override { return true; }
  bool canFocus() const override { return false; }
  // Places the tip below a screen point, kept inside the screen.
  virtual void place(FXint px, FXint py);
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

  long onUpdate(FXObject*, FXSelector, void*);
  long onTipShow(FXObject*, FXSelector, void*);
  long onTipHide(FXObject*, FXSelector, void*);
  long onCmdGetStringValue(FXObject*, FXSelector, void*);
  long onCmdSetStringValue(FXObject*, FXSelector, void*);

protected:
  FXToolTip() = default;
  void init();
  void arm(FXuint selId, FXuint ms);
  void disarm();

  FXWString label;
  FXFont* font = nullptr;
  FXColor textColor = 0xff000000;
  bool popped = false;        // a window answered; the pause (or the tip) runs
  FXint restX = 0, restY = 0;  // where the pointer rests since the pause began
};

// The stock toolkit's earlier spelling.
typedef FXToolTip FXTooltip;
