// A horizontal range bar: inside a total of T units it shows a block from a start S to an
// end E, with optional grips on both sides. The user drags a grip or the whole block; the
// box keeps the block's length between a minimum and a maximum and tells its target after
// every step (SEL_CHANGED). Every change of S and E goes through setStart / setEnd, so a
// derived box can hand each step to another model and read the result back; commitDrag
// is called once at the end of a drag that changed something.
#pragma once

#include <cstdint>

#include "toolkit/FXComposite.h"
#include "toolkit/FXFrame.h"

class FXFont;
class FXPNGCursor;

enum : FXuint {
  FOLLOWBOX_RIGHT_GRIP = 0x00100000,
  FOLLOWBOX_LEFT_GRIP = 0x00200000,
  FOLLOWBOX_MOVABLE = 0x00400000
};

class FXQFollowBox : public FXFrame {
  FXDECLARE(FXQFollowBox)
public:
  // What the pointer is over, and what a press there drags.
  enum { DRAG_LEFT_GRIP = 0, DRAG_RIGHT_GRIP = 1, DRAG_BLOCK = 2, HIT_LEFT_MARGIN = 3, HIT_RIGHT_MARGIN = 4, DRAG_NONE = 5 };

  FXQFollowBox(FXComposite* parent, FXObject* tgt = nullptr, FXSelector sel = 0, FXuint opts = 0, FXint x = 0,
               FXint y = 0, FXint w = 0, FXint h = 0, FXint pl = DEFAULT_PAD, FXint pr = DEFAULT_PAD,
               FXint pt = DEFAULT_PAD, FXint pb = DEFAULT_PAD);
  ~FXQFollowBox() override;

  void create() override;
  void destroy() override;
  void layout() override;
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  void paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override { paint(dc, x, y, w, h); }
  FXint getDefaultHeight() override { return 40; }

  // Each answers whether the value changed.
  virtual bool setStart(uint32_t value);
  virtual bool setEnd(uint32_t value);
  virtual bool limitLength(uint32_t length);
  // The end of a drag; false keeps the target from hearing of the release.
  virtual bool commitDrag() { return true; }
  virtual FXint getMinBlockWidth() const { return 10; }
  virtual void drawBlock(FXDC& dc, FXint x, FXint y, FXint w, FXint h);
  virtual void drawLeftMargin(FXDC& dc, FXint x, FXint y, FXint w, FXint h);
  virtual void drawRightMargin(FXDC& dc, FXint x, FXint y, FXint w, FXint h);
  virtual void drawGrip(FXDC& dc, FXint x, FXint y, FXint w, FXint h);
  virtual void drawTrack(FXDC& dc, FXint x, FXint y, FXint w, FXint h);
  // One of the hit codes above, for a point in window coordinates.
  virtual FXint hitTest(FXint x, FXint y) const;
  virtual void setValue(uint32_t value);

  // S with a left grip or a movable block, else E.
  uint32_t getValue() const;
  void setTotal(uint32_t total);
  uint32_t getStart() const { return start; }
  uint32_t getEnd() const { return end; }
  uint32_t getTotal() const { return total; }
  uint32_t getMinLength() const { return minLength; }
  uint32_t getMaxLength() const { return maxLength; }
  FXint getBlockX() const { return blockX; }
  FXint getBlockWidth() const { return blockWidth; }
  FXint getOrigin() const { return origin; }
  FXint getScale() const { return scale; }
  FXint getDragMode() const { return dragMode; }
  FXFont* getFont() const { return font; }

  long onMotion(FXObject*, FXSelector, void*);
  long onLeftBtnPress(FXObject*, FXSelector, void*);
  long onLeftBtnRelease(FXObject*, FXSelector, void*);
  long onCmdSetIntValue(FXObject*, FXSelector, void*);
  long onCmdGetIntValue(FXObject*, FXSelector, void*);
  long onCmdSetIntRange(FXObject*, FXSelector, void*);
  long onCmdGetIntRange(FXObject*, FXSelector, void*);

protected:
  FXQFollowBox() = default;
  // Puts the block where S and E say; repaints what moved.
  void placeBlock();
  // The cursors and the drag mode for the pointer at x, y.
  void hover(FXint x, FXint y);
  // A drag step to the pointer's x; whether S or E changed.
  bool dragTo(FXint x);
  FXint innerHeight() const { return height - 2 * border; }

  uint32_t start = 10000;
  uint32_t end = 15000;
  uint32_t minLength = 4000;
  uint32_t maxLength = 20000;
  uint32_t total = 20000;
  FXint leftMargin = 10, rightMargin = 10;
  FXint leftGrip = 0, rightGrip = 0;
  FXint blockX = 0, blockWidth = 0;
  FXint scale = 0;
  FXint origin = 0;
  FXint trackWidth = 0;
  FXint dragMode = DRAG_NONE;
  FXint grabOffset = 0;
  bool dragged = false;  // a step of the present drag changed something
  FXColor trackColor = 0, faceColor = 0, lightColor = 0, darkColor = 0;
  FXPNGCursor* handCursor = nullptr;
  FXFont* font = nullptr;
};
