// What a find is and how finds are applied: the thorough search never reports the
// backup copies that volumes keep of their first sectors (ext2's superblocks in later
// groups, NTFS's boot sector at the volume's end, FAT32's at sector 6); a find carries
// its kind, type and label; a volume that passes its quick check is applied before a
// damaged one it overlaps; and a find that is not applied says why.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/computer.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "engine/journal.h"
#include "engine/linux_disk.h"
#include "engine/records.h"
#include "tests/engine/loop_attach.h"
#include "tests/engine/table_helpers.h"
#include "tests/undelete/search_helpers.h"
#include "undelete/undelete.h"

namespace {

class Finds : public table_test::ComputerTest {
protected:
    void SetUp() override
    {
        for (const char* tool : {"sfdisk", "mkfs.vfat", "mkfs.ext2", "mkfs.ext3", "mkfs.ntfs"})
            REQUIRE_TOOL(tool);
        start(0);
        search.set_loop(&loop);
    }
    image_disk* open_disk()
    {
        auto* d = new image_disk;
        EXPECT_TRUE(table_test::attach(computer, d, path, true, 254));
        return d;
    }
    void run(bool thorough)
    {
        search.thorough = thorough;
        search.start_search(&search, 1);
        loop.run_all();
    }
    std::vector<uint32_t> starts() const
    {
        std::vector<uint32_t> out;
        for (const found_partition& f : search.finds)
            out.push_back(f.start);
        return out;
    }
    chore_queue loop;
    undelete_class search;
};

// Volumes on an empty table: ext2 with 1 KiB blocks at 2048 (backup superblocks 16384 and
// 49152 sectors on), NTFS at 63488 (backup boot sector in its last sector, 124927) and
// FAT32 at 126976 (backup at 126982). The thorough search walks a window around each
// start and each backup.
TEST_F(Finds, TheThoroughSearchReportsEveryVolumeOnceAndNoBackupCopy)
{
    fixture::make_image(path, 245760);
    fixture::sfdisk_apply(path, "label: dos\n");
    fixture::mkfs_into(path, 2048, 61440, "mkfs.ext2 -q -F -b 1024 -L roadext");
    fixture::mkfs_into(path, 63488, 61440, "mkfs.ntfs -q -F -f -L roadntfs");
    fixture::mkfs_into(path, 126976, 81920, "mkfs.vfat -F 32 -n ROADFAT");
    image_disk* d = open_disk();
    for (uint32_t at : {2048u, 2048u + 16384, 2048u + 49152, 63488u, 63488u + 61439, 126976u, 126976u + 6})
        search.regions.push_back({d->disk_number, at - 2, 4});
    run(true);
    ASSERT_EQ(starts(), (std::vector<uint32_t>{2048, 63488, 126976}));
    const found_partition& ext = search.finds[0];
    const found_partition& ntfs = search.finds[1];
    const found_partition& fat = search.finds[2];
    EXPECT_EQ(ext.kind, uint32_t(FS_EXT2));
    EXPECT_EQ(ext.type, 0x83);
    EXPECT_EQ(ext.label, "roadext");
    EXPECT_EQ(ntfs.kind, uint32_t(FS_NTFS));
    EXPECT_EQ(ntfs.type, 0x07);
    EXPECT_EQ(ntfs.label, "roadntfs");
    EXPECT_EQ(fat.kind, uint32_t(FS_FAT32));
    EXPECT_TRUE(fat.type == 0x0B || fat.type == 0x0C) << int(fat.type);
    EXPECT_EQ(fat.label.substr(0, 7), "ROADFAT");
    for (const found_partition& f : search.finds) {
        EXPECT_EQ(f.check_error, 0u) << f.start;
        EXPECT_EQ(f.refusal, uint32_t(REFUSED_NONE));
    }
}

// A damaged ext3 volume at 2048 (a revision no ext2 has: recognised, but its quick check
// fails), and a sound FAT16 volume made later at 22528, inside the old one's range. The
// sound one is applied although the damaged one was found first; the damaged one is in
// conflict.
TEST_F(Finds, ASoundVolumeIsAppliedBeforeADamagedOneItOverlaps)
{
    fixture::make_image(path, 100000);
    fixture::sfdisk_apply(path, "label: dos\n");
    fixture::mkfs_into(path, 2048, 40960, "mkfs.ext3 -q -F -b 1024");
    fixture::write_bytes(path, 2048 * 512 + 1024 + 0x4C, {7, 0, 0, 0}); // the revision
    fixture::mkfs_into(path, 22528, 20480, "mkfs.vfat -F 16 -n SOUND");
    image_disk* d = open_disk();
    search_test::add_free_regions(search, d);
    run(false);
    ASSERT_EQ(starts(), (std::vector<uint32_t>{2048, 22528}));
    EXPECT_NE(search.finds[0].check_error, 0u);
    EXPECT_EQ(search.finds[1].check_error, 0u);
    EXPECT_FALSE(search.apply_all_finds());
    EXPECT_EQ(search.finds[1].state, uint32_t(FIND_APPLIED));
    EXPECT_EQ(search.finds[0].state, uint32_t(FIND_CONFLICT));
    EXPECT_EQ(search.finds[0].refusal, uint32_t(REFUSED_CONFLICT));
    EXPECT_NE(search.finds[0].refusal_error, 0u);
    commit_journal();
    EXPECT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    std::string dump = fixture::sfdisk_dump(path);
    EXPECT_NE(dump.find("start=       22528, size=       20480"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("start=        2048"), std::string::npos) << dump;
}

// A find on a disk opened read-only is reported, but cannot be placed; its find says so
// with the engine's code. Undoing gives every find back its first state, the reason too.
TEST_F(Finds, AFindThatCannotBePlacedSaysWhy)
{
    fixture::make_image(path, 100000);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=8192, type=83\n");
    fixture::mkfs_into(path, 30720, 20480, "mkfs.vfat -F 16");
    auto* d = new image_disk;
    ASSERT_TRUE(table_test::attach(computer, d, path, false, 254));
    search_test::add_free_regions(search, d);
    run(false);
    ASSERT_EQ(starts(), (std::vector<uint32_t>{30720}));
    EXPECT_FALSE(search.apply_all_finds());
    EXPECT_EQ(search.finds[0].state, uint32_t(FIND_CONFLICT));
    EXPECT_EQ(search.finds[0].refusal, uint32_t(REFUSED_PLACEMENT));
    EXPECT_EQ(search.finds[0].refusal_error, uint32_t(ERR_NO_FREE_REGION));
    search.undo_applied_finds();
    EXPECT_EQ(search.finds[0].state, uint32_t(FIND_NEW));
    EXPECT_EQ(search.finds[0].refusal, uint32_t(REFUSED_NONE));
}

// Three primaries leave one slot of the master table: of two deleted volumes the first
// takes it, the second is in conflict with the engine's "no placement" code.
TEST_F(Finds, AFindInConflictSaysWithWhatCode)
{
    fixture::make_image(path, 100000);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=8192, type=83\nstart=10240, size=8192, type=83\n"
                                "start=81920, size=8192, type=83\n");
    fixture::mkfs_into(path, 30720, 20480, "mkfs.vfat -F 16");
    fixture::mkfs_into(path, 51200, 20480, "mkfs.vfat -F 16");
    image_disk* d = open_disk();
    search_test::add_free_regions(search, d);
    run(false);
    ASSERT_EQ(starts(), (std::vector<uint32_t>{30720, 51200}));
    EXPECT_FALSE(search.apply_all_finds());
    EXPECT_EQ(search.finds[0].state, uint32_t(FIND_APPLIED));
    EXPECT_EQ(search.finds[1].state, uint32_t(FIND_CONFLICT));
    EXPECT_EQ(search.finds[1].refusal, uint32_t(REFUSED_CONFLICT));
    EXPECT_EQ(search.finds[1].refusal_error, uint32_t(ERR_NO_PLACEMENT));
}

// Two deleted neighbours on a disk of 255 heads whose boundary lies on no cylinder: a
// FAT16 volume at 63 that ends at 30239 and an ext2 volume at 30240 (a cylinder start of
// 16 heads). Rounded to its cylinder end the first would reach into the second; its
// length ends just before it instead, and both come back exactly where they were.
TEST_F(Finds, ANeighbourEndsTheRoundingOfTheFindBeforeIt)
{
    fixture::make_image(path, 100000);
    fixture::sfdisk_apply(path, "label: dos\n");
    fixture::mkfs_into(path, 63, 30177, "mkfs.vfat -F 16");
    fixture::mkfs_into(path, 30240, 30000, "mkfs.ext2 -q -F -b 1024");
    image_disk* d = open_disk();
    search_test::add_free_regions(search, d);
    run(false);
    ASSERT_EQ(starts(), (std::vector<uint32_t>{63, 30240}));
    EXPECT_EQ(search.finds[0].length, 30177u);
    EXPECT_LE(search.finds[0].fs_sectors, 30177u);
    EXPECT_EQ(search.finds[0].clipped, 1);
    EXPECT_TRUE(search.apply_all_finds());
    commit_journal();
    EXPECT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    std::string dump = fixture::sfdisk_dump(path);
    EXPECT_NE(dump.find("start=          63, size=       30177"), std::string::npos) << dump;
    EXPECT_NE(dump.find("start=       30240, size="), std::string::npos) << dump;
    EXPECT_TRUE(table_test::sfdisk_verifies(path));
}

// A later find that begins inside a volume is no neighbour: the volume keeps its whole
// length, and the find inside it is the one in conflict.
TEST_F(Finds, AFindInsideAVolumeCutsNothingOff)
{
    fixture::make_image(path, 100000);
    fixture::sfdisk_apply(path, "label: dos\n");
    fixture::mkfs_into(path, 2048, 40960, "mkfs.vfat -F 16");
    fixture::mkfs_into(path, 22528, 8192, "mkfs.ext2 -q -F -b 1024"); // inside the first
    image_disk* d = open_disk();
    search_test::add_free_regions(search, d);
    run(false);
    ASSERT_EQ(starts(), (std::vector<uint32_t>{2048, 22528}));
    EXPECT_EQ(search.finds[0].clipped, 0);
    EXPECT_GE(search.finds[0].length, 40960u);
    EXPECT_FALSE(search.apply_all_finds());
    EXPECT_EQ(search.finds[0].state, uint32_t(FIND_APPLIED));
    EXPECT_EQ(search.finds[1].state, uint32_t(FIND_CONFLICT));
}

// Inside an empty extended partition: a FAT16 volume at 30720, an ext2 volume made later
// at 40960 inside its range (in conflict once the first is applied), and a FAT16 volume at
// 55296 whose extended boot record would go at 53248, inside the ext2 volume it does not
// overlap itself. That record is never written: the third find is refused, and the ext2
// volume keeps every sector.
TEST_F(Finds, NoExtendedBootRecordIsWrittenInsideAFindInConflict)
{
    fixture::make_image(path, 204800);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=200704, type=5\n");
    fixture::mkfs_into(path, 30720, 20480, "mkfs.vfat -F 16");
    fixture::mkfs_into(path, 40960, 13000, "mkfs.ext2 -q -F -b 1024");
    fixture::mkfs_into(path, 55296, 20480, "mkfs.vfat -F 16");
    std::vector<uint8_t> inside = fixture::read_bytes(path, 53248 * 512, 512);
    image_disk* d = open_disk();
    search_test::add_free_regions(search, d);
    run(false);
    ASSERT_EQ(starts(), (std::vector<uint32_t>{30720, 40960, 55296}));
    EXPECT_FALSE(search.apply_all_finds());
    EXPECT_EQ(search.finds[0].state, uint32_t(FIND_APPLIED));
    EXPECT_EQ(search.finds[1].state, uint32_t(FIND_CONFLICT));
    EXPECT_EQ(search.finds[1].refusal, uint32_t(REFUSED_CONFLICT));
    EXPECT_EQ(search.finds[2].state, uint32_t(FIND_CONFLICT));
    EXPECT_EQ(search.finds[2].refusal, uint32_t(REFUSED_TABLE_IN_FIND));
    EXPECT_EQ(search.finds[2].refusal_error, uint32_t(ERR_NO_PLACEMENT));
    commit_journal();
    EXPECT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    EXPECT_EQ(fixture::read_bytes(path, 53248 * 512, 512), inside);
    std::string dump = fixture::sfdisk_dump(path);
    EXPECT_NE(dump.find("start=       30720, size=       20480"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("start=       55296"), std::string::npos) << dump;
}

// The master table full (three primaries and an extended partition) and a deleted FAT16
// volume between two primaries, away from the extended partition: no partition fits
// there (an extended partition that grew to reach it would take in a primary), but it is
// reported, as a find that cannot be placed with the engine's code, and never written.
TEST_F(Finds, AVolumeWhereNoPartitionFitsIsReportedAndNeverWritten)
{
    fixture::make_image(path, 204800);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=8192, type=83\nstart=61440, size=8192, type=83\n"
                                "start=81920, size=40960, type=5\nstart=122880, size=8192, type=83\n");
    fixture::mkfs_into(path, 30720, 20480, "mkfs.vfat -F 16 -n OUTSIDE");
    std::string before = dir.file("before.img");
    fixture::run("cp --sparse=always " + fixture::sh_quote(path) + " " + fixture::sh_quote(before));
    image_disk* d = open_disk();
    search_test::add_free_regions(search, d);
    run(false);
    ASSERT_EQ(starts(), (std::vector<uint32_t>{30720}));
    const found_partition& f = search.finds[0];
    EXPECT_EQ(f.kind, uint32_t(FS_FAT16));
    EXPECT_EQ(f.label.substr(0, 7), "OUTSIDE");
    EXPECT_EQ(f.primary_ok, 0);
    EXPECT_EQ(f.logical_ok, 0);
    EXPECT_EQ(f.state, uint32_t(FIND_CONFLICT));
    EXPECT_EQ(f.refusal, uint32_t(REFUSED_PLACEMENT));
    EXPECT_EQ(f.refusal_error, uint32_t(ERR_NO_PLACEMENT));
    EXPECT_FALSE(search.apply_all_finds());
    search.undo_applied_finds();
    EXPECT_FALSE(search.apply_all_finds()); // tried again from the first state: still refused
    EXPECT_EQ(search.finds[0].state, uint32_t(FIND_CONFLICT));
    EXPECT_EQ(search.finds[0].refusal_error, uint32_t(ERR_NO_PLACEMENT));
    commit_journal();
    EXPECT_TRUE(fixture::run("cmp -s " + fixture::sh_quote(before) + " " + fixture::sh_quote(path)).ok())
        << fixture::sfdisk_dump(path);
}

// A legacy chain on 255 heads whose two logicals were deleted, searched on a disk taken
// for 16 heads: rounded to those cylinders the first volume would end past the record
// the old chain keeps of the second (sfdisk writes it right before the partition). Its
// length ends before that record, whatever the geometry.
TEST_F(Finds, ALogicalNeverReachesOverTheNextLogicalsOldRecord)
{
    constexpr uint32_t cylinder = 255 * 63;
    fixture::make_image(path, 6 * cylinder);
    fixture::sfdisk_apply(path, "label: dos\nstart=" + std::to_string(cylinder) + ", size=" + std::to_string(4 * cylinder) +
                                    ", type=5\nstart=" + std::to_string(cylinder + 63) + ", size=" +
                                    std::to_string(2 * cylinder - 63) + ", type=83\nstart=" +
                                    std::to_string(3 * cylinder + 63) + ", size=" + std::to_string(2 * cylinder - 63) +
                                    ", type=83\n");
    fixture::mkfs_into(path, cylinder + 63, 2 * cylinder - 63, "mkfs.ext2 -q -F -b 1024");
    fixture::mkfs_into(path, 3 * cylinder + 63, 2 * cylinder - 63, "mkfs.ext2 -q -F -b 1024");
    fixture::sfdisk_delete(path, 6);
    fixture::sfdisk_delete(path, 5);
    auto* d = new image_disk;
    ASSERT_TRUE(table_test::attach(computer, d, path, true, 15));
    search_test::add_free_regions(search, d);
    run(false);
    const found_partition* first = nullptr;
    for (const found_partition& f : search.finds)
        if (f.start == cylinder + 63)
            first = &f;
    ASSERT_NE(first, nullptr);
    EXPECT_LE(uint64_t(first->start) + first->length, 3u * cylinder + 62) << first->length;
    EXPECT_GE(uint64_t(first->start) + first->length, 3u * cylinder) << first->length;
}

// A disk that tells no geometry (a loop device of an image whose table names none and
// holds no volume): a find's length is its volume's own, not rounded to the cylinders of
// a default geometry nobody laid the disk out under.
TEST_F(Finds, OnADiskThatTellsNoGeometryAFindIsItsVolumesOwnSize)
{
    constexpr uint32_t cylinder = 255 * 63;
    fixture::make_image(path, 4 * cylinder);
    fixture::sfdisk_apply(path, "label: dos\n");
    fixture::mkfs_into(path, 63, 2 * cylinder - 63, "mkfs.ext2 -q -F -b 1024");
    attached_loop device(path, "");
    if (device.device.empty())
        GTEST_SKIP() << device.why_not;
    bool ok = false;
    auto* d = new disk_u(device.device, ok, nullptr, true);
    d->computer = computer;
    computer->disks.append(d);
    ASSERT_TRUE(ok);
    scan_all_tables(computer);
    ASSERT_TRUE(d->geometry_guessed);
    search_test::add_free_regions(search, d);
    run(false);
    ASSERT_FALSE(search.finds.empty());
    const found_partition& f = search.finds[0];
    EXPECT_EQ(f.start, 63u);
    EXPECT_NE(f.fs_sectors, 0u);
    EXPECT_EQ(f.length, f.fs_sectors);
    EXPECT_EQ(f.primary, 1);
    delete d; // before the loop device goes
}

} // namespace
