// A machine for the system tests: qemu boots a kernel and an initramfs made by
// tools/make-rescue-image, with the serial line on pipes (the guest's console, the test's
// channel), QMP on a Unix socket for keys and screendumps, and optionally disk images on
// the IDE, AHCI, NVMe, virtio or USB bus; or the medium rescue.iso started by the BIOS or
// by UEFI firmware.
#pragma once

#include <string>
#include <vector>

#include "tests/fixture/image.h"

namespace systemtest {

// The kernel: QV_QEMU_KERNEL, else the newest readable /boot/vmlinuz-*; empty if none.
std::string findKernel();

// True when KVM can run a guest here: /dev/kvm opens and the processor has VMX or SVM
// (a virtual machine without nested virtualisation has the device but runs no guest).
// Otherwise the processor is emulated.
bool kvmUsable();

// What the system tests need besides the build: qemu, a kernel and a static busybox. What
// is missing (for REQUIRE_INSTALLED: a program or file and its package), or empty when
// everything is there.
std::string missingForBoot(const std::string& kernel);

// Runs tools/make-rescue-image into `dir` with the program (its side archive beside it)
// and, when given, a first process of the test's own; the script's output on failure,
// empty on success. The kernel and initrd are then dir/vmlinuz and dir/initrd.img.
std::string makeRescueImage(const std::string& dir, const std::string& kernel, const std::string& program,
                            const std::string& init = "");

// Where the screendumps of the named test are kept: $QV_SYSTEM_SHOTS, else the
// "screenshots" directory of the test's build directory.
std::string shotsDirectory();

// A binary PPM as qemu's screendump writes it.
struct Picture {
  int width = 0, height = 0;
  std::string rgb;
  static Picture load(const std::string& path);
  bool ok() const { return !rgb.empty(); }
  // Pixels that differ from another picture (all of them when the sizes differ).
  long differences(const Picture& o) const;
};

// How a boot medium is attached: as the CD drive, or as a USB stick the BIOS boots
// first.
enum class Medium { CD, USB_STICK };

// The bus a disk hangs on: the legacy IDE (PIIX) controller, a SATA AHCI controller, an
// NVMe controller of its own, virtio-blk, or USB mass storage on an xHCI controller. IDE
// and AHCI disks have 512-byte sectors (qemu's IDE takes no other size), USB disks too.
enum class Bus { IDE, AHCI, NVME, VIRTIO_BLK, USB };
struct Disk {
  std::string path;
  Bus bus = Bus::IDE;
  uint32_t sectorSize = 512;
};

// The firmware that starts the medium: the PC BIOS (SeaBIOS), or 64-bit UEFI (Debian's
// OVMF, without Secure Boot). An empty path when OVMF is not installed.
enum class Firmware { BIOS, UEFI };
std::string ovmfFirmware();

// One boot.
class Guest {
 public:
  // qemu loads the kernel and initrd itself, with the serial line as the console.
  Guest(const fixture::temp_dir& dir, const std::string& kernel, const std::string& initrd, bool kvm,
        const std::string& extraArgs, const std::string& disk = "");
  // The BIOS boots the ISO image from the medium, with the arguments its own boot loader
  // gives: nothing comes on the serial line, so only the screen tells. From the CD the
  // machine has the PC's PS/2 keyboard and mouse; from the USB stick also a USB keyboard,
  // bound to the screen "video0".
  Guest(const fixture::temp_dir& dir, const std::string& iso, Medium medium, bool kvm, const std::string& disk);
  // The same with any disks on their buses, started by the given firmware (UEFI boots
  // with 512 MiB: GRUB's EFI loader finds too little room in 256).
  Guest(const fixture::temp_dir& dir, const std::string& iso, Medium medium, bool kvm, const std::vector<Disk>& disks,
        Firmware firmware = Firmware::BIOS);
  ~Guest();
  Guest(const Guest&) = delete;
  Guest& operator=(const Guest&) = delete;

  // Reads the serial line until a line starting with `prefix`; that line, or empty when
  // the deadline passed or qemu ended.
  std::string waitLine(const std::string& prefix, int seconds = 30);
  // Waits for the first line that starts with one of the prefixes; its index and the
  // line, or -1 when none came in time.
  int waitLines(const std::vector<std::string>& prefixes, std::string& line, int seconds = 30);
  // One byte to the guest's console (the issue-20 init waits for it between its steps).
  void go();
  bool qmpCommand(const std::string& json);
  // A screendump, also kept as shotsDirectory()/<test>-<name>.ppm.
  Picture screen(const std::string& name);
  // One key press by its QMP qcode ("ret", "esc", "tab", "n", ...); `device`, when given,
  // is the screen whose bound input devices take it (the qemu device id).
  bool key(const std::string& qcode, const std::string& device = "");
  // The pointer moved by dx, dy in steps of at most `step` mickeys, each step a packet of
  // its own; and a click of the left button. `device` as for key (empty: the PS/2 mouse).
  bool mouseMove(int dx, int dy, int step, const std::string& device = "");
  bool mouseClick(const std::string& device = "");
  // Screendumps until `good` holds for one (the guest draws at its own pace, slower on
  // an emulated processor); the last one taken.
  template <typename Good>
  Picture screenUntil(const std::string& name, Good good, int seconds = 10);
  // Screendumps until the screen stays the same for `quietMs`; the last one taken.
  Picture screenSettled(const std::string& name, int quietMs = 1500, int seconds = 60);
  // True when qemu ended by itself (the guest powered off) within the time.
  bool ends(int seconds = 20);

  std::string transcript;  // every serial line read so far

 private:
  void start(const std::vector<std::string>& args);
  static std::vector<std::string> diskArgs(const std::vector<Disk>& disks);
  void startMedium(const std::string& iso, Medium medium, bool kvm, const std::vector<Disk>& disks,
                   Firmware firmware);
  bool inputEvents(const std::string& events, const std::string& device);
  bool connectQmp();
  std::string qmpLine();
  bool qmpReply();
  static void sleepMs(int ms);
  static bool pastDeadline(long long deadlineMs);
  static long long nowMs();

  std::string qmpPath;
  const fixture::temp_dir& dir;
  int pid = -1;
  bool exited = false;
  int serialIn = -1, serialOut = -1, qmp = -1;
  std::string pending, qmpPending;
};

template <typename Good>
Picture Guest::screenUntil(const std::string& name, Good good, int seconds) {
  long long end = nowMs() + seconds * 1000LL;
  Picture p = screen(name);
  while (!good(p) && !pastDeadline(end)) {
    sleepMs(200);
    p = screen(name);
  }
  return p;
}

}  // namespace systemtest
