/*
 * Gives callers UTF-16 versions of the C library's file, directory, formatting, scanning and
 * environment calls. Paths go out through a temporary Bytes that lives for one platform call. Text
 * comes back through toUnits when the target buffer is fixed, or through fromBytes when its length
 * must be known first. Scanning and time formatting copy unit by unit to or from wchar_t instead.
 * Directory entries and environment values sit in two static buffers, so the next call of the same
 * function overwrites the last result.
 */
#include "toolkit/fxwchar.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <unicode/ustring.h>

#include "toolkit/fxdiag.h"

namespace {

// A path or name in the default code page. An empty string stays empty (the platform
// then fails with ENOENT), never a null pointer, which the calls do not accept.
class Bytes {
public:
  explicit Bytes(const FXWString& s) {
    if (s.isEmpty()) return;
    // Three bytes a unit is the most UTF-8 needs: a BMP character takes up to 3, and a surrogate
    // pair takes 4 where 6 are reserved.
    std::size_t cap = 3 * static_cast<std::size_t>(s.length()) + 1;
    buf.resize(cap);
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(fxgetConverter(nullptr), buf.data(), static_cast<int32_t>(cap),
                                s.getBuffer(), s.length(), &status);
    // A failed conversion becomes an empty string, so the platform never gets a half-converted
    // name that might match another file.
    if (U_FAILURE(status) || n < 0 || static_cast<std::size_t>(n) >= cap) n = 0;
    buf[n] = '\0';
    valid = true;
  }
  const char* c_str() const { return valid ? buf.data() : ""; }
  bool empty() const { return !valid; }

private:
  std::vector<char> buf;
  bool valid = false;
};

// Converts bytes into a buffer of cap units, terminated; the length, or -1 when cut.
FXint toUnits(FXwchar* out, FXint cap, const char* bytes, std::size_t len) {
  if (cap <= 0) return -1;
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(fxgetConverter(nullptr), out, cap, bytes, static_cast<int32_t>(len),
                            &status);
  // ICU gives only a warning when the text fills the buffer exactly and leaves no terminator. With
  // cap 4, a 4-unit text is cut to 3 units plus the terminator and returns -1.
  if (status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING ||
      n >= cap) {
    out[cap - 1] = 0;
    return -1;
  }
  if (U_FAILURE(status)) n = 0;
  out[n] = 0;
  return n;
}

FXWString fromBytes(const char* bytes, std::size_t len) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = fxgetConverter(nullptr);
  // This pass has no buffer and only measures. It leaves an overflow error in status, which must
  // be cleared before the second pass because ICU functions do nothing when handed a failure.
  int32_t need = ucnv_toUChars(cnv, nullptr, 0, bytes, static_cast<int32_t>(len), &status);
  FXWString s;
  if (need <= 0) return s;
  status = U_ZERO_ERROR;
  UChar* b = s.getBuffer(need + 1);
  int32_t n = ucnv_toUChars(cnv, b, need + 1, bytes, static_cast<int32_t>(len), &status);
  s.releaseBuffer(U_FAILURE(status) ? 0 : n);
  return s;
}

// Units are copied one for one, so a surrogate pair stays two wchar_t.
std::vector<wchar_t> widened(const FXwchar* text) {
  std::vector<wchar_t> w(static_cast<std::size_t>(fxstrlen(text)) + 1);
  fxwiden(w.data(), text ? text : u"");
  return w;
}

fxwdirent direntry;
std::vector<FXwchar> envBuffer(1024);

}  // namespace

wchar_t* fxwiden(wchar_t* dst, const FXwchar* src) {
  wchar_t* d = dst;
  while ((*d++ = static_cast<wchar_t>(*src++)) != 0) {
  }
  return dst;
}

// Stops after n units or at the end of src and writes no terminator; a caller that needs one adds
// it, as fxwstrftime does after fxnarrown.
wchar_t* fxwidenn(wchar_t* dst, const FXwchar* src, FXint n) {
  for (FXint i = 0; i < n && src[i]; ++i) dst[i] = static_cast<wchar_t>(src[i]);
  return dst;
}

FXwchar* fxnarrow(FXwchar* dst, const wchar_t* src) {
  FXwchar* d = dst;
  while ((*d++ = static_cast<FXwchar>(*src++)) != 0) {
  }
  return dst;
}

FXwchar* fxnarrown(FXwchar* dst, const wchar_t* src, FXint n) {
  for (FXint i = 0; i < n && src[i]; ++i) dst[i] = static_cast<FXwchar>(src[i]);
  return dst;
}

FXint fxwsscanf(const FXwchar* text, const wchar_t* format, ...) {
  std::vector<wchar_t> w = widened(text);
  va_list args;
  va_start(args, format);
  int n = std::vswscanf(w.data(), format, args);
  va_end(args);
  return n;
}

FXint fxwsscanf2(const FXwchar* text, const FXwchar* format, ...) {
  std::vector<wchar_t> w = widened(text);
  std::vector<wchar_t> f = widened(format);
  va_list args;
  va_start(args, format);
  int n = std::vswscanf(w.data(), f.data(), args);
  va_end(args);
  return n;
}

FXint fxwvsprintf(FXwchar* out, FXint n, const FXwchar* format, va_list args) {
  icu::UnicodeString s;
  fxformatInto(s, format, args);
  // The whole text is formatted before it is cut, so its full length can be returned. With n = 4
  // and a 6-unit text, 3 units and the terminator are stored and 6 comes back.
  if (n > 0) {
    FXint k = FXMIN(s.length(), n - 1);
    s.extract(0, k, out);
    out[k] = 0;
  }
  return s.length();
}

FXint fxwsprintf(FXwchar* out, FXint n, const FXwchar* format, ...) {
  va_list args;
  va_start(args, format);
  FXint r = fxwvsprintf(out, n, format, args);
  va_end(args);
  return r;
}

// The bytes written are UTF-8 whatever the default code page is, but the result counts UTF-16
// units.
FXint fxwfprintf(FILE* stream, const FXwchar* format, ...) {
  icu::UnicodeString s;
  va_list args;
  va_start(args, format);
  fxformatInto(s, format, args);
  va_end(args);
  std::string bytes;
  s.toUTF8String(bytes);
  return std::fputs(bytes.c_str(), stream) < 0 ? -1 : s.length();
}

FXint fxwstrftime(FXwchar* out, FXint max, const FXWString& format, const struct tm* t) {
  if (max <= 0) return 0;
  std::vector<wchar_t> f = widened(FXWString(format).text());
  std::vector<wchar_t> buf(static_cast<std::size_t>(max));
  std::size_t n = std::wcsftime(buf.data(), buf.size(), f.data(), t);
  // wcsftime leaves the buffer undefined when the text does not fit, so nothing is copied from it
  // then.
  if (n == 0 || n >= static_cast<std::size_t>(max)) {
    out[0] = 0;
    return 0;
  }
  fxnarrown(out, buf.data(), static_cast<FXint>(n));
  out[n] = 0;
  return static_cast<FXint>(n);
}

FXwchar* fxwfgets(FXwchar* out, FXint n, FILE* stream) {
  if (n <= 0) return nullptr;
  std::vector<char> buf(static_cast<std::size_t>(n));
  if (!std::fgets(buf.data(), n, stream)) return nullptr;
  toUnits(out, n, buf.data(), std::strlen(buf.data()));
  return out;
}

// The temporary lives until the end of the full expression, so its pointer outlasts the platform
// call. Storing c_str() in a variable first would leave it dangling; the wrappers below follow the
// same rule.
int fxwstat(const FXWString& path, struct stat* st) { return ::stat(Bytes(path).c_str(), st); }
int fxwlstat(const FXWString& path, struct stat* st) { return ::lstat(Bytes(path).c_str(), st); }
int fxwchmod(const FXWString& path, mode_t mode) { return ::chmod(Bytes(path).c_str(), mode); }
int fxwaccess(const FXWString& path, int mode) { return ::access(Bytes(path).c_str(), mode); }
int fxwrename(const FXWString& o, const FXWString& n) {
  return std::rename(Bytes(o).c_str(), Bytes(n).c_str());
}
int fxwremove(const FXWString& path) {
  return std::remove(Bytes(path).c_str());
}
int fxwchdir(const FXWString& path) { return ::chdir(Bytes(path).c_str()); }
int fxwmkdir(const FXWString& path, mode_t mode) { return ::mkdir(Bytes(path).c_str(), mode); }
int fxwrmdir(const FXWString& path) { return ::rmdir(Bytes(path).c_str()); }
DIR* fxwopendir(const FXWString& path) {
  return ::opendir(Bytes(path).c_str());
}
int fxwmkfifo(const FXWString& path, mode_t mode) { return ::mkfifo(Bytes(path).c_str(), mode); }
int fxwmknod(const FXWString& path, mode_t mode, dev_t dev) {
  return ::mknod(Bytes(path).c_str(), mode, dev);
}
int fxwlink(const FXWString& o, const FXWString& n) {
  return ::link(Bytes(o).c_str(), Bytes(n).c_str());
}
int fxwsymlink(const FXWString& o, const FXWString& n) {
  return ::symlink(Bytes(o).c_str(), Bytes(n).c_str());
}
int fxwopen(const FXWString& path, int flags) { return ::open(Bytes(path).c_str(), flags); }
int fxwopen(const FXWString& path, int flags, mode_t mode) {
  return ::open(Bytes(path).c_str(), flags, mode);
}
FILE* fxwfopen(const FXWString& path, const FXWString& mode) {
  Bytes p(path), m(mode);
  if (m.empty()) {
    errno = EINVAL;
    return nullptr;
  }
  return std::fopen(p.c_str(), m.c_str());
}
FILE* fxwfopen64(const FXWString& path, const FXWString& mode) {
  Bytes p(path), m(mode);
  if (m.empty()) {
    errno = EINVAL;
    return nullptr;
  }
  return ::fopen64(p.c_str(), m.c_str());
}

FXwchar* fxwgetcwd(FXwchar* buf, FXint size) {
  // With a null buffer and size 0, glibc allocates what the path needs with malloc, so the block
  // goes back through free. The caller's block further down comes from fxmalloc instead.
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return nullptr;
  FXWString path = fromBytes(cwd, std::strlen(cwd));
  std::free(cwd);
  FXint need = path.length() + 1;
  if (!buf) {
    FXint cap = size > 0 ? size : need;
    if (cap < need) {
      errno = ERANGE;
      return nullptr;
    }
    buf = static_cast<FXwchar*>(fxmalloc(sizeof(FXwchar) * static_cast<std::size_t>(cap)));
  } else if (size < need) {
    errno = ERANGE;
    return nullptr;
  }
  path.extract(0, path.length(), buf);
  buf[path.length()] = 0;
  return buf;
}

fxwdirent* fxwreaddir(DIR* dir) {
  struct dirent* e = ::readdir(dir);
  if (!e) return nullptr;
  direntry.d_ino = static_cast<FXuint>(e->d_ino);
  toUnits(direntry.d_name, 256, e->d_name, std::strlen(e->d_name));
  return &direntry;
}

int fxwreadlink(const FXWString& path, FXwchar* buf, FXint size) {
  if (size <= 0) {
    errno = EINVAL;
    return -1;
  }
  std::vector<char> bytes(static_cast<std::size_t>(size));
  // readlink adds no terminator and cuts silently. With size 10, a 9-byte target can pass, but 10
  // bytes may be the start of a longer one, so a full buffer counts as too long.
  ssize_t n = ::readlink(Bytes(path).c_str(), bytes.data(), bytes.size());
  if (n < 0) return -1;
  if (toUnits(buf, size, bytes.data(), static_cast<std::size_t>(n)) < 0 || n >= size) {
    buf[0] = 0;
    errno = ENAMETOOLONG;
    return -1;
  }
  return static_cast<int>(n);
}

const FXwchar* fxwgetenv(const FXWString& name) {
  Bytes b(name);
  if (b.empty()) return nullptr;
  const char* v = std::getenv(b.c_str());
  if (!v) return nullptr;
  FXWString value = fromBytes(v, std::strlen(v));
  std::size_t need = static_cast<std::size_t>(value.length()) + 1;
  // The buffer never shrinks. Growing may move it, which leaves pointers from earlier calls
  // invalid.
  if (envBuffer.size() < need) envBuffer.resize(need);
  value.extract(0, value.length(), envBuffer.data());
  envBuffer[need - 1] = 0;
  return envBuffer.data();
}
