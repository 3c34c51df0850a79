// Tables of random bytes, from fixed seeds: every scan ends, every holder stays inside
// what the model can address, the planning passes (without write) change no sector, and
// a writing pass never touches a sector of a chain that could not be read whole.
#include <gtest/gtest.h>

#include <random>

#include "engine/image_disk.h"
#include "engine/ptable.h"
#include "tests/engine/table_helpers.h"
#include "tests/fixture/image.h"

namespace {

constexpr uint32_t disk_sectors = 4096;

// A table sector: random entries biased towards small starts and lengths and towards
// the extended types, so that chains form, loop and escape.
std::vector<uint8_t> random_table(std::mt19937& rng)
{
    std::vector<uint8_t> s(512, 0);
    std::uniform_int_distribution<int> byte(0, 255), pick(0, 9);
    const uint8_t types[] = {0x00, 0x05, 0x0F, 0x83, 0x06, 0x07, 0x0B, 0x16, 0xBB, 0xEE};
    for (int i = 0; i < 4; ++i) {
        uint8_t* e = s.data() + 446 + 16 * i;
        e[0] = pick(rng) == 0 ? 0x80 : 0;
        e[4] = types[pick(rng)];
        uint32_t start = pick(rng) < 7 ? uint32_t(byte(rng)) * 16 : uint32_t(rng());
        uint32_t length = pick(rng) < 7 ? uint32_t(byte(rng)) * 8 : uint32_t(rng());
        for (int k = 0; k < 4; ++k) {
            e[8 + k] = uint8_t(start >> (8 * k));
            e[12 + k] = uint8_t(length >> (8 * k));
        }
    }
    if (pick(rng) < 3) { // sometimes a boot-location record with a hidden-type array
        for (int i = 426; i < 438; ++i)
            s[i] = uint8_t(byte(rng));
        s[438] = 14;
        uint8_t sum = 0;
        for (int i = 426; i < 440; ++i)
            sum = uint8_t(sum + s[i]);
        s[437] = uint8_t(s[437] - sum);
    }
    if (pick(rng) != 0) {
        s[510] = 0x55;
        s[511] = 0xAA;
    }
    return s;
}

TEST(RandomTables, ScansEndAndPlanningWritesNothing)
{
    fixture::temp_dir dir;
    std::string path = dir.file("random.img");
    uint32_t tables = 0, damaged_count = 0;
    // One image for every seed: each seed writes its tables over what the seeds before it
    // left, so later seeds meet stray records too. Its bytes are compared in this process;
    // a tool run per seed would cost more than the scans themselves.
    fixture::make_image(path, disk_sectors);
    auto contents = [&path] { return fixture::read_bytes(path, 0, size_t(disk_sectors) * 512); };
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        std::mt19937 rng(seed);
        std::vector<uint8_t> mbr = random_table(rng);
        fixture::write_bytes(path, 0, mbr);
        for (int k = 0; k < 6; ++k) // records where links are likely to land
            fixture::write_bytes(path, uint64_t(std::uniform_int_distribution<int>(1, 255)(rng)) * 16 * 512,
                                 random_table(rng));
        const std::vector<uint8_t> before = contents();
        faulty_disk d;
        ASSERT_TRUE(d.open(path, true, 512, 63, 15));
        table_test::scan(&d);
        for (holder* h = d.holders.first; h; h = h->next) {
            if (h->is_table()) {
                EXPECT_LE(h->start, d.last_sector) << seed;
            }
            if (h->is_free()) {
                EXPECT_LE(uint64_t(h->start) + h->length - 1, d.last_sector) << seed;
            }
            EXPECT_LE(d.holders.count, 4u * (max_chain_depth + 2)) << seed;
        }
        EXPECT_LE(d.count_ops(DISK_OP_READ), max_chain_depth + 2) << seed;
        // Passes that plan change nothing on the disk (a collapse only marks tables).
        EXPECT_EQ(d.count_ops(DISK_OP_WRITE), 0u) << seed;
        EXPECT_TRUE(contents() == before) << seed;
        // A writing pass leaves a damaged chain alone.
        bool damaged = d.chain_damaged;
        tables += d.holders.count;
        damaged_count += damaged;
        d.clear_log();
        rebuild_disk(&d, TABLE_WRITE);
        if (damaged || d.gpt_protective) {
            for (const disk_access& a : d.log()) {
                if (a.op == DISK_OP_WRITE) {
                    EXPECT_EQ(a.lba, 0u) << seed;
                    EXPECT_FALSE(d.gpt_protective) << seed;
                }
            }
        }
    }
    // The seeds make damaged chains and intact ones alike.
    EXPECT_GT(damaged_count, 10u);
    EXPECT_LT(damaged_count, 140u);
    EXPECT_GT(tables, 300u);
}

} // namespace
