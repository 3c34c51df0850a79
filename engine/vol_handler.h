// The interface of an object that stands for a mounted volume of an operating system
// running beside the engine. Before the engine writes to a partition it locks the
// volume through its handler and releases it afterwards. This system derives no handler
// class, so every partition holder's handler stays null and every lock succeeds; the
// lock logic is kept here because the holder code calls it.
#pragma once

#include <cstdint>

class holder;
class stddisk;

// Lock flag bits.
enum vol_lock_flag : uint32_t {
    VOL_SHARED = 1,
    VOL_WRITE = 2,
    VOL_BUSY = 4,
    VOL_EXCLUSIVE = 8,
};

class vol_handler;

// Mirrors a handler's state for whoever watches it.
struct vol_peer {
    uint8_t forced = 0;
    uint32_t lock_flags = 0;
    uint8_t write_requested = 0;
    vol_handler* handler = nullptr;
};

class vol_handler {
public:
    explicit vol_handler(vol_peer* peer = nullptr);
    virtual ~vol_handler();
    vol_handler(const vol_handler&) = delete;
    vol_handler& operator=(const vol_handler&) = delete;

    virtual vol_handler* clone() const = 0;
    virtual bool is_open() const = 0;
    virtual uint8_t letter() const = 0;
    virtual void set_letter(uint8_t letter) = 0;
    virtual uint32_t kind() const = 0;
    virtual void volume_back(holder* h) = 0;
    virtual void volume_gone() = 0;
    virtual char32_t* name() const { return nullptr; } // the caller frees it (delete[])
    virtual const char32_t* display_name() const { return nullptr; }
    // Moves whenever the volume was written behind the engine's back (0: never).
    virtual uint64_t change_stamp() const { return 0; }
    virtual bool try_lock() = 0;
    virtual bool try_lock_exclusive() = 0;
    virtual bool apply_letter() = 0;
    virtual void refresh() = 0;
    virtual void unlock() = 0;
    virtual uint32_t state() const = 0;

    bool acquire(uint32_t mode, void* context, bool quiet);
    uint32_t release(uint32_t mode);

    uint8_t forced = 0;
    uint32_t lock_flags = 0;
    vol_peer* peer = nullptr;
    uint8_t write_requested = 0;

private:
    void mirror();
};

// The volumes locked busy and those locked for writing, counted over all handlers;
// one for the whole process: the engine's context holds it.
struct volume_busy_counts {
    uint32_t volumes = 0;
    uint32_t writes = 0;
};
volume_busy_counts& get_volume_busy_counts();

uint32_t busy_volume_count();
void reset_busy_counts();

// Calls release(mode) on every partition of every registered disk list that comes
// before `up_to` in table order, or on all when it is null.
void release_all_volumes(uint32_t mode, holder* up_to);
// Locks every partition of the disk's saved table tree in table order.
bool lock_disk_volumes(stddisk* disk, uint32_t mode, const uint8_t* stop, bool quiet);
