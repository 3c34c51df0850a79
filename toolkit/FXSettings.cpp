/*
 * Keeps settings as a dictionary of sections, each holding a dictionary of text entries, and moves
 * them between memory and a file. Parsing joins the pieces of long lines, then reads one line at a
 * time into the section last opened; writing walks the store and puts out the marked entries. The
 * typed readers fetch the text and convert it, falling back to the caller's default when it is
 * absent or malformed. The typed writers format their value and end in writeStringEntry, which
 * marks the entry and sets the modified flag.
 */
#include "toolkit/FXSettings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "toolkit/fxcolors.h"
#include "toolkit/fxdiag.h"
#include "toolkit/fxwchar.h"

FXIMPLEMENT(FXSettings, FXDict, nullptr, 0)

namespace {

// Limits on names read from a file, in bytes; a name of exactly this length is still accepted.
const std::size_t kMaxSection = 200;
const std::size_t kMaxKey = 199;

bool sectionChar(unsigned char c) {
  return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ' ';
}
bool keyChar(unsigned char c) { return sectionChar(c) || c == '/' || c == '\\' || c == ':'; }
bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// Section names and keys are ASCII by their syntax.
FXWString latin1(const std::string& s) {
  // Each byte becomes the character with the same number, so no decoding can fail here.
  FXWString r;
  for (unsigned char c : s) r.append(static_cast<FXwchar>(c));
  return r;
}

std::string ascii(const FXWString& s) {
  std::string r;
  // Keeps the low eight bits of a character, so the result is exact up to U+00FF.
  for (FXint i = 0; i < s.length(); ++i) r += static_cast<char>(s.charAt(i) & 0xff);
  return r;
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Tells parseLine that the escape is malformed; 0 could not serve, being a valid digit.
  return -1;
}

// The file form of a value (see the header comment).
std::string encodeValue(const FXWString& v) {
  bool quote = false;
  std::string body;
  char buf[8];
  for (FXint i = 0; i < v.length(); ++i) {
    FXwchar c = v.charAt(i);
    if (c >= 7 && c <= 13) {
      body += '\\';
      // The letters stand in code order from 7: a newline is 10, and 10 - 7 = 3 picks 'n'.
      // parseLine uses the same string in reverse, so both must change together.
      body += "abtnvfr"[c - 7];
      quote = true;
    } else if (c == '"' || c == '\\') {
      body += '\\';
      body += static_cast<char>(c);
      quote = true;
    } else if (c < 0x20 || (c >= 0x7f && c <= 0xff)) {
      std::snprintf(buf, sizeof(buf), "\\x%02X", c);
      body += buf;
      quote = true;
    } else if (c > 0xff) {
      std::snprintf(buf, sizeof(buf), "\\u%04X", c);
      body += buf;
      quote = true;
    } else {
      // A space needs no escape but does need quotes, because an unquoted value ends at the first
      // blank when read back.
      if (c == ' ') quote = true;
      body += static_cast<char>(c);
    }
  }
  // An empty value is written without quotes; the line "key=" reads back as an empty value.
  return quote ? "\"" + body + "\"" : body;
}

}  // namespace

// Parsing and unparsing leave modified alone, so a caller that has saved the store resets it with
// setModified(false).
FXSettings::FXSettings() : modified(false) {}

// Clears the sections while deleteData still resolves to this class; a virtual call made from the
// base destructor would no longer reach the override.
FXSettings::~FXSettings() { FXDict::clear(); }

// Ignores the pointer it is given: a new section starts as an empty dictionary, owned by the store
// and released in deleteData.
void* FXSettings::createData(const void*) { return new FXStringDict; }

void FXSettings::deleteData(void* ptr) { delete static_cast<FXStringDict*>(ptr); }

FXStringDict* FXSettings::insertSection(const FXWString& section) {
  return static_cast<FXStringDict*>(FXDict::insert(section, nullptr));
}

void FXSettings::openRead(void*& handle, const FXWString& path) {
  handle = fxwfopen(path, FXWString(u"r"));
}

void FXSettings::openWrite(void*& handle, const FXWString& path) {
  // Stays null on each failure below, which is how unparseFile learns that opening failed.
  handle = nullptr;
  // Never follow a link planted at the path: the file is written as root.
  int fd = fxwopen(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  // Once fdopen succeeds the stream owns the descriptor and fclose releases both; if it fails, the
  // descriptor must be closed separately.
  FILE* f = ::fdopen(fd, "w");
  if (!f) {
    ::close(fd);
    return;
  }
  handle = f;
}

bool FXSettings::readLine(char* buffer, FXint size, void* handle) {
  if (!handle || size <= 0) return false;
  return std::fgets(buffer, size, static_cast<FILE*>(handle)) != nullptr;
}

bool FXSettings::close(void* handle) {
  if (!handle) return false;
  // fclose flushes the buffered text, so a write error such as a full disk may show up here first;
  // unparseFile therefore counts this result too.
  return std::fclose(static_cast<FILE*>(handle)) == 0;
}

bool FXSettings::writeText(const char* text, void* handle) {
  return handle && std::fputs(text, static_cast<FILE*>(handle)) >= 0;
}

bool FXSettings::writeNewline(void* handle) {
  return handle && std::fputc('\n', static_cast<FILE*>(handle)) != EOF;
}

bool FXSettings::parseFile(const FXWString& filename, bool mark) {
  void* handle = nullptr;
  openRead(handle, filename);
  if (!handle) return false;
  std::string file = filename.utf8();
  char buffer[LINE_BUFFER];
  // The open section carries over from line to line; parseLine changes it through a reference when
  // it meets a header.
  FXStringDict* current = nullptr;
  FXint lineno = 0;
  std::string line;
  bool pending = false;
  while (readLine(buffer, LINE_BUFFER, handle)) {
    std::size_t n = std::strlen(buffer);
    // With a buffer of 2000, fgets returns at most 1999 bytes, so a line of 4500 bytes with its
    // newline arrives as 1999, 1999 and 502 and is parsed once, after the third piece. The line
    // number also advances once.
    line.append(buffer, n);
    // A full buffer without its newline is the first piece of a longer line.
    if (n == static_cast<std::size_t>(LINE_BUFFER - 1) && buffer[n - 1] != '\n') {
      pending = true;
      continue;
    }
    pending = false;
    ++lineno;
    parseLine(line, file, lineno, current, mark);
    line.clear();
  }
  // Input that ends right after a full piece leaves the loop with text still unparsed.
  if (pending || !line.empty()) parseLine(line, file, ++lineno, current, mark);
  close(handle);
  return true;
}

void FXSettings::parseLine(const std::string& raw, const std::string& file, FXint lineno,
                           FXStringDict*& current, bool mark) {
  std::string line = raw;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::size_t p = 0;
  while (p < line.size() && isBlank(static_cast<unsigned char>(line[p]))) ++p;
  // Comment marks count only at the start of a line; later on, '#' and ';' are ordinary characters
  // of a value.
  if (p >= line.size() || line[p] == '#' || line[p] == ';') return;

  if (line[p] == '[') {
    std::size_t q = p + 1;
    std::string name;
    while (q < line.size() && line[q] != ']') {
      unsigned char c = static_cast<unsigned char>(line[q]);
      if (!sectionChar(c)) {
        fxwarning("%s:%d: illegal section name.\n", file.c_str(), lineno);
        return;
      }
      name += static_cast<char>(c);
      ++q;
    }
    if (name.size() > kMaxSection) {
      fxwarning("%s:%d: section name to long.\n", file.c_str(), lineno);
      return;
    }
    // The section is created by its header, even if no entry follows. Text after the ']' is
    // ignored.
    current = insertSection(latin1(name));
    return;
  }

  if (!current) {
    fxwarning("%s:%d: settings entry should follow a section.\n", file.c_str(), lineno);
    return;
  }
  std::size_t q = p;
  std::string key;
  // Spaces inside a key are kept and those before the '=' are trimmed below, so "a b =1" has the
  // key "a b".
  while (q < line.size() && line[q] != '=') {
    unsigned char c = static_cast<unsigned char>(line[q]);
    if (!keyChar(c)) {
      fxwarning("%s:%d: illegal key name.\n", file.c_str(), lineno);
      return;
    }
    key += static_cast<char>(c);
    ++q;
  }
  while (!key.empty() && key.back() == ' ') key.pop_back();
  if (key.size() > kMaxKey) {
    fxwarning("%s:%d: key name to long.\n", file.c_str(), lineno);
    return;
  }
  // The scan reached the end of the line without finding '='.
  if (q >= line.size()) {
    fxwarning("%s:%d: expected FX_C('=') to follow key.\n", file.c_str(), lineno);
    return;
  }
  ++q;
  while (q < line.size() && isBlank(static_cast<unsigned char>(line[q]))) ++q;

  FXWString value;
  if (q < line.size() && line[q] == '"') {
    ++q;
    // Stays false on each early exit from the loop, such as a trailing backslash or a bad hex
    // digit, so one check below rejects them all.
    bool closed = false;
    while (q < line.size()) {
      unsigned char c = static_cast<unsigned char>(line[q++]);
      if (c == '"') {
        closed = true;
        break;
      }
      if (c != '\\') {
        value.append(static_cast<FXwchar>(c));  // raw bytes above 0x7F read as U+0080-U+00FF
        continue;
      }
      if (q >= line.size()) break;
      char e = line[q++];
      const char* esc = std::strchr("abtnvfr", e);
      // strchr also matches the terminating zero of its string, so a zero byte has to be excluded
      // separately.
      if (esc && e) {
        // The inverse of encodeValue: 'n' is at index 3, giving 7 + 3 = 10.
        value.append(static_cast<FXwchar>(7 + (esc - "abtnvfr")));
      } else if (e == 'x' || e == 'u') {
        std::size_t digits = e == 'x' ? 2 : 4;
        // Checks the length before any digit is read, so line[q + i] stays inside the line.
        if (q + digits > line.size()) break;
        FXuint v = 0;
        bool ok = true;
        for (std::size_t i = 0; i < digits; ++i) {
          int h = hex(line[q + i]);
          if (h < 0) ok = false;
          // Each digit shifts the earlier ones up by four bits: \x41 gives 4, then 4 * 16 + 1 =
          // 65, the letter A.
          v = v * 16 + static_cast<FXuint>(h < 0 ? 0 : h);
        }
        if (!ok) break;
        q += digits;
        value.append(static_cast<FXwchar>(v));
      } else {
        value.append(static_cast<FXwchar>(static_cast<unsigned char>(e)));
      }
    }
    // A malformed quoted value drops the whole entry, so an earlier value under the same key stays
    // in place.
    if (!closed) {
      fxwarning("%s:%d: error parsing value.\n", file.c_str(), lineno);
      return;
    }
  } else {
    while (q < line.size()) {
      unsigned char c = static_cast<unsigned char>(line[q]);
      // An unquoted value ends at the first blank, control or non-ASCII byte, and the rest of the
      // line is ignored: "key=a b" stores "a".
      if (c <= 0x20 || c > 0x7e) break;
      value.append(static_cast<FXwchar>(c));
      ++q;
    }
  }
  current->replace(latin1(key), value, mark);
}

bool FXSettings::unparseFile(const FXWString& filename, bool* opened) {
  if (opened) *opened = false;
  void* handle = nullptr;
  bool ok = true;
  for (FXint s = first(); s < size(); s = next(s)) {
    // Opening truncates the file, so it waits until there is a section to write.
    if (!handle) {
      openWrite(handle, filename);
      if (!handle) return false;
      if (opened) *opened = true;
    }
    FXStringDict* dict = static_cast<FXStringDict*>(data(s));
    bool any = false;
    for (FXint e = dict->first(); e < dict->size(); e = dict->next(e)) {
      if (!dict->mark(e)) continue;
      // The header waits for the first marked entry, so a section without one leaves no trace in
      // the file.
      if (!any) {
        ok = ok && writeText(("[" + ascii(key(s)) + "]").c_str(), handle) && writeNewline(handle);
        any = true;
      }
      // After a failed write, ok short-circuits the remaining ones, while the loops still run to
      // their end and the handle is closed.
      ok = ok && writeText((ascii(dict->key(e)) + "=").c_str(), handle);
      ok = ok && writeText(encodeValue(dict->data(e)).c_str(), handle) && writeNewline(handle);
    }
    if (any) ok = ok && writeNewline(handle);
  }
  if (handle && !close(handle)) ok = false;
  return ok;
}

FXWString FXSettings::readStringEntry(const FXWString& section, const FXWString& key,
                                      const FXWString& def) const {
  FXStringDict* dict = find(section);
  if (!dict) return def;
  const FXWString* v = dict->find(key);
  // An entry with an empty value counts as found and gives the empty text, not the default.
  return v ? *v : def;
}

namespace {
// A whole number with automatic base (decimal, 0x hexadecimal, 0 octal).
bool wholeNumber(const FXWString& text, long long& out, bool isUnsigned) {
  std::string b;
  for (FXint i = 0; i < text.length(); ++i) {
    FXwchar c = text.charAt(i);
    if (c > 127) return false;
    b += static_cast<char>(c);
  }
  // strtoll would accept empty text as 0 with the end pointer at the terminator, so it is turned
  // away first.
  if (b.empty()) return false;
  char* end = nullptr;
  // The conversion sets errno on overflow but does not clear it on success, so an old value would
  // look like a failure.
  errno = 0;
  // A leading minus takes the signed route: "-1" becomes -1, which readUnsignedEntry returns as
  // 4294967295.
  if (isUnsigned && b[0] != '-')
    out = static_cast<long long>(std::strtoull(b.c_str(), &end, 0));
  else
    out = std::strtoll(b.c_str(), &end, 0);
  // The whole text must be used up, so "12px" is refused and the reader returns its default.
  return end && *end == '\0' && errno == 0;
}
}  // namespace

FXint FXSettings::readIntEntry(const FXWString& section, const FXWString& key, FXint def) const {
  const FXStringDict* dict = find(section);
  const FXWString* v = dict ? dict->find(key) : nullptr;
  long long n;
  if (!v || !wholeNumber(*v, n, false)) return def;
  return static_cast<FXint>(static_cast<FXuint>(n));  // 0xFF00FFFF reads as its 32-bit pattern
}

FXuint FXSettings::readUnsignedEntry(const FXWString& section, const FXWString& key,
                                     FXuint def) const {
  const FXStringDict* dict = find(section);
  const FXWString* v = dict ? dict->find(key) : nullptr;
  long long n;
  if (!v || !wholeNumber(*v, n, true)) return def;
  return static_cast<FXuint>(n);
}

FXdouble FXSettings::readRealEntry(const FXWString& section, const FXWString& key,
                                   FXdouble def) const {
  const FXStringDict* dict = find(section);
  const FXWString* v = dict ? dict->find(key) : nullptr;
  if (!v) return def;
  std::string b = ascii(*v);
  char* end = nullptr;
  double d = std::strtod(b.c_str(), &end);
  // As with whole numbers, trailing text makes the entry invalid: "1.5cm" gives the default.
  return (end && *end == '\0' && !b.empty()) ? d : def;
}

FXColor FXSettings::readColorEntry(const FXWString& section, const FXWString& key,
                                   FXColor def) const {
  const FXStringDict* dict = find(section);
  const FXWString* v = dict ? dict->find(key) : nullptr;
  FXColor c;
  // c has no value of its own until fxparsecolor reports success, so it must not be used before
  // this test.
  if (!v || !fxparsecolor(*v, c)) return def;
  return c;
}

bool FXSettings::readBoolEntry(const FXWString& section, const FXWString& key, bool def) const {
  const FXStringDict* dict = find(section);
  const FXWString* v = dict ? dict->find(key) : nullptr;
  if (!v) return def;
  if (comparecase(*v, u"true") == 0 || comparecase(*v, u"yes") == 0 || comparecase(*v, u"on") == 0 ||
      *v == FXWString(u"1"))
    return true;
  if (comparecase(*v, u"false") == 0 || comparecase(*v, u"no") == 0 ||
      comparecase(*v, u"off") == 0 || *v == FXWString(u"0"))
    return false;
  // Unrecognized text gives the default, not false.
  return def;
}

bool FXSettings::writeStringEntry(const FXWString& section, const FXWString& key,
                                  const FXWString& value) {
  FXStringDict* dict = insertSection(section);
  // Writing back what the file already holds is no change: the file is rewritten only
  // when some entry really differs.
  const FXint pos = dict->findPos(key);
  // The mark is part of the test: an equal but unmarked entry goes on to be replaced, since
  // unparseFile would otherwise leave it out.
  if (pos >= 0 && dict->mark(pos) && dict->data(pos) == value) return true;
  dict->replace(key, value, true);
  modified = true;
  return true;
}

bool FXSettings::writeIntEntry(const FXWString& section, const FXWString& key, FXint value) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%d", value);
  return writeStringEntry(section, key, latin1(buf));
}

bool FXSettings::writeUnsignedEntry(const FXWString& section, const FXWString& key, FXuint value) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%u", value);
  return writeStringEntry(section, key, latin1(buf));
}

bool FXSettings::writeRealEntry(const FXWString& section, const FXWString& key, FXdouble value) {
  char buf[40];
  // Sixteen significant digits keep common decimals short: 0.1 is stored as 0.1, where seventeen
  // would give 0.10000000000000001.
  std::snprintf(buf, sizeof(buf), "%.16g", value);
  return writeStringEntry(section, key, latin1(buf));
}

bool FXSettings::writeColorEntry(const FXWString& section, const FXWString& key, FXColor value) {
  return writeStringEntry(section, key, fxnamefromcolor(value));
}

bool FXSettings::writeBoolEntry(const FXWString& section, const FXWString& key, bool value) {
  return writeStringEntry(section, key, FXWString(value ? u"true" : u"false"));
}

bool FXSettings::deleteEntry(const FXWString& section, const FXWString& key) {
  FXStringDict* dict = find(section);
  // Deleting an absent entry leaves modified as it was.
  if (!dict || !dict->find(key)) return false;
  // The section stays in the store even when its last entry goes.
  dict->remove(key);
  modified = true;
  return true;
}

bool FXSettings::existingEntry(const FXWString& section, const FXWString& key) const {
  FXStringDict* dict = find(section);
  return dict && dict->find(key);
}

bool FXSettings::deleteSection(const FXWString& section) {
  if (!find(section)) return false;
  FXDict::remove(section);
  modified = true;
  return true;
}

bool FXSettings::existingSection(const FXWString& section) const { return find(section) != nullptr; }

bool FXSettings::clear() {
  FXDict::clear();
  // Set even if the store was already empty.
  modified = true;
  return true;
}
