// A list of numbers held as runs of consecutive ones: the blocks a relocation moves, and
// the places they go to, mostly lie in long runs (a file's blocks, a stretch of free
// ones), so that the list takes a few runs where a plain array would take a word a
// block, pages that a new process must fault in one by one. The values lie in
// [base, base + 2^32), given when the list is emptied. Reads by index or by value start
// from the run the last one ended in, so that reads in order, or reads near the last
// one, cost no search.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace resizer {

class RunList {
public:
    // Empties the list, for values from `base` on.
    void Reset(uint64_t base);
    // Appends `v`, which lies inside the list's range.
    void PushBack(uint64_t v);

    uint64_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    size_t RunCount() const { return runs_.size(); }
    // The value at index `i` (below Size()).
    uint64_t At(uint64_t i) const;
    // The values at indices `first` .. `first` + `n` - 1, into `out`.
    void Copy(uint64_t first, uint64_t n, uint64_t* out) const;
    // In a list whose values ascend, the index of the first value at or above `v`:
    // Size() when there is none.
    uint64_t LowerBound(uint64_t v) const;
    // In a list whose values all differ, in any order, the index of `v`: Size() when it
    // is not in the list. The first call after a change sorts the runs by value.
    uint64_t IndexOf(uint64_t v) const;
    // Calls `f(first, count)` for every run, in order.
    template <class F> void ForEachRun(F f) const;
    // Calls `f(first, count)` for the runs of the values at indices `first` ..
    // `first` + `n` - 1, in order, cut to them.
    template <class F> void ForEachRunIn(uint64_t first, uint64_t n, F f) const;
    // Calls `f(v)` for every value, in order.
    template <class F> void ForEach(F f) const;

private:
    struct Run {
        uint32_t first; // less the base
        uint32_t index; // of its first value
    };
    uint64_t Length(size_t r) const { return (r + 1 < runs_.size() ? runs_[r + 1].index : size_) - runs_[r].index; }
    // The run that holds index `i` (below Size()).
    size_t RunOfIndex(uint64_t i) const;
    [[noreturn]] static void ThrowIndex();

    uint64_t base_ = 0, size_ = 0;
    std::vector<Run> runs_;
    mutable size_t hint_ = 0;
    // The runs in the order of their first values, for IndexOf; stale when it has fewer
    // runs than the list.
    mutable std::vector<uint32_t> byValue_;
};

template <class F> void RunList::ForEachRun(F f) const
{
    for (size_t r = 0; r < runs_.size(); ++r)
        f(base_ + runs_[r].first, Length(r));
}

template <class F> void RunList::ForEachRunIn(uint64_t first, uint64_t n, F f) const
{
    if (n == 0)
        return;
    if (first + n > size_)
        ThrowIndex();
    for (size_t r = RunOfIndex(first); n > 0; ++r) {
        const uint64_t from = std::max<uint64_t>(first, runs_[r].index) - runs_[r].index;
        const uint64_t take = std::min(n, Length(r) - from);
        f(base_ + runs_[r].first + from, take);
        n -= take;
        hint_ = r;
    }
}

template <class F> void RunList::ForEach(F f) const
{
    ForEachRun([&](uint64_t first, uint64_t count) {
        for (uint64_t k = 0; k < count; ++k)
            f(first + k);
    });
}

} // namespace resizer
