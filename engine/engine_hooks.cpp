/*
 * Keeps one process-wide set of call-back pointers and calls through them for the engine. The
 * application installs a pointer with a setter; the engine then goes through the matching call
 * function, which tests the pointer and, where an answer is expected, supplies a default when none
 * is installed. The computer-key, disk-clock and computer-rebuild pointers have no such caller
 * here, so whoever fetches one has to test it for null. The set has no lock: hooks have to be
 * installed while no other thread is calling through it.
 */
#include "engine/engine_hooks.h"

#include "engine/disk_hooks.h"
#include "engine/fs_link.h"

namespace {

// The application's hooks, the engine's and the disk layer's, each null until set, and
// the file-system engine's table (every member null until installed).
struct engine_hook_set {
    status_hook_fn status_hook = nullptr;
    progress_hook_fn progress_hook = nullptr;
    notify_hook_fn notify_hook = nullptr;
    error_hook_fn error_hook = nullptr;
    subprogress_hook_fn subprogress_hook = nullptr;
    commit_hook_fn commit_hook = nullptr;
    rebuild_hook_fn rebuild_hook = nullptr;
    confirm_hook_fn confirm_hook = nullptr;
    release_hook_fn release_hook = nullptr;
    operation_info_hook_fn operation_info_hook = nullptr;
    io_error_hook_fn io_error_hook = nullptr;
    volume_busy_hook_fn volume_busy_hook = nullptr;
    volume_state_hook_fn volume_state_hook = nullptr;
    flag_query_hook_fn flag_query_hook = nullptr;
    computer_key_hook_fn computer_key_hook = nullptr;
    disk_clock_fn disk_clock = nullptr;
    computer_rebuild_fn computer_rebuild = nullptr;
    fs_engine_link fs_link{};
};

// Constant-initialised, so that it is in place before any other file's static
// initialisation could install or call a hook.
constinit engine_hook_set hooks;

} // namespace

// The name is pasted into both function names and the member name: status gives set_status_hook
// and get_status_hook over hooks.status_hook. Setting null removes a hook, and the getter lets a
// caller keep the old one to put back later.
#define ENGINE_HOOK(name, type)                                     \
    void set_##name##_hook(type hook) { hooks.name##_hook = hook; } \
    type get_##name##_hook() { return hooks.name##_hook; }
ENGINE_HOOK(status, status_hook_fn)
ENGINE_HOOK(progress, progress_hook_fn)
ENGINE_HOOK(notify, notify_hook_fn)
ENGINE_HOOK(error, error_hook_fn)
ENGINE_HOOK(subprogress, subprogress_hook_fn)
ENGINE_HOOK(commit, commit_hook_fn)
ENGINE_HOOK(rebuild, rebuild_hook_fn)
ENGINE_HOOK(confirm, confirm_hook_fn)
ENGINE_HOOK(release, release_hook_fn)
ENGINE_HOOK(operation_info, operation_info_hook_fn)
#undef ENGINE_HOOK

void call_status_hook()
{
    if (hooks.status_hook)
        hooks.status_hook();
}

uint8_t call_progress_hook(int32_t item, uint8_t phase, uint32_t done, uint32_t total)
{
    // Without a handler the phase comes back unchanged, so a caller that passes 3 reads 3.
    return hooks.progress_hook ? hooks.progress_hook(item, phase, done, total) : phase;
}

void call_notify_hook(int32_t code)
{
    if (hooks.notify_hook)
        hooks.notify_hook(code);
}

uint8_t call_error_hook(int32_t disk, int32_t item, int32_t place, int32_t code, const char* text, uint8_t flag)
{
    // The flag doubles as the default answer: with no handler the caller gets back the value it
    // passed.
    return hooks.error_hook ? hooks.error_hook(disk, item, place, code, text, flag) : flag;
}

void call_subprogress_hook(uint32_t done, uint32_t total)
{
    if (hooks.subprogress_hook)
        hooks.subprogress_hook(done, total);
}

void call_commit_hook(int32_t value)
{
    if (hooks.commit_hook)
        hooks.commit_hook(value);
}

void call_rebuild_hook(int32_t after, int32_t one)
{
    if (hooks.rebuild_hook)
        hooks.rebuild_hook(after, one);
}

bool call_confirm_hook(uint32_t sequence, int32_t user_operation, int32_t* value)
{
    // With no handler the operation counts as confirmed and *value is not written, so the caller
    // has to give it a value beforehand.
    return hooks.confirm_hook ? hooks.confirm_hook(sequence, user_operation, value) : true;
}

void call_release_hook(uint32_t sequence)
{
    if (hooks.release_hook)
        hooks.release_hook(sequence);
}

void call_operation_info_hook(uint32_t sequence, int32_t* user_operation, int32_t* value, int32_t* value_copy,
                              int32_t* weight)
{
    // Without a handler only the weight is written, as 0, and only if asked for. The other three
    // outputs keep what the caller put there, so they need values before the call.
    if (hooks.operation_info_hook)
        hooks.operation_info_hook(sequence, user_operation, value, value_copy, weight);
    else if (weight)
        *weight = 0;
}

int call_io_error_hook(uint32_t disk_number, uint32_t operation, uint32_t sector)
{
    // With nobody to ask, the answer is IO_GIVE_UP.
    return hooks.io_error_hook ? hooks.io_error_hook(disk_number, operation, sector) : IO_GIVE_UP;
}
io_error_hook_fn get_io_error_hook() { return hooks.io_error_hook; }
void set_io_error_hook(io_error_hook_fn hook) { hooks.io_error_hook = hook; }

int call_volume_busy_hook(void* context, uint32_t kind, const char32_t* text)
{
    return hooks.volume_busy_hook ? hooks.volume_busy_hook(context, kind, text) : 1;
}
volume_busy_hook_fn get_volume_busy_hook() { return hooks.volume_busy_hook; }
void set_volume_busy_hook(volume_busy_hook_fn hook) { hooks.volume_busy_hook = hook; }

void call_volume_state_hook(void* context, uint32_t done, uint32_t total)
{
    if (hooks.volume_state_hook)
        hooks.volume_state_hook(context, done, total);
}
volume_state_hook_fn get_volume_state_hook() { return hooks.volume_state_hook; }
void set_volume_state_hook(volume_state_hook_fn hook) { hooks.volume_state_hook = hook; }

uint8_t call_flag_query_hook(uint8_t value)
{
    // The value passed is also the default answer, so asking with 0 and no handler gives 0.
    return hooks.flag_query_hook ? hooks.flag_query_hook(value) : value;
}
flag_query_hook_fn get_flag_query_hook() { return hooks.flag_query_hook; }
void set_flag_query_hook(flag_query_hook_fn hook) { hooks.flag_query_hook = hook; }

computer_key_hook_fn get_computer_key_hook() { return hooks.computer_key_hook; }
void set_computer_key_hook(computer_key_hook_fn hook) { hooks.computer_key_hook = hook; }

disk_clock_fn get_disk_clock() { return hooks.disk_clock; }
void set_disk_clock(disk_clock_fn clock) { hooks.disk_clock = clock; }

computer_rebuild_fn get_computer_rebuild() { return hooks.computer_rebuild; }
void set_computer_rebuild(computer_rebuild_fn fn) { hooks.computer_rebuild = fn; }

// The table is copied, so the caller's own may go away afterwards; null puts back a table of null
// pointers. A reference from get_fs_engine_link stays valid across a new installation and then
// shows the new members.
void set_fs_engine_link(const fs_engine_link* link) { hooks.fs_link = link ? *link : fs_engine_link{}; }
const fs_engine_link& get_fs_engine_link() { return hooks.fs_link; }
