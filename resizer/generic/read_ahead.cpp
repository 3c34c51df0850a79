#include "resizer/generic/read_ahead.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "resizer/generic/drive.h"

namespace resizer {

namespace {
// Page-aligned, which covers every sector size and the reads past the cache.
constexpr uint32_t Alignment = 4096;
// The least a batch reads for its reads to go to the thread when the copies are behind.
constexpr uint64_t HandOverBytes = 1u << 20;
} // namespace

void CopyReadAhead::FreeBuffer::operator()(uint8_t* p) const { std::free(p); }

CopyReadAhead::CopyReadAhead(FSProcessor& source, size_t bufferBytes, FSProcessor* destination, KernelCopies* behind,
                             bool askedAhead)
    : source_(source), destination_(destination), behind_(behind),
      copies_(destination && destination->CopiesFrom(source)), sequential_(!behind && !askedAhead)
{
    const size_t bytes = std::max<size_t>(1, (bufferBytes + Alignment - 1) / Alignment) * Alignment;
    for (auto& b : buffers_) {
        b.reset(static_cast<uint8_t*>(std::aligned_alloc(Alignment, bytes)));
        if (!b)
            throw Error(ErrNoMemory);
    }
    // With the copies behind, the batches read only the few blocks the caller changes,
    // scattered, and the copies ask for their own sectors ahead; a caller that asks ahead
    // for its batches asks for exactly their sectors. Advice for sequential reads would
    // have the kernel read on past every piece into the free space after it.
    if (sequential_)
        DriveAdviseSequential(source_.drive, true);
}

CopyReadAhead::~CopyReadAhead()
{
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        work_.notify_one();
        thread_.join();
    }
    if (sequential_)
        DriveAdviseSequential(source_.drive, false);
}

void CopyReadAhead::Ask(std::vector<Run> runs, std::vector<Run> copies)
{
    runs_ = std::move(runs);
    copiesAsked_ = std::move(copies);
    target_ = Ahead();
    asked_ = true;
    concurrent_.assign(runs_.size(), 0);
    read_.assign(runs_.size(), 0);
    // With the copies behind, a batch's reads are the few blocks the caller changes, and
    // its thread does nothing but them and their writes: a hand-over would cost more than
    // the reads, which Take makes.
    if (behind_) {
        uint64_t sectors = 0;
        for (const Run& r : runs_)
            sectors += r.count;
        if (sectors * source_.sectorSize < HandOverBytes)
            return;
    }
    bool any = false;
    for (size_t i = 0; i < runs_.size(); ++i) {
        const Run& r = runs_[i];
        // A run outside the volume is left to Take, whose read refuses it.
        const bool inside = r.count > 0 && r.first + r.count <= source_.fsSectors;
        concurrent_[i] = inside && DriveReadsConcurrently(source_.drive, static_cast<uint32_t>(source_.startSector + r.first));
        any = any || concurrent_[i];
    }
    if (!any)
        return;
    if (!thread_.joinable())
        thread_ = std::thread([this] { Work(); });
    {
        std::lock_guard<std::mutex> hold(lock_);
        pending_ = true;
    }
    work_.notify_one();
}

void CopyReadAhead::AskBlocks(const uint32_t* blocks, uint32_t n, const uint8_t* unchanged)
{
    const bool copies = unchanged && copies_;
    const auto copied = [&](uint32_t i) { return copies && unchanged[i] != 0; };
    std::vector<Run> runs, copyRuns;
    const uint32_t spb = source_.sectorsPerBlock, size = source_.sectorSize;
    AddBlockRuns(runs, blocks, n, spb, size, [&](uint32_t i) { return blocks[i] != Skip && !copied(i); });
    if (copies)
        AddBlockRuns(copyRuns, blocks, n, spb, size, [&](uint32_t i) { return blocks[i] != Skip && copied(i); });
    Ask(std::move(runs), std::move(copyRuns));
}

uint8_t* CopyReadAhead::Take()
{
    if (!asked_)
        return nullptr;
    {
        std::unique_lock<std::mutex> hold(lock_);
        finished_.wait(hold, [&] { return !pending_; });
    }
    asked_ = false;
    for (size_t i = 0; i < runs_.size(); ++i) {
        const Run& r = runs_[i];
        if (read_[i]) {
            DriveCountConcurrentReads(source_.drive, r.count);
            continue;
        }
        // A first sector past 32 bits is outside every volume: the read refuses it.
        const uint32_t first = static_cast<uint32_t>(std::min<uint64_t>(r.first, std::numeric_limits<uint32_t>::max()));
        source_.ReadSectors(first, r.count, target_ + r.offset);
    }
    source_.TestCancel();
    ahead_ ^= 1;
    copiesTaken_.swap(copiesAsked_);
    copiesAsked_.clear();
    taken_ = target_;
    return target_;
}

void CopyReadAhead::Write(const std::vector<Run>& writes)
{
    if (destination_ && taken_)
        WriteWithCopies(source_, *destination_, writes, copiesTaken_, taken_, behind_);
}

void CopyReadAhead::WriteBlocks(const uint32_t* blocks, uint32_t n)
{
    if (!destination_ || !taken_)
        return;
    if (copiesTaken_.empty()) {
        destination_->WriteBlocks(blocks, n, taken_);
        return;
    }
    std::vector<Run> writes;
    AddBlockRuns(writes, blocks, n, destination_->sectorsPerBlock, destination_->sectorSize,
                 [](uint32_t) { return true; });
    WriteWithCopies(source_, *destination_, writes, copiesTaken_, taken_, behind_);
    if (behind_)
        behind_->Count();
    destination_->ReportProgress();
}

void WriteWithCopies(FSProcessor& source, FSProcessor& destination, const std::vector<CopyReadAhead::Run>& writes,
                     const std::vector<CopyReadAhead::Run>& copies, uint8_t* buffer, KernelCopies* behind)
{
    using Run = CopyReadAhead::Run;
    // Sector numbers past 32 bits lie outside every volume: the transfers refuse them.
    const auto sector = [](uint64_t s) {
        return static_cast<uint32_t>(std::min<uint64_t>(s, std::numeric_limits<uint32_t>::max()));
    };
    // Where copies exist the two sides' sectors are of one size.
    const size_t size = destination.sectorSize;
    for (const Run& w : writes) {
        const size_t end = w.offset + static_cast<size_t>(w.count) * size;
        for (size_t at = w.offset; at < end;) {
            // The copy that holds `at`, if any, is the last one that starts at or before it.
            auto next = std::upper_bound(copies.begin(), copies.end(), at,
                                         [](size_t offset, const Run& c) { return offset < c.offset; });
            const Run* copy = nullptr;
            size_t stop = end;
            if (next != copies.begin()) {
                const Run& c = *(next - 1);
                const size_t copyEnd = c.offset + static_cast<size_t>(c.count) * size;
                if (at < copyEnd) {
                    copy = &c;
                    stop = std::min(end, copyEnd);
                }
            }
            if (!copy && next != copies.end())
                stop = std::min(end, next->offset);
            const uint64_t to = w.first + (at - w.offset) / size;
            const uint32_t count = static_cast<uint32_t>((stop - at) / size);
            if (copy) {
                const uint64_t from = copy->first + (at - copy->offset) / size;
                if (behind) {
                    behind->Add(from, to, count);
                } else if (!destination.CopySectorsFrom(source, from, to, count)) {
                    source.ReadSectors(sector(from), count, buffer + at);
                    destination.WriteSectors(sector(to), count, buffer + at);
                }
            } else {
                destination.WriteSectors(sector(to), count, buffer + at);
            }
            at = stop;
        }
    }
}

void CopyReadAhead::Work()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        work_.wait(hold, [&] { return stopping_ || pending_; });
        if (stopping_)
            return;
        // The batch is the thread's until it says it is done: the caller waits for that
        // before it touches the runs or the buffer again.
        hold.unlock();
        for (size_t i = 0; i < runs_.size() && !stopping_; ++i) {
            const Run& r = runs_[i];
            read_[i] = concurrent_[i] &&
                       DriveReadConcurrently(source_.drive, static_cast<uint32_t>(source_.startSector + r.first),
                                             target_ + r.offset, r.count);
        }
        hold.lock();
        pending_ = false;
        finished_.notify_one();
    }
}

} // namespace resizer
