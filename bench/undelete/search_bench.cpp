// Search speed: probes and sectors covered per second in quick and thorough mode over a
// sparse image with one empty MBR, and the thorough mode's sector rate against a plain
// sequential read of the same sectors. Usage: undelete_search_bench [GiB] [thorough MiB]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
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
    run(s, loop, false, d->disk_number, 63, uint32_t(sectors - 63), "quick");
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
    delete computer;
    engine_reset();
    std::remove(path.c_str());
    return 0;
}
