// The machine's disks as the enumeration finds them, on fake device trees built under a
// root prefix (never the machine's own /dev or /sys/block):
// - a device-filesystem tree: IDE, SCSI, USB and ATA RAID disks are found and ordered by
//   bus; an IDE CD-ROM, the members of the RAID set, a removable medium and a link that
//   climbs out of the tree are not offered; a disk without a media file is;
// - a /sys/block tree: whole disks only, removable media and optical drives refused,
//   the bus read from where the kernel hangs the disk, links out of the root refused;
// - the disk controllers of /sys/bus/pci and /sys/bus/usb, with their drivers and the
//   block devices below them, told only when the machine's devices are scanned;
// - the direct image list: exactly the images named, in order, with the geometry and
//   sector size the entry gives; an image of 2^32 sectors or more is capped and nothing
//   is written beyond; the re-read request reports its failure and keeps the disk written;
// - a real loop device, only when the test names it (skipped where losetup cannot work).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <tuple>

#include "engine/bios.h"
#include "engine/computer.h"
#include "engine/linux_disk.h"
#include "engine/platform_disk.h"
#include "engine/ptable.h"
#include "tests/engine/loop_attach.h"
#include "tests/engine/table_helpers.h"
#include "tests/fixture/image.h"

namespace fs = std::filesystem;

namespace {

void write_text(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

void write_blob(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void link_to(const std::string& target, const std::string& link)
{
    fs::create_directories(fs::path(link).parent_path());
    fs::create_directory_symlink(target, link);
}

// A device node of the fake tree: an image file with its device number.
void fake_disk(const std::string& path, uint32_t ma, uint32_t mi, uint64_t sectors = 4096)
{
    fs::create_directories(fs::path(path).parent_path());
    fixture::make_image(path, sectors);
    write_text(path + ".rdev", std::to_string(ma) + " " + std::to_string(mi) + "\n");
}

std::vector<uint8_t> inquiry_reply(const char* vendor, const char* product, bool removable)
{
    std::vector<uint8_t> r(36, ' ');
    r[0] = 0;                          // direct-access device
    r[1] = removable ? 0x80 : 0;       // RMB: removable medium
    r[2] = 5; r[3] = 2; r[4] = 31;     // version, format, additional length
    r[5] = r[6] = r[7] = 0;
    std::memcpy(r.data() + 8, vendor, std::strlen(vendor));   // 8 bytes vendor
    std::memcpy(r.data() + 16, product, std::strlen(product)); // 16 bytes product
    return r;
}

class machine_disks : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("QV_DISKS");
        unsetenv("QV_SYSROOT");
        unsetenv("QV_BLOCK_DEVICES");
        // However the test is started, the machine's own disks are never scanned.
        setenv("QV_NO_DEVICE_SCAN", "1", 1);
        reload_platform_settings();
        reset_bios_disk_table();
        reset_raw_binding();
    }
    void TearDown() override
    {
        close_local_computer();
        set_platform_root("");
        clear_direct_devices();
        set_named_block_devices({});
        reset_bios_disk_table();
    }
    std::vector<stddisk*> disks()
    {
        std::vector<stddisk*> out;
        for (stddisk* d = open_local_computer()->disks.first(); d; d = d->next_disk)
            out.push_back(d);
        return out;
    }
    static std::string name_of(const stddisk* d) { return std::string(d->device_name.begin(), d->device_name.end()); }

    fixture::temp_dir tmp;
    std::string root = tmp.file("root");
};

TEST_F(machine_disks, DeviceFilesystemTreeOffersHardDisksInBusOrder)
{
    const std::string R = root;
    // disc0: IDE hda, media "disk".
    link_to("../ide/host0/bus0/target0/lun0", R + "/dev/discs/disc0");
    fake_disk(R + "/dev/ide/host0/bus0/target0/lun0/disc", 3, 0);
    write_text(R + "/proc/ide/ide0/hda/media", "disk\n");
    // disc1: IDE hdb, a CD-ROM.
    link_to("../ide/host0/bus0/target1/lun0", R + "/dev/discs/disc1");
    fake_disk(R + "/dev/ide/host0/bus0/target1/lun0/disc", 3, 64);
    write_text(R + "/proc/ide/ide0/hdb/media", "cdrom\n");
    // disc2: IDE hdc on the second interface, no media file, a PC card.
    link_to("../ide/host1/bus0/target0/lun0", R + "/dev/discs/disc2");
    fake_disk(R + "/dev/ide/host1/bus0/target0/lun0/disc", 22, 0);
    write_text(R + "/proc/ide/ide1/ide-cs", "CF card");
    // disc3: SCSI host 5, which belongs to usb-storage.
    link_to("../scsi/host5/bus0/target0/lun0", R + "/dev/discs/disc3");
    fake_disk(R + "/dev/scsi/host5/bus0/target0/lun0/disc", 8, 0);
    write_text(R + "/proc/scsi/usb-storage-0/5", "Host scsi5: usb-storage\n");
    // disc4: SCSI host 2 target 3 with an INQUIRY reply.
    link_to("../scsi/host2/bus0/target3/lun0", R + "/dev/discs/disc4");
    fake_disk(R + "/dev/scsi/host2/bus0/target3/lun0/disc", 8, 16);
    write_blob(R + "/dev/scsi/host2/bus0/target3/lun0/disc.inquiry",
                         inquiry_reply("QEMU", "HARDDISK", false));
    // disc5: an ATA RAID set of hde (33,0) and hdg (34,0); disc6 and disc7 are its members.
    link_to("../ataraid/disc0", R + "/dev/discs/disc5");
    fake_disk(R + "/dev/ataraid/disc0/disc", 114, 0);
    write_text(R + "/dev/ataraid/disc0/disc.raid", "33 0\n34 0\n");
    link_to("../ide/host2/bus0/target0/lun0", R + "/dev/discs/disc6");
    fake_disk(R + "/dev/ide/host2/bus0/target0/lun0/disc", 33, 0);
    link_to("../ide/host3/bus0/target0/lun0", R + "/dev/discs/disc7");
    fake_disk(R + "/dev/ide/host3/bus0/target0/lun0/disc", 34, 0);
    // disc8: a removable medium.
    link_to("../scsi/host0/bus0/target1/lun0", R + "/dev/discs/disc8");
    fake_disk(R + "/dev/scsi/host0/bus0/target1/lun0/disc", 8, 32);
    write_blob(R + "/dev/scsi/host0/bus0/target1/lun0/disc.inquiry",
                         inquiry_reply("USB", "CARD READER", true));
    // disc9: a link that climbs out of the tree.
    fake_disk(tmp.file("outside/disc"), 3, 1);
    link_to("../../../outside", R + "/dev/discs/disc9");

    set_platform_root(R);
    std::vector<stddisk*> d = disks();
    ASSERT_EQ(d.size(), 5u);
    // SCSI ranks first, then IDE by host, then ATA RAID, then USB.
    EXPECT_EQ(name_of(d[0]), R + "/dev/scsi/host2/bus0/target3/lun0/disc");
    EXPECT_EQ(d[0]->bus_class, BUS_SCSI);
    EXPECT_EQ(d[0]->target, 3u);
    EXPECT_EQ(d[0]->model, "QEMU HARDDISK");
    EXPECT_EQ(name_of(d[1]), R + "/dev/ide/host0/bus0/target0/lun0/disc");
    EXPECT_EQ(d[1]->bus_class, BUS_IDE);
    EXPECT_EQ(name_of(d[2]), R + "/dev/ide/host1/bus0/target0/lun0/disc");
    EXPECT_EQ(std::string(d[2]->display_name.begin(), d[2]->display_name.end()), "CF card");
    EXPECT_EQ(d[3]->bus_class, BUS_ATA_RAID);
    EXPECT_EQ(d[4]->bus_class, BUS_USB);
    EXPECT_EQ(d[4]->host, 5u);
    ASSERT_EQ(removable_devices().size(), 1u);
    EXPECT_NE(removable_devices()[0].find("host0/bus0/target1"), std::string::npos);
    for (stddisk* x : d) {
        EXPECT_TRUE(x->usable);
        EXPECT_EQ(x->last_sector, 4095u);
        EXPECT_EQ(x->sector_size, 512u);
        EXPECT_EQ(x->computer, get_local_computer());
    }
}

// The raw control binds a raw character device to each disk, and the disk is then read
// through it; where the bound raw device cannot be used the block device serves, so
// that no disk is lost either way. The fake tree's control keeps its bindings itself.
class raw_devices : public machine_disks {
protected:
    // One IDE disk (3,0) in a devfs tree, the raw control, and the raw device rawN as
    // `raw` says: "usable" (marked sector 0), "empty" (answers no size) or "absent".
    std::vector<stddisk*> disks_with_raw(const std::string& raw)
    {
        const std::string R = root;
        link_to("../ide/host0/bus0/target0/lun0", R + "/dev/discs/disc0");
        fake_disk(R + "/dev/ide/host0/bus0/target0/lun0/disc", 3, 0);
        write_text(R + "/proc/ide/ide0/hda/media", "disk\n");
        write_text(R + "/dev/rawctl", "");
        write_text(R + "/dev/rawctl.cdev", "162 0\n");
        const std::string node = R + "/dev/raw/raw1";
        if (raw != "absent") {
            write_text(node + ".cdev", "162 1\n");
            if (raw == "empty") {
                write_text(node, "");
            } else {
                fixture::make_image(node, 4096);
                fixture::write_bytes(node, 0, {'R', 'A', 'W', '1'});
            }
        }
        set_platform_root(R);
        return disks();
    }
    static std::string first_bytes(stddisk* d)
    {
        alignas(512) static uint8_t sector[512];
        uint32_t done = 0;
        if (!d->sector_io(DISK_OP_READ, 0, sector, 1, done))
            return "(unreadable)";
        return std::string(reinterpret_cast<const char*>(sector), 4);
    }
};

TEST_F(raw_devices, BoundRawDeviceIsOpenedAndRead)
{
    std::vector<stddisk*> d = disks_with_raw("usable");
    ASSERT_EQ(d.size(), 1u) << "the disk behind the raw binding was dropped";
    EXPECT_EQ(first_bytes(d[0]), "RAW1"); // read through the raw device
    EXPECT_EQ(name_of(d[0]), root + "/dev/ide/host0/bus0/target0/lun0/disc"); // named by its block device
    EXPECT_EQ(d[0]->last_sector, 4095u);
    EXPECT_TRUE(d[0]->writable());
}

TEST_F(raw_devices, UnusableRawDeviceFallsBackToTheBlockDevice)
{
    for (const char* raw : {"empty", "absent"}) {
        SCOPED_TRACE(raw);
        reset_raw_binding();
        fs::remove_all(root);
        std::vector<stddisk*> d = disks_with_raw(raw);
        ASSERT_EQ(d.size(), 1u) << "the disk was dropped";
        EXPECT_EQ(first_bytes(d[0]), std::string(4, '\0')); // the block device's own sector 0
        EXPECT_EQ(d[0]->last_sector, 4095u);
        close_local_computer();
    }
}

TEST_F(machine_disks, SysBlockTreeOffersWholeDisksOnly)
{
    const std::string R = root;
    const std::string dev = R + "/sys/devices/pci0000:00";
    auto block = [&](const std::string& name, const std::string& where, const std::string& number) {
        std::string node = dev + where + "/block/" + name;
        write_text(node + "/dev", number + "\n");
        write_text(node + "/removable", "0\n");
        link_to("../devices/pci0000:00" + where + "/block/" + name, R + "/sys/block/" + name);
        fs::create_directories(R + "/dev");
        fixture::make_image(R + "/dev/" + name, 2048);
        return node;
    };
    block("sda", "/0000:00:05.0/host3/target3:0:2/3:0:2:0", "8:0");
    block("sdb", "/0000:00:1d.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0", "8:16");
    std::string sdc = block("sdc", "/0000:00:05.0/host3/target3:0:3/3:0:3:0", "8:32");
    write_text(sdc + "/removable", "1\n");
    std::string sdd = block("sdd", "/0000:00:05.0/host3/target3:0:4/3:0:4:0", "8:48");
    write_text(sdd + "/device/type", "5\n"); // an optical drive
    block("nvme0n1", "/0000:00:06.0/nvme/nvme0", "259:0");
    block("loop0", "/virtual", "7:0");
    block("sr0", "/0000:00:05.0/host3/target3:0:5/3:0:5:0", "11:0");
    block("nvme0n1p1", "/0000:00:06.0/nvme/nvme0/nvme0n1", "259:1");
    // A link to the machine's own /sys/block: outside the root, never followed.
    fs::create_directories(R + "/sys/block");
    fs::create_directory_symlink("../../../../../../../../sys/block/vda", R + "/sys/block/sde");
    fixture::make_image(R + "/dev/sde", 2048);

    set_platform_root(R);
    std::vector<stddisk*> d = disks();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(name_of(d[0]), R + "/dev/sda");
    EXPECT_EQ(d[0]->bus_class, BUS_SCSI);
    EXPECT_EQ(d[0]->host, 3u);
    EXPECT_EQ(d[0]->target, 2u);
    EXPECT_EQ(name_of(d[1]), R + "/dev/sdb");
    EXPECT_EQ(d[1]->bus_class, BUS_USB);
    EXPECT_EQ(name_of(d[2]), R + "/dev/nvme0n1");
    EXPECT_EQ(d[2]->bus_class, BUS_UNKNOWN);
    ASSERT_EQ(removable_devices().size(), 1u);
    EXPECT_NE(removable_devices()[0].find("sdc"), std::string::npos);
}

TEST_F(machine_disks, RootPrefixRefusesEscapingPaths)
{
    fs::create_directories(root + "/proc");
    fs::create_directory_symlink("/proc", root + "/proc/real");
    set_platform_root(root);
    std::string full;
    EXPECT_TRUE(platform_path("/proc/cmdline", full));
    EXPECT_EQ(full, root + "/proc/cmdline");
    EXPECT_FALSE(platform_path("/proc/../../etc/passwd", full));
    EXPECT_FALSE(platform_path("/proc/real/cmdline", full));
    std::string text;
    EXPECT_FALSE(read_small_file(root + "/proc/real/cmdline", text));
}

// The fake sysfs of a machine without a usable disk: an NVMe drive without its driver, a
// virtio controller with a driver and nothing on it, an AHCI controller with only a
// DVD drive, a network card, the USB host controller, and a USB stick and a USB
// keyboard on it.
void fake_controllers(const std::string& R)
{
    const std::string dev = R + "/sys/devices/pci0000:00";
    auto pci = [&](const std::string& slot, const char* cls, const char* vendor, const char* device,
                   const char* driver) {
        const std::string node = dev + "/" + slot;
        write_text(node + "/class", std::string(cls) + "\n");
        write_text(node + "/vendor", std::string(vendor) + "\n");
        write_text(node + "/device", std::string(device) + "\n");
        if (driver) {
            fs::create_directories(R + "/sys/bus/pci/drivers/" + driver);
            link_to("../../../bus/pci/drivers/" + std::string(driver), node + "/driver");
        }
        link_to("../../../devices/pci0000:00/" + slot, R + "/sys/bus/pci/devices/" + slot);
    };
    pci("0000:00:1f.2", "0x010601", "0x8086", "0x2922", "ahci");
    pci("0000:00:06.0", "0x010802", "0x1b36", "0x0010", nullptr);
    pci("0000:00:07.0", "0x010000", "0x1af4", "0x1001", "virtio-pci");
    pci("0000:00:03.0", "0x020000", "0x8086", "0x100e", "e1000");
    pci("0000:00:04.0", "0x0c0330", "0x1b36", "0x000d", "xhci_hcd");
    auto usb = [&](const std::string& port, const char* cls, const char* driver) {
        const std::string device = dev + "/0000:00:04.0/usb1/" + port;
        write_text(device + "/idVendor", "46f4\n");
        write_text(device + "/idProduct", "0001\n");
        write_text(device + "/" + port + ":1.0/bInterfaceClass", std::string(cls) + "\n");
        fs::create_directories(R + "/sys/bus/usb/drivers/" + driver);
        link_to("../../../../../../../bus/usb/drivers/" + std::string(driver), device + "/" + port + ":1.0/driver");
        link_to("../../../devices/pci0000:00/0000:00:04.0/usb1/" + port, R + "/sys/bus/usb/devices/" + port);
        link_to("../../../devices/pci0000:00/0000:00:04.0/usb1/" + port + "/" + port + ":1.0",
                R + "/sys/bus/usb/devices/" + port + ":1.0");
    };
    usb("1-1", "08", "usb-storage");
    usb("1-2", "03", "usbhid");
    link_to("../devices/pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0/block/sr0", R + "/sys/block/sr0");
    link_to("../devices/pci0000:00/0000:00:04.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb",
            R + "/sys/block/sdb");
}

TEST_F(machine_disks, DiskControllersAreToldWithTheirDriversAndWhatIsOnThem)
{
    fake_controllers(root);
    set_platform_root(root);
    std::vector<disk_controller> c;
    ASSERT_TRUE(disk_controllers(c));
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].kind, disk_controller::NVME);
    EXPECT_EQ(c[0].id, "1b36:0010");
    EXPECT_EQ(c[0].driver, "");
    EXPECT_TRUE(c[0].devices.empty());
    EXPECT_EQ(c[1].kind, disk_controller::VIRTIO);
    EXPECT_EQ(c[1].driver, "virtio-pci");
    EXPECT_TRUE(c[1].devices.empty());
    EXPECT_EQ(c[2].kind, disk_controller::SATA);
    EXPECT_EQ(c[2].id, "8086:2922");
    EXPECT_EQ(c[2].driver, "ahci");
    EXPECT_EQ(c[2].devices, std::vector<std::string>{"sr0"});
    EXPECT_EQ(c[3].kind, disk_controller::USB_STORAGE);
    EXPECT_EQ(c[3].id, "46f4:0001");
    EXPECT_EQ(c[3].driver, "usb-storage");
    EXPECT_EQ(c[3].devices, std::vector<std::string>{"sdb"});
}

TEST_F(machine_disks, NoDiskControllersAreToldForADirectImageList)
{
    fake_controllers(root);
    set_platform_root(root);
    const std::string img = tmp.file("disk.img");
    fixture::make_image(img, 2048);
    set_direct_devices({img});
    std::vector<disk_controller> c;
    EXPECT_FALSE(disk_controllers(c));
    EXPECT_TRUE(c.empty());
}

TEST_F(machine_disks, DirectListGivesExactlyTheNamedImages)
{
    const std::string a = tmp.file("a.img"), b = tmp.file("b.img"), c = tmp.file("c.img");
    fixture::make_image(a, 100000);
    fixture::make_image(b, 20000, 4096);
    fixture::make_image(c, 5000);
    set_direct_devices({b + "#255,63,4096", a, tmp.file("missing.img")});
    std::vector<stddisk*> d = disks();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(name_of(d[0]), b);
    EXPECT_EQ(d[0]->sector_size, 4096u);
    EXPECT_EQ(d[0]->last_sector, 19999u);
    EXPECT_EQ(d[0]->geometry.head, 254);
    EXPECT_EQ(d[0]->geometry.sector, 63);
    EXPECT_EQ(d[0]->geometry.cylinder, 19999u / (255 * 63));
    EXPECT_EQ(name_of(d[1]), a);
    EXPECT_EQ(d[1]->sector_size, 512u);
    // Without a geometry of its own or a table: 255 heads of 63 sectors, as the kernel
    // reports such a disk.
    EXPECT_EQ(d[1]->geometry.head, 254);
    EXPECT_EQ(d[1]->geometry.sector, 63);
    EXPECT_EQ(d[1]->geometry.cylinder, 99999u / 16065);
    EXPECT_TRUE(d[1]->writable());
}

// An image without a geometry takes the one its partition table's CHS fields imply; one
// whose fields no geometry explains gets 255 heads; a sidecar file wins over the table.
TEST_F(machine_disks, AnImageWithoutGeometryTakesTheOneOfItsTable)
{
    // One entry as a DOS-era tool writes it on 16 heads of 63 sectors: sectors 63 to
    // 20159, CHS (0,1,1) to (19,15,63).
    auto table = [](const std::string& path, uint8_t end_head, uint32_t lba) {
        std::vector<uint8_t> mbr(512, 0);
        uint8_t entry[16] = {0, 1, 1, 0, 0x06, end_head, 63, 19};
        for (int i = 0; i < 4; ++i) {
            entry[8 + i] = uint8_t(lba >> (8 * i));
            entry[12 + i] = uint8_t((20160 - lba) >> (8 * i));
        }
        std::copy(entry, entry + 16, mbr.begin() + 446);
        mbr[510] = 0x55;
        mbr[511] = 0xAA;
        fixture::write_bytes(path, 0, mbr);
    };
    const std::string a = tmp.file("a.img"), b = tmp.file("b.img"), c = tmp.file("c.img");
    for (const std::string& p : {a, b, c})
        fixture::make_image(p, 40000);
    table(a, 15, 63);
    table(b, 15, 64); // the start address does not name the start sector
    table(c, 15, 63);
    write_text(c + ".geo", "64 32\n");
    set_direct_devices({a, b, c});
    std::vector<stddisk*> d = disks();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0]->geometry.head, 15);
    EXPECT_EQ(d[0]->geometry.sector, 63);
    EXPECT_EQ(d[1]->geometry.head, 254);
    EXPECT_EQ(d[1]->geometry.sector, 63);
    EXPECT_EQ(d[2]->geometry.head, 63);
    EXPECT_EQ(d[2]->geometry.sector, 32);
}

TEST_F(machine_disks, DirectListFromTheEnvironment)
{
    const std::string a = tmp.file("a.img"), b = tmp.file("b.img");
    fixture::make_image(a, 3000);
    fixture::make_image(b, 4000);
    write_text(b + ".geo", "64 32\n");
    setenv("QV_DISKS", (a + ":" + b).c_str(), 1);
    reload_platform_settings();
    unsetenv("QV_DISKS");
    std::vector<stddisk*> d = disks();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(name_of(d[0]), a);
    EXPECT_EQ(name_of(d[1]), b);
    EXPECT_EQ(d[1]->geometry.head, 63);
    EXPECT_EQ(d[1]->geometry.sector, 32);
}

TEST_F(machine_disks, ImageOfMoreThan32BitSectorsIsCappedAndNotWrittenBeyond)
{
    const std::string big = tmp.file("big.img");
    const uint64_t sectors = (uint64_t(1) << 32) + 1000;
    fixture::make_image(big, sectors);
    set_direct_devices({big});
    std::vector<stddisk*> d = disks();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->last_sector, 0xFFFFFFFFu);
    alignas(512) static uint8_t buffer[2 * 512];
    std::memset(buffer, 0xA5, sizeof buffer);
    uint32_t done = 0;
    // The last sector that can be named is written; a transfer past it is refused.
    EXPECT_TRUE(d[0]->device_io(DISK_OP_WRITE, 0xFFFFFFFFu, buffer, 1, done));
    EXPECT_FALSE(d[0]->device_io(DISK_OP_WRITE, 0xFFFFFFFFu, buffer, 2, done));
    EXPECT_EQ(done, 0u);
    auto beyond = fixture::read_bytes(big, (uint64_t(1) << 32) * 512, 512);
    EXPECT_EQ(beyond, std::vector<uint8_t>(512, 0));
    EXPECT_EQ(fs::file_size(big), sectors * 512);
}

TEST_F(machine_disks, RereadRunsOnlyAfterAWriteAndReportsItsFailure)
{
    const std::string a = tmp.file("a.img");
    fixture::make_image(a, 2048);
    set_direct_devices({a});
    auto* d = dynamic_cast<disk_u*>(disks().at(0));
    ASSERT_NE(d, nullptr);
    uint32_t done = 0;
    EXPECT_TRUE(d->device_io(DISK_OP_REREAD_TABLE, 0, nullptr, 0, done));
    EXPECT_EQ(d->device()->reread_count, 0u); // never written: nothing to re-read

    alignas(512) static uint8_t sector[512] = {};
    ASSERT_TRUE(d->sector_io(DISK_OP_WRITE, 5, sector, 1, done));
    ASSERT_TRUE(d->written);
    d->device()->reread_fails = true; // the kernel answers EBUSY
    EXPECT_FALSE(d->device_io(DISK_OP_REREAD_TABLE, 0, nullptr, 0, done));
    EXPECT_TRUE(d->written);
    EXPECT_NE(d->last_reread_error, 0);
    d->device()->reread_fails = false;
    EXPECT_TRUE(d->device_io(DISK_OP_REREAD_TABLE, 0, nullptr, 0, done));
    EXPECT_FALSE(d->written);
    EXPECT_EQ(d->device()->reread_count, 2u);
}

TEST_F(machine_disks, WithoutAnySettingTheMachineIsNotScannedUnderTests)
{
    // Under the harness (and in these tests) no /sys/block, no /dev of this machine.
    ASSERT_FALSE(device_scan_allowed());
    EXPECT_TRUE(disks().empty());
}

// An image attached with losetup, found through /sys/block only because the test names
// the loop device, and measured through the real ioctls.
class loop_device : public machine_disks {
protected:
    void SetUp() override
    {
        machine_disks::SetUp();
        if (geteuid() != 0)
            GTEST_SKIP() << "loop devices cannot be set up here: the test does not run as root";
        REQUIRE_TOOL("losetup");
    }
    // Skips the test where no loop device can be had; the caller returns when
    // IsSkipped().
    void attach(const std::string& image, const std::string& options)
    {
        loop_ = std::make_unique<attached_loop>(image, options);
        if (loop_->device.empty())
            GTEST_SKIP() << loop_->why_not;
        device = loop_->device;
    }
    void TearDown() override
    {
        machine_disks::TearDown();
        loop_.reset();
    }
    void detach() { loop_.reset(); }
    std::string device;

private:
    std::unique_ptr<attached_loop> loop_;
};

TEST_F(loop_device, FoundOnlyWhenNamedAndMeasured)
{
    const std::string img = tmp.file("loop.img");
    fixture::make_image(img, 32768);
    fixture::sfdisk_apply(img, "label: dos\nstart=2048, size=8192, type=6\n");
    attach(img, "");
    if (IsSkipped())
        return;
    const std::string name = device.substr(device.rfind('/') + 1);

    std::vector<stddisk*> none = disks();
    EXPECT_TRUE(none.empty()); // not named: not looked at
    close_local_computer();

    set_named_block_devices({name});
    std::vector<stddisk*> d = disks();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(name_of(d[0]), device);
    EXPECT_EQ(d[0]->sector_size, 512u);
    EXPECT_EQ(d[0]->last_sector, 32767u);
    // The loop driver reports no geometry: the one the table's CHS fields name (sfdisk's
    // 255 heads of 63 sectors) is taken.
    EXPECT_EQ(d[0]->geometry.head, 254);
    EXPECT_EQ(d[0]->geometry.sector, 63);
    EXPECT_TRUE(d[0]->writable()); // nobody holds it: opened exclusively
    EXPECT_EQ(count_listed_partitions(d[0]), 1u);
}

// Where the table names no geometry (its CHS fields beyond the CHS range), the boot
// sector of a FAT volume on the disk names the one it was formatted under; a disk that
// shows none keeps the default, as the loop driver reports none.
TEST_F(loop_device, GeometryFromTheLayoutBeforeTheKernel)
{
    REQUIRE_TOOL("mkfs.vfat");
    const std::string img = tmp.file("loop.img"), blank = tmp.file("blank.img");
    fixture::make_image(img, 32768);
    fixture::sfdisk_apply(img, "label: dos\nstart=2048, size=8192, type=6\n");
    fixture::write_bytes(img, table_test::entry_offset(0, 0), table_test::entry_bytes(0x06, 2048, 8192));
    fixture::mkfs_into(img, 2048, 8192, "mkfs.vfat -g 32/32");
    fixture::make_image(blank, 32768);
    for (const auto& [image, head, sector] : {std::tuple{img, 31, 32}, std::tuple{blank, 15, 63}}) {
        attach(image, "");
        if (IsSkipped())
            return;
        set_named_block_devices({device.substr(device.rfind('/') + 1)});
        std::vector<stddisk*> d = disks();
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0]->geometry.head, head) << image;
        EXPECT_EQ(d[0]->geometry.sector, sector) << image;
        close_local_computer();
        detach();
    }
}

// A device that somebody else holds is offered for reading only, and no write reaches it:
// neither through the sector layer nor through the device layer under it.
class loop_device_in_use : public loop_device {
protected:
    void expect_refused_and_untouched(const std::string& img, const std::string& why)
    {
        const std::vector<uint8_t> before = fixture::read_bytes(img, 0, 32768 * 512);
        set_named_block_devices({device.substr(device.rfind('/') + 1)});
        std::vector<stddisk*> d = disks();
        ASSERT_EQ(d.size(), 1u);
        EXPECT_FALSE(d[0]->writable());
        EXPECT_NE(d[0]->read_only_reason().find(why), std::string::npos) << d[0]->read_only_reason();
        EXPECT_EQ(count_listed_partitions(d[0]), 1u); // still read and listed
        alignas(512) static uint8_t junk[512];
        std::memset(junk, 0xA5, sizeof junk);
        uint32_t done = 1;
        EXPECT_FALSE(d[0]->sector_io(DISK_OP_WRITE, 0, junk, 1, done));
        EXPECT_EQ(done, 0u);
        EXPECT_FALSE(d[0]->device_io(DISK_OP_WRITE, 2048, junk, 1, done));
        EXPECT_EQ(done, 0u);
        close_local_computer();
        fixture::run("sync");
        EXPECT_TRUE(fixture::read_bytes(img, 0, 32768 * 512) == before) << "a write reached the device";
    }
};

TEST_F(loop_device_in_use, HeldExclusivelyByAnotherOpenIsReadOnly)
{
    const std::string img = tmp.file("held.img");
    fixture::make_image(img, 32768);
    fixture::sfdisk_apply(img, "label: dos\nstart=2048, size=8192, type=6\n");
    attach(img, "");
    if (IsSkipped())
        return;
    int holder = ::open(device.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    ASSERT_GE(holder, 0) << "cannot hold " << device;
    expect_refused_and_untouched(img, "in use");
    ::close(holder);
}

TEST_F(loop_device_in_use, WithAMountedPartitionIsReadOnly)
{
    REQUIRE_TOOL("mkfs.vfat");
    REQUIRE_TOOL("mount");
    const std::string img = tmp.file("mounted.img");
    fixture::make_image(img, 32768);
    fixture::sfdisk_apply(img, "label: dos\nstart=2048, size=8192, type=6\n");
    fixture::mkfs_into(img, 2048, 8192, "mkfs.vfat");
    attach(img, "-P");
    if (IsSkipped())
        return;
    const std::string mnt = tmp.file("mnt");
    std::filesystem::create_directory(mnt);
    if (!fixture::run("mount -t vfat " + fixture::sh_quote(device + "p1") + " " + fixture::sh_quote(mnt) +
                      " 2>/dev/null").ok())
        GTEST_SKIP() << "this machine does not let the test mount a partition";
    expect_refused_and_untouched(img, "in use");
    fixture::run("umount " + fixture::sh_quote(mnt));
}

TEST_F(loop_device, LogicalSectorSizeOf4096)
{
    const std::string img = tmp.file("loop4k.img");
    fixture::make_image(img, 32768);
    attach(img, "-b 4096");
    if (IsSkipped())
        return;
    set_named_block_devices({device.substr(device.rfind('/') + 1)});
    std::vector<stddisk*> d = disks();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]->sector_size, 4096u);
    EXPECT_EQ(d[0]->last_sector, 32768u / 8 - 1);
}

} // namespace
