// The wizard tells the truth on every page it shows, read as a new user reads it, on the
// memory screen with the keys alone: the search list names each find's disk, whether it
// comes back primary or logical and its whole kind, and says when the search has ended;
// the schedule and the result strip name each find's own kind and size, and the strip
// stays legible at 640x480, 800x600 and 1024x768; a GPT disk is named as left alone and
// "no unallocated space" is not said of it; a damaged table and a file too small for a
// disk are named; swap and ReiserFS volumes are named by their labels; the end question
// holds the search still.
// What each run wrote is judged by sfdisk and a hash of the images.
#include "tests/recover/wizard_run.h"

using namespace wizard_test;

namespace {

class WizardTruth : public WizardRun {};

// A disk as sfdisk lays one out today (1 MiB aligned): a FAT16 and an ext2 primary, an
// extended partition holding an ext3 of 204 MiB, an ext2, a swap and a FAT16; every
// logical deleted, the extended entry kept.
struct legacy_disk {
    explicit legacy_disk(const std::string& path) : img(path)
    {
        make_image(img, 1228800);
        sfdisk_apply(img, "label: dos\nsize=64M, type=6\nsize=32M, type=83\ntype=5\nsize=204M, type=83\n"
                          "size=32M, type=83\nsize=32M, type=82\nsize=64M, type=6\n");
        mkfs_into(img, 2048, 131072, "mkfs.vfat -F 16 -n BOOT");
        mkfs_into(img, 133120, 65536, "mkfs.ext2 -q -F -L root");
        mkfs_into(img, 200704, 417792, "mkfs.ext3 -q -F -L system");
        mkfs_into(img, 620544, 65536, "mkfs.ext2 -q -F -L home");
        mkfs_into(img, 688128, 65536, "mkswap");
        mkfs_into(img, 755712, 131072, "mkfs.vfat -F 16 -n DATA");
        for (int n : {8, 7, 6, 5})
            sfdisk_delete(img, n);
    }
    std::string img;
};

#define REQUIRE_LEGACY_TOOLS()                                                                                        \
    REQUIRE_TOOL("sfdisk");                                                                                           \
    REQUIRE_TOOL("mkfs.vfat");                                                                                        \
    REQUIRE_TOOL("mkfs.ext2");                                                                                        \
    REQUIRE_TOOL("mkfs.ext3");                                                                                        \
    REQUIRE_TOOL("mkswap")

} // namespace

// The automatic road over the legacy disk. The search page, once the search has ended:
// each row names disk 1, says "logical", shows "Linux swap" whole, and the header says
// the space has been searched. The schedule names each restore by its own kind and size
// (the ext3 of 204 MB first). The commit brings the four logicals back where they were.
TEST_F(WizardTruth, TheSearchListAndTheScheduleNameEachFind)
{
    REQUIRE_LEGACY_TOOLS();
    legacy_disk disk(dir.file("disk.img"));
    const std::string search = dir.file("search.ppm"), schedule = dir.file("schedule.ppm");
    wizard_run r = start(disk.img, "wait page 0\nkey Return\nwait page 2\nkey Return\nwait page 3\nwait next on\n"
                                   "shot " + search + "\nkey Return\nwait page 4\nkey Return\nwait page 5\n"
                                   "shot " + schedule + "\npress next\nwait modal FXQFinishDialog\npress button 1\n");
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.state;
    EXPECT_EQ(pages(r.state), "0 2 3 4 5") << r.state;
    expect_screen(search, "search-list-logicals.png");
    expect_screen(schedule, "schedule-logicals.png");
    const std::string dump = sfdisk_dump(disk.img);
    for (const char* part : {"start=      200704, size=      417792, type=83", "start=      620544, size=       65536, type=83",
                             "start=      688128, size=       65536, type=82", "start=      755712, size=      131072, type="})
        EXPECT_NE(dump.find(part), std::string::npos) << part << "\n" << dump;
}

namespace {

struct screen_mode {
    const char* name;
    const char* mode;
};
void PrintTo(const screen_mode& m, std::ostream* os) { *os << m.name; }

class ResultStrip : public WizardRun, public ::testing::WithParamInterface<screen_mode> {};

} // namespace

// The result page of the legacy disk: eight blocks on one disk. Each block shows its
// label whole (its letter or number where it has none) and its size, in the 600-pixel wizard at every
// screen mode; the small free gap between the FAT16 and the extended partition is as
// wide as its size text needs.
TEST_P(ResultStrip, EachBlockShowsItsNameAndSize)
{
    REQUIRE_LEGACY_TOOLS();
    legacy_disk disk(dir.file("disk.img"));
    const std::string before = sha(disk.img), shot = dir.file("results.ppm");
    wizard_run r = start(disk.img, to_results + "shot " + shot + "\npress cancel\nwait modal FXQMessageBox\n"
                                                "press button 1\n",
                         std::string("QV_FB_MODE=") + GetParam().mode);
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.state;
    expect_screen(shot, std::string("results-strip-") + GetParam().name + ".png");
    EXPECT_EQ(sha(disk.img), before);
}

INSTANTIATE_TEST_SUITE_P(Modes, ResultStrip,
                         ::testing::Values(screen_mode{"640x480", "640x480x32"}, screen_mode{"800x600", "800x600x32"},
                                           screen_mode{"1024x768", "1024x768x32"}),
                         [](const ::testing::TestParamInfo<screen_mode>& i) { return std::string(i.param.name); });

namespace {

// A GUID-partitioned disk of 32 MiB with one partition.
std::string gpt_disk(const temp_dir& dir)
{
    const std::string img = dir.file("gpt.img");
    make_image(img, 65536);
    sfdisk_apply(img, "label: gpt\nstart=2048, size=16384, type=0FC63DAF-8483-4772-8E79-3D69D8E47DE4\n");
    return img;
}

} // namespace

// Beside a GPT disk, a DOS disk without unallocated space: page 1 does not say that no
// disk has unallocated space (the GPT disk has), but that no disk that can be changed
// has, and names the GPT disk and why it is left alone. Beside a DOS disk with space,
// the mode page names it the same way. Neither run writes the GPT disk.
TEST_F(WizardTruth, AGptDiskIsNamedAsLeftAlone)
{
    REQUIRE_TOOL("sfdisk");
    const std::string gpt = gpt_disk(dir), full = dir.file("full.img"), spare = dir.file("spare.img");
    make_image(full, 65536);
    sfdisk_apply(full, "label: dos\nstart=1, size=65535, type=83\n");
    make_image(spare, 65536);
    sfdisk_apply(spare, "label: dos\n");
    const std::string before = sha(gpt);

    const std::string none = dir.file("none.ppm");
    wizard_run a = start(full + ":" + gpt, "wait page 0\nkey Return\nwait page 1\nshot " + none + "\nkey Return\n");
    ASSERT_EQ(a.result.status, 0) << a.result.out << a.state;
    EXPECT_EQ(pages(a.state), "0 1") << a.state;
    expect_screen(none, "no-space-beside-gpt.png");

    const std::string mode = dir.file("mode.ppm");
    wizard_run b = start(gpt + ":" + spare, "wait page 0\nkey Return\nwait page 2\nshot " + mode +
                                                "\nkey Return\nwait page 3\nwait next on\nkey Return\nwait page 6\n"
                                                "press cancel\nwait modal FXQMessageBox\npress button 1\n");
    ASSERT_EQ(b.result.status, 0) << b.result.out << b.state;
    EXPECT_EQ(pages(b.state), "0 2 3 6") << b.state;
    expect_screen(mode, "mode-page-beside-gpt.png");
    EXPECT_EQ(sha(gpt), before) << "the GPT disk was written";
}

// In manual mode a disk the engine will not write is shown on page 10, but its free
// space cannot be marked: here a master table whose protective GPT entry covers only the
// disk's first half (as a hybrid table has it), so the second half is unallocated. Space
// on its view marks nothing and Next stays off; the DOS disk's space, marked, lets the
// search go on. The protected disk is not written.
TEST_F(WizardTruth, ManualRegionsCannotBeMarkedOnAProtectedDisk)
{
    REQUIRE_TOOL("sfdisk");
    const std::string gpt = dir.file("hybrid.img"), spare = dir.file("spare.img");
    make_image(gpt, 65536);
    sfdisk_apply(gpt, "label: dos\nstart=1, size=32767, type=ee\n");
    make_image(spare, 65536);
    sfdisk_apply(spare, "label: dos\n");
    const std::string before = sha(gpt);

    const std::string refused = dir.file("refused.ppm"), marked = dir.file("marked.ppm");
    wizard_run r = start(gpt + ":" + spare, "wait page 0\nkey Return\nwait page 2\nkey Down\npress next\n"
                                            "wait page 10\nkey space\nshot " + refused +
                                                "\nkey Tab\nkey space\nwait next on\nshot " + marked +
                                                "\npress next\nwait page 11\npress next\nwait page 3\nwait idle\n"
                                                "press cancel\nwait modal FXQMessageBox\npress button 1\n");
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.state;
    EXPECT_EQ(pages(r.state), "0 2 10 11 3") << r.state;
    expect_screen(refused, "regions-protected-refused.png");
    expect_screen(marked, "regions-protected-beside-marked.png");
    EXPECT_EQ(sha(gpt), before) << "the GPT disk was written";
}

namespace {

// A disk of 160 MiB as sfdisk lays one out: a FAT16 primary, then in the extended
// partition an ext3 (MEXT3), a swap area (MSWAP), a ReiserFS (MREISER) and an ext2
// (MEXT2); the swap area and the ReiserFS deleted, and the last record's link pointed
// back at the first record, so that the chain loops.
struct looped_disk {
    explicit looped_disk(const std::string& path) : img(path)
    {
        make_image(img, 327680);
        sfdisk_apply(img, "label: dos\nsize=16M, type=6\ntype=5\nsize=48M, type=83\nsize=16M, type=82\n"
                          "size=40M, type=83\nsize=16M, type=83\n");
        mkfs_into(img, 2048, 32768, "mkfs.vfat -F 16");
        mkfs_into(img, 36864, 98304, "mkfs.ext3 -q -F -L MEXT3");
        mkfs_into(img, 137216, 32768, "mkswap -L MSWAP");
        mkfs_into(img, 172032, 81920, "mkreiserfs -f -f -q -l MREISER -s 513");
        mkfs_into(img, 256000, 32768, "mkfs.ext2 -q -F -L MEXT2");
        sfdisk_delete(img, 6);
        sfdisk_delete(img, 6);
        // The last record (253952, before MEXT2) links to the first (34816).
        write_bytes(img, 253952 * 512 + 462,
                    {0x00, 0xFE, 0xFF, 0xFF, 0x05, 0xFE, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00});
    }
    std::string img;
};

// The sectors in which two images of one size differ, in order.
std::string changed_sectors(const std::string& a, const std::string& b)
{
    return run("cmp -l " + sh_quote(a) + " " + sh_quote(b) + " | awk '{ print int(($1 - 1) / 512) }' | uniq | "
               "tr '\\n' ' '").out;
}

} // namespace

// A file of 480 bytes given as the first disk and the looped disk as the second: the
// mode page names the file as too small for a disk and says that the chain of disk 1
// links back to itself. The automatic search finds the swap area and the ReiserFS, the
// list names them by their labels, and so do the result strip and the schedule. The
// commit restores both where they were: sfdisk reads a chain that ends, blkid and
// reiserfsck read the volumes, and only the records of the chain were written (the
// first, the two new ones and the last, whose loop is gone).
TEST_F(WizardTruth, ALoopedChainIsNamedAndItsFindsComeBackByTheirLabels)
{
    REQUIRE_TOOL("sfdisk");
    REQUIRE_TOOL("mkfs.vfat");
    REQUIRE_TOOL("mkfs.ext3");
    REQUIRE_TOOL("mkswap");
    REQUIRE_TOOL("mkreiserfs");
    REQUIRE_TOOL("reiserfsck");
    looped_disk disk(dir.file("looped.img"));
    write_text_file(dir.file("tiny.img"), std::string(480, '\0'));
    const std::string before = dir.file("before.img");
    run("cp --sparse=always " + sh_quote(disk.img) + " " + sh_quote(before));
    const std::string mode = dir.file("mode.ppm"), search = dir.file("search.ppm"), results = dir.file("results.ppm"),
                      schedule = dir.file("schedule.ppm");
    // Relative names, so that the page names the file as the user gave it.
    wizard_run r = start("tiny.img:looped.img",
                         "wait page 0\nkey Return\nwait page 2\nshot " + mode + "\nkey Return\nwait page 3\n"
                         "wait next on\nshot " + search + "\nkey Return\nwait page 4\nshot " + results +
                             "\nkey Return\nwait page 5\nshot " + schedule +
                             "\npress next\nwait modal FXQFinishDialog\npress button 1\n");
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.state;
    EXPECT_EQ(pages(r.state), "0 2 3 4 5") << r.state;
    expect_screen(mode, "mode-page-damaged-chain.png");
    expect_screen(search, "search-list-swap-reiser-labels.png");
    expect_screen(results, "results-looped-chain.png");
    expect_screen(schedule, "schedule-swap-reiser-labels.png");

    const std::string dump = sfdisk_dump(disk.img);
    for (const char* part : {"start=       36864, size=       98304, type=83", "start=      137216, size=       32768, type=82",
                             "start=      172032, size=       81920, type=83", "start=      256000, size=       32768, type=83"})
        EXPECT_NE(dump.find(part), std::string::npos) << part << "\n" << dump;
    EXPECT_TRUE(run("sfdisk -V " + sh_quote(disk.img) + " >/dev/null 2>&1").ok()) << dump;
    EXPECT_NE(run("blkid -p -O " + std::to_string(137216ull * 512) + " " + sh_quote(disk.img)).out.find("LABEL=\"MSWAP\""),
              std::string::npos);
    const std::string reiser = dir.file("reiser.img");
    ASSERT_TRUE(copy_bytes(disk.img, 172032ull * 512, 81920ull * 512, reiser, 0));
    EXPECT_TRUE(run("PATH=\"$PATH:/sbin:/usr/sbin\" reiserfsck --check --yes -q " + sh_quote(reiser) + " >/dev/null 2>&1").ok());
    EXPECT_EQ(changed_sectors(before, disk.img), "34816 135168 169984 253952 ");
}

// A disk cut short: its table (a primary and an extended partition with one logical,
// 64 MiB) on an image of 48 MiB, so the extended partition runs past the end. The
// no-space page says that its table is damaged and how, and nothing is written. An
// empty file given as the only disk is named in the box that says no disk was found.
TEST_F(WizardTruth, ATruncatedDiskAndAnEmptyFileAreNamed)
{
    REQUIRE_TOOL("sfdisk");
    const std::string img = dir.file("cut.img");
    make_image(img, 131072);
    sfdisk_apply(img, "label: dos\nstart=2048, size=63488, type=83\nstart=65536, type=5\nstart=67584, type=83\n");
    ASSERT_TRUE(run("truncate -s 48M " + sh_quote(img)).ok());
    const std::string before = sha(img), page = dir.file("cut.ppm");
    wizard_run a = start(img, "wait page 0\nkey Return\nwait page 1\nshot " + page + "\nkey Return\n");
    ASSERT_EQ(a.result.status, 0) << a.result.out << a.state;
    EXPECT_EQ(pages(a.state), "0 1") << a.state;
    expect_screen(page, "no-space-truncated-disk.png");
    EXPECT_EQ(sha(img), before);

    write_text_file(dir.file("empty.img"), "");
    const std::string box = dir.file("box.ppm");
    wizard_run b = start("empty.img", "wait page 0\nkey Return\nwait modal FXQMessageBox\nshot " + box +
                                          "\npress button 1\n");
    ASSERT_EQ(b.result.status, 0) << b.result.out << b.state;
    expect_screen(box, "no-disk-but-an-empty-file.png");
}

// A disk of 255 heads whose four logicals were placed off the MiB marks, a MiB apart,
// and whose FAT16 primary after the extended partition was deleted: the automatic road
// restores the FAT16, and the result strip draws each of the three equal gaps between
// the logicals, and the larger one before the first.
TEST_F(WizardTruth, TheResultStripDrawsEveryGapBetweenLogicals)
{
    REQUIRE_TOOL("sfdisk");
    REQUIRE_TOOL("mkfs.vfat");
    REQUIRE_TOOL("mkfs.ext2");
    const std::string img = dir.file("gaps.img");
    make_image(img, 262144);
    sfdisk_apply(img, "label: dos\nsize=16M, type=6\nstart=34816, size=145471, type=5\nstart=184320, size=32768, type=6\n"
                      "start=36927, size=32768, type=83\nstart=73791, size=32768, type=83\n"
                      "start=110655, size=32768, type=83\nstart=147519, size=32768, type=83\n");
    mkfs_into(img, 2048, 32768, "mkfs.vfat -F 16");
    const uint32_t logicals[] = {36927, 73791, 110655, 147519};
    for (int i = 0; i < 4; ++i)
        mkfs_into(img, logicals[i], 32768, "mkfs.ext2 -q -F -L L" + std::to_string(i + 1));
    mkfs_into(img, 184320, 32768, "mkfs.vfat -F 16 -n LOST");
    sfdisk_delete(img, 3);
    const std::string shot = dir.file("results.ppm");
    wizard_run r = start(img + "#255,63", to_results + "shot " + shot + "\npress cancel\nwait modal FXQMessageBox\n"
                                                        "press button 1\n");
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.state;
    expect_screen(shot, "results-three-gaps.png");
}

namespace {

// The lines logged while the end question was open.
std::vector<std::string> under_question(const std::string& state)
{
    std::vector<std::string> lines;
    std::istringstream in(state);
    for (std::string line; std::getline(in, line);)
        if (line.find("modal FXQMessageBox title ") != std::string::npos)
            lines.push_back(line);
    return lines;
}

} // namespace

// Escape while the quick search of a 1 GiB disk walks from its first find to its second:
// the end question opens and, for the 1.5 s it stays open, no find arrives and Next
// stays off (the whole search takes less). No resumes the search, which then finds the
// second; asked again with Yes, the run ends, the search stopped, and nothing is written.
TEST_F(WizardTruth, TheEndQuestionHoldsTheSearch)
{
    REQUIRE_TOOL("sfdisk");
    REQUIRE_TOOL("mkfs.ext2");
    REQUIRE_TOOL("mkfs.vfat");
    const std::string img = dir.file("disk.img");
    make_image(img, 2097152);
    sfdisk_apply(img, "label: dos\n");
    mkfs_into(img, 2048, 61440, "mkfs.ext2 -q -F -L one");
    mkfs_into(img, 2031616, 61440, "mkfs.vfat -F 16 -n TWO");
    fill_with_data(img, 63488, 2031616 - 63488);
    const std::string before = sha(img);
    const std::string to_question = "wait page 0\nkey Return\nwait page 2\nkey Return\nwait page 3\nwait rows 1\n"
                                    "key Escape\nwait modal FXQMessageBox\npause 1500\n";

    wizard_run no = start(img, to_question + "press button 2\nwait rows 2\nwait next on\nkey Escape\n"
                                             "wait modal FXQMessageBox\npress button 1\n");
    ASSERT_EQ(no.result.status, 0) << no.result.out << no.state;
    const std::vector<std::string> asked = under_question(no.state);
    ASSERT_FALSE(asked.empty()) << no.state;
    // The first question: one row, the search busy, Next off, all the while.
    for (const std::string& line : asked) {
        if (line.find("busy 0") != std::string::npos)
            break; // the second question, after the search ended
        const std::string held = "page 3 next 0 busy 1 rows 1/2048/1033 modal FXQMessageBox title End the recovery";
        EXPECT_EQ(line.substr(0, held.size()), held) << no.state;
    }
    EXPECT_EQ(last_rows(no.state), (std::vector<std::string>{"1/2048/1033", "1/2031616/1033"})) << no.state;

    wizard_run yes = start(img, to_question + "press button 1\n");
    ASSERT_EQ(yes.result.status, 0) << yes.result.out << yes.state;
    EXPECT_EQ(pages(yes.state), "0 2 3") << yes.state;
    EXPECT_EQ(yes.state.find("1/2031616"), std::string::npos) << "the search went on\n" << yes.state;
    EXPECT_EQ(sha(img), before);
}
