// Helpers shared by the partition-table tests: image digests, sfdisk's verdict, and
// scans of a disk as the engine scans one.
#pragma once

#include <string>
#include <vector>

#include "engine/holder.h"
#include "engine/ptable.h"
#include "tests/fixture/image.h"

namespace table_test {

inline std::string sha(const std::string& path)
{
    return fixture::run("sha256sum " + fixture::sh_quote(path) + " | cut -c1-64").out;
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

} // namespace table_test
