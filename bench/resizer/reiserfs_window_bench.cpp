// What a ReiserFS move on one drive writes when the stretch both places cover keeps its
// blocks, against the move that compacts every block.
//
// A ReiserFS volume (1024 MiB by default) is made by mkreiserfs and filled by hand with
// regular files over runs of 3000 blocks in every 4000 from block 9000 on (about 70 % of
// the volume), made whole by reiserfsck --rebuild-tree. It sits 8 MiB into an image file
// and is moved down to the image's start twice, each time from a fresh copy:
//   a. by whole blocks: the used blocks the two places share stay where they are, only
//      the pointer nodes among them are rewritten, and the blocks of the first 8 MiB and
//      those on the new bitmap positions move into the free blocks between them;
//   b. by one sector less, so that no block keeps its place: every used block is copied.
// Each line gives the seconds, the MiB written and reiserfsck's verdict on the result. The figures run on the page cache as
// it is: they compare the two moves, they are not disk speeds.
//
// Usage: resizer_reiserfs_window_bench [directory] [volume MiB]
//   defaults: /tmp, 1024. Needs mkreiserfs and reiserfsck; the images are removed
//   afterwards.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "relocation_bench.h"
#include "tests/resizer/reiserfs_blocks.h"

namespace {

using namespace bench;

constexpr uint32_t kShift = 16384; // sectors: 8 MiB

// Runs of 3000 blocks in every 4000 from block 9000 to the last 1000 blocks, cut around
// the bitmap positions.
std::vector<std::pair<uint32_t, uint32_t>> runs_for(uint32_t blocks)
{
    constexpr uint32_t K = 8 * reiserfstest::B;
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (uint32_t first = 9000; first + 3000 < blocks - 1000; first += 4000) {
        const uint32_t end = first + 3000;
        const uint32_t cut = (first / K + 1) * K;
        if (cut < end) {
            runs.push_back({first, cut});
            runs.push_back({cut + 1, end});
        } else {
            runs.push_back({first, end});
        }
    }
    return runs;
}

// Moves the volume of `vol` (put afresh at kShift of `img`) to sector `to`: the seconds
// and the bytes written, or -1.
double move_down(const std::string& vol, const std::string& img, uint32_t sectors, uint32_t to, uint64_t& written)
{
    if (!sh("dd if=" + vol + " of=" + img + " bs=1M seek=8 conv=notrunc,sparse status=none"))
        return -1;
    faulty_disk disk;
    disk.open(img, true);
    uint64_t used = 0;
    const double s = relocate(disk, disk, FS_REISERFS, kShift, sectors, to, sectors, used);
    written = uint64_t(disk.count_sectors(DISK_OP_WRITE)) * 512;
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : "/tmp";
    const uint32_t mib = argc > 2 ? static_cast<uint32_t>(std::stoul(argv[2])) : 1024;
    RegisterNoFSProcessor();
    RegisterReiserFSProcessor();
    const std::string tag = std::to_string(getpid());
    const std::string vol = dir + "/reisbench-vol-" + tag + ".img", img = dir + "/reisbench-" + tag + ".img";
    const uint32_t sectors = mib * 2048, blocks = sectors / 8;

    auto t0 = clock_type::now();
    if (!sh("truncate -s " + std::to_string(mib) + "M " + vol) ||
        !sh("mkreiserfs -f -q -b 4096 " + vol + " >/dev/null 2>&1"))
        return 2;
    const uint32_t data = reiserfstest::build_runs(vol, runs_for(blocks), 8300);
    // The rebuild's exit status tells what it fixed; the check after it is the verdict.
    sh("yes Yes | reiserfsck --rebuild-tree -q -y " + vol + " >/dev/null 2>&1; true");
    if (!sh("yes Yes | reiserfsck --check -q " + vol + " >/dev/null 2>&1") ||
        !sh("truncate -s " + std::to_string(uint64_t(sectors + kShift) * 512) + " " + img))
        return 2;
    std::printf("made a %u MiB ReiserFS volume with %u data blocks (%.0f MiB) in %.1f s\n", mib, data,
                data * 4096.0 / 1048576.0, seconds_since(t0));

    int status = 0;
    struct move {
        const char* what;
        uint32_t to;
    };
    for (const move m : {move{"down by whole blocks", 0}, move{"down by blocks and a sector", 1}}) {
        uint64_t written = 0;
        const double s = move_down(vol, img, sectors, m.to, written);
        if (s < 0) {
            status = 1;
            continue;
        }
        // A figure counts only for a volume its checker accepts.
        const std::string part = dir + "/reisbench-part-" + tag + ".img";
        const bool clean = sh("dd if=" + img + " of=" + part + " bs=512 skip=" + std::to_string(m.to) + " count=" +
                              std::to_string(sectors) + " conv=sparse status=none") &&
                           sh("yes Yes | reiserfsck --check -q " + part + " >/dev/null 2>&1");
        sh("rm -f " + part);
        if (!clean)
            status = 1;
        std::printf("%-30s %7.2f s, %8.1f MiB written, %s\n", m.what, s, written / 1048576.0,
                    clean ? "reiserfsck clean" : "REISERFSCK FAILED");
    }
    sh("rm -f " + vol + " " + img);
    return status;
}
