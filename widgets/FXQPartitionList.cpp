/*
 * Shows the engine's items as table rows. fillItems walks the engine and turns each listed item
 * into a row holding its own copy of the values, and column text, icons and sorting then work from
 * that copy. The visible columns follow a bit mask: a command from the column menu reaches
 * toggleColumn, which flips one bit and rebuilds the header from kColumns. When the engine's
 * selection changes, onChanged refills the rows only if the listed disk is another one, then
 * selects the row whose identity matches.
 */
#include "widgets/FXQPartitionList.h"

#include <cmath>
#include <memory>

#include "enginetext/engine_port.h"
#include "resources/catalog.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXMenuCommand.h"
#include "toolkit/FXPopup.h"
#include "widgets/disk_widget_images.h"

namespace {

// One row of kColumns; both text numbers are looked up with message_text, one for the column menu
// and one for the header.
struct column_text {
  FXint bit;
  int menuText;
  int caption;
  FXuint options;
};

// In column-bit order; a column's menu command id is ID_COLUMN_FIRST plus its position
// counted as if bit 0x0002 were there.
constexpr column_text kColumns[] = {
    {PCOL_DRIVE, 1057, 1025, LISTCOLUMN_FIXED | LISTCOLUMN_STRETCH},
    {PCOL_FLAGS, 1052, 1015, LISTCOLUMN_SORTABLE | LISTCOLUMN_STRETCH | LISTCOLUMN_CENTER},
    {PCOL_LABEL, 1055, 1018, LISTCOLUMN_SORTABLE | LISTCOLUMN_STRETCH},
    {PCOL_SIZE, 1050, 1026, LISTCOLUMN_SORTABLE | LISTCOLUMN_STRETCH | LISTCOLUMN_RIGHT},
    {PCOL_USED, 1053, 1016, LISTCOLUMN_SORTABLE | LISTCOLUMN_STRETCH | LISTCOLUMN_RIGHT},
    {PCOL_USED_PERCENT, 1054, 1017, LISTCOLUMN_SORTABLE | LISTCOLUMN_STRETCH | LISTCOLUMN_RIGHT},
    {PCOL_FREE, 1061, 1030, LISTCOLUMN_SORTABLE | LISTCOLUMN_STRETCH | LISTCOLUMN_RIGHT},
    {PCOL_FREE_PERCENT, 1062, 1031, LISTCOLUMN_SORTABLE | LISTCOLUMN_STRETCH | LISTCOLUMN_RIGHT},
    {PCOL_TYPE, 1059, 1028, LISTCOLUMN_SORTABLE | LISTCOLUMN_STRETCH},
    {PCOL_TYPE_ID, 1060, 1029, LISTCOLUMN_SORTABLE | LISTCOLUMN_STRETCH},
    {PCOL_NUMBER, 1056, 1022, LISTCOLUMN_SORTABLE | LISTCOLUMN_STRETCH},
    {PCOL_FIRST, 1058, 1027, LISTCOLUMN_SORTABLE | LISTCOLUMN_STRETCH},
    {PCOL_LAST, 1051, 1014, LISTCOLUMN_SORTABLE | LISTCOLUMN_STRETCH},
};

// The bit must be a single set bit, since the loop ends only on an exact match: 0x0004 gives k = 2
// and so ID_COLUMN_FIRST + 2. bitOf is the inverse.
FXint commandOf(FXint bit) {
  FXint k = 0;
  while ((1 << k) != bit) ++k;
  return FXQPartitionList::ID_COLUMN_FIRST + k;
}

FXint bitOf(FXint command) { return 1 << (command - FXQPartitionList::ID_COLUMN_FIRST); }

// Null for a bit without a column, such as 0x0002, so callers must test the result.
const column_text* columnOf(FXint bit) {
  for (const column_text& c : kColumns)
    if (c.bit == bit) return &c;
  return nullptr;
}

FXWString catalog(int n) { return FXWString(message_text(n)); }

FXWString decimal(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v));
  return FXWString(buf);
}

// Compares instead of subtracting: the values are unsigned, and a difference would wrap for a < b.
template <class T>
FXint order(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The icons of every partition list, made by the first and handed back by the last.
FXIcon* sharedIcons[PICON_COUNT] = {};
// Counts the lists that use sharedIcons; the icons are loaded on the step from 0 to 1 and released
// on the step back to 0.
int liveLists = 0;

}  // namespace

FXWString partition_percent_text(uint64_t part, uint64_t whole) {
  if (whole == 0) return FXWString();
  // The part is capped at the whole, so the result never passes 100. Truncation keeps 299 of 300
  // at 99, while 1 of 300 truncates to 0 and becomes "<1" below; a part of 0 stays "0".
  const double p = std::trunc(double(std::min(part, whole)) * 100.0 / double(whole));
  if (p == 0 && part > 0) return FXWString(u"<1");
  return decimal(uint64_t(p));
}

FXWString partition_type_id_text(uint8_t type) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02Xh", type);
  return FXWString(buf);
}

FXIMPLEMENT(FXQPartitionListItem, FXQListViewItem, nullptr, 0)

bool FXQPartitionListItem::getColumnText(FXint column, FXWString& text, FXint) {
  // The text is cleared first, so a false return leaves it empty.
  text = FXWString();
  const bool usage = (flags & PITEM_USAGE) != 0;
  const uint64_t total = sizeBytes();
  // Capped at the item's size, so that total - used in the free-space columns cannot wrap below
  // zero.
  const uint64_t used = std::min(uint64_t(usedSectors) * sectorSize, total);
  switch (column) {
    case PCOL_DRIVE:
      if (driveLetter) text = FXWString(driveLetter) + u":";
      return true;
    case PCOL_FLAGS: {
      // Puts the comma before each word but the first, so the flags can be tested independently in
      // display order.
      auto add = [&](int n) {
        if (!text.isEmpty()) text += u",";
        text += catalog(n);
      };
      if (flags & PITEM_PRIMARY) add(1013);
      if (flags & PITEM_ACTIVE) add(1011);
      if (flags & PITEM_HIDDEN) add(1012);
      return true;
    }
    case PCOL_LABEL: text = volumeLabel; return true;
    case PCOL_SIZE:
      // A table row gets an empty text here, yet the column still counts as answered.
      if (isPartitionLike() || isFree()) text = partition_size_text(total, sizeUnit, sizeDecimals);
      return true;
    case PCOL_USED:
      // Without PITEM_USAGE the used-sector figure means nothing, so the four usage columns answer
      // false rather than show a zero.
      if (!usage) return false;
      text = partition_size_text(used, sizeUnit, sizeDecimals);
      return true;
    case PCOL_USED_PERCENT:
      if (!usage) return false;
      text = partition_percent_text(used, total);
      return true;
    case PCOL_FREE:
      if (!usage) return false;
      text = partition_size_text(total - used, sizeUnit, sizeDecimals);
      return true;
    case PCOL_FREE_PERCENT:
      if (!usage) return false;
      text = partition_percent_text(total - used, total);
      return true;
    case PCOL_TYPE: text = getDescription(); return true;
    case PCOL_TYPE_ID:
      if (!(flags & (PITEM_PARTITION | PITEM_TABLE))) return false;
      text = partition_type_id_text(type);
      return true;
    case PCOL_NUMBER:
      if (!partNumber) return false;
      text = decimal(partNumber);
      return true;
    case PCOL_FIRST: text = decimal(start); return true;
    case PCOL_LAST: text = decimal(endSector()); return true;
    default: return false;
  }
}

bool FXQPartitionListItem::getColumnIcon(FXint column, FXIcon*& icon) {
  if (column == PCOL_DRIVE && icons) {
    if (isPartitionLike()) {
      const bool hidden = flags & PITEM_HIDDEN;
      // Hidden wins over active: a hidden active primary shows the hidden icon. The active flag is
      // looked at for primaries only.
      if (isPrimary())
        icon = icons[hidden ? PICON_HIDDEN_PRIMARY : (flags & PITEM_ACTIVE) ? PICON_ACTIVE : PICON_PRIMARY];
      else
        icon = icons[hidden ? PICON_HIDDEN_LOGICAL : PICON_LOGICAL];
    } else if (isFree()) {
      icon = icons[PICON_FREE];
    }
  }
  // For other columns, and for rows that are neither partition-like nor free, the caller's icon
  // stays as it was and decides the result.
  return icon != nullptr;
}

FXint FXQPartitionListItem::compare(const FXQListViewItem* other, FXint column) const {
  // A row of another class compares as equal.
  const auto* o = dynamic_cast<const FXQPartitionListItem*>(other);
  if (!o) return 0;
  switch (column) {
    // The drive column orders by partition number, not by letter.
    case PCOL_DRIVE: return order(partNumber, o->partNumber);
    case PCOL_LABEL: {
      const int8_t c = volumeLabel.compare(o->volumeLabel);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Compares sector counts, not the displayed text, so rounding to a unit does not affect the
    // order.
    case PCOL_SIZE: return order(length, o->length);
    case PCOL_USED: return order(usedSectors, o->usedSectors);
    case PCOL_TYPE: return order(type, o->type);
    default: return 0;
  }
}

// clang-format off
FXDEFMAP(FXQPartitionList) FXQPartitionListMap[] = {
  FXMAPFUNC(SEL_CHANGED, 0, FXQPartitionList::onChanged),
  FXMAPFUNCS(SEL_UPDATE, FXQPartitionList::ID_COLUMN_FIRST, FXQPartitionList::ID_COLUMN_LAST, FXQPartitionList::onUpdColumn),
  FXMAPFUNCS(SEL_COMMAND, FXQPartitionList::ID_COLUMN_FIRST, FXQPartitionList::ID_COLUMN_LAST, FXQPartitionList::onCmdColumn),
};
// clang-format on
FXIMPLEMENT(FXQPartitionList, FXQListView, FXQPartitionListMap, ARRAYNUMBER(FXQPartitionListMap))

FXQPartitionList::FXQPartitionList(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x,
                                   FXint y, FXint w, FXint h)
    : FXQListView(p, tgt, sel, opts, x, y, w, h) {
  // The first list loads the icons; later ones find the array filled.
  if (liveLists++ == 0) {
    for (int k = 0; k < PICON_COUNT; ++k) {
      sharedIcons[k] = disk_widget_icon(getApp(), DISK_IMAGE_PARTITION_ICONS + k,
                                        ICON_STATES | IMAGE_OPAQUE, 0xff000000);
      sharedIcons[k]->create();
    }
  }
  columnMenu = new FXPopup(this, FRAME_RAISED | FRAME_THICK);
  // Each entry targets this list with its column's command, which leads to onUpdColumn for the
  // check mark and onCmdColumn for the switch.
  for (const column_text& c : kColumns)
    new FXMenuCommand(columnMenu, catalog(c.menuText), nullptr, this, commandOf(c.bit));
}

FXQPartitionList::~FXQPartitionList() {
  if (--liveLists == 0) {
    // The pointers are also set to null, so no stale icon remains in the array before a later
    // first list loads it anew.
    for (FXIcon*& icon : sharedIcons) {
      disk_widget_release(getApp(), icon);
      icon = nullptr;
    }
  }
  if (columnMenu) {
    columnMenu->destroy();
    delete columnMenu;
  }
}

// Ignores its arguments, because fill supplies the contents. An override must still return a
// FXQPartitionListItem or a class derived from it: fillItems casts the result without a check.
FXQListViewItem* FXQPartitionList::createItem(const FXWString&, FXIcon*, void*) {
  return new FXQPartitionListItem(sharedIcons);
}

bool FXQPartitionList::getColumnInfo(FXQListViewColumn& column) {
  // An id without a kColumns entry leaves the column as the caller set it up.
  if (const column_text* c = columnOf(column.id)) {
    column.caption = catalog(c->caption);
    column.icon = nullptr;
    column.options = c->options;
  }
  return true;
}

void FXQPartitionList::createColumns() {
  // The unsigned bit becomes 0 after the top position, which ends the loop. Columns are added in
  // rising bit order whatever order they were switched on in, and the bit itself is the column's
  // id.
  for (FXuint bit = 1; bit; bit <<= 1)
    if (columnMask & bit) addColumn(FXint(bit));
}

FXQPartitionListItem* FXQPartitionList::getPartitionRow(FXint index) const {
  return dynamic_cast<FXQPartitionListItem*>(getRow(index));
}

// Allocates the identity, or gives null for an index out of range or a row of another class.
FXQListViewItemId* FXQPartitionList::makeItemId(FXint index) {
  const FXQPartitionListItem* row = index >= 0 && index < getNumRows() ? getPartitionRow(index) : nullptr;
  if (!row) return nullptr;
  return new FXQPartitionItemId(FXQPartitionItemId::of(*row));
}

bool FXQPartitionList::isItemEnabled(const FXQPartitionListItem* item) const {
  if ((options & PARTITIONLIST_ENABLE_PRIMARY) && item->isPartitionLike() && item->isPrimary()) return true;
  if ((options & PARTITIONLIST_ENABLE_FREE) && item->isFree()) return true;
  // An item with an engine handle that is neither a partition nor a free region, such as a table,
  // fails all three tests and stays disabled.
  return (options & PARTITIONLIST_ENABLE_LOGICAL) && item->isPartitionLike() && !item->isPrimary();
}

void FXQPartitionList::fillItems() {
  FXQEngineWalk walk{ATTR_ITEM_ID, ATTR_DISK_NUMBER};
  // Clearing the selected item makes the next step start at the first listed item; a handle of 0
  // after a step marks the end of the list.
  engine_execute(ATTR_ITEM_HANDLE, 0);
  for (;;) {
    engine_execute(ATTR_NEXT_LISTED_ITEM, 0);
    if (engine_query(ATTR_ITEM_HANDLE) == 0) break;
    auto* row = static_cast<FXQPartitionListItem*>(createItem(FXWString(), nullptr, nullptr));
    // False asks for the actual start and length, not those planned by an open edit session.
    row->fill(false);
    appendItem(row);
    row->setEnabled(isItemEnabled(row) || (options & LISTVIEW_NOSELECT));
  }
  recalc();
}

long FXQPartitionList::onChanged(FXObject*, FXSelector, void*) {
  const FXuint disk = engine_query32(ATTR_LIST_DISK);
  // Moving to another item on the same disk keeps the rows and only changes the selection; another
  // disk needs a full refill before the item can be found.
  if (disk != listedDisk) {
    listedDisk = disk;
    applyChanges(~0u);
  }
  selectRow(findRow(FXQPartitionItemId::current()), false);
  return 1;
}

long FXQPartitionList::onUpdColumn(FXObject* sender, FXSelector sel, void*) {
  const FXint bit = bitOf(FXSELID(sel));
  sender->handle(this, FXSEL(SEL_COMMAND, (columnMask & bit) ? ID_CHECK : ID_UNCHECK), nullptr);
  // The drive column's entry is greyed out, so the menu cannot remove it. toggleColumn itself has
  // no such guard.
  if (bit == PCOL_DRIVE) sender->handle(this, FXSEL(SEL_COMMAND, ID_DISABLE), nullptr);
  return 1;
}

long FXQPartitionList::onCmdColumn(FXObject*, FXSelector sel, void*) {
  toggleColumn(bitOf(FXSELID(sel)));
  return 1;
}

void FXQPartitionList::toggleColumn(FXint bit) {
  columnMask ^= FXuint(bit);
  // The header is emptied and rebuilt rather than patched, so a column switched on again returns
  // to its place in bit order.
  header->clearItems(false);
  createColumns();
  autoSizeColumns();
  const FXint n = header->getNumItems();
  // With every column off there is nothing to widen, and the division below would be by zero.
  if (n == 0) return;
  // Only space that is left over is shared: a header narrower than its columns keeps
  // their measured widths.
  const FXint spare = header->getWidth() - header->getTotalSize();
  if (spare <= 0) return;
  // Whole pixels only: a header 500 wide with six columns totalling 436 has 64 to spare, so each
  // column gains 10 and 4 stay unused.
  const FXint share = spare / n;
  for (FXint i = 0; i < n; ++i) {
    header->setItemSize(i, header->getItemSize(i) + share);
    // The column record keeps its own width, which must follow the header's.
    if (FXQListViewColumn* c = header->getColumn(i)) c->width = header->getItemSize(i);
  }
  recalc();
}
