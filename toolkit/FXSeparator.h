// Separators: a thin horizontal or vertical rule between groups of widgets, drawn as a
// groove (shadow over hilite), a ridge (hilite over shadow) or a plain line in the border
// colour, centred in the separator across its length. Without a style it only takes room.
#pragma once

#include "toolkit/FXFrame.h"

enum : FXuint {
  SEPARATOR_NONE = 0,
  SEPARATOR_GROOVE = 0x00008000,
  SEPARATOR_RIDGE = 0x00010000,
  SEPARATOR_LINE = 0x00020000,
  SEPARATOR_MASK = SEPARATOR_GROOVE | SEPARATOR_RIDGE | SEPARATOR_LINE
};

// The rule's thickness for a style: 2 for groove and ridge, 1 for a line, else 0.
FXint fxseparatorThickness(FXuint opts);

// What both directions share: the size, the rule and the style.
class FXSeparator : public FXFrame {
  FXDECLARE(FXSeparator)
public:
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  void setSeparatorStyle(FXuint style);
  FXuint getSeparatorStyle() const { return options & SEPARATOR_MASK; }
  bool isVertical() const { return vertical; }

protected:
  FXSeparator() = default;
  FXSeparator(FXWindow* parent, bool vert, FXuint opts, FXint x, FXint y, FXint w, FXint h,
              FXint pl, FXint pr, FXint pt, FXint pb);
  bool vertical = false;
};

class FXHorizontalSeparator : public FXSeparator {
  FXDECLARE(FXHorizontalSeparator)
public:
  FXHorizontalSeparator(FXWindow* parent, FXuint opts = FXuint(SEPARATOR_GROOVE) | LAYOUT_FILL_X,
                        FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0, FXint pl = 1,
                        FXint pr = 1, FXint pt = 0, FXint pb = 0)
      : FXSeparator(parent, false, opts, x, y, w, h, pl, pr, pt, pb) {}

protected:
  FXHorizontalSeparator() = default;
};

class FXVerticalSeparator : public FXSeparator {
  FXDECLARE(FXVerticalSeparator)
public:
  FXVerticalSeparator(FXWindow* parent, FXuint opts = FXuint(SEPARATOR_GROOVE) | LAYOUT_FILL_Y,
                      FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0, FXint pl = 0,
                      FXint pr = 0, FXint pt = 1, FXint pb = 1)
      : FXSeparator(parent, true, opts, x, y, w, h, pl, pr, pt, pb) {}

protected:
  FXVerticalSeparator() {
    vertical = true;
  }
};
