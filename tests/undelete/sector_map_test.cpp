// The mapping of a disk's sectors: it shows them as the file holds them; a page cut from
// the file under it fails the guarded run that touches it and nothing else, and a later
// guarded run works again; a fault outside a guarded run still ends the process; the
// SIGBUS handler that was there before is back once no map is begun; a disk that cannot
// be mapped is refused.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "engine/image_disk.h"
#include "tests/fixture/image.h"
#include "undelete/sector_map.h"

namespace {

class SectorMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture::make_image(path, SECTORS);
        for (uint32_t s = 0; s < SECTORS; ++s)
            fixture::write_bytes(path, uint64_t(s) * 512 + 100, {uint8_t(s), uint8_t(s ^ 0x5A)});
        ASSERT_TRUE(disk.open(path, false));
    }
    // Cuts the file under the open disk to its first `sectors`.
    void cut_to(uint32_t sectors) { ASSERT_EQ(::truncate(path.c_str(), off_t(sectors) * 512), 0); }
    static uint8_t touch(const uint8_t* p)
    {
        return *static_cast<const volatile uint8_t*>(p);
    }
    static constexpr uint32_t SECTORS = 32; // four pages of 4 KiB
    fixture::temp_dir dir;
    std::string path = dir.file("disk.img");
    image_disk disk;
    sector_map map;
};

TEST_F(SectorMap, ShowsTheSectorsAsTheFileHoldsThem)
{
    ASSERT_TRUE(map.begin(&disk));
    // A range that begins off a page boundary.
    const uint8_t* p = map.map(9, 20);
    ASSERT_NE(p, nullptr);
    for (uint32_t s = 9; s < 20; ++s) {
        EXPECT_EQ(p[(s - 9) * 512 + 100], uint8_t(s)) << s;
        EXPECT_EQ(p[(s - 9) * 512 + 101], uint8_t(s ^ 0x5A)) << s;
    }
    EXPECT_TRUE(map.holds(SECTORS));
}

TEST_F(SectorMap, APageCutFromTheFileFailsTheGuardedRunThatTouchesItOnly)
{
    ASSERT_TRUE(map.begin(&disk));
    const uint8_t* p = map.map(0, SECTORS);
    ASSERT_NE(p, nullptr);
    cut_to(16);
    EXPECT_FALSE(map.holds(SECTORS));
    EXPECT_TRUE(map.holds(16));
    uint8_t seen = 0;
    EXPECT_TRUE(map.guarded([&] { seen = touch(p + 3 * 512 + 100); }));
    EXPECT_EQ(seen, 3);
    EXPECT_FALSE(map.guarded([&] { seen = touch(p + 20 * 512 + 100); }));
    // The handler took the signal and gave the thread back whole: it meets the next one.
    EXPECT_FALSE(map.guarded([&] { seen = touch(p + 30 * 512); }));
    EXPECT_TRUE(map.guarded([&] { seen = touch(p + 15 * 512 + 100); }));
    EXPECT_EQ(seen, 15);
}

TEST_F(SectorMap, AFaultOutsideAGuardedRunStillEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            map.begin(&disk);
            const uint8_t* p = map.map(0, SECTORS);
            cut_to(8);
            touch(p + 20 * 512);
        },
        "");
}

// What a signal action runs.
const void* handler_of(const struct sigaction& a)
{
    return a.sa_flags & SA_SIGINFO ? reinterpret_cast<const void*>(a.sa_sigaction)
                                   : reinterpret_cast<const void*>(a.sa_handler);
}

TEST_F(SectorMap, TheHandlerBeforeIsBackOnceNoMapIsBegun)
{
    struct sigaction before{}, during{}, after{};
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &before), 0);
    sector_map second;
    ASSERT_TRUE(map.begin(&disk));
    ASSERT_TRUE(second.begin(&disk));
    map.end();
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &during), 0);
    EXPECT_NE(handler_of(during), handler_of(before)) << "the second map still needs its handler";
    second.end();
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &after), 0);
    EXPECT_EQ(handler_of(after), handler_of(before));
}

TEST_F(SectorMap, ADiskWhoseReadsPassALayerOfItsOwnIsRefused)
{
    faulty_disk faulty;
    ASSERT_TRUE(faulty.open(path, false));
    EXPECT_FALSE(map.begin(&faulty));
    EXPECT_FALSE(map.active());
    image_disk closed;
    EXPECT_FALSE(map.begin(&closed));
}

} // namespace
