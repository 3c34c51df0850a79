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
#include "engine/pending.h"
#include "engine/volume_cache.h"
#include "tests/engine/table_helpers.h"

namespace {

using table_test::partition_at;
using table_test::range_sha;

uint32_t err() { return uint32_t(query_value(ATTR_LAST_ERROR)); }

// What the call-backs saw.
struct hook_log {
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    std::vector<int32_t> notices;
    int32_t error_place = 0, error_code = 0;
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
uint8_t note_error(int32_t, int32_t, int32_t place, int32_t code, const char*, uint8_t)
{
    hooks->error_place = place;
    hooks->error_code = code;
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
        if (!fixture::tool_available("sfdisk") || !fixture::tool_available("mkfs.vfat"))
            GTEST_SKIP() << "sfdisk or mkfs.vfat missing";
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

} // namespace
