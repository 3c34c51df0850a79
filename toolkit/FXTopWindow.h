// Top-level windows: shells that place their children by the packer's rules, with a title
// and decorations. There is no window manager: the frame around a top window is drawn and
// moved inside the root MDI client.
#pragma once

#include "toolkit/FXPacker.h"
#include "toolkit/FXShell.h"
#include "toolkit/FXWString.h"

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

class FXTopWindow : public FXShell {
  FXDECLARE(FXTopWindow)
public:
  FXTopWindow(FXApp* app, const FXWString& title, FXuint opts = DECOR_ALL, FXint x = 0,
              FXint y = 0, FXint w = 0, FXint h = 0, FXint pl = 0, FXint pr = 0, FXint pt = 0,
              FXint pb = 0, FXint hs = 0, FXint vs = 0);
  FXTopWindow(FXWindow* owner, const FXWString& title, FXuint opts = DECOR_ALL, FXint x = 0,
              FXint y = 0, FXint w = 0, FXint h = 0, FXint pl = 0, FXint pr = 0, FXint pt = 0,
              FXint pb = 0, FXint hs = 0, FXint vs = 0);
  // Top windows own their accelerator table.
  ~FXTopWindow() override;

  FXint getDefaultWidth() override { return fxpackDefaultWidth(this, packSpec()); }
  FXint getDefaultHeight() override { return fxpackDefaultHeight(this, packSpec()); }
  void layout() override;

  void setTitle(const FXWString& t) { title = t; }
  const FXWString& getTitle() const { return title; }
  FXuint getDecorations() const { return options & DECOR_ALL; }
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

  // SEL_CLOSE: asks the target first; a close it does not refuse hides the window.
  long onClose(FXObject*, FXSelector, void*);

protected:
  FXTopWindow() = default;
  FXPackSpec packSpec() const {
    return {options, 0, padleft, padright, padtop, padbottom, hspacing, vspacing};
  }
  FXWString title;
  FXint padtop = 0, padbottom = 0, padleft = 0, padright = 0;
  FXint hspacing = 0, vspacing = 0;
};
