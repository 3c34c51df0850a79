// The holder tree of a disk: holders in sector order with free space between them,
// lookups by id, number and sector, the ordered partition list, table edits (entries,
// marks, preferred index, a full MBR), letters, and the lock logic of volume handlers.
#include <gtest/gtest.h>

#include <memory>

#include "engine/disk_hooks.h"
#include "engine/holder.h"
#include "engine/image_disk.h"
#include "engine/ptable.h"
#include "engine/vol_handler.h"
#include "tests/fixture/image.h"

namespace {

class Holders : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("sfdisk");
        path = dir.file("disk.img");
        fixture::make_image(path, 201600);
        // 16 heads x 63 sectors: a primary, a gap of 20 cylinders, a primary, an
        // extended partition with two logicals and free space at its end.
        fixture::sfdisk_apply(path,
                              "label: dos\n"
                              "start=63, size=20097, type=83\n"
                              "start=40320, size=20160, type=7\n"
                              "start=60480, size=100800, type=5\n"
                              "start=60543, size=20097, type=83\n"
                              "start=80703, size=20097, type=82\n");
        d = std::make_unique<faulty_disk>();
        ASSERT_TRUE(d->open(path, true, 512, 63, 15));
        list.append(d.get());
        register_disk_list(&list);
        ASSERT_TRUE(rebuild_disk(d.get(), TABLE_READ_ONLY));
    }
    void TearDown() override
    {
        unregister_disk_list(&list);
        if (d)
            list.unlink(d.get());
    }
    std::vector<holder*> all() const
    {
        std::vector<holder*> out;
        for (holder* h = d->holders.first; h; h = h->next)
            out.push_back(h);
        return out;
    }
    std::vector<holder*> parts() const
    {
        std::vector<holder*> out;
        for (holder* h : all())
            if (h->is_partition())
                out.push_back(h);
        return out;
    }
    fixture::temp_dir dir;
    std::string path;
    disk_list list;
    std::unique_ptr<faulty_disk> d;
};

TEST_F(Holders, SectorOrderWithFreeSpace)
{
    std::vector<holder*> hs = all();
    for (size_t i = 1; i < hs.size(); ++i)
        EXPECT_LE(hs[i - 1]->start, hs[i]->start);
    // MBR, partition, free, partition, EPBR, logical, EPBR, logical, free (in the
    // container), free (after it).
    ASSERT_GE(hs.size(), 9u);
    EXPECT_TRUE(hs[0]->is_table());
    EXPECT_EQ(hs[0]->number(0), 0u);
    EXPECT_TRUE(hs[2]->is_free());
    // The gap 20160..40319 rounded: start up to a track after a cylinder start (it is
    // one), end down to a cylinder end.
    EXPECT_EQ(hs[2]->start, 20160u);
    EXPECT_EQ(hs[2]->length, 20160u);
    EXPECT_EQ(hs[2]->exact_start, 20160u);
    // Planner bytes: an empty MBR entry (a, c).
    EXPECT_EQ(d->can_add_logical(), 1);
    EXPECT_EQ(d->has_free_primary(), 1);
    EXPECT_TRUE(free_takes_logical(hs[2]));
    EXPECT_TRUE(free_takes_primary(hs[2]));
    EXPECT_FALSE(start_outside(hs[2]));
    EXPECT_FALSE(free_takes_logical(hs[1])); // a partition
    uint64_t free_total = 0;
    for (holder* h : hs)
        if (h->is_free())
            free_total += h->length;
    EXPECT_GT(free_total, 0u);
    // Exact gaps between partitions.
    std::vector<uint32_t> gaps = free_ranges(d.get(), true);
    ASSERT_GE(gaps.size(), 4u);
    EXPECT_EQ(gaps[0], 0u); // before the first partition: the MBR's track
    EXPECT_EQ(gaps[1], 63u);
    EXPECT_EQ(gaps[2], 20160u);
    EXPECT_EQ(gaps[3], 20160u);
    uint64_t sum = 0;
    for (size_t i = 1; i < gaps.size(); i += 2)
        sum += gaps[i];
    EXPECT_EQ(free_ranges_total(d.get(), true), sum);
    // The exact gaps cover what no partition covers: the disk minus the partitions.
    uint64_t used = 0;
    for (holder* h : parts())
        used += h->length;
    EXPECT_EQ(sum, uint64_t(d->last_sector) + 1 - used);
}

// Logical partitions placed off the MiB marks on a disk of 255 heads, a MiB apart: each
// gap between them holds no whole MiB from a mark, yet every one is listed: as it stands,
// or (the last, which holds a cylinder's end) rounded to the cylinders as ever; so is the
// larger gap between the first record and its logical. The 62 sectors between a record and its logical, and the MBR's 2047, are not.
TEST_F(Holders, EveryGapOfAMiBOffTheMarksIsListed)
{
    fixture::make_image(path, 262144);
    fixture::sfdisk_apply(path, "label: dos\nsize=16M, type=6\nstart=34816, type=5\n"
                                "start=36927, size=32768, type=83\nstart=73791, size=32768, type=83\n"
                                "start=110655, size=32768, type=83\nstart=147519, size=32768, type=83\n");
    auto wide = std::make_unique<faulty_disk>();
    ASSERT_TRUE(wide->open(path, true, 512, 63, 254));
    list.append(wide.get());
    ASSERT_TRUE(rebuild_disk(wide.get(), TABLE_READ_ONLY));
    std::vector<std::pair<uint32_t, uint32_t>> gaps;
    for (holder* h = wide->holders.first; h; h = h->next)
        if (h->is_free() && h->start < 180287)
            gaps.push_back({h->start, h->length});
    list.unlink(wide.get());
    EXPECT_EQ(gaps, (std::vector<std::pair<uint32_t, uint32_t>>{
                        {34817, 2110}, {69695, 2048}, {106559, 2048}, {143451, 1134}}));
}

TEST_F(Holders, Lookups)
{
    std::vector<holder*> ps = parts();
    ASSERT_EQ(ps.size(), 4u);
    EXPECT_EQ(find_holder_by_id(0), nullptr);
    for (holder* p : ps) {
        EXPECT_GE(p->id(), 2u);
        EXPECT_EQ(find_holder_by_id(p->id()), p);
    }
    EXPECT_EQ(find_holder_by_number(d.get(), 5, 0), ps[2]);
    EXPECT_EQ(find_holder_by_number(d.get(), 6, 0), ps[3]);
    EXPECT_EQ(find_holder_at(d.get(), 40400, 10), ps[1]);
    EXPECT_EQ(find_holder_at_number(d->disk_number, 70000, 1), ps[2]);
    EXPECT_EQ(find_disk_by_number(d->disk_number), d.get());
    EXPECT_EQ(next_holder(ps[3], true), ps[3]->next);
    EXPECT_EQ(next_holder(d->holders.last, true), nullptr);
    EXPECT_TRUE(ranges_overlap(0, 10, 9, 1));
    EXPECT_FALSE(ranges_overlap(0, 10, 10, 1));
    EXPECT_FALSE(ranges_overlap(5, 0, 0, 10));
    // Plan ids are distinct from read ids.
    uint32_t a = next_plan_id(), b = next_read_id();
    EXPECT_NE(a, b);
    EXPECT_GE(a, 2u);
}

TEST_F(Holders, OrderedListPerDisk)
{
    list_settings s;
    s.sort_mode = 3;
    s.descending = 1;
    ordered_list out;
    partition_order_list(out, s);
    ASSERT_NE(out.first, nullptr);
    uint32_t n = 0;
    for (holder* h = out.first; h && h->next_listed; h = h->next_listed, ++n)
        EXPECT_GE(h->start, h->next_listed->start);
    EXPECT_EQ(out.count, n + 1);
    // Tables outside the MBR stay out unless asked for; free space on request.
    s.no_free_space = 1;
    partition_order_list(out, s);
    for (holder* h = out.first; h; h = h->next_listed) {
        EXPECT_FALSE(h->is_free());
        EXPECT_FALSE(h->is_table() && h->parent);
    }
    // By length, ties by start.
    s.sort_mode = 4;
    s.descending = 0;
    s.no_free_space = 0;
    partition_order_list(out, s);
    for (holder* h = out.first; h && h->next_listed; h = h->next_listed)
        EXPECT_LE(h->length, h->next_listed->length);
    // An unknown mode only counts.
    s.sort_mode = 9;
    partition_order_list(out, s);
    EXPECT_EQ(out.first, nullptr);
    EXPECT_GT(out.count, 0u);
}

TEST_F(Holders, TableEdits)
{
    std::vector<holder*> ps = parts();
    // A primary into the free MBR entry (3), placed at preferred index 0: the
    // entries shift and their children learn the new index.
    partition_holder* p = create_partition_entry(20160, 0, 20160, true, d.get(), 0x0C, nullptr, false, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->entry_index, 0u);
    EXPECT_EQ(ps[0]->entry_index, 1u);
    EXPECT_EQ(d->root_table()->entries_[0].type(), 0x0C);
    EXPECT_EQ(d->count_ops(DISK_OP_WRITE), 0u); // planned only
    EXPECT_GE(p->id(), 2u);
    // All four entries used: no more primaries, nothing changes.
    EXPECT_EQ(create_partition_entry(190000, 0, 1000, true, d.get(), 0x83, nullptr, false, -1), nullptr);
    // Moving an entry.
    move_entry(p, 3, false);
    EXPECT_EQ(p->entry_index, 3u);
    EXPECT_EQ(d->root_table()->entries_[3].child, p);
    // Marking a logical as removed: its EPBR follows, the rebuild leaves it unlisted.
    holder* logical = find_holder_by_number(d.get(), 6, 0);
    ASSERT_NE(logical, nullptr);
    holder* epbr = logical->parent;
    logical->set_marked(true);
    EXPECT_EQ(logical->removal, removal_mark::removed);
    EXPECT_EQ(epbr->removal, removal_mark::removed);
    EXPECT_FALSE(d->holders.contains(logical));
    logical->set_marked(false);
    EXPECT_EQ(epbr->removal, removal_mark::none);
    EXPECT_TRUE(d->holders.contains(logical));
}

TEST_F(Holders, LettersAndNumbers)
{
    holder* p = parts()[0];
    uint8_t counter = 'Y';
    p->assign_letter(0, counter, 1);
    EXPECT_EQ(p->letter(0), 'Y');
    p->assign_letter(1, counter, 2);
    EXPECT_EQ(p->letter(1), 'Z');
    p->assign_letter(2, counter, 3);
    EXPECT_EQ(p->letter(2), 0x7F); // past 'Z'
    EXPECT_EQ(p->letter_value(1), 2u);
    EXPECT_EQ(find_holder_by_letter(&list, 'Z', 1), p);
    p->clear_numbers();
    EXPECT_EQ(p->number(0), 0xFFFFu);
    EXPECT_EQ(p->letter(0), 0x7F);
    uint32_t counters[3] = {4, 5, 6};
    p->take_number(1, counters);
    EXPECT_EQ(p->number(1), 5u);
    EXPECT_EQ(counters[1], 6u);
    EXPECT_EQ(holder(d.get(), 0, 1, 0, nullptr).letter(0), 0x20);
}

// A volume handler whose lock succeeds or fails as the test says.
class test_handler : public vol_handler {
public:
    using vol_handler::vol_handler;
    vol_handler* clone() const override { return nullptr; }
    bool is_open() const override { return open; }
    uint8_t letter() const override { return letter_; }
    void set_letter(uint8_t l) override { letter_ = l; }
    uint32_t kind() const override { return 1; }
    void volume_back(holder*) override { ++backs; }
    void volume_gone() override { ++gones; }
    bool try_lock() override { return lock_ok || --fails_left < 0; }
    bool try_lock_exclusive() override { return lock_ok; }
    bool apply_letter() override { return false; }
    void refresh() override { ++refreshes; }
    void unlock() override { ++unlocks; }
    uint32_t state() const override { return 7; }
    bool open = true;
    bool lock_ok = true;
    int fails_left = 0;
    uint8_t letter_ = 0;
    int backs = 0, gones = 0, refreshes = 0, unlocks = 0;
};

std::vector<int> busy_answers;
int busy_hook(void*, uint32_t, const char32_t*)
{
    int a = busy_answers.empty() ? 1 : busy_answers.front();
    if (!busy_answers.empty())
        busy_answers.erase(busy_answers.begin());
    return a;
}

TEST(VolumeHandler, LockStateMachine)
{
    reset_busy_counts();
    vol_peer peer;
    test_handler h(&peer);
    EXPECT_EQ(peer.handler, &h);
    // Exclusive together with another bit is refused.
    EXPECT_FALSE(h.acquire(VOL_EXCLUSIVE | VOL_WRITE, nullptr, true));
    // A plain write lock.
    EXPECT_TRUE(h.acquire(VOL_WRITE, nullptr, true));
    EXPECT_EQ(h.lock_flags, uint32_t(VOL_WRITE));
    EXPECT_EQ(peer.lock_flags, uint32_t(VOL_WRITE));
    EXPECT_TRUE(peer.write_requested);
    // Held shared/write without busy: no exclusive lock.
    EXPECT_FALSE(h.acquire(VOL_EXCLUSIVE, nullptr, true));
    EXPECT_EQ(h.release(VOL_WRITE), 0u);
    EXPECT_EQ(h.unlocks, 1);
    // A lock that fails: the user's answers decide.
    set_volume_busy_hook(busy_hook);
    h.lock_ok = false;
    h.fails_left = 1 << 30;
    busy_answers = {1};
    EXPECT_FALSE(h.acquire(VOL_WRITE, nullptr, false));
    busy_answers = {6, 3};
    EXPECT_TRUE(h.acquire(VOL_WRITE, nullptr, false));
    EXPECT_EQ(h.refreshes, 1);
    EXPECT_TRUE(h.forced);
    h.release(VOL_WRITE);
    busy_answers = {4};
    EXPECT_TRUE(h.acquire(VOL_WRITE, nullptr, false));
    EXPECT_EQ(busy_volume_count(), 1u);
    EXPECT_TRUE(h.lock_flags & VOL_BUSY);
    // Releasing a busy handler down to the busy bit clears it and the counters.
    h.release(VOL_WRITE);
    EXPECT_EQ(h.lock_flags, 0u);
    EXPECT_EQ(busy_volume_count(), 0u);
    set_volume_busy_hook(nullptr);
    // Retry (5) until the lock succeeds.
    test_handler g;
    g.lock_ok = false;
    g.fails_left = 2;
    set_volume_busy_hook(busy_hook);
    busy_answers = {5, 5};
    EXPECT_TRUE(g.acquire(VOL_WRITE, nullptr, true));
    EXPECT_EQ(g.lock_flags, uint32_t(VOL_WRITE));
    set_volume_busy_hook(nullptr);
    EXPECT_EQ(get_volume_progress()->total, 0u); // closed after the step
}

TEST_F(Holders, HandlersOnPartitions)
{
    auto* p = static_cast<partition_holder*>(parts()[1]);
    EXPECT_EQ(p->volume_state(), 2u);
    EXPECT_TRUE(p->lock_volume(VOL_WRITE));
    auto* h = new test_handler;
    p->set_partition_state(true, std::unique_ptr<vol_handler>(h), 'E');
    EXPECT_EQ(p->volume_handler(), h);
    EXPECT_EQ(h->letter(), 'E');
    EXPECT_EQ(h->backs, 1);
    EXPECT_EQ(p->volume_state(), 7u);
    p->attach_handler(std::make_unique<test_handler>()); // a second one is deleted
    EXPECT_EQ(p->volume_handler(), h);
    // This MBR has no hidden-type array: hiding by type 0 is refused there.
    EXPECT_FALSE(set_hidden_mark(p, 2, true));
    EXPECT_EQ(h->gones, 0);
    // In an extended boot record the handler hears of it.
    auto* q = static_cast<partition_holder*>(parts()[2]);
    auto* hq = new test_handler;
    q->set_partition_state(false, std::unique_ptr<vol_handler>(hq), 'F');
    EXPECT_EQ(hq->backs, 0);
    EXPECT_TRUE(set_hidden_mark(q, 2, true));
    EXPECT_EQ(hq->gones, 1);
    EXPECT_TRUE(set_hidden_mark(q, 0, true));
    EXPECT_EQ(hq->backs, 1);
    // Deleting hands the handler and the id to the data record.
    uint32_t id = p->id();
    partition_data data;
    p->delete_from_tables(false, false, &data);
    EXPECT_EQ(data.handler.get(), h);
    EXPECT_EQ(data.id, id);
    partition_holder* again = create_partition_entry(40320, 0, 20160, true, d.get(), 0x07, &data, false, -1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->id(), id);
    EXPECT_EQ(again->volume_handler(), h);
    EXPECT_EQ(data.handler, nullptr);
}

} // namespace
