// What the relocation benchmarks share: shell steps, timing, the peak resident size and
// one relocation through the engine entry, timed.
#pragma once

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>

#include "engine/image_disk.h"
#include "resizer/generic/iface.h"
#include "resizer/generic/processors.h"
#include "tests/resizer/place_record.h"

namespace bench {

using clock_type = std::chrono::steady_clock;

inline long peak_kib()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The directory given on the command line, made absolute: the shell steps change into
// directories of their own and would lose a relative one. Exits when it does not exist.
inline std::string absolute_dir(int argc, char** argv)
{
    char real[PATH_MAX];
    const char* dir = argc > 1 ? argv[1] : "/tmp";
    if (!::realpath(dir, real)) {
        std::fprintf(stderr, "no directory %s\n", dir);
        std::exit(2);
    }
    return real;
}

inline bool sh(const std::string& command)
{
    if (std::system(command.c_str()) == 0)
        return true;
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    return false;
}

inline double seconds_since(clock_type::time_point t0)
{
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// The seconds a shell command took, or -1.
inline double seconds_of(const std::string& command)
{
    auto t0 = clock_type::now();
    if (!sh(command))
        return -1;
    return seconds_since(t0);
}

inline PartitionInfo record(simpledisk* disk, uint32_t start, uint32_t count, uint32_t kind)
{
    return place_record(disk, start, count, kind, false);
}

// Copies the volume of kind `kind` at [start, start + count) of `from` to [newStart,
// newStart + newCount) of `to`, with `tune` adjusting the parameters; the seconds it
// took, or -1. `made` receives the destination's record; `usedBytes` the bytes of its
// used blocks.
inline double relocate(image_disk& from, image_disk& to, uint32_t kind, uint32_t start, uint32_t count,
                       uint32_t newStart, uint32_t newCount, uint64_t& usedBytes, PartitionInfo* made = nullptr,
                       const std::function<void(OperationParams&)>& tune = {})
{
    PartitionInfo source = record(&from, start, count, kind);
    PartitionInfo dest = record(&to, newStart, newCount, 0);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = kind;
    if (tune)
        tune(p);
    uint8_t touched = 0;
    auto t0 = clock_type::now();
    ErrorRecord* e = CopyPartition(&dest, &source, &p, &touched);
    double s = seconds_since(t0);
    if (e) {
        std::fprintf(stderr, "relocation failed: %s\n", e->text());
        return -1;
    }
    usedBytes = (uint64_t(dest.blockCount) - dest.freeBlocks) * dest.sectorsPerBlock * 512;
    if (made)
        *made = dest;
    return s;
}

inline void report(const char* what, double ours, double dd, uint64_t bytes)
{
    const double mib = bytes / 1048576.0;
    std::printf("%-24s %8.1f MiB  ours %7.2f s (%7.1f MiB/s)  dd %7.2f s (%7.1f MiB/s)  ratio %.2f\n", what, mib, ours,
                mib / ours, dd, mib / dd, dd / ours);
}

// Reports a timed run against dd's time for the same bytes; false, with nothing
// reported, when either failed.
inline bool report_rate(const char* what, double ours, double dd, uint64_t bytes)
{
    if (ours < 0 || dd < 0)
        return false;
    report(what, ours, dd, bytes);
    return true;
}

// Judges a volume by its file system's own checker: `checker` (a command that takes the
// image last) on the `count` sectors from `start` of `img`, copied out to a scratch file
// first unless the volume begins the image. Prints PASS or FAIL under `what`.
inline bool check_volume(const std::string& checker, const std::string& img, uint64_t start, uint64_t count,
                         const char* what)
{
    std::string target = img;
    bool ok = true;
    if (start != 0) {
        target = img + ".check";
        ok = sh("dd if=" + img + " of=" + target + " bs=4M iflag=skip_bytes,count_bytes skip=" +
                std::to_string(start * 512) + " count=" + std::to_string(count * 512) + " conv=sparse status=none");
    }
    ok = ok && std::system((checker + " " + target + " >/dev/null 2>&1").c_str()) == 0;
    if (start != 0)
        sh("rm -f " + target);
    std::printf("  %-24s %s: %s\n", what, checker.c_str(), ok ? "PASS" : "FAIL");
    return ok;
}

// The copy every relocation benchmark times: `copy` carries the volume of the image
// `src` into `dst`, made for it with `dstBytes` and removed afterwards, and gives the
// seconds it took and the bytes it carried; dd copies the same number of bytes from
// `src` to `dst` for the physical limit. `judge` checks the copy in `dst` before it goes.
// False when either failed or the copy did not pass.
inline bool copy_to_another_disk(const std::string& src, const std::string& dst, uint64_t dstBytes,
                                 const std::function<double(image_disk&, image_disk&, uint64_t&)>& copy,
                                 const std::function<bool(const std::string&)>& judge)
{
    const bool made = sh("truncate -s " + std::to_string(dstBytes) + " " + dst);
    uint64_t used = 0;
    double ours = -1;
    {
        image_disk from, to;
        from.open(src, false);
        to.open(dst, true);
        if (made)
            ours = copy(from, to, used);
    }
    const bool passed = ours >= 0 && judge(dst);
    sh("rm -f " + dst);
    const double dd =
        seconds_of("dd if=" + src + " of=" + dst + " bs=4194304 count=" + std::to_string(used >> 22) + " status=none");
    sh("rm -f " + dst);
    return report_rate("copy to another disk", ours, dd, used) && passed;
}

// The seconds dd takes to move the first `bytes` of `img` 4 MiB up inside the file.
inline double dd_move_up(const std::string& img, uint64_t bytes)
{
    const uint64_t blocks = bytes >> 22;
    return seconds_of("dd if=" + img + " of=" + img + " bs=4194304 count=" + std::to_string(blocks) +
                      " skip=" + std::to_string(blocks) + " seek=" + std::to_string(blocks + 1) +
                      " conv=notrunc status=none");
}

// Memory of a resize of a sparse 1 TiB volume of kind `kind` that `make` (a shell command)
// writes into `img`: the volume shrinks by 64 MiB in place, and the growth of the peak
// resident size is reported under `name`. 0, 1 when the resize failed, 2 when the volume
// could not be made.
inline int sparse_resize_memory(const std::string& img, const std::string& make, uint32_t kind, const char* name)
{
    auto t0 = clock_type::now();
    if (!sh(make))
        return 2;
    std::printf("made a sparse 1 TiB %s volume in %.1f s\n", name, seconds_since(t0));
    int status = 0;
    {
        image_disk disk;
        disk.open(img, true);
        const uint32_t sectors = disk.last_sector + 1;
        long before = peak_kib();
        uint64_t used = 0;
        double s = relocate(disk, disk, kind, 0, sectors, 0, sectors - 131072, used);
        std::printf("resize of a sparse 1 TiB %s by -64 MiB: %s, %.1f s, peak resident growth %ld KiB\n", name,
                    s < 0 ? "failed" : "done", s, peak_kib() - before);
        if (s < 0)
            status = 1;
    }
    sh("rm -f " + img);
    return status;
}

} // namespace bench
