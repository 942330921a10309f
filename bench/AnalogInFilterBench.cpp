// Cost per value of the moving filters with a window of 1000 values, beside a
// plain baseline: summing the same values into a double.
#include "orlix/device/io/AnalogInAverageFilter.h"
#include "orlix/device/io/AnalogInMedianFilter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr unsigned kWindow = 1000;

std::vector<double> inputs()
{
    std::vector<double> values(4096);
    unsigned seed = 12345;
    for (double& v : values) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<double>(seed % 10000u) / 100.0;
    }
    return values;
}

void BM_BaselineSum(benchmark::State& state)
{
    const std::vector<double> values = inputs();
    double sum = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        sum += values[i++ & 4095u];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BaselineSum);

template <class Filter> void BM_Filter(benchmark::State& state)
{
    const std::vector<double> values = inputs();
    Filter filter(kWindow);
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(filter.filterValue(values[i++ & 4095u]));
}
BENCHMARK_TEMPLATE(BM_Filter, Orx::CAnalogInAverageFilter);
BENCHMARK_TEMPLATE(BM_Filter, Orx::CAnalogInMedianFilter);

} // namespace

BENCHMARK_MAIN();
