// CHS geometry: conversions, entry packing and the twelve alignment operations, checked
// exhaustively on small geometries against a reference model that works in sector
// numbers (cylinder starts are multiples of the cylinder size, track starts multiples of
// the track size), plus the boundary cases on a real disk geometry.
#include <gtest/gtest.h>

#include <optional>

#include "engine/chs.h"
#include "engine/image_disk.h"

namespace {

struct geo {
    uint8_t sectors;
    uint8_t highest_head;
    uint32_t last_cylinder;
};

// The reference: each operation as arithmetic on the sector number; nullopt = fails.
std::optional<uint64_t> reference(uint32_t op, uint64_t lba, const geo& g)
{
    uint64_t track = g.sectors;
    uint64_t cyl = track * (g.highest_head + 1);
    uint64_t last_start = uint64_t(g.last_cylinder) * cyl; // start of the last cylinder
    uint64_t c = lba / cyl;
    bool at_cyl_start = lba % cyl == 0;
    bool at_cyl_end = lba % cyl == cyl - 1;
    auto within = [&](uint64_t v) -> std::optional<uint64_t> {
        if (v / cyl > g.last_cylinder)
            return std::nullopt;
        return v;
    };
    switch (op) {
    case 0: return c * cyl + cyl <= last_start ? std::optional<uint64_t>(c * cyl + cyl) : std::nullopt;
    case 1: return c * cyl;
    case 2: return at_cyl_start ? std::optional<uint64_t>(lba) : reference(0, lba, g);
    case 3:
        if (at_cyl_end)
            return lba;
        if (c == 0)
            return std::nullopt;
        return c * cyl - 1;
    case 4: return within(lba / track * track + track);
    case 5: return at_cyl_start ? std::optional<uint64_t>(lba) : reference(4, lba, g);
    case 6: return c * cyl + cyl - 1;
    case 7: return c == 0 ? std::nullopt : std::optional<uint64_t>(lba - cyl);
    case 8: return c >= g.last_cylinder ? std::nullopt : std::optional<uint64_t>(lba + cyl);
    case 9: return within(lba + track);
    case 10: return within(lba + 1);
    case 11:
        if (at_cyl_start)
            return c == 0 ? std::nullopt : std::optional<uint64_t>(lba - cyl);
        return c * cyl;
    default: return std::nullopt;
    }
}

const geo small_geometries[] = {{1, 0, 3}, {3, 0, 4}, {2, 1, 3}, {4, 2, 2}, {5, 3, 3}, {63, 1, 1}};

TEST(Chs, ConversionsRoundTripOnSmallGeometries)
{
    for (const geo& g : small_geometries) {
        chs_address gg{g.sectors, g.highest_head, g.last_cylinder};
        uint32_t total = uint32_t(g.sectors) * (g.highest_head + 1) * (g.last_cylinder + 1);
        for (uint32_t lba = 0; lba < total; ++lba) {
            chs_address a;
            lba_to_chs(a, lba, gg);
            ASSERT_TRUE(chs_within_limit(a, gg)) << lba;
            uint32_t back = 0;
            chs_to_lba(back, a, gg);
            ASSERT_EQ(back, lba);
        }
    }
}

TEST(Chs, AlignmentMatchesReferenceExhaustively)
{
    for (const geo& g : small_geometries) {
        chs_address gg{g.sectors, g.highest_head, g.last_cylinder};
        uint32_t total = uint32_t(g.sectors) * (g.highest_head + 1) * (g.last_cylinder + 1);
        for (uint32_t op = 0; op <= 12; ++op)
            for (uint32_t lba = 0; lba < total; ++lba) {
                uint32_t v = lba;
                bool ok = align_lba(op, v, gg);
                std::optional<uint64_t> want = reference(op, lba, g);
                ASSERT_EQ(ok, want.has_value()) << "op " << op << " lba " << lba << " geo " << int(g.sectors)
                                                << "/" << int(g.highest_head) << "/" << g.last_cylinder;
                ASSERT_EQ(uint64_t(v), ok ? *want : lba) << "op " << op << " lba " << lba;
            }
    }
}

TEST(Chs, FirstSectorTrackRoundingAndFailedAlignments)
{
    chs_address g{63, 15, 100};
    chs_address a;
    lba_to_chs(a, 0, g);
    EXPECT_EQ(a, (chs_address{1, 0, 0}));
    // Round up to a track: sector 1 of head 3 moves to head 4; a cylinder start stays.
    a = {1, 3, 7};
    ASSERT_TRUE(chs_align(CHS_ROUND_UP_TRACK, a, g));
    EXPECT_EQ(a, (chs_address{1, 4, 7}));
    a = {1, 0, 7};
    ASSERT_TRUE(chs_align(CHS_ROUND_UP_TRACK, a, g));
    EXPECT_EQ(a, (chs_address{1, 0, 7}));
    // The previous cylinder start of cylinder 0's start fails and leaves the value.
    uint32_t v = 0;
    EXPECT_FALSE(align_lba(CHS_PREV_CYLINDER_START, v, g));
    EXPECT_EQ(v, 0u);
    a = {1, 0, 0};
    EXPECT_FALSE(chs_align(99, a, g));
}

TEST(Chs, EntryPackingCarriesHighCylinderBits)
{
    // 12-bit cylinders: bits 10-11 in the top of the head byte.
    uint8_t e[4] = {0x80, 0, 0, 0};
    chs_address a{17, 9, 2000};
    chs_to_entry(e, a);
    EXPECT_EQ(e[0], 0x80); // byte 0 left alone
    EXPECT_EQ(e[1], 9 | ((2000 >> 4) & 0xC0));
    EXPECT_EQ(e[2], 17 | ((2000 >> 2) & 0xC0));
    EXPECT_EQ(e[3], 2000 & 0xFF);
    chs_address back;
    ASSERT_TRUE(entry_to_chs(back, e, false));
    EXPECT_EQ(back, a);
    // Exhaustive over the 12-bit and the 10-bit ranges.
    for (uint32_t c = 0; c < 4096; ++c)
        for (uint8_t h : {0, 1, 15, 63}) {
            chs_address x{63, h, c};
            chs_to_entry(e, x);
            entry_to_chs(back, e, false);
            ASSERT_EQ(back, x);
            if (c < 1024) {
                chs_address y{1, uint8_t(h + 191), c};
                chs_to_entry(e, y);
                entry_to_chs(back, e, true);
                ASSERT_EQ(back, y);
            }
        }
}

TEST(Chs, EncodingOnDisks)
{
    image_disk big; // 255 heads, 63 sectors: standard CHS
    big.geometry = {63, 254, 0};
    big.set_disk_size(2000 * 255 * 63);
    EXPECT_TRUE(is_standard_chs(&big));
    EXPECT_EQ(chs_cylinder_limit(&big), 1023u);
    uint8_t e[4] = {};
    chs_address beyond{5, 7, 1024};
    EXPECT_FALSE(encode_entry_chs(e, beyond, &big));
    chs_address got;
    entry_to_chs(got, e, true);
    EXPECT_EQ(got, (chs_address{5, 7, 1023})); // the real head and sector are kept
    EXPECT_EQ(last_chs_sector(&big), 1024u * 255 * 63 - 1);

    image_disk small; // 16 heads: 12-bit cylinders
    small.geometry = {63, 15, 0};
    small.set_disk_size(5000 * 16 * 63);
    EXPECT_FALSE(is_standard_chs(&small));
    EXPECT_EQ(chs_cylinder_limit(&small), 4095u);
    chs_address c2000{1, 0, 2000};
    EXPECT_TRUE(encode_entry_chs(e, c2000, &small));
    entry_to_chs(got, e, false);
    EXPECT_EQ(got, c2000);
    // Past the 12-bit limit the largest address is written: 1023 would name a real,
    // smaller cylinder in this encoding.
    chs_address c4500{1, 0, 4500};
    EXPECT_FALSE(encode_entry_chs(e, c4500, &small));
    entry_to_chs(got, e, false);
    EXPECT_EQ(got, (chs_address{63, 15, 4095}));
    EXPECT_EQ(chs_cylinder_limit(nullptr), 0u);
    EXPECT_EQ(last_chs_sector(nullptr), 0u);

    // update_entry_chs writes only when the bytes differ.
    uint8_t entry[4] = {0x80, 0, 0, 0};
    EXPECT_TRUE(update_entry_chs(entry, 63 * 16 * 3 + 63 + 4, &small));
    EXPECT_EQ(entry[0], 0x80);
    chs_address u;
    entry_to_chs(u, entry, false);
    EXPECT_EQ(u, (chs_address{5, 1, 3}));
    EXPECT_FALSE(update_entry_chs(entry, 63 * 16 * 3 + 63 + 4, &small));
}

} // namespace
