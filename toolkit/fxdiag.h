// Diagnostics of the toolkit: fatal errors, warnings, messages and traces on standard error.
#pragma once

#include <cstdarg>

#include "toolkit/fxdefs.h"

// Prints the message and aborts. Before printing it runs the console-restore handler (when
// one is installed) exactly once, so the message lands on a readable text console.
[[noreturn]] void fxerror(const char* format, ...) __attribute__((format(printf, 1, 2)));
void fxwarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void fxmessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints only when the trace level is greater than level.
void fxtrace(unsigned int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

void fxsetTraceLevel(unsigned int level);
unsigned int fxgetTraceLevel();

// The handler that gives the console back (closes the screen) before a fatal message. It
// must not block: it may run on any thread and while the console is switched away.
typedef void (*FXConsoleRestore)();
void fxsetConsoleRestore(FXConsoleRestore handler);
// Runs the handler if it has not run yet (also used by orderly shut-down paths).
void fxrestoreConsole();
