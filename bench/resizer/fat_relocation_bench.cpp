// The FAT operations against their peers, and their memory on a huge volume.
//
// 1. Memory: a sparse FAT32 volume of 1 TiB less 64 MiB (clusters of 32 KiB; the tables
//    alone are 128 MiB a copy) in the first partition of a 1 TiB image is grown to
//    1 TiB and, from a fresh copy, shrunk by 64 MiB, by ours and by fatresize; each peak
//    resident size is printed and ours judged against its bound.
// 2. Speed: a FAT32 volume (4 GiB by default) in the first partition of an image is
//    made by mkfs.fat and filled by mtools so that its files fragment: many files
//    written, every other one deleted, big files written into the holes. Each run takes
//    two fresh copies of it, one for ours and one for the peer (a copy row a third, for
//    its bound), and
//    a. copies it to another image file, against dd copying its data span there (dd of
//       its used bytes in one stream printed beside it),
//    b. grows it in place by half, against fatresize,
//    c. shrinks it in place to 60 %, against fatresize,
//    d. moves it up by one sector with the layout kept exactly, so that no cluster can
//       stay and every used one is read and written, against dd moving its data span
//       backwards in chunks (a correct move right over itself), its result judged too.
//    The copy and the move work on images with every sector written, as a real disk.
//    A FAT16 volume of at most 1 GiB (clusters of 32 KiB, a fixed root), filled the same
//    way with a quarter of the data, gets rows a and d.
//    Each line gives min / median / max of the seconds of ours and of the peer, and of
//    the ratio of each pair (below 1: ours faster); each result of ours is judged by
//    fsck.fat -n. A line passes when every run was clean and the median ratio is at
//    most 1.
// The runs use the page cache as it is (no cache is dropped, the copies are flushed
// before each run): the figures compare ours and the peer under the same conditions,
// they are not disk speeds.
//
// Usage: resizer_fat_relocation_bench [directory] [runs] [volume MiB] [data MiB] [copy]
//   defaults: /tmp, 3, 4096, 1024 (the FAT32 volume); `copy` runs the copy rows alone. Needs sfdisk, mkfs.fat, mtools,
//   fatresize and fsck.fat; the images are removed afterwards (the populated image and
//   its two copies take about three times the data, on the copy and move rows, whose
//   copies are written whole, up to 6 times the volume).
#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "relocation_bench.h"

namespace {

using namespace bench;

const std::string checker = "fsck.fat -n";
constexpr uint32_t kStart = 2048;

// fatresize resizes the first partition's volume and the partition with it.
std::string fatresize(const std::string& img, uint32_t sectors)
{
    return "fatresize -f -n 1 -s " + std::to_string(uint64_t(sectors) * 512) + " " + img + " >/dev/null 2>&1";
}

// A FAT volume of the benchmark: its kind, what mkfs.fat is told and its partition type.
struct Kind {
    const char* name;
    uint32_t fsKind;
    const char* mkfs;
    const char* type;
};
const Kind fat32{"FAT32", FS_FAT32, "-F 32", "c"};
const Kind fat16{"FAT16", FS_FAT16, "-F 16", "6"};

// A partition table with one partition of `sectors` from kStart, and the volume in it.
std::string make_volume(const std::string& img, const Kind& kind, uint32_t sectors, const std::string& options)
{
    return "echo 'start=" + std::to_string(kStart) + ", size=" + std::to_string(sectors) + ", type=" + kind.type +
           "' | sfdisk -q " + img + " >/dev/null && mkfs.fat " + kind.mkfs + " " + options + " --offset " +
           std::to_string(kStart) + " " + img + " " + std::to_string(sectors / 2) + " >/dev/null 2>&1";
}

// 2: the rows of one populated volume of `volumeMiB` holding about `dataMiB`, with
// clusters of `clusterSectors`; the grow and the shrink only when `resizes`, the copy
// alone when `copyOnly`.
int rates(const std::string& dir, int runs, const Kind& kind, uint32_t volumeMiB, uint32_t dataMiB,
          uint32_t clusterSectors, bool resizes, bool copyOnly)
{
    const std::string tag = std::to_string(getpid());
    const std::string src = dir + "/fatbench-src-" + tag + ".img", work = dir + "/fatbench-files-" + tag;
    const std::string scratch = dir + "/fatbench-run-" + tag;
    const uint32_t sectors = volumeMiB * 2048;
    const uint32_t grown = sectors / 2 * 3; // the image has room for the grow
    const uint64_t imageBytes = (uint64_t(kStart) + grown + 4096) * 512;
    const std::string mt = "MTOOLS_SKIP_CHECK=1 ";
    const std::string at = src + "@@" + std::to_string(uint64_t(kStart) * 512);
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
    bool ok = sh("truncate -s " + std::to_string(imageBytes) + " " + src) &&
              sh(make_volume(src, kind, sectors, "-s " + std::to_string(clusterSectors))) &&
              sh("bash -c '" + fill + "' >/dev/null");
    sh("rm -rf " + work);
    const uint64_t used = ok ? used_bytes(src, kind.fsKind, kStart, sectors) : 0;
    const uint64_t span = data_span(src, kStart, sectors);
    if (!used || !span) {
        sh("rm -f " + src);
        return 2;
    }
    std::printf("populated a %u MiB %s volume (%.0f MiB used, data over its first %.0f MiB) in %.1f s; %d runs\n",
                volumeMiB, kind.name, used / 1048576.0, span / 1048576.0, seconds_since(t0), runs);
    Comparison::header();
    const auto exact = [](OperationParams& p) { p.exactLayout = 1; };
    const std::string row = std::string(kind.name) + " ";
    int status = 0;
    if (resizes && !copyOnly) {
        if (!compare_copy_grow_shrink(runs, src, scratch, kind.fsKind, kStart, sectors, used, imageBytes, checker,
                                      "fatresize", fatresize))
            status = 1;
    } else if (!compare({(resizes ? "" : row) + "copy to another disk", "dd", checker}, runs, src, scratch,
                        copy_to_another_file(imageBytes, kind.fsKind, kStart, sectors, used, span, checker))) {
        status = 1;
    }
    if (copyOnly) {
        sh("rm -f " + src);
        return status;
    }
    const Operation move = move_in_place(kind.fsKind, kStart, sectors, kStart + 1, span, checker, exact);
    if (!compare({(resizes ? "" : row) + "move by 1, every cluster", "dd", checker}, runs, src, scratch, move))
        status = 1;
    sh("rm -f " + src);
    return status;
}

// 1: memory of a grow and a shrink of a sparse 1 TiB volume.
int memory(const std::string& dir)
{
    const std::string img = dir + "/fatbench-1tib-" + std::to_string(getpid()) + ".img";
    const uint32_t image = 1u << 31, volume = image - 131072;
    return sparse_memory(img, make_volume(img, fat32, volume, "-s 64"), kStart, volume, image, FS_FAT32, "FAT32",
                         160 * 1024, fatresize, checker);
}

} // namespace

int main(int argc, char** argv)
{
    const Arguments args = start(argc, argv, 3, 4096, 1024, {RegisterFAT16Processor, RegisterFAT32Processor});
    int b = args.copyOnly ? 0 : memory(args.dir);
    int a = rates(args.dir, args.runs, fat32, args.sizeMiB, args.dataMiB, 8, true, args.copyOnly);
    int c = rates(args.dir, args.runs, fat16, std::min<uint32_t>(args.sizeMiB, 1024),
                  std::max<uint32_t>(8, args.dataMiB / 4), 64, false, args.copyOnly);
    std::puts(a || b || c ? "FAIL" : "PASS");
    return a || b || c;
}
