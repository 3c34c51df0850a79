// The ext3 operations against their peers, and their memory on a huge volume.
//
// 1. Speed: an ext3 volume (2 GiB by default) is made by mke2fs from a tree of 4 MiB
//    files that fills it to about 90 %, and every other file is then deleted with
//    debugfs, so that the used blocks lie in holes over the whole volume. Each run
//    takes two fresh copies of it, one for ours and one for the peer (a copy row a
//    third, for its bound), and
//    a. copies it to another image file, against dd copying its data span there (dd of
//       its used bytes in one stream printed beside it),
//    b. grows it in place by half, against resize2fs,
//    c. shrinks it in place to 60 %: the blocks of its upper part move down into the
//       holes, against resize2fs,
//    d. moves it past its own end inside its image, so that every used block moves,
//       against dd of its data span inside the same file, its result judged too.
//    The copy and the move work on images with every sector written, as a real disk.
//    Each line gives min / median / max of the seconds of ours and of the peer, and of
//    the ratio of each pair (below 1: ours faster); each result of ours is judged by
//    e2fsck -fn. A line passes when every run was clean and the median ratio is at most 1.
// 2. Speed on a sparse ext3 volume of 1 TiB less 64 MiB (4 KiB blocks, as mke2fs lays it
//    out) at the start of a 1 TiB image: N runs of a grow to 1 TiB and of a shrink by
//    64 MiB, each on volumes made afresh by mke2fs for ours and for the peer (quicker than
//    copying the 1 GiB journal), ours judged by e2fsck -fn; min / median / max as in 1.
// 3. Memory: the same volume grown to 1 TiB and, from a fresh copy, shrunk by 64 MiB, by
//    ours and by resize2fs; each peak resident size is printed and ours judged against
//    its bound (each map of the 2^28 blocks is 32 MiB; the relocation holds five and a
//    few smaller lists).
// The speed rows come first, and resize2fs is stopped after a bound (30 s by default):
// its shrink of the huge volume reads every inode table and takes far longer than the
// rest of the run. A stopped run says so, and the bound stands as its time, so that the
// ratio printed is the most it can be.
// The runs use the page cache as it is (no cache is dropped, the copies are flushed
// before each run): the figures compare ours and the peer under the same conditions,
// they are not disk speeds.
//
// Usage: resizer_ext2_relocation_bench [directory] [runs] [volume MiB] [peer bound s] [copy]
//   defaults: /tmp, 3, 2048, 30; `copy` runs the copy row of 1 alone. Needs mke2fs,
//   debugfs, resize2fs, e2fsck and timeout; the images are removed afterwards (the populated image and its two copies take about
//   1.5 times the volume, on the copy and move rows, whose copies are written whole, up
//   to 6 times; the 1 TiB ones about 1.1 GB each, mostly their journal).
#include <cstdio>
#include <string>
#include <unistd.h>

#include "relocation_bench.h"

namespace {

using namespace bench;

const std::string mke2fs = "mke2fs -q -F -t ext3 -b 4096 -I 128 -O ^resize_inode,^dir_index ";
const std::string checker = "e2fsck -fn";

// 1: the populated volume.
int rates(const std::string& dir, int runs, uint32_t volumeMiB, bool copyOnly)
{
    return ext_rates(dir, runs, volumeMiB, FS_EXT3, mke2fs, copyOnly);
}

// 3: memory of a grow and a shrink of a sparse 1 TiB volume.
int memory(const std::string& dir, int peerBound)
{
    const std::string img = dir + "/ext2bench-1tib-" + std::to_string(getpid()) + ".img";
    const uint32_t image = 1u << 31, volume = image - 131072;
    return sparse_memory(img, mke2fs + img + " " + std::to_string(volume / 2) + "k >/dev/null 2>&1", 0, volume,
                         image, FS_EXT3, "ext3", 256 * 1024, resize2fs_command, checker, peerBound);
}

// 2: speed of the grow and the shrink of the sparse 1 TiB volume.
int huge_rates(const std::string& dir, int runs, int peerBound)
{
    const std::string tag = std::to_string(getpid());
    const std::string a = dir + "/ext2bench-1tib-ours-" + tag + ".img", b = dir + "/ext2bench-1tib-peer-" + tag + ".img";
    const uint32_t image = 1u << 31, volume = image - 131072;
    auto make = [&](const std::string& img) {
        return sh("rm -f " + img) && sh("truncate -s " + std::to_string(uint64_t(image) * 512) + " " + img) &&
               sh(mke2fs + img + " " + std::to_string(volume / 2) + "k >/dev/null 2>&1");
    };
    struct Step {
        const char* what;
        uint32_t to;
    };
    int status = 0;
    for (const Step step : {Step{"1 TiB: grow by 64 MiB", image}, Step{"1 TiB: shrink by 64 MiB", volume - 131072}}) {
        Comparison c(step.what, "resize2fs", checker);
        for (int run = 0; run < runs; ++run) {
            double ours = -1, peer = -1;
            bool passed = false, stopped = false;
            if (make(a) && make(b) && sh("sync " + a + " " + b)) {
                for (int side = 0; side < 2; ++side) {
                    if ((side == 0) == (run % 2 == 0))
                        ours = relocate_in(a, FS_EXT3, 0, volume, 0, step.to);
                    else
                        peer = seconds_within(resize2fs_command(b, step.to), peerBound, stopped);
                }
                // Cut to the volume, so that the checker sees it whole without a copy.
                passed = ours >= 0 && sh("truncate -s " + std::to_string(uint64_t(step.to) * 512) + " " + a) &&
                         check_volume(checker, a, 0, step.to);
            }
            c.add(ours, peer, passed, true, stopped);
            sh("rm -f " + a + " " + b);
        }
        if (!c.report())
            status = 1;
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    const Arguments args = start(argc, argv, 3, 2048, 30, {RegisterExt2fsProcessor, RegisterExt3fsProcessor});
    // Its fourth argument is the bound of the peer, in seconds.
    const int peerBound = static_cast<int>(args.dataMiB);
    int a = args.hugeOnly ? 0 : rates(args.dir, args.runs, args.sizeMiB, args.copyOnly);
    int c = args.copyOnly ? 0 : huge_rates(args.dir, args.runs, peerBound);
    int b = args.copyOnly ? 0 : memory(args.dir, peerBound);
    std::puts(a || b || c ? "FAIL" : "PASS");
    return a || b || c;
}
