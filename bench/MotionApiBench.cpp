// The motion-control C API beside the class-layer calls it wraps, on the
// simulated axis "Lift" of config/sim_motion: OXA_GetAxisPosIs and
// OXA_IsAxisTargetPosReached against actualPosition and isTargetPosReached
// (goal: C time at most 1.2 x C++ time + 100 ns), and the refused-handle
// path (-22 and its last-error text).
#include "orlix/c_api/Orlix_Bus_API.h"
#include "orlix/c_api/Orlix_MotionControl_API.h"

#include "bench/CApiBenchMain.h"
#include "orlix/c_api/support/HandleValue.h"
#include "orlix/device/axis/IAxisInterface.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Measures the overhead of the C motion API on a single axis, for reading its position and for
// asking whether it has reached its target. The C benchmarks and their C++ twins resolve the same
// axis through one shared lookup, so a pair differs only in the route taken to it. A last
// benchmark times the rejection of a null handle, and main runs them all against the started
// configuration.
const std::string kConfig = std::string(ORLIX_CONFIG_DIR) + "/sim_motion";

Orx::IAxisInterface* lift()
{
    return Orx::IAxisInterface::NameServer.lookup("Lift");
}

dev_hdl liftHandle()
{
    // Built from the same pointer the C++ benchmarks use, which keeps both sides of a pair on one
    // axis object.
    return Orx::CApi::handleOf(lift());
}

void BM_GetAxisPosIs_C(benchmark::State& state)
{
    // Fetched ahead of the loop to keep the name lookup out of the measured time.
    const dev_hdl handle = liftHandle();
    double position = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OXA_GetAxisPosIs(handle, &position));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GetAxisPosIs_C);

void BM_ActualPosition_Cpp(benchmark::State& state)
{
    Orx::IAxisInterface* axis = lift();
    for (auto _ : state)
        benchmark::DoNotOptimize(axis->actualPosition());
}
BENCHMARK(BM_ActualPosition_Cpp);

void BM_IsAxisTargetPosReached_C(benchmark::State& state)
{
    const dev_hdl handle = liftHandle();
    for (auto _ : state)
        benchmark::DoNotOptimize(OXA_IsAxisTargetPosReached(handle));
}
BENCHMARK(BM_IsAxisTargetPosReached_C);

void BM_IsTargetPosReached_Cpp(benchmark::State& state)
{
    Orx::IAxisInterface* axis = lift();
    for (auto _ : state)
        benchmark::DoNotOptimize(axis->isTargetPosReached());
}
BENCHMARK(BM_IsTargetPosReached_Cpp);

void BM_InvalidHandle_C(benchmark::State& state)
{
    double position = 0.0;
    for (auto _ : state) {
        // Zero stands for no device, so the call ends in the error path on every pass and position
        // is not a reading.
        benchmark::DoNotOptimize(OXA_GetAxisPosIs(0, &position));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InvalidHandle_C);

} // namespace

int main(int argc, char** argv)
{
    // The last pair weighs a refused call against a successful call of the same function, so its
    // ratio shows what failing costs compared with reading the position.
    return OrxBench::runOnStartedConfiguration(
        argc, argv, kConfig,
        {{"BM_GetAxisPosIs_C", "BM_ActualPosition_Cpp"},
         {"BM_IsAxisTargetPosReached_C", "BM_IsTargetPosReached_Cpp"},
         {"BM_InvalidHandle_C", "BM_GetAxisPosIs_C"}});
}
