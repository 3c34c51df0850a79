// Items selected by handle in a journalled plan. A rebuild of the plan (undo, redo, the
// commit) frees every holder and makes it afresh, so the journal must name the chosen
// item by something that outlives its address: the planned changes still reach the
// partition the user picked, judged by sfdisk's dump after the commit, and a handle
// that names no live item selects nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <regex>

#include "engine/computer.h"
#include "engine/edit.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "engine/journal.h"
#include "resizer/generic/iface.h"
#include "tests/engine/table_helpers.h"

namespace {

struct entry {
    uint32_t id;
    uint64_t value;
    bool operator==(const entry&) const = default;
};

void PrintTo(const entry& e, std::ostream* os) { *os << "{0x" << std::hex << e.id << ", 0x" << e.value << "}"; }

std::vector<entry> entries()
{
    std::vector<entry> out;
    for (journal_entry* e = journal_head(); e; e = e->next)
        out.push_back({e->id, uint64_t(e->value)});
    return out;
}

// The type byte of the partition at this start in sfdisk's dump ("" when none starts there).
std::string dumped_type(const std::string& dump, uint32_t start)
{
    std::smatch m;
    std::regex line("start=\\s*" + std::to_string(start) + ",[^\\n]*type=(\\w+)");
    return std::regex_search(dump, m, line) ? m[1].str() : "";
}

class ItemHandle : public table_test::ComputerTest {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("sfdisk");
        start(START_JOURNAL);
        fixture::make_image(path, 200000);
        fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=20480, type=83\n"
                                    "start=22528, size=40960, type=83\nstart=63488, size=20480, type=83\n");
        disk = new faulty_disk;
        ASSERT_TRUE(table_test::attach(computer, disk, path));
        execute_command(ATTR_QUIET_COMMIT, 1);
    }
    holder* partition_at(uint32_t start) { return table_test::partition_at(disk, start); }
    // The planned type byte of the partition at this start, -1 when none starts there.
    int type_at(uint32_t start)
    {
        holder* h = partition_at(start);
        return h ? h->type_byte() : -1;
    }
    // Undo of everything and redo of everything: every holder is made afresh twice.
    void rebuild_twice()
    {
        undo_redo(0, 1, 0);
        undo_redo(1, 1, 0);
    }
    faulty_disk* disk = nullptr;
};

TEST_F(ItemHandle, ChangesPlannedOnAnItemChosenByHandleReachTheSamePartitionAfterRebuilds)
{
    holder* third = partition_at(63488);
    holder* first = partition_at(2048);
    ASSERT_NE(third, nullptr);
    ASSERT_NE(first, nullptr);
    uint32_t third_id = third->id();
    uint32_t first_id = first->id();

    execute_command(ATTR_STEP_MARK, 1);
    execute_pointer(ATTR_ITEM_HANDLE, third);
    EXPECT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    execute_command(ATTR_PART_TYPE, 0x07);
    ASSERT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    execute_command(ATTR_STEP_MARK, 2);
    execute_pointer(ATTR_ITEM_HANDLE, first);
    execute_command(ATTR_DELETE_PARTITION, 0);
    ASSERT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    // Selections by handle are journalled by the partitions' ids, never by address.
    EXPECT_EQ(entries(), (std::vector<entry>{{ATTR_STEP_MARK, 1},
                                             {ATTR_ITEM_ID, third_id},
                                             {ATTR_PART_TYPE, 0x07},
                                             {ATTR_STEP_MARK, 2},
                                             {ATTR_ITEM_ID, first_id},
                                             {ATTR_DELETE_PARTITION, 0}}));

    // Undo of the deletion: the first partition is back, the type change stays.
    undo_redo(0, 0, 0);
    ASSERT_NE(partition_at(2048), nullptr);
    ASSERT_NE(partition_at(63488), nullptr);
    EXPECT_EQ(type_at(63488), 0x07);
    EXPECT_EQ(type_at(22528), 0x83);
    rebuild_twice();
    EXPECT_EQ(partition_at(2048), nullptr);
    ASSERT_NE(partition_at(63488), nullptr);
    EXPECT_EQ(type_at(63488), 0x07);
    EXPECT_EQ(type_at(22528), 0x83);

    commit_journal();
    ASSERT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    std::string dump = fixture::sfdisk_dump(path);
    EXPECT_EQ(dumped_type(dump, 2048), "") << dump;
    EXPECT_EQ(dumped_type(dump, 22528), "83") << dump;
    EXPECT_EQ(dumped_type(dump, 63488), "7") << dump;
}

TEST_F(ItemHandle, ATableChosenByHandleIsJournalledByItsDiskAndSector)
{
    holder* mbr = disk->holders.first;
    ASSERT_TRUE(mbr && mbr->is_table());
    execute_command(ATTR_STEP_MARK, 1);
    execute_pointer(ATTR_ITEM_HANDLE, mbr);
    execute_command(ATTR_TABLE_ENTRY, 1); // the MBR's second entry: the partition at 22528
    ASSERT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    execute_command(ATTR_PART_TYPE, 0x0c);
    ASSERT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    std::vector<entry> journal = entries();
    ASSERT_GE(journal.size(), 3u);
    EXPECT_EQ(journal[1], (entry{ATTR_DISK_NUMBER, disk->disk_number}));
    EXPECT_EQ(journal[2], (entry{ATTR_ITEM_AT_SECTOR, 0}));
    rebuild_twice();
    EXPECT_EQ(type_at(22528), 0x0c);
    EXPECT_EQ(type_at(2048), 0x83);
    EXPECT_EQ(type_at(63488), 0x83);
    commit_journal();
    ASSERT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    std::string dump = fixture::sfdisk_dump(path);
    EXPECT_EQ(dumped_type(dump, 22528), "c") << dump;
    EXPECT_EQ(dumped_type(dump, 2048), "83") << dump;
}

TEST_F(ItemHandle, ReselectingTheEditedPartitionIsJournalledAsTheEditsItem)
{
    holder* second = partition_at(22528);
    ASSERT_NE(second, nullptr);
    // Id 1 names the open edit's item, and nothing without an edit.
    execute_command(ATTR_ITEM_ID, 1);
    EXPECT_EQ(query_pointer<holder>(ATTR_ITEM_HANDLE), nullptr);
    execute_pointer(ATTR_ITEM_HANDLE, second);
    execute_command(ATTR_BEGIN_EDIT, 0);
    ASSERT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    execute_command(ATTR_ITEM_ID, 0);
    EXPECT_EQ(query_pointer<holder>(ATTR_ITEM_HANDLE), nullptr);
    execute_command(ATTR_ITEM_ID, 1);
    EXPECT_EQ(query_pointer<holder>(ATTR_ITEM_HANDLE), second);
    // So a selection of the edit's item by handle is journalled as id 1, as by number.
    execute_command(ATTR_ITEM_ID, 0);
    execute_pointer(ATTR_ITEM_HANDLE, second);
    EXPECT_EQ(entries().back(), (entry{ATTR_ITEM_ID, 1}));
    EXPECT_EQ(query_pointer<holder>(ATTR_ITEM_HANDLE), second);
    execute_command(ATTR_END_EDIT, 0);
}

TEST_F(ItemHandle, AHandleThatNamesNoLiveItemSelectsNothing)
{
    holder* third = partition_at(63488);
    ASSERT_NE(third, nullptr);
    uintptr_t stale = reinterpret_cast<uintptr_t>(third);
    // The rebuild frees the holder behind the handle.
    execute_command(ATTR_USER_VALUE_1, 1);
    rebuild_twice();
    auto not_a_holder = std::make_unique<uint64_t[]>(8);
    for (uintptr_t handle : {stale, reinterpret_cast<uintptr_t>(not_a_holder.get()), uintptr_t(0xdeadbeef0),
                             uintptr_t(1), uintptr_t(0)}) {
        bool reused = false; // the allocator may hand the old address to a new holder
        for (holder* h = disk->holders.first; h; h = h->next)
            reused = reused || reinterpret_cast<uintptr_t>(h) == handle;
        if (reused)
            continue;
        execute_pointer(ATTR_ITEM_HANDLE, partition_at(2048));
        execute_command(ATTR_ITEM_HANDLE, handle);
        EXPECT_EQ(query_value(ATTR_LAST_ERROR), 0u) << handle;
        EXPECT_EQ(query_pointer<holder>(ATTR_ITEM_HANDLE), nullptr) << handle;
        // Commands on the item now find none.
        execute_command(ATTR_PART_TYPE, 0x07);
        EXPECT_EQ(query_value(ATTR_LAST_ERROR), uint32_t(ERR_NO_PARTITION)) << handle;
        // Journalled as no selection.
        std::vector<entry> journal = entries();
        ASSERT_GE(journal.size(), 2u);
        EXPECT_EQ(journal[journal.size() - 2], (entry{ATTR_ITEM_ID, 0})) << handle;
    }
    rebuild_twice();
    for (holder* h : table_test::partitions(disk))
        EXPECT_EQ(h->type_byte(), 0x83);
}

} // namespace
