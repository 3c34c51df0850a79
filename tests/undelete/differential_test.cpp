// The thorough search finds what probing every sector finds. Each case is an image made
// by the mkfs tools: every kind at 1 MiB-aligned and at odd starts, volumes whose first
// sector is gone while a backup copy stays whole, volumes inside random data, and decoy
// sectors that carry a kind's first marks but are no volume. The expected lists are what
// the search found when it still handed every sector to the engine's probe, so that a
// faster way of walking the sectors is held to the same finds: start, size, kind and
// placement, in the same order.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <sstream>

#include "engine/computer.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "resizer/generic/records.h"
#include "tests/engine/table_helpers.h"
#include "tests/fixture/hpfs.h"
#include "undelete/undelete.h"

namespace {

struct expected_find {
    uint32_t start, length, kind;
    uint8_t primary, primary_ok, logical_ok;
    bool operator==(const expected_find&) const = default;
};

std::ostream& operator<<(std::ostream& os, const expected_find& f)
{
    return os << "{" << f.start << ", " << f.length << ", " << f.kind << ", " << int(f.primary) << ", "
              << int(f.primary_ok) << ", " << int(f.logical_ok) << "}";
}

using builder = std::function<void(const std::string& image)>;

struct differential_case {
    std::string name;
    uint32_t sectors;
    std::vector<std::string> tools;
    builder build;
    std::vector<expected_find> expected;
};

void PrintTo(const differential_case& c, std::ostream* os) { *os << c.name; }

std::string case_name(const ::testing::TestParamInfo<differential_case>& info) { return info.param.name; }

using fixture::put16;

// The first 18 sectors of an HPFS volume of `total` sectors (no tool makes one).
std::vector<uint8_t> hpfs_head(uint32_t total)
{
    return fixture::hpfs_head({.total = total, .label = "DIFF HPFS  ", .serial = 0x0BADF00D});
}

std::vector<uint8_t> random_bytes_of(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; i += 4) {
        uint32_t r = gen();
        for (size_t k = 0; k < 4 && i + k < n; ++k)
            out[i + k] = uint8_t(r >> (8 * k));
    }
    return out;
}

void zero_sectors(const std::string& image, uint64_t first, uint32_t count)
{
    fixture::write_bytes(image, first * 512, std::vector<uint8_t>(size_t(count) * 512, 0));
}

// One volume of every kind the tools make, and the hand-made HPFS head, each at
// `start + shift` for the starts of a 1 MiB-aligned layout.
void every_kind(const std::string& image, uint32_t shift)
{
    fixture::sfdisk_apply(image, "label: dos\n");
    fixture::mkfs_into(image, 2048 + shift, 4096, "mkfs.vfat -F 12 -n DIFF12");
    fixture::mkfs_into(image, 6144 + shift, 16384, "mkfs.vfat -F 16 -s 1 -n DIFF16");
    fixture::mkfs_into(image, 22528 + shift, 16384, "mkfs.vfat -F 32 -n DIFF32");
    fixture::mkfs_into(image, 38912 + shift, 4096, "mkfs.ntfs -q -F -f -L diffntfs");
    fixture::mkfs_into(image, 43008 + shift, 16384, "mkfs.ext2 -q -F -b 1024 -L diffext2");
    fixture::mkfs_into(image, 59392 + shift, 8192, "mkfs.ext3 -q -F -b 1024 -L diffext3");
    fixture::mkfs_into(image, 67584 + shift, 8192, "mkreiserfs -q -f -s 513 -l diffreis");
    fixture::mkfs_into(image, 75776 + shift, 2048, "mkswap -L diffswap");
    fixture::write_bytes(image, (77824ull + shift) * 512, hpfs_head(2048));
}

const std::vector<std::string> every_tool = {"sfdisk", "mkfs.vfat", "mkfs.ntfs", "mkfs.ext2", "mkfs.ext3",
                                             "mkreiserfs", "mkswap"};

std::vector<differential_case> cases()
{
    return {
        {"EveryKindAligned", 81920, every_tool, [](const std::string& image) { every_kind(image, 0); },
         {{2048, 4096, 6, 1, 1, 0},
          {6144, 16384, 6, 1, 1, 1},
          {22528, 16384, 7, 1, 1, 1},
          {38912, 4096, 4, 1, 1, 1},
          {43008, 16384, 3, 1, 1, 1},
          {59392, 8192, 2, 1, 1, 1},
          {67584, 8192, 1, 1, 1, 1},
          {75776, 2048, 8, 1, 1, 1},
          {77824, 2048, 5, 1, 1, 1}}},
        {"EveryKindAtOddStarts", 81920, every_tool, [](const std::string& image) { every_kind(image, 63 + 2 * 7); },
         {{2125, 4096, 6, 1, 1, 0},
          {6221, 16384, 6, 1, 1, 0},
          {22605, 16384, 7, 0, 1, 1},
          {38989, 4096, 4, 0, 1, 1},
          {43085, 16384, 3, 0, 1, 1},
          {59469, 8192, 2, 0, 1, 1},
          {67661, 8192, 1, 0, 1, 1},
          {75853, 2048, 8, 0, 1, 1},
          {77901, 2424, 5, 0, 1, 1}}},
        // FAT32 (backup boot sector at 6), NTFS (backup in its last sector) and ext2 (backup
        // superblock in group 1) with their first sectors zeroed, and a sound FAT16 after them.
        // A backup boot sector is never a start: the FAT32 and the NTFS are found at their
        // own starts, read from their backups; the ext2 backup names its group and is not.
        {"FirstSectorsGoneBackupsWhole", 65536, {"sfdisk", "mkfs.vfat", "mkfs.ntfs", "mkfs.ext2"},
         [](const std::string& image) {
             fixture::sfdisk_apply(image, "label: dos\n");
             fixture::mkfs_into(image, 2048, 16384, "mkfs.vfat -F 32");
             zero_sectors(image, 2048, 1);
             fixture::mkfs_into(image, 18432, 8192, "mkfs.ntfs -q -F -f");
             zero_sectors(image, 18432, 1);
             fixture::mkfs_into(image, 26624, 24576, "mkfs.ext2 -q -F -b 1024");
             zero_sectors(image, 26624, 4);
             fixture::mkfs_into(image, 53248, 8192, "mkfs.vfat -F 16 -s 1");
         },
         {{2048, 16384, 7, 1, 1, 0},
          {18432, 8192, 4, 1, 1, 1},
          {53248, 8192, 6, 1, 1, 1}}},
        // Random data everywhere but the table, with volumes written over it.
        {"VolumesInRandomData", 49152, {"sfdisk", "mkfs.vfat", "mkfs.ext2", "mkswap", "mkreiserfs"},
         [](const std::string& image) {
             fixture::write_bytes(image, 512, random_bytes_of(size_t(49152 - 1) * 512, 32));
             fixture::sfdisk_apply(image, "label: dos\n");
             fixture::mkfs_into(image, 4096, 8192, "mkfs.vfat -F 16 -s 1");
             fixture::mkfs_into(image, 14335, 8192, "mkfs.ext2 -q -F -b 1024");
             fixture::mkfs_into(image, 24576, 2048, "mkswap");
             fixture::mkfs_into(image, 30720, 8192, "mkreiserfs -q -f -s 513");
         },
         {{4096, 8192, 6, 1, 1, 1},
          {14335, 10241, 3, 1, 1, 0},
          {24576, 2048, 8, 1, 1, 1},
          {30720, 8192, 1, 1, 1, 1}}},
        // Sectors that carry the first marks of a kind and nothing more: a FAT jump and
        // boot mark with a zero parameter block, an NTFS name with no geometry, an HPFS
        // boot sector without its superblock, an ext2 magic without a superblock, a
        // ReiserFS magic without one, a swap signature of version 0; then one real volume.
        {"DecoysThatAreNoVolume", 32768, {"sfdisk", "mkfs.vfat"},
         [](const std::string& image) {
             fixture::sfdisk_apply(image, "label: dos\n");
             std::vector<uint8_t> fat(512, 0);
             fat[0] = 0xEB, fat[1] = 0x3C, fat[2] = 0x90, fat[510] = 0x55, fat[511] = 0xAA;
             put16(fat, 11, 512);
             fixture::write_bytes(image, 1000ull * 512, fat);
             std::vector<uint8_t> ntfs(512, 0);
             std::memcpy(&ntfs[3], "NTFS    ", 8);
             put16(ntfs, 11, 512);
             ntfs[13] = 8, ntfs[510] = 0x55, ntfs[511] = 0xAA;
             fixture::write_bytes(image, 3001ull * 512, ntfs);
             std::vector<uint8_t> hpfs = hpfs_head(2048);
             hpfs.resize(512);
             fixture::write_bytes(image, 5003ull * 512, hpfs);
             std::vector<uint8_t> ext2(512, 0);
             put16(ext2, 56, 0xEF53);
             fixture::write_bytes(image, 7007ull * 512 + 1024, ext2);
             fixture::write_bytes(image, 9011ull * 512 + 65536 + 52, {'R', 'e', 'I', 's', 'E', 'r', '2', 'F', 's', 0});
             fixture::write_bytes(image, 12013ull * 512 + 4096 - 10,
                                  {'S', 'W', 'A', 'P', 'S', 'P', 'A', 'C', 'E', '2'});
             fixture::mkfs_into(image, 16384, 8192, "mkfs.vfat -F 16 -s 1");
         },
         {{16384, 8192, 6, 1, 1, 1}}},
    };
}

class Differential : public table_test::ComputerTest, public ::testing::WithParamInterface<differential_case> {
protected:
    void SetUp() override
    {
        for (const std::string& tool : GetParam().tools)
            if (!fixture::tool_available(tool))
                GTEST_SKIP() << tool << " missing";
        start(0);
        search.set_loop(&loop);
        fixture::make_image(path, GetParam().sectors);
        GetParam().build(path);
        disk = new image_disk;
        ASSERT_TRUE(table_test::attach(computer, disk, path, true, 254));
    }
    // The thorough search over the whole disk but its first sector.
    std::vector<expected_find> search_whole_disk(bool every_sector)
    {
        search.thorough = 1;
        search.probe_every_candidate = every_sector;
        search.regions = {{disk->disk_number, 1, GetParam().sectors - 1}};
        search.start_search(&search, 1);
        steps = loop.run_all();
        EXPECT_FALSE(search.searching());
        std::vector<expected_find> out;
        for (const found_partition& f : search.finds)
            out.push_back({f.start, f.length, f.kind, f.primary, f.primary_ok, f.logical_ok});
        return out;
    }
    static std::string listing(const std::vector<expected_find>& finds)
    {
        std::ostringstream os;
        os << "{";
        for (size_t i = 0; i < finds.size(); ++i)
            os << (i ? ", " : "") << finds[i];
        os << "}";
        return os.str();
    }
    chore_queue loop;
    undelete_class search;
    image_disk* disk = nullptr;
    uint64_t steps = 0;
};

TEST_P(Differential, TheThoroughSearchFindsWhatProbingEverySectorFound)
{
    std::vector<expected_find> found = search_whole_disk(false);
    EXPECT_EQ(found, GetParam().expected) << "found " << listing(found);
    // Few sectors carry marks: the rest never reach the engine's probe.
    EXPECT_EQ(search.tested(), GetParam().sectors - 1);
    EXPECT_LT(search.probes(), 100u);
    // One step reads and tests one 1 MiB chunk or probes one sector, so the event loop
    // turns between them: a step for each chunk and each probe, and the first and last.
    EXPECT_LE(steps, GetParam().sectors / 2048 + 1 + search.probes() + 2);
    std::vector<expected_find> every = search_whole_disk(true);
    EXPECT_EQ(every, GetParam().expected) << "found " << listing(every);
    EXPECT_EQ(search.probes(), GetParam().sectors - 1);
}

INSTANTIATE_TEST_SUITE_P(Images, Differential, ::testing::ValuesIn(cases()), case_name);

} // namespace
