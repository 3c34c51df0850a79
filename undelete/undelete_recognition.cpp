// The recognition of finds: the engine's probe of a candidate that passed the tests,
// the volume a backup boot sector names, and what the probe tells of the volume.
#include "undelete/undelete.h"

#include <algorithm>
#include <cstring>

#include "engine/disk.h"
#include "engine/edit.h"
#include "engine/engine.h"
#include "engine/fs_link.h"
#include "engine/holder.h"
#include "engine/journal.h"
#include "engine/ptable.h"
#include "engine/records.h"

namespace {

constexpr uint32_t none = region_cursors::none;

uint32_t last_error() { return uint32_t(query_value(ATTR_LAST_ERROR)); }

// A volume's label as its record keeps it (NTFS in UTF-16LE, the others as bytes of their
// own code page, each ending in a NUL), in UTF-8 for NTFS and as it stands otherwise.
std::string label_of(const char* raw, uint32_t kind)
{
    constexpr size_t size = 64; // the record's label field
    if (!raw)
        return {};
    if (kind != FS_NTFS)
        return std::string(raw, strnlen(raw, size));
    std::string out;
    for (size_t i = 0; i + 1 < size; i += 2) {
        uint32_t u = uint8_t(raw[i]) | uint32_t(uint8_t(raw[i + 1])) << 8;
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < size) {
            uint32_t low = uint8_t(raw[i + 2]) | uint32_t(uint8_t(raw[i + 3])) << 8;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (u == 0)
            break;
        if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            out += char(0xC0 | u >> 6);
            out += char(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += char(0xE0 | u >> 12);
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xF0 | u >> 18);
            out += char(0x80 | ((u >> 12) & 0x3F));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

} // namespace

// The engine's probe of sector `b` of region `r`, and the find it makes.
void undelete_class::probe(const free_region& r, uint32_t b)
{
    ++probes_;
    execute_command(ATTR_TARGET_DISK, r.disk);
    execute_command(ATTR_START_SECTOR, b);
    uint32_t error = last_error();
    bool hit = error == 0 && query_value(ATTR_FS_KIND) != 0;
    if (!hit && error == ERR_NO_PLACEMENT && query_value(ATTR_FS_KIND) != 0) {
        // A volume where no partition fits (the master table is full and it lies outside
        // the extended partition): reported, so the user knows of it, but never applied.
        found_partition f;
        f.disk = r.disk;
        f.start = b;
        f.length = uint32_t(query_value(ATTR_LENGTH));
        f.primary_ok = f.logical_ok = 0;
        describe_volume(f);
        f.state = FIND_CONFLICT;
        f.refusal = REFUSED_PLACEMENT;
        f.refusal_error = ERR_NO_PLACEMENT;
        execute_command(ATTR_LAST_ERROR, 0);
        finds.push_back(f);
        onPartitionFound(f);
    }
    if (hit) {
        int g = cursors_.producer(b);
        uint32_t length = uint32_t(query_value(ATTR_LENGTH));
        // The find names the disk that was probed, whatever disk is selected meanwhile.
        found_partition f = build_find(g, r.disk, b, length);
        finds.push_back(f);
        onPartitionFound(f);
        return;
    }
    probe_lost_start(r, b);
}

// A backup boot sector is never a volume's start. Where the recognisers met one at `b`
// whose volume has lost its first sector, the volume is probed at its own start, which
// the backup names; it is a find only when it checks out from there.
void undelete_class::probe_lost_start(const free_region& r, uint32_t b)
{
    const auto& link = get_fs_engine_link();
    const uint32_t start = link.lost_start_named_at && disk_ ? link.lost_start_named_at(disk_, b) : none;
    if (start == none || start >= b)
        return;
    for (const found_partition& f : finds)
        if (f.disk == r.disk && f.start == start)
            return;
    ++probes_;
    execute_command(ATTR_TARGET_DISK, r.disk);
    execute_command(ATTR_START_SECTOR, start);
    bool hit = last_error() == 0 && query_value(ATTR_FS_KIND) != 0 && query_value(ATTR_CHECK_ERROR_CODE) == 0;
    if (!hit) {
        execute_command(ATTR_LAST_ERROR, 0);
        return;
    }
    found_partition f = build_find(cursors_.producer(start), r.disk, start, uint32_t(query_value(ATTR_LENGTH)));
    finds.push_back(f);
    onPartitionFound(f);
}

void undelete_class::describe_volume(found_partition& f)
{
    f.kind = uint32_t(query_value(ATTR_FS_KIND));
    f.fs_sectors = uint32_t(query_value(ATTR_FS_SECTORS));
    f.type = uint8_t(query_value(ATTR_PART_TYPE));
    f.label = label_of(reinterpret_cast<const char*>(query_value(ATTR_VOLUME_LABEL)), f.kind);
    f.check_error = uint32_t(query_value(ATTR_CHECK_ERROR_CODE));
}
