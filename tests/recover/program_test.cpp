// The program as a whole: started on image files named in QV_DISKS, it finds its
// catalogue in the side archive before main, lists each disk's partitions and
// unallocated regions, writes nothing, and ends cleanly (no fault at exit).
#include "tests/fixture/image.h"

using namespace fixture;

TEST(Program, ListsImagesAndWritesNothing)
{
    REQUIRE_TOOL("sfdisk");
    temp_dir dir;
    std::string img = dir.file("disk.img");
    make_image(img, 131072);
    sfdisk_apply(img, "label: dos\nstart=2048, size=40960, type=c\nstart=43008, size=20480, type=83\n");
    std::string before = run("sha256sum < " + sh_quote(img)).out;

    run_result r = run("QV_DISKS=" + sh_quote(img) + " " + sh_quote(QV_RECOVER_BINARY) + " 2>&1");
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_NE(r.out.find("131072 sectors of 512 bytes"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2048      40960  0c"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("43008      20480  83"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("63488      67584  unallocated"), std::string::npos) << r.out;
    EXPECT_EQ(before, run("sha256sum < " + sh_quote(img)).out) << "the run wrote to the image";
}
