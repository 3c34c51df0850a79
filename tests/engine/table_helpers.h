// Helpers shared by the partition-table tests: image digests, sfdisk's verdict, scans of
// a disk as the engine scans one, and the fixture of tests on image disks in a computer
// of their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/computer.h"
#include "engine/edit.h"
#include "engine/engine.h"
#include "engine/fs_link.h"
#include "engine/holder.h"
#include "engine/image_disk.h"
#include "engine/journal.h"
#include "engine/ptable.h"
#include "resizer/generic/iface.h"
#include "tests/fixture/image.h"

namespace table_test {

inline std::string sha(const std::string& path)
{
    return fixture::run("sha256sum " + fixture::sh_quote(path) + " | cut -c1-64").out;
}

// The digest of `count` sectors from `start`.
inline std::string range_sha(const std::string& image, uint64_t start, uint64_t count)
{
    return fixture::run("dd if=" + fixture::sh_quote(image) + " bs=512 skip=" + std::to_string(start) +
                        " count=" + std::to_string(count) + " status=none | sha256sum | cut -c1-64")
        .out;
}

inline bool sfdisk_verifies(const std::string& path)
{
    return fixture::run("PATH=\"$PATH:/sbin\" sfdisk -V " + fixture::sh_quote(path) + " >/dev/null 2>&1").ok();
}

// The first scan (read only), then the collapse pass.
inline bool scan(stddisk* d)
{
    bool a = rebuild_disk(d, TABLE_READ_ONLY);
    bool b = rebuild_disk(d, TABLE_COLLAPSE);
    return a && b;
}

inline std::vector<holder*> partitions(stddisk* d)
{
    std::vector<holder*> out;
    for (holder* h = d->holders.first; h; h = h->next)
        if (h->is_partition())
            out.push_back(h);
    return out;
}

// The partition that starts at `start`, or null.
inline holder* partition_at(stddisk* d, uint64_t start)
{
    for (holder* h = d->holders.first; h; h = h->next)
        if (h->is_partition() && h->start == start)
            return h;
    return nullptr;
}

// A stand-in layout planner: a volume of the whole area, or of 2000 sectors when asked
// for the smallest size.
inline ErrorRecord* plan_whole(PartitionInfo* dest, OperationParams* p)
{
    dest->fsSectors = p->minimumSize ? 2000 : dest->sectorCount;
    dest->sectorsPerBlock = 4;
    return nullptr;
}

// The engine started afresh with the real file-system processors, without the machine's
// own computer (`options` add to that).
inline void start_engine(uint32_t options)
{
    resizer::LinkFSEngine();
    engine_init();
    engine_start(START_NO_LOCAL_COMPUTER | options);
}

// `d` opens `image` (63 sectors a track, heads 0 to `highest_head`) and joins `comp`,
// whose tables are then all read. False when the image could not be opened.
inline bool attach(vox_computer* comp, image_disk* d, const std::string& image, bool writable = true,
                   uint8_t highest_head = 15)
{
    bool opened = d->open(image, writable, 512, 63, highest_head);
    d->computer = comp;
    comp->disks.append(d);
    scan_all_tables(comp);
    return opened;
}

// Image disks in a computer of their own: the engine started afresh, the journal empty, a
// temporary directory with `path` in it for the image. The computer and its disks are
// released at the end, the open edit dropped.
class ComputerTest : public ::testing::Test {
protected:
    void start(uint32_t options)
    {
        start_engine(options);
        journal_clear();
        computer = new vox_computer;
        path = dir.file("disk.img");
    }
    void TearDown() override
    {
        journal_clear();
        end_edit();
        edit_ended();
        delete computer;
        computer = nullptr;
        engine_reset();
    }
    // Between the end of the open edit and the release of the computer.
    virtual void edit_ended() {}

    fixture::temp_dir dir;
    std::string path;
    vox_computer* computer = nullptr;
};

} // namespace table_test
