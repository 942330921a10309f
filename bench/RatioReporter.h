// Console output of Google Benchmark followed by the ratio of each figure to
// its baseline, both measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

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
        for (const Run& run : runs)
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [figure, baseline] : m_pairs) {
            const auto f = m_times.find(figure);
            const auto b = m_times.find(baseline);
            if (f == m_times.end() || b == m_times.end() || b->second <= 0)
                continue;
            std::printf("ratio %-45s / %-45s = %.2f\n", figure.c_str(), baseline.c_str(),
                        f->second / b->second);
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
    std::map<std::string, double> m_times;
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
