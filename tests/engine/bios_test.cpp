// BIOS drive mapping from a fake kernel command line and a fake physical-memory file
// under a root prefix: the loader's "MBRCRCS=" checksums bind BIOS drives to disks by
// the Adler-32 of their first sector. A bound disk takes the BIOS number, heads and
// sectors per track and keeps its own size; the BIOS disks come first in the disk order.
// A bad block checksum, a missing parameter or a count of 0 gives no BIOS numbers, a
// disk with 4096-byte sectors is never bound, and an overlay disk is matched by the MBR
// it keeps in sector 1. Checksums are parsed only as 8 hexadecimal digits.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/bios.h"
#include "engine/computer.h"
#include "engine/linux_disk.h"
#include "engine/platform_disk.h"
#include "tests/fixture/image.h"

namespace fs = std::filesystem;

namespace {

uint32_t adler_of(const std::vector<uint8_t>& bytes)
{
    return uint32_t(adler32(adler32(0L, Z_NULL, 0), bytes.data(), uInt(bytes.size())));
}

std::string hex8(uint32_t v)
{
    char b[9];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

struct bios_drive {
    uint8_t highest_head;
    uint8_t sectors;
    uint16_t last_cylinder;
    uint64_t total_sectors; // 0: no extended-parameters block
};

// The block at 0x700: "BIOS", count, Adler-32 (taken with its own bytes zero), records.
std::vector<uint8_t> bios_block(const std::vector<bios_drive>& drives)
{
    std::vector<uint8_t> b(9 + 53 * drives.size(), 0);
    std::memcpy(b.data(), "BIOS", 4);
    b[4] = uint8_t(drives.size());
    for (size_t i = 0; i < drives.size(); ++i) {
        uint8_t* r = b.data() + 9 + 53 * i;
        const bios_drive& d = drives[i];
        r[0] = d.total_sectors ? 0x04 : 0;                                  // flags
        r[1] = d.highest_head;                                              // highest head
        r[2] = uint8_t(d.sectors | ((d.last_cylinder >> 8) & 3) << 6);      // sectors, cyl 8-9
        r[3] = uint8_t(d.last_cylinder);                                    // cyl 0-7
        uint8_t* x = r + 4;                                                 // extended block
        for (int k = 0; k < 4; ++k) {
            x[19 + k] = uint8_t(d.total_sectors >> (8 * k));               // sectors, low
            x[23 + k] = uint8_t(d.total_sectors >> (32 + 8 * k));          // sectors, high
        }
        x[27] = 0x00; x[28] = 0x02;                                         // 512 bytes a sector
    }
    uint32_t a = adler_of(b);
    for (int k = 0; k < 4; ++k)
        b[5 + k] = uint8_t(a >> (8 * k));
    return b;
}

class bios_mapping : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QV_NO_DEVICE_SCAN", "1", 1);
        unsetenv("QV_SYSROOT");
        unsetenv("QV_DISKS");
        reload_platform_settings();
        reset_bios_disk_table();
        fs::create_directories(root + "/proc");
        fs::create_directories(root + "/dev");
    }
    void TearDown() override
    {
        close_local_computer();
        set_platform_root("");
        clear_direct_devices();
        reset_bios_disk_table();
    }
    void cmdline(const std::string& text) { std::ofstream(root + "/proc/cmdline") << text << "\n"; }
    void memory(const std::vector<uint8_t>& block)
    {
        fixture::make_image(root + "/dev/mem", 2); // 1 KiB of "physical memory"
        fixture::write_bytes(root + "/dev/mem", 0x700, block);
    }
    // An image with a one-partition table whose disk signature makes its MBR unique.
    std::string disk(const std::string& name, uint32_t signature, uint32_t sector_size = 512)
    {
        std::string p = tmp.file(name);
        fixture::make_image(p, 65536 / (sector_size / 512), sector_size);
        char script[128];
        std::snprintf(script, sizeof script, "label: dos\nlabel-id: 0x%08x\nstart=2048, size=4096, type=6\n",
                      signature);
        fixture::sfdisk_apply(p, script);
        return p;
    }
    uint32_t crc_of(const std::string& image, uint64_t sector = 0)
    {
        return adler_of(fixture::read_bytes(image, sector * 512, 512));
    }
    std::vector<stddisk*> disks(const std::vector<std::string>& images)
    {
        set_platform_root(root);
        set_direct_devices(images);
        std::vector<stddisk*> out;
        for (stddisk* d = open_local_computer()->disks.first(); d; d = d->next_disk)
            out.push_back(d);
        return out;
    }
    static std::string name_of(const stddisk* d) { return std::string(d->device_name.begin(), d->device_name.end()); }

    fixture::temp_dir tmp;
    std::string root = tmp.file("root");
};

TEST_F(bios_mapping, ChecksumsBindDrivesAndOrderTheDisks)
{
    std::string a = disk("a.img", 0x11111111), b = disk("b.img", 0x22222222), c = disk("c.img", 0x33333333);
    // Drive 0x80 is b, drive 0x81 is a; c is no BIOS drive. The name in lower case.
    cmdline("BOOT_IMAGE=/vmlinuz ro mbrcrcs=" + hex8(crc_of(b)) + "," + hex8(crc_of(a)) + " quiet");
    memory(bios_block({{254, 63, 1023, 0}, {127, 32, 15, 65536}}));
    std::vector<stddisk*> d = disks({a, c, b});
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(name_of(d[0]), b);
    EXPECT_EQ(d[0]->bios_number, 0x80);
    EXPECT_TRUE(d[0]->bios_known);
    EXPECT_EQ(d[0]->geometry.head, 254); // the BIOS geometry...
    EXPECT_EQ(d[0]->geometry.sector, 63);
    EXPECT_EQ(d[0]->last_sector, 65535u); // ...and the device's own size
    EXPECT_EQ(d[0]->geometry.cylinder, 65535u / (255 * 63));
    EXPECT_EQ(name_of(d[1]), a);
    EXPECT_EQ(d[1]->bios_number, 0x81);
    EXPECT_EQ(d[1]->geometry.head, 127);
    EXPECT_EQ(d[1]->geometry.sector, 32);
    EXPECT_EQ(d[1]->last_sector, 65535u);
    ASSERT_NE(d[1]->bios_record(), nullptr);
    EXPECT_EQ(name_of(d[2]), c);
    EXPECT_FALSE(d[2]->bios_known);
}

TEST_F(bios_mapping, NoBiosNumbersWithoutValidData)
{
    std::string a = disk("a.img", 0x11111111);
    const std::string sum = hex8(crc_of(a));
    struct row {
        const char* name;
        std::string cmdline;
        std::vector<uint8_t> block;
    };
    std::vector<uint8_t> bad = bios_block({{254, 63, 1023, 0}});
    bad[9 + 1] ^= 1; // a byte of the record changed after the checksum was taken
    std::vector<uint8_t> short_block = bios_block({{254, 63, 1023, 0}});
    short_block[4] = 2; // claims a second record that is not covered
    std::vector<uint8_t> wrong_magic = bios_block({{254, 63, 1023, 0}});
    wrong_magic[0] = 'X';
    const row rows[] = {
        {"bad Adler-32", "mbrcrcs=" + sum, bad},
        {"count larger than the block", "mbrcrcs=" + sum, short_block},
        {"wrong magic", "mbrcrcs=" + sum, wrong_magic},
        {"no parameter", "root=/dev/sda1 crcs=" + sum, bios_block({{254, 63, 1023, 0}})},
        {"count of 0", "mbrcrcs=" + sum, bios_block({})},
        {"checksum of 7 digits", "mbrcrcs=" + sum.substr(1), bios_block({{254, 63, 1023, 0}})},
        {"checksum of 9 digits", "mbrcrcs=" + sum + "9", bios_block({{254, 63, 1023, 0}})},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        cmdline(r.cmdline);
        memory(r.block);
        std::vector<stddisk*> d = disks({a});
        ASSERT_EQ(d.size(), 1u);
        EXPECT_FALSE(d[0]->bios_known);
        EXPECT_EQ(d[0]->geometry.head, 254); // the disk's own geometry (255 heads) stays
        close_local_computer();
        reset_bios_disk_table();
    }
}

TEST_F(bios_mapping, FourKSectorDiskIsNeverBound)
{
    std::string big = disk("4k.img", 0x44444444, 4096);
    cmdline("mbrcrcs=" + hex8(crc_of(big)));
    memory(bios_block({{254, 63, 1023, 0}}));
    std::vector<stddisk*> d = disks({big + "#16,63,4096"});
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->sector_size, 4096u);
    EXPECT_FALSE(d[0]->bios_known);
}

TEST_F(bios_mapping, OverlayDiskMatchedByItsSectorOne)
{
    std::string plain = disk("plain.img", 0x55555555);
    std::string overlay = tmp.file("overlay.img");
    fixture::make_image(overlay, 65536);
    // Sector 1 holds the real MBR; sector 0 is the overlay's, with one type 0x55 entry.
    std::vector<uint8_t> real = fixture::read_bytes(plain, 0, 512);
    real[440] ^= 0xFF; // another disk signature, so the two disks differ
    fixture::write_bytes(overlay, 512, real);
    std::vector<uint8_t> mbr(512, 0);
    mbr[446 + 4] = 0x55; // entry 0: type 0x55, a redirecting disk-manager overlay
    mbr[446 + 8] = 1;    // start 1
    mbr[446 + 12] = 1;   // length 1
    mbr[510] = 0x55; mbr[511] = 0xAA;
    fixture::write_bytes(overlay, 0, mbr);
    cmdline("MBRCRCS=" + hex8(adler_of(real)) + "," + hex8(crc_of(plain)));
    memory(bios_block({{254, 63, 1023, 0}, {254, 63, 1023, 0}}));
    std::vector<stddisk*> d = disks({plain, overlay});
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(name_of(d[0]), overlay);
    EXPECT_EQ(d[0]->bios_number, 0x80);
    EXPECT_TRUE(d[0]->overlay_active());
    EXPECT_EQ(d[1]->bios_number, 0x81);
}

TEST(bios_parse, CommandLineChecksums)
{
    struct row {
        const char* line;
        uint32_t count;
        bool found;
        std::vector<uint32_t> want;
    };
    const row rows[] = {
        {"MBRCRCS=0000abcd,12345678", 2, true, {0xabcd, 0x12345678}},
        {"ro MbrCrcs=FFFFFFFF", 1, true, {0xFFFFFFFF}},
        {"mbrcrcs=00000001", 3, true, {1, 0, 0}},           // missing ones are 0
        {"mbrcrcs=00000001;00000002", 2, true, {1, 0}},      // stops at a wrong separator
        {"mbrcrcs=0000zz01,00000002", 2, true, {0, 0}},      // not hexadecimal: nothing taken
        {"mbrcrcs=123456789", 1, true, {0}},                 // 9 digits: no checksum
        {"mbrcrcs=00000001,123456789", 2, true, {1, 0}},     // a longer second one is refused
        {"xmbrcrcs=00000001", 1, false, {}},
        {"mbrcrcs", 1, false, {}},
        {"", 1, false, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        std::vector<uint32_t> out;
        EXPECT_EQ(parse_mbrcrcs(r.line, r.count, out), r.found);
        if (r.found) {
            EXPECT_EQ(out, r.want);
        }
    }
    // A word longer than the 80-character limit is not the parameter.
    std::string longword(200, 'A');
    std::vector<uint32_t> out;
    EXPECT_FALSE(parse_mbrcrcs(longword + "=00000001", 1, out));
}

} // namespace
