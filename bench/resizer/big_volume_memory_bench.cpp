// Peak resident memory of the operations on a sparse 1 TiB volume, beside their peers'.
//
// For each kind (ext3 with 4 KiB blocks, NTFS with 4 KiB clusters, ReiserFS with 4 KiB
// blocks, FAT32 with 32 KiB clusters, a Linux swap area) a sparse volume of 1 TiB less
// 64 MiB is made by its own mkfs at the start of an image with room for the move below,
// and three operations run on fresh sparse copies of it:
//   a. grow to 1 TiB, against the peer (resize2fs, ntfsresize, resize_reiserfs,
//      fatresize, mkswap),
//   b. shrink by 64 MiB, against the same peer,
//   c. move up over itself, by 64 MiB (FAT32: by 512 MiB, past its two tables of
//      128 MiB, as a move must go), against dd (no peer moves a volume by its
//      structures; dd's memory does not depend on the size, so that it runs on 64 MiB).
// Each operation of ours runs in a child process of its own, whose high-water mark of
// resident memory (VmHWM, reset when the child starts) is read when the operation ends;
// the peer's is GNU time's figure. A line passes when our result is clean by the kind's
// checker and our peak is at most 4 times the peer's or 64 MiB, whichever is larger
// (64 MiB where the peer failed: fatresize refuses some shrinks of the huge volume).
// The peers may take far longer than ours on the huge volume (resize2fs's shrink reads
// every inode table): each is stopped after a bound, and its peak is then the one it
// reached until then.
//
// Usage: resizer_big_volume_memory_bench [directory] [kinds] [peer bound s]
//   defaults: /tmp, "ext3,ntfs,reiserfs,fat32,swap", 300. Needs mke2fs, resize2fs,
//   e2fsck, mkntfs, ntfsresize, ntfsfix, mkreiserfs, resize_reiserfs, reiserfsck, sfdisk,
//   mkfs.fat, fatresize, fsck.fat, mkswap, swaplabel, GNU time and timeout.
//   Every image is sparse and removed afterwards; the largest takes about 1.2 GB of disk
//   (ext3's journal). The directory must support fallocate's collapse (not tmpfs): the
//   checker of a moved volume is given the image with its head cut off.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bench/high_water.h"
#include "relocation_bench.h"

namespace {

using namespace bench;

constexpr uint32_t kVolume = (1u << 31) - 131072, kRoom = 131072;
constexpr long kFloorKiB = 64 * 1024;


// The peak of `body` in a child process of its own, in KiB, or -1 when it failed: the
// child resets its high-water mark first, so that nothing of this process counts.
long child_high_water_kib(const std::function<bool()>& body)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return -1;
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        reset_high_water();
        long kib = body() ? high_water_kib() : -1;
        (void)!::write(pipeEnds[1], &kib, sizeof kib);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    long kib = -1;
    if (pid < 0 || ::read(pipeEnds[0], &kib, sizeof kib) != sizeof kib)
        kib = -1;
    ::close(pipeEnds[0]);
    int status = 0;
    if (pid > 0)
        ::waitpid(pid, &status, 0);
    return kib;
}

// One kind of volume: how it is made at sector `start` of an image, its peer's resize
// of a copy to a number of sectors, and its checker.
struct Kind {
    const char* name;
    uint32_t fsKind;
    uint32_t start;
    // How far the move goes, in sectors.
    uint32_t moveBy;
    std::function<std::string(const std::string& img)> make;
    std::function<std::string(const std::string& img, uint32_t sectors)> peer;
    std::string checker;
};

const std::string mke2fs = "mke2fs -q -F -t ext3 -b 4096 -I 128 -O ^resize_inode,^dir_index "
                           "-E lazy_itable_init=1,lazy_journal_init=1 ";

std::vector<Kind> kinds()
{
    return {
        {"ext3", FS_EXT3, 0, kRoom,
         [](const std::string& img) { return mke2fs + img + " " + std::to_string(kVolume / 2) + "k >/dev/null 2>&1"; },
         resize2fs_command, "e2fsck -fn"},
        {"ntfs", FS_NTFS, 0, kRoom,
         [](const std::string& img) {
             return "mkntfs -F -Q -q -c 4096 " + img + " " + std::to_string(kVolume) + " >/dev/null 2>&1";
         },
         [](const std::string& img, uint32_t sectors) {
             return "ntfsresize -f -f -P -s " + std::to_string(uint64_t(sectors) * 512) + " " + img +
                    " >/dev/null 2>&1";
         },
         "ntfsfix -n"},
        // resize_reiserfs counts in KiB and asks before a shrink; one shell runs both, so
        // that GNU time measures the tool.
        {"reiserfs", FS_REISERFS, 0, kRoom,
         [](const std::string& img) {
             return "mkreiserfs -f -q -b 4096 " + img + " " + std::to_string(kVolume / 8) + " >/dev/null 2>&1";
         },
         [](const std::string& img, uint32_t sectors) {
             return "sh -c 'echo y | resize_reiserfs -f -s " + std::to_string(sectors / 2) + "K " + img +
                    "' >/dev/null 2>&1";
         },
         "reiserfsck --check -q -y"},
        // A swap area keeps nothing but its header: its peer makes the header anew.
        {"swap", FS_LINUXSWAP, 0, kRoom,
         [](const std::string& img) { return "mkswap -f " + img + " " + std::to_string(kVolume / 2) + " >/dev/null 2>&1"; },
         [](const std::string& img, uint32_t sectors) {
             return "mkswap -f " + img + " " + std::to_string(sectors / 2) + " >/dev/null 2>&1";
         },
         "swaplabel"},
        {"fat32", FS_FAT32, 2048, 8 * kRoom,
         [](const std::string& img) {
             return "echo 'start=2048, size=" + std::to_string(kVolume) + ", type=c' | sfdisk -q " + img +
                    " >/dev/null && mkfs.fat -F 32 -s 64 --offset 2048 " + img + " " + std::to_string(kVolume / 2) +
                    " >/dev/null 2>&1";
         },
         [](const std::string& img, uint32_t sectors) {
             return "fatresize -f -n 1 -s " + std::to_string(uint64_t(sectors) * 512) + " " + img + " >/dev/null 2>&1";
         },
         "fsck.fat -n"},
    };
}

// One operation: the volume at `to` with `count` sectors afterwards.
struct Step {
    const char* what;
    uint32_t toStart, toCount;
    bool move;
};

// The rows of one kind; 0 when every row passed, 1 when one did not, 2 when the volume
// could not be made.
int rows(const std::string& dir, const Kind& kind, int peerBound)
{
    const std::string img = dir + "/bigmem-" + kind.name + "-" + std::to_string(getpid()) + ".img";
    const std::string work = img + ".work";
    const uint64_t imageBytes = (uint64_t(kind.start) + kVolume + std::max(2 * kRoom, kind.moveBy)) * 512;
    auto t0 = clock_type::now();
    if (!sh("truncate -s " + std::to_string(imageBytes) + " " + img) || !sh(kind.make(img))) {
        sh("rm -f " + img);
        return 2;
    }
    std::printf("%s: made a sparse volume of %.1f GiB in %.1f s\n", kind.name, kVolume / 2097152.0, seconds_since(t0));
    const Step steps[] = {{"grow to 1 TiB", kind.start, kVolume + kRoom, false},
                          {"shrink by 64 MiB", kind.start, kVolume - kRoom, false},
                          {kind.moveBy == kRoom ? "move up by 64 MiB" : "move up by 512 MiB",
                           kind.start + kind.moveBy, kVolume, true}};
    int status = 0;
    for (const Step& step : steps) {
        long ours = -1, theirs = -1;
        bool passed = false, stopped = false;
        double seconds = -1, peerSeconds = -1;
        if (sh("cp --sparse=always " + img + " " + work)) {
            t0 = clock_type::now();
            ours = child_high_water_kib([&] {
                return relocate_in(work, kind.fsKind, kind.start, kVolume, step.toStart, step.toCount) >= 0;
            });
            seconds = seconds_since(t0);
            passed = ours >= 0 && check_volume(kind.checker, work, step.toStart, step.toCount);
        }
        sh("rm -f " + work);
        std::string peerName;
        if (step.move) {
            // dd's requests are 4 MiB whatever it moves: 64 MiB of the volume show its peak.
            peerName = "dd";
            if (sh("cp --sparse=always " + img + " " + work)) {
                t0 = clock_type::now();
                theirs = command_peak_kib(
                    dd_command(work, uint64_t(kind.start) * 512, work, uint64_t(step.toStart) * 512, 64ull << 20), work);
                peerSeconds = seconds_since(t0);
            }
        } else {
            const std::string command = kind.peer(work, step.toCount);
            // The tool's name: the first word, or the one after the answer piped to it.
            const size_t pipe = command.find("| ");
            peerName = pipe == std::string::npos ? command.substr(0, command.find(' '))
                                                 : command.substr(pipe + 2, command.find(' ', pipe + 2) - pipe - 2);
            if (sh("cp --sparse=always " + img + " " + work)) {
                t0 = clock_type::now();
                theirs = command_peak_kib(command, work, peerBound, &stopped);
                peerSeconds = seconds_since(t0);
            }
        }
        sh("rm -f " + work);
        const long bound = std::max(4 * theirs, kFloorKiB);
        const bool ok = passed && ours <= bound;
        std::printf("%-8s %-18s ours %7ld KiB, %-15s %7ld KiB, ratio %5.2f, bound %7ld KiB | ours %6.1f s, peer %6.1f s%s"
                    " | %s %s | %s\n",
                    kind.name, step.what, ours, peerName.c_str(), theirs, theirs > 0 ? double(ours) / theirs : 0.0,
                    bound, seconds, peerSeconds, stopped ? " (stopped)" : "", kind.checker.c_str(),
                    passed ? "clean" : "FAILED", ok ? "PASS" : "FAIL");
        if (!ok)
            status = 1;
    }
    sh("rm -f " + img);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string dir = absolute_dir(argc, argv);
    const std::string wanted = argc > 2 ? argv[2] : "ext3,ntfs,reiserfs,fat32,swap";
    const int peerBound = static_cast<int>(number_arg(argc, argv, 3, 300));
    RegisterNoFSProcessor();
    RegisterExt3fsProcessor();
    RegisterNTFSProcessor();
    RegisterFAT32Processor();
    RegisterReiserFSProcessor();
    RegisterLinuxSwapProcessor();
    std::printf("load: %s\n", sh_out("uptime").c_str());
    int status = 0;
    for (const Kind& kind : kinds())
        if (("," + wanted + ",").find(std::string(",") + kind.name + ",") != std::string::npos)
            status = std::max(status, rows(dir, kind, peerBound));
    std::printf("load: %s\n", sh_out("uptime").c_str());
    std::puts(status ? "FAIL" : "PASS");
    return status;
}
