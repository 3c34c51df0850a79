// Speed of the NTFS relocation against the physical limit.
//
// An NTFS volume (2 GiB by default, 4 KiB clusters) is made by mkntfs and filled by
// ntfscp so that its files fragment: 4 MiB files written, every other one emptied, big
// files written into the holes. It is then
//   a. copied to another image file (a copy to another disk), and
//   b. moved up by one sector inside its own image with the exact layout (no cluster
//      can keep its place, so every used cluster is read and written once),
// and each is timed against `dd` of the same number of bytes between the same files
// (another file for the copy, the same file for the move): the rate of a plain
// sequential copy is what the disk allows at best. Both run on the page cache as it is
// (no cache is dropped): the figures compare the relocation with dd under the same
// conditions, they are not disk speeds.
//
// Usage: resizer_ntfs_copy_bench [directory] [volume MiB] [data MiB]
//   defaults: /tmp, 2048, 1024. Needs mkntfs, ntfscp, ntfsinfo and ntfstruncate; the
//   images are removed afterwards (at most about twice the data at a time).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "relocation_bench.h"

namespace {

using namespace bench;

// Copies the volume [start, start + count) of `from` to [newStart, newStart + count) of
// `to`; the seconds it took, or -1. `usedBytes` is what the copy carried.
double relocate(image_disk& from, image_disk& to, uint32_t start, uint32_t count, uint32_t newStart,
                uint64_t& usedBytes)
{
    // The exact layout keeps a start off the cluster grid where it is asked for, so that
    // no cluster keeps its sectors and the move carries every used one.
    return bench::relocate(from, to, FS_NTFS, start, count, newStart, count, usedBytes, nullptr,
                           [](OperationParams& p) { p.exactLayout = 1; });
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = absolute_dir(argc, argv);
    const uint32_t volumeMiB = argc > 2 ? uint32_t(std::atoi(argv[2])) : 2048;
    const uint32_t dataMiB = argc > 3 ? uint32_t(std::atoi(argv[3])) : 1024;
    RegisterNoFSProcessor();
    RegisterNTFSProcessor();

    const std::string tag = std::to_string(getpid());
    const std::string src = dir + "/ntfsbench-src-" + tag + ".img", dst = dir + "/ntfsbench-dst-" + tag + ".img";
    const std::string work = dir + "/ntfsbench-files-" + tag;
    // One sector short of the MiB so that the size is no multiple of the cluster, and
    // room after it for the move.
    const uint32_t sectors = volumeMiB * 2048 - 1;
    const uint64_t image_bytes = (uint64_t(sectors) + 4096) * 512;
    const std::string image_size = std::to_string(image_bytes);
    // Half the data in 4 MiB files of which every other one is emptied, the rest in
    // 64 MiB files written into the holes.
    const uint32_t small = std::max<uint32_t>(2, dataMiB / 4);
    const uint32_t big = std::max<uint32_t>(1, dataMiB / 2 / 64);
    const std::string s = std::to_string(small), b = std::to_string(big);
    const std::string fill =
        "set -e; mkdir -p " + work + "; cd " + work + "; head -c 4194304 /dev/urandom > r4; "
        "head -c 67108864 /dev/urandom > r64; "
        "for i in $(seq 1 " + s + "); do ntfscp -f " + src + " r4 /s$i >/dev/null; done; "
        "for i in $(seq 2 2 " + s + "); do n=$(ntfsinfo -F /s$i " + src +
        " | sed -n \"s/^Dumping Inode \\([0-9]*\\).*/\\1/p\"); ntfstruncate " + src + " $n 0; done; "
        "for i in $(seq 1 " + b + "); do ntfscp -f " + src + " r64 /b$i >/dev/null; done";
    auto t0 = clock_type::now();
    bool ok = sh("truncate -s " + image_size + " " + src) &&
              sh("mkntfs -F -Q -q -c 4096 " + src + " " + std::to_string(sectors) + " >/dev/null 2>&1") &&
              sh("bash -c '" + fill + "' >/dev/null 2>&1");
    sh("rm -rf " + work);
    if (!ok) {
        sh("rm -f " + src);
        std::puts("FAIL");
        return 2;
    }
    std::printf("populated a %u MiB NTFS volume in %.1f s\n", volumeMiB,
                seconds_since(t0));
    int status = 0;
    // a. To another disk.
    const std::string checker = "ntfsfix -n";
    if (!copy_to_another_disk(
            src, dst, image_bytes,
            [&](image_disk& from, image_disk& to, uint64_t& used) { return relocate(from, to, 0, sectors, 0, used); },
            [&](const std::string& copy) { return check_volume(checker, copy, 0, sectors, "the copy"); }))
        status = 1;
    {
        // b. One sector up inside its own image.
        image_disk disk;
        disk.open(src, true);
        uint64_t used = 0;
        double ours = relocate(disk, disk, 0, sectors, 1, used);
        disk.close();
        bool passed = ours >= 0 && check_volume(checker, src, 1, sectors, "the moved volume");
        if (!report_rate("move by one sector", ours, dd_move_up(src, used), used) || !passed)
            status = 1;
    }
    sh("rm -f " + src);
    std::puts(status ? "FAIL" : "PASS");
    return status;
}
