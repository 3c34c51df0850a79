// Menu buttons: a label that posts a popup (its pane) below, above, left or right of
// itself when pressed, by Space or by its hot key, and unposts it when pressed again, when
// an entry is chosen, on Escape or a press elsewhere. While the pane is up the button holds
// the pointer grab and hands the pane the pointer events, so that a press on the button,
// a drag into the pane and a release over an entry chooses it. Without an icon the button
// shows an arrow pointing where the pane opens.
#pragma once

#include "toolkit/FXLabel.h"

class FXComposite;
class FXPopup;

enum : FXuint {
  MENUBUTTON_AUTOGRAY = 0x00800000,  // disabled while its target does not answer its update
  MENUBUTTON_AUTOHIDE = 0x01000000,  // hidden while its target does not answer its update
  MENUBUTTON_TOOLBAR = 0x02000000,   // flat; raised under the pointer
  MENUBUTTON_DOWN = 0,
  MENUBUTTON_UP = 0x04000000,
  MENUBUTTON_LEFT = 0x08000000,
  MENUBUTTON_RIGHT = MENUBUTTON_LEFT | MENUBUTTON_UP,
  MENUBUTTON_NOARROWS = 0x10000000,
  MENUBUTTON_ATTACH_LEFT = 0,
  MENUBUTTON_ATTACH_TOP = MENUBUTTON_ATTACH_LEFT,
  MENUBUTTON_ATTACH_RIGHT = 0x20000000,
  MENUBUTTON_ATTACH_BOTTOM = MENUBUTTON_ATTACH_RIGHT,
  MENUBUTTON_ATTACH_CENTER = 0x40000000,
  MENUBUTTON_ATTACH_BOTH = MENUBUTTON_ATTACH_CENTER | MENUBUTTON_ATTACH_RIGHT,
  // Painted by the theme's menu-button slot on themed screens.
  MENUBUTTON_THEMED = 0x80000000,
  MENUBUTTON_NORMAL = JUSTIFY_NORMAL | ICON_BEFORE_TEXT | MENUBUTTON_DOWN
};

// The size of the arrow glyph (pointing down or up; turned for left and right).
enum { MENUBUTTONARROW_WIDTH = 11, MENUBUTTONARROW_HEIGHT = 5 };

class FXMenuButton : public FXLabel {
  FXDECLARE(FXMenuButton)
public:
  FXMenuButton(FXComposite* p, const FXWString& text, FXIcon* ic = nullptr, FXPopup* pup = nullptr,
               FXuint opts = MENUBUTTON_NORMAL, FXint x = 0, FXint y = 0, FXint w = 0,
               FXint h = 0, FXint pl = DEFAULT_PAD, FXint pr = DEFAULT_PAD, FXint pt = DEFAULT_PAD,
               FXint pb = DEFAULT_PAD);
  ~FXMenuButton() override;

  void setMenu(FXPopup* pup);
  FXPopup* getMenu() const { return pane; }
  bool isPosted() const { return posted; }
  void setXOffset(FXint off) { offsetx = off; }
  FXint getXOffset() const { return offsetx; }
  void setYOffset(FXint off) { offsety = off; }
  FXint getYOffset() const { return offsety; }
  void setButtonStyle(FXuint style);
  FXuint getButtonStyle() const { return options & MENUBUTTON_TOOLBAR; }
  void setPopupStyle(FXuint style);
  FXuint getPopupStyle() const { return options & MENUBUTTON_RIGHT; }
  void setAttachment(FXuint att);
  FXuint getAttachment() const { return options & MENUBUTTON_ATTACH_BOTH; }
  // Where the pane goes when posted (screen coordinates; its default size unless it has
  // one), turned to the other side when it would not fit on the screen.
  void panePlacement(FXint& x, FXint& y, FXint& w, FXint& h);

  bool canFocus() const override { return true; }
  void killFocus() override;
  FXint getIconWidth() override;
  FXint getIconHeight() override;
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  void paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

  long onUpdate(FXObject*, FXSelector, void*);
  long onEnter(FXObject*, FXSelector, void*);
  long onLeave(FXObject*, FXSelector, void*);
  long onFocusIn(FXObject*, FXSelector, void*);
  long onFocusOut(FXObject*, FXSelector, void*);
  long onUngrabbed(FXObject*, FXSelector, void*);
  long onMotion(FXObject*, FXSelector, void*);
  long onLeftBtnPress(FXObject*, FXSelector, void*);
  long onLeftBtnRelease(FXObject*, FXSelector, void*);
  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);
  long onHotKeyPress(FXObject*, FXSelector, void*);
  long onHotKeyRelease(FXObject*, FXSelector, void*);
  long onCmdPost(FXObject*, FXSelector, void*);
  long onCmdUnpost(FXObject*, FXSelector, void*);

protected:
  FXMenuButton() = default;
  // The arrow (pointing where the pane opens) at (x, y) in the current colour.
  void drawArrow(FXDC& dc, FXint x, FXint y);
  bool hotTracking() const;

  FXPopup* pane = nullptr;
  FXint offsetx = 0;
  FXint offsety = 0;
  bool posted = false;
  bool hovered = false;
};

// The screen position of a window's top-left corner (through its graphics-layer window,
// or its nearest windowed ancestor's and the offsets of the windowless ones in between).
void fxscreenOrigin(const FXWindow* w, FXint& x, FXint& y);
