// A read-only zip archive over any random-access input file: stored and raw-deflate
// members, looked up by name, their CRC-32 checked by the read that delivers the last
// byte. The archive may sit at the end of another file (a zip appended to the
// executable): member offsets count from the archive's own start. The reader trusts
// nothing in the file: every count, length and offset is checked against the data
// before it is used, and a malformed archive is rejected with 13.
#pragma once

#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "resources/file_object.h"

class zip_file : public si_dir {
public:
  // The archive file is not owned and must outlive this object and everything opened
  // from it. `error` tells whether the archive was accepted.
  explicit zip_file(ri_file* archive);
  ~zip_file() override;

  using si_dir::find;
  si_file* open_file(const char16_t* name) override;
  si_file* open_file(i_dir::iterator* entry) override;
  i_dir* open_dir(const char16_t* name) override;
  i_dir* open_dir(i_dir::iterator* entry) override;
  i_dir* open_parent_of(const char16_t** path) override;
  i_dir::iterator* iterate() override;
  i_dir::iterator* find(const char16_t* name) override;
  i_dir::iterator* find(const dir_identifier* id) override;
  i_dir::iterator* self() override;
  int compare(const dir_identifier*, const dir_identifier*) override { return 0; }

  bool accepted() const { return !entries_.empty(); }
  uint32_t entry_count() const { return static_cast<uint32_t>(entries_.size()); }

  // Names are equal when they have the same length and agree unit by unit after
  // folding a-z to A-Z and '\' to '/'.
  static bool names_equal(const char16_t* a, const char16_t* b);

  // One central directory entry, checked to lie inside the directory copy.
  struct entry {
    uint16_t flags;
    uint16_t method;
    uint32_t crc;
    uint32_t compressed;
    uint32_t uncompressed;
    uint64_t local_offset;  // from the archive start
    std::u16string name;    // each byte widened to one unit
  };

private:
  friend class file_in_zip;
  friend class zip_iterator;
  bool locate(uint64_t* record);
  bool accept(uint64_t record);

  ri_file* archive_;
  uint64_t archive_size_ = 0;
  uint64_t base_ = 0;
  std::vector<entry> entries_;
};

class zip_iterator : public i_dir::iterator {
public:
  zip_iterator(zip_file* zip, size_t index) : zip_(zip), index_(index) {}
  void next() override;
  dir_identifier* identifier() override { return nullptr; }
  const char16_t* name() override;
  uint64_t size() override;
  uint64_t stored_size() override;
  int type() override { return ENTRY_REGULAR; }

  const zip_file::entry& current() const { return zip_->entries_[index_]; }
  const zip_file* archive() const { return zip_; }

private:
  zip_file* zip_;
  size_t index_;
};

class file_in_zip : public si_file {
public:
  file_in_zip(zip_file* zip, const zip_file::entry& entry);
  ~file_in_zip() override;

  void read(void* buffer, uint32_t count, uint32_t* got) override;
  void rewind() override { error = FILE_UNSUPPORTED; }
  uint64_t size() override { return entry_.uncompressed; }

private:
  bool fill_input();
  // Reads from the archive at the data position; the archive's error is the member's
  // business only for this one call.
  uint32_t archive_read(void* buffer, uint32_t count);

  zip_file* zip_;
  zip_file::entry entry_;
  std::unique_ptr<z_stream> inflate_;
  std::unique_ptr<uint8_t[]> input_;
  bool stream_end_ = false;
  uint64_t data_position_ = 0;
  uint32_t crc_ = 0;
  uint32_t compressed_left_ = 0;
  uint32_t uncompressed_left_ = 0;
};
