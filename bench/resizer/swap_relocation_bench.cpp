// The Linux swap operations against their peers.
//
// A swap area holds nothing worth keeping: a copy, a move or a resize writes a new
// header for its new place and size, which is what its peers are given to do as well.
// A swap area (1 GiB by default) is made by mkswap at the start of an image file. Each
// run takes two fresh copies of it, one for ours and one for the peer (a copy row a
// third, for its bound), and
//   a. copies it to another image file, against dd copying its data span there (the
//      header page; dd of its used bytes in one stream printed beside it),
//   b. grows it in place by half, against mkswap of the new size,
//   c. shrinks it in place to 60 %, against mkswap of the new size,
//   d. moves it past its own end inside its image, against dd of its data span (the
//      header page) inside the same file, its result judged too.
// Each line gives min / median / max of the seconds of ours and of the peer, and of the
// ratio of each pair (below 1: ours faster); each result of ours is judged by swaplabel
// (util-linux reads the header and refuses what is no swap area). A line passes when
// every run was clean and the median ratio is at most 1. The figures are of a few
// milliseconds each: they show that ours carries no more than the header either.
//
// Usage: resizer_swap_relocation_bench [directory] [runs] [area MiB]
//   defaults: /tmp, 5, 1024. Needs mkswap and swaplabel; the images are removed
//   afterwards (they are sparse but on the copy and move rows, whose copies are written
//   whole: up to 6 times the area).
#include <cstdio>
#include <string>
#include <unistd.h>

#include "relocation_bench.h"

namespace {

using namespace bench;

const std::string checker = "swaplabel";

// mkswap counts the size in KiB; the image is larger than the area.
std::string mkswap(const std::string& img, uint32_t sectors)
{
    return "mkswap -f " + img + " " + std::to_string(sectors / 2) + " >/dev/null 2>&1";
}

int rates(const std::string& dir, int runs, uint32_t areaMiB)
{
    const std::string tag = std::to_string(getpid());
    const std::string img = dir + "/swapbench-" + tag + ".img", scratch = dir + "/swapbench-run-" + tag;
    const uint32_t sectors = areaMiB * 2048;
    const uint64_t past = uint64_t(sectors) * 512 + (4u << 20);
    const bool ok = sh("truncate -s " + std::to_string(past + uint64_t(sectors) * 512) + " " + img) &&
                    sh(mkswap(img, sectors));
    const uint64_t used = ok ? used_bytes(img, FS_LINUXSWAP, 0, sectors) : 0;
    if (!used) {
        sh("rm -f " + img);
        return 2;
    }
    std::printf("made a %u MiB swap area (%.0f KiB used); %d runs\n", areaMiB, used / 1024.0, runs);
    Comparison::header();
    const int status = compare_rows_and_move(runs, img, scratch, FS_LINUXSWAP, sectors, used, past, checker, "mkswap", mkswap)
                           ? 0
                           : 1;
    sh("rm -f " + img);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    const Arguments args = start(argc, argv, 5, 1024, 0, {RegisterLinuxSwapProcessor});
    const int status = rates(args.dir, args.runs, args.sizeMiB);
    std::puts(status ? "FAIL" : "PASS");
    return status;
}
