// The pump C API beside the class-layer calls it wraps, on the same pump of
// the simulated pumps: OXP_IsPumping and OXP_GetDosedVolume against
// isPumping and dosedVolume (goal: C time at most 1.2 x C++ time + 100 ns),
// and the refused-handle path (-22 with its last-error text).
#include "orlix/c_api/Orlix_Bus_API.h"
#include "orlix/c_api/Orlix_Pump_API.h"

#include "bench/CApiBenchMain.h"
#include "orlix/device/pump/IPumpInterface.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

const std::string kConfig = std::string(ORLIX_CONFIG_DIR) + "/sim_pumps";

dev_hdl syringeHandle()
{
    dev_hdl pump = 0;
    OXP_LookupPumpByName("Syringe", &pump);
    return pump;
}

Orx::IPumpInterface* syringe()
{
    return Orx::IPumpInterface::NameServer.lookup("Syringe");
}

void BM_IsPumping_C(benchmark::State& state)
{
    const dev_hdl pump = syringeHandle();
    for (auto _ : state)
        benchmark::DoNotOptimize(OXP_IsPumping(pump));
}
BENCHMARK(BM_IsPumping_C);

void BM_IsPumping_Cpp(benchmark::State& state)
{
    Orx::IPumpInterface* pump = syringe();
    for (auto _ : state)
        benchmark::DoNotOptimize(pump->isPumping());
}
BENCHMARK(BM_IsPumping_Cpp);

void BM_GetDosedVolume_C(benchmark::State& state)
{
    const dev_hdl pump = syringeHandle();
    double volume = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OXP_GetDosedVolume(pump, &volume));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GetDosedVolume_C);

void BM_GetDosedVolume_Cpp(benchmark::State& state)
{
    Orx::IPumpInterface* pump = syringe();
    for (auto _ : state)
        benchmark::DoNotOptimize(pump->dosedVolume());
}
BENCHMARK(BM_GetDosedVolume_Cpp);

void BM_InvalidHandle_C(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(OXP_IsPumping(0));
}
BENCHMARK(BM_InvalidHandle_C);

} // namespace

int main(int argc, char** argv)
{
    return OrxBench::runOnStartedConfiguration(
        argc, argv, kConfig,
        {{"BM_IsPumping_C", "BM_IsPumping_Cpp"},
         {"BM_GetDosedVolume_C", "BM_GetDosedVolume_Cpp"},
         {"BM_InvalidHandle_C", "BM_IsPumping_C"}},
        [] { return syringe() != nullptr; });
}
