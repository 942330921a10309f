// Console output of Google Benchmark followed by the ratio of each figure to
// its baseline, both measured in the same run. With repetitions the fastest
// repetition of each counts, which on a loaded machine is the one least
// disturbed by other processes. A figure may also be a counter of the run
// (a median latency, a rate): the best value of it counts then, the lowest
// or, for a rate, the highest.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace OrxBench {

class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    // Pairs of run names (as printed): the figure, then its baseline.
    explicit CRatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
        : m_pairs(std::move(pairs))
    {
    }

    // The figure's counter beside the same counter of its baseline.
    struct CounterPair
    {
        std::string figure;
        std::string baseline;
        std::string counter;
    };
    void addCounterPairs(std::vector<CounterPair> pairs) { m_counterPairs = std::move(pairs); }

    // Seconds of real time per iteration of a run (its fastest repetition),
    // 0 when it did not run; for lines a program adds after the ratios.
    double secondsPerIteration(const std::string& name) const
    {
        const auto found = m_seconds.find(name);
        return found == m_seconds.end() ? 0.0 : found->second;
    }
    double counter(const std::string& name, const std::string& counterName) const
    {
        const auto found = m_counters.find(name + "\n" + counterName);
        return found == m_counters.end() ? 0.0 : found->second;
    }
    // Called at the end, after the ratio lines.
    std::function<void(const CRatioReporter&)> afterRatios;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            // A program that measures its work in child processes reports
            // their processor time as a counter: that is the CPU figure then.
            const auto child = run.counters.find("child_cpu_ms");
            const double cpu = child != run.counters.end() ? child->second.value
                                                           : run.GetAdjustedCPUTime();
            auto inserted = m_times.emplace(run.benchmark_name(),
                                            Times{run.GetAdjustedRealTime(), cpu});
            if (!inserted.second) {
                Times& best = inserted.first->second;
                best.real = std::min(best.real, run.GetAdjustedRealTime());
                best.cpu = std::min(best.cpu, cpu);
            }
            if (run.iterations > 0) {
                const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
                auto s = m_seconds.emplace(run.benchmark_name(), seconds);
                if (!s.second)
                    s.first->second = std::min(s.first->second, seconds);
            }
            for (const auto& [counterName, value] : run.counters) {
                // Reporters get the counters finished: rates per second.
                const double v = value.value;
                const bool rate = (value.flags & benchmark::Counter::kIsRate) != 0;
                auto c = m_counters.emplace(run.benchmark_name() + "\n" + counterName, v);
                if (!c.second)
                    c.first->second = rate ? std::max(c.first->second, v) : std::min(c.first->second, v);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [figure, baseline] : m_pairs) {
            const auto f = m_times.find(figure);
            const auto b = m_times.find(baseline);
            if (f == m_times.end() || b == m_times.end() || b->second.real <= 0 || b->second.cpu <= 0)
                continue;
            std::printf("ratio %s / %s: real %.2f (%.1f / %.1f), cpu %.2f (%.1f / %.1f)\n", figure.c_str(),
                        baseline.c_str(), f->second.real / b->second.real, f->second.real, b->second.real,
                        f->second.cpu / b->second.cpu, f->second.cpu, b->second.cpu);
        }
        for (const CounterPair& pair : m_counterPairs) {
            const double f = counter(pair.figure, pair.counter);
            const double b = counter(pair.baseline, pair.counter);
            if (f <= 0 || b <= 0)
                continue;
            std::printf("ratio %s / %s: %s %.2f (%.3g / %.3g)\n", pair.figure.c_str(), pair.baseline.c_str(),
                        pair.counter.c_str(), f / b, f, b);
        }
        if (afterRatios)
            afterRatios(*this);
        std::fflush(stdout);
    }

private:
    struct Times
    {
        double real;
        double cpu;
    };
    std::vector<std::pair<std::string, std::string>> m_pairs;
    std::vector<CounterPair> m_counterPairs;
    std::map<std::string, Times> m_times;
    std::map<std::string, double> m_seconds;
    std::map<std::string, double> m_counters;
};

// Runs the benchmarks of the program with the reporter above.
inline int runWithReporter(int argc, char** argv, CRatioReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

inline int runWithRatios(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs)
{
    CRatioReporter reporter(std::move(pairs));
    return runWithReporter(argc, argv, reporter);
}

} // namespace OrxBench
