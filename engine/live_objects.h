#pragma once

// The objects of one class that are alive now, so that a pointer arriving as a plain
// attribute value is followed only when it names one of them (applications may make
// the objects on any thread).

#include <cstdint>
#include <mutex>
#include <unordered_set>

template <class T>
class live_objects {
public:
    void add(const T* object)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        live_.insert(reinterpret_cast<uintptr_t>(object));
    }
    void remove(const T* object)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        live_.erase(reinterpret_cast<uintptr_t>(object));
    }
    // Only compared, never followed, until it is known to be a living object.
    T* find(uintptr_t value) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return live_.count(value) ? reinterpret_cast<T*>(value) : nullptr;
    }

private:
    mutable std::mutex mutex_;
    std::unordered_set<uintptr_t> live_;
};
