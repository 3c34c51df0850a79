/*
 * Keeps one process-wide pointer per hook, null until a setter installs one, and routes each call
 * through a wrapper that supplies a fixed result while the pointer is null.
 */
#include "engine/disk_hooks.h"

namespace {

io_error_hook_fn io_error_hook = nullptr;
volume_busy_hook_fn volume_busy_hook = nullptr;
volume_state_hook_fn volume_state_hook = nullptr;
flag_query_hook_fn flag_query_hook = nullptr;
volume_progress_record volume_progress;

} // namespace

int call_io_error_hook(uint32_t disk_number, uint32_t operation, uint32_t sector)
{
    // With nobody to ask, a bad sector is given up, neither retried nor skipped.
    return io_error_hook ? io_error_hook(disk_number, operation, sector) : IO_GIVE_UP;
}
io_error_hook_fn get_io_error_hook() { return io_error_hook; }
void set_io_error_hook(io_error_hook_fn hook) { io_error_hook = hook; }

int call_volume_busy_hook(void* context, uint32_t kind, const char32_t* text)
{
    return volume_busy_hook ? volume_busy_hook(context, kind, text) : 1;
}
volume_busy_hook_fn get_volume_busy_hook() { return volume_busy_hook; }
void set_volume_busy_hook(volume_busy_hook_fn hook) { volume_busy_hook = hook; }

void call_volume_state_hook(void* context, uint32_t done, uint32_t total)
{
    // A notice without an answer: it is simply dropped when no hook is set.
    if (volume_state_hook)
        volume_state_hook(context, done, total);
}
volume_state_hook_fn get_volume_state_hook() { return volume_state_hook; }
void set_volume_state_hook(volume_state_hook_fn hook) { volume_state_hook = hook; }

uint8_t call_flag_query_hook(uint8_t value)
{
    // Without a hook the value passes through unchanged: 1 stays 1.
    return flag_query_hook ? flag_query_hook(value) : value;
}
flag_query_hook_fn get_flag_query_hook() { return flag_query_hook; }
void set_flag_query_hook(flag_query_hook_fn hook) { flag_query_hook = hook; }

// Hands out the live record, never null: what one caller writes, the next one reads.
volume_progress_record* get_volume_progress() { return &volume_progress; }
