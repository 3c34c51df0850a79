// Program entry of the partition recovery tool.
//
// The file-system engine is linked into the disk engine and the computers are installed
// before the engine starts, as every run of the program needs. Until the wizard is part
// of the program, the run lists what the engine sees: each disk with its partitions and
// its unallocated regions, read only — nothing is written to any disk.
#include <clocale>
#include <cstdio>
#include <string>

#include "engine/computer.h"
#include "engine/disk.h"
#include "engine/engine.h"
#include "engine/holder.h"
#include "engine/ptable.h"
#include "resizer/generic/iface.h"

namespace {

std::string narrow(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

void list_disk(stddisk* disk)
{
    const uint64_t bytes = (uint64_t(disk->last_sector) + 1) * disk->sector_size;
    std::printf("%s: %llu sectors of %u bytes (%.1f GiB)%s%s\n", narrow(disk->device_name).c_str(),
                (unsigned long long)disk->last_sector + 1, disk->sector_size, bytes / 1073741824.0,
                disk->model.empty() ? "" : ", ", disk->model.c_str());
    for (holder* h = disk->holders.first; h; h = h->next) {
        if (h->is_table())
            continue;
        if (h->is_partition())
            std::printf("  %10u %10u  %02x %s%s\n", h->start, h->length, h->type_byte(),
                        partition_type_name(h->type_byte()), h->active() ? " (active)" : "");
        else if (h->is_free() && h->exact_length)
            std::printf("  %10u %10u  unallocated\n", h->exact_start, h->exact_length);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    resizer::LinkFSEngine();
    install_computers();
    engine_init();
    engine_start(0x200); // no computer yet: the disks are opened below
    local_computer* computer = open_local_computer();
    if (!computer) {
        std::fprintf(stderr, "recover: no disk could be opened\n");
        return 1;
    }
    int disks = 0;
    for (stddisk* d = next_disk(nullptr); d; d = next_disk(d), ++disks)
        list_disk(d);
    if (!disks)
        std::printf("no usable disk was found\n");
    std::fprintf(stderr, "recover: the recovery wizard is not part of this build yet; nothing was written\n");
    return 0;
}
