// The mouse thread against a stand-in gpm: a listening Unix socket as the control socket
// and a FIFO fed with 5-byte packets as the repeater, and a FIFO of 3-byte PS/2 packets as
// the kernel's /dev/input/mice. Proves the acceleration, the clamping to the screen,
// motion-then-buttons ordering, the ring's 127-entry limit, at most one outstanding wake
// byte, resynchronisation after a lost byte, buttons read as released at start; that the
// kernel's device serves where gpm has no repeater or does not run, and the repeater
// wins where it is there; and a run without any mouse, said once on standard error.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "gpm_standin.h"
#include "graphics/event.h"
#include "graphics/mouse.h"
#include "graphics/platform_emu.h"
#include "graphics/screen.h"
#include "platform_guard.h"
#include "tests/fixture/image.h"

namespace {

// A gpm packet: buttons as held (GR_*_BUTTON bits), movement split over the two pairs.
std::array<uint8_t, 5> packet(int held, int dx, int dy)
{
  uint8_t b = 0x80 | 7;
  if (held & GR_LEFT_BUTTON) b &= ~4;
  if (held & GR_MIDDLE_BUTTON) b &= ~2;
  if (held & GR_RIGHT_BUTTON) b &= ~1;
  return {b, uint8_t(int8_t(dx)), uint8_t(int8_t(dy)), 0, 0};
}

// Waits (at most 5 s) until the mouse thread has decoded `count` packets in all.
void waitFor(unsigned long count)
{
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (mouse_packet_count() < count && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(mouse_packet_count(), count) << "the thread decodes every packet";
}

// A pointer event as the queue hands it out.
struct Ev {
  int code, x, y;
  bool operator==(const Ev&) const = default;
};

// Every queued pointer event, oldest first.
std::vector<Ev> drain()
{
  std::vector<Ev> out;
  int code, x, y;
  uint32_t t;
  while (pointer_event_pending() && take_pointer_event(&code, &x, &y, &t)) out.push_back({code, x, y});
  return out;
}

class GpmStandIn : public ::testing::Test {
 protected:
  void SetUp() override
  {
    gr_screen.width = 100;
    gr_screen.height = 80;
    gpm = std::make_unique<grtest::GpmStandIn>(dir.path());
    ASSERT_TRUE(gpm->ok);
    feed = gpm->feed;
    open_mouse();
  }
  void TearDown() override
  {
    close_mouse();
    gpm.reset();
  }
  void send(std::initializer_list<std::array<uint8_t, 5>> packets)
  {
    unsigned long before = mouse_packet_count();
    for (auto& p : packets) ASSERT_EQ(::write(feed, p.data(), 5), 5);
    waitFor(before + packets.size());
  }
  void sendRaw(const std::vector<uint8_t>& bytes) { ASSERT_EQ(::write(feed, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  std::pair<int, int> position()
  {
    int x, y, b;
    get_pointer_state(&x, &y, &b);
    return {x, y};
  }

  fixture::temp_dir dir;
  std::unique_ptr<grtest::GpmStandIn> gpm;
  int feed = -1;
};

TEST_F(GpmStandIn, StartsCentredWithNoButtonHeld)
{
  int x, y, b;
  get_pointer_state(&x, &y, &b);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 40);
  EXPECT_EQ(b, 0) << "gpm's inverted 7 means all released";
  EXPECT_FALSE(pointer_event_pending());
}

TEST_F(GpmStandIn, AcceleratesAboveFive)
{
  send({packet(0, 5, 0)});
  EXPECT_EQ(position(), std::make_pair(55, 40));
  send({packet(0, 6, 0)});
  EXPECT_EQ(position(), std::make_pair(67, 40));
  send({packet(0, -3, 6)});  // up is positive in the packet
  EXPECT_EQ(position(), std::make_pair(64, 28));
  EXPECT_EQ(drain(), (std::vector<Ev>{{GR_MOTION, 64, 28}})) << "pure motions are not queued: the newest wins";
}

TEST_F(GpmStandIn, ClampsToTheScreen)
{
  send({packet(0, -100, 0), packet(0, -100, 0)});
  EXPECT_EQ(position().first, 0);
  send({packet(0, 120, -120), packet(0, 120, -120)});
  EXPECT_EQ(position(), std::make_pair(99, 79));
}

TEST_F(GpmStandIn, MotionThenButtonsInBitOrder)
{
  send({packet(GR_LEFT_BUTTON | GR_RIGHT_BUTTON, 2, 0), packet(0, 0, 0)});
  EXPECT_EQ(drain(), (std::vector<Ev>{{GR_MOTION, 52, 40},
                                      {GR_LEFT_PRESS, 52, 40},
                                      {GR_RIGHT_PRESS, 52, 40},
                                      {GR_LEFT_RELEASE, 52, 40},
                                      {GR_RIGHT_RELEASE, 52, 40}}));
  int x, y, b;
  get_pointer_state(&x, &y, &b);
  EXPECT_EQ(b, 0);
}

TEST_F(GpmStandIn, ButtonStateReportsHeldButtons)
{
  send({packet(GR_MIDDLE_BUTTON, 0, 0)});
  int x, y, b;
  get_pointer_state(&x, &y, &b);
  EXPECT_EQ(b, GR_MIDDLE_BUTTON);
  EXPECT_EQ(drain(), (std::vector<Ev>{{GR_MIDDLE_PRESS, 50, 40}}));
}

TEST_F(GpmStandIn, RingHoldsAtMost127ChangesAndOneWakeByte)
{
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 128; ++i) {
    auto p = packet(i % 2 == 0 ? GR_LEFT_BUTTON : 0, 0, 0);
    bytes.insert(bytes.end(), p.begin(), p.end());
  }
  sendRaw(bytes);
  waitFor(128);
  // One wake byte however many packets.
  int fd = mouse_wake_fd();
  ASSERT_GE(fd, 0);
  char buf[8];
  EXPECT_EQ(::read(fd, buf, sizeof buf), 1);
  std::vector<Ev> events = drain();
  ASSERT_EQ(events.size(), 127u) << "the 128th change is dropped";
  EXPECT_EQ(events.front().code, GR_LEFT_PRESS);
  EXPECT_EQ(events.back().code, GR_LEFT_PRESS);
}

TEST_F(GpmStandIn, ResynchronisesAfterALostByte)
{
  // A packet missing its last byte, then a stray movement byte, then two good packets.
  auto a = packet(GR_LEFT_BUTTON, 1, 0);
  sendRaw({a[0], a[1], a[2], a[3]});
  sendRaw({0x05});
  auto b = packet(0, 3, 0);
  auto c = packet(GR_RIGHT_BUTTON, 0, 0);
  sendRaw({b.begin(), b.end()});
  sendRaw({c.begin(), c.end()});
  // The torn packet and the stray byte may cost one packet, never the ones after them.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int x = 0, y, held = 0;
  while (std::chrono::steady_clock::now() < end) {
    get_pointer_state(&x, &y, &held);
    if (held == GR_RIGHT_BUTTON) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(held, GR_RIGHT_BUTTON) << "the last packet is read with its own buttons";
  EXPECT_LE(x, 54);
}

TEST(NoGpm, RunsWithoutAMouse)
{
  gr_screen.width = 100;
  gr_screen.height = 80;
  gr_emulate_gpm("/nonexistent/gpmctl", "/nonexistent/gpmdata");
  open_mouse();
  EXPECT_FALSE(pointer_event_pending());
  int code, x, y, b;
  uint32_t t;
  EXPECT_FALSE(take_pointer_event(&code, &x, &y, &t));
  get_pointer_state(&x, &y, &b);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 40);
  EXPECT_EQ(b, 0) << "no button reads as pressed";
  EXPECT_EQ(mouse_wake_fd(), -1);
  close_mouse();
  close_mouse();  // twice, with no thread ever made
}

// A PS/2 packet: buttons as held, movement with y growing upwards (9-bit, sign in byte 0).
std::array<uint8_t, 3> ps2(int held, int dx, int dy, uint8_t overflow = 0)
{
  uint8_t b = 0x08 | overflow;
  if (held & GR_LEFT_BUTTON) b |= 1;
  if (held & GR_RIGHT_BUTTON) b |= 2;
  if (held & GR_MIDDLE_BUTTON) b |= 4;
  if (dx < 0) b |= 0x10;
  if (dy < 0) b |= 0x20;
  return {b, uint8_t(dx & 0xFF), uint8_t(dy & 0xFF)};
}

// Where the kernel's device is read: gpm runs without its repeater, or gpm does not run.
enum class Gpm { without_repeater, absent };
void PrintTo(Gpm g, std::ostream* os) { *os << (g == Gpm::absent ? "absent" : "without_repeater"); }

class KernelMice : public ::testing::TestWithParam<Gpm> {
 protected:
  void SetUp() override
  {
    gr_screen.width = 100;
    gr_screen.height = 80;
    if (GetParam() == Gpm::without_repeater) {
      gpm = std::make_unique<grtest::GpmStandIn>(dir.path());
      ASSERT_TRUE(gpm->ok);
      gr_emulate_gpm(gpm->ctlPath.c_str(), (dir.path() + "/no-gpmdata").c_str());
    } else {
      gr_emulate_gpm("/nonexistent/gpmctl", "/nonexistent/gpmdata");
    }
    mice = std::make_unique<grtest::MiceStandIn>(dir.path());
    ASSERT_TRUE(mice->ok);
    testing::internal::CaptureStderr();
    open_mouse();
    said = testing::internal::GetCapturedStderr();
  }
  void TearDown() override
  {
    close_mouse();
    mice.reset();
    gpm.reset();
  }
  void send(std::initializer_list<std::array<uint8_t, 3>> packets, std::vector<uint8_t> before = {})
  {
    unsigned long count = mouse_packet_count() + packets.size();
    for (auto& p : packets) before.insert(before.end(), p.begin(), p.end());
    ASSERT_EQ(::write(mice->feed, before.data(), before.size()), ssize_t(before.size()));
    waitFor(count);
  }

  fixture::temp_dir dir;
  std::unique_ptr<grtest::GpmStandIn> gpm;
  std::unique_ptr<grtest::MiceStandIn> mice;
  std::string said;
};

TEST_P(KernelMice, ReadsItsPs2Packets)
{
  EXPECT_EQ(said, "") << "a mouse was found";
  send({ps2(GR_LEFT_BUTTON, 3, 2)});
  EXPECT_EQ(drain(), (std::vector<Ev>{{GR_MOTION, 53, 38}, {GR_LEFT_PRESS, 53, 38}})) << "up is positive";
  // A 9-bit movement of -7 to the left (accelerated) and 1 down.
  send({ps2(0, -7, -1)});
  EXPECT_EQ(drain(), (std::vector<Ev>{{GR_MOTION, 39, 39}, {GR_LEFT_RELEASE, 39, 39}}));
  // Right and middle sit in the other order than in gpm's packets.
  send({ps2(GR_RIGHT_BUTTON | GR_MIDDLE_BUTTON, 0, 0)});
  int x, y, held;
  get_pointer_state(&x, &y, &held);
  EXPECT_EQ(held, GR_RIGHT_BUTTON | GR_MIDDLE_BUTTON);
  EXPECT_EQ(drain(), (std::vector<Ev>{{GR_RIGHT_PRESS, 39, 39}, {GR_MIDDLE_PRESS, 39, 39}}));
}

TEST_P(KernelMice, DropsOverflowedMovementAndResynchronises)
{
  // An overflowed x, then a stray byte that cannot start a packet before a good one.
  send({ps2(0, 100, 0, 0x40), ps2(0, 2, 0)}, {0x05});
  int x, y, held;
  get_pointer_state(&x, &y, &held);
  EXPECT_EQ(x, 52) << "only the good packet moved";
  EXPECT_EQ(y, 40);
}

INSTANTIATE_TEST_SUITE_P(Gpm, KernelMice, ::testing::Values(Gpm::without_repeater, Gpm::absent),
                         [](const ::testing::TestParamInfo<Gpm>& info) {
                           return std::string(info.param == Gpm::absent ? "NoGpm" : "GpmWithoutRepeater");
                         });

TEST_F(GpmStandIn, TheRepeaterWinsOverTheKernelDevice)
{
  // The fixture opened the mouse before the kernel's device existed: open it again.
  close_mouse();
  grtest::MiceStandIn mice(dir.path());
  ASSERT_TRUE(mice.ok);
  open_mouse();
  auto k = ps2(0, 20, 0);
  ASSERT_EQ(::write(mice.feed, k.data(), k.size()), 3);
  send({packet(0, 0, 3)});
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(position(), std::make_pair(50, 37)) << "only the repeater is read";
  EXPECT_EQ(mouse_packet_count(), 1u);
}

// Once a process: the line goes to the program's log, and the keyboard carries on.
TEST(NoMouse, IsSaidOnceOnTheLog)
{
  fixture::temp_dir dir;
  std::string logPath = dir.file("log");
  pid_t pid = ::fork();
  if (pid == 0) {
    FILE* log = std::freopen(logPath.c_str(), "w", stderr);
    gr_screen.width = 100;
    gr_screen.height = 80;
    gr_emulate_gpm("/nonexistent/gpmctl", "/nonexistent/gpmdata");
    gr_emulate_mice("/nonexistent/mice");
    for (int i = 0; i < 2; ++i) {
      open_mouse();
      close_mouse();
    }
    std::fclose(log);
    ::_exit(pointer_event_pending() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(logPath);
  std::string said((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(said,
            "ZADEDEVE: no mouse: gpm does not run and /nonexistent/mice cannot be read (No such file or "
            "directory); going on with the keyboard alone\n");
}

}  // namespace
