// Search speed, in one run and as ratios:
// - the quick search of a 100 GiB sparse image with volumes at cylinder boundaries near
//   its start, against testdisk's quick search of the same image (when testdisk is
//   installed: `testdisk /log /cmd IMAGE partition_i386,analyze`, its log read for the
//   finds), with both find lists;
// - the thorough search's sectors per second against a plain sequential read of the same
//   sectors, over the start of that sparse image and over an image full of random data
//   with volumes in it;
// - the peak resident memory of each search (the high-water mark reset before each).
// Usage: undelete_search_bench [GiB] [thorough MiB of the sparse image] [random MiB]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/computer.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "engine/journal.h"
#include "resizer/generic/iface.h"
#include "tests/fixture/testdisk_log.h"
#include "undelete/undelete.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }

// The peak resident memory since the last reset, in KiB.
long peak_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Drops the image's pages from the page cache, so that each search starts cold and one
// search does not read what the other brought in.
void drop_cached(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// A volume made by a mkfs tool and copied into the image at `start`.
bool mkfs_at(const std::string& image, uint64_t start, uint64_t sectors, const std::string& mkfs)
{
    std::string scratch = image + ".fs";
    bool ok = sh("rm -f '" + scratch + "' && truncate -s " + std::to_string(sectors * 512) + " '" + scratch +
                 "' && " + mkfs + " '" + scratch + "' >/dev/null 2>&1 && dd if='" + scratch + "' of='" + image +
                 "' bs=1M oflag=seek_bytes seek=" + std::to_string(start * 512) +
                 " conv=notrunc,sparse status=none");
    sh("rm -f '" + scratch + "'");
    return ok;
}

bool make_image(const std::string& path, uint64_t sectors)
{
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
    if (fd < 0 || ::ftruncate(fd, off_t(sectors * 512)) != 0)
        return false;
    uint8_t mbr[512] = {};
    mbr[510] = 0x55; // signature, no entries: the volumes below are deleted partitions
    mbr[511] = 0xAA;
    bool ok = ::pwrite(fd, mbr, 512, 0) == 512;
    ::close(fd);
    return ok;
}

struct search_run {
    double seconds = 0;
    long peak = 0;
    std::vector<found_partition> finds;
    uint64_t probes = 0, tested = 0;
};

search_run run(undelete_class& s, chore_queue& loop, bool thorough, uint32_t disk, uint32_t start, uint32_t length)
{
    s.thorough = thorough;
    s.regions = {{disk, start, length}};
    reset_peak();
    auto t = std::chrono::steady_clock::now();
    s.start_search(&s, 1);
    loop.run_all();
    search_run r;
    r.seconds = seconds_since(t);
    r.peak = peak_kib();
    r.finds = s.finds;
    r.probes = s.probes();
    r.tested = s.tested();
    return r;
}

// The same sectors read straight through, 1 MiB at a time, as sectors per second.
double sequential_rate(const std::string& path, uint64_t start, uint64_t count)
{
    int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<uint8_t> buffer(1 << 20);
    auto t = std::chrono::steady_clock::now();
    for (uint64_t at = start * 512; at < (start + count) * 512; at += buffer.size())
        if (::pread(fd, buffer.data(), std::min<uint64_t>(buffer.size(), (start + count) * 512 - at), off_t(at)) <= 0)
            break;
    double secs = seconds_since(t);
    ::close(fd);
    return count / secs;
}

void print_finds(const char* who, const std::vector<found_partition>& finds)
{
    std::printf("  %s finds:", who);
    for (const found_partition& f : finds)
        std::printf(" %u+%u (kind %u)", f.start, f.length, f.kind);
    std::printf("\n");
}

// testdisk's quick search of the image; its elapsed time, and the starts and sizes its
// log lists in the search's section. Negative when it is not installed or failed.
double testdisk_quick(const std::string& image, std::vector<std::pair<uint64_t, uint64_t>>& finds)
{
    if (!sh("command -v testdisk >/dev/null 2>&1"))
        return -1;
    std::string work = image + ".testdisk";
    std::string cmd = "rm -rf '" + work + "' && mkdir -p '" + work + "' && cd '" + work + "' && testdisk /log /cmd '" +
                      image + "' partition_i386,analyze >/dev/null 2>&1";
    auto t = std::chrono::steady_clock::now();
    bool ok = sh(cmd);
    double secs = seconds_since(t);
    std::ifstream in(work + "/testdisk.log");
    std::stringstream log;
    log << in.rdbuf();
    finds = fixture::testdisk_log_finds(log.str());
    sh("rm -rf '" + work + "'");
    return ok ? secs : -1;
}

} // namespace

int main(int argc, char** argv)
{
    uint64_t gib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
    uint64_t thorough_mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 512;
    uint64_t random_mib = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 512;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv_search_bench_" + std::to_string(getpid());
    std::string sparse = base + ".img", random = base + "-random.img";
    const uint64_t cylinder = 255 * 63;
    uint64_t sectors = std::min<uint64_t>(gib << 21, 0xFFFFFFFEull);
    uint64_t random_sectors = random_mib << 11;

    // The sparse image: deleted volumes on cylinder boundaries near the start, as DOS-era
    // tools laid them out (the first one track in).
    if (!make_image(sparse, sectors) || !mkfs_at(sparse, 63, 4 * cylinder - 63, "mkfs.vfat -F 16") ||
        !mkfs_at(sparse, 4 * cylinder, 8 * cylinder, "mkfs.ext2 -q -F -b 1024") ||
        !mkfs_at(sparse, 12 * cylinder, 2 * cylinder, "mkswap"))
        return 1;
    // The random image: random data throughout, the same kinds written over it.
    {
        if (!make_image(random, random_sectors))
            return 1;
        int fd = ::open(random.c_str(), O_WRONLY);
        std::mt19937_64 gen(42);
        std::vector<uint64_t> block((1 << 20) / 8);
        for (uint64_t at = 512; at < random_sectors * 512; at += block.size() * 8) {
            for (uint64_t& w : block)
                w = gen();
            uint64_t n = std::min<uint64_t>(block.size() * 8, random_sectors * 512 - at);
            if (::pwrite(fd, block.data(), n, off_t(at)) != ssize_t(n))
                return 1;
        }
        ::close(fd);
        if (!mkfs_at(random, 63, 4 * cylinder - 63, "mkfs.vfat -F 16") ||
            !mkfs_at(random, 8 * cylinder, 8 * cylinder, "mkfs.ext2 -q -F -b 1024") ||
            !mkfs_at(random, 20 * cylinder, 2 * cylinder, "mkswap"))
            return 1;
    }

    resizer::LinkFSEngine();
    engine_init();
    engine_start(START_NO_LOCAL_COMPUTER);
    auto* computer = new vox_computer;
    auto* d = new image_disk;
    auto* r = new image_disk;
    if (!d->open(sparse, true, 512, 63, 254) || !r->open(random, true, 512, 63, 254))
        return 1;
    for (image_disk* disk : {d, r}) {
        disk->computer = computer;
        computer->disks.append(disk);
    }
    scan_all_tables(computer);
    chore_queue loop;
    undelete_class s;
    s.set_loop(&loop);

    std::printf("quick search of a %llu GiB sparse image:\n", (unsigned long long)gib);
    drop_cached(sparse);
    search_run quick = run(s, loop, false, d->disk_number, 63, uint32_t(sectors - 63));
    std::printf("  %.3f s, %llu candidates tested, %llu probed, peak resident %ld KiB\n", quick.seconds,
                (unsigned long long)quick.tested, (unsigned long long)quick.probes, quick.peak);
    print_finds("our", quick.finds);
    std::vector<std::pair<uint64_t, uint64_t>> theirs;
    drop_cached(sparse);
    double td = testdisk_quick(sparse, theirs);
    if (td >= 0) {
        std::printf("  testdisk: %.3f s; the quick search %.2f times faster\n", td, td / quick.seconds);
        std::printf("  testdisk finds:");
        for (auto& f : theirs)
            std::printf(" %llu+%llu", (unsigned long long)f.first, (unsigned long long)f.second);
        std::printf("\n");
    } else {
        std::printf("  testdisk not installed (or failed): no comparison\n");
    }

    auto thorough = [&](const char* what, const std::string& path, image_disk* disk, uint64_t count) {
        count = std::min<uint64_t>(count, disk->last_sector + 1 - 63);
        sequential_rate(path, 63, count); // the same cache state for both
        double read = sequential_rate(path, 63, count);
        search_run t = run(s, loop, true, disk->disk_number, 63, uint32_t(count));
        double rate = count / t.seconds;
        std::printf("thorough search of %llu MiB %s: %.3f s, %.0f sectors/s; sequential read %.0f sectors/s;"
                    " thorough at %.3f of the read rate; %llu probed; peak resident %ld KiB\n",
                    (unsigned long long)(count >> 11), what, t.seconds, rate, read, rate / read,
                    (unsigned long long)t.probes, t.peak);
        print_finds("our", t.finds);
    };
    thorough("of the sparse image", sparse, d, thorough_mib << 11);
    thorough("of random data with volumes", random, r, random_sectors);

    delete computer;
    engine_reset();
    std::remove(sparse.c_str());
    std::remove(random.c_str());
    return 0;
}
