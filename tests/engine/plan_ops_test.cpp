// Planning on images made by sfdisk and mkfs, judged by sfdisk: property changes,
// deletions and a restore are journalled; the replay into the plan records each as a
// pending operation with its partition before and after and a time estimate, read
// through the operation view; nothing reaches the disk until the commit writes them all.
// The status record lists and carries out pending-change words through an application
// object. An edit takes the place of another partition; drive letters are planned from
// the computer's free letters; an in-place move is carried out in the commit with the
// boot manager's record; the partition states are refreshed over every computer.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "engine/computer.h"
#include "engine/edit.h"
#include "engine/engine.h"
#include "engine/engine_hooks.h"
#include "engine/fs_link.h"
#include "engine/image_disk.h"
#include "engine/journal.h"
#include "engine/pending.h"
#include "engine/planner.h"
#include "engine/ptable.h"
#include "engine/volume_cache.h"
#include "resizer/generic/iface.h"
#include "tests/engine/table_helpers.h"
#include "tests/resizer/place_record.h"

namespace {

uint32_t err() { return uint32_t(query_value(ATTR_LAST_ERROR)); }

// 63 sectors, 16 heads (1008 sectors a cylinder), partitions on 1 MiB boundaries.
class Plan : public table_test::ComputerTest {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("sfdisk");
        REQUIRE_TOOL("mkfs.vfat");
        start(0);
    }
    void TearDown() override
    {
        ComputerTest::TearDown();
        resizer::LinkFSEngine();
    }
    void edit_ended() override { execute_command(ATTR_NO_JOURNAL, 1); }
    image_disk* open_disk(vox_computer* comp, const std::string& image)
    {
        auto* d = new image_disk;
        d->speed = 10000000; // measured already: no speed probe in a test
        EXPECT_TRUE(table_test::attach(comp, d, image));
        refresh_partition_states(false);
        return d;
    }
    holder* at(stddisk* d, uint32_t start) { return table_test::partition_at(d, start); }
    // The kind of the operation at `cursor` in the operation view; the cursor stays there.
    uint64_t op_kind(uint32_t cursor)
    {
        execute_command(ATTR_OP_CURSOR, cursor);
        return query_value(ATTR_OP_KIND);
    }
};

// FAT16 at 2048 (p1), no file system at 22528 (p2) and 43008 (p3), a deleted FAT16
// volume at 63488 and a partition behind it at 104448.
const char* layout = "label: dos\nstart=2048, size=20480, type=6\nstart=22528, size=20480, type=83\n"
                     "start=43008, size=20480, type=83\nstart=63488, size=40960, type=6\n";

TEST_F(Plan, EveryPlannedChangeIsAPendingOperationAndOnlyTheCommitWritesThem)
{
    fixture::make_image(path, 200000);
    fixture::sfdisk_apply(path, layout);
    fixture::mkfs_into(path, 2048, 20480, "mkfs.vfat -F 16");
    fixture::mkfs_into(path, 63488, 40960, "mkfs.vfat -F 16");
    fixture::sfdisk_delete(path, 4);
    fixture::run("printf 'start=104448, size=20480, type=83\\n' | PATH=\"$PATH:/sbin\" sfdisk --append --no-reread -q " +
                 fixture::sh_quote(path) + " >/dev/null 2>&1");
    std::string before = fixture::sfdisk_dump(path);
    image_disk* d = open_disk(computer, path);
    uint32_t p1 = at(d, 2048)->id(), p2 = at(d, 22528)->id(), p3 = at(d, 43008)->id();

    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_ITEM_ID, p1);
    execute_command(ATTR_PART_ACTIVE, 1);
    EXPECT_EQ(err(), 0u);
    execute_command(ATTR_ITEM_ID, p2);
    execute_command(ATTR_PART_TYPE, 0x05); // a table type is no partition type
    EXPECT_EQ(err(), uint32_t(ERR_BAD_TYPE));
    execute_command(ATTR_PART_TYPE, 0x82);
    EXPECT_EQ(err(), 0u);
    execute_command(ATTR_ITEM_ID, p3);
    execute_command(ATTR_DELETE_PARTITION, 0);
    EXPECT_EQ(err(), 0u);
    execute_command(ATTR_STEP_MARK, 1);
    execute_command(ATTR_DISK_NUMBER, d->disk_number);
    execute_command(ATTR_BEGIN_CREATE, 0);
    execute_command(ATTR_CREATE_MODE, 1);
    execute_command(ATTR_PRIMARY, 1);
    execute_command(ATTR_START_SECTOR, 63488);
    EXPECT_EQ(err(), 0u);
    execute_command(ATTR_NO_JOURNAL, 1);
    // The model shows the plan; the disk is untouched.
    EXPECT_TRUE(at(d, 2048)->active());
    EXPECT_EQ(at(d, 43008), nullptr);
    ASSERT_NE(at(d, 63488), nullptr);
    EXPECT_EQ(fixture::sfdisk_dump(path), before);

    // The operation view rebuilds the plan from the journal: one operation per change.
    execute_command(ATTR_OP_VIEW, 1);
    ASSERT_EQ(query_value(ATTR_UNDO_COUNT), 4u);
    const uint32_t kinds[] = {ATTR_PART_ACTIVE, ATTR_PART_TYPE, ATTR_DELETE_PARTITION, EDIT_CREATED_AT_START};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(op_kind(i + 1), kinds[i]) << i;
        EXPECT_GE(query_value(ATTR_OP_WEIGHT), 1u) << i;
    }
    // The type change: after 0x82, before 0x83.
    execute_command(ATTR_OP_CURSOR, 2);
    EXPECT_EQ(query_value(ATTR_PART_TYPE), 0x82u);
    execute_command(ATTR_OP_VIEW_SECOND, 1);
    EXPECT_EQ(query_value(ATTR_PART_TYPE), 0x83u);
    // The deletion has no partition after it: the view falls back to the one before.
    execute_command(ATTR_OP_CURSOR, 3);
    EXPECT_EQ(query_value(ATTR_START_SECTOR), 43008u);
    // The restore has none before it: its new partition and file system answer.
    execute_command(ATTR_OP_CURSOR, 4);
    EXPECT_EQ(query_value(ATTR_START_SECTOR), 63488u);
    EXPECT_EQ(query_value(ATTR_LENGTH), 40960u);
    EXPECT_EQ(query_value(ATTR_FS_KIND), uint64_t(FS_FAT16));
    execute_command(ATTR_OP_VIEW_SECOND, 0);
    execute_command(ATTR_OP_CURSOR, 5); // past the last: no current operation
    EXPECT_EQ(query_value(ATTR_OP_KIND), 0u);
    EXPECT_EQ(err(), uint32_t(ERR_NO_PARTITION));
    execute_command(ATTR_OP_VIEW, 0);
    EXPECT_EQ(fixture::sfdisk_dump(path), before);

    // Undo of the restore step leaves three operations.
    undo_redo(0, 0, 0);
    EXPECT_EQ(query_value(ATTR_UNDO_COUNT), 3u);
    EXPECT_EQ(at(d, 63488), nullptr);
    undo_redo(1, 0, 0);
    EXPECT_EQ(query_value(ATTR_UNDO_COUNT), 4u);

    commit_journal();
    EXPECT_EQ(err(), 0u);
    std::string after = fixture::sfdisk_dump(path);
    EXPECT_TRUE(std::regex_search(after, std::regex("start=\\s*2048, size=\\s*20480, type=6, bootable"))) << after;
    EXPECT_TRUE(std::regex_search(after, std::regex("start=\\s*22528, size=\\s*20480, type=82"))) << after;
    EXPECT_EQ(after.find("start=       43008"), std::string::npos) << after;
    EXPECT_TRUE(std::regex_search(after, std::regex("start=\\s*63488, size=\\s*40960, type=e"))) << after;
    EXPECT_TRUE(std::regex_search(after, std::regex("start=\\s*104448, size=\\s*20480, type=83"))) << after;
    EXPECT_TRUE(table_test::sfdisk_verifies(path));
}

// An application object that records what the engine hands it.
struct recording_object : pending_change_object {
    struct log {
        std::vector<uint32_t> disks;
        std::vector<bool> whole;
        std::vector<uint32_t> partitions; // types
        uintptr_t value = 0;
        bool finished = false, deleted = false;
    };
    explicit recording_object(log& l, int fail_at = -1) : l(l), fail_at(fail_at) {}
    ~recording_object() override
    {
        l.deleted = true;
        std::memset(own_record, 0, sizeof own_record); // gone with the object
    }
    void take_value(uintptr_t v) override { l.value = v; }
    const ErrorRecord* process_disk(const pending_disk_description& dd, stddisk*, bool whole, const uint8_t*,
                                    void (*)(uint32_t, uint32_t), bool) override
    {
        l.disks.push_back(dd.last_sector);
        l.whole.push_back(whole);
        return nullptr;
    }
    const ErrorRecord* process_partition(const pending_partition_description& p, volume_entry*) override
    {
        l.partitions.push_back(p.type);
        return int(l.partitions.size()) == fail_at ? reinterpret_cast<const ErrorRecord*>(own_record) : nullptr;
    }
    const ErrorRecord* finish() override
    {
        l.finished = true;
        return nullptr;
    }
    log& l;
    int fail_at;
    // A record of the object's own, as an application builds one.
    char own_record[24] = "\x04" "Disk went away";
};

int32_t error_place = 0;
std::string error_told;
uint8_t note_error(int32_t, int32_t, int32_t place, int32_t, const char* text, uint8_t)
{
    error_place = place;
    error_told = text;
    return 0;
}

TEST_F(Plan, TheStatusRecordListsAndCarriesOutPendingChangeWords)
{
    fixture::make_image(path, 200000);
    fixture::sfdisk_apply(path, layout);
    fixture::mkfs_into(path, 2048, 20480, "mkfs.vfat -F 16");
    image_disk* d = open_disk(computer, path);
    execute_command(ATTR_DISK_NUMBER, d->disk_number);
    execute_command(ATTR_DISK_STATE_WORD, 2);
    execute_command(ATTR_ITEM_ID, at(d, 22528)->id());
    execute_command(ATTR_PART_WORD, 1);
    execute_command(ATTR_STATUS_WORD, 7);
    EXPECT_EQ(query_value(ATTR_ANY_PENDING), 1u);
    // The list: the disk (0x51), each of its four partitions (0x54), the record's word (0x4f).
    execute_command(ATTR_OP_LIST_MODE, 1);
    EXPECT_EQ(query_value(ATTR_OP_LIST_MODE), 1u);
    ASSERT_EQ(query_value(ATTR_UNDO_COUNT), 6u);
    EXPECT_EQ(op_kind(1), 0x51u);
    EXPECT_EQ(op_kind(6), 0x4fu);
    EXPECT_EQ(query_value(ATTR_OP_WEIGHT), 7u);
    execute_command(ATTR_OP_LIST_MODE, 0);

    // Carrying out: the disk is described once (whole, its word is above 1), every
    // partition with a pending word and an analysed volume once, then the finish step.
    recording_object::log log;
    execute_command(ATTR_STATUS_VALUE, 0x1234);
    execute_pointer(ATTR_ANY_PENDING, new recording_object(log));
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(log.value, 0x1234u);
    EXPECT_EQ(log.disks, std::vector<uint32_t>{199999});
    EXPECT_EQ(log.whole, std::vector<bool>{true});
    EXPECT_EQ(log.partitions, (std::vector<uint32_t>{6, 0x83, 0x83, 6}));
    EXPECT_TRUE(log.finished);
    EXPECT_TRUE(log.deleted);

    // The first failure ends the walk and is reported with the record's place code.
    set_error_hook(note_error);
    recording_object::log failing;
    execute_pointer(ATTR_ANY_PENDING, new recording_object(failing, 2));
    EXPECT_EQ(err(), uint32_t(ERR_STATUS_FAILED));
    EXPECT_EQ(error_place, 0x50);
    // The object is gone before the failure is told: its record is read from the
    // engine's copy, then and afterwards.
    EXPECT_EQ(error_told, "Disk went away");
    EXPECT_EQ(query_value(ATTR_ERROR_CODE), uint64_t(ErrWrite));
    EXPECT_STREQ(query_pointer<const char>(ATTR_ERROR_TEXT), "Disk went away");
    EXPECT_EQ(failing.partitions.size(), 2u);
    EXPECT_FALSE(failing.finished);
    EXPECT_TRUE(failing.deleted);
    set_error_hook(nullptr);
    execute_command(ATTR_ANY_PENDING, 0); // no object
    EXPECT_EQ(err(), uint32_t(ERR_STATUS_NO_TARGET));

    execute_command(ATTR_STATUS_RESET, 0);
    EXPECT_EQ(query_value(ATTR_DISK_STATE_WORD), 0u);
    EXPECT_EQ(query_value(ATTR_ANY_PENDING), 1u); // the partition's own word stays
}

using table_test::plan_whole;
using table_test::range_sha;
ErrorRecord* plan_whole_from(PartitionInfo* dest, PartitionInfo*, OperationParams* p) { return plan_whole(dest, p); }

TEST_F(Plan, AnEditTakesThePlaceOfAnotherPartition)
{
    fs_engine_link link = get_fs_engine_link();
    link.plan_layout = plan_whole;
    link.plan_layout_from_info = plan_whole_from;
    set_fs_engine_link(&link);
    fixture::make_image(path, 200000);
    fixture::sfdisk_apply(path, layout);
    image_disk* d = open_disk(computer, path);
    holder* p1 = at(d, 2048);
    holder* p2 = at(d, 22528);
    execute_command(ATTR_NO_JOURNAL, 1);
    execute_command(ATTR_ITEM_ID, p1->id());
    execute_command(ATTR_BEGIN_EDIT, 0);
    execute_command(ATTR_TARGET_ITEM, p2->id());
    // p2's place counts as free (and so does the edited p1's own): the region runs from
    // the disk's first track to the last cylinder end before p3 (cylinder 41 ends at
    // 42335), and the partition is planned inside it.
    ASSERT_EQ(err(), 0u);
    EXPECT_EQ(query_value(ATTR_EDIT_REGION_START), 63u);
    EXPECT_EQ(query_value(ATTR_EDIT_REGION_START) + query_value(ATTR_EDIT_REGION_LENGTH), 42336u);
    uint64_t start = query_value(ATTR_EDIT_NEW_START), length = query_value(ATTR_EDIT_NEW_LENGTH);
    EXPECT_LE(start, 22528u); // the target start, on its cylinder's start
    EXPECT_GT(start + length, 22528u);
    EXPECT_LE(start + length, 43008u);
    EXPECT_EQ(query_value(ATTR_EDIT_READY), 1u);
    EXPECT_EQ(p2->removal, removal_mark::removed);
    // Back to the saved target: p2 occupies its place again.
    execute_command(ATTR_TARGET_ITEM, 0);
    EXPECT_EQ(p2->removal, removal_mark::none);
    EXPECT_TRUE(d->holders.contains(p2));
    execute_command(ATTR_TARGET_ITEM, p2->id());
    EXPECT_EQ(p2->removal, removal_mark::removed);
    execute_command(ATTR_END_EDIT, 0);
    EXPECT_EQ(p2->removal, removal_mark::none); // the edit's end takes the mark away
    EXPECT_TRUE(d->holders.contains(p2));
}

TEST_F(Plan, DriveLettersComeFromTheComputersFreeLetters)
{
    fixture::make_image(path, 200000);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=20480, type=83\n");
    image_disk* d = open_disk(computer, path);
    // A computer whose limit word is 8 assigns no letters at all.
    EXPECT_EQ(plan_drive_letter(0, 0, d, 0, 0, false, 0x0e).letter, 0);
    computer->limit_word = 7;
    letter_plan c = plan_drive_letter(0, 0, d, 0, 0, false, 0x0e);
    EXPECT_EQ(c.letter, 'C');
    EXPECT_EQ(c.computer_id, computer->id);
    EXPECT_EQ(plan_drive_letter(0, 0, d, 'C', 1, false, 0x0e).letter, 0); // taken
    EXPECT_EQ(plan_drive_letter(0, 0, d, 0, 0, false, 0x83).letter, 0);  // no letter for its type
    EXPECT_EQ(plan_drive_letter(0, 0, d, 0, 0, true, 0x0e).letter, 0);   // hidden
    EXPECT_EQ(plan_drive_letter(0, 0, d, 0, 1, false, 0x0e).letter, 0);  // the user chose none
    letter_plan f = plan_drive_letter(0, 0, d, 'F', 1, false, 0x83);      // chosen: any type
    EXPECT_EQ(f.letter, 'F');
    // Planned again, the old letter is given back first: the first free one is D.
    letter_plan again = plan_drive_letter(f.letter, f.computer_id, d, 0, 0, false, 0x0e);
    EXPECT_EQ(again.letter, 'D');
    give_back_letter(c.letter, c.computer_id);
    give_back_letter(again.letter, again.computer_id);
    EXPECT_EQ(computer->letter_mask, vox_computer::all_letters);
    computer->letter_mask &= ~1u; // C is someone's
    // A new FAT16 partition planned by size takes the first free letter; ending the edit
    // without placing it gives the letter back.
    execute_command(ATTR_NO_JOURNAL, 1);
    execute_command(ATTR_DISK_NUMBER, d->disk_number);
    execute_command(ATTR_BEGIN_CREATE, 0);
    ASSERT_EQ(err(), 0u);
    EXPECT_EQ(query_value(ATTR_DRIVE_LETTER), uint64_t('D'));
    // With nothing selected, property commands go to the edit's new partition.
    execute_command(ATTR_DRIVE_LETTER, 'G');
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(query_value(ATTR_DRIVE_LETTER), uint64_t('G'));
    execute_command(ATTR_PART_TYPE, 0x05);
    EXPECT_EQ(err(), uint32_t(ERR_BAD_TYPE));
    execute_command(ATTR_PART_TYPE, 0x0c);
    EXPECT_EQ(query_value(ATTR_PART_TYPE), 0x0cu);
    execute_command(ATTR_END_EDIT, 0);
    EXPECT_EQ(computer->letter_mask, vox_computer::all_letters & ~1u);
}

// A copy that records the areas it was given and leaves the disk alone.
uint32_t copied_from = 0, copied_to = 0;
ErrorRecord* note_copy(PartitionInfo* dest, PartitionInfo* src, OperationParams*, uint8_t* touched)
{
    copied_from = src->startSector;
    copied_to = dest->startSector;
    *touched = 0;
    return nullptr;
}

// One partition of 20 cylinders at 2048 (no file system); the file-system engine plans
// whole areas and copies by noting what it was given.
void one_partition_with_stub_engine(const std::string& path)
{
    fs_engine_link link = get_fs_engine_link();
    link.plan_layout = plan_whole;
    link.plan_layout_from_info = plan_whole_from;
    link.copy = note_copy;
    set_fs_engine_link(&link);
    fixture::make_image(path, 200000);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=20160, type=83\n");
}

TEST_F(Plan, TheCommitMovesAPartitionInPlaceAndItsBootRecordWithIt)
{
    one_partition_with_stub_engine(path);
    // A boot manager's record (14-byte form at 426) naming sector 2148, inside the partition.
    std::vector<uint8_t> rec(14, 0);
    rec[0] = 0x64, rec[1] = 0x08;      // location LBA 2148
    rec[8] = 0x80;                     // drive 0x80
    rec[12] = 14;                      // record length
    uint8_t sum = 0;
    for (uint8_t b : rec)
        sum = uint8_t(sum + b);
    rec[11] = uint8_t(-sum);           // checksum: the 14 bytes add up to 0
    fixture::write_bytes(path, 426, rec);
    image_disk* d = open_disk(computer, path);
    ASSERT_EQ(d->boot_byte(), 1u);
    ASSERT_EQ(d->get_boot_location()->lba, 2148u);

    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_ITEM_ID, at(d, 2048)->id());
    execute_command(ATTR_BEGIN_EDIT, 0);
    execute_command(ATTR_START_SECTOR, 50400); // cylinder 50
    execute_command(ATTR_LENGTH, 20160);
    EXPECT_EQ(err(), 0u);
    execute_command(ATTR_END_EDIT, 0);
    execute_command(ATTR_NO_JOURNAL, 1);
    ASSERT_NE(at(d, 50400), nullptr);
    execute_command(ATTR_OP_VIEW, 1);
    ASSERT_EQ(query_value(ATTR_UNDO_COUNT), 1u);
    EXPECT_EQ(op_kind(1), uint64_t(EDIT_IN_PLACE));
    execute_command(ATTR_OP_VIEW_SECOND, 1);
    EXPECT_EQ(query_value(ATTR_START_SECTOR), 2048u);
    execute_command(ATTR_OP_VIEW_SECOND, 0);
    execute_command(ATTR_OP_VIEW, 0);

    commit_journal();
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(copied_from, 2048u);
    EXPECT_EQ(copied_to, 50400u);
    std::string dump = fixture::sfdisk_dump(path);
    EXPECT_TRUE(std::regex_search(dump, std::regex("start=\\s*50400, size=\\s*20160, type=83"))) << dump;
    EXPECT_TRUE(table_test::sfdisk_verifies(path));
    // The record names the same sector of the volume at its new place: 50400 + 100.
    std::vector<uint8_t> now = fixture::read_bytes(path, 426, 4);
    EXPECT_EQ(now, (std::vector<uint8_t>{0x44, 0xc5, 0x00, 0x00})); // 50500
}

TEST_F(Plan, ACopyIsCarriedOutInTheCommitAndTheSourceStays)
{
    one_partition_with_stub_engine(path);
    image_disk* d = open_disk(computer, path);
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_ITEM_ID, at(d, 2048)->id());
    execute_command(ATTR_BEGIN_COPY, 0);
    EXPECT_EQ(query_value(ATTR_EDIT_KIND), uint64_t(EDIT_COPY));
    execute_command(ATTR_TARGET_DISK, d->disk_number);
    execute_command(ATTR_START_SECTOR, 100800); // cylinder 100
    execute_command(ATTR_LENGTH, 20160);
    EXPECT_EQ(err(), 0u);
    execute_command(ATTR_END_EDIT, 0);
    execute_command(ATTR_NO_JOURNAL, 1);
    execute_command(ATTR_OP_VIEW, 1);
    ASSERT_EQ(query_value(ATTR_UNDO_COUNT), 1u);
    EXPECT_EQ(op_kind(1), uint64_t(EDIT_COPY));
    EXPECT_EQ(query_value(ATTR_START_SECTOR), 100800u);
    execute_command(ATTR_OP_VIEW, 0);
    copied_from = copied_to = 0;
    commit_journal();
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(copied_from, 2048u);
    EXPECT_EQ(copied_to, 100800u);
    std::string dump = fixture::sfdisk_dump(path);
    EXPECT_TRUE(std::regex_search(dump, std::regex("start=\\s*2048, size=\\s*20160, type=83"))) << dump;
    EXPECT_TRUE(std::regex_search(dump, std::regex("start=\\s*100800, size=\\s*20160, type=83"))) << dump;
    EXPECT_TRUE(table_test::sfdisk_verifies(path));
}

TEST_F(Plan, ALabelIsPlannedAndWrittenByTheCommit)
{
    REQUIRE_TOOL("mkfs.ext2");
    REQUIRE_TOOL("blkid");
    fixture::make_image(path, 100000);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=20480, type=83\n");
    fixture::mkfs_into(path, 2048, 20480, "mkfs.ext2 -q -F -b 1024 -I 128 -O ^resize_inode,^dir_index -L OLD");
    image_disk* d = open_disk(computer, path);
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_ITEM_ID, at(d, 2048)->id());
    char* text = new char[8];
    std::strcpy(text, "NEWNAME");
    execute_pointer(ATTR_VOLUME_LABEL, text); // the journal owns the text from here on
    EXPECT_EQ(err(), 0u);
    EXPECT_STREQ(query_pointer<const char>(ATTR_VOLUME_LABEL), "NEWNAME");
    execute_command(ATTR_NO_JOURNAL, 1);
    execute_command(ATTR_OP_VIEW, 1);
    ASSERT_EQ(query_value(ATTR_UNDO_COUNT), 1u);
    EXPECT_EQ(op_kind(1), uint64_t(ATTR_VOLUME_LABEL));
    execute_command(ATTR_OP_VIEW, 0);
    auto label_on_disk = [&] {
        std::string part = dir.file("part.img");
        fixture::run("dd if=" + fixture::sh_quote(path) + " of=" + fixture::sh_quote(part) +
                     " bs=512 skip=2048 count=20480 status=none");
        return fixture::run("PATH=\"$PATH:/sbin:/usr/sbin\" blkid -p -s LABEL -o value " + fixture::sh_quote(part)).out;
    };
    EXPECT_EQ(label_on_disk(), "OLD\n"); // planning writes nothing
    commit_journal();
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(label_on_disk(), "NEWNAME\n");
}

// An ext2 partition grown and then shrunk in place by edits: the commit resizes the
// volume, and the tools find it clean at its new size with its files.
TEST_F(Plan, AnExt2PartitionIsResizedInPlaceByTheCommit)
{
    REQUIRE_TOOL("mkfs.ext2");
    REQUIRE_TOOL("e2fsck");
    REQUIRE_TOOL("debugfs");
    fixture::make_image(path, 100000);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=20480, type=83\n");
    std::string tree = dir.file("tree");
    ASSERT_TRUE(fixture::run("mkdir -p " + tree + "/d && head -c 3000000 /dev/urandom > " + tree + "/d/file").ok());
    fixture::mkfs_into(path, 2048, 20480, "mkfs.ext2 -q -F -b 1024 -I 128 -O ^resize_inode,^dir_index -d " + tree);
    image_disk* d = open_disk(computer, path);
    auto resize_to = [&](uint32_t length) {
        execute_command(ATTR_NO_JOURNAL, 0);
        auto parts = table_test::partitions(d);
        ASSERT_EQ(1u, parts.size());
        execute_command(ATTR_ITEM_ID, parts.front()->id());
        execute_command(ATTR_BEGIN_EDIT, 0);
        execute_command(ATTR_LENGTH, length);
        EXPECT_EQ(err(), 0u);
        execute_command(ATTR_END_EDIT, 0);
        execute_command(ATTR_NO_JOURNAL, 1);
        commit_journal();
        EXPECT_EQ(err(), 0u);
    };
    auto judge = [&](uint32_t asked) {
        // The partition keeps its start; its end is rounded to the cylinder end, so it may
        // come out a little longer than asked, and the volume fills it.
        std::string dump = fixture::sfdisk_dump(path);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(dump, m, std::regex("start=\\s*2048, size=\\s*(\\d+), type=83"))) << dump;
        const uint32_t length = static_cast<uint32_t>(std::stoul(m[1].str()));
        EXPECT_GE(length, asked);
        EXPECT_LT(length, asked + 255u * 63u);
        EXPECT_TRUE(table_test::sfdisk_verifies(path));
        std::string part = dir.file("part.img");
        fixture::run("dd if=" + fixture::sh_quote(path) + " of=" + fixture::sh_quote(part) +
                     " bs=512 skip=2048 count=" + std::to_string(length) + " status=none");
        auto fsck = fixture::run("e2fsck -fn " + fixture::sh_quote(part) + " 2>&1");
        EXPECT_TRUE(fsck.ok()) << fsck.out;
        auto blocks = fixture::run("dumpe2fs -h " + fixture::sh_quote(part) + " 2>/dev/null | grep '^Block count:'").out;
        EXPECT_NE(std::string::npos, blocks.find(std::to_string(length / 2))) << blocks;
        std::string out = dir.file("file.out");
        fixture::run("debugfs -R 'dump /d/file " + out + "' " + fixture::sh_quote(part) + " 2>/dev/null");
        EXPECT_TRUE(fixture::run("cmp " + tree + "/d/file " + out).ok());
    };
    resize_to(40320);
    judge(40320);
    resize_to(10080);
    judge(10080);
}

// The real file-system engine on a partition of raw data (type 0xda, no file system): a
// copy and then an in-place move carry its sectors over unchanged.
TEST_F(Plan, TheRealEngineCopiesAndMovesAPartitionsSectors)
{
    fixture::make_image(path, 200000);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=20160, type=da\n");
    fixture::run("dd if=/dev/urandom of=" + fixture::sh_quote(path) +
                 " bs=512 seek=2048 count=20160 conv=notrunc status=none");
    std::string data = range_sha(path, 2048, 20160);
    image_disk* d = open_disk(computer, path);
    auto plan_and_commit = [&](uint32_t begin, uint32_t start) {
        execute_command(ATTR_NO_JOURNAL, 0);
        execute_command(ATTR_ITEM_ID, at(d, 2048)->id());
        execute_command(begin, 0);
        if (begin == ATTR_BEGIN_COPY)
            execute_command(ATTR_TARGET_DISK, d->disk_number);
        execute_command(ATTR_START_SECTOR, start);
        execute_command(ATTR_LENGTH, 20160);
        EXPECT_EQ(err(), 0u) << query_pointer<const char>(ATTR_ERROR_TEXT);
        execute_command(ATTR_END_EDIT, 0);
        execute_command(ATTR_NO_JOURNAL, 1);
        commit_journal();
        EXPECT_EQ(err(), 0u);
    };
    plan_and_commit(ATTR_BEGIN_COPY, 100800);
    EXPECT_EQ(range_sha(path, 100800, 20160), data);
    EXPECT_EQ(range_sha(path, 2048, 20160), data);
    plan_and_commit(ATTR_BEGIN_EDIT, 50400);
    EXPECT_EQ(range_sha(path, 50400, 20160), data);
    std::string dump = fixture::sfdisk_dump(path);
    EXPECT_TRUE(std::regex_search(dump, std::regex("start=\\s*50400, size=\\s*20160, type=da"))) << dump;
    EXPECT_TRUE(std::regex_search(dump, std::regex("start=\\s*100800, size=\\s*20160, type=da"))) << dump;
    EXPECT_EQ(dump.find("start=        2048"), std::string::npos) << dump;
    EXPECT_TRUE(table_test::sfdisk_verifies(path));
}

// A new partition planned by size with a file-system kind is formatted by the commit:
// a Linux swap area here, which blkid then recognises.
TEST_F(Plan, ACreatedPartitionIsFormattedByTheCommit)
{
    REQUIRE_TOOL("blkid");
    fixture::make_image(path, 200000);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=20160, type=83\n");
    image_disk* d = open_disk(computer, path);
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_DISK_NUMBER, d->disk_number);
    execute_command(ATTR_BEGIN_CREATE, 0);
    execute_command(ATTR_FS_KIND, FS_LINUXSWAP);
    execute_command(ATTR_PRIMARY, 1);
    execute_command(ATTR_START_SECTOR, 50400);
    execute_command(ATTR_LENGTH, 20160);
    EXPECT_EQ(err(), 0u) << query_pointer<const char>(ATTR_ERROR_TEXT);
    execute_command(ATTR_END_EDIT, 0);
    execute_command(ATTR_NO_JOURNAL, 1);
    execute_command(ATTR_OP_VIEW, 1);
    ASSERT_EQ(query_value(ATTR_UNDO_COUNT), 1u);
    EXPECT_EQ(op_kind(1), uint64_t(EDIT_CREATE));
    execute_command(ATTR_OP_VIEW, 0);
    commit_journal();
    EXPECT_EQ(err(), 0u);
    std::string dump = fixture::sfdisk_dump(path);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(dump, m, std::regex("start=\\s*(\\d+), size=\\s*(\\d+), type=82"))) << dump;
    EXPECT_TRUE(table_test::sfdisk_verifies(path));
    std::string part = dir.file("swap.img");
    fixture::run("dd if=" + fixture::sh_quote(path) + " of=" + fixture::sh_quote(part) + " bs=512 skip=" +
                 m[1].str() + " count=" + m[2].str() + " status=none");
    EXPECT_EQ(fixture::run("PATH=\"$PATH:/sbin:/usr/sbin\" blkid -p -s TYPE -o value " + fixture::sh_quote(part)).out,
              "swap\n");
}

TEST_F(Plan, SelectionCommandsFindTheirItems)
{
    fixture::make_image(path, 100000);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=20480, type=83\nstart=22528, size=20480, type=83\n");
    image_disk* d = open_disk(computer, path);
    execute_command(ATTR_COMPUTER_ID, computer->id);
    execute_command(ATTR_NEXT_DISK, 0); // none selected: the computer's first
    EXPECT_EQ(query_value(ATTR_DISK_NUMBER), d->disk_number);
    execute_command(ATTR_NEXT_DISK, 0); // past the last: none
    EXPECT_EQ(query_value(ATTR_DISK_NUMBER), 0u);
    execute_command(ATTR_DISK_NUMBER, d->disk_number);
    // By number, journalled by id so that a replay selects the same partition.
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_PART_NUMBER, 2);
    execute_command(ATTR_NO_JOURNAL, 1);
    EXPECT_EQ(query_value(ATTR_START_SECTOR), 22528u);
    journal_entry* last = journal_head();
    while (last && last->next)
        last = last->next;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->id, uint32_t(ATTR_ITEM_ID));
    EXPECT_EQ(last->value, at(d, 22528)->id());
    // The holder that contains a sector, and an entry of the item's table.
    execute_command(ATTR_ITEM_AT_SECTOR, 30000);
    EXPECT_EQ(query_value(ATTR_START_SECTOR), 22528u);
    execute_command(ATTR_TABLE_ENTRY, 0);
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(query_value(ATTR_START_SECTOR), 2048u);
    execute_command(ATTR_TABLE_ENTRY, 3); // an empty entry
    EXPECT_EQ(err(), uint32_t(ERR_NO_PARTITION));
}

bool refuse(uint32_t, int32_t, int32_t*) { return false; }
void describe(uint32_t, int32_t*, int32_t* value, int32_t*, int32_t* weight)
{
    *value += 1;
    *weight = 500;
}

// An application operation in the journal: described during the replay, confirmed in
// the commit. Refused, it stops the commit there: what came before is written, nothing
// after it.
TEST_F(Plan, ARefusedUserOperationStopsTheCommitAfterTheChangesBeforeIt)
{
    fixture::make_image(path, 100000);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=20480, type=83\nstart=22528, size=20480, type=83\n");
    image_disk* d = open_disk(computer, path);
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_ITEM_ID, at(d, 2048)->id());
    execute_command(ATTR_PART_ACTIVE, 1);
    execute_command(ATTR_USER_OPERATION, 5);
    execute_command(ATTR_ITEM_ID, at(d, 22528)->id());
    execute_command(ATTR_PART_TYPE, 0x82);
    execute_command(ATTR_NO_JOURNAL, 1);
    set_operation_info_hook(describe);
    execute_command(ATTR_OP_VIEW, 1);
    set_operation_info_hook(nullptr);
    ASSERT_EQ(query_value(ATTR_UNDO_COUNT), 3u);
    EXPECT_EQ(op_kind(2), uint64_t(ATTR_USER_OPERATION));
    EXPECT_EQ(query_value(ATTR_OP_WEIGHT), 500u);
    EXPECT_EQ(query_value(ATTR_OP_WORD), 0u); // the user operation before it
    execute_command(ATTR_OP_VIEW_SECOND, 1);
    EXPECT_EQ(query_value(ATTR_USER_OPERATION), 6u); // as the application described it
    execute_command(ATTR_OP_VIEW_SECOND, 0);
    execute_command(ATTR_OP_VIEW, 0);
    set_confirm_hook(refuse);
    commit_journal();
    set_confirm_hook(nullptr);
    EXPECT_EQ(err(), uint32_t(ERR_DECLINED));
    std::string dump = fixture::sfdisk_dump(path);
    EXPECT_TRUE(std::regex_search(dump, std::regex("start=\\s*2048, size=\\s*20480, type=83, bootable"))) << dump;
    EXPECT_TRUE(std::regex_search(dump, std::regex("start=\\s*22528, size=\\s*20480, type=83\n"))) << dump;
    EXPECT_EQ(journal_length(), 0u);
}

TEST_F(Plan, ATableTypeChangeIsAPendingOperationOfTheDisk)
{
    fixture::make_image(path, 100000);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=20480, type=83\n");
    image_disk* d = open_disk(computer, path);
    uint64_t type = 0;
    execute_command(ATTR_DISK_NUMBER, d->disk_number);
    type = query_value(ATTR_DISK_TABLE_TYPE);
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_DISK_NUMBER, d->disk_number);
    execute_command(ATTR_DISK_TABLE_TYPE, uint32_t(type));
    EXPECT_EQ(err(), 0u);
    execute_command(ATTR_NO_JOURNAL, 1);
    execute_command(ATTR_OP_VIEW, 1);
    ASSERT_EQ(query_value(ATTR_UNDO_COUNT), 1u);
    EXPECT_EQ(op_kind(1), uint64_t(ATTR_DISK_TABLE_TYPE));
    EXPECT_EQ(query_value(ATTR_START_SECTOR), 0u); // the disk's root table
    execute_command(ATTR_OP_VIEW, 0);
    d->make_read_only("held by the test");
    execute_command(ATTR_DISK_TABLE_TYPE, uint32_t(type));
    EXPECT_EQ(err(), uint32_t(ERR_DISK_NOT_USABLE));
}

uint32_t announced_total = 0, announced = 0;
uint8_t note_progress(int32_t item, uint8_t phase, uint32_t, uint32_t total)
{
    if (phase == 1 && item) {
        ++announced;
        announced_total = total;
    }
    return 1;
}

// An ext3 partition planned twice before one commit: a pending operation (a shrink or a
// grow in place, a copy to a new partition of the same disk, or a label already
// committed) and then a move right of its result over its own place, or a grow or
// shrink of it where it lies. The second operation is judged before anything is written, from the
// record the plan made of the result, without the block maps the commit will find
// there; the key assertion: what the plan accepts, the commit carries out, files
// intact; what it refuses, it refuses with the text the commit gives when the first
// operation has been carried out, and nothing is written. A volume full from its start
// but for its last 1500 blocks cannot keep its old place whole while it moves right; a
// lightly filled one can. A copy of a single group, compacted, has its data right after
// its inode table, which a grow lengthens with the group (mke2fs made the group as long
// as the volume, so that the copy keeps the table's length): where it lies, the blocks
// there must move to blocks the volume has free, and a full one has too few. A grown
// volume shrunk back within its last group gives up only blocks the grow added.
enum class first_op { SHRINK, GROW, COPY, LABEL_COMMITTED };
enum class second_op { MOVE_RIGHT, GROW, SHRINK };
struct chain_case {
    const char* name;
    uint32_t cylinders; // of the partition at the start
    first_op first;
    uint64_t leave;      // free blocks the filling leaves; 0: no filling
    const char* refusal; // null: the commit carries both out
    second_op second = second_op::MOVE_RIGHT;
    const char* mkfs = ""; // further options of mke2fs
};
void PrintTo(const chain_case& c, std::ostream* os) { *os << c.name; }

constexpr uint32_t CHAIN_HOME = 2 * 1008, CHAIN_CYLINDER = 1008, CHAIN_SHIFT = 8 * CHAIN_CYLINDER;
// Six cylinders of 1 KiB blocks: what a shrink cuts off, or a grow adds.
constexpr uint32_t CHAIN_STEP = 6 * CHAIN_CYLINDER;
const char* const no_room = "too little room free in both places";
const char* const no_room_in_place = "too few of its own blocks are free";

class PlanChain : public Plan, public ::testing::WithParamInterface<chain_case> {
protected:
    void SetUp() override
    {
        Plan::SetUp();
        for (const char* tool : {"mke2fs", "e2fsck", "debugfs", "dumpe2fs"})
            REQUIRE_TOOL(tool);
    }
    uint32_t sectors() const { return GetParam().cylinders * CHAIN_CYLINDER; }
    // Where a copy goes: two cylinders past the partition.
    uint32_t copy_start() const { return CHAIN_HOME + sectors() + 2 * CHAIN_CYLINDER; }
    // The ext3 volume of the row at CHAIN_HOME of `image`, with a tree, and filled from
    // its start to all but `leave` free blocks.
    void make_volume(const std::string& image)
    {
        const chain_case& c = GetParam();
        fixture::make_image(image, copy_start() + sectors() + CHAIN_SHIFT + 2 * CHAIN_CYLINDER);
        fixture::sfdisk_apply(image, "label: dos\nstart=" + std::to_string(CHAIN_HOME) + ", size=" +
                                         std::to_string(sectors()) + ", type=83\n");
        tree = dir.file("tree");
        std::string deep = tree;
        for (int i = 1; i <= 14; ++i)
            deep += "/d" + std::to_string(i);
        ASSERT_TRUE(fixture::run("mkdir -p " + q(deep) + " && head -c 1500000 /dev/urandom > " + q(tree + "/big.bin") +
                                 " && head -c 5000 /dev/urandom > " + q(deep + "/leaf.txt"))
                        .ok());
        const std::string vol = dir.file("vol.img");
        fixture::make_image(vol, sectors());
        ASSERT_TRUE(fixture::run(std::string("mke2fs -q -F -t ext3 -b 1024 -I 128 ") + c.mkfs +
                                 " -O ^resize_inode,^dir_index -E root_owner=0:0 -d " + q(tree) + " " + q(vol) + " 2>&1")
                        .ok());
        if (c.leave) {
            auto free = fixture::run("dumpe2fs -h " + q(vol) + " 2>/dev/null | sed -n 's/^Free blocks: *//p'");
            const uint64_t blocks = std::stoull("0" + free.out);
            ASSERT_GT(blocks, c.leave + 1000);
            // The filling's data and its indirect blocks (one for every 256).
            const std::string filler = dir.file("filler.bin");
            fixture::run("head -c " + std::to_string((blocks - c.leave) * 256 / 257 * 1024) + " /dev/urandom > " +
                         q(filler));
            ASSERT_TRUE(fixture::run("debugfs -w -R " + q("write " + filler + " filler.bin") + " " + q(vol) + " 2>&1").ok());
            std::remove(filler.c_str());
        }
        ASSERT_TRUE(fixture::run("e2fsck -fn " + q(vol) + " >/dev/null 2>&1").ok());
        fixture::run("dd if=" + q(vol) + " of=" + q(image) + " bs=512 seek=" + std::to_string(CHAIN_HOME) +
                     " conv=notrunc,sparse status=none");
        std::remove(vol.c_str());
    }
    // Plans the row's first operation on the partition of `d` (a label is committed at
    // once); the place of the volume it leaves, which the move takes over.
    void plan_first(image_disk* d, uint32_t& start, uint32_t& length)
    {
        const chain_case& c = GetParam();
        start = CHAIN_HOME;
        length = sectors();
        execute_command(ATTR_NO_JOURNAL, 0);
        execute_command(ATTR_ITEM_ID, at(d, CHAIN_HOME)->id());
        switch (c.first) {
        case first_op::LABEL_COMMITTED: {
            char* text = new char[8];
            std::strcpy(text, "MOVED");
            execute_pointer(ATTR_VOLUME_LABEL, text);
            EXPECT_EQ(err(), 0u);
            execute_command(ATTR_NO_JOURNAL, 1);
            commit_journal();
            EXPECT_EQ(err(), 0u) << query_pointer<const char>(ATTR_ERROR_TEXT);
            execute_command(ATTR_NO_JOURNAL, 0);
            return;
        }
        case first_op::COPY:
            start = copy_start();
            execute_command(ATTR_BEGIN_COPY, 0);
            execute_command(ATTR_TARGET_DISK, d->disk_number);
            execute_command(ATTR_COPY_SOURCE_FLAG, 1);
            execute_command(ATTR_START_SECTOR, start);
            break;
        case first_op::SHRINK: case first_op::GROW:
            length += c.first == first_op::GROW ? CHAIN_STEP : -CHAIN_STEP;
            execute_command(ATTR_BEGIN_EDIT, 0);
            break;
        }
        execute_command(ATTR_LENGTH, length);
        EXPECT_EQ(err(), 0u) << query_pointer<const char>(ATTR_ERROR_TEXT);
        execute_command(ATTR_END_EDIT, 0);
        EXPECT_EQ(err(), 0u) << query_pointer<const char>(ATTR_ERROR_TEXT);
    }
    static std::string q(const std::string& s) { return fixture::sh_quote(s); }
    std::string tree;
};

TEST_P(PlanChain, PlanAndCommitAgree)
{
    const chain_case& c = GetParam();
    make_volume(path);
    ASSERT_FALSE(HasFatalFailure());
    const std::string second = dir.file("second.img");
    ASSERT_TRUE(fixture::run("cp --sparse=always " + q(path) + " " + q(second)).ok());
    image_disk* d = open_disk(computer, path);
    uint32_t start = 0, length = 0;
    plan_first(d, start, length);
    ASSERT_FALSE(HasFailure());
    const std::string kept = dir.file("kept.img");
    fixture::run("cp --sparse=always " + q(path) + " " + q(kept));

    // The move right of the first operation's result, or its grow or shrink where it lies.
    const uint32_t to = c.second == second_op::MOVE_RIGHT ? start + CHAIN_SHIFT : start;
    const uint32_t to_length = c.second == second_op::GROW     ? length + CHAIN_STEP
                               : c.second == second_op::SHRINK ? length - CHAIN_STEP
                                                               : length;
    holder* h = at(d, start);
    ASSERT_NE(h, nullptr);
    execute_command(ATTR_ITEM_ID, h->id());
    execute_command(ATTR_BEGIN_EDIT, 0);
    execute_command(ATTR_START_SECTOR, to);
    execute_command(ATTR_LENGTH, to_length);
    bool planned = err() == 0;
    if (planned) {
        execute_command(ATTR_END_EDIT, 0);
        planned = err() == 0;
    }
    const char* says = query_pointer<const char>(ATTR_ERROR_TEXT);
    const std::string plan_says = says ? says : "";
    execute_command(ATTR_NO_JOURNAL, 1);

    if (planned) {
        commit_journal();
        ASSERT_EQ(err(), 0u) << "planned, but the commit failed: " << query_pointer<const char>(ATTR_ERROR_TEXT);
        EXPECT_EQ(c.refusal, nullptr) << "planned what the row cannot do";
        table_test::expect_ext_volume_at(path, dir.path(), to, to_length, "/big.bin", tree + "/big.bin");
        return;
    }
    ASSERT_NE(c.refusal, nullptr) << "the plan refused what the commit carries out: " << plan_says;
    EXPECT_NE(plan_says.find(c.refusal), std::string::npos) << plan_says;
    EXPECT_TRUE(fixture::run("cmp -s " + q(path) + " " + q(kept)).ok()) << "planning wrote the disk";

    // The commit's own verdict: on a copy of the disk, the first operation carried out by
    // the engine, then the move asked of the file-system engine as the commit asks it.
    journal_clear();
    end_edit();
    image_disk* other = open_disk(computer, second);
    plan_first(other, start, length);
    execute_command(ATTR_NO_JOURNAL, 1);
    if (c.first != first_op::LABEL_COMMITTED) {
        commit_journal();
        ASSERT_EQ(err(), 0u) << query_pointer<const char>(ATTR_ERROR_TEXT);
    }
    const std::string done = dir.file("done.img");
    fixture::run("cp --sparse=always " + q(second) + " " + q(done));
    uint8_t touched = 0;
    ErrorRecord* e = move_as_the_commit(other, start, to, length, FS_EXT3, touched, to_length);
    ASSERT_NE(e, nullptr) << "the commit carries out what the plan refused";
    EXPECT_NE(plan_says.find(e->text()), std::string::npos) << "plan: " << plan_says << "\ncommit: " << e->text();
    EXPECT_EQ(touched, 0);
    EXPECT_TRUE(fixture::run("cmp -s " + q(second) + " " + q(done)).ok()) << "a refused commit wrote";
}

const chain_case chain_cases[] = {
    {"ShrinkThenMoveRight", 70, first_op::SHRINK, 0, nullptr},
    {"GrowThenMoveRight", 64, first_op::GROW, 0, nullptr},
    {"CopyThenMoveRight", 64, first_op::COPY, 0, nullptr},
    {"LabelThenMoveRight", 64, first_op::LABEL_COMMITTED, 0, nullptr},
    // The old blocks the move leaves behind, with those under the new metadata and the
    // directory and indirect blocks, outnumber the places free in both.
    {"ShrinkThenMoveRightFilledLow", 136, first_op::SHRINK, 1500 + 6 * 504, no_room},
    {"LabelThenMoveRightFilledLow", 130, first_op::LABEL_COMMITTED, 1500, no_room},
    // The copy, compacted at its new place, is as full from its start as its source.
    {"CopyThenMoveRightFilledLow", 130, first_op::COPY, 1500, no_room},
    {"CopyThenGrowOneGroup", 10, first_op::COPY, 0, nullptr, second_op::GROW, "-g 5040"},
    {"CopyThenGrowOneGroupFilled", 10, first_op::COPY, 20, no_room_in_place, second_op::GROW, "-g 5040"},
    {"GrowThenShrinkWithinTheLastGroup", 70, first_op::GROW, 1500, nullptr, second_op::SHRINK},
};

INSTANTIATE_TEST_SUITE_P(Ext3, PlanChain, ::testing::ValuesIn(chain_cases),
                         [](const ::testing::TestParamInfo<chain_case>& i) { return std::string(i.param.name); });

TEST_F(Plan, PartitionStatesAreRefreshedOverEveryComputerInOneBatch)
{
    fixture::make_image(path, 100000);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=20480, type=83\nstart=22528, size=20480, type=83\n");
    std::string second = dir.file("second.img");
    fixture::make_image(second, 100000);
    fixture::sfdisk_apply(second, "label: dos\nstart=2048, size=40960, type=83\n");
    image_disk* a = open_disk(computer, path);
    auto* other = new vox_computer;
    auto* b = new image_disk;
    ASSERT_TRUE(b->open(second, true, 512, 63, 15));
    b->speed = 10000000;
    b->computer = other;
    other->disks.append(b);
    scan_all_tables(other);
    // The first computer's partitions have states already; only the second's are new.
    ASSERT_NE(state_of(at(a, 2048)), nullptr);
    ASSERT_EQ(state_of(at(b, 2048)), nullptr);
    set_progress_hook(note_progress);
    refresh_partition_states(true);
    set_progress_hook(nullptr);
    EXPECT_EQ(announced, 1u);
    EXPECT_EQ(announced_total, 1u);
    ASSERT_NE(state_of(at(b, 2048)), nullptr);
    EXPECT_TRUE(state_of(at(b, 2048))->entry->inUse);
    EXPECT_TRUE(state_of(at(a, 22528))->entry->inUse);
    delete other;
}

} // namespace
