/*
 * Starts qemu as a child process and lets a test talk to it over two channels: pipes on the serial
 * line and a QMP socket. The constructors turn a kernel or a boot medium and its disks into
 * arguments, and start() adds the common ones and forks. Serial output gathers in a buffer that
 * waitLines cuts into lines, while keys, mouse events and screendumps are QMP commands, each
 * waiting for its reply, on a connection made by the first of them. The child is reaped either by
 * ends(), when it stops by itself, or by the destructor, which kills it. The free functions look
 * for what a boot needs and build its image.
 */
#include "tests/system/guest.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace systemtest {

using fixture::read_text;

std::string findKernel() {
  // A kernel named in the environment is final: if it can't be read the result is empty, and /boot
  // is not searched.
  if (const char* k = std::getenv("QV_QEMU_KERNEL")) return ::access(k, R_OK) == 0 ? k : "";
  std::vector<std::string> found;
  if (DIR* d = ::opendir("/boot")) {
    while (dirent* e = ::readdir(d))
      if (std::strncmp(e->d_name, "vmlinuz-", 8) == 0) found.push_back(std::string("/boot/") + e->d_name);
    ::closedir(d);
  }
  // Names are tried from the last in text order backwards, dropping those this user may not read.
  std::sort(found.begin(), found.end());
  while (!found.empty() && ::access(found.back().c_str(), R_OK) != 0) found.pop_back();
  return found.empty() ? "" : found.back();
}

bool kvmUsable() {
  // Opening for read and write also tests the user's permission on the device, not just that it
  // exists.
  int fd = ::open("/dev/kvm", O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  std::string cpu = read_text("/proc/cpuinfo");
  // The leading space makes the flag match at the start of a word in the processor's flag list.
  return cpu.find(" vmx") != std::string::npos || cpu.find(" svm") != std::string::npos;
}

// Reports the first thing missing, in the order qemu, kernel, busybox; the kernel is what
// findKernel returned, empty if none.
std::string missingForBoot(const std::string& kernel) {
  if (!fixture::tool_available("qemu-system-x86_64")) return "qemu-system-x86_64 (qemu-system-x86)";
  if (kernel.empty()) return "a kernel (linux-image-amd64, or QV_QEMU_KERNEL set to one)";
  if (::access("/bin/busybox", X_OK) != 0 && ::access("/usr/bin/busybox", X_OK) != 0)
    return "busybox (busybox-static)";
  return "";
}

std::string makeRescueImage(const std::string& dir, const std::string& kernel, const std::string& program,
                            const std::string& init) {
  std::string command = fixture::sh_quote(QV_MAKE_RESCUE_IMAGE) + " --kernel " + fixture::sh_quote(kernel) +
                        " --program " + fixture::sh_quote(program);
  if (!init.empty()) command += " --init " + fixture::sh_quote(init);
  // Standard error is joined to the output so that the script's complaint ends up in the returned
  // message.
  fixture::run_result r = fixture::run(command + " " + fixture::sh_quote(dir) + " 2>&1");
  return r.ok() ? "" : "make-rescue-image failed: " + r.out;
}

std::string shotsDirectory() {
  // Only the last level of the path is created below, so its parent must exist. A directory that
  // is already there makes mkdir fail, which does no harm.
  std::string dir = std::getenv("QV_SYSTEM_SHOTS") ? std::getenv("QV_SYSTEM_SHOTS") : QV_SYSTEM_SHOTS_DIR;
  ::mkdir(dir.c_str(), 0755);
  return dir;
}

// A file that is missing, malformed or cut short gives a picture without pixels, for which ok() is
// false; width and height may be set even then.
Picture Picture::load(const std::string& path) {
  Picture p;
  std::string s = read_text(path);
  int maxval = 0, used = 0;
  // %n stores how many characters were read and does not count in the result, hence 3. After
  // "P6\n640 480\n255" used is 14, and one white-space byte follows, so the pixels start at 15 and
  // must be 640 * 480 * 3 = 921600 bytes.
  if (std::sscanf(s.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &maxval, &used) == 3 && maxval == 255) {
    p.rgb = s.substr(size_t(used) + 1);
    if (p.rgb.size() != size_t(p.width) * p.height * 3) p.rgb.clear();
  }
  return p;
}

long Picture::differences(const Picture& o) const {
  if (o.width != width || o.height != height) return long(width) * height;
  long n = 0;
  // Three bytes are compared at once, so a pixel counts once however many of its colours differ.
  // Two failed dumps have no pixels and so no differences, which is why screenSettled asks ok() as
  // well.
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += rgb.compare(i, 3, o.rgb, i, 3) != 0;
  return n;
}

// The guest keeps a reference to dir, which must outlive it. panic=-1 makes a crashed kernel
// reboot at once, and with -no-reboot from start() qemu then exits, so a wait on the serial line
// ends early instead of running to its deadline.
Guest::Guest(const fixture::temp_dir& dir, const std::string& kernel, const std::string& initrd, bool kvm,
             const std::string& extraArgs, const std::string& disk)
    : qmpPath(dir.file("qmp")), dir(dir) {
  std::vector<std::string> args = {"-accel", kvm ? "kvm" : "tcg", "-cpu", kvm ? "host" : "max", "-vga", "std",
                                   "-kernel", kernel, "-initrd", initrd, "-append",
                                   "console=ttyS0 quiet rdinit=/init panic=-1 " + extraArgs};
  // The disk as -hda would attach it, with its format named: a probed raw image gets
  // writes to its first sector refused, and the restore writes the MBR there.
  if (!disk.empty()) args.insert(args.end(), {"-drive", "file=" + disk + ",format=raw,if=ide,index=0,media=disk"});
  start(args);
}

std::string ovmfFirmware() {
  for (const char* f : {"/usr/share/ovmf/OVMF.fd", "/usr/share/qemu/OVMF.fd"})
    if (::access(f, R_OK) == 0) return f;
  return "";
}

// Each disk as a drive without a device of its own, and the device of its bus over it;
// a controller that serves several disks is made once. The format is named: a probed raw
// image gets writes to its first sector refused, and a restore writes the MBR there.
std::vector<std::string> Guest::diskArgs(const std::vector<Disk>& disks) {
  std::vector<std::string> args;
  // Remember whether a shared controller has been added; a second -device with the same id would
  // make qemu refuse to start.
  bool ahci = false, xhci = false;
  int ahciPort = 0;
  for (size_t i = 0; i < disks.size(); ++i) {
    const Disk& d = disks[i];
    // The id comes from the position in the whole list, while AHCI ports count AHCI disks alone:
    // for NVMe, AHCI, AHCI the last two are disk1 on ahci.0 and disk2 on ahci.1.
    const std::string id = "disk" + std::to_string(i), size = std::to_string(d.sectorSize);
    const std::string blocks = ",logical_block_size=" + size + ",physical_block_size=" + size;
    if (d.bus == Bus::IDE) {
      // The fixed index 0 is one slot, so a list can hold a single IDE disk. The CD of startMedium
      // sits at index 2.
      args.insert(args.end(), {"-drive", "file=" + d.path + ",format=raw,if=ide,index=0,media=disk"});
      continue;
    }
    args.insert(args.end(), {"-drive", "file=" + d.path + ",format=raw,if=none,id=" + id});
    switch (d.bus) {
      case Bus::AHCI:
        if (!ahci) args.insert(args.end(), {"-device", "ahci,id=ahci"});
        ahci = true;
        args.insert(args.end(), {"-device", "ide-hd,drive=" + id + ",bus=ahci." + std::to_string(ahciPort++)});
        break;
      case Bus::NVME:
        // qemu's NVMe device needs a serial number; the position in the list keeps it unique.
        args.insert(args.end(), {"-device", "nvme,drive=" + id + ",serial=qv" + std::to_string(i) + blocks});
        break;
      case Bus::VIRTIO_BLK:
        args.insert(args.end(), {"-device", "virtio-blk-pci,drive=" + id + blocks});
        break;
      case Bus::USB:
        if (!xhci) args.insert(args.end(), {"-device", "qemu-xhci,id=xhci"});
        xhci = true;
        args.insert(args.end(), {"-device", "usb-storage,bus=xhci.0,removable=off,drive=" + id});
        break;
      // IDE disks have already left through the continue above.
      case Bus::IDE:
        break;
    }
  }
  return args;
}

Guest::Guest(const fixture::temp_dir& dir, const std::string& iso, Medium medium, bool kvm, const std::string& disk)
    : qmpPath(dir.file("qmp")), dir(dir) {
  std::vector<Disk> disks;
  // An empty path means a machine without a disk.
  if (!disk.empty()) disks.push_back({disk, Bus::IDE, 512});
  startMedium(iso, medium, kvm, disks, Firmware::BIOS);
}

Guest::Guest(const fixture::temp_dir& dir, const std::string& iso, Medium medium, bool kvm,
             const std::vector<Disk>& disks, Firmware firmware)
    : qmpPath(dir.file("qmp")), dir(dir) {
  startMedium(iso, medium, kvm, disks, firmware);
}

void Guest::startMedium(const std::string& iso, Medium medium, bool kvm, const std::vector<Disk>& disks,
                        Firmware firmware) {
  std::vector<std::string> args = {"-accel", kvm ? "kvm" : "tcg", "-cpu", kvm ? "host" : "max"};
  // start() puts these arguments after its own -m 256, and the later value is the one that counts.
  if (firmware == Firmware::UEFI) args.insert(args.end(), {"-m", "512", "-bios", ovmfFirmware()});
  const std::vector<std::string> drives = diskArgs(disks);
  args.insert(args.end(), drives.begin(), drives.end());
  if (medium == Medium::CD) {
    // The PC's own PS/2 keyboard and mouse only.
    args.insert(args.end(), {"-vga", "std", "-drive",
                             "file=" + iso + ",format=raw,if=ide,index=2,media=cdrom,readonly=on", "-boot", "order=d"});
  } else {
    // The stick as a disk the BIOS starts from before the IDE disk, and a USB keyboard
    // bound to the screen: keys sent to the screen "video0" reach it, not the PS/2 one.
    args.insert(args.end(), {"-vga", "none", "-device", "VGA,id=video0", "-usb", "-device",
                             "usb-kbd,id=usbkbd,display=video0", "-drive",
                             "file=" + iso + ",format=raw,if=none,id=stick,readonly=on", "-device",
                             "usb-storage,drive=stick,bootindex=0"});
  }
  start(args);
}

void Guest::start(const std::vector<std::string>& args) {
  // A guest that has powered off closes its serial line and QMP socket: a key or a line
  // sent then must fail as a result, not kill the test with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // in carries the test's bytes to the guest, out the guest's to the test.
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return;
  // qemu creates the socket itself and boots without waiting for a client, so the test may connect
  // late, or not at all.
  std::string qmpArg = "unix:" + qmpPath + ",server=on,wait=off";
  std::vector<std::string> all = {"qemu-system-x86_64", "-m", "256", "-display", "none", "-serial", "stdio",
                                  "-monitor", "none", "-qmp", qmpArg, "-no-reboot"};
  all.insert(all.end(), args.begin(), args.end());
  pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    // The child's output and error streams share one pipe, so qemu's own messages show up in the
    // transcript among the serial lines. The pointers refer to the strings in all, which stay in
    // place until the exec, and the list must end with a null.
    std::vector<const char*> argv;
    for (const std::string& a : all) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    ::execvp(argv[0], const_cast<char**>(argv.data()));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  serialIn = in[1];
  serialOut = out[0];
}

// After ends() has reaped the child its pid may belong to another process, so the kill is skipped
// then. Otherwise the wait after the kill keeps a zombie from being left.
Guest::~Guest() {
  if (qmp >= 0) ::close(qmp);
  if (serialIn >= 0) ::close(serialIn);
  if (serialOut >= 0) ::close(serialOut);
  if (pid > 0 && !exited) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

long long Guest::nowMs() {
  // The steady clock does not jump when the system time is set, so deadlines hold.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
bool Guest::pastDeadline(long long deadlineMs) { return nowMs() >= deadlineMs; }
void Guest::sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string Guest::waitLine(const std::string& prefix, int seconds) {
  std::string line;
  return waitLines({prefix}, line, seconds) == 0 ? line : "";
}

// Lines that match no prefix are consumed and live on in the transcript alone, so a test must wait
// for lines in the order the guest prints them. With "a\r\nREADY 1\r\nnext" pending and the prefix
// "READY", the call returns 0 and "READY 1", and "next" stays for the next call.
int Guest::waitLines(const std::vector<std::string>& prefixes, std::string& line, int seconds) {
  long long end = nowMs() + seconds * 1000LL;
  for (;;) {
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      // A terminal line ends in \r\n, and the \r would spoil comparisons with the whole line.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      transcript += line + "\n";
      for (size_t i = 0; i < prefixes.size(); ++i)
        if (line.compare(0, prefixes[i].size(), prefixes[i]) == 0) return int(i);
    }
    long long left = end - nowMs();
    // Without this a timeout would hand back the last line that did not match. The deadline is
    // tested after the buffered lines, so even a wait of 0 seconds searches what has already been
    // read.
    line.clear();
    if (left <= 0) return -1;
    pollfd p{serialOut, POLLIN, 0};
    // A timeout or an interrupted poll goes round again, and the test of the deadline above
    // decides.
    if (::poll(&p, 1, int(left)) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(serialOut, buf, sizeof buf);
    // End of file means qemu has closed its side; complete lines received earlier were handled
    // before this read.
    if (n <= 0) return -1;
    pending.append(buf, size_t(n));
  }
}

void Guest::go() {
  ssize_t n = ::write(serialIn, "\n", 1);
  (void)n;
}

bool Guest::qmpCommand(const std::string& json) {
  // The first command makes the connection, and a failed attempt is repeated by the next command.
  if (qmp < 0 && !connectQmp()) return false;
  std::string line = json + "\n";
  if (::write(qmp, line.data(), line.size()) != ssize_t(line.size())) return false;
  return qmpReply();
}

Picture Guest::screen(const std::string& name) {
  std::string path = dir.file(name + ".ppm");
  // The reply is awaited before the file is read, so the dump has been written by then.
  if (!qmpCommand("{\"execute\":\"screendump\",\"arguments\":{\"filename\":\"" + path + "\"}}")) return {};
  std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // Names of parameterised tests contain a slash, which would be taken as a directory: "Boot/0"
  // with the name "menu" is kept as Boot-0-menu.ppm. A later dump of the same name replaces it.
  std::replace(test.begin(), test.end(), '/', '-');
  std::ofstream(shotsDirectory() + "/" + test + "-" + name + ".ppm", std::ios::binary) << read_text(path);
  return Picture::load(path);
}

bool Guest::key(const std::string& qcode, const std::string& device) {
  if (device.empty())
    return qmpCommand("{\"execute\":\"send-key\",\"arguments\":{\"keys\":[{\"type\":\"qcode\",\"data\":\"" +
                      qcode + "\"}]}}");
  // send-key presses and releases by itself, but events for a chosen device need the two halves
  // sent one after the other.
  const std::string k = "{\"type\":\"qcode\",\"data\":\"" + qcode + "\"}";
  return inputEvents("{\"type\":\"key\",\"data\":{\"down\":true,\"key\":" + k + "}}", device) &&
         inputEvents("{\"type\":\"key\",\"data\":{\"down\":false,\"key\":" + k + "}}", device);
}

bool Guest::inputEvents(const std::string& events, const std::string& device) {
  // The events are JSON objects joined by commas, without brackets, and go out in one command.
  return qmpCommand("{\"execute\":\"input-send-event\",\"arguments\":{" +
                    (device.empty() ? std::string() : "\"device\":\"" + device + "\",") + "\"events\":[" + events +
                    "]}}");
}

bool Guest::mouseMove(int dx, int dy, int step, const std::string& device) {
  auto rel = [](const char* axis, int v) {
    return "{\"type\":\"rel\",\"data\":{\"axis\":\"" + std::string(axis) + "\",\"value\":" + std::to_string(v) +
           "}}";
  };
  while (dx || dy) {
    // Each axis is cut to the step on its own: 25, -10 with a step of 10 goes as (10, -10), (10,
    // 0), (5, 0). The step must be positive, or the distance left never shrinks.
    const int x = std::clamp(dx, -step, step), y = std::clamp(dy, -step, step);
    if (!inputEvents(rel("x", x) + "," + rel("y", y), device)) return false;
    dx -= x;
    dy -= y;
    // One packet each: the guest reads it before the next is made.
    sleepMs(15);
  }
  return true;
}

bool Guest::mouseClick(const std::string& device) {
  auto button = [](bool down) {
    return "{\"type\":\"btn\",\"data\":{\"down\":" + std::string(down ? "true" : "false") +
           ",\"button\":\"left\"}}";
  };
  if (!inputEvents(button(true), device)) return false;
  // Holds the button long enough for the guest to see the press and the release as separate
  // states.
  sleepMs(100);
  return inputEvents(button(false), device);
}

Picture Guest::screenSettled(const std::string& name, int quietMs, int seconds) {
  long long end = nowMs() + seconds * 1000LL;
  Picture last = screen(name);
  long long since = nowMs();
  while (!pastDeadline(end)) {
    sleepMs(250);
    Picture p = screen(name);
    // Each dump is compared with the one that began the quiet period, so slow changes can't slip
    // through. A failed dump restarts the period like a changed one. With 1500 ms of quiet and 250
    // ms between dumps, at most six equal ones in a row are needed.
    if (p.ok() && p.differences(last) == 0) {
      if (nowMs() - since >= quietMs) return p;
    } else {
      since = nowMs();
      last = p;
    }
  }
  // The time ran out: this picture may still have been changing, and the caller has to judge it.
  return last;
}

bool Guest::ends(int seconds) {
  long long end = nowMs() + seconds * 1000LL;
  while (!pastDeadline(end)) {
    // A successful wait reaps the child, and exited tells the destructor not to kill that pid.
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return exited = true;
    sleepMs(20);
  }
  return false;
}

bool Guest::connectQmp() {
  long long end = nowMs() + 10000;
  // qemu makes the socket some time after the fork, so refused attempts are repeated for up to 10
  // seconds, each with a new socket.
  while (!pastDeadline(end)) {
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The copy is one byte shorter than the field and the struct starts zeroed, so the path stays
    // terminated. The path of the socket must fit that length.
    std::strncpy(addr.sun_path, qmpPath.c_str(), sizeof addr.sun_path - 1);
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      // Set before the handshake because qmpLine reads from this descriptor.
      qmp = s;
      std::string greeting = qmpLine();  // {"QMP": ...}
      // QMP accepts no other command until this one has been answered.
      const std::string caps = "{\"execute\":\"qmp_capabilities\"}\n";
      if (greeting.find("QMP") == std::string::npos ||
          ::write(qmp, caps.data(), caps.size()) != ssize_t(caps.size()) || !qmpReply()) {
        ::close(qmp);
        // Back to -1 so that the next command connects anew instead of using a closed descriptor.
        qmp = -1;
        return false;
      }
      return true;
    }
    ::close(s);
    sleepMs(50);
  }
  return false;
}

std::string Guest::qmpLine() {
  // The 20 seconds cover the whole line, however many reads it takes. An empty result stands for a
  // timeout, an error or a closed socket.
  long long end = nowMs() + 20000;
  for (;;) {
    size_t nl = qmpPending.find('\n');
    if (nl != std::string::npos) {
      std::string line = qmpPending.substr(0, nl);
      qmpPending.erase(0, nl + 1);
      return line;
    }
    long long left = end - nowMs();
    pollfd p{qmp, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) return "";
    char buf[4096];
    ssize_t n = ::read(qmp, buf, sizeof buf);
    if (n <= 0) return "";
    qmpPending.append(buf, size_t(n));
  }
}

// The command's answer; events that come first are skipped.
bool Guest::qmpReply() {
  // An event such as {"event": "RESUME"} has neither key and is passed over. Each line gets its
  // own 20 seconds from qmpLine, so a stream of events can stretch the total wait.
  for (;;) {
    std::string line = qmpLine();
    if (line.empty()) return false;
    if (line.find("\"return\"") != std::string::npos) return true;
    if (line.find("\"error\"") != std::string::npos) return false;
  }
}

}  // namespace systemtest
