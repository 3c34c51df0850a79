// The message catalogue: the compiled "recover.msg" holds all 1528 entries of the text
// source, every message the GUI names has text with the placeholders it is formatted
// with, every text is a valid ICU pattern, the build is byte-identical between runs,
// and a malformed catalogue is refused (by the loader here, and before main with one
// line on standard error in a program linked like the real one).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <sys/wait.h>

#include <unicode/msgfmt.h>

#include "resources/catalog.h"
#include "resources/memory_file.h"
#include "resources/posix.h"
#include "tests/fixture/image.h"
#include "tests/resources/support.h"

namespace {

// The text source read independently of the compiler: number -> UTF-8 text.
std::map<int, std::string> read_source() {
  // Numbers the source does not mention stay out of the map; the round-trip test then expects an
  // empty text for them.
  std::map<int, std::string> out;
  std::istringstream in(support::read_file(QV_CATALOG_SOURCE));
  std::string line;
  while (std::getline(in, line)) {
    // Only a '#' in the first column makes a comment line; a text after the tab may contain one.
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    std::string text, raw = line.substr(tab + 1);
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '\\') { text.push_back(raw[i]); continue; }
      // Steps onto the letter after the backslash, so the loop's own ++i then moves past the whole
      // escape. A letter not handled below adds nothing here; the compiler has to reject it, which
      // CompilerRejectsMalformedSources checks.
      char e = raw[++i];
      if (e == 'n') text.push_back('\n');
      else if (e == 't') text.push_back('\t');
      else if (e == '\\') text.push_back('\\');
      else if (e == 'u') {
        icu::UnicodeString(static_cast<UChar>(std::stoi(raw.substr(i + 1, 4), nullptr, 16))).toUTF8String(text);
        i += 4;
      }
    }
    // A number given twice would keep its last text here, but the compiler refuses such a source.
    out[std::stoi(line.substr(0, tab))] = text;
  }
  return out;
}

// Keeps the block and the table filled from it together for as long as a test reads texts. The
// destructor also runs after a refused load, so the loader must leave block.text null or pointing
// to an array it allocated with new[].
struct loaded {
  ~loaded() { delete[] block.text; }  // the program keeps its block; a test frees it
  message_catalog_block block;
  // All null at the start, so the refusal test can see whether the loader wrote to it.
  const char16_t* table[MESSAGE_COUNT] = {};
  bool ok = false;
  std::string reason;
};

std::unique_ptr<loaded> load_bytes(const std::string& bytes) {
  auto l = std::make_unique<loaded>();
  // Both this file object and the callers' often temporary byte string are gone before the table
  // is read, so the loaded texts cannot live in the input buffer.
  memory_file f(bytes.data(), bytes.size());
  l->ok = load_message_catalog(l->block, &f, l->table, &l->reason);
  return l;
}

// Reads up to the zero unit, so the text must be terminated and not null.
std::string utf8(const char16_t* text) {
  std::string out;
  icu::UnicodeString(text).toUTF8String(out);
  return out;
}

// Each byte goes through uint8_t so that one above 7F is not sign-extended, and the top byte is
// widened before the shift to stay out of int's sign bit. The bytes F8 05 00 00 give 0x5F8 = 1528.
// The caller makes sure that at + 3 is inside b.
uint32_t le32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

}  // namespace

TEST(MessageCatalog, AllEntriesRoundTripFromTheSource) {
  std::string bytes = support::read_file(QV_CATALOG);
  auto l = load_bytes(bytes);
  ASSERT_TRUE(l->ok) << l->reason;
  auto source = read_source();
  int with_text = 0;
  for (int n = 0; n < MESSAGE_COUNT; ++n) {
    // Fatal, because the next lines read through the pointer.
    ASSERT_NE(l->table[n], nullptr) << n;
    auto it = source.find(n);
    // A number without a source line must load as an empty string rather than a null pointer.
    EXPECT_EQ(utf8(l->table[n]), it == source.end() ? "" : it->second) << "message " << n;
    with_text += l->table[n][0] != 0;
  }
  // Keeps the comparison above from passing on a catalogue and a source that are both nearly
  // empty.
  EXPECT_GT(with_text, 250);
  // Identical texts are stored once: fewer stored texts than entries with text.
  EXPECT_LT(le32(bytes, 4), 2u * 1528u * 8u);
}

// Every message the GUI shows by number has a text, and the placeholders it is
// formatted with.
TEST(MessageCatalog, MessagesTheGuiNamesHaveTextAndTheirPlaceholders) {
  auto l = load_bytes(support::read_file(QV_CATALOG));
  ASSERT_TRUE(l->ok);
  // Both ends of a pair are included: {7, 7} is one message, {9, 21} is thirteen.
  const std::vector<std::pair<int, int>> ranges = {
      {0, 0}, {7, 7}, {9, 21}, {39, 39}, {77, 77}, {87, 87}, {95, 96}, {100, 100}, {102, 102},
      {107, 108}, {110, 110}, {123, 123}, {150, 151}, {157, 157}, {166, 174}, {191, 197},
      {215, 222}, {228, 229}, {231, 236}, {281, 281}, {317, 317}, {320, 321}, {382, 383},
      {385, 386}, {388, 388}, {390, 390}, {394, 395}, {397, 400}, {405, 406}, {410, 413},
      {448, 448}, {456, 470}, {479, 479}, {734, 734}, {750, 752}, {759, 759}, {766, 772},
      {776, 776}, {845, 849}, {851, 851}, {873, 877}, {922, 922}, {929, 930}, {933, 934},
      {945, 946}, {948, 987}, {1011, 1018}, {1022, 1022}, {1025, 1035}, {1041, 1045},
      {1048, 1048}, {1050, 1065}, {1067, 1071}, {1109, 1109}, {1111, 1112}, {1118, 1118}, {1125, 1126},
      {1130, 1130}, {1133, 1133}, {1177, 1178}, {1196, 1224}, {1227, 1227}, {1247, 1248},
      {1343, 1343}, {1391, 1394}, {1425, 1426}, {1434, 1434}, {1438, 1438}, {1470, 1471},
      {1473, 1473}, {1486, 1491}};
  for (auto [from, to] : ranges)
    for (int n = from; n <= to; ++n)
      EXPECT_NE(l->table[n][0], 0) << "message " << n << " is empty";
  // Only the marks listed are required; further ones in a text do not fail the test. The search is
  // for the literal characters, so "{0,number}" would not count as "{0}".
  const std::vector<std::pair<int, std::vector<const char*>>> placeholders = {
      {7, {"{0}"}},          {191, {"{0}", "{1}", "{2}"}}, {192, {"{0}"}},
      {196, {"{0}", "{1}"}}, {397, {"{0}", "{1}"}},        {398, {"{0}", "{1}"}},
      {399, {"{0}", "{1}"}}, {400, {"{0}", "{1}"}},        {413, {"{0}", "{1}"}},
      {456, {"{0}", "{3}"}}, {457, {"{0}", "{3}"}},        {458, {"{0}", "{3}"}},
      {776, {"{0}"}},        {1043, {"{0}", "{1}"}},       {1045, {"{0}", "{1}"}},
      {1048, {"{0}"}}};
  for (const auto& [n, marks] : placeholders)
    for (const char* mark : marks)
      EXPECT_NE(utf8(l->table[n]).find(mark), std::string::npos) << "message " << n << " lacks " << mark;
}

TEST(MessageCatalog, EveryTextIsAValidIcuPattern) {
  auto l = load_bytes(support::read_file(QV_CATALOG));
  ASSERT_TRUE(l->ok);
  for (int n = 0; n < MESSAGE_COUNT; ++n) {
    // ICU calls do nothing when handed a status that already holds a failure, so each message
    // starts with a fresh one and a bad pattern cannot spoil the check of the next.
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    // The constructor parses the pattern. Empty texts go through as well, since an empty pattern
    // is valid.
    icu::MessageFormat format(icu::UnicodeString(l->table[n]), icu::Locale("en_US"), where, status);
    EXPECT_TRUE(U_SUCCESS(status)) << "message " << n << ": " << u_errorName(status) << " at " << where.offset;
  }
}

TEST(MessageCatalog, CompilerOutputIsByteIdenticalBetweenRuns) {
  fixture::temp_dir dir;
  for (const char* out : {"a.msg", "b.msg"})
    ASSERT_TRUE(fixture::run(fixture::sh_quote(QV_MSGCOMPILE) + " " + fixture::sh_quote(QV_CATALOG_SOURCE) +
                             " " + fixture::sh_quote(dir.file(out)) + " >/dev/null").ok());
  std::string a = support::read_file(dir.file("a.msg"));
  EXPECT_EQ(a, support::read_file(dir.file("b.msg")));
  // The catalogue the other tests load must also equal a fresh compilation, so one built from an
  // older source fails here.
  EXPECT_EQ(a, support::read_file(QV_CATALOG));
}

TEST(MessageCatalog, CompilerRejectsMalformedSources) {
  fixture::temp_dir dir;
  // Each source breaks one rule. Numbers run from 0 to 1527, so 1528 is the first one too large.
  // C3 opens a two-byte sequence that 28 cannot continue, and C0 AF spells '/' in two bytes where
  // one is enough.
  const std::pair<const char*, std::string> cases[] = {
      {"number given twice", "5\ta\n5\tb\n"},
      {"number beyond the table", "1528\tx\n"},
      {"no tab", "12 text\n"},
      {"invalid UTF-8", "3\t\xC3\x28\n"},
      {"overlong UTF-8", "3\t\xC0\xAF\n"},
      {"unknown escape", "3\ta\\qb\n"},
      {"truncated \\u", "3\t\\u12\n"},
  };
  for (const auto& [what, text] : cases) {
    support::write_file(dir.file("in.txt"), text);
    auto r = fixture::run(fixture::sh_quote(QV_MSGCOMPILE) + " " + dir.file("in.txt") + " " +
                          dir.file("out.msg") + " 2>/dev/null");
    EXPECT_FALSE(r.ok()) << what;
  }
}

// Malformed files: the loader says no and leaves the table as it was.
TEST(MessageCatalog, LoaderRefusesMalformedCatalogues) {
  const std::string good = support::read_file(QV_CATALOG);
  // The untouched bytes must load first; only then can a refusal below be put down to the single
  // change in its case.
  ASSERT_TRUE(load_bytes(good)->ok);
  // Returns a copy of the good file with the four bytes at `at` replaced, lowest byte first:
  // with32(0, 1527) writes F7 05 00 00.
  auto with32 = [&](size_t at, uint32_t v) {
    std::string b = good;
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>(v >> (8 * k));
    return b;
  };
  const uint32_t size = le32(good, 4);
  // The layout used here: the count at byte 0, the size of the texts in bytes at 4, and one
  // four-byte offset per message from 8, so 8 + 4 * 5 is the offset of message 5. Offsets count
  // bytes from the start of the texts, which makes `size` itself the first one out of range. In
  // the last case the byte changed is the low half of the final UTF-16 unit, turning the closing
  // zero into 'x'.
  const std::pair<const char*, std::string> cases[] = {
      {"count 1527", with32(0, 1527)},
      {"count 1529", with32(0, 1529)},
      {"ends inside the header", good.substr(0, 6)},
      {"ends inside the offsets", good.substr(0, 8 + 4 * 700)},
      {"ends inside the texts", good.substr(0, good.size() - 3)},
      {"offset beyond the texts", with32(8 + 4 * 5, size)},
      {"odd offset", with32(8 + 4 * 5, 3)},
      {"text size odd", with32(4, size - 1)},
      {"text size larger than the file", with32(4, size + 2)},
      {"text size zero", with32(4, 0)},
      {"last text without its terminator",
       [&] { std::string b = good; b[b.size() - 2] = 'x'; return b; }()},
  };
  for (const auto& [what, bytes] : cases) {
    auto l = load_bytes(bytes);
    EXPECT_FALSE(l->ok) << what;
    // Entry 0 stands for the whole table, which load_bytes hands over filled with nulls.
    EXPECT_EQ(l->table[0], nullptr) << what;
    EXPECT_FALSE(l->reason.empty()) << what;
  }
}


TEST(MessageCatalog, ProgramAbortsBeforeMainWithOneLineOnAMalformedCatalogue) {
  const std::string good = support::read_file(QV_CATALOG);
  fixture::temp_dir dir;
  auto with32 = [&](size_t at, uint32_t v) {
    std::string b = good;
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>(v >> (8 * k));
    return b;
  };
  const std::pair<const char*, std::string> cases[] = {
      {"count 1527", with32(0, 1527)}, {"count 1529", with32(0, 1529)},
      {"truncated", good.substr(0, good.size() / 2)}};
  for (const auto& [what, bytes] : cases) {
    // Each case overwrites the same file, so the probe finds just the current bytes under the name
    // it looks for.
    support::write_file(dir.file("recover.msg"), bytes);
    auto r = support::run_probe(QV_PROBE, dir.path());
    EXPECT_TRUE(support::aborted(r.status)) << what << ": status " << r.status;
    EXPECT_EQ(r.out, "") << what;  // main never ran
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(r.err.rfind("recover: cannot load the message catalogue recover.msg: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // A directory of that name does not stand in for the catalogue, and without the
  // side archive nothing else is found.
  fixture::temp_dir alone;
  // The copy of the probe runs in a directory that holds only itself and a directory called
  // recover.msg.
  ASSERT_TRUE(fixture::run("cp " + fixture::sh_quote(QV_PROBE) + " " + alone.file("probe") +
                           " && mkdir " + alone.file("recover.msg")).ok());
  auto r = support::run_probe(alone.file("probe"), alone.path());
  EXPECT_TRUE(support::aborted(r.status)) << r.status;
  EXPECT_NE(r.err.find("not found"), std::string::npos) << r.err;
}
