// Images with deleted partitions and the engine's plan to restore them: FAT16 primaries
// made by mkfs.vfat on a disk of 255 heads and 63 sectors, each ending at a cylinder end
// as restores do, deleted with sfdisk, found again by the search and applied.
#pragma once

#include <string>
#include <vector>

#include "tests/diskapp/diskapp_fixture.h"
#include "tests/undelete/search_helpers.h"
#include "undelete/chore.h"
#include "undelete/undelete.h"

namespace diskapp_test {

struct deleted_partition {
  uint32_t start, size;
};
// Two FAT16 volumes, labelled ONE and TWO.
inline const std::vector<deleted_partition>& two_partitions() {
  static const std::vector<deleted_partition> p = {{63, 48132}, {48195, 32130}};
  return p;
}

// Makes the image with the partitions, formats them and deletes them again.
inline void make_deleted(const std::string& path, const std::vector<deleted_partition>& parts) {
  fixture::make_image(path, 6 * 16065);
  std::string script = "label: dos\n";
  for (const deleted_partition& p : parts)
    script += "start=" + std::to_string(p.start) + ", size=" + std::to_string(p.size) + ", type=6\n";
  fixture::sfdisk_apply(path, script);
  const char* labels[] = {"ONE", "TWO", "THREE", "FOUR"};
  for (size_t i = 0; i < parts.size(); ++i)
    fixture::mkfs_into(path, parts[i].start, parts[i].size, std::string("mkfs.vfat -F 16 -n ") + labels[i % 4]);
  for (size_t n = parts.size(); n > 0; --n) fixture::sfdisk_delete(path, static_cast<int>(n));
}

// The image as QV_DISKS names it: its geometry given.
inline std::string geometry_entry(const std::string& path) { return path + "#255,63"; }

// Searches the disk and applies every find; false (with what was seen)
// when a find could not be applied.
inline ::testing::AssertionResult plan_restores_on(stddisk* disk, size_t expected) {
  undelete_class search;
  chore_queue loop;
  search.set_loop(&loop);
  if (!disk) return ::testing::AssertionFailure() << "no disk";
  search_test::add_free_regions(search, disk);
  search.start_search(&search, 1);
  loop.run_all();
  std::string seen;
  for (const found_partition& f : search.finds)
    seen += std::to_string(f.start) + "+" + std::to_string(f.length) + " ";
  if (search.finds.size() != expected) return ::testing::AssertionFailure() << "found " << seen;
  if (!search.apply_all_finds())
    return ::testing::AssertionFailure() << "not applied: " << seen << " error " << query_value(ATTR_LAST_ERROR);
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult plan_restores(size_t expected) {
  return plan_restores_on(find_disk_by_number(image_engine::disk_number(1)), expected);
}

}  // namespace diskapp_test
