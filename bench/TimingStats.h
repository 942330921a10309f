// Small helpers of the lateness benchmarks: durations in microseconds, the
// calling thread's processor time, percentiles and drift of a series.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace OrxBench {

inline double micros(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

// Processor time of the calling thread.
inline double threadCpuMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

inline double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// Mean lateness of the last tenth minus that of the first: grows with drift.
inline double drift(const std::vector<double>& lateness)
{
    const std::size_t tenth = std::max<std::size_t>(1, lateness.size() / 10);
    double first = 0;
    double last = 0;
    for (std::size_t i = 0; i < tenth; ++i) {
        first += lateness[i];
        last += lateness[lateness.size() - 1 - i];
    }
    return (last - first) / static_cast<double>(tenth);
}

} // namespace OrxBench
