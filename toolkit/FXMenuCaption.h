// Menu captions: a line of a menu pane with an optional icon and a label, taking no input.
// The label may mark a hot key with "&" ("&&" shows one "&"); the text "label\t\thelp"
// carries the entry's help text after the second tab. The base of the menu commands.
#pragma once

#include "toolkit/FXWindow.h"

class FXComposite;
class FXFont;
class FXIcon;

enum : FXuint {
  MENU_AUTOGRAY = 0x00008000,  // disabled while its target does not answer its update
  MENU_AUTOHIDE = 0x00010000   // hidden while its target does not answer its update
};

class FXMenuCaption : public FXWindow {
  FXDECLARE(FXMenuCaption)
public:
  // Room left of the label (icon or check mark) and right of it.
  enum { LEADSPACE = 22, TRAILSPACE = 16 };

  FXMenuCaption(FXComposite* p, const FXWString& text, FXIcon* ic = nullptr, FXuint opts = 0);

  void setText(const FXWString& text);
  const FXWString& getText() const { return label; }
  void setIcon(FXIcon* ic);
  FXIcon* getIcon() const { return icon; }
  void setFont(FXFont* fnt);
  FXFont* getFont() const { return font; }
  void setHelpText(const FXWString& text) { help = text; }
  const FXWString& getHelpText() const { return help; }
  FXHotKey getHotKey() const { return hotkey; }
  // Index in the shown label of the hot-key character, -1 when none.
  FXint getHotOff() const { return hotoff; }
  FXColor getTextColor() const { return textColor; }
  void setTextColor(FXColor c);
  FXColor getSelTextColor() const { return seltextColor; }
  void setSelTextColor(FXColor c);
  FXColor getSelBackColor() const { return selbackColor; }
  void setSelBackColor(FXColor c);
  FXColor getHiliteColor() const { return hiliteColor; }
  void setHiliteColor(FXColor c);
  FXColor getShadowColor() const { return shadowColor; }
  void setShadowColor(FXColor c);

  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  void enable() override;
  void disable() override;
  // The highlighted entry (pointer over it or picked by the keyboard).
  bool isActive() const { return (flags & FLAG_ACTIVE) != 0; }

  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

  long onUpdate(FXObject*, FXSelector, void*);
  long onCmdGetStringValue(FXObject*, FXSelector, void*);
  long onCmdSetStringValue(FXObject*, FXSelector, void*);

protected:
  FXMenuCaption() = default;
  // The label (and after it, from tx, an accelerator text) in the entry's look: etched
  // when disabled, in col otherwise; the hot-key letter underlined.
  void drawLabel(FXDC& dc, FXint xx, const FXWString& accel, FXint ax, FXColor col);
  FXint textWidth(const FXWString& s) const;
  FXint iconSpace() const;

  FXWString label, help;
  FXIcon* icon = nullptr;
  FXFont* font = nullptr;
  FXHotKey hotkey = 0;
  FXint hotoff = -1;
  FXColor textColor = 0xff000000;
  FXColor seltextColor = 0xffffffff;
  FXColor selbackColor = 0xff800000;
  FXColor hiliteColor = 0xffffffff;
  FXColor shadowColor = 0xff808080;
};
