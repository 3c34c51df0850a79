#include "resizer/generic/read_ahead.h"

#include "resizer/generic/drive.h"

namespace resizer {

BlockReadAhead::BlockReadAhead(FSProcessor& fs) : fs_(fs)
{
    // The lists come in ascending order, in long runs: the drive may read ahead of them.
    DriveAdviseSequential(fs.drive, true);
    if (DriveConcurrentReads(fs.drive))
        thread_ = std::thread([this] { Run(); });
}

BlockReadAhead::~BlockReadAhead()
{
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        work_.notify_one();
        thread_.join();
    }
    DriveAdviseSequential(fs_.drive, false);
}

void BlockReadAhead::Ask(const uint32_t* blocks, uint32_t n, uint8_t* buffer)
{
    blocks_ = blocks;
    buffer_ = buffer;
    runs_.clear();
    for (uint32_t i = 0; i < n;) {
        if (blocks[i] == Skip) {
            ++i;
            continue;
        }
        uint32_t j = i + 1;
        while (j < n && blocks[j] != Skip && blocks[j] == blocks[j - 1] + 1)
            ++j;
        runs_.push_back({i, j - i, false});
        i = j;
    }
    std::lock_guard<std::mutex> hold(lock_);
    state_ = Asked;
    if (thread_.joinable())
        work_.notify_one();
}

void BlockReadAhead::Take()
{
    {
        std::unique_lock<std::mutex> hold(lock_);
        // Not begun: read here rather than wait for a thread the machine has not run yet.
        if (state_ == Asked)
            state_ = Done;
        done_.wait(hold, [&] { return state_ == Done || state_ == Idle; });
        state_ = Idle;
    }
    const size_t blockBytes = static_cast<size_t>(fs_.sectorsPerBlock) * fs_.sectorSize;
    bool any = false;
    for (const Piece& r : runs_) {
        if (r.read) {
            any = true;
            continue;
        }
        fs_.ReadBlocks(blocks_ + r.index, r.count, buffer_ + r.index * blockBytes);
    }
    // The cancel byte is tested after every transfer, the thread's too.
    if (any)
        fs_.TestCancel();
    runs_.clear();
}

void BlockReadAhead::Run()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        work_.wait(hold, [&] { return stopping_ || state_ == Asked; });
        if (stopping_)
            return;
        state_ = Reading;
        hold.unlock();
        // The list and the buffer are the thread's until Done; what it reads is bounded
        // as ReadSectors bounds it, and a run it may not read is left to Take.
        const uint64_t blockSectors = fs_.sectorsPerBlock, blockBytes = blockSectors * fs_.sectorSize;
        for (Piece& r : runs_) {
            const uint64_t first = uint64_t(blocks_[r.index]) * blockSectors, count = r.count * blockSectors;
            uint8_t* into = buffer_ + r.index * blockBytes;
            r.read = first + count <= fs_.fsSectors && reinterpret_cast<uintptr_t>(into) % 4096 == 0 &&
                     reinterpret_cast<uintptr_t>(into) % fs_.sectorSize == 0 &&
                     DriveReadConcurrently(fs_.drive, static_cast<uint32_t>(fs_.startSector + first), into,
                                           static_cast<uint32_t>(count));
        }
        hold.lock();
        state_ = Done;
        done_.notify_one();
    }
}

} // namespace resizer
