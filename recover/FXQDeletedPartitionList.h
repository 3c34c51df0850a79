// The list of partitions the search found: a partition list with one more column, the
// state of each find (not restored, restored, in conflict), whose rows are snapshots of
// the engine's item at each find and never of the engine's own listing. A wizard subitem
// puts it on the search page.
#pragma once

#include "undelete/undelete.h"
#include "widgets/FXQPartitionList.h"
#include "widgets/FXQWizardChoose.h"

// The state column's bit, beside the partition list's own columns.
enum : FXint { PCOL_FIND_STATE = 0x0002 };

class FXQDeletedPartitionListItem : public FXQPartitionListItem {
public:
  explicit FXQDeletedPartitionListItem(FXIcon** icons) : FXQPartitionListItem(icons) {}
  bool getColumnText(FXint column, FXWString& text, FXint width) override;
  // The row's find_state.
  FXuint findState = FIND_NEW;
};

class FXQDeletedPartitionList : public FXQPartitionList {
public:
  FXQDeletedPartitionList(FXComposite* parent, FXObject* tgt = nullptr, FXSelector sel = 0,
                          FXuint opts = 0, FXint x = 0, FXint y = 0, FXint w = 0, FXint h = 0);

  FXQListViewItem* createItem(const FXWString& text, FXIcon* icon, void* ptr) override;
  bool getColumnInfo(FXQListViewColumn& column) override;
  // The rows are the finds, never the engine's listing.
  void fillItems() override {}

  // A row for the find from the engine's current item (the caller has opened a probe
  // session at the find).
  void addFind(const found_partition& find);
  // Every row of the find's disk and start follows the find's state.
  void updateFind(const found_partition& find);
  FXQDeletedPartitionListItem* getFindRow(FXint index) const;
  // Draws the rows again after their states changed.
  void redrawRows();

private:
  void fitColumns();
};

// The subitem that places the list on a wizard page; the list tells `target` of its
// updates and selections with `message`.
class FXQWizardDeletedPartitionList : public FXQWizardChoose {
public:
  FXQWizardDeletedPartitionList(FXint id, FXuint options, FXint* variable, FXObject* target,
                                FXint message);
  void createControl(FXComposite* parent, FXObject* target, FXint message) override;
  // The selection lives in the rows, not in the variable.
  bool readControl(void*) override { return false; }
  void writeControl(FXint) override {}
  FXQDeletedPartitionList* list() const;

private:
  FXObject* listTarget;
  FXint listMessage;
};
