// The partition of the engine's open edit session as a follow box: the block, drawn like
// a partition-view block, inside the free region the engine allows for it. A drag step
// does not set the box's numbers: it hands the engine a new planned start or length and
// reads the engine's plan back, so the engine's planner decides alignment and limits.
// Nothing is written to the engine unless an edit session is ready.
#pragma once

#include "widgets/FXQFollowBox.h"
#include "widgets/FXQPartitionViewItem.h"

class FXQPartitionSizer : public FXQFollowBox {
  FXDECLARE(FXQPartitionSizer)
public:
  FXQPartitionSizer(FXComposite* parent, FXObject* tgt = nullptr, FXSelector sel = 0, FXuint opts = 0,
                    FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0, FXint pl = DEFAULT_PAD,
                    FXint pr = DEFAULT_PAD, FXint pt = DEFAULT_PAD, FXint pb = DEFAULT_PAD);
  ~FXQPartitionSizer() override;

  void create() override;
  void destroy() override;
  void layout() override;
  void applyChanges(FXuint changes) override;
  FXint getDefaultHeight() override;

  bool setStart(uint32_t value) override;
  bool setEnd(uint32_t value) override;
  bool limitLength(uint32_t length) override;
  bool commitDrag() override;
  FXint getMinBlockWidth() const override { return 24; }
  void drawBlock(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

  // Colour of a block kind (primary, logical, free region).
  void setColor(int index, FXColor c);
  FXColor getColor(int index) const { return colors[index]; }
  const FXQPartitionViewItem& getBlock() const { return block; }

protected:
  FXQPartitionSizer() = default;
  static bool sessionReady();
  // Reads the session's plan into the box and the block.
  void refresh();

  uint32_t unitsPerStep = 1;
  FXQPartitionViewItem block;
  FXColor colors[3] = {0xff00ffff, 0xffffaaaa, 0xff00ff00};
  bool holding = false;
};
