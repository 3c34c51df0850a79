// Numbers, sizes and messages: the size unit and fraction-digit choices, sizes in the
// locale's number format, messages with any number of arguments whose texts come out
// verbatim, ICU's apostrophe rules as the catalogue relies on them, and the operation
// line whose operation text is itself a pattern.
#include <gtest/gtest.h>

#include <clocale>

#include "resources/format.h"

namespace {

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

class Formatting : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(init_number_formats("en_US")); }
  void TearDown() override { free_number_formats(); }

  std::string message(const char* pattern, std::vector<icu::Formattable> args, UErrorCode* out = nullptr) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result;
    format_message(icu::UnicodeString::fromUTF8(pattern), args.data(), static_cast<int32_t>(args.size()),
                   result, status);
    if (out) *out = status;
    return U_SUCCESS(status) ? utf8(result) : std::string("<") + u_errorName(status) + ">";
  }
};

}  // namespace

TEST_F(Formatting, SizeUnitsAndDigits) {
  EXPECT_EQ(choose_size_unit(999, 0), 0);
  EXPECT_EQ(choose_size_unit(1000, 0), 1);
  EXPECT_EQ(choose_size_unit(0, 2), 2);
  EXPECT_EQ(choose_size_unit(1023.0 * 1024, 0), 2);
  EXPECT_EQ(choose_size_unit(999.0 * 1024 * 1024 * 1024 + 1, 0), 4);
  EXPECT_EQ(choose_size_unit(1e30, 0), 4);
  EXPECT_EQ(choose_size_decimals(9.99, 0, 1000), 3u);
  EXPECT_EQ(choose_size_decimals(10, 0, 1000), 2u);
  EXPECT_EQ(choose_size_decimals(999.9, 0, 1000), 1u);
  EXPECT_EQ(choose_size_decimals(1000, 0, 1000), 0u);
  EXPECT_EQ(choose_size_decimals(9.99, 0, 2), 2u);
  EXPECT_EQ(choose_size_decimals(5 * 1024.0 * 1024, SIZE_UNIT_AUTO, 1000), 3u);
  EXPECT_EQ(choose_size_decimals(1, 0, static_cast<unsigned>(-1)), 3u);
  EXPECT_EQ(size_unit_value(3), 1024.0 * 1024 * 1024);
  EXPECT_EQ(size_unit_limit(1), 999.0 * 1024);
  EXPECT_EQ(icu::UnicodeString(size_unit_label(0)), icu::UnicodeString(u" bytes"));
}

TEST_F(Formatting, SizesInTheLocale) {
  const struct { double bytes; int unit; int digits; const char* want; } cases[] = {
      {0, SIZE_UNIT_AUTO, -1, "0 bytes"},
      {1047552, SIZE_UNIT_AUTO, -1, "0.999 MB"},
      {1048576, SIZE_UNIT_AUTO, -1, "1 MB"},
      {1536, 1, -1, "1.5 KB"},
      {1536, 1, 0, "2 KB"},
      {123456789, 0, -1, "123,456,789 bytes"},
      {5.5 * 1024 * 1024 * 1024 * 1024, SIZE_UNIT_AUTO, -1, "5.5 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8(format_size(c.bytes, c.unit, c.digits)), c.want) << c.bytes;
  EXPECT_EQ(utf8(format_percent(0.25)), "25%");
  EXPECT_EQ(utf8(format_default_number(1234.5)), "1,234.5");
  EXPECT_EQ(utf8(format_number(1, nullptr)), "");
  EXPECT_EQ(get_fraction_format(4), nullptr);
}

TEST_F(Formatting, SizesFollowTheLocale) {
  ASSERT_TRUE(init_number_formats("de_DE"));
  EXPECT_EQ(utf8(format_size(1536, 1, -1)), "1,5 KB");
  EXPECT_EQ(utf8(format_size(123456789, 0, -1)), "123.456.789 bytes");
}

// The C library keeps its own number format whatever the environment says.
TEST_F(Formatting, CLibraryNumbersStayInTheCLocale) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
  EXPECT_STREQ(buffer, "1.5");
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}

TEST_F(Formatting, MessagesTakeAnyNumberOfArgumentsVerbatim) {
  std::vector<icu::Formattable> twelve;
  std::string pattern, want;
  for (int i = 0; i < 12; ++i) {
    twelve.emplace_back(icu::UnicodeString::fromUTF8("a" + std::to_string(i)));
    pattern += "{" + std::to_string(i) + "} ";
    want += "a" + std::to_string(i) + " ";
  }
  EXPECT_EQ(message(pattern.c_str(), twelve), want);
  // Argument texts holding quotes and braces are not read as patterns.
  EXPECT_EQ(message("label: {0}", {icu::Formattable(icu::UnicodeString(u"it's {x}"))}), "label: it's {x}");
  EXPECT_EQ(message("{0} and {1}", {icu::Formattable(icu::UnicodeString(u"'{0}'")), icu::Formattable(7)}),
            "'{0}' and 7");
  // Numbers in placeholders use the locale.
  EXPECT_EQ(message("{0} sectors", {icu::Formattable(1234567)}), "1,234,567 sectors");
  EXPECT_EQ(message("{0,number,integer} s", {icu::Formattable(42)}), "42 s");
}

// How ICU reads apostrophes and braces in catalogue texts.
TEST_F(Formatting, ApostropheAndBraceRules) {
  icu::Formattable x(icu::UnicodeString(u"X"));
  const struct { const char* pattern; const char* want; } cases[] = {
      {"don't {0}", "don't X"},       // a lone apostrophe is text
      {"it''s {0}", "it's X"},        // a doubled one is one apostrophe
      {"'{0}' is {0}", "{0} is X"},   // an apostrophe before a brace quotes it
      {"a ’ b {0}", "a ’ b X"},       // the typographic apostrophe is plain text
      {"{0}!", "X!"},
  };
  for (const auto& c : cases) EXPECT_EQ(message(c.pattern, {x}), c.want) << c.pattern;
  // Unbalanced braces are an error, never text dropped silently.
  UErrorCode status;
  message("open {0", {x}, &status);
  EXPECT_TRUE(U_FAILURE(status));
  std::string closing = message("close } here {0}", {x}, &status);
  EXPECT_TRUE(U_FAILURE(status) || closing == "close } here X") << closing;
}

TEST_F(Formatting, OperationLineExpandsItsOperationText) {
  std::vector<icu::Formattable> args(10);
  args[0] = icu::Formattable(3);
  args[3] = icu::Formattable(icu::UnicodeString(u"Copy disk {4} to disk {8}"));
  args[4] = icu::Formattable(1);
  args[8] = icu::Formattable(2);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString result;
  format_nested_message(u"{0}. {3}", args.data(), 10, 3, result, status);
  ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  EXPECT_EQ(utf8(result), "3. Copy disk 1 to disk 2");
}

TEST_F(Formatting, LabelConvertersOpen) {
  EXPECT_NE(label_converter(), nullptr);
  EXPECT_NE(linux_label_converter(), nullptr);
  EXPECT_NE(text_converter(), nullptr);
  free_number_formats();
  EXPECT_EQ(get_number_format(), nullptr);
}
