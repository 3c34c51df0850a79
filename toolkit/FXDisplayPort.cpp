/*
 * Reads the monotonic clock in whole milliseconds, dropping the rest: 2 s and 5999999 ns give
 * 2005.
 */
#include "toolkit/FXDisplayPort.h"

#include <ctime>

FXDisplayPort::~FXDisplayPort() = default;

FXClock::~FXClock() = default;

FXlong FXMonotonicClock::milliseconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<FXlong>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
