// An ext2/ext3 partition moved on its disk by whole cylinders of 255 heads (16065
// sectors, an odd number), left and right, over its own place and clear of it, with
// 1 KiB and 4 KiB blocks, and the same of a copy still pending (made clear of the
// partition, three cylinders past its end). A move over its own place by a shift that is
// no whole number of its blocks copies every block to the new grid, through places free
// in both the old and the new layout. The key assertion of every
// row: what the plan accepts, the commit carries out (sfdisk shows the new place, e2fsck
// passes it, the file reads back); what it refuses, it refuses before anything is
// written, with the text the commit's own call gives, and that text says why.
#include <gtest/gtest.h>

#include <regex>

#include "engine/edit.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "engine/journal.h"
#include "engine/volume_cache.h"
#include "resizer/generic/iface.h"
#include "tests/engine/table_helpers.h"
#include "tests/resizer/place_record.h"

namespace {

constexpr uint32_t CYLINDER = 255 * 63;

uint32_t err() { return uint32_t(query_value(ATTR_LAST_ERROR)); }
std::string error_text()
{
    const char* t = query_pointer<const char>(ATTR_ERROR_TEXT);
    return t ? t : "";
}
std::string q(const std::string& s) { return fixture::sh_quote(s); }

struct shift_case {
    const char* name;
    uint32_t block_bytes;
    uint32_t cylinders; // of the partition
    int32_t shift;      // in cylinders
    const char* refusal; // the refusal's text; null: the move is carried out
    bool copy_first = false; // the move is of a pending copy of the partition
};
void PrintTo(const shift_case& c, std::ostream* os) { *os << c.name; }

class ExtMove : public table_test::ComputerTest, public ::testing::WithParamInterface<shift_case> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"sfdisk", "mke2fs", "e2fsck", "debugfs"})
            REQUIRE_TOOL(tool);
        start(0);
    }
    void edit_ended() override { execute_command(ATTR_NO_JOURNAL, 1); }
    uint32_t home() const { return GetParam().shift < 0 ? uint32_t(1 - GetParam().shift) * CYLINDER : CYLINDER; }
    uint32_t length() const { return GetParam().cylinders * CYLINDER; }
    // Where the moved volume lies when the move is planned.
    uint32_t from() const { return GetParam().copy_first ? home() + length() + 3 * CYLINDER : home(); }
    image_disk* open(const std::string& image)
    {
        auto* d = new image_disk;
        d->speed = 10000000;
        EXPECT_TRUE(table_test::attach(computer, d, image, true, 254));
        refresh_partition_states(false);
        return d;
    }
};

TEST_P(ExtMove, PlanAndCommitAgree)
{
    const shift_case& c = GetParam();
    const uint32_t to = uint32_t(int64_t(from()) + int64_t(c.shift) * CYLINDER);
    fixture::make_image(path, uint64_t(from() + length()) + uint64_t(std::max(c.shift, 0) + 1) * CYLINDER);
    fixture::sfdisk_apply(path, "label: dos\nstart=" + std::to_string(home()) + ", size=" + std::to_string(length()) +
                                    ", type=83\n");
    const std::string tree = dir.file("tree"), vol = dir.file("vol.img");
    ASSERT_TRUE(fixture::run("mkdir -p " + q(tree + "/a/b") + " && head -c 700000 /dev/urandom > " +
                             q(tree + "/a/b/file.bin"))
                    .ok());
    fixture::make_image(vol, length());
    ASSERT_TRUE(fixture::run("mke2fs -q -F -t ext3 -b " + std::to_string(c.block_bytes) +
                             " -I 128 -O ^resize_inode,^dir_index -E root_owner=0:0 -d " + q(tree) + " " + q(vol) +
                             " 2>&1")
                    .ok());
    fixture::run("dd if=" + q(vol) + " of=" + q(path) + " bs=512 seek=" + std::to_string(home()) +
                 " conv=notrunc,sparse status=none");
    const std::string kept = dir.file("kept.img");
    fixture::run("cp --sparse=always " + q(path) + " " + q(kept));
    image_disk* d = open(path);
    holder* h = table_test::partition_at(d, home());
    ASSERT_NE(h, nullptr);

    execute_command(ATTR_NO_JOURNAL, 0);
    if (c.copy_first) {
        execute_command(ATTR_ITEM_ID, h->id());
        execute_command(ATTR_BEGIN_COPY, 0);
        execute_command(ATTR_TARGET_DISK, d->disk_number);
        execute_command(ATTR_COPY_SOURCE_FLAG, 1);
        execute_command(ATTR_START_SECTOR, from());
        execute_command(ATTR_LENGTH, length());
        execute_command(ATTR_END_EDIT, 0);
        ASSERT_EQ(err(), 0u) << error_text();
        h = table_test::partition_at(d, from());
        ASSERT_NE(h, nullptr);
    }
    execute_command(ATTR_ITEM_ID, h->id());
    execute_command(ATTR_BEGIN_EDIT, 0);
    execute_command(ATTR_START_SECTOR, to);
    execute_command(ATTR_LENGTH, length());
    bool planned = err() == 0;
    if (planned) {
        execute_command(ATTR_END_EDIT, 0);
        planned = err() == 0;
    }
    const std::string plan_says = error_text();
    execute_command(ATTR_NO_JOURNAL, 1);

    if (planned) {
        ASSERT_EQ(c.refusal, nullptr) << "planned what the commit refuses";
        commit_journal();
        ASSERT_EQ(err(), 0u) << "planned, but the commit failed: " << error_text();
        table_test::expect_ext_volume_at(path, dir.path(), to, length(), "/a/b/file.bin", tree + "/a/b/file.bin");
        return;
    }
    ASSERT_NE(c.refusal, nullptr) << "the plan refused what the commit carries out: " << plan_says;
    EXPECT_NE(plan_says.find(c.refusal), std::string::npos) << plan_says;
    EXPECT_TRUE(fixture::run("cmp -s " + q(path) + " " + q(kept)).ok()) << "planning wrote the disk";

    // The commit's own verdict: the move asked of the file-system engine as the commit
    // asks it, on the disk as it is once the copy before it is made.
    if (c.copy_first) {
        commit_journal();
        ASSERT_EQ(err(), 0u) << error_text();
        fixture::run("cp --sparse=always " + q(path) + " " + q(kept));
    }
    uint8_t touched = 0;
    ErrorRecord* e = move_as_the_commit(d, this->from(), to, length(), FS_EXT3, touched);
    ASSERT_NE(e, nullptr) << "the commit carries out what the plan refused";
    EXPECT_EQ(plan_says, e->text());
    EXPECT_EQ(touched, 0);
    EXPECT_TRUE(fixture::run("cmp -s " + q(path) + " " + q(kept)).ok()) << "a refused commit wrote";
}

// A cylinder is 16065 sectors: an odd shift for 1 KiB blocks, 2 modulo 8 when doubled,
// so that only 8 cylinders are a whole number of 4 KiB blocks.
const shift_case shift_cases[] = {
    {"Blocks1KiBRightOneCylinder", 1024, 4, 1, nullptr},
    {"Blocks1KiBLeftOneCylinder", 1024, 4, -1, nullptr},
    {"Blocks1KiBRightTwoCylinders", 1024, 4, 2, nullptr},
    {"Blocks1KiBLeftTwoCylinders", 1024, 4, -2, nullptr},
    {"Blocks4KiBRightOneCylinder", 4096, 4, 1, nullptr},
    {"Blocks4KiBLeftOneCylinder", 4096, 4, -1, nullptr},
    {"Blocks4KiBRightTwoCylinders", 4096, 4, 2, nullptr},
    {"Blocks4KiBLeftTwoCylinders", 4096, 4, -2, nullptr},
    {"Blocks4KiBRightEightCylinders", 4096, 10, 8, nullptr},
    // Clear of its own place the volume is laid out anew: any shift will do.
    {"Blocks4KiBRightFiveCylindersClear", 4096, 4, 5, nullptr},
    // A pending copy is judged where it will lie, not where its source does.
    {"CopyOfBlocks1KiBRightOneCylinder", 1024, 4, 1, nullptr, true},
    {"CopyOfBlocks1KiBRightTwoCylinders", 1024, 4, 2, nullptr, true},
    {"CopyOfBlocks4KiBLeftTwoCylinders", 4096, 4, -2, nullptr, true},
};

INSTANTIATE_TEST_SUITE_P(Shifts, ExtMove, ::testing::ValuesIn(shift_cases),
                         [](const ::testing::TestParamInfo<shift_case>& i) { return std::string(i.param.name); });

} // namespace
