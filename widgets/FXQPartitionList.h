// The table of the engine's partitions, tables and free regions: one row per listed item
// with up to thirteen columns (drive letter with the kind's icon, flags, label, sizes,
// usage, type, numbers and sectors), rows enabled by the list's options, and a column menu
// that switches columns on and off. Rows are snapshots: the list reads the engine only
// when it refills, and finds the engine's current item again by its identity.
#pragma once

#include "widgets/FXQListView.h"
#include "widgets/FXQPartitionItem.h"

class FXIcon;
class FXPopup;
class FXQPartitionList;

// List options: which rows can be chosen (LISTVIEW_NOSELECT enables every row and
// selects none).
enum : FXuint {
  PARTITIONLIST_ENABLE_PRIMARY = 0x10000000,
  PARTITIONLIST_ENABLE_LOGICAL = 0x20000000,
  PARTITIONLIST_ENABLE_FREE = 0x40000000
};

// Column bits.
enum : FXint {
  PCOL_DRIVE = 0x0001,
  PCOL_FLAGS = 0x0004,
  PCOL_LABEL = 0x0008,
  PCOL_SIZE = 0x0010,
  PCOL_USED = 0x0020,
  PCOL_USED_PERCENT = 0x0040,
  PCOL_FREE = 0x0080,
  PCOL_FREE_PERCENT = 0x0100,
  PCOL_TYPE = 0x0200,
  PCOL_TYPE_ID = 0x0400,
  PCOL_NUMBER = 0x0800,
  PCOL_FIRST = 0x1000,
  PCOL_LAST = 0x2000,
  // The columns a new list shows.
  PCOL_NORMAL = PCOL_DRIVE | PCOL_FLAGS | PCOL_LABEL | PCOL_SIZE | PCOL_USED | PCOL_TYPE
};

// Icon roles of the shared icon array.
enum : int {
  PICON_PRIMARY,
  PICON_ACTIVE,
  PICON_HIDDEN_PRIMARY,
  PICON_LOGICAL,
  PICON_HIDDEN_LOGICAL,
  PICON_FREE,
  PICON_COUNT
};

class FXQPartitionListItem : public FXQListViewItem, public FXQPartitionItem {
  FXDECLARE(FXQPartitionListItem)
public:
  explicit FXQPartitionListItem(FXIcon** icons) : FXQListViewItem(FXWString()), icons(icons) {}

  bool getColumnText(FXint column, FXWString& text, FXint width) override;
  bool getColumnIcon(FXint column, FXIcon*& icon) override;
  FXint compare(const FXQListViewItem* other, FXint column) const override;
  // The shared icon array, for rows of derived lists.
  FXIcon** iconArray() const { return icons; }

protected:
  FXQPartitionListItem() = default;
  FXIcon** icons = nullptr;
};

// Usage percentages as the list shows them: "<1" for a share above 0 and below 1 %,
// else the truncated whole number; empty when the length is 0.
FXWString partition_percent_text(uint64_t part, uint64_t whole);
// "0Ch", "83h", "07h".
FXWString partition_type_id_text(uint8_t type);

class FXQPartitionList : public FXQListView {
  FXDECLARE(FXQPartitionList)
public:
  // One menu command a column, in column-bit order (the first column has no 0x0002 bit).
  enum { ID_COLUMN_FIRST = FXQListView::ID_LAST, ID_COLUMN_LAST = ID_COLUMN_FIRST + 13, ID_LAST };

  FXQPartitionList(FXComposite* parent, FXObject* tgt = nullptr, FXSelector sel = 0, FXuint opts = 0,
                   FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0);
  ~FXQPartitionList() override;

  FXQListViewItem* createItem(const FXWString& text, FXIcon* icon, void* ptr) override;
  bool getColumnInfo(FXQListViewColumn& column) override;
  void fillItems() override;
  void createColumns() override;
  FXQListViewItemId* makeItemId(FXint index) override;
  virtual bool isItemEnabled(const FXQPartitionListItem* item) const;

  FXQPartitionList* getPartitionList() { return this; }
  FXQPartitionListItem* getPartitionRow(FXint index) const;
  FXuint getColumnMask() const { return columnMask; }
  void setColumnMask(FXuint mask) { columnMask = mask; }
  FXPopup* getColumnMenu() const { return columnMenu; }
  // Switches a column on or off as its menu entry does.
  void toggleColumn(FXint bit);

  long onChanged(FXObject*, FXSelector, void*);
  long onUpdColumn(FXObject*, FXSelector, void*);
  long onCmdColumn(FXObject*, FXSelector, void*);

protected:
  FXQPartitionList() = default;
  FXuint columnMask = PCOL_NORMAL;
  FXPopup* columnMenu = nullptr;
  FXuint listedDisk = 0;
};
