#include "resizer/generic/kernel_copies.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "resizer/generic/drive.h"
#include "resizer/generic/generic_failures.h"

namespace resizer {

using namespace generic_failures;

namespace {
// How often Finish reports progress and looks at the cancel byte while it waits.
constexpr auto ProgressInterval = std::chrono::milliseconds(100);
// The most a piece the kernel could not copy moves through the sector I/O at a time.
constexpr uint32_t FallbackBytes = 1u << 20;
// The copies under way at once.
constexpr int Workers = 4;
// The most one copy carries: a longer piece is split, its parts taken in turn.
constexpr uint64_t PartBytes = 8u << 20;
// The most the source is asked to read ahead of the copies made.
constexpr uint64_t AheadBytes = 64u << 20;
} // namespace

KernelCopies::KernelCopies(FSProcessor& source, FSProcessor& destination)
    : source_(source), destination_(destination)
{
}

KernelCopies::~KernelCopies()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        pending_.clear();
    }
    work_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void KernelCopies::Append(std::deque<Piece>& list, uint64_t first, uint64_t to, uint32_t count)
{
    Piece* last = list.empty() ? nullptr : &list.back();
    if (last && last->first + last->count == first && last->to + last->count == to &&
        last->count <= UINT32_MAX - count)
        last->count += count;
    else
        list.push_back({first, to, count});
}

void KernelCopies::Add(uint64_t first, uint64_t to, uint32_t count)
{
    if (count > source_.fsSectors || first > source_.fsSectors - count || count > destination_.fsSectors ||
        to > destination_.fsSectors - count)
        throw Error(kCopyOutside);
    if (count == 0)
        return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A piece that goes on where the last one waiting ends joins it: the runs of one
        // file, cut where the batches end, are asked ahead as one and copied in long parts.
        Append(pending_, first, to, count);
        Append(unasked_, first, to, count);
    }
    if (threads_.empty())
        for (int k = 0; k < Workers; ++k)
            threads_.emplace_back([this] { Work(); });
    work_.notify_one();
}

void KernelCopies::Count()
{
    uint64_t landed;
    {
        std::lock_guard<std::mutex> hold(lock_);
        landed = uncounted_;
        uncounted_ = 0;
    }
    // A place holds fewer than 2^32 sectors, and each is copied once.
    const uint32_t n = static_cast<uint32_t>(landed);
    if (n == 0)
        return;
    DriveCountConcurrentCopies(source_.drive, destination_.drive, n);
    destination_.writtenSectors += n;
}

void KernelCopies::Finish()
{
    for (bool done = false; !done;) {
        {
            std::unique_lock<std::mutex> hold(lock_);
            done = landed_.wait_for(hold, ProgressInterval, [&] { return Idle(); });
        }
        Count();
        destination_.ReportProgress();
        destination_.TestCancel();
    }
    std::vector<Piece> failed;
    {
        std::lock_guard<std::mutex> hold(lock_);
        failed.swap(failed_);
    }
    if (failed.empty())
        return;
    // Add bounded the pieces by the places, whose sector numbers are 32-bit.
    const uint32_t most = std::max<uint32_t>(1, FallbackBytes / destination_.sectorSize);
    SectorBuffer buffer(most, destination_.sectorSize);
    for (const Piece& p : failed)
        for (uint32_t done = 0; done < p.count;) {
            const uint32_t n = std::min(most, p.count - done);
            source_.ReadSectors(static_cast<uint32_t>(p.first + done), n, buffer.data());
            destination_.WriteSectors(static_cast<uint32_t>(p.to + done), n, buffer.data());
            done += n;
        }
    destination_.ReportProgress();
}

void KernelCopies::Work()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        work_.wait(hold, [&] { return stopping_ || !pending_.empty(); });
        if (stopping_)
            return;
        // A piece is the thread's until it says it is done with it: Finish waits for
        // that, and a piece is counted or listed as failed only once it was tried.
        Piece p = pending_.front();
        const uint32_t most = static_cast<uint32_t>(std::max<uint64_t>(1, PartBytes / source_.sectorSize));
        if (p.count > most) {
            Piece& rest = pending_.front();
            rest.first += most;
            rest.to += most;
            rest.count -= most;
            p.count = most;
        } else {
            pending_.pop_front();
        }
        ++busy_;
        const std::vector<Piece> asks = NextAsks();
        hold.unlock();
        for (const Piece& a : asks)
            DriveReadAhead(source_.drive, source_.startSector + static_cast<uint32_t>(a.first), a.count);
        const bool ok = DriveCopyConcurrently(source_.drive, source_.startSector + static_cast<uint32_t>(p.first),
                                              destination_.drive,
                                              destination_.startSector + static_cast<uint32_t>(p.to), p.count);
        hold.lock();
        --busy_;
        ahead_ -= std::min<uint64_t>(ahead_, p.count);
        if (ok)
            uncounted_ += p.count;
        else
            failed_.push_back(p);
        if (Idle())
            landed_.notify_all();
    }
}

std::vector<KernelCopies::Piece> KernelCopies::NextAsks()
{
    std::vector<Piece> asks;
    const uint64_t window = std::max<uint64_t>(1, AheadBytes / source_.sectorSize);
    while (ahead_ < window && !unasked_.empty()) {
        Piece& next = unasked_.front();
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(next.count, window - ahead_));
        asks.push_back({next.first, next.to, n});
        ahead_ += n;
        next.first += n;
        next.to += n;
        next.count -= n;
        if (next.count == 0)
            unasked_.pop_front();
    }
    return asks;
}

} // namespace resizer
