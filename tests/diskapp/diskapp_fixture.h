// Helpers shared by the disk-application tests: the build's message catalogue and an
// English number format for every test, UTF-8 views of texts, and the engine started
// over image files given as its only disks (never the machine's own).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/computer.h"
#include "engine/engine.h"
#include "engine/journal.h"
#include "engine/platform_disk.h"
#include "engine/ptable.h"
#include "resizer/generic/iface.h"
#include "resources/catalog.h"
#include "resources/format.h"
#include "resources/memory_file.h"
#include "tests/fixture/image.h"
#include "toolkit/FXWString.h"

namespace diskapp_test {

inline std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

inline std::string message(int n) { return utf8(icu::UnicodeString(message_text(n))); }

// Loads the catalogue into the program's table and registers the file-system
// processors once per test binary.
class catalog_environment : public ::testing::Environment {
public:
  void SetUp() override {
    std::ifstream in(QV_CATALOG, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    memory_file file(bytes_.data(), bytes_.size());
    std::string reason;
    ASSERT_TRUE(load_message_catalog(message_catalog, &file, message_table, &reason)) << reason;
    ASSERT_TRUE(init_number_formats("en_US"));
    // The type and kind tables come from the registered file-system processors.
    resizer::LinkFSEngine();
    engine_init();
  }

private:
  std::string bytes_;
};

inline ::testing::Environment* const catalog_env =
    ::testing::AddGlobalTestEnvironment(new catalog_environment);

// The given image files become the local computer's only disks: the machine's own are
// never scanned.
inline void use_image_disks(const std::vector<std::string>& images) {
    setenv("QV_NO_DEVICE_SCAN", "1", 1);
    unsetenv("QV_SYSROOT");
    unsetenv("QV_DISKS");
    reload_platform_settings();
    install_computers();
    set_direct_devices(images);
}

// The engine over the given image files as the local computer's only disks, started as
// the recovery tool starts it (no computer), then the local computer opened.
class image_engine {
public:
  explicit image_engine(const std::vector<std::string>& images, bool open = true) {
    use_image_disks(images);
    resizer::LinkFSEngine();
    engine_init();
    engine_start(START_NO_LOCAL_COMPUTER);
    if (open) {
      execute_command(ATTR_COMPUTER_IS_LOCAL, 0);
      execute_command(ATTR_OPEN_LOCAL_COMPUTER, 0);
    }
  }
  ~image_engine() {
    journal_clear();
    engine_reset();
    delete_computers(nullptr);
    clear_direct_devices();
    set_engine_computer_ops(nullptr);
    set_computer_rebuild(nullptr);
  }
  image_engine(const image_engine&) = delete;
  image_engine& operator=(const image_engine&) = delete;

  // The number of the n-th disk (from 1) of the current computer; disk numbers run on
  // from one engine start to the next.
  static uint32_t disk_number(uint32_t n = 1) {
    execute_command(ATTR_DISK_NUMBER, 0);
    for (uint32_t i = 0; i < n; ++i) execute_command(ATTR_NEXT_DISK, 0);
    return static_cast<uint32_t>(query_value(ATTR_DISK_NUMBER));
  }
  // Selects the item of the n-th disk that contains `sector`.
  static void select(uint32_t n, uint32_t sector) {
    execute_command(ATTR_DISK_NUMBER, disk_number(n));
    execute_command(ATTR_ITEM_AT_SECTOR, sector);
  }
};

}  // namespace diskapp_test
