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

// A number that a tool prints after `field` (a field of `ntfsinfo -m` or
// `ntfscluster -i`), or 0xFFFFFFFF when it prints none.
inline uint32_t tool_number(const std::string& command, const std::string& field)
{
    auto out = fixture::run(command + " 2>/dev/null").out;
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(field + R"(\s*:?\s*(\d+))")))
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(std::stoul(m[1]));
}

// Whether `ntfsfix -n` accepts volume `vol` with no damage and a mirror that matches;
// its output in `out`.
inline bool ntfsfix_clean(const std::string& vol, std::string& out)
{
    auto r = fixture::run("ntfsfix -n " + fixture::sh_quote(vol) + " 2>&1");
    out = r.out;
    return r.ok() && r.out.find("processed successfully") != std::string::npos && r.out.find("BAD") == std::string::npos &&
           r.out.find("mismatch") == std::string::npos;
}

} // namespace ntfstools
