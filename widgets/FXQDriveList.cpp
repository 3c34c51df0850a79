/*
 * Shows the engine's disks as rows of number, size and drive letters, each row a snapshot that
 * drawing and sorting use without asking the engine again. fillItems selects one disk after
 * another, has a new row copy it through fill(), then gives the rows one common size unit. Column
 * ids 0, 1 and 2 tie getColumnInfo, getColumnText and compare together, so a change to one must
 * reach the others.
 */
#include "widgets/FXQDriveList.h"

#include <set>

#include "enginetext/engine_port.h"
#include "resources/catalog.h"
#include "resources/format.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXIcon.h"
#include "widgets/FXQPartitionItem.h"
#include "widgets/disk_widget_images.h"

namespace {

// Made by the first drive list and kept for the rest of the run.
FXIcon* driveIcon = nullptr;

template <class T>
FXint order(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

uint64_t diskBytes() {
  // The last sector plus one in 64 bits: a disk of 2^32 sectors does not wrap to 0.
  return (uint64_t(engine_query32(ATTR_DISK_LAST_SECTOR)) + 1) * engine_query32(ATTR_DISK_SECTOR_SIZE);
}

}  // namespace

// Handle 0 puts the walk before the disk's first item, and a handle of 0 after a step ends it. The
// set sorts the letters and drops repeats: items F, D, D give "D:, F:".
void FXQDriveItem::fill() {
  FXQEngineWalk walk{ATTR_ITEM_ID};
  diskIndex = engine_query32(ATTR_DISK_INDEX);
  std::set<FXwchar> found;
  engine_execute(ATTR_ITEM_HANDLE, 0);
  for (;;) {
    engine_execute(ATTR_NEXT_ITEM, 0);
    if (engine_query(ATTR_ITEM_HANDLE) == 0) break;
    const uint32_t l = engine_query32(ATTR_DRIVE_LETTER);
    if (l >= 'A' && l <= 'Z') found.insert(FXwchar(l));
  }
  letters = FXWString();
  for (FXwchar l : found) {
    if (!letters.isEmpty()) letters += u", ";
    letters += FXWString(l) + u":";
  }
  sectorSize = engine_query32(ATTR_DISK_SECTOR_SIZE);
  sectorCount = uint64_t(engine_query32(ATTR_DISK_LAST_SECTOR)) + 1;
  const double size = double(sizeBytes());
  sizeUnit = choose_size_unit(size, 0);
  sizeDecimals = int(choose_size_decimals(size, sizeUnit, 1000));
  state = engine_query32(ATTR_DISK_MARKED);
}

FXIMPLEMENT(FXQDriveListItem, FXQListViewItem, nullptr, 0)

bool FXQDriveListItem::getColumnText(FXint column, FXWString& text, FXint) {
  switch (column) {
    case 0: text = FXStringVal(FXint(diskIndex), 10); return true;
    case 1: text = partition_size_text(sizeBytes(), sizeUnit, sizeDecimals); return true;
    case 2: text = letters; return true;
    default: return false;
  }
}

bool FXQDriveListItem::getColumnIcon(FXint column, FXIcon*& icon) {
  if (column != 0) return false;
  icon = sharedIcon;
  return icon != nullptr;
}

// Gives 0 against a row of another type. Sizes go through order() and not a subtraction, since a
// 64-bit difference such as 2^32 would be cut to 0 in an FXint.
FXint FXQDriveListItem::compare(const FXQListViewItem* other, FXint column) const {
  const auto* o = dynamic_cast<const FXQDriveListItem*>(other);
  if (!o) return 0;
  switch (column) {
    case 0: return order(FXint(diskIndex), FXint(o->diskIndex));
    case 1: return order(sizeBytes(), o->sizeBytes());
    case 2: {
      const int8_t c = letters.compare(o->letters);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    default: return 0;
  }
}

FXIMPLEMENT(FXQDriveList, FXQListView, nullptr, 0)

FXQDriveList::FXQDriveList(FXComposite* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x, FXint y, FXint w,
                           FXint h)
    : FXQListView(p, tgt, sel, opts, x, y, w, h) {
  if (!driveIcon) {
    driveIcon = disk_widget_icon(getApp(), DISK_IMAGE_DRIVE_LIST_ICON, ICON_STATES | IMAGE_OPAQUE, 0xff000000);
    driveIcon->create();
  }
}

FXQListViewItem* FXQDriveList::createItem(const FXWString&, FXIcon*, void*) { return new FXQDriveListItem(driveIcon); }

bool FXQDriveList::getColumnInfo(FXQListViewColumn& column) {
  struct info {
    int caption, width;
    FXuint options;
  } static const kInfo[] = {{320, 40, LISTCOLUMN_FIXED | LISTCOLUMN_SORTABLE},
                            {317, 6, LISTCOLUMN_SORTABLE | LISTCOLUMN_STRETCH | LISTCOLUMN_RIGHT},
                            {321, 10, LISTCOLUMN_STRETCH}};
  // Any other id would index past kInfo; the column is then left as it came.
  if (column.id < 0 || column.id > 2) return true;
  const info& i = kInfo[column.id];
  column.caption = FXWString(message_text(i.caption));
  column.width = i.width;
  column.options = i.options;
  return true;
}

void FXQDriveList::createColumns() {
  for (FXint c = 0; c < 3; ++c) addColumn(c);
}

FXQDriveListItem* FXQDriveList::getDriveRow(FXint index) const {
  return dynamic_cast<FXQDriveListItem*>(getRow(index));
}

// The id carries the disk's own index and not the row's place, because fillItems can leave disks
// out. The result is a new object, or null for an index out of range.
FXQListViewItemId* FXQDriveList::makeItemId(FXint index) {
  const FXQDriveListItem* row = index >= 0 && index < getNumRows() ? getDriveRow(index) : nullptr;
  return row ? new FXQListViewItemId(FXint(row->diskIndex)) : nullptr;
}

void FXQDriveList::fillItems() {
  {
    FXQEngineWalk walk{ATTR_ITEM_ID, ATTR_LIST_DISK, ATTR_DISK_NUMBER};
    const uint32_t n = engine_query32(ATTR_DISK_COUNT);
    FXQSharedSizeUnit shared;
    // Disk numbers run from 1 to n. This pass only gathers sizes, as the common unit must be
    // settled before a row can take it.
    for (uint32_t i = 1; i <= n; ++i) {
      engine_execute(ATTR_DISK_NUMBER, i);
      shared.add(diskBytes());
    }
    int unit = 0, decimals = 0;
    shared.settle(unit, decimals);
    for (uint32_t i = 1; i <= n; ++i) {
      engine_execute(ATTR_DISK_NUMBER, i);
      const uint32_t state = engine_query32(ATTR_DISK_MARKED);
      // A disk with this bit gets no row; another non-zero state gives a disabled one.
      if (state & 0x20000) continue;
      auto* row = static_cast<FXQDriveListItem*>(createItem(FXWString(), nullptr, nullptr));
      // fill() picks a unit for this disk alone, so the common unit must be stored after it.
      row->fill();
      row->sizeUnit = unit;
      row->sizeDecimals = decimals;
      appendItem(row);
      row->setEnabled(state == 0);
    }
  }
  recalc();
}
