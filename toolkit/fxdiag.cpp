/*
 * Prints diagnostics to standard error, flushing after each one, and supplies the toolkit's
 * allocation helpers, which end in fxerror when memory runs out. The trace level, the
 * console-restore handler and the flag that it has run are shared by the whole process.
 */
#include "toolkit/fxdiag.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
unsigned int traceLevel = 0;
std::atomic<FXConsoleRestore> restoreHandler{nullptr};
std::atomic<bool> restored{false};
}  // namespace

void fxsetConsoleRestore(FXConsoleRestore handler) {
  restoreHandler.store(handler);
  // Installing a handler re-arms the flag, so the new one can run once too.
  restored.store(false);
}

void fxrestoreConsole() {
  FXConsoleRestore h = restoreHandler.load();
  if (!h) return;
  // The flag is set before the handler runs, so a fatal error raised inside the handler does not
  // call it again.
  if (restored.exchange(true)) return;  // never close twice
  h();
}

void fxerror(const char* format, ...) {
  fxrestoreConsole();
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
  std::abort();
}

void fxwarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
}

void fxmessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
}

void fxtrace(unsigned int level, const char* format, ...) {
  // At the initial level 0 nothing is traced, not even level 0.
  if (traceLevel <= level) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
}

void fxsetTraceLevel(unsigned int level) { traceLevel = level; }
unsigned int fxgetTraceLevel() { return traceLevel; }

void* fxmalloc(std::size_t bytes) {
  // malloc(0) may return null; asking for one byte makes null mean failure only.
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) fxerror("fxmalloc: out of memory (%zu bytes).\n", bytes);
  return p;
}

void* fxcalloc(std::size_t bytes) {
  void* p = std::calloc(1, bytes ? bytes : 1);
  if (!p) fxerror("fxcalloc: out of memory (%zu bytes).\n", bytes);
  return p;
}

void* fxrealloc(void* ptr, std::size_t bytes) {
  void* p = std::realloc(ptr, bytes ? bytes : 1);
  if (!p) fxerror("fxrealloc: out of memory (%zu bytes).\n", bytes);
  return p;
}

void fxfree(void* ptr) { std::free(ptr); }
