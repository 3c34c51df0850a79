// The recovery road end to end on images made by sfdisk and the mkfs tools: partitions
// are deleted with sfdisk, found by the search, applied and committed; sfdisk then shows
// them again where they were, the file-system checkers accept them, and no data sector
// outside the tables changed. A write error during the commit ends it with an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "engine/computer.h"
#include "engine/edit.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "engine/journal.h"
#include "engine/ptable.h"
#include "resizer/generic/iface.h"
#include "tests/engine/table_helpers.h"
#include "tests/undelete/search_helpers.h"
#include "undelete/undelete.h"

namespace {

using row = table_test::dump_row;
using table_test::check_range;
using table_test::dump_rows;

// FAT16 types differ only in the CHS/LBA flavour the restore chooses.
std::string family(const std::string& t) { return (t == "6" || t == "e" || t == "4") ? "fat16" : t; }

class search_loop : public undelete_class {};

class Restore : public table_test::ComputerTest {
protected:
    void SetUp() override
    {
        for (const char* tool : {"sfdisk", "mkfs.vfat", "mkfs.ext2", "mkswap", "mkfs.ntfs", "fsck.vfat", "e2fsck"})
            REQUIRE_TOOL(tool);
        start(0);
        search.set_loop(&loop);
    }
    template <class Disk> Disk* open_disk(uint8_t heads)
    {
        auto* d = new Disk;
        EXPECT_TRUE(table_test::attach(computer, d, path, true, heads));
        return d;
    }
    void regions_of(stddisk* d)
    {
        search.regions.clear();
        search_test::add_free_regions(search, d);
    }
    void search_all(bool thorough)
    {
        search.thorough = thorough;
        search.start_search(&search, 1);
        loop.run_all();
    }
    chore_queue loop;
    search_loop search;
};

// 255 heads, 63 sectors: 16065 sectors a cylinder. FAT16 and NTFS primaries, an
// extended partition with ext2, swap and ext3 logicals, each 63 sectors after its record.
constexpr uint64_t cyl = 16065;
const char* layout = "label: dos\n"
                     "start=63, size=48132, type=6\n"
                     "start=48195, size=32130, type=7\n"
                     "start=80325, size=96390, type=5\n"
                     "start=80388, size=32067, type=83\n"
                     "start=112518, size=32067, type=82\n"
                     "start=144648, size=32067, type=83\n";

TEST_F(Restore, DeletedPrimariesAndLogicalsComeBackWhereTheyWereAfterTheCommit)
{
    fixture::make_image(path, 11 * cyl);
    fixture::sfdisk_apply(path, layout);
    fixture::mkfs_into(path, 63, 48132, "mkfs.vfat -F 16");
    fixture::mkfs_into(path, 48195, 32130, "mkfs.ntfs -q -F -f");
    fixture::mkfs_into(path, 80388, 32067, "mkfs.ext2 -q -F -b 1024");
    fixture::mkfs_into(path, 112518, 32067, "mkswap");
    fixture::mkfs_into(path, 144648, 32067, "mkfs.ext3 -q -F -b 1024");
    std::vector<row> original = dump_rows(path);
    ASSERT_EQ(original.size(), 6u);
    std::string data_sha = table_test::range_sha(path, 80388 + 1, 32067 - 1) + table_test::range_sha(path, 112518, 32067);
    std::string fat_sha = table_test::range_sha(path, 63 + 1, 48132 - 1);
    fixture::sfdisk_delete(path, 6); // the swap logical
    fixture::sfdisk_delete(path, 1); // the FAT16 primary

    image_disk* d = open_disk<image_disk>(254);
    regions_of(d);
    search_all(false);
    std::vector<uint32_t> starts;
    for (const found_partition& f : search.finds)
        starts.push_back(f.start);
    EXPECT_NE(std::find(starts.begin(), starts.end(), 63u), starts.end());
    EXPECT_NE(std::find(starts.begin(), starts.end(), 112518u), starts.end());
    EXPECT_TRUE(search.apply_all_finds());
    // The schedule: one pending restore per applied find, in the order applied.
    execute_command(ATTR_OP_VIEW, 1);
    uint32_t applied = 0;
    for (const found_partition& f : search.finds)
        applied += f.state == FIND_APPLIED;
    ASSERT_EQ(query_value(ATTR_UNDO_COUNT), applied);
    for (uint32_t i = 1; i <= applied; ++i) {
        execute_command(ATTR_OP_CURSOR, i);
        EXPECT_EQ(query_value(ATTR_OP_KIND), 0x4au);
        EXPECT_GE(query_value(ATTR_OP_WEIGHT), 1u);
    }
    execute_command(ATTR_OP_VIEW, 0);

    commit_journal();
    EXPECT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    std::vector<row> now = dump_rows(path);
    ASSERT_EQ(now.size(), original.size()) << fixture::sfdisk_dump(path);
    for (size_t i = 0; i < now.size(); ++i) {
        EXPECT_EQ(now[i].start, original[i].start);
        EXPECT_EQ(now[i].size, original[i].size);
        EXPECT_EQ(family(now[i].type), family(original[i].type));
    }
    EXPECT_TRUE(table_test::sfdisk_verifies(path));
    EXPECT_TRUE(check_range(path, dir.path(), 63, 48132, "fsck.vfat -n"));
    EXPECT_TRUE(check_range(path, dir.path(), 80388, 32067, "e2fsck -fn"));
    EXPECT_TRUE(check_range(path, dir.path(), 144648, 32067, "e2fsck -fn"));
    EXPECT_EQ(table_test::range_sha(path, 80388 + 1, 32067 - 1) + table_test::range_sha(path, 112518, 32067), data_sha);
    EXPECT_EQ(table_test::range_sha(path, 63 + 1, 48132 - 1), fat_sha);

    // A second search over the restored disk finds nothing new.
    regions_of(d);
    search_all(false);
    for (const found_partition& f : search.finds)
        EXPECT_TRUE(f.start != 63 && f.start != 112518) << f.start;
}

// Every kind on a cylinder-aligned disk of `heads` + 1 heads: FAT16, FAT32 and NTFS
// primaries, an extended partition with ext2, swap, ext3 and ReiserFS logicals 63
// sectors after their records. Two primaries and two logicals are deleted.
//
// A restored partition ends at the end of the cylinder that holds its file system, never
// past the free gap: every original here ends at a cylinder end with its file system
// inside that cylinder, so the restored sizes are the original ones. The ReiserFS volume
// has the standard journal (one with a journal of its own is found in refused_kinds).
// The restore writes table sectors and adapts the boot sectors (first sector, and the
// FAT32 and NTFS backup copies) to the disk's geometry and the partition's start; every
// other sector of every volume must stay as it was.
// The disk geometry of one run: its highest head (63 sectors a track throughout).
struct heads_case {
    const char* name;
    uint8_t highest_head;
};
void PrintTo(const heads_case& c, std::ostream* os) { *os << c.name; }

class RestoreAllKinds : public Restore, public ::testing::WithParamInterface<heads_case> {};

TEST_P(RestoreAllKinds, TheQuickSearchAndCommitBringEveryKindBack)
{
    REQUIRE_TOOL("mkreiserfs");
    REQUIRE_TOOL("reiserfsck");
    REQUIRE_TOOL("ntfsfix");
    uint8_t heads = GetParam().highest_head;
    uint64_t c = 63ull * (heads + 1);
    // Cylinders per partition, rounded up so that each file system is large enough.
    auto cyls = [&](uint64_t mib) { return (mib * 2048 + c - 1) / c; };
    struct part {
        uint64_t start, size;
        std::string type, mkfs, check;
        uint64_t backup = 0; // offset of the backup boot sector in the volume (0 = none)
    };
    std::vector<part> parts;
    uint64_t at = 0;
    auto primary = [&](uint64_t mib, std::string type, std::string mkfs, std::string check) {
        uint64_t n = cyls(mib) * c;
        uint64_t start = at ? at : 63;
        parts.push_back({start, at + n - start, type, mkfs, check});
        at += n;
    };
    primary(24, "6", "mkfs.vfat -F 16", "fsck.vfat -n");
    primary(40, "c", "mkfs.vfat -F 32", "fsck.vfat -n");
    primary(16, "7", "mkfs.ntfs -q -F -f", "ntfsfix -n");
    uint64_t extended = at;
    std::vector<part> logicals;
    auto logical = [&](uint64_t mib, std::string type, std::string mkfs, std::string check) {
        uint64_t n = cyls(mib) * c;
        logicals.push_back({at + 63, n - 63, type, mkfs, check});
        at += n;
    };
    logical(16, "83", "mkfs.ext2 -q -F -b 1024", "e2fsck -fn");
    logical(16, "82", "mkswap", "");
    logical(16, "83", "mkfs.ext3 -q -F -b 1024", "e2fsck -fn");
    logical(40, "83", "mkreiserfs -q -f", "reiserfsck --check --yes -q");
    std::string script = "label: dos\n";
    for (const part& p : parts)
        script += "start=" + std::to_string(p.start) + ", size=" + std::to_string(p.size) + ", type=" + p.type + "\n";
    script += "start=" + std::to_string(extended) + ", size=" + std::to_string(at - extended) + ", type=5\n";
    for (const part& p : logicals)
        script += "start=" + std::to_string(p.start) + ", size=" + std::to_string(p.size) + ", type=" + p.type + "\n";
    fixture::make_image(path, at + c);
    fixture::sfdisk_apply(path, script);
    parts.insert(parts.end(), logicals.begin(), logicals.end());
    parts[1].backup = 6;               // FAT32: backup boot sector
    parts[2].backup = parts[2].size - 1; // NTFS: backup boot sector at the volume's end
    // The volume's sectors without its boot sector and the backup copy.
    auto data_of = [&](const part& p) {
        uint64_t b = p.backup ? p.backup : p.size;
        std::string sha = table_test::range_sha(path, p.start + 1, b - 1);
        if (b + 1 < p.size)
            sha += table_test::range_sha(path, p.start + b + 1, p.size - b - 1);
        return sha;
    };
    std::string data_sha;
    std::vector<std::vector<uint8_t>> boot;
    for (const part& p : parts) {
        fixture::mkfs_into(path, p.start, p.size, p.mkfs);
        data_sha += data_of(p);
        boot.push_back(fixture::read_bytes(path, p.start * 512, 512));
    }
    std::vector<row> original = dump_rows(path);
    ASSERT_EQ(original.size(), 8u);
    for (int n : {8, 6, 3, 2}) // ReiserFS, swap, NTFS, FAT32
        fixture::sfdisk_delete(path, n);
    ASSERT_EQ(dump_rows(path).size(), 4u);

    image_disk* d = open_disk<image_disk>(heads);
    regions_of(d);
    std::string seen;
    for (holder* h = d->holders.first; h; h = h->next)
        seen += std::to_string(h->start) + ":" + std::to_string(h->length) + (h->is_partition() ? "P" : h->is_table() ? "T" : "F") + " ";
    seen += "| ";
    search_all(false);
    for (const found_partition& f : search.finds)
        seen += std::to_string(f.start) + "+" + std::to_string(f.length) + (f.primary ? "p " : "l ");
    EXPECT_EQ(search.finds.size(), 4u) << seen;
    bool all = search.apply_all_finds();
    for (const found_partition& f : search.finds)
        seen += std::to_string(f.state) + " ";

    EXPECT_TRUE(all) << seen;
    commit_journal();
    EXPECT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    std::vector<row> now = dump_rows(path);
    ASSERT_EQ(now.size(), original.size()) << fixture::sfdisk_dump(path);
    for (size_t i = 0; i < now.size(); ++i) {
        EXPECT_EQ(now[i].start, original[i].start) << i;
        EXPECT_EQ(now[i].size, original[i].size) << i;
        if (original[i].type != "c") { // FAT32 may come back as the CHS or the LBA type
            EXPECT_EQ(family(now[i].type), family(original[i].type)) << i;
        }
    }
    EXPECT_TRUE(table_test::sfdisk_verifies(path));
    std::string after_sha;
    for (size_t i = 0; i < parts.size(); ++i) {
        const part& p = parts[i];
        after_sha += data_of(p);
        if (!p.check.empty()) {
            EXPECT_TRUE(check_range(path, dir.path(), p.start, p.size, p.check)) << p.check;
        }
        // Only sectors per track, heads and hidden sectors (bytes 0x18 to 0x1f) are adapted,
        // and a backup boot sector is adapted the same way as the first.
        std::vector<uint8_t> now_boot = fixture::read_bytes(path, p.start * 512, 512);
        if (p.backup) {
            EXPECT_EQ(fixture::read_bytes(path, (p.start + p.backup) * 512, 512), now_boot) << i;
        }
        std::vector<uint8_t> kept = now_boot, was = boot[i];
        std::fill(kept.begin() + 0x18, kept.begin() + 0x20, 0);
        std::fill(was.begin() + 0x18, was.begin() + 0x20, 0);
        EXPECT_EQ(kept, was) << i;
    }
    EXPECT_EQ(after_sha, data_sha);
    regions_of(d);
    search_all(false);
    EXPECT_TRUE(search.finds.empty()) << search.finds.size();
}

INSTANTIATE_TEST_SUITE_P(Geometries, RestoreAllKinds,
                         ::testing::Values(heads_case{"Heads255", 254}, heads_case{"Heads16", 15}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Restore, TheThoroughSearchRestoresOnMebibyteBoundaries)
{
    fixture::make_image(path, 100000);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=20480, type=83\n"
                                "start=22528, size=40960, type=6\nstart=63488, size=20480, type=83\n");
    fixture::mkfs_into(path, 22528, 40960, "mkfs.vfat -F 16");
    std::vector<row> original = dump_rows(path);
    fixture::sfdisk_delete(path, 2);
    image_disk* d = open_disk<image_disk>(15);
    regions_of(d);
    search_all(true);
    ASSERT_EQ(search.finds.size(), 1u);
    EXPECT_EQ(search.finds[0].start, 22528u);
    EXPECT_TRUE(search.apply_all_finds());
    commit_journal();
    EXPECT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    std::vector<row> now = dump_rows(path);
    ASSERT_EQ(now.size(), original.size());
    EXPECT_EQ(now[1].start, 22528u);
    EXPECT_EQ(now[1].size, 40960u);
    EXPECT_TRUE(check_range(path, dir.path(), 22528, 40960, "fsck.vfat -n"));
}

// A commit of two restores whose first table write fails: the commit ends with
// ERR_OPERATION_FAILED, nothing is carried out after the failing entry, the tables are
// as they were, and every sector of both volumes is as it was. The first volume's boot
// sector was adapted to its partition (hidden sectors) before its entry was written;
// when the entry cannot be written the adaptation is taken back.
TEST_F(Restore, AWriteErrorDuringTheCommitEndsItWithAnErrorAndWritesNothingAfter)
{
    fixture::make_image(path, 100000);
    fixture::sfdisk_apply(path, "label: dos\nstart=2016, size=20160, type=6\n"
                                "start=22176, size=40320, type=6\nstart=63504, size=20160, type=83\n");
    // Cylinders of 1008 sectors: each volume ends at a cylinder end, so that each find is
    // restored at its own size.
    fixture::mkfs_into(path, 2016, 20160, "mkfs.vfat -F 16");
    fixture::mkfs_into(path, 22176, 40320, "mkfs.vfat -F 16");
    fixture::sfdisk_delete(path, 1);
    fixture::sfdisk_delete(path, 2);
    const std::string before = fixture::sfdisk_dump(path);
    const std::vector<uint8_t> volume1 = fixture::read_bytes(path, 2016 * 512, 20160 * 512);
    const std::vector<uint8_t> volume2 = fixture::read_bytes(path, 22176 * 512, 40320 * 512);
    auto* d = open_disk<faulty_disk>(15);
    regions_of(d);
    search_all(true);
    ASSERT_EQ(search.finds.size(), 2u);
    EXPECT_TRUE(search.apply_all_finds());
    d->add_fault({DISK_OP_WRITE, 0, 0, 0}); // the MBR cannot be written
    d->clear_log();
    search.finds.clear();
    commit_journal();
    EXPECT_EQ(query_value(ATTR_LAST_ERROR), uint32_t(ERR_OPERATION_FAILED));
    // The device log: the first volume's boot sector is adapted, the MBR write fails
    // (and is retried), the boot sector is written back as it was; the second restore
    // never runs.
    std::ostringstream log;
    std::vector<std::pair<uint32_t, bool>> writes; // (sector, ok), repeats folded
    for (const disk_access& a : d->log()) {
        if (a.op != DISK_OP_WRITE)
            continue;
        log << "write " << a.lba << "+" << a.count << (a.ok ? "" : " failed") << "\n";
        if (writes.empty() || writes.back() != std::make_pair(a.lba, a.ok))
            writes.push_back({a.lba, a.ok});
    }
    const std::vector<std::pair<uint32_t, bool>> expected = {{2016, true}, {0, false}, {2016, true}};
    EXPECT_EQ(writes, expected) << log.str();
    d->clear_faults();
    EXPECT_EQ(fixture::sfdisk_dump(path), before);
    EXPECT_TRUE(fixture::read_bytes(path, 2016 * 512, 20160 * 512) == volume1) << "the first volume changed";
    EXPECT_TRUE(fixture::read_bytes(path, 22176 * 512, 40320 * 512) == volume2) << "the second volume changed";
    EXPECT_EQ(journal_length(), 0u);
}

} // namespace
