// The packer and its horizontal and vertical frames: composites that place their shown
// children by layout hints inside a border and paddings.
//
// The packer stacks children against its sides in list order: each child takes a slice of
// what is left at the top, bottom, left or right; FILL_X/FILL_Y stretch it across the
// slice, CENTER/RIGHT/BOTTOM align it in it, FIX_* keep its own position or size, and the
// uniform options give every child the largest default width or height.
#pragma once

#include "toolkit/FXComposite.h"
#include "toolkit/FXFrame.h"

enum : FXuint { PACK_NORMAL = 0, PACK_UNIFORM_HEIGHT = 0x00008000, PACK_UNIFORM_WIDTH = 0x00010000 };

// The packing rules of a packer or a top window: its options (uniform bits), border,
// paddings and spacings. The packer's placement runs on any window with these.
struct FXPacking {
  FXuint options;
  FXint border, padleft, padright, padtop, padbottom, hspacing, vspacing;
};
FXint fxpackChildWidth(FXWindow* child, const FXPacking& pack, FXint uniform);
FXint fxpackChildHeight(FXWindow* child, const FXPacking& pack, FXint uniform);
// The child's height for the width it is placed at, so that wrapped text placed narrower
// than its natural width takes the lines it needs.
FXint fxpackChildHeightFor(FXWindow* child, const FXPacking& pack, FXint uniform, FXint width);
FXint fxpackUniformWidth(const FXWindow* parent, const FXPacking& pack);
FXint fxpackUniformHeight(const FXWindow* parent, const FXPacking& pack);
FXint fxpackDefaultWidth(const FXWindow* parent, const FXPacking& pack);
FXint fxpackDefaultHeight(const FXWindow* parent, const FXPacking& pack);
void fxpackChildren(FXWindow* parent, const FXPacking& pack);

// Panel choosers (switchers, tab bars) keep the index of their current panel. Makes panel
// current out of count (ignored outside them): a change relayouts and repaints the chooser;
// notify tells the chooser's target SEL_COMMAND with the index, changed or not.
void fxsetCurrentPanel(FXWindow* chooser, FXint& current, FXint panel, FXint count, bool notify);
// The update of an "open panel n" command: checks the sender while n is current.
long fxupdateOpenPanel(FXWindow* chooser, FXObject* sender, FXint panel, FXint current);

class FXPacker : public FXComposite {
  FXDECLARE(FXPacker)
public:
  FXPacker(FXWindow* parent, FXuint opts = 0, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0,
           FXint pl = DEFAULT_SPACING, FXint pr = DEFAULT_SPACING, FXint pt = DEFAULT_SPACING,
           FXint pb = DEFAULT_SPACING, FXint hs = DEFAULT_SPACING, FXint vs = DEFAULT_SPACING);

  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  void layout() override;

  void setFrameStyle(FXuint style);
  FXuint getFrameStyle() const { return options & FRAME_MASK; }
  FXint getBorderWidth() const { return border; }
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
  FXColor getBorderColor() const { return borderColor; }
  void setBorderColor(FXColor c) { borderColor = c; }
  FXColor getBaseColor() const { return baseColor; }
  FXColor getHiliteColor() const { return hiliteColor; }
  FXColor getShadowColor() const { return shadowColor; }

protected:
  FXPacker() = default;
  FXPacking packing() const;

  FXColor baseColor = 0xffc0c0c0;
  FXColor hiliteColor = 0xffffffff;
  FXColor shadowColor = 0xff808080;
  FXColor borderColor = 0xff000000;
  FXint padtop = 0, padbottom = 0, padleft = 0, padright = 0;
  FXint hspacing = 0, vspacing = 0;
  FXint border = 0;
};

// Children side by side from the left (LAYOUT_RIGHT ones from the right); FILL_X children
// share the width left over.
class FXHorizontalFrame : public FXPacker {
  FXDECLARE(FXHorizontalFrame)
public:
  FXHorizontalFrame(FXWindow* parent, FXuint opts = 0, FXint x = 0, FXint y = 0, FXint w = 0,
                    FXint h = 0, FXint pl = DEFAULT_SPACING, FXint pr = DEFAULT_SPACING,
                    FXint pt = DEFAULT_SPACING, FXint pb = DEFAULT_SPACING,
                    FXint hs = DEFAULT_SPACING, FXint vs = DEFAULT_SPACING);
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  void layout() override;

protected:
  FXHorizontalFrame() = default;
};

// Children one below the other from the top (LAYOUT_BOTTOM ones from the bottom); FILL_Y
// children share the height left over.
class FXVerticalFrame : public FXPacker {
  FXDECLARE(FXVerticalFrame)
public:
  FXVerticalFrame(FXWindow* parent, FXuint opts = 0, FXint x = 0, FXint y = 0, FXint w = 0,
                  FXint h = 0, FXint pl = DEFAULT_SPACING, FXint pr = DEFAULT_SPACING,
                  FXint pt = DEFAULT_SPACING, FXint pb = DEFAULT_SPACING,
                  FXint hs = DEFAULT_SPACING, FXint vs = DEFAULT_SPACING);
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  void layout() override;

protected:
  FXVerticalFrame() = default;
};
