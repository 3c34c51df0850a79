// A scripted engine behind the disk application's engine port: plain attribute values,
// a list of pending operations with a before and an after state each, and a log of the
// commands the application gave. Commands may be given effects (a scan that sets the
// scan status, a disk step that moves to the next disk). One instance at a time.
#pragma once

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "enginetext/engine_port.h"

namespace diskapp_test {

class fake_engine {
public:
  struct operation {
    uint32_t kind = 0;
    uint32_t weight = 1;
    uint32_t word = 0;
    uint32_t locked = 0;
    std::map<uint32_t, uint64_t> before, after;
  };

  fake_engine() {
    instance() = this;
    static const engine_port port{&fake_engine::query, &fake_engine::execute};
    set_engine_port(&port);
  }
  ~fake_engine() {
    set_engine_port(nullptr);
    instance() = nullptr;
  }
  fake_engine(const fake_engine&) = delete;
  fake_engine& operator=(const fake_engine&) = delete;

  std::map<uint32_t, uint64_t> values;
  std::vector<operation> operations;
  std::map<uint32_t, std::function<void(engine_value)>> effects;
  std::vector<std::pair<uint32_t, engine_value>> log;
  bool view = false;
  bool second = false;
  size_t cursor = 0;  // 1-based; 0 = none

  bool gave(uint32_t id) const {
    for (const auto& c : log)
      if (c.first == id) return true;
    return false;
  }

private:
  static fake_engine*& instance() {
    static fake_engine* e = nullptr;
    return e;
  }
  static uint64_t query(uint32_t id) {
    fake_engine& e = *instance();
    if (id == ATTR_OP_CURSOR) return e.cursor != 0;
    if (e.view && e.cursor) {
      const operation& op = e.operations[e.cursor - 1];
      switch (id) {
        case ATTR_OP_KIND: return op.kind;
        case ATTR_OP_WEIGHT: return op.weight;
        case ATTR_OP_WORD: return op.word;
        case ATTR_LOCKED_VOLUME_COUNT: return op.locked;
        default: break;
      }
      const auto& state = e.second ? op.after : op.before;
      if (auto it = state.find(id); it != state.end()) return it->second;
    }
    auto it = e.values.find(id);
    return it == e.values.end() ? 0 : it->second;
  }
  static uint32_t execute(uint32_t id, engine_value value) {
    fake_engine& e = *instance();
    e.log.emplace_back(id, value);
    switch (id) {
      case ATTR_OP_VIEW:
      case ATTR_OP_LIST_MODE: e.view = value != 0; break;
      case ATTR_OP_VIEW_SECOND: e.second = value != 0; break;
      case ATTR_OP_CURSOR: e.cursor = value <= e.operations.size() ? value : 0; break;
      default: break;
    }
    if (auto it = e.effects.find(id); it != e.effects.end()) it->second(value);
    else if (id != ATTR_OP_VIEW && id != ATTR_OP_LIST_MODE && id != ATTR_OP_VIEW_SECOND && id != ATTR_OP_CURSOR &&
             id != ATTR_SAVE && id != ATTR_RESTORE)
      e.values[id] = value;
    return 0;
  }
};

}  // namespace diskapp_test
