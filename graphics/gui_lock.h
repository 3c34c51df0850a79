// The GUI lock and the GUI thread's wake-up.
//
// `gui_lock` is the one recursive mutex that guards all toolkit and graphics state. The GUI
// thread holds it except while it waits for input in next_event. A worker that touched
// the GUI leaves with unlock_gui(true), which wakes that wait: the wake is a byte in a
// pipe that the wait selects on, so it cannot be lost between the GUI thread's release of
// the lock and its entry into select (a signal sent in that gap would be).
#pragma once

#include <pthread.h>

extern pthread_mutex_t gui_lock;

void lock_gui();
void unlock_gui(bool wake);
// Whether the calling thread holds gui_lock, taken through lock_gui. next_event releases
// the lock around its wait only then: a loop turned by a thread without the lock (a test
// that drives the toolkit alone) must not unlock what it never took.
bool gui_lock_held();

// The read end of the wake pipe (made on first use, both ends non-blocking), and the
// drain that next_event runs when it is readable: true when a wake byte was read.
int gui_wake_fd();
bool gui_drain_wake();
// Wakes the GUI thread's wait without touching the lock (safe from any thread).
void gui_wake();

// The thread that opened the screen.
void set_gui_thread(pthread_t t);
pthread_t gui_thread();

// SIGUSR1's handler: empty; kept so that a SIGUSR1 sent by other code stays harmless.
void wake_signal_handler(int);

// BEL on standard output (through the platform layer), and the system's "halt".
void console_beep();
int halt_system();
