// The theme the widgets ask before drawing. Each drawing slot takes the paint's context and
// the widget and answers true when the theme has drawn it; false means the widget draws in
// its stock way. Size queries pass the caller's stock value in and leave it unchanged when
// they answer false. The plain theme (screens of 8 bits or less) answers false everywhere
// except the scroll-bar size; the XP look derives from it.
#pragma once

#include "toolkit/FXObject.h"

class FXApp;
class FXDCWindow;
class FXWindow;
class FXRegion;
class FXHeader;
class FXMDIChild;
class FXMDIButton;
class FXMDIWindowButton;
class FXCheckButton;
class FXScrollbar;
class FXRootMDIClient;
class FXDragCorner;
class FXProgressBar;
class FXTextField;
class FXMenuButton;
class FXSpinner;
class FXSlider;
class FXMenuCommand;
struct FXEvent;

// Colour indexes of getColor.
enum {
  THEMECOLOR_BASE = 0,
  THEMECOLOR_BORDER = 1,
  THEMECOLOR_HILITE = 2,
  THEMECOLOR_SHADOW = 3,
  THEMECOLOR_FORE = 4,
  THEMECOLOR_BACK = 5,
  THEMECOLOR_SELFORE = 6,
  THEMECOLOR_SELBACK = 7,
  THEMECOLOR_PACKERBORDER = 8
};

// Kinds of the MDI title buttons.
enum { MDIBUTTON_CLOSE = 0, MDIBUTTON_MAXIMIZE = 1, MDIBUTTON_MINIMIZE = 2, MDIBUTTON_RESTORE = 3 };

class FXTheme : public FXObject {
  FXDECLARE(FXTheme)
public:
  FXTheme() = default;
  explicit FXTheme(FXApp* a) : app(a) {}
  ~FXTheme() override;

  // Makes and releases the theme's images on the display.
  virtual void create() {}
  virtual void destroy() {}
  // Theme colour n (THEMECOLOR_*); false when the theme has no own colour.
  virtual bool getColor(FXint index, FXColor& color);
  virtual bool drawHeader(FXDCWindow& dc, FXHeader* header);
  virtual bool getTitleHeight(FXMDIChild* frame, FXint& height);
  virtual bool getBorderWidth(FXMDIChild* frame, FXint& width);
  virtual bool getMDIChildShape(FXMDIChild* frame, FXRegion& shape);
  virtual bool drawMDIChild(FXDCWindow& dc, FXMDIChild* frame);
  virtual bool layoutMDIChild(FXMDIChild* frame);
  virtual bool getMDIButtonWidth(FXMDIButton* button, FXint& width);
  virtual bool getMDIButtonHeight(FXMDIButton* button, FXint& height);
  virtual bool drawMDIButton(FXDCWindow& dc, FXMDIButton* button, FXint kind);
  virtual bool drawMDIWindowButton(FXDCWindow& dc, FXMDIWindowButton* button);
  // size: in the caller's default (13), out the theme's; kind 0.
  virtual bool getCheckSize(FXint& size, FXint kind);
  // kind 1 check box, 0 radio box.
  virtual bool drawCheck(FXDCWindow& dc, FXWindow* button, FXint kind, FXuchar state);
  // size: in the caller's default (15); the plain theme answers 15.
  virtual bool getScrollbarSize(FXint& size);
  // pressed: bits 1/2/4/8/16 of the parts held down.
  virtual bool drawScrollbar(FXDCWindow& dc, FXScrollbar* bar, FXuchar pressed, FXint thumbPos,
                             FXint thumbSize);
  virtual bool drawDesktop(FXDCWindow& dc, FXRootMDIClient* client);
  virtual bool drawDragCorner(FXDCWindow& dc, FXDragCorner* corner);
  virtual bool drawProgressBar(FXDCWindow& dc, FXProgressBar* bar);
  virtual bool updateProgressBar(FXProgressBar* bar, FXuint value, FXuint old);
  virtual bool drawTextField(FXDCWindow& dc, FXint x, FXint y, FXint w, FXint h,
                             FXTextField* field);
  virtual bool drawMenuButton(FXDCWindow& dc, FXMenuButton* button);
  virtual bool drawSpinner(FXDCWindow& dc, FXSpinner* spinner);
  virtual bool drawSlider(FXDCWindow& dc, FXEvent* event, FXSlider* slider);
  virtual bool drawDoubleSunkenFrame(FXDCWindow& dc, FXint x, FXint y, FXint w, FXint h);
  // True when widgets repaint on enter, leave and focus changes (hover and focus looks).
  virtual bool hasHotTracking(FXint kind = 0);
  virtual bool drawMenuItem(FXDCWindow& dc, FXMenuCommand* item);

  // Whether widgets are painted through the theme (the themed paint method).
  virtual bool isThemed() const { return false; }
  FXApp* getApp() const { return app; }

protected:
  FXApp* app = nullptr;
};
