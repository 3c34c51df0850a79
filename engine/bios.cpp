/*
 * Ties disks to BIOS drive numbers by comparing the Adler-32 of sector 0 with checksums taken from
 * the kernel command line. match_bios_drives runs the whole path: it loads the table, checksums
 * the disks, then binds the pairs that agree. The block and the checksum list sit in the one
 * shared bios_data, so loading has to come before the presence, count and binding calls. Until a
 * block has passed its checks the stored one stays empty, which the other functions read as zero
 * drives.
 */
#include "engine/bios.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/chs.h"
#include "engine/disk.h"
#include "engine/drive_letters.h"
#include "engine/platform_disk.h"

namespace {

bios_data& bios() { return get_bios_data(); }

constexpr size_t word_limit = 80;
constexpr size_t cmdline_limit = 64 * 1024;

uint32_t get_u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The position right after "MBRCRCS=", or npos.
size_t find_parameter(const std::string& line)
{
    size_t i = 0, n = line.size();
    while (i < n) {
        while (i < n && std::isspace(uint8_t(line[i])))
            ++i;
        std::string word;
        // The uint8_t casts matter: the ctype functions are undefined for negative char values. A
        // name longer than word_limit stops growing here, and the loop below skips its remainder.
        while (i < n && !std::isspace(uint8_t(line[i])) && line[i] != '=' && word.size() < word_limit)
            word.push_back(char(std::toupper(uint8_t(line[i++]))));
        if (i < n && line[i] == '=' && word == "MBRCRCS")
            return i + 1;
        while (i < n && !std::isspace(uint8_t(line[i])))
            ++i;
    }
    return std::string::npos;
}

uint32_t block_adler(const uint8_t* data, size_t length)
{
    // Calling adler32 with Z_NULL yields the starting value of the sum, which is 1 and not 0.
    uLong a = adler32(0L, Z_NULL, 0);
    return uint32_t(adler32(a, data, uInt(length)));
}

// pread may return fewer bytes than asked, so the loop continues from what has arrived. End of
// file counts as failure, so true means the buffer was filled completely.
bool read_at(int fd, uint8_t* out, size_t length, off_t offset)
{
    size_t got = 0;
    while (got < length) {
        ssize_t n = ::pread(fd, out + got, length - got, offset + off_t(got));
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

} // namespace

// Reads a comma-separated list and stops at the first malformed item, still returning true. With
// count 3, "MBRCRCS=1234ABCD,00000001" gives 0x1234ABCD, 1 and 0. Without the parameter, out is
// left untouched.
bool parse_mbrcrcs(const std::string& cmdline, uint32_t count, std::vector<uint32_t>& out)
{
    size_t at = find_parameter(cmdline);
    if (at == std::string::npos)
        return false;
    // Sized up front, so out has exactly count entries however early the loop ends.
    out.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 8 > cmdline.size())
            break;
        uint32_t v = 0;
        bool hex = true;
        for (size_t k = 0; k < 8 && hex; ++k) {
            char c = cmdline[at + k];
            int d = std::isdigit(uint8_t(c)) ? c - '0'
                  : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0)
                hex = false;
            else
                v = v << 4 | uint32_t(d);
        }
        at += 8;
        // Exactly 8 digits: a ninth digit makes the number no checksum (it is not cut).
        bool longer = at < cmdline.size() && std::isxdigit(uint8_t(cmdline[at]));
        if (!hex || longer)
            break; // not a checksum: it and the rest stay 0
        out[i] = v;
        if (at >= cmdline.size() || cmdline[at] != ',')
            break;
        ++at;
    }
    return true;
}

bool valid_bios_block(const uint8_t* data, size_t length)
{
    // The length test must come first, because the signature and the count in data[4] are read
    // from the header.
    if (length < bios_block_header || std::memcmp(data, "BIOS", 4) != 0)
        return false;
    // Two drives, for example, need 9 + 2 * 53 = 115 bytes; a longer or shorter block is refused.
    size_t want = bios_block_header + size_t(bios_drive_record) * data[4];
    if (length != want)
        return false;
    // The stored sum covers the block with its own four bytes set to zero. They are cleared in a
    // copy because the input is const.
    std::vector<uint8_t> copy(data, data + length);
    uint32_t stored = get_u32(copy.data() + 5);
    std::memset(copy.data() + 5, 0, 4);
    return block_adler(copy.data(), copy.size()) == stored;
}

void load_bios_disk_table()
{
    bios_data& b = bios();
    if (b.loaded)
        return;
    // Set before any step that can fail, so a failed load is not tried again until
    // reset_bios_disk_table.
    b.loaded = true;
    b.block.clear();
    b.checksums.clear();
    std::string cmdline_path, mem_path;
    std::string line;
    if (!platform_path("/proc/cmdline", cmdline_path) || !read_small_file(cmdline_path, line, cmdline_limit))
        return;
    if (find_parameter(line) == std::string::npos)
        return; // the BIOS data is only looked at when the loader announced it
    if (!platform_path("/dev/mem", mem_path))
        return;
    int fd = ::open(mem_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The header is read alone first, since its drive count decides how much to read. The full
    // read then starts again at the same offset, so data holds header and records together as
    // valid_bios_block expects.
    uint8_t header[bios_block_header];
    if (read_at(fd, header, sizeof header, bios_block_offset) && std::memcmp(header, "BIOS", 4) == 0) {
        std::vector<uint8_t> data(bios_block_header + size_t(bios_drive_record) * header[4]);
        if (read_at(fd, data.data(), data.size(), bios_block_offset) && valid_bios_block(data.data(), data.size()))
            b.block = std::move(data);
    }
    ::close(fd);
    // The list is parsed only once the block is accepted, because block[4] says how many checksums
    // to keep.
    if (!b.block.empty())
        parse_mbrcrcs(line, b.block[4], b.checksums);
}

void reset_bios_disk_table()
{
    bios_data& b = bios();
    b.loaded = false;
    b.block.clear();
    b.checksums.clear();
}

bool bios_table_present() { return !bios().block.empty(); }
uint32_t bios_drive_count() { return bios().block.empty() ? 0 : bios().block[4]; }

// Returns 0 for a null disk, another sector size, a failed allocation or a failed read.
uint32_t mbr_crc(stddisk* disk)
{
    if (!disk || disk->sector_size != 512)
        return 0;
    detect_disk_overlay(disk);
    std::unique_ptr<uint8_t, decltype(&std::free)> buffer(static_cast<uint8_t*>(std::aligned_alloc(512, 512)),
                                                          &std::free);
    uint32_t done = 0;
    if (!buffer || !disk->sector_io(DISK_OP_READ, 0, buffer.get(), 1, done))
        return 0;
    return block_adler(buffer.get(), 512);
}

// Applies record index of the loaded block to a plain_disk; other disk kinds and indexes past the
// drive count are ignored. last_sector ends up as it was on entry, whatever refine_disk_size does.
void bind_bios_drive(stddisk* disk, uint32_t index)
{
    auto* pd = dynamic_cast<plain_disk*>(disk);
    if (!pd || index >= bios_drive_count())
        return;
    const uint8_t* r = bios().block.data() + bios_block_header + size_t(bios_drive_record) * index;
    chs_address kept_geometry = pd->geometry;
    uint32_t kept_last = pd->last_sector;

    chs_address g;
    // Bytes 1 to 3 of the record are packed like the CHS bytes of a partition entry, with the full
    // byte for the head.
    entry_to_chs(g, r, true);
    pd->geometry.sector = g.sector;
    pd->geometry.head = g.head;
    pd->geometry.cylinder = g.cylinder;

    bios_size_info info;
    uint8_t flags = r[0];
    // Either flag copies both parts, and 4 + 33 + 16 bytes is exactly one 53-byte record. Only
    // flag 0x08 makes the second part count as present.
    if (flags & 0x0C) {
        // The extended-parameters block (33 bytes), then the device-table block (16).
        auto copy = std::make_unique<uint8_t[]>(33 + 16);
        std::memcpy(copy.get(), r + 4, 33 + 16);
        // This points into the copy. Moving the unique_ptr hands over ownership without relocating
        // the array, so the pointer stays good for as long as the disk keeps the record.
        const uint8_t* detail = (flags & 0x08) ? copy.get() + 33 : nullptr;
        pd->set_bios_record(std::move(copy), detail);
    }
    if (flags & 0x04) {
        const uint8_t* x = r + 4;
        info.has_extended = true;
        // A 64-bit little-endian value, joined from two 32-bit halves.
        info.sectors = uint64_t(get_u32(x + 19)) | uint64_t(get_u32(x + 23)) << 32;
        info.bytes_per_sector = uint32_t(x[27] | x[28] << 8);
    }
    if (pd->refine_disk_size(&info)) {
        pd->bios_number = uint8_t(0x80 + index);
        pd->bios_known = 1;
    } else {
        // A refused size undoes the BIOS geometry set above, and the drive gets no BIOS number
        // here.
        pd->geometry = kept_geometry;
    }
    pd->last_sector = kept_last;
    uint32_t per_cylinder = uint32_t(pd->geometry.head + 1) * pd->geometry.sector;
    // The last cylinder is derived again from the kept size. With head 254 and 63 sectors a
    // cylinder has 16065 sectors, so last sector 16450559 gives cylinder 1023. The test avoids
    // dividing by zero.
    pd->geometry.cylinder = per_cylinder ? kept_last / per_cylinder : 0;
}

void match_bios_drives(const std::vector<stddisk*>& disks)
{
    load_bios_disk_table();
    if (!bios_table_present())
        return;
    std::vector<uint32_t> crc(disks.size(), 0);
    // Starts as true so that null disks and those with other sector sizes stay out of the search;
    // only disks checksummed below are opened for matching.
    std::vector<bool> matched(disks.size(), true);
    for (size_t k = 0; k < disks.size(); ++k)
        if (disks[k] && disks[k]->sector_size == 512) {
            crc[k] = mbr_crc(disks[k]);
            matched[k] = false;
        }
    const std::vector<uint32_t>& checksums = bios().checksums;
    for (uint32_t i = 0; i < bios_drive_count(); ++i) {
        uint32_t want = i < checksums.size() ? checksums[i] : 0;
        for (size_t k = 0; k < disks.size(); ++k)
            if (!matched[k] && crc[k] == want) {
                bind_bios_drive(disks[k], i);
                // Marking the disk keeps it from being bound twice. Two disks with identical first
                // sectors therefore go to successive equal checksums in list order.
                matched[k] = true;
                break;
            }
    }
}
