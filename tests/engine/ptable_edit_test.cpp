// Sequences of table edits on images that sfdisk made, each judged three ways: sfdisk
// accepts the result, a fresh read of the image gives back exactly the partitions of
// the model that wrote it, and sfdisk lists the same partitions.
#include <ostream>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

#include "engine/image_disk.h"
#include "engine/ptable.h"
#include "tests/engine/table_helpers.h"
#include "tests/fixture/image.h"

namespace {

using table_test::partitions;
using table_test::scan;

struct layout {
    const char* name;
    uint8_t highest_head;
    uint64_t sectors;
    std::string script;
    uint32_t lead; // sectors between a logical's record and the logical (for new ones)
};
// Names the case in test output (instead of its bytes).
void PrintTo(const layout& c, std::ostream* os) { *os << c.name; }

const layout layouts[] = {
    {"cyl16x63", 15, 201600,
     "label: dos\nstart=63, size=20097, type=6\nstart=20160, size=20160, type=7\n"
     "start=40320, size=161280, type=5\nstart=40383, size=20097, type=83\n"
     "start=60543, size=20097, type=82\nstart=80703, size=20097, type=1b\n",
     63},
    {"cyl255x63", 254, 16065 * 30,
     "label: dos\nstart=63, size=80262, type=6\nstart=80325, size=80325, type=7\n"
     "start=160650, size=321300, type=f\nstart=160713, size=48132, type=83\n"
     "start=208908, size=48132, type=82\nstart=257103, size=48132, type=1b\n",
     63},
    // Past the 12-bit cylinder limit of 16-head entries: CHS fields saturate.
    {"cyl16x63_large", 15, 5000 * 1008,
     "label: dos\nstart=63, size=1007937, type=83\nstart=1008000, size=1008000, type=7\n"
     "start=4032000, size=1008000, type=5\nstart=4032063, size=100737, type=83\n"
     "start=4233663, size=100737, type=82\nstart=4435263, size=100737, type=b\n",
     63},
    {"mib", 15, 409600,
     "label: dos\nsize=40960, type=6\nsize=40960, type=7\ntype=5\nsize=40960, type=83\n"
     "size=40960, type=82\nsize=40960, type=1b\n",
     2048},
};

// One partition as both sides see it.
struct entry {
    uint32_t start, length;
    uint8_t type;
    uint32_t mark = 0; // hidden mark (the model's side only)
    bool operator==(const entry&) const = default;
};

// The partitions of a model as read: real types; `on_disk` gives the types written
// (a hidden FAT or NTFS type with bit 0x10, any other hidden type as 0xBB).
std::vector<entry> model_of(stddisk* d, bool on_disk = false)
{
    std::vector<entry> out;
    for (holder* h : partitions(d)) {
        uint8_t t = h->type_byte();
        if (on_disk && h->hidden_mark() == 1)
            t = is_fat_or_ntfs_type(t) ? uint8_t(t | 0x10) : uint8_t(0xBB);
        out.push_back({h->start, h->length, t, on_disk ? 0 : h->hidden_mark()});
    }
    return out;
}

std::vector<entry> sfdisk_list(const std::string& path)
{
    std::vector<entry> out;
    std::istringstream in(fixture::sfdisk_dump(path));
    std::string l;
    while (std::getline(in, l)) {
        if (l.find("start=") == std::string::npos)
            continue;
        entry e{uint32_t(std::stoul(l.substr(l.find("start=") + 6))), uint32_t(std::stoul(l.substr(l.find("size=") + 5))),
                uint8_t(std::stoul(l.substr(l.find("type=") + 5), nullptr, 16))};
        if (e.type != 0x05 && e.type != 0x0F)
            out.push_back(e);
    }
    std::stable_sort(out.begin(), out.end(), [](const entry& a, const entry& b) { return a.start < b.start; });
    return out;
}

std::string show(const std::vector<entry>& v)
{
    std::string s;
    for (const entry& e : v)
        s += std::to_string(e.start) + "+" + std::to_string(e.length) + ":" + std::to_string(e.type) +
             (e.mark ? "h" + std::to_string(e.mark) : "") + " ";
    return s;
}

using edit = std::function<void(stddisk*, uint32_t lead)>;

holder* logical(stddisk* d, size_t n) // n-th logical, from 0
{
    std::vector<holder*> out;
    for (holder* h : partitions(d))
        if (!h->is_primary())
            out.push_back(h);
    return n < out.size() ? out[n] : nullptr;
}

struct scenario {
    const char* name;
    edit run;
};
// Names the case in test output (instead of its bytes).
void PrintTo(const scenario& c, std::ostream* os) { *os << c.name; }

void del(stddisk* d, size_t n) { logical(d, n)->delete_from_tables(true, false, nullptr); }

const scenario scenarios[] = {
    {"delete_first", [](stddisk* d, uint32_t) { del(d, 0); }},
    {"delete_middle", [](stddisk* d, uint32_t) { del(d, 1); }},
    {"delete_last", [](stddisk* d, uint32_t) { del(d, 2); }},
    {"delete_first_two", [](stddisk* d, uint32_t) { del(d, 0); del(d, 0); }},
    {"delete_all_then_create_two",
     [](stddisk* d, uint32_t lead) {
         uint32_t a = logical(d, 0)->start, c = logical(d, 2)->start, len = logical(d, 2)->length;
         del(d, 2);
         del(d, 1);
         del(d, 0);
         ASSERT_NE(create_partition_entry(c, lead, len - lead, false, d, 0x83, nullptr, true, -1), nullptr);
         ASSERT_NE(create_partition_entry(a, lead, len - lead, false, d, 0x07, nullptr, true, -1), nullptr);
     }},
    {"recreate_middle",
     [](stddisk* d, uint32_t) {
         holder* m = logical(d, 1);
         uint32_t s = m->start, l = m->length;
         del(d, 1);
         ASSERT_NE(create_partition_entry(s, 1, l, false, d, 0x0C, nullptr, true, -1), nullptr);
     }},
    {"recreate_first",
     [](stddisk* d, uint32_t) {
         holder* f = logical(d, 0);
         uint32_t s = f->start, l = f->length;
         del(d, 0);
         ASSERT_NE(create_partition_entry(s, 1, l - 1, false, d, 0x83, nullptr, true, -1), nullptr);
     }},
    {"replace_primary",
     [](stddisk* d, uint32_t) {
         holder* p = partitions(d)[1];
         uint32_t s = p->start, l = p->length;
         p->delete_from_tables(true, false, nullptr);
         ASSERT_NE(create_partition_entry(s, 0, l, true, d, 0x83, nullptr, true, -1), nullptr);
     }},
    {"types_and_hiding",
     [](stddisk* d, uint32_t) {
         set_entry_type(logical(d, 0), 0x8e, true);
         // A primary is hidden by bit 0x10 only when it is FAT or NTFS: this MBR has
         // no hidden-type array for other types.
         holder* first = partitions(d)[0];
         EXPECT_EQ(set_hidden_mark(first, 1, true), is_fat_or_ntfs_type(first->type_byte()));
         EXPECT_FALSE(set_hidden_mark(partitions(d)[1], 2, true));
         EXPECT_EQ(partitions(d)[1]->hidden_mark(), 0u);
         set_hidden_mark(logical(d, 1), 1, true);
         partitions(d)[1]->set_active(true);
     }},
};

class Edits : public ::testing::TestWithParam<std::tuple<layout, scenario>> {};

TEST_P(Edits, ModelDiskAndSfdiskAgree)
{
    REQUIRE_TOOL("sfdisk");
    const layout& lay = std::get<0>(GetParam());
    const scenario& sc = std::get<1>(GetParam());
    fixture::temp_dir dir;
    std::string path = dir.file("disk.img");
    fixture::make_image(path, lay.sectors);
    fixture::sfdisk_apply(path, lay.script);
    faulty_disk d;
    ASSERT_TRUE(d.open(path, true, 512, 63, lay.highest_head));
    ASSERT_TRUE(scan(&d));
    sc.run(&d, lay.lead);
    ASSERT_TRUE(rebuild_disk(&d, TABLE_WRITE | TABLE_COLLAPSE));
    std::vector<entry> model = model_of(&d);
    EXPECT_TRUE(table_test::sfdisk_verifies(path)) << fixture::sfdisk_dump(path);
    faulty_disk fresh;
    ASSERT_TRUE(fresh.open(path, false, 512, 63, lay.highest_head));
    ASSERT_TRUE(scan(&fresh));
    EXPECT_FALSE(fresh.chain_damaged);
    EXPECT_EQ(show(model_of(&fresh)), show(model));
    EXPECT_EQ(show(sfdisk_list(path)), show(model_of(&d, true)));
    for (holder* h : partitions(&fresh))
        EXPECT_EQ(h->flags, 0u) << h->start; // no overlaps, nothing outside
}

INSTANTIATE_TEST_SUITE_P(All, Edits, ::testing::Combine(::testing::ValuesIn(layouts), ::testing::ValuesIn(scenarios)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

} // namespace
