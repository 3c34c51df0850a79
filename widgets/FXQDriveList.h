// Whole disks: a snapshot of one disk (position, size, state, the letters of its
// partitions) and the list view with one row per disk of the engine. Sizes are unsigned
// 64-bit products, right up to disks of 2^32 sectors.
#pragma once

#include <cstdint>

#include "widgets/FXQListView.h"

class FXIcon;

class FXQDriveItem {
public:
  FXQDriveItem() = default;
  virtual ~FXQDriveItem() = default;
  // Reads the engine's selected disk; the engine's selection is left as it was.
  virtual void fill();
  uint64_t sizeBytes() const { return sectorCount * sectorSize; }

  uint32_t diskIndex = 0;
  uint64_t sectorCount = 0;  // the last sector plus one
  uint32_t sectorSize = 0;
  uint32_t state = 0;
  int sizeUnit = 0;
  int sizeDecimals = 0;
  FXWString letters;  // "D:, F:"
};

class FXQDriveListItem : public FXQListViewItem, public FXQDriveItem {
  FXDECLARE(FXQDriveListItem)
public:
  explicit FXQDriveListItem(FXIcon* icon) : FXQListViewItem(FXWString()), sharedIcon(icon) {}
  bool getColumnText(FXint column, FXWString& text, FXint width) override;
  bool getColumnIcon(FXint column, FXIcon*& icon) override;
  FXint compare(const FXQListViewItem* other, FXint column) const override;

protected:
  FXQDriveListItem() = default;
  FXIcon* sharedIcon = nullptr;
};

class FXQDriveList : public FXQListView {
  FXDECLARE(FXQDriveList)
public:
  FXQDriveList(FXComposite* parent, FXObject* tgt = nullptr, FXSelector sel = 0, FXuint opts = 0, FXint x = 0,
               FXint y = 0, FXint w = 0, FXint h = 0);

  FXQListViewItem* createItem(const FXWString& text, FXIcon* icon, void* ptr) override;
  bool getColumnInfo(FXQListViewColumn& column) override;
  void fillItems() override;
  void createColumns() override;
  FXQListViewItemId* makeItemId(FXint index) override;
  FXQDriveListItem* getDriveRow(FXint index) const;

protected:
  FXQDriveList() = default;
};
