// The settings store and its file: parsing rules, quoting and escapes, typed entries,
// lossless round trips (percent signs, quotes, '=', long lines, non-ASCII text), colour
// names, and the registry's write discipline: only when modified, through a temporary file
// and a rename, never over a file that could not be read.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/fixture/image.h"
#include "toolkit/FXRegistry.h"
#include "toolkit/fxcolors.h"

namespace {

using fixture::read_text;
using fixture::write_text_file;

// Text goes in as UTF-8 through a plain C string, so a test value cannot carry an embedded NUL: it
// would end there.
FXWString W(const std::string& s) { return FXWString::fromUtf8(s.c_str()); }

class SettingsFile : public ::testing::Test {
protected:
  // The order of these members matters: dir and path are initialised from tmp, so it must be
  // declared before them. gtest builds a new fixture for each test, so no test sees another's
  // tool.ini.
  fixture::temp_dir tmp;
  std::string dir = tmp.path();
  std::string path = tmp.file("tool.ini");
};

TEST_F(SettingsFile, ParsesSectionsKeysAndValues) {
  write_text_file(path,
       "orphan=1\n"
       "  # comment\n"
       "; another\n"
       "[SETTINGS]\r\n"
       "COLOR_PRIMARY = -16711681\r\n"
       "two=first second\n"
       "quoted=\"first second\"\n"
       "esc=\"tab\\there \\\"q\\\" back\\\\ \\x41\\u00e9\"\n"
       "hex=0x10\n"
       "bad key!=1\n"
       "nokey\n"
       "open=\"unterminated\n"
       "[bad*section]\n"
       "stillsettings=yes\n"
       "[Other]\n"
       "dup=1\n"
       "dup=2\n");
  FXSettings s;
  testing::internal::CaptureStderr();
  // Five malformed lines still give true: a bad line costs a warning and its own entry, not the
  // rest of the file.
  ASSERT_TRUE(s.parseFile(W(path), true));
  std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_NE(warnings.find(":1: settings entry should follow a section."), std::string::npos);
  EXPECT_NE(warnings.find(":10: illegal key name."), std::string::npos);
  EXPECT_NE(warnings.find(":11: expected FX_C('=') to follow key."), std::string::npos);
  EXPECT_NE(warnings.find(":12: error parsing value."), std::string::npos);
  EXPECT_NE(warnings.find(":13: illegal section name."), std::string::npos);

  // As 32 bits, -16711681 is 2^32 - 0xFF0001 = 0xFF00FFFF. The carriage return before the line end
  // must not spoil the number.
  EXPECT_EQ(s.readIntEntry(u"SETTINGS", u"COLOR_PRIMARY"), static_cast<FXint>(0xFF00FFFF));
  // An unquoted value ends at the first blank, so keeping both words takes quotes, as in the next
  // entry.
  EXPECT_EQ(s.readStringEntry(u"SETTINGS", u"two").utf8(), "first");
  EXPECT_EQ(s.readStringEntry(u"SETTINGS", u"quoted").utf8(), "first second");
  EXPECT_EQ(s.readStringEntry(u"SETTINGS", u"esc").utf8(), "tab\there \"q\" back\\ A\u00e9");
  EXPECT_EQ(s.readIntEntry(u"SETTINGS", u"hex"), 16);
  EXPECT_FALSE(s.existingEntry(u"SETTINGS", u"open"));
  EXPECT_TRUE(s.existingEntry(u"SETTINGS", u"stillsettings"));  // the bad section changed nothing
  // A repeated key is no error; the later value replaces the earlier one.
  EXPECT_EQ(s.readIntEntry(u"Other", u"dup"), 2);
  EXPECT_EQ(s.readIntEntry(u"Other", u"missing", 9), 9);
  EXPECT_EQ(s.readIntEntry(u"SETTINGS", u"two", 5), 5);  // not a whole number: the default
  // Loading does not count as a change, which is what lets a registry skip the write after a mere
  // read.
  EXPECT_FALSE(s.isModified());
}

TEST_F(SettingsFile, RoundTripIsLossless) {
  const std::string longValue(3000, 'v');
  struct Case {
    const char* key;
    std::string value;
  } cases[] = {{"percent", "100% done %s %d"},
               {"quotes", "say \"hi\" \\ there"},
               {"equals", "a=b=c"},
               {"long", longValue},
               {"latin", "caf\u00e9 \u00ff"},
               {"wide", "\u0161\u4e2d\u6587 \U0001F600"},
               {"control", "line1\nline2\ttab\x01"},
               {"empty", ""},
               {"plain", "word"}};
  FXSettings out;
  for (const Case& c : cases) out.writeStringEntry(u"S", W(c.key), W(c.value));
  out.writeIntEntry(u"S", u"int", -5);
  // All four channels differ, so a lost alpha or a swapped channel shows up on reading back.
  out.writeColorEntry(u"S", u"color", FXRGBA(1, 2, 3, 4));
  EXPECT_TRUE(out.isModified());
  ASSERT_TRUE(out.unparseFile(W(path)));

  std::string text = read_text(path);
  EXPECT_NE(text.find("[S]\n"), std::string::npos);
  EXPECT_NE(text.find("plain=word\n"), std::string::npos);
  EXPECT_NE(text.find("percent=\"100% done %s %d\"\n"), std::string::npos);
  // Escapes hold the code point, not the UTF-8 bytes: U+00E9 becomes \xE9 rather than \xC3\xA9.
  EXPECT_NE(text.find("latin=\"caf\\xE9 \\xFF\"\n"), std::string::npos);
  EXPECT_NE(text.find("control=\"line1\\nline2\\ttab\\x01\"\n"), std::string::npos);

  FXSettings in;
  ASSERT_TRUE(in.parseFile(W(path), true));
  // The default "<missing>" separates an entry stored as an empty string from one that was lost;
  // with an empty default the "empty" case would pass either way.
  for (const Case& c : cases)
    EXPECT_EQ(in.readStringEntry(u"S", W(c.key), u"<missing>").utf8(), c.value) << c.key;
  EXPECT_EQ(in.readIntEntry(u"S", u"int"), -5);
  EXPECT_EQ(in.readColorEntry(u"S", u"color"), FXRGBA(1, 2, 3, 4));
}

TEST_F(SettingsFile, OnlyMarkedEntriesAreWrittenAndEmptyStoreWritesNothing) {
  FXSettings s;
  s.writeStringEntry(u"A", u"kept", u"1");
  // An unmarked entry (for example a default computed at run time) stays out of the file.
  s.find(u"A")->insert(u"transient", u"2", false);
  s.find(u"A");
  FXSettings empty;
  // Starts as true so that the false checked below must have been set by unparseFile. An empty
  // store reports success without opening the file, hence the old contents stay.
  bool opened = true;
  write_text_file(path, "[Old]\nx=1\n");
  ASSERT_TRUE(empty.unparseFile(W(path), &opened));
  EXPECT_FALSE(opened);
  EXPECT_EQ(read_text(path), "[Old]\nx=1\n");
  ASSERT_TRUE(s.unparseFile(W(path)));
  // The exact match proves that "transient" is absent, and shows the blank line that closes a
  // section.
  EXPECT_EQ(read_text(path), "[A]\nkept=1\n\n");
}

TEST_F(SettingsFile, RegistryWritesOnlyWhenModifiedThroughATemporaryFile) {
  write_text_file(path, "[SETTINGS]\nkeep=\"old value\"\n");
  FXRegistry reg(u"app", u"vendor");
  reg.setPath(W(path));
  ASSERT_TRUE(reg.read());
  EXPECT_TRUE(reg.write());  // not modified: the file is left alone
  EXPECT_EQ(read_text(path), "[SETTINGS]\nkeep=\"old value\"\n");

  reg.writeIntEntry(u"SETTINGS", u"n", 3);
  ASSERT_TRUE(reg.write());
  // A successful write clears the flag, so another write with no change in between has nothing to
  // do.
  EXPECT_FALSE(reg.isModified());
  std::string text = read_text(path);
  EXPECT_NE(text.find("keep=\"old value\"\n"), std::string::npos);  // loaded entries survive
  EXPECT_NE(text.find("n=3\n"), std::string::npos);
  struct stat st;
  EXPECT_NE(::stat((path + ".new").c_str(), &st), 0);  // no temporary file left behind
}

// A registry whose openWrite fails: the old file must survive.
class FailingRegistry : public FXRegistry {
public:
  // A null handle is how an open reports failure; write() has to stop there and return false.
  void openWrite(void*& handle, const FXWString&) override { handle = nullptr; }
};

// A registry whose writes fail half-way (disk full).
class ShortWriteRegistry : public FXRegistry {
public:
  int writes = 0;
  // The first call passes its text on to the real writer. The second makes writes 2, so the test 2
  // < 2 fails and the base is not called, leaving the output cut short.
  bool writeText(const char* text, void* handle) override {
    return ++writes < 2 && FXRegistry::writeText(text, handle);
  }
};

TEST_F(SettingsFile, FailedWriteKeepsTheOldFile) {
  const std::string original = "[SETTINGS]\nkeep=1\n";
  write_text_file(path, original);
  FailingRegistry a;
  a.setPath(W(path));
  // The read must succeed first; otherwise write() could refuse because of the failed read, as in
  // the unreadable case below, and the failing open would go untested.
  ASSERT_TRUE(a.read());
  a.writeIntEntry(u"SETTINGS", u"x", 1);
  EXPECT_FALSE(a.write());
  EXPECT_EQ(read_text(path), original);

  ShortWriteRegistry b;
  b.setPath(W(path));
  ASSERT_TRUE(b.read());
  b.writeIntEntry(u"SETTINGS", u"x", 1);
  EXPECT_FALSE(b.write());
  EXPECT_EQ(read_text(path), original);
  struct stat st;
  // The half-written temporary file is removed on failure too, not only renamed away on success.
  EXPECT_NE(::stat((path + ".new").c_str(), &st), 0);
}

// The file is there but cannot be opened (permissions, a read error of the medium).
class UnreadableRegistry : public FXRegistry {
public:
  // Both registries in the next test fail to open in the same way, so only the presence of the
  // file on disk can tell them apart.
  void openRead(void*& handle, const FXWString&) override { handle = nullptr; }
};

TEST_F(SettingsFile, UnreadableFileIsNotReplacedByDefaults) {
  write_text_file(path, "[DontShow]\nmsg12=1\n");
  UnreadableRegistry reg;
  reg.setPath(W(path));
  EXPECT_FALSE(reg.read());
  reg.writeIntEntry(u"SETTINGS", u"x", 1);
  // The store holds only x here, so writing it would wipe out msg12. A failed read of an existing
  // file therefore blocks the write.
  EXPECT_FALSE(reg.write());
  EXPECT_EQ(read_text(path), "[DontShow]\nmsg12=1\n");
  // A file that simply does not exist yet is created.
  UnreadableRegistry fresh;
  fresh.setPath(W(dir + "/new.ini"));
  EXPECT_FALSE(fresh.read());
  fresh.writeIntEntry(u"SETTINGS", u"x", 1);
  EXPECT_TRUE(fresh.write());
  EXPECT_EQ(read_text(dir + "/new.ini"), "[SETTINGS]\nx=1\n\n");
}

TEST_F(SettingsFile, WriteDoesNotFollowALinkAtTheTemporaryPath) {
  std::string victim = dir + "/victim";
  write_text_file(victim, "precious");
  // The link sits where write() puts its temporary file. Had the text gone through it, victim
  // would hold the settings instead of "precious".
  ASSERT_EQ(::symlink(victim.c_str(), (path + ".new").c_str()), 0);
  FXRegistry reg;
  reg.setPath(W(path));
  reg.writeIntEntry(u"S", u"k", 1);
  EXPECT_TRUE(reg.write());  // the stale link is removed, not written through
  EXPECT_EQ(read_text(victim), "precious");
  EXPECT_EQ(read_text(path), "[S]\nk=1\n\n");
}

TEST(Colors, NamesAndHexForms) {
  // Grey levels are percentages rounded down: 50 gives 127.5, so 127. In "#f80" each digit is
  // doubled, so 8 becomes 0x88 = 136; with twelve digits, ffff comes down to 255; with eight, the
  // last pair is alpha.
  struct Case {
    const char* text;
    FXColor color;
  } cases[] = {{"red", FXRGB(255, 0, 0)},          {"Light Gray", FXRGB(211, 211, 211)},
               {"grey50", FXRGB(127, 127, 127)},    {"gray100", FXRGB(255, 255, 255)},
               {"#ff8000", FXRGB(255, 128, 0)},     {"#f80", FXRGB(255, 136, 0)},
               {"#01020304", FXRGBA(1, 2, 3, 4)},   {"#ffff00000000", FXRGB(255, 0, 0)},
               {"None", 0}};
  for (const Case& c : cases) {
    // No case expects 1, so a parse that returns true without storing a colour fails, even for
    // "None", whose colour is 0.
    FXColor got = 1;
    EXPECT_TRUE(fxparsecolor(W(c.text), got)) << c.text;
    EXPECT_EQ(got, c.color) << c.text;
  }
  FXColor dummy;
  // In turn: no text, too few digits for three channels, digits that are not hex, an unknown name,
  // and a grey level above 100.
  for (const char* bad : {"", "#12", "#gggggg", "nosuchcolour", "gray101"})
    EXPECT_FALSE(fxparsecolor(W(bad), dummy)) << bad;
  EXPECT_EQ(fxnamefromcolor(FXRGB(255, 0, 0)).utf8(), "red");
  EXPECT_EQ(fxnamefromcolor(FXRGB(1, 2, 3)).utf8(), "#010203");
  // FXRGBA(5, 0, 0, 0) has zero alpha but is not 0, so its name must keep the red and not fall
  // back to "None".
  for (FXColor c : {FXRGBA(10, 20, 30, 40), FXRGB(0, 0, 0), FXColor(0), FXRGBA(5, 0, 0, 0)})
    EXPECT_EQ(fxcolorfromname(fxnamefromcolor(c)), c);
  EXPECT_EQ(makeHiliteColor(FXRGB(192, 192, 192)), FXRGB(255, 255, 255));
  EXPECT_EQ(makeShadowColor(FXRGB(192, 192, 192)), FXRGB(126, 126, 126));
  // Black brightens to 41, not 0, so the hilite cannot be a plain multiple of the base colour;
  // black would then have no visible hilite.
  EXPECT_EQ(makeHiliteColor(FXRGB(0, 0, 0)), FXRGB(41, 41, 41));
}

}  // namespace
