// An in-place edit that only changes a partition's type, on a 1 MiB-aligned image made
// by sfdisk: the partition keeps its start and length exactly in the plan, through undo
// and redo (every journalled command gives in the rebuild what it gave while planning),
// and in the table the commit writes, judged by sfdisk --dump (and fsck.vfat for a FAT16
// volume on it). An in-place edit of a partition the plan creates (no volume yet) is
// journalled as the file-system change it is.
#include <gtest/gtest.h>

#include "engine/computer.h"
#include "engine/edit.h"
#include "engine/engine.h"
#include "engine/fs_link.h"
#include "engine/image_disk.h"
#include "engine/journal.h"
#include "engine/volume_cache.h"
#include "resizer/generic/iface.h"
#include "tests/engine/table_helpers.h"

namespace {

uint32_t err() { return uint32_t(query_value(ATTR_LAST_ERROR)); }

// 200000 sectors, 63 sectors and 16 heads (1008 sectors a cylinder): none of the three
// partitions starts or ends on a cylinder or track boundary that rounding would keep.
class InPlaceEdit : public table_test::ComputerTest {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("sfdisk");
        REQUIRE_TOOL("mkfs.vfat");
        start(START_JOURNAL);
    }
    void edit_ended() override { execute_command(ATTR_NO_JOURNAL, 1); }
    // Partition 2 gets type `type` and, when `mkfs` is given, that file system.
    void make(const std::string& type, const std::string& mkfs)
    {
        fixture::make_image(path, 200000);
        fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=20480, type=83\nstart=22528, size=40960, type=" +
                                        type + "\nstart=63488, size=20480, type=83\n");
        if (!mkfs.empty())
            fixture::mkfs_into(path, 22528, 40960, mkfs);
        disk = new image_disk;
        disk->speed = 10000000; // measured already: no speed probe in a test
        ASSERT_TRUE(table_test::attach(computer, disk, path));
        refresh_partition_states(false);
        execute_command(ATTR_QUIET_COMMIT, 1);
    }
    holder* at(uint32_t start) { return table_test::partition_at(disk, start); }
    // The plan holds a partition at `start` of `length` sectors with `type`.
    void expect_planned(uint32_t start, uint32_t length, uint8_t type)
    {
        holder* h = at(start);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->length, length);
        EXPECT_EQ(h->type_byte(), type);
    }
    // The partition at 22528 is planned 40960 sectors long with `type`, its neighbours
    // untouched.
    void expect_plan(uint8_t type)
    {
        ASSERT_NO_FATAL_FAILURE(expect_planned(22528, 40960, type));
        ASSERT_EQ(table_test::partitions(disk).size(), 3u);
        ASSERT_NE(at(2048), nullptr);
        ASSERT_NE(at(63488), nullptr);
        EXPECT_EQ(at(2048)->length, 20480u);
        EXPECT_EQ(at(63488)->length, 20480u);
    }
    // Every journalled command gave no error, while planning and at the last rebuild.
    // (A create edit's opening command may fail until its kind and size are given.)
    void expect_journal_clean()
    {
        for (journal_entry* e = journal_head(); e; e = e->next) {
            if (e->id != ATTR_BEGIN_CREATE) {
                EXPECT_EQ(e->planned_error, 0) << "command 0x" << std::hex << e->id << " value " << e->value;
            }
        }
    }
    void change_type(uint8_t type)
    {
        execute_command(ATTR_NO_JOURNAL, 0);
        execute_command(ATTR_STEP_MARK, 1);
        execute_command(ATTR_ITEM_ID, at(22528)->id());
        execute_command(ATTR_BEGIN_EDIT, 0);
        EXPECT_EQ(err(), 0u);
        execute_command(ATTR_PART_TYPE, type);
        EXPECT_EQ(err(), 0u);
        // The edit's own placement: the partition's own region, not a rounded one.
        EXPECT_EQ(query_value(ATTR_EDIT_NEW_START), 22528u);
        EXPECT_EQ(query_value(ATTR_EDIT_NEW_LENGTH), 40960u);
        execute_command(ATTR_END_EDIT, 0);
        EXPECT_EQ(err(), 0u);
        execute_command(ATTR_NO_JOURNAL, 1);
    }
    // The whole round: plan, undo, redo, commit; returns the partition's dump line.
    std::string round(const std::string& old_type)
    {
        change_type(0x0b);
        expect_plan(0x0b);
        expect_journal_clean();
        undo_redo(0, 0, 0);
        expect_plan(uint8_t(std::stoul(old_type, nullptr, 16)));
        undo_redo(1, 0, 0);
        expect_plan(0x0b);
        expect_journal_clean();
        commit_journal();
        EXPECT_EQ(err(), 0u);
        std::string dump = fixture::sfdisk_dump(path);
        EXPECT_NE(dump.find("start=        2048, size=       20480, type=83"), std::string::npos) << dump;
        EXPECT_NE(dump.find("start=       22528, size=       40960, type=b"), std::string::npos) << dump;
        EXPECT_NE(dump.find("start=       63488, size=       20480, type=83"), std::string::npos) << dump;
        EXPECT_TRUE(table_test::sfdisk_verifies(path));
        expect_plan(0x0b); // read afresh from the disk
        return dump;
    }
    image_disk* disk = nullptr;
};

TEST_F(InPlaceEdit, ATypeChangeOfAPartitionWithoutAFileSystemKeepsItsPlaceAndItsData)
{
    // Data no file-system processor knows, at the first, a middle and the last sector:
    // a type change must not format or move it.
    std::vector<uint8_t> data(512);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 + 1);
    const uint64_t sectors[] = {22528, 22528 + 20000, 22528 + 40959};
    fixture::make_image(path, 200000);
    for (uint64_t s : sectors)
        fixture::write_bytes(path, s * 512, data);
    make("83", "");
    round("83");
    for (uint64_t s : sectors)
        EXPECT_EQ(fixture::read_bytes(path, s * 512, 512), data) << "sector " << s;
}

// An edit opened and closed with no change on a partition whose contents no processor
// knows writes nothing of them at the commit.
TEST_F(InPlaceEdit, AnEmptyEditOfAnUnknownPartitionLeavesItsDataAlone)
{
    std::vector<uint8_t> data(512, 0x5a);
    fixture::make_image(path, 200000);
    fixture::write_bytes(path, 22528ull * 512, data);
    fixture::write_bytes(path, (22528ull + 40959) * 512, data);
    make("83", "");
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_ITEM_ID, at(22528)->id());
    execute_command(ATTR_BEGIN_EDIT, 0);
    execute_command(ATTR_END_EDIT, 0);
    execute_command(ATTR_NO_JOURNAL, 1);
    commit_journal();
    EXPECT_EQ(fixture::read_bytes(path, 22528ull * 512, 512), data);
    EXPECT_EQ(fixture::read_bytes(path, (22528ull + 40959) * 512, 512), data);
    EXPECT_NE(fixture::sfdisk_dump(path).find("start=       22528, size=       40960, type=83"), std::string::npos);
}

TEST_F(InPlaceEdit, ATypeChangeOfAFat16PartitionKeepsItsPlaceAndItsVolume)
{
    REQUIRE_TOOL("fsck.vfat");
    make("6", "mkfs.vfat -F 16 -n KEEPME");
    auto copy_out = [&](const std::string& name) {
        std::string part = dir.file(name);
        fixture::run("dd if=" + fixture::sh_quote(path) + " of=" + fixture::sh_quote(part) +
                     " bs=512 skip=22528 count=40960 status=none");
        return part;
    };
    std::string before = copy_out("before.img");
    round("6");
    std::string part = copy_out("part.img");
    // Only the table entry was written: the volume is byte for byte as it was.
    EXPECT_TRUE(fixture::run("cmp -s " + fixture::sh_quote(before) + " " + fixture::sh_quote(part)).ok());
    fixture::run_result r = fixture::run("PATH=\"$PATH:/sbin:/usr/sbin\" fsck.vfat -n " + fixture::sh_quote(part));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(fixture::run("PATH=\"$PATH:/sbin:/usr/sbin\" blkid -p -s LABEL -o value " + fixture::sh_quote(part)).out,
              "KEEPME\n");
}

// A logical partition keeps its place too: its extended boot record 2048 sectors in
// front of it stays where sfdisk put it.
TEST_F(InPlaceEdit, ATypeChangeOfALogicalPartitionKeepsItsPlaceAndItsBootRecord)
{
    fixture::make_image(path, 200000);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=20480, type=83\nstart=22528, size=102400, type=5\n"
                                "start=24576, size=40960, type=83\n");
    computer = new vox_computer;
    disk = new image_disk;
    ASSERT_TRUE(disk->open(path, true));
    disk->speed = 10000000;
    disk->computer = computer;
    computer->disks.append(disk);
    scan_all_tables(computer);
    refresh_partition_states(false);
    execute_command(ATTR_QUIET_COMMIT, 1);
    holder* h = at(24576);
    ASSERT_NE(h, nullptr);
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_ITEM_ID, h->id());
    execute_command(ATTR_BEGIN_EDIT, 0);
    execute_command(ATTR_PART_TYPE, 0x0b);
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(query_value(ATTR_EDIT_NEW_START), 22528u);
    EXPECT_EQ(query_value(ATTR_EDIT_NEW_LENGTH), 40960u + 2048u);
    execute_command(ATTR_END_EDIT, 0);
    execute_command(ATTR_NO_JOURNAL, 1);
    expect_journal_clean();
    undo_redo(0, 1, 0);
    undo_redo(1, 1, 0);
    expect_journal_clean();
    ASSERT_NO_FATAL_FAILURE(expect_planned(24576, 40960, 0x0b));
    commit_journal();
    EXPECT_EQ(err(), 0u);
    std::string dump = fixture::sfdisk_dump(path);
    EXPECT_NE(dump.find("start=       22528, size=      102400, type=5"), std::string::npos) << dump;
    EXPECT_NE(dump.find("start=       24576, size=       40960, type=b"), std::string::npos) << dump;
    EXPECT_TRUE(table_test::sfdisk_verifies(path));
}

// A swap partition planned by size behind partition 3, then edited in place before the
// commit: it has no volume yet, so the edit is a file-system change of its kind, and
// that is what the journal holds; the rebuild plans the same and the commit makes the
// swap area.
TEST_F(InPlaceEdit, AnEditOfAPartitionWithoutAVolumeIsJournalledAsAFileSystemChange)
{
    REQUIRE_TOOL("blkid");
    make("83", "");
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_STEP_MARK, 1);
    execute_command(ATTR_DISK_NUMBER, disk->disk_number);
    execute_command(ATTR_BEGIN_CREATE, 0);
    execute_command(ATTR_FS_KIND, FS_LINUXSWAP);
    execute_command(ATTR_PRIMARY, 1);
    execute_command(ATTR_START_SECTOR, 90720); // cylinder 90
    execute_command(ATTR_LENGTH, 20160);
    ASSERT_EQ(err(), 0u);
    execute_command(ATTR_END_EDIT, 0);
    holder* made = at(90720);
    ASSERT_NE(made, nullptr);
    uint32_t length = made->length;
    execute_command(ATTR_STEP_MARK, 2);
    execute_command(ATTR_ITEM_ID, made->id());
    execute_command(ATTR_BEGIN_EDIT, 0);
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(query_value(ATTR_EDIT_KIND), uint64_t(EDIT_FS_CHANGE));
    journal_entry* last = journal_head();
    while (last->next)
        last = last->next;
    EXPECT_EQ(last->id, uint32_t(ATTR_NO_VOLUME_ENTRY));
    EXPECT_EQ(last->value, uint64_t(FS_LINUXSWAP));
    execute_command(ATTR_PART_TYPE, 0x82);
    EXPECT_EQ(err(), 0u);
    execute_command(ATTR_END_EDIT, 0);
    execute_command(ATTR_NO_JOURNAL, 1);
    expect_journal_clean();
    undo_redo(0, 0, 0);
    undo_redo(1, 0, 0);
    expect_journal_clean();
    ASSERT_NO_FATAL_FAILURE(expect_planned(90720, length, 0x82));
    commit_journal();
    EXPECT_EQ(err(), 0u);
    std::string dump = fixture::sfdisk_dump(path);
    EXPECT_NE(dump.find("start=       90720, size=       " + std::to_string(length) + ", type=82"), std::string::npos)
        << dump;
    std::string part = dir.file("swap.img");
    fixture::run("dd if=" + fixture::sh_quote(path) + " of=" + fixture::sh_quote(part) +
                 " bs=512 skip=90720 count=" + std::to_string(length) + " status=none");
    EXPECT_EQ(fixture::run("PATH=\"$PATH:/sbin:/usr/sbin\" blkid -p -s TYPE -o value " + fixture::sh_quote(part)).out,
              "swap\n");
}

} // namespace
