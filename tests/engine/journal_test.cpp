// The command journal: the property-change collapse, undo and redo marks and step tags,
// the plan rebuilt from the saved disks (undo of a restored partition on an sfdisk
// image), and the commit's stop rules: the first failure's code is kept and nothing
// after it is carried out, and a stop between commands is honoured.
#include <gtest/gtest.h>

#include "engine/computer.h"
#include "engine/edit.h"
#include "engine/engine_hooks.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "engine/journal.h"
#include "engine/pending.h"
#include "resizer/generic/iface.h"
#include "tests/engine/table_helpers.h"

namespace {

std::vector<std::pair<uint32_t, uint32_t>> entries()
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (journal_entry* e = journal_head(); e; e = e->next)
        out.push_back({e->id, uint32_t(e->value)});
    return out;
}

class Journal : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine_init();
        engine_start(START_NO_LOCAL_COMPUTER | START_JOURNAL);
        journal_clear();
    }
    void TearDown() override
    {
        journal_clear();
        engine_reset();
    }
};

TEST_F(Journal, RepeatingAPropertyOnTheSamePartitionReplacesTheEarlierChange)
{
    // Nothing is selected, so the type commands fail; they are still what the user
    // planned and the collapse rule only looks at the journal.
    journal_append(ATTR_ITEM_ID, 6);
    journal_append(ATTR_PART_TYPE, 0x83);
    journal_append(ATTR_ITEM_ID, 6);
    journal_append(ATTR_PART_TYPE, 0x07);
    using P = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(entries(), (std::vector<P>{{ATTR_ITEM_ID, 6}, {ATTR_PART_TYPE, 0x07}}));
    // Another partition in between keeps both; a step mark before the selection does not.
    journal_append(ATTR_STEP_MARK, 1);
    journal_append(ATTR_ITEM_ID, 8);
    journal_append(ATTR_PART_TYPE, 0x0c);
    journal_append(ATTR_ITEM_ID, 8);
    journal_append(ATTR_PART_TYPE, 0x0b);
    EXPECT_EQ(entries(), (std::vector<P>{{ATTR_ITEM_ID, 6}, {ATTR_PART_TYPE, 0x07}, {ATTR_STEP_MARK, 1},
                                         {ATTR_ITEM_ID, 8}, {ATTR_PART_TYPE, 0x0b}}));
    // The table type goes by disk selection.
    journal_append(ATTR_DISK_NUMBER, 1);
    journal_append(ATTR_DISK_TABLE_TYPE, 1);
    journal_append(ATTR_DISK_NUMBER, 1);
    journal_append(ATTR_DISK_TABLE_TYPE, 2);
    EXPECT_EQ(entries().size(), 7u);
    EXPECT_EQ(entries().back(), (P{ATTR_DISK_TABLE_TYPE, 2}));
}

TEST_F(Journal, UndoAndRedoMoveTheMarkByStepsAndTagsCountFromIt)
{
    EXPECT_FALSE(can_undo_redo(0));
    for (uint32_t tag : {11u, 12u, 13u}) {
        journal_append(ATTR_STEP_MARK, tag);
        journal_append(ATTR_USER_VALUE_1, tag); // any journalled command
    }
    EXPECT_TRUE(can_undo_redo(0));
    EXPECT_FALSE(can_undo_redo(1));
    EXPECT_EQ(step_tag(0, 0), 13u);
    EXPECT_EQ(step_tag(0, 2), 11u);
    EXPECT_EQ(step_tag(0, 3), 0u);
    undo_redo(0, 0, 0);
    ASSERT_NE(journal_undo_mark(), nullptr);
    EXPECT_EQ(journal_undo_mark()->value, 13u);
    EXPECT_EQ(step_tag(1, 0), 13u);
    undo_redo(0, 0, 1); // two more steps back: 11
    EXPECT_EQ(journal_undo_mark()->value, 11u);
    EXPECT_EQ(journal_undo_mark(), journal_head());
    EXPECT_FALSE(can_undo_redo(0));
    undo_redo(0, 0, 0); // nothing further: the mark stays
    EXPECT_EQ(journal_undo_mark(), journal_head());
    undo_redo(1, 0, 0); // one step forward
    EXPECT_EQ(journal_undo_mark()->value, 12u);
    undo_redo(1, 0, 5); // past the end: everything done
    EXPECT_EQ(journal_undo_mark(), nullptr);
    undo_redo(0, 1, 0);
    EXPECT_EQ(journal_undo_mark(), journal_head());
    // A new command after an undo discards the redo part.
    uint32_t before = journal_length();
    journal_append(ATTR_USER_VALUE_2, 1);
    EXPECT_EQ(journal_length(), 1u);
    EXPECT_LT(journal_length(), before);
    EXPECT_EQ(journal_undo_mark(), nullptr);
}

TEST_F(Journal, SequenceNumbersRunOnAcrossClears)
{
    uint32_t a = journal_append(ATTR_USER_VALUE_1, 1);
    journal_clear();
    uint32_t b = journal_append(ATTR_USER_VALUE_1, 1);
    EXPECT_GT(b, a);
}

TEST_F(Journal, UnknownAndNumberedOnlyIdsAreNeverJournalled)
{
    execute_command(0x01, 5); // no such id
    execute_command(ATTR_LAST_ERROR, 3);
    execute_command(ATTR_NO_AUTO_MARKER, 0);
    EXPECT_EQ(journal_length(), 0u);
    execute_command(ATTR_USER_OPERATION, 4);
    EXPECT_EQ(journal_length(), 1u);
}

TEST_F(Journal, TheReplayStartsFromAnEmptySaveStack)
{
    execute_command(ATTR_SAVE, ATTR_USER_OPERATION);
    EXPECT_EQ(journal_length(), 1u);
    for (int i = 0; i < 3; ++i) {
        get_engine_context().planRebuilt = 0;
        rebuild_plan(1);
    }
    EXPECT_EQ(get_engine_context().savedValues.size(), 1u);
}

uint32_t released_before_stop = 0;
void stop_on_release(uint32_t)
{
    if (++released_before_stop == 2)
        execute_command(ATTR_STOP, 1); // as the GUI thread would
}

TEST_F(Journal, ACommitStopsAtAStopPressedBetweenCommands)
{
    for (int32_t v : {1, 2, 3, 4})
        execute_command(ATTR_USER_OPERATION, v);
    ASSERT_EQ(journal_length(), 4u);
    released_before_stop = 0;
    set_release_hook(stop_on_release);
    commit_journal();
    set_release_hook(nullptr);
    // The second entry ran, then the stop was seen; the rest was released unrun.
    EXPECT_EQ(get_engine_context().userOperation, 2);
    EXPECT_EQ(journal_length(), 0u);
    EXPECT_EQ(released_before_stop, 4u);
    // The next top-level run clears the request.
    execute_command(ATTR_USER_VALUE_1, 0);
    EXPECT_EQ(query_value(ATTR_STOP), 0u);
}

// One disk in a computer of its own, so that the plan can be reset to its saved tables.
class JournalOnDisk : public table_test::ComputerTest {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("sfdisk");
        REQUIRE_TOOL("mkfs.vfat");
        start(START_JOURNAL);
        fixture::make_image(path, 200000);
        fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=20480, type=83\n"
                                    "start=22528, size=40960, type=6\nstart=63488, size=20480, type=83\n");
        fixture::mkfs_into(path, 22528, 40960, "mkfs.vfat -F 16");
        fixture::sfdisk_delete(path, 2);
        disk = new faulty_disk;
        ASSERT_TRUE(table_test::attach(computer, disk, path));
        execute_command(ATTR_QUIET_COMMIT, 1);
    }
    void restore_at(uint32_t start)
    {
        execute_command(ATTR_STEP_MARK, start);
        execute_command(ATTR_DISK_NUMBER, disk->disk_number);
        execute_command(ATTR_BEGIN_CREATE, 0);
        execute_command(ATTR_CREATE_MODE, 1);
        execute_command(ATTR_PRIMARY, 1);
        execute_command(ATTR_START_SECTOR, start);
    }
    faulty_disk* disk = nullptr;
};

TEST_F(JournalOnDisk, UndoRebuildsThePlanFromTheSavedTablesAndRedoBringsTheChangeBack)
{
    ASSERT_EQ(table_test::partitions(disk).size(), 2u);
    restore_at(22528);
    ASSERT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    ASSERT_NE(find_holder_at(disk, 22528, 40960), nullptr);
    undo_redo(0, 0, 0);
    EXPECT_EQ(table_test::partitions(disk).size(), 2u);
    for (holder* h : table_test::partitions(disk))
        EXPECT_NE(h->start, 22528u);
    undo_redo(1, 0, 0);
    EXPECT_EQ(table_test::partitions(disk).size(), 3u);
    EXPECT_NE(find_holder_at(disk, 22528, 40960), nullptr);
    // Nothing was written while planning.
    EXPECT_EQ(disk->count_ops(DISK_OP_WRITE), 0u);
}

TEST_F(JournalOnDisk, ACommitKeepsTheFirstFailureAndCarriesOutNothingAfterIt)
{
    execute_command(ATTR_USER_OPERATION, 1);
    // A type change with nothing selected fails (no partition) in the commit as well.
    execute_command(ATTR_DISK_NUMBER, disk->disk_number);
    execute_command(ATTR_PART_TYPE, 0x83);
    execute_command(ATTR_USER_OPERATION, 2);
    ASSERT_EQ(journal_length(), 4u);
    // A failure the plan showed as well is no reason to stop: the plan holds nothing of
    // that command. Here it passed while planning (as when the disk changed since).
    journal_entry* type = journal_head()->next->next;
    ASSERT_EQ(type->id, uint32_t(ATTR_PART_TYPE));
    EXPECT_NE(type->planned_error, 0);
    type->planned_error = 0;
    commit_journal();
    // The type change's own code, not one of the steps after it (the re-read, the
    // release of the entries left).
    EXPECT_EQ(query_value(ATTR_LAST_ERROR), uint32_t(ERR_NO_PARTITION));
    EXPECT_EQ(get_engine_context().userOperation, 1);
    EXPECT_EQ(journal_length(), 0u);
    // The disks were read afresh: the plan shows what is on the disk.
    EXPECT_EQ(table_test::partitions(disk).size(), 2u);
}

TEST_F(JournalOnDisk, AnEmptyCommitStillRereadsTheDisksAndAsksTheKernel)
{
    execute_command(ATTR_QUIET_COMMIT, 0);
    uint32_t before = disk->reread_count;
    commit_journal();
    EXPECT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    EXPECT_EQ(disk->reread_count, before + 1);
    EXPECT_EQ(table_test::partitions(disk).size(), 2u);
}

// The kernel refuses to re-read a table the commit wrote (the disk is busy): the new
// table takes effect only after a restart, and the engine says so. A kernel that takes
// the new table needs none.
TEST_F(JournalOnDisk, AKernelThatKeepsTheOldTableMakesTheCommitNeedARestart)
{
    execute_command(ATTR_QUIET_COMMIT, 0);
    restore_at(22528);
    ASSERT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    disk->reread_fails = true;
    EXPECT_EQ(query_value(ATTR_RESTART_REQUIRED), 0u);
    commit_journal();
    EXPECT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    EXPECT_NE(find_holder_at(disk, 22528, 40960), nullptr) << "the table was written";
    EXPECT_EQ(query_value(ATTR_RESTART_REQUIRED), 1u);
}

TEST_F(JournalOnDisk, AKernelThatTakesTheNewTableNeedsNoRestart)
{
    execute_command(ATTR_QUIET_COMMIT, 0);
    restore_at(22528);
    commit_journal();
    EXPECT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    EXPECT_NE(find_holder_at(disk, 22528, 40960), nullptr);
    EXPECT_EQ(query_value(ATTR_RESTART_REQUIRED), 0u);
}

} // namespace
