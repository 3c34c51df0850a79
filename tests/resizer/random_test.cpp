// Random bytes come from the random device, from rand() when it cannot be read, and from
// an injected source in tests.
#include <gtest/gtest.h>

#include <cstring>

#include "resources/random.h"

namespace {

// Byte i gets i + 1, so the 16 bytes drawn below read 1 to 16; a buffer of 256 bytes or more would
// wrap to 0 at its 256th.
void counting_source(void* buffer, size_t length)
{
    auto* b = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < length; ++i)
        b[i] = static_cast<uint8_t>(i + 1);
}

TEST(RandomBytes, LengthZeroChangesNothing)
{
    uint8_t b[4] = {9, 9, 9, 9};
    random_bytes(b, 0);
    EXPECT_EQ(9, b[0]);
}

TEST(RandomBytes, InjectedSourceMakesBytesReproducible)
{
    random_source before = set_random_source(counting_source);
    uint8_t b[16];
    random_bytes(b, sizeof b);
    // The earlier source goes back before the checks, so a failed check can't leave the counting
    // source in place for later tests.
    set_random_source(before);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i + 1, b[i]);
}

TEST(RandomBytes, WithoutTheDeviceTwoCallsStillGiveBytes)
{
    reset_random_device("/nonexistent/urandom");
    uint8_t a[64] = {}, b[64] = {};
    random_bytes(a, sizeof a);
    random_bytes(b, sizeof b);
    reset_random_device(nullptr);
    // Both buffers start zeroed, so a call that wrote nothing would leave them equal and fail
    // here.
    EXPECT_NE(0, std::memcmp(a, b, sizeof a));
    uint8_t zero[64] = {};
    EXPECT_NE(0, std::memcmp(a, zero, sizeof a));
}

TEST(RandomBytes, DeviceGivesDistinctDraws)
{
    uint8_t a[16], b[16];
    random_bytes(a, sizeof a);
    random_bytes(b, sizeof b);
    EXPECT_NE(0, std::memcmp(a, b, sizeof a));
}

} // namespace
