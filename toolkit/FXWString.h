// FXWString: the toolkit's one string type, UTF-16 on ICU's UnicodeString, with the string
// operations that widgets expect (sections, searches, printf-style formatting, number
// conversion, case-blind comparison and a stream form), and FXFormattable, the argument
// type of message formatting.
//
// Formatting (format, vformat and the wide-character layer) runs on our own conversion
// walker, so every argument is taken by its real type:
//   - in a UTF-16 format, "%s" takes a UTF-16 text pointer (const FXwchar*), "%ls" a
//     platform wide string (const wchar_t*) and "%hs" an 8-bit (UTF-8) string;
//   - in a platform wide format, "%s" takes an 8-bit (UTF-8) string and "%ls" a wide one,
//     as the standard wide printf does;
//   - "%c" takes a code unit, "%n" is not supported (it writes nothing), "%%" is a percent.
// A null string argument prints "(null)". The result grows as needed (no fixed scratch).
#pragma once

#include <cstdarg>
#include <string>

#include <unicode/fmtable.h>
#include <unicode/numfmt.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include "toolkit/fxdefs.h"

class FXStream;

class FXWString : public icu::UnicodeString {
public:
  FXWString() = default;
  FXWString(const FXWString& s) = default;
  FXWString(FXWString&& s) = default;
  FXWString(const icu::UnicodeString& s) : icu::UnicodeString(s) {}
  FXWString(const FXwchar* text) : icu::UnicodeString(text ? text : u"") {}
  FXWString(const FXwchar* text, FXint len) : icu::UnicodeString(text, text ? len : 0) {}
  explicit FXWString(FXwchar c) : icu::UnicodeString(c) {}
  // Each 32-bit unit is stored truncated to its low 16 bits.
  FXWString(const wchar_t* text);
  virtual ~FXWString();

  FXWString& operator=(const FXWString& s) = default;
  FXWString& operator=(FXWString&& s) = default;
  FXWString& operator=(const FXwchar* text) {
    setTo(text ? text : u"", -1);
    return *this;
  }

  // Overwrites the characters where this string keeps them, then empties it: for secrets,
  // whose buffers are otherwise freed or reused with the characters still in them.
  void wipe();

  // The NUL-terminated buffer (valid until the string changes).
  const FXwchar* text() const;
  // UTF-8 copy, for byte interfaces and diagnostics.
  std::string utf8() const;
  static FXWString fromUtf8(const char* bytes);

  FXWString section(FXint nth, FXwchar delim) const;
  FXWString section(FXint nth, FXwchar delim, FXwchar strip) const;
  FXWString before(FXwchar c, FXint n = 1) const;
  FXWString after(FXwchar c, FXint n = 1) const;
  FXint find(FXwchar c, FXint pos = 0) const;
  FXint find(const FXwchar* substr, FXint pos = 0) const;
  FXint rfind(FXwchar c, FXint pos) const;
  FXint rfind(FXwchar c) const { return rfind(c, length()); }
  FXint rfind(const FXwchar* substr, FXint n, FXint pos) const;

  FXWString& prepend(const FXWString& s);
  FXWString& prepend(FXwchar c);
  FXWString& prepend(FXwchar c, FXint n);

  FXWString& format(const wchar_t* fmt, ...);
  FXWString& format(const FXwchar* fmt, ...);
  FXWString& vformat(const FXwchar* fmt, va_list args);
  FXWString& vformat(const wchar_t* fmt, va_list args);

  FXint toInt(FXint base = 10, bool* ok = nullptr) const;
  FXuint toUInt(FXint base = 10, bool* ok = nullptr) const;
};

FXWString operator+(const FXWString& a, const FXWString& b);
FXWString operator+(const FXWString& a, const FXwchar* b);
FXWString operator+(const FXwchar* a, const FXWString& b);
FXWString operator+(const FXWString& a, FXwchar c);
FXWString operator+(FXwchar c, const FXWString& b);

FXint compare(const FXwchar* a, const FXwchar* b);
FXint compare(const FXwchar* a, const FXWString& b);
FXint compare(const FXWString& a, const FXwchar* b);
FXint compare(const FXWString& a, const FXWString& b);
FXint compare(const FXwchar* a, const FXwchar* b, FXint n);
FXint compare(const FXwchar* a, const FXWString& b, FXint n);
FXint compare(const FXWString& a, const FXwchar* b, FXint n);
FXint compare(const FXWString& a, const FXWString& b, FXint n);
FXint comparecase(const FXwchar* a, const FXwchar* b);
FXint comparecase(const FXwchar* a, const FXWString& b);
FXint comparecase(const FXWString& a, const FXwchar* b);
FXint comparecase(const FXWString& a, const FXWString& b);
FXint comparecase(const FXwchar* a, const FXwchar* b, FXint n);
FXint comparecase(const FXwchar* a, const FXWString& b, FXint n);
FXint comparecase(const FXWString& a, const FXwchar* b, FXint n);
FXint comparecase(const FXWString& a, const FXWString& b, FXint n);

// Numbers to text. Base 10 uses the locale's number format; other bases print the value's
// digits in upper case. Bases outside 2..16 are clamped into that range with a warning.
FXWString FXStringVal(FXint value, FXint base = 10);
FXWString FXStringVal(FXuint value, FXint base = 10);
// mode 0 fixed ("%.*f"), 1 general ("%.*G"), 2 exponent ("%.*E").
FXWString FXStringVal(FXfloat value, FXint prec = 6, FXuchar mode = 1);
FXWString FXStringVal(FXdouble value, FXint prec = 6, FXuchar mode = 1);

// Text to numbers through the locale's number format; 0 when the text does not parse.
// Non-integral numbers are truncated towards zero for the integer forms and clamped to
// the result type's range.
FXint FXIntVal(const FXWString& s);
FXuint FXUIntVal(const FXWString& s);
FXfloat FXFloatVal(const FXWString& s);
FXdouble FXDoubleVal(const FXWString& s);

// Stream form: a 32-bit unit count and the units, 2 bytes each, byte-swapped on save and
// load alike when the stream swaps. A load replaces the content and never takes more units
// than the stream holds.
FXStream& operator<<(FXStream& store, const FXWString& s);
FXStream& operator>>(FXStream& store, FXWString& s);

// The process-wide number format of the default locale, made by the first call (after
// the Unicode data are in place); fxnumberFormat stays null until then.
icu::NumberFormat* fxgetNumberFormat();
extern icu::NumberFormat* fxnumberFormat;

// Code-page conversion; the results are new[] arrays that the caller frees with delete[].
void fxfromUnicode(char*& out, const FXwchar* text, const char* codepage);
void fxtoUnicode(FXwchar*& out, const char* bytes, const char* codepage);
// The cached converter for a code page, or the default converter for null.
UConverter* fxgetConverter(const char* codepage);

// Length of a NUL-terminated UTF-16 text; 0 for null.
FXint fxstrlen(const FXwchar* text);

// The formatting walker behind format, vformat and the wide-character layer.
void fxformatInto(icu::UnicodeString& out, const FXwchar* fmt, va_list args);
void fxformatInto(icu::UnicodeString& out, const wchar_t* fmt, va_list args);

class FXFormattable : public icu::Formattable {
public:
  FXFormattable() = default;
  FXFormattable(FXint value) : icu::Formattable(static_cast<int32_t>(value)) {}
  FXFormattable(const FXWString& s) : icu::Formattable(s) {}
  FXFormattable(const FXFormattable& f) = default;
  FXFormattable& operator=(const FXFormattable& f) = default;
  virtual ~FXFormattable();
};
