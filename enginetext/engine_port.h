// The disk application's way into the engine's attribute interface. It is the engine's
// query_value and execute_command unless a test puts a scripted engine in their place,
// so that every answer the engine can give (a failed scan, a computer without disks)
// can be shown to the application without a machine that gives it.
#pragma once

#include <cstdint>

#include "engine/engine.h"

struct engine_port {
  uint64_t (*query)(uint32_t id) = nullptr;
  uint32_t (*execute)(uint32_t id, engine_value value) = nullptr;
};

// Null (or a null member) puts the real engine back.
void set_engine_port(const engine_port* port);

uint64_t engine_query(uint32_t id);
uint32_t engine_execute(uint32_t id, engine_value value);

inline uint32_t engine_query32(uint32_t id) { return static_cast<uint32_t>(engine_query(id)); }
template <class T> T* engine_query_pointer(uint32_t id) {
  return reinterpret_cast<T*>(static_cast<std::uintptr_t>(engine_query(id)));
}
inline uint32_t engine_execute_pointer(uint32_t id, const void* pointer) {
  return engine_execute(id, reinterpret_cast<std::uintptr_t>(pointer));
}
