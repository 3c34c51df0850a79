#include "resizer/generic/read_ahead.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "resizer/generic/drive.h"

namespace resizer {

namespace {
// Page-aligned, which covers every sector size and the reads past the cache.
constexpr uint32_t Alignment = 4096;
} // namespace

void CopyReadAhead::FreeBuffer::operator()(uint8_t* p) const { std::free(p); }

CopyReadAhead::CopyReadAhead(FSProcessor& source, size_t bufferBytes) : source_(source)
{
    const size_t bytes = std::max<size_t>(1, (bufferBytes + Alignment - 1) / Alignment) * Alignment;
    for (auto& b : buffers_) {
        b.reset(static_cast<uint8_t*>(std::aligned_alloc(Alignment, bytes)));
        if (!b)
            throw Error(ErrNoMemory);
    }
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
    DriveAdviseSequential(source_.drive, false);
}

void CopyReadAhead::Ask(std::vector<Run> runs)
{
    runs_ = std::move(runs);
    target_ = Ahead();
    asked_ = true;
    concurrent_.assign(runs_.size(), 0);
    read_.assign(runs_.size(), 0);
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

void CopyReadAhead::AskBlocks(const uint32_t* blocks, uint32_t n)
{
    const uint32_t spb = source_.sectorsPerBlock;
    const size_t blockBytes = static_cast<size_t>(spb) * source_.sectorSize;
    std::vector<Run> runs;
    for (uint32_t i = 0; i < n;) {
        if (blocks[i] == Skip) {
            ++i;
            continue;
        }
        uint32_t j = i + 1;
        while (j < n && blocks[j] != Skip && blocks[j] == blocks[j - 1] + 1)
            ++j;
        runs.push_back({static_cast<uint64_t>(blocks[i]) * spb, (j - i) * spb, i * blockBytes});
        i = j;
    }
    Ask(std::move(runs));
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
    return target_;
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
