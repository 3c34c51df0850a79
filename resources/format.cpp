/*
 * Holds one shared set of ICU number, percent and fraction formats and three converters opened on
 * demand, and turns numbers, sizes and messages into text with them. init_number_formats has to
 * run before numbers are formatted, since a missing format yields empty text instead of an error.
 * The getters lend pointers into this state, which end with the next init_number_formats or
 * free_number_formats. A size passes through the choice of unit, then of digits, to the fraction
 * format with that many digits.
 */
#include "resources/format.h"

#include <clocale>
#include <cmath>
#include <memory>
#include <string>

#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/msgfmt.h>

#include "resources/icu_data.h"

namespace {

std::unique_ptr<icu::NumberFormat> number_format;
std::unique_ptr<icu::NumberFormat> percent_format;
// Indexed by the largest number of fraction digits; a slot stays null when its format could not be
// made.
std::unique_ptr<icu::NumberFormat> fraction_formats[4];
UConverter* converters[3] = {nullptr, nullptr, nullptr};
const char* code_page_name = nullptr;  // null: the converter of the process locale

const char16_t* const unit_labels[5] = {u" bytes", u" KB", u" MB", u" GB", u" TB"};

// The ICU locale of a C library locale name: "de_DE.UTF-8@euro" -> "de_DE@euro";
// "C" and "POSIX" -> en_US_POSIX.
icu::Locale locale_of(const char* name) {
  std::string n = name ? name : "C";
  if (n.empty() || n == "C" || n == "POSIX" || n.rfind("C.", 0) == 0) return icu::Locale("en_US_POSIX");
  // The modifier is set aside before the cut at the dot because it follows the code page: cutting
  // "de_DE.UTF-8@euro" at the dot first would lose "@euro".
  std::string modifier;
  if (size_t at = n.find('@'); at != std::string::npos) {
    modifier = n.substr(at);
    n.erase(at);
  }
  if (size_t dot = n.find('.'); dot != std::string::npos) n.erase(dot);
  return icu::Locale((n + modifier).c_str());
}

// A failed open leaves the slot null, so the next call tries again. The slots do not share a
// converter, because an ICU converter carries state from one call to the next.
UConverter* open_converter(int slot) {
  if (!converters[slot]) {
    ensure_icu_data();
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open(code_page_name, &status);
    if (U_FAILURE(status)) {
      if (c) ucnv_close(c);
      c = nullptr;
    }
    converters[slot] = c;
  }
  return converters[slot];
}

}  // namespace

void free_number_formats() {
  number_format.reset();
  percent_format.reset();
  for (auto& f : fraction_formats) f.reset();
  for (auto& c : converters) {
    if (c) ucnv_close(c);
    c = nullptr;
  }
}

bool init_number_formats(const char* locale_id) {
  free_number_formats();
  ensure_icu_data();
  std::setlocale(LC_ALL, "");
  // Without `locale_id` the LC_NUMERIC name has to be read before the category goes back to "C"
  // below, or the result would be en_US_POSIX whatever the environment says.
  icu::Locale locale = locale_id ? icu::Locale(locale_id) : locale_of(std::setlocale(LC_NUMERIC, nullptr));
  // The C library keeps reading and writing numbers with a '.'.
  std::setlocale(LC_NUMERIC, "C");
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(locale, status);
  bool ok = true;
  // ICU calls return at once when entered with a failed status, so it is cleared before each
  // creation; one failure then does not take the other formats with it.
  status = U_ZERO_ERROR;
  number_format.reset(icu::NumberFormat::createInstance(locale, status));
  if (U_FAILURE(status)) number_format.reset();
  status = U_ZERO_ERROR;
  percent_format.reset(icu::NumberFormat::createPercentInstance(locale, status));
  if (U_FAILURE(status)) percent_format.reset();
  ok = number_format && percent_format;
  for (int d = 0; d < 4; ++d) {
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> f(icu::NumberFormat::createInstance(locale, status));
    auto* decimal = dynamic_cast<icu::DecimalFormat*>(f.get());
    if (U_FAILURE(status) || !decimal) {
      ok = false;
      continue;
    }
    // A maximum only, so trailing zeros are dropped: 2.5 in the three-digit format stays 2.5.
    decimal->setMaximumFractionDigits(d);
    fraction_formats[d] = std::move(f);
  }
  return ok;
}

icu::NumberFormat* get_number_format() { return number_format.get(); }
icu::NumberFormat* get_percent_format() { return percent_format.get(); }
icu::NumberFormat* get_fraction_format(int digits) {
  return digits >= 0 && digits < 4 ? fraction_formats[digits].get() : nullptr;
}

icu::UnicodeString format_number(double value, icu::NumberFormat* format) {
  icu::UnicodeString out;
  if (format) format->format(value, out);
  return out;
}

icu::UnicodeString format_default_number(double value) { return format_number(value, get_number_format()); }
icu::UnicodeString format_percent(double value) { return format_number(value, get_percent_format()); }

double size_unit_value(int unit) { return std::ldexp(1.0, 10 * unit); }
double size_unit_limit(int unit) { return 999.0 * size_unit_value(unit); }
const char16_t* size_unit_label(int unit) { return unit >= 0 && unit < 5 ? unit_labels[unit] : u""; }

// The limit is 999 units, not 1024, which keeps values below the TB range to three integer digits:
// 1000 bytes exceed 999 and become 0.977 KB.
int choose_size_unit(double bytes, int smallest) {
  int unit = 4;
  for (int u = 0; u < 4; ++u)
    if (bytes <= size_unit_limit(u)) {
      unit = u;
      break;
    }
  return unit > smallest ? unit : smallest;
}

unsigned choose_size_decimals(double bytes, int unit, unsigned maximum) {
  if (unit == SIZE_UNIT_AUTO) unit = choose_size_unit(bytes, 0);
  double v = bytes / size_unit_value(unit);
  unsigned digits = v >= 1000 ? 0 : v >= 100 ? 1 : v >= 10 ? 2 : 3;
  return digits < maximum ? digits : maximum;
}

icu::UnicodeString format_size(double bytes, int unit, int digits) {
  if (unit == SIZE_UNIT_AUTO) unit = choose_size_unit(bytes, 0);
  if (unit < 0 || unit > 4) unit = 0;
  // 1000 sets no real cap, as the choice gives at most 3. A caller's own count has to be 0 to 3,
  // since another finds no format and leaves the label alone.
  if (digits == -1) digits = static_cast<int>(choose_size_decimals(bytes, unit, 1000));
  icu::UnicodeString out = format_number(bytes / size_unit_value(unit), get_fraction_format(digits));
  out.append(icu::UnicodeString(size_unit_label(unit)));
  return out;
}

icu::UnicodeString& format_message(const icu::UnicodeString& pattern,
                                   const icu::Formattable* arguments, int32_t count,
                                   icu::UnicodeString& result, UErrorCode& status) {
  return icu::MessageFormat::format(pattern, arguments, count, result, status);
}

icu::UnicodeString& format_nested_message(const icu::UnicodeString& pattern,
                                          const icu::Formattable* arguments, int32_t count,
                                          int32_t nested, icu::UnicodeString& result,
                                          UErrorCode& status) {
  if (U_FAILURE(status)) return result;
  if (nested < 0 || nested >= count || arguments[nested].getType() != icu::Formattable::kString)
    return format_message(pattern, arguments, count, result, status);
  // With pattern "{0}: {1}", `nested` 0 and arguments "Move {1}" and "sda1", this first pass gives
  // "Move sda1" and the second "Move sda1: sda1". It writes to a separate string so that a failure
  // leaves `result` untouched.
  icu::UnicodeString inner;
  format_message(arguments[nested].getString(), arguments, count, inner, status);
  if (U_FAILURE(status)) return result;
  std::unique_ptr<icu::Formattable[]> copy(new icu::Formattable[count]);
  for (int32_t i = 0; i < count; ++i) copy[i] = arguments[i];
  copy[nested].setString(inner);
  return format_message(pattern, copy.get(), count, result, status);
}

UConverter* text_converter() { return open_converter(0); }
UConverter* label_converter() { return open_converter(1); }
UConverter* linux_label_converter() { return open_converter(2); }
