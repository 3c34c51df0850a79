// Damaged partition tables, as a user with a damaged disk meets them, on sparse images
// made by sfdisk and a few byte patches: nothing is searched, planned or written past
// the disk's end; a logical partition outside its extended partition or past the end
// makes the chain read-only, so no commit grows a container around it; no commit writes
// an entry that passes the end; a Linux extended partition (0x85) is listed, searched and
// rewritten as a container that keeps its type. Each case is judged by the device log of
// the engine's disk (no access past the end, no write on a damaged chain) and by
// sfdisk --dump (what the commit wrote lies inside the disk). A randomised test feeds the
// same road entries near, at and past the end. Each kind of damage is named by the read;
// a chain that links back to itself ends at the loop and still takes a restore, which
// writes the loop away and nothing but the chain's records (a sector compare).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "engine/computer.h"
#include "engine/edit.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "engine/journal.h"
#include "engine/ptable.h"
#include "tests/engine/table_helpers.h"
#include "tests/undelete/search_helpers.h"
#include "undelete/undelete.h"

namespace {

using table_test::dump_row;
using table_test::dump_rows;
using table_test::entry_bytes;
using table_test::entry_offset;

uint32_t last_error() { return uint32_t(query_value(ATTR_LAST_ERROR)); }

uint32_t get_u32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Every access of the log (read or write, refused or not) lies on the disk.
::testing::AssertionResult log_inside(const faulty_disk& d, uint64_t sectors)
{
    for (const disk_access& a : d.log())
        if (uint64_t(a.lba) + a.count > sectors)
            return ::testing::AssertionFailure()
                   << (a.op == DISK_OP_WRITE ? "write" : "read") << " of " << a.count << " at " << a.lba
                   << " passes the end of " << sectors << " sectors";
    return ::testing::AssertionSuccess();
}

uint32_t writes(const faulty_disk& d) { return d.count_ops(DISK_OP_WRITE); }

// The entries of the table sector at `lba` as the image holds it now name sectors of the
// disk only. The base of its link starts is the start of the extended partition whose
// chain (as the image holds it) reaches the sector.
::testing::AssertionResult table_inside(const std::string& image, uint32_t lba, uint64_t sectors)
{
    std::vector<uint8_t> mbr = fixture::read_bytes(image, 0, 512);
    uint64_t base = 0;
    for (int i = 0; i < 4 && lba != 0 && base == 0; ++i) {
        if (!is_extended_type(mbr[446 + 16 * i + 4]))
            continue;
        uint64_t head = get_u32(mbr, 446 + 16 * i + 8);
        for (uint64_t at = head, steps = 0; at < sectors && steps <= max_chain_depth; ++steps) {
            if (at == lba) {
                base = head;
                break;
            }
            std::vector<uint8_t> r = fixture::read_bytes(image, at * 512, 512);
            uint64_t next = 0;
            for (int k = 0; k < 4 && !next; ++k)
                if (is_extended_type(r[446 + 16 * k + 4]))
                    next = head + get_u32(r, 446 + 16 * k + 8);
            if (next <= at)
                break;
            at = next;
        }
    }
    std::vector<uint8_t> t = fixture::read_bytes(image, uint64_t(lba) * 512, 512);
    for (int i = 0; i < 4; ++i) {
        size_t e = 446 + 16 * size_t(i);
        uint8_t type = t[e + 4];
        uint32_t start = get_u32(t, e + 8), length = get_u32(t, e + 12);
        if (type == 0 && length == 0)
            continue;
        uint64_t first = lba == 0 ? start : (is_extended_type(type) ? base : lba) + start;
        uint64_t last = first + std::max<uint32_t>(length, 1) - 1;
        if (last >= sectors)
            return ::testing::AssertionFailure() << "entry " << i << " of the table at " << lba << " (type "
                                                 << int(type) << ") names " << first << " to " << last;
    }
    return ::testing::AssertionSuccess();
}

// The rows sfdisk lists now that it did not list before lie inside the disk: a damaged
// row that was there stays as it was, the commit added none past the end.
::testing::AssertionResult new_rows_inside(const std::vector<dump_row>& before, const std::vector<dump_row>& after,
                                           uint64_t sectors)
{
    for (const dump_row& r : after)
        if (std::find(before.begin(), before.end(), r) == before.end() && (r.start + r.size > sectors))
            return ::testing::AssertionFailure() << "new row start=" << r.start << " size=" << r.size << " type="
                                                 << r.type << " passes the end of " << sectors << " sectors";
    return ::testing::AssertionSuccess();
}

class search_loop : public undelete_class {};

class DamagedTables : public search_test::SearchFixture<search_loop> {
protected:
    // A computer of its own for the image, which the engine then reads.
    faulty_disk* open_disk()
    {
        journal_clear();
        end_edit();
        delete computer;
        computer = new vox_computer;
        auto* d = new faulty_disk;
        d->speed = 10000000; // measured already: no speed probe in a test
        EXPECT_TRUE(table_test::attach(computer, d, path, true, 15));
        return d;
    }
    // A copy of the disk as it is now, for the sector compare after the commit.
    std::string keep_before()
    {
        const std::string before = dir.file("before.img");
        fixture::run("cp --sparse=always " + fixture::sh_quote(path) + " " + fixture::sh_quote(before));
        return before;
    }
    // The quick search over the disk's free regions; every find is then applied.
    void search_and_apply(stddisk* d)
    {
        search.regions.clear();
        search_test::add_free_regions(search, d);
        search.thorough = 0;
        search.start_search(&search, 1);
        loop.run_all();
        search.apply_all_finds();
    }
    // The partition that starts at `start` is deleted in the plan (journalled); the
    // deletion's lastError (a disk that is never written refuses it).
    uint32_t delete_at(stddisk* d, uint32_t start)
    {
        holder* h = table_test::partition_at(d, start);
        EXPECT_NE(h, nullptr) << start;
        if (!h)
            return ERR_NO_PARTITION;
        execute_command(ATTR_NO_JOURNAL, 0);
        execute_command(ATTR_STEP_MARK, 0);
        execute_command(ATTR_ITEM_ID, h->id());
        execute_command(ATTR_DELETE_PARTITION, 0);
        uint32_t error = last_error();
        execute_command(ATTR_NO_JOURNAL, 1);
        return error;
    }
    // No free region of the disk, rounded or exact, reaches past its last sector.
    void expect_free_space_inside(stddisk* d)
    {
        for (holder* h = d->holders.first; h; h = h->next)
            if (h->is_free()) {
                EXPECT_LE(uint64_t(h->start) + h->length - 1, d->last_sector);
                EXPECT_LE(uint64_t(h->exact_start) + h->exact_length, uint64_t(d->last_sector) + 1);
            }
    }
};

// ---- the reproducers ------------------------------------------------------------------

constexpr uint64_t disk_sectors = 201600; // 200 cylinders of 16 heads and 63 sectors

// The first sectors (boot area, tables, root directory) of a FAT16 volume of `claimed`
// sectors at `start`: the volume claims more than is written.
void fat16_head(const std::string& image, const std::string& dir, uint64_t start, uint64_t claimed)
{
    std::string scratch = dir + "/fat.img";
    fixture::make_image(scratch, claimed);
    fixture::run("PATH=\"$PATH:/sbin:/usr/sbin\" mkfs.vfat -F 16 " + fixture::sh_quote(scratch) + " >/dev/null 2>&1");
    fixture::run("dd if=" + fixture::sh_quote(scratch) + " of=" + fixture::sh_quote(image) + " bs=512 seek=" +
                 std::to_string(start) + " count=2048 conv=notrunc status=none");
    std::remove(scratch.c_str());
}

struct patch {
    uint64_t offset;
    std::vector<uint8_t> bytes;
};

struct damaged_case {
    const char* name;
    std::string script;          // the table sfdisk writes
    std::vector<patch> patches;  // patched in afterwards
    void (*volumes)(const std::string& image, const std::string& dir); // file systems, or none
    int sfdisk_delete;           // the partition sfdisk then deletes (1-based; 0 none)
    uint32_t delete_start;       // 0: search, apply every find, commit; else delete the partition there, commit
    bool damaged;                // the chain must be read as damaged
    bool commit_fails;           // the commit must end with an error
    std::vector<dump_row> after; // sfdisk's rows after the commit; none: the image stays byte for byte
};

void PrintTo(const damaged_case& c, std::ostream* os) { *os << c.name; }

std::string linux_extended_script()
{
    std::string s = table_test::chain_script;
    s.replace(s.find("type=5\n"), 7, "type=85\n");
    return s;
}

const damaged_case damaged_cases[] = {
    // A stale entry past the end beside a deleted FAT16 volume that claims more than the
    // 100,800 sectors left: its free space ends at the disk's end, so it is not found.
    {"stale_entry_past_the_end", "label: dos\nstart=2016, size=20160, type=83\n",
     {{entry_offset(0, 1), entry_bytes(0x07, 300000, 1000)}},
     [](const std::string& image, const std::string& dir) { fat16_head(image, dir, 100800, 150000); }, 0, 0, false,
     false, {}},
    // The same stale entry near 2^32: the search stays on the disk and ends.
    {"stale_entry_near_2_32", "label: dos\nstart=2016, size=20160, type=83\n",
     {{entry_offset(0, 1), entry_bytes(0x07, 0xFFFF0000u, 1000)}},
     [](const std::string& image, const std::string& dir) { fat16_head(image, dir, 100800, 150000); }, 0, 0, false,
     false, {}},
    // A logical partition past the end (and outside its container): deleting another
    // logical rewrites no container around it.
    {"logical_past_the_end", table_test::chain_script, {{entry_offset(60542, 0), entry_bytes(0x82, 491854, 20097)}},
     nullptr, 0, 80703, true, true, {}},
    {"logical_of_huge_length", table_test::chain_script, {{entry_offset(60542, 0), entry_bytes(0x82, 1, 3143477062u)}},
     nullptr, 0, 80703, true, true, {}},
    // The extended partition ends at 100319; the third logical runs on to 100799.
    {"logical_outside_its_container", table_test::chain_script,
     {{entry_offset(0, 2), entry_bytes(0x05, 40320, 60000)}}, nullptr, 0, 40383, true, true, {}},
    // The extended partition passes the end: the master table that names it is not
    // written, not even for a primary's deletion.
    {"extended_past_the_end", table_test::chain_script, {{entry_offset(0, 2), entry_bytes(0x05, 40320, 300000)}},
     nullptr, 0, 63, true, true, {}},
    // A Linux extended partition: its deleted ext2 logical is found and restored.
    {"linux_extended_searched", linux_extended_script(), {},
     [](const std::string& image, const std::string&) {
         fixture::mkfs_into(image, 80703, 20097, "mkfs.ext2 -q -F -b 1024");
     },
     7, 0, false, false,
     {{63, 20097, "6"}, {20160, 20160, "7"}, {40320, 161280, "85"}, {40383, 20097, "83"}, {60543, 20097, "82"},
      {80703, 20097, "83"}}},
    // Deleting its first logical moves the container's start to the next record; the
    // container keeps its type.
    {"linux_extended_rewritten", linux_extended_script(), {}, nullptr, 0, 40383, false, false,
     {{63, 20097, "6"}, {20160, 20160, "7"}, {60542, 141058, "85"}, {60543, 20097, "82"}, {80703, 20097, "83"}}},
};

class DamagedCases : public DamagedTables, public ::testing::WithParamInterface<damaged_case> {};

TEST_P(DamagedCases, NothingReachesPastTheEndOrOntoADamagedChain)
{
    const damaged_case& c = GetParam();
    fixture::make_image(path, disk_sectors);
    fixture::sfdisk_apply(path, c.script);
    if (c.volumes)
        c.volumes(path, dir.path());
    if (c.sfdisk_delete)
        fixture::sfdisk_delete(path, c.sfdisk_delete);
    for (const patch& p : c.patches)
        fixture::write_bytes(path, p.offset, p.bytes);
    std::string hash = table_test::sha(path);
    std::vector<dump_row> before = dump_rows(path);

    faulty_disk* d = open_disk();
    EXPECT_EQ(d->chain_damaged, c.damaged);
    expect_free_space_inside(d);
    if (c.delete_start) {
        EXPECT_EQ(delete_at(d, c.delete_start), 0u);
    } else {
        search_and_apply(d);
        EXPECT_LE(search.probes(), 3u * 2 * 200) << "more probes than the disk's cylinders give";
        for (const found_partition& f : search.finds)
            EXPECT_LE(uint64_t(f.start) + f.length, disk_sectors) << f.start << "+" << f.length;
    }
    bool damaged = d->chain_damaged;
    commit_journal();
    if (c.commit_fails) {
        EXPECT_NE(last_error(), 0u);
    } else {
        EXPECT_EQ(last_error(), 0u);
    }
    EXPECT_TRUE(log_inside(*d, disk_sectors));
    if (damaged || c.after.empty()) {
        EXPECT_EQ(writes(*d), 0u);
        EXPECT_EQ(table_test::sha(path), hash);
    } else {
        EXPECT_EQ(dump_rows(path), c.after) << fixture::sfdisk_dump(path);
        EXPECT_TRUE(table_test::sfdisk_verifies(path)) << fixture::sfdisk_dump(path);
        EXPECT_TRUE(table_test::inside_disk(path, disk_sectors));
    }
    EXPECT_TRUE(new_rows_inside(before, dump_rows(path), disk_sectors));
}

INSTANTIATE_TEST_SUITE_P(Rows, DamagedCases, ::testing::ValuesIn(damaged_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A stale entry past the end keeps the master table from being written: a restore beside
// it cannot be placed until the stale entry is deleted, and then both are committed.
TEST_F(DamagedTables, AStaleEntryIsDeletedBeforeARestoreBesideIt)
{
    fixture::make_image(path, disk_sectors);
    fixture::sfdisk_apply(path, "label: dos\nstart=2016, size=20160, type=83\n");
    fixture::mkfs_into(path, 100800, 50400, "mkfs.vfat -F 16");
    fixture::write_bytes(path, entry_offset(0, 1), entry_bytes(0x07, 300000, 1000));
    faulty_disk* d = open_disk();
    holder* stale = table_test::partition_at(d, 300000);
    ASSERT_NE(stale, nullptr);
    EXPECT_TRUE(stale->flags & HOLDER_OUTSIDE_DISK);
    search_and_apply(d);
    ASSERT_EQ(search.finds.size(), 1u);
    EXPECT_EQ(search.finds[0].start, 100800u);
    EXPECT_EQ(search.finds[0].state, FIND_CONFLICT);
    search.finds[0].state = FIND_NEW;
    EXPECT_FALSE(search.apply_find(search.finds[0]));
    EXPECT_EQ(last_error(), uint32_t(ERR_NO_PLACEMENT));
    EXPECT_EQ(delete_at(d, 300000), 0u);
    ASSERT_TRUE(search.apply_find(search.finds[0]));
    commit_journal();
    EXPECT_EQ(last_error(), 0u);
    EXPECT_TRUE(log_inside(*d, disk_sectors));
    std::vector<dump_row> rows = dump_rows(path);
    ASSERT_EQ(rows.size(), 2u) << fixture::sfdisk_dump(path);
    EXPECT_EQ(rows[0], (dump_row{2016, 20160, "83"}));
    EXPECT_EQ(rows[1].start, 100800u);
    EXPECT_EQ(rows[1].size, 50400u);
    EXPECT_TRUE(table_test::inside_disk(path, disk_sectors));
    EXPECT_TRUE(table_test::sfdisk_verifies(path));
}

// ---- what is wrong, named ---------------------------------------------------------------

// The sectors in which two images of one size differ, in order.
std::vector<uint64_t> changed_sectors(const std::string& a, const std::string& b)
{
    fixture::run_result r = fixture::run("cmp -l " + fixture::sh_quote(a) + " " + fixture::sh_quote(b) +
                                         " | awk '{ print int(($1 - 1) / 512) }' | uniq");
    std::vector<uint64_t> out;
    std::istringstream in(r.out);
    for (uint64_t s; in >> s;)
        out.push_back(s);
    return out;
}

struct named_damage_case {
    const char* name;
    std::vector<patch> patches; // on the chain script, its second logical deleted
    uint32_t damage;            // what the read names
    bool chain_damaged;         // and whether the chain is kept as read
};

void PrintTo(const named_damage_case& c, std::ostream* os) { *os << c.name; }

// The records of the chain: 40320 (the first, its logical at 40383), 80702 (the third
// logical's, at 80703) once the second logical (record 60542) is deleted.
const named_damage_case named_damage_cases[] = {
    {"sound", {}, 0, false},
    // The last record links back to the first.
    {"chain_loops", {{entry_offset(80702, 1), entry_bytes(0x05, 0, 20098)}}, TABLE_DAMAGE_LOOP, false},
    // The last record links to itself.
    {"record_links_to_itself", {{entry_offset(80702, 1), entry_bytes(0x05, 40382, 20098)}}, TABLE_DAMAGE_LOOP,
     false},
    // The NTFS primary's entry runs on into the extended partition.
    {"entries_overlap", {{entry_offset(0, 1), entry_bytes(0x07, 20160, 30000)}}, TABLE_DAMAGE_OVERLAP, false},
    {"extended_past_the_end", {{entry_offset(0, 2), entry_bytes(0x05, 40320, 300000)}}, TABLE_DAMAGE_PAST_END, true},
    {"primary_past_the_end", {{entry_offset(0, 1), entry_bytes(0x07, 300000, 1000)}}, TABLE_DAMAGE_PAST_END, false},
    {"link_past_the_end", {{entry_offset(80702, 1), entry_bytes(0x05, 400000, 1000)}}, TABLE_DAMAGE_PAST_END, true},
    {"record_unreadable", {{80702 * 512 + 510, {0, 0}}}, TABLE_DAMAGE_UNREADABLE, true},
    {"logical_outside_its_container", {{entry_offset(0, 2), entry_bytes(0x05, 40320, 60000)}},
     TABLE_DAMAGE_OUTSIDE, true},
};

class NamedDamage : public DamagedTables, public ::testing::WithParamInterface<named_damage_case> {};

// Each kind of damage is named by the read, and nothing is written by reading it.
TEST_P(NamedDamage, TheReadNamesWhatIsWrong)
{
    const named_damage_case& c = GetParam();
    fixture::make_image(path, disk_sectors);
    fixture::sfdisk_apply(path, table_test::chain_script);
    fixture::sfdisk_delete(path, 6);
    for (const patch& p : c.patches)
        fixture::write_bytes(path, p.offset, p.bytes);
    const std::string hash = table_test::sha(path);
    faulty_disk* d = open_disk();
    EXPECT_EQ(d->table_damage, c.damage);
    EXPECT_EQ(d->chain_damaged, c.chain_damaged);
    EXPECT_EQ(table_damage_of(d), c.damage);
    commit_journal();
    EXPECT_EQ(writes(*d), 0u);
    EXPECT_EQ(table_test::sha(path), hash);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NamedDamage, ::testing::ValuesIn(named_damage_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A chain whose last record links back to the first: the deleted swap area between its
// logicals is found and restored. The commit writes the record before it (its new
// link), its own new record (at its cylinder's start) and the last record, whose loop
// is gone; nothing else. The
// chain sfdisk reads then ends, and the swap area is whole.
TEST_F(DamagedTables, ALoopedChainTakesARestoreAndLosesItsLoop)
{
    REQUIRE_TOOL("mkswap");
    fixture::make_image(path, disk_sectors);
    fixture::sfdisk_apply(path, table_test::chain_script);
    fixture::mkfs_into(path, 60543, 20097, "mkswap -L MSWAP");
    fixture::sfdisk_delete(path, 6);
    fixture::write_bytes(path, entry_offset(80702, 1), entry_bytes(0x05, 0, 20098));
    const std::string before = keep_before();

    faulty_disk* d = open_disk();
    ASSERT_EQ(d->table_damage, uint32_t(TABLE_DAMAGE_LOOP));
    search_and_apply(d);
    ASSERT_EQ(search.finds.size(), 1u);
    EXPECT_EQ(search.finds[0].start, 60543u);
    EXPECT_EQ(search.finds[0].state, FIND_APPLIED);
    EXPECT_EQ(search.finds[0].label, "MSWAP");
    commit_journal();
    ASSERT_EQ(last_error(), 0u);
    EXPECT_TRUE(log_inside(*d, disk_sectors));

    EXPECT_EQ(dump_rows(path), (std::vector<dump_row>{{63, 20097, "6"}, {20160, 20160, "7"}, {40320, 161280, "5"},
                                                      {40383, 20097, "83"}, {60543, 20097, "82"},
                                                      {80703, 20097, "83"}}))
        << fixture::sfdisk_dump(path);
    EXPECT_TRUE(table_test::sfdisk_verifies(path)) << fixture::sfdisk_dump(path);
    EXPECT_NE(fixture::run("blkid -p -O " + std::to_string(60543 * 512) + " " + fixture::sh_quote(path)).out.find(
                  "LABEL=\"MSWAP\""),
              std::string::npos);
    EXPECT_EQ(changed_sectors(before, path), (std::vector<uint64_t>{40320, 60480, 80702}));
}

// The same chain with nothing restored in it: a restore elsewhere on the disk (a
// primary over the deleted NTFS's place) writes the master table and the restored
// volume's boot sector (its hidden sectors) only, and the loop stays as the user left it.
TEST_F(DamagedTables, ALoopedChainIsNotWrittenForAPrimary)
{
    fixture::make_image(path, disk_sectors);
    fixture::sfdisk_apply(path, table_test::chain_script);
    fixture::mkfs_into(path, 20160, 20160, "mkfs.vfat -F 16");
    fixture::sfdisk_delete(path, 6);
    fixture::sfdisk_delete(path, 2);
    fixture::write_bytes(path, entry_offset(80702, 1), entry_bytes(0x05, 0, 20098));
    const std::string before = keep_before();

    faulty_disk* d = open_disk();
    ASSERT_EQ(d->table_damage, uint32_t(TABLE_DAMAGE_LOOP));
    search_and_apply(d);
    ASSERT_EQ(search.finds.size(), 1u);
    EXPECT_EQ(search.finds[0].state, FIND_APPLIED);
    commit_journal();
    ASSERT_EQ(last_error(), 0u);
    EXPECT_EQ(changed_sectors(before, path), (std::vector<uint64_t>{0, 20160}));
    EXPECT_EQ(fixture::read_bytes(path, entry_offset(80702, 1), 16), entry_bytes(0x05, 0, 20098));
}

// The NTFS primary's entry runs on over the first record of the extended partition,
// whose logicals were all deleted (an ext2 the first): the ext2 is found and restored in
// that record, the chain's own, without overlapping anything itself. Only that record is written: the master table with
// its overlapping entry stays as the user left it.
TEST_F(DamagedTables, AnEntryOverTheFirstRecordLeavesItsLogicalRestorable)
{
    fixture::make_image(path, disk_sectors);
    fixture::sfdisk_apply(path, table_test::chain_script);
    fixture::mkfs_into(path, 40383, 20097, "mkfs.ext2 -q -F -b 1024");
    for (int i = 0; i < 3; ++i)
        fixture::sfdisk_delete(path, 5); // every logical: the first record stays, empty
    fixture::write_bytes(path, entry_offset(0, 1), entry_bytes(0x07, 20160, 20200));
    const std::string before = keep_before();

    faulty_disk* d = open_disk();
    ASSERT_EQ(d->table_damage, uint32_t(TABLE_DAMAGE_OVERLAP));
    search_and_apply(d);
    ASSERT_EQ(search.finds.size(), 1u);
    EXPECT_EQ(search.finds[0].start, 40383u);
    EXPECT_EQ(search.finds[0].primary, 0);
    EXPECT_EQ(search.finds[0].state, FIND_APPLIED);
    commit_journal();
    ASSERT_EQ(last_error(), 0u);
    EXPECT_TRUE(log_inside(*d, disk_sectors));
    std::vector<dump_row> rows = dump_rows(path);
    EXPECT_NE(std::find(rows.begin(), rows.end(), dump_row{40383, 20097, "83"}), rows.end())
        << fixture::sfdisk_dump(path);
    EXPECT_EQ(changed_sectors(before, path), (std::vector<uint64_t>{40320}));
    const std::string volume = dir.file("ext2.img");
    ASSERT_TRUE(fixture::copy_bytes(path, 40383ull * 512, 20097ull * 512, volume, 0));
    EXPECT_TRUE(fixture::run("PATH=\"$PATH:/sbin:/usr/sbin\" e2fsck -fn " + fixture::sh_quote(volume) +
                             " >/dev/null 2>&1").ok());
}

// ---- random entries near the end ------------------------------------------------------

constexpr uint32_t small_sectors = 20160; // 20 cylinders of 16 heads and 63 sectors

// A start or a length: small, just inside, at or past the end, or wrapping around 2^32.
uint32_t pick_place(std::mt19937& rng, uint32_t near)
{
    std::uniform_int_distribution<uint32_t> kind(0, 7), small(1, small_sectors / 2), tail(0, 64);
    switch (kind(rng)) {
    case 0: case 1: case 2: return small(rng);
    case 3: return near > 64 ? near - tail(rng) : near;       // just inside
    case 4: return near;                                       // at the end
    case 5: return near + 1 + tail(rng);                       // just past
    case 6: return uint32_t(rng());                            // anywhere, wrapping
    default: return 0xFFFFFFFFu - tail(rng);                   // wrapping
    }
}

TEST_F(DamagedTables, RandomEntriesNearTheEndNeverLeadPastIt)
{
    const uint8_t mbr_types[] = {0x83, 0x83, 0x06, 0x06, 0x07, 0x07, 0x05, 0x0F, 0x85, 0x00};
    const uint8_t data_types[] = {0x83, 0x06, 0x0B, 0x82};
    const uint8_t link_types[] = {0x05, 0x0F, 0x85};
    // A small FAT12 volume whose head is copied to random places (some near the end).
    std::string scratch = dir.file("fat12.img");
    fixture::make_image(scratch, 2016);
    fixture::run("PATH=\"$PATH:/sbin:/usr/sbin\" mkfs.vfat -F 12 " + fixture::sh_quote(scratch) + " >/dev/null 2>&1");
    std::vector<uint8_t> fat = fixture::read_bytes(scratch, 0, 64 * 512);
    uint32_t damaged_runs = 0, gpt_runs = 0, written_runs = 0, finds = 0;
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
        // Each start or length is sound, or one of the damaged kinds (one in five).
        auto place = [&](uint32_t sound, uint32_t near) { return pick(5) ? sound : pick_place(rng, near); };
        fixture::make_image(path, small_sectors);
        std::vector<uint8_t> mbr(512, 0);
        mbr[510] = 0x55;
        mbr[511] = 0xAA;
        std::vector<uint32_t> record_places;
        bool chained = false;
        for (int i = 0; i < 4; ++i) {
            uint8_t type = pick(20) == 0 ? gpt_protective_type : mbr_types[pick(10)];
            uint32_t start = place(1008 * (1 + pick(18)), small_sectors - 1);
            bool container = is_extended_type(type);
            uint32_t sound_length = container && start < small_sectors ? small_sectors - start : 1008 * (1 + pick(3));
            uint32_t length = place(sound_length, start < small_sectors ? small_sectors - start : 1);
            std::vector<uint8_t> e = entry_bytes(type, start, length);
            std::copy(e.begin(), e.end(), mbr.begin() + 446 + 16 * i);
            if (container && !chained && start < small_sectors) {
                // A chain of up to three records, each a data entry and a link to the
                // next (none from the last): sound, or inside, outside or past the
                // container and the disk.
                chained = true;
                uint32_t at = start;
                for (uint32_t k = 0, n = 1 + pick(3); k < n && at < small_sectors; ++k) {
                    std::vector<uint8_t> rec(512, 0);
                    rec[510] = 0x55;
                    rec[511] = 0xAA;
                    uint32_t rel = place(63, small_sectors - at);
                    uint32_t len = place(945, small_sectors - at);
                    std::vector<uint8_t> data = entry_bytes(data_types[pick(4)], rel, len);
                    std::copy(data.begin(), data.end(), rec.begin() + 446);
                    uint32_t next = 0;
                    if (k + 1 < n || pick(5) == 0) {
                        next = place((at - start) + 1008 * (1 + pick(2)), small_sectors);
                        std::vector<uint8_t> link = entry_bytes(link_types[pick(3)], next, 1008);
                        std::copy(link.begin(), link.end(), rec.begin() + 462);
                    }
                    fixture::write_bytes(path, uint64_t(at) * 512, rec);
                    record_places.push_back(at);
                    if (!next || uint64_t(start) + next >= small_sectors)
                        break;
                    at = start + next;
                }
            }
        }
        fixture::write_bytes(path, 0, mbr);
        // The FAT12 head at a track or cylinder start that no record takes.
        for (int k = 0, n = int(pick(3)); k < n; ++k) {
            uint32_t at = 1008 * pick(20) + (pick(2) ? 63 : 0);
            if (at && std::find(record_places.begin(), record_places.end(), at) == record_places.end())
                fixture::write_bytes(path, uint64_t(at) * 512,
                                     std::vector<uint8_t>(fat.begin(), fat.begin() + std::min<size_t>(
                                                                                     fat.size(), (small_sectors - at) * 512)));
        }
        std::string hash = table_test::sha(path);
        std::vector<dump_row> before = dump_rows(path);

        faulty_disk* d = open_disk();
        bool damaged = d->chain_damaged, gpt = d->gpt_protective;
        std::vector<uint32_t> records;
        for (holder* h = d->holders.first; h; h = h->next)
            if (h->is_table() && h->parent)
                records.push_back(h->start);
        expect_free_space_inside(d);
        search_and_apply(d);
        finds += uint32_t(search.finds.size());
        for (const found_partition& f : search.finds)
            EXPECT_LE(uint64_t(f.start) + f.length, small_sectors) << seed;
        std::vector<holder*> parts = table_test::partitions(d);
        if (!parts.empty()) {
            uint32_t error = delete_at(d, parts[pick(uint32_t(parts.size()))]->start);
            EXPECT_TRUE(error == 0 || gpt) << seed << " " << error;
        }
        d->clear_log();
        commit_journal();

        EXPECT_TRUE(log_inside(*d, small_sectors)) << seed;
        std::vector<uint32_t> tables_now = {0}; // as the engine re-read them after the commit
        for (holder* h = d->holders.first; h; h = h->next)
            if (h->is_table())
                tables_now.push_back(h->start);
        damaged_runs += damaged;
        gpt_runs += gpt;
        written_runs += writes(*d) != 0;
        if (gpt) {
            EXPECT_EQ(writes(*d), 0u) << seed;
            EXPECT_EQ(table_test::sha(path), hash) << seed;
        }
        for (const disk_access& a : d->log()) {
            if (a.op != DISK_OP_WRITE || !a.ok)
                continue;
            if (damaged) {
                // Nothing of the chain as read is rewritten.
                EXPECT_EQ(std::find(records.begin(), records.end(), a.lba), records.end()) << seed << " " << a.lba;
            }
            // Every table written names sectors of the disk only.
            if (std::find(tables_now.begin(), tables_now.end(), a.lba) != tables_now.end()) {
                EXPECT_TRUE(table_inside(path, a.lba, small_sectors)) << seed;
            }
        }
        EXPECT_TRUE(new_rows_inside(before, dump_rows(path), small_sectors)) << seed;
        if (::testing::Test::HasFailure())
            break; // one seed's report is enough
    }
    // The seeds give damaged chains, GPT disks and commits that write alike.
    EXPECT_GT(damaged_runs, 5u);
    EXPECT_GT(gpt_runs, 5u);
    EXPECT_GT(written_runs, 10u);
    EXPECT_GT(finds, 5u);
}

} // namespace
