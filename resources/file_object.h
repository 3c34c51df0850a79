// File objects: one family of small interfaces through which every file and directory
// outside the disk engine is read and written. Two implementations exist: POSIX files
// and directories (resources/posix.h) and the members of a zip archive (resources/zip.h).
//
// Operations never throw. A failure stores a code in `error` of the object the
// operation was called on and yields null, 0 or false; a success leaves an earlier
// code alone unless the implementation says otherwise. Every object handed out by an
// open, find, iterate, self, identifier or clone operation belongs to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Codes stored in file_object::error.
enum file_error : int32_t {
  FILE_OK = 0,
  FILE_READ_ERROR = 1,      // read I/O error; also a failed space query
  FILE_SHORT_READ = 2,      // fewer bytes than asked, or end of a directory listing
  FILE_WRITE_ERROR = 3,     // write, flush or truncate failed
  FILE_SHORT_WRITE = 4,     // fewer bytes written than asked, no error of the object's own
  FILE_SEEK_ERROR = 5,
  FILE_NO_MEMORY = 6,       // also: a name could not be converted to the local code page
  FILE_CANNOT_OPEN = 7,     // open failed, empty path, iterator in error, not a regular file
  FILE_REMOVE_ERROR = 8,
  FILE_RENAME_ERROR = 9,
  FILE_CREATE_ERROR = 10,
  FILE_BAD_FORMAT = 13,     // malformed archive or member, CRC mismatch, truncated data
  FILE_UNSUPPORTED = 14,
  FILE_NO_SUCH_FILE = 17,   // remove of a file that does not exist
};

// The one control record of the program: the password for an encrypted file object.
struct password_request {
  static constexpr uint32_t TAG = 0x44575053;  // "SPWD" in memory order
  uint32_t tag = TAG;
  const char16_t* user = nullptr;      // NUL-terminated UTF-16
  const char16_t* password = nullptr;  // NUL-terminated UTF-16
};

class file_object {
public:
  int32_t error = FILE_OK;

  virtual ~file_object();
  // No object of this program understands a control record: stores 14 unless an
  // error is already stored.
  virtual void control(void* record);
};

class i_file : public virtual file_object {
public:
  // Reads up to `count` bytes; *got is the number read (0 on error).
  virtual void read(void* buffer, uint32_t count, uint32_t* got) = 0;
  ~i_file() override;
};

class o_file : public virtual file_object {
public:
  // Writes `count` bytes; *put is the number written.
  virtual void write(const void* buffer, uint32_t count, uint32_t* put) = 0;
  virtual void flush() {}
  ~o_file() override;
};

class sized_file {
public:
  virtual ~sized_file();
  virtual void rewind() = 0;
  virtual uint64_t size() = 0;
};

class raccess_file : public virtual sized_file {
public:
  void rewind() override;    // seek(0)
  uint64_t size() override;  // seek_end(0), then back to where it was
  // Each returns the new position from the start, 0 on failure.
  virtual uint64_t seek(uint64_t position) = 0;
  virtual uint64_t seek_current(int64_t offset) = 0;
  virtual uint64_t seek_end(int64_t offset) = 0;
};

class si_file : public i_file, public virtual sized_file {};
class ri_file : public si_file, public virtual raccess_file {};

class ro_file : public o_file, public virtual raccess_file {
public:
  virtual void truncate(uint64_t length) = 0;
};

class rio_file : public ri_file, public ro_file {};

class i_dir : public virtual file_object {
public:
  class iterator;
  class identifier;

  virtual si_file* open_file(const char16_t* name) = 0;
  virtual si_file* open_file(iterator* entry) = 0;
  virtual i_dir* open_dir(const char16_t* name) = 0;
  virtual i_dir* open_dir(iterator* entry) = 0;
  // Opens the directory part of *path; on success *path is moved to the leaf name.
  virtual i_dir* open_parent_of(const char16_t** path) = 0;
  virtual int reserved_query() { return 0; }
  virtual i_dir* reopen() { return nullptr; }
  virtual iterator* iterate() = 0;
  virtual iterator* find(const char16_t* name) = 0;
  virtual iterator* find(const identifier* id) = 0;
  virtual iterator* self() = 0;
  // The directory's path, owned by the object; null when it has none.
  virtual const char16_t* path() { return nullptr; }
  // 0 the same directory, 1 `other` lies inside this one, 2 unrelated (also for null).
  virtual int relation(i_dir* other) { return other == this ? 0 : 2; }
  // 0 when both identifiers name the same entry.
  virtual int compare(const identifier* a, const identifier* b) = 0;
  virtual int reserved_a1() { return 0; }
  virtual int reserved_a2() { return 0; }
  virtual int reserved_a3() { return 0; }
  virtual int reserved_mask() { return 15; }
  // Bytes of the file system that holds the directory: by default unsupported.
  virtual void space(uint64_t* total, uint64_t* free, uint64_t* available);
  // The volume label: by default an empty text and unsupported.
  virtual void label(char16_t* buffer, uint32_t capacity);
  virtual bool is_separator(char16_t unit) { return unit == u'/' || unit == u'\\'; }
  virtual char16_t separator() { return u'\\'; }
  ~i_dir() override;
};

class i_dir::identifier {
public:
  virtual ~identifier();
  virtual identifier* clone() const = 0;
};

// An identifier made of a shared byte block; POSIX entries keep the 8-bit name and
// its terminating NUL.
class binary_identifier : public i_dir::identifier {
public:
  binary_identifier(const void* bytes, uint32_t count);
  identifier* clone() const override;
  const uint8_t* bytes() const { return block_->data(); }
  uint32_t count() const { return static_cast<uint32_t>(block_->size()); }

private:
  explicit binary_identifier(std::shared_ptr<const std::vector<uint8_t>> block)
      : block_(std::move(block)) {}
  std::shared_ptr<const std::vector<uint8_t>> block_;
};

// The entry identifier under a name of its own: iterators have an operation called
// `identifier`.
using dir_identifier = i_dir::identifier;

// Entry types answered by i_dir::iterator::type.
enum file_entry_type : int {
  ENTRY_REGULAR = 0,
  ENTRY_CHAR_DEVICE = 1,
  ENTRY_BLOCK_DEVICE = 2,
  ENTRY_FIFO = 3,
  ENTRY_SOCKET = 4,
  ENTRY_SYMLINK = 5,
  ENTRY_DIRECTORY = 7,
};

// An iterator whose error is not 0 stands on no entry: loop while error is 0, use the
// entry, then call next.
class i_dir::iterator : public virtual file_object {
public:
  virtual void next() = 0;
  // A new identifier owned by the caller; null when the entry has none.
  virtual dir_identifier* identifier() = 0;
  // Owned by the iterator, valid until the next `next`.
  virtual const char16_t* name() = 0;
  virtual const char16_t* alt_name() { return nullptr; }
  virtual const char16_t* display_name() { return name(); }
  virtual uint64_t size() = 0;
  virtual uint64_t stored_size() = 0;
  virtual int type() = 0;
  virtual uint64_t modified_ms() { return 0; }
  virtual uint64_t changed_ms() { return 0; }
  virtual uint64_t accessed_ms() { return 0; }
  virtual int reserved_b() { return -1; }
  virtual int mode() { return -1; }
  virtual bool is_hidden() { return false; }
  virtual int owner() { return -1; }
  virtual int group() { return -1; }
  virtual int reserved_c1() { return 0; }
  virtual int reserved_c2() { return 0; }
  virtual int link_count() { return 1; }
  virtual int reserved_c3() { return 0; }
  virtual int reserved_c4() { return 0; }
  virtual int reserved_c5() { return 0; }
  // For a symbolic link: the directory and identifier of its final target, both owned
  // by the caller.
  virtual bool resolve_link(i_dir** dir, dir_identifier** id) { return false; }
  ~iterator() override;
};

class si_dir : public i_dir {};
class ri_dir : public si_dir {};

class o_dir : public virtual file_object {
public:
  virtual o_file* open_for_writing(const char16_t* name) = 0;
  virtual o_file* create(const char16_t* name) = 0;
  virtual void remove(const char16_t* name) = 0;
  virtual void rename(const char16_t* old_name, const char16_t* new_name) = 0;
  virtual void make_dir(const char16_t* name) = 0;
  virtual void remove_dir(const char16_t* name) = 0;
  virtual o_dir* open_subdir(const char16_t* name) = 0;
  virtual o_dir* open_parent_of(const char16_t** path) = 0;
  ~o_dir() override;
};

class ro_dir : public o_dir {};

class rio_dir : public ri_dir, public ro_dir {
public:
  using ri_dir::open_file;
  using ri_dir::open_dir;
  using ri_dir::find;

  ro_file* open_for_writing(const char16_t* name) override = 0;
  ro_file* create(const char16_t* name) override = 0;
  virtual ro_file* open_for_writing(i_dir::iterator* entry) = 0;
  virtual rio_file* open_rw(const char16_t* name) = 0;
  virtual rio_file* open_rw(i_dir::iterator* entry) = 0;
  // Has no meaning in this program: unsupported.
  virtual int reserved_forward(void* argument);

  // One operation serves both sides: the directory part of *path as a readable and
  // writable directory.
  rio_dir* open_parent_of(const char16_t** path) override = 0;
  // The output side of open_dir(name).
  o_dir* open_subdir(const char16_t* name) override;
  // open_dir(".")
  i_dir* reopen() override;
};
