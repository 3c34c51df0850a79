// Every id of the attribute table against every selection it may lack, driven by the
// table itself: no hand-written case per id. Then every disk, item and edit value of a
// real disk answers without "unknown id".
#include <gtest/gtest.h>

#include "engine/edit.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "engine/volume_cache.h"
#include "resizer/generic/iface.h"
#include "tests/engine/table_helpers.h"

namespace {

// Walks attribute ids through query_value and execute_command and compares the error each call
// leaves with the one predicted from the id's scope. The two missing_error overloads make that
// prediction for reads and writes when nothing is selected. The fixture starts the engine without
// a computer, and the disk test then registers an image disk, selects its partition and later
// opens a create edit. Reading the error is itself a query, so the checks rely on that query
// leaving the recorded error as it was.
uint32_t err() { return uint32_t(query_value(ATTR_LAST_ERROR)); }

// An id that either an edit or an item can answer is expected to report the missing partition, not
// the missing edit.
int32_t missing_error(attr_get_scope s)
{
    switch (s) {
    case GET_UNKNOWN: return ERR_UNKNOWN_ID;
    case GET_COMPUTER: return ERR_NO_COMPUTER;
    case GET_DISK: return ERR_NO_DISK;
    case GET_EDIT: return ERR_NO_EDIT;
    case GET_EDIT_OR_ITEM: case GET_ITEM: return ERR_NO_PARTITION;
    default: return ERR_NONE;
    }
}

// The -1 result is a marker for the caller, not an error code: it means the command must not be
// run at all.
int32_t missing_error(attr_set_scope s)
{
    switch (s) {
    case SET_NONE: return ERR_UNKNOWN_ID;
    case SET_COMPUTER: return ERR_NO_COMPUTER;
    case SET_DISK: return ERR_NO_DISK;
    case SET_ITEM: case SET_PARAM: return ERR_NO_PARTITION;
    default: return -1; // runs: not a scope error
    }
}

class AttrTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        resizer::LinkFSEngine();
        engine_init();
        engine_start(START_NO_LOCAL_COMPUTER);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT has left the test body early, so an edit may
        // still be open here; it is closed while the disk list is still registered.
        end_edit();
        if (disk)
            unregister_disk_list(&list);
        engine_reset();
    }
    // Members are destroyed in reverse order, so the directory holding the image file outlives the
    // list.
    fixture::temp_dir dir;
    disk_list list;
    image_disk* disk = nullptr;
};

TEST_F(AttrTable, EveryIdWithNothingSelected)
{
    size_t n = 0;
    const attr_info* rows = attr_rows(n);
    // Guards against a pass that proves nothing: with an empty table, every id would be both
    // expected and reported as unknown.
    ASSERT_GT(n, 200u);
    for (uint32_t id = 0; id <= 0x100; ++id) {
        const attr_info* a = find_attr(id);
        attr_get_scope g = get_scope_of(id);
        if (g == GET_ENGINE)
            continue; // answered from the context: its values are the engine tests' matter
        query_value(id);
        EXPECT_EQ(int32_t(err()), missing_error(g)) << "query " << std::hex << id;
        // Ids in the range without a table row give a null pointer here, and writing them must
        // report an unknown id.
        int32_t want = a ? missing_error(a->set_scope) : ERR_UNKNOWN_ID;
        // Skipping these commands also keeps the loop's premise: only writes expected to be
        // refused are run, so nothing becomes selected for later ids.
        if (want < 0)
            continue;
        execute_command(id, 1);
        EXPECT_EQ(int32_t(err()), want) << "execute " << std::hex << id;
    }
    (void)rows;
}

TEST_F(AttrTable, EveryValueOfADiskAPartitionAndAnEditIsAnswered)
{
    REQUIRE_TOOL("sfdisk");
    REQUIRE_TOOL("mkfs.vfat");
    std::string path = dir.file("d.img");
    fixture::make_image(path, 100000);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=40960, type=6\n");
    fixture::mkfs_into(path, 2048, 40960, "mkfs.vfat -F 16 -n PROBE");
    disk = new image_disk;
    ASSERT_TRUE(disk->open(path, true));
    disk->speed = 1000000; // measured already: no speed probe in a test
    list.append(disk);
    register_disk_list(&list);
    ASSERT_TRUE(table_test::scan(disk));
    refresh_disk_states(disk, false);
    holder* part = table_test::partitions(disk).at(0);
    // Only the partition is selected; the disk values checked below, ATTR_DISK_HANDLE among them,
    // must follow from it.
    execute_pointer(ATTR_ITEM_HANDLE, part);
    ASSERT_EQ(query_pointer<holder>(ATTR_ITEM_HANDLE), part);

    for (uint32_t id = 0; id <= 0x100; ++id) {
        attr_get_scope g = get_scope_of(id);
        // No edit is open yet, so edit-only ids wait for the second pass, while GET_EDIT_OR_ITEM
        // ids stay in because the partition can answer them.
        if (g == GET_UNKNOWN || g == GET_COMPUTER || g == GET_ENGINE || g == GET_EDIT)
            continue;
        query_value(id);
        EXPECT_EQ(err(), 0u) << "query " << std::hex << id;
    }
    // What the disk and the partition name.
    EXPECT_EQ(query_value(ATTR_DISK_LAST_SECTOR), 99999u);
    EXPECT_EQ(query_value(ATTR_DISK_SECTOR_SIZE), 512u);
    EXPECT_EQ(query_value(ATTR_DISK_SECTORS_PER_TRACK), 63u);
    // Heads count from 0, so 15 means 16 heads.
    EXPECT_EQ(query_value(ATTR_DISK_MAX_HEAD), 15u);
    EXPECT_EQ(query_pointer<stddisk>(ATTR_DISK_HANDLE), disk);
    EXPECT_EQ(query_value(ATTR_PART_TYPE), 6u);
    EXPECT_EQ(query_value(ATTR_START_SECTOR), 2048u);
    EXPECT_EQ(query_value(ATTR_FS_KIND), uint64_t(FS_FAT16));
    EXPECT_EQ(query_value(ATTR_FS_FAT_BITS), 16u);
    EXPECT_EQ(query_value(ATTR_FS_FAT_COUNT), 2u);
    EXPECT_EQ(query_value(ATTR_FS_ROOT_ENTRIES), 512u);
    EXPECT_EQ(query_value(ATTR_IS_PARTITION), 1u);
    EXPECT_EQ(query_value(ATTR_PRIMARY), 1u);
    EXPECT_STREQ(query_pointer<const char>(ATTR_CHECK_ERROR_TEXT), "No error");
    EXPECT_EQ(query_value(ATTR_FS_FREE_SECTORS),
              query_value(ATTR_FS_SECTORS_PER_BLOCK) * query_value(ATTR_FS_FREE_BLOCKS));
    // The record's texts come back pointer-wide.
    const char* label = query_pointer<const char>(ATTR_VOLUME_LABEL);
    ASSERT_NE(label, nullptr);
    // Compares addresses, not characters: the query must hand back the record's own buffer, and a
    // pointer cut to 32 bits would fail here.
    EXPECT_EQ(static_cast<const void*>(label), static_cast<const void*>(state_of(part)->info.label));

    // A create edit: with no item selected the edit answers item values.
    execute_command(ATTR_NO_JOURNAL, 1);
    execute_command(ATTR_BEGIN_CREATE, 0);
    for (uint32_t id = 0; id <= 0x100; ++id) {
        attr_get_scope g = get_scope_of(id);
        if (g != GET_EDIT && g != GET_ITEM && g != GET_EDIT_OR_ITEM)
            continue;
        query_value(id);
        // A value the edit has not worked out yet is acceptable; a scope error or an unknown id is
        // not.
        EXPECT_TRUE(err() == 0 || err() == uint32_t(ERR_NOT_COMPUTED)) << "edit " << std::hex << id << " " << err();
    }
    EXPECT_EQ(query_value(ATTR_EDIT_KIND), uint64_t(EDIT_CREATE));
    EXPECT_EQ(query_value(ATTR_PARAM_FS_KIND), uint64_t(FS_FAT16));
    execute_command(ATTR_END_EDIT, 0);
}

TEST_F(AttrTable, PointerValuedIdsAreNeitherSavedNorRestored)
{
    size_t n = 0;
    const attr_info* rows = attr_rows(n);
    for (size_t i = 0; i < n; ++i) {
        // Either flag is enough, so an id that is wide in one direction only is tested too.
        if (!(rows[i].width & (WIDE_GET | WIDE_SET)))
            continue;
        // Taken afresh for each row, so an unwanted entry is blamed on the id that added it and
        // not on the rows after it.
        size_t before = get_engine_context().savedValues.size();
        execute_command(ATTR_SAVE, rows[i].id);
        EXPECT_EQ(get_engine_context().savedValues.size(), before) << std::hex << rows[i].id;
    }
}

} // namespace
