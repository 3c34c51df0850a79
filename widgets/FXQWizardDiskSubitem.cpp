/*
 * Ties disk and partition controls to the engine's current disk and item. Each subitem creates its
 * control, and writeControl brings the engine's state into it; where there is a readControl, it
 * carries the user's selection back to the engine and into the bound variable. The engine is the
 * state they share, so subitems with no disk variable follow whatever disk was last set there.
 * Before createControl has run there is no control, and the reads and writes do nothing.
 */
#include "widgets/FXQWizardDiskSubitem.h"

#include <memory>

#include "enginetext/engine_port.h"
#include "toolkit/FXPacker.h"
#include "widgets/FXQDriveList.h"
#include "widgets/FXQDriveView.h"
#include "widgets/FXQPartitionList.h"
#include "widgets/FXQPartitionSizer.h"
#include "widgets/FXQPartitionView.h"

namespace {
const FXuint kListFrame = FXuint(FRAME_SUNKEN) | LAYOUT_FILL;
const FXuint kBarFrame = FXuint(PACK_UNIFORM_HEIGHT) | FRAME_SUNKEN | LAYOUT_FILL_X;
}  // namespace

// Makes id the engine's current item. One with a partition is set directly by its key. One without
// is known by its start sector, so the disk's listing is walked until the sector matches: with
// items starting at 63, 2048 and 4096 and a key of 2048, the walk stops at the second.
void FXQWizardVOXBaseSubitem::selectEngineItem(const FXQPartitionItemId& id) {
  if (id.partition) {
    engine_execute(ATTR_ITEM_ID, id.key());
    return;
  }
  engine_execute(ATTR_DISK_NUMBER, id.disk);
  engine_execute(ATTR_LIST_DISK, id.disk);
  // A handle of 0 restarts the walk at the beginning of the listing.
  engine_execute(ATTR_ITEM_HANDLE, 0);
  for (;;) {
    engine_execute(ATTR_NEXT_LISTED_ITEM, 0);
    // The end of the listing; an id that was not found leaves the engine with no current item.
    if (engine_query(ATTR_ITEM_HANDLE) == 0) return;
    if (engine_query32(ATTR_START_SECTOR) == id.key()) return;
  }
}

// ---- partition list ---------------------------------------------------------------

FXQWizardPartitionList::FXQWizardPartitionList(FXint* disk, FXQPartitionItemId* var, FXuint opts)
    : FXQWizardVOXBaseSubitem(1, opts, var), diskVariable(disk) {}

void FXQWizardPartitionList::createControl(FXComposite* parent, FXObject* target, FXint message) {
  auto* packer = new FXPacker(parent, kListFrame, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
  control = new FXQPartitionList(packer, target, message, options, 0, 0, 0, 0);
}

// With a disk variable, the engine is switched to that disk before the list is told to apply its
// changes; without one, the list follows the engine's list disk. lastDisk notes which disk was
// used.
void FXQWizardPartitionList::refresh() {
  FXQEngineWalk walk{ATTR_ITEM_ID, ATTR_LIST_DISK, ATTR_DISK_NUMBER};
  if (diskVariable) {
    lastDisk = FXuint(*diskVariable);
    engine_execute(ATTR_DISK_NUMBER, lastDisk);
    engine_execute(ATTR_LIST_DISK, lastDisk);
  } else {
    lastDisk = engine_query32(ATTR_LIST_DISK);
  }
  if (auto* list = dynamic_cast<FXQPartitionList*>(control)) list->applyChanges(~0u);
}

void FXQWizardPartitionList::writeControl(FXint) {
  auto* list = dynamic_cast<FXQPartitionList*>(control);
  if (!list) return;
  list->selectRow(list->findRow(FXQPartitionItemId::current()), false);
}

// Returns true only when the engine has been moved to another item. No selection, a disabled row
// or the item that is already current gives false, so reading back what writeControl has just
// selected is not taken for a change.
bool FXQWizardPartitionList::readControl(void* var) {
  auto* list = dynamic_cast<FXQPartitionList*>(control);
  if (!list) return false;
  const FXint row = list->nextSelected(-1);
  if (row < 0) return false;
  const FXQPartitionListItem* item = list->getPartitionRow(row);
  if (!item || !item->isEnabled()) return false;
  const FXQPartitionItemId id = FXQPartitionItemId::of(*item);
  if (id.equals(FXQPartitionItemId::current())) return false;
  selectEngineItem(id);
  // The variable is optional; the engine has been moved either way.
  if (var) *static_cast<FXQPartitionItemId*>(var) = id;
  return true;
}

// ---- partition view ---------------------------------------------------------------

FXQWizardPartitionView::FXQWizardPartitionView(FXint* disk, FXQPartitionItemId* var, FXuint opts, bool withCaption)
    : FXQWizardVOXBaseSubitem(0, opts, var), diskVariable(disk), frameOptions(withCaption ? kBarFrame : 0) {}

void FXQWizardPartitionView::createControl(FXComposite* parent, FXObject* target, FXint message) {
  // Without a caption frameOptions is 0, and the view goes straight into the parent.
  if (frameOptions) parent = new FXHorizontalFrame(parent, frameOptions, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
  control = new FXQPartitionView(parent, target, message, options, 0, 0, 0, 0);
}

void FXQWizardPartitionView::writeControl(FXint) {
  auto* view = dynamic_cast<FXQPartitionView*>(control);
  if (!view) return;
  // A view with multiple selection keeps its own marks; otherwise the engine's current item is
  // selected.
  if (!(options & PARTITIONVIEW_MULTIPLE)) view->selectItemById(FXQPartitionItemId::current(), false);
  view->readColors();
  lastDisk = diskVariable ? FXuint(*diskVariable) : engine_query32(ATTR_LIST_DISK);
  view->setDisk(lastDisk);
}

// Follows the same rules as the partition list, but looks at the first marked block, so further
// marks in a multiple selection are not read here.
bool FXQWizardPartitionView::readControl(void* var) {
  auto* view = dynamic_cast<FXQPartitionView*>(control);
  if (!view) return false;
  const FXint index = view->nextMarked(-1);
  if (index < 0) return false;
  const FXQPartitionViewItem* block = view->getItem(index);
  if (!block->isEnabled()) return false;
  const FXQPartitionItemId id = FXQPartitionItemId::of(*block);
  if (id.equals(FXQPartitionItemId::current())) return false;
  selectEngineItem(id);
  if (var) *static_cast<FXQPartitionItemId*>(var) = id;
  return true;
}

// ---- partition sizer --------------------------------------------------------------

FXQWizardPartitionSizer::FXQWizardPartitionSizer(FXuint opts) : FXQWizardVOXBaseSubitem(-1, opts, nullptr) {}

void FXQWizardPartitionSizer::createControl(FXComposite* parent, FXObject* target, FXint message) {
  auto* frame = new FXHorizontalFrame(parent, kBarFrame, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
  control = new FXQPartitionSizer(frame, target, message, options, 0, 0, 0, 0, 2, 2, 2, 2);
}

// The argument is ignored and no variable is bound; the sizer is simply told to apply changes with
// every bit set.
void FXQWizardPartitionSizer::writeControl(FXint) {
  if (control) control->applyChanges(~0u);
}

// ---- drive view and drive list ----------------------------------------------------

FXQWizardDriveView::FXQWizardDriveView(FXint* disk, FXuint opts)
    : FXQWizardVOXBaseSubitem(-1, opts, nullptr), diskVariable(disk) {}

void FXQWizardDriveView::createControl(FXComposite* parent, FXObject* target, FXint message) {
  control = new FXQDriveView(parent, target, message, options, 0, 0, 0, 0);
}

// Without a variable this follows the engine's disk number, whereas the partition view follows its
// list disk.
void FXQWizardDriveView::writeControl(FXint) {
  if (auto* view = dynamic_cast<FXQDriveView*>(control))
    view->setDisk(diskVariable ? FXuint(*diskVariable) : engine_query32(ATTR_DISK_NUMBER), false);
}

FXQWizardDriveList::FXQWizardDriveList(FXint* var, FXuint opts) : FXQWizardVOXBaseSubitem(-1, opts, var) {}

void FXQWizardDriveList::createControl(FXComposite* parent, FXObject* target, FXint message) {
  auto* packer = new FXPacker(parent, kListFrame, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4);
  control = new FXQDriveList(packer, target, message, options, 0, 0, 0, 0);
}

void FXQWizardDriveList::refresh() {
  if (control) control->applyChanges(~0u);
}

// Rows are looked up by disk number, so the engine's current disk gives the row directly.
void FXQWizardDriveList::writeControl(FXint) {
  auto* list = dynamic_cast<FXQDriveList*>(control);
  if (!list) return;
  list->selectRow(list->findRow(FXQListViewItemId(FXint(engine_query32(ATTR_DISK_NUMBER)))), false);
}

// Sets both disk attributes, because the partition subitems without a variable go by the list
// disk. With disk 1 current and row 2 selected, both become 2, the variable gets 2 and the result
// is true; a second read finds 2 already current and returns false.
bool FXQWizardDriveList::readControl(void* var) {
  auto* list = dynamic_cast<FXQDriveList*>(control);
  if (!list) return false;
  const FXint row = list->nextSelected(-1);
  if (row < 0) return false;
  const FXQDriveListItem* item = list->getDriveRow(row);
  if (!item || !item->isEnabled() || item->diskIndex == engine_query32(ATTR_DISK_NUMBER)) return false;
  engine_execute(ATTR_DISK_NUMBER, item->diskIndex);
  engine_execute(ATTR_LIST_DISK, item->diskIndex);
  if (var) *static_cast<FXint*>(var) = FXint(item->diskIndex);
  return true;
}
