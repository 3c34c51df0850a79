// The recovery program on the rescue system of tools/make-rescue-image, on a real Linux
// kernel: qemu boots Debian's kernel at VESA 800x600x24 (vga=0x315, -vga std) with a
// 256 MiB image as the first IDE disk. The rescue system loads ata_piix and sd_mod, the
// program finds the disk as /dev/sda through /sys/block, keys come by QMP send-key and
// the screens are QMP screendumps, kept in the "screenshots" directory of the build's
// tests/system. The image is judged on the host afterwards by sfdisk --dump, fsck.vfat
// and e2fsck.
//
// The image: a FAT16 primary at 63 to the end of cylinder 7 and an ext2 logical one
// track into cylinder 8, to the end of cylinder 19, in an extended entry. The restore test
// deletes both entries and walks the automatic recovery; the table must come back as it
// was and both volumes must check clean.
//
// Skipped (failed in CI) without qemu-system-x86_64, busybox, a kernel (QV_QEMU_KERNEL, else the newest
// /boot/vmlinuz-*) or the file-system tools. KVM is used where it runs guests, else the
// processor is emulated (about ten seconds a boot, more for a search).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/fixture/image.h"
#include "tests/system/guest.h"

namespace {

using systemtest::Guest;
using systemtest::Picture;

constexpr uint64_t kCylinder = 255 * 63;
constexpr uint64_t kFatStart = 63, kFatSize = 8 * kCylinder - 63;
constexpr uint64_t kExtStart = 8 * kCylinder, kExtSize = 12 * kCylinder;
constexpr uint64_t kExt2Start = kExtStart + 63, kExt2Size = kExtSize - 63;

class RescueSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string kernel = systemtest::findKernel();
    std::string missing = systemtest::missingForBoot(kernel);
    REQUIRE_INSTALLED(missing.empty(), missing);
    for (const char* tool : {"sfdisk", "mkfs.vfat", "mkfs.ext2", "fsck.vfat", "e2fsck"}) REQUIRE_TOOL(tool);
    kvm = systemtest::kvmUsable();
    ASSERT_EQ(systemtest::makeRescueImage(dir.file("boot"), kernel, QV_PROGRAM), "");

    image = dir.file("disk.img");
    fixture::make_image(image, 512 * 1024);
    fixture::sfdisk_apply(image, "label: dos\n"
                                 "start=" + std::to_string(kFatStart) + ", size=" + std::to_string(kFatSize) +
                                     ", type=6\n"
                                     "start=" + std::to_string(kExtStart) + ", size=" + std::to_string(kExtSize) +
                                     ", type=5\n"
                                     "start=" + std::to_string(kExt2Start) + ", size=" +
                                     std::to_string(kExt2Size) + ", type=83\n");
    fixture::mkfs_into(image, kFatStart, kFatSize, "mkfs.vfat -F 16 -n RESCUEFAT");
    fixture::mkfs_into(image, kExt2Start, kExt2Size, "mkfs.ext2 -q -F -b 1024 -L rescueext");
    original = fixture::sfdisk_dump(image);
  }

  // Boots the rescue system on the image; the guest has found its disk and started the
  // program when this returns true.
  // `before`, when given, gets the screen as the program starts.
  bool boot(std::unique_ptr<Guest>& g, Picture* before = nullptr) {
    g = std::make_unique<Guest>(dir, dir.file("boot/vmlinuz"), dir.file("boot/initrd.img"), kvm, "vga=0x315",
                                image);
    EXPECT_EQ(g->waitLine("rescue: disks: ", kvm ? 60 : 120), "rescue: disks: sda ") << g->transcript;
    if (before) *before = g->screen("before");
    return !g->waitLine("rescue: starting the recovery program").empty();
  }

  // Copies the range of the image a volume occupies and runs its checker on it.
  void expectClean(uint64_t start, uint64_t size, const std::string& check) {
    std::string part = dir.file("part.img");
    fixture::run("dd if=" + fixture::sh_quote(image) + " of=" + fixture::sh_quote(part) +
                 " bs=512 skip=" + std::to_string(start) + " count=" + std::to_string(size) + " 2>/dev/null");
    fixture::run_result r = fixture::run("PATH=\"$PATH:/sbin:/usr/sbin\" " + check + " " +
                                         fixture::sh_quote(part) + " 2>&1");
    EXPECT_TRUE(r.ok()) << check << " at " << start << ":\n" << r.out;
  }

  fixture::temp_dir dir;
  std::string image, original;
  bool kvm = false;
};

// The rescue system's own start, with the toolkit's console probe in the program's place:
// busybox's init runs it on the first console, where it takes the framebuffer, shows its
// dialog, takes a key sent by QMP, and the machine is switched off after it.
TEST_F(RescueSystem, AToolkitProgramTakesTheScreenAndTheKeys) {
  ASSERT_EQ(systemtest::makeRescueImage(dir.file("probe"), systemtest::findKernel(), QV_CONSOLE_PROBE), "");
  Guest g(dir, dir.file("probe/vmlinuz"), dir.file("probe/initrd.img"), kvm, "vga=0x315 rescue.args=--until-key",
          image);
  ASSERT_EQ(g.waitLine("rescue: disks: ", kvm ? 60 : 120), "rescue: disks: sda ") << g.transcript;
  Picture before = g.screen("before");
  ASSERT_TRUE(before.ok());
  EXPECT_EQ(g.waitLine("screen: "), "screen: 800x600x24") << g.transcript;
  ASSERT_NE(g.waitLine("ready"), "") << g.transcript;
  const long drawn = 800L * 600 / 4;
  Picture dialog = g.screenUntil("dialog", [&](const Picture& p) { return p.differences(before) > drawn; });
  EXPECT_GT(dialog.differences(before), drawn) << "the dialog is on the screen";
  ASSERT_TRUE(g.key("esc"));
  EXPECT_EQ(g.waitLine("closed: "), "closed: 0") << g.transcript;
  EXPECT_EQ(g.waitLine("rescue: the recovery program ended"), "rescue: the recovery program ended with status 0")
      << g.transcript;
  EXPECT_TRUE(g.ends()) << g.transcript;
  EXPECT_EQ(fixture::sfdisk_dump(image), original);
}

// The program takes the framebuffer on the real kernel and shows its welcome page; while
// it stands there nothing has been written.
TEST_F(RescueSystem, TheWizardTakesTheScreen) {
  std::unique_ptr<Guest> g;
  Picture before;
  ASSERT_TRUE(boot(g, &before)) << g->transcript;
  const long drawn = 800L * 600 / 4;
  Picture welcome = g->screenUntil("welcome", [&](const Picture& p) { return p.differences(before) > drawn; },
                                   kvm ? 30 : 90);
  EXPECT_GT(welcome.differences(before), drawn) << "the welcome page is on the screen\n" << g->transcript;
  EXPECT_EQ(fixture::sfdisk_dump(image), original);
}

TEST_F(RescueSystem, RestoresADeletedFat16AndADeletedExt2Logical) {
  fixture::sfdisk_delete(image, 5);
  fixture::sfdisk_delete(image, 1);
  ASSERT_NE(fixture::sfdisk_dump(image), original);
  std::unique_ptr<Guest> g;
  ASSERT_TRUE(boot(g)) << g->transcript;

  // The program takes the screen: its welcome page.
  Picture welcome = g->screenSettled("welcome");
  ASSERT_TRUE(welcome.ok());
  // Return presses Next: welcome, the recovery mode (automatic), the search, which runs
  // until its page stands still with Next enabled, the finds, and the schedule, whose
  // Next commits and shows the finish dialog.
  const char* pages[] = {"mode", "search", "finds", "schedule", "finish"};
  for (const char* page : pages) {
    ASSERT_TRUE(g->key("ret"));
    EXPECT_TRUE(g->screenSettled(page, 2000, kvm ? 60 : 180).ok()) << page;
  }
  // Return closes the finish dialog; the program ends and the guest goes down, so no
  // picture follows.
  ASSERT_TRUE(g->key("ret"));
  std::string line;
  int end = g->waitLines({"rescue: the recovery program ended", "rescue: halt"}, line, 20);
  const bool asked = end < 0;
  if (asked) {
    // The restart question: Tab moves the focus from Yes (its default) to No, and Return
    // presses No: the program ends by itself, and the machine is not halted.
    g->screen("restart");
    ASSERT_TRUE(g->key("tab"));
    ASSERT_TRUE(g->key("ret"));
    end = g->waitLines({"rescue: the recovery program ended", "rescue: halt"}, line, 30);
  }
  EXPECT_EQ(end, 0) << "Return on No halted the machine\n" << g->transcript;
  EXPECT_EQ(line, "rescue: the recovery program ended with status 0") << g->transcript;
  EXPECT_TRUE(g->ends()) << g->transcript;
  std::string after;
  if (asked) EXPECT_LT(g->waitLines({"rescue: halt"}, after, 2), 0) << g->transcript;

  // FAT16 may come back as type 0x06 or as its LBA form 0x0E; the rest as it was.
  std::string restored = fixture::sfdisk_dump(image);
  const std::string lba = "size=      128457, type=e\n";
  if (const size_t at = restored.find(lba); at != std::string::npos)
    restored.replace(at, lba.size(), "size=      128457, type=6\n");
  EXPECT_EQ(restored, original) << "the table comes back as it was";
  expectClean(kFatStart, kFatSize, "fsck.vfat -n");
  expectClean(kExt2Start, kExt2Size, "e2fsck -fn");
}

}  // namespace
