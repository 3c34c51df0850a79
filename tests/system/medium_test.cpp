// The rescue medium as a user boots it: the hybrid ISO image of tools/make-rescue-image,
// started by qemu's BIOS from the CD drive and, as a stick written with dd would be, from
// a USB disk, and by UEFI firmware (OVMF) from the stick. Its own boot loader gives the
// kernel its arguments, so the serial line stays silent and the screen is the only
// witness: the wizard's desktop covers it when the program has started. On the CD boot
// the PS/2 mouse moves the pointer onto Next and clicks it; on the stick boot Return
// comes from a USB keyboard. Both take the wizard off its welcome page (the disk scan's
// splash, then the next page), which proves the input drivers the system loads; nothing
// is written to their disk.
//
// Then the automatic road by keys, restoring deleted partitions: in one boot on four
// disks at once, on SATA AHCI, NVMe and virtio-blk of 4096-byte sectors and USB
// storage, and by UEFI on an AHCI disk. Each disk is judged afterwards by sfdisk --dump
// (through a loop device of its sector size where one can be set up) and the tests' own
// table reader, and each volume by its checker.
//
// Skipped without qemu-system-x86_64, busybox, a kernel, xorriso or isolinux, the UEFI
// boot also without ovmf or the EFI loader. KVM is used where it runs guests; an emulated
// processor needs about a minute a boot.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <memory>
#include <string>

#include "tests/fixture/image.h"
#include "tests/fixture/sector_disk.h"
#include "tests/system/guest.h"

namespace {

using systemtest::Bus;
using systemtest::Disk;
using systemtest::Firmware;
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
bool wizardOnAnyScreen(const Picture& p) {
  std::string colour;
  return p.width >= 640 && p.height >= 480 && commonestShare(p, &colour) > 0.25 && colour != std::string(3, '\0');
}
// Through the BIOS the medium asks for 800x600.
bool wizardShown(const Picture& p) { return p.width == 800 && p.height == 600 && wizardOnAnyScreen(p); }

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

// ---- Restores on every bus --------------------------------------------------------------

constexpr uint64_t kMiB = 1 << 20;

// A disk of 128 MiB in its own sectors, laid out 1 MiB-aligned as partitioning tools do
// today: a primary of 32 MiB at 1 MiB, an extended partition from 34 MiB to 100 MiB and
// a logical of 32 MiB one MiB into it. One of the two volumes is FAT16, the other ext2
// (`fatFirst` says which comes first). Both are then deleted: the primary's entry is
// cleared, and so is the logical's entry in the extended boot record, whose extended
// entry stays.
struct BusDisk {
  const char* name;
  Bus bus;
  uint32_t sectorSize;
  bool fatFirst;
};

class RestoredDisk {
 public:
  RestoredDisk(const fixture::temp_dir& dir, const BusDisk& d) : disk(d), path(dir.file(std::string(d.name) + ".img")) {
    const uint32_t s = d.sectorSize;
    fixture::make_image(path, 128 * kMiB / s, s);
    fixture::dos_table t;
    t.parts = {{kMiB / s, 32 * kMiB / s, uint8_t(d.fatFirst ? 0x06 : 0x83), false},
               {35 * kMiB / s, 32 * kMiB / s, uint8_t(d.fatFirst ? 0x83 : 0x06), true}};
    t.extended_start = 34 * kMiB / s;
    t.extended_size = 66 * kMiB / s;
    t.ebr_gap = kMiB / s;
    fixture::write_dos_table(path, s, t);
    for (const fixture::dos_part& p : t.parts)
      fixture::mkfs_into_sectors(path, s, p.start, p.size, p.type == 0x06 ? fatTool() : ext2Tool());
    parts = t.parts;
    original = tables();
    // The deletion.
    const std::vector<uint8_t> none(16, 0);
    fixture::write_bytes(path, 446, none);
    fixture::write_bytes(path, t.extended_start * s + 446, none);
  }

  // The table as sfdisk reads it (through a loop device of the disk's sector size, where
  // one can be set up, for sfdisk reads image files in 512-byte sectors only) and as the
  // tests' own reader reads it, FAT16 taken in either of its type numbers.
  std::string tables() const {
    std::string out = fixture::dos_table_dump(path, disk.sectorSize);
    if (disk.sectorSize == 512) {
      out += fixture::sfdisk_dump(path);
    } else {
      fixture::run_result loop = fixture::run("losetup --sector-size " + std::to_string(disk.sectorSize) +
                                              " -r -f --show " + fixture::sh_quote(path) + " 2>/dev/null");
      std::string dev = loop.out.substr(0, loop.out.find('\n'));
      if (loop.ok() && !dev.empty()) {
        std::string dump = fixture::run("sfdisk --dump " + dev + " 2>/dev/null").out;
        fixture::run("losetup -d " + dev);
        for (size_t at; (at = dump.find(dev)) != std::string::npos;) dump.replace(at, dev.size(), "IMG");
        const size_t id = dump.find("label-id:");
        if (id != std::string::npos) dump.erase(id, dump.find('\n', id) - id);
        out += dump;
      }
    }
    for (const char* lba : {"type=e\n", "type=e,"})
      for (size_t at; (at = out.find(lba)) != std::string::npos;) out.replace(at, 6, "type=6");
    return out;
  }

  // Each volume's checker on a copy of its range.
  void expectClean(const fixture::temp_dir& dir) const {
    for (const fixture::dos_part& p : parts) {
      const std::string part = dir.file(std::string(disk.name) + "-part.img");
      const uint64_t s = disk.sectorSize;
      ASSERT_TRUE(fixture::copy_bytes(path, p.start * s, p.size * s, part, 0));
      const std::string check = p.type == 0x06 ? "fsck.vfat -n" : "e2fsck -fn";
      fixture::run_result r = fixture::run("PATH=\"$PATH:/sbin:/usr/sbin\" " + check + " " + fixture::sh_quote(part) +
                                           " 2>&1");
      EXPECT_TRUE(r.ok()) << disk.name << ": " << check << " at " << p.start << ":\n" << r.out;
      ::unlink(part.c_str());
    }
  }

  std::string fatTool() const {
    // One-sector clusters keep a FAT16 of 32 MiB in 4096-byte sectors above FAT12's count.
    return disk.sectorSize == 512 ? "mkfs.vfat -F 16 -n QVFAT"
                                  : "mkfs.vfat -F 16 -s 1 -S " + std::to_string(disk.sectorSize) + " -n QVFAT";
  }
  static std::string ext2Tool() { return "mkfs.ext2 -q -F -b 4096 -L qvext"; }

  BusDisk disk;
  std::string path, original;
  std::vector<fixture::dos_part> parts;
};

class RescueOnEveryBus : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string kernel = systemtest::findKernel();
    const std::string missing = systemtest::missingForBoot(kernel);
    REQUIRE_INSTALLED(missing.empty(), missing);
    for (const char* tool : {"sfdisk", "xorriso", "mkfs.vfat", "mkfs.ext2", "fsck.vfat", "e2fsck"}) REQUIRE_TOOL(tool);
    kvm = systemtest::kvmUsable();
    ASSERT_EQ(systemtest::makeRescueImage(dir.file("boot"), kernel, QV_PROGRAM), "");
    iso = dir.file("boot/rescue.iso");
    REQUIRE_INSTALLED(::access(iso.c_str(), R_OK) == 0, "isolinux and syslinux-common (rescue.iso is made with them)");
  }

  // The automatic road by keys alone, each page waited for until it stands still: Next
  // on the welcome page, the recovery mode (automatic), the search until it has ended,
  // the finds, the schedule, whose Next commits and shows the finish dialog, and Return
  // on that; then Return again for the restart question where there is one (Yes: the
  // system's halt switches the machine off, as the end of the program does).
  // `keyboard`: the screen whose USB keyboard takes the keys (empty: the PS/2 one).
  void automaticRoad(Guest& g, const std::string& keyboard = "") {
    Picture welcome = g.screenUntil("booting", wizardOnAnyScreen, kvm ? 90 : 300);
    ASSERT_TRUE(wizardOnAnyScreen(welcome)) << "the wizard never came on the screen";
    ASSERT_TRUE(g.screenSettled("welcome", 2000, kvm ? 30 : 120).ok());
    for (const char* page : {"mode", "search", "finds", "schedule", "finish"}) {
      ASSERT_TRUE(g.key("ret", keyboard)) << page;
      // The search's page changes as it goes; a longer stillness marks its end on a
      // loaded machine, where the guest may pause for a few seconds.
      const bool search = std::string(page) == "search";
      ASSERT_TRUE(g.screenSettled(page, search ? 6000 : 3000, kvm ? 60 : 240).ok()) << page;
    }
    ASSERT_TRUE(g.key("ret", keyboard));
    if (!g.ends(kvm ? 20 : 40)) {
      g.screen("restart");
      ASSERT_TRUE(g.key("ret", keyboard));
      ASSERT_TRUE(g.ends(kvm ? 30 : 60)) << "the machine was not switched off";
    }
  }

  fixture::temp_dir dir;
  std::string iso;
  bool kvm = false;
};

// One boot from the CD with four disks at once, each on a bus of its own and each with
// a deleted primary and a deleted logical: SATA on AHCI (512-byte sectors), NVMe and
// virtio-blk (4096-byte sectors) and USB storage on xHCI (512). The automatic road
// restores all eight partitions exactly, and every volume checks clean.
TEST_F(RescueOnEveryBus, RestoresDisksOnAhciNvmeVirtioAndUsbInOneBoot) {
  std::vector<std::unique_ptr<RestoredDisk>> disks;
  std::vector<Disk> attached;
  for (const BusDisk& d : {BusDisk{"ahci", Bus::AHCI, 512, true}, BusDisk{"nvme", Bus::NVME, 4096, false},
                           BusDisk{"virtio", Bus::VIRTIO_BLK, 4096, true}, BusDisk{"usb", Bus::USB, 512, false}}) {
    disks.push_back(std::make_unique<RestoredDisk>(dir, d));
    ASSERT_NE(disks.back()->tables(), disks.back()->original) << d.name << ": nothing was deleted";
    attached.push_back({disks.back()->path, d.bus, d.sectorSize});
  }
  {
    Guest g(dir, iso, Medium::CD, kvm, attached);
    automaticRoad(g);
  }
  for (const auto& d : disks) {
    EXPECT_EQ(d->tables(), d->original) << d->disk.name << ": the table comes back as it was";
    d->expectClean(dir);
  }
}

// The medium started by UEFI firmware (OVMF) from a USB stick, as one written with dd:
// the firmware finds GRUB's EFI loader in the EFI partition of the hybrid image, GRUB
// starts the kernel in the firmware's mode, the program draws on that framebuffer
// (efifb), and the automatic road, by the USB keyboard, restores an AHCI disk exactly.
TEST_F(RescueOnEveryBus, BootsByUefiFromAStickAndRestoresAnAhciDisk) {
  REQUIRE_INSTALLED(!systemtest::ovmfFirmware().empty(), "ovmf");
  REQUIRE_INSTALLED(fixture::run("xorriso -indev " + fixture::sh_quote("stdio:" + iso) +
                                 " -report_el_torito plain 2>/dev/null | grep -q UEFI")
                        .ok(),
                    "grub-efi-amd64-bin and mtools (the EFI loader of rescue.iso is made with them)");
  RestoredDisk disk(dir, BusDisk{"sata", Bus::AHCI, 512, true});
  {
    Guest g(dir, iso, Medium::USB_STICK, kvm, {{disk.path, Bus::AHCI, 512}}, Firmware::UEFI);
    automaticRoad(g, "video0");
  }
  EXPECT_EQ(disk.tables(), disk.original) << "the table comes back as it was";
  disk.expectClean(dir);
}

}  // namespace
