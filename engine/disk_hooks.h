// The questions and progress that the disk layer sends to the user interface, and the
// functions that others install for the disk layer. Each caller answers for itself when
// nothing is installed, so the disk layer also runs without any user interface.
#pragma once

#include <cstdint>

class stddisk;
class vox_computer;

// Answers of the I/O-error question.
enum io_error_answer : int {
    IO_GIVE_UP = 1,
    IO_SKIP = 2,
    IO_SKIP_ALL = 3,
    IO_RETRY = 5,
};

using io_error_hook_fn = int (*)(uint32_t disk_number, uint32_t operation, uint32_t sector);
using volume_busy_hook_fn = int (*)(void* context, uint32_t kind, const char32_t* text);
using volume_state_hook_fn = void (*)(void* context, uint32_t done, uint32_t total);
using flag_query_hook_fn = uint8_t (*)(uint8_t value);

int call_io_error_hook(uint32_t disk_number, uint32_t operation, uint32_t sector);
io_error_hook_fn get_io_error_hook();
void set_io_error_hook(io_error_hook_fn hook);

int call_volume_busy_hook(void* context, uint32_t kind, const char32_t* text);
volume_busy_hook_fn get_volume_busy_hook();
void set_volume_busy_hook(volume_busy_hook_fn hook);

void call_volume_state_hook(void* context, uint32_t done, uint32_t total);
volume_state_hook_fn get_volume_state_hook();
void set_volume_state_hook(volume_state_hook_fn hook);

uint8_t call_flag_query_hook(uint8_t value);
flag_query_hook_fn get_flag_query_hook();
void set_flag_query_hook(flag_query_hook_fn hook);

// Millisecond clock of the speed measurement; tests install their own.
using disk_clock_fn = uint32_t (*)();
void set_disk_clock(disk_clock_fn clock); // null restores the monotonic clock
disk_clock_fn get_disk_clock();

// Maps a key of the application to a computer id for the local computer (0: none).
using computer_key_hook_fn = uint32_t (*)(uint32_t key);
void set_computer_key_hook(computer_key_hook_fn hook);
computer_key_hook_fn get_computer_key_hook();

// The table pass over a computer's disks (which adds drive letters) that a table edit
// hands to; the computers install it.
using computer_rebuild_fn = bool (*)(vox_computer* computer, uint32_t mode, stddisk* disk);
void set_computer_rebuild(computer_rebuild_fn fn);
computer_rebuild_fn get_computer_rebuild();

// Steps done and steps in total of a multi-volume operation.
struct volume_progress_record {
    uint32_t done = 0;
    uint32_t total = 0;
};
volume_progress_record* get_volume_progress();
