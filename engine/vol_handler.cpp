/*
 * Turns a lock request on a volume into a lock attempt, a question to the user when the volume is
 * busy, and a record of what is held. acquire() and release() keep that record in lock_flags, and
 * mirror() copies it to the peer. All handlers share the busy counts, so one volume's answer
 * affects how the next is treated. The disk-wide functions at the end walk the partition tables
 * and go through each holder.
 */
#include "engine/vol_handler.h"

#include <vector>

#include "engine/disk_hooks.h"
#include "engine/holder.h"
#include "engine/ptable.h"

namespace {

volume_busy_counts& busy() { return get_volume_busy_counts(); }

// Walks depth first in table order; a null child adds nothing.
void collect_partitions(holder* h, std::vector<holder*>& out)
{
    if (!h)
        return;
    if (h->is_partition()) {
        out.push_back(h);
        return;
    }
    if (table_entry* e = h->entries())
        for (int i = 0; i < 4; ++i)
            collect_partitions(e[i].child, out);
}

} // namespace

uint32_t busy_volume_count() { return busy().volumes; }
void reset_busy_counts() { busy().volumes = busy().writes = 0; }

vol_handler::vol_handler(vol_peer* p) : peer(p)
{
    // The forced mark and lock flags come from the peer, so a new handler carries on from the
    // state recorded there.
    if (peer) {
        forced = peer->forced;
        lock_flags = peer->lock_flags;
        peer->handler = this;
    }
    write_requested = 0;
    mirror();
}

vol_handler::~vol_handler()
{
    if (peer)
        peer->handler = nullptr;
}

void vol_handler::mirror()
{
    if (!peer)
        return;
    peer->forced = forced;
    peer->lock_flags = lock_flags;
    peer->write_requested = write_requested;
}

bool vol_handler::acquire(uint32_t mode, void* context, bool quiet)
{
    // An exclusive request must stand alone: mode 9 (8 + 1) is refused, mode 8 passes.
    if ((mode & VOL_EXCLUSIVE) && (mode & ~VOL_EXCLUSIVE))
        return false;
    if (mode & VOL_EXCLUSIVE) {
        if (lock_flags & VOL_EXCLUSIVE)
            return true;
        if ((lock_flags & (VOL_SHARED | VOL_WRITE)) && !(lock_flags & VOL_BUSY))
            return false;
    }
    if (lock_flags == VOL_BUSY && (mode & (VOL_SHARED | VOL_WRITE)))
        ++busy().volumes;
    if ((lock_flags & VOL_BUSY) && (mode & VOL_WRITE))
        ++busy().writes;
    // The system is asked only for an exclusive request or when no flag is held yet. With
    // lock_flags 2, another write request skips the loop and succeeds.
    bool ask = is_open() && !(!(mode & VOL_EXCLUSIVE) && lock_flags != 0);
    bool report = ask || !quiet;

    // VOL_SHARED is never recorded here, and it keeps VOL_WRITE out too: mode 3 becomes 2, then 0,
    // so only write_requested shows the write.
    uint32_t request = mode & ~VOL_SHARED;
    bool go_on = false;
    if (mode & VOL_WRITE) {
        write_requested = 1;
        if (mode & VOL_SHARED)
            request &= ~VOL_WRITE;
    } else {
        go_on = forced != 0;
    }
    volume_progress_record* progress = get_volume_progress();
    if (report) {
        // A zero total means no batch is running, so this call becomes a batch of one and clears
        // the record when done.
        if (progress->total == 0)
            *progress = {0, 1};
        call_volume_state_hook(context, progress->done, progress->total);
    }
    bool locked = true;
    if (ask) {
        for (;;) {
            bool ok = (mode & VOL_EXCLUSIVE) ? try_lock_exclusive() : try_lock();
            if (ok || go_on)
                break;
            // Exclusive requests fail without a question. Once a volume counts as busy, later ones
            // take answer 4 unasked.
            int answer;
            if (mode & VOL_EXCLUSIVE)
                answer = 1;
            else if (busy().volumes)
                answer = 4;
            else {
                char32_t* text = name();
                answer = call_volume_busy_hook(context, kind(), text);
                delete[] text;
            }
            if (answer == 1) {
                locked = false;
                break;
            }
            // The mark outlasts this call: later requests without VOL_WRITE go on even if their
            // lock fails.
            if (answer == 3) {
                forced = 1;
                break;
            }
            if (answer == 4) {
                ++busy().volumes;
                lock_flags |= VOL_BUSY;
                break;
            }
            if (answer == 5)
                continue;
            if (answer == 6) {
                refresh();
                continue;
            }
            break;
        }
    }
    if (report) {
        progress->done++;
        if (progress->done >= progress->total) {
            call_volume_state_hook(nullptr, progress->total, progress->total);
            *progress = {0, 0};
        }
    }
    if (locked)
        lock_flags |= request;
    mirror();
    return locked;
}

uint32_t vol_handler::release(uint32_t mode)
{
    bool exclusive = (mode & VOL_EXCLUSIVE) != 0;
    uint32_t bits = mode;
    if (exclusive)
        bits = (lock_flags & VOL_EXCLUSIVE) ? VOL_EXCLUSIVE : (mode & ~VOL_EXCLUSIVE);
    bool was_busy = (lock_flags & VOL_BUSY) != 0;
    lock_flags &= ~bits;
    // A volume held busy was never locked, so a plain release only drops its flags and counts;
    // otherwise unlock() waits for the last flag to go.
    if (exclusive || !was_busy) {
        if (is_open() && (exclusive || lock_flags == 0))
            unlock();
    } else if (lock_flags == VOL_BUSY) {
        lock_flags = 0;
        // The counts may have been reset meanwhile, and an unsigned zero must not wrap.
        if (busy().volumes)
            --busy().volumes;
        if (busy().writes)
            --busy().writes;
    }
    mirror();
    return lock_flags;
}

void release_all_volumes(uint32_t mode, holder* up_to)
{
    for (disk_list* list : registered_disk_lists())
        for (stddisk* d = list->first(); d; d = d->next_disk) {
            std::vector<holder*> parts;
            collect_partitions(d->root_table(), parts);
            for (holder* h : parts) {
                // Ends the whole walk, so later disks and lists keep their locks too.
                if (h == up_to)
                    return;
                h->release_volume(mode);
            }
        }
}

bool lock_disk_volumes(stddisk* disk, uint32_t mode, const uint8_t* stop, bool quiet)
{
    volume_progress_record* progress = get_volume_progress();
    if (!quiet)
        *progress = {0, count_listed_partitions(disk)};
    std::vector<holder*> parts;
    table_holder** saved = disk->saved_root_ref();
    collect_partitions(saved ? static_cast<holder*>(*saved) : nullptr, parts);
    size_t stopped = parts.size();
    for (size_t i = 0; i < parts.size(); ++i) {
        bool ok = parts[i]->lock_volume(mode);
        // A refused lock ends the walk only when VOL_SHARED was asked for; otherwise the remaining
        // partitions are still tried.
        if ((!ok && (mode & VOL_SHARED)) || (stop && stop[0])) {
            stopped = i;
            break;
        }
    }
    if (!quiet)
        *progress = {0, 0};
    if (stopped == parts.size())
        return true;
    // Matches what acquire() records: mode 3 stored no write flag, so 1 is released and a write
    // lock held from before stays.
    uint32_t release_mode = (mode & VOL_SHARED) ? (mode & ~VOL_WRITE) : mode;
    for (size_t i = 0; i < stopped; ++i)
        parts[i]->release_volume(release_mode);
    return false;
}
