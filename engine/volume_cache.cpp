#include "engine/volume_cache.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "engine/archive.h"
#include "engine/computer.h"
#include "engine/disk.h"
#include "engine/ptable.h"
#include "engine/engine.h"
#include "engine/engine_hooks.h"
#include "engine/fs_kinds.h"
#include "engine/fs_link.h"
#include "engine/holder.h"
#include "engine/vol_handler.h"

namespace {

volume_cache_list& cache() { return get_engine_context().volumeCache; }

std::vector<std::unique_ptr<volume_entry>>& entries() { return cache().entries; }

// Takes an entry out of the cache and hands it back (null when the cache does not hold it).
std::unique_ptr<volume_entry> take_entry(volume_entry* e)
{
    auto& list = entries();
    auto at = std::find_if(list.begin(), list.end(), [e](const auto& held) { return held.get() == e; });
    if (at == list.end())
        return nullptr;
    std::unique_ptr<volume_entry> taken = std::move(*at);
    list.erase(at);
    return taken;
}

// A success that fits the requested area: the file system is known and ends inside it.
bool fits(const volume_entry* e, uint32_t length)
{
    const PartitionInfo& i = e->info;
    return !i.error && i.fsKind != FS_NONE && i.fsSectors <= length;
}

void quick_analysis(volume_entry* e, holder* h)
{
    // An area that passes the disk's end (a damaged entry) is not read: no processor
    // is sent past the end, and no read error there is put to the user.
    if (stddisk* d = e->disk();
        d && uint64_t(e->info.startSector) + std::max<uint32_t>(e->info.sectorCount, 1) - 1 > d->last_sector) {
        e->info.error = ErrorRecordOf(ErrInvalidPartitionSize);
        return;
    }
    vol_handler* handler = h ? h->volume_handler() : nullptr;
    bool locked = handler && handler->try_lock();
    if (const auto& link = get_fs_engine_link(); link.quick_check)
        e->info.error = link.quick_check(&e->info);
    else
        e->info.error = ErrorRecordOf(ErrInvalidFormat); // nothing can recognise anything
    if (locked)
        handler->unlock();
}

} // namespace

stddisk* volume_entry::disk() const { return static_cast<stddisk*>(info.drive.get()); }

const uint8_t* engine_stop_byte()
{
    // The cancel byte the processors poll: the engine's stop flag, a lock-free byte.
    static_assert(sizeof(std::atomic<uint8_t>) == 1);
    return reinterpret_cast<const uint8_t*>(&get_engine_context().stop);
}

partition_state* state_of(holder* h) { return h ? h->planned_state() : nullptr; }

std::unique_ptr<volume_entry> new_volume_entry(stddisk* disk, uint32_t start, uint32_t length)
{
    auto e = std::make_unique<volume_entry>();
    e->info.drive = disk;
    e->info.sectorSize = disk ? disk->sector_size : 512;
    e->info.startSector = start;
    e->info.sectorCount = length;
    return e;
}

volume_entry* cache_volume_entry(std::unique_ptr<volume_entry> e)
{
    if (!e)
        return nullptr;
    auto& list = entries();
    list.insert(list.begin(), std::move(e));
    return list.front().get();
}

void delete_volume_entry(volume_entry* e)
{
    if (e)
        take_entry(e); // dropped here
}

volume_entry* get_volume_entry(holder* h, bool with_names, const uint8_t* stop, stddisk* disk, uint32_t start,
                               uint32_t length)
{
    if (!disk && h) {
        disk = h->disk;
        start = h->start;
        length = h->length;
    }
    // An entry of the same area is reused. One made for a shorter area only when it
    // found a file system that fits: a "nothing here" or "too small" answer for a
    // shorter area says nothing about a longer one.
    for (const auto& held : entries()) {
        volume_entry* e = held.get();
        if (e->inUse || e->disk() != disk || e->info.startSector != start)
            continue;
        if (e->info.sectorCount == length || (e->info.sectorCount < length && fits(e, length)))
            return e;
    }
    std::unique_ptr<volume_entry> made = new_volume_entry(disk, start, length);
    made->owner = h;
    if (h)
        made->info.fsKind = fs_kind_of_type(h->type_byte());
    made->info.autoDetect = 1;
    made->info.cancelFlag = const_cast<uint8_t*>(stop);
    quick_analysis(made.get(), h);
    made->info.cancelFlag = const_cast<uint8_t*>(stop);
    volume_entry* e = cache_volume_entry(std::move(made));
    if (with_names && h) {
        for (uint32_t s = 0; s < 8; ++s) {
            e->letters[s] = h->letter(s);
            e->letterValues[s] = int32_t(h->letter_value(s));
        }
        e->diskNumber = disk ? int32_t(disk->disk_number) : 0;
        for (uint32_t s = 0; s < 3; ++s)
            e->numbers[s] = int32_t(h->number(s));
    }
    return e;
}

void invalidate_volumes(stddisk* disk, uint32_t start, uint32_t length)
{
    uint64_t last = uint64_t(start) + (length ? length : 1) - 1;
    auto& cached = entries();
    for (size_t i = 0; i < cached.size();) {
        volume_entry* e = cached[i].get();
        // One sector past the entry's end counts, so an area that begins right after a
        // volume also drops it (its size may have been taken from there).
        uint64_t end = uint64_t(e->info.startSector) + e->info.sectorCount;
        if (e->disk() == disk && e->info.startSector <= last && end >= start) {
            for (disk_list* list : registered_disk_lists())
                for (stddisk* d = list->first(); d; d = d->next_disk)
                    for (holder* h = d->holders.first; h; h = h->next)
                        if (partition_state* s = state_of(h); s && s->entry == e)
                            s->entry = nullptr;
            cached.erase(cached.begin() + ptrdiff_t(i)); // dropped here
        } else {
            ++i;
        }
    }
}

void clear_volume_cache() { entries().clear(); }

uint32_t volume_cache_count() { return uint32_t(entries().size()); }
volume_entry* volume_cache_head() { return entries().empty() ? nullptr : entries().front().get(); }

bool volume_changed(volume_entry* e, holder* h, bool update)
{
    vol_handler* handler = h ? h->volume_handler() : nullptr;
    if (handler && !handler->is_open())
        return false;
    int64_t stamp = handler ? int64_t(handler->change_stamp()) : 0;
    if (stamp == e->changeStamp)
        return false;
    if (update)
        e->changeStamp = stamp;
    return true;
}

bool needs_check(volume_entry* e, holder* h)
{
    if (!e)
        return false;
    if (volume_changed(e, h, true) && e->info.checked) {
        vol_handler* handler = h ? h->volume_handler() : nullptr;
        if (!(handler && (handler->state() & 4))) {
            e->info.checked = 0;
            e->info.error = nullptr;
        }
    }
    return !e->info.checked && !e->info.error;
}

const ErrorRecord* check_volume(volume_entry* e, holder* h, uint8_t flag, uint8_t* checked_out, bool quiet)
{
    if (checked_out)
        *checked_out = 0;
    if (!needs_check(e, h)) {
        // A volume of a known kind whose quick check found it damaged (codes 1 to 6 say
        // the kind was not recognised) is not checked again: what the check found is its
        // answer, told as a failed full check tells it.
        const ErrorRecord* found = e ? e->info.error : nullptr;
        if (!found || e->info.checked || e->info.fsKind == FS_NONE || found->code <= ErrInvalidPartitionSize ||
            found->code == ErrCanceled)
            return nullptr;
        if (!quiet)
            call_error_hook(0, h ? int32_t(h->id()) : 0, PLACE_FS_CHECK, found->code, found->text(), flag);
        return found;
    }
    engine_progress_record* p = get_progress_record();
    if (p->total == 0)
        *p = {0, 1};
    int32_t id = h ? int32_t(h->id()) : 0;
    call_progress_hook(id, 0, p->done, p->total);
    const ErrorRecord* r = nullptr;
    // The holder the entry was made for may be gone since (a commit rebuilds the tables
    // and keeps the cache): the partition's own holder, when given, is the one alive.
    if (archive_holder* item = as_archive_item(h ? h : e->owner))
        r = check_archive_item(item, e); // the archive knows its items
    else if (const auto& link = get_fs_engine_link(); link.full_check)
        r = link.full_check(&e->info);
    else
        r = ErrorRecordOf(ErrInvalidFormat);
    if (++p->done >= p->total) {
        call_progress_hook(0, 0, p->total, p->total);
        *p = {};
    }
    if (!r) {
        if (checked_out)
            *checked_out = 1;
        return nullptr;
    }
    if (r->code == ErrCanceled)
        return nullptr; // a stop: nothing to report, the volume stays unchecked
    if (!quiet)
        call_error_hook(0, id, PLACE_FS_CHECK, r->code, r->text(), flag);
    return r;
}

const ErrorRecord* check_partition(partition_state* state, holder* h, uint8_t flag, bool quiet)
{
    if (!state || !state->entry)
        return nullptr;
    uint8_t checked = 0;
    const ErrorRecord* r = check_volume(state->entry, h, flag, &checked, quiet);
    if (checked) {
        state->info = state->entry->info;
        if (state->params.setLabel) {
            std::memcpy(state->params.label, state->entry->info.label, sizeof state->params.label);
            state->params.label[sizeof state->params.label - 1] = 0;
        }
    }
    return r;
}

namespace {

// Reads random stretches of the disk until its speed meter has a measurement. Reads
// are quiet (a bad sector asks nobody) and the first failure ends the measurement.
void measure_speed(stddisk* d)
{
    if (d->speed >= 2 || d->last_sector == 0)
        return;
    uint32_t n = std::max<uint32_t>(1, 0x40000 / d->sector_size);
    uint64_t size = uint64_t(d->last_sector) + 1;
    if (n > size)
        n = uint32_t(size);
    std::unique_ptr<uint8_t[]> raw(new uint8_t[size_t(n) * d->sector_size + d->sector_size]);
    uint8_t* buf = raw.get() + (d->sector_size - reinterpret_cast<uintptr_t>(raw.get()) % d->sector_size) % d->sector_size;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    std::srand(unsigned(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    d->speed_start();
    for (int round = 0; round < 4096; ++round) {
        uint64_t span = size - n;
        uint32_t lba = uint32_t(span ? uint64_t(std::rand()) * span / RAND_MAX : 0);
        if (!d->read_quiet(lba, buf, n))
            break;
        if (d->speed_stop(false))
            break;
    }
    d->speed_stop(true);
}

uint32_t count_stateless(stddisk* d)
{
    uint32_t count = 0;
    if (d && d->has_tables())
        for (holder* h = d->holders.first; h; h = h->next)
            if (h->is_partition() && !state_of(h))
                ++count;
    return count;
}

// Gives every partition of the disk without a state one; `n` counts the partitions done
// over the whole refresh, `count` is the refresh's total.
void attach_states(stddisk* d, bool announce, uint32_t& n, uint32_t count)
{
    for (holder* h = d->holders.first; h; h = h->next) {
        if (!h->is_partition())
            continue;
        if (partition_state* held = h->planned_state()) {
            if (held->entry)
                held->entry->inUse = 1;
            continue;
        }
        if (announce)
            call_progress_hook(int32_t(h->id()), 1, n, count);
        ++n;
        auto s = std::make_unique<partition_state>();
        s->entry = get_volume_entry(h, announce, engine_stop_byte(), nullptr, 0, 0);
        s->entry->inUse = 1;
        s->info = s->entry->info;
        uint8_t letter = h->letter(0);
        s->plannedLetter = (letter >= 'C' && letter <= 'Z') ? letter : 0;
        s->letterChosen = (h->hidden_mark() != 0 || !type_gets_letter(h->type_byte())) ? 1 : 0;
        h->adopt_planned_state(std::move(s));
    }
}

} // namespace

void refresh_disk_states(stddisk* d, bool announce)
{
    if (!d || !d->has_tables())
        return;
    uint32_t count = count_stateless(d);
    uint32_t n = 0;
    attach_states(d, announce, n, count);
    if (count)
        measure_speed(d);
    if (announce)
        for (; n < count; ++n)
            call_progress_hook(0, 1, n, count);
}

void refresh_partition_states(bool announce)
{
    for (const auto& held : entries())
        held->inUse = 0;
    // Each computer's tables are brought up to date first (collapse, no write), then
    // the partitions without a state are counted over every disk of every computer, so
    // that one progress batch covers the whole refresh.
    uint32_t count = 0;
    for (vox_computer* comp = next_computer(nullptr); comp; comp = next_computer(comp)) {
        rebuild_computer(comp, TABLE_COLLAPSE, nullptr);
        for (stddisk* d = comp->disks.first(); d; d = d->next_disk)
            count += count_stateless(d);
    }
    uint32_t n = 0;
    std::vector<stddisk*> fresh;
    for (vox_computer* comp = next_computer(nullptr); comp; comp = next_computer(comp))
        for (stddisk* d = comp->disks.first(); d; d = d->next_disk) {
            if (!d->has_tables())
                continue;
            uint32_t before = n;
            attach_states(d, announce, n, count);
            if (n != before)
                fresh.push_back(d);
        }
    for (stddisk* d : fresh)
        measure_speed(d);
    if (announce)
        for (; n < count; ++n)
            call_progress_hook(0, 1, n, count);
    get_engine_context().orderedListValid = false;
}

uint32_t count_unchecked(stddisk* d)
{
    uint32_t n = 0;
    for (holder* h = d ? d->holders.first : nullptr; h; h = h->next)
        if (partition_state* s = state_of(h); s && h->is_partition() && !h->archive_byte() && needs_check(s->entry, h))
            ++n;
    return n;
}

uint8_t check_disk(stddisk* d, bool stoppable)
{
    engine_progress_record* p = get_progress_record();
    uint32_t total = count_unchecked(d);
    *p = {0, total};
    uint8_t complete = 1;
    for (holder* h = d ? d->holders.first : nullptr; h; h = h->next) {
        partition_state* s = state_of(h);
        if (!s || !h->is_partition() || h->archive_byte() || !needs_check(s->entry, h))
            continue;
        if (stoppable && get_engine_context().stop.load()) {
            complete = 0;
            break;
        }
        check_partition(s, h, 1, false);
    }
    if (p->total && p->done < p->total)
        call_progress_hook(0, 0, p->total, p->total);
    *p = {};
    return complete;
}
