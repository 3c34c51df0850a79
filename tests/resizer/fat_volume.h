// Populated FAT volumes for the suites that copy, move or stream them: a volume made by
// mkfs.fat and filled by mtools so that its files fragment, and the judgement of a
// written volume by fsck.fat, an mcopy tree compare and the drive's transfer log.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fat_tools.h"
#include "fixed_inputs.h"

namespace fatvolume {

using fattools::run_fsck;
using fattools::fsck_report;

inline const std::string mtools = "timeout 120 env MTOOLS_SKIP_CHECK=1 ";

// Fills the volume at byte offset `offset` of `image` and leaves the expected tree in
// `tree`.
inline void populate(const std::string& image, uint64_t offset, const std::string& tree, bool big)
{
    const std::string at = fixture::sh_quote(image) + "@@" + std::to_string(offset);
    std::string script = "set -e; mkdir -p " + tree + "; cd " + tree + "; ";
    // Small files, every other one deleted afterwards, so the big ones fragment.
    script += "for i in $(seq 1 40); do head -c $((i * 700 + 1)) /dev/urandom > f$i.bin; done; ";
    script += "mkdir -p 'deep/a/b/c/d/e/f/g'; echo leaf > 'deep/a/b/c/d/e/f/g/Leaf file with a long name.txt'; ";
    script += ": > empty.txt; mkdir 'empty dir'; mkdir 'Long Directory Name'; ";
    script += "for i in $(seq 1 30); do echo $i > 'Long Directory Name/entry number '$i'.text'; done; ";
    script += mtools + "mcopy -s -i " + at + " * ::/; ";
    script += "for i in $(seq 2 2 40); do rm f$i.bin; " + mtools + "mdel -i " + at + " ::/f$i.bin; done; ";
    script += std::string("head -c ") + (big ? "600000" : "90000") + " /dev/urandom > big1.bin; ";
    script += "head -c 123457 /dev/urandom > 'deep/a/b/Big Second.bin'; ";
    script += mtools + "mcopy -i " + at + " big1.bin ::/; ";
    script += mtools + "mcopy -i " + at + " 'deep/a/b/Big Second.bin' ::/deep/a/b/; ";
    auto r = fixture::run("bash -c " + fixture::sh_quote(script) + " 2>&1");
    ASSERT_TRUE(r.ok()) << r.out;
}

// Makes a volume of `sectors` by mkfs.fat with `mkfs` (its options) and the label
// LEASTVOL, then runs the shell text `fill` in the directory `tree`, with IMG naming the
// volume for mtools' -i and M the mtools prefix, so that it fills both alike. Returns what
// failed, or "".
inline std::string make_filled_volume(const std::string& vol, uint32_t sectors, const std::string& mkfs,
                                      const std::string& tree, const std::string& fill)
{
    fixture::make_image(vol, sectors);
    if (!fixture::run("mkfs.fat " + mkfs + " -n LEASTVOL " + fixture::sh_quote(vol) + " >/dev/null 2>&1").ok())
        return "mkfs.fat " + mkfs + " failed";
    const std::string script = "set -e; mkdir -p " + fixture::sh_quote(tree) + "; cd " + fixture::sh_quote(tree) +
                               "; IMG=" + fixture::sh_quote(vol) + "; M='" + mtools + "'; " + fill;
    auto filled = fixture::run("bash -c " + fixture::sh_quote(script) + " 2>&1");
    return filled.ok() ? "" : filled.out;
}

// The kind of the volumes mkfs.fat makes with `mkfs` (its options).
inline uint32_t kind_of_mkfs(const std::string& mkfs)
{
    return mkfs.find("-F 32") != std::string::npos ? FS_FAT32 : FS_FAT16;
}

// Checks the FAT volume of `kind` at [start, start + sectors) of `disk` into `source` and
// plans its least size into `least` as the engine asks for it: FAT32 in its exact layout,
// FAT12/16 aligned to the source. `p` keeps the parameters.
inline ErrorRecord* plan_least(simpledisk* disk, uint32_t start, uint32_t sectors, uint32_t kind,
                               PartitionInfo& source, OperationParams& p, PartitionInfo& least)
{
    source = fattools::record_for(disk, start, sectors, kind, false);
    if (ErrorRecord* e = FullCheckPartition(&source))
        return e;
    ClearOperationParams(p);
    p.fsKind = kind;
    p.exactLayout = kind == FS_FAT32;
    p.minimumSize = 1;
    least = source;
    return PlanLayoutFromInfo(&least, &source, &p);
}

// Fillings for make_filled_volume: small files with long names, directories, deletions, and a last file that
// takes every byte left.
#define SMALL_FILES(n, bytes) "for i in $(seq 1 " #n "); do head -c " #bytes " /dev/urandom > \"file with a long name $i.bin\"; done; "
#define DIRECTORIES(n) "mkdir all; for i in $(seq 1 " #n "); do mkdir \"all/directory $i\"; echo $i > \"all/directory $i/inside.txt\"; done; "
#define COPY_ALL "$M mcopy -s -i \"$IMG\" * ::/; "
#define FILL_UP "head -c $($M mdir -i \"$IMG\" ::/ | grep 'bytes free' | tr -dc 0-9) /dev/urandom > rest.bin; $M mcopy -i \"$IMG\" rest.bin ::/; "

// fsck of the volume at [start, start + count) of the image, and the tree mcopy reads.
inline void judge(const std::string& image, uint32_t start, uint32_t count, const std::string& tree,
           const std::string& work)
{
    std::string part = work + "/part.img";
    auto dd = fixture::run("dd if=" + image + " of=" + part + " bs=512 skip=" + std::to_string(start) +
                           " count=" + std::to_string(count) + " status=none conv=sparse 2>&1");
    ASSERT_TRUE(dd.ok()) << dd.out;
    fsck_report fsck = run_fsck(part);
    EXPECT_EQ(0, fsck.status) << fsck.text;
    std::string out = work + "/out";
    auto r = fixture::run("rm -rf " + out + " && mkdir " + out + " && " + mtools + "mcopy -s -n -i " + part +
                          " ::/ " + out + "/ 2>&1 && diff -r -x BOOTSECT.DOS " + tree + " " + out + " 2>&1");
    EXPECT_TRUE(r.ok()) << r.out;
    fixture::run("rm -f " + part);
}

// For every transfer of a same-drive move: no sector of the source volume that the move
// later reads is written before that read.
// With `rereads`, a move that first changes the old volume in place (moving its clusters
// from under the new metadata) reads those sectors again: there a sector need only have
// been read once before its first write.
inline void expect_reads_before_writes(const std::vector<testdisk::transfer>& log, uint32_t sourceStart,
                                       uint32_t sourceCount, bool rereads = false)
{
    std::map<uint32_t, size_t> firstWrite, lastRead, firstRead;
    for (size_t k = 0; k < log.size(); ++k) {
        const auto& t = log[k];
        for (uint32_t s = t.lba; s < t.lba + t.count; ++s) {
            if (s < sourceStart || s >= sourceStart + sourceCount)
                continue;
            if (t.op == 3 && !firstWrite.count(s))
                firstWrite[s] = k;
            if (t.op == 2)
                lastRead[s] = k;
            if (t.op == 2 && !firstRead.count(s))
                firstRead[s] = k;
        }
    }
    size_t bad = 0;
    for (auto& [s, k] : rereads ? firstRead : lastRead) {
        auto w = firstWrite.find(s);
        if (w != firstWrite.end() && w->second < k && ++bad < 5)
            ADD_FAILURE() << "sector " << s << " written (transfer " << w->second << ") before it was read (" << k << ")";
    }
    EXPECT_EQ(0u, bad);
}

inline void expect_reads_before_writes(const testdisk::image_disk& disk, uint32_t sourceStart, uint32_t sourceCount,
                                       bool rereads = false)
{
    expect_reads_before_writes(disk.log, sourceStart, sourceCount, rereads);
}

inline std::string mkfs_command(uint32_t kind, uint32_t cluster, const std::string& image)
{
    return "mkfs.fat -F " + std::string(kind == FS_FAT32 ? "32" : "16") + " -s " + std::to_string(cluster) +
           " -n SOURCEVOL -i 1234ABCD " + image + " >/dev/null 2>&1";
}

// Writes the volume image `volume` into `image` from sector `start`, its holes kept, and
// removes it.
inline void place_volume(const std::string& volume, const std::string& image, uint32_t start)
{
    ASSERT_TRUE(fixture::run("dd if=" + volume + " of=" + image + " bs=512 seek=" + std::to_string(start) +
                             " conv=notrunc,sparse status=none")
                    .ok());
    fixture::run("rm -f " + volume);
}

// Copies the FAT16 or FAT32 volume of `sectors` at the start of `from` to a volume of
// kind `kind` with clusters of `cluster` sectors in `destSectors` of `to` from sector
// `at` (the same disk for a move); `made` receives the new volume's record, `touched`
// the entry's flag.
inline ErrorRecord* copy_volume(simpledisk* from, uint32_t sourceKind, uint32_t sectors, simpledisk* to,
                                uint32_t destSectors, uint32_t kind, uint32_t cluster, PartitionInfo& made,
                                uint8_t& touched, uint32_t at = 0)
{
    PartitionInfo source = fattools::record_for(from, 0, sectors, sourceKind, false);
    made = fattools::record_for(to, at, destSectors, 0, false);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = kind;
    p.blockSize = static_cast<uint8_t>(cluster);
    touched = 0;
    return CopyPartition(&made, &source, &p, &touched);
}

// Copies and moves run with the processors registered and fixed inputs.
template <class Case>
class FatRelocation : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { fattools::register_processors(); }
    fixed_inputs inputs;
    fixture::temp_dir dir;
};

} // namespace fatvolume
