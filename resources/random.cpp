/*
 * Fills buffers from an injected source if one is set, else from the random device, else from
 * rand(). The device is opened and rand() seeded together, once, under device_mutex; the
 * descriptor is then kept for later calls until reset_random_device closes it.
 */
#include "resources/random.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

// Called from the GUI thread and the engine's worker: the one-time opening is guarded.
std::mutex device_mutex;
int device_fd = -1;
bool open_tried = false;
std::string device_path = "/dev/urandom";
std::atomic<random_source> injected{nullptr};

int device()
{
    std::lock_guard<std::mutex> lock(device_mutex);
    // A failed open is remembered as -1 and not retried, so later calls go straight to rand(),
    // which has been seeded here.
    if (!open_tried) {
        open_tried = true;
        device_fd = ::open(device_path.c_str(), O_RDONLY | O_CLOEXEC);
        std::srand(static_cast<unsigned>(std::time(nullptr)));
    }
    return device_fd;
}

} // namespace

void random_bytes(void* buffer, size_t length)
{
    if (length == 0)
        return;
    if (random_source source = injected.load()) {
        source(buffer, length);
        return;
    }
    int fd = device();
    if (fd >= 0 && ::read(fd, buffer, length) == static_cast<ssize_t>(length))
        return;
    // A partial read is overwritten whole.
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(std::rand() & 0xFF);
}

random_source set_random_source(random_source source) { return injected.exchange(source); }

void reset_random_device(const char* path)
{
    std::lock_guard<std::mutex> lock(device_mutex);
    if (device_fd >= 0)
        ::close(device_fd);
    device_fd = -1;
    open_tried = false;
    device_path = path ? path : "/dev/urandom";
}
