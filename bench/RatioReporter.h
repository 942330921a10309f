// Console output of Google Benchmark followed by the ratio of each figure to
// its baseline, both measured in the same run. With repetitions the fastest
// repetition of each counts, which on a loaded machine is the one least
// disturbed by other processes.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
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
    }

private:
    struct Times
    {
        double real;
        double cpu;
    };
    std::vector<std::pair<std::string, std::string>> m_pairs;
    std::map<std::string, Times> m_times;
};

// Runs the benchmarks of the program with the reporter above.
inline int runWithRatios(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CRatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace OrxBench
