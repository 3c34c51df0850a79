// The engine's attribute interface and lifecycle on an empty model: the id table leaves
// exactly the listed ids unreadable and unsettable, every id answers with the engine's error codes, the
// last-error, verify, recording and save/restore rules hold, pointer-valued attributes
// travel pointer-wide and are never saved, the stop request survives the engine's own
// calls, unknown ids are not journalled, and the call-backs answer with their defaults.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_hooks.h"
#include "engine/fs_link.h"
#include "engine/image_disk.h"
#include "engine/ptable.h"
#include "tests/fixture/image.h"

namespace {

std::vector<std::pair<uint32_t, engine_value>> journal;
uint32_t record_journal(uint32_t id, engine_value value)
{
    journal.push_back({id, value});
    return uint32_t(journal.size());
}

int kinds_registered = 0, none_registered = 0;

class Engine : public ::testing::Test {
protected:
    void SetUp() override
    {
        journal.clear();
        engine_start(START_JOURNAL | START_NO_LOCAL_COMPUTER);
        set_journal_append(record_journal);
    }
    void TearDown() override
    {
        set_journal_append(nullptr);
        get_engine_context().verify = 0;
        get_engine_context().commitReplay = 0;
        execute_command(ATTR_STOP, 0);
    }
    int32_t last_error() { return int32_t(query_value(ATTR_LAST_ERROR)); }
};

TEST(EngineLifecycle, InitAndStartRegisterTheProcessorsThroughTheLink)
{
    fs_engine_link link;
    link.register_kinds = [] { ++kinds_registered; };
    link.register_none = [] { ++none_registered; };
    set_fs_engine_link(&link);
    engine_init();
    EXPECT_TRUE(engine_is_initialised());
    EXPECT_EQ(kinds_registered, 1);
    engine_start(START_NO_LOCAL_COMPUTER);
    EXPECT_EQ(none_registered, 1);
    EXPECT_EQ(query_value(ATTR_NO_JOURNAL), 1u); // journal off without START_JOURNAL
    EXPECT_EQ(query_value(ATTR_COMPUTER_ID), 0u);
    EXPECT_EQ(query_value(ATTR_DISK_COUNT), 0u);
    EXPECT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    EXPECT_EQ(query_value(ATTR_RESTART_REQUIRED), 0u);
    EXPECT_EQ(query_value(ATTR_LAST_ERROR), uint32_t(ERR_NO_COMPUTER));
    engine_start(START_JOURNAL | START_NO_LOCAL_COMPUTER);
    EXPECT_EQ(query_value(ATTR_NO_JOURNAL), 0u);
    EXPECT_EQ(query_value(ATTR_LETTER_SCHEME), 7u);
    EXPECT_EQ(query_value(ATTR_LIST_SORT), 3u);
    EXPECT_EQ(query_value(ATTR_NUMBER_SCHEME), 0u);
    EXPECT_EQ(os_reads_fat32(), 1);
    EXPECT_EQ(os_reads_ntfs(), 0);
    set_fs_engine_link(nullptr);
    // Opening the local computer without computers fails as "no computer", and is
    // journalled as the selection of computer 0.
    journal.clear();
    set_journal_append(record_journal);
    execute_command(ATTR_OPEN_LOCAL_COMPUTER, 0);
    EXPECT_EQ(query_value(ATTR_LAST_ERROR), uint32_t(ERR_NO_COMPUTER));
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].first, uint32_t(ATTR_COMPUTER_ID));
    EXPECT_EQ(journal[0].second, 0u);
    set_journal_append(nullptr);
    add_disk_by_name(U"/dev/nothing");
    EXPECT_EQ(query_value(ATTR_LAST_ERROR), uint32_t(ERR_DISK_MISMATCH));
}

TEST(EngineTable, ReadsAndSetsEveryIdButTheUnknownOnes)
{
    // Ids unknown to query_value and to execute_command.
    std::set<uint32_t> no_get = {0x03, 0x12, 0x1d, 0x1e, 0x23, 0x2a, 0x2b, 0x2d, 0x2e, 0x2f, 0x33, 0x34,
                                 0x36, 0x3a, 0x58, 0x5a, 0x5e, 0x71, 0x72, 0xcd, 0xda, 0xdd};
    for (uint32_t i = 0x06; i <= 0x10; ++i)
        no_get.insert(i);
    for (uint32_t i = 0x15; i <= 0x1b; ++i)
        no_get.insert(i);
    for (uint32_t i = 0x4b; i <= 0x4f; ++i)
        no_get.insert(i);
    for (uint32_t i = 0x76; i <= 0x78; ++i)
        no_get.insert(i);
    std::set<uint32_t> no_set = {0x0f, 0x18, 0x19, 0x1a, 0x34, 0x36, 0x4b, 0x4c, 0x4d, 0x71};
    for (uint32_t id = 0x02; id <= 0x100; ++id) {
        const attr_info* a = find_attr(id);
        bool readable = a && a->readable && id != 0xda && id != 0xdd; // those two: operation view only
        bool settable = a && a->set_scope != SET_NONE;
        EXPECT_EQ(readable, !no_get.count(id) && id <= 0xeb) << std::hex << id;
        EXPECT_EQ(settable, !no_set.count(id) && id <= 0x75) << std::hex << id;
    }
    size_t count = 0;
    const attr_info* rows = attr_rows(count);
    EXPECT_EQ(count, 221u);
    for (size_t i = 1; i < count; ++i)
        EXPECT_LT(rows[i - 1].id, rows[i].id);
    EXPECT_EQ(find_attr(0x27)->width, WIDE_BOTH);
    EXPECT_STREQ(find_attr(ATTR_LAST_ERROR)->name, "ATTR_LAST_ERROR");
}

TEST_F(Engine, EmptyModelAnswersWithErrorCodes)
{
    struct row {
        uint32_t id;
        int32_t error;
    };
    const row reads[] = {
        {ATTR_COMPUTER_IS_LOCAL, ERR_NO_COMPUTER}, // computer scope
        {ATTR_COMPUTER_WORD_A, ERR_NO_COMPUTER},
        {ATTR_DISK_LAST_SECTOR, ERR_NO_DISK},       // disk scope
        {ATTR_DISK_CHS_LIMIT, ERR_NO_DISK},
        {ATTR_DISK_SECTOR_SIZE, ERR_NO_DISK},
        {ATTR_PART_TYPE, ERR_NO_PARTITION},         // item scope
        {ATTR_FS_KIND, ERR_NO_PARTITION},
        {ATTR_PRIMARY, ERR_NO_PARTITION},
        {ATTR_EDIT_MAX_SIZE, ERR_NO_EDIT},          // edit limits
        {ATTR_PARAM_FS_KIND, ERR_NO_EDIT},
        {ATTR_PART_NUMBER, ERR_NONE},               // no item: 0
        {ATTR_DISK_NUMBER, ERR_NONE},
        {ATTR_JOURNAL_LENGTH, ERR_NONE},
        {ATTR_SAVE, ERR_UNKNOWN_ID},                // set only
        {0xec, ERR_UNKNOWN_ID},
        {0x01, ERR_UNKNOWN_ID},
    };
    for (const row& r : reads) {
        EXPECT_EQ(query_value(r.id), 0u) << std::hex << r.id;
        EXPECT_EQ(last_error(), r.error) << std::hex << r.id;
    }
    const row sets[] = {
        {ATTR_CLOSE_COMPUTER, ERR_NO_COMPUTER},
        {ATTR_DISK_USER_WORD, ERR_NO_DISK},
        {ATTR_NEXT_ITEM, ERR_NO_DISK},
        {ATTR_PART_TYPE, ERR_NO_PARTITION},
        {ATTR_START_SECTOR, ERR_NO_PARTITION}, // a parameter finds no partition to edit
        {ATTR_SAVE_MARK, ERR_UNKNOWN_ID},
        {0x80, ERR_UNKNOWN_ID},
        {ATTR_STEP_MARK, ERR_NONE},
    };
    for (const row& r : sets) {
        execute_command(r.id, 5);
        EXPECT_EQ(last_error(), r.error) << std::hex << r.id;
    }
    EXPECT_STREQ(query_pointer<const char>(ATTR_ERROR_TEXT), "No error");
    EXPECT_EQ(query_value(ATTR_ERROR_CODE), 0u);
}

TEST_F(Engine, LastErrorRules)
{
    query_value(ATTR_PART_TYPE);
    EXPECT_EQ(last_error(), ERR_NO_PARTITION);
    EXPECT_EQ(last_error(), ERR_NO_PARTITION); // reading it twice keeps it
    query_value(ATTR_JOURNAL_LENGTH);
    EXPECT_EQ(last_error(), ERR_NONE); // any other read clears it
    execute_command(ATTR_LAST_ERROR, 0x15);
    EXPECT_EQ(last_error(), 0x15);
    execute_command(ATTR_STOP, 1); // does not clear it
    EXPECT_EQ(last_error(), 0x15);
}

TEST_F(Engine, VerifyMode)
{
    execute_command(ATTR_USER_VALUE_1, 42);
    execute_command(ATTR_VERIFY_MODE, 1);
    execute_command(ATTR_USER_VALUE_1, 42);
    EXPECT_EQ(last_error(), ERR_NONE);
    execute_command(ATTR_USER_VALUE_1, 43);
    EXPECT_EQ(last_error(), ERR_VALUE_MISMATCH);
    execute_command(ATTR_VERIFY_MODE, 0); // itself always runs
    EXPECT_EQ(query_value(ATTR_VERIFY_MODE), 0u);
    EXPECT_EQ(query_value(ATTR_USER_VALUE_1), 42u); // nothing was changed
}

TEST_F(Engine, JournallingStep)
{
    uint32_t seq = execute_command(ATTR_STEP_MARK, 0);
    EXPECT_EQ(seq, 1u);
    ASSERT_EQ(journal.size(), 1u);
    // Engine settings (0x4e to 0x75) and unknown ids are not journalled.
    execute_command(ATTR_USER_VALUE_2, 3);
    execute_command(0x34, 3);
    execute_command(0x80, 3);
    EXPECT_EQ(journal.size(), 1u);
    // A failing known command still is (the plan replays what the user asked for).
    execute_command(ATTR_PART_TYPE, 7);
    EXPECT_EQ(journal.size(), 2u);
    execute_command(ATTR_NO_JOURNAL, 1);
    execute_command(ATTR_STEP_MARK, 0);
    EXPECT_EQ(journal.size(), 2u);
}

TEST_F(Engine, RecordingForgetsPlacementsOfAnEarlierDisk)
{
    execute_command(ATTR_RECORD_PARAMS, 1);
    execute_command(ATTR_START_SECTOR, 2048);
    execute_command(ATTR_LENGTH, 4096);
    execute_command(ATTR_TARGET_DISK, 1); // forgets the start, keeps the length
    journal.clear();
    execute_command(ATTR_REPLAY_RECORDED, 0);
    std::vector<uint32_t> ids;
    for (auto& [id, v] : journal)
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{ATTR_TARGET_DISK, ATTR_LENGTH}));
    // Replaying again does nothing: the marks are cleared.
    journal.clear();
    execute_command(ATTR_REPLAY_RECORDED, 0);
    EXPECT_TRUE(journal.empty());
}

TEST_F(Engine, SaveAndRestore)
{
    execute_command(ATTR_RESTORE, 0);
    EXPECT_EQ(last_error(), ERR_NOTHING_SAVED);
    execute_command(ATTR_RESTORE, ATTR_SAVE_MARK);
    EXPECT_EQ(last_error(), ERR_NOTHING_SAVED);
    execute_command(ATTR_USER_VALUE_1, 1);
    execute_command(ATTR_USER_VALUE_2, 2);
    execute_command(ATTR_SAVE, ATTR_USER_VALUE_1);
    execute_command(ATTR_SAVE, ATTR_SAVE_MARK);
    execute_command(ATTR_SAVE, ATTR_USER_VALUE_1);
    execute_command(ATTR_SAVE, ATTR_USER_VALUE_2);
    EXPECT_EQ(query_value(ATTR_SAVED_COUNT), 4u);
    execute_command(ATTR_USER_VALUE_1, 10);
    execute_command(ATTR_USER_VALUE_2, 20);
    execute_command(ATTR_RESTORE, ATTR_SAVE_MARK);
    EXPECT_EQ(last_error(), ERR_NONE);
    EXPECT_EQ(query_value(ATTR_USER_VALUE_1), 1u);
    EXPECT_EQ(query_value(ATTR_USER_VALUE_2), 2u);
    EXPECT_EQ(query_value(ATTR_SAVED_COUNT), 1u); // the marker is gone, the node below stays
    execute_command(ATTR_USER_VALUE_1, 5);
    execute_command(ATTR_RESTORE, 0);
    EXPECT_EQ(query_value(ATTR_USER_VALUE_1), 1u);
    // The list settings: a marker and eight values, restored with the marker id.
    execute_command(ATTR_SAVE_LIST_SETTINGS, 0);
    EXPECT_EQ(query_value(ATTR_SAVED_COUNT), 9u);
    execute_command(ATTR_LIST_SORT, 4);
    execute_command(ATTR_LETTER_SCHEME, 2);
    execute_command(ATTR_RESTORE, ATTR_SAVE_MARK);
    EXPECT_EQ(query_value(ATTR_LIST_SORT), 3u);
    EXPECT_EQ(query_value(ATTR_LETTER_SCHEME), 7u);
    EXPECT_EQ(query_value(ATTR_SAVED_COUNT), 0u);
}

TEST_F(Engine, PointerValuedAttributesAreNeverSaved)
{
    execute_command(ATTR_SAVE, ATTR_VOLUME_LABEL);
    EXPECT_EQ(last_error(), ERR_UNKNOWN_ID);
    execute_command(ATTR_SAVE, ATTR_ITEM_HANDLE);
    EXPECT_EQ(query_value(ATTR_SAVED_COUNT), 0u);
}

TEST_F(Engine, HandlesTravelPointerWide)
{
    REQUIRE_TOOL("sfdisk");
    fixture::temp_dir dir;
    std::string path = dir.file("disk.img");
    fixture::make_image(path, 100000);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=20480, type=83\n");
    disk_list list;
    auto* d = new image_disk;
    ASSERT_TRUE(d->open(path, false));
    list.append(d);
    register_disk_list(&list);
    rebuild_disk(d, TABLE_READ_ONLY);
    holder* part = nullptr;
    for (holder* h = d->holders.first; h; h = h->next)
        if (h->is_partition())
            part = h;
    ASSERT_NE(part, nullptr);
    execute_pointer(ATTR_ITEM_HANDLE, part);
    EXPECT_EQ(query_pointer<holder>(ATTR_ITEM_HANDLE), part);
    EXPECT_EQ(query_value(ATTR_DISK_NUMBER), d->disk_number);
    // A handle cut to 32 bits is no live item (when the heap lies above 4 GiB).
    if (reinterpret_cast<uintptr_t>(part) > 0xFFFFFFFFu) {
        execute_command(ATTR_ITEM_HANDLE, reinterpret_cast<uintptr_t>(part) & 0xFFFFFFFFu);
        EXPECT_EQ(query_pointer<holder>(ATTR_ITEM_HANDLE), nullptr);
    }
    // Items by id and in disk order.
    execute_command(ATTR_ITEM_ID, part->id());
    EXPECT_EQ(query_pointer<holder>(ATTR_ITEM_HANDLE), part);
    execute_command(ATTR_ITEM_ID, 0);
    EXPECT_EQ(query_pointer<holder>(ATTR_ITEM_HANDLE), nullptr);
    execute_command(ATTR_NEXT_ITEM_ALL, 0);
    EXPECT_EQ(query_pointer<holder>(ATTR_ITEM_HANDLE), d->holders.first);
    execute_command(ATTR_LIST_DISK, d->disk_number);
    EXPECT_EQ(query_value(ATTR_LISTED_COUNT), d->holders.count);
    unregister_disk_list(&list);
    engine_reset();
}

TEST_F(Engine, StopSurvivesTheEnginesOwnCalls)
{
    execute_command(ATTR_STOP, 1);
    EXPECT_EQ(query_value(ATTR_STOP), 1u);
    // The commit's per-entry commands and nested commands keep the request.
    get_engine_context().commitReplay = 1;
    execute_command(ATTR_STEP_MARK, 0);
    EXPECT_EQ(query_value(ATTR_STOP), 1u);
    get_engine_context().commitReplay = 0;
    execute_command(ATTR_SAVE, ATTR_USER_VALUE_1);
    EXPECT_EQ(query_value(ATTR_STOP), 0u); // a new top-level command clears it
    execute_command(ATTR_STOP, 1);
    execute_command(ATTR_RESTORE, 0); // top level: cleared once, before its nested call
    EXPECT_EQ(query_value(ATTR_STOP), 0u);
}

TEST(EngineHooks, DefaultsAndInstalledHandlers)
{
    EXPECT_EQ(call_progress_hook(3, 7, 1, 2), 7);
    EXPECT_EQ(call_error_hook(1, 2, PLACE_FS_CHECK, 5, "x", 9), 9);
    int32_t value = 0;
    EXPECT_TRUE(call_confirm_hook(1, 2, &value));
    int32_t op = 0, v = 0, copy = 0, weight = 77;
    call_operation_info_hook(1, &op, &v, &copy, &weight);
    EXPECT_EQ(weight, 0);
    call_status_hook();
    call_notify_hook(0xee);
    call_subprogress_hook(1, 2);
    call_commit_hook(0);
    call_rebuild_hook(0, 1);
    call_release_hook(4);
    set_progress_hook([](int32_t, uint8_t, uint32_t done, uint32_t) -> uint8_t { return uint8_t(done); });
    EXPECT_EQ(call_progress_hook(0, 1, 42, 50), 42);
    EXPECT_NE(get_progress_hook(), nullptr);
    set_progress_hook(nullptr);
    EXPECT_EQ(get_progress_hook(), nullptr);
    set_confirm_hook([](uint32_t, int32_t, int32_t*) { return false; });
    EXPECT_FALSE(call_confirm_hook(1, 2, &value));
    set_confirm_hook(nullptr);
    EXPECT_EQ(get_progress_record()->done, 0u);
}

} // namespace
