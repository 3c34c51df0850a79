// The partitions and free regions of one disk (or of whatever the engine lists) as a row
// of blocks in a scroll area, each as wide as its share of the disk but never narrower
// than 24 pixels. Blocks can be marked (the view's selection), flagged, focused and
// disabled; the target hears of marking, flagging and double clicks. The view refills
// itself when the engine reports changes and keeps the blocks' marks across the refill.
#pragma once

#include <vector>

#include "toolkit/FXScrollArea.h"
#include "widgets/FXQPartitionViewItem.h"

class FXFont;

enum : FXuint {
  PARTITIONVIEW_NO_NOTIFY = 0x00800000,
  PARTITIONVIEW_READONLY = 0x01000000,
  PARTITIONVIEW_SELECT_PRIMARY = 0x02000000,
  PARTITIONVIEW_SELECT_LOGICAL = 0x04000000,
  PARTITIONVIEW_SELECT_FREE = 0x08000000,
  PARTITIONVIEW_MULTIPLE = 0x10000000,
  PARTITIONVIEW_MARK_CROSS = 0x20000000,
  PARTITIONVIEW_MARK_CHECK = 0x40000000,
  PARTITIONVIEW_MARKED_ONLY = 0x80000000
};

// Colour indices of the block kinds.
enum : int { PCOLOR_PRIMARY, PCOLOR_LOGICAL, PCOLOR_FREE };

// The settings' colours of the block kinds.
void read_partition_colors(FXColor colors[3]);
// The colour of a block of that kind.
FXColor partition_color_of(const FXQPartitionItem& item, const FXColor colors[3]);

// The blocks and their engine side, apart from the window.
class FXQBasePartitionView {
public:
  FXQBasePartitionView() = default;
  virtual ~FXQBasePartitionView();

  virtual FXQPartitionViewItem* createItem() { return new FXQPartitionViewItem; }
  virtual void fillItems();
  virtual FXQPartitionItemId* makeItemId(FXint index) const;
  virtual void appendItem(FXQPartitionViewItem* item) { blocks.push_back(item); }
  virtual void refresh() = 0;
  virtual void updateItem(FXint index) = 0;
  virtual FXFont* getFont() const = 0;
  virtual bool isItemEnabled(FXuint options, const FXQPartitionViewItem* item) const;

  FXint getNumItems() const { return FXint(blocks.size()); }
  FXQPartitionViewItem* getItem(FXint index) const { return blocks[size_t(index)]; }
  FXuint getDisk() const { return disk; }
  FXint getFocusIndex() const { return focusIndex; }
  void setColor(int index, FXColor c);
  FXColor getColor(int index) const { return colors[index]; }
  // Gives every block the colour of its kind; the blocks whose colour changed repaint.
  void applyColors();
  void clearItems();

protected:
  std::vector<FXQPartitionViewItem*> blocks;
  FXuint disk = 0;
  FXint focusIndex = -1;
  FXImage* markedIcon = nullptr;
  FXImage* flaggedIcon = nullptr;
  FXColor colors[3] = {0xff00ffff, 0xffffaaaa, 0xff00ff00};
  FXFont* font = nullptr;
};

class FXQPartitionView : public FXScrollArea, public FXQBasePartitionView {
  FXDECLARE(FXQPartitionView)
public:
  FXQPartitionView(FXComposite* parent, FXObject* tgt = nullptr, FXSelector sel = 0, FXuint opts = 0,
                   FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0);
  ~FXQPartitionView() override;

  void create() override;
  void destroy() override;
  void layout() override;
  void applyChanges(FXuint changes) override;
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;
  void paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override { paint(dc, x, y, w, h); }
  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  FXint getContentWidth() override;
  FXint getContentHeight() override;
  bool canFocus() const override;

  void refresh() override { applyChanges(~0u); }
  void updateItem(FXint index) override;
  FXFont* getFont() const override { return font; }
  void appendItem(FXQPartitionViewItem* item) override;
  virtual void layoutItems();
  // 0 no block, 1 inside a block (more than 2 pixels from its edges), 2 on its border.
  virtual FXint hitItem(FXint x, FXint y, FXint& index) const;
  virtual bool isItemEnabled(const FXQPartitionViewItem* item) const {
    return FXQBasePartitionView::isItemEnabled(options, item);
  }

  void setDisk(FXuint disk);
  void selectItem(FXint index, bool notify);
  void selectItemById(const FXQPartitionItemId& id, bool notify);
  void flagItem(FXint index, bool notify);
  void markAll(bool notify);
  void flagAll(bool notify);
  void unmarkAll(bool notify);
  bool setFocusItem(FXint index);
  FXint nextMarked(FXint from) const;
  bool allMarked() const;
  FXint countMarked() const;
  // Re-reads the block colours from the settings.
  void readColors();
  FXint blockHeight() const;
  // Scrolls so that the block is wholly shown.
  void makeItemVisible(FXint index);
  // With readable blocks every block is at least as wide as its short texts (letter or
  // number, and size) instead of 24 pixels, and the view scrolls when they do not fit.
  void setReadableBlocks(bool on);

  long onLeftBtnPress(FXObject*, FXSelector, void*);
  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);
  long onQueryTip(FXObject*, FXSelector, void*);
  long onFocusIn(FXObject*, FXSelector, void*);
  long onFocusOut(FXObject*, FXSelector, void*);
  long onRefreshAll(FXObject*, FXSelector, void*);

protected:
  FXQPartitionView() = default;
  FXint visibleCount() const;
  FXint visibleIndex(FXint index) const;
  bool moveFocus(FXint step);
  void notify(FXuint type, FXint index);
  // The least width of a block in this view.
  FXint blockMinimum(const FXQPartitionViewItem* b) const;
  bool holding = false;
  bool readableBlocks = false;
};
