// A read-only random-access file over bytes in memory, which it does not own.
#pragma once

#include "resources/file_object.h"

class memory_file : public ri_file {
public:
  memory_file(const void* data, uint64_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}

  void read(void* buffer, uint32_t count, uint32_t* got) override;
  uint64_t seek(uint64_t position) override;
  uint64_t seek_current(int64_t offset) override;
  uint64_t seek_end(int64_t offset) override;

private:
  uint64_t move_to(int64_t base, int64_t offset);
  const uint8_t* data_;
  uint64_t size_;
  uint64_t position_ = 0;
};
