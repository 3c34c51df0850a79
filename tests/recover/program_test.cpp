// The program as a whole: started on image files named in QV_DISKS, it finds its
// catalogue in the side archive before main, opens the (emulated) screen, and closed on
// its welcome page it writes nothing to any disk, writes its settings beside itself and
// ends with status 0 (no fault at exit).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/fixture/image.h"

using namespace fixture;

TEST(Program, ClosedOnTheWelcomePageWritesNothingAndEndsCleanly)
{
    REQUIRE_TOOL("sfdisk");
    temp_dir dir;
    std::string img = dir.file("disk.img");
    make_image(img, 131072);
    sfdisk_apply(img, "label: dos\nstart=2048, size=40960, type=c\nstart=43008, size=20480, type=83\n");
    std::string before = run("sha256sum < " + sh_quote(img)).out;
    std::string kbd = dir.file("kbd"), script = dir.file("script");
    ASSERT_EQ(::mkfifo(kbd.c_str(), 0600), 0);
    int feed = ::open(kbd.c_str(), O_RDWR);
    ASSERT_GE(feed, 0);
    write_text_file(script, "wait page 0\npress cancel\nwait modal FXQMessageBox\npress button 1\n");

    run_result r = run("cd " + sh_quote(dir.path()) +
                       " && env -i LC_ALL=C.UTF-8 QV_GR_PLATFORM=emulated QV_NO_DEVICE_SCAN=1 QV_KBD_INPUT=" +
                       sh_quote(kbd) + " QV_DISKS=" + sh_quote(img) + " QV_SCRIPT=" + sh_quote(script) +
                       " QV_SCRIPT_TIMEOUT=60 " + sh_quote(QV_RECOVER_BINARY) + " 2>&1");
    ::close(feed);
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ(before, run("sha256sum < " + sh_quote(img)).out) << "the run wrote to the image";
}
