// The screen device: opens the Linux framebuffer in the mode it is in, maps it, makes it
// the screen (graphics/screen.h), brings up the root window, the mouse and the keyboard,
// and takes the GUI lock for the calling thread, which becomes the GUI thread. Closing
// puts everything back in the reverse order: the mouse thread is stopped before the
// mapping goes, the console is restored, the mapping and the device are released.
#pragma once

#include "graphics/gui_lock.h"  // lock_gui, unlock_gui, console_beep, halt_system

// The values passed in are ignored (the framebuffer keeps its mode); on success they
// receive the screen's width, height and depth (4, 8, 15, 16 or 24; 24 also for 32 bits
// per pixel). False when the screen was opened before, when no framebuffer opens, reads
// or maps, for an unsupported pixel format, without VGA port access in the 4-bit mode,
// and when the console keyboard or terminal cannot be had. The console is opened and
// checked before anything is drawn or the colour map set, so a failed open leaves the
// screen and the console as they were.
bool open_screen(int* width, int* height, int* depth, unsigned flags = 0);
void close_screen();

// When the last open_screen failed on the console rather than on the framebuffer: one
// line naming what was missing (for example "no console terminal can be opened
// (/dev/tty0, /dev/tty)"). Null after a success and after a framebuffer failure; only
// the latter is a matter of the video mode, worth a retry in another mode. Nothing is
// printed for a console failure: the caller ends the program with this line.
const char* screen_console_problem();
