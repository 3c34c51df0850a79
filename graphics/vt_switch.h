// Virtual-console switching under process control.
//
// The kernel asks for the display with SIGUSR2, both to release it (the user switched
// away) and to give it back. The signal handler only writes a byte into a pipe; a small
// thread of ours, with every signal blocked, reads it and does the work: on release it
// takes `screen_lock` (so it waits for the drawing in progress to end), marks the console
// away and acknowledges; it keeps `screen_lock` while away, so every framebuffer write
// waits. On return it acknowledges, marks the console active, asks the keyboard to re-read
// its locks and the window tree to expose the whole screen, and releases `screen_lock`.
// Taking and releasing the mutex on that one thread keeps the pair on one owner, which
// the handler running on whichever thread the signal reached could not.
#pragma once

// SIGUSR2's handler (re-installs itself, as the handler of the resetting kind must).
void vt_switch_handler(int signal);

// Starts the switch thread for the console terminal `tty_fd` (idempotent); stops it,
// giving `screen_lock` back first when the console is away.
bool vt_switch_start(int tty_fd);
void vt_switch_stop();

// True while this program's console is shown.
bool console_is_active();

// True once after each return to the console: the whole screen must be exposed. Polled
// by the window tree on the GUI thread.
bool vt_take_root_invalidation();

// Waits until every request signalled so far has been handled (tests use it to step the
// switch deterministically).
void vt_switch_settle();
