/*
 * Serves reads from a fixed block of bytes through one position shared by reading and seeking. The
 * block has to outlive the object. A refused seek sets `error` and keeps the old position, and
 * reads give nothing while `error` is set.
 */
#include "resources/memory_file.h"

#include <cstring>

void memory_file::read(void* buffer, uint32_t count, uint32_t* got) {
  *got = 0;
  if (error != FILE_OK) return;
  // With 10 bytes and position 8, a read of 5 copies 2; past the end it copies none.
  uint64_t left = position_ < size_ ? size_ - position_ : 0;
  uint32_t n = count < left ? count : static_cast<uint32_t>(left);
  if (n) std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  *got = n;
}

// Positions beyond the end are allowed, as with a file; reads there give nothing.
uint64_t memory_file::move_to(int64_t base, int64_t offset) {
  if ((offset < 0 && -offset > base) || (offset > 0 && offset > INT64_MAX - base)) {
    error = FILE_SEEK_ERROR;
    return 0;
  }
  position_ = static_cast<uint64_t>(base + offset);
  return position_;
}

uint64_t memory_file::seek(uint64_t position) {
  if (position > static_cast<uint64_t>(INT64_MAX)) {
    error = FILE_SEEK_ERROR;
    return 0;
  }
  position_ = position;
  return position_;
}

uint64_t memory_file::seek_current(int64_t offset) {
  return move_to(static_cast<int64_t>(position_), offset);
}

uint64_t memory_file::seek_end(int64_t offset) { return move_to(static_cast<int64_t>(size_), offset); }
