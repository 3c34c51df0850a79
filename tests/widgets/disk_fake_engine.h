// A table-driven stand-in for the engine behind the disk widgets: disks with their items
// (each a table of attribute values), the selection (disk, listed disk, item), the list
// walk (ATTR_NEXT_LISTED_ITEM over the listed disk or all disks, ATTR_NEXT_ITEM within the
// selected disk), the save stack with its 0x71 markers, and a log of every command. A
// walk that leaves a marker open, restores without one, or changes the selection is a
// fault the tests see through depth() and selection(). An edit session is scripted by
// `planner`, which sees every write that is not a selection. One instance at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "enginetext/engine_port.h"

namespace diskfake {

using attrs = std::map<uint32_t, uint64_t>;

struct item {
  attrs values;
};

struct disk {
  attrs values;             // disk attributes (sector size, last sector, index, marked)
  std::vector<item> items;  // in list order
};

// A partition, table or free region as the tests describe it.
inline item partition(uint32_t id, uint32_t start, uint32_t length, uint8_t type, bool primary,
                      uint32_t number) {
  return item{{{ATTR_IS_PARTITION, 1}, {ATTR_ITEM_ID, id}, {ATTR_START_SECTOR, start},
               {ATTR_LENGTH, length}, {ATTR_PART_TYPE, type}, {ATTR_PRIMARY, primary},
               {ATTR_PART_NUMBER, number}}};
}
inline item free_region(uint32_t start, uint32_t length) {
  return item{{{ATTR_IS_FREE_SPACE, 1}, {ATTR_START_SECTOR, start}, {ATTR_LENGTH, length}}};
}
inline item table(uint32_t start, bool root) {
  return item{{{ATTR_IS_TABLE, 1}, {ATTR_IS_ROOT_TABLE, root}, {ATTR_START_SECTOR, start},
               {ATTR_LENGTH, 1}, {ATTR_PART_TYPE, root ? 0 : 5}}};
}

class engine {
public:
  engine() {
    self() = this;
    static const engine_port port{&engine::query, &engine::execute};
    set_engine_port(&port);
  }
  ~engine() {
    set_engine_port(nullptr);
    self() = nullptr;
  }
  engine(const engine&) = delete;
  engine& operator=(const engine&) = delete;

  std::vector<disk> disks;
  attrs global;  // engine-wide attributes (edit session, computer)
  std::vector<std::pair<uint32_t, engine_value>> log;
  int faults = 0;  // restores without a marker, saves of a handle
  // Takes a write (id, value) that the selection does not; true when it took it, else
  // the value is stored as an engine-wide attribute.
  std::function<bool(uint32_t, uint64_t)> planner;

  // Open 0x71 markers.
  int depth() const { return markers; }
  // What the engine has selected: disk, listed disk, item handle.
  std::tuple<uint32_t, uint32_t, uint64_t> selection() const { return {diskNo, listDisk, handle}; }
  void select(uint32_t d, uint64_t h = 0) {
    diskNo = d;
    handle = h;
  }
  void setListDisk(uint32_t d) { listDisk = d; }
  // The handle of item k (from 0) of disk d (from 1).
  static uint64_t handleOf(uint32_t d, size_t k) { return uint64_t(d) * 1000 + k + 1; }
  size_t count(uint32_t id) const {
    size_t n = 0;
    for (const auto& c : log) n += c.first == id;
    return n;
  }
  void finish() {
    for (size_t d = 0; d < disks.size(); ++d) {
      attrs& v = disks[d].values;
      v.emplace(ATTR_DISK_SECTOR_SIZE, 512);
      v.emplace(ATTR_DISK_INDEX, d + 1);
      for (size_t k = 0; k < disks[d].items.size(); ++k) {
        attrs& a = disks[d].items[k].values;
        a[ATTR_ITEM_HANDLE] = handleOf(uint32_t(d + 1), k);
        a[ATTR_DISK_NUMBER] = d + 1;
      }
    }
  }

private:
  static engine*& self() {
    static engine* e = nullptr;
    return e;
  }
  const item* current() const {
    if (!handle) return nullptr;
    const uint32_t d = uint32_t(handle / 1000);
    const size_t k = size_t(handle % 1000) - 1;
    if (d < 1 || d > disks.size() || k >= disks[d - 1].items.size()) return nullptr;
    return &disks[d - 1].items[k];
  }
  uint64_t read(uint32_t id) const {
    switch (id) {
      case ATTR_DISK_NUMBER: return diskNo;
      case ATTR_LIST_DISK: return listDisk;
      case ATTR_ITEM_HANDLE: return current() ? handle : 0;
      case ATTR_DISK_COUNT: return disks.size();
      case ATTR_SAVED_COUNT: return stack.size();
      default: break;
    }
    if (const item* it = current())
      if (auto f = it->values.find(id); f != it->values.end()) return f->second;
    if (diskNo >= 1 && diskNo <= disks.size())
      if (auto f = disks[diskNo - 1].values.find(id); f != disks[diskNo - 1].values.end()) return f->second;
    auto f = global.find(id);
    return f == global.end() ? 0 : f->second;
  }
  static uint64_t query(uint32_t id) { return self()->read(id); }
  void set(uint32_t id, uint64_t v) {
    switch (id) {
      case ATTR_DISK_NUMBER:
        if (v != diskNo) handle = 0;
        diskNo = uint32_t(v);
        return;
      case ATTR_LIST_DISK: listDisk = uint32_t(v); return;
      case ATTR_ITEM_HANDLE:
        handle = v;
        if (current()) diskNo = uint32_t(v / 1000);
        return;
      case ATTR_PART_NUMBER:
        handle = 0;
        if (v && diskNo >= 1 && diskNo <= disks.size())
          for (size_t k = 0; k < disks[diskNo - 1].items.size(); ++k)
            if (disks[diskNo - 1].items[k].values.count(ATTR_PART_NUMBER) &&
                disks[diskNo - 1].items[k].values.at(ATTR_PART_NUMBER) == v)
              handle = handleOf(diskNo, k);
        return;
      case ATTR_ITEM_ID:
        handle = 0;
        for (size_t d = 0; d < disks.size(); ++d)
          for (size_t k = 0; k < disks[d].items.size(); ++k) {
            const attrs& a = disks[d].items[k].values;
            if (a.count(ATTR_IS_PARTITION) && a.count(ATTR_ITEM_ID) && a.at(ATTR_ITEM_ID) == v) {
              diskNo = uint32_t(d + 1);
              handle = handleOf(diskNo, k);
            }
          }
        return;
      default:
        if (planner && planner(id, v)) return;
        global[id] = v;
        return;
    }
  }
  void next(bool listed) {
    std::vector<uint64_t> order;
    for (size_t d = 0; d < disks.size(); ++d) {
      const uint32_t n = uint32_t(d + 1);
      if (listed ? (listDisk && listDisk != n) : n != diskNo) continue;
      for (size_t k = 0; k < disks[d].items.size(); ++k) order.push_back(handleOf(n, k));
    }
    uint64_t to = 0;
    if (!current()) {
      to = order.empty() ? 0 : order.front();
    } else {
      for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == handle) to = i + 1 < order.size() ? order[i + 1] : 0;
    }
    handle = to;
    if (to) diskNo = uint32_t(to / 1000);
  }
  static uint32_t execute(uint32_t id, engine_value value) {
    engine& e = *self();
    e.log.emplace_back(id, value);
    switch (id) {
      case ATTR_SAVE:
        // As in the engine, a pointer-wide handle is never saved.
        if (value == ATTR_ITEM_HANDLE) {
          ++e.faults;
          return 0;
        }
        if (value == ATTR_SAVE_MARK) ++e.markers;
        e.stack.emplace_back(uint32_t(value), value == ATTR_SAVE_MARK ? 0 : e.read(uint32_t(value)));
        return 0;
      case ATTR_RESTORE:
        if (e.markers == 0) {
          ++e.faults;
          return 0;
        }
        while (!e.stack.empty()) {
          auto [sid, sv] = e.stack.back();
          e.stack.pop_back();
          if (sid == ATTR_SAVE_MARK) break;
          e.set(sid, sv);
        }
        --e.markers;
        return 0;
      case ATTR_NEXT_LISTED_ITEM: e.next(true); return 0;
      case ATTR_NEXT_ITEM: e.next(false); return 0;
      default: e.set(id, value); return 0;
    }
  }

  uint32_t diskNo = 0, listDisk = 0;
  uint64_t handle = 0;
  int markers = 0;
  std::vector<std::pair<uint32_t, uint64_t>> stack;
};

}  // namespace diskfake
