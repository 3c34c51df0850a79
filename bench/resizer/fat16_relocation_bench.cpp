// The FAT16 operations against their peers.
//
// A FAT16 volume (1 GiB by default, clusters of 32 KiB) in the first partition of an
// image is made by mkfs.fat and filled by mtools so that its files fragment: many files
// written, every other one deleted, big files written into the holes. Each run takes two
// fresh copies of it, one for ours and one for the peer, and
//   a. copies it to another image file, against dd of its used bytes,
//   b. grows it in place by half, against fatresize,
//   c. shrinks it in place to 60 %, against fatresize,
//   d. moves it up by one sector with the layout kept exactly, so that no cluster can
//      stay and every used one is read and written, against dd of its used bytes inside
//      the same file.
// Each line gives min / median / max of the seconds of ours and of the peer, and of the
// ratio of each pair (below 1: ours faster); each result of ours is judged by
// fsck.fat -n. A line passes when every run was clean and the median ratio is at most 1.
// The memory of a huge volume is measured by the FAT32 bench (FAT16 volumes end at 4 GiB).
// The runs use the page cache as it is (no cache is dropped, the copies are flushed
// before each run): the figures compare ours and the peer under the same conditions,
// they are not disk speeds.
//
// Usage: resizer_fat16_relocation_bench [directory] [runs] [volume MiB] [data MiB]
//   defaults: /tmp, 3, 1024, 512. Needs sfdisk, mkfs.fat, mtools, fatresize and
//   fsck.fat; the images are removed afterwards.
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

int rates(const std::string& dir, int runs, uint32_t volumeMiB, uint32_t dataMiB)
{
    const std::string tag = std::to_string(getpid());
    const std::string src = dir + "/fat16bench-src-" + tag + ".img", work = dir + "/fat16bench-files-" + tag;
    const std::string scratch = dir + "/fat16bench-run-" + tag;
    const uint32_t sectors = volumeMiB * 2048;
    const uint32_t grown = sectors / 2 * 3; // the image has room for the grow
    const uint64_t imageBytes = (uint64_t(kStart) + grown + 4096) * 512;
    auto t0 = clock_type::now();
    const bool ok = sh("truncate -s " + std::to_string(imageBytes) + " " + src) &&
                    sh(fat_volume_command(src, kStart, sectors, 16, "6", "-s 64")) &&
                    sh(fat_fill_command(src, uint64_t(kStart) * 512, work, dataMiB));
    const uint64_t used = ok ? used_bytes(src, FS_FAT16, kStart, sectors) : 0;
    if (!used) {
        sh("rm -f " + src);
        return 2;
    }
    std::printf("populated a %u MiB FAT16 volume (%.0f MiB used) in %.1f s; %d runs\n", volumeMiB, used / 1048576.0,
                seconds_since(t0), runs);
    Comparison::header();
    const auto exact = [](OperationParams& p) { p.exactLayout = 1; };
    int status = compare_copy_grow_shrink(runs, src, scratch, FS_FAT16, kStart, sectors, used, imageBytes, checker,
                                          "fatresize", fatresize)
                     ? 0
                     : 1;
    const Operation move{
        [&](const std::string& a) { return relocate_in(a, FS_FAT16, kStart, sectors, kStart + 1, sectors, exact); },
        [&](const std::string& b) {
            return dd_command(b, uint64_t(kStart) * 512, b, uint64_t(kStart + 1) * 512, used);
        },
        judged_by(checker, kStart + 1, sectors)};
    if (!compare({"move by 1, every cluster", "dd", checker}, runs, src, scratch, move))
        status = 1;
    sh("rm -f " + src);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = absolute_dir(argc, argv);
    const int runs = static_cast<int>(number_arg(argc, argv, 2, 3));
    const uint32_t volumeMiB = number_arg(argc, argv, 3, 1024);
    const uint32_t dataMiB = number_arg(argc, argv, 4, 512);
    RegisterNoFSProcessor();
    RegisterFAT16Processor();
    RegisterFAT32Processor();
    std::printf("load: %s\n", sh_out("uptime").c_str());
    const int status = rates(dir, runs, volumeMiB, dataMiB);
    std::puts(status ? "FAIL" : "PASS");
    return status;
}
