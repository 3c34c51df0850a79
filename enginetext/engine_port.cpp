/*
 * Sends engine calls through two replaceable function pointers; each member falls back to the real
 * engine separately, so a port may script only one.
 */
#include "enginetext/engine_port.h"

namespace {
engine_port current{query_value, execute_command};
}

void set_engine_port(const engine_port* port) {
  current.query = port && port->query ? port->query : query_value;
  current.execute = port && port->execute ? port->execute : execute_command;
}

uint64_t engine_query(uint32_t id) { return current.query(id); }
uint32_t engine_execute(uint32_t id, engine_value value) { return current.execute(id, value); }
