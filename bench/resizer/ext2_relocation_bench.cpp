// Speed of the ext2/ext3 relocation against a plain copy, and its memory on a huge volume.
//
// 1. A sparse ext3 volume of 1 TiB (4 KiB blocks, as mke2fs lays it out) is shrunk in
//    place by 64 MiB; the peak resident size it grows by is printed (each map of the
//    2^28 blocks is 32 MiB).
// 2. An ext3 volume (2 GiB by default) is made by mke2fs from a tree of 4 MiB files that
//    fills it to about 90 %, and every other file is then deleted with debugfs, so that
//    the used blocks lie in holes over the whole volume. It is then
//    a. copied to another image file (a copy to another disk): every used block is
//       read and written once,
//    b. moved up by an odd number of sectors (2049) inside its own image: the start
//       is put on the volume's block grid, and a block that lands in the new data area
//       keeps its place on the drive, so only the metadata and the blocks under it
//       move (the figure shows how little an overlapping move costs, not a copy rate),
//    c. shrunk in place to its minimum size: the blocks of its upper part move down
//       into the holes,
//    and each is timed against `dd` of the volume's used bytes (to the other file, or
//    inside the same file): the rate of a plain sequential copy is what the disk allows
//    at best.
// Both run on the page cache as it is (no cache is dropped): the figures compare the
// relocation with dd under the same conditions, they are not disk speeds.
//
// Usage: resizer_ext2_relocation_bench [directory] [volume MiB]
//   defaults: /tmp, 2048. Needs mke2fs and debugfs; the images are removed afterwards
//   (the populated images take up to three times the volume, the 1 TiB one a few
//   hundred MB).
#include <cstdio>
#include <string>
#include <unistd.h>

#include "relocation_bench.h"

namespace {

using namespace bench;

const std::string mke2fs = "mke2fs -q -F -t ext3 -b 4096 -I 128 -O ^resize_inode,^dir_index ";

// The seconds dd takes to copy `bytes` from the start of the image to `past` (a multiple
// of 4 MiB beyond the volume) in the same file: the same amount read and written, while
// the volume stays intact for the next run.
double dd_beyond(const std::string& img, uint64_t bytes, uint64_t past)
{
    return seconds_of("dd if=" + img + " of=" + img + " bs=4194304 count=" + std::to_string(bytes >> 22) +
                      " seek=" + std::to_string(past >> 22) + " conv=notrunc status=none");
}

// 2: the populated volume.
int rates(const std::string& dir, uint32_t volumeMiB)
{
    const std::string tag = std::to_string(getpid());
    const std::string img = dir + "/ext2bench-" + tag + ".img", work = dir + "/ext2bench-files-" + tag;
    const uint32_t sectors = volumeMiB * 2048;
    const uint32_t shift = 2049;
    const uint32_t files = volumeMiB * 9 / 10 / 4;
    const uint64_t past = (uint64_t(sectors + shift) * 512 + (8u << 20)) & ~uint64_t(0x3FFFFF);
    std::string fill = "set -e; mkdir -p " + work + "/d; cd " + work + "; head -c 4194304 /dev/urandom > r4; "
                       "for i in $(seq 1 " + std::to_string(files) + "); do cp r4 d/f$i; done; rm r4; "
                       "for i in $(seq 2 2 " + std::to_string(files) + "); do echo \"rm /d/f$i\"; done > ../ext2bench-rm-" +
                       tag;
    auto t0 = clock_type::now();
    bool ok = sh("bash -c '" + fill + "'") && sh(mke2fs + "-d " + work + " " + img + " " + std::to_string(volumeMiB) + "M >/dev/null 2>&1") &&
              sh("debugfs -w -f " + dir + "/ext2bench-rm-" + tag + " " + img + " >/dev/null 2>&1") &&
              sh("truncate -s " + std::to_string(past + uint64_t(sectors) * 512) + " " + img);
    sh("rm -rf " + work + " " + dir + "/ext2bench-rm-" + tag);
    if (!ok)
        return 2;
    std::printf("populated a %u MiB ext3 volume (%u files of 4 MiB, every other one deleted) in %.1f s\n", volumeMiB,
                files, seconds_since(t0));
    int status = 0;
    const std::string checker = "e2fsck -fn";
    uint32_t start = 0, count = sectors;
    // a. To another disk.
    if (!copy_to_another_disk(img, dir + "/ext2bench-dst-" + tag + ".img", uint64_t(sectors) * 512,
                              [&](image_disk& from, image_disk& to, uint64_t& used) {
                                  return relocate(from, to, FS_EXT3, start, count, start, count, used);
                              },
                              [&](const std::string& copy) {
                                  return check_volume(checker, copy, start, count, "the copy");
                              }))
        status = 1;
    {
        // b. Up by an odd number of sectors inside its own image.
        image_disk disk;
        disk.open(img, true);
        uint64_t used = 0;
        PartitionInfo made;
        double ours = relocate(disk, disk, FS_EXT3, start, count, start + shift, count, used, &made);
        disk.close();
        const char* what = "shift by 2049, metadata";
        if (ours < 0 || !check_volume(checker, img, made.startSector, made.sectorCount, what))
            return 1;
        if (!report_rate(what, ours, dd_beyond(img, used, past), used))
            return 1;
        start = made.startSector;
        count = made.sectorCount;
    }
    {
        // c. To its minimum size, in place.
        image_disk disk;
        disk.open(img, true);
        uint64_t used = 0;
        PartitionInfo made;
        double ours = relocate(disk, disk, FS_EXT3, start, count, start, count, used, &made,
                               [](OperationParams& p) { p.minimumSize = 1; });
        disk.close();
        bool passed = ours >= 0 && check_volume(checker, img, start, made.sectorCount, "shrink to the minimum");
        if (!report_rate("shrink to the minimum", ours, dd_beyond(img, used, past), used) || !passed)
            status = 1;
        else
            std::printf("  %u MiB -> %u MiB\n", count / 2048, made.fsSectors / 2048);
        count = made.sectorCount;
    }
    {
        // d. Past its own end inside its image: every used block moves. Checked before
        // dd's run writes where the volume went.
        image_disk disk;
        disk.open(img, true);
        uint64_t used = 0;
        PartitionInfo made;
        double ours = relocate(disk, disk, FS_EXT3, start, count, uint32_t(past / 512), count, used, &made);
        disk.close();
        bool passed = ours >= 0 && check_volume(checker, img, made.startSector, made.sectorCount, "move past its end");
        if (!report_rate("move past its end", ours, dd_beyond(img, used, past), used) || !passed)
            status = 1;
    }
    sh("rm -f " + img);
    return status;
}

// 1: memory of a resize of a sparse 1 TiB volume.
int memory(const std::string& dir)
{
    const std::string img = dir + "/ext2bench-1tib-" + std::to_string(getpid()) + ".img";
    return sparse_resize_memory(img, mke2fs + img + " 1T >/dev/null 2>&1", FS_EXT3, "ext3");
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = absolute_dir(argc, argv);
    const uint32_t volumeMiB = argc > 2 ? uint32_t(std::atoi(argv[2])) : 2048;
    RegisterNoFSProcessor();
    RegisterExt2fsProcessor();
    RegisterExt3fsProcessor();
    // The memory first: the peak resident size only grows, and the copies' buffers would
    // hide the resize's own growth.
    int b = memory(dir);
    int a = rates(dir, volumeMiB);
    std::puts(a || b ? "FAIL" : "PASS");
    return a || b;
}
