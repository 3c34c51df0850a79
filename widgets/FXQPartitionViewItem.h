// One block of the partition view and of the partition sizer: an item snapshot with a
// place, a state, a colour and a picture of itself. The picture (skinned background,
// colour strip, error mark, usage bar, two text lines) is rendered once into an
// off-screen image and reused until the block's size, colour, letter, enabled state or
// snapshot changes; the state marks are drawn over it every time.
#pragma once

#include "toolkit/FXObject.h"
#include "widgets/FXQPartitionItem.h"

class FXDCWindow;
class FXFont;
class FXIcon;
class FXImage;

enum : FXuint {
  PBLOCK_MARKED = 0x01,
  PBLOCK_DISABLED = 0x04,
  PBLOCK_FOCUS = 0x08,
  PBLOCK_FLAGGED = 0x10
};

// The pictures every block draws from, held by each created view and sizer: the first
// holder makes them, the last hands them back.
struct FXQBlockImages {
  FXImage* background = nullptr;  // 60 x 116, enabled half above, disabled half below
  FXImage* usageBar = nullptr;    // 9 x 30, halves likewise
  FXImage* markingStrip = nullptr;
  FXImage* stripFrame = nullptr;  // 9 x 18, halves likewise
  FXImage* errorMark = nullptr;
  FXImage* crossMark = nullptr;
  FXImage* checkMark = nullptr;

  static void hold(FXApp* app);
  static void release(FXApp* app);
  // Makes the block's own pictures again (after a change of the look).
  static void recreateOwn(FXApp* app);
  static const FXQBlockImages& get();
};

class FXQPartitionViewItem : public FXObject, public FXQPartitionItem {
  FXDECLARE(FXQPartitionViewItem)
public:
  FXQPartitionViewItem() = default;
  ~FXQPartitionViewItem() override;

  // A partition-like block or a free region (tables are kept but not shown).
  virtual bool isVisible() const { return isPartitionLike() || isFree(); }
  virtual void draw(FXDCWindow& dc, FXFont* font, FXint x, FXint y, FXint w, FXint h, bool withText,
                    FXImage* markedIcon, FXImage* flaggedIcon);
  void fill(bool planned) override;

  void setMarked(bool on) { setBit(PBLOCK_MARKED, on); }
  void setEnabled(bool on);
  void setFocus(bool on) { setBit(PBLOCK_FOCUS, on); }
  void setFlagged(bool on) { setBit(PBLOCK_FLAGGED, on); }
  bool isMarked() const { return state & PBLOCK_MARKED; }
  bool isEnabled() const { return !(state & PBLOCK_DISABLED); }
  bool hasFocus() const { return state & PBLOCK_FOCUS; }
  bool isFlagged() const { return state & PBLOCK_FLAGGED; }
  FXuint getState() const { return state; }
  // Gives back marked, flagged and focus (the enabled bit stays as the view's rule set it).
  void restoreMarks(FXuint saved);

  void setRect(FXint x, FXint y, FXint w, FXint h);
  void setColor(FXColor c);
  void setDriveLetter(FXwchar letter);
  FXColor getColor() const { return color; }
  // Drops the cached picture.
  void dropPicture();
  bool hasPicture() const { return picture != nullptr; }
  // How many times the picture was rendered (for the checks of the cache).
  FXuint renderCount() const { return renders; }

  // The block's first text line (label and drive letter) before it is fitted.
  FXWString labelLine() const;
  // The short texts a narrow block shows: its drive letter, else its partition number
  // (empty for neither), and its size.
  FXWString shortNameLine() const;
  FXWString sizeLine() const;
  // The width the block needs to show its short texts (and its label) whole, at least
  // `minimum`.
  FXint shortTextsWidth(FXFont* font, FXint minimum) const;

  FXint x = 0, y = 0, width = 0, height = 0;

protected:
  void setBit(FXuint bit, bool on) { state = on ? (state | bit) : (state & ~bit); }
  void render(FXDCWindow& dc, FXFont* font, FXint w, FXint h, bool withText);

  FXuint state = 0;
  FXColor color = 0;
  FXImage* picture = nullptr;
  FXuint renders = 0;
};
