// The mouse: a thread of its own reads gpm's repeater (5-byte packets) or, where gpm runs
// without a repeater or not at all, the kernel's /dev/input/mice (3-byte PS/2 packets),
// moves the software cursor at once and queues button changes for the GUI thread, which
// it wakes through a pipe. Without either there is no thread, no pointer event and no
// visible cursor; open_mouse says so once on standard error.
//
// Lock order: pointer_queue_mutex before screen_lock (the cursor move takes screen_lock);
// nothing under screen_lock takes pointer_queue_mutex.
#pragma once

#include <cstdint>
#include <pthread.h>

extern pthread_mutex_t pointer_queue_mutex;

// Buttons as get_pointer_state reports them: a set bit means the button is held.
enum : int { GR_LEFT_BUTTON = 1, GR_MIDDLE_BUTTON = 2, GR_RIGHT_BUTTON = 4 };

void open_mouse();
void close_mouse();
void start_input_thread();
void push_pointer_event(int flags, uint8_t buttons, int x, int y);
bool take_pointer_event(int* code, int* x, int* y, uint32_t* time);
bool pointer_event_pending();
void get_pointer_state(int* x, int* y, int* buttons);

// The read end of the wake pipe (-1 without a mouse thread), and what next_event does
// when it is readable: read the byte and clear the outstanding mark under the mutex.
// False when no byte could be read.
int mouse_wake_fd();
bool mouse_consume_wake();

// Packets the thread has decoded since open_mouse (for tests that wait on the thread).
unsigned long mouse_packet_count();
