// Bad input and failing disks under the partition-table code: looping and escaping
// links end the chain (an escaping one makes it read-only, a looping one is dropped and
// named), entries that wrap or pass the disk end are
// flagged and invent no free space, an unreadable record never gets its chain cut at the
// next commit, GPT disks are never written, table write errors are reported, and the
// hidden types, boot flags, boot-location record and boot code come back as they were.
#include <ostream>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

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
using table_test::chain_script;

// The records of chain_script.
constexpr uint32_t ebr1 = 40320, ebr2 = 60542, ebr3 = 80702;
constexpr uint64_t disk_sectors = 201600;

holder* table_at(stddisk* d, uint32_t lba)
{
    for (holder* h = d->holders.first; h; h = h->next)
        if (h->is_table() && h->start == lba)
            return h;
    return nullptr;
}

// A link entry of an extended boot record, and a data entry.
std::vector<uint8_t> link_entry(uint32_t relative_start, uint32_t length)
{
    return table_test::entry_bytes(0x05, relative_start, length);
}
std::vector<uint8_t> data_entry(uint8_t type, uint32_t start, uint32_t length)
{
    return table_test::entry_bytes(type, start, length);
}

class Chain : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("sfdisk");
        path = dir.file("disk.img");
        fixture::make_image(path, disk_sectors);
        fixture::sfdisk_apply(path, chain_script);
    }
    std::unique_ptr<faulty_disk> open()
    {
        auto d = std::make_unique<faulty_disk>();
        EXPECT_TRUE(d->open(path, true, 512, 63, 15));
        return d;
    }
    fixture::temp_dir dir;
    std::string path;
};

// One malformed chain a row: what is patched, where the scan must end.
struct bad_chain {
    const char* name;
    uint32_t record;      // the record whose link entry (entry 1) is replaced
    uint32_t relative;    // the new link's start, relative to the first record
    size_t partitions;    // partitions the scan must still find
    bool loops;           // the link leads back into the chain: it is dropped, not kept
};
// Names the case in test output (instead of its bytes).
void PrintTo(const bad_chain& c, std::ostream* os) { *os << c.name; }

class BadChains : public Chain, public ::testing::WithParamInterface<bad_chain> {};

TEST_P(BadChains, EndAndAreNeverRewritten)
{
    const bad_chain& c = GetParam();
    write_bytes(path, uint64_t(c.record) * 512 + 446 + 16, link_entry(c.relative, 100));
    std::string hash = sha(path);
    auto d = open();
    scan(d.get());
    EXPECT_EQ(partitions(d.get()).size(), c.partitions);
    // A loop ends a chain whose records are sound: the records before it stay writable,
    // and the damage is named. An escaping link keeps the chain as read.
    EXPECT_EQ(static_cast<plain_disk*>(d.get())->chain_damaged, !c.loops);
    EXPECT_EQ(table_damage_of(d.get()) & TABLE_DAMAGE_LOOP, c.loops ? uint32_t(TABLE_DAMAGE_LOOP) : 0u);
    holder* t = table_at(d.get(), c.record);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->flags & (c.loops ? HOLDER_LOOP_CUT : HOLDER_BAD_LINK));
    // A change in the MBR is still written; no record of the chain is, not even the one
    // whose loop was dropped.
    d->clear_log();
    set_entry_type(partitions(d.get())[1], 0x27, true);
    for (const disk_access& a : d->log()) {
        if (a.op == DISK_OP_WRITE) {
            EXPECT_EQ(a.lba, 0u);
        }
    }
    EXPECT_EQ(d->count_ops(DISK_OP_WRITE), 1u);
    // Everything but that one type byte is as it was.
    write_bytes(path, 446 + 16 + 4, {0x07});
    EXPECT_EQ(sha(path), hash);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BadChains,
    ::testing::Values(bad_chain{"self_link", ebr1, 0, 3, true},                // first record links to itself
                      bad_chain{"back_link", ebr2, 0, 4, true},                // second links back to the first
                      bad_chain{"outside_container", ebr2, 170000, 4, false},  // past the extended partition
                      bad_chain{"wraps", ebr3, 0xFFFFFFF0u, 5, false}),        // start wraps around 2^32
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Chain, DeepChainIsCapped)
{
    // A chain longer than the cap: the records are written by hand, each a data entry
    // of one sector and a link to the next record two sectors on.
    fixture::make_image(path, disk_sectors);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=190000, type=5\n");
    const uint32_t base = 2048;
    for (uint32_t i = 0; i < max_chain_depth + 20; ++i) {
        uint64_t lba = base + 2 * i;
        write_bytes(path, lba * 512 + 446, data_entry(0x83, 1, 1));
        write_bytes(path, lba * 512 + 462, link_entry(2 * (i + 1), 2));
        write_bytes(path, lba * 512 + 510, {0x55, 0xAA});
    }
    auto d = open();
    scan(d.get());
    EXPECT_LE(partitions(d.get()).size(), size_t(max_chain_depth));
    EXPECT_GE(partitions(d.get()).size(), size_t(max_chain_depth - 1));
    EXPECT_TRUE(static_cast<plain_disk*>(d.get())->chain_damaged);
}

TEST_F(Chain, EntriesThatWrapOrPassTheEndAreFlagged)
{
    // MBR entry 3: one that wraps around 2^32; then one that passes the last sector.
    for (auto entry : {data_entry(0x83, 0xFFFFFF00u, 0x200), data_entry(0x83, 190000, 20000)}) {
        write_bytes(path, 446 + 48, entry);
        auto d = open();
        scan(d.get());
        std::vector<holder*> parts = partitions(d.get());
        holder* bad = nullptr;
        for (holder* h : parts)
            if (h->entry_index == 3 && h->is_primary())
                bad = h;
        ASSERT_NE(bad, nullptr);
        EXPECT_TRUE(bad->flags & HOLDER_OUTSIDE_DISK);
        // No free region starts after it or reaches past the disk.
        for (holder* h = d->holders.first; h; h = h->next)
            if (h->is_free()) {
                EXPECT_LE(uint64_t(h->start) + h->length - 1, d->last_sector);
                EXPECT_TRUE(bad->start > d->last_sector || h->start < bad->start);
            }
    }
}

TEST_F(Chain, UnreadableRecordNeverGetsItsChainCut)
{
    for (int answer : {IO_GIVE_UP, IO_SKIP}) {
        // The second record cannot be read (given up on, or passed over as zeros).
        io_error_hook_fn skip_all = [](uint32_t, uint32_t, uint32_t) { return int(IO_SKIP); };
        set_io_error_hook(answer == IO_SKIP ? skip_all : nullptr);
        auto d = open();
        d->add_fault({DISK_OP_READ, ebr2, 0, 0});
        scan(d.get());
        EXPECT_EQ(partitions(d.get()).size(), 3u) << answer;
        EXPECT_TRUE(static_cast<plain_disk*>(d.get())->chain_damaged);
        holder* t = table_at(d.get(), ebr2);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->flags & (HOLDER_READ_ERROR | HOLDER_NO_SIGNATURE));
        set_entry_type(partitions(d.get())[1], 0x27, true);
        for (const disk_access& a : d->log()) {
            if (a.op == DISK_OP_WRITE) {
                EXPECT_EQ(a.lba, 0u);
            }
        }
        // Read again once the disk behaves: every logical is still there.
        auto again = open();
        scan(again.get());
        EXPECT_EQ(partitions(again.get()).size(), 5u);
        write_bytes(path, 446 + 16 + 4, {0x07});
        set_io_error_hook(nullptr);
    }
}

TEST_F(Chain, TableWriteErrorIsReported)
{
    auto d = open();
    ASSERT_TRUE(scan(d.get()));
    d->add_fault({DISK_OP_WRITE, ebr2, 0, 0});
    holder* swap = partitions(d.get())[3];
    set_entry_type(swap, 0x83, false); // planned only
    swap->parent->set_changed(true);
    EXPECT_FALSE(rebuild_disk(d.get(), TABLE_WRITE));
    EXPECT_TRUE(table_at(d.get(), ebr2)->flags & HOLDER_WRITE_ERROR);
    EXPECT_EQ(read_bytes(path, uint64_t(ebr2) * 512 + 446 + 4, 1)[0], 0x82);
}

TEST_F(Chain, GptDiskIsNeverWritten)
{
    fixture::make_image(path, disk_sectors);
    fixture::sfdisk_apply(path, "label: gpt\nsize=40960, type=L\n");
    std::string hash = sha(path);
    auto d = open();
    scan(d.get());
    EXPECT_TRUE(static_cast<plain_disk*>(d.get())->gpt_protective);
    EXPECT_FALSE(d->writable());
    std::vector<holder*> parts = partitions(d.get());
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->type_byte(), 0xEE);
    EXPECT_FALSE(parts[0]->active());
    set_entry_type(parts[0], 0x07, true);
    EXPECT_EQ(create_partition_entry(100000, 0, 2048, true, d.get(), 0x83, nullptr, true, -1) != nullptr, true);
    EXPECT_FALSE(rebuild_disk(d.get(), TABLE_WRITE));
    EXPECT_EQ(d->count_ops(DISK_OP_WRITE), 0u);
    uint8_t code[440] = {};
    EXPECT_FALSE(write_boot_code(code, d.get(), false));
    EXPECT_EQ(sha(path), hash);
}

TEST_F(Chain, BootFlagsAreKeptAsRead)
{
    // No active entry: the writer invents none.
    write_bytes(path, 446, {0x00});
    auto d = open();
    ASSERT_TRUE(scan(d.get()));
    set_entry_type(partitions(d.get())[1], 0x27, true);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(read_bytes(path, 446 + 16 * i, 1)[0], 0x00) << i;
    // An active entry stays the active one; set_active moves it.
    partitions(d.get())[1]->set_active(true);
    EXPECT_EQ(read_bytes(path, 446 + 16, 1)[0], 0x80);
    EXPECT_EQ(read_bytes(path, 446, 1)[0], 0x00);
    EXPECT_TRUE(sfdisk_verifies(path));
}

TEST_F(Chain, HiddenTypesRoundTrip)
{
    auto d = open();
    ASSERT_TRUE(scan(d.get()));
    std::vector<holder*> parts = partitions(d.get());
    // A FAT primary hides by bit 0x10; a Linux logical by 0xBB and the record's array.
    set_hidden_mark(parts[0], 1, true);
    set_hidden_mark(parts[2], 1, true);
    set_hidden_mark(parts[4], 2, true);
    EXPECT_EQ(read_bytes(path, 446 + 4, 1)[0], 0x16);
    std::vector<uint8_t> r1 = read_bytes(path, uint64_t(ebr1) * 512, 512);
    EXPECT_EQ(r1[446 + 4], 0xBB);
    EXPECT_EQ(r1[430], 0x83); // hidden-type array byte of entry 0
    std::vector<uint8_t> r3 = read_bytes(path, uint64_t(ebr3) * 512, 512);
    EXPECT_EQ(r3[446 + 4], 0x00);
    EXPECT_EQ(r3[430], 0x83);
    for (const auto& r : {r1, r3}) {
        uint8_t sum = 0;
        for (int i = 426; i < 440; ++i)
            sum = uint8_t(sum + r[i]);
        EXPECT_EQ(sum, 0); // the 14-byte record sums to zero
        EXPECT_EQ(r[438], 14);
    }
    auto again = open();
    ASSERT_TRUE(scan(again.get()));
    std::vector<holder*> back = partitions(again.get());
    ASSERT_EQ(back.size(), 5u);
    EXPECT_EQ(back[0]->type_byte(), 0x06);
    EXPECT_EQ(back[0]->hidden_mark(), 1u);
    EXPECT_EQ(back[2]->type_byte(), 0x83);
    EXPECT_EQ(back[2]->hidden_mark(), 1u);
    EXPECT_EQ(back[4]->type_byte(), 0x83);
    EXPECT_EQ(back[4]->hidden_mark(), 2u);
    // sfdisk takes a logical entry of type 0 that keeps its sectors for an empty slot in
    // use: that is what hiding by type 0 writes, and its only complaint.
    EXPECT_EQ(table_test::sfdisk_problems(path), std::vector<std::string>{"Partition 7: empty."});
    ASSERT_TRUE(set_hidden_mark(back[4], 0, true)); // shown again: sfdisk has nothing to say
    EXPECT_TRUE(sfdisk_verifies(path)) << fixture::sfdisk_dump(path);
}

TEST_F(Chain, BootLocationRecordIsKept)
{
    // A 14-byte record in the MBR that names sector 63 on drive 0x80, and boot code.
    std::vector<uint8_t> record = {
        63, 0, 0, 0,    // 426: location LBA
        0, 0, 0, 0,     // 430: hidden-type array
        0x80, 0x12, 0x34, // 434: drive byte and the two further bytes
        0,              // 437: checksum (set below)
        14, 0,          // 438: record length
    };
    uint8_t sum = 0;
    for (uint8_t b : record)
        sum = uint8_t(sum + b);
    record[11] = uint8_t(-sum);
    write_bytes(path, 426, record);
    std::vector<uint8_t> code(424);
    for (size_t i = 0; i < code.size(); ++i)
        code[i] = uint8_t(i * 7 + 1);
    write_bytes(path, 0, code);
    std::vector<uint8_t> mbr = read_bytes(path, 0, 446);
    auto d = open();
    ASSERT_TRUE(scan(d.get()));
    EXPECT_EQ(d->boot_byte(), 1);
    ASSERT_NE(d->get_boot_location(), nullptr);
    EXPECT_EQ(d->get_boot_location()->lba, 63u);
    EXPECT_EQ(d->get_boot_location()->drive, 0x80);
    EXPECT_EQ(d->get_boot_location()->extra[1], 0x34);
    set_entry_type(partitions(d.get())[1], 0x27, true);
    EXPECT_EQ(read_bytes(path, 0, 446), mbr); // code, record and signature unchanged
}

TEST_F(Chain, EmptyRecordCollapsesIntoTheLinkBeforeIt)
{
    // The second record keeps only its link: its data entry is cleared.
    write_bytes(path, uint64_t(ebr2) * 512 + 446, std::vector<uint8_t>(16, 0));
    auto d = open();
    ASSERT_TRUE(scan(d.get()));
    std::vector<holder*> parts = partitions(d.get());
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(table_at(d.get(), ebr2), nullptr); // removed from the tree
    holder* first = table_at(d.get(), ebr1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->changed());
    EXPECT_EQ(first->entries()[1].child->start, ebr3);
    ASSERT_TRUE(rebuild_disk(d.get(), TABLE_WRITE));
    // The first record now links to the third, relative to the container's start.
    std::vector<uint8_t> link = read_bytes(path, uint64_t(ebr1) * 512 + 446 + 16 + 8, 4);
    EXPECT_EQ(uint32_t(link[0] | link[1] << 8 | link[2] << 16 | link[3] << 24), ebr3 - ebr1);
    EXPECT_TRUE(sfdisk_verifies(path));
    auto again = open();
    ASSERT_TRUE(scan(again.get()));
    EXPECT_EQ(partitions(again.get()).size(), 4u);
}

TEST_F(Chain, EmptyExtendedPartitionIsKept)
{
    fixture::make_image(path, disk_sectors);
    fixture::sfdisk_apply(path, "label: dos\nstart=63, size=20097, type=6\nstart=40320, size=161280, type=5\n");
    std::string before = fixture::sfdisk_dump(path);
    auto d = open();
    ASSERT_TRUE(scan(d.get()));
    ASSERT_NE(table_at(d.get(), ebr1), nullptr);
    EXPECT_FALSE(d->root_table()->changed());
    // An unrelated change: the MBR is written, the extended partition stays.
    set_entry_type(partitions(d.get())[0], 0x0E, true);
    std::string after = fixture::sfdisk_dump(path);
    EXPECT_NE(after.find("start=       40320, size=      161280, type=5"), std::string::npos) << after;
    EXPECT_TRUE(sfdisk_verifies(path));
    // A logical partition goes into it, under its first record.
    ASSERT_NE(create_partition_entry(40383, 63, 20097, false, d.get(), 0x83, nullptr, true, -1), nullptr);
    EXPECT_TRUE(sfdisk_verifies(path));
    EXPECT_EQ(read_bytes(path, uint64_t(ebr1) * 512 + 446 + 4, 1)[0], 0x83);
    EXPECT_EQ(read_bytes(path, uint64_t(ebr1) * 512 + 462, 16), std::vector<uint8_t>(16, 0)); // no link
    // A second partition at the same record is refused.
    EXPECT_EQ(create_partition_entry(40400, 80, 100, false, d.get(), 0x83, nullptr, false, -1), nullptr);
    EXPECT_NE(fixture::sfdisk_dump(path).find("start=       40383, size=       20097, type=83"), std::string::npos);
    EXPECT_NE(fixture::sfdisk_dump(path).find("start=       40320, size=      161280, type=5"), std::string::npos);
}

// A commit cut short by a failing write: records are written deepest first and no
// table is written once one failed, so a new record that could not be written is never
// linked. (Moving the head of the chain re-bases every link and cannot be made safe
// against a cut in this format; the tail and the middle can.)
TEST_F(Chain, CommitCutShortLeavesAValidChain)
{
    constexpr uint32_t new_record = 110000;
    for (uint32_t failing : {new_record, ebr3}) {
        fixture::make_image(path, disk_sectors);
        fixture::sfdisk_apply(path, chain_script);
        // What lies where the new record goes: bytes that are no table.
        write_bytes(path, uint64_t(new_record) * 512, std::vector<uint8_t>(512, 0xA5));
        auto d = open();
        ASSERT_TRUE(scan(d.get()));
        d->add_fault({DISK_OP_WRITE, failing, 0, 0});
        // A fourth logical after the third: the third record's link leads to it.
        ASSERT_NE(create_partition_entry(new_record + 63, 63, 10000, false, d.get(), 0x83, nullptr, false, -1),
                  nullptr);
        EXPECT_FALSE(rebuild_disk(d.get(), TABLE_WRITE)) << failing;
        EXPECT_EQ(d->count_ops(DISK_OP_WRITE), failing == new_record ? 2u : 3u) << failing; // whole + retry
        EXPECT_TRUE(sfdisk_verifies(path)) << failing << fixture::sfdisk_dump(path);
        auto again = open();
        ASSERT_TRUE(scan(again.get()));
        EXPECT_FALSE(again->chain_damaged) << failing;
        EXPECT_EQ(partitions(again.get()).size(), 5u) << failing;
        // Once the disk behaves, the same plan completes.
        d->clear_faults();
        EXPECT_TRUE(rebuild_disk(d.get(), TABLE_WRITE)) << failing;
        auto done = open();
        ASSERT_TRUE(scan(done.get()));
        EXPECT_EQ(partitions(done.get()).size(), 6u) << failing;
        EXPECT_TRUE(sfdisk_verifies(path));
    }
}

TEST(BootRecord, ThreeFormsParse)
{
    image_disk d;
    d.geometry = {63, 15, 1000};
    uint8_t s[512] = {};
    // 16-byte form: 424-427 hidden array, 428 drive, 429 LBA, 438 length 16, sum 0.
    s[424] = 0x83;
    s[428] = 0x81;
    s[429] = 0x10;
    s[438] = 16;
    uint8_t sum = 0;
    for (int i = 424; i < 440; ++i)
        sum = uint8_t(sum + s[i]);
    s[437] = uint8_t(-sum);
    parsed_boot_record r = parse_boot_record(s, &d);
    EXPECT_TRUE(r.present && r.has_location && r.has_hidden_array);
    EXPECT_EQ(r.location.lba, 0x10u);
    EXPECT_EQ(r.location.drive, 0x81);
    EXPECT_EQ(r.hidden[0], 0x83);
    // A bad sum: nothing.
    s[437] ^= 1;
    EXPECT_FALSE(parse_boot_record(s, &d).present);
    // Magic form: 0x5678 at 428, drive at 430, CHS at 431-433 (cylinder 2, head 1, sector 1).
    std::memset(s, 0, sizeof s);
    s[428] = 0x78;
    s[429] = 0x56;
    s[430] = 0x80;
    s[431] = 1;
    s[432] = 1;
    s[433] = 2;
    r = parse_boot_record(s, &d);
    EXPECT_TRUE(r.present && r.has_location);
    EXPECT_FALSE(r.has_hidden_array);
    EXPECT_EQ(r.location.lba, uint32_t((2 * 16 + 1) * 63));
}

TEST_F(Chain, BootCodeCopyKeepsTheDiskSignature)
{
    std::vector<uint8_t> sig = {0xDE, 0xAD, 0xBE, 0xEF, 0x5A, 0x5A};
    write_bytes(path, 440, sig);
    std::vector<uint8_t> entries = read_bytes(path, 446, 66);
    auto d = open();
    std::vector<uint8_t> source(446, 0xCC);
    ASSERT_TRUE(write_boot_code(source.data(), d.get(), false));
    EXPECT_EQ(read_bytes(path, 0, 440), std::vector<uint8_t>(440, 0xCC));
    EXPECT_EQ(read_bytes(path, 440, 6), sig);
    EXPECT_EQ(read_bytes(path, 446, 66), entries);
    ASSERT_TRUE(read_disk_signature(d.get()));
    EXPECT_EQ(d->boot_word(), 0xEFBEADDEu);
}

TEST(BlankDisk, FirstTableGetsTheBootCodeTemplate)
{
    REQUIRE_TOOL("sfdisk");
    fixture::temp_dir dir;
    std::string path = dir.file("blank.img");
    fixture::make_image(path, 100000);
    faulty_disk d;
    ASSERT_TRUE(d.open(path, true, 512, 63, 15));
    scan(&d);
    ASSERT_NE(d.root_table(), nullptr);
    EXPECT_TRUE(d.root_table()->flags & HOLDER_NO_SIGNATURE);
    ASSERT_NE(create_partition_entry(2048, 0, 40960, true, &d, 0x83, nullptr, true, -1), nullptr);
    EXPECT_EQ(read_bytes(path, 0, boot_code_template_size),
              std::vector<uint8_t>(boot_code_template(), boot_code_template() + boot_code_template_size));
    EXPECT_TRUE(sfdisk_verifies(path));
    EXPECT_NE(fixture::sfdisk_dump(path).find("start=        2048, size=       40960, type=83"), std::string::npos);
    // A new logical on a disk without an extended partition: linked from entry 1.
    ASSERT_NE(create_partition_entry(50000, 63, 10000, false, &d, 0x07, nullptr, true, -1), nullptr);
    EXPECT_EQ(d.root_table()->entries_[1].type(), 0x05);
    EXPECT_TRUE(sfdisk_verifies(path)) << fixture::sfdisk_dump(path);
    EXPECT_NE(fixture::sfdisk_dump(path).find("start=       50000, size=       10000, type=7"), std::string::npos);
}

TEST(TypeNames, TableAndPredicates)
{
    EXPECT_STREQ(partition_type_name(0x07), "NTFS, HPFS");
    EXPECT_STREQ(partition_type_name(0x00), "Unused");
    EXPECT_STREQ(partition_type_name(0xFF), "Xenix BBT");
    EXPECT_EQ(partition_type_name(0x0D), nullptr);
    EXPECT_EQ(partition_type_name(0x100), nullptr);
    EXPECT_TRUE(is_extended_type(0x0F));
    EXPECT_TRUE(is_extended_type(0x85)); // Linux extended is a container, as the kernel reads it
    EXPECT_TRUE(is_fat16_type(0x0E));
    EXPECT_FALSE(is_fat16_type(0x0B));
    EXPECT_TRUE(same_type_family(0x04, 0x0E));
    EXPECT_FALSE(same_type_family(0x06, 0x0B));
    EXPECT_TRUE(same_fat_type(0x06, 0x0C));
    EXPECT_TRUE(is_data_partition_type(0x42, false));
    EXPECT_FALSE(is_data_partition_type(0x42, true));
    EXPECT_FALSE(is_data_partition_type(0x05, false));
}

} // namespace
