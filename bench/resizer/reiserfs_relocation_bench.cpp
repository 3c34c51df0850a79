// The ReiserFS operations against their peers, and their memory on a huge volume.
//
// 1. Memory: a sparse ReiserFS volume of 1 TiB less 64 MiB (4 KiB blocks, as mkreiserfs
//    lays it out) at the start of a 1 TiB image is grown to 1 TiB and, from a fresh
//    copy, shrunk by 64 MiB, by ours and by resize_reiserfs; each peak resident size is
//    printed and ours judged against its bound (the used-block map of the 2^28 blocks
//    is 32 MiB; its index and the 4 MiB read buffers come on top).
// 2. Speed: a ReiserFS volume (2 GiB by default) is filled with regular files over runs
//    of 1800 blocks in every 4000 (about 45 % of it, the rest in holes between them over
//    the whole volume). Each run takes two fresh copies of it, one for ours and one for
//    the peer (a copy row a third, for its bound), and
//    a. copies it to another image file, against dd copying its data span there (dd of
//       its used bytes in one stream printed beside it),
//    b. grows it in place by half, against resize_reiserfs,
//    c. shrinks it in place to 60 %: the blocks of its upper part move down into the
//       holes, against resize_reiserfs,
//    d. moves it past its own end inside its image, so that every used block moves,
//       against dd of its data span inside the same file, its result judged too;
//    e. and f. do a. and d. again from a cold page cache: just before each side runs,
//       its copies are flushed and dropped from the cache (POSIX_FADV_DONTNEED on those
//       files only), so both read them from the disk.
//    The copy and the move work on images with every sector written, as a real disk.
//    Each line gives min / median / max of the seconds of ours and of the peer, and of
//    the ratio of each pair (below 1: ours faster); each result of ours is judged by
//    reiserfsck --check. A line passes when every run was clean and the median ratio is
//    at most 1.
// Rows a. to d. use the page cache as it is (the copies are flushed before each run):
// the figures compare ours and the peer under the same conditions, they are not disk
// speeds. A copy or move of a volume of N blocks holds the used-block map (N / 8 bytes,
// 32 MiB for the 2^28 blocks of 1 TiB), its index, four maps of one bit a used block
// (at most 32 MiB each; one is gone before the copy) and 8 MiB of buffers: under 200
// MiB for a full 1 TiB volume.
//
// Usage: resizer_reiserfs_relocation_bench [directory] [runs] [volume MiB] [unused] [copy]
//   defaults: /tmp, 3, 2048; `copy` runs the copy rows of 2 (a. and e.) alone. Needs
//   mkreiserfs, reiserfsck and resize_reiserfs; the images are removed afterwards (the
//   populated image and its two copies take about 1.5 times the volume, on the copy and
//   move rows, whose copies are written whole, up to 6 times; the 1 TiB ones a few
//   hundred MB each).
#include <cstdio>
#include <string>
#include <unistd.h>

#include "reiserfs_volume.h"

namespace {

using namespace bench;

const std::string checker = "reiserfsck --check -q -y";

// resize_reiserfs counts the new size in KiB, and asks before a shrink. One shell runs
// the answer and the tool, so that GNU time measures the tool, not the echo.
std::string resize_reiserfs(const std::string& img, uint32_t sectors)
{
    return "sh -c 'echo y | resize_reiserfs -f -s " + std::to_string(sectors / 2) + "K " + img + "' >/dev/null 2>&1";
}

// 2: the populated volume.
int rates(const std::string& dir, int runs, uint32_t volumeMiB, bool copyOnly)
{
    const std::string tag = std::to_string(getpid());
    const std::string img = dir + "/reisrel-" + tag + ".img", scratch = dir + "/reisrel-run-" + tag;
    auto t0 = clock_type::now();
    const uint32_t data = make_reiserfs(img, volumeMiB, 1800, 4000);
    return rates_past_end(data != 0, runs, img, scratch, FS_REISERFS, volumeMiB * 2048, checker, "resize_reiserfs",
                          resize_reiserfs, [&](uint64_t used) {
                              std::printf("populated a %u MiB ReiserFS volume (%u data blocks, %.0f MiB used with the "
                                          "journal) in %.1f s; %d runs\n",
                                          volumeMiB, data, used / 1048576.0, seconds_since(t0), runs);
                          },
                          true, copyOnly);
}

// 1: memory of a grow and a shrink of a sparse 1 TiB volume.
int memory(const std::string& dir)
{
    const std::string img = dir + "/reisrel-1tib-" + std::to_string(getpid()) + ".img";
    const uint32_t image = 1u << 31, volume = image - 131072;
    return sparse_memory(img, "mkreiserfs -f -q -b 4096 " + img + " " + std::to_string(volume / 8) + " >/dev/null 2>&1",
                         0, volume, image, FS_REISERFS, "ReiserFS", 64 * 1024, resize_reiserfs, checker);
}

} // namespace

int main(int argc, char** argv)
{
    const Arguments args = start(argc, argv, 3, 2048, 0, {RegisterReiserFSProcessor});
    int b = args.copyOnly ? 0 : memory(args.dir);
    int a = rates(args.dir, args.runs, args.sizeMiB, args.copyOnly);
    std::puts(a || b ? "FAIL" : "PASS");
    return a || b;
}
