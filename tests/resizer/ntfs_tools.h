// Small helpers over ntfs-3g's tools for the NTFS tests.
#pragma once

#include <cstdint>
#include <regex>
#include <string>

#include "tests/fixture/image.h"

namespace ntfstools {

// The record number of the file at `path` (from the root) on volume `vol`, or 0.
inline uint32_t inode_of(const std::string& vol, const std::string& path)
{
    auto info = fixture::run("ntfsinfo -F " + path + " " + fixture::sh_quote(vol) + " 2>/dev/null").out;
    std::smatch m;
    if (!std::regex_search(info, m, std::regex(R"(Dumping Inode (\d+))")))
        return 0;
    return static_cast<uint32_t>(std::stoul(m[1]));
}

} // namespace ntfstools
