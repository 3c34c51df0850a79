#include "recover/FXQDeletedPartitionList.h"

#include <algorithm>

#include "enginetext/engine_port.h"
#include "enginetext/partition_text.h"
#include "resources/catalog.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXFont.h"

namespace {

enum : int {
  MSG_STATE_COLUMN = 1032, MSG_NEW = 1033, MSG_CONFLICT = 1034, MSG_APPLIED = 1035,
  MSG_DRIVE = 1518, MSG_LOGICAL = 1519
};

FXWString catalog(int n) { return FXWString(message_text(n)); }

// The text of a find's state; empty for a state that has none.
FXWString stateText(FXuint state) {
  switch (state) {
    case FIND_NEW: return catalog(MSG_NEW);
    case FIND_APPLIED: return catalog(MSG_APPLIED);
    case FIND_CONFLICT: return catalog(MSG_CONFLICT);
    default: return FXWString();
  }
}

}  // namespace

bool FXQDeletedPartitionListItem::getColumnText(FXint column, FXWString& text, FXint width) {
  // A find is on one of several disks and rarely has a drive letter: the cell names its
  // disk, with the letter when there is one.
  if (column == PCOL_DRIVE) {
    const icu::Formattable args[] = {icu::Formattable(static_cast<int32_t>(diskNumber)),
                                     icu::Formattable(driveLetter ? 1 : 0),
                                     icu::Formattable(driveLetter ? FXWString(driveLetter) + u":" : FXWString())};
    text = format_catalog_message(MSG_DRIVE, args, 3);
    return true;
  }
  // Every find is restored as a primary or as a logical partition, and says which.
  if (column == PCOL_FLAGS) {
    FXQPartitionListItem::getColumnText(column, text, width);
    if (!isPrimary()) text = text.isEmpty() ? catalog(MSG_LOGICAL) : catalog(MSG_LOGICAL) + u"," + text;
    return true;
  }
  if (FXQPartitionListItem::getColumnText(column, text, width) && !text.isEmpty()) return true;
  if (column != PCOL_FIND_STATE) return false;
  text = stateText(findState);
  return true;
}

FXQDeletedPartitionList::FXQDeletedPartitionList(FXComposite* parent, FXObject* tgt, FXSelector sel,
                                                 FXuint opts, FXint x, FXint y, FXint w, FXint h)
    : FXQPartitionList(parent, tgt, sel, opts, x, y, w, h) {
  setColumnMask(FXuint(PCOL_NORMAL) | PCOL_FIND_STATE);
}

FXQListViewItem* FXQDeletedPartitionList::createItem(const FXWString& text, FXIcon* icon, void* ptr) {
  // The same shared icons as the partition list's own rows.
  FXQListViewItem* proto = FXQPartitionList::createItem(text, icon, ptr);
  FXIcon** icons = static_cast<FXQPartitionListItem*>(proto)->iconArray();
  delete proto;
  return new FXQDeletedPartitionListItem(icons);
}

bool FXQDeletedPartitionList::getColumnInfo(FXQListViewColumn& column) {
  FXQPartitionList::getColumnInfo(column);
  if (column.id != PCOL_FIND_STATE) return true;
  column.icon = nullptr;
  column.caption = catalog(MSG_STATE_COLUMN);
  // As wide as the longest state text, whatever the catalogue says.
  FXint widest = 0;
  if (FXFont* font = getApp() ? getApp()->getNormalFont() : nullptr)
    for (int m : {MSG_NEW, MSG_APPLIED, MSG_CONFLICT}) widest = std::max(widest, font->getTextWidth(catalog(m)));
  column.width = widest + 8;
  column.options = LISTCOLUMN_SORTABLE | LISTCOLUMN_STRETCH;
  return true;
}

FXQDeletedPartitionListItem* FXQDeletedPartitionList::getFindRow(FXint index) const {
  return dynamic_cast<FXQDeletedPartitionListItem*>(getRow(index));
}

void FXQDeletedPartitionList::addFind(const found_partition& find) {
  auto* row = static_cast<FXQDeletedPartitionListItem*>(createItem(FXWString(), nullptr, nullptr));
  row->fill(false);
  // The row names the find's own place, whatever the probe session reports.
  row->diskNumber = find.disk;
  row->start = find.start;
  if (!row->length) row->length = find.length;
  row->findState = find.state;
  appendItem(row);
  recalc();
  redrawRows();
}

void FXQDeletedPartitionList::fitColumns() {
  // The columns were measured before any find came, and a restored find's texts change:
  // each column grows to show every row's text whole, and the view shares its width
  // among them again.
  bool grew = false;
  for (FXint i = 0; i < header->getNumItems(); ++i) {
    FXQListViewColumn* c = header->getColumn(i);
    if (!c || c->minWidth < 0) continue;
    for (FXint r = 0; r < getNumRows(); ++r) {
      FXQListViewItem* row = getRow(r);
      FXQListCell cell;
      const FXint w = row ? row->measureCell(cell, *c, list, 0, 0, c->minWidth, list->getItemHeight()) : 0;
      if (w <= c->minWidth) continue;
      c->minWidth = w;
      if (header->getItemSize(i) < w) header->setItemSize(i, w);
      grew = true;
    }
  }
  if (grew) {
    lastShared = 0;
    recalc();
  }
}

void FXQDeletedPartitionList::updateFind(const found_partition& find) {
  for (FXint i = 0; i < getNumRows(); ++i) {
    FXQDeletedPartitionListItem* row = getFindRow(i);
    if (!row || row->diskNumber != find.disk || row->start != find.start) continue;
    if (find.state == FIND_NEW) {
      engine_execute(ATTR_BEGIN_CREATE, 0);
      engine_execute(ATTR_CREATE_MODE, 1);
      engine_execute(ATTR_TARGET_DISK, find.disk);
      engine_execute(ATTR_START_SECTOR, find.start);
      row->fill(false);
      engine_execute(ATTR_END_EDIT, 0);
    } else if (find.state == FIND_APPLIED) {
      engine_execute(ATTR_DISK_NUMBER, find.disk);
      engine_execute(ATTR_ITEM_AT_SECTOR, find.start);
      row->fill(false);
    }
    // A row in conflict keeps what it showed before.
    row->diskNumber = find.disk;
    row->start = find.start;
    row->findState = find.state;
  }
  redrawRows();
}

void FXQDeletedPartitionList::redrawRows() {
  fitColumns();
  // The rows are drawn by the inner list window, which a redraw of this one leaves alone.
  if (getList()) getList()->update();
}

FXQWizardDeletedPartitionList::FXQWizardDeletedPartitionList(FXint id, FXuint options, FXint* variable,
                                                             FXObject* target, FXint message)
    : FXQWizardChoose(id, FXWString(), FXWString(), options, variable), listTarget(target),
      listMessage(message) {}

void FXQWizardDeletedPartitionList::createControl(FXComposite* parent, FXObject*, FXint) {
  control = new FXQDeletedPartitionList(parent, listTarget, listMessage, options);
}

FXQDeletedPartitionList* FXQWizardDeletedPartitionList::list() const {
  return static_cast<FXQDeletedPartitionList*>(control);
}
