// File objects over the Linux file system: posix_file for an open descriptor,
// posix_dir for a directory named by an absolute path, and the iterators over its
// entries. Names arrive as UTF-16 and reach the kernel in the local 8-bit encoding
// (resources/filename.h); paths are kept as 8-bit strings.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "resources/file_object.h"

class posix_file : public rio_file {
public:
  explicit posix_file(int fd) : fd_(fd) {}
  ~posix_file() override;

  void read(void* buffer, uint32_t count, uint32_t* got) override;
  // Writes everything or stores 3: partial writes and interruptions are retried.
  void write(const void* buffer, uint32_t count, uint32_t* put) override;
  void flush() override;
  uint64_t seek(uint64_t position) override;
  uint64_t seek_current(int64_t offset) override;
  uint64_t seek_end(int64_t offset) override;
  void truncate(uint64_t length) override;

  int descriptor() const { return fd_; }

private:
  uint64_t seek_from(int64_t offset, int whence);
  int fd_;
};

class posix_dir : public rio_dir {
public:
  class stat_iterator;
  class iterator;
  class self_iterator;

  // `path` must be absolute; it is normalised.
  explicit posix_dir(std::string path);
  ~posix_dir() override;

  si_file* open_file(const char16_t* name) override;
  si_file* open_file(i_dir::iterator* entry) override;
  i_dir* open_dir(const char16_t* name) override;
  i_dir* open_dir(i_dir::iterator* entry) override;
  posix_dir* open_parent_of(const char16_t** path) override;
  i_dir::iterator* iterate() override;
  i_dir::iterator* find(const char16_t* name) override;
  i_dir::iterator* find(const dir_identifier* id) override;
  i_dir::iterator* self() override;
  const char16_t* path() override;
  int relation(i_dir* other) override;
  int compare(const dir_identifier* a, const dir_identifier* b) override;
  void space(uint64_t* total, uint64_t* free, uint64_t* available) override;
  bool is_separator(char16_t unit) override { return unit == u'/'; }
  char16_t separator() override { return u'/'; }

  ro_file* open_for_writing(const char16_t* name) override;
  // Created or truncated, never through a symbolic link.
  ro_file* create(const char16_t* name) override;
  void remove(const char16_t* name) override;
  void rename(const char16_t* old_name, const char16_t* new_name) override;
  void make_dir(const char16_t* name) override;
  void remove_dir(const char16_t* name) override;
  ro_file* open_for_writing(i_dir::iterator* entry) override;
  rio_file* open_rw(const char16_t* name) override;
  rio_file* open_rw(i_dir::iterator* entry) override;

  const std::string& byte_path() const { return path_; }
  void set_byte_path(std::string path);

  // Joins an 8-bit path to a directory path: an absolute path replaces it; empty
  // components and "." are skipped; ".." removes one component, never above "/".
  static std::string join(const std::string& base, const char* relative);

private:
  bool full_path(const char16_t* name, std::string* out);
  bool full_path(i_dir::iterator* entry, std::string* out);
  posix_file* open_path(const std::string& full, int flags);
  i_dir::iterator* adopt(self_iterator* it);

  std::string path_;
  std::unique_ptr<char16_t[]> cached_path_;
};

class posix_dir::stat_iterator : public i_dir::iterator {
public:
  virtual const char* raw_name() = 0;
  virtual void refresh() = 0;

  dir_identifier* identifier() override;
  const char16_t* name() override;
  uint64_t size() override;
  uint64_t stored_size() override;
  int type() override;
  uint64_t modified_ms() override;
  uint64_t changed_ms() override;
  uint64_t accessed_ms() override;
  int mode() override;
  bool is_hidden() override;
  int owner() override;
  int group() override;
  int link_count() override;
  // Follows the link to its final target, at most 128 hops; a longer chain (a loop)
  // fails with 7.
  bool resolve_link(i_dir** dir, dir_identifier** id) override;

protected:
  // lstat of `full`; keeps the path of a symbolic link for resolve_link.
  void stat_path(const std::string& full);
  void forget();
  bool ready();

  std::unique_ptr<char16_t[]> cached_name_;
  bool stat_valid_ = false;
  struct stat st_ {};
  std::string entry_path_;
  bool resolved_ = false;
  std::string resolved_dir_;
  std::string resolved_leaf_;
};

class posix_dir::iterator : public posix_dir::stat_iterator {
public:
  iterator(const std::string& dir_path, DIR* stream);
  ~iterator() override;
  void next() override;
  const char* raw_name() override;
  void refresh() override;
  int type() override;

private:
  std::string dir_;
  DIR* stream_;
  struct dirent* entry_ = nullptr;
};

class posix_dir::self_iterator : public posix_dir::stat_iterator {
public:
  explicit self_iterator(const std::string& full_path);
  void next() override;
  const char* raw_name() override;
  void refresh() override;

private:
  std::string leaf_;
};

// The process-wide directory object of the working directory at first use; never
// destroyed.
posix_dir* current_dir();
