#include "resources/file_object.h"

file_object::~file_object() = default;

void file_object::control(void*) {
  if (error == FILE_OK) error = FILE_UNSUPPORTED;
}

i_file::~i_file() = default;
o_file::~o_file() = default;
sized_file::~sized_file() = default;

void raccess_file::rewind() { seek(0); }

uint64_t raccess_file::size() {
  uint64_t here = seek_current(0);
  uint64_t end = seek_end(0);
  seek(here);
  return end;
}

i_dir::~i_dir() = default;
i_dir::identifier::~identifier() = default;
i_dir::iterator::~iterator() = default;
o_dir::~o_dir() = default;

void i_dir::space(uint64_t* total, uint64_t* free, uint64_t* available) {
  *total = *free = *available = 0;
  error = FILE_UNSUPPORTED;
}

void i_dir::label(char16_t* buffer, uint32_t capacity) {
  if (capacity != 0) buffer[0] = 0;
  error = FILE_UNSUPPORTED;
}

binary_identifier::binary_identifier(const void* bytes, uint32_t count)
    : block_(std::make_shared<const std::vector<uint8_t>>(
          static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + count)) {}

i_dir::identifier* binary_identifier::clone() const { return new binary_identifier(block_); }

int rio_dir::reserved_forward(void*) {
  error = FILE_UNSUPPORTED;
  return 0;
}

o_dir* rio_dir::open_subdir(const char16_t* name) {
  i_dir* in = open_dir(name);
  if (!in) return nullptr;
  if (auto* out = dynamic_cast<o_dir*>(in)) return out;
  delete in;
  error = FILE_UNSUPPORTED;
  return nullptr;
}

i_dir* rio_dir::reopen() { return open_dir(u"."); }
