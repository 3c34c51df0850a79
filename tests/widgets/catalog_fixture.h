// The program's message catalogue for the widget tests: the built "recover.msg" loaded into
// the message table once per test program, as the program's start-up does before main.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "resources/catalog.h"
#include "resources/memory_file.h"

namespace catfx {

// Loads the catalogue when it is not loaded yet; false (with the reason) when it cannot be.
inline bool loadCatalog(std::string* reason = nullptr) {
  if (message_table[1] || message_table[1490]) return true;
#ifdef QV_CATALOG
  FILE* f = std::fopen(QV_CATALOG, "rb");
  if (!f) {
    if (reason) *reason = "cannot open " + std::string(QV_CATALOG);
    return false;
  }
  static std::string bytes;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  memory_file file(bytes.data(), bytes.size());
  std::string why;
  const bool ok = load_message_catalog(message_catalog, &file, message_table, &why);
  if (!ok && reason) *reason = why;
  return ok;
#else
  if (reason) *reason = "no catalogue path";
  return false;
#endif
}

}  // namespace catfx
