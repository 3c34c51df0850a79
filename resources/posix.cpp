/*
 * Provides files, directories and directory entries over POSIX calls, reporting failures through
 * the `error` field of each object. A directory is just a normalised absolute path: names are
 * converted to bytes, joined to it as text and given to the system, and open_path wraps the
 * descriptor in a posix_file that owns it. Entries come from iterate, which walks a readdir
 * stream, or from find and self, which describe a single path; both kinds share stat_iterator,
 * which caches the attributes. When opening or finding returns null, the reason is in the
 * directory's `error`.
 */
#include "resources/posix.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/statfs.h>
#include <unistd.h>

#include "resources/filename.h"

// ---------------------------------------------------------------- posix_file

posix_file::~posix_file() {
  if (fd_ >= 0) ::close(fd_);
}

void posix_file::read(void* buffer, uint32_t count, uint32_t* got) {
  *got = 0;
  if (error != FILE_OK) return;
  // One system read, repeated only when a signal interrupts it, so the count may fall short before
  // the end of the file too. At the end it is 0 and `error` stays FILE_OK.
  ssize_t n;
  do n = ::read(fd_, buffer, count);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    error = FILE_READ_ERROR;
    return;
  }
  *got = static_cast<uint32_t>(n);
}

void posix_file::write(const void* buffer, uint32_t count, uint32_t* put) {
  *put = 0;
  if (error != FILE_OK) return;
  auto* p = static_cast<const uint8_t*>(buffer);
  uint32_t done = 0;
  // The system may take only part of the buffer, so the loop goes on from `done`. A result of 0
  // counts as failure, since repeating it might never end; the caller still learns how much was
  // written before.
  while (done < count) {
    ssize_t n = ::write(fd_, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = FILE_WRITE_ERROR;
      break;
    }
    done += static_cast<uint32_t>(n);
  }
  *put = done;
}

void posix_file::flush() {
  if (error == FILE_OK && ::fsync(fd_) != 0) error = FILE_WRITE_ERROR;
}

// A failed seek leaves `error` set, and read, write, flush and truncate then do nothing until it
// is cleared.
uint64_t posix_file::seek_from(int64_t offset, int whence) {
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (r < 0) {
    error = FILE_SEEK_ERROR;
    return 0;
  }
  return static_cast<uint64_t>(r);
}

uint64_t posix_file::seek(uint64_t position) {
  if (position > static_cast<uint64_t>(INT64_MAX)) {
    error = FILE_SEEK_ERROR;
    return 0;
  }
  return seek_from(static_cast<int64_t>(position), SEEK_SET);
}
uint64_t posix_file::seek_current(int64_t offset) { return seek_from(offset, SEEK_CUR); }
uint64_t posix_file::seek_end(int64_t offset) { return seek_from(offset, SEEK_END); }

void posix_file::truncate(uint64_t length) {
  if (error != FILE_OK) return;
  if (length > static_cast<uint64_t>(INT64_MAX) || ::ftruncate(fd_, static_cast<off_t>(length)) != 0)
    error = FILE_WRITE_ERROR;
}

// ---------------------------------------------------------------- paths

namespace {

std::string dir_part(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string leaf_part(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string with_slash(const std::string& dir) { return dir.size() > 1 ? dir + "/" : dir; }

}  // namespace

// Resolves "." and ".." in the text alone, without looking at the disk, so "link/.." is the
// directory holding the link, not the parent of its target. `base` must already be in normal form
// and is ignored for an absolute path. Only the root ends in a slash: "/a/b" with "../c/./d" gives
// "/a/c/d".
std::string posix_dir::join(const std::string& base, const char* relative) {
  std::string result;
  const char* p = relative;
  if (*p == '/') {
    result = "/";
    ++p;
  } else {
    result = base.empty() ? "/" : base;
  }
  while (*p) {
    const char* end = std::strchr(p, '/');
    if (!end) end = p + std::strlen(p);
    std::string part(p, end);
    p = *end ? end + 1 : end;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      size_t slash = result.rfind('/');
      // Erasing from position 1 keeps the leading slash: ".." from "/a" gives "/", and from "/" it
      // stays "/".
      result.erase(slash == 0 || slash == std::string::npos ? 1 : slash);
      continue;
    }
    if (result.size() > 1) result.push_back('/');
    result += part;
  }
  return result;
}

// ---------------------------------------------------------------- posix_dir

posix_dir::posix_dir(std::string path) : path_(join("/", path.c_str())) {}
posix_dir::~posix_dir() = default;

void posix_dir::set_byte_path(std::string path) {
  path_ = join("/", path.c_str());
  cached_path_.reset();
}

bool posix_dir::full_path(const char16_t* name, std::string* out) {
  if (!name || !*name) {
    error = FILE_CANNOT_OPEN;
    return false;
  }
  auto bytes = filename_to_bytes(name);
  if (!bytes) {
    error = FILE_NO_MEMORY;
    return false;
  }
  *out = join(path_, bytes.get());
  error = FILE_OK;
  return true;
}

// Takes the entry's raw bytes, so no conversion can alter the name. Only the leaf is joined to
// this directory's path, so the entry has to lie directly in this directory. Null, another kind of
// iterator or one in error gives FILE_CANNOT_OPEN.
bool posix_dir::full_path(i_dir::iterator* entry, std::string* out) {
  auto* it = dynamic_cast<stat_iterator*>(entry);
  const char* raw = it && it->error == FILE_OK ? it->raw_name() : nullptr;
  if (!raw) {
    error = FILE_CANNOT_OPEN;
    return false;
  }
  *out = join(path_, raw);
  error = FILE_OK;
  return true;
}

posix_file* posix_dir::open_path(const std::string& full, int flags) {
  int fd;
  do fd = ::open(full.c_str(), flags | O_CLOEXEC, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = FILE_CANNOT_OPEN;
    return nullptr;
  }
  // Only regular files are files here: a directory or a device of the same name must
  // not stand in for a resource or the settings file.
  struct stat st;
  // Tested on the descriptor rather than the path, so the answer concerns the file just opened
  // even if the name has changed hands meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = FILE_CANNOT_OPEN;
    return nullptr;
  }
  auto* f = new (std::nothrow) posix_file(fd);
  if (!f) {
    ::close(fd);
    error = FILE_NO_MEMORY;
    return nullptr;
  }
  error = FILE_OK;
  return f;
}

si_file* posix_dir::open_file(const char16_t* name) {
  std::string full;
  return full_path(name, &full) ? open_path(full, O_RDONLY) : nullptr;
}

si_file* posix_dir::open_file(i_dir::iterator* entry) {
  std::string full;
  return full_path(entry, &full) ? open_path(full, O_RDONLY) : nullptr;
}

// Neither creates nor empties the file: it has to exist, and writing starts over its old contents
// at position 0.
ro_file* posix_dir::open_for_writing(const char16_t* name) {
  std::string full;
  return full_path(name, &full) ? open_path(full, O_WRONLY) : nullptr;
}

ro_file* posix_dir::open_for_writing(i_dir::iterator* entry) {
  std::string full;
  return full_path(entry, &full) ? open_path(full, O_WRONLY) : nullptr;
}

rio_file* posix_dir::open_rw(const char16_t* name) {
  std::string full;
  return full_path(name, &full) ? open_path(full, O_RDWR) : nullptr;
}

rio_file* posix_dir::open_rw(i_dir::iterator* entry) {
  std::string full;
  return full_path(entry, &full) ? open_path(full, O_RDWR) : nullptr;
}

ro_file* posix_dir::create(const char16_t* name) {
  std::string full;
  if (!full_path(name, &full)) return nullptr;
  // The program runs as root: never follow a link planted where the file should be.
  posix_file* f = open_path(full, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
  // A link in the last place makes the open fail because of O_NOFOLLOW, which ends here as
  // FILE_CREATE_ERROR.
  if (!f && error == FILE_CANNOT_OPEN) error = FILE_CREATE_ERROR;
  return f;
}

i_dir* posix_dir::open_dir(const char16_t* name) {
  std::string full;
  if (!full_path(name, &full)) return nullptr;
  // Nothing is looked up on disk here; a directory that does not exist shows only in later calls
  // such as iterate.
  auto* d = new (std::nothrow) posix_dir(full);
  if (!d) error = FILE_NO_MEMORY;
  return d;
}

i_dir* posix_dir::open_dir(i_dir::iterator* entry) {
  std::string full;
  if (!full_path(entry, &full)) return nullptr;
  auto* d = new (std::nothrow) posix_dir(full);
  if (!d) error = FILE_NO_MEMORY;
  return d;
}

// Splits at the last slash: for "a/b/c" it opens "a/b/" and moves `*path` on to "c". Without a
// slash it returns a new object for this same directory and leaves `*path` alone, as it does on
// failure.
posix_dir* posix_dir::open_parent_of(const char16_t** path) {
  const char16_t* p = *path;
  const char16_t* last = nullptr;
  for (const char16_t* q = p; q && *q; ++q)
    if (*q == u'/') last = q;
  if (!last) return static_cast<posix_dir*>(open_dir(u"."));
  std::u16string prefix(p, last + 1);
  auto* d = static_cast<posix_dir*>(open_dir(prefix.c_str()));
  if (d) *path = last + 1;
  return d;
}

i_dir::iterator* posix_dir::iterate() {
  DIR* stream = ::opendir(path_.c_str());
  if (!stream) {
    error = FILE_CANNOT_OPEN;
    return nullptr;
  }
  // The iterator takes over the stream and closes it. Its constructor already reads the first
  // entry, so an empty directory gives an iterator whose `error` is FILE_SHORT_READ, not null.
  auto* it = new (std::nothrow) iterator(path_, stream);
  if (!it) {
    ::closedir(stream);
    error = FILE_NO_MEMORY;
    return nullptr;
  }
  error = FILE_OK;
  return it;
}

// Moves the outcome of the iterator's constructor, which cannot return null itself, into the
// directory's `error`: if its lstat failed, the iterator is deleted and the caller gets null.
i_dir::iterator* posix_dir::adopt(self_iterator* it) {
  if (!it) {
    error = FILE_NO_MEMORY;
    return nullptr;
  }
  error = it->error;
  it->error = FILE_OK;
  if (error != FILE_OK) {
    delete it;
    return nullptr;
  }
  return it;
}

i_dir::iterator* posix_dir::find(const char16_t* name) {
  std::string full;
  if (!full_path(name, &full)) return nullptr;
  return adopt(new (std::nothrow) self_iterator(full));
}

i_dir::iterator* posix_dir::find(const dir_identifier* id) {
  auto* b = dynamic_cast<const binary_identifier*>(id);
  if (!b || b->count() == 0) {
    error = FILE_CANNOT_OPEN;
    return nullptr;
  }
  std::string leaf(reinterpret_cast<const char*>(b->bytes()), b->count());
  // Identifiers made by stat_iterator::identifier count their closing NUL: "a.txt" comes as 6
  // bytes and is cut back to 5 here.
  leaf.resize(std::strlen(leaf.c_str()));
  // An identifier names one entry of this directory, never a path elsewhere.
  if (leaf.empty() || leaf.find('/') != std::string::npos) {
    error = FILE_CANNOT_OPEN;
    return nullptr;
  }
  return adopt(new (std::nothrow) self_iterator(with_slash(path_) + leaf));
}

i_dir::iterator* posix_dir::self() { return adopt(new (std::nothrow) self_iterator(path_)); }

// The text belongs to this directory and ends with it or with the next set_byte_path, which drops
// the cache.
const char16_t* posix_dir::path() {
  if (!cached_path_) cached_path_ = filename_from_bytes(with_slash(path_).c_str());
  return cached_path_.get();
}

// Gives 0 for the same path, 1 when `other` lies below this directory and 2 otherwise. Only the
// texts are compared, so a directory reached through a link counts as unrelated. The slash test
// keeps "/ab" from passing as a child of "/a"; the root skips it because its own slash is the
// separator.
int posix_dir::relation(i_dir* other) {
  if (!other) return 2;
  if (other == this) return 0;
  auto* o = dynamic_cast<posix_dir*>(other);
  if (!o) return 2;
  const std::string& a = path_;
  const std::string& b = o->path_;
  size_t n = a.size(), m = b.size();
  if (m < n) return 2;
  if (m > n && n > 1 && b[n] != '/') return 2;
  if (b.compare(0, n, a) != 0) return 2;
  return m == n ? 0 : 1;
}

int posix_dir::compare(const dir_identifier* a, const dir_identifier* b) {
  auto* x = dynamic_cast<const binary_identifier*>(a);
  auto* y = dynamic_cast<const binary_identifier*>(b);
  // strcmp below needs a NUL inside both identifiers, as those from stat_iterator::identifier
  // have.
  if (!x || !y) return 1;
  return std::strcmp(reinterpret_cast<const char*>(x->bytes()),
                     reinterpret_cast<const char*>(y->bytes()));
}

void posix_dir::space(uint64_t* total, uint64_t* free, uint64_t* available) {
  struct statfs sf;
  if (::statfs(path_.c_str(), &sf) != 0) {
    *total = *free = *available = 0;
    error = FILE_READ_ERROR;
    return;
  }
  uint64_t bs = static_cast<uint64_t>(sf.f_bsize);
  *total = bs * sf.f_blocks;
  *free = bs * sf.f_bfree;
  *available = bs * sf.f_bavail;
  error = FILE_OK;
}

void posix_dir::remove(const char16_t* name) {
  std::string full;
  if (!full_path(name, &full)) {
    if (error == FILE_CANNOT_OPEN) error = FILE_REMOVE_ERROR;
    return;
  }
  if (::unlink(full.c_str()) != 0) {
    error = errno == ENOENT ? FILE_NO_SUCH_FILE : FILE_REMOVE_ERROR;
    return;
  }
  error = FILE_OK;
}

void posix_dir::rename(const char16_t* old_name, const char16_t* new_name) {
  std::string from, to;
  if (!full_path(old_name, &from) || !full_path(new_name, &to) ||
      ::rename(from.c_str(), to.c_str()) != 0) {
    error = FILE_RENAME_ERROR;
    return;
  }
  error = FILE_OK;
}

void posix_dir::make_dir(const char16_t* name) {
  std::string full;
  // full_path has already set FILE_OK, so success needs no assignment of its own.
  if (!full_path(name, &full) || ::mkdir(full.c_str(), 0755) != 0) error = FILE_CREATE_ERROR;
}

void posix_dir::remove_dir(const char16_t* name) {
  std::string full;
  if (!full_path(name, &full) || ::rmdir(full.c_str()) != 0) error = FILE_REMOVE_ERROR;
}

// ---------------------------------------------------------------- iterators

void posix_dir::stat_iterator::forget() {
  // Has to run before moving to another entry, or the old name, attributes and link target would
  // answer for the new one.
  cached_name_.reset();
  stat_valid_ = false;
  entry_path_.clear();
  resolved_ = false;
}

void posix_dir::stat_iterator::stat_path(const std::string& full) {
  // lstat describes a link itself, not its target. The path is kept for links alone, as
  // resolve_link starts from it.
  if (::lstat(full.c_str(), &st_) != 0) {
    error = FILE_READ_ERROR;
    stat_valid_ = false;
    return;
  }
  error = FILE_OK;
  stat_valid_ = true;
  if (S_ISLNK(st_.st_mode)) entry_path_ = full;
}

// Gate of the attribute methods, which return a fallback when it is false. The subclass supplies
// the attributes through refresh; a failed lstat stays in `error`, and next() then no longer
// advances.
bool posix_dir::stat_iterator::ready() {
  refresh();
  return error == FILE_OK;
}

dir_identifier* posix_dir::stat_iterator::identifier() {
  const char* raw = error == FILE_OK ? raw_name() : nullptr;
  if (!raw) return nullptr;
  return new (std::nothrow) binary_identifier(raw, static_cast<uint32_t>(std::strlen(raw) + 1));
}

const char16_t* posix_dir::stat_iterator::name() {
  if (error != FILE_OK) return nullptr;
  if (!cached_name_) {
    const char* raw = raw_name();
    if (!raw) return nullptr;
    cached_name_ = filename_from_bytes(raw);
  }
  return cached_name_.get();
}

uint64_t posix_dir::stat_iterator::size() {
  return ready() ? static_cast<uint64_t>(st_.st_size) : 0;
}
uint64_t posix_dir::stat_iterator::stored_size() {
  // st_blocks counts units of 512 bytes whatever the file system's block size, so 8 give 4096. A
  // sparse file can store less than size() says.
  return ready() ? static_cast<uint64_t>(st_.st_blocks) * 512 : 0;
}

int posix_dir::stat_iterator::type() {
  if (!ready()) return ENTRY_REGULAR;
  switch (st_.st_mode & S_IFMT) {
    case S_IFIFO: return ENTRY_FIFO;
    case S_IFCHR: return ENTRY_CHAR_DEVICE;
    case S_IFDIR: return ENTRY_DIRECTORY;
    case S_IFBLK: return ENTRY_BLOCK_DEVICE;
    case S_IFLNK: return ENTRY_SYMLINK;
    case S_IFSOCK: return ENTRY_SOCKET;
    default: return ENTRY_REGULAR;
  }
}

uint64_t posix_dir::stat_iterator::modified_ms() {
  return ready() ? static_cast<uint64_t>(st_.st_mtime) * 1000 : 0;
}
uint64_t posix_dir::stat_iterator::changed_ms() {
  return ready() ? static_cast<uint64_t>(st_.st_ctime) * 1000 : 0;
}
uint64_t posix_dir::stat_iterator::accessed_ms() {
  return ready() ? static_cast<uint64_t>(st_.st_atime) * 1000 : 0;
}
int posix_dir::stat_iterator::mode() { return ready() ? static_cast<int>(st_.st_mode) : -1; }
int posix_dir::stat_iterator::owner() { return ready() ? static_cast<int>(st_.st_uid) : -1; }
int posix_dir::stat_iterator::group() { return ready() ? static_cast<int>(st_.st_gid) : -1; }
int posix_dir::stat_iterator::link_count() { return ready() ? static_cast<int>(st_.st_nlink) : 1; }

bool posix_dir::stat_iterator::is_hidden() {
  // Judged by the name alone, which saves an lstat; an entry that cannot be read counts as hidden.
  if (error != FILE_OK) return true;
  const char* raw = raw_name();
  return !raw || raw[0] == '.';
}

// Follows the links one hop at a time and returns the directory and leaf of the end. readlink
// fails on anything but a link, which ends the loop, so the end need not exist: a dangling link
// resolves too. The outcome is cached until the iterator moves on, but each successful call makes
// two new objects for the caller to own.
bool posix_dir::stat_iterator::resolve_link(i_dir** dir, dir_identifier** id) {
  if (!ready() || !S_ISLNK(st_.st_mode)) return false;
  if (!resolved_) {
    std::string path = entry_path_;
    bool done = false;
    for (int hop = 0; hop < 128; ++hop) {
      char buffer[4096];
      ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
      if (n <= 0) {
        done = true;
        break;
      }
      buffer[n] = 0;
      // A relative target counts from the directory that holds the link: "../b" read from "/a/l"
      // gives "/b".
      path = join(dir_part(path), buffer);
    }
    // Still a link after 128 hops: a loop, or a chain no system would follow.
    if (!done) {
      error = FILE_CANNOT_OPEN;
      return false;
    }
    // The root has no leaf to name within a parent, so a link to it is not resolved, and `error`
    // stays as it is.
    if (path == "/" || leaf_part(path).empty()) return false;
    resolved_ = true;
    resolved_dir_ = dir_part(path);
    resolved_leaf_ = leaf_part(path);
  }
  auto* d = new (std::nothrow) posix_dir(resolved_dir_);
  auto* i = new (std::nothrow) binary_identifier(resolved_leaf_.c_str(),
                                                 static_cast<uint32_t>(resolved_leaf_.size() + 1));
  if (!d || !i) {
    delete d;
    delete i;
    error = FILE_NO_MEMORY;
    return false;
  }
  *dir = d;
  *id = i;
  return true;
}

posix_dir::iterator::iterator(const std::string& dir_path, DIR* stream)
    : dir_(with_slash(dir_path)), stream_(stream) {
  next();
}

posix_dir::iterator::~iterator() {
  if (stream_) ::closedir(stream_);
}

void posix_dir::iterator::next() {
  if (error != FILE_OK) return;
  forget();
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // is cleared first. The normal end is reported as FILE_SHORT_READ.
    errno = 0;
    entry_ = ::readdir(stream_);
    if (!entry_) {
      error = errno ? FILE_READ_ERROR : FILE_SHORT_READ;
      return;
    }
    if (std::strcmp(entry_->d_name, ".") != 0 && std::strcmp(entry_->d_name, "..") != 0) return;
  }
}

const char* posix_dir::iterator::raw_name() { return entry_ ? entry_->d_name : nullptr; }

// Runs lstat only when an attribute is asked for and once per entry, so listing names costs none.
void posix_dir::iterator::refresh() {
  if (error != FILE_OK || stat_valid_) return;
  if (!entry_) {
    error = FILE_READ_ERROR;
    return;
  }
  stat_path(dir_ + entry_->d_name);
}

int posix_dir::iterator::type() {
  // readdir often supplies the type already, which saves an lstat; DT_UNKNOWN falls through to the
  // base version.
  if (error == FILE_OK && !stat_valid_ && entry_) {
    switch (entry_->d_type) {
      case DT_FIFO: return ENTRY_FIFO;
      case DT_CHR: return ENTRY_CHAR_DEVICE;
      case DT_DIR: return ENTRY_DIRECTORY;
      case DT_BLK: return ENTRY_BLOCK_DEVICE;
      case DT_REG: return ENTRY_REGULAR;
      case DT_LNK: return ENTRY_SYMLINK;
      case DT_SOCK: return ENTRY_SOCKET;
      default: break;
    }
  }
  return stat_iterator::type();
}

// Describes a single path. The lstat is done here because the full path is not kept for links'
// sake alone to be tried again later; the root, which has no leaf, goes by "/".
posix_dir::self_iterator::self_iterator(const std::string& full_path) {
  leaf_ = leaf_part(full_path);
  if (leaf_.empty()) leaf_ = "/";
  stat_path(full_path);
}

void posix_dir::self_iterator::next() {
  // There is no second entry, and the error set here makes the attribute methods return their
  // fallbacks from then on.
  if (error == FILE_OK) error = FILE_UNSUPPORTED;
}

const char* posix_dir::self_iterator::raw_name() { return leaf_.c_str(); }

void posix_dir::self_iterator::refresh() {
  if (error == FILE_OK && !stat_valid_) error = FILE_UNSUPPORTED;
}

// ---------------------------------------------------------------- current_dir

posix_dir* current_dir() {
  // Made on first use and shared by all callers, so it must not be deleted, and it does not follow
  // a later chdir. When the working directory cannot be found, the root takes its place.
  static posix_dir* dir = [] {
    char buffer[4096];
    const char* cwd = ::getcwd(buffer, sizeof buffer) ? buffer : "/";
    return new posix_dir(cwd);
  }();
  return dir;
}
