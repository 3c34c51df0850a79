// The search's candidate sectors under the three geometries, on their own: the quick
// mode's boundaries and 1 MiB steps, the thorough mode's every sector, and the regions
// that end early.
#include <gtest/gtest.h>

#include <algorithm>

#include "undelete/undelete.h"

namespace {

std::vector<uint32_t> walk(const free_region& r, uint8_t spt, uint8_t heads, bool thorough, size_t cap = 1u << 20)
{
    region_cursors c;
    c.init(r, spt, heads, thorough);
    std::vector<uint32_t> out;
    for (uint32_t b; (b = c.candidate()) != region_cursors::none && out.size() < cap;) {
        out.push_back(b);
        c.advance(b, thorough);
    }
    return out;
}

TEST(Candidates, QuickModeFollowsTheCylinderAndTrackBoundariesOfAllThreeGeometries)
{
    // Own geometry 16 heads, 63 sectors (the same as the third).
    std::vector<uint32_t> v = walk({1, 1, 19999}, 63, 15, false);
    ASSERT_GE(v.size(), 4u);
    EXPECT_EQ(v[0], 1u);
    EXPECT_EQ(v[1], 63u);
    EXPECT_EQ(v[2], 1008u);
    EXPECT_EQ(v[3], 1071u);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    EXPECT_EQ(std::adjacent_find(v.begin(), v.end()), v.end()); // each sector once
    for (uint32_t s : {16065u, 16128u, 16191u, 19215u})
        EXPECT_NE(std::find(v.begin(), v.end(), s), v.end()) << s;
    // The 1 MiB boundaries of today's tools are candidates too, each once.
    for (uint32_t s = 2048; s < 20000; s += 2048)
        EXPECT_EQ(std::count(v.begin(), v.end(), s), 1) << s;
    EXPECT_EQ(v.back(), 19215u);
    EXPECT_EQ(v.size(), 41u + 9u);
}

TEST(Candidates, TheOwnGeometryOf32SectorsAnd64HeadsHitsMebibyteStarts)
{
    std::vector<uint32_t> v = walk({1, 1, 10000}, 32, 63, false);
    EXPECT_NE(std::find(v.begin(), v.end(), 2048u), v.end());
    EXPECT_NE(std::find(v.begin(), v.end(), 2080u), v.end());
    EXPECT_NE(std::find(v.begin(), v.end(), 4096u), v.end());
}

TEST(Candidates, ThoroughModeProbesEverySectorOnceInOrder)
{
    std::vector<uint32_t> v = walk({1, 5000, 3000}, 63, 254, true);
    ASSERT_EQ(v.size(), 3000u);
    for (size_t i = 0; i < v.size(); ++i)
        ASSERT_EQ(v[i], 5000 + i);
}

TEST(Candidates, EdgeRegions)
{
    // A region of length 0 has no candidate, even at sector 0 (its end does not wrap).
    EXPECT_TRUE(walk({1, 0, 0}, 63, 15, false).empty());
    EXPECT_TRUE(walk({1, 0, 0}, 63, 15, true).empty());
    // A start off every boundary is the first candidate, probed once.
    std::vector<uint32_t> v = walk({1, 5000, 2000}, 63, 15, false);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v[0], 5000u);
    EXPECT_EQ(std::count(v.begin(), v.end(), 5000u), 1);
    for (uint32_t s : v) {
        EXPECT_GE(s, 5000u);
        EXPECT_LT(s, 7000u);
    }
    // One head: the own geometry moves a cylinder (63 sectors) at a time and never stalls.
    std::vector<uint32_t> one = walk({1, 0, 700}, 63, 0, false);
    for (uint32_t s : {0u, 63u, 126u, 630u})
        EXPECT_NE(std::find(one.begin(), one.end(), s), one.end()) << s;
    EXPECT_LT(one.size(), 20u);
    // A region that would pass 2^32 stops at the last sector a disk can have (disks
    // hold at most 2^32 - 1 sectors; 0xFFFFFFFF stands for no sector).
    std::vector<uint32_t> top = walk({1, 0xFFFFFF00u, 0x1000}, 63, 254, true);
    EXPECT_EQ(top.size(), 0xFFu);
    EXPECT_EQ(top.back(), 0xFFFFFFFEu);
    // A disk without a track size is still searched.
    EXPECT_FALSE(walk({1, 0, 20000}, 0, 0, false).empty());
}

TEST(Candidates, TheProducerIsCheckedInTheOrderOwnThen255Then16Heads)
{
    region_cursors c;
    c.init({1, 16128, 100}, 63, 15, false); // 16128: cylinder 16 of 16 heads, (1,1,1) of 255 heads
    ASSERT_EQ(c.candidate(), 16128u);
    int g = c.producer(16128);
    EXPECT_EQ(g, 0);
    EXPECT_TRUE(c.at_cylinder_start(g));
    region_cursors d;
    d.init({1, 16128, 100}, 63, 254, false);
    EXPECT_FALSE(d.at_cylinder_start(d.producer(16128))); // head 1 under 255 heads
}

} // namespace

namespace {

// A skip over the candidates below a sector leaves the cursors where advancing over each
// of them would: the walk goes on with the same candidates, whatever the geometry, the
// region's start off the boundaries or the place skipped to.
TEST(Candidates, ASkipLandsWhereAdvancingOverEachCandidateWould)
{
    struct skip_case {
        free_region region;
        uint8_t spt, heads;
        uint32_t to;
    };
    const skip_case cases[] = {
        {{1, 1, 400000}, 63, 15, 100000},      // own geometry as the third one
        {{1, 5000, 400000}, 32, 63, 300001},   // off the boundaries, 64 heads of 32
        {{1, 63 * 255 * 3 + 70, 900000}, 17, 0, 63 * 255 * 7 + 1}, // one head
        {{1, 2048, 600000}, 63, 254, 2048 * 100}, // on a 1 MiB boundary
        {{1, 0, 500000}, 63, 15, 5},           // hardly anything skipped
        {{1, 7, 300000}, 63, 15, 400000},      // past the region's end
    };
    for (const skip_case& k : cases) {
        std::vector<uint32_t> all = walk(k.region, k.spt, k.heads, false);
        std::vector<uint32_t> expected;
        std::copy_if(all.begin(), all.end(), std::back_inserter(expected), [&](uint32_t b) { return b >= k.to; });
        region_cursors c;
        c.init(k.region, k.spt, k.heads, false);
        c.skip_to(k.to);
        std::vector<uint32_t> got;
        for (uint32_t b; (b = c.candidate()) != region_cursors::none;) {
            got.push_back(b);
            c.advance(b, false);
        }
        EXPECT_EQ(got, expected) << "region from " << k.region.start << " skipped to " << k.to;
    }
}

} // namespace
