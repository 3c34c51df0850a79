// What the disk widgets know of one engine item (a partition, a partition table or a free
// region): a snapshot of the engine's attributes taken while the engine has the item
// selected, its description text, and the identities by which a list or a view finds a
// row again after a refill. Starts, lengths and sizes are unsigned: a disk may have up to
// 2^32 - 1 sectors, and byte sizes are 64-bit products.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "toolkit/FXWString.h"
#include "widgets/FXQListView.h"

// Flag bits of an item snapshot.
enum : uint32_t {
  PITEM_PARTITION = 0x001,
  PITEM_ACTIVE = 0x002,
  PITEM_PRIMARY = 0x004,
  PITEM_HIDDEN = 0x008,
  PITEM_FREE = 0x010,
  PITEM_CHECKED = 0x020,
  PITEM_USAGE = 0x040,      // the file-system usage figures are valid
  PITEM_ROOT_TABLE = 0x080,
  PITEM_TABLE = 0x100
};

// Brackets a walk over the engine's items: saves the marker 0x71 and then each given
// attribute, and restores everything back to the marker when it goes, so that the walk
// leaves the engine's selection as it found it. Values come back in the reverse order:
// give the item (ATTR_ITEM_ID; a handle is pointer-wide and cannot be saved) before the
// disk, since selecting a disk drops the selected item.
class FXQEngineWalk {
public:
  explicit FXQEngineWalk(std::initializer_list<uint32_t> saved);
  ~FXQEngineWalk();
  FXQEngineWalk(const FXQEngineWalk&) = delete;
  FXQEngineWalk& operator=(const FXQEngineWalk&) = delete;
};

class FXQPartitionItem {
public:
  FXQPartitionItem() = default;
  virtual ~FXQPartitionItem() = default;

  // Reads the engine's current item; with `planned` the start and length are those the
  // open edit session plans.
  virtual void fill(bool planned);
  // What the item is: a file-system name, a table, an overlay, a partition description,
  // a free region or the type's name.
  FXWString getDescription() const;

  // A partition, or an item without an engine handle (a planned one).
  bool isPartitionLike() const { return (flags & PITEM_PARTITION) || handle == 0; }
  bool isFree() const { return (flags & PITEM_FREE) != 0; }
  bool isPrimary() const { return (flags & PITEM_PRIMARY) != 0; }
  uint64_t sizeBytes() const { return uint64_t(length) * sectorSize; }
  // The last sector (start + length - 1, in 64 bits; the start for an empty item).
  uint64_t endSector() const { return length ? uint64_t(start) + length - 1 : start; }
  // Settles unit and decimals for the item's own size.
  void chooseOwnUnit();

  uint64_t handle = 0;
  uint32_t diskNumber = 0;
  uint32_t partNumber = 0;
  uint32_t itemId = 0;
  FXwchar driveLetter = 0;
  uint32_t length = 0;
  uint32_t freeFsSectors = 0;
  uint32_t start = 0;
  uint32_t maxSize = 0;
  uint32_t minSize = 0;
  uint32_t sectorSize = 0;
  uint32_t usedSectors = 0;
  uint8_t type = 0;
  uint32_t kind = 0;
  uint32_t flags = 0;
  int sizeUnit = 1;
  int sizeDecimals = 0;
  FXWString volumeLabel;
  uint32_t checkError = 0;
  bool marked = false;
  uint8_t overlay = 0;
};

// A partition row's identity: a partition by its engine item id, anything else (a free
// region has no stable id) by its start sector, always within its disk.
class FXQPartitionItemId : public FXQListViewItemId {
public:
  FXQPartitionItemId(bool isPartition, uint32_t itemId, uint32_t disk, uint32_t startSector)
      : FXQListViewItemId(FXint(isPartition ? itemId : startSector)), partition(isPartition),
        disk(disk) {}
  // The identity of the engine's current item.
  static FXQPartitionItemId current();
  static FXQPartitionItemId of(const FXQPartitionItem& item) {
    return FXQPartitionItemId(item.isPartitionLike(), item.itemId, item.diskNumber, item.start);
  }
  bool equals(const FXQListViewItemId& other) const override;
  FXint kind() const override { return 1; }
  uint32_t key() const { return uint32_t(value); }

  bool partition;
  uint32_t disk;
};

// Unit and decimals shared by several sizes: the largest unit any of them needs, then
// the fewest decimals in that unit (independent of the order the sizes come in).
class FXQSharedSizeUnit {
public:
  void add(uint64_t bytes) { sizes.push_back(bytes); }
  void settle(int& unit, int& decimals) const;
private:
  std::vector<uint64_t> sizes;
};

// The size in the given unit and decimals.
FXWString partition_size_text(uint64_t bytes, int unit, int decimals);
