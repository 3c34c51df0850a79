// The regions the search walks, collected as the wizard collects them: through the
// engine's item listing, on the local computer over an image made by sfdisk with free
// space before, between and after the partitions and inside the extended partition. The
// listing answers each free item's place as it lies, whichever way the computer was
// opened, and a deleted partition in one of those regions is found.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/computer.h"
#include "engine/engine.h"
#include "engine/platform_disk.h"
#include "tests/engine/table_helpers.h"
#include "tests/undelete/search_helpers.h"
#include "undelete/undelete.h"

namespace {

struct span {
    uint32_t start, length;
    bool operator==(const span&) const = default;
};

class ListedRegions : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("sfdisk");
        REQUIRE_TOOL("mkfs.vfat");
        setenv("QV_NO_DEVICE_SCAN", "1", 1);
        unsetenv("QV_SYSROOT");
        unsetenv("QV_DISKS");
        reload_platform_settings();
        path = dir.file("disk.img");
        fixture::make_image(path, 100000);
        // Free: [1, 20479] before the first partition, [30720, 32767] between, [40960,
        // 51199] inside the extended partition (where the FAT16 logical was deleted),
        // [57344, 99999] after the last one.
        fixture::sfdisk_apply(path, "label: dos\nstart=20480, size=10240, type=83\n"
                                    "start=32768, size=24576, type=5\n"
                                    "start=34816, size=6144, type=83\nstart=43008, size=8192, type=6\n"
                                    "start=53248, size=4096, type=83\n");
        fixture::mkfs_into(path, 43008, 8192, "mkfs.vfat -F 16 -s 1");
        fixture::sfdisk_delete(path, 6); // the FAT16 logical
        set_direct_devices({path});
        install_computers();
        table_test::start_engine(0);
    }
    void TearDown() override
    {
        engine_reset();
        delete_computers(nullptr);
        clear_direct_devices();
    }
    fixture::temp_dir dir;
    std::string path;
};

TEST_P(ListedRegions, FreeItemsAndPartitionsAnswerTheirPlace)
{
    if (GetParam()) {
        ASSERT_NE(open_local_computer(), nullptr); // as the program's main opens it
    } else {
        execute_command(ATTR_OPEN_LOCAL_COMPUTER, 0);
        ASSERT_EQ(query_value(ATTR_LAST_ERROR), 0u);
    }
    // Every partition of the listing answers the place its table gives.
    std::vector<span> partitions;
    execute_command(ATTR_ITEM_HANDLE, 0);
    for (;;) {
        execute_command(ATTR_NEXT_LISTED_ITEM, 0);
        if (query_value(ATTR_ITEM_HANDLE) == 0)
            break;
        if (query_value(ATTR_IS_PARTITION))
            partitions.push_back({uint32_t(query_value(ATTR_START_SECTOR)), uint32_t(query_value(ATTR_LENGTH))});
    }
    EXPECT_EQ(partitions, (std::vector<span>{{20480, 10240}, {34816, 6144}, {53248, 4096}}));

    undelete_class search;
    search_test::collect_listed_regions(search);
    std::vector<span> regions;
    for (const free_region& r : search.regions) {
        EXPECT_NE(r.disk, 0u);
        regions.push_back({r.start, r.length});
    }
    EXPECT_EQ(regions, (std::vector<span>{{1, 20479}, {30720, 2048}, {40960, 10240}, {57344, 42656}}));

    chore_queue loop;
    search.set_loop(&loop);
    search.thorough = 0;
    search.start_search(&search, 1);
    loop.run_all();
    ASSERT_EQ(search.finds.size(), 1u);
    EXPECT_EQ(search.finds[0].start, 43008u);
    EXPECT_EQ(search.finds[0].length, 8192u);
    EXPECT_EQ(search.finds[0].primary, 0u); // inside the extended partition
}

INSTANTIATE_TEST_SUITE_P(Opened, ListedRegions, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? std::string("Directly") : std::string("ThroughTheAttribute");
                         });

} // namespace
