#include "undelete/sector_map.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "engine/disk.h"

namespace {

// The guarded run under way on a thread, and the bytes whose SIGBUS it takes.
struct guard {
    sigjmp_buf jump;
    uintptr_t from, to;
};
thread_local guard* running = nullptr;

// The SIGBUS handler is the process's, shared by every map that is begun; the one that
// was there before takes every signal that is not a guarded run's.
std::mutex handler_lock;
int handler_users = 0;
struct sigaction previous{};

void on_bus(int signal_number, siginfo_t* info, void* context)
{
    guard* g = running;
    const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    if (g && at >= g->from && at < g->to) {
        running = nullptr;
        siglongjmp(g->jump, 1);
    }
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(signal_number, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal_number);
        return;
    }
    // The fault comes again on return and ends the process as it would have.
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGBUS, &fallback, nullptr);
}

void take_handler()
{
    std::lock_guard<std::mutex> hold(handler_lock);
    if (handler_users++ > 0)
        return;
    struct sigaction mine{};
    mine.sa_sigaction = on_bus;
    mine.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&mine.sa_mask);
    sigaction(SIGBUS, &mine, &previous);
}

void give_handler()
{
    std::lock_guard<std::mutex> hold(handler_lock);
    if (--handler_users > 0)
        return;
    sigaction(SIGBUS, &previous, nullptr);
}

} // namespace

bool sector_map::begin(stddisk* disk)
{
    end();
    const int fd = disk ? disk->mappable_descriptor() : -1;
    if (fd < 0 || disk->sector_size == 0)
        return false;
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return false;
    fd_ = fd;
    file_ = S_ISREG(st.st_mode);
    sector_size_ = disk->sector_size;
    sectors_ = uint64_t(disk->last_sector) + 1;
    take_handler();
    return true;
}

void sector_map::end()
{
    unmap();
    if (fd_ >= 0)
        give_handler();
    fd_ = -1;
}

const uint8_t* sector_map::map(uint64_t first, uint64_t end)
{
    unmap();
    end = std::min(end, sectors_);
    if (fd_ < 0 || first >= end)
        return nullptr;
    static const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    const uint64_t from = first * sector_size_, offset = from / page * page;
    const size_t length = size_t(end * sector_size_ - offset);
    // A private mapping: nothing is ever written through it, so it shows the page cache
    // as a shared one would, and the kernel grants it also over a read-only block device
    // opened for writing, which refuses a shared one.
    void* at = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd_, off_t(offset));
    if (at == MAP_FAILED)
        return nullptr;
    base_ = static_cast<uint8_t*>(at);
    length_ = length;
    // The pages the walk touches come in as the kernel reads a file straight through.
    ::madvise(base_, length_, MADV_SEQUENTIAL);
    return base_ + (from - offset);
}

bool sector_map::holds(uint64_t end) const
{
    struct stat st{};
    return !file_ || (::fstat(fd_, &st) == 0 && uint64_t(st.st_size) >= end * sector_size_);
}

void sector_map::unmap()
{
    if (base_)
        ::munmap(base_, length_);
    base_ = nullptr;
    length_ = 0;
}

bool sector_map::guarded(void (*run)(void*), void* context)
{
    guard g;
    g.from = reinterpret_cast<uintptr_t>(base_);
    g.to = g.from + length_;
    // The signal mask is kept and given back: the handler runs with SIGBUS unblocked, but
    // the jump out of it must leave nothing blocked either way.
    if (sigsetjmp(g.jump, 1) != 0)
        return false;
    running = &g;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    run(context);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    running = nullptr;
    return true;
}
