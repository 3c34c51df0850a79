// The search on disks of every sector size, and on volumes whose first sector is lost.
//
// A disk of 1024-, 2048- or 4096-byte sectors is searched in its own sectors: its 1 MiB
// boundaries are 1 MiB in bytes, and each kind's volume, made by its mkfs tool for that
// sector size, is found at its start with its own sector count. A volume whose first
// sector was wiped is found at its start from its backup boot sector, never at the
// backup, and its restore writes only that first sector (and adapts the backup's
// geometry and hidden-sector bytes).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/computer.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "engine/journal.h"
#include "engine/ptable.h"
#include "tests/engine/table_helpers.h"
#include "tests/fixture/image.h"
#include "tests/fixture/sector_disk.h"
#include "undelete/undelete.h"

namespace {

constexpr uint64_t MiB = 1u << 20;

class units_search : public undelete_class {};

class SectorUnits : public table_test::ComputerTest {
protected:
    void SetUp() override
    {
        start(0);
        search.set_loop(&loop);
    }
    // The image as a disk of `size`-byte sectors, 63 sectors a track and 255 heads.
    image_disk* open_disk(uint32_t size)
    {
        auto* d = new image_disk;
        EXPECT_TRUE(d->open(path, true, size, 63, 254));
        d->computer = computer;
        computer->disks.append(d);
        scan_all_tables(computer);
        return d;
    }
    void search_disk(stddisk* d, bool thorough)
    {
        search.regions.clear();
        for (holder* h = d->holders.first; h; h = h->next)
            if (h->is_free() && !h->is_table() && !h->is_partition())
                search.regions.push_back({d->disk_number, h->exact_length ? h->exact_start : h->start,
                                          h->exact_length ? h->exact_length : h->length});
        search.thorough = thorough;
        search.start_search(&search, 1);
        loop.run_all();
    }
    const found_partition* find_at(uint32_t start) const
    {
        for (const found_partition& f : search.finds)
            if (f.start == start)
                return &f;
        return nullptr;
    }
    chore_queue loop;
    units_search search;
};

// One kind at one sector size: the tool that makes it, the kind the search reports.
struct kind_case {
    const char* name;
    const char* tool;
    std::string mkfs; // the sector size is appended where the tool takes one
    uint32_t kind;
    uint32_t sector_size;
    uint64_t bytes; // of the volume
};

std::string case_name(const ::testing::TestParamInfo<kind_case>& i) { return i.param.name; }

std::vector<kind_case> kind_cases()
{
    std::vector<kind_case> out;
    for (uint32_t s : {512u, 1024u, 2048u, 4096u}) {
        std::string n = std::to_string(s);
        out.push_back({"", "mkfs.ntfs", "mkfs.ntfs -q -F -f -H 0 -S 0 -p 0 -s " + n, FS_NTFS, s, 40 * MiB});
        out.push_back({"", "mkfs.vfat", "mkfs.vfat -F 32 -s 1 -S " + n, FS_FAT32, s, 300 * MiB});
        // FAT16 of 4096-byte sectors: one-sector clusters keep the count above FAT12's.
        out.push_back({"", "mkfs.vfat", std::string("mkfs.vfat -F 16 ") + (s == 4096 ? "-s 1 " : "") + "-S " + n,
                       FS_FAT16, s, (s == 4096 ? 160 : 40) * MiB});
        out.push_back({"", "mkfs.ext2", "mkfs.ext2 -q -F -b 4096", FS_EXT2, s, 40 * MiB});
        out.push_back({"", "mkswap", "mkswap", FS_LINUXSWAP, s, 40 * MiB});
        out.push_back({"", "mkreiserfs", "mkreiserfs -q -f -f", FS_REISERFS, s, 40 * MiB});
    }
    static std::vector<std::string> names;
    names.clear();
    for (kind_case& c : out) {
        std::string k = c.kind == FS_NTFS ? "ntfs" : c.kind == FS_FAT32 ? "fat32" : c.kind == FS_FAT16 ? "fat16"
                        : c.kind == FS_EXT2 ? "ext2" : c.kind == FS_LINUXSWAP ? "swap" : "reiserfs";
        names.push_back(k + "_" + std::to_string(c.sector_size));
    }
    for (size_t i = 0; i < out.size(); ++i)
        out[i].name = names[i].c_str();
    return out;
}

class KindAtSectorSize : public SectorUnits, public ::testing::WithParamInterface<kind_case> {};

// A deleted volume 1 MiB into a disk of the case's sectors is found there, in quick and
// in thorough mode, as its kind and with its own sector count.
TEST_P(KindAtSectorSize, IsFoundAtItsStartInQuickAndThoroughMode)
{
    const kind_case& c = GetParam();
    REQUIRE_TOOL(c.tool);
    const uint32_t s = c.sector_size;
    const uint64_t start = MiB / s, sectors = c.bytes / s;
    // A few cylinders of 255 x 63 sectors beyond the volume: the disk's free space is
    // listed by whole cylinders.
    fixture::make_image(path, start + sectors + 4 * 16065, s);
    fixture::mkfs_into_sectors(path, s, start, sectors, c.mkfs);
    fixture::write_dos_table(path, s, {}); // the partition deleted
    stddisk* d = open_disk(s);
    for (bool thorough : {false, true}) {
        search_disk(d, thorough);
        const found_partition* f = find_at(uint32_t(start));
        std::string seen;
        for (const free_region& r : search.regions)
            seen += " region " + std::to_string(r.start) + "+" + std::to_string(r.length);
        for (const found_partition& g : search.finds)
            seen += " find " + std::to_string(g.start) + " kind " + std::to_string(g.kind);
        ASSERT_NE(f, nullptr) << (thorough ? "thorough" : "quick") << seen << " probes " << search.probes()
                              << " tested " << search.tested();
        EXPECT_EQ(f->kind, c.kind);
        EXPECT_EQ(f->check_error, 0u);
        // The volume's own count, give or take a last partial cluster or page.
        EXPECT_LE(f->fs_sectors, sectors);
        EXPECT_GE(f->fs_sectors + 64 * 1024 / s, sectors);
        for (const found_partition& g : search.finds)
            EXPECT_TRUE(g.start == start || g.start >= start + f->fs_sectors) << g.start;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, KindAtSectorSize, ::testing::ValuesIn(kind_cases()), case_name);

// A disk of 4096-byte sectors laid out on 1 MiB boundaries: an NTFS primary, an extended
// partition with FAT32, ext2 and swap logicals. The NTFS, the first and the last logical
// deleted: both searches find all three where they were, with their own sizes.
TEST_F(SectorUnits, FourKibSectorDiskFindsItsDeletedVolumes)
{
    for (const char* tool : {"mkfs.ntfs", "mkfs.vfat", "mkfs.ext2", "mkswap", "ntfsfix"})
        REQUIRE_TOOL(tool);
    constexpr uint32_t S = 4096, M = MiB / S; // 256 sectors a MiB
    fixture::dos_table full;
    full.parts = {{1 * M, 100 * M, 0x07, false},
                  {103 * M, 300 * M, 0x0C, true},
                  {404 * M, 40 * M, 0x83, true},
                  {445 * M, 100 * M, 0x82, true}};
    full.extended_start = 102 * M;
    full.extended_size = 444 * M;
    full.ebr_gap = M;
    fixture::make_image(path, 547 * M, S);
    fixture::mkfs_into_sectors(path, S, 1 * M, 100 * M, "mkfs.ntfs -q -F -f -H 0 -S 0 -p 0 -s 4096");
    fixture::mkfs_into_sectors(path, S, 103 * M, 300 * M, "mkfs.vfat -F 32 -s 1 -S 4096");
    fixture::mkfs_into_sectors(path, S, 404 * M, 40 * M, "mkfs.ext2 -q -F -b 4096");
    fixture::mkfs_into_sectors(path, S, 445 * M, 100 * M, "mkswap");
    fixture::write_dos_table(path, S, full);
    EXPECT_EQ(fixture::dos_table_dump(path, S), fixture::dos_table_dump(full));
    // What is left after the deletion: the middle logical, first in the chain now.
    fixture::dos_table kept;
    kept.parts = {{404 * M, 40 * M, 0x83, true}};
    kept.extended_start = 102 * M;
    kept.extended_size = 444 * M;
    kept.ebr_gap = M;
    fixture::write_dos_table(path, S, kept);

    stddisk* d = open_disk(S);
    for (bool thorough : {false, true}) {
        search_disk(d, thorough);
        const char* mode = thorough ? "thorough" : "quick";
        struct expected {
            uint32_t start, kind, sectors;
        } want[] = {{1 * M, FS_NTFS, 100 * M}, {103 * M, FS_FAT32, 300 * M}, {445 * M, FS_LINUXSWAP, 100 * M}};
        for (const expected& w : want) {
            const found_partition* f = find_at(w.start);
            std::string seen;
            for (const free_region& r : search.regions)
                seen += " region " + std::to_string(r.start) + "+" + std::to_string(r.length);
            ASSERT_NE(f, nullptr) << mode << " " << w.start << seen;
            EXPECT_EQ(f->kind, w.kind) << mode;
            EXPECT_LE(f->fs_sectors, w.sectors) << mode;
            EXPECT_GE(f->fs_sectors + 16, w.sectors) << mode;
        }
    }
    // The primary comes back where it was; its volume passes ntfsfix and only its first
    // sector and its backup's geometry bytes may change.
    search_disk(d, false);
    std::vector<uint8_t> before = fixture::read_bytes(path, uint64_t(1 * M) * S + S, uint64_t(100 * M - 2) * S);
    for (found_partition& f : search.finds) {
        if (f.start == 1 * M) {
            ASSERT_TRUE(search.apply_find(f));
        }
    }
    commit_journal();
    EXPECT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    std::string now = fixture::dos_table_dump(path, S);
    // Its start and type as they were; its length holds the volume and ends before the
    // extended partition (the length rounding on such disks is not judged here).
    const size_t at = now.find("start=256, size=");
    ASSERT_NE(at, std::string::npos) << now;
    const uint64_t size = std::stoull(now.substr(at + 16));
    EXPECT_GE(size, 100u * M) << now;
    EXPECT_LE(size, 101u * M) << now;
    EXPECT_NE(now.find(", type=7\n", at), std::string::npos) << now;
    EXPECT_TRUE(fixture::read_bytes(path, uint64_t(1 * M) * S + S, uint64_t(100 * M - 2) * S) == before);
    std::string vol = dir.file("ntfs.img");
    fixture::run("dd if=" + fixture::sh_quote(path) + " of=" + fixture::sh_quote(vol) + " bs=4096 skip=256 count=25600 status=none");
    EXPECT_TRUE(fixture::run("ntfsfix -n " + fixture::sh_quote(vol) + " >/dev/null 2>&1").ok());
}

// On the same kind of disk a cylinder of 255 x 63 sectors is 63 MiB: a FAT16 of 32 MiB
// deleted between two kept primaries leaves a gap that holds no cylinder end. The gap
// is still listed in whole MiB, and both searches find the volume there.
TEST_F(SectorUnits, FourKibSectorDiskFindsASmallVolumeBetweenKeptOnes)
{
    for (const char* tool : {"mkfs.vfat", "mkfs.ext2"})
        REQUIRE_TOOL(tool);
    constexpr uint32_t S = 4096, M = MiB / S;
    fixture::make_image(path, 100 * M, S);
    fixture::mkfs_into_sectors(path, S, 1 * M, 20 * M, "mkfs.ext2 -q -F -b 4096");
    fixture::mkfs_into_sectors(path, S, 21 * M, 32 * M, "mkfs.vfat -F 16 -S 4096 -s 1");
    fixture::mkfs_into_sectors(path, S, 53 * M, 20 * M, "mkfs.ext2 -q -F -b 4096");
    fixture::dos_table kept;
    kept.parts = {{1 * M, 20 * M, 0x83, false}, {53 * M, 20 * M, 0x83, false}};
    fixture::write_dos_table(path, S, kept);

    stddisk* d = open_disk(S);
    for (bool thorough : {false, true}) {
        search_disk(d, thorough);
        std::string seen;
        for (const free_region& r : search.regions)
            seen += " region " + std::to_string(r.start) + "+" + std::to_string(r.length);
        const found_partition* f = find_at(21 * M);
        ASSERT_NE(f, nullptr) << (thorough ? "thorough" : "quick") << seen;
        EXPECT_EQ(f->kind, FS_FAT16);
    }
}

// Volumes whose first sector was wiped, their backups intact: an NTFS (backup in its last
// sector) and a FAT32 (backup at sector 6), primaries on a 1 MiB-aligned disk of 512-byte
// sectors, both deleted.
struct lost_case {
    const char* name;
    bool thorough;
};

class LostFirstSector : public SectorUnits, public ::testing::WithParamInterface<lost_case> {};

void PrintTo(const lost_case& c, std::ostream* os) { *os << c.name; }

TEST_P(LostFirstSector, IsFoundAtItsStartAndRestoredFromItsBackup)
{
    for (const char* tool : {"sfdisk", "mkfs.ntfs", "mkfs.vfat", "fsck.vfat", "ntfsfix"})
        REQUIRE_TOOL(tool);
    // The FAT32 follows the NTFS without a gap, as sfdisk places partitions: a gap of
    // exactly 1 MiB before it would be the mark of a logical partition's boot record.
    constexpr uint32_t ntfs = 2048, ntfs_len = 81920, fat = 83968, fat_len = 614400;
    fixture::make_image(path, fat + fat_len + 2048);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=81920, type=7\nstart=83968, size=614400, type=c\n");
    fixture::mkfs_into(path, ntfs, ntfs_len, "mkfs.ntfs -q -F -f -H 255 -S 63 -p 2048");
    fixture::mkfs_into(path, fat, fat_len, "mkfs.vfat -F 32 -s 1 -h 83968");
    const std::string original = fixture::sfdisk_dump(path);
    std::vector<uint8_t> ntfs_boot = fixture::read_bytes(path, uint64_t(ntfs) * 512, 512);
    std::vector<uint8_t> fat_boot = fixture::read_bytes(path, uint64_t(fat) * 512, 512);
    fixture::write_bytes(path, uint64_t(ntfs) * 512, std::vector<uint8_t>(512, 0));
    fixture::write_bytes(path, uint64_t(fat) * 512, std::vector<uint8_t>(512, 0));
    auto volume = [&](uint32_t start, uint32_t len) { return fixture::read_bytes(path, uint64_t(start) * 512, size_t(len) * 512); };
    std::vector<uint8_t> ntfs_before = volume(ntfs, ntfs_len), fat_before = volume(fat, fat_len);
    fixture::sfdisk_delete(path, 2);
    fixture::sfdisk_delete(path, 1);

    stddisk* d = open_disk(512);
    search_disk(d, GetParam().thorough);
    const found_partition* n = find_at(ntfs);
    const found_partition* f = find_at(fat);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, FS_FAT32);
    if (GetParam().thorough) {
        // The NTFS backup is met only by the thorough search.
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->kind, FS_NTFS);
    }
    // No backup is offered as a volume of its own.
    for (const found_partition& g : search.finds)
        EXPECT_TRUE(g.start == ntfs || g.start == fat) << "a find at " << g.start;
    EXPECT_TRUE(search.apply_all_finds());
    commit_journal();
    EXPECT_EQ(query_value(ATTR_LAST_ERROR), 0u);

    std::vector<table_test::dump_row> rows = table_test::dump_rows(path);
    EXPECT_EQ(rows.size(), GetParam().thorough ? 2u : 1u) << fixture::sfdisk_dump(path) << original;
    for (const table_test::dump_row& r : rows)
        EXPECT_TRUE((r.start == ntfs && r.size == ntfs_len) || (r.start == fat && r.size == fat_len)) << r.start;
    // Each restored volume got its first sector back from its backup, with the hidden
    // sectors of its entry; nothing else inside it changed but the backup's bytes
    // 0x18-0x1f (geometry and hidden sectors).
    auto same_but_first_and_backup = [](std::vector<uint8_t> a, std::vector<uint8_t> b, size_t backup) {
        for (size_t i = 0x18; i < 0x20; ++i)
            a[backup * 512 + i] = b[backup * 512 + i];
        return std::equal(a.begin() + 512, a.end(), b.begin() + 512);
    };
    std::vector<uint8_t> fat_now = volume(fat, fat_len);
    EXPECT_TRUE(same_but_first_and_backup(fat_now, fat_before, 6));
    EXPECT_TRUE(std::equal(fat_now.begin() + 0x20, fat_now.begin() + 512, fat_boot.begin() + 0x20));
    EXPECT_TRUE(table_test::check_range(path, dir.path(), fat, fat_len, "fsck.vfat -n"));
    if (GetParam().thorough) {
        std::vector<uint8_t> ntfs_now = volume(ntfs, ntfs_len);
        EXPECT_TRUE(same_but_first_and_backup(ntfs_now, ntfs_before, ntfs_len - 1));
        EXPECT_TRUE(std::equal(ntfs_now.begin() + 0x20, ntfs_now.begin() + 512, ntfs_boot.begin() + 0x20));
        EXPECT_TRUE(table_test::check_range(path, dir.path(), ntfs, ntfs_len, "ntfsfix -n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, LostFirstSector, ::testing::Values(lost_case{"quick", false}, lost_case{"thorough", true}),
                         [](const ::testing::TestParamInfo<lost_case>& i) { return std::string(i.param.name); });

} // namespace
