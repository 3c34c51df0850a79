#include "resizer/generic/lost_starts.h"

#include <mutex>
#include <vector>

#include "engine/disk.h"

namespace resizer {

namespace {

// A note names its disk by identity, not by address: a disk deleted and another made at
// the same address must not inherit the notes.
struct lost_start {
    uint64_t drive;
    uint32_t start;
    uint32_t copy;
};

// A search notes a few volumes a disk at most; the oldest notes go first.
constexpr size_t kMostNotes = 256;

std::mutex notes_mutex;
std::vector<lost_start>& notes()
{
    static std::vector<lost_start> list;
    return list;
}

} // namespace

void NoteLostStart(const simpledisk* drive, uint32_t start, uint32_t copy)
{
    if (!drive || copy == 0)
        return;
    const uint64_t id = drive->identity();
    std::lock_guard<std::mutex> lock(notes_mutex);
    std::vector<lost_start>& list = notes();
    for (lost_start& n : list)
        if (n.drive == id && n.start == start) {
            n.copy = copy;
            return;
        }
    if (list.size() == kMostNotes)
        list.erase(list.begin());
    list.push_back({id, start, copy});
}

uint32_t NotedBootCopy(const simpledisk* drive, uint32_t start)
{
    if (!drive)
        return 0;
    const uint64_t id = drive->identity();
    std::lock_guard<std::mutex> lock(notes_mutex);
    for (const lost_start& n : notes())
        if (n.drive == id && n.start == start)
            return n.copy;
    return 0;
}

uint32_t LostStartNamedAt(const simpledisk* drive, uint32_t lba)
{
    if (!drive)
        return 0xFFFFFFFFu;
    const uint64_t id = drive->identity();
    std::lock_guard<std::mutex> lock(notes_mutex);
    for (const lost_start& n : notes())
        if (n.drive == id && uint64_t(n.start) + n.copy == lba)
            return n.start;
    return 0xFFFFFFFFu;
}

void ForgetLostStarts()
{
    std::lock_guard<std::mutex> lock(notes_mutex);
    notes().clear();
}

} // namespace resizer
