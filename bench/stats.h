// The figures a benchmark prints of its runs: the least, the median and the most.
#pragma once

#include <algorithm>
#include <vector>

namespace bench {

struct Stats {
    double min = 0, median = 0, max = 0;
};

inline Stats stats_of(std::vector<double> v)
{
    Stats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    return s;
}

} // namespace bench
