// Fuzz target of the file-system processors: any bytes as a volume on a disk of its own
// size. The kinds are detected (quick check), and every kind is opened and fully checked
// as if the record named it. A check only reads: a write fails the run; so does an error
// without a text, or a failure other than the processors' own errors. Seeds: small
// volumes made by mkfs.fat (FAT12, FAT16, FAT32, filled by mcopy), mkfs.ntfs, mke2fs
// (ext2, ext3, filled from a tree), mkreiserfs and mkswap, and an HPFS head made byte by
// byte (no tool makes one), chosen by the --make-seeds word.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/fs_link.h"
#include "resizer/generic/drive.h"
#include "resizer/generic/iface.h"
#include "resizer/generic/lost_starts.h"
#include "resizer/generic/processors.h"
#include "tests/fixture/fuzz.h"
#include "tests/fixture/hpfs.h"
#include "tests/fixture/image.h"

namespace {

// The volume's bytes as 512-byte sectors; a partial last sector is not part of it.
class volume_disk : public simpledisk, public resizer::DriveProperties {
public:
    volume_disk(const uint8_t* data, size_t size) : data_(data), sectors_(uint32_t(std::min<size_t>(size / 512, 0xFFFFFFFFu))) {}

    bool sector_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done) override
    {
        done = 0;
        if (op == DISK_OP_WRITE) {
            std::fprintf(stderr, "a check wrote %u sectors at %u\n", count, lba);
            std::abort();
        }
        if (op != DISK_OP_READ || lba >= sectors_)
            return false;
        done = std::min(count, sectors_ - lba);
        std::memcpy(buffer, data_ + size_t(lba) * 512, size_t(done) * 512);
        return done == count;
    }
    uint32_t drive_sector_size() const override { return 512; }
    uint32_t drive_last_sector() const override { return sectors_ ? sectors_ - 1 : 0; }
    uint32_t sectors() const { return sectors_; }

private:
    const uint8_t* data_;
    uint32_t sectors_;
};

PartitionInfo place(volume_disk& disk, uint32_t kind, bool detect)
{
    PartitionInfo r;
    ClearPartitionInfo(r);
    r.drive = &disk;
    r.sectorSize = 512;
    r.sectorCount = disk.sectors();
    r.fsKind = kind;
    r.autoDetect = detect;
    return r;
}

void judge(const char* what, uint32_t kind, const PartitionInfo& r, ErrorRecord* e)
{
    if (fuzz::replaying)
        std::fprintf(stderr, "%s as kind %u: %s (kind %u, %u sectors)\n", what, kind, e ? e->text() : "no error",
                     r.fsKind, r.fsSectors);
    if (e && (!e->text() || !*e->text())) {
        std::fprintf(stderr, "error %u has no text\n", e->code);
        std::abort();
    }
}

std::string q(const std::string& s) { return fixture::sh_quote(s); }

// A small tree to copy in: long and short names, empty and multi-cluster files, depth.
void make_tree(const std::string& root)
{
    fuzz::run_or_fail("mkdir -p " + q(root + "/sub/deeper/deepest") + " " + q(root + "/empty dir") + " && cd " + q(root) +
                      " && printf hello > A.TXT && : > empty && seq 1 3000 > sub/numbers.txt"
                      " && printf x > 'sub/deeper/A file with a long name.txt' && seq 1 20 > sub/deeper/deepest/N");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    resizer::LinkFSEngine();
    get_fs_engine_link().register_kinds();
    get_fs_engine_link().register_none();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    volume_disk disk(data, size);
    resizer::ForgetLostStarts();
    PartitionInfo detected = place(disk, FS_NONE, true);
    judge("quick check", 0, detected, QuickCheckPartition(&detected));
    for (uint32_t kind = 1; kind < FS_KIND_SLOTS; ++kind) {
        if (!resizer::ProcessorFactoryOf(kind))
            continue;
        PartitionInfo r = place(disk, kind, false);
        ErrorRecord* e = FullCheckPartition(&r);
        judge("full check", kind, r, e);
    }
    return 0;
}

void fuzz::make_seeds(const std::string& dir, const std::string& kind)
{
    const std::string tree = dir + "/../" + kind + ".tree";
    auto image = [&](const std::string& name) { return dir + "/" + name + ".img"; };
    auto fat = [&](const std::string& name, const std::string& options, int kib, bool fill) {
        fuzz::require_tool("mkfs.fat");
        fuzz::run_or_fail("mkfs.fat -C " + options + " " + q(image(name)) + " " + std::to_string(kib));
        if (fill) {
            fuzz::require_tool("mcopy");
            fuzz::run_or_fail("env MTOOLS_SKIP_CHECK=1 mcopy -s -i " + q(image(name)) + " " + q(tree) + "/* ::/ </dev/null");
        }
    };
    auto ext = [&](const std::string& name, const std::string& options, int kib, bool fill) {
        fuzz::require_tool("mke2fs");
        fuzz::run_or_fail("mke2fs -q -F " + options + (fill ? " -d " + q(tree) : "") + " " + q(image(name)) + " " +
                          std::to_string(kib) + "k");
    };
    fuzz::run_or_fail("rm -rf " + q(tree));
    make_tree(tree);
    if (kind == "fat12") {
        fat("fat12", "-F 12 -n FUZZ12", 1440, true);
        fat("fat12-empty", "-F 12 -s 4", 2048, false);
    } else if (kind == "fat16") {
        fat("fat16", "-F 16 -s 1 -n FUZZ16", 4096, true);
    } else if (kind == "fat32") {
        fat("fat32", "-F 32 -s 1 -n FUZZ32", 34 * 1024, true);
    } else if (kind == "ntfs") {
        fuzz::require_tool("mkfs.ntfs");
        fuzz::run_or_fail("truncate -s 4M " + q(image("ntfs")) + " && mkfs.ntfs -F -Q -q -L FUZZ " + q(image("ntfs")));
    } else if (kind == "ext2") {
        ext("ext2", "-t ext2 -b 1024 -I 128 -O ^resize_inode,^dir_index", 2048, true);
        ext("ext2-4k", "-t ext2 -b 4096 -I 128 -O ^resize_inode,^dir_index -N 64", 4096, false);
        ext("ext2-default", "-t ext2", 2048, false); // features the processor refuses
    } else if (kind == "ext3") {
        ext("ext3", "-t ext3 -b 1024 -I 128 -O ^resize_inode,^dir_index -J size=1", 4096, true);
    } else if (kind == "reiserfs") {
        fuzz::require_tool("mkreiserfs");
        // The standard journal makes a 40 MiB volume; a small one is refused by the full
        // check, but cheap to recognise.
        fuzz::run_or_fail("truncate -s 40M " + q(image("reiserfs")) + " && mkreiserfs -f -q -b 4096 -l FUZZ " +
                          q(image("reiserfs")));
        fuzz::run_or_fail("truncate -s 8M " + q(image("reiserfs-small")) + " && mkreiserfs -f -q -b 4096 -s 513 " +
                          q(image("reiserfs-small")));
    } else if (kind == "swap") {
        fuzz::require_tool("mkswap");
        fuzz::run_or_fail("truncate -s 1M " + q(image("swap")) + " && mkswap -q -L FUZZSWAP " + q(image("swap")));
    } else if (kind == "hpfs") {
        fixture::hpfs_volume v;
        v.total = 4096;
        std::vector<uint8_t> head = fixture::hpfs_head(v, 4096 * 512);
        std::ofstream(image("hpfs"), std::ios::binary).write(reinterpret_cast<const char*>(head.data()), head.size());
    } else {
        std::fprintf(stderr, "fuzz: no seeds of the kind %s\n", kind.c_str());
        std::exit(2);
    }
    fuzz::run_or_fail("rm -rf " + q(tree));
}
