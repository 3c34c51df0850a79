// The call-backs through which the engine reports to the application: progress,
// notices, errors and confirmations. Each caller answers for itself when no handler is
// installed, so the engine also runs without any.
#pragma once

#include <cstdint>

using status_hook_fn = void (*)();
using progress_hook_fn = uint8_t (*)(int32_t item, uint8_t phase, uint32_t done, uint32_t total);
using notify_hook_fn = void (*)(int32_t code);
using error_hook_fn = uint8_t (*)(int32_t disk, int32_t item, int32_t place, int32_t code, const char* text,
                                  uint8_t flag);
using subprogress_hook_fn = void (*)(uint32_t done, uint32_t total);
using commit_hook_fn = void (*)(int32_t value);
using rebuild_hook_fn = void (*)(int32_t after, int32_t one);
using confirm_hook_fn = bool (*)(uint32_t sequence, int32_t user_operation, int32_t* value);
using release_hook_fn = void (*)(uint32_t sequence);
using operation_info_hook_fn = void (*)(uint32_t sequence, int32_t* user_operation, int32_t* value,
                                        int32_t* value_copy, int32_t* weight);

// Place codes of the error hook.
enum error_place : int32_t {
    PLACE_FS_CHECK = 0x11,
    PLACE_STATUS_RECORD = 0x50,
    PLACE_EXTERNAL_OPERATION = 0x58,
};

#define ENGINE_HOOK(name, type)          \
    void set_##name##_hook(type hook);   \
    type get_##name##_hook();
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

void call_status_hook();
uint8_t call_progress_hook(int32_t item, uint8_t phase, uint32_t done, uint32_t total);
void call_notify_hook(int32_t code);
uint8_t call_error_hook(int32_t disk, int32_t item, int32_t place, int32_t code, const char* text, uint8_t flag);
void call_subprogress_hook(uint32_t done, uint32_t total);
void call_commit_hook(int32_t value);
void call_rebuild_hook(int32_t after, int32_t one);
bool call_confirm_hook(uint32_t sequence, int32_t user_operation, int32_t* value);
void call_release_hook(uint32_t sequence);
void call_operation_info_hook(uint32_t sequence, int32_t* user_operation, int32_t* value, int32_t* value_copy,
                              int32_t* weight);

// The running total that nested file-system checks report progress in.
struct engine_progress_record {
    uint32_t done = 0;
    uint32_t total = 0;
};
engine_progress_record* get_progress_record();
