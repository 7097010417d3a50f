#pragma once
// Wall-clock timing for the hand-written harnesses: one clock, and medians, which a stray slow run on a
// shared machine does not move.
#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <class Work>
double TimeOf(Work&& work)
{
    const Clock::time_point start = Clock::now();
    work();
    return SecondsSince(start);
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace bench
