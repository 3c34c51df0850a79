#include "resources/catalog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "resources/resource.h"

const char16_t* message_table[MESSAGE_COUNT];
message_catalog_block message_catalog;

namespace {

// Largest text block accepted when the file's size is not known.
constexpr uint32_t MAX_TEXT_BLOCK = 64u << 20;

bool read_all(i_file* file, void* buffer, uint32_t count) {
  uint32_t done = 0;
  while (done < count && file->error == FILE_OK) {
    uint32_t got = 0;
    file->read(static_cast<uint8_t*>(buffer) + done, count - done, &got);
    if (got == 0) break;
    done += got;
  }
  if (file->error == FILE_OK && done < count) file->error = FILE_SHORT_READ;
  return file->error == FILE_OK;
}

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

bool load_message_catalog(message_catalog_block& catalog, i_file* file,
                          const char16_t* (&table)[MESSAGE_COUNT], std::string* reason) {
  auto fail = [&](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  uint8_t head[8];
  if (!read_all(file, head, sizeof head)) return fail("the file ends in its header");
  uint32_t count = le32(head), size = le32(head + 4);
  if (count != MESSAGE_COUNT) return fail("wrong message count");
  uint64_t limit = MAX_TEXT_BLOCK;
  if (auto* sized = dynamic_cast<sized_file*>(file)) {
    uint64_t file_size = sized->size();
    uint64_t fixed = 8 + 4ull * MESSAGE_COUNT;
    limit = file_size > fixed ? file_size - fixed : 0;
  }
  if (size < 2 || size % 2 != 0 || size > limit) return fail("bad text block size");
  std::unique_ptr<uint8_t[]> offsets(new (std::nothrow) uint8_t[4 * MESSAGE_COUNT]);
  if (!offsets) return fail("out of memory");
  if (!read_all(file, offsets.get(), 4 * MESSAGE_COUNT)) return fail("the file ends in its offsets");
  std::unique_ptr<char16_t[]> text(new (std::nothrow) char16_t[size / 2]);
  if (!text) return fail("out of memory");
  if (!read_all(file, text.get(), size)) return fail("the file ends in its texts");
  // The block's texts are little-endian; so is every machine this program runs on,
  // but say so rather than assume it.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
  // A block ending in NUL terminates every text that starts inside it.
  if (text[size / 2 - 1] != 0) return fail("the last text has no terminator");
  for (int n = 0; n < MESSAGE_COUNT; ++n) {
    uint32_t off = le32(offsets.get() + 4 * n);
    if (off >= size || off % 2 != 0) return fail("an offset lies outside the texts");
  }
  for (int n = 0; n < MESSAGE_COUNT; ++n) table[n] = text.get() + le32(offsets.get() + 4 * n) / 2;
  catalog.text = text.release();
  catalog.size = size;
  return true;
}

void init_message_catalog() {
  std::unique_ptr<si_file> file(resource_open_hook("recover.msg"));
  std::string reason = "not found in the working directory nor in the resource archive";
  if (file && load_message_catalog(message_catalog, file.get(), message_table, &reason)) return;
  std::fprintf(stderr, "recover: cannot load the message catalogue recover.msg: %s\n",
               reason.c_str());
  std::abort();
}

const char16_t* message_text(int n) {
  if (n < 0 || n >= MESSAGE_COUNT || !message_table[n]) return u"";
  return message_table[n];
}
