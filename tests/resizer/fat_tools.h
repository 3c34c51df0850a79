// Helpers of the FAT suites: volumes made by mkfs.fat and filled by mtools, the figures
// that fsck.fat and blkid report about them, and analyses of an image through the
// engine's entry.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "image_disk.h"
#include "resizer/generic/iface.h"
#include "resizer/generic/processors.h"
#include "tests/fixture/image.h"
#include "tests/resizer/place_record.h"

namespace fattools {

inline void register_processors()
{
    RegisterNoFSProcessor();
    RegisterFAT16Processor();
    RegisterFAT32Processor();
}

// What fsck.fat -n -v says about a volume.
struct fsck_report {
    int status = -1;
    std::string text;
    uint32_t bits = 0;
    uint32_t clusters = 0;
    uint32_t clusterBytes = 0;
    uint32_t firstDataSector = 0;
    uint32_t usedClusters = 0;
    uint32_t files = 0;
};

inline fsck_report run_fsck(const std::string& image)
{
    fsck_report r;
    auto out = fixture::run("fsck.fat -n -v " + fixture::sh_quote(image) + " 2>&1");
    r.status = out.status;
    r.text = out.out;
    std::smatch m;
    if (std::regex_search(r.text, m, std::regex(R"((\d+) bit entries)")))
        r.bits = std::stoul(m[1]);
    if (std::regex_search(r.text, m, std::regex(R"((\d+) data clusters)")))
        r.clusters = std::stoul(m[1]);
    if (std::regex_search(r.text, m, std::regex(R"((\d+) bytes per cluster)")))
        r.clusterBytes = std::stoul(m[1]);
    if (std::regex_search(r.text, m, std::regex(R"(Data area starts at byte \d+ \(sector (\d+)\))")))
        r.firstDataSector = std::stoul(m[1]);
    if (std::regex_search(r.text, m, std::regex(R"((\d+) files, (\d+)/(\d+) clusters)"))) {
        r.files = std::stoul(m[1]);
        r.usedClusters = std::stoul(m[2]);
    }
    return r;
}

// blkid -p -o export as a map.
inline std::map<std::string, std::string> run_blkid(const std::string& image)
{
    std::map<std::string, std::string> values;
    auto out = fixture::run("blkid -p -o export " + fixture::sh_quote(image));
    std::istringstream lines(out.out);
    for (std::string line; std::getline(lines, line);) {
        auto eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// The volume serial as blkid writes it: XXXX-XXXX.
inline std::string serial_text(const uint8_t* volumeId)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X%02X-%02X%02X", volumeId[3], volumeId[2], volumeId[1], volumeId[0]);
    return text;
}

inline std::string trimmed_label(const char* label)
{
    std::string s(label);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// A record for the place [start, start + count) of a disk, with a hint.
inline PartitionInfo record_for(simpledisk* disk, uint32_t start, uint32_t count, uint32_t hint, bool autoDetect,
                                uint8_t* cancel = nullptr)
{
    PartitionInfo r = place_record(disk, start, count, hint, autoDetect);
    r.cancelFlag = cancel;
    return r;
}

inline uint64_t file_sectors(const std::string& path)
{
    auto out = fixture::run("stat -c %s " + fixture::sh_quote(path));
    return std::stoull(out.out) / 512;
}

inline std::string error_name(ErrorRecord* r) { return r ? std::to_string(r->code) + " " + r->text() : "success"; }

} // namespace fattools
