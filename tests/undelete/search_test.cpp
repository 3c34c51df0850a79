// The search on disk images made by sfdisk and mkfs: quick and thorough searches over
// the free regions find deleted partitions of their kind and size, one probe per chore;
// finds keep their disk while another disk is selected; applied finds become planned
// partitions and undo takes them back; overlapping finds give one applied and one in
// conflict; a stop and a resume keep the finds; a deleted search leaves no chore.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/computer.h"
#include "engine/edit.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "engine/journal.h"
#include "resizer/generic/iface.h"
#include "tests/engine/table_helpers.h"
#include "tests/undelete/search_helpers.h"
#include "undelete/undelete.h"

namespace {

class recording_search : public undelete_class {
public:
    void onPartitionFound(const found_partition& f) override
    {
        found.push_back(f);
        if (select_other)
            execute_command(ATTR_DISK_NUMBER, select_other); // as a row selection would
    }
    void onSearchStart() override { ++starts; }
    void onSearchFinished() override { ++finishes; }
    std::vector<found_partition> found;
    uint32_t select_other = 0;
    int starts = 0, finishes = 0;
};

// A new primary find as the probe reports it, with nothing recognised on it.
found_partition primary_find(uint32_t disk, uint32_t start, uint32_t length)
{
    found_partition f;
    f.disk = disk;
    f.start = start;
    f.length = length;
    f.primary = 1;
    f.primary_ok = 1;
    f.logical_ok = 1;
    f.state = FIND_NEW;
    return f;
}

class Search : public search_test::SearchFixture<recording_search> {
protected:
    // 16 heads, 63 sectors: partitions on cylinder boundaries (1008 sectors).
    image_disk* add_disk(const std::string& name)
    {
        std::string path = dir.file(name);
        fixture::make_image(path, 120960);
        fixture::sfdisk_apply(path, "label: dos\nstart=63, size=20097, type=83\n"
                                    "start=20160, size=40320, type=6\nstart=60480, size=30240, type=83\n");
        fixture::mkfs_into(path, 20160, 40320, "mkfs.vfat -F 16");
        fixture::mkfs_into(path, 60480, 30240, "mkfs.ext2 -q -F -b 1024");
        fixture::sfdisk_delete(path, 2);
        fixture::sfdisk_delete(path, 3);
        auto* d = new image_disk;
        EXPECT_TRUE(d->open(path, true, 512, 63, 15));
        d->computer = computer;
        computer->disks.append(d);
        paths.push_back(path);
        return d;
    }
    void scan() { scan_all_tables(computer); }
    void regions_of(stddisk* d)
    {
        search_test::add_free_regions(search, d);
    }
    void run()
    {
        search.start_search(&search, 1);
        loop.run_all(5'000'000);
        ASSERT_FALSE(search.searching());
        ASSERT_EQ(loop.pending(), 0u);
    }
    std::vector<std::string> paths;
};

TEST_F(Search, QuickSearchFindsTheDeletedPartitionsAndApplyAllPlansThemUndoTakesThemBack)
{
    image_disk* d = add_disk("a.img");
    scan();
    ASSERT_EQ(table_test::partitions(d).size(), 1u);
    regions_of(d);
    ASSERT_FALSE(search.regions.empty());
    run();
    EXPECT_EQ(search.starts, 1);
    EXPECT_EQ(search.finishes, 1);
    ASSERT_EQ(search.finds.size(), 2u);
    EXPECT_EQ(search.finds[0].start, 20160u);
    EXPECT_EQ(search.finds[0].length, 40320u);
    EXPECT_EQ(search.finds[1].start, 60480u);
    EXPECT_EQ(search.finds[1].length, 30240u);
    for (const found_partition& f : search.finds) {
        EXPECT_EQ(f.disk, d->disk_number);
        EXPECT_EQ(f.primary, 1); // at a cylinder start
        EXPECT_EQ(f.state, uint32_t(FIND_NEW));
    }
    EXPECT_EQ(search.found.size(), 2u);
    // Quick mode probes a few sectors a cylinder, not every sector.
    EXPECT_LT(search.probes(), 600u);
    EXPECT_EQ(search.covered(), search.total_region_sectors());

    EXPECT_TRUE(search.apply_all_finds());
    for (const found_partition& f : search.finds)
        EXPECT_EQ(f.state, uint32_t(FIND_APPLIED));
    auto parts = table_test::partitions(d);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_NE(find_holder_at(d, 20160, 40320), nullptr);
    EXPECT_TRUE(find_holder_at(d, 20160, 40320)->is_partition());
    EXPECT_TRUE(find_holder_at(d, 60480, 30240)->is_partition());
    EXPECT_EQ(find_holder_at(d, 20160, 40320)->type_byte(), 0x0E);
    EXPECT_EQ(find_holder_at(d, 60480, 30240)->type_byte(), 0x83);
    EXPECT_EQ(query_value(ATTR_NO_JOURNAL), 1u);

    search.undo_applied_finds();
    EXPECT_EQ(table_test::partitions(d).size(), 1u);
    for (const found_partition& f : search.finds)
        EXPECT_EQ(f.state, uint32_t(FIND_NEW));
    EXPECT_FALSE(can_undo_redo(0));

    // A second search over the planned disk finds nothing new once both are applied.
    EXPECT_TRUE(search.apply_all_finds());
    search.regions.clear();
    regions_of(d);
    run();
    for (const found_partition& f : search.finds)
        EXPECT_TRUE(f.start != 20160 && f.start != 60480) << f.start;
}

TEST_F(Search, OverlappingFindsGiveOneAppliedAndOneInConflict)
{
    image_disk* d = add_disk("a.img");
    scan();
    search.finds = {primary_find(d->disk_number, 20160, 40320),
                    primary_find(d->disk_number, 20160, 40320)};
    EXPECT_FALSE(search.apply_all_finds());
    EXPECT_EQ(search.finds[0].state, uint32_t(FIND_APPLIED));
    EXPECT_EQ(search.finds[1].state, uint32_t(FIND_CONFLICT));
    EXPECT_EQ(table_test::partitions(d).size(), 2u);
    search.undo_applied_finds();
    EXPECT_EQ(table_test::partitions(d).size(), 1u);
}

TEST_F(Search, AFindTheEngineCannotPlaceIsNeverMarkedApplied)
{
    image_disk* d = add_disk("a.img");
    scan();
    // A start inside the partition that is still there: no free region to place it in.
    found_partition f = primary_find(d->disk_number, 1008, 1000);
    EXPECT_FALSE(search.apply_find(f));
    EXPECT_EQ(f.state, uint32_t(FIND_NEW));
    EXPECT_FALSE(edit_is_open());
    EXPECT_EQ(journal_length(), 0u);
    EXPECT_EQ(table_test::partitions(d).size(), 1u);
}

TEST_F(Search, FindsKeepTheProbedDiskWhileAnotherDiskIsSelected)
{
    image_disk* a = add_disk("a.img");
    image_disk* b = add_disk("b.img");
    scan();
    regions_of(b);
    search.select_other = a->disk_number;
    run();
    ASSERT_EQ(search.finds.size(), 2u);
    for (const found_partition& f : search.finds)
        EXPECT_EQ(f.disk, b->disk_number);
    EXPECT_TRUE(search.apply_all_finds());
    EXPECT_EQ(table_test::partitions(b).size(), 3u);
    EXPECT_EQ(table_test::partitions(a).size(), 1u);
}

TEST_F(Search, ThoroughSearchOfARegionTestsEachSectorOnce)
{
    image_disk* d = add_disk("a.img");
    scan();
    search.thorough = 1;
    search.regions = {{d->disk_number, 60000, 1000}};
    run();
    EXPECT_EQ(search.tested(), 1000u);
    // Only sectors where a kind's marks stand go to the engine's probe: here the volume's
    // first sector.
    EXPECT_EQ(search.probes(), 1u);
    ASSERT_EQ(search.finds.size(), 1u);
    EXPECT_EQ(search.finds[0].start, 60480u);
    // Probing every sector finds the same.
    search.probe_every_candidate = 1;
    run();
    EXPECT_EQ(search.probes(), 1000u);
    ASSERT_EQ(search.finds.size(), 1u);
    EXPECT_EQ(search.finds[0].start, 60480u);
}

TEST_F(Search, StopAndResumeKeepTheFindsAndTheEndedSearchResumesToAnEnd)
{
    image_disk* d = add_disk("a.img");
    scan();
    regions_of(d);
    search.start_search(&search, 1);
    search.start_search(&search, 1); // one chore only
    EXPECT_EQ(loop.pending(), 1u);
    while (search.finds.empty() && loop.run_one()) {}
    ASSERT_EQ(search.finds.size(), 1u);
    search.stop_search();
    loop.run_all();
    EXPECT_FALSE(search.searching());
    EXPECT_EQ(search.finishes, 1);
    EXPECT_FALSE(edit_is_open());
    search.restart_search(&search, 1);
    loop.run_all();
    EXPECT_EQ(search.starts, 1);
    EXPECT_EQ(search.finds.size(), 2u);
    // After the last region a resume finishes at once.
    search.restart_search(&search, 1);
    EXPECT_EQ(loop.run_all(), 1u);
    EXPECT_EQ(search.finishes, 3);
    // An empty region list ends in the first step.
    search.regions.clear();
    search.start_search(&search, 1);
    EXPECT_EQ(loop.run_all(), 1u);
    EXPECT_TRUE(search.finds.empty());
}

TEST_F(Search, ADeletedSearchLeavesNoChoreBehind)
{
    auto* s = new recording_search;
    s->set_loop(&loop);
    s->regions = {{1, 0, 100}};
    s->start_search(s, 1);
    EXPECT_EQ(loop.pending(), 1u);
    delete s;
    EXPECT_EQ(loop.pending(), 0u);
}

} // namespace
