// The gpm mouse thread against a stand-in gpm: a listening Unix socket as the control
// socket and a FIFO fed with 5-byte packets as the repeater. Proves the acceleration,
// the clamping to the screen, motion-then-buttons ordering, the ring's 127-entry limit,
// at most one outstanding wake byte, resynchronisation after a lost byte, buttons read
// as released at start, and a clean run without gpm.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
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
  void waitFor(unsigned long count)
  {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (mouse_packet_count() < count && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(mouse_packet_count(), count) << "the thread decodes every packet";
  }
  struct Ev {
    int code, x, y;
    bool operator==(const Ev&) const = default;
  };
  std::vector<Ev> drain()
  {
    std::vector<Ev> out;
    int code, x, y;
    uint32_t t;
    while (pointer_event_pending() && take_pointer_event(&code, &x, &y, &t)) out.push_back({code, x, y});
    return out;
  }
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

}  // namespace
