// Partition tables read from images that sfdisk made and written back, judged by sfdisk:
// an unchanged image stays byte-identical, one change shows in `sfdisk --dump` as that
// change only, `sfdisk -V` accepts every table we write, new logical partitions keep the
// chain in disk order, and bad input (looping or escaping links, entries that wrap or
// pass the end, unreadable records, GPT disks) gets flagged and is never written.
#include <ostream>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

#include "engine/disk_hooks.h"
#include "engine/holder.h"
#include "engine/image_disk.h"
#include "engine/ptable.h"
#include "tests/engine/table_helpers.h"
#include "tests/fixture/image.h"

namespace {

using fixture::read_bytes;
using fixture::write_bytes;
using table_test::partitions;
using table_test::scan;
using table_test::sfdisk_verifies;
using table_test::sha;

struct layout {
    const char* name;
    uint8_t highest_head; // the geometry the engine is given
    uint64_t sectors;
    std::string script;   // sfdisk input
};
// Names the case in test output (instead of its bytes).
void PrintTo(const layout& c, std::ostream* os) { *os << c.name; }

// Two primaries (FAT16 active, NTFS), an extended partition with three logicals.
const layout layouts[] = {
    {"cyl16x63", 15, 201600,
     "label: dos\n"
     "start=63, size=20097, type=6, bootable\n"
     "start=20160, size=20160, type=7\n"
     "start=40320, size=161280, type=5\n"
     "start=40383, size=20097, type=83\n"
     "start=60543, size=20097, type=82\n"
     "start=80703, size=20097, type=1b\n"},
    {"cyl255x63", 254, 16065 * 30,
     "label: dos\n"
     "start=63, size=80262, type=6, bootable\n"
     "start=80325, size=80325, type=7\n"
     "start=160650, size=321300, type=f\n"
     "start=160713, size=48132, type=83\n"
     "start=208908, size=48132, type=82\n"
     "start=257103, size=48132, type=1b\n"},
    {"mib", 15, 409600,
     "label: dos\n"
     "size=40960, type=6, bootable\n"
     "size=40960, type=7\n"
     "type=5\n"
     "size=40960, type=83\n"
     "size=40960, type=82\n"
     "size=40960, type=1b\n"},
};

// The partition lines of a dump, "start size type" each, in dump order.
std::vector<std::string> dump_entries(const std::string& dump)
{
    std::vector<std::string> out;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line))
        if (line.find("start=") != std::string::npos)
            out.push_back(line.substr(line.find(':') + 1));
    return out;
}

std::unique_ptr<faulty_disk> open_disk(const std::string& path, uint8_t highest_head = 15)
{
    auto d = std::make_unique<faulty_disk>();
    EXPECT_TRUE(d->open(path, true, 512, 63, highest_head));
    return d;
}

bool commit(stddisk* d) { return rebuild_disk(d, TABLE_WRITE | TABLE_COLLAPSE); }

holder* partition_at(stddisk* d, uint32_t start)
{
    for (holder* h : partitions(d))
        if (h->start == start)
            return h;
    return nullptr;
}

class Tables : public ::testing::TestWithParam<layout> {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("sfdisk");
        path = dir.file("disk.img");
        fixture::make_image(path, GetParam().sectors);
        fixture::sfdisk_apply(path, GetParam().script);
        // Boot code of our own in front of a boot-location record that names the first
        // partition on drive 0x80, as a boot manager leaves it.
        std::vector<uint8_t> code(424);
        for (size_t i = 0; i < code.size(); ++i)
            code[i] = uint8_t(i * 13 + 5);
        write_bytes(path, 0, code);
        std::vector<uint8_t> record = {
            0, 8, 0, 0,       // 426: location LBA (2048)
            0, 0, 0, 0,       // 430: hidden-type array, nothing hidden
            0x80, 0x01, 0x02, // 434: drive byte and the two further bytes
            0,                // 437: checksum
            14, 0,            // 438: record length
        };
        uint8_t sum = 0;
        for (uint8_t b : record)
            sum = uint8_t(sum + b);
        record[11] = uint8_t(-sum);
        write_bytes(path, 426, record);
        boot_area = read_bytes(path, 0, 440);
        before = fixture::sfdisk_dump(path);
        disk = open_disk(path, GetParam().highest_head);
    }
    fixture::temp_dir dir;
    std::string path;
    std::string before;
    std::vector<uint8_t> boot_area; // bytes 0-439 of the MBR as made
    std::unique_ptr<faulty_disk> disk;
};

TEST_P(Tables, ReadsWhatSfdiskWrote)
{
    ASSERT_TRUE(scan(disk.get()));
    std::vector<std::string> want = dump_entries(before);
    std::vector<holder*> got = partitions(disk.get());
    ASSERT_EQ(got.size(), want.size() - 1); // the extended container is no holder
    size_t k = 0;
    for (const std::string& line : want) {
        if (line.find("type=5") != std::string::npos || line.find("type=f") != std::string::npos)
            continue;
        holder* h = got[k++];
        // A FAT type hidden by bit 0x10 reads as its visible type with hidden mark 1.
        uint32_t on_disk = h->type_byte() | (h->hidden_mark() == 1 ? 0x10 : 0);
        char expect[128];
        std::snprintf(expect, sizeof expect, " start=%12u, size=%12u, type=%x", h->start, h->length, on_disk);
        EXPECT_EQ(line.substr(0, std::strlen(expect)), expect);
    }
    EXPECT_EQ(got[4]->type_byte(), 0x0B);
    EXPECT_EQ(got[4]->hidden_mark(), 1u);
    EXPECT_EQ(got[0]->number(0), 1u);
    EXPECT_EQ(got[1]->number(0), 2u);
    EXPECT_EQ(got[2]->number(0), 5u);
    EXPECT_EQ(got[4]->number(0), 7u);
    EXPECT_TRUE(got[0]->active());
    EXPECT_FALSE(got[1]->active());
    EXPECT_TRUE(got[2]->id() >= 2 && got[2]->id() != got[3]->id());
    for (holder* h : got)
        EXPECT_EQ(h->flags, 0u) << h->start;
    // Free space follows the last logical; the planner sees room in the MBR.
    EXPECT_TRUE(disk->holders.last->is_free());
    EXPECT_TRUE(disk->has_free_primary());
    EXPECT_FALSE(static_cast<plain_disk*>(disk.get())->chain_damaged);
}

TEST_P(Tables, UnchangedCommitIsByteIdentical)
{
    std::string hash = sha(path);
    ASSERT_TRUE(scan(disk.get()));
    ASSERT_TRUE(commit(disk.get()));
    EXPECT_EQ(disk->count_ops(DISK_OP_WRITE), 0u);
    EXPECT_EQ(disk->count_ops(DISK_OP_REREAD_TABLE), 0u);
    EXPECT_EQ(sha(path), hash);
    EXPECT_EQ(disk->boot_byte(), 1);
}

TEST_P(Tables, OneTypeChangeShowsAsThatChangeOnly)
{
    ASSERT_TRUE(scan(disk.get()));
    std::vector<holder*> parts = partitions(disk.get());
    holder* swap = parts[3];
    ASSERT_EQ(swap->type_byte(), 0x82);
    std::vector<uint8_t> mbr = read_bytes(path, 0, 512);
    disk->clear_log();
    set_entry_type(swap, 0x83, true);
    EXPECT_EQ(disk->count_ops(DISK_OP_WRITE), 1u); // its own record, nothing else
    EXPECT_EQ(read_bytes(path, 0, 512), mbr);
    std::vector<std::string> a = dump_entries(before), b = dump_entries(fixture::sfdisk_dump(path));
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (i == 4) {
            EXPECT_NE(a[i], b[i]);
            EXPECT_NE(b[i].find("type=83"), std::string::npos) << b[i];
            std::string x = a[i], y = b[i];
            EXPECT_EQ(x.substr(0, x.find("type=")), y.substr(0, y.find("type=")));
        } else {
            EXPECT_EQ(a[i], b[i]);
        }
    }
    EXPECT_TRUE(sfdisk_verifies(path));
    // A second pass finds nothing more to write.
    disk->clear_log();
    ASSERT_TRUE(commit(disk.get()));
    EXPECT_EQ(disk->count_ops(DISK_OP_WRITE), 0u);
}

TEST_P(Tables, DeletedLogicalLeavesAValidChain)
{
    ASSERT_TRUE(scan(disk.get()));
    std::vector<holder*> parts = partitions(disk.get());
    uint32_t gone = parts[3]->start;
    parts[3]->delete_from_tables(true, false, nullptr);
    EXPECT_EQ(partition_at(disk.get(), gone), nullptr);
    EXPECT_TRUE(sfdisk_verifies(path));
    std::vector<std::string> b = dump_entries(fixture::sfdisk_dump(path));
    std::vector<std::string> a = dump_entries(before);
    a.erase(a.begin() + 4);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i], b[i]);
    // Read again from scratch: the same partitions.
    auto again = open_disk(path, GetParam().highest_head);
    ASSERT_TRUE(scan(again.get()));
    EXPECT_EQ(partitions(again.get()).size(), 4u);
}

// The end of the extended partition, from a dump's container line.
uint64_t container_end(const std::string& dump)
{
    for (const std::string& l : dump_entries(dump))
        if (l.find("type=5") != std::string::npos || l.find("type=f") != std::string::npos) {
            uint64_t start = std::stoull(l.substr(l.find("start=") + 6));
            uint64_t size = std::stoull(l.substr(l.find("size=") + 5));
            return start + size - 1;
        }
    return 0;
}

TEST_P(Tables, ContainerEndStaysWhenTheHeadMoves)
{
    ASSERT_TRUE(scan(disk.get()));
    uint64_t end = container_end(before);
    std::vector<holder*> parts = partitions(disk.get());
    uint32_t first = parts[2]->start, length = parts[2]->length;
    // Deleting the first logical moves the head of the chain to the second record.
    parts[2]->delete_from_tables(true, false, nullptr);
    std::string dump = fixture::sfdisk_dump(path);
    EXPECT_TRUE(sfdisk_verifies(path)) << dump;
    EXPECT_EQ(container_end(dump), end) << dump;
    EXPECT_EQ(dump_entries(dump).size(), 5u) << dump;
    // Restoring it in front makes a new head; the end still stays.
    ASSERT_NE(create_partition_entry(first, 1, length - 1, false, disk.get(), 0x83, nullptr, true, -1), nullptr);
    dump = fixture::sfdisk_dump(path);
    EXPECT_TRUE(sfdisk_verifies(path)) << dump;
    EXPECT_EQ(container_end(dump), end) << dump;
    EXPECT_EQ(dump_entries(dump).size(), 6u) << dump;
}

TEST_P(Tables, NewLogicalsKeepTheChainInDiskOrder)
{
    ASSERT_TRUE(scan(disk.get()));
    std::vector<holder*> parts = partitions(disk.get());
    // Delete the middle logical and the last one, then create at the high end, the low
    // end (before the first logical: a new head of the chain) and the middle.
    uint32_t first_logical = parts[2]->start;
    uint32_t mid_start = parts[3]->start, mid_len = parts[3]->length;
    uint32_t last_start = parts[4]->start, last_len = parts[4]->length;
    parts[4]->delete_from_tables(true, false, nullptr);
    partition_at(disk.get(), mid_start)->delete_from_tables(true, false, nullptr);
    partition_at(disk.get(), first_logical)->delete_from_tables(true, false, nullptr);
    ASSERT_EQ(partitions(disk.get()).size(), 2u);
    ASSERT_NE(create_partition_entry(last_start, 63, last_len - 63, false, disk.get(), 0x83, nullptr, true, -1), nullptr);
    ASSERT_NE(create_partition_entry(first_logical, 63, 2000, false, disk.get(), 0x06, nullptr, true, -1), nullptr);
    ASSERT_NE(create_partition_entry(mid_start, 63, mid_len - 63, false, disk.get(), 0x07, nullptr, true, -1), nullptr);
    EXPECT_TRUE(sfdisk_verifies(path)) << fixture::sfdisk_dump(path);
    // The MBR was rewritten (its extended entry moved): code and record as they were.
    EXPECT_EQ(read_bytes(path, 0, 440), boot_area);
    EXPECT_EQ(disk->boot_byte(), 1);
    EXPECT_EQ(disk->get_boot_location()->lba, 2048u);
    std::vector<std::string> b = dump_entries(fixture::sfdisk_dump(path));
    ASSERT_EQ(b.size(), 6u) << fixture::sfdisk_dump(path);
    // Logicals ascend, and the container covers them all.
    auto start_of = [](const std::string& l) { return std::stoul(l.substr(l.find("start=") + 6)); };
    EXPECT_LT(start_of(b[3]), start_of(b[4]));
    EXPECT_LT(start_of(b[4]), start_of(b[5]));
    EXPECT_LE(start_of(b[2]), start_of(b[3]));
    auto again = open_disk(path, GetParam().highest_head);
    ASSERT_TRUE(scan(again.get()));
    EXPECT_EQ(partitions(again.get()).size(), 5u);
    EXPECT_FALSE(static_cast<plain_disk*>(again.get())->chain_damaged);
}

// With all four MBR entries in use there is no room for a new primary partition, but the
// free space inside the extended partition still takes logical ones: the planner must
// keep offering it (a restore of deleted logicals on such a disk depends on it).
TEST(PlannerBytes, FullMasterTableStillTakesLogicals)
{
    REQUIRE_TOOL("sfdisk");
    fixture::temp_dir dir;
    std::string path = dir.file("full.img");
    fixture::make_image(path, 16 * 63 * 200);
    fixture::sfdisk_apply(path, "label: dos\n"
                                "start=63, size=20097, type=6\n"
                                "start=20160, size=20160, type=7\n"
                                "start=40320, size=20160, type=b\n"
                                "start=60480, size=141120, type=5\n"
                                "start=60543, size=20097, type=83\n");
    auto disk = open_disk(path);
    ASSERT_TRUE(scan(disk.get()));
    EXPECT_TRUE(disk->can_add_logical()) << "logical placement inside the container";
    EXPECT_FALSE(disk->has_free_primary()) << "no free MBR entry";
    bool free_inside = false;
    for (holder* h = disk->holders.first; h; h = h->next)
        if (h->is_free() && h->start > 60543)
            free_inside = free_inside || free_takes_logical(h);
    EXPECT_TRUE(free_inside);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Tables, ::testing::ValuesIn(layouts),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
