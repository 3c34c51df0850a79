// The whole program on a disk of today's layout whose first logical partition alone was
// deleted: the find comes back as the first logical of its chain, by the automatic road
// and by the manual one, and the table equals the one the disk had. The program runs on
// the emulated platform with the image as its disk and a script of waits and presses;
// what it wrote is judged by sfdisk, e2fsck and a compare of the image.
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <fstream>
#include <sstream>

#include "tests/fixture/image.h"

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

class LogicalRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"sfdisk", "mkfs.vfat", "mkfs.ext3", "e2fsck"})
            REQUIRE_TOOL(tool);
        kbd = dir.file("kbd");
        ASSERT_EQ(::mkfifo(kbd.c_str(), 0600), 0);
        // Held open read-write, the keyboard never blocks the program's open nor ends.
        feed = ::open(kbd.c_str(), O_RDWR);
        ASSERT_GE(feed, 0);
    }
    void TearDown() override { ::close(feed); }

    // Runs the program over `disk` with the script; `state` gets every state it went
    // through, one a line.
    run_result start(const std::string& disk, const std::string& script, std::string& state)
    {
        std::string script_path = dir.file("script"), state_path = dir.file("state");
        write_text_file(script_path, script);
        ::unlink(state_path.c_str());
        run_result r = run("cd " + sh_quote(dir.path()) +
                           " && env -i LC_ALL=C.UTF-8 PATH=/usr/bin:/bin QV_GR_PLATFORM=emulated QV_NO_DEVICE_SCAN=1"
                           " QV_KBD_INPUT=" + sh_quote(kbd) + " QV_DISKS=" + sh_quote(disk) +
                           " QV_SCRIPT=" + sh_quote(script_path) + " QV_STATE_LOG=" + sh_quote(state_path) +
                           " QV_HALT_RECORD=" + sh_quote(dir.file("halt")) + " QV_SCRIPT_TIMEOUT=60 " +
                           sh_quote(QV_RECOVER_BINARY) + " 2>&1");
        state = read_text(state_path);
        return r;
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

    temp_dir dir;
    std::string kbd;
    int feed = -1;
};

// The road to the results page as `to_results` drives it, then the schedule and the
// commit; the disk is judged, and every state the wizard went through is returned.
std::string LogicalRoad::restore(const std::string& to_results)
{
    first_logical_deleted disk(dir.file("disk.img"));
    std::string state;
    run_result r = start(disk.img,
                         to_results + "wait page 4\npress next\nwait page 5\npress next\n"
                                      "wait modal FXQFinishDialog\npress button 1\n",
                         state);
    EXPECT_EQ(r.status, 0) << r.out << state;
    expect_restored(disk, state);
    return state;
}

// Automatic mode: the search, the results, the schedule and the commit, with no
// conflict page between.
TEST_F(LogicalRoad, AutomaticRestoreOfTheFirstLogical)
{
    std::string state = restore("wait page 0\npress next\nwait page 2\npress next\nwait page 3\nwait next on\n"
                                "press next\n");
    EXPECT_EQ(state.find("page 9 "), std::string::npos) << "no conflict page\n" << state;
}

// Manual mode (Tab to the manual radio on page 2, Space; the disk's free space marked on
// page 10; the quick search): the find's row is "Found" (1033), chosen it is "To be
// restored" (1035), never "In conflict", and Next takes it to the commit.
TEST_F(LogicalRoad, ManualRestoreOfTheFirstLogical)
{
    std::string state = restore("wait page 0\npress next\nwait page 2\nkey Tab\nkey Tab\nkey Tab\nkey space\n"
                                "press next\nwait page 10\nkey Tab\nkey space\npress next\nwait page 11\n"
                                "press next\nwait page 3\nwait rows 1\nwait idle\nselect 1\nwait next on\n"
                                "press next\n");
    EXPECT_NE(state.find("rows 1/45056/1033 "), std::string::npos) << state;
    EXPECT_NE(state.find("rows 1/45056/1035 "), std::string::npos) << state;
    EXPECT_EQ(state.find("/1034"), std::string::npos) << "no row in conflict\n" << state;
}

} // namespace
