#include "resources/filename.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include "resources/icu_data.h"

namespace {

// The converter of the process locale, opened by the first name that needs it. When
// it cannot be opened, names are carried by the byte mapping alone (ASCII unchanged,
// everything else as byte-carrying code points), which still round-trips every name.
std::mutex converter_mutex;
UConverter* converter = nullptr;
bool converter_tried = false;
bool converter_is_utf8 = false;

// Bytes the locale cannot decode become byte-carrying code points.
void to_unicode_fallback(const void*, UConverterToUnicodeArgs* args, const char* units,
                         int32_t length, UConverterCallbackReason reason, UErrorCode* status) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  *status = U_ZERO_ERROR;
  for (int32_t i = 0; i < length; ++i) {
    auto b = static_cast<unsigned char>(units[i]);
    UChar u = b < 0x80 ? b : static_cast<UChar>(FILENAME_BYTE_BASE + (b - 0x80));
    ucnv_cbToUWriteUChars(args, &u, 1, 0, status);
    if (U_FAILURE(*status)) return;
  }
}

UConverter* open_converter_locked() {
  if (converter_tried) return converter;
  converter_tried = true;
  ensure_icu_data();
  UErrorCode status = U_ZERO_ERROR;
  UConverter* c = ucnv_open(nullptr, &status);
  if (U_SUCCESS(status))
    ucnv_setToUCallBack(c, to_unicode_fallback, nullptr, nullptr, nullptr, &status);
  // A character without bytes fails the name: ICU's default would put a substitute
  // byte in its place and so name a different file.
  if (U_SUCCESS(status))
    ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) {
    if (c) ucnv_close(c);
    std::fprintf(stderr, "recover: no converter for the local code page (%s); file names "
                         "are read byte by byte\n", u_errorName(status));
    return nullptr;
  }
  UErrorCode st = U_ZERO_ERROR;
  const char* name = ucnv_getName(c, &st);
  converter_is_utf8 = U_SUCCESS(st) && name && std::strcmp(name, "UTF-8") == 0;
  converter = c;
  return converter;
}

// Converts one run of characters that are not byte-carrying code points.
bool append_converted(UConverter* c, const char16_t* run, int32_t length, std::string& out) {
  if (length == 0) return true;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetFromUnicode(c);
  int32_t need = ucnv_fromUChars(c, nullptr, 0, reinterpret_cast<const UChar*>(run), length,
                                 &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  std::string part(static_cast<size_t>(need) + 1, '\0');
  status = U_ZERO_ERROR;
  ucnv_resetFromUnicode(c);
  ucnv_fromUChars(c, part.data(), need + 1, reinterpret_cast<const UChar*>(run), length,
                  &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return false;
  out.append(part.data(), static_cast<size_t>(need));
  return true;
}

}  // namespace

std::unique_ptr<char[]> filename_to_bytes(const char16_t* name) {
  if (!name) return nullptr;
  size_t length = std::char_traits<char16_t>::length(name);
  // Names of ASCII and byte-carrying code points need no converter; the same mapping
  // is applied run by run below, so both routes give the same bytes for one name.
  bool plain = true;
  for (size_t i = 0; i < length && plain; ++i)
    plain = name[i] < 0x80 || filename_is_byte_unit(name[i]);
  std::string out;
  if (plain) {
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) out.push_back(static_cast<char>(name[i] & 0xFF));
  } else {
    std::lock_guard<std::mutex> lock(converter_mutex);
    UConverter* c = open_converter_locked();
    if (!c) return nullptr;  // a character outside ASCII with no converter to map it
    size_t run = 0;
    for (size_t i = 0; i <= length; ++i) {
      if (i < length && !filename_is_byte_unit(name[i])) continue;
      if (!append_converted(c, name + run, static_cast<int32_t>(i - run), out)) return nullptr;
      if (i < length) out.push_back(static_cast<char>(0x80 + (name[i] - FILENAME_BYTE_BASE)));
      run = i + 1;
    }
  }
  if (out.find('\0') != std::string::npos) return nullptr;  // would cut the name short
  auto bytes = std::make_unique<char[]>(out.size() + 1);
  std::memcpy(bytes.get(), out.data(), out.size());
  bytes[out.size()] = 0;
  return bytes;
}

std::u16string filename_widen_bytes(const char* bytes) {
  std::u16string out;
  for (const char* p = bytes; *p; ++p) {
    auto b = static_cast<unsigned char>(*p);
    out.push_back(b < 0x80 ? b : static_cast<char16_t>(FILENAME_BYTE_BASE + (b - 0x80)));
  }
  return out;
}

std::unique_ptr<char16_t[]> filename_from_bytes(const char* name) {
  if (!name) return nullptr;
  int32_t length = static_cast<int32_t>(std::strlen(name));
  bool ascii = true;
  for (int32_t i = 0; i < length && ascii; ++i) ascii = static_cast<unsigned char>(name[i]) < 0x80;
  std::u16string out;
  std::unique_lock<std::mutex> lock(converter_mutex);
  UConverter* c = ascii ? nullptr : open_converter_locked();
  if (!c) {
    lock.unlock();
    out = filename_widen_bytes(name);
  } else {
    // One UTF-16 unit at most per byte, plus the fallback's one unit per byte.
    std::vector<UChar> buffer(static_cast<size_t>(length) + 1);
    std::vector<int32_t> offsets(buffer.size());
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(c);
    UChar* target = buffer.data();
    const char* source = name;
    ucnv_toUnicode(c, &target, buffer.data() + buffer.size(), &source, name + length,
                   offsets.data(), true, &status);
    if (U_FAILURE(status)) {
      out = filename_widen_bytes(name);
    } else {
      size_t produced = static_cast<size_t>(target - buffer.data());
      for (size_t i = 0; i < produced; ++i) {
        char16_t u = buffer[i];
        // A locale that can encode the byte-carrying code points themselves (UTF-8)
        // would give them back as bytes of their own, so they are carried byte by
        // byte like undecodable input: listing and reopening stay one-to-one.
        if (filename_is_byte_unit(u)) {
          int32_t from = offsets[i];
          int32_t to = length;
          for (size_t j = i + 1; j < produced; ++j)
            if (offsets[j] != from) { to = offsets[j]; break; }
          if (from >= 0 && to - from > 1) {
            for (int32_t k = from; k < to; ++k) {
              auto b = static_cast<unsigned char>(name[k]);
              out.push_back(b < 0x80 ? b : static_cast<char16_t>(FILENAME_BYTE_BASE + (b - 0x80)));
            }
            continue;
          }
        }
        out.push_back(u);
      }
    }
  }
  auto units = std::make_unique<char16_t[]>(out.size() + 1);
  std::memcpy(units.get(), out.data(), out.size() * sizeof(char16_t));
  units[out.size()] = 0;
  return units;
}
