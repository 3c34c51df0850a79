// The computer values of the attribute interface, on the local computer made over an
// image disk from the direct device list: each id reads the computer field it names,
// the selecting ids choose the local or the next archive computer, and the archive
// speed reaches only an archive's disks. The target item of an edit is chosen on the
// same computer's disk.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/computer.h"
#include "engine/edit.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "engine/platform_disk.h"
#include "engine/ptable.h"
#include "tests/fixture/image.h"

namespace {

// A computer that is not backed by the machine's devices, as an opened archive is.
class test_archive : public vox_computer {
public:
    bool is_physical() const override { return false; }
};

uint32_t err() { return uint32_t(query_value(ATTR_LAST_ERROR)); }

class computer_attrs : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("sfdisk");
        setenv("QV_NO_DEVICE_SCAN", "1", 1);
        unsetenv("QV_SYSROOT");
        unsetenv("QV_DISKS");
        reload_platform_settings();
        img = tmp.file("a.img");
        fixture::make_image(img, 100000);
        fixture::sfdisk_apply(img, "label: dos\nstart=2048, size=20480, type=83\n"
                                   "start=22528, size=8192, type=83, bootable\n");
        install_computers();
        set_direct_devices({img});
        engine_init();
        engine_start(0);
        local = get_local_computer();
    }
    void TearDown() override
    {
        engine_reset();
        delete_computers(nullptr);
        clear_direct_devices();
        set_engine_computer_ops(nullptr);
        set_computer_rebuild(nullptr);
    }
    fixture::temp_dir tmp;
    std::string img;
    local_computer* local = nullptr;
};

TEST_F(computer_attrs, EachIdReadsItsField)
{
    ASSERT_NE(local, nullptr);
    ASSERT_EQ(query_value(ATTR_COMPUTER_ID), local->id);
    // As made: not an archive, the local one, word A 0, word B 7, limit 8 (no scheme).
    struct row {
        uint32_t id;
        uint64_t want;
    };
    for (row r : {row{ATTR_COMPUTER_IS_ARCHIVE, 0}, row{ATTR_COMPUTER_IS_LOCAL, 1}, row{ATTR_COMPUTER_LIMIT_OK, 0},
                  row{ATTR_COMPUTER_WORD_A, 0}, row{ATTR_COMPUTER_WORD_B, 7}, row{ATTR_RESTART_REQUIRED, 0},
                  row{ATTR_COMPUTER_SCAN_STATUS, local->scan_status}}) {
        EXPECT_EQ(query_value(r.id), r.want) << std::hex << r.id;
        EXPECT_EQ(err(), 0u) << std::hex << r.id;
    }
    // Changed fields are read through, not cached.
    local->limit_word = 7;
    local->scan_status = 0x2a;
    local->working_word = 0x12345678;
    local->kept_word = 1;
    local->word_b = 0xdeadbeef;
    local->restart_required = 0x40;
    EXPECT_EQ(query_value(ATTR_COMPUTER_LIMIT_OK), 1u);
    EXPECT_EQ(query_value(ATTR_COMPUTER_SCAN_STATUS), 0x2au);
    EXPECT_EQ(query_value(ATTR_COMPUTER_WORD_A), 0x12345678u); // the working word, not the kept one
    EXPECT_EQ(query_value(ATTR_COMPUTER_WORD_B), 0xdeadbeefu);
    EXPECT_EQ(query_value(ATTR_RESTART_REQUIRED), 1u); // a flag
    local->limit_word = 8;
    EXPECT_EQ(query_value(ATTR_COMPUTER_LIMIT_OK), 0u);
    restore_computer_words();
    EXPECT_EQ(query_value(ATTR_COMPUTER_WORD_A), 1u);
}

TEST_F(computer_attrs, WithoutComputerTheValuesFailButTheFlaggedTestAnswers)
{
    ASSERT_NE(local, nullptr);
    local->changed = 1;
    execute_command(ATTR_COMPUTER_ID, 0);
    ASSERT_EQ(query_value(ATTR_COMPUTER_ID), 0u);
    EXPECT_EQ(query_value(ATTR_RESTART_REQUIRED), 0u);
    EXPECT_EQ(err(), uint32_t(ERR_NO_COMPUTER));
    // Any computer's flag counts, selected or not.
    EXPECT_EQ(query_value(ATTR_ANY_COMPUTER_FLAGGED), 1u);
    EXPECT_EQ(err(), 0u);
    local->changed = 0;
    EXPECT_EQ(query_value(ATTR_ANY_COMPUTER_FLAGGED), 0u);
    auto* other = new test_archive;
    other->changed = 5;
    EXPECT_EQ(query_value(ATTR_ANY_COMPUTER_FLAGGED), 1u);
    execute_command(ATTR_ARCHIVE_DISK_SPEED, 9);
    EXPECT_EQ(err(), uint32_t(ERR_NO_COMPUTER));
}

TEST_F(computer_attrs, SelectingLocalAndArchiveComputers)
{
    ASSERT_NE(local, nullptr);
    auto* first = new test_archive;
    auto* second = new test_archive;
    execute_command(ATTR_COMPUTER_IS_ARCHIVE, 0); // the next archive after the local computer
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(query_value(ATTR_COMPUTER_ID), first->id);
    EXPECT_EQ(query_value(ATTR_COMPUTER_IS_ARCHIVE), 1u);
    EXPECT_EQ(query_value(ATTR_COMPUTER_IS_LOCAL), 0u);
    execute_command(ATTR_COMPUTER_IS_ARCHIVE, 0);
    EXPECT_EQ(query_value(ATTR_COMPUTER_ID), second->id);
    execute_command(ATTR_COMPUTER_IS_ARCHIVE, 0); // none after the last
    EXPECT_EQ(query_value(ATTR_COMPUTER_ID), 0u);
    EXPECT_EQ(query_value(ATTR_DISK_NUMBER), 0u);
    execute_command(ATTR_COMPUTER_IS_ARCHIVE, 0); // without a selection: from the first computer
    EXPECT_EQ(query_value(ATTR_COMPUTER_ID), first->id);
    execute_command(ATTR_COMPUTER_IS_LOCAL, 0);
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(query_value(ATTR_COMPUTER_ID), local->id);
    EXPECT_EQ(query_value(ATTR_COMPUTER_IS_LOCAL), 1u);
    close_local_computer();
    execute_command(ATTR_COMPUTER_IS_LOCAL, 0); // no local computer: none selected
    EXPECT_EQ(query_value(ATTR_COMPUTER_ID), 0u);
}

TEST_F(computer_attrs, ArchiveSpeedReachesOnlyArchiveDisks)
{
    ASSERT_NE(local, nullptr);
    stddisk* own = local->disks.first();
    ASSERT_NE(own, nullptr);
    own->speed = 3;
    execute_command(ATTR_ARCHIVE_DISK_SPEED, 9); // the local computer is selected
    EXPECT_EQ(err(), uint32_t(ERR_NO_COMPUTER));
    EXPECT_EQ(own->speed, 3u);

    auto* archive = new test_archive;
    auto* disk_a = new image_disk;
    auto* disk_b = new image_disk;
    ASSERT_TRUE(disk_a->open(img, false));
    ASSERT_TRUE(disk_b->open(img, false));
    archive->disks.append(disk_a);
    archive->disks.append(disk_b);
    execute_command(ATTR_COMPUTER_ID, archive->id);
    ASSERT_EQ(query_value(ATTR_COMPUTER_ID), archive->id);
    execute_command(ATTR_ARCHIVE_DISK_SPEED, 250);
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(disk_a->speed, 250u);
    EXPECT_EQ(disk_b->speed, 250u);
    EXPECT_EQ(own->speed, 3u);
    execute_command(ATTR_ARCHIVE_DISK_SPEED, 0); // 0 changes nothing
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(disk_a->speed, 250u);
}

// The partitions of the disk in order, and the disk selected.
std::vector<holder*> select_partitions(stddisk* d)
{
    std::vector<holder*> parts;
    for (holder* h = d->holders.first; h; h = h->next)
        if (h->is_partition())
            parts.push_back(h);
    execute_command(ATTR_DISK_NUMBER, d->disk_number);
    return parts;
}

// Whether the ordered partition list holds a holder of the disk.
bool listed_on(stddisk* d)
{
    const engine_context& c = get_engine_context();
    for (holder* h = c.orderedList.first; h; h = h->next_listed)
        if (h->disk == d)
            return true;
    return false;
}

TEST_F(computer_attrs, ClosingAComputerForgetsEverythingOfIt)
{
    ASSERT_NE(local, nullptr);
    auto* archive = new test_archive;
    auto* disk = new image_disk;
    ASSERT_TRUE(disk->open(img, false));
    archive->disks.append(disk);
    ASSERT_TRUE(rebuild_disk(disk, TABLE_READ_ONLY));
    uint32_t archive_id = archive->id;
    // The archive's disk is selected, with an item of it, and filters the list.
    execute_command(ATTR_LIST_COMPUTER, archive_id);
    execute_command(ATTR_COMPUTER_ID, archive_id);
    execute_command(ATTR_LIST_DISK, disk->disk_number);
    std::vector<holder*> parts = select_partitions(disk);
    ASSERT_FALSE(parts.empty());
    execute_command(ATTR_ITEM_ID, parts[0]->id());
    ASSERT_NE(query_value(ATTR_ITEM_HANDLE), 0u);
    ASSERT_TRUE(listed_on(disk));

    execute_command(ATTR_CLOSE_COMPUTER, 0);
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(find_computer_by_id(archive_id), nullptr);
    // The local computer is selected; no disk, item or filter of the archive is left.
    EXPECT_EQ(query_value(ATTR_COMPUTER_ID), local->id);
    EXPECT_EQ(query_value(ATTR_DISK_NUMBER), 0u);
    EXPECT_EQ(query_value(ATTR_ITEM_HANDLE), 0u);
    EXPECT_EQ(query_value(ATTR_LIST_COMPUTER), 0u);
    EXPECT_EQ(query_value(ATTR_LIST_DISK), 0u);
    // The list is rebuilt over what is left: the local disk's partitions only.
    stddisk* own = local->disks.first();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(listed_on(own));
    for (holder* h = get_engine_context().orderedList.first; h; h = h->next_listed)
        EXPECT_EQ(h->disk, own);
}

TEST_F(computer_attrs, ClosingTheLocalComputerLeavesNoneSelected)
{
    ASSERT_NE(local, nullptr);
    auto* archive = new test_archive;
    stddisk* own = local->disks.first();
    ASSERT_NE(own, nullptr);
    // A disk of another computer stays selected: only what belongs to the closed one goes.
    execute_command(ATTR_LIST_COMPUTER, archive->id);
    std::vector<holder*> parts = select_partitions(own);
    ASSERT_FALSE(parts.empty());
    execute_command(ATTR_ITEM_ID, parts[0]->id());
    execute_command(ATTR_BEGIN_EDIT, 0);
    ASSERT_TRUE(get_edit().open);

    execute_command(ATTR_CLOSE_COMPUTER, 0);
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(get_local_computer(), nullptr);
    EXPECT_EQ(query_value(ATTR_COMPUTER_ID), 0u);
    EXPECT_EQ(query_value(ATTR_DISK_NUMBER), 0u);
    EXPECT_FALSE(get_edit().open); // the edit on its disk is dropped, not carried out
    EXPECT_EQ(query_value(ATTR_LIST_COMPUTER), archive->id);
    EXPECT_EQ(find_computer_by_id(archive->id), archive);
    local = nullptr;

    // Without a computer the command fails and deletes nothing.
    execute_command(ATTR_CLOSE_COMPUTER, 0);
    EXPECT_EQ(err(), uint32_t(ERR_NO_COMPUTER));
    EXPECT_EQ(find_computer_by_id(archive->id), archive);
}

TEST_F(computer_attrs, TargetItemGivesTheEditThePlaceOfAnotherPartition)
{
    ASSERT_NE(local, nullptr);
    stddisk* d = local->disks.first();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->writable());
    std::vector<holder*> parts = select_partitions(d);
    ASSERT_EQ(parts.size(), 2u);
    holder* edited = parts[0];
    holder* other = parts[1];
    execute_command(ATTR_ITEM_ID, edited->id());
    execute_command(ATTR_BEGIN_EDIT, 0);
    ASSERT_EQ(err(), 0u);
    const edit_state& e = get_edit();
    ASSERT_TRUE(e.open);
    ASSERT_EQ(e.editItem, edited);
    ASSERT_EQ(e.targetStart, 2048u);

    // The second partition's place: disk, start, length, index, active flag.
    execute_command(ATTR_TARGET_ITEM, other->id());
    EXPECT_EQ(e.targetDisk, d);
    EXPECT_EQ(query_value(ATTR_TARGET_START), 22528u);
    EXPECT_EQ(e.targetLength, 8192u);
    EXPECT_EQ(e.tableIndex, other->entry_index);
    EXPECT_EQ(e.active, 1u);
    EXPECT_EQ(query_value(ATTR_PRIMARY), 1u);
    EXPECT_EQ(e.targetItem, other); // without a journal the model keeps the item it replaces

    // The edited partition's own place leaves no target disk, so the limits find no room.
    execute_command(ATTR_TARGET_ITEM, edited->id());
    EXPECT_EQ(err(), uint32_t(ERR_NO_FREE_REGION));
    EXPECT_EQ(e.targetDisk, nullptr);

    // 0 goes back to the target from before the first target item, not to the last one.
    execute_command(ATTR_TARGET_ITEM, 0);
    EXPECT_EQ(e.targetDisk, d);
    EXPECT_EQ(e.targetStart, 2048u);
    EXPECT_EQ(e.targetLength, 20480u);
    EXPECT_EQ(e.tableIndex, edited->entry_index);
    EXPECT_EQ(e.active, 0u);

    // While journalling, only the target values stay.
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_TARGET_ITEM, other->id());
    EXPECT_EQ(e.targetStart, 22528u);
    EXPECT_EQ(e.targetItem, nullptr);
    execute_command(ATTR_NO_JOURNAL, 1);
    execute_command(ATTR_END_EDIT, 0);
}

TEST_F(computer_attrs, TargetItemMustBeAPartitionOnAWritableDisk)
{
    ASSERT_NE(local, nullptr);
    stddisk* d = local->disks.first();
    ASSERT_NE(d, nullptr);
    std::vector<holder*> parts = select_partitions(d);
    ASSERT_EQ(parts.size(), 2u);
    holder* gap = nullptr;
    for (holder* h = d->holders.first; h; h = h->next)
        if (h->is_free() && h->id() > 1)
            gap = h;
    execute_command(ATTR_ITEM_ID, parts[0]->id());
    execute_command(ATTR_BEGIN_EDIT, 0);
    ASSERT_EQ(err(), 0u);
    const edit_state& e = get_edit();
    stddisk* before = e.targetDisk;
    execute_command(ATTR_TARGET_ITEM, 0xfffff0); // no such item
    EXPECT_EQ(err(), uint32_t(ERR_DISK_NOT_USABLE));
    if (gap) {
        execute_command(ATTR_TARGET_ITEM, gap->id()); // free space is no partition
        EXPECT_EQ(err(), uint32_t(ERR_DISK_NOT_USABLE));
    }
    d->make_read_only("held by the test");
    execute_command(ATTR_TARGET_ITEM, parts[1]->id());
    EXPECT_EQ(err(), uint32_t(ERR_DISK_NOT_USABLE));
    EXPECT_EQ(e.targetDisk, before); // nothing changed
    EXPECT_EQ(e.targetStart, 2048u);
    execute_command(ATTR_END_EDIT, 0);
}

} // namespace
