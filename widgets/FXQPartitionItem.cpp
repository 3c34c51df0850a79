/*
 * Copies what the engine reports about its current item into a row's own fields, and turns those
 * fields into descriptions, identities and size texts. fill and FXQPartitionItemId::current take
 * no item as an argument, so the engine must stand on the wanted one before they are called.
 * FXQEngineWalk brackets such a walk with a save and a restore.
 */
#include "widgets/FXQPartitionItem.h"

#include <algorithm>

#include "enginetext/engine_port.h"
#include "enginetext/partition_text.h"
#include "resources/catalog.h"
#include "resources/format.h"

namespace {

FXWString catalog(int n) { return FXWString(message_text(n)); }

bool is_set(uint32_t id) { return engine_query32(id) != 0; }

}  // namespace

// The mark is saved ahead of the ids, and the destructor restores with that same mark, so the
// object's scope has to enclose the whole walk.
FXQEngineWalk::FXQEngineWalk(std::initializer_list<uint32_t> saved) {
  engine_execute(ATTR_SAVE, ATTR_SAVE_MARK);
  for (uint32_t id : saved) engine_execute(ATTR_SAVE, id);
}

FXQEngineWalk::~FXQEngineWalk() { engine_execute(ATTR_RESTORE, ATTR_SAVE_MARK); }

// planned switches only start and length to the edited values; the size limits come from the edit
// attributes either way.
void FXQPartitionItem::fill(bool planned) {
  handle = engine_query(ATTR_ITEM_HANDLE);
  diskNumber = engine_query32(ATTR_DISK_NUMBER);
  partNumber = engine_query32(ATTR_PART_NUMBER);
  itemId = 0;
  type = uint8_t(engine_query32(ATTR_PART_TYPE));
  kind = engine_query32(ATTR_FS_KIND);
  sectorSize = engine_query32(ATTR_DISK_SECTOR_SIZE);
  start = engine_query32(planned ? ATTR_EDIT_NEW_START : ATTR_START_SECTOR);
  length = engine_query32(planned ? ATTR_EDIT_NEW_LENGTH : ATTR_LENGTH);
  chooseOwnUnit();
  minSize = engine_query32(ATTR_EDIT_MIN_SIZE);
  maxSize = engine_query32(ATTR_EDIT_MAX_SIZE);
  const uint32_t letter = engine_query32(ATTR_DRIVE_LETTER);
  driveLetter = letter >= 'A' && letter <= 'Z' ? FXwchar(letter) : 0;
  // The engine reports the free sectors of a file system; what it uses is the rest of
  // the file system's sectors.
  const uint32_t fsSectors = engine_query32(ATTR_FS_SECTORS);
  const uint32_t fsFree = engine_query32(ATTR_FS_FREE_SECTORS);
  // The comparison keeps the unsigned subtraction from wrapping: 1000 sectors with 300 free give
  // 700 used, and 100 with 120 free give 0.
  usedSectors = fsSectors > fsFree ? fsSectors - fsFree : 0;
  // Only the low byte of each value counts, so 0x100 would not mark the item.
  marked = (engine_query32(ATTR_PART_MARKED) & 0xff) != 0 ||
           (engine_query32(ATTR_PART_STATE_WORD) & 0xff) != 0;
  flags = 0;
  if (is_set(ATTR_IS_PARTITION)) flags |= PITEM_PARTITION;
  if (is_set(ATTR_PART_ACTIVE)) flags |= PITEM_ACTIVE;
  if (is_set(ATTR_PRIMARY)) flags |= PITEM_PRIMARY;
  if (is_set(ATTR_PART_HIDDEN)) flags |= PITEM_HIDDEN;
  if (handle && is_set(ATTR_IS_FREE_SPACE)) flags |= PITEM_FREE;
  if (handle && is_set(ATTR_FS_CHECKED)) flags |= PITEM_CHECKED;
  if (is_set(ATTR_FS_HAS_BLOCKS)) flags |= PITEM_USAGE;
  if (is_set(ATTR_IS_ROOT_TABLE)) flags |= PITEM_ROOT_TABLE;
  if (is_set(ATTR_IS_TABLE)) flags |= PITEM_TABLE;
  // Reset first, so that refilling an object with an item that is not partition-like leaves no
  // label, error or free count behind.
  volumeLabel = FXWString();
  checkError = 0;
  freeFsSectors = 0;
  if (isPartitionLike()) {
    volumeLabel = volume_label_text(nullptr, 0);
    itemId = engine_query32(ATTR_ITEM_ID);
    checkError = engine_query32(ATTR_CHECK_ERROR_CODE);
    freeFsSectors = std::min(fsFree, fsSectors);
  }
  overlay = uint8_t(engine_query32(ATTR_DISK_OVERLAY_TYPE));
}

void FXQPartitionItem::chooseOwnUnit() {
  const double size = double(sizeBytes());
  sizeUnit = choose_size_unit(size, 0);
  sizeDecimals = int(choose_size_decimals(size, sizeUnit, 1000));
}

// The first match wins, so the order matters: an overlay letter listed here hides the partition's
// own description, and the plain type text is the last resort.
FXWString FXQPartitionItem::getDescription() const {
  if (handle == 0) return FXWString(file_system_name(kind, 16));
  if (flags & PITEM_ROOT_TABLE) return catalog(849);
  switch (overlay) {
    case 'B': return catalog(759);
    case 'D': return catalog(479);
    case 'T': return catalog(946);
    case 'U': return catalog(410);
    default: break;
  }
  if (isPartitionLike()) return partition_description_text(type, kind);
  if (isFree()) return catalog(1391);
  return partition_type_text(type);
}

FXQPartitionItemId FXQPartitionItemId::current() {
  const bool partition = engine_query32(ATTR_IS_PARTITION) != 0;
  return FXQPartitionItemId(partition, engine_query32(ATTR_ITEM_ID), engine_query32(ATTR_DISK_NUMBER),
                            engine_query32(ATTR_START_SECTOR));
}

bool FXQPartitionItemId::equals(const FXQListViewItemId& other) const {
  // The kind check makes the static_cast valid; the base identity reports 0. The start sector
  // passed by current() is not compared.
  if (other.kind() != 1) return false;
  const auto& o = static_cast<const FXQPartitionItemId&>(other);
  return o.disk == disk && o.value == value && o.partition == partition;
}

void FXQSharedSizeUnit::settle(int& unit, int& decimals) const {
  unit = 0;
  for (uint64_t s : sizes) unit = choose_size_unit(double(s), unit);
  // A second pass is needed because decimals are chosen for the final unit, known only once every
  // size has been seen. Without sizes, fewest stays at its starting value, hence the explicit 0.
  unsigned fewest = unsigned(-1);
  for (uint64_t s : sizes) fewest = choose_size_decimals(double(s), unit, fewest);
  decimals = sizes.empty() ? 0 : int(fewest);
}

// Sizes formatted with the unit and decimals of one settle call share the same scale.
FXWString partition_size_text(uint64_t bytes, int unit, int decimals) {
  return FXWString(format_size(double(bytes), unit, decimals));
}
