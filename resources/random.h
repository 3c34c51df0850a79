// Random bytes for fresh volume identifiers and serial numbers: the kernel's random
// device, with the C library's pseudo-random generator when the device cannot be read.
#pragma once

#include <cstddef>

// Fills `length` bytes of `buffer`. Never fails.
void random_bytes(void* buffer, size_t length);

// A replacement source (tests make identifiers reproducible with it); null restores the
// random device. Returns the source that was installed before.
using random_source = void (*)(void* buffer, size_t length);
random_source set_random_source(random_source source);

// Forgets the opened device and makes the next call open `device_path` (null: the
// default "/dev/urandom"). For tests of the fallback.
void reset_random_device(const char* device_path);
