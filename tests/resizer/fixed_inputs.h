#pragma once

// While it lives, the processors read a fixed clock and fixed "random" bytes, so that the
// volumes they write are the same on every run and can be compared with what the tools
// read back.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "resizer/generic/fs.h"
#include "resources/random.h"

class fixed_inputs {
public:
    static constexpr uint32_t time = 1700000000;
    fixed_inputs()
        : oldClock_(resizer::FSProcessor::SetClock([] { return time; })),
          oldRandom_(set_random_source([](void* buffer, size_t length) { std::memset(buffer, 0x5A, length); }))
    {
    }
    ~fixed_inputs()
    {
        resizer::FSProcessor::SetClock(oldClock_);
        set_random_source(oldRandom_);
    }
    fixed_inputs(const fixed_inputs&) = delete;
    fixed_inputs& operator=(const fixed_inputs&) = delete;

private:
    resizer::FSProcessor::Clock oldClock_;
    random_source oldRandom_;
};
