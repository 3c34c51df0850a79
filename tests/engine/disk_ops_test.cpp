// The area and whole-disk commands on images made by sfdisk and mkfs: the sector wipe
// of a partition or free region, clearing a disk, copying boot code and geometry from
// another disk, and an application's operation object. Each journalled command is
// planned without a write, recorded as a pending operation with its weight, undone and
// redone, and carried out by the commit; what it wrote is judged by sfdisk, cmp and od,
// and every sector outside its area is compared by digest. A write fault and a stop in
// the middle of a wipe fail the commit: a partly overwritten area is no wipe.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "engine/disk_ops.h"
#include "engine/engine_hooks.h"
#include "engine/external_op.h"
#include "engine/pending.h"
#include "engine/volume_cache.h"
#include "tests/engine/table_helpers.h"
#include "tests/resizer/fat_volume.h"

namespace {

using table_test::partition_at;
using table_test::range_sha;

uint32_t err() { return uint32_t(query_value(ATTR_LAST_ERROR)); }

// What the call-backs saw.
struct hook_log {
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    std::vector<int32_t> notices;
    int32_t error_item = 0, error_place = 0, error_code = 0;
    std::string error_text;
    uint32_t stop_after = 0; // sets the stop flag at this many progress calls (0 never)
};
hook_log* hooks = nullptr;

void note_progress(uint32_t done, uint32_t total)
{
    hooks->progress.emplace_back(done, total);
    if (hooks->stop_after && hooks->progress.size() == hooks->stop_after)
        execute_command(ATTR_STOP, 1);
}
void note_notice(int32_t code) { hooks->notices.push_back(code); }
uint8_t note_error(int32_t, int32_t item, int32_t place, int32_t code, const char* text, uint8_t)
{
    hooks->error_item = item;
    hooks->error_place = place;
    hooks->error_code = code;
    hooks->error_text = text ? text : "";
    return 0;
}

// The bytes od prints for a range, one line for each distinct run ("*" for repeats).
std::string od_lines(const std::string& image, uint64_t start, uint64_t count)
{
    return fixture::run("dd if=" + fixture::sh_quote(image) + " bs=512 skip=" + std::to_string(start) +
                        " count=" + std::to_string(count) + " status=none | od -An -tx1 | cut -c1-12 | uniq")
        .out;
}
const std::string zeros_od = " 00 00 00 00\n*\n";
const std::string ones_od = " ff ff ff ff\n*\n";

// FAT16 at 2048 (p1) and a partition at 22528 (p2); free space from 43008.
const char* layout = "label: dos\nstart=2048, size=20480, type=6\nstart=22528, size=20480, type=83\n";
constexpr uint32_t image_sectors = 80000;

class DiskOps : public table_test::ComputerTest {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("sfdisk");
        REQUIRE_TOOL("mkfs.vfat");
        start(0);
        hooks = &log;
        set_subprogress_hook(note_progress);
        set_notify_hook(note_notice);
        set_error_hook(note_error);
    }
    void TearDown() override
    {
        set_subprogress_hook(nullptr);
        set_notify_hook(nullptr);
        set_error_hook(nullptr);
        hooks = nullptr;
        ComputerTest::TearDown();
        resizer::LinkFSEngine();
    }
    void edit_ended() override { execute_command(ATTR_NO_JOURNAL, 1); }

    template <class Disk = image_disk> Disk* open_disk(const std::string& image, bool writable = true,
                                                        uint8_t highest_head = 15)
    {
        auto* d = new Disk;
        d->speed = 10000000; // measured already: no speed probe in a test
        EXPECT_TRUE(table_test::attach(computer, d, image, writable, highest_head));
        refresh_partition_states(false);
        return d;
    }
    std::string make_layout(const std::string& name, const char* script = layout, uint64_t sectors = image_sectors)
    {
        std::string image = dir.file(name);
        fixture::make_image(image, sectors);
        fixture::sfdisk_apply(image, script);
        return image;
    }
    // The one pending operation the plan holds: its kind and weight.
    void expect_one_operation(uint32_t kind)
    {
        execute_command(ATTR_OP_VIEW, 1);
        ASSERT_EQ(query_value(ATTR_UNDO_COUNT), 1u);
        execute_command(ATTR_OP_CURSOR, 1);
        EXPECT_EQ(query_value(ATTR_OP_KIND), kind);
        EXPECT_GE(query_value(ATTR_OP_WEIGHT), 1u);
        execute_command(ATTR_OP_VIEW, 0);
    }
    // Undo and redo of the whole journal leave the plan as it was.
    void undo_and_redo()
    {
        undo_redo(0, 1, 0);
        execute_command(ATTR_OP_VIEW, 1);
        EXPECT_EQ(query_value(ATTR_UNDO_COUNT), 0u);
        execute_command(ATTR_OP_VIEW, 0);
        undo_redo(1, 1, 0);
        execute_command(ATTR_OP_VIEW, 1);
        EXPECT_EQ(query_value(ATTR_UNDO_COUNT), 1u);
        execute_command(ATTR_OP_VIEW, 0);
    }

    hook_log log;
};

// ---- wipe ------------------------------------------------------------------------------

struct wipe_case {
    const char* name;
    uint32_t passes;
};

void PrintTo(const wipe_case& c, std::ostream* out) { *out << c.name; }

class Wipe : public DiskOps, public ::testing::WithParamInterface<wipe_case> {};

// The pattern: one pass writes zeros; two write 0xff, then zeros. Nothing else changes.
TEST_P(Wipe, OverwritesThePartitionPassByPassAndNothingElse)
{
    const uint32_t passes = GetParam().passes;
    std::string image = make_layout("disk.img");
    fixture::mkfs_into(image, 2048, 20480, "mkfs.vfat -F 16");
    fixture::mkfs_into(image, 22528, 20480, "mkfs.vfat -F 16");
    std::string head = range_sha(image, 0, 2048), tail = range_sha(image, 22528, image_sectors - 22528);
    auto* d = open_disk<faulty_disk>(image);
    ASSERT_EQ(query_value(ATTR_NO_JOURNAL), 1u);
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_ITEM_ID, partition_at(d, 2048)->id());
    execute_command(ATTR_WIPE_PARTITION, passes);
    ASSERT_EQ(err(), 0u);
    // Planned: the partition holds no file system now, and nothing was written.
    EXPECT_EQ(query_value(ATTR_FS_KIND), 0u);
    EXPECT_EQ(d->count_ops(DISK_OP_WRITE), 0u);
    expect_one_operation(ATTR_WIPE_PARTITION);
    // Undone, the partition holds its file system again: the plan never touched the
    // analysis of what is on the disk.
    uint32_t id = partition_at(d, 2048)->id();
    undo_redo(0, 1, 0);
    execute_command(ATTR_NO_JOURNAL, 1);
    execute_command(ATTR_ITEM_ID, id);
    EXPECT_EQ(query_value(ATTR_FS_KIND), uint64_t(FS_FAT16));
    execute_command(ATTR_NO_JOURNAL, 0);
    undo_redo(1, 1, 0);
    execute_command(ATTR_NO_JOURNAL, 1);
    execute_command(ATTR_ITEM_ID, id);
    EXPECT_EQ(query_value(ATTR_FS_KIND), 0u);
    execute_command(ATTR_NO_JOURNAL, 0);
    undo_and_redo();
    EXPECT_EQ(d->count_ops(DISK_OP_WRITE), 0u);

    d->clear_log();
    commit_journal();
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(d->count_sectors(DISK_OP_WRITE), 20480u * passes);
    EXPECT_EQ(od_lines(image, 2048, 20480), zeros_od);
    EXPECT_EQ(range_sha(image, 0, 2048), head);
    EXPECT_EQ(range_sha(image, 22528, image_sectors - 22528), tail);
    EXPECT_EQ(fixture::run("blkid -p -o value -s TYPE --offset " + std::to_string(2048 * 512) + " " +
                           fixture::sh_quote(image))
                  .out,
              "");
    // The progress ends at its total and never goes back.
    ASSERT_FALSE(log.progress.empty());
    EXPECT_EQ(log.progress.back().first, log.progress.back().second);
    EXPECT_EQ(log.progress.back().second, 20480u * passes / 2);
    for (size_t i = 1; i < log.progress.size(); ++i)
        EXPECT_LE(log.progress[i - 1].first, log.progress[i].first);
    EXPECT_EQ(std::count(log.notices.begin(), log.notices.end(), int32_t(ATTR_WIPE_PARTITION)), 1);
}

INSTANTIATE_TEST_SUITE_P(Passes, Wipe, ::testing::Values(wipe_case{"one", 1}, wipe_case{"two", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A write fault in the second pass: lastError 0x18, the commit stops there (the next
// command is not carried out), and what the first pass wrote (0xff) is left.
TEST_F(DiskOps, AWriteFaultFailsTheWipeAndStopsTheCommit)
{
    std::string image = make_layout("disk.img");
    std::string before = fixture::sfdisk_dump(image);
    auto* d = open_disk<faulty_disk>(image);
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_ITEM_ID, partition_at(d, 2048)->id());
    execute_command(ATTR_WIPE_PARTITION, 2);
    execute_command(ATTR_ITEM_ID, partition_at(d, 22528)->id());
    execute_command(ATTR_PART_ACTIVE, 1);
    ASSERT_EQ(err(), 0u);
    d->add_fault({DISK_OP_WRITE, 2048, 1, 0}); // the first pass passes, the second fails
    commit_journal();
    EXPECT_EQ(err(), uint32_t(ERR_WIPE_FAILED));
    EXPECT_EQ(od_lines(image, 2048, 20480), ones_od);
    EXPECT_EQ(fixture::sfdisk_dump(image), before); // not made active
}

// A stop in the middle: no success, the rest of the area and the journal untouched.
TEST_F(DiskOps, AStopInTheMiddleOfAWipeIsNoSuccess)
{
    std::string image = make_layout("disk.img");
    fixture::mkfs_into(image, 2048, 20480, "mkfs.vfat -F 16");
    std::string rest = range_sha(image, 2048 + 1024, 20480 - 1024);
    auto* d = open_disk(image);
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_ITEM_ID, partition_at(d, 2048)->id());
    execute_command(ATTR_WIPE_PARTITION, 1);
    log.stop_after = 3; // the first call is 0; two pieces of 512 sectors are written
    commit_journal();
    EXPECT_EQ(err(), uint32_t(ERR_WIPE_FAILED));
    EXPECT_EQ(od_lines(image, 2048, 1024), zeros_od);
    EXPECT_EQ(range_sha(image, 2048 + 1024, 20480 - 1024), rest);
    execute_command(ATTR_STOP, 0);
}

// A free region is wiped like a partition; refusals name their reason and write nothing.
TEST_F(DiskOps, WipeTakesFreeRegionsAndRefusesWhatItMayNotWrite)
{
    std::string image = make_layout("disk.img");
    fixture::write_bytes(image, 50000 * 512, std::vector<uint8_t>(512, 0x5a));
    auto* d = open_disk(image);
    holder* free_region = nullptr;
    for (holder* h = d->holders.first; h; h = h->next)
        if (h->is_free() && !h->is_table() && h->start > 43008)
            free_region = h;
    ASSERT_NE(free_region, nullptr);
    uint32_t start = free_region->start, length = free_region->length;
    ASSERT_LE(start, 50000u);
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_ITEM_HANDLE, reinterpret_cast<uintptr_t>(free_region));
    execute_command(ATTR_WIPE_PARTITION, 1);
    EXPECT_EQ(err(), 0u);
    execute_command(ATTR_ITEM_ID, partition_at(d, 2048)->id());
    execute_command(ATTR_WIPE_PARTITION, 0); // nothing to do
    EXPECT_EQ(err(), 0u);
    execute_command(ATTR_ITEM_HANDLE, reinterpret_cast<uintptr_t>(d->root_table()));
    execute_command(ATTR_WIPE_PARTITION, 1); // a table is no area
    EXPECT_EQ(err(), uint32_t(ERR_NO_PARTITION));
    commit_journal();
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(od_lines(image, start, length), zeros_od);

    // A disk opened read-only and one guarded by a GUID table are never wiped.
    std::string ro = make_layout("ro.img");
    std::string gpt = make_layout("gpt.img", "label: gpt\nstart=2048, size=20480\n");
    std::string ro_sha = table_test::sha(ro), gpt_sha = table_test::sha(gpt);
    image_disk* read_only = open_disk(ro, false);
    image_disk* guarded = open_disk(gpt);
    ASSERT_FALSE(guarded->writable());
    for (stddisk* disk : {static_cast<stddisk*>(read_only), static_cast<stddisk*>(guarded)}) {
        execute_command(ATTR_DISK_NUMBER, disk->disk_number);
        execute_command(ATTR_NEXT_ITEM, 0);
        while (query_value(ATTR_IS_TABLE) == 1)
            execute_command(ATTR_NEXT_ITEM, 0);
        execute_command(ATTR_WIPE_PARTITION, 1);
        EXPECT_EQ(err(), uint32_t(ERR_DISK_NOT_USABLE)) << disk->disk_number;
        execute_command(ATTR_DISK_CLEAR_PARTITIONS, 1);
        EXPECT_EQ(err(), uint32_t(ERR_DISK_NOT_USABLE)) << disk->disk_number;
    }
    commit_journal();
    EXPECT_EQ(table_test::sha(ro), ro_sha);
    EXPECT_EQ(table_test::sha(gpt), gpt_sha);
}

// ---- clear disk ------------------------------------------------------------------------

// Every partition goes (logical ones and their extended partition too); without a wipe
// the boot code and every sector outside the tables stay.
TEST_F(DiskOps, ClearDiskDeletesEveryPartition)
{
    std::string image = make_layout("disk.img", table_test::chain_script, 201600);
    std::vector<uint8_t> code(440);
    for (size_t i = 0; i < code.size(); ++i)
        code[i] = uint8_t(i * 7 + 1);
    fixture::write_bytes(image, 0, code);
    std::string data = range_sha(image, 63, 40320 - 63);
    image_disk* d = open_disk(image);
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_DISK_NUMBER, d->disk_number);
    execute_command(ATTR_DISK_CLEAR_PARTITIONS, 0);
    ASSERT_EQ(err(), 0u);
    EXPECT_EQ(table_test::partitions(d).size(), 0u);
    EXPECT_EQ(table_test::dump_rows(image).size(), 6u); // planned only
    expect_one_operation(ATTR_DISK_CLEAR_PARTITIONS);
    undo_and_redo();
    commit_journal();
    EXPECT_EQ(err(), 0u);
    EXPECT_TRUE(table_test::dump_rows(image).empty()) << fixture::sfdisk_dump(image);
    EXPECT_TRUE(table_test::sfdisk_verifies(image));
    EXPECT_EQ(fixture::read_bytes(image, 0, 440), code);
    EXPECT_EQ(range_sha(image, 63, 40320 - 63), data);
}

// With passes every sector of the disk is overwritten, and the kernel is told.
TEST_F(DiskOps, ClearDiskWithPassesZeroesTheWholeDisk)
{
    std::string image = make_layout("disk.img", "label: dos\nstart=2048, size=8192, type=6\n", 20000);
    fixture::mkfs_into(image, 2048, 8192, "mkfs.vfat");
    image_disk* d = open_disk(image);
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_DISK_NUMBER, d->disk_number);
    execute_command(ATTR_DISK_CLEAR_PARTITIONS, 2);
    ASSERT_EQ(err(), 0u);
    uint32_t rereads = d->reread_count;
    commit_journal();
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(od_lines(image, 0, 20000), zeros_od);
    EXPECT_GT(d->reread_count, rereads);
    EXPECT_EQ(log.progress.back(), std::make_pair(20000u, 20000u)); // 2 x 20000 halved
}

// A disk of 2^32 - 1 sectors: the counts pass 32 bits. The weight saturates, and the
// progress of a stopped wipe starts at 0 of the halved 64-bit total and never wraps.
TEST_F(DiskOps, ClearingTheLargestDiskCountsInSixtyFourBits)
{
    std::string image = dir.file("large.img");
    fixture::make_image(image, 0xffffffffull);
    fixture::sfdisk_apply(image, "label: dos\nstart=2048, size=20480, type=83\n");
    image_disk* d = open_disk(image);
    ASSERT_EQ(d->last_sector, 0xfffffffeu);
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_DISK_NUMBER, d->disk_number);
    execute_command(ATTR_DISK_CLEAR_PARTITIONS, 2);
    execute_command(ATTR_OP_VIEW, 1);
    execute_command(ATTR_OP_CURSOR, 1);
    EXPECT_EQ(query_value(ATTR_OP_WEIGHT), std::numeric_limits<uint32_t>::max());
    execute_command(ATTR_OP_VIEW, 0);
    // The estimate itself is not cut to 32 bits on its way.
    EXPECT_GT(operation_weight(ATTR_DISK_CLEAR_PARTITIONS, nullptr, nullptr, 0xfffffffeu, 2),
              uint64_t(std::numeric_limits<uint32_t>::max()));
    log.stop_after = 4;
    commit_journal();
    EXPECT_EQ(err(), uint32_t(ERR_WIPE_FAILED));
    ASSERT_EQ(log.progress.size(), 4u);
    for (size_t i = 0; i < log.progress.size(); ++i) {
        EXPECT_EQ(log.progress[i].second, 0xffffffffu); // 2 x (2^32 - 1) sectors halved
        EXPECT_EQ(log.progress[i].first, i * 256u);     // pieces of 512 sectors halved
    }
    EXPECT_EQ(od_lines(image, 0, 1536), ones_od); // the first pass writes 0xff
    execute_command(ATTR_STOP, 0);
}

// ---- boot code and geometry ------------------------------------------------------------

class TwoDisks : public DiskOps {
protected:
    void SetUp() override
    {
        DiskOps::SetUp();
        if (IsSkipped())
            return;
        a_path = make_layout("a.img");
        b_path = make_layout("b.img", "label: dos\nstart=4096, size=8192, type=83\n");
        code.resize(440);
        for (size_t i = 0; i < code.size(); ++i)
            code[i] = uint8_t(i * 13 + 5);
        fixture::write_bytes(a_path, 0, code);
    }
    std::string a_path, b_path;
    std::vector<uint8_t> code;
};

TEST_F(TwoDisks, BootCodeIsCopiedIntoTheMasterBootRecordOnly)
{
    image_disk* a = open_disk(a_path);
    image_disk* b = open_disk(b_path);
    std::string table = fixture::sfdisk_dump(b_path);
    std::vector<uint8_t> own = fixture::read_bytes(b_path, 440, 72);
    std::string rest = range_sha(b_path, 1, image_sectors - 1);
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_DISK_NUMBER, b->disk_number);
    execute_command(ATTR_DISK_COPY_BOOT_CODE, a->disk_number);
    ASSERT_EQ(err(), 0u);
    EXPECT_NE(fixture::read_bytes(b_path, 0, 440), code); // planned only
    expect_one_operation(ATTR_DISK_COPY_BOOT_CODE);
    undo_and_redo();
    uint32_t rereads = b->reread_count;
    commit_journal();
    EXPECT_EQ(err(), 0u);
    EXPECT_TRUE(fixture::run("cmp -n 440 " + fixture::sh_quote(a_path) + " " + fixture::sh_quote(b_path)).ok());
    EXPECT_EQ(fixture::read_bytes(b_path, 440, 72), own); // signature and entries stay
    EXPECT_EQ(fixture::sfdisk_dump(b_path), table);
    EXPECT_EQ(range_sha(b_path, 1, image_sectors - 1), rest);
    EXPECT_GT(b->reread_count, rereads);
}

// The checks every whole-disk copy makes of its source and its target.
TEST_F(TwoDisks, WholeDiskCopiesCheckBothDisks)
{
    image_disk* a = open_disk(a_path);
    image_disk* b = open_disk(b_path);
    std::string c_path = dir.file("c.img");
    fixture::make_image(c_path, 80000, 4096);
    image_disk* wide = new image_disk;
    wide->speed = 10000000;
    ASSERT_TRUE(wide->open(c_path, true, 4096));
    wide->computer = computer;
    computer->disks.append(wide);
    image_disk* ro = open_disk(make_layout("ro.img"), false);
    image_disk* gpt = open_disk(make_layout("gpt.img", "label: gpt\nstart=2048, size=20480\n"));
    struct row {
        stddisk* target;
        uint32_t source;
        int32_t error;
    } rows[] = {
        {b, 0, ERR_DISK_MISMATCH},                  // no disk 0
        {b, 999, ERR_DISK_MISMATCH},                // no such disk
        {b, b->disk_number, ERR_DISK_MISMATCH},     // itself
        {b, wide->disk_number, ERR_DISK_MISMATCH},  // another sector size
        {ro, a->disk_number, ERR_DISK_NOT_USABLE},  // a read-only target
        {gpt, a->disk_number, ERR_DISK_NOT_USABLE}, // a target guarded by a GUID table
    };
    for (uint32_t id :
         {uint32_t(ATTR_DISK_COPY), uint32_t(ATTR_DISK_COPY_BOOT_CODE), uint32_t(ATTR_DISK_COPY_GEOMETRY)})
        for (const row& r : rows) {
            execute_command(ATTR_DISK_NUMBER, r.target->disk_number);
            execute_command(id, r.source);
            EXPECT_EQ(err(), uint32_t(r.error)) << std::hex << id << " " << r.source;
        }
    // A disk copy needs room for every partition and table of the source.
    image_disk* small = open_disk(make_layout("small.img", "label: dos\n", 40000));
    execute_command(ATTR_DISK_NUMBER, small->disk_number);
    execute_command(ATTR_DISK_COPY, a->disk_number);
    EXPECT_EQ(err(), uint32_t(ERR_DISK_MISMATCH));
}

TEST_F(TwoDisks, GeometryIsCopiedOnlyBeforeAnythingIsPlanned)
{
    image_disk* a = open_disk(a_path, true, 254);
    image_disk* b = open_disk(b_path);
    execute_command(ATTR_DISK_NUMBER, b->disk_number);
    ASSERT_EQ(query_value(ATTR_DISK_MAX_HEAD), 15u);
    execute_command(ATTR_DISK_COPY_GEOMETRY, a->disk_number);
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(query_value(ATTR_DISK_MAX_HEAD), 254u);
    EXPECT_EQ(query_value(ATTR_DISK_SECTORS_PER_TRACK), 63u);
    EXPECT_EQ(journal_length(), 0u); // it takes effect at once

    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_ITEM_ID, partition_at(b, 4096)->id());
    execute_command(ATTR_PART_ACTIVE, 1);
    execute_command(ATTR_DISK_NUMBER, a->disk_number);
    execute_command(ATTR_DISK_COPY_GEOMETRY, b->disk_number);
    EXPECT_EQ(err(), uint32_t(ERR_NO_DISK));
    EXPECT_EQ(query_value(ATTR_DISK_MAX_HEAD), 254u);
}

// The copy: the source's tables (with its extended chain) and each partition's data at
// the same place, as far as the processors copy today (sectors without a file system,
// Linux swap). Planned on the model only; the commit writes it all.
TEST_F(TwoDisks, ADiskCopyTakesTheTablesAndThePartitionsData)
{
    REQUIRE_TOOL("mkswap");
    const char* source_layout = "label: dos\nstart=2048, size=8192, type=82\nstart=12288, size=4096, type=83\n"
                                "start=20480, size=20480, type=5\nstart=22528, size=8192, type=83\n";
    std::string src = make_layout("src.img", source_layout);
    fixture::mkfs_into(src, 2048, 8192, "mkswap");
    fixture::run("dd if=/dev/urandom of=" + fixture::sh_quote(src) +
                 " bs=512 seek=12288 count=4096 conv=notrunc status=none");
    fixture::run("dd if=/dev/urandom of=" + fixture::sh_quote(src) +
                 " bs=512 seek=22528 count=8192 conv=notrunc status=none");
    fixture::mkfs_into(b_path, 4096, 8192, "mkswap");
    image_disk* a = open_disk(src);
    image_disk* b = open_disk(b_path);
    std::string target_before = fixture::sfdisk_dump(b_path);
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_DISK_NUMBER, b->disk_number);
    execute_command(ATTR_DISK_COPY, a->disk_number);
    ASSERT_EQ(err(), 0u);
    EXPECT_EQ(table_test::partitions(b).size(), 3u);
    EXPECT_EQ(fixture::sfdisk_dump(b_path), target_before); // planned only
    execute_command(ATTR_OP_VIEW, 1);
    ASSERT_EQ(query_value(ATTR_UNDO_COUNT), 4u);
    for (uint32_t i = 1; i <= 3; ++i) {
        execute_command(ATTR_OP_CURSOR, i);
        EXPECT_EQ(query_value(ATTR_OP_KIND), 0x37u) << i;
    }
    execute_command(ATTR_OP_CURSOR, 4);
    EXPECT_EQ(query_value(ATTR_OP_KIND), uint64_t(ATTR_DISK_COPY));
    execute_command(ATTR_OP_VIEW, 0);

    commit_journal();
    ASSERT_EQ(err(), 0u) << "error call-back: code " << log.error_code << " at " << log.error_place;
    EXPECT_EQ(fixture::sfdisk_dump(b_path), fixture::sfdisk_dump(src));
    EXPECT_TRUE(table_test::sfdisk_verifies(b_path));
    // The raw areas sector for sector; the swap area is written anew with its identity.
    for (auto [start, count] : {std::pair{12288, 4096}, std::pair{22528, 8192}})
        EXPECT_EQ(range_sha(b_path, start, count), range_sha(src, start, count)) << start;
    auto probe = [](const std::string& image, const char* tag) {
        return fixture::run("blkid -p -o value -s " + std::string(tag) + " --offset " + std::to_string(2048 * 512) +
                            " " + fixture::sh_quote(image))
            .out;
    };
    EXPECT_EQ(probe(b_path, "TYPE"), "swap\n");
    EXPECT_EQ(probe(b_path, "UUID"), probe(src, "UUID"));
    EXPECT_EQ(std::count(log.notices.begin(), log.notices.end(), 0x37), 3);
}

// ---- disk copy with file systems -------------------------------------------------------

// FAT16 and ext2 primaries, FAT32, ext3 and ReiserFS logicals in an extended partition.
const char* fs_layout = "label: dos\n"
                        "start=2048, size=40960, type=6\n"
                        "start=43008, size=32768, type=83\n"
                        "start=75776, size=202752, type=5\n"
                        "start=77824, size=81920, type=c\n"
                        "start=161792, size=32768, type=83\n"
                        "start=196608, size=81920, type=83\n";
constexpr uint64_t fs_layout_sectors = 278528; // the extended partition ends the disk

// The ext2/ext3 layout the processor rewrites (128-byte inodes, no reserved descriptor
// blocks, no hashed directories), filled from a tree.
#define ext_options(type) "mke2fs -q -F -t " type " -I 128 -O ^resize_inode,^dir_index -E root_owner=0:0 -d"

struct fs_volume {
    const char* name;
    uint32_t start, count;
    uint32_t kind;
    const char* mkfs;
    const char* checker;
};
const fs_volume fs_volumes[] = {
    {"fat16", 2048, 40960, FS_FAT16, "mkfs.vfat -F 16 -n COPY16", "fsck.fat -n"},
    {"ext2", 43008, 32768, FS_EXT2, ext_options("ext2"), "e2fsck -fn"},
    {"fat32", 77824, 81920, FS_FAT32, "mkfs.vfat -F 32 -n COPY32", "fsck.fat -n"},
    {"ext3", 161792, 32768, FS_EXT3, ext_options("ext3"), "e2fsck -fn"},
    {"reiserfs", 196608, 81920, FS_REISERFS, "mkreiserfs -q -f -l copyreis", "reiserfsck --check --yes -q"},
};

// The tree debugfs reads out of the ext2/ext3 volume at [start, start + count) of an
// image is the tree it was made from.
::testing::AssertionResult same_ext_tree(const std::string& image, const std::string& work, uint32_t start,
                                         uint32_t count, const std::string& tree)
{
    std::string part = work + "/ext.img", out = work + "/ext.out";
    fixture::run("dd if=" + fixture::sh_quote(image) + " of=" + fixture::sh_quote(part) + " bs=512 skip=" +
                 std::to_string(start) + " count=" + std::to_string(count) + " conv=sparse status=none");
    fixture::run("rm -rf " + fixture::sh_quote(out) + " && mkdir " + fixture::sh_quote(out));
    fixture::run("debugfs -R " + fixture::sh_quote("rdump / " + out) + " " + fixture::sh_quote(part) + " 2>/dev/null");
    fixture::run_result diff = fixture::run("diff -r -x lost+found " + fixture::sh_quote(tree) + " " +
                                            fixture::sh_quote(out) + " 2>&1");
    fixture::run("rm -rf " + fixture::sh_quote(part) + " " + fixture::sh_quote(out));
    if (diff.ok())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << diff.out;
}

struct copy_target {
    const char* name;
    uint64_t sectors;
};
void PrintTo(const copy_target& c, std::ostream* out) { *out << c.name; }

class FsDiskCopy : public DiskOps, public ::testing::WithParamInterface<copy_target> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"mkfs.ext3", "mkreiserfs", "reiserfsck", "e2fsck", "debugfs", "fsck.fat", "mcopy"})
            REQUIRE_TOOL(tool);
        DiskOps::SetUp();
    }
    // The source disk: each volume of fs_volumes made and filled.
    std::string make_source()
    {
        std::string image = make_layout("source.img", fs_layout, fs_layout_sectors);
        for (const fs_volume& v : fs_volumes) {
            std::string tree = dir.file(std::string("tree-") + v.name);
            if (v.kind == FS_FAT16 || v.kind == FS_FAT32) {
                fixture::mkfs_into(image, v.start, v.count, v.mkfs);
                fatvolume::populate(image, uint64_t(v.start) * 512, tree, v.kind == FS_FAT32);
            } else if (v.kind == FS_EXT2 || v.kind == FS_EXT3) {
                fixture::run("mkdir -p " + tree + "/sub/deeper && head -c 300000 /dev/urandom > " + tree +
                             "/sub/random.bin && echo " + v.name + " > " + tree + "/sub/deeper/name.txt && " +
                             "head -c 70000 /dev/urandom > " + tree + "/top.bin");
                fixture::mkfs_into(image, v.start, v.count, std::string(v.mkfs) + " " + fixture::sh_quote(tree));
            } else {
                fixture::mkfs_into(image, v.start, v.count, v.mkfs);
            }
        }
        return image;
    }
};

// Every volume passes its checker on the copy and carries the files it was made with;
// the copy's tables are the source's, and the plan wrote nothing.
TEST_P(FsDiskCopy, EachFileSystemIsCopiedWhole)
{
    std::string src = make_source();
    std::string target = make_layout("target.img", "label: dos\nstart=4096, size=8192, type=83\n", GetParam().sectors);
    std::string target_sha = table_test::sha(target), src_sha = table_test::sha(src);
    image_disk* a = open_disk(src);
    image_disk* b = open_disk(target);
    for (const fs_volume& v : fs_volumes) {
        execute_command(ATTR_ITEM_ID, partition_at(a, v.start)->id());
        ASSERT_EQ(query_value(ATTR_FS_KIND), uint64_t(v.kind)) << v.name;
    }
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_DISK_NUMBER, b->disk_number);
    execute_command(ATTR_DISK_COPY, a->disk_number);
    ASSERT_EQ(err(), 0u) << query_pointer<const char>(ATTR_ERROR_TEXT);
    // Planned: the copies are there with their file systems, and nothing is written.
    for (const fs_volume& v : fs_volumes) {
        holder* copy = partition_at(b, v.start);
        ASSERT_NE(copy, nullptr) << v.name;
        execute_command(ATTR_ITEM_ID, copy->id());
        EXPECT_EQ(query_value(ATTR_FS_KIND), uint64_t(v.kind)) << v.name;
    }
    // One copy a partition, then the disk's; each with a weight for the pending dialog.
    execute_command(ATTR_OP_VIEW, 1);
    ASSERT_EQ(query_value(ATTR_UNDO_COUNT), std::size(fs_volumes) + 1);
    for (uint32_t i = 1; i <= std::size(fs_volumes) + 1; ++i) {
        execute_command(ATTR_OP_CURSOR, i);
        EXPECT_EQ(query_value(ATTR_OP_KIND), i <= std::size(fs_volumes) ? 0x37u : uint64_t(ATTR_DISK_COPY)) << i;
        EXPECT_GE(query_value(ATTR_OP_WEIGHT), 1u) << i;
    }
    execute_command(ATTR_OP_VIEW, 0);
    undo_redo(0, 1, 0);
    undo_redo(1, 1, 0);
    EXPECT_EQ(table_test::sha(target), target_sha);

    commit_journal();
    ASSERT_EQ(err(), 0u) << "error call-back: code " << log.error_code << " at " << log.error_place << ": "
                         << log.error_text << " (the copy of item " << log.error_item << ")";
    EXPECT_EQ(fixture::sfdisk_dump(target), fixture::sfdisk_dump(src));
    EXPECT_TRUE(table_test::sfdisk_verifies(target));
    EXPECT_EQ(table_test::sha(src), src_sha); // only read
    for (const fs_volume& v : fs_volumes) {
        SCOPED_TRACE(v.name);
        EXPECT_TRUE(table_test::check_range(target, dir.path(), v.start, v.count, v.checker));
        std::string tree = dir.file(std::string("tree-") + v.name);
        if (v.kind == FS_FAT16 || v.kind == FS_FAT32) {
            fatvolume::judge(target, v.start, v.count, tree, dir.path());
            // The hidden sectors count from the partition's own table: the MBR for a
            // primary, its extended boot record (here the extended partition's first
            // sector) for a logical one.
            std::vector<uint8_t> hidden = fixture::read_bytes(target, uint64_t(v.start) * 512 + 0x1c, 4);
            uint32_t table = v.start < 75776 ? 0 : 75776;
            EXPECT_EQ(hidden[0] | hidden[1] << 8 | hidden[2] << 16 | uint32_t(hidden[3]) << 24, v.start - table);
        } else if (v.kind == FS_EXT2 || v.kind == FS_EXT3) {
            EXPECT_TRUE(same_ext_tree(target, dir.path(), v.start, v.count, tree));
        }
    }
    EXPECT_EQ(std::count(log.notices.begin(), log.notices.end(), 0x37), int(std::size(fs_volumes)));
}

INSTANTIATE_TEST_SUITE_P(Targets, FsDiskCopy,
                         ::testing::Values(copy_target{"same_size", fs_layout_sectors},
                                           copy_target{"larger", 2 * fs_layout_sectors}),
                         [](const auto& info) { return std::string(info.param.name); });

// A volume the processors cannot copy fails the disk copy before a sector of the target
// is written: a kind whose processor offers no copy while planning, with the plan
// unchanged; a ReiserFS volume with a journal of its own (found by the full check) in
// the commit, before the target is cleared. NTFS, once the planning row, is copied now;
// HPFS, the one kind left without a copy, has no tool here to make a volume.
struct refused_copy {
    const char* name;
    const char* mkfs;
    const char* tool;
    bool when_planned; // refused by the plan (else by the commit)
};
void PrintTo(const refused_copy& c, std::ostream* out) { *out << c.name; }

class RefusedDiskCopy : public DiskOps, public ::testing::WithParamInterface<refused_copy> {};

TEST_P(RefusedDiskCopy, NothingOfTheTargetIsWritten)
{
    const refused_copy& rc = GetParam();
    REQUIRE_TOOL(rc.tool);
    std::string src = make_layout("source.img", "label: dos\nstart=2048, size=20480, type=6\n"
                                                "start=22528, size=81920, type=83\n", 110000);
    fixture::mkfs_into(src, 2048, 20480, "mkfs.vfat -F 16");
    fixture::mkfs_into(src, 22528, 81920, rc.mkfs);
    std::string target = make_layout("target.img", "label: dos\nstart=4096, size=8192, type=83\n", 110000);
    std::string target_sha = table_test::sha(target);
    image_disk* a = open_disk(src);
    image_disk* b = open_disk<faulty_disk>(target);
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_DISK_NUMBER, b->disk_number);
    execute_command(ATTR_DISK_COPY, a->disk_number);
    if (rc.when_planned) {
        EXPECT_EQ(err(), uint32_t(ERR_OPERATION_FAILED));
        EXPECT_NE(query_pointer<const char>(ATTR_ERROR_TEXT), nullptr);
        execute_command(ATTR_OP_VIEW, 1);
        EXPECT_EQ(query_value(ATTR_UNDO_COUNT), 0u); // nothing pending
        execute_command(ATTR_OP_VIEW, 0);
        ASSERT_EQ(table_test::partitions(b).size(), 1u); // the plan is as it was
        EXPECT_NE(partition_at(b, 4096), nullptr);
    } else {
        ASSERT_EQ(err(), 0u);
        commit_journal();
        EXPECT_EQ(err(), uint32_t(ERR_OPERATION_FAILED));
        EXPECT_EQ(log.error_place, int32_t(ATTR_DISK_COPY));
        EXPECT_EQ(log.error_code, int32_t(ErrUnsupportedFSVersion)) << log.error_text;
        // The cause stays the engine's error record after the commit.
        EXPECT_EQ(query_value(ATTR_ERROR_CODE), uint64_t(ErrUnsupportedFSVersion));
        EXPECT_EQ(std::string(query_pointer<const char>(ATTR_ERROR_TEXT)), log.error_text);
    }
    EXPECT_EQ(static_cast<faulty_disk*>(b)->count_ops(DISK_OP_WRITE), 0u);
    EXPECT_EQ(table_test::sha(target), target_sha);
}

INSTANTIATE_TEST_SUITE_P(Volumes, RefusedDiskCopy,
                         ::testing::Values(refused_copy{"ext2_of_todays_mke2fs", "mkfs.ext2 -q -F", "mkfs.ext2", false},
                                           refused_copy{"reiserfs_own_journal", "mkreiserfs -q -f -s 513",
                                                        "mkreiserfs", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An NTFS volume is copied with its disk: the copy at the same place passes ntfsfix.
TEST_F(DiskOps, NtfsIsCopiedWithItsDisk)
{
    REQUIRE_TOOL("mkfs.ntfs");
    REQUIRE_TOOL("ntfsfix");
    std::string src = make_layout("source.img", "label: dos\nstart=2048, size=20480, type=6\n"
                                                "start=22528, size=81920, type=7\n", 110000);
    fixture::mkfs_into(src, 2048, 20480, "mkfs.vfat -F 16");
    fixture::mkfs_into(src, 22528, 81920, "mkfs.ntfs -q -F -f");
    std::string target = make_layout("target.img", "label: dos\nstart=4096, size=8192, type=83\n", 110000);
    image_disk* a = open_disk(src);
    image_disk* b = open_disk(target);
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_DISK_NUMBER, b->disk_number);
    execute_command(ATTR_DISK_COPY, a->disk_number);
    ASSERT_EQ(err(), 0u) << query_pointer<const char>(ATTR_ERROR_TEXT);
    commit_journal();
    ASSERT_EQ(err(), 0u) << log.error_text;
    const std::string part = dir.file("ntfs.img");
    fixture::run("dd if=" + fixture::sh_quote(target) + " of=" + fixture::sh_quote(part) +
                 " bs=512 skip=22528 count=81920 status=none");
    auto fix = fixture::run("ntfsfix -n " + fixture::sh_quote(part) + " 2>&1");
    EXPECT_TRUE(fix.ok() && fix.out.find("processed successfully") != std::string::npos) << fix.out;
}

// ---- the application's operation object ------------------------------------------------

struct operation_log {
    int runs = 0, deleted = 0;
    const uint8_t* stop = nullptr;
};

class recorded_operation : public external_operation {
public:
    recorded_operation(operation_log& log, const ErrorRecord* result) : log_(log), result_(result) {}
    ~recorded_operation() override { ++log_.deleted; }
    const ErrorRecord* run(const uint8_t* stop, void (*subprogress)(uint32_t, uint32_t)) override
    {
        ++log_.runs;
        log_.stop = stop;
        subprogress(1, 2);
        return result_;
    }
private:
    operation_log& log_;
    const ErrorRecord* result_;
};

TEST_F(DiskOps, AnOperationObjectIsRunOnceAndDeleted)
{
    image_disk* d = open_disk(make_layout("disk.img"));
    execute_command(ATTR_DISK_NUMBER, d->disk_number);
    struct row {
        const char* name;
        const ErrorRecord* result;
        int32_t error, place;
    } rows[] = {
        {"success", nullptr, 0, 0},
        {"stopped", ErrorRecordOf(ErrCanceled), 0, 0},
        {"failed", ErrorRecordOf(ErrWrite), ERR_CHECK_FAILED, PLACE_EXTERNAL_OPERATION},
    };
    for (const row& r : rows) {
        operation_log ops;
        log = hook_log{};
        execute_pointer(ATTR_EXTERNAL_OPERATION, new recorded_operation(ops, r.result));
        EXPECT_EQ(err(), uint32_t(r.error)) << r.name;
        EXPECT_EQ(ops.runs, 1) << r.name;
        EXPECT_EQ(ops.deleted, 1) << r.name;
        EXPECT_EQ(ops.stop, engine_stop_byte()) << r.name;
        EXPECT_EQ(log.progress, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}})) << r.name;
        EXPECT_EQ(log.error_place, r.place) << r.name;
    }
    EXPECT_EQ(journal_length(), 0u);

    // Null, and a value that names no living object, are refused without a call.
    operation_log ops;
    auto* kept = new recorded_operation(ops, nullptr);
    int not_an_object = 0;
    for (uintptr_t value : {uintptr_t(0), reinterpret_cast<uintptr_t>(&not_an_object),
                            reinterpret_cast<uintptr_t>(kept) + 8}) {
        execute_command(ATTR_EXTERNAL_OPERATION, value);
        EXPECT_EQ(err(), uint32_t(ERR_NO_COMPUTER)) << value;
    }
    EXPECT_EQ(ops.runs, 0);
    delete kept;
    EXPECT_EQ(find_external_operation(reinterpret_cast<uintptr_t>(kept)), nullptr);
}

} // namespace
