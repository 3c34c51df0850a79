/*
 * Keeps each stretch of consecutive values as one run, its first value less the base and that
 * value's index, so that a lookup finds the run and adds a distance. With base 100, the values
 * 105, 106, 107 and 120 become the runs {5, 0} and {20, 3}. Even the const reads write the
 * remembered run, and IndexOf may rebuild its sorted order, so threads sharing a list need a lock
 * for reading too.
 */
#include "resizer/library/run_list.h"

#include <algorithm>

#include "resizer/generic/error.h"
#include "resizer/library/library_failures.h"

namespace resizer {

using namespace library_failures;

void RunList::Reset(uint64_t base)
{
    base_ = base;
    size_ = 0;
    runs_.clear();
    // IndexOf judges this order by its length alone: left in place, it would pass as current once
    // the list was refilled with as many runs.
    byValue_.clear();
    hint_ = 0;
}

void RunList::PushBack(uint64_t v)
{
    // The first test keeps the subtraction from wrapping; the last keeps the index of a new run
    // within 32 bits.
    if (v < base_ || v - base_ > 0xFFFFFFFFu || size_ > 0xFFFFFFFFu)
        throw Error(kRunListRange);
    const uint64_t offset = v - base_;
    // Summed in 64 bits, since a run may end at 2^32. A repeated value does not match and starts a
    // run of its own.
    if (!runs_.empty() && offset == uint64_t(runs_.back().first) + (size_ - runs_.back().index)) {
        ++size_;
        return;
    }
    runs_.push_back({static_cast<uint32_t>(offset), static_cast<uint32_t>(size_)});
    ++size_;
}

size_t RunList::RunOfIndex(uint64_t i) const
{
    if (i >= size_)
        ThrowIndex();
    // The run of the last read, or the one after it, as reads in order find them.
    for (size_t r = hint_; r < runs_.size() && r <= hint_ + 1; ++r)
        if (runs_[r].index <= i && i - runs_[r].index < Length(r))
            return hint_ = r;
    // The first run has index 0, so at least one run starts at or below i and the step back stays
    // inside the list.
    auto after = std::upper_bound(runs_.begin(), runs_.end(), i, [](uint64_t v, const Run& r) { return v < r.index; });
    return hint_ = static_cast<size_t>(after - runs_.begin()) - 1;
}

uint64_t RunList::At(uint64_t i) const
{
    const size_t r = RunOfIndex(i);
    return base_ + runs_[r].first + (i - runs_[r].index);
}

void RunList::Copy(uint64_t first, uint64_t n, uint64_t* out) const
{
    ForEachRunIn(first, n, [&](uint64_t v, uint64_t count) {
        for (uint64_t k = 0; k < count; ++k)
            *out++ = v + k;
    });
}

void RunList::ThrowIndex() { throw Error(kRunListIndex); }

uint64_t RunList::LowerBound(uint64_t v) const
{
    if (runs_.empty() || v < base_)
        return 0;
    const uint64_t offset = v - base_;
    // The first run that ends above `offset` holds the answer: `offset` itself, or the
    // run's first value.
    auto ends = [&](size_t r) { return uint64_t(runs_[r].first) + Length(r); };
    size_t r = hint_;
    if (!(r < runs_.size() && ends(r) > offset && (r == 0 || ends(r - 1) <= offset))) {
        if (r + 1 < runs_.size() && ends(r + 1) > offset && ends(r) <= offset) {
            ++r;
        } else {
            auto at = std::upper_bound(runs_.begin(), runs_.end(), offset,
                                       [](uint64_t o, const Run& run) { return o < run.first; });
            r = static_cast<size_t>(at - runs_.begin());
            // The run before the first that starts above `offset` may still hold it.
            if (r > 0 && ends(r - 1) > offset)
                --r;
            if (r == runs_.size())
                return size_;
        }
    }
    hint_ = r;
    // When v falls in a gap, the run after it gives the answer: in the runs {5, 0} and {20, 3}
    // with base 100, 106 gives 0 + 1, and 110 gives 3.
    return runs_[r].index + (offset > runs_[r].first ? offset - runs_[r].first : 0);
}

uint64_t RunList::IndexOf(uint64_t v) const
{
    if (runs_.empty() || v < base_ || v - base_ > 0xFFFFFFFFu)
        return size_;
    const uint64_t offset = v - base_;
    auto holds = [&](size_t r) { return runs_[r].first <= offset && offset - runs_[r].first < Length(r); };
    if (hint_ < runs_.size() && holds(hint_))
        return runs_[hint_].index + (offset - runs_[hint_].first);
    // Growing the last run moves no start, so the order stays valid; only a new run changes the
    // length compared here.
    if (byValue_.size() != runs_.size()) {
        byValue_.resize(runs_.size());
        for (size_t r = 0; r < runs_.size(); ++r)
            byValue_[r] = static_cast<uint32_t>(r);
        std::sort(byValue_.begin(), byValue_.end(),
                  [&](uint32_t a, uint32_t b) { return runs_[a].first < runs_[b].first; });
    }
    // The last run that starts at or below `offset` is the only one that may hold it.
    auto after = std::upper_bound(byValue_.begin(), byValue_.end(), offset,
                                  [&](uint64_t o, uint32_t r) { return o < runs_[r].first; });
    if (after == byValue_.begin() || !holds(*(after - 1)))
        return size_;
    hint_ = *(after - 1);
    return runs_[hint_].index + (offset - runs_[hint_].first);
}

} // namespace resizer
