// What a ReiserFS move on one drive writes when the stretch both places cover keeps its
// blocks, against the move that compacts every block into the same place and size.
//
// A ReiserFS volume (1024 MiB by default) is made by mkreiserfs and filled by hand with
// regular files over runs of 3000 blocks in every 4000 from block 9000 on (about 70 % of
// the volume), made whole by reiserfsck --rebuild-tree. It sits 8 MiB into an image file
// and, each time from a fresh copy, is
//   a. moved down to the image's start by whole blocks: the used blocks the two places
//      share stay where they are, only the pointer nodes among them are rewritten, and
//      the blocks of the first 8 MiB and those on the new bitmap positions move into the
//      free blocks between them;
//   b. moved down to one sector past it: the volume begins a block up, on the source's
//      block grid, and moves as in a;
//   c. moved as in b with the exact layout at that start: no block keeps its place, every
//      used block is copied;
//   d. shrunk to its least size where it is: the used blocks inside the least volume stay,
//      those beyond it move into its free blocks;
//   e. shrunk to its least size one sector down, with the exact layout: every used block
//      is copied.
// Each line gives the MiB written, the least, median and greatest seconds of the runs
// and reiserfsck's verdict on the result. The figures run on the page cache as it is:
// they compare the moves, they are not disk speeds.
//
// Usage: resizer_reiserfs_window_bench [directory] [runs] [volume MiB]
//   defaults: /tmp, 3, 1024. Needs mkreiserfs and reiserfsck; the images are removed
//   afterwards.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>

#include "reiserfs_volume.h"

namespace {

using namespace bench;

constexpr uint32_t kShift = 16384; // sectors: 8 MiB

struct move {
    const char* what;
    uint32_t to;      // the destination partition's start
    bool exact;       // the exact layout at that start
    bool minimumSize;
};

// Carries out `m` on a fresh copy of the volume of `vol` at kShift of `img`: the seconds,
// or -1; `written` gets the bytes written and `made` the destination's record.
double run_move(const std::string& vol, const std::string& img, uint32_t sectors, const move& m, uint64_t& written,
                PartitionInfo& made)
{
    if (!sh("dd if=" + vol + " of=" + img + " bs=1M seek=8 conv=notrunc,sparse status=none"))
        return -1;
    faulty_disk disk;
    disk.open(img, true);
    uint64_t used = 0;
    const double s = relocate(disk, disk, FS_REISERFS, kShift, sectors, m.to, sectors, used, &made,
                              [&](OperationParams& p) {
                                  p.exactLayout = m.exact;
                                  p.minimumSize = m.minimumSize;
                              });
    written = uint64_t(disk.count_sectors(DISK_OP_WRITE)) * 512;
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    const Arguments args = start(argc, argv, 3, 1024, 0, {RegisterReiserFSProcessor});
    const std::string& dir = args.dir;
    const int runs = std::max(1, args.runs);
    const uint32_t mib = args.sizeMiB;
    const std::string tag = std::to_string(getpid());
    const std::string vol = dir + "/reisbench-vol-" + tag + ".img", img = dir + "/reisbench-" + tag + ".img";
    const uint32_t sectors = mib * 2048;

    auto t0 = clock_type::now();
    // Runs of 3000 blocks in every 4000: about 70 % of the volume.
    const uint32_t data = make_reiserfs(vol, mib, 3000, 4000);
    if (!data || !sh("truncate -s " + std::to_string(uint64_t(sectors + kShift) * 512) + " " + img))
        return 2;
    std::printf("made a %u MiB ReiserFS volume with %u data blocks (%.0f MiB) in %.1f s; %d runs each\n", mib, data,
                data * 4096.0 / 1048576.0, seconds_since(t0), runs);

    int status = 0;
    const move moves[] = {
        {"a. down by whole blocks", 0, false, false},
        {"b. down, a sector off the grid", 1, false, false},
        {"c. as b, exact layout", 1, true, false},
        {"d. least size in place", kShift, false, true},
        {"e. least size, exact, a sector down", kShift - 1, true, true},
    };
    for (const move& m : moves) {
        std::vector<double> seconds;
        uint64_t written = 0;
        PartitionInfo made{};
        for (int i = 0; i < runs; ++i) {
            const double s = run_move(vol, img, sectors, m, written, made);
            if (s >= 0)
                seconds.push_back(s);
        }
        if (seconds.size() != static_cast<size_t>(runs)) {
            status = 1;
            std::printf("%-38s FAILED\n", m.what);
            continue;
        }
        std::sort(seconds.begin(), seconds.end());
        // A figure counts only for a volume its checker accepts (the last run's).
        const std::string part = dir + "/reisbench-part-" + tag + ".img";
        const bool clean = sh("dd if=" + img + " of=" + part + " bs=512 skip=" + std::to_string(made.startSector) +
                              " count=" + std::to_string(made.fsSectors) + " conv=sparse status=none") &&
                           sh("yes Yes | reiserfsck --check -q " + part + " >/dev/null 2>&1");
        sh("rm -f " + part);
        if (!clean)
            status = 1;
        std::printf("%-38s %5u MiB from sector %6u, %7.1f MiB written, s min %6.2f median %6.2f max %6.2f, %s\n", m.what,
                    made.fsSectors / 2048, made.startSector, written / 1048576.0, seconds.front(),
                    seconds[seconds.size() / 2], seconds.back(), clean ? "reiserfsck clean" : "REISERFSCK FAILED");
    }
    sh("rm -f " + vol + " " + img);
    return status;
}
