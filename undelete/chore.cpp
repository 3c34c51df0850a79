/*
 * Holds chores in a deque, added at the back and run from the front on the caller's thread, so
 * they run in the order added.
 */
#include "undelete/chore.h"

#include <algorithm>

// A handle is the record's serial number: it never points at freed memory.
void* chore_queue::add_chore(chore_target* target, uint32_t message)
{
    uint64_t serial = next_serial_++;
    chores_.push_back({target, message, serial});
    return reinterpret_cast<void*>(uintptr_t(serial));
}

void chore_queue::remove_chore(void* handle)
{
    uint64_t serial = uint64_t(reinterpret_cast<uintptr_t>(handle));
    chores_.erase(std::remove_if(chores_.begin(), chores_.end(), [&](const record& r) { return r.serial == serial; }),
                  chores_.end());
}

bool chore_queue::run_one()
{
    if (chores_.empty())
        return false;
    // Copied and popped before the call, so on_chore may add or remove chores; removing its own
    // handle then finds nothing.
    record r = chores_.front();
    chores_.pop_front();
    r.target->on_chore(r.message);
    return true;
}

uint64_t chore_queue::run_all(uint64_t limit)
{
    uint64_t n = 0;
    while (n < limit && run_one())
        ++n;
    return n;
}
