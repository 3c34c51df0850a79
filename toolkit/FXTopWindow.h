// Top-level windows: shells that place their children by the packer's rules, with a title
// and decorations. There is no window manager: each top window is shown as a frame (an
// FXTopMDIChild) inside the root MDI client, with a content window whose graphics-layer
// window becomes the top window's own. Placement, minimising, maximising and restoring are
// done by the frame; the top window's position and size are those of its content area.
#pragma once

#include "toolkit/FXMDIChild.h"
#include "toolkit/FXPacker.h"
#include "toolkit/FXShell.h"
#include "toolkit/FXWString.h"

class FXIcon;
class FXPopup;
class FXTopWindow;

enum : FXuint {
  DECOR_NONE = 0,
  DECOR_TITLE = 0x00020000,
  DECOR_MINIMIZE = 0x00040000,
  DECOR_MAXIMIZE = 0x00080000,
  DECOR_CLOSE = 0x00100000,
  DECOR_BORDER = 0x00200000,
  DECOR_SHRINKABLE = 0x00400000,
  DECOR_STRETCHABLE = 0x00800000,
  DECOR_RESIZE = DECOR_SHRINKABLE | DECOR_STRETCHABLE,
  DECOR_MENU = 0x01000000,
  DECOR_ALL = DECOR_TITLE | DECOR_MINIMIZE | DECOR_MAXIMIZE | DECOR_CLOSE | DECOR_BORDER |
              DECOR_SHRINKABLE | DECOR_STRETCHABLE | DECOR_MENU
};

// Placement codes of show and execute.
enum : FXuint {
  PLACEMENT_DEFAULT = 0,
  PLACEMENT_KEEP = 1,
  PLACEMENT_VISIBLE = 2,
  PLACEMENT_CURSOR = 3,
  PLACEMENT_OWNER = 4,
  PLACEMENT_SCREEN = 5,
  PLACEMENT_MAXIMIZED = 6
};

// A window's placement: its state (0 normal, 6 maximised, 7 minimised, -1 none) and the
// frame's normal rectangle.
struct FXWindowPlacement {
  FXint state = -1;
  FXshort x = 0, y = 0, w = 0, h = 0;
};

// The window inside a top window's frame; its graphics-layer window is the top window's.
class FXDummyContentWindow : public FXWindow {
  FXDECLARE(FXDummyContentWindow)
public:
  FXDummyContentWindow(FXComposite* frame, FXTopWindow* top);
  // The graphics-layer window belongs to the top window: destroying only lets go of it.
  void destroy() override;
  FXTopWindow* getTopWindow() const { return top; }
  long onFocusIn(FXObject*, FXSelector, void*);
  long onFocusOut(FXObject*, FXSelector, void*);

protected:
  FXDummyContentWindow() = default;
  FXTopWindow* top = nullptr;
};

// The frame of a top window: passes the user's actions on it to its top window.
class FXTopMDIChild : public FXMDIChild {
  FXDECLARE(FXTopMDIChild)
public:
  FXTopMDIChild(FXMDIClient* client, FXTopWindow* top, const FXWString& name, FXIcon* icon,
                FXuint opts, FXint x, FXint y, FXint w, FXint h);
  void create() override;
  // Owned windows above the frame stay above it.
  void raise() override;
  void setFocus() override;
  void killFocus() override;
  FXint getMinWidth() override;
  FXint getMinHeight() override;
  void move(FXint x, FXint y) override;
  void position(FXint x, FXint y, FXint w, FXint h) override;
  FXTopWindow* getTopWindow() const;
  long onClose(FXObject*, FXSelector, void*);
  long onMinimized(FXObject*, FXSelector, void*);
  long onRestored(FXObject*, FXSelector, void*);
  long onFrameDeselected(FXObject*, FXSelector, void*);
  long onCloseAll(FXObject*, FXSelector, void*);
  long onFramePress(FXObject*, FXSelector, void*);

protected:
  FXTopMDIChild() = default;
};

class FXTopWindow : public FXShell {
  FXDECLARE(FXTopWindow)
  friend class FXTopMDIChild;
  friend class FXDummyContentWindow;

public:
  enum { ID_ICONIFY = FXShell::ID_LAST, ID_DEICONIFY, ID_SHELL_HELP, ID_LAST };

  FXTopWindow(FXApp* app, const FXWString& title, FXuint opts = DECOR_ALL, FXint x = 0,
              FXint y = 0, FXint w = 0, FXint h = 0, FXint pl = 0, FXint pr = 0, FXint pt = 0,
              FXint pb = 0, FXint hs = 0, FXint vs = 0);
  FXTopWindow(FXWindow* owner, const FXWString& title, FXuint opts = DECOR_ALL, FXint x = 0,
              FXint y = 0, FXint w = 0, FXint h = 0, FXint pl = 0, FXint pr = 0, FXint pt = 0,
              FXint pb = 0, FXint hs = 0, FXint vs = 0);
  // Top windows own their accelerator table.
  ~FXTopWindow() override;

  // Makes the frame in the root MDI client and the content window, adopts the content's
  // graphics-layer window and creates the children in it. Without a graphics-layer screen
  // (the toolkit's memory display) the window stays uncreated.
  void create() override;
  void detach() override;
  // Destroys the children and the own window, then the frame.
  void destroy() override;

  FXint getDefaultWidth() override { return fxpackDefaultWidth(this, packing()); }
  FXint getDefaultHeight() override { return fxpackDefaultHeight(this, packing()); }
  // The default height once the children are placed at width w, so that a child whose
  // height follows its width (wrapped text) answers for the width it gets.
  FXint getHeightForWidth(FXint w) override;
  void layout() override;

  // Shows the frame with a placement code (PLACEMENT_*); a pending placement from the
  // settings store wins over the code.
  void show() override { show(PLACEMENT_DEFAULT); }
  virtual void show(FXuint placement);
  void hide() override;
  void raise() override;
  void lower() override;
  // Moves the window by a placement code, from the screen's size.
  void place(FXuint placement);
  virtual void minimize();
  virtual void restore();
  bool isMinimized() const;
  bool isMaximized() const;
  // Geometry of the content area; a created window carries the frame around it.
  void move(FXint x, FXint y) override;
  void resize(FXint w, FXint h) override;
  void position(FXint x, FXint y, FXint w, FXint h) override;
  // The frame's normal rectangle and state.
  virtual void getPlacement(FXWindowPlacement& pl) const;
  virtual void setPlacement(const FXWindowPlacement& pl, bool show);
  virtual FXint getMinWidth() const { return 50; }
  virtual FXint getMinHeight() const { return 20; }
  void saveGeometry() override;
  void loadGeometry() override;
  void setFocus() override;
  void killFocus() override;
  void updateDecorations() override;
  // The application's shared window menu, made on first use.
  virtual FXPopup* getWindowMenu();

  void setTitle(const FXWString& t);
  const FXWString& getTitle() const { return title; }
  void setIcon(FXIcon* ic);
  FXIcon* getIcon() const { return icon; }
  void setMiniIcon(FXIcon* ic);
  FXIcon* getMiniIcon() const { return miniIcon; }
  FXuint getDecorations() const { return options & MDI_DECORATIONS; }
  void setDecorations(FXuint decorations);
  void setPackingHints(FXuint ph);
  FXuint getPackingHints() const { return options & (PACK_UNIFORM_HEIGHT | PACK_UNIFORM_WIDTH); }
  void setPadTop(FXint p) { padtop = p; recalc(); }
  void setPadBottom(FXint p) { padbottom = p; recalc(); }
  void setPadLeft(FXint p) { padleft = p; recalc(); }
  void setPadRight(FXint p) { padright = p; recalc(); }
  void setHSpacing(FXint s) { hspacing = s; recalc(); }
  void setVSpacing(FXint s) { vspacing = s; recalc(); }
  FXint getPadTop() const { return padtop; }
  FXint getPadBottom() const { return padbottom; }
  FXint getPadLeft() const { return padleft; }
  FXint getPadRight() const { return padright; }
  FXint getHSpacing() const { return hspacing; }
  FXint getVSpacing() const { return vspacing; }
  FXTopMDIChild* getFrame() const { return frame; }
  FXWindow* getContentWindow() const { return content; }
  const FXWindowPlacement& getPendingPlacement() const { return pending; }

  // SEL_CLOSE: asks the target first; a close it does not refuse hides the window.
  long onClose(FXObject*, FXSelector, void*);
  long onConfigure(FXObject*, FXSelector, void*);
  long onCmdSetStringValue(FXObject*, FXSelector, void*);
  long onCmdIconify(FXObject*, FXSelector, void*);
  long onCmdDeiconify(FXObject*, FXSelector, void*);
  long onCmdMenuKey(FXObject*, FXSelector, void*);
  long onHotKeyPress(FXObject*, FXSelector, void*);
  long onHotKeyRelease(FXObject*, FXSelector, void*);
  long onCmdShellHelp(FXObject*, FXSelector, void*);
  long onCmdHelp(FXObject*, FXSelector, void*);
  // The arrow keys move the focus to the nearest window that takes it in that direction.
  long onFocusByPosition(FXObject*, FXSelector, void*);

protected:
  FXTopWindow() = default;
  FXPacking packing() const {
    return {options, 0, padleft, padright, padtop, padbottom, hspacing, vspacing};
  }
  // The frame rectangle around a content rectangle, clamped at the client's origin.
  void frameRect(FXint x, FXint y, FXint w, FXint h, FXint& fx, FXint& fy, FXint& fw,
                 FXint& fh) const;
  // Takes position and size from the frame and its content window after the frame moved
  // or was resized.
  void syncFromFrame();
  void recalcClient();
  FXWString title;
  FXIcon* icon = nullptr;
  FXIcon* miniIcon = nullptr;
  FXint padtop = 0, padbottom = 0, padleft = 0, padright = 0;
  FXint hspacing = 0, vspacing = 0;
  FXWindowPlacement pending;
  FXTopMDIChild* frame = nullptr;
  FXDummyContentWindow* content = nullptr;
  FXPopup* windowMenu = nullptr;
};
