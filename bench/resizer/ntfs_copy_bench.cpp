// The NTFS operations against their peers, and their memory on a huge volume.
//
// 1. Memory: a sparse NTFS volume of 1 TiB less 64 MiB (4 KiB clusters) at the start of
//    a 1 TiB image is grown to 1 TiB and, from a fresh copy, shrunk by 64 MiB, by ours
//    and by ntfsresize; each peak resident size is printed and ours judged against its
//    bound (the cluster bitmap of 2^28 clusters is 32 MiB).
// 2. Speed: an NTFS volume (2 GiB by default, 4 KiB clusters) is made by mkntfs and
//    filled by ntfscp so that its files fragment: 4 MiB files written, every other one
//    emptied, big files written into the holes. Each run takes two fresh copies of it,
//    one for ours and one for the peer (a copy row a third, for its bound), and
//    a. copies it to another image file, against dd copying its data span there (dd of
//       its used bytes in one stream printed beside it),
//    b. grows it in place by half, against ntfsresize,
//    c. shrinks it in place to 60 %, against ntfsresize,
//    d. moves it past its own end inside its image, so that every used cluster moves,
//       against dd of its data span inside the same file, its result judged too. (A
//       move by one sector with the layout kept exactly would land every cluster over
//       itself: no order of the writes keeps the files at every stop, so ours refuses
//       it before any write.)
//    The copy and the move work on images with every sector written, as a real disk.
//    Each line gives min / median / max of the seconds of ours and of the peer, and of
//    the ratio of each pair (below 1: ours faster); each result of ours is judged by
//    ntfsfix -n. A line passes when every run was clean and the median ratio is at
//    most 1.
// The runs use the page cache as it is (no cache is dropped, the copies are flushed
// before each run): the figures compare ours and the peer under the same conditions,
// they are not disk speeds.
//
// Usage: resizer_ntfs_copy_bench [directory] [runs] [volume MiB] [data MiB] [copy]
//   defaults: /tmp, 3, 2048, 1024; `copy` runs the copy row alone. Needs mkntfs, ntfscp, ntfsinfo, ntfstruncate,
//   ntfsresize and ntfsfix; the images are removed afterwards (the populated image and
//   its two copies take about three times the data, on the copy and move rows, whose
//   copies are written whole, up to 6 times the volume).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "relocation_bench.h"

namespace {

using namespace bench;

const std::string checker = "ntfsfix -n";

std::string ntfsresize(const std::string& img, uint32_t sectors)
{
    return "ntfsresize -f -f -P -s " + std::to_string(uint64_t(sectors) * 512) + " " + img + " >/dev/null 2>&1";
}

// 2: the populated volume; the copy row alone when `copyOnly`.
int rates(const std::string& dir, int runs, uint32_t volumeMiB, uint32_t dataMiB, bool copyOnly)
{
    const std::string tag = std::to_string(getpid());
    const std::string src = dir + "/ntfsbench-src-" + tag + ".img", work = dir + "/ntfsbench-files-" + tag;
    const std::string scratch = dir + "/ntfsbench-run-" + tag;
    // One sector short of the MiB so that the size is no multiple of the cluster, and
    // room after it for the grow and for the move past its end, to the next 4 MiB
    // boundary 8 MiB on.
    const uint32_t sectors = volumeMiB * 2048 - 1;
    const uint64_t past = (uint64_t(sectors) * 512 + (8u << 20)) & ~uint64_t(0x3FFFFF);
    const uint64_t imageBytes = past + (uint64_t(sectors) + 4096) * 512;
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
    bool ok = sh("truncate -s " + std::to_string(imageBytes) + " " + src) &&
              sh("mkntfs -F -Q -q -c 4096 " + src + " " + std::to_string(sectors) + " >/dev/null 2>&1") &&
              sh("bash -c '" + fill + "' >/dev/null 2>&1");
    sh("rm -rf " + work);
    const uint64_t used = ok ? used_bytes(src, FS_NTFS, 0, sectors) : 0;
    if (!used) {
        sh("rm -f " + src);
        return 2;
    }
    std::printf("populated a %u MiB NTFS volume (%.0f MiB used) in %.1f s; %d runs\n", volumeMiB, used / 1048576.0,
                seconds_since(t0), runs);
    Comparison::header();
    const auto exact = [](OperationParams& p) { p.exactLayout = 1; };
    if (copyOnly) {
        const bool ok = compare({"copy to another disk", "dd", checker}, runs, src, scratch,
                                copy_to_another_file(uint64_t(sectors) * 512, FS_NTFS, 0, sectors, used,
                                                     data_span(src, 0, sectors), checker, exact));
        sh("rm -f " + src);
        return ok ? 0 : 1;
    }
    int status = compare_copy_grow_shrink(runs, src, scratch, FS_NTFS, 0, sectors, used, uint64_t(sectors) * 512,
                                          checker, "ntfsresize", ntfsresize, exact)
                     ? 0
                     : 1;
    const Operation move = move_in_place(FS_NTFS, 0, sectors, static_cast<uint32_t>(past / 512),
                                         data_span(src, 0, sectors), checker, exact);
    if (!compare({"move past its end", "dd", checker}, runs, src, scratch, move))
        status = 1;
    sh("rm -f " + src);
    return status;
}

// 1: memory of a grow and a shrink of a sparse 1 TiB volume.
int memory(const std::string& dir)
{
    const std::string img = dir + "/ntfsbench-1tib-" + std::to_string(getpid()) + ".img";
    const uint32_t image = 1u << 31, volume = image - 131072;
    return sparse_memory(img, "mkntfs -F -Q -q -c 4096 " + img + " " + std::to_string(volume) + " >/dev/null 2>&1", 0,
                         volume, image, FS_NTFS, "NTFS", 160 * 1024, ntfsresize, checker);
}

} // namespace

int main(int argc, char** argv)
{
    const Arguments args = start(argc, argv, 3, 2048, 1024, {RegisterNTFSProcessor});
    int m = args.copyOnly ? 0 : memory(args.dir);
    int r = rates(args.dir, args.runs, args.sizeMiB, args.dataMiB, args.copyOnly);
    std::puts(m || r ? "FAIL" : "PASS");
    return m || r;
}
