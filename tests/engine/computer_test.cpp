// The local computer over image disks given by the direct list: it is made once and
// enumerates once, its disks are reached over all computers in order, the engine's
// attribute interface opens it and counts its disks, and throwing the plan away gives
// back the tables as scanned, while the saved tree stays a separate copy.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/computer.h"
#include "engine/engine.h"
#include "engine/holder.h"
#include "engine/linux_disk.h"
#include "engine/platform_disk.h"
#include "engine/ptable.h"
#include "tests/fixture/image.h"

namespace {

class computers : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QV_NO_DEVICE_SCAN", "1", 1);
        unsetenv("QV_SYSROOT");
        unsetenv("QV_DISKS");
        reload_platform_settings();
        a = tmp.file("a.img");
        b = tmp.file("b.img");
        fixture::make_image(a, 100000);
        fixture::sfdisk_apply(a, "label: dos\nstart=2048, size=20480, type=6\nstart=22528, size=40960, type=5\n"
                                 "start=24576, size=8192, type=83\nstart=34816, size=8192, type=7\n");
        fixture::make_image(b, 50000);
        fixture::sfdisk_apply(b, "label: dos\nstart=2048, size=20480, type=7\n");
    }
    void TearDown() override
    {
        delete_computers(nullptr);
        clear_direct_devices();
    }
    fixture::temp_dir tmp;
    std::string a, b;
};

TEST_F(computers, LocalComputerIsMadeOnceAndListsItsDisks)
{
    EXPECT_EQ(next_disk(nullptr), nullptr); // no computers yet
    EXPECT_EQ(get_local_computer(), nullptr);
    set_direct_devices({a, b});
    local_computer* c = open_local_computer();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(is_local_computer(c));
    EXPECT_TRUE(c->is_physical());
    ASSERT_EQ(c->disks.count(), 2u);
    // A second open neither makes another computer nor enumerates again.
    set_direct_devices({a});
    EXPECT_EQ(open_local_computer(), c);
    EXPECT_EQ(c->disks.count(), 2u);
    EXPECT_EQ(next_computer(nullptr), c);
    EXPECT_EQ(next_computer(c), nullptr);
    EXPECT_EQ(find_computer_by_id(c->id), c);
    stddisk* first = next_disk(nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(next_disk(first), first->next_disk);
    EXPECT_EQ(next_disk(next_disk(first)), nullptr);
    EXPECT_EQ(find_disk_by_number(0), nullptr);
    EXPECT_EQ(find_disk_by_number(first->disk_number), first);
    EXPECT_EQ(count_listed_partitions(first), 3u);
    EXPECT_EQ(count_listed_partitions(first->next_disk), 1u);
    EXPECT_EQ(c->word_b, 7u);
    EXPECT_EQ(c->limit_word, 8u);
    close_local_computer();
    EXPECT_EQ(get_local_computer(), nullptr);
    EXPECT_EQ(next_computer(nullptr), nullptr);
}

TEST_F(computers, RevertGivesTheScannedTables)
{
    set_direct_devices({a});
    local_computer* c = open_local_computer();
    stddisk* d = c->disks.first();
    ASSERT_NE(d, nullptr);
    const uint32_t scanned = count_listed_partitions(d);
    ASSERT_EQ(scanned, 3u);
    ASSERT_NE(*d->saved_root_ref(), nullptr);
    EXPECT_NE(*d->saved_root_ref(), *d->root_table_ref()); // a copy, not the same tree

    // Plan: the first primary goes from the current tree.
    table_holder* root = *d->root_table_ref();
    holder* gone = root->entries_[0].child;
    root->entries_[0] = table_entry{};
    delete gone; // leaves the holder list as it goes
    rebuild_computer(c, 0, nullptr);
    EXPECT_EQ(count_listed_partitions(d), scanned - 1);

    revert_to_snapshots();
    EXPECT_EQ(count_listed_partitions(d), scanned);
    EXPECT_EQ((*d->root_table_ref())->entries_[0].type(), 0x06);
    // The image itself was never written.
    EXPECT_EQ(fixture::sfdisk_dump(a).find("type=6") != std::string::npos, true);
}

TEST_F(computers, EngineOpensTheLocalComputer)
{
    install_computers();
    set_direct_devices({a, b});
    engine_init();
    engine_start(0);
    EXPECT_NE(query_value(ATTR_COMPUTER_ID), 0u);
    EXPECT_EQ(query_value(ATTR_DISK_COUNT), 2u);
    engine_reset();
    set_engine_computer_ops(nullptr);
    set_computer_rebuild(nullptr);
}

} // namespace
