// libFuzzer target for the zip reader: any bytes as an archive (and the same bytes
// appended to a prefix, as an archive inside the executable); every member is listed,
// opened and read to its end in pieces. Nothing may read outside the input.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "resources/memory_file.h"
#include "resources/zip.h"

namespace {

void exercise(const uint8_t* data, size_t size) {
  memory_file file(data, size);
  zip_file zip(&file);
  std::unique_ptr<i_dir::iterator> it(zip.iterate());
  if (!it) return;
  std::vector<uint8_t> buffer(4096);
  int members = 0;
  for (; it->error == FILE_OK && members < 64; it->next(), ++members) {
    std::unique_ptr<si_file> f(zip.open_file(it.get()));
    if (!f) continue;
    uint64_t total = 0;
    while (f->error == FILE_OK && total < (8u << 20)) {
      uint32_t got = 0;
      f->read(buffer.data(), static_cast<uint32_t>(1 + total % buffer.size()), &got);
      if (got == 0) break;
      total += got;
    }
  }
  // Name lookups walk the same directory.
  delete zip.open_file(u"recover.msg");
  delete zip.open_file(u"A\\b/C");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  exercise(data, size);
  std::vector<uint8_t> prefixed(size + 100, 0x7f);
  if (size) std::memcpy(prefixed.data() + 100, data, size);
  exercise(prefixed.data(), prefixed.size());
  return 0;
}
