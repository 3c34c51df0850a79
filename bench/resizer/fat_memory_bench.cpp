// Memory of the FAT quick check on a sparse 1 TiB FAT32 volume (2^25 clusters of 32 KiB):
// the quick check runs on every hit of the partition search and reads a whole table, so
// its maps must stay packed. The bound: the peak resident size may grow by at most
// 64 MiB during the check (the table on disk is 128 MiB). Times are printed, not judged.
//
// Usage: resizer_fat_memory_bench [directory for the image]   (needs mkfs.fat; the image
// takes about 260 MB of disk and is removed afterwards)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "relocation_bench.h"
#include "tests/resizer/place_record.h"

namespace {

using bench::peak_kib;

constexpr long bound_kib = 64 * 1024;

} // namespace

int main(int argc, char** argv)
{
    std::string dir = bench::absolute_dir(argc, argv);
    std::string img = dir + "/fat32-1tib-" + std::to_string(getpid()) + ".img";
    std::string mkfs = "mkfs.fat -C -F 32 -s 64 " + img + " 1073741824 >/dev/null";
    if (std::system(mkfs.c_str()) != 0) {
        std::fprintf(stderr, "mkfs.fat failed\n");
        return 2;
    }
    RegisterNoFSProcessor();
    RegisterFAT16Processor();
    RegisterFAT32Processor();
    int status = 0;
    {
        image_disk disk;
        if (!disk.open(img, false)) {
            std::fprintf(stderr, "cannot open %s\n", img.c_str());
            unlink(img.c_str());
            return 2;
        }
        PartitionInfo r = place_record(&disk, 0, disk.last_sector + 1);
        long before = peak_kib();
        auto t0 = std::chrono::steady_clock::now();
        ErrorRecord* e = QuickCheckPartition(&r);
        auto t1 = std::chrono::steady_clock::now();
        long grown = peak_kib() - before;
        std::printf("quick check: %s, kind %u, %u clusters, %u free\n", e ? e->text() : "success", r.fsKind,
                    r.blockCount, r.freeBlocks);
        std::printf("peak resident growth: %ld KiB (bound %ld KiB)\n", grown, bound_kib);
        std::printf("time: %.3f s\n", std::chrono::duration<double>(t1 - t0).count());
        if (e || r.fsKind != FS_FAT32 || grown > bound_kib)
            status = 1;
        PartitionInfo full = r;
        full.autoDetect = 0;
        t0 = std::chrono::steady_clock::now();
        e = FullCheckPartition(&full);
        t1 = std::chrono::steady_clock::now();
        std::printf("full check: %s, peak resident growth %ld KiB, %.3f s\n", e ? e->text() : "success",
                    peak_kib() - before, std::chrono::duration<double>(t1 - t0).count());
        if (e)
            status = 1;
    }
    unlink(img.c_str());
    std::puts(status ? "FAIL" : "PASS");
    return status;
}
