// Helpers shared by the search tests.
#pragma once

#include <thread>
#include <vector>

#include "engine/disk.h"
#include "engine/disk_hooks.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "tests/engine/table_helpers.h"
#include "tests/fixture/image.h"
#include "undelete/chore.h"
#include "undelete/undelete.h"

namespace search_test {

// The disk's free stretches outside its tables join the regions the search walks, each
// by its exact place where the table keeps one.
inline void add_free_regions(undelete_class& search, stddisk* d)
{
    for (holder* h = d->holders.first; h; h = h->next)
        if (h->is_free() && !h->is_table() && !h->is_partition()) {
            uint32_t s = h->exact_length ? h->exact_start : h->start;
            uint32_t l = h->exact_length ? h->exact_length : h->length;
            search.regions.push_back({d->disk_number, s, l});
        }
}

// The free regions of every disk of the local computer, collected as the wizard does it:
// through the engine's item listing, one disk at a time, each free item by the start and
// length the listing answers.
inline void collect_listed_regions(undelete_class& search)
{
    search.regions.clear();
    execute_command(ATTR_COMPUTER_IS_LOCAL, 0);
    execute_command(ATTR_LIST_COMPUTER, query_value(ATTR_COMPUTER_ID));
    execute_command(ATTR_DISK_NUMBER, 0);
    for (;;) {
        execute_command(ATTR_NEXT_DISK, 1);
        uint32_t disk = uint32_t(query_value(ATTR_DISK_NUMBER));
        if (disk == 0)
            break;
        execute_command(ATTR_LIST_DISK, disk);
        execute_command(ATTR_ITEM_HANDLE, 0);
        for (;;) {
            execute_command(ATTR_NEXT_LISTED_ITEM, 0);
            if (query_value(ATTR_ITEM_HANDLE) == 0)
                break;
            if (query_value(ATTR_IS_FREE_SPACE))
                search.regions.push_back({uint32_t(query_value(ATTR_DISK_NUMBER)),
                                          uint32_t(query_value(ATTR_START_SECTOR)),
                                          uint32_t(query_value(ATTR_LENGTH))});
        }
    }
}

// The I/O-error questions asked, on which thread, and the answers given in turn (give up
// once they run out); `heals`: the disk reads again from the first question on, as a
// sector that a retry brings back. `answer_question` is the hook that records them.
struct io_questions {
    std::vector<uint32_t> sectors;
    std::vector<std::thread::id> threads;
    std::vector<int> answers;
    faulty_disk* heals = nullptr;
};
inline io_questions asked;

inline int answer_question(uint32_t, uint32_t, uint32_t sector)
{
    asked.sectors.push_back(sector);
    asked.threads.push_back(std::this_thread::get_id());
    if (asked.heals)
        asked.heals->clear_faults();
    if (asked.answers.empty())
        return IO_GIVE_UP;
    int a = asked.answers.front();
    asked.answers.erase(asked.answers.begin());
    return a;
}

// A fresh local computer with a search of type `S` on its own chore loop, for tests that
// make their disks with sfdisk, mkfs.vfat and mkfs.ext2. A fixture that does more in its
// SetUp calls this one first and returns when it skipped.
template <class S>
class SearchFixture : public table_test::ComputerTest {
protected:
    void SetUp() override
    {
        for (const char* tool : {"sfdisk", "mkfs.vfat", "mkfs.ext2"})
            REQUIRE_TOOL(tool);
        start(0);
        search.set_loop(&loop);
    }
    chore_queue loop;
    S search;
};

} // namespace search_test
