// File-system, environment and formatted-text functions on UTF-16.
//
// Paths go to the platform in the default code page; texts read back come in through the
// default converter. Every conversion into a caller's buffer is bounded by the buffer's
// capacity and always terminated.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "toolkit/FXWString.h"

struct fxwdirent {
  FXuint d_ino;
  FXwchar d_name[256];
};

wchar_t* fxwiden(wchar_t* dst, const FXwchar* src);
wchar_t* fxwidenn(wchar_t* dst, const FXwchar* src, FXint n);
FXwchar* fxnarrow(FXwchar* dst, const wchar_t* src);
FXwchar* fxnarrown(FXwchar* dst, const wchar_t* src, FXint n);

// Scanning through the platform's wide scanf on the widened text.
FXint fxwsscanf(const FXwchar* text, const wchar_t* format, ...);
FXint fxwsscanf2(const FXwchar* text, const FXwchar* format, ...);
// Formats into out (capacity n units, terminator included; the result is always
// terminated when n > 0) and returns the length of the formatted text, which may exceed
// n - 1 when it was cut. Argument rules as FXWString::format with a UTF-16 format.
FXint fxwvsprintf(FXwchar* out, FXint n, const FXwchar* format, va_list args);
FXint fxwsprintf(FXwchar* out, FXint n, const FXwchar* format, ...);
FXint fxwfprintf(FILE* stream, const FXwchar* format, ...);
// Formats a time into out (capacity max units, terminated); returns the units written
// without the terminator, 0 when it does not fit.
FXint fxwstrftime(FXwchar* out, FXint max, const FXWString& format, const struct tm* t);
// One line of at most n - 1 bytes; null at end or error (out untouched), else out.
FXwchar* fxwfgets(FXwchar* out, FXint n, FILE* stream);

int fxwstat(const FXWString& path, struct stat* st);
int fxwlstat(const FXWString& path, struct stat* st);
int fxwchmod(const FXWString& path, mode_t mode);
int fxwaccess(const FXWString& path, int mode);
int fxwrename(const FXWString& oldpath, const FXWString& newpath);
int fxwremove(const FXWString& path);
int fxwchdir(const FXWString& path);
int fxwmkdir(const FXWString& path, mode_t mode);
int fxwrmdir(const FXWString& path);
DIR* fxwopendir(const FXWString& path);
int fxwmkfifo(const FXWString& path, mode_t mode);
int fxwmknod(const FXWString& path, mode_t mode, dev_t dev);
int fxwlink(const FXWString& oldpath, const FXWString& newpath);
int fxwsymlink(const FXWString& oldpath, const FXWString& newpath);
int fxwopen(const FXWString& path, int flags);
int fxwopen(const FXWString& path, int flags, mode_t mode);
FILE* fxwfopen(const FXWString& path, const FXWString& mode);
FILE* fxwfopen64(const FXWString& path, const FXWString& mode);

// The working directory into buf (capacity size units, terminated), or, with a null buf,
// into a new fxmalloc buffer of size units (the path's length + 1 when size is 0). Null
// when getcwd fails or the path does not fit.
FXwchar* fxwgetcwd(FXwchar* buf, FXint size);
// The next entry in a static record, or null at the end.
fxwdirent* fxwreaddir(DIR* dir);
// The link target into buf (capacity size units, terminated); the byte count of the
// target, or -1 on failure (also when it does not fit).
int fxwreadlink(const FXWString& path, FXwchar* buf, FXint size);
// The value in a static buffer that grows to fit (same address while it fits), or null.
const FXwchar* fxwgetenv(const FXWString& name);
