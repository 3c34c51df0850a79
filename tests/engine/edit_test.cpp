// Create edits at a start sector on images made by sfdisk and mkfs: the search's probe
// (journalling off) and the restore of a find (journalling on), read back through the
// attribute interface.
#include <gtest/gtest.h>

#include "engine/edit.h"
#include "engine/fs_link.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "engine/volume_cache.h"
#include "resizer/generic/iface.h"
#include "tests/engine/table_helpers.h"

namespace {

uint32_t err() { return uint32_t(query_value(ATTR_LAST_ERROR)); }

// A 200000-sector disk (63 sectors, 16 heads: 1008 sectors a cylinder) partitioned on
// 1 MiB boundaries, with a FAT16 volume made in partition 2 and then partition 2 deleted.
class RestoreEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("sfdisk");
        REQUIRE_TOOL("mkfs.vfat");
        table_test::start_engine(0);
        path = dir.file("disk.img");
    }
    void TearDown() override
    {
        end_edit();
        if (disk) {
            unregister_disk_list(&list);
            engine_reset();
        }
    }
    // Partitions {start, size}; partition `fs` (1-based) gets the file system, partition
    // `deleted` is deleted afterwards.
    void make(uint64_t sectors, const std::string& script, uint64_t fs_start, uint64_t fs_size,
              const std::string& mkfs, int deleted, const std::string& after = "")
    {
        fixture::make_image(path, sectors);
        fixture::sfdisk_apply(path, "label: dos\n" + script);
        fixture::mkfs_into(path, fs_start, fs_size, mkfs);
        fixture::sfdisk_delete(path, deleted);
        if (!after.empty())
            fixture::run("printf '" + after + "' | PATH=\"$PATH:/sbin\" sfdisk --append --no-reread -q " +
                         fixture::sh_quote(path) + " >/dev/null 2>&1");
        disk = new image_disk;
        ASSERT_TRUE(disk->open(path, true));
        list.append(disk);
        register_disk_list(&list);
        ASSERT_TRUE(table_test::scan(disk));
    }
    void probe_begin()
    {
        execute_command(ATTR_NO_JOURNAL, 1);
        execute_command(ATTR_DISK_NUMBER, disk->disk_number);
        execute_command(ATTR_BEGIN_CREATE, 0);
        execute_command(ATTR_CREATE_MODE, 1);
    }
    void probe(uint32_t start)
    {
        execute_command(ATTR_TARGET_DISK, disk->disk_number);
        EXPECT_EQ(err(), uint32_t(ERR_NO_FREE_REGION)); // no start given yet
        execute_command(ATTR_START_SECTOR, start);
    }
    // The restore of a find as a primary partition, journalled as one undo step.
    void restore_primary(uint32_t start)
    {
        execute_command(ATTR_NO_JOURNAL, 0);
        execute_command(ATTR_STEP_MARK, 1);
        execute_command(ATTR_DISK_NUMBER, disk->disk_number);
        execute_command(ATTR_BEGIN_CREATE, 0);
        execute_command(ATTR_CREATE_MODE, 1);
        execute_command(ATTR_PRIMARY, 1);
        execute_command(ATTR_START_SECTOR, start);
        EXPECT_EQ(err(), 0u);
        execute_command(ATTR_NO_JOURNAL, 1);
    }
    fixture::temp_dir dir;
    std::string path;
    disk_list list;
    image_disk* disk = nullptr;
};

const char* three = "start=2048, size=20480, type=83\nstart=22528, size=40960, type=6\n"
                    "start=63488, size=20480, type=83\n";

TEST_F(RestoreEdit, ProbeAtTheStartOfADeletedPartitionBetweenAlignedNeighbours)
{
    make(200000, three, 22528, 40960, "mkfs.vfat -F 16", 2);
    uint32_t cached = volume_cache_count();
    probe_begin();
    probe(22528);
    // The gap is taken exactly as it lies ([22528, 63487]); rounded to tracks and
    // cylinders it would begin at 22554 and the old start could never be probed.
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(query_value(ATTR_FS_KIND), uint64_t(FS_FAT16));
    // 40960 sectors rounded up to a cylinder end would reach 63503, into partition 3:
    // the length stops at the gap's end.
    EXPECT_EQ(query_value(ATTR_LENGTH), 40960u);
    EXPECT_EQ(query_value(ATTR_EDIT_REGION_START), 22528u);
    EXPECT_EQ(query_value(ATTR_EDIT_REGION_LENGTH), 40960u);
    // The previous cylinder start (22176) lies in partition 1: no room for an extended
    // boot record, so the place is primary only.
    EXPECT_EQ(query_value(ATTR_EDIT_PLACEMENT_FIXED), 1u);
    EXPECT_EQ(query_value(ATTR_PRIMARY), 1u);
    EXPECT_EQ(query_value(ATTR_EDIT_NEW_START), 22528u);
    EXPECT_EQ(query_value(ATTR_EDIT_NEW_LENGTH), 40960u);
    EXPECT_EQ(query_value(ATTR_EDIT_READY), 1u);
    EXPECT_EQ(query_value(ATTR_PART_TYPE), 0x0Eu); // FAT16, a new partition counts as LBA
    // The find stays in the cache for the restore; the probe lets go of it.
    EXPECT_EQ(volume_cache_count(), cached + 1);
    EXPECT_EQ(get_edit().editState->entry, nullptr);

    // Nothing at a start inside the gap: no error, no kind, nothing kept.
    probe(30000);
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(query_value(ATTR_FS_KIND), 0u);
    EXPECT_EQ(volume_cache_count(), cached + 1);
    // A start in front of the gap (inside partition 1) has no region.
    probe(20000);
    EXPECT_EQ(err(), uint32_t(ERR_NO_FREE_REGION));
    execute_command(ATTR_END_EDIT, 0);
    EXPECT_FALSE(edit_is_open());

    // Restore: the analysis is a cache hit, the partition is placed and the edit ends.
    restore_primary(22528);
    EXPECT_FALSE(edit_is_open());
    EXPECT_EQ(volume_cache_count(), cached + 1);
    holder* placed = find_holder_at(disk, 22528, 40960);
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(placed->is_partition());
    EXPECT_EQ(placed->type_byte(), 0x0E);
    // It ends where the gap ends, before partition 3.
    for (holder* h : table_test::partitions(disk))
        if (h != placed) {
            EXPECT_FALSE(ranges_overlap(h->start, h->length, placed->start, placed->length));
        }
    // The planned state carries the analysed file system.
    execute_pointer(ATTR_ITEM_HANDLE, placed);
    EXPECT_EQ(query_value(ATTR_FS_KIND), uint64_t(FS_FAT16));
    EXPECT_EQ(query_value(ATTR_FS_FAT_BITS), 16u);
}

TEST_F(RestoreEdit, AFileSystemLargerThanItsGapIsNeverPlacedOverTheNeighbour)
{
    // Partition 2 is deleted and a new partition made in its second half: the FAT16
    // volume (40960 sectors) no longer fits between partition 1 and the new one.
    make(200000, three, 22528, 40960, "mkfs.vfat -F 16", 2, "start=43008, size=10240, type=83\\n");
    probe_begin();
    probe(22528);
    uint32_t e = err();
    uint64_t kind = query_value(ATTR_FS_KIND);
    // The FAT processor refuses a volume larger than its area (invalid partition
    // size), which the probe reads as nothing recognised: no placement reaches into the
    // new partition.
    EXPECT_EQ(e, 0u);
    EXPECT_EQ(kind, 0u);
    EXPECT_EQ(table_test::partitions(disk).size(), 3u); // the new partition is there
    uint64_t length = query_value(ATTR_EDIT_NEW_LENGTH);
    if (err() == 0) {
        EXPECT_LE(22528 + length, 43008u);
    }
    EXPECT_EQ(get_edit().editState->entry, nullptr);
}

TEST_F(RestoreEdit, ThePartialLastCylinderEndsTheRestoreAtTheDiskEnd)
{
    // 100000 sectors: the last cylinder (99792-100799) is cut at 99999.
    make(100000, "start=2048, size=20480, type=83\nstart=22528, size=77472, type=83\n", 22528, 77472,
         "mkfs.ext2 -q -F -b 1024", 2);
    probe_begin();
    probe(22528);
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(query_value(ATTR_FS_KIND), uint64_t(FS_EXT2));
    EXPECT_EQ(query_value(ATTR_LENGTH), 77472u);
    EXPECT_EQ(query_value(ATTR_EDIT_NEW_START) + query_value(ATTR_EDIT_NEW_LENGTH), 100000u);
}

TEST_F(RestoreEdit, PlacementOnlyModeStopsBeforeTheAnalysis)
{
    make(200000, three, 22528, 40960, "mkfs.vfat -F 16", 2);
    uint32_t cached = volume_cache_count();
    probe_begin();
    execute_command(ATTR_CREATE_MODE, 2);
    probe(22528);
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(query_value(ATTR_EDIT_REGION_START), 22528u);
    EXPECT_EQ(query_value(ATTR_EDIT_PLACEMENT_FIXED), 1u);
    EXPECT_EQ(query_value(ATTR_EDIT_NEW_START), 0u);
    EXPECT_EQ(err(), uint32_t(ERR_NOT_COMPUTED));
    EXPECT_EQ(volume_cache_count(), cached);
}

} // namespace

namespace {

// Limits of a create edit planned by size (create mode 0), one free region behind a
// partition on 1 MiB boundaries. Geometry 63 sectors, 16 heads: a cylinder is 1008
// sectors, a track 63.
// Opened with journalling on, a create first plans a FAT16 partition of the largest gap
// by size and places it. A restore then turns to the volume found at its start sector:
// the default plan is taken back, so the find is placed with its own size, on a disk
// aligned to 1 MiB ending on a MiB boundary, not rounded past its end to a cylinder.
TEST_F(RestoreEdit, ARestoreKeepsNothingOfTheDefaultFat16Plan)
{
    make(100000, "start=2048, size=20480, type=83\nstart=30720, size=20480, type=6\n", 30720, 20480,
         "mkfs.vfat -F 16", 2);
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_STEP_MARK, 1);
    execute_command(ATTR_DISK_NUMBER, disk->disk_number);
    execute_command(ATTR_BEGIN_CREATE, 0);
    EXPECT_EQ(err(), 0u);
    // An ordinary create: the FAT16 plan's limits for the gap from 22554 (see
    // LimitsOfACreateBySize), and its partition is in the table at once.
    EXPECT_EQ(query_value(ATTR_EDIT_MIN_SIZE), 630u);
    EXPECT_EQ(query_value(ATTR_EDIT_MAX_SIZE), 77238u);
    auto places = [&] {
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (holder* h : table_test::partitions(disk))
            v.emplace_back(h->start, h->length);
        return v;
    };
    using places_t = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ(places(), (places_t{{2048, 20480}, {22554, 77238}}));

    execute_command(ATTR_CREATE_MODE, 1);
    EXPECT_EQ(places(), (places_t{{2048, 20480}}));
    execute_command(ATTR_PRIMARY, 1);
    execute_command(ATTR_START_SECTOR, 30720);
    EXPECT_EQ(err(), 0u);
    execute_command(ATTR_NO_JOURNAL, 1);
    EXPECT_FALSE(edit_is_open());
    // Rounded up to a cylinder end (16 heads) it would end at 51407.
    EXPECT_EQ(places(), (places_t{{2048, 20480}, {30720, 20480}}));
    EXPECT_EQ(find_holder_at(disk, 30720, 20480)->type_byte(), 0x0E);
}

TEST_F(RestoreEdit, LimitsOfACreateBySize)
{
    fixture::make_image(path, 100000);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=20480, type=83\n");
    disk = new image_disk;
    ASSERT_TRUE(disk->open(path, true));
    list.append(disk);
    register_disk_list(&list);
    ASSERT_TRUE(table_test::scan(disk));
    execute_command(ATTR_NO_JOURNAL, 1);
    execute_command(ATTR_DISK_NUMBER, disk->disk_number);
    execute_command(ATTR_BEGIN_CREATE, 0);
    EXPECT_EQ(err(), 0u);
    // Free space 22528-99999: the start rounded up to the next track (22528 is sector
    // 353 of cylinder 22, 6 tracks in: 22176 + 6 * 63 = 22554), the end down to the last
    // whole cylinder's end (cylinder 98 ends at 99791).
    EXPECT_EQ(query_value(ATTR_EDIT_REGION_START), 22554u);
    EXPECT_EQ(query_value(ATTR_EDIT_REGION_LENGTH), 99792u - 22554u);
    EXPECT_EQ(query_value(ATTR_EDIT_PLACEMENT_FIXED), 0u); // primary and logical both possible
    // Smallest: the least FAT16 volume (1 reserved sector, two 1-sector tables, a
    // 32-sector root and one 1-sector cluster: 36 sectors) from 22554 ends at 22589,
    // rounded up to the end of cylinder 22 (23183): 630. Largest: the whole region,
    // which already ends on a cylinder.
    EXPECT_EQ(query_value(ATTR_EDIT_MIN_SIZE), 630u);
    EXPECT_EQ(query_value(ATTR_EDIT_MAX_SIZE), 77238u);
    // The start 22554 lies before the first cylinder start of the region (23184): the
    // partition keeps the region's start and takes it whole.
    EXPECT_EQ(query_value(ATTR_EDIT_NEW_START), 22554u);
    EXPECT_EQ(query_value(ATTR_EDIT_NEW_LENGTH), 77238u);
    EXPECT_EQ(query_value(ATTR_EDIT_READY), 1u);
    // 10000 sectors end at 32553, rounded up to the end of cylinder 32 (33263).
    execute_command(ATTR_LENGTH, 10000);
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(query_value(ATTR_EDIT_NEW_START), 22554u);
    EXPECT_EQ(query_value(ATTR_EDIT_NEW_LENGTH), 10710u);
    // More than the region: clamped to the largest size.
    execute_command(ATTR_LENGTH, 90000);
    EXPECT_EQ(query_value(ATTR_EDIT_NEW_LENGTH), 77238u);
    // Before any limits: an open edit without a computed group reads 0x12.
    execute_command(ATTR_TARGET_DISK, 0);
    EXPECT_EQ(err(), uint32_t(ERR_NO_FREE_REGION));
    query_value(ATTR_EDIT_MAX_SIZE);
    EXPECT_EQ(err(), uint32_t(ERR_NOT_COMPUTED));
    resizer::LinkFSEngine();
}

} // namespace

namespace {

ErrorRecord* copy_result = nullptr;
ErrorRecord* pretend_copy(PartitionInfo*, PartitionInfo*, OperationParams* p, uint8_t* touched)
{
    EXPECT_EQ(p->fsKind, 0u); // adapted in place, never re-created
    *touched = 0; // refused before any write
    return copy_result;
}

// The commit of a restore: a stop while the file system is being adapted keeps the old
// table (no entry points at a half-adapted volume); success writes the entry.
TEST_F(RestoreEdit, CommitWritesTheEntryOnlyAfterTheFileSystemWasAdapted)
{
    make(200000, three, 22528, 40960, "mkfs.vfat -F 16", 2);
    std::string before = fixture::sfdisk_dump(path);
    fs_engine_link link = get_fs_engine_link();
    link.copy = pretend_copy;
    set_fs_engine_link(&link);
    auto restore = [&] {
        get_engine_context().commitReplay = 1;
        execute_command(ATTR_NO_JOURNAL, 0);
        execute_command(ATTR_DISK_NUMBER, disk->disk_number);
        execute_command(ATTR_BEGIN_CREATE, 0);
        execute_command(ATTR_CREATE_MODE, 1);
        execute_command(ATTR_PRIMARY, 1);
        execute_command(ATTR_START_SECTOR, 22528);
        uint32_t e = err();
        get_engine_context().commitReplay = 0;
        execute_command(ATTR_NO_JOURNAL, 1);
        return e;
    };
    copy_result = ErrorRecordOf(ErrCanceled);
    EXPECT_EQ(restore(), 0u); // a stop is no error...
    EXPECT_FALSE(edit_is_open());
    EXPECT_EQ(fixture::sfdisk_dump(path), before); // ...and nothing was written
    EXPECT_EQ(table_test::partitions(disk).size(), 2u);

    copy_result = ErrorRecordOf(ErrWrite);
    EXPECT_EQ(restore(), uint32_t(ERR_OPERATION_FAILED));
    EXPECT_EQ(fixture::sfdisk_dump(path), before);

    copy_result = nullptr;
    EXPECT_EQ(restore(), 0u);
    std::string after = fixture::sfdisk_dump(path);
    EXPECT_NE(after.find("start=       22528, size=       40960, type=e"), std::string::npos) << after;
    EXPECT_TRUE(table_test::sfdisk_verifies(path));
    EXPECT_EQ(table_test::partitions(disk).size(), 3u);
    resizer::LinkFSEngine();
}

} // namespace

namespace {

// A disk of 4096-byte sectors laid out on 1 MiB (256-sector) boundaries, its table
// written byte by byte: a kept primary at 256, a deleted volume at 512 and, where the
// case has one, a kept logical behind it whose record stands right after the volume.
struct rounding_case {
    std::string name;
    std::string mkfs;   // run on a scratch file of the volume's size
    uint32_t kind;      // what the probe must recognise
    uint32_t sectors;   // the volume's own length, in 4096-byte sectors
    bool logical_after; // a kept logical follows, its record right after the volume
};

std::string rounding_name(const ::testing::TestParamInfo<rounding_case>& info) { return info.param.name; }
void PrintTo(const rounding_case& c, std::ostream* os) { *os << c.name; }

class MibRounding : public RestoreEdit, public ::testing::WithParamInterface<rounding_case> {};

void put_entry(std::vector<uint8_t>& sector, int index, uint8_t type, uint32_t start, uint32_t length)
{
    uint8_t* e = sector.data() + 446 + 16 * index;
    e[4] = type;
    for (int i = 0; i < 4; ++i) {
        e[8 + i] = uint8_t(start >> (8 * i));
        e[12 + i] = uint8_t(length >> (8 * i));
    }
    sector[510] = 0x55;
    sector[511] = 0xAA;
}

// On a disk aligned to 1 MiB the find is its volume's own length: rounded to a cylinder
// of 255 x 63 sectors of 4 KiB it would come back far too long, or cross the record of
// the logical behind it.
TEST_P(MibRounding, AFindIsItsVolumesOwnLength)
{
    const rounding_case& c = GetParam();
    REQUIRE_TOOL(c.mkfs.substr(0, c.mkfs.find(' ')));
    const uint32_t size = 4096, start = 512, after = start + c.sectors;
    const uint64_t total = after + 256 + 2560 + 4096;
    fixture::make_image(path, total * (size / 512));
    fixture::mkfs_into(path, uint64_t(start) * (size / 512), uint64_t(c.sectors) * (size / 512), c.mkfs);
    std::vector<uint8_t> mbr(size, 0), record(size, 0);
    put_entry(mbr, 0, 0x83, 256, 256);
    if (c.logical_after) {
        put_entry(mbr, 1, 0x05, after, 256 + 2560);
        put_entry(record, 0, 0x83, 256, 2560);
        fixture::write_bytes(path, uint64_t(after) * size, record);
    }
    fixture::write_bytes(path, 0, mbr);
    disk = new image_disk;
    ASSERT_TRUE(disk->open(path, true, size, 63, 254));
    list.append(disk);
    register_disk_list(&list);
    ASSERT_TRUE(table_test::scan(disk));

    probe_begin();
    probe(start);
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(query_value(ATTR_FS_KIND), uint64_t(c.kind));
    EXPECT_EQ(query_value(ATTR_LENGTH), c.sectors);
    execute_command(ATTR_END_EDIT, 0);

    // The restore places exactly that.
    restore_primary(start);
    holder* placed = find_holder_at(disk, start, 1);
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(placed->is_partition());
    EXPECT_EQ(placed->start, start);
    EXPECT_EQ(placed->length, c.sectors);
}

INSTANTIATE_TEST_SUITE_P(Sectors4096, MibRounding,
                         ::testing::Values(rounding_case{"SwapBeforeFreeSpace", "mkswap -p 4096", FS_LINUXSWAP,
                                                         16384, false},
                                           rounding_case{"Ext2BeforeAKeptLogical", "mkfs.ext2 -q -F -b 4096",
                                                         FS_EXT2, 38400, true}),
                         rounding_name);

} // namespace
