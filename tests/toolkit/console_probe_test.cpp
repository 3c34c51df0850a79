// A toolkit program linked as the recovery program is (start-up object, empty built-in
// Unicode data, static, every GUI object linked) on the emulated machine. Proves that
// nothing needs the Unicode data before main has the resource lookup: the program gets
// to main, opens the toolkit on the screen device, formats a number and a catalogue
// message with the packaged data, draws its dialog and exits 0; that a key through the
// console terminal reaches the dialog; and that without a console terminal it ends with
// one line naming it, before any video mode is tried and before the screen is touched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/fixture/image.h"

using fixture::run;
using fixture::sh_quote;

namespace {

struct ProbeRun {
  fixture::run_result result;
  std::string err;
};

class ConsoleProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    // The console terminal is a FIFO of medium-raw key bytes; holding it open read-write
    // gives the program a writer, so its open never waits and its reads never see an end.
    kbd = dir.file("kbd");
    ASSERT_EQ(::mkfifo(kbd.c_str(), 0600), 0);
    feed = ::open(kbd.c_str(), O_RDWR);
    ASSERT_GE(feed, 0);
  }
  void TearDown() override { ::close(feed); }

  ProbeRun start(const std::string& settings, const std::string& args = "") {
    std::string errPath = dir.file("stderr");
    ProbeRun r;
    r.result = run("cd " + sh_quote(dir.path()) +
                   " && env -i LC_ALL=en_US.UTF-8 QV_GR_PLATFORM=emulated QV_FB_MODE=320x200x16 " +
                   settings + " " + sh_quote(QV_CONSOLE_PROBE) + " " + args + " 2>" +
                   sh_quote(errPath));
    std::ifstream err(errPath);
    r.err.assign(std::istreambuf_iterator<char>(err), {});
    return r;
  }
  std::string keyboard() const { return "QV_KBD_INPUT=" + sh_quote(kbd); }

  fixture::temp_dir dir;
  std::string kbd;
  int feed = -1;
};

TEST_F(ConsoleProbe, StartsFormatsAndDrawsWithThePackagedData) {
  std::string dump = dir.file("screen.ppm");
  ProbeRun r = start(keyboard() + " QV_FB_DUMP=" + sh_quote(dump));
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.err;
  EXPECT_NE(r.result.out.find("screen: 320x200x16\n"), std::string::npos) << r.result.out;
  EXPECT_NE(r.result.out.find("number: 1,234,567\n"), std::string::npos) << r.result.out;
  EXPECT_NE(r.result.out.find("message: About Quorvane Recover\n"), std::string::npos) << r.result.out;

  // The dialog is on the screen when it closes: a frame, a title and text in many colours.
  std::ifstream in(dump, std::ios::binary);
  std::string ppm((std::istreambuf_iterator<char>(in)), {});
  const std::string header = "P6\n320 200\n255\n";
  ASSERT_EQ(ppm.substr(0, header.size()), header);
  ASSERT_EQ(ppm.size(), header.size() + 320u * 200 * 3);
  std::set<uint32_t> colours;
  for (size_t i = header.size(); i + 2 < ppm.size(); i += 3)
    colours.insert(uint32_t(uint8_t(ppm[i])) << 16 | uint32_t(uint8_t(ppm[i + 1])) << 8 | uint8_t(ppm[i + 2]));
  EXPECT_GE(colours.size(), 4u) << "the screen shows more than a blank background";
}

TEST_F(ConsoleProbe, AKeyClosesTheDialog) {
  const unsigned char escape[] = {0x01, 0x81};  // Escape pressed and released
  ASSERT_EQ(::write(feed, escape, sizeof escape), ssize_t(sizeof escape));
  ProbeRun r = start(keyboard(), "--until-key");
  EXPECT_EQ(r.result.status, 0) << r.err;
  EXPECT_NE(r.result.out.find("ready\nclosed: 0\n"), std::string::npos) << r.result.out << r.err;
}

TEST_F(ConsoleProbe, WithoutAConsoleTerminalItEndsWithOneLine) {
  ProbeRun r = start("QV_KBD_INPUT=/nonexistent/tty0");
  EXPECT_EQ(r.result.status, 1) << "an exit, not an abort the shell would report";
  EXPECT_EQ(r.result.out, "") << "main never got past the display";
  EXPECT_EQ(r.err, "FXApp: cannot take the screen: no console terminal can be opened (/nonexistent/tty0).\n")
      << "one line naming what is missing, and no video mode";
}

}  // namespace
