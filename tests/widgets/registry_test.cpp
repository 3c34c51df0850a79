// The program's settings store on its own file hooks (the resources layer's file objects):
// the settings file's path from the executable's, a fixture read with its warnings and
// line numbers, the exact file written back, integers with automatic base, and the write
// discipline: only when an entry changed, to a new file renamed over the old one, never
// through a link planted at either name.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/fixture/image.h"
#include "widgets/FXQRegistry.h"

namespace {

using fixture::read_text;
using fixture::write_text_file;

FXWString W(const std::string& s) { return FXWString::fromUtf8(s.c_str()); }
std::string U(const FXWString& s) { return s.utf8(); }

struct PathCase {
  const char* name;
  const char* executable;
  const char* settings;
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class SettingsPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(SettingsPath, CutsOnlyTheFileNamesExtension) {
  EXPECT_EQ(U(FXQRegistry::settingsPath(W(GetParam().executable))), GetParam().settings);
}

const PathCase kPaths[] = {
    {"ExtensionReplaced", "/mnt/cdrom/bin/tool.exe", "/mnt/cdrom/bin/tool.ini"},
    {"DotInDirectoryKept", "/opt/a.b/tool", "/opt/a.b/tool.ini"},
    {"LastDotOfTheNameOnly", "/opt/tool.x.y", "/opt/tool.x.ini"},
    {"HiddenFileKeepsItsName", "/srv/.tool", "/srv/.tool.ini"},
    {"NoDirectory", "tool", "tool.ini"},
    {"UnknownExecutableKeepsMemoryOnly", "", ""},
};
INSTANTIATE_TEST_SUITE_P(Registry, SettingsPath, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

class RegistryFile : public ::testing::Test {
protected:
  fixture::temp_dir tmp;
  std::string path = tmp.file("tool.ini");
  FXQRegistry reg{W("tool"), W("vendor")};
  void SetUp() override { reg.setPath(W(path)); }
};

// The fixture: CRLF lines, an entry before any section, a quoted value with a tab escape
// and U+00E9, an unquoted two-word value, a too-long key, a raw 0x7F inside quotes, a
// value without its closing quote, a bad section name, and two ways to write one colour.
const std::string kFixture =
    "early=1\r\n"                                         // 1: before any section
    "[SETTINGS]\r\n"                                      // 2
    "COLOR_PRIMARY = -16711681\r\n"                       // 3
    "hand = 0xFF00FFFF\r\n"                               // 4
    "quoted = \"one\\ttwo \\xE9\"\r\n"                    // 5
    "words = two words\r\n"                               // 6
    + std::string(200, 'k') + "=1\r\n"                    // 7: key too long
    "del = \"a\x7f" "b\"\r\n"                             // 8
    "open = \"never closed\r\n"                           // 9
    "[bad!section]\r\n"                                   // 10
    "still=here\r\n";                                     // 11: still in SETTINGS

TEST_F(RegistryFile, ReadsTheFixtureWithWarningsAndWritesItBackExactly) {
  write_text_file(path, kFixture);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(reg.read());
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(warnings, path + ":1: settings entry should follow a section.\n" +
                          path + ":7: key name to long.\n" +
                          path + ":9: error parsing value.\n" +
                          path + ":10: illegal section name.\n");

  EXPECT_EQ(U(reg.readStringEntry(W("SETTINGS"), W("COLOR_PRIMARY"))), "-16711681");
  EXPECT_EQ(static_cast<FXuint>(reg.readIntEntry(W("SETTINGS"), W("COLOR_PRIMARY"), 0)), 0xFF00FFFFu);
  EXPECT_EQ(static_cast<FXuint>(reg.readIntEntry(W("SETTINGS"), W("hand"), 0)), 0xFF00FFFFu);
  EXPECT_EQ(reg.readStringEntry(W("SETTINGS"), W("quoted")), FXWString(u"one\ttwo \u00e9"));
  EXPECT_EQ(U(reg.readStringEntry(W("SETTINGS"), W("words"))), "two");
  EXPECT_EQ(reg.readStringEntry(W("SETTINGS"), W("del")), FXWString(u"a\u007fb"));
  EXPECT_FALSE(reg.existingEntry(W("SETTINGS"), W("open")));
  EXPECT_FALSE(reg.existingEntry(W("SETTINGS"), W(std::string(199, 'k'))));
  EXPECT_EQ(U(reg.readStringEntry(W("SETTINGS"), W("still"))), "here");
  EXPECT_FALSE(reg.existingSection(W("bad!section")));

  // Nothing changed: the file stays as it was.
  EXPECT_TRUE(reg.write());
  EXPECT_EQ(read_text(path), kFixture);

  // One change rewrites the whole file: every loaded entry survives, 0x7F is escaped so
  // that it reads back, and the two-word value that was read as one word stays one word.
  ASSERT_TRUE(reg.writeStringEntry(W("SETTINGS"), W("title"), W("two words")));
  ASSERT_TRUE(reg.write());
  const std::string rewritten = read_text(path);
  // (entries in the store's own order, which is its hash order, the same every run)
  EXPECT_EQ(rewritten,
            "[SETTINGS]\n"
            "hand=0xFF00FFFF\n"
            "still=here\n"
            "COLOR_PRIMARY=-16711681\n"
            "quoted=\"one\\ttwo \\xE9\"\n"
            "words=two\n"
            "del=\"a\\x7Fb\"\n"
            "title=\"two words\"\n"
            "\n");

  FXQRegistry again{W("tool"), W("vendor")};
  again.setPath(W(path));
  testing::internal::CaptureStderr();
  ASSERT_TRUE(again.read());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(again.readStringEntry(W("SETTINGS"), W("del")), FXWString(u"a\u007fb"));
  EXPECT_EQ(again.readStringEntry(W("SETTINGS"), W("quoted")), FXWString(u"one\ttwo \u00e9"));
  EXPECT_EQ(U(again.readStringEntry(W("SETTINGS"), W("title"))), "two words");
}

TEST_F(RegistryFile, WritingTheSameValueIsNoChange) {
  write_text_file(path, "[SETTINGS]\nspeed=3\n");
  ASSERT_TRUE(reg.read());
  reg.writeIntEntry(W("SETTINGS"), W("speed"), 3);
  EXPECT_FALSE(reg.isModified());
  reg.writeIntEntry(W("SETTINGS"), W("speed"), 4);
  EXPECT_TRUE(reg.isModified());
  ASSERT_TRUE(reg.write());
  EXPECT_EQ(read_text(path), "[SETTINGS]\nspeed=4\n\n");
  EXPECT_FALSE(reg.isModified());
}

TEST_F(RegistryFile, LinksPlantedAtTheFileOrItsNewNameAreNeverFollowed) {
  const std::string victim = tmp.file("victim");
  write_text_file(victim, "precious\n");
  ASSERT_EQ(::symlink(victim.c_str(), (path + ".new").c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
  reg.writeStringEntry(W("DontShow"), W("K"), W("1"));
  ASSERT_TRUE(reg.write());
  EXPECT_EQ(read_text(victim), "precious\n");
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(read_text(path), "[DontShow]\nK=1\n\n");
  EXPECT_NE(::access((path + ".new").c_str(), F_OK), 0);
}

TEST_F(RegistryFile, AMissingFileReadsFalseAndAnUnwritableOneWritesFalse) {
  EXPECT_FALSE(reg.read());
  reg.setPath(W(tmp.file("no/such/dir/tool.ini")));
  reg.writeIntEntry(W("SETTINGS"), W("x"), 1);
  EXPECT_FALSE(reg.write());
  // A store without sections leaves an existing file untouched.
  write_text_file(path, "# kept\n");
  FXQRegistry empty{W("tool"), W("vendor")};
  empty.setPath(W(path));
  empty.setModified(true);
  EXPECT_TRUE(empty.write());
  EXPECT_EQ(read_text(path), "# kept\n");
}

}  // namespace
