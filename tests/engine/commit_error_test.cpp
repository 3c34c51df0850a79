// A commit cut short keeps its cause: after a file-system operation that fails in the
// commit (a write the disk refuses, a resize the volume no longer allows: an ext2 or NTFS
// volume filled after the plan), a plan that the commit replays and the volume no longer
// allows (an NTFS volume damaged after the plan), a table write the disk refuses, or a
// user operation declined, the engine's error record names what failed, as its code and
// its text, beside the engine's own code; a commit that goes through leaves none. The
// images are made by sfdisk, mkfs.vfat, mke2fs and mkntfs behind the engine's
// fault-injecting disk; the key assertion: the error text never reads "No error" while
// lastError says the commit failed.
#include <gtest/gtest.h>

#include "engine/edit.h"
#include "engine/engine.h"
#include "engine/engine_hooks.h"
#include "engine/image_disk.h"
#include "engine/journal.h"
#include "engine/volume_cache.h"
#include "tests/engine/table_helpers.h"

namespace {

uint32_t err() { return uint32_t(query_value(ATTR_LAST_ERROR)); }
std::string error_text()
{
    const char* t = query_pointer<const char>(ATTR_ERROR_TEXT);
    return t ? t : "(null)";
}
std::string q(const std::string& s) { return fixture::sh_quote(s); }

constexpr uint32_t HOME = 2048, LENGTH = 40320; // 40 cylinders of 16 heads

enum class failure { NONE, FS_WRITE, VOLUME_FILLED, TABLE_WRITE, VOLUME_DAMAGED, NTFS_FILLED, DECLINED };
struct commit_case {
    const char* name;
    failure how;
    const char* mkfs;       // the volume at HOME
    const char* checker;    // its checker, which passes it after the commit
    uint32_t engine_error;  // lastError after the commit
    uint8_t record;         // the error record's code (0: none)
    const char* text;       // the start of its text
};
void PrintTo(const commit_case& c, std::ostream* os) { *os << c.name; }

class CommitError : public table_test::ComputerTest, public ::testing::WithParamInterface<commit_case> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"sfdisk", "mkfs.vfat", "mke2fs", "debugfs", "mkntfs", "ntfsfix"})
            REQUIRE_TOOL(tool);
        start(0);
    }
    void edit_ended() override { execute_command(ATTR_NO_JOURNAL, 1); }
};

TEST_P(CommitError, TheRecordNamesTheCause)
{
    const commit_case& c = GetParam();
    fixture::make_image(path, 100000);
    fixture::sfdisk_apply(path, "label: dos\nstart=" + std::to_string(HOME) + ", size=" + std::to_string(LENGTH) +
                                    ", type=83\n");
    fixture::mkfs_into(path, HOME, LENGTH, c.mkfs);
    auto* d = new faulty_disk;
    d->speed = 10000000;
    ASSERT_TRUE(table_test::attach(computer, d, path));
    refresh_partition_states(false);
    holder* h = table_test::partition_at(d, HOME);
    ASSERT_NE(h, nullptr);

    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_ITEM_ID, h->id());
    if (c.how == failure::TABLE_WRITE || c.how == failure::NONE) {
        execute_command(ATTR_PART_TYPE, 0x82);
    } else if (c.how == failure::DECLINED) {
        execute_command(ATTR_USER_OPERATION, 5);
    } else {
        // A grow of the FAT volume, a shrink of the ext2 and the NTFS one to its least size.
        execute_command(ATTR_BEGIN_EDIT, 0);
        execute_command(ATTR_LENGTH, c.how == failure::FS_WRITE ? LENGTH + 10 * 1008 : 1);
        ASSERT_EQ(err(), 0u) << error_text();
        execute_command(ATTR_END_EDIT, 0);
    }
    ASSERT_EQ(err(), 0u) << error_text();
    execute_command(ATTR_NO_JOURNAL, 1);

    switch (c.how) {
    case failure::NONE: case failure::DECLINED: break;
    case failure::FS_WRITE: d->add_fault({DISK_OP_WRITE, HOME, 0, 0}); break;
    case failure::TABLE_WRITE: d->add_fault({DISK_OP_WRITE, 0, 0, 0}); break;
    case failure::VOLUME_FILLED: {
        // Behind the engine's back, the volume takes a file that leaves its least size
        // too small: the commit's check finds it, and the resize is refused.
        const std::string vol = dir.file("vol.img"), filler = dir.file("filler.bin");
        ASSERT_TRUE(fixture::run("dd if=" + q(path) + " of=" + q(vol) + " bs=512 skip=" + std::to_string(HOME) +
                                 " count=" + std::to_string(LENGTH) + " status=none && head -c 8000000 /dev/urandom > " +
                                 q(filler) + " && debugfs -w -R " + q("write " + filler + " filler.bin") + " " + q(vol) +
                                 " >/dev/null 2>&1 && dd if=" + q(vol) + " of=" + q(path) + " bs=512 seek=" +
                                 std::to_string(HOME) + " conv=notrunc status=none")
                        .ok());
        break;
    }
    case failure::NTFS_FILLED: {
        const std::string vol = dir.file("vol.img"), filler = dir.file("filler.bin");
        ASSERT_TRUE(fixture::run("dd if=" + q(path) + " of=" + q(vol) + " bs=512 skip=" + std::to_string(HOME) +
                                 " count=" + std::to_string(LENGTH) + " status=none && head -c 8000000 /dev/urandom > " +
                                 q(filler) + " && ntfscp -f " + q(vol) + " " + q(filler) + " filler.bin" +
                                 " >/dev/null 2>&1 && dd if=" + q(vol) + " of=" + q(path) + " bs=512 seek=" +
                                 std::to_string(HOME) + " conv=notrunc status=none")
                        .ok());
        break;
    }
    case failure::VOLUME_DAMAGED:
        // Behind the engine's back, the NTFS volume loses its backup boot sector: the
        // plan replayed by the commit checks the volume again, and refuses it.
        fixture::write_bytes(path, (uint64_t(HOME) + LENGTH - 1) * 512, std::vector<uint8_t>(512, 0));
        break;
    }
    if (c.how == failure::DECLINED)
        set_confirm_hook([](uint32_t, int32_t, int32_t*) { return false; });
    commit_journal();
    set_confirm_hook(nullptr);
    d->clear_faults();

    EXPECT_EQ(err(), c.engine_error);
    EXPECT_EQ(query_value(ATTR_ERROR_CODE), c.record) << error_text();
    const std::string text = error_text();
    EXPECT_EQ(text.substr(0, std::string(c.text).size()), c.text);
    if (c.engine_error) {
        EXPECT_NE(text, "No error") << "the commit failed without a cause";
    }
    // A commit cut short loses no file: the volume is still whole at its old place (the
    // damaged one as its checker mends it).
    if (c.how == failure::VOLUME_DAMAGED)
        fixture::write_bytes(path, (uint64_t(HOME) + LENGTH - 1) * 512, fixture::read_bytes(path, uint64_t(HOME) * 512, 512));
    EXPECT_TRUE(table_test::check_range(path, dir.path(), HOME, LENGTH, c.checker));
}

const char* const EXT2 = "mkfs.ext2 -q -F -b 1024 -I 128 -O ^resize_inode,^dir_index";
const commit_case commit_cases[] = {
    {"NothingFails", failure::NONE, "mkfs.vfat -F 16", "fsck.vfat -n", 0, 0, "No error"},
    {"WriteFaultInTheFileSystem", failure::FS_WRITE, "mkfs.vfat -F 16", "fsck.vfat -n", ERR_OPERATION_FAILED,
     ErrWrite, "Write error"},
    {"VolumeFilledAfterThePlan", failure::VOLUME_FILLED, EXT2, "e2fsck -fn", ERR_OPERATION_FAILED,
     ErrResizeImpossible, "Resize impossible"},
    {"WriteFaultInTheTable", failure::TABLE_WRITE, "mkfs.vfat -F 16", "fsck.vfat -n", ERR_OPERATION_FAILED, ErrWrite,
     "Write error"},
    {"NtfsFilledAfterThePlan", failure::NTFS_FILLED, "mkntfs -q -F -Q", "ntfsfix -n", ERR_OPERATION_FAILED,
     ErrResizeImpossible, "Resize impossible"},
    {"VolumeDamagedAfterThePlan", failure::VOLUME_DAMAGED, "mkntfs -q -F -Q", "ntfsfix -n", ERR_SIZE_ANALYSIS,
     ErrResizeImpossible, "Backup boot sector damaged"},
    {"UserOperationDeclined", failure::DECLINED, "mkfs.vfat -F 16", "fsck.vfat -n", ERR_DECLINED, ErrCanceled,
     "Operation canceled by user"},
};

INSTANTIATE_TEST_SUITE_P(Commits, CommitError, ::testing::ValuesIn(commit_cases),
                         [](const ::testing::TestParamInfo<commit_case>& i) { return std::string(i.param.name); });

} // namespace
