/*
 * Reads members of a zip archive through one shared ri_file. The zip_file constructor searches for
 * the end record, parses the central directory into entries_ and sets base_, the offset of the zip
 * within the file. find walks those entries with a zip_iterator, and open_file turns one into a
 * file_in_zip, which checks the local header and then delivers stored or inflated bytes while
 * keeping a running CRC. Failures are left in the objects' error fields, so a new object's error
 * has to be looked at before use. Since the archive's position is shared, read_at seeks before it
 * reads.
 */
#include "resources/zip.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t END_SIGNATURE = 0x06054b50;
constexpr uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr uint32_t END_SIZE = 22;
constexpr uint32_t CENTRAL_SIZE = 46;
constexpr uint32_t LOCAL_SIZE = 30;
constexpr uint32_t MAX_COMMENT = 65535;
constexpr uint32_t INPUT_SIZE = 32768;

constexpr uint16_t FLAG_ENCRYPTED = 0x0001;
constexpr uint16_t FLAG_DATA_DESCRIPTOR = 0x0008;

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Reads exactly `count` bytes at `position`. The archive's error is cleared first, so
// that one failed read does not fail every later member (all share the archive file).
bool read_at(ri_file* file, uint64_t position, void* buffer, uint32_t count, int32_t* error) {
  file->error = FILE_OK;
  file->seek(position);
  uint32_t done = 0;
  while (file->error == FILE_OK && done < count) {
    uint32_t got = 0;
    file->read(static_cast<uint8_t*>(buffer) + done, count - done, &got);
    // No bytes and no error is the end of the file, reported below as FILE_SHORT_READ to keep it
    // apart from an I/O failure.
    if (got == 0) break;
    done += got;
  }
  if (file->error != FILE_OK) {
    *error = FILE_READ_ERROR;
    return false;
  }
  if (done < count) {
    *error = FILE_SHORT_READ;
    return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- zip_file

zip_file::zip_file(ri_file* archive) : archive_(archive) {
  archive_->error = FILE_OK;
  archive_size_ = archive_->size();
  if (archive_->error != FILE_OK) {
    error = FILE_READ_ERROR;
    return;
  }
  uint64_t record;
  if (!locate(&record) && error == FILE_OK) error = FILE_BAD_FORMAT;
}

zip_file::~zip_file() = default;

// The end record lies within the last 22 + 65535 bytes. Candidates are tried from the
// end backwards, and the first that describes a sound central directory is taken, so
// that a signature inside a comment (or inside an executable with no zip) is skipped.
bool zip_file::locate(uint64_t* record) {
  if (archive_size_ < END_SIZE) return false;
  uint64_t window = std::min<uint64_t>(archive_size_, END_SIZE + MAX_COMMENT);
  std::unique_ptr<uint8_t[]> tail(new (std::nothrow) uint8_t[window]);
  if (!tail) {
    error = FILE_NO_MEMORY;
    return false;
  }
  uint64_t start = archive_size_ - window;
  if (!read_at(archive_, start, tail.get(), static_cast<uint32_t>(window), &error)) return false;
  // For a 100000-byte file the window is 65557 bytes from offset 34443, and i runs from 65535 down
  // to 0.
  for (uint64_t i = window - END_SIZE + 1; i-- > 0;) {
    if (u32(tail.get() + i) != END_SIGNATURE) continue;
    const uint8_t* r = tail.get() + i;
    // The comment must end inside the file.
    if (i + END_SIZE + u16(r + 20) > window) continue;
    if (accept(start + i)) {
      *record = start + i;
      error = FILE_OK;
      return true;
    }
    // These two say nothing about the candidate, so the search ends; any other failure moves on to
    // an earlier signature.
    if (error == FILE_NO_MEMORY || error == FILE_READ_ERROR) return false;
  }
  return false;
}

bool zip_file::accept(uint64_t p) {
  uint8_t r[END_SIZE];
  if (!read_at(archive_, p, r, END_SIZE, &error)) return false;
  uint16_t disk = u16(r + 4), cd_disk = u16(r + 6);
  uint16_t on_disk = u16(r + 8), total = u16(r + 10);
  uint64_t cd_size = u32(r + 12), cd_offset = u32(r + 16);
  if (disk != 0 || cd_disk != 0 || on_disk != total || total == 0) return false;
  // Keeps the subtraction for base_ from wrapping and the directory's allocation within the
  // archive's size.
  if (cd_size + cd_offset > p) return false;
  if (cd_size < static_cast<uint64_t>(total) * CENTRAL_SIZE) return false;
  std::unique_ptr<uint8_t[]> cd(new (std::nothrow) uint8_t[cd_size]);
  if (!cd) {
    error = FILE_NO_MEMORY;
    return false;
  }
  if (!read_at(archive_, p - cd_size, cd.get(), static_cast<uint32_t>(cd_size), &error)) {
    if (error == FILE_SHORT_READ) error = FILE_BAD_FORMAT;
    return false;
  }
  // Collected locally, so a rejected candidate leaves entries_ and base_ as they were.
  std::vector<entry> entries;
  entries.reserve(total);
  uint64_t at = 0;
  for (uint32_t k = 0; k < total; ++k) {
    if (at + CENTRAL_SIZE > cd_size) return false;
    const uint8_t* e = cd.get() + at;
    if (u32(e) != CENTRAL_SIGNATURE) return false;
    uint64_t n = u16(e + 28), x = u16(e + 30), c = u16(e + 32);
    if (at + CENTRAL_SIZE + n + x + c > cd_size) return false;
    entry item;
    item.flags = u16(e + 8);
    item.method = u16(e + 10);
    item.crc = u32(e + 16);
    item.compressed = u32(e + 20);
    item.uncompressed = u32(e + 24);
    item.local_offset = u32(e + 42);
    item.name.assign(e + CENTRAL_SIZE, e + CENTRAL_SIZE + n);
    entries.push_back(std::move(item));
    at += CENTRAL_SIZE + n + x + c;
  }
  // The recorded offsets count from the start of the zip, not of the file. With 5000 bytes of
  // program in front, the end record at 5400, a directory of 100 bytes and its offset 300, base_
  // is 5400 - 100 - 300 = 5000; a plain zip gives 0.
  base_ = p - cd_size - cd_offset;
  entries_ = std::move(entries);
  return true;
}

// ASCII letters match in either case and a backslash matches a slash, so Icons\A.png equals
// icons/a.PNG. The final test is true only when both names end together.
bool zip_file::names_equal(const char16_t* a, const char16_t* b) {
  auto fold = [](char16_t u) -> char16_t {
    if (u >= u'a' && u <= u'z') return static_cast<char16_t>(u - u'a' + u'A');
    return u == u'\\' ? u'/' : u;
  };
  for (; *a && *b; ++a, ++b)
    if (fold(*a) != fold(*b)) return false;
  return *a == *b;
}

si_file* zip_file::open_file(const char16_t* name) {
  i_dir::iterator* it = find(name);
  if (!it) return nullptr;
  si_file* f = open_file(it);
  delete it;
  return f;
}

si_file* zip_file::open_file(i_dir::iterator* entry) {
  auto* it = dynamic_cast<zip_iterator*>(entry);
  // Only an entry of this archive: another archive's entry has other offsets.
  if (!it || it->error != FILE_OK || it->archive() != this) {
    error = FILE_CANNOT_OPEN;
    return nullptr;
  }
  // A member that cannot be used is still returned, with the reason in its own error, while this
  // object's error says FILE_OK; callers must test the file's error, as load_resource does.
  auto* f = new (std::nothrow) file_in_zip(this, it->current());
  error = f ? FILE_OK : FILE_NO_MEMORY;
  return f;
}

i_dir* zip_file::open_dir(const char16_t*) {
  error = FILE_UNSUPPORTED;
  return nullptr;
}
i_dir* zip_file::open_dir(i_dir::iterator*) {
  error = FILE_UNSUPPORTED;
  return nullptr;
}
i_dir* zip_file::open_parent_of(const char16_t**) {
  error = FILE_UNSUPPORTED;
  return nullptr;
}
i_dir::iterator* zip_file::find(const dir_identifier*) {
  error = FILE_UNSUPPORTED;
  return nullptr;
}
i_dir::iterator* zip_file::self() {
  error = FILE_UNSUPPORTED;
  return nullptr;
}

i_dir::iterator* zip_file::iterate() {
  // accept refuses a directory of no entries, so an empty list means that none was found; the
  // iterator can thus start on index 0.
  if (entries_.empty()) {
    error = FILE_BAD_FORMAT;
    return nullptr;
  }
  auto* it = new (std::nothrow) zip_iterator(this, 0);
  error = it ? FILE_OK : FILE_NO_MEMORY;
  return it;
}

// A linear search in directory order: of equal names the first wins. A miss leaves the iterator's
// end code, FILE_SHORT_READ, in error.
i_dir::iterator* zip_file::find(const char16_t* name) {
  i_dir::iterator* it = iterate();
  if (!it) return nullptr;
  while (it->error == FILE_OK) {
    if (names_equal(it->name(), name)) return it;
    it->next();
  }
  error = it->error;
  delete it;
  return nullptr;
}

// ---------------------------------------------------------------- zip_iterator

void zip_iterator::next() {
  if (error != FILE_OK) return;
  // index_ stays on the last entry at the end, so it does not go out of range; error alone marks
  // the end.
  if (index_ + 1 < zip_->entries_.size())
    ++index_;
  else
    error = FILE_SHORT_READ;
}

const char16_t* zip_iterator::name() { return error == FILE_OK ? current().name.c_str() : nullptr; }
uint64_t zip_iterator::size() { return error == FILE_OK ? current().uncompressed : 0; }
uint64_t zip_iterator::stored_size() { return error == FILE_OK ? current().compressed : 0; }

// ---------------------------------------------------------------- file_in_zip

file_in_zip::file_in_zip(zip_file* zip, const zip_file::entry& entry) : zip_(zip), entry_(entry) {
  if ((entry_.method != 0 && entry_.method != 8) || (entry_.flags & FLAG_ENCRYPTED)) {
    error = FILE_UNSUPPORTED;
    return;
  }
  uint64_t header = zip_->base_ + entry_.local_offset;
  if (header + LOCAL_SIZE > zip_->archive_size_) {
    error = FILE_BAD_FORMAT;
    return;
  }
  uint8_t h[LOCAL_SIZE];
  if (!read_at(zip_->archive_, header, h, LOCAL_SIZE, &error)) return;
  // With this flag the local header need not hold the CRC and sizes, which follow the data, so
  // only the central directory's values are relied on.
  bool descriptor = (u16(h + 6) & FLAG_DATA_DESCRIPTOR) != 0;
  if (u32(h) != LOCAL_SIGNATURE || u16(h + 8) != entry_.method ||
      (!descriptor && (u32(h + 14) != entry_.crc || u32(h + 18) != entry_.compressed ||
                       u32(h + 22) != entry_.uncompressed))) {
    error = FILE_BAD_FORMAT;
    return;
  }
  // Name and extra field lengths come from the local header, since its extra field can differ from
  // the central one: a header at 5000 with an 8-byte name and no extra field puts the data at
  // 5038.
  data_position_ = header + LOCAL_SIZE + u16(h + 26) + u16(h + 28);
  if (data_position_ + entry_.compressed > zip_->archive_size_ ||
      (entry_.method == 0 && entry_.compressed != entry_.uncompressed)) {
    error = FILE_BAD_FORMAT;
    return;
  }
  compressed_left_ = entry_.compressed;
  uncompressed_left_ = entry_.uncompressed;
  if (entry_.method == 8) {
    input_.reset(new (std::nothrow) uint8_t[INPUT_SIZE]);
    inflate_.reset(new (std::nothrow) z_stream{});
    // -15 selects raw deflate data with a 32 KB window and no zlib header, the form zip members
    // use.
    if (!input_ || !inflate_ || inflateInit2(inflate_.get(), -15) != Z_OK) {
      // Dropped so that the destructor does not call inflateEnd on a stream that was never set up.
      inflate_.reset();
      error = FILE_NO_MEMORY;
      return;
    }
  }
  // An empty member is complete from the start; its CRC must be that of no bytes.
  if (uncompressed_left_ == 0 && entry_.crc != 0) error = FILE_BAD_FORMAT;
}

file_in_zip::~file_in_zip() {
  if (inflate_) inflateEnd(inflate_.get());
}

uint32_t file_in_zip::archive_read(void* buffer, uint32_t count) {
  int32_t status = FILE_OK;
  if (!read_at(zip_->archive_, data_position_, buffer, count, &status)) {
    // The data lies inside the file (checked at open), so a short read is an I/O fault.
    error = FILE_READ_ERROR;
    return 0;
  }
  data_position_ += count;
  compressed_left_ -= count;
  return count;
}

bool file_in_zip::fill_input() {
  // At most one buffer at a time: 70000 compressed bytes arrive as 32768, 32768 and 4464.
  uint32_t n = std::min(compressed_left_, INPUT_SIZE);
  if (archive_read(input_.get(), n) != n) return false;
  inflate_->next_in = input_.get();
  inflate_->avail_in = n;
  return true;
}

void file_in_zip::read(void* buffer, uint32_t count, uint32_t* got) {
  *got = 0;
  if (count == 0 || error != FILE_OK || uncompressed_left_ == 0) return;
  // Capped at what is left of the declared size, so a stream that would inflate to more does not
  // write past it.
  uint32_t length = std::min(count, uncompressed_left_);
  uint32_t n = 0;
  if (entry_.method == 8) {
    z_stream* z = inflate_.get();
    z->next_out = static_cast<Bytef*>(buffer);
    z->avail_out = length;
    while (z->avail_out > 0 && !stream_end_) {
      // A failed refill leaves error set by archive_read; the bytes already inflated are still
      // counted below.
      if (z->avail_in == 0 && compressed_left_ > 0 && !fill_input()) break;
      // With no input left, inflate may still hold output back; it answers
      // Z_BUF_ERROR once nothing more can come, which means the data ended early.
      int r = ::inflate(z, Z_SYNC_FLUSH);
      if (r == Z_STREAM_END) {
        stream_end_ = true;
      } else if (r == Z_BUF_ERROR) {
        break;
      } else if (r != Z_OK) {
        error = r == Z_MEM_ERROR ? FILE_NO_MEMORY : FILE_BAD_FORMAT;
        break;
      }
    }
    n = length - z->avail_out;
  } else {
    n = archive_read(buffer, std::min(length, compressed_left_));
  }
  uncompressed_left_ -= n;
  if (n > 0) crc_ = static_cast<uint32_t>(::crc32(crc_, static_cast<const Bytef*>(buffer), n));
  *got = n;
  if (error != FILE_OK) return;
  if (uncompressed_left_ == 0) {
    // Checked by the read that delivers the last byte: callers read exactly the size.
    if (crc_ != entry_.crc) error = FILE_BAD_FORMAT;
  } else if (n < length) {
    error = FILE_BAD_FORMAT;  // the compressed data ended early
  }
}
