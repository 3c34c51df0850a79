// The rescue medium as a user boots it: the hybrid ISO image of tools/make-rescue-image,
// started by qemu's BIOS from the CD drive and, as a stick written with dd would be, from
// a USB disk. Its own boot loader gives the kernel its arguments, so the serial line stays
// silent and the screen is the only witness: the wizard's desktop covers it when the
// program has started. On the CD boot the PS/2 mouse moves the pointer onto Next and
// clicks it; on the stick boot Return comes from a USB keyboard. Both take the wizard
// off its welcome page (the disk scan's splash, then the next page), which proves the
// input drivers the system loads.
// Nothing is written to the disk.
//
// Skipped without qemu-system-x86_64, busybox, a kernel, xorriso or isolinux. KVM is used
// where it runs guests; an emulated processor needs about two minutes a boot.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <memory>
#include <string>

#include "tests/fixture/image.h"
#include "tests/system/guest.h"

namespace {

using systemtest::Guest;
using systemtest::Medium;
using systemtest::Picture;

// The colour most pixels have, and the share of the screen it covers.
double commonestShare(const Picture& p, std::string* colour = nullptr) {
  std::map<std::string, long> counts;
  for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) ++counts[p.rgb.substr(i, 3)];
  long best = 0;
  for (const auto& [c, n] : counts)
    if (n > best) {
      best = n;
      if (colour) *colour = c;
    }
  return p.ok() ? double(best) / (double(p.width) * p.height) : 0;
}

// The program's desktop and the wizard's page, colours that are not the console's black,
// each cover a third of the screen or more once the wizard stands on it; the kernel's
// console, black with a few lines of text, never looks so.
bool wizardShown(const Picture& p) {
  std::string colour;
  return p.width == 800 && p.height == 600 && commonestShare(p, &colour) > 0.25 && colour != std::string(3, '\0');
}

class RescueMedium : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string kernel = systemtest::findKernel();
    const std::string missing = systemtest::missingForBoot(kernel);
    REQUIRE_INSTALLED(missing.empty(), missing);
    REQUIRE_TOOL("sfdisk");
    REQUIRE_TOOL("xorriso");
    kvm = systemtest::kvmUsable();
    ASSERT_EQ(systemtest::makeRescueImage(dir.file("boot"), kernel, QV_PROGRAM), "");
    iso = dir.file("boot/rescue.iso");
    REQUIRE_INSTALLED(::access(iso.c_str(), R_OK) == 0, "isolinux and syslinux-common (rescue.iso is made with them)");
    disk = dir.file("disk.img");
    fixture::make_image(disk, 64 * 1024);
    fixture::sfdisk_apply(disk, "label: dos\nstart=2048, size=16384, type=83\n");
    original = fixture::sfdisk_dump(disk);
  }

  // Boots the medium until the welcome page stands still; false when it never came.
  bool toWelcome(std::unique_ptr<Guest>& g, Medium m, Picture& welcome) {
    g = std::make_unique<Guest>(dir, iso, m, kvm, disk);
    welcome = g->screenUntil("booting", wizardShown, kvm ? 90 : 300);
    if (!wizardShown(welcome)) return false;
    welcome = g->screenSettled("welcome", 2000, kvm ? 30 : 120);
    return wizardShown(welcome);
  }

  // Next leaves the welcome page: the splash of the disk scan over it, then the mode
  // page (an interior page, with its white header), each differing from it over much of
  // the wizard, far more than the pointer or a focus frame.
  static bool leftWelcome(const Picture& now, const Picture& welcome) {
    return wizardShown(now) && now.differences(welcome) > 60000;
  }

  fixture::temp_dir dir;
  std::string iso, disk, original;
  bool kvm = false;
};

// The CD boot; then the pointer goes to the top left corner, where the screen's edge
// stops it, and from there in small steps (no acceleration) onto Next of the welcome
// page (the 600x440 wizard centred on 800x600: Next near 575, 505), and clicks.
TEST_F(RescueMedium, BootsFromTheCdAndTheMouseClicksNext) {
  std::unique_ptr<Guest> g;
  Picture welcome;
  ASSERT_TRUE(toWelcome(g, Medium::CD, welcome)) << "the wizard never came on the screen";
  ASSERT_TRUE(g->mouseMove(-1000, -1000, 100));
  ASSERT_TRUE(g->mouseMove(575, 505, 5));
  ASSERT_TRUE(g->mouseClick());
  Picture next = g->screenUntil("clicked", [&](const Picture& p) { return leftWelcome(p, welcome); },
                                kvm ? 20 : 60);
  EXPECT_TRUE(leftWelcome(next, welcome)) << "the click on Next did not leave the welcome page";
  EXPECT_EQ(fixture::sfdisk_dump(disk), original);
}

// The stick boot (the BIOS starts the USB disk before the IDE disk); Return from the USB
// keyboard presses Next, the welcome page's default button.
TEST_F(RescueMedium, BootsFromAUsbStickAndTakesAUsbKeyboard) {
  std::unique_ptr<Guest> g;
  Picture welcome;
  ASSERT_TRUE(toWelcome(g, Medium::USB_STICK, welcome)) << "the wizard never came on the screen";
  ASSERT_TRUE(g->key("ret", "video0"));
  Picture next = g->screenUntil("return", [&](const Picture& p) { return leftWelcome(p, welcome); },
                                kvm ? 20 : 60);
  EXPECT_TRUE(leftWelcome(next, welcome)) << "Return on the USB keyboard did not leave the welcome page";
  EXPECT_EQ(fixture::sfdisk_dump(disk), original);
}

}  // namespace
