// Numbers, percentages and disk sizes in the user's locale, catalogue messages with
// their arguments, and the code-page converters for volume labels. GUI thread only.
#pragma once

#include <unicode/fmtable.h>
#include <unicode/numfmt.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

// Sets the process locale from the environment (LC_NUMERIC stays "C" for the C
// library's own number input and output), makes the locale's number, percent and
// fraction formats and fills the size tables. False when any format is missing; the
// others stay usable. May be called again: it frees and rebuilds everything.
// `locale` (an ICU locale id) replaces the process locale for the formats when given.
bool init_number_formats(const char* locale = nullptr);
void free_number_formats();

icu::NumberFormat* get_number_format();
icu::NumberFormat* get_percent_format();
// A decimal format with at most `digits` (0-3) fraction digits; null for other digits.
icu::NumberFormat* get_fraction_format(int digits);

// Empty when the format is null.
icu::UnicodeString format_number(double value, icu::NumberFormat* format);
icu::UnicodeString format_default_number(double value);
icu::UnicodeString format_percent(double value);

// Units 0-4: bytes, KB, MB, GB, TB, each 1024 times the one before.
constexpr int SIZE_UNIT_AUTO = 5;
double size_unit_value(int unit);
double size_unit_limit(int unit);  // 999 units
const char16_t* size_unit_label(int unit);

// The first unit that holds `bytes` within its limit, at most 4, never below `smallest`.
int choose_size_unit(double bytes, int smallest);
// Fraction digits for `bytes` in `unit` (5: chosen first): 0 from 1000 up, 1 from 100,
// 2 from 10, else 3; never above `maximum`.
unsigned choose_size_decimals(double bytes, int unit, unsigned maximum);
// The scaled number followed by the unit label; unit 5 and digits -1 choose.
icu::UnicodeString format_size(double bytes, int unit, int digits);

// Formats a catalogue pattern with ICU's MessageFormat (any number of arguments,
// nested sub-messages, apostrophe quoting as ICU defines it) and appends the output to
// `result`. Argument texts are inserted as they are, never read as patterns.
icu::UnicodeString& format_message(const icu::UnicodeString& pattern,
                                   const icu::Formattable* arguments, int32_t count,
                                   icu::UnicodeString& result, UErrorCode& status);

// For a pattern one of whose arguments is itself a pattern over the same arguments
// (an operation line whose operation text names the line's values): formats argument
// `nested` with all the arguments first, then `pattern` with that text in its place.
icu::UnicodeString& format_nested_message(const icu::UnicodeString& pattern,
                                          const icu::Formattable* arguments, int32_t count,
                                          int32_t nested, icu::UnicodeString& result,
                                          UErrorCode& status);

// Converters of the process locale's code page for FAT/HPFS and ext2/ext3 labels;
// opened on first use, null when none can be opened.
UConverter* label_converter();
UConverter* linux_label_converter();
UConverter* text_converter();
