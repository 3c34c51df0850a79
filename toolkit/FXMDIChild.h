// MDI child frames: a title bar with the window-menu button and the close, restore,
// maximise and minimise buttons, a border, and one content window inside. The frame is
// moved and resized by dragging an outline over its MDI client and applied on release;
// minimising, maximising and restoring remember the rectangle left behind. The frame of an
// emulated top-level window is one of these (MDI_TOPLEVEL). The theme is asked first for
// title height, border width, outline, layout and paint.
#pragma once

#include "toolkit/FXComposite.h"
#include "toolkit/FXWString.h"

class FXFont;
class FXIcon;
class FXPopup;
class FXMDIClient;
class FXMDIWindowButton;
class FXMDIMinimizeButton;
class FXMDIRestoreButton;
class FXMDIMaximizeButton;
class FXMDIDeleteButton;

// Option bits of a frame.
enum : FXuint {
  MDI_NORMAL = 0,
  MDI_MAXIMIZED = 0x00000100,     // maximised plain child: the content covers the frame
  MDI_MINIMIZED = 0x00000200,
  MDI_TOPMAXIMIZED = 0x00000400,  // maximised frame of a top-level window
  MDI_TOPLEVEL = 0x00000800,      // frame of a top-level window
  MDI_TITLE = 0x00020000,
  MDI_MINIMIZEBOX = 0x00040000,
  MDI_MAXIMIZEBOX = 0x00080000,
  MDI_CLOSEBOX = 0x00100000,
  MDI_BORDER = 0x00200000,
  MDI_RESIZABLE = 0x00400000,
  MDI_MENUBOX = 0x00800000,
  MDI_NORMALFONT = 0x01000000,    // title in the normal font instead of the bold one
  MDI_DECORATIONS = 0x00FE0000
};

// Drag modes (low four bits: edges; 15 the title bar).
enum : FXuchar {
  DRAG_NONE = 0,
  DRAG_TOP = 1,
  DRAG_BOTTOM = 2,
  DRAG_LEFT = 4,
  DRAG_RIGHT = 8,
  DRAG_TITLE = 15,
  DRAG_DRAWN = 0x10
};

// The cut of a title into the room it has: the longest prefix that fits together with
// "..." (dots true), the whole title when it fits, and one unit without dots when not even
// one unit and the dots fit.
FXWString fxfitTitle(const FXWString& title, const FXFont* font, FXint room, bool* dots);

class FXMDIChild : public FXComposite {
  FXDECLARE(FXMDIChild)
  friend class FXMDIClient;

public:
  FXMDIChild(FXMDIClient* parent, const FXWString& name, FXIcon* icon = nullptr,
             FXPopup* menu = nullptr, FXuint opts = 0, FXint x = 0, FXint y = 0, FXint w = 0,
             FXint h = 0);
  ~FXMDIChild() override;

  void create() override;
  void detach() override;
  void layout() override;
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  bool canFocus() const override { return true; }
  void getShape(FXRegion& shape) override;
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  void paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  void move(FXint x, FXint y) override;
  void resize(FXint w, FXint h) override;
  void position(FXint x, FXint y, FXint w, FXint h) override;

  // Frame size for a content size, and the smallest frame.
  virtual FXint frameWidthFor(FXint contentWidth);
  virtual FXint frameHeightFor(FXint contentHeight);
  virtual FXint getMinWidth();
  virtual FXint getMinHeight();
  virtual bool maximize(bool notify = false);
  virtual bool minimize(bool notify = false);
  virtual bool restore(bool notify = false);

  bool isMaximized() const { return (options & (MDI_MAXIMIZED | MDI_TOPMAXIMIZED)) != 0; }
  bool isMinimized() const { return (options & MDI_MINIMIZED) != 0; }
  bool isTopLevelFrame() const { return (options & MDI_TOPLEVEL) != 0; }
  FXMDIClient* getMDIClient() const;
  FXMDIChild* getMDINext() const { return mdinext; }
  FXMDIChild* getMDIPrev() const { return mdiprev; }
  // The window inside the frame: the first child after the title buttons.
  FXWindow* contentWindow() const;
  // The title bar's height (0 without a title) and the border's width.
  FXint getTitleHeight();
  FXint getBorderWidth() const { return border; }

  void setTitle(const FXWString& name);
  const FXWString& getTitle() const { return title; }
  void setIcon(FXIcon* icon);
  FXIcon* getIcon() const;
  void setMenu(FXPopup* menu);
  FXPopup* getMenu() const;
  void setFont(FXFont* font);
  FXFont* getFont() const { return font; }
  void setBaseColor(FXColor c);
  void setHiliteColor(FXColor c);
  void setShadowColor(FXColor c);
  void setBorderColor(FXColor c);
  void setTitleColor(FXColor c);
  void setTitleBackColor(FXColor c);
  FXColor getBaseColor() const { return baseColor; }
  FXColor getHiliteColor() const { return hiliteColor; }
  FXColor getShadowColor() const { return shadowColor; }
  FXColor getBorderColor() const { return borderColor; }
  FXColor getTitleColor() const { return titleColor; }
  FXColor getTitleBackColor() const { return titleBackColor; }
  // Stores the decoration options, updates the buttons and recalculates.
  void setDecorations(FXuint opts);
  // Shows exactly the buttons the decorations and state call for.
  void updateDecorations();
  FXMDIWindowButton* getWindowButton() const { return windowbtn; }
  FXMDIMinimizeButton* getMinimizeButton() const { return minimizebtn; }
  FXMDIRestoreButton* getRestoreButton() const { return restorebtn; }
  FXMDIMaximizeButton* getMaximizeButton() const { return maximizebtn; }
  FXMDIDeleteButton* getDeleteButton() const { return deletebtn; }

  // The rectangles of the states left: the icon position (minimised) and the normal one.
  void getNormalGeometry(FXint& x, FXint& y, FXint& w, FXint& h) const;
  void setNormalGeometry(FXint x, FXint y, FXint w, FXint h);
  void getIconGeometry(FXint& x, FXint& y, FXint& w, FXint& h) const;
  // The current drag mode and outline (what a press started).
  FXuchar getDragMode() const { return mode; }
  // The drag mode of a point in the frame (edges only with MDI_RESIZABLE; the title bar).
  FXuchar where(FXint x, FXint y);

  // The plain window position, without the frame's state rules.
  void placeWindow(FXint x, FXint y, FXint w, FXint h) { FXComposite::position(x, y, w, h); }

  long onFocusSelf(FXObject*, FXSelector, void*);
  long onFocusIn(FXObject*, FXSelector, void*);
  long onFocusOut(FXObject*, FXSelector, void*);
  long onSelected(FXObject*, FXSelector, void*);
  long onDeselected(FXObject*, FXSelector, void*);
  long onLeftBtnPress(FXObject*, FXSelector, void*);
  long onLeftBtnRelease(FXObject*, FXSelector, void*);
  long onMotion(FXObject*, FXSelector, void*);
  long onNotifyToTarget(FXObject*, FXSelector, void*);
  long onAskTarget(FXObject*, FXSelector, void*);
  long onDelete(FXObject*, FXSelector, void*);
  long onCmdSetStringValue(FXObject*, FXSelector, void*);
  long onCmdMaximize(FXObject*, FXSelector, void*);
  long onCmdMinimize(FXObject*, FXSelector, void*);
  long onCmdRestore(FXObject*, FXSelector, void*);
  long onCmdClose(FXObject*, FXSelector, void*);
  long onCmdDelete(FXObject*, FXSelector, void*);
  long onCmdMenuKey(FXObject*, FXSelector, void*);
  long onUpdMaximize(FXObject*, FXSelector, void*);
  long onUpdMinimize(FXObject*, FXSelector, void*);
  long onUpdRestore(FXObject*, FXSelector, void*);
  long onUpdClose(FXObject*, FXSelector, void*);
  long onUpdWindow(FXObject*, FXSelector, void*);
  long onUpdMenuWindow(FXObject*, FXSelector, void*);
  long onUpdMenuMinimize(FXObject*, FXSelector, void*);
  long onUpdMenuRestore(FXObject*, FXSelector, void*);
  long onUpdMenuClose(FXObject*, FXSelector, void*);

protected:
  FXMDIChild() = default;
  // The outline of a rectangle in the frame's coordinates, inverted on the MDI client.
  void drawOutline(FXint x, FXint y, FXint w, FXint h);
  // Marks the screen under an outline for repainting.
  void damageOutline(FXint x, FXint y, FXint w, FXint h);
  // Animates an outline from one client rectangle to another.
  void animateRectangles(FXint ox, FXint oy, FXint ow, FXint oh, FXint nx, FXint ny, FXint nw,
                         FXint nh);
  // The stock title and border.
  void drawStockFrame(FXDC& dc);
  void setButtonBackgrounds(FXColor c);

  FXWString title;
  FXMDIChild* mdinext = nullptr;
  FXMDIChild* mdiprev = nullptr;
  FXMDIWindowButton* windowbtn = nullptr;
  FXMDIMinimizeButton* minimizebtn = nullptr;
  FXMDIRestoreButton* restorebtn = nullptr;
  FXMDIMaximizeButton* maximizebtn = nullptr;
  FXMDIDeleteButton* deletebtn = nullptr;
  FXFont* font = nullptr;
  FXColor baseColor = 0xffc0c0c0;
  FXColor hiliteColor = 0xffffffff;
  FXColor shadowColor = 0xff808080;
  FXColor borderColor = 0xff000000;
  FXColor titleColor = 0xffffffff;
  FXColor titleBackColor = 0xff800000;
  FXint iconPosX = 0, iconPosY = 0, iconWidth = 0, iconHeight = 0;
  FXint normalPosX = 0, normalPosY = 0, normalWidth = 0, normalHeight = 0;
  // Keeps a place as the icon's while minimised, as the normal one while neither minimised
  // nor maximised (a maximised frame's place is the client's, and is not kept).
  void keepPlace(FXint x, FXint y, FXint w, FXint h);
  FXint newx = 0, newy = 0, neww = 0, newh = 0;
  FXint xoff = 0, yoff = 0;
  FXuchar mode = DRAG_NONE;
  FXint border = 0;
};
