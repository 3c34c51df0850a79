// A disk's sectors in memory where its page cache holds them: a read-only mapping of the
// device, one range at a time, so that a walk that looks at a few bytes of each sector
// copies none of them. The kernel reads the pages in as they are touched (and ahead of
// the walk where it is asked to).
//
// A mapped page that cannot be read (an I/O error, an image file cut short meanwhile)
// raises SIGBUS when it is touched. Whatever touches the mapping runs under `guarded`,
// which turns that signal into a failed run on the thread that met it; the caller then
// reads the range through the disk's sector I/O, where the retries and the I/O-error
// question are. A SIGBUS anywhere else goes to the handler that was there before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

class stddisk;

class sector_map {
public:
    sector_map() = default;
    ~sector_map() { end(); }
    sector_map(const sector_map&) = delete;
    sector_map& operator=(const sector_map&) = delete;

    // Maps `disk`'s sectors from now on; false where they cannot be mapped.
    bool begin(stddisk* disk);
    // Unmaps what is mapped and lets the disk go.
    void end();
    bool active() const { return fd_ >= 0; }

    // Maps the sectors from `first` up to `end` (past the disk's last sector never), in
    // place of what was mapped before, for a walk straight through them: sector `first`,
    // or null when the mapping failed. Only these sectors are mapped: the kernel maps a
    // large folio of the page cache whole where it lies inside a mapping, so mapping more
    // than is touched would grow the resident size by what the walk never looks at.
    const uint8_t* map(uint64_t first, uint64_t end);
    void unmap();
    // False when the device ends before sector `end` now: an image file cut short since
    // the disk was opened, whose sectors past its end read as zeros in the mapping's last
    // page while the disk's sector I/O cannot read them.
    bool holds(uint64_t end) const;

    // Runs `run(context)`, which may touch the mapped sectors: false when it met a page
    // that could not be read and was cut short there. `run` must leave nothing half done
    // that it cannot be cut short in (no lock taken, no memory held by a local).
    bool guarded(void (*run)(void*), void* context);
    template <class F>
    bool guarded(F&& run)
    {
        using R = std::remove_reference_t<F>;
        return guarded([](void* f) { (*static_cast<R*>(f))(); }, &run);
    }

private:
    int fd_ = -1;
    bool file_ = false; // a regular file, whose size may change
    uint32_t sector_size_ = 0;
    uint64_t sectors_ = 0; // on the disk
    uint8_t* base_ = nullptr;
    size_t length_ = 0;
};
