// Search speed: probes and sectors covered per second in quick and thorough mode over a
// sparse image with one empty MBR, and the thorough mode's sector rate against a plain
// sequential read of the same sectors, the quick mode's time against testdisk's quick
// search of the same image (when testdisk is installed), and the peak resident memory.
// Usage: undelete_search_bench [GiB] [thorough MiB]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "engine/computer.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "engine/journal.h"
#include "resizer/generic/iface.h"
#include "undelete/undelete.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

double run(undelete_class& s, chore_queue& loop, bool thorough, uint32_t disk, uint32_t start, uint32_t length,
         const char* name)
{
    s.thorough = thorough;
    s.regions = {{disk, start, length}};
    auto t = std::chrono::steady_clock::now();
    s.start_search(&s, 1);
    loop.run_all();
    double secs = seconds_since(t);
    std::printf("%s: %llu probes, %u sectors in %.3f s: %.0f probes/s, %.0f sectors/s\n", name,
                (unsigned long long)s.probes(), length, secs, s.probes() / secs, length / secs);
    return length / secs;
}

} // namespace

int main(int argc, char** argv)
{
    uint64_t gib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
    uint64_t thorough_mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 64;
    std::string path = "/tmp/qv_search_bench_" + std::to_string(getpid()) + ".img";
    uint64_t sectors = std::min<uint64_t>(gib << 21, 0xFFFFFFFEull);
    {
        int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
        if (fd < 0 || ::ftruncate(fd, off_t(sectors * 512)) != 0)
            return 1;
        uint8_t mbr[512] = {};
        mbr[510] = 0x55; // signature, no entries
        mbr[511] = 0xAA;
        if (::pwrite(fd, mbr, 512, 0) != 512)
            return 1;
        ::close(fd);
    }
    resizer::LinkFSEngine();
    engine_init();
    engine_start(START_NO_LOCAL_COMPUTER);
    auto* computer = new vox_computer;
    auto* d = new image_disk;
    if (!d->open(path, true, 512, 63, 254))
        return 1;
    d->computer = computer;
    computer->disks.append(d);
    scan_all_tables(computer);
    chore_queue loop;
    undelete_class s;
    s.set_loop(&loop);
    auto quick_start = std::chrono::steady_clock::now();
    run(s, loop, false, d->disk_number, 63, uint32_t(sectors - 63), "quick");
    double quick_secs = seconds_since(quick_start);
    if (std::system("command -v testdisk >/dev/null 2>&1") == 0) {
        // testdisk's quick search alone, non-interactively; its log goes to a scratch
        // directory. Its own elapsed time is taken around the whole run.
        std::string work = path + ".testdisk";
        std::string cmd = "mkdir -p '" + work + "' && cd '" + work + "' && testdisk /log /cmd '" + path +
                          "' partition_i386,analyze >/dev/null 2>&1";
        auto t = std::chrono::steady_clock::now();
        int rc = std::system(cmd.c_str());
        double secs = seconds_since(t);
        std::system(("rm -rf '" + work + "'").c_str());
        std::printf("testdisk quick search: %.3f s (status %d); quick search %.2f times faster\n", secs, rc,
                    secs / quick_secs);
    } else {
        std::printf("testdisk not installed: no comparison\n");
    }
    uint32_t span = uint32_t(std::min<uint64_t>(thorough_mib << 11, sectors - 63));
    double thorough_rate = run(s, loop, true, d->disk_number, 63, span, "thorough");
    {
        // The same sectors read straight through, 64 KiB at a time.
        int fd = ::open(path.c_str(), O_RDONLY);
        std::vector<uint8_t> buffer(65536);
        auto t = std::chrono::steady_clock::now();
        for (uint64_t at = 63 * 512ull; at < (63ull + span) * 512; at += buffer.size())
            if (::pread(fd, buffer.data(), buffer.size(), off_t(at)) <= 0)
                break;
        double secs = seconds_since(t);
        ::close(fd);
        std::printf("sequential read: %.0f sectors/s; thorough search at %.4f of it\n", span / secs,
                    thorough_rate / (span / secs));
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %ld KiB\n", usage.ru_maxrss);
    delete computer;
    engine_reset();
    std::remove(path.c_str());
    return 0;
}
