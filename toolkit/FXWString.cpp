/*
 * Adds searching, printf-style formatting, number conversion, comparison, streaming and code-page
 * conversion to ICU's UTF-16 string. Positions and lengths count 16-bit code units, so a character
 * stored as a surrogate pair counts as two. The format calls pass through fxformatInto to walk,
 * which parses the format itself and hands numbers one at a time to the platform's wide printf.
 * Decimal integer text and the locale-aware parsers share one cached ICU number format, while
 * toInt, toUInt and the other bases work on plain digits. That format and the converters are
 * global state made on first use, after ensure_icu_data has run.
 */
#include "toolkit/FXWString.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include <unicode/fieldpos.h>
#include <unicode/ustring.h>

#include "resources/icu_data.h"
#include "toolkit/FXStream.h"
#include "toolkit/fxdiag.h"

using icu::UnicodeString;

icu::NumberFormat* fxnumberFormat = nullptr;

namespace {

UErrorCode parseStatus = U_ZERO_ERROR;
UErrorCode converterStatus = U_ZERO_ERROR;

UConverter* defaultConverter = nullptr;
UConverter* namedConverter = nullptr;
// The initial name cannot cause a false cache hit, because fxgetConverter also checks that
// namedConverter is not null.
char namedConverterName[256] = "dummy";

// Indexed by the mode of FXStringVal. Each format takes its precision through '*', so the
// precision must be passed before the value.
const wchar_t* const floatFormats[3] = {L"%.*f", L"%.*G", L"%.*E"};

}  // namespace

// Made on first use, never at static initialisation: the program links no built-in
// Unicode data, and the real package comes through the resource lookup, which is ready
// only once main runs. The locale is read then, once.
icu::NumberFormat* fxgetNumberFormat() {
  if (!fxnumberFormat) {
    ensure_icu_data();
    UErrorCode status = U_ZERO_ERROR;
    fxnumberFormat = icu::NumberFormat::createInstance(status);
    // If the default locale gives no usable format, the root locale is tried. The status is reset
    // first, because ICU calls do nothing when they are handed a failure code.
    if (U_FAILURE(status) || !fxnumberFormat) {
      delete fxnumberFormat;
      status = U_ZERO_ERROR;
      fxnumberFormat = icu::NumberFormat::createInstance(icu::Locale::getRoot(), status);
    }
    if (!fxnumberFormat) fxerror("FXWString: cannot create the number format.\n");
  }
  return fxnumberFormat;
}

FXint fxstrlen(const FXwchar* text) { return text ? u_strlen(text) : 0; }

FXWString::FXWString(const wchar_t* text) {
  if (!text) return;
  std::size_t n = std::wcslen(text);
  // getBuffer opens the string for direct writing and releaseBuffer closes it again with the final
  // length; other string calls must stay out of the span between them.
  UChar* buf = getBuffer(static_cast<int32_t>(n));
  for (std::size_t i = 0; i < n; ++i) buf[i] = static_cast<UChar>(text[i]);
  releaseBuffer(static_cast<int32_t>(n));
}

FXWString::~FXWString() = default;

void FXWString::wipe() {
  const int32_t n = length();
  if (n > 0) {
    // The writable buffer is this string's own (a shared one is copied first, and its
    // other holders wipe theirs), so the characters are overwritten where it keeps them.
    char16_t* b = getBuffer(n);
    if (b) {
      // Nothing reads the zeros afterwards, so without volatile the compiler could drop these
      // stores.
      volatile char16_t* v = b;
      for (int32_t i = 0; i < n; ++i) v[i] = 0;
      releaseBuffer(0);
    }
  }
  remove();
}

const FXwchar* FXWString::text() const {
  // getTerminatedBuffer is non-const because it may have to add the NUL or move the text to a
  // larger buffer, hence the cast. The characters and the length stay the same.
  return const_cast<FXWString*>(this)->getTerminatedBuffer();
}

std::string FXWString::utf8() const {
  std::string out;
  toUTF8String(out);
  return out;
}

FXWString FXWString::fromUtf8(const char* bytes) {
  return FXWString(UnicodeString::fromUTF8(bytes ? bytes : ""));
}

// Fields count from 0. For "a,b,c" and nth 1, one delimiter is skipped, so pos is 2 and end is 3,
// which gives "b". The last field runs to the end of the text, and too few delimiters give an
// empty string.
FXWString FXWString::section(FXint nth, FXwchar delim) const {
  FXint len = length();
  FXint pos = 0;
  for (FXint i = 0; i < nth; ++i) {
    FXint at = indexOf(delim, pos);
    if (at < 0) return FXWString();
    pos = at + 1;
  }
  FXint end = indexOf(delim, pos);
  if (end < 0) end = len;
  return FXWString(tempSubStringBetween(pos, end));
}

// Removes strip wherever it occurs in the field, not just at the ends: "a b c" without ' ' becomes
// "abc".
FXWString FXWString::section(FXint nth, FXwchar delim, FXwchar strip) const {
  FXWString field = section(nth, delim);
  FXint at;
  while ((at = field.indexOf(strip)) >= 0) field.remove(at, 1);
  return field;
}

namespace {
// Length up to the first NUL unit inside the text (the forward scans stop there).
FXint scanLength(const FXWString& s) {
  FXint n = s.indexOf(static_cast<UChar>(0));
  return n < 0 ? s.length() : n;
}
}  // namespace

// The sign of n picks the direction: positive counts matches from the front, negative from the
// back. For "a.b.c" and '.', 1 gives "a" and -1 gives "a.b". With too few matches the forward
// count returns the text up to the first NUL, the backward count an empty string.
FXWString FXWString::before(FXwchar c, FXint n) const {
  if (n == 0) return FXWString();
  if (n > 0) {
    FXint len = scanLength(*this);
    for (FXint i = 0; i < len; ++i)
      if (charAt(i) == c && --n == 0) return FXWString(tempSubString(0, i));
    return FXWString(tempSubString(0, len));
  }
  for (FXint i = length() - 1; i >= 0; --i)
    if (charAt(i) == c && ++n == 0) return FXWString(tempSubString(0, i));
  return FXWString();
}

// Counts like before() but returns what follows the match: for "a.b.c", 1 gives "b.c" and -1 gives
// "c". With too few matches the results are reversed from before(): empty going forward, the whole
// text going backward. A forward match must lie ahead of the first NUL, yet the result runs to the
// full length.
FXWString FXWString::after(FXwchar c, FXint n) const {
  if (n == 0) return FXWString();
  if (n > 0) {
    FXint len = scanLength(*this);
    for (FXint i = 0; i < len; ++i)
      if (charAt(i) == c && --n == 0) return FXWString(tempSubStringBetween(i + 1, length()));
    return FXWString();
  }
  for (FXint i = length() - 1; i >= 0; --i)
    if (charAt(i) == c && ++n == 0) return FXWString(tempSubStringBetween(i + 1, length()));
  return *this;
}

FXint FXWString::find(FXwchar c, FXint pos) const {
  if (pos < 0) pos = 0;
  if (pos > length()) pos = length();
  return indexOf(c, pos);
}

FXint FXWString::find(const FXwchar* substr, FXint pos) const {
  FXint n = fxstrlen(substr);
  // An empty or null substring counts as not found rather than as a match at pos.
  if (n == 0) return -1;
  if (pos < 0) pos = 0;
  if (pos > length()) return -1;
  return indexOf(substr, n, pos);
}

FXint FXWString::rfind(FXwchar c, FXint pos) const {
  if (pos > length()) pos = length();
  if (pos <= 0) return -1;
  // The range searched is 0 up to but excluding pos, so a match at pos itself is not reported: in
  // "a.b.c", pos 3 finds the dot at 1.
  return lastIndexOf(c, 0, pos);
}

FXint FXWString::rfind(const FXwchar* substr, FXint n, FXint pos) const {
  if (!substr || n <= 0) return -1;
  FXint sl = fxstrlen(substr);
  if (n > sl) n = sl;
  FXint len = length();
  if (pos > len) pos = len;
  // A match must start before pos but may extend beyond it, as long as it fits in the text. In
  // "abcabc", looking for "abc" from pos 4 starts at 3 and finds 3, while pos 3 starts at 2 and
  // finds 0.
  for (FXint start = FXMIN(pos - 1, len - n); start >= 0; --start) {
    if (compare(start, n, substr, 0, n) == 0) return start;
  }
  return -1;
}

FXWString& FXWString::prepend(const FXWString& s) {
  insert(0, s);
  return *this;
}

FXWString& FXWString::prepend(FXwchar c) {
  insert(0, c);
  return *this;
}

FXWString& FXWString::prepend(FXwchar c, FXint n) {
  // padLeading takes the final length, not the number of units to add: 3 more on a text of 5 asks
  // for 8.
  if (n > 0) padLeading(length() + n, c);
  return *this;
}

// ---- formatting ----------------------------------------------------------------------

namespace {

// One parsed % specification. A width or precision of -1 means not given, which differs from 0:
// "%.0s" prints nothing, "%s" the whole text. A '-' sets left and is not stored in flags.
struct Conversion {
  bool left = false;
  FXint width = -1;
  FXint precision = -1;
  std::wstring flags;
  std::string length;  // "", "hh", "h", "l", "ll", "L", "j", "z", "t"
  wchar_t conv = 0;
};

// Appends units padded to the width of the conv (strings and characters).
void appendPadded(UnicodeString& out, const UnicodeString& s, const Conversion& conv) {
  UnicodeString v = s;
  // Precision cuts the text before the padding is worked out, so "%5.2s" with "abcd" gives three
  // spaces and "ab".
  if (conv.precision >= 0 && v.length() > conv.precision) v.truncate(conv.precision);
  FXint pad = conv.width > v.length() ? conv.width - v.length() : 0;
  if (!conv.left)
    for (FXint i = 0; i < pad; ++i) out.append(static_cast<UChar>(' '));
  out.append(v);
  if (conv.left)
    for (FXint i = 0; i < pad; ++i) out.append(static_cast<UChar>(' '));
}

// Formats one numeric conversion through the platform's wide printf; the buffer grows
// until the text fits.
template <typename T>
void appendNumber(UnicodeString& out, const Conversion& conv, const wchar_t* lengthMod, T value) {
  // Rebuilds the specification with the parsed numbers written out, so a '*' is already resolved
  // and the value is the sole argument left: "%-*d" with width 8 becomes "%-8d".
  std::wstring f = L"%";
  f += conv.flags;
  if (conv.left) f += L'-';
  if (conv.width >= 0) f += std::to_wstring(conv.width);
  if (conv.precision >= 0) f += L'.' + std::to_wstring(conv.precision);
  f += lengthMod;
  f += conv.conv;
  std::vector<wchar_t> buf(128);
  for (;;) {
    // swprintf reports a buffer that is too small with a negative result, not with the length
    // needed, so the size can only be found by retrying. It goes 128, 512, 2048 and so on up to
    // 8388608; if that fails too, the conversion adds nothing.
    int n = std::swprintf(buf.data(), buf.size(), f.c_str(), value);
    if (n >= 0 && static_cast<std::size_t>(n) < buf.size()) {
      for (int i = 0; i < n; ++i) out.append(static_cast<UChar>(buf[i]));
      return;
    }
    if (buf.size() >= (1u << 22)) return;  // nothing sane is this long
    buf.resize(buf.size() * 4);
  }
}

// Makes one pass over the format, copying plain units and reading each specification in the order
// flags, width, precision, length modifier, conversion letter. Arguments must be fetched in that
// same order and with their exact types, since one wrong va_arg shifts those that follow. The
// utf16 flag changes just what a plain "%s" takes.
template <typename C>
void walk(UnicodeString& out, const C* fmt, va_list args, bool utf16) {
  va_list ap;
  // Reading from a copy leaves the caller's list where it was; the copy needs its own va_end, so
  // the loop is left by break and not by return.
  va_copy(ap, args);
  for (const C* p = fmt; *p;) {
    if (*p != '%') {
      out.append(static_cast<UChar>(*p++));
      continue;
    }
    ++p;
    if (*p == '%') {
      out.append(static_cast<UChar>('%'));
      ++p;
      continue;
    }
    Conversion conv;
    for (;; ++p) {
      if (*p == '-')
        conv.left = true;
      else if (*p == '+' || *p == ' ' || *p == '#' || *p == '0' || *p == '\'')
        conv.flags += static_cast<wchar_t>(*p);
      else
        break;
    }
    // A negative '*' width means left-justified, so -6 becomes left with width 6. In a literal
    // width the first digit replaces the -1: "12" gives 1, then 12.
    if (*p == '*') {
      conv.width = va_arg(ap, int);
      if (conv.width < 0) {
        conv.left = true;
        conv.width = -conv.width;
      }
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') conv.width = (conv.width < 0 ? 0 : conv.width * 10) + (*p++ - '0');
    }
    if (*p == '.') {
      ++p;
      // A '.' without digits means precision 0, while a negative '*' precision counts as not
      // given.
      conv.precision = 0;
      if (*p == '*') {
        conv.precision = va_arg(ap, int);
        if (conv.precision < 0) conv.precision = -1;
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') conv.precision = conv.precision * 10 + (*p++ - '0');
      }
    }
    while (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'j' || *p == 'z' || *p == 't' || *p == 'q')
      conv.length += static_cast<char>(*p++);
    // A format that ends inside a specification ends the output there: "abc%5" prints "abc".
    if (!*p) break;
    conv.conv = static_cast<wchar_t>(*p++);
    const std::string& l = conv.length;
    switch (conv.conv) {
      case 'd':
      case 'i':
        // Varargs promote char and short to int, so "h" and "hh" take the int branch. Reading "z"
        // and "t" as long relies on long being as wide as size_t and ptrdiff_t.
        if (l == "ll" || l == "q" || l == "j")
          appendNumber(out, conv, L"ll", va_arg(ap, long long));
        else if (l == "l" || l == "z" || l == "t")
          appendNumber(out, conv, L"l", va_arg(ap, long));
        else
          appendNumber(out, conv, L"", va_arg(ap, int));
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        if (l == "ll" || l == "q" || l == "j")
          appendNumber(out, conv, L"ll", va_arg(ap, unsigned long long));
        else if (l == "l" || l == "z" || l == "t")
          appendNumber(out, conv, L"l", va_arg(ap, unsigned long));
        else
          appendNumber(out, conv, L"", va_arg(ap, unsigned int));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        // A float argument arrives as double, so only "L" needs another type.
        if (l == "L")
          appendNumber(out, conv, L"L", va_arg(ap, long double));
        else
          appendNumber(out, conv, L"", va_arg(ap, double));
        break;
      case 'p':
        appendNumber(out, conv, L"", va_arg(ap, void*));
        break;
      case 'c': {
        UnicodeString s(static_cast<UChar>(va_arg(ap, int)));
        appendPadded(out, s, conv);
        break;
      }
      case 's': {
        UnicodeString s;
        if (l == "l") {
          const wchar_t* w = va_arg(ap, const wchar_t*);
          if (w)
            for (; *w; ++w) s.append(static_cast<UChar>(*w));
          else
            s = u"(null)";
        } else if (utf16 && l.empty()) {
          const FXwchar* u = va_arg(ap, const FXwchar*);
          s = u ? UnicodeString(u) : UnicodeString(u"(null)");
        } else {
          const char* b = va_arg(ap, const char*);
          s = b ? UnicodeString::fromUTF8(b) : UnicodeString(u"(null)");
        }
        // The null text goes through the same padding and cutting: "%.3s" with a null pointer
        // prints "(nu".
        appendPadded(out, s, conv);
        break;
      }
      // The pointer is still taken from the list, so that later conversions read their own
      // arguments.
      case 'n':
        (void)va_arg(ap, void*);  // writing through a pointer from a format is refused
        break;
      // Just the percent sign and the letter are written, so "%5y" prints "%y". No value is
      // fetched for it, apart from those a '*' has already taken.
      default:
        // An unknown conversion is copied as it stands.
        out.append(static_cast<UChar>('%'));
        out.append(static_cast<UChar>(conv.conv));
        break;
    }
  }
  va_end(ap);
}

}  // namespace

void fxformatInto(UnicodeString& out, const FXwchar* fmt, va_list args) {
  // The output is emptied before the format is read, so neither fmt nor a string argument may
  // point into out's own buffer.
  out.remove();
  if (fmt) walk(out, fmt, args, true);
}

void fxformatInto(UnicodeString& out, const wchar_t* fmt, va_list args) {
  out.remove();
  if (fmt) walk(out, fmt, args, false);
}

FXWString& FXWString::vformat(const FXwchar* fmt, va_list args) {
  fxformatInto(*this, fmt, args);
  return *this;
}

FXWString& FXWString::vformat(const wchar_t* fmt, va_list args) {
  fxformatInto(*this, fmt, args);
  return *this;
}

FXWString& FXWString::format(const wchar_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vformat(fmt, args);
  va_end(args);
  return *this;
}

FXWString& FXWString::format(const FXwchar* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vformat(fmt, args);
  va_end(args);
  return *this;
}

// ---- number conversion ---------------------------------------------------------------

namespace {
// Copies the text as bytes for strtol, dropping white space; false on a unit above 127.
bool toBytes(const FXWString& s, std::string& bytes) {
  bytes.clear();
  for (FXint i = 0; i < s.length(); ++i) {
    UChar c = s.charAt(i);
    // This test must come before isspace, which is defined only for unsigned char values and EOF.
    if (c > 127) return false;
    if (std::isspace(c)) continue;
    bytes += static_cast<char>(c);
  }
  return true;
}
}  // namespace

FXint FXWString::toInt(FXint base, bool* ok) const {
  if (ok) *ok = false;
  std::string b;
  if (isEmpty() || !toBytes(*this, b)) return 0;
  char* end = nullptr;
  long v = std::strtol(b.c_str(), &end, base);
  // The bytes consumed are compared with the original length, white space included. So " 42"
  // returns 42 but leaves ok false (2 against 3), as does "42x".
  if (ok) *ok = (end - b.c_str()) == length();
  return static_cast<FXint>(v);
}

FXuint FXWString::toUInt(FXint base, bool* ok) const {
  if (ok) *ok = false;
  std::string b;
  if (isEmpty() || !toBytes(*this, b)) return 0;
  char* end = nullptr;
  unsigned long v = std::strtoul(b.c_str(), &end, base);
  if (ok) *ok = (end - b.c_str()) == length();
  return static_cast<FXuint>(v);
}

namespace {
// digits() depends on this range: base 0 would divide by zero, base 1 would never bring the value
// down to 0, and its table holds 16 digits.
FXint checkedBase(FXint base) {
  if (base >= 2 && base <= 16) return base;
  fxwarning("FXStringVal: base %d out of range 2..16.\n", base);
  return base < 2 ? 2 : 16;
}

FXWString digits(FXulong value, FXint base) {
  static const char table[] = "0123456789ABCDEF";
  // Base 2 needs the most room, and 72 units hold the 64 digits of a 64-bit value.
  FXwchar buf[72];
  int n = 0;
  // Digits come out lowest first and are appended in reverse: 254 in base 16 stores 'E', then 'F',
  // and becomes "FE". Testing at the end of the loop lets 0 print as "0".
  do {
    buf[n++] = static_cast<FXwchar>(table[value % base]);
    value /= base;
  } while (value);
  FXWString s;
  while (n) s.append(buf[--n]);
  return s;
}

FXWString formatted(FXlong value) {
  FXWString s;
  icu::FieldPosition fp(0);
  fxgetNumberFormat()->format(static_cast<int64_t>(value), s, fp);
  return s;
}
}  // namespace

FXWString FXStringVal(FXint value, FXint base) {
  base = checkedBase(base);
  // The locale's format may insert grouping, so 1234567 can become "1,234,567", which toInt does
  // not read back as a whole.
  if (base == 10) return formatted(value);
  // The cast makes a negative value print as its unsigned bit pattern: -1 in base 16 gives
  // "FFFFFFFF".
  return digits(static_cast<FXuint>(value), base);
}

FXWString FXStringVal(FXuint value, FXint base) {
  base = checkedBase(base);
  if (base == 10) return formatted(static_cast<FXlong>(value));  // no sign flip above 2^31
  return digits(value, base);
}

FXWString FXStringVal(FXdouble value, FXint prec, FXuchar mode) {
  FXWString s;
  // An unknown mode falls back to the general form. This text comes from the C library's printf,
  // so its decimal point follows the C locale rather than the ICU number format.
  s.format(floatFormats[mode < 3 ? mode : 1], prec, value);
  return s;
}

FXWString FXStringVal(FXfloat value, FXint prec, FXuchar mode) {
  return FXStringVal(static_cast<FXdouble>(value), prec, mode);
}

namespace {
bool parseNumber(const FXWString& s, icu::Formattable& result) {
  UErrorCode status = U_ZERO_ERROR;
  // Parsing stops at the first unit that cannot belong to the number, and the position shows how
  // far it got: "12abc" stops at 2 of 5 and is rejected. A position still at 0 means no number was
  // found, as with an empty text.
  icu::ParsePosition pp(0);
  fxgetNumberFormat()->parse(s, result, pp);
  // The whole text must be the number.
  if (pp.getIndex() == 0 || pp.getIndex() != s.length()) return false;
  parseStatus = status;
  return true;
}

double parsed(const FXWString& s) {
  icu::Formattable f;
  if (!parseNumber(s, f)) return 0.0;
  UErrorCode status = U_ZERO_ERROR;
  double d = f.getDouble(status);
  return U_FAILURE(status) ? 0.0 : d;
}
}  // namespace

FXint FXIntVal(const FXWString& s) {
  double d = std::trunc(parsed(s));
  // The limits are tested before the cast, because converting a double outside the integer's range
  // is undefined. A text for 3000000000 gives INT_MAX.
  if (d >= 2147483647.0) return INT_MAX;
  if (d <= -2147483648.0) return INT_MIN;
  return static_cast<FXint>(d);
}

FXuint FXUIntVal(const FXWString& s) {
  double d = std::trunc(parsed(s));
  // Negative numbers become 0 instead of wrapping to large unsigned values.
  if (d <= 0) return 0;
  if (d >= 4294967295.0) return UINT_MAX;
  return static_cast<FXuint>(d);
}

FXfloat FXFloatVal(const FXWString& s) { return static_cast<FXfloat>(parsed(s)); }
FXdouble FXDoubleVal(const FXWString& s) { return parsed(s); }

// ---- concatenation and comparison ----------------------------------------------------

FXWString operator+(const FXWString& a, const FXWString& b) {
  FXWString r(a);
  r.append(b);
  return r;
}
FXWString operator+(const FXWString& a, const FXwchar* b) {
  FXWString r(a);
  // A length of -1 makes append measure the text up to its NUL; a null pointer adds nothing.
  if (b) r.append(b, -1);
  return r;
}
FXWString operator+(const FXwchar* a, const FXWString& b) {
  FXWString r(a);
  r.append(b);
  return r;
}
FXWString operator+(const FXWString& a, FXwchar c) {
  FXWString r(a);
  r.append(c);
  return r;
}
FXWString operator+(FXwchar c, const FXWString& b) {
  FXWString r(c);
  r.append(b);
  return r;
}

namespace {
FXint sign(FXint v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }
// Makes a null pointer compare equal to an empty text.
const FXwchar* nz(const FXwchar* p) { return p ? p : u""; }
// toLower without an argument follows the default locale, so case-blind results can depend on it.
FXWString lowered(const UnicodeString& s) {
  FXWString r(s);
  r.toLower();
  return r;
}
// A negative n keeps the whole text, and so does an n beyond its length.
FXWString prefix(const UnicodeString& s, FXint n) {
  FXWString r(s);
  if (n >= 0 && r.length() > n) r.truncate(n);
  return r;
}
}  // namespace

// The forms that start with a raw pointer return ICU's result unchanged, so callers should test
// just its sign and not expect -1 or 1. They also stop at the first NUL, whereas two FXWStrings
// are compared over their full lengths.
FXint compare(const FXwchar* a, const FXwchar* b) { return u_strcmp(nz(a), nz(b)); }
FXint compare(const FXwchar* a, const FXWString& b) { return u_strcmp(nz(a), b.text()); }
FXint compare(const FXWString& a, const FXwchar* b) { return sign(a.compare(UnicodeString(nz(b)))); }
FXint compare(const FXWString& a, const FXWString& b) { return sign(a.compare(b)); }
FXint compare(const FXwchar* a, const FXwchar* b, FXint n) { return u_strncmp(nz(a), nz(b), n); }
FXint compare(const FXwchar* a, const FXWString& b, FXint n) { return u_strncmp(nz(a), b.text(), n); }
FXint compare(const FXWString& a, const FXwchar* b, FXint n) {
  return sign(prefix(a, n).compare(prefix(UnicodeString(nz(b)), n)));
}
FXint compare(const FXWString& a, const FXWString& b, FXint n) {
  return sign(prefix(a, n).compare(prefix(b, n)));
}
FXint comparecase(const FXwchar* a, const FXwchar* b) {
  return compare(lowered(UnicodeString(nz(a))), lowered(UnicodeString(nz(b))));
}
FXint comparecase(const FXwchar* a, const FXWString& b) {
  return compare(lowered(UnicodeString(nz(a))), lowered(b));
}
FXint comparecase(const FXWString& a, const FXwchar* b) {
  return compare(lowered(a), lowered(UnicodeString(nz(b))));
}
FXint comparecase(const FXWString& a, const FXWString& b) { return compare(lowered(a), lowered(b)); }
// Both texts are lowered in full before the cut, so n counts lowered units. Lowering can change
// the length: U+0130 becomes two units in most locales.
FXint comparecase(const FXwchar* a, const FXwchar* b, FXint n) {
  return compare(lowered(UnicodeString(nz(a))), lowered(UnicodeString(nz(b))), n);
}
FXint comparecase(const FXwchar* a, const FXWString& b, FXint n) {
  return compare(lowered(UnicodeString(nz(a))), lowered(b), n);
}
FXint comparecase(const FXWString& a, const FXwchar* b, FXint n) {
  return compare(lowered(a), lowered(UnicodeString(nz(b))), n);
}
FXint comparecase(const FXWString& a, const FXWString& b, FXint n) {
  return compare(lowered(a), lowered(b), n);
}

// ---- stream form ---------------------------------------------------------------------

FXStream& operator<<(FXStream& store, const FXWString& s) {
  FXuint n = static_cast<FXuint>(s.length());
  store << n;
  if (n) store.save(reinterpret_cast<const FXushort*>(s.getBuffer()), n);
  return store;
}

FXStream& operator>>(FXStream& store, FXWString& s) {
  FXuint n = 0;
  store >> n;
  // Cleared before the checks, so the early returns below leave an empty string and not the old
  // text.
  s.remove();
  if (store.status() != FXStreamOK || n == 0) return store;
  // A count beyond what the stream holds is a broken stream, not an allocation request.
  if (static_cast<FXulong>(n) * 2 > store.remaining()) {
    // The count is widened before doubling, because 2147483648 times 2 would wrap to 0 in 32 bits
    // and pass the test.
    store.setError(FXStreamFormat);
    return store;
  }
  UChar* buf = s.getBuffer(static_cast<int32_t>(n));
  store.load(reinterpret_cast<FXushort*>(buf), n);
  // A failed read releases the buffer with length 0, so partly loaded units do not show up as
  // text.
  s.releaseBuffer(store.status() == FXStreamOK ? static_cast<int32_t>(n) : 0);
  return store;
}

// ---- code pages ----------------------------------------------------------------------

UConverter* fxgetConverter(const char* codepage) {
  ensure_icu_data();  // the converters' alias table is part of the data package
  if (!codepage || !*codepage) {
    // A failed open leaves the pointer null, so the next call tries again.
    if (!defaultConverter) {
      converterStatus = U_ZERO_ERROR;
      defaultConverter = ucnv_open(nullptr, &converterStatus);
    }
    return defaultConverter;
  }
  // One named converter is kept at a time. Asking for another name closes it, so a returned
  // pointer must not be held across such a call. The null test retries a name whose last open
  // failed.
  if (std::strncmp(codepage, namedConverterName, sizeof(namedConverterName) - 1) != 0 ||
      !namedConverter) {
    if (namedConverter) ucnv_close(namedConverter);
    converterStatus = U_ZERO_ERROR;
    namedConverter = ucnv_open(codepage, &converterStatus);
    std::strncpy(namedConverterName, codepage, sizeof(namedConverterName) - 1);
    namedConverterName[sizeof(namedConverterName) - 1] = '\0';
  }
  return namedConverter;
}

void fxfromUnicode(char*& out, const FXwchar* text, const char* codepage) {
  out = nullptr;
  if (!text) return;
  FXint len = fxstrlen(text);
  // Three bytes per unit is enough for UTF-8, where a surrogate pair takes 4 bytes for its two
  // units; 5 units reserve 16 bytes with the NUL.
  std::size_t cap = 3 * static_cast<std::size_t>(len) + 1;
  out = new char[cap];
  // Terminated before the converter is looked up, so an unknown code page still yields a valid
  // empty array for the caller to free.
  out[0] = '\0';
  UConverter* cnv = fxgetConverter(codepage);
  if (!cnv) return;
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(cnv, out, static_cast<int32_t>(cap), text, len, &status);
  // A failed conversion, or one that leaves no room for the NUL, gives an empty string rather than
  // a cut one.
  if (U_FAILURE(status) || n < 0 || static_cast<std::size_t>(n) >= cap) n = 0;
  out[n] = '\0';
}

void fxtoUnicode(FXwchar*& out, const char* bytes, const char* codepage) {
  out = nullptr;
  if (!bytes) return;
  std::size_t len = std::strlen(bytes);
  // Reserves one unit per input byte plus the NUL; a conversion that needs more ends as an empty
  // string below.
  out = new FXwchar[len + 1];
  out[0] = 0;
  UConverter* cnv = fxgetConverter(codepage);
  if (!cnv) return;
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(cnv, out, static_cast<int32_t>(len + 1), bytes,
                            static_cast<int32_t>(len), &status);
  if (U_FAILURE(status) || n < 0 || static_cast<std::size_t>(n) > len) n = 0;
  out[n] = 0;
}

FXFormattable::~FXFormattable() = default;
