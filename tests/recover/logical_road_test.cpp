// The whole program on a disk of today's layout whose first logical partition alone was
// deleted: the find comes back as the first logical of its chain, by the automatic road
// and by the manual one, and the table equals the one the disk had. The program runs on
// the emulated platform with the image as its disk and a script of waits and presses;
// what it wrote is judged by sfdisk, e2fsck and a compare of the image.
#include <fstream>
#include <sstream>

#include "tests/fixture/image.h"
#include "tests/recover/wizard_run.h"

using namespace fixture;

namespace {

// sfdisk's layout on 1 MiB: a FAT16 primary, then an extended partition with an ext3
// and an ext2 logical; the ext3 (partition 5, the first of the chain) is deleted, and
// sfdisk's first record then describes the ext2.
struct first_logical_deleted {
    explicit first_logical_deleted(const std::string& path) : img(path)
    {
        make_image(img, 131072);
        sfdisk_apply(img, "label: dos\nstart=2048, size=40960, type=6\nstart=43008, size=61440, type=5\n"
                          "start=45056, size=32768, type=83\nstart=79872, size=24576, type=83\n");
        mkfs_into(img, 2048, 40960, "mkfs.vfat -F 16");
        mkfs_into(img, 45056, 32768, "mkfs.ext3 -q -F -b 1024 -L first");
        mkfs_into(img, 79872, 24576, "mkfs.ext2 -q -F -b 1024 -L second");
        original = sfdisk_dump(img);
        sfdisk_delete(img, 5);
        deleted = img + ".deleted";
        run("cp --sparse=always " + sh_quote(img) + " " + sh_quote(deleted));
    }
    std::string img, original, deleted;
};

class LogicalRoad : public wizard_test::WizardRun {
protected:
    void SetUp() override
    {
        for (const char* tool : {"sfdisk", "mkfs.vfat", "mkfs.ext3", "e2fsck"})
            REQUIRE_TOOL(tool);
        WizardRun::SetUp();
    }

    // The table is the one the disk had, the ext3 volume passes e2fsck, and of the image
    // only table sectors changed: the master table, the chain's first record (which now
    // describes the ext3 again) and the record put back before the ext2.
    void expect_restored(const first_logical_deleted& disk, const std::string& state)
    {
        EXPECT_EQ(sfdisk_dump(disk.img), disk.original) << state;
        run_result ext = run("PATH=$PATH:/sbin:/usr/sbin; dd if=" + sh_quote(disk.img) +
                             " bs=512 skip=45056 count=32768 status=none of=" + sh_quote(dir.file("p5")) +
                             " && e2fsck -fn " + sh_quote(dir.file("p5")) + " 2>&1");
        EXPECT_EQ(ext.status, 0) << ext.out;
        run_result diff = run("cmp -l " + sh_quote(disk.deleted) + " " + sh_quote(disk.img) +
                              " | awk '{print int(($1-1)/512)}' | uniq");
        std::istringstream sectors(diff.out);
        for (uint64_t s; sectors >> s;)
            EXPECT_TRUE(s == 0 || s == 43008 || s == 77824) << "sector " << s << " changed";
    }

    std::string restore(const std::string& to_results);
};

// The road to the results page as `to_results` drives it, then the schedule and the
// commit; the disk is judged, and every state the wizard went through is returned.
std::string LogicalRoad::restore(const std::string& to_results)
{
    first_logical_deleted disk(dir.file("disk.img"));
    wizard_test::wizard_run r = start(disk.img, to_results + "wait page 4\npress next\nwait page 5\npress next\n"
                                                             "wait modal FXQFinishDialog\npress button 1\n");
    EXPECT_EQ(r.result.status, 0) << r.result.out << r.state;
    expect_restored(disk, r.state);
    return r.state;
}

// Automatic mode: the search, the results, the schedule and the commit, with no
// conflict page between.
TEST_F(LogicalRoad, AutomaticRestoreOfTheFirstLogical)
{
    std::string state = restore("wait page 0\npress next\nwait page 2\npress next\nwait page 3\nwait next on\n"
                                "press next\n");
    EXPECT_EQ(state.find("page 9 "), std::string::npos) << "no conflict page\n" << state;
}

// Manual mode (Down chooses the manual radio on page 2; Space marks the disk's free space
// on page 10, which opens on it; the quick search): the find's row is "Found" (1033), chosen it is "To be
// restored" (1035), never "In conflict", and Next takes it to the commit.
TEST_F(LogicalRoad, ManualRestoreOfTheFirstLogical)
{
    std::string state = restore("wait page 0\npress next\nwait page 2\nkey Down\n"
                                "press next\nwait page 10\nkey space\npress next\nwait page 11\n"
                                "press next\nwait page 3\nwait rows 1\nwait idle\nselect 1\nwait next on\n"
                                "press next\n");
    EXPECT_NE(state.find("rows 1/45056/1033 "), std::string::npos) << state;
    EXPECT_NE(state.find("rows 1/45056/1035 "), std::string::npos) << state;
    EXPECT_EQ(state.find("/1034"), std::string::npos) << "no row in conflict\n" << state;
}

} // namespace
