// Popups: shells that appear over everything at a screen position and hold the pointer
// and the keyboard while they are up.
//
// A popup that pops up without a grab owner takes the pointer grab itself: every pointer
// event comes to it, and it passes them on to the entry under the pointer (enter, leave,
// motion, press and release), so that its entries never depend on crossing events of the
// loop. A press outside pops it down. A popup posted by another window (a menu button)
// leaves the grab with that window, which hands the popup the pointer events that fall
// inside it. Either way the popup takes the keyboard grab: Escape pops it down, the arrow
// keys move the focus (the highlighted entry) over the entries that take it, and the
// entries' hot keys work with or without Alt.
#pragma once

#include "toolkit/FXFrame.h"
#include "toolkit/FXShell.h"

class FXAccelTable;

enum : FXuint {
  POPUP_VERTICAL = 0,
  POPUP_HORIZONTAL = 0x00020000,
  POPUP_SHRINKWRAP = 0x00040000
};

class FXPopup : public FXShell {
  FXDECLARE(FXPopup)
public:
  enum { ID_CHOICE = FXShell::ID_LAST, ID_LAST = ID_CHOICE + 1000 };

  FXPopup(FXWindow* owner, FXuint opts = FXuint(POPUP_VERTICAL) | FRAME_RAISED | FRAME_THICK,
          FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0);
  ~FXPopup() override;

  // Shows the popup at (x, y) on the screen, kept inside the screen; a width or height of
  // 0 or 1 (or POPUP_SHRINKWRAP) takes the default size. grabto is the window that holds
  // the pointer grab meanwhile and hears ID_UNPOST when the popup closes (null: the popup
  // grabs the pointer itself). The popup is created first when it is not yet.
  virtual void popup(FXWindow* grabto, FXint x, FXint y, FXint w = 0, FXint h = 0);
  // Hides the popup and lets go of the grabs it took.
  virtual void popdown();
  // The window that holds the pointer grab while the popup is up: the grab owner (or, for
  // a grab owner inside another popup, that popup's), else the popup itself.
  FXWindow* getGrabOwner();
  bool isPosted() const { return shown(); }

  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  void layout() override;
  bool doesOverrideRedirect() const override { return true; }
  virtual bool doesSaveUnder() const { return true; }
  // A popup keeps its focus to itself: the owner's top window stays the active one.
  void setFocus() override;
  void killFocus() override;

  void setFrameStyle(FXuint style);
  FXuint getFrameStyle() const { return options & FRAME_MASK; }
  FXint getBorderWidth() const { return border; }
  void setOrientation(FXuint orient);
  FXuint getOrientation() const { return options & POPUP_HORIZONTAL; }
  void setShrinkWrap(bool sw);
  bool getShrinkWrap() const { return (options & POPUP_SHRINKWRAP) != 0; }
  FXColor getBaseColor() const { return baseColor; }
  FXColor getHiliteColor() const { return hiliteColor; }
  FXColor getShadowColor() const { return shadowColor; }
  FXColor getBorderColor() const { return borderColor; }
  void setBaseColor(FXColor c) { baseColor = c; update(); }
  void setHiliteColor(FXColor c) { hiliteColor = c; update(); }
  void setShadowColor(FXColor c) { shadowColor = c; update(); }
  void setBorderColor(FXColor c) { borderColor = c; update(); }
  // The table of the entries' hot keys is the popup's own accelerator table.
  FXAccelTable* getHotKeys() const { return accelTable; }

  // Background and border.
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  // True when a screen point lies on the popup.
  bool containsRoot(FXint rx, FXint ry) const;
  // The shown child under a screen point, or null.
  FXWindow* childAtRoot(FXint rx, FXint ry) const;

  long onEnter(FXObject*, FXSelector, void*);
  long onLeave(FXObject*, FXSelector, void*);
  long onMotion(FXObject*, FXSelector, void*);
  long onButtonPress(FXObject*, FXSelector, void*);
  long onButtonRelease(FXObject*, FXSelector, void*);
  long onUngrabbed(FXObject*, FXSelector, void*);
  long onCmdUnpost(FXObject*, FXSelector, void*);
  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);
  long onFocusUp(FXObject*, FXSelector, void*);
  long onFocusDown(FXObject*, FXSelector, void*);
  long onFocusLeft(FXObject*, FXSelector, void*);
  long onFocusRight(FXObject*, FXSelector, void*);
  long onCmdChoice(FXObject*, FXSelector, void*);

protected:
  FXPopup() = default;
  // Moves the pointer's entry to the child under the screen point (leave, then enter).
  void track(FXint rx, FXint ry, void* ptr);
  // The hot-key table's answer for a key, tried also with Alt added when the key has no
  // modifier.
  long hotKey(FXSelector sel, void* ptr);
  void markOwner(bool up);

  FXWindow* grabowner = nullptr;
  FXWindow* hot = nullptr;  // the child that last heard SEL_ENTER from the popup
  FXColor baseColor = 0xffc0c0c0;
  FXColor hiliteColor = 0xffffffff;
  FXColor shadowColor = 0xff808080;
  FXColor borderColor = 0xff000000;
  FXint border = 0;
  FXint choice = 0;  // the ID_CHOICE index that ended the last choice
};

// Whether a window is still in the tree below root. Only addresses are compared, so a
// window that was deleted (an owner gone before its popup) is never read.
bool fxwindowInTree(const FXWindow* root, const FXWindow* w);
