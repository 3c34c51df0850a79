// The thorough search finds what probing every sector finds. Each case is an image made
// by the mkfs tools from a layout: every kind at 1 MiB-aligned and at odd starts, volumes
// whose first sector is gone while a backup copy stays whole, volumes inside random data,
// and decoy sectors that carry a kind's first marks but are no volume. The layout decides
// what is found of its sound volumes: start, kind, the size rounded as the disk's
// alignment rounds a partition, and the placement the empty table leaves. Only what no
// layout decides is recorded beside it: the finds made from a backup. Both ways of
// walking the sectors are held to those finds, in the order of their starts, and so is
// the walk of a disk that allows no reads beside its other calls, whose every piece the
// search reads and looks at itself, with no reader thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>

#include "engine/computer.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "engine/records.h"
#include "tests/engine/table_helpers.h"
#include "tests/fixture/hpfs.h"
#include "undelete/undelete.h"

namespace {

// The image read only through the disk's sector I/O: no reader thread runs for it.
class serial_disk : public image_disk {
public:
    bool concurrent_reads() const override { return false; }
};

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

// A volume of a layout: made at `start` over `size` sectors by `mkfs` (empty: the
// hand-made HPFS head), of the kind the engine knows it as; `wiped` first sectors are
// zeroed afterwards, so that what is found of it is no longer the layout's to say.
struct volume {
    uint32_t start, size;
    std::string mkfs;
    uint32_t kind;
    uint32_t wiped = 0;
};

using builder = std::function<void(const std::string& image)>;

struct differential_case {
    std::string name;
    uint32_t sectors;
    std::vector<std::string> tools;
    std::vector<volume> layout; // in the order of their starts
    builder before;             // written before the table and the volumes (random data)
    builder after;              // written after them (decoys)
    std::vector<expected_find> recorded; // finds no layout decides, each saying why
};

void PrintTo(const differential_case& c, std::ostream* os) { *os << c.name; }

std::string case_name(const ::testing::TestParamInfo<differential_case>& info) { return info.param.name; }

using fixture::put16;

// The disk's geometry as the test attaches it (255 heads, 63 sectors) and the 1 MiB unit.
constexpr uint32_t CYLINDER = 255 * 63, MIB = 2048;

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

void build(const differential_case& c, const std::string& image)
{
    if (c.before)
        c.before(image);
    fixture::sfdisk_apply(image, "label: dos\n");
    for (const volume& v : c.layout) {
        if (v.mkfs.empty())
            fixture::write_bytes(image, uint64_t(v.start) * 512, hpfs_head(v.size));
        else
            fixture::mkfs_into(image, v.start, v.size, v.mkfs);
        if (v.wiped)
            zero_sectors(image, v.start, v.wiped);
    }
    if (c.after)
        c.after(image);
}

// What the layout decides of its sound volumes. A find's partition ends where the
// disk's alignment puts the volume's end: at a 1 MiB boundary for a volume at one, else
// at a cylinder end, but never past the next volume or the disk's end. The table is
// empty, so a primary partition fits anywhere; a logical one needs its extended boot
// record 1 MiB before it (at its cylinder's start off 1 MiB), which the master boot
// record's first MiB (first cylinder) cannot hold. A find at a 1 MiB boundary is
// restored as a primary partition (no old extended boot record lies 1 MiB before any of
// these), one elsewhere (none lies at a cylinder start) as a logical one where one fits.
std::vector<expected_find> layout_finds(const differential_case& c)
{
    std::vector<expected_find> out;
    for (size_t i = 0; i < c.layout.size(); ++i) {
        const volume& v = c.layout[i];
        if (v.wiped)
            continue;
        const bool mib = v.start % MIB == 0;
        const uint64_t unit = mib ? MIB : CYLINDER;
        uint64_t end = (uint64_t(v.start) + v.size + unit - 1) / unit * unit;
        end = std::min<uint64_t>(end, i + 1 < c.layout.size() ? c.layout[i + 1].start : c.sectors);
        const uint8_t logical_ok = (mib ? v.start - MIB : v.start / CYLINDER * CYLINDER) >= unit;
        out.push_back({v.start, uint32_t(end - v.start), v.kind, uint8_t(mib || !logical_ok), 1, logical_ok});
    }
    out.insert(out.end(), c.recorded.begin(), c.recorded.end());
    std::sort(out.begin(), out.end(), [](const expected_find& a, const expected_find& b) { return a.start < b.start; });
    return out;
}

// One volume of every kind the tools make, and the hand-made HPFS head, each at
// `start + shift` for the starts of a 1 MiB-aligned layout. FAT12 is of the FAT16 kind.
std::vector<volume> every_kind(uint32_t shift)
{
    return {{2048 + shift, 4096, "mkfs.vfat -F 12 -n DIFF12", FS_FAT16},
            {6144 + shift, 16384, "mkfs.vfat -F 16 -s 1 -n DIFF16", FS_FAT16},
            {22528 + shift, 16384, "mkfs.vfat -F 32 -n DIFF32", FS_FAT32},
            {38912 + shift, 4096, "mkfs.ntfs -q -F -f -L diffntfs", FS_NTFS},
            {43008 + shift, 16384, "mkfs.ext2 -q -F -b 1024 -L diffext2", FS_EXT2},
            {59392 + shift, 8192, "mkfs.ext3 -q -F -b 1024 -L diffext3", FS_EXT3},
            {67584 + shift, 8192, "mkreiserfs -q -f -s 513 -l diffreis", FS_REISERFS},
            {75776 + shift, 2048, "mkswap -L diffswap", FS_LINUXSWAP},
            {77824 + shift, 2048, "", FS_HPFS}};
}

const std::vector<std::string> every_tool = {"sfdisk", "mkfs.vfat", "mkfs.ntfs", "mkfs.ext2", "mkfs.ext3",
                                             "mkreiserfs", "mkswap"};

std::vector<differential_case> cases()
{
    return {
        {"EveryKindAligned", 81920, every_tool, every_kind(0), {}, {}, {}},
        {"EveryKindAtOddStarts", 81920, every_tool, every_kind(63 + 2 * 7), {}, {}, {}},
        // FAT32 (backup boot sector at 6), NTFS (backup in its last sector) and ext2 (backup
        // superblock in group 1) with their first sectors zeroed, and a sound FAT16 after them.
        {"FirstSectorsGoneBackupsWhole",
         65536,
         {"sfdisk", "mkfs.vfat", "mkfs.ntfs", "mkfs.ext2"},
         {{2048, 16384, "mkfs.vfat -F 32", FS_FAT32, 1},
          {18432, 8192, "mkfs.ntfs -q -F -f", FS_NTFS, 1},
          {26624, 24576, "mkfs.ext2 -q -F -b 1024", FS_EXT2, 4},
          {53248, 8192, "mkfs.vfat -F 16 -s 1", FS_FAT16}},
         {},
         {},
         // Recorded: whether a volume without its first sector is found is the search's
         // rule, not the layout's. A backup boot sector is never a start, but it names
         // its volume's, where the FAT32 and the NTFS are found from their backups; the
         // ext2 backup superblock names its group, not the volume's start, so the ext2
         // is no find.
         {{2048, 16384, FS_FAT32, 1, 1, 0}, {18432, 8192, FS_NTFS, 1, 1, 1}}},
        // Random data everywhere but the table, with volumes written over it.
        {"VolumesInRandomData",
         49152,
         {"sfdisk", "mkfs.vfat", "mkfs.ext2", "mkswap", "mkreiserfs"},
         {{4096, 8192, "mkfs.vfat -F 16 -s 1", FS_FAT16},
          {14335, 8192, "mkfs.ext2 -q -F -b 1024", FS_EXT2},
          {24576, 2048, "mkswap", FS_LINUXSWAP},
          {30720, 8192, "mkreiserfs -q -f -s 513", FS_REISERFS}},
         [](const std::string& image) { fixture::write_bytes(image, 512, random_bytes_of(size_t(49152 - 1) * 512, 32)); },
         {},
         {}},
        // Volumes whose marks lie past the end of the piece or the chunk their first
        // sector is read and tested in (the disk is read 1 MiB a step, 256 KiB at a time):
        // a boot sector as a chunk's last sector, an ext2 superblock and a ReiserFS one in
        // the next piece, a ReiserFS superblock and a swap signature in the next chunk.
        {"MarksPastPieceAndChunkEnds",
         40960,
         {"sfdisk", "mkfs.vfat", "mkfs.ext2", "mkreiserfs", "mkswap"},
         {{2047, 4096, "mkfs.vfat -F 12", FS_FAT16},
          {6144 + 511, 8192, "mkfs.ext2 -q -F -b 1024", FS_EXT2},
          {16384 - 100, 8192, "mkreiserfs -q -f -s 513", FS_REISERFS},
          {26624 + 512 - 64, 8192, "mkreiserfs -q -f -s 513", FS_REISERFS},
          {36864 - 3, 2048, "mkswap", FS_LINUXSWAP}},
         {},
         {},
         {}},
        // Sectors that carry the first marks of a kind and nothing more: a FAT jump and
        // boot mark with a zero parameter block, an NTFS name with no geometry, an HPFS
        // boot sector without its superblock, an ext2 magic without a superblock, a
        // ReiserFS magic without one, a swap signature of version 0; then one real volume.
        // No layout holds the decoys, so none is a find.
        {"DecoysThatAreNoVolume",
         32768,
         {"sfdisk", "mkfs.vfat"},
         {{16384, 8192, "mkfs.vfat -F 16 -s 1", FS_FAT16}},
         {},
         [](const std::string& image) {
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
         },
         {}},
    };
}

class Differential : public table_test::ComputerTest, public ::testing::WithParamInterface<differential_case> {
protected:
    void SetUp() override
    {
        for (const std::string& tool : GetParam().tools)
            REQUIRE_TOOL(tool);
        start(0);
        search.set_loop(&loop);
        fixture::make_image(path, GetParam().sectors);
        build(GetParam(), path);
        disk = new image_disk;
        ASSERT_TRUE(table_test::attach(computer, disk, path, true, 254));
    }
    // The thorough search over the whole disk but its first sector.
    std::vector<expected_find> search_whole_disk(bool every_sector, stddisk* on = nullptr)
    {
        search.thorough = 1;
        search.probe_every_candidate = every_sector;
        search.regions = {{(on ? on : disk)->disk_number, 1, GetParam().sectors - 1}};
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
    const std::vector<expected_find> expected = layout_finds(GetParam());
    std::vector<expected_find> found = search_whole_disk(false);
    EXPECT_EQ(found, expected) << "found " << listing(found);
    // Few sectors carry marks: the rest never reach the engine's probe.
    EXPECT_EQ(search.tested(), GetParam().sectors - 1);
    EXPECT_LT(search.probes(), 100u);
    const uint64_t probes = search.probes();
    // One step reads and tests one 1 MiB chunk or probes one sector, so the event loop
    // turns between them: a step for each chunk and each probe, and the first and last.
    EXPECT_LE(steps, GetParam().sectors / 2048 + 1 + search.probes() + 2);
    std::vector<expected_find> every = search_whole_disk(true);
    EXPECT_EQ(every, expected) << "found " << listing(every);
    EXPECT_EQ(search.probes(), GetParam().sectors - 1);
    // The reader's threads read the image disk and note where the marks stand; the
    // search that reads every piece itself, and notes them itself, finds the same.
    auto* serial = new serial_disk;
    ASSERT_TRUE(table_test::attach(computer, serial, path, false, 254));
    std::vector<expected_find> read = search_whole_disk(false, serial);
    EXPECT_EQ(read, expected) << "found " << listing(read);
    EXPECT_EQ(search.probes(), probes);
}

INSTANTIATE_TEST_SUITE_P(Images, Differential, ::testing::ValuesIn(cases()), case_name);

} // namespace
