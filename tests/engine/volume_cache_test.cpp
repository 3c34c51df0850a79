// The volume cache against a file-system engine that the test plays: which analyses are
// reused, which are made again, what invalidation drops, and how checks report.
#include <gtest/gtest.h>

#include "engine/edit.h"
#include "engine/engine.h"
#include "engine/engine_hooks.h"
#include "engine/fs_link.h"
#include "engine/image_disk.h"
#include "engine/volume_cache.h"
#include "tests/engine/table_helpers.h"

namespace {

// The pretend engine: a FAT16 volume of `fs_size` sectors at `fs_start`; an area smaller
// than that gets "Invalid partition size", other starts "Invalid format".
uint32_t fs_start = 0, fs_size = 0, quick_calls = 0, full_calls = 0;
ErrorRecord* full_result = nullptr;

ErrorRecord* quick(PartitionInfo* r)
{
    ++quick_calls;
    if (r->startSector != fs_start)
        return ErrorRecordOf(ErrInvalidFormat);
    r->fsKind = FS_FAT16;
    if (r->sectorCount < fs_size)
        return ErrorRecordOf(ErrInvalidPartitionSize);
    r->fsSectors = fs_size;
    r->sectorsPerBlock = 4;
    return nullptr;
}
ErrorRecord* full(PartitionInfo* r)
{
    ++full_calls;
    if (!full_result)
        r->checked = 1;
    return full_result;
}

struct hook_log {
    int errors = 0;
    int32_t place = 0, code = 0;
} hooks;
uint8_t on_error(int32_t, int32_t, int32_t place, int32_t code, const char*, uint8_t)
{
    ++hooks.errors;
    hooks.place = place;
    hooks.code = code;
    return 0;
}

class VolumeCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs_engine_link link;
        link.quick_check = quick;
        link.full_check = full;
        set_fs_engine_link(&link);
        set_error_hook(on_error);
        engine_init();
        engine_start(START_NO_LOCAL_COMPUTER);
        fixture::make_image(dir.file("d.img"), 200000);
        disk = new image_disk;
        ASSERT_TRUE(disk->open(dir.file("d.img"), true));
        list.append(disk);
        register_disk_list(&list);
        quick_calls = full_calls = 0;
        full_result = nullptr;
        hooks = {};
    }
    void TearDown() override
    {
        unregister_disk_list(&list);
        engine_reset();
        set_fs_engine_link(nullptr);
        set_error_hook(nullptr);
    }
    fixture::temp_dir dir;
    disk_list list;
    image_disk* disk = nullptr;
};

TEST_F(VolumeCache, ReuseOnlyWhatStillHoldsForTheArea)
{
    fs_start = 5000;
    fs_size = 150;
    // A "too small" answer for 100 sectors is not the answer for 200.
    volume_entry* a = get_volume_entry(nullptr, false, nullptr, disk, 5000, 100);
    EXPECT_EQ(a->info.error->code, ErrInvalidPartitionSize);
    volume_entry* b = get_volume_entry(nullptr, false, nullptr, disk, 5000, 200);
    EXPECT_NE(a, b);
    EXPECT_EQ(b->info.error, nullptr);
    EXPECT_EQ(quick_calls, 2u);
    // The same area again, and a larger one the found volume still fits: reused.
    EXPECT_EQ(get_volume_entry(nullptr, false, nullptr, disk, 5000, 200), b);
    EXPECT_EQ(get_volume_entry(nullptr, false, nullptr, disk, 5000, 400), b);
    EXPECT_EQ(get_volume_entry(nullptr, false, nullptr, disk, 5000, 100), a);
    EXPECT_EQ(quick_calls, 2u);
    // An entry in use by a partition is not handed out again.
    b->inUse = 1;
    EXPECT_NE(get_volume_entry(nullptr, false, nullptr, disk, 5000, 200), b);
    EXPECT_EQ(volume_cache_count(), 3u);
    EXPECT_EQ(query_value(ATTR_VOLUME_CACHE_COUNT), 3u);
}

TEST_F(VolumeCache, InvalidationDropsOverlapsAndTheSectorAfter)
{
    fs_start = 1;
    volume_entry* e = get_volume_entry(nullptr, false, nullptr, disk, 1000, 100); // 1000-1099
    get_volume_entry(nullptr, false, nullptr, disk, 3000, 100);
    ASSERT_EQ(volume_cache_count(), 2u);
    invalidate_volumes(disk, 1101, 10); // one past the end + 1: untouched
    EXPECT_EQ(volume_cache_count(), 2u);
    invalidate_volumes(disk, 1100, 10); // the sector right after the entry counts
    EXPECT_EQ(volume_cache_count(), 1u);
    (void)e;
    invalidate_volumes(disk, 0, 3000); // ends right before the second: kept
    EXPECT_EQ(volume_cache_count(), 1u);
    invalidate_volumes(disk, 0, 3001); // reaches its first sector
    EXPECT_EQ(volume_cache_count(), 0u);
}

// An entry is its maker's until it is handed to the cache, then the cache's: the newest
// is the head and the one found for its area, and the cache drops only what it holds.
TEST_F(VolumeCache, AnEntryHandedToTheCacheIsTheCachesUntilDropped)
{
    uint32_t before = volume_cache_count();
    std::unique_ptr<volume_entry> kept = new_volume_entry(disk, 1000, 100);
    new_volume_entry(disk, 1000, 100).reset(); // made and dropped: never cached
    EXPECT_EQ(volume_cache_count(), before);
    EXPECT_EQ(cache_volume_entry(nullptr), nullptr);
    EXPECT_EQ(volume_cache_count(), before);

    volume_entry* first = kept.get();
    EXPECT_EQ(cache_volume_entry(std::move(kept)), first);
    volume_entry* second = cache_volume_entry(new_volume_entry(disk, 2000, 100));
    EXPECT_EQ(volume_cache_count(), before + 2);
    EXPECT_EQ(volume_cache_head(), second);
    EXPECT_EQ(get_volume_entry(nullptr, false, nullptr, disk, 1000, 100), first);
    EXPECT_EQ(quick_calls, 0u);

    delete_volume_entry(nullptr);
    delete_volume_entry(first);
    EXPECT_EQ(volume_cache_count(), before + 1);
    EXPECT_EQ(volume_cache_head(), second);
    clear_volume_cache();
    EXPECT_EQ(volume_cache_count(), 0u);
    EXPECT_EQ(volume_cache_head(), nullptr);
}

// Entries are found by the disk's address: a deleted disk takes its entries along, so
// a disk later given the same address never inherits another disk's volumes.
TEST_F(VolumeCache, ADeletedDiskTakesItsEntriesAlong)
{
    fs_start = 1;
    get_volume_entry(nullptr, false, nullptr, disk, 1000, 100);
    auto* other = new image_disk;
    ASSERT_TRUE(other->open(dir.file("d.img"), false));
    list.append(other);
    get_volume_entry(nullptr, false, nullptr, other, 1000, 100);
    ASSERT_EQ(volume_cache_count(), 2u);
    delete other;
    ASSERT_EQ(volume_cache_count(), 1u);
    EXPECT_EQ(volume_cache_head()->disk(), disk);
}

TEST_F(VolumeCache, ChecksReportFailuresAndKeepStopsQuiet)
{
    fs_start = 1;
    volume_entry* e = get_volume_entry(nullptr, false, nullptr, disk, 1000, 100);
    e->info.error = nullptr;
    uint8_t checked = 9;
    EXPECT_EQ(check_volume(e, nullptr, 0, &checked, false), nullptr);
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(full_calls, 1u);
    // Checked: no second check.
    EXPECT_EQ(check_volume(e, nullptr, 0, &checked, false), nullptr);
    EXPECT_EQ(checked, 0);
    EXPECT_EQ(full_calls, 1u);
    EXPECT_EQ(get_progress_record()->total, 0u);

    volume_entry* f = get_volume_entry(nullptr, false, nullptr, disk, 2000, 100);
    f->info.error = nullptr;
    full_result = ErrorRecordOf(ErrCanceled); // the user stopped it
    EXPECT_EQ(check_volume(f, nullptr, 0, &checked, false), nullptr);
    EXPECT_EQ(checked, 0);
    EXPECT_EQ(hooks.errors, 0);
    EXPECT_TRUE(needs_check(f, nullptr));

    full_result = ErrorRecordOf(ErrFATCorrupted);
    EXPECT_EQ(check_volume(f, nullptr, 3, &checked, false), full_result);
    EXPECT_EQ(hooks.errors, 1);
    EXPECT_EQ(hooks.place, PLACE_FS_CHECK);
    EXPECT_EQ(hooks.code, ErrFATCorrupted);
}

TEST_F(VolumeCache, ARecognisedVolumeLargerThanTheGapFailsTheEdit)
{
    // Partitions at 2048 (20480) and 24576 (20480): the gap 22528-24575 holds 2048
    // sectors; the pretend volume at 22528 claims 4096 and is reported as fitting.
    fixture::sfdisk_apply(dir.file("d.img"),
                          "label: dos\nstart=2048, size=20480, type=83\nstart=24576, size=20480, type=83\n");
    disk->close();
    ASSERT_TRUE(disk->open(dir.file("d.img"), true));
    ASSERT_TRUE(table_test::scan(disk));
    fs_start = 22528;
    fs_size = 1; // recognised in any area...
    execute_command(ATTR_NO_JOURNAL, 1);
    execute_command(ATTR_DISK_NUMBER, disk->disk_number);
    execute_command(ATTR_BEGIN_CREATE, 0);
    execute_command(ATTR_CREATE_MODE, 1);
    execute_command(ATTR_TARGET_DISK, disk->disk_number);
    fs_size = 0;
    // ...but the record says the volume is 4096 sectors long.
    fs_engine_link link;
    link.quick_check = [](PartitionInfo* r) -> ErrorRecord* {
        r->fsKind = FS_FAT16;
        r->fsSectors = 4096;
        return nullptr;
    };
    set_fs_engine_link(&link);
    execute_command(ATTR_START_SECTOR, 22528);
    EXPECT_EQ(query_value(ATTR_LAST_ERROR), uint64_t(ERR_NO_FREE_REGION));
    EXPECT_EQ(get_edit().editState->entry, nullptr);
    // A volume that fits ends at the gap's end although its cylinder ends later.
    link.quick_check = [](PartitionInfo* r) -> ErrorRecord* {
        r->fsKind = FS_FAT16;
        r->fsSectors = 2000;
        return nullptr;
    };
    set_fs_engine_link(&link);
    invalidate_volumes(disk, 22528, 2048);
    execute_command(ATTR_START_SECTOR, 22528);
    EXPECT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    EXPECT_EQ(query_value(ATTR_LENGTH), 2048u);
    EXPECT_EQ(query_value(ATTR_EDIT_NEW_START) + query_value(ATTR_EDIT_NEW_LENGTH), 24576u);
    execute_command(ATTR_END_EDIT, 0);
}

} // namespace
