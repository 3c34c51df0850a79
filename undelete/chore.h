// The chore interface the search runs on: a loop calls one registered chore per idle
// pass, in the order registered, and each record is spent once it ran. The toolkit's
// application drives it in the program; `chore_queue` is a plain loop for headless runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

class chore_target {
public:
    virtual ~chore_target() = default;
    virtual void on_chore(uint32_t message) = 0;
};

class chore_loop {
public:
    virtual ~chore_loop() = default;
    // Never fails; the handle stays valid until the chore ran or was removed.
    virtual void* add_chore(chore_target* target, uint32_t message) = 0;
    virtual void remove_chore(void* handle) = 0;
};

class chore_queue : public chore_loop {
public:
    void* add_chore(chore_target* target, uint32_t message) override;
    void remove_chore(void* handle) override;
    // Runs the oldest chore; false when none is registered.
    bool run_one();
    // Runs chores until none is left or `limit` ran; the number run.
    uint64_t run_all(uint64_t limit = ~uint64_t(0));
    size_t pending() const { return chores_.size(); }

private:
    struct record {
        chore_target* target;
        uint32_t message;
        uint64_t serial;
    };
    std::deque<record> chores_;
    uint64_t next_serial_ = 1;
};
