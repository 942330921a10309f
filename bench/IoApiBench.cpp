// The controller and I/O C APIs beside the class-layer calls they wrap, on
// the same channels of config/sim_io, opened and started: OXAIO_ReadInput,
// OXDIO_IsOutputOn and OXC_ReadActualValue against readInput, isOn and
// readActualValue (goal: C time at most 1.2 x C++ time + 100 ns), and the
// path of a refused handle.
#include "orlix/c_api/Orlix_AnalogIO_API.h"
#include "orlix/c_api/Orlix_Bus_API.h"
#include "orlix/c_api/Orlix_Controller_API.h"
#include "orlix/c_api/Orlix_DigIO_API.h"

#include "bench/CApiBenchMain.h"
#include "orlix/c_api/support/HandleValue.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/device/io/IControllerChannel.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Measures what the C layer adds to reading an analog input, a digital output's state and a
// controller's actual value. Each C benchmark turns a channel found by name into a handle and
// calls the API with it, while its C++ twin calls the method on the channel pointer directly. One
// further benchmark passes a handle the API refuses. Main hands over the configuration directory
// and the pairs to compare, and lookups sit inside the benchmark bodies because the channels exist
// only once that configuration is open.
const std::string kConfig = std::string(ORLIX_CONFIG_DIR) + "/sim_io";

using Orx::CApi::handleOf;

void BM_ReadInput_C(benchmark::State& state)
{
    // Looked up once before the loop, so the timing covers the API call with a ready handle and
    // not the search by name.
    const dev_hdl handle = handleOf(Orx::CAnalogInChannel::NameServer.lookup("Pressure"));
    double value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OXAIO_ReadInput(handle, &value));
        // The API delivers the reading through the pointer, so the compiler must treat memory as
        // observed here, in addition to keeping the return code.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReadInput_C);

void BM_ReadInput_Cpp(benchmark::State& state)
{
    Orx::CAnalogInChannel* channel = Orx::CAnalogInChannel::NameServer.lookup("Pressure");
    for (auto _ : state)
        benchmark::DoNotOptimize(channel->readInput());
}
BENCHMARK(BM_ReadInput_Cpp);

void BM_IsOutputOn_C(benchmark::State& state)
{
    const dev_hdl handle = handleOf(Orx::CDigitalOutChannel::NameServer.lookup("Stirrer"));
    // No memory clobber is needed here, since the answer comes back as the return value and not
    // through a pointer.
    for (auto _ : state)
        benchmark::DoNotOptimize(OXDIO_IsOutputOn(handle));
}
BENCHMARK(BM_IsOutputOn_C);

void BM_IsOutputOn_Cpp(benchmark::State& state)
{
    Orx::CDigitalOutChannel* channel = Orx::CDigitalOutChannel::NameServer.lookup("Stirrer");
    for (auto _ : state)
        benchmark::DoNotOptimize(channel->isOn());
}
BENCHMARK(BM_IsOutputOn_Cpp);

void BM_ReadActualValue_C(benchmark::State& state)
{
    const dev_hdl handle =
        handleOf(Orx::IControllerChannel::NameServer.lookup("Temperature"));
    double value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OXC_ReadActualValue(handle, &value));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReadActualValue_C);

void BM_ReadActualValue_Cpp(benchmark::State& state)
{
    // The configuration must define a controller channel called Temperature, because the loop
    // calls straight through this pointer.
    Orx::IControllerChannel* channel =
        Orx::IControllerChannel::NameServer.lookup("Temperature");
    for (auto _ : state)
        benchmark::DoNotOptimize(channel->readActualValue());
}
BENCHMARK(BM_ReadActualValue_Cpp);

// A handle that no name server holds.
void BM_RefusedHandle_C(benchmark::State& state)
{
    double value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(OXAIO_ReadInput(0x1000, &value));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RefusedHandle_C);

} // namespace

int main(int argc, char** argv)
{
    // Names must match the registered function names exactly. In each pair the first is measured
    // against the second, so the refused handle is set against a successful C call, the digital
    // output query, and not against a C++ method.
    return OrxBench::runOnStartedConfiguration(
        argc, argv, kConfig,
        {{"BM_ReadInput_C", "BM_ReadInput_Cpp"},
         {"BM_IsOutputOn_C", "BM_IsOutputOn_Cpp"},
         {"BM_ReadActualValue_C", "BM_ReadActualValue_Cpp"},
         {"BM_RefusedHandle_C", "BM_IsOutputOn_C"}});
}
