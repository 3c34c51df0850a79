/*
 * Fetches the Unicode library's data package through the resource lookup, checks it in memory and
 * hands it to the library, or falls back to the linked package when that one has entries. This
 * runs once, under ensure_icu_data, and has to come before the library loads any data. The outcome
 * stays in file-level variables that later calls only read.
 */
#include "resources/icu_data.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include <unicode/putil.h>
#include <unicode/udata.h>

#include "resources/resource.h"

// The package linked into the program: the library's full one, or the empty stand-in.
extern "C" const uint8_t icudt72_dat[];

namespace {

std::once_flag once;
bool loaded = false;
bool builtin = false;
std::string problem;

// Built from single bytes, so neither alignment nor the machine's byte order matters.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void load() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<si_file> file(resource_open_hook("icudt72l.dat"));
  if (!file) {
    problem = "icudt72l.dat not found";
  } else {
    // A size below 2^31 fits the 32-bit read counts. The allocation is rounded up to a multiple of
    // 16, so 33 bytes take 48.
    uint64_t size = file->size();
    // 16-byte aligned and alive for the whole run, as the library requires.
    void* image = size >= 32 && size < (1ull << 31) ? std::aligned_alloc(16, (size + 15) & ~15ull)
                                                    : nullptr;
    uint32_t done = 0;
    while (image && done < size && file->error == FILE_OK) {
      uint32_t got = 0;
      file->read(static_cast<uint8_t*>(image) + done, static_cast<uint32_t>(size - done), &got);
      // A read that gives nothing ends the loop, and the short count then fails the test below.
      if (got == 0) break;
      done += got;
    }
    if (!image || done != size || file->error != FILE_OK) {
      problem = "icudt72l.dat cannot be read";
      std::free(image);
    } else if (!icu_package_sane(image, size)) {
      problem = "icudt72l.dat is not a data package";
      std::free(image);
    } else {
      udata_setCommonData(image, &status);
      if (U_FAILURE(status)) {
        problem = std::string("icudt72l.dat rejected: ") + u_errorName(status);
        std::free(image);
      } else {
        // From here on the library uses the image in place, so it is not freed.
        loaded = true;
      }
    }
  }
  status = U_ZERO_ERROR;
  udata_setFileAccess(UDATA_NO_FILES, &status);
  if (loaded) return;
  // A binary linked with the library's full built-in data still has all it needs.
  uint16_t header = u16(icudt72_dat);
  // The word after the header is the number of entries; zero means the linked package has nothing
  // to offer.
  if (u32(icudt72_dat + header) != 0) {
    builtin = true;
    return;
  }
  std::fprintf(stderr, "recover: no Unicode data package (%s)\n", problem.c_str());
}

}  // namespace

bool icu_package_sane(const void* data, size_t size) {
  auto* p = static_cast<const uint8_t*>(data);
  if (size < 32) return false;
  uint16_t header = u16(p);
  // magic 0xda 0x27, then the info block: little-endian, ASCII family, 2-byte units,
  // format "CmnD".
  if (p[2] != 0xda || p[3] != 0x27 || header < 24 || header > size - 4) return false;
  if (p[8] != 0 || p[9] != 0 || p[10] != 2 || std::memcmp(p + 12, "CmnD", 4) != 0) return false;
  const uint8_t* toc = p + header;
  size_t room = size - header;
  uint32_t count = u32(toc);
  // Dividing the room instead of multiplying the count avoids overflow: a room of 20 bytes holds
  // the count and at most 2 entries of 8.
  if (count > (room - 4) / 8) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t name = u32(toc + 4 + 8 * i), item = u32(toc + 8 + 8 * i);
    if (name >= room || item >= room) return false;
    // Each name has to end inside the image, or reading it as a string would run past the end.
    if (!std::memchr(toc + name, 0, room - name)) return false;
  }
  return true;
}

bool ensure_icu_data() {
  std::call_once(once, load);
  return loaded || builtin;
}

const std::string& icu_data_problem() { return problem; }
