// The first process of the system test's guest: a kernel booted by qemu with the rescue
// system's initramfs, this program in busybox's init's place and the console probe (with
// its side archive) in the recovery program's, /bin/recover. It mounts the
// kernel's file systems, writes a known text on the first console, runs the probe on the
// real framebuffer and console keyboard, and powers off.
//
// It talks to the test over the serial line (its standard input and output): each step
// is one line "step: NAME", after which it waits for one byte from the test (the test
// takes a screen picture in between). The probe's own output comes on the same line.
// With "qv.notty0" on the kernel command line /dev/tty0 is removed first, so that the
// probe has no console terminal (the process has no controlling terminal, so /dev/tty
// does not open either).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// Waits for the test's go-ahead after a step.
void step(const char* name) {
  std::printf("step: %s\n", name);
  std::fflush(stdout);
  char b;
  while (::read(0, &b, 1) < 0 && errno == EINTR) {
  }
}

std::string commandLine() {
  char buf[4096] = {};
  int fd = ::open("/proc/cmdline", O_RDONLY);
  if (fd >= 0) {
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    (void)n;
    ::close(fd);
  }
  return buf;
}

[[noreturn]] void powerOff() {
  ::sync();
  ::reboot(RB_POWER_OFF);
  for (;;) ::pause();
}

}  // namespace

int main() {
  ::mkdir("/dev", 0755);
  ::mkdir("/proc", 0555);
  ::mkdir("/sys", 0555);
  ::mount("devtmpfs", "/dev", "devtmpfs", 0, nullptr);
  ::mount("proc", "/proc", "proc", 0, nullptr);
  ::mount("sysfs", "/sys", "sysfs", 0, nullptr);
  if (commandLine().find("qv.notty0") != std::string::npos) ::unlink("/dev/tty0");

  // A known text on the console the probe takes over: it must be there again after.
  if (FILE* tty = std::fopen("/dev/tty1", "w")) {
    std::fputs("\033[H\033[J", tty);
    for (int i = 1; i <= 8; ++i) std::fprintf(tty, "quorvane system test: console line %d\n", i);
    std::fclose(tty);
  }
  step("text");

  pid_t pid = ::fork();
  if (pid == 0) {
    ::chdir("/");
    char probe[] = "/bin/recover";
    char arg[] = "--until-key";
    char* argv[] = {probe, arg, nullptr};
    char lang[] = "LC_ALL=en_US.UTF-8";
    char* envp[] = {lang, nullptr};
    ::execve(probe, argv, envp);
    std::printf("exec: %s\n", std::strerror(errno));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::printf("exit: %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  std::fflush(stdout);
  // Let the console settle (the kernel redraws the text when the probe gives it back).
  ::usleep(300000);
  step("after");
  say("power off\n");
  powerOff();
}
