// The machine's hard disks as Linux block devices. `disk_u` is the local disk that reads
// and writes one device (or an image file standing in for it, see platform_disk.h);
// the enumeration finds the disks, drops what is not a hard disk (optical drives,
// removable media, the members of an ATA RAID set), matches them to the BIOS drives and
// appends them in BIOS order to the local computer.
//
// Where the disks are looked for, in order: the direct list (QV_DISKS) when one is
// given; else "/devfs/discs", then "/dev/discs" (a device-filesystem kernel); else the
// whole disks of "/sys/block".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/disk.h"
#include "engine/platform_disk.h"

class disk_u : public local_disk {
public:
    // Opens and measures the device; `ok` is true only on full success. `path` is a
    // platform path (the root prefix is put in front) unless `full_path` is set.
    disk_u(const std::string& path, bool& ok, const image_options* options = nullptr, bool full_path = false);
    ~disk_u() override;

    bool device_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done) override;
    void advise_sequential(bool sequential) override;
    void advise_uncached(bool uncached) override;
    int direct_descriptor(uint32_t& align) const override;
    void read_ahead(uint32_t lba, uint32_t count) override;
    bool concurrent_reads() const override { return device_ != nullptr; }
    bool read_concurrently(uint32_t lba, void* buffer, uint32_t count) override;
    int mappable_descriptor() const override;
    bool device_zero_run(uint32_t lba, uint64_t& end) override;
    const uint8_t* identify_data() const override { return identify_.get(); }

    platform_device* device() const { return device_.get(); }
    int raw_minor() const { return raw_minor_; }
    // The result of the last re-read request (0 or an errno).
    int last_reread_error = 0;

private:
    std::unique_ptr<platform_device> device_;
    std::unique_ptr<uint8_t[]> identify_;
    int raw_minor_ = -1;
    uint8_t* bounce_ = nullptr;
};

// One candidate device of an enumeration.
struct device_record {
    std::string path; // full path (with the root prefix)
    uint32_t bus_class = BUS_UNKNOWN;
    uint32_t host = 0, bus = 0, target = 0, lun = 0;
    uint64_t device_number = 0;
    disk_u* disk = nullptr;
    uint32_t mbr_checksum = 0;
    bool matched = false;
    std::string pc_card;
    image_options options;
};

bool enumerate_roots();
bool enumerate_devices(const std::string& root);
bool enumerate_sysfs();
bool enumerate_direct();
disk_u* open_device_disk(const std::string& full_path, const image_options* options = nullptr);
disk_u* add_device_disk(const std::string& path);

// Raw character devices: absent on current kernels, where the block device is used.
std::string bind_raw_device(const std::string& full_path, int& minor);
void unbind_raw_device(int minor);
void reset_raw_binding(); // forgets the rawctl state (tests)

// The paths of the devices refused for a removable medium in the last enumeration.
const std::vector<std::string>& removable_devices();
// The paths of the image files refused in the last enumeration for holding less than
// one sector: too small for a partition table.
const std::vector<std::string>& too_small_devices();

// The Linux disk layer's state, one for the whole process: the engine's context holds it.
struct linux_disk_state {
    std::vector<std::string> removable;
    std::vector<std::string> too_small;
    int rawctl_fd = -2;     // -2 not yet opened, -1 absent
    int next_raw_minor = 1; // -1 once binding failed for good
    // Under a root prefix "/dev/rawctl" is a stand-in file that takes no ioctls: its
    // bindings are kept here by raw minor (the raw driver's range is 1 to 255), the
    // block device's major and minor, both 0 for no binding.
    std::array<std::pair<uint64_t, uint64_t>, 256> standin_bindings{};
};
linux_disk_state& get_linux_disk_state();

// A disk controller the kernel knows, for telling a user who has no disk why: a PCI
// mass-storage controller or SD host, or a USB storage interface.
struct disk_controller {
    enum kind_t { IDE, SATA, NVME, SCSI, RAID, VIRTIO, SD_CARD, USB_STORAGE, OTHER } kind = OTHER;
    std::string id;            // "8086:2922" (PCI vendor:device), or the USB device's
    std::string driver;        // the bound driver's name; empty when none is bound
    std::vector<std::string> devices; // the block devices below it ("sda", "sr0")
};
// The disk controllers of /sys/bus/pci and /sys/bus/usb (through the platform root), in
// their bus order; false when the machine's own devices were not scanned (a direct
// device list) or sysfs cannot be read.
bool disk_controllers(std::vector<disk_controller>& out);

// The IDE interface index of a block major, or -1.
int ide_index_of_major(uint32_t major_number);

// The parts of an enumeration after the records are made: the ATA RAID members are
// left out, the disks opened, matched to BIOS drives, sorted and appended.
void finish_enumeration(std::vector<device_record>& records);
