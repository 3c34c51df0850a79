// The whole program, headless: the recover executable runs on the emulated platform
// (memory framebuffer, a FIFO as the console keyboard) with image files as its disks and
// a script of waits and button presses; every wait is on the wizard's state (page, Next,
// the modal window), never on time. The halt is recorded, never run. What the run wrote
// is judged by sfdisk, the file-system checkers and a byte compare of the image.
#include "tests/recover/wizard_run.h"

using namespace wizard_test;

namespace {

// A FAT16 primary and an ext2 and a swap logical, each at a cylinder boundary, deleted
// from a 256 MiB disk's table.
struct three_partitions {
    explicit three_partitions(const std::string& path) : img(path)
    {
        make_image(img, 524288);
        sfdisk_apply(img, "label: dos\nstart=63, size=128457, type=6\nstart=128520, type=5\n"
                          "start=128583, size=192717, type=83\nstart=321363, size=80262, type=82\n");
        mkfs_into(img, 63, 128457, "mkfs.vfat -F 16");
        mkfs_into(img, 128583, 192717, "mkfs.ext2 -q -F");
        mkfs_into(img, 321363, 80262, "mkswap");
        original = sfdisk_dump(img);
        for (int n : {6, 5, 2, 1})
            sfdisk_delete(img, n);
    }
    std::string img, original;
};

} // namespace

TEST_F(WizardRun, AutomaticRestoreBringsBackAPrimaryAndTwoLogicals)
{
    REQUIRE_TOOL("sfdisk");
    REQUIRE_TOOL("mkfs.vfat");
    REQUIRE_TOOL("mkfs.ext2");
    REQUIRE_TOOL("mkswap");
    three_partitions disk(dir.file("disk.img"));
    std::string deleted = dir.file("deleted.img");
    ASSERT_TRUE(run("cp --sparse=always " + sh_quote(disk.img) + " " + sh_quote(deleted)).ok());

    wizard_run r = start(disk.img, automatic_restore);
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.state;
    EXPECT_EQ(pages(r.state), "0 2 3 4 5") << r.state;
    EXPECT_EQ(r.halts, "") << "no restart was agreed to";

    std::string dump = sfdisk_dump(disk.img);
    // FAT16 comes back as 0x06 or as its LBA form 0x0E.
    EXPECT_TRUE(dump.find("start=          63, size=      128457, type=6\n") != std::string::npos ||
                dump.find("start=          63, size=      128457, type=e\n") != std::string::npos)
        << dump;
    EXPECT_NE(dump.find("type=5"), std::string::npos) << dump;
    EXPECT_NE(dump.find("start=      128583, size=      192717, type=83"), std::string::npos) << dump;
    EXPECT_NE(dump.find("start=      321363"), std::string::npos) << dump;
    EXPECT_NE(dump.find("type=82"), std::string::npos) << dump;
    run_result fat = run("PATH=$PATH:/sbin:/usr/sbin; dd if=" + sh_quote(disk.img) +
                         " bs=512 skip=63 count=128457 status=none of=" + sh_quote(dir.file("p1")) +
                         " && fsck.vfat -n " + sh_quote(dir.file("p1")) + " 2>&1");
    EXPECT_EQ(fat.status, 0) << fat.out;
    run_result ext = run("PATH=$PATH:/sbin:/usr/sbin; dd if=" + sh_quote(disk.img) +
                         " bs=512 skip=128583 count=192717 status=none of=" + sh_quote(dir.file("p5")) +
                         " && e2fsck -fn " + sh_quote(dir.file("p5")) + " 2>&1");
    EXPECT_EQ(ext.status, 0) << ext.out;
    run_result swap = run("PATH=$PATH:/sbin:/usr/sbin; blkid -p -o value -s TYPE -O " +
                          std::to_string(321363ull * 512) + " " + sh_quote(disk.img));
    EXPECT_EQ(swap.out, "swap\n") << swap.out;

    // Only the tables changed (and the FAT boot sector's geometry bytes, 24-31).
    run_result diff = run("cmp -l " + sh_quote(deleted) + " " + sh_quote(disk.img) + " | awk '{print $1}'");
    std::istringstream bytes(diff.out);
    for (std::string b; std::getline(bytes, b);) {
        uint64_t at = std::stoull(b) - 1, sector = at / 512;
        bool table = sector == 0 || sector == 128520 || sector == 321300;
        bool fat_geometry = sector == 63 && at % 512 >= 24 && at % 512 < 32;
        EXPECT_TRUE(table || fat_geometry) << "byte " << at << " (sector " << sector << ") changed";
    }
}

TEST_F(WizardRun, CancelWithYesWritesNothingOnEveryPage)
{
    REQUIRE_TOOL("sfdisk");
    REQUIRE_TOOL("mkfs.ext2");
    std::string img = dir.file("disk.img");
    make_image(img, 131072);
    sfdisk_apply(img, "label: dos\n");
    mkfs_into(img, 2048, 61440, "mkfs.ext2 -q -F");
    const std::string before = sha(img);
    struct step {
        const char* name;
        const char* script;
        const char* pages;
    } const steps[] = {
        {"mode page", "wait page 0\npress next\nwait page 2\npress cancel\n", "0 2"},
        {"search page while it runs", "wait page 0\npress next\nwait page 2\npress next\nwait page 3\npress cancel\n",
         "0 2 3"},
        {"schedule page",
         "wait page 0\npress next\nwait page 2\npress next\nwait page 3\nwait next on\npress next\nwait page 4\n"
         "press next\nwait page 5\npress cancel\n",
         "0 2 3 4 5"},
    };
    for (const step& s : steps) {
        std::string script = std::string(s.script) + "wait modal FXQMessageBox\npress button 1\n";
        wizard_run r = start(img, script);
        EXPECT_EQ(r.result.status, 0) << s.name << "\n" << r.result.out << r.state;
        EXPECT_EQ(pages(r.state), s.pages) << s.name << "\n" << r.state;
        EXPECT_EQ(sha(img), before) << s.name << ": the image was written";
        EXPECT_EQ(r.halts, "") << s.name;
    }
}

TEST_F(WizardRun, NoDiskAndNoSpaceEndTheRunAndWriteNothing)
{
    REQUIRE_TOOL("sfdisk");
    // No disk at all: the reason is shown once, and its OK ends the run.
    wizard_run none = start("", "wait page 0\npress next\nwait modal FXQMessageBox\npress button 1\n");
    EXPECT_EQ(none.result.status, 0) << none.result.out << none.state;
    EXPECT_EQ(pages(none.state), "0") << none.state;

    // A disk without unallocated space: the page that says so, then the end.
    std::string img = dir.file("full.img");
    make_image(img, 65536);
    sfdisk_apply(img, "label: dos\nstart=1, size=65535, type=83\n");
    const std::string before = sha(img);
    wizard_run full = start(img, "wait page 0\npress next\nwait page 1\npress next\n");
    EXPECT_EQ(full.result.status, 0) << full.result.out << full.state;
    EXPECT_EQ(pages(full.state), "0 1") << full.state;
    EXPECT_EQ(sha(img), before);
}

// A machine whose disks the system cannot see: its sysfs (a fake machine root) has an
// NVMe controller this medium has no driver for, an AHCI controller with only a DVD drive
// on it, and a USB stick, a removable medium. The message after the welcome page names
// each, and its OK ends the run without a halt.
TEST_F(WizardRun, NoDiskNamesWhatTheSystemFound)
{
    const std::string R = dir.file("machine");
    auto text = [](const std::string& path, const std::string& t) {
        run("mkdir -p " + sh_quote(path.substr(0, path.rfind('/'))));
        write_text_file(path, t);
    };
    auto link = [](const std::string& target, const std::string& at) {
        run("mkdir -p " + sh_quote(at.substr(0, at.rfind('/'))) + " && ln -s " + sh_quote(target) + " " + sh_quote(at));
    };
    const std::string pci = R + "/sys/devices/pci0000:00";
    auto controller = [&](const std::string& slot, const char* cls, const char* vendor, const char* device,
                          const char* driver) {
        text(pci + "/" + slot + "/class", std::string(cls) + "\n");
        text(pci + "/" + slot + "/vendor", std::string(vendor) + "\n");
        text(pci + "/" + slot + "/device", std::string(device) + "\n");
        if (driver) {
            run("mkdir -p " + sh_quote(R + "/sys/bus/pci/drivers/" + driver));
            link("../../../bus/pci/drivers/" + std::string(driver), pci + "/" + slot + "/driver");
        }
        link("../../../devices/pci0000:00/" + slot, R + "/sys/bus/pci/devices/" + slot);
    };
    controller("0000:00:06.0", "0x010802", "0x144d", "0xa808", nullptr);
    controller("0000:00:1f.2", "0x010601", "0x8086", "0x2922", "ahci");
    controller("0000:00:14.0", "0x0c0330", "0x8086", "0xa36d", "xhci_hcd");
    const std::string stick = pci + "/0000:00:14.0/usb1/1-2";
    text(stick + "/idVendor", "0781\n");
    text(stick + "/idProduct", "5581\n");
    text(stick + "/1-2:1.0/bInterfaceClass", "08\n");
    run("mkdir -p " + sh_quote(R + "/sys/bus/usb/drivers/usb-storage"));
    link("../../../../../../../bus/usb/drivers/usb-storage", stick + "/1-2:1.0/driver");
    link("../../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", R + "/sys/bus/usb/devices/1-2:1.0");
    const std::string sdb = "/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
    text(pci + sdb + "/removable", "1\n");
    text(pci + sdb + "/dev", "8:16\n");
    link("../devices/pci0000:00" + sdb, R + "/sys/block/sdb");
    const std::string sr0 = "/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0/block/sr0";
    text(pci + sr0 + "/removable", "1\n");
    text(pci + sr0 + "/dev", "11:0\n");
    link("../devices/pci0000:00" + sr0, R + "/sys/block/sr0");

    const std::string shot = dir.file("none.ppm");
    wizard_run r = start("", "wait page 0\npress next\nwait modal FXQMessageBox\nshot " + shot + "\npress button 1\n",
                         "QV_SYSROOT=" + sh_quote(R));
    EXPECT_EQ(r.result.status, 0) << r.result.out << r.state;
    EXPECT_EQ(pages(r.state), "0") << r.state;
    EXPECT_EQ(r.halts, "");
    expect_screen(shot, "no-disk-found-controllers.png");
}

TEST_F(WizardRun, ASearchWithoutFindsOffersTheThoroughOneThenEnds)
{
    REQUIRE_TOOL("sfdisk");
    std::string img = dir.file("empty.img");
    make_image(img, 16384);
    sfdisk_apply(img, "label: dos\n");
    const std::string before = sha(img);
    // Quick, then thorough (preselected on page 6), both without finds: page 8. Back from
    // page 6 to 3 and Next again shows page 6, not the end page of a thorough search.
    wizard_run r = start(img, "wait page 0\npress next\nwait page 2\npress next\nwait page 3\nwait next on\n"
                              "press next\nwait page 6\npress back\nwait page 3\nwait next on\npress next\n"
                              "wait page 6\npress next\nwait page 3\nwait next on\npress next\nwait page 8\n"
                              "press next\n");
    EXPECT_EQ(r.result.status, 0) << r.result.out << r.state;
    EXPECT_EQ(pages(r.state), "0 2 3 6 3 6 3 8") << r.state;
    EXPECT_EQ(sha(img), before);
}

TEST_F(WizardRun, BackFromTheResultsAndNextAgainRestoresTheSame)
{
    REQUIRE_TOOL("sfdisk");
    REQUIRE_TOOL("mkfs.vfat");
    REQUIRE_TOOL("mkfs.ext2");
    REQUIRE_TOOL("mkswap");
    // Back from page 4 undoes the restores and resumes the ended search, which ends at
    // once with its finds kept; Next applies them again.
    const std::string with_back = to_results + "press back\nwait page 3\nwait next on\npress next\nwait page 4\n" +
                                  from_results;
    three_partitions straight(dir.file("straight.img")), back(dir.file("back.img"));
    wizard_run a = start(straight.img, automatic_restore);
    ASSERT_EQ(a.result.status, 0) << a.result.out << a.state;
    wizard_run b = start(back.img, with_back);
    ASSERT_EQ(b.result.status, 0) << b.result.out << b.state;
    EXPECT_EQ(pages(b.state), "0 2 3 4 3 4 5") << b.state;
    EXPECT_EQ(sfdisk_dump(back.img), sfdisk_dump(straight.img));
}

// The search page after a search that found one ext2 partition: the mode's text, the
// list with the find's row and its state, and the ended search's word below it. The
// list has the focus as the page opens (its row's dotted frame), and Next is drawn as
// the default.
TEST_F(WizardRun, SearchPageShowsTheFindAndTheEndedSearch)
{
    REQUIRE_TOOL("sfdisk");
    REQUIRE_TOOL("mkfs.ext2");
    std::string img = dir.file("disk.img");
    make_image(img, 131072);
    sfdisk_apply(img, "label: dos\n");
    mkfs_into(img, 2048, 61440, "mkfs.ext2 -q -F -L found");
    std::string shot = dir.file("search.ppm");
    wizard_run r = start(img, "wait page 0\npress next\nwait page 2\npress next\nwait page 3\nwait next on\n"
                              "shot " + shot + "\npress cancel\nwait modal FXQMessageBox\npress button 1\n");
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.state;
    expect_screen(shot, "search-page.png");
}

namespace {

// An ext2 volume (4 KiB blocks) at 63 spanning 16 cylinders, deleted, and a small FAT12
// written into its unused data blocks at cylinder 4: the two finds exclude each other.
struct overlapping_finds {
    explicit overlapping_finds(const std::string& path) : img(path)
    {
        make_image(img, 524288);
        sfdisk_apply(img, "label: dos\nstart=63, size=256977, type=83\n");
        mkfs_into(img, 63, 256977, "mkfs.ext2 -q -F -b 4096");
        sfdisk_delete(img, 1);
        mkfs_into(img, 64260, 16065, "mkfs.vfat -F 12");
    }
    std::string img;
};


} // namespace

// Automatic mode applies the ext2 volume, the FAT12 no longer fits: the conflict page,
// then the search page in manual mode with both finds, none chosen and Next disabled.
// Choosing the FAT12 puts the ext2 volume in conflict; the commit writes only the FAT12.
// The list keeps the keyboard through the choice: its cursor (the dotted frame) stays on
// the first row, since the script chose by row number, not by the arrows.
TEST_F(WizardRun, ConflictingFindsLeadToTheManualChoice)
{
    REQUIRE_TOOL("sfdisk");
    REQUIRE_TOOL("mkfs.ext2");
    REQUIRE_TOOL("mkfs.vfat");
    overlapping_finds disk(dir.file("disk.img"));
    std::string shot = dir.file("manual.ppm");
    wizard_run r = start(disk.img, "wait page 0\npress next\nwait page 2\npress next\nwait page 3\nwait next on\n"
                                   "press next\nwait page 9\npress next\nwait page 3\nwait idle\nwait next off\n"
                                   "select 2\nwait next on\nshot " + shot + "\npress next\nwait page 4\n" +
                                   from_results);
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.state;
    EXPECT_EQ(pages(r.state), "0 2 3 9 3 4 5") << r.state;

    // Back on the search page: both finds "Found" (1033), Next off until one is chosen;
    // then the FAT12 "To be restored" (1035) and the ext2 volume "In conflict" (1034).
    const std::string manual = visit(r.state, 3, 2);
    EXPECT_NE(manual.find("next 0 busy 0 rows 1/63/1033 1/64260/1033 modal"), std::string::npos) << manual;
    EXPECT_NE(manual.find("next 1 busy 0 rows 1/63/1034 1/64260/1035 modal"), std::string::npos) << manual;
    expect_screen(shot, "conflict-manual-choice.png");

    std::string dump = sfdisk_dump(disk.img);
    EXPECT_NE(dump.find("IMG1 : start=       64260, size=       16065, type="), std::string::npos) << dump;
    EXPECT_EQ(dump.find("IMG2"), std::string::npos) << "only the FAT12 is restored\n" << dump;
    run_result fat = run("PATH=$PATH:/sbin:/usr/sbin; dd if=" + sh_quote(disk.img) +
                         " bs=512 skip=64260 count=16065 status=none of=" + sh_quote(dir.file("p1")) +
                         " && fsck.vfat -n " + sh_quote(dir.file("p1")) + " 2>&1");
    EXPECT_EQ(fat.status, 0) << fat.out;
    EXPECT_EQ(r.halts, "");
}

// Three choices in quick succession on the manual search page, each made while the last
// is still re-applied behind its "Please wait" box: the box goes when the last choice is
// done (the wizard takes the keys again, so Next can be waited for), and the choice that
// counts is the last one: the FAT12 alone is restored.
TEST_F(WizardRun, QuickChoicesLeaveNoBusyBoxBehind)
{
    REQUIRE_TOOL("sfdisk");
    REQUIRE_TOOL("mkfs.ext2");
    REQUIRE_TOOL("mkfs.vfat");
    overlapping_finds disk(dir.file("disk.img"));
    wizard_run r = start(disk.img, "wait page 0\npress next\nwait page 2\npress next\nwait page 3\nwait next on\n"
                                   "press next\nwait page 9\npress next\nwait page 3\nwait idle\nwait next off\n"
                                   "select 2\ndeselect 2\nselect 2\nwait next on\npress next\nwait page 4\n" +
                                   from_results);
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.state;
    EXPECT_EQ(pages(r.state), "0 2 3 9 3 4 5") << r.state;
    const std::string dump = sfdisk_dump(disk.img);
    EXPECT_NE(dump.find("IMG1 : start=       64260, size=       16065, type="), std::string::npos) << dump;
    EXPECT_EQ(dump.find("IMG2"), std::string::npos) << "only the FAT12 is restored\n" << dump;
}

namespace {

// Manual mode by the keyboard: page 2 opens on the chosen (automatic) radio and Down
// chooses the manual one; page 10 opens on the first disk's view, whose only block (its
// free space) Space marks, and each Tab reaches the next disk's view.
std::string to_regions(int disks)
{
    std::string script = "wait page 0\npress next\nwait page 2\nkey Down\npress next\nwait page 10\n";
    for (int i = 0; i < disks; ++i)
        script += std::string(i ? "key Tab\n" : "") + "key space\n";
    return script;
}

} // namespace

// Two disks, both searched in manual mode, with finds on both: a row of disk 1 chosen
// while the search still walks disk 2 leaves the later finds on disk 2, and the commit
// writes disk 1 only.
TEST_F(WizardRun, AManualChoiceDuringTheSecondDisksSearchKeepsEachFindsDisk)
{
    REQUIRE_TOOL("sfdisk");
    REQUIRE_TOOL("mkfs.ext2");
    REQUIRE_TOOL("mkfs.vfat");
    std::string one = dir.file("one.img"), two = dir.file("two.img");
    make_image(one, 131072);
    sfdisk_apply(one, "label: dos\n");
    mkfs_into(one, 2048, 61440, "mkfs.ext2 -q -F -L one");
    // The second find lies near the end of 1 GiB of data, so the search is still on
    // disk 2 long after its first find.
    make_image(two, 2097152);
    sfdisk_apply(two, "label: dos\n");
    mkfs_into(two, 2048, 61440, "mkfs.ext2 -q -F -L two");
    mkfs_into(two, 2031616, 61440, "mkfs.vfat -F 16 -n THREE");
    fill_with_data(two, 63488, 2031616 - 63488);
    // Hashing a gigabyte takes seconds: a write to disk 2 would change its time of last
    // change, and a restore there its first sector.
    struct stat two_stat {};
    ASSERT_EQ(::stat(two.c_str(), &two_stat), 0);
    const std::vector<uint8_t> two_mbr = read_bytes(two, 0, 512);
    std::string regions = dir.file("regions.ppm"), results = dir.file("results.ppm");
    wizard_run r = start(one + ":" + two, to_regions(2) + "shot " + regions + "\npress next\nwait page 11\n"
                                          "press next\nwait page 3\nwait rows 2\nselect 1\nwait idle\n"
                                          "wait next on\npress next\nwait page 4\nshot " + results + "\n" +
                                          from_results);
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.state;
    EXPECT_EQ(pages(r.state), "0 2 10 11 3 4 5") << r.state;
    // The choice was made while the search ran, and the find after it names disk 2.
    EXPECT_NE(r.state.find("busy 1 rows 1/2048/1035 2/2048/1033 modal"), std::string::npos) << r.state;
    EXPECT_EQ(last_rows(r.state), (std::vector<std::string>{"1/2048/1035", "2/2048/1033", "2/2031616/1033"}))
        << r.state;
    expect_screen(regions, "regions-page.png");
    expect_screen(results, "results-page.png");

    EXPECT_NE(sfdisk_dump(one).find("IMG1 : start=        2048, size=       61440, type=83"), std::string::npos)
        << sfdisk_dump(one);
    struct stat two_after {};
    ASSERT_EQ(::stat(two.c_str(), &two_after), 0);
    EXPECT_TRUE(two_after.st_mtim.tv_sec == two_stat.st_mtim.tv_sec &&
                two_after.st_mtim.tv_nsec == two_stat.st_mtim.tv_nsec)
        << "disk 2 had no chosen find and was written";
    EXPECT_EQ(read_bytes(two, 0, 512), two_mbr);
}

// The search page opens with its list focused: in manual mode the arrows and Space
// choose finds at once, without a Tab past the buttons, and Return (Next is the
// default) goes on. Down and Space choose the FAT16; Space again drops it (Next off),
// Up and Space choose the ext2 volume; only that one is written back.
TEST_F(WizardRun, TheSearchPageTakesTheKeysWithoutATab)
{
    REQUIRE_TOOL("sfdisk");
    REQUIRE_TOOL("mkfs.ext2");
    REQUIRE_TOOL("mkfs.vfat");
    std::string img = dir.file("disk.img");
    make_image(img, 262144);
    sfdisk_apply(img, "label: dos\n");
    mkfs_into(img, 2048, 61440, "mkfs.ext2 -q -F -L first");
    mkfs_into(img, 129024, 65536, "mkfs.vfat -F 16 -n SECOND");
    wizard_run r = start(img, to_regions(1) + "press next\nwait page 11\npress next\nwait page 3\nwait rows 2\n"
                                              "wait idle\nkey Down\nkey space\nwait next on\nkey space\n"
                                              "wait next off\nkey Up\nkey space\nwait next on\nkey Return\n"
                                              "wait page 4\n" + from_results);
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.state;
    EXPECT_EQ(pages(r.state), "0 2 10 11 3 4 5") << r.state;
    const std::string search = visit(r.state, 3, 1);
    EXPECT_NE(search.find("next 1 busy 0 rows 1/2048/1033 1/129024/1035 modal"), std::string::npos) << search;
    EXPECT_NE(search.find("next 0 busy 0 rows 1/2048/1033 1/129024/1033 modal"), std::string::npos) << search;
    EXPECT_EQ(last_rows(r.state), (std::vector<std::string>{"1/2048/1035", "1/129024/1033"})) << r.state;
    const std::string dump = sfdisk_dump(img);
    EXPECT_NE(dump.find("IMG1 : start=        2048, size=       61440, type=83"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("IMG2"), std::string::npos) << "only the chosen find is restored\n" << dump;
}

// Page 11 in manual mode: choosing the thorough search shows its description. The page
// opens on the chosen (quick) search's radio, and Down chooses the thorough one.
TEST_F(WizardRun, TheManualThoroughnessPageDescribesTheChosenSearch)
{
    REQUIRE_TOOL("sfdisk");
    std::string img = dir.file("disk.img");
    make_image(img, 131072);
    sfdisk_apply(img, "label: dos\n");
    std::string shot = dir.file("thorough.ppm");
    wizard_run r = start(img, to_regions(1) + "press next\nwait page 11\nkey Down\n"
                              "shot " + shot + "\npress cancel\nwait modal FXQMessageBox\npress button 1\n");
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.state;
    EXPECT_EQ(pages(r.state), "0 2 10 11") << r.state;
    expect_screen(shot, "manual-thoroughness-page.png");
}

namespace {

// What the keys do on a radio page reached by keys alone: the automatic road on an empty
// disk, quick search without finds, then page 6 (the thorough search, preselected).
const char* const declined = "wait page 7\nkey Return\n";
const char* const thorough = "wait page 3\nwait next on\nkey Return\nwait page 8\nkey Return\n";
struct radio_keys {
    const char* name;
    const char* keys;  // on page 6, before its Return
    const char* after; // the script from there to the end
    const char* pages; // the pages the run showed
};
const radio_keys radio_cases[] = {
    // Down chooses "Do not search again", and Return takes that choice: the end page.
    {"DownDeclinesTheThoroughSearch", "key Down\n", declined, "0 2 3 6 7"},
    // Up from the first entry goes round to the last one.
    {"UpGoesRoundToTheLast", "key Up\n", declined, "0 2 3 6 7"},
    // Down twice goes round to the first entry again; Down and Up come back to it.
    {"DownTwiceComesBackToTheThoroughSearch", "key Down\nkey Down\n", thorough, "0 2 3 6 3 8"},
    {"DownThenUpComesBackToTheThoroughSearch", "key Down\nkey Up\n", thorough, "0 2 3 6 3 8"},
    // Return alone takes the preselected thorough search.
    {"ReturnTakesThePreselectedChoice", "", thorough, "0 2 3 6 3 8"},
};

class WizardRadioKeys : public WizardRun, public ::testing::WithParamInterface<radio_keys> {};

void PrintTo(const radio_keys& c, std::ostream* os) { *os << c.name; }

} // namespace

// Page 6 by the keys alone: it opens with the keys on the chosen entry of its choice (no
// Tab first), the arrows choose, and Return takes what is chosen. Nothing is written.
TEST_P(WizardRadioKeys, TheArrowsChooseAndReturnTakesTheChoice)
{
    REQUIRE_TOOL("sfdisk");
    const radio_keys& c = GetParam();
    std::string img = dir.file("empty.img");
    make_image(img, 16384);
    sfdisk_apply(img, "label: dos\n");
    const std::string before = sha(img);
    wizard_run r = start(img, std::string("wait page 0\nkey Return\nwait page 2\nkey Return\nwait page 3\n"
                                          "wait next on\nkey Return\nwait page 6\n") +
                                  c.keys + "key Return\n" + c.after);
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.state;
    EXPECT_EQ(pages(r.state), c.pages) << r.state;
    const std::string six = visit(r.state, 6, 1), first = six.substr(0, six.find('\n'));
    const std::string radio = " focus FXRadioButton";
    EXPECT_TRUE(first.size() > radio.size() && first.substr(first.size() - radio.size()) == radio)
        << "the page opens on its choice\n" << six;
    EXPECT_EQ(sha(img), before);
}

INSTANTIATE_TEST_SUITE_P(PageSix, WizardRadioKeys, ::testing::ValuesIn(radio_cases),
                         [](const ::testing::TestParamInfo<radio_keys>& i) { return std::string(i.param.name); });

// As the automatic restore, on a disk in use that needs a restart: Return on the question (Yes is
// its default) halts the machine once, after the finish dialog, and the run still ends
// with status 0. The halt's record goes into the state log, so its place shows.
TEST_F(WizardRun, AgreeingToTheRestartHaltsOnceAfterTheFinishDialog)
{
    REQUIRE_TOOL("sfdisk");
    REQUIRE_TOOL("mkfs.vfat");
    REQUIRE_TOOL("mkfs.ext2");
    REQUIRE_TOOL("mkswap");
    three_partitions disk(dir.file("disk.img"));
    // The disk is in use: the kernel keeps its old table, so the engine asks for a restart.
    ASSERT_TRUE(fixture::run("touch " + sh_quote(disk.img + ".busy")).ok());
    std::string shot = dir.file("restart.ppm");
    wizard_run r = start(disk.img, automatic_restore + "wait modal FXQMessageBox\nshot " + shot + "\nkey Return\n",
                         "QV_HALT_RECORD=" + sh_quote(dir.file("state")));
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.state;
    EXPECT_EQ(pages(r.state), "0 2 3 4 5") << r.state;
    const size_t finish = r.state.find("modal FXQFinishDialog"), question = r.state.find("modal FXQMessageBox");
    const size_t halt = r.state.find("\nhalt\n");
    ASSERT_NE(halt, std::string::npos) << r.state;
    EXPECT_EQ(r.state.find("\nhalt\n", halt + 1), std::string::npos) << "halted twice\n" << r.state;
    EXPECT_LT(finish, question) << r.state;
    EXPECT_LT(question, halt) << r.state;
    expect_screen(shot, "restart-question.png");
    EXPECT_NE(sfdisk_dump(disk.img).find("start=      128583, size=      192717, type=83"), std::string::npos);
}

// The welcome page as the program opens: the picture, the texts wrapped inside the page
// and the warning with its sign, all within the wizard's frame; Next is the default.
TEST_F(WizardRun, WelcomePageFitsItsTextsAndPictures)
{
    REQUIRE_TOOL("sfdisk");
    std::string img = dir.file("disk.img");
    make_image(img, 131072);
    sfdisk_apply(img, "label: dos\n");
    std::string shot = dir.file("welcome.ppm");
    wizard_run r = start(img, "wait page 0\nshot " + shot + "\npress cancel\nwait modal FXQMessageBox\npress button 1\n");
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.state;
    expect_screen(shot, "welcome-page.png");
}

namespace {

// The boxes and the page of the program that ask by buttons, each answered from the
// keyboard: Tab moves the focus ring from the default button, and Return presses the
// button the ring is on. The script's end tells the answer apart: a wrong one leaves a
// wait that never ends (status 3), or shows another road, count of boxes or halt.
enum class focus_disk { plain, conflict, busy };
struct focus_row {
    const char* name;
    focus_disk disk;
    std::string script; // after the road to the box or page
    const char* pages;
    int boxes; // message boxes shown, each counted once, the closing question included
    const char* halts;
};
const std::string close_with_yes = "press cancel\nwait modal FXQMessageBox\npress button 1\n";
const focus_row focus_rows[] = {
    // The end question: Yes (its default) ends the run, No keeps the wizard on its page.
    {"EndQuestionReturnOnYes", focus_disk::plain, "wait page 0\npress cancel\nwait modal FXQMessageBox\nkey Return\n",
     "0", 1, ""},
    {"EndQuestionTabToNo", focus_disk::plain,
     "wait page 0\npress cancel\nwait modal FXQMessageBox\nkey Tab\nkey Return\nwait page 0\nwait next on\n" +
         close_with_yes,
     "0", 2, ""},
    // The conflict page opens on Next: Return goes on to the manual choice (Next off
    // until a find is chosen); Tab reaches Cancel (the end question, answered No), a
    // second Tab Back (the automatic search page again, whose Next leads back to the
    // conflict).
    {"ConflictPageReturnOnNext", focus_disk::conflict, "key Return\nwait page 3\nwait idle\nwait next off\n" + close_with_yes,
     "0 2 3 9 3", 1, ""},
    {"ConflictPageTabToCancel", focus_disk::conflict,
     "key Tab\nkey Return\nwait modal FXQMessageBox\npress button 2\nwait page 9\n" + close_with_yes, "0 2 3 9", 2, ""},
    {"ConflictPageTabTabToBack", focus_disk::conflict,
     "key Tab\nkey Tab\nkey Return\nwait page 3\nwait idle\nwait next on\npress next\nwait page 9\n" + close_with_yes,
     "0 2 3 9 3 9", 1, ""},
    // The restart question after a commit on a disk in use: No must not halt.
    {"RestartQuestionTabToNo", focus_disk::busy, "wait modal FXQMessageBox\nkey Tab\nkey Return\n", "0 2 3 4 5", 1, ""},
    {"RestartQuestionTabRoundToYes", focus_disk::busy, "wait modal FXQMessageBox\nkey Tab\nkey Tab\nkey Return\n",
     "0 2 3 4 5", 1, "halt\n"},
};

class WizardFocusedButton : public WizardRun, public ::testing::WithParamInterface<focus_row> {};

void PrintTo(const focus_row& r, std::ostream* os) { *os << r.name; }

// How many times a message box became the modal window.
int boxes_shown(const std::string& state)
{
    std::istringstream in(state);
    int n = 0;
    bool was = false;
    for (std::string line; std::getline(in, line);) {
        const bool box = line.find(" modal FXQMessageBox") != std::string::npos;
        n += box && !was;
        was = box;
    }
    return n;
}

} // namespace

TEST_P(WizardFocusedButton, ReturnPressesTheButtonWithTheFocus)
{
    REQUIRE_TOOL("sfdisk");
    REQUIRE_TOOL("mkfs.ext2");
    REQUIRE_TOOL("mkfs.vfat");
    REQUIRE_TOOL("mkswap");
    const focus_row& row = GetParam();
    std::string img = dir.file("disk.img"), road;
    switch (row.disk) {
    case focus_disk::plain:
        make_image(img, 131072);
        sfdisk_apply(img, "label: dos\n");
        break;
    case focus_disk::conflict: {
        overlapping_finds made(img);
        road = "wait page 0\npress next\nwait page 2\npress next\nwait page 3\nwait next on\npress next\nwait page 9\n";
        break;
    }
    case focus_disk::busy: {
        three_partitions made(img);
        // The disk is in use: the engine asks for a restart after the commit.
        ASSERT_TRUE(fixture::run("touch " + sh_quote(img + ".busy")).ok());
        road = automatic_restore;
        break;
    }
    }
    const std::string before = sha(img);
    wizard_run r = start(img, road + row.script);
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.state;
    EXPECT_EQ(pages(r.state), row.pages) << r.state;
    EXPECT_EQ(boxes_shown(r.state), row.boxes) << r.state;
    EXPECT_EQ(r.halts, row.halts);
    if (row.disk != focus_disk::busy) {
        EXPECT_EQ(sha(img), before) << "nothing was committed";
    }
}

INSTANTIATE_TEST_SUITE_P(Boxes, WizardFocusedButton, ::testing::ValuesIn(focus_rows),
                         [](const ::testing::TestParamInfo<focus_row>& i) { return std::string(i.param.name); });
