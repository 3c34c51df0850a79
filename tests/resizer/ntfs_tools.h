// Small helpers over ntfs-3g's tools for the NTFS tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/records.h"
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

// The record numbers of the files in the root of volume `vol` by name, as `ntfsls -i`
// lists them: one process for what inode_of asks a process a file.
inline std::map<std::string, uint32_t> root_inodes(const std::string& vol)
{
    std::map<std::string, uint32_t> found;
    std::istringstream lines(fixture::run("ntfsls -f -i " + fixture::sh_quote(vol) + " 2>/dev/null").out);
    const std::regex entry(R"(^\s*(\d+)\s+(.+)$)");
    std::smatch m;
    for (std::string line; std::getline(lines, line);)
        if (std::regex_match(line, m, entry))
            found[m[2]] = static_cast<uint32_t>(std::stoul(m[1]));
    return found;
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

// The sha256 of each of `files` (names in the root) as ntfscat reads them from `vol`.
inline std::map<std::string, std::string> file_hashes(const std::string& vol, const std::vector<std::string>& files)
{
    std::map<std::string, std::string> h;
    for (const std::string& f : files)
        h[f] = fixture::run("ntfscat " + fixture::sh_quote(vol) + " /" + f + " 2>/dev/null | sha256sum").out;
    return h;
}

// Copies `volume` to sector `start` of `image`, made anew with `start` + `room` sectors.
inline bool place_volume(const std::string& volume, const std::string& image, uint32_t start, uint32_t room)
{
    fixture::make_image(image, start + room);
    return fixture::copy_bytes(volume, 0, UINT64_MAX, image, uint64_t(start) * 512);
}

// Writes `sectors` sectors of `from`, from sector `start` on, to the file `part` alone.
inline bool extract_volume(const std::string& from, uint32_t start, uint32_t sectors, const std::string& part)
{
    std::remove(part.c_str());
    return fixture::copy_bytes(from, uint64_t(start) * 512, uint64_t(sectors) * 512, part, 0);
}

// Asks `p` to set the label `text` (ASCII, at most 32 characters), UTF-16 as NTFS keeps it.
inline void ask_label(OperationParams& p, const std::string& text)
{
    p.setLabel = 1;
    for (size_t i = 0; i < text.size() && i < 32; ++i)
        p.label[2 * i] = text[i];
}

} // namespace ntfstools
