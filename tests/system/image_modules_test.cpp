// The drivers tools/make-rescue-image packs into the rescue system's initramfs, read back
// from the archive it writes: every disk bus a PC has (legacy IDE, SATA AHCI, NVMe,
// virtio blk and scsi, USB mass storage over Bulk-Only and UAS with the USB host
// controllers, SD/MMC card readers) has its driver in the archive or built into the
// kernel; every packed module names in its own .modinfo (modinfo, not the list the
// builder read) only modules packed before it or built in; and each is a plain ELF
// object, since busybox's insmod reads no compressed module. No guest is booted.
//
// Skipped without a kernel with its module tree, busybox or modinfo (kmod).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/fixture/image.h"
#include "tests/system/guest.h"

namespace {

// A module's name as the kernel knows it: "-" and "_" are the same.
std::string moduleName(std::string n) {
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
}

// The files of a "newc" cpio archive, by name.
std::map<std::string, std::string> readCpio(const std::string& archive) {
  std::map<std::string, std::string> files;
  size_t at = 0;
  auto field = [&](size_t i) { return std::stoul(archive.substr(at + 6 + i * 8, 8), nullptr, 16); };
  while (at + 110 <= archive.size() && archive.compare(at, 6, "070701") == 0) {
    const size_t size = field(6), nameSize = field(11);
    const std::string name = archive.substr(at + 110, nameSize - 1);
    if (name == "TRAILER!!!") break;
    const size_t data = (at + 110 + nameSize + 3) & ~size_t(3);
    files[name] = archive.substr(data, size);
    at = (data + size + 3) & ~size_t(3);
  }
  return files;
}

struct Bus {
  const char* name;
  std::vector<const char*> drivers;
};
void PrintTo(const Bus& b, std::ostream* os) { *os << b.name; }

const Bus kBuses[] = {
    {"LegacyIde", {"ata_piix", "libata", "sd_mod"}},
    {"SataAhci", {"ahci", "libahci", "libata", "sd_mod"}},
    {"Nvme", {"nvme", "nvme_core", "vmd"}},
    {"VirtioBlk", {"virtio_pci", "virtio_blk"}},
    {"VirtioScsi", {"virtio_pci", "virtio_scsi", "sd_mod"}},
    {"UsbStorage", {"xhci_pci", "ehci_pci", "ohci_pci", "uhci_hcd", "usb_storage", "uas", "sd_mod"}},
    {"SdCard", {"sdhci_pci", "sdhci_acpi", "mmc_block"}},
};

class ImageModules : public ::testing::TestWithParam<Bus> {
 protected:
  static void SetUpTestSuite() {
    const std::string kernel = systemtest::findKernel();
    const std::string missing = systemtest::missingForBoot(kernel);
    if (!missing.empty()) {
      skipped = "needs " + missing;
      return;
    }
    const std::string version = kernel.substr(kernel.rfind("/vmlinuz-") + 9);
    moduleDir = "/lib/modules/" + version;
    if (::access((moduleDir + "/modules.dep").c_str(), R_OK) != 0) {
      skipped = "needs the module tree " + moduleDir + " of " + kernel;
      return;
    }
    dir = new fixture::temp_dir;
    // Any program will do: only the drivers are looked at.
    const std::string program = dir->file("program");
    fixture::write_text_file(program, "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    made = fixture::run(fixture::sh_quote(QV_MAKE_RESCUE_IMAGE) + " --no-iso --kernel " + fixture::sh_quote(kernel) +
                        " --program " + fixture::sh_quote(program) + " " + fixture::sh_quote(dir->file("boot")) +
                        " 2>&1");
    fixture::run("gzip -dc " + fixture::sh_quote(dir->file("boot/initrd.img")) + " >" +
                 fixture::sh_quote(dir->file("initrd.cpio")));
    for (const auto& [name, data] : readCpio(fixture::read_text(dir->file("initrd.cpio")))) {
      const std::string prefix = "lib/rescue-modules/";
      if (name.compare(0, prefix.size(), prefix) != 0 || name.size() <= prefix.size()) continue;
      const std::string file = name.substr(prefix.size());
      packed.push_back({file, data});
    }
    std::sort(packed.begin(), packed.end());
    builtin = fixture::read_text(moduleDir + "/modules.builtin");
    std::replace(builtin.begin(), builtin.end(), '-', '_');
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    REQUIRE_INSTALLED(skipped.empty(), skipped.substr(6));
    REQUIRE_INSTALLED(fixture::run("PATH=\"$PATH:/sbin:/usr/sbin\" command -v modinfo").ok(), "modinfo (kmod)");
    ASSERT_TRUE(made.ok()) << made.out;
    ASSERT_FALSE(packed.empty()) << "no module in the archive";
  }

  // The packed module's name ("012-usb-storage.ko" -> "usb_storage").
  static std::string nameOf(const std::string& file) {
    std::string n = file.substr(file.find('-') + 1);
    return moduleName(n.substr(0, n.size() - 3));
  }
  // Its position in the load order, -1 when it is not packed.
  static int packedAt(const std::string& module) {
    for (size_t i = 0; i < packed.size(); ++i)
      if (nameOf(packed[i].first) == module) return int(i);
    return -1;
  }
  static bool builtIn(const std::string& module) {
    return builtin.find("/" + module + ".ko\n") != std::string::npos;
  }

  static inline std::string skipped, moduleDir, builtin;
  static inline fixture::temp_dir* dir = nullptr;
  static inline fixture::run_result made;
  static inline std::vector<std::pair<std::string, std::string>> packed;
};

TEST_P(ImageModules, EveryDriverOfTheBusIsPackedOrBuiltIn) {
  for (const char* driver : GetParam().drivers)
    EXPECT_TRUE(packedAt(driver) >= 0 || builtIn(driver)) << driver << " is neither in the archive nor built in";
}

INSTANTIATE_TEST_SUITE_P(Buses, ImageModules, ::testing::ValuesIn(kBuses),
                         [](const ::testing::TestParamInfo<Bus>& info) { return std::string(info.param.name); });

// What each packed module needs, as it says itself, is loaded before it or built in; and
// the archive holds it uncompressed.
TEST_F(ImageModules, EachModuleComesAfterWhatItNeeds) {
  for (size_t i = 0; i < packed.size(); ++i) {
    const auto& [file, data] = packed[i];
    EXPECT_EQ(data.compare(0, 4, "\x7f" "ELF"), 0) << file << " is not a plain ELF object";
    const std::string path = dir->file(file);
    fixture::write_text_file(path, data);
    fixture::run_result r = fixture::run("PATH=\"$PATH:/sbin:/usr/sbin\" modinfo -F depends " +
                                         fixture::sh_quote(path));
    ASSERT_TRUE(r.ok()) << file << ": " << r.out;
    std::string deps = r.out;
    deps.erase(std::remove(deps.begin(), deps.end(), '\n'), deps.end());
    size_t from = 0;
    while (from < deps.size()) {
      size_t comma = deps.find(',', from);
      if (comma == std::string::npos) comma = deps.size();
      const std::string dep = moduleName(deps.substr(from, comma - from));
      from = comma + 1;
      if (dep.empty()) continue;
      const int at = packedAt(dep);
      EXPECT_TRUE((at >= 0 && at < int(i)) || builtIn(dep))
          << file << " needs " << dep << (at >= 0 ? ", which is loaded after it" : ", which is not packed");
    }
  }
}

// The load order names each module once.
TEST_F(ImageModules, NoModuleIsPackedTwice) {
  std::set<std::string> names;
  for (const auto& [file, data] : packed) EXPECT_TRUE(names.insert(nameOf(file)).second) << file;
}

}  // namespace
