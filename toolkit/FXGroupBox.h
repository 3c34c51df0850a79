// Group boxes: a packer with a titled border. The title sits in the top edge of the
// border, at the left, centre or right; the children are packed below it. A group box also
// keeps radio buttons exclusive: a radio button that becomes checked sends its parent
// SEL_UNCHECK_OTHER, and the group box then sends every other child SEL_UNCHECK_RADIO.
#pragma once

#include "toolkit/FXPacker.h"
#include "toolkit/FXWString.h"

class FXFont;

enum : FXuint {
  GROUPBOX_TITLE_LEFT = 0,
  GROUPBOX_TITLE_CENTER = 0x00020000,
  GROUPBOX_TITLE_RIGHT = 0x00040000,
  GROUPBOX_NORMAL = GROUPBOX_TITLE_LEFT
};

class FXGroupBox : public FXPacker {
  FXDECLARE(FXGroupBox)
public:
  FXGroupBox(FXWindow* parent, const FXWString& text, FXuint opts = GROUPBOX_NORMAL, FXint x = 0,
             FXint y = 0, FXint w = 0, FXint h = 0, FXint pl = DEFAULT_SPACING,
             FXint pr = DEFAULT_SPACING, FXint pt = DEFAULT_SPACING, FXint pb = DEFAULT_SPACING,
             FXint hs = DEFAULT_SPACING, FXint vs = DEFAULT_SPACING);

  void create() override;
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  void layout() override;
  void enable() override;
  void disable() override;
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

  void setText(const FXWString& text);
  const FXWString& getText() const { return label; }
  void setFont(FXFont* fnt);
  FXFont* getFont() const { return font; }
  void setTextColor(FXColor c);
  FXColor getTextColor() const { return textColor; }
  void setGroupBoxStyle(FXuint style);
  FXuint getGroupBoxStyle() const;
  // The height the title takes above the children (0 without a title).
  FXint titleHeight() const;
  // Where the title's text starts (its background reaches 2 pixels either side).
  FXint titleX() const;

  long onUncheckOther(FXObject*, FXSelector, void*);
  long onCmdSetStringValue(FXObject*, FXSelector, void*);
  long onCmdGetStringValue(FXObject*, FXSelector, void*);

protected:
  FXGroupBox() = default;
  FXint titleWidth() const;

  FXWString label;
  FXFont* font = nullptr;
  FXColor textColor = 0xff000000;
};
