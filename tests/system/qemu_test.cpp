// The toolkit program linked as the recovery program is, on a real Linux kernel: qemu
// boots the machine's Debian kernel (VESA framebuffer at 800x600 in 8, 16 and 24 bits,
// the PC keyboard, the serial line as the test's channel) with an initramfs of a small
// init, the console probe and its side archive. Proves that the probe opens the real framebuffer and console
// keyboard, shows its dialog, takes a key sent by QMP and gives the console back with
// its text; and that with /dev/tty0 removed it ends with one line naming what is missing
// while the console's text stays as it was. The screens are judged by QMP screendumps
// against the picture of the text console taken before the probe ran.
//
// Skipped without qemu-system-x86_64, without /dev/kvm, or without a kernel
// (QV_QEMU_KERNEL, else the newest /boot/vmlinuz-*). Where /dev/kvm is there but the
// processor has no VMX or SVM (a virtual machine without nested virtualisation), KVM runs
// no guest: the processor is emulated then, which boots this small guest in seconds.
// QV_SYSTEM_SHOTS=DIR keeps the screendumps there, to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/fixture/image.h"

namespace {

using Clock = std::chrono::steady_clock;

using fixture::read_text;

// The kernel: QV_QEMU_KERNEL, else the newest readable /boot/vmlinuz-*.
std::string findKernel() {
  if (const char* k = std::getenv("QV_QEMU_KERNEL")) return ::access(k, R_OK) == 0 ? k : "";
  std::vector<std::string> found;
  if (DIR* d = ::opendir("/boot")) {
    while (dirent* e = ::readdir(d))
      if (std::strncmp(e->d_name, "vmlinuz-", 8) == 0) found.push_back(std::string("/boot/") + e->d_name);
    ::closedir(d);
  }
  std::sort(found.begin(), found.end());
  while (!found.empty() && ::access(found.back().c_str(), R_OK) != 0) found.pop_back();
  return found.empty() ? "" : found.back();
}

// An initramfs in the kernel's "newc" cpio format, made in memory (a device node needs
// no privilege here): the console node the kernel opens for init, the directories init
// mounts on, and the files.
class Cpio {
 public:
  void dir(const std::string& name) { entry(name, 040755, "", 0, 0); }
  void node(const std::string& name, unsigned major, unsigned minor) { entry(name, 020600, "", major, minor); }
  void file(const std::string& name, const std::string& data) { entry(name, 0100755, data, 0, 0); }
  std::string finish() {
    entry("TRAILER!!!", 0, "", 0, 0);
    return out;
  }

 private:
  void entry(const std::string& name, unsigned mode, const std::string& data, unsigned major, unsigned minor) {
    char h[111];
    std::snprintf(h, sizeof h, "070701%08X%08X%08X%08X%08X%08X%08zX%08X%08X%08X%08X%08zX%08X", ++ino, mode, 0u,
                  0u, 1u, 0u, data.size(), 0u, 0u, major, minor, name.size() + 1, 0u);
    out.append(h, 110);
    out.append(name).push_back('\0');
    pad();
    out.append(data);
    pad();
  }
  void pad() { out.append((4 - out.size() % 4) % 4, '\0'); }
  std::string out;
  unsigned ino = 0;
};

// A binary PPM as qemu's screendump writes it.
struct Picture {
  int width = 0, height = 0;
  std::string rgb;
  static Picture load(const std::string& path) {
    Picture p;
    std::string s = read_text(path);
    int maxval = 0, used = 0;
    if (std::sscanf(s.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &maxval, &used) == 3 && maxval == 255) {
      p.rgb = s.substr(size_t(used) + 1);
      if (p.rgb.size() != size_t(p.width) * p.height * 3) p.rgb.clear();
    }
    return p;
  }
  bool ok() const { return !rgb.empty(); }
  // Pixels that differ from another picture of the same size.
  long differences(const Picture& o) const {
    if (o.width != width || o.height != height) return long(width) * height;
    long n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += rgb.compare(i, 3, o.rgb, i, 3) != 0;
    return n;
  }
};

// One boot: qemu with the serial line on pipes and QMP on a Unix socket.
class Guest {
 public:
  Guest(const fixture::temp_dir& dir, const std::string& kernel, const std::string& initrd, bool kvm,
        const std::string& extraArgs)
      : qmpPath(dir.file("qmp")), dir(dir) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    std::string append = "console=ttyS0 quiet rdinit=/init panic=-1 " + extraArgs;
    std::string qmp = "unix:" + qmpPath + ",server=on,wait=off";
    pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      const char* argv[] = {"qemu-system-x86_64", "-accel", kvm ? "kvm" : "tcg", "-cpu", kvm ? "host" : "max",
                            "-m", "256", "-kernel", kernel.c_str(),
                            "-initrd", initrd.c_str(), "-append", append.c_str(), "-display", "none", "-vga",
                            "std", "-serial", "stdio", "-monitor", "none", "-qmp", qmp.c_str(), "-no-reboot",
                            nullptr};
      ::execvp(argv[0], const_cast<char**>(argv));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    serialIn = in[1];
    serialOut = out[0];
  }
  ~Guest() {
    if (qmp >= 0) ::close(qmp);
    if (serialIn >= 0) ::close(serialIn);
    if (serialOut >= 0) ::close(serialOut);
    if (pid > 0 && !exited) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // Reads the serial line until a line starting with `prefix`; that line, or empty when
  // the deadline passed or qemu ended.
  std::string waitLine(const std::string& prefix, int seconds = 30) {
    auto end = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      size_t nl;
      while ((nl = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        transcript += line + "\n";
        if (line.compare(0, prefix.size(), prefix) == 0) return line;
      }
      int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
      if (left <= 0) return "";
      pollfd p{serialOut, POLLIN, 0};
      if (::poll(&p, 1, left) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(serialOut, buf, sizeof buf);
      if (n <= 0) return "";
      pending.append(buf, size_t(n));
    }
  }
  void go() {
    ssize_t n = ::write(serialIn, "\n", 1);
    (void)n;
  }
  bool qmpCommand(const std::string& json) {
    if (qmp < 0 && !connectQmp()) return false;
    std::string line = json + "\n";
    if (::write(qmp, line.data(), line.size()) != ssize_t(line.size())) return false;
    return qmpReply();
  }
  Picture screen(const std::string& name) {
    std::string path = dir.file(name + ".ppm");
    if (!qmpCommand("{\"execute\":\"screendump\",\"arguments\":{\"filename\":\"" + path + "\"}}")) return {};
    if (const char* keep = std::getenv("QV_SYSTEM_SHOTS")) {
      std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      std::replace(test.begin(), test.end(), '/', '-');
      std::ofstream(std::string(keep) + "/" + test + "-" + name + ".ppm", std::ios::binary) << read_text(path);
    }
    return Picture::load(path);
  }
  bool key(const std::string& qcode) {
    return qmpCommand("{\"execute\":\"send-key\",\"arguments\":{\"keys\":[{\"type\":\"qcode\",\"data\":\"" + qcode +
                      "\"}]}}");
  }
  // Screendumps until `good` holds for one (the guest draws at its own pace, slower on
  // an emulated processor under load); the last one taken.
  template <typename Good>
  Picture screenUntil(const std::string& name, Good good, int seconds = 10) {
    auto end = Clock::now() + std::chrono::seconds(seconds);
    Picture p = screen(name);
    while (!good(p) && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      p = screen(name);
    }
    return p;
  }
  // True when qemu ended by itself (the guest powered off) within the time.
  bool ends(int seconds = 20) {
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      if (::waitpid(pid, nullptr, WNOHANG) == pid) return exited = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string transcript;  // every serial line read so far

 private:
  bool connectQmp() {
    auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
      int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, qmpPath.c_str(), sizeof addr.sun_path - 1);
      if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        qmp = s;
        std::string greeting = qmpLine();  // {"QMP": ...}
        const std::string caps = "{\"execute\":\"qmp_capabilities\"}\n";
        if (greeting.find("QMP") == std::string::npos ||
            ::write(qmp, caps.data(), caps.size()) != ssize_t(caps.size()) || !qmpReply()) {
          ::close(qmp);
          qmp = -1;
          return false;
        }
        return true;
      }
      ::close(s);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string qmpLine() {
    auto end = Clock::now() + std::chrono::seconds(20);
    for (;;) {
      size_t nl = qmpPending.find('\n');
      if (nl != std::string::npos) {
        std::string line = qmpPending.substr(0, nl);
        qmpPending.erase(0, nl + 1);
        return line;
      }
      int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
      pollfd p{qmp, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, left) <= 0) return "";
      char buf[4096];
      ssize_t n = ::read(qmp, buf, sizeof buf);
      if (n <= 0) return "";
      qmpPending.append(buf, size_t(n));
    }
  }
  // The command's answer; events that come first are skipped.
  bool qmpReply() {
    for (;;) {
      std::string line = qmpLine();
      if (line.empty()) return false;
      if (line.find("\"return\"") != std::string::npos) return true;
      if (line.find("\"error\"") != std::string::npos) return false;
    }
  }

  std::string qmpPath;
  const fixture::temp_dir& dir;
  pid_t pid = -1;
  bool exited = false;
  int serialIn = -1, serialOut = -1, qmp = -1;
  std::string pending, qmpPending;
};

// A console that shows its text again differs from the first picture at most in the
// text cursor's cell, which blinks.
constexpr long kCursorCell = 8 * 16;

bool hardwareVirtualisation() {
  std::string cpu = read_text("/proc/cpuinfo");
  return cpu.find(" vmx") != std::string::npos || cpu.find(" svm") != std::string::npos;
}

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
    if (!fixture::tool_available("qemu-system-x86_64")) GTEST_SKIP() << "qemu-system-x86_64 is not installed";
    int fd = ::open("/dev/kvm", O_RDWR | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "/dev/kvm cannot be opened: " << std::strerror(errno);
    ::close(fd);
    kvm = hardwareVirtualisation();
    kernel = findKernel();
    if (kernel.empty()) GTEST_SKIP() << "no kernel: install linux-image-amd64 or set QV_QEMU_KERNEL";
    Cpio cpio;
    for (const char* d : {"dev", "proc", "sys"}) cpio.dir(d);
    cpio.node("dev/console", 5, 1);
    cpio.file("init", read_text(QV_GUEST_INIT));
    cpio.file("probe", read_text(QV_CONSOLE_PROBE));
    cpio.file("probe.dat", read_text(std::string(QV_CONSOLE_PROBE) + ".dat"));
    initrd = dir.file("initrd.cpio");
    std::ofstream(initrd, std::ios::binary) << cpio.finish();
  }

  fixture::temp_dir dir;
  std::string kernel, initrd;
  bool kvm = true;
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
