// The toolkit program linked as the recovery program is, on a real Linux kernel: qemu
// boots the machine's Debian kernel (VESA framebuffer at 800x600 in 8, 16 and 24 bits,
// the PC keyboard, the serial line as the test's channel) with the rescue system of
// tools/make-rescue-image, a small init of the test's own in busybox's place and the
// console probe with its side archive in the program's. Proves that the probe opens the
// real framebuffer and console keyboard, shows its dialog, takes a key sent by QMP and
// gives the console back with its text; and that with /dev/tty0 removed it ends with one
// line naming what is missing while the console's text stays as it was. The screens are
// judged by QMP screendumps against the picture of the text console taken before the
// probe ran.
//
// Skipped without qemu-system-x86_64, busybox or a kernel (QV_QEMU_KERNEL, else the
// newest /boot/vmlinuz-*). KVM is used where it runs guests, else the processor is
// emulated, which boots this small guest in seconds. The screendumps are kept in the
// "screenshots" directory of the build's tests/system (or QV_SYSTEM_SHOTS=DIR).
#include <gtest/gtest.h>

#include <string>

#include "tests/fixture/image.h"
#include "tests/system/guest.h"

namespace {

using systemtest::Guest;
using systemtest::Picture;

// A console that shows its text again differs from the first picture at most in the
// text cursor's cell, which blinks.
constexpr long kCursorCell = 8 * 16;

// The VESA modes the kernel's set-up code asks the BIOS for (vga=), all 800x600.
struct VesaMode {
  int depth;
  const char* vga;
};
void PrintTo(const VesaMode& m, std::ostream* os) { *os << m.vga; }
constexpr VesaMode kModes[] = {{8, "vga=0x303"}, {16, "vga=0x314"}, {24, "vga=0x315"}};

class RealKernel : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel = systemtest::findKernel();
    std::string missing = systemtest::missingForBoot(kernel);
    REQUIRE_INSTALLED(missing.empty(), missing);
    kvm = systemtest::kvmUsable();
    // The rescue system with the small init in place of busybox's and the probe in the
    // program's place.
    std::string made = systemtest::makeRescueImage(dir.file("boot"), kernel, QV_CONSOLE_PROBE, QV_GUEST_INIT);
    ASSERT_EQ(made, "");
    kernel = dir.file("boot/vmlinuz");
    initrd = dir.file("boot/initrd.img");
  }

  fixture::temp_dir dir;
  std::string kernel, initrd;
  bool kvm = false;
  int bootSeconds() const { return kvm ? 60 : 120; }
};

class RealKernelModes : public RealKernel, public ::testing::WithParamInterface<VesaMode> {};

TEST_P(RealKernelModes, TheProbeTakesTheScreenAndGivesTheConsoleBack) {
  Guest g(dir, kernel, initrd, kvm, GetParam().vga);
  ASSERT_NE(g.waitLine("step: text", bootSeconds()), "") << g.transcript;
  Picture text = g.screen("text");
  ASSERT_TRUE(text.ok()) << "the screendump of the text console";
  g.go();
  EXPECT_EQ(g.waitLine("screen: "), "screen: 800x600x" + std::to_string(GetParam().depth)) << g.transcript;
  EXPECT_EQ(g.waitLine("number: "), "number: 1,234,567") << g.transcript;
  ASSERT_NE(g.waitLine("ready"), "") << g.transcript;
  const long drawn = 800L * 600 / 4;
  Picture dialog = g.screenUntil("dialog", [&](const Picture& p) { return p.differences(text) > drawn; });
  EXPECT_GT(dialog.differences(text), drawn) << "the dialog is on the screen";
  ASSERT_TRUE(g.key("esc"));
  EXPECT_EQ(g.waitLine("closed: "), "closed: 0") << g.transcript;
  EXPECT_EQ(g.waitLine("exit: "), "exit: 0") << g.transcript;
  ASSERT_NE(g.waitLine("step: after"), "") << g.transcript;
  Picture after = g.screenUntil("after", [&](const Picture& p) { return p.differences(text) <= kCursorCell; });
  EXPECT_LE(after.differences(text), kCursorCell) << "the console shows its text again";
  g.go();
  EXPECT_TRUE(g.ends()) << "the guest powers off\n" << g.transcript;
}

INSTANTIATE_TEST_SUITE_P(Vesa, RealKernelModes, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<VesaMode>& info) {
                           return "Depth" + std::to_string(info.param.depth);
                         });

TEST_F(RealKernel, WithoutTty0TheConsoleKeepsItsText) {
  Guest g(dir, kernel, initrd, kvm, "vga=0x314 qv.notty0");
  ASSERT_NE(g.waitLine("step: text", bootSeconds()), "") << g.transcript;
  Picture text = g.screen("text");
  ASSERT_TRUE(text.ok());
  g.go();
  EXPECT_EQ(g.waitLine("FXApp: "),
            "FXApp: cannot take the screen: no console terminal can be opened (/dev/tty0, /dev/tty).")
      << g.transcript;
  EXPECT_EQ(g.waitLine("exit: "), "exit: 1") << g.transcript;
  ASSERT_NE(g.waitLine("step: after"), "") << g.transcript;
  // Between the two steps the probe wrote only the one line.
  std::string between = g.transcript.substr(g.transcript.find("step: text"));
  EXPECT_EQ(between.find("ZADEDEVE"), std::string::npos) << between;
  Picture after = g.screenUntil("after", [&](const Picture& p) { return p.differences(text) <= kCursorCell; });
  EXPECT_LE(after.differences(text), kCursorCell) << "the screen was never touched";
  g.go();
  EXPECT_TRUE(g.ends()) << g.transcript;
}

}  // namespace
