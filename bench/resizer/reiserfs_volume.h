// A populated ReiserFS volume for the benchmarks: the kernel of the test machine cannot
// mount ReiserFS, so regular files are laid by hand over runs of blocks spread over the
// whole volume and reiserfsck --rebuild-tree makes a tree of them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "relocation_bench.h"
#include "tests/resizer/reiserfs_blocks.h"

namespace bench {

// Runs of `length` blocks in every `every` from block 9000 to the last 1000 blocks,
// cut around the bitmap positions.
inline std::vector<std::pair<uint32_t, uint32_t>> reiserfs_runs(uint32_t blocks, uint32_t length, uint32_t every)
{
    constexpr uint32_t K = 8 * reiserfstest::B;
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (uint32_t first = 9000; first + length < blocks - 1000; first += every) {
        const uint32_t end = first + length;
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

// mkreiserfs (4 KiB blocks) on a new image file `img` of `mib` MiB, filled with files
// over the runs of reiserfs_runs and judged clean by reiserfsck: the number of data
// blocks, or 0 when a step failed. The leaves of the files lie from block 8300 on,
// between the journal and the first run.
inline uint32_t make_reiserfs(const std::string& img, uint32_t mib, uint32_t length, uint32_t every)
{
    if (!sh("rm -f " + img + " && truncate -s " + std::to_string(mib) + "M " + img) ||
        !sh("mkreiserfs -f -q -b 4096 " + img + " >/dev/null 2>&1"))
        return 0;
    const uint32_t data = reiserfstest::build_runs(img, reiserfs_runs(mib * 256, length, every), 8300);
    // The rebuild's exit status tells what it fixed; the check after it is the verdict.
    sh("yes Yes | reiserfsck --rebuild-tree -q -y " + img + " >/dev/null 2>&1; true");
    return sh("reiserfsck --check -q -y " + img + " >/dev/null 2>&1") ? data : 0;
}

} // namespace bench
