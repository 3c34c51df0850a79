// FXWString: sections, searches, formatting with typed arguments, number conversion in
// both directions, comparison, the stream form (bounded by what the stream holds) and
// code-page conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>

#include "toolkit/FXStream.h"
#include "toolkit/FXWString.h"

namespace {

std::string u8(const FXWString& s) { return s.utf8(); }

TEST(WString, SectionsBeforeAndAfter) {
  FXWString cmd(u"Save\tSave the file");
  EXPECT_EQ(u8(cmd.section(0, '\t')), "Save");
  EXPECT_EQ(u8(cmd.section(1, '\t')), "Save the file");
  EXPECT_EQ(u8(cmd.section(2, '\t')), "");
  EXPECT_EQ(u8(FXWString(u"no tabs").section(1, '\t')), "");
  EXPECT_EQ(u8(FXWString(u"&Open\tOpen a file").section(0, '\t', '&')), "Open");
  EXPECT_EQ(u8(FXWString(u"A&&B").section(0, '\t', '&')), "AB");

  FXWString p(u"a/b/c");
  struct Case {
    int n;
    const char* before;
    const char* after;
  } cases[] = {{1, "a", "b/c"}, {-1, "a/b", "c"}, {3, "a/b/c", ""}, {-3, "", "a/b/c"}, {0, "", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(u8(p.before('/', c.n)), c.before) << c.n;
    EXPECT_EQ(u8(p.after('/', c.n)), c.after) << c.n;
  }
  // The forward scans stop at an embedded NUL.
  const FXwchar withNul[] = {'a', 0, '/', 'b'};
  EXPECT_EQ(FXWString(withNul, 4).before('/', 1).length(), 1);
}

TEST(WString, FindAndRfind) {
  FXWString s(u"abcabc");
  EXPECT_EQ(s.find('b'), 1);
  EXPECT_EQ(s.find('b', 2), 4);
  EXPECT_EQ(s.find('z'), -1);
  EXPECT_EQ(s.find('a', -5), 0);  // pinned into the text
  EXPECT_EQ(s.find(u"ca"), 2);
  EXPECT_EQ(s.find(u""), -1);
  EXPECT_EQ(s.rfind('a', 6), 3);
  EXPECT_EQ(s.rfind('a', 3), 0);
  EXPECT_EQ(s.rfind('a', 0), -1);
  EXPECT_EQ(s.rfind(u"bcx", 2, 6), 4);
  EXPECT_EQ(s.rfind(u"bc", 2, 4), 1);
}

TEST(WString, PrependAndConcatenation) {
  FXWString s(u"b");
  s.prepend(FXWString(u"a")).prepend('-').prepend('*', 2);
  EXPECT_EQ(u8(s), "**-ab");
  EXPECT_EQ(u8(FXWString(u"x") + u"y"), "xy");
  EXPECT_EQ(u8(static_cast<const FXwchar*>(nullptr) + FXWString(u"y")), "y");
  EXPECT_EQ(u8(FXWString(u"x") + FXwchar('!')), "x!");
  EXPECT_EQ(u8(FXWString(L"wide\u00e9")), "wide\u00e9");
}

TEST(WString, FormatTakesArgumentsByTheirRealType) {
  EXPECT_EQ(u8(FXWString().format(L"%d%%", 50)), "50%");
  EXPECT_EQ(u8(FXWString().format(L"%5.1f|%-4d|%x", 2.25, 7, 255u)), "  2.2|7   |ff");
  // In a UTF-16 format "%s" is a UTF-16 text: the child-title case of the MDI window menu.
  const FXwchar* title = u"Disk \u00e9";
  EXPECT_EQ(u8(FXWString().format(u"&%d %s", 3, title)), "&3 Disk \u00e9");
  EXPECT_EQ(u8(FXWString().format(u"%ls/%hs", L"wide", "narrow")), "wide/narrow");
  EXPECT_EQ(u8(FXWString().format(u"%%s %s", u"x")), "%s x");
  EXPECT_EQ(u8(FXWString().format(u"[%-5s][%.2s]", u"ab", u"xyz")), "[ab   ][xy]");
  EXPECT_EQ(u8(FXWString().format(u"%s", static_cast<const FXwchar*>(nullptr))), "(null)");
  // Long output is not cut at a fixed scratch size.
  FXWString big;
  big.format(L"%40000d", 1);
  EXPECT_EQ(big.length(), 40000);
}

TEST(WString, NumbersToText) {
  EXPECT_EQ(u8(FXStringVal(255, 16)), "FF");
  EXPECT_EQ(u8(FXStringVal(0, 2)), "0");
  EXPECT_EQ(u8(FXStringVal(-1, 16)), "FFFFFFFF");
  EXPECT_EQ(u8(FXStringVal(255u, 2)), "11111111");
  EXPECT_EQ(u8(FXStringVal(1.5, 2, 0)), "1.50");
  EXPECT_EQ(u8(FXStringVal(1.5, 2, 2)), "1.50E+00");
  // Bases outside 2..16 are clamped rather than dividing by zero or overrunning the table.
  EXPECT_EQ(u8(FXStringVal(5, 0)), "101");
  EXPECT_EQ(u8(FXStringVal(255, 40)), "FF");
  // Base 10 goes through the locale; unsigned values above 2^31 keep their sign.
  EXPECT_EQ(FXUIntVal(FXStringVal(3000000000u)), 3000000000u);
  EXPECT_EQ(FXIntVal(FXStringVal(-1234567)), -1234567);
}

TEST(WString, TextToNumbers) {
  struct Case {
    const char16_t* text;
    int value;
    bool ok;
  } cases[] = {{u" 42", 42, false}, {u"42", 42, true}, {u"4x", 4, false},
               {u"\u00e44", 0, false}, {u"", 0, false}, {u"-17", -17, true}};
  for (const Case& c : cases) {
    bool ok = !c.ok;
    EXPECT_EQ(FXWString(c.text).toInt(10, &ok), c.value);
    EXPECT_EQ(ok, c.ok);
  }
  bool ok = false;
  EXPECT_EQ(FXWString(u"ff").toUInt(16, &ok), 255u);
  EXPECT_TRUE(ok);
  EXPECT_EQ(FXIntVal(FXWString(u"12")), 12);
  EXPECT_EQ(FXIntVal(FXWString(u"abc")), 0);
  EXPECT_EQ(FXIntVal(FXWString(u"12")), 12);  // a failed parse has no lasting effect
  EXPECT_DOUBLE_EQ(FXDoubleVal(FXWString(u"2.5")), 2.5);
  EXPECT_EQ(FXIntVal(FXWString(u"2.9")), 2);
}

TEST(WString, Comparison) {
  EXPECT_LT(compare(u"abc", u"abd"), 0);
  EXPECT_EQ(compare(FXWString(u"abc"), FXWString(u"abc")), 0);
  EXPECT_EQ(compare(FXWString(u"b"), u"a"), 1);
  EXPECT_EQ(compare(FXWString(u"abcX"), FXWString(u"abcY"), 3), 0);
  EXPECT_EQ(comparecase(FXWString(u"HeLLo"), u"hello"), 0);
  EXPECT_EQ(comparecase(static_cast<const FXwchar*>(nullptr), u""), 0);
  EXPECT_EQ(comparecase(FXWString(u"ABx"), FXWString(u"aby"), 2), 0);
}

TEST(WString, StreamFormIsSymmetricAndBounded) {
  FXMemoryStream out;
  out.open(FXStreamSave);
  out << FXWString(u"abc") << FXWString();
  const FXuchar expect[] = {3, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 0, 0, 0, 0};
  ASSERT_EQ(out.size(), sizeof(expect));
  EXPECT_EQ(std::memcmp(out.data(), expect, sizeof(expect)), 0);

  FXMemoryStream in;
  in.open(FXStreamLoad, out.data(), out.size());
  FXWString a(u"x"), b(u"y");
  in >> a >> b;
  EXPECT_EQ(u8(a), "abc");  // a load replaces the content
  EXPECT_EQ(b.length(), 0);

  // Swapped streams swap on save and load alike.
  FXMemoryStream sw;
  sw.open(FXStreamSave);
  sw.swapBytes(true);
  sw << FXWString(u"\u0102");
  const FXuchar swapped[] = {0, 0, 0, 1, 0x01, 0x02};
  ASSERT_EQ(sw.size(), sizeof(swapped));
  EXPECT_EQ(std::memcmp(sw.data(), swapped, sizeof(swapped)), 0);
  FXMemoryStream swin;
  swin.open(FXStreamLoad, sw.data(), sw.size());
  swin.swapBytes(true);
  FXWString back;
  swin >> back;
  EXPECT_EQ(back, FXWString(u"\u0102"));

  // A count larger than the data left is refused without allocating it.
  const FXuchar huge[] = {0xff, 0xff, 0xff, 0x7f, 'a', 0};
  FXMemoryStream bad;
  bad.open(FXStreamLoad, huge, sizeof(huge));
  FXWString c(u"keep");
  bad >> c;
  EXPECT_EQ(bad.status(), FXStreamFormat);
  EXPECT_EQ(c.length(), 0);
}

TEST(WString, CodePages) {
  char* bytes = nullptr;
  fxfromUnicode(bytes, u"\u00e9t\u00e9", "ISO-8859-1");
  ASSERT_NE(bytes, nullptr);
  EXPECT_STREQ(bytes, "\xe9t\xe9");
  FXwchar* units = nullptr;
  fxtoUnicode(units, bytes, "ISO-8859-1");
  EXPECT_EQ(FXWString(units), FXWString(u"\u00e9t\u00e9"));
  delete[] bytes;
  delete[] units;
  fxfromUnicode(bytes, nullptr, nullptr);
  EXPECT_EQ(bytes, nullptr);
  // A code-page name longer than the cache is compared and stored bounded.
  std::string longName(400, 'x');
  EXPECT_EQ(fxgetConverter(longName.c_str()), nullptr);
  EXPECT_NE(fxgetConverter("UTF-8"), nullptr);
}

}  // namespace
