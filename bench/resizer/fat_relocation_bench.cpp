// Speed of the FAT relocation against the physical limit, and its memory on a huge volume.
//
// 1. A sparse FAT32 volume of 1 TiB (2^25 clusters of 32 KiB) is shrunk in place by
//    64 MiB; the peak resident size it grows by is printed (the tables alone are
//    128 MiB a copy).
// 2. A FAT32 volume (4 GiB by default) is made by mkfs.fat and filled by mtools so that
//    its files fragment: many files written, every other one deleted, big files written
//    into the holes. It is then
//    a. copied to another image file (a copy to another disk), and
//    b. moved up by one sector inside its own image, once as planned (the data area
//       keeps its place, the reserved area grows) and once with the layout kept exactly
//       (no cluster can stay, so every used cluster is read and written once),
//    and each is timed against `dd` of the same number of bytes between the same files
//    (another file for the copy, the same file for the move): the rate of a plain
//    sequential copy is what the disk allows at best.
// Both run on the page cache as it is (no cache is dropped): the figures compare the
// relocation with dd under the same conditions, they are not disk speeds.
//
// Usage: resizer_fat_relocation_bench [directory] [volume MiB] [data MiB]
//   defaults: /tmp, 4096, 1024. Needs mkfs.fat and mcopy; the images are removed
//   afterwards (at most about twice the data and 300 MB of tables at a time).
#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "relocation_bench.h"

namespace {

using namespace bench;

// Copies the FAT32 volume [start, start + count) of `from` to [newStart, newStart +
// newCount) of `to`; the seconds it took, or -1.
double relocate(image_disk& from, image_disk& to, uint32_t start, uint32_t count, uint32_t newStart,
                uint32_t newCount, uint64_t& usedBytes, bool exact = false)
{
    return bench::relocate(from, to, FS_FAT32, start, count, newStart, newCount, usedBytes, nullptr,
                           [exact](OperationParams& p) { p.exactLayout = exact ? 1 : 0; });
}

// 2: the populated volume.
int rates(const std::string& dir, uint32_t volumeMiB, uint32_t dataMiB)
{
    const std::string tag = std::to_string(getpid());
    const std::string src = dir + "/fatbench-src-" + tag + ".img", dst = dir + "/fatbench-dst-" + tag + ".img";
    const std::string work = dir + "/fatbench-files-" + tag;
    const uint32_t sectors = volumeMiB * 2048;
    const uint32_t start = 2048;
    const std::string mt = "MTOOLS_SKIP_CHECK=1 ";
    const std::string at = src + "@@" + std::to_string(uint64_t(start) * 512);
    // Half the data in 4 MiB files of which every other one is deleted, the rest in
    // big files written into the holes.
    const uint32_t small = std::max<uint32_t>(2, dataMiB / 4);
    const uint32_t big = std::max<uint32_t>(1, dataMiB / 2 / 64);
    std::string fill = "set -e; mkdir -p " + work + "; cd " + work + "; head -c 4194304 /dev/urandom > r4; "
                       "head -c 67108864 /dev/urandom > r64; for i in $(seq 1 " + std::to_string(small) +
                       "); do ln -f r4 s$i; done; " + mt + "mcopy -i " + at + " s* ::/; for i in $(seq 2 2 " +
                       std::to_string(small) + "); do " + mt + "mdel -i " + at + " ::/s$i; done; for i in $(seq 1 " +
                       std::to_string(big) + "); do ln -f r64 b$i; done; " + mt + "mcopy -i " + at + " b* ::/";
    auto t0 = clock_type::now();
    bool ok = sh("truncate -s " + std::to_string(uint64_t(start + sectors + 4096) * 512) + " " + src) &&
              sh("mkfs.fat -F 32 -s 8 --offset " + std::to_string(start) + " " + src + " " +
                 std::to_string(sectors / 2) + " >/dev/null 2>&1") &&
              sh("bash -c '" + fill + "' >/dev/null");
    sh("rm -rf " + work);
    if (!ok)
        return 2;
    std::printf("populated a %u MiB FAT32 volume in %.1f s\n", volumeMiB,
                seconds_since(t0));
    int status = 0;
    const std::string checker = "fsck.fat -n";
    // a. To another disk.
    if (!copy_to_another_disk(src, dst, uint64_t(start + sectors + 4096) * 512,
                              [&](image_disk& from, image_disk& to, uint64_t& used) {
                                  return relocate(from, to, start, sectors, start, sectors, used);
                              },
                              [&](const std::string& copy) {
                                  return check_volume(checker, copy, start, sectors, "the copy");
                              }))
        status = 1;
    for (bool exact : {false, true}) {
        // b. One sector up inside its own image: as planned, the data area keeps its
        // place and only the metadata moves (no move rate); with the layout kept
        // exactly, every used cluster moves. Checked before dd's run writes the image.
        image_disk disk;
        disk.open(src, true);
        uint64_t used = 0;
        const uint32_t at = exact ? start + 1 : start;
        double ours = relocate(disk, disk, at, sectors, at + 1, sectors, used, exact);
        disk.close();
        const char* what = exact ? "move by 1, every cluster" : "shift by 1, metadata only";
        bool passed = ours >= 0 && check_volume(checker, src, at + 1, sectors, what);
        if (!report_rate(what, ours, dd_move_up(src, used), used) || !passed)
            status = 1;
    }
    sh("rm -f " + src);
    return status;
}

// 1: memory of a resize of a sparse 1 TiB volume.
int memory(const std::string& dir)
{
    const std::string img = dir + "/fatbench-1tib-" + std::to_string(getpid()) + ".img";
    return sparse_resize_memory(img, "mkfs.fat -C -F 32 -s 64 " + img + " 1073741824 >/dev/null", FS_FAT32, "FAT32");
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = absolute_dir(argc, argv);
    const uint32_t volumeMiB = argc > 2 ? uint32_t(std::atoi(argv[2])) : 4096;
    const uint32_t dataMiB = argc > 3 ? uint32_t(std::atoi(argv[3])) : 1024;
    RegisterNoFSProcessor();
    RegisterFAT16Processor();
    RegisterFAT32Processor();
    // The memory first: the peak resident size only grows, and the copies' buffers would
    // hide the resize's own growth.
    int b = memory(dir);
    int a = rates(dir, volumeMiB, dataMiB);
    std::puts(a || b ? "FAIL" : "PASS");
    return a || b;
}
