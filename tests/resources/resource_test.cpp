// The resource lookup: a plain file in the working directory beats the side archive
// (the executable's path plus ".dat"), which beats a zip appended to the executable;
// load_resource gives the whole resource with its size or nothing; the executable's
// path carries bytes the locale cannot decode. Then the program's own route, in a
// child process linked like the program: the catalogue and the Unicode data come out
// of the side archive alone, ICU opens no file of its own, and without the archive
// the program still runs with ICU reporting missing data.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <sstream>

#include "resources/filename.h"
#include "resources/resource.h"
#include "tests/fixture/image.h"
#include "tests/resources/support.h"

using support::archive;

namespace {

// The working directory of every test here: the lookup's directory object is made
// once per process, from the working directory at its first use.
class cwd_environment : public ::testing::Environment {
public:
  void SetUp() override {
    dir = std::make_unique<fixture::temp_dir>();
    ASSERT_EQ(::chdir(dir->path().c_str()), 0);
  }
  void TearDown() override {
    reset_resources_for_testing(nullptr);
    if (::chdir("/") == 0) dir.reset();
  }
  static inline std::unique_ptr<fixture::temp_dir> dir;
};

const auto* const env = ::testing::AddGlobalTestEnvironment(new cwd_environment);

std::string cwd_file(const std::string& name) { return cwd_environment::dir->file(name); }

std::string read_resource(const char* name) {
  std::unique_ptr<si_file> f(resource_open_hook(name));
  if (!f) return "<none>";
  std::string out(f->size(), '\0');
  uint32_t got = 0;
  f->read(out.data(), static_cast<uint32_t>(out.size()), &got);
  out.resize(got);
  return f->error == FILE_OK ? out : "<error>";
}

}  // namespace

TEST(ResourceLookup, WorkingDirectoryBeatsSideArchiveWhichBeatsAppendedZip) {
  fixture::temp_dir bin;
  archive appended;
  appended.prefix = "\x7f" "ELF program bytes";
  appended.members = {{"pick.txt", "appended"}, {"only-appended.txt", "a"}};
  support::write_file(bin.file("prog"), appended.build());
  archive side;
  side.members = {{"pick.txt", "side", 8}, {"only-side.txt", "s"}};
  support::write_file(bin.file("prog.dat"), side.build());

  reset_resources_for_testing(bin.file("prog").c_str());
  support::write_file(cwd_file("pick.txt"), "cwd");
  EXPECT_EQ(read_resource("pick.txt"), "cwd");
  ::unlink(cwd_file("pick.txt").c_str());
  EXPECT_EQ(read_resource("pick.txt"), "side");
  EXPECT_EQ(read_resource("only-side.txt"), "s");
  EXPECT_EQ(read_resource("only-appended.txt"), "<none>");  // the archive is chosen once
  // A directory in the working directory does not shadow the member.
  ASSERT_EQ(::mkdir(cwd_file("pick.txt").c_str(), 0755), 0);
  EXPECT_EQ(read_resource("pick.txt"), "side");
  ::rmdir(cwd_file("pick.txt").c_str());

  // Without the side file the executable itself is the archive.
  ::unlink(bin.file("prog.dat").c_str());
  reset_resources_for_testing(bin.file("prog").c_str());
  EXPECT_EQ(read_resource("pick.txt"), "appended");
  EXPECT_EQ(read_resource("PICK.TXT"), "appended");
}

TEST(ResourceLookup, NoArchiveGivesNothing) {
  fixture::temp_dir bin;
  // An executable without a zip: lookups fail, and keep failing.
  support::write_file(bin.file("plain"), std::string(5000, 'p'));
  reset_resources_for_testing(bin.file("plain").c_str());
  EXPECT_EQ(read_resource("anything"), "<none>");
  EXPECT_EQ(read_resource("anything"), "<none>");
  // Neither the side file nor the executable can be opened.
  reset_resources_for_testing(bin.file("missing").c_str());
  EXPECT_EQ(read_resource("anything"), "<none>");
  // Without the executable's path, ".dat" in the working directory is not the archive.
  archive stray;
  stray.members = {{"anything", "stray"}};
  support::write_file(cwd_file(".dat"), stray.build());
  reset_resources_for_testing("");
  EXPECT_EQ(read_resource("anything"), "<none>");
  ::unlink(cwd_file(".dat").c_str());
}

TEST(ResourceLookup, LoadResourceGivesAllBytesWithTheSizeOrNothing) {
  fixture::temp_dir bin;
  archive side;
  std::string big = support::noise(100000);
  side.members = {{"whole.bin", big, 8},
                  {"empty.png", ""},
                  {"bad-crc.png", "contents", 0, 0, true, 1}};
  support::write_file(bin.file("prog"), "x");
  std::string bytes = side.build();
  support::write_file(bin.file("prog.dat"), bytes);
  reset_resources_for_testing(bin.file("prog").c_str());

  loaded_resource whole = load_resource("whole.bin");
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole.size, big.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole.data()), whole.size), big);
  EXPECT_FALSE(load_resource("empty.png"));
  EXPECT_FALSE(load_resource("bad-crc.png"));
  EXPECT_FALSE(load_resource("absent.png"));
  support::write_file(cwd_file("zero.png"), "");
  EXPECT_FALSE(load_resource("zero.png"));

  // A member cut short by a truncated archive.
  archive cut;
  cut.members = {{"cut.bin", big}};
  std::string cut_bytes = cut.build();
  reset_resources_for_testing(bin.file("prog").c_str());
  support::write_file(bin.file("prog.dat"), cut_bytes.substr(0, 50000) + cut_bytes.substr(cut_bytes.size() - 100));
  EXPECT_FALSE(load_resource("cut.bin"));
}

// Names travel byte by byte: "caf\xE9" is the UTF-16 unit U+00E9 and matches the
// member stored with that byte.
TEST(ResourceLookup, NamesAreWidenedByteByByte) {
  fixture::temp_dir bin;
  archive side;
  side.members = {{"caf\xE9.txt", "latin"}};
  support::write_file(bin.file("prog"), "x");
  support::write_file(bin.file("prog.dat"), side.build());
  reset_resources_for_testing(bin.file("prog").c_str());
  EXPECT_EQ(read_resource("caf\xE9.txt"), "latin");
}

// The side archive is found through a path holding a byte that is no character of
// the locale: the path carries it as U+F8E9 and the file layer turns it back.
TEST(ResourceLookup, SideArchiveIsFoundThroughAPathWithAnUndecodableByte) {
  fixture::temp_dir bin;
  std::string dir = bin.file("d\xE9");
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  archive side;
  side.members = {{"here.txt", "found"}};
  support::write_file(dir + "/prog", "x");
  support::write_file(dir + "/prog.dat", side.build());
  reset_resources_for_testing((dir + "/prog").c_str());
  std::u16string path = executable_path();
  EXPECT_NE(path.find(u"d\uF8E9/prog"), std::u16string::npos);
  EXPECT_EQ(read_resource("here.txt"), "found");
}

TEST(ResourceLookup, PasswordCallbackSlot) {
  EXPECT_EQ(get_password_callback(), nullptr);
  auto cb = +[](file_object*, const char16_t*) { return 1; };
  set_password_callback(cb);
  EXPECT_EQ(get_password_callback(), cb);
  set_password_callback(nullptr);
}

// ----------------------------------------------------------------- the program's route

namespace {

std::string line_of(const std::string& out, const std::string& key) {
  size_t at = out.find(key + ": ");
  if (at == std::string::npos) return "<missing>";
  size_t end = out.find('\n', at);
  return out.substr(at + key.size() + 2, end - at - key.size() - 2);
}

}  // namespace

TEST(ProgramData, CatalogueAndUnicodeDataComeFromTheSideArchiveAlone) {
  fixture::temp_dir empty;
  // ICU_DATA pointing elsewhere changes nothing: the data source is chosen in code.
  auto r = support::run_probe(QV_PROBE, empty.path(), "ICU_DATA=/nonexistent");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(line_of(r.out, "catalog"), "Cancel");
  EXPECT_EQ(line_of(r.out, "icu-data"), "loaded");
  EXPECT_EQ(line_of(r.out, "number"), "1,234,567.5");
  EXPECT_EQ(line_of(r.out, "line-breaks"), "6");
}

TEST(ProgramData, IcuOpensNoFileOfItsOwn) {
  REQUIRE_TOOL("strace");
  fixture::temp_dir empty;
  fixture::temp_dir logs;
  auto s = fixture::run("cd " + fixture::sh_quote(empty.path()) + " && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=%file -o " +
                        logs.file("trace") + " " + fixture::sh_quote(QV_PROBE) + " >/dev/null 2>&1");
  ASSERT_TRUE(s.ok());
  std::string trace = support::read_file(logs.file("trace"));
  ASSERT_FALSE(trace.empty());
  // The only data files opened are the lookup's own: the working directory's
  // candidates and the side archive.
  std::istringstream lines(trace);
  std::string line;
  int archive_opens = 0;
  while (std::getline(lines, line)) {
    if (line.find("open") == std::string::npos) continue;
    EXPECT_EQ(line.find("/usr/share/icu"), std::string::npos) << line;
    EXPECT_EQ(line.find(".res\""), std::string::npos) << line;
    EXPECT_EQ(line.find(".cnv\""), std::string::npos) << line;
    EXPECT_EQ(line.find("icudt72l/"), std::string::npos) << line;
    archive_opens += line.find("resources_startup_probe.dat") != std::string::npos;
  }
  EXPECT_GE(archive_opens, 1);
}

TEST(ProgramData, WithoutTheArchiveIcuReportsMissingDataAndTheProgramRuns) {
  fixture::temp_dir alone;
  ASSERT_TRUE(fixture::run("cp " + fixture::sh_quote(QV_PROBE) + " " + alone.file("probe") + " && cp " +
                           fixture::sh_quote(QV_CATALOG) + " " + alone.file("recover.msg")).ok());
  auto r = support::run_probe(alone.file("probe"), alone.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(line_of(r.out, "catalog"), "Cancel");  // from the working directory
  EXPECT_EQ(line_of(r.out, "icu-data"), "icudt72l.dat not found");
  EXPECT_EQ(line_of(r.out, "number").rfind("failed U_", 0), 0u) << r.out;
  EXPECT_NE(r.err.find("no Unicode data package"), std::string::npos) << r.err;
}

// The package in the working directory takes precedence, like every resource.
TEST(ProgramData, UnicodeDataInTheWorkingDirectoryIsUsed) {
  fixture::temp_dir alone;
  ASSERT_TRUE(fixture::run("cp " + fixture::sh_quote(QV_PROBE) + " " + alone.file("probe") + " && cp " +
                           fixture::sh_quote(QV_CATALOG) + " " + fixture::sh_quote(QV_ICU_PACKAGE) + " " +
                           alone.path()).ok());
  auto r = support::run_probe(alone.file("probe"), alone.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(line_of(r.out, "icu-data"), "loaded");
  EXPECT_EQ(line_of(r.out, "line-breaks"), "6");
  // A file that is not a package is refused with a reason, and ICU stays without data.
  support::write_file(alone.file("icudt72l.dat"), std::string(4096, 'x'));
  r = support::run_probe(alone.file("probe"), alone.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(line_of(r.out, "icu-data"), "icudt72l.dat is not a data package");
}
