// Disk order and drive letters on disks partitioned by sfdisk:
// - the order: BIOS numbers first, then bus rank (SCSI before IDE unless the computer's
//   order flag is set), host, bus, target;
// - the letters of every scheme 0-7 on a machine of two BIOS disks with FAT16, FAT32
//   and NTFS primaries and logicals, against a table worked out by hand;
// - the one-disk case of scheme 2 (active primary, logical, then the other primary),
//   letters after 'Z', and a disk-manager overlay (type 0x42) whose tables are not read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "engine/computer.h"
#include "engine/drive_letters.h"
#include "engine/holder.h"
#include "engine/image_disk.h"
#include "engine/platform_disk.h"
#include "engine/ptable.h"
#include "tests/fixture/image.h"

namespace {

class letters : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QV_NO_DEVICE_SCAN", "1", 1);
        unsetenv("QV_SYSROOT");
        unsetenv("QV_DISKS");
        reload_platform_settings();
    }
    void TearDown() override
    {
        close_local_computer();
        clear_direct_devices();
    }
    std::string image(const std::string& name, const std::string& script, uint64_t sectors = 200000)
    {
        std::string p = tmp.file(name);
        fixture::make_image(p, sectors);
        fixture::sfdisk_apply(p, script);
        return p;
    }
    std::vector<stddisk*> open(const std::vector<std::string>& images)
    {
        set_direct_devices(images);
        std::vector<stddisk*> out;
        for (stddisk* d = open_local_computer()->disks.first(); d; d = d->next_disk)
            out.push_back(d);
        return out;
    }
    static std::vector<holder*> partitions(stddisk* d)
    {
        std::vector<holder*> out;
        for (holder* h = d->holders.first; h; h = h->next)
            if (h->is_partition())
                out.push_back(h);
        return out;
    }
    // The letters of one scheme, '-' for none.
    static std::string letters_of(const std::vector<holder*>& parts, uint32_t scheme)
    {
        std::string s;
        for (holder* h : parts) {
            uint8_t l = h->letter(scheme);
            s.push_back(l >= 'C' && l <= 'Z' ? char(l) : '-');
        }
        return s;
    }
    fixture::temp_dir tmp;
};

TEST(disk_order, BiosNumbersFirstThenBusHostBusTarget)
{
    image_disk a, b, c, d;
    a.bios_known = 1; a.bios_number = 0x81; a.bus_class = BUS_SCSI;
    b.bios_known = 1; b.bios_number = 0x80; b.bus_class = BUS_USB;
    EXPECT_TRUE(disk_order_less(&b, &a, 0)); // 0x80 before 0x81, whatever the bus
    EXPECT_FALSE(disk_order_less(&a, &b, 0));
    c.bus_class = BUS_IDE; c.host = 0;
    d.bus_class = BUS_SCSI; d.host = 5;
    EXPECT_TRUE(disk_order_less(&d, &c, 0)); // SCSI ranks 0, IDE 1
    EXPECT_TRUE(disk_order_less(&c, &d, 1)); // with the order flag IDE ranks first
    EXPECT_TRUE(disk_order_less(&a, &c, 0)); // a BIOS disk before any other
    image_disk e, f;
    e.bus_class = f.bus_class = BUS_IDE;
    e.host = f.host = 1;
    e.bus = 0; f.bus = 1;
    EXPECT_TRUE(disk_order_less(&e, &f, 0));
    f.bus = 0; f.target = 1;
    EXPECT_TRUE(disk_order_less(&e, &f, 0));
    EXPECT_FALSE(disk_order_less(&e, &e, 0));
    EXPECT_EQ(bus_rank(&e, 0), 1u);
    image_disk g;
    g.bus_class = BUS_ATA_RAID;
    EXPECT_EQ(bus_rank(&g, 0), 2u);
    EXPECT_EQ(bus_rank(&g, 1), 1u);
}

TEST_F(letters, EverySchemeOnTwoBiosDisks)
{
    // Disk 0x80: NTFS, FAT16 (active), FAT32 LBA primaries; in a 0x05 extended partition
    // FAT16, NTFS and FAT32 logicals.
    std::string a = image("a.img",
                          "label: dos\n"
                          "start=2048, size=20480, type=7\n"
                          "start=22528, size=20480, type=6, bootable\n"
                          "start=43008, size=20480, type=c\n"
                          "start=63488, size=100000, type=5\n"
                          "size=20480, type=6\n"
                          "size=20480, type=7\n"
                          "size=20480, type=b\n");
    // Disk 0x81: FAT16 and NTFS primaries, a 0x0F extended partition with FAT16 and
    // FAT32 LBA logicals.
    std::string b = image("b.img",
                          "label: dos\n"
                          "start=2048, size=20480, type=6\n"
                          "start=22528, size=20480, type=7\n"
                          "start=43008, size=100000, type=f\n"
                          "start=45056, size=20480, type=6\n"
                          "start=67584, size=20480, type=c\n");
    std::vector<stddisk*> d = open({a, b});
    ASSERT_EQ(d.size(), 2u);
    d[0]->bios_known = 1; d[0]->bios_number = 0x80;
    d[1]->bios_known = 1; d[1]->bios_number = 0x81;
    ASSERT_TRUE(rebuild_computer(get_local_computer(), 0, nullptr));
    std::vector<holder*> parts = partitions(d[0]), more = partitions(d[1]);
    ASSERT_EQ(parts.size(), 6u);
    ASSERT_EQ(more.size(), 4u);
    parts.insert(parts.end(), more.begin(), more.end());

    // Columns: 0x80 p1 NTFS, p2 FAT16*, p3 FAT32, p5 FAT16, p6 NTFS, p7 FAT32,
    //          0x81 p1 FAT16, p2 NTFS, p5 FAT16, p6 FAT32 LBA.
    const char* expected[8] = {
        "-CDE-FG-HI", // 0: every FAT partition in walk order
        "-C----D---", // 1: every small-FAT primary of the BIOS disks
        "-C-E--D---", // 2: active or first small FAT, logicals along 0x05 links, the rest
        "-CIE-FD-GH", // 3: as 2 over every FAT type, along 0x0F links too
        "C-----D---", // 4: first small-FAT or NTFS primary
        "-C-D--E---", // 5: types 1, 4, 6 outside 0x0F links
        "GC-EF-DH--", // 6: as 2 over small FAT and NTFS
        "JCKEFGDLHI", // 7: as 3 over FAT and NTFS
    };
    for (uint32_t s = 0; s < 8; ++s) {
        SCOPED_TRACE("scheme " + std::to_string(s));
        EXPECT_EQ(letters_of(parts, s), expected[s]);
    }
    // Values: the BIOS passes check the 1024-cylinder limit (bit 0); scheme 6 does not.
    EXPECT_EQ(parts[1]->letter_value(1), 1u);
    EXPECT_EQ(parts[1]->letter_value(0), 1u);
    EXPECT_EQ(parts[1]->letter_value(6), 0u);
}

TEST_F(letters, SchemeTwoOnOneDisk)
{
    std::string a = image("a.img",
                          "label: dos\n"
                          "start=2048, size=20480, type=6\n"
                          "start=22528, size=20480, type=6, bootable\n"
                          "start=43008, size=100000, type=5\n"
                          "start=45056, size=20480, type=6\n");
    std::vector<stddisk*> d = open({a});
    ASSERT_EQ(d.size(), 1u);
    d[0]->bios_known = 1;
    d[0]->bios_number = 0x80;
    rebuild_computer(get_local_computer(), 0, nullptr);
    // Entry 1 (active) C, the logical D, entry 0 E.
    EXPECT_EQ(letters_of(partitions(d[0]), 2), "ECD");
}

TEST_F(letters, NoLetterAfterZ)
{
    std::string script = "label: dos\nstart=2048, size=4096, type=6\ntype=5\n";
    for (int i = 0; i < 26; ++i)
        script += "size=4096, type=6\n";
    std::string a = image("many.img", script);
    std::vector<stddisk*> d = open({a});
    ASSERT_EQ(d.size(), 1u);
    std::vector<holder*> p = partitions(d[0]);
    ASSERT_EQ(p.size(), 27u);
    // Scheme 7 takes every disk: C..Z for the first 24, then none.
    std::string s = letters_of(p, 7);
    EXPECT_EQ(s.substr(0, 24), "CDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(s.substr(24), "---");
    EXPECT_EQ(p[26]->letter(7), 0x7F);
}

TEST_F(letters, OverlayDiskTablesAreNotRead)
{
    std::string a = image("ovl.img", "label: dos\nstart=2048, size=20480, type=42\nstart=22528, size=20480, type=6\n");
    std::vector<stddisk*> d = open({a});
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->overlay_type(), 0x42);
    EXPECT_EQ(count_listed_partitions(d[0]), 0u);
    EXPECT_EQ(detect_overlay_type(d[0]), 0x42);
}

} // namespace
