// The bus C API beside the class-layer calls it wraps, on the same device of
// the test configuration: OXB_IsSimulated and OXB_GetDevName against
// isSimulated and getName (goal: C time at most 1.2 x C++ time + 100 ns),
// the refused-handle path (its record included, the console appender
// muted), and opening and starting the configuration against the class
// layer doing the same (OXB_Start without its one-second pause).
#include "orlix/c_api/Orlix_Bus_API.h"

#include "bench/RatioReporter.h"
#include "orlix/c_api/support/HandleValue.h"
#include "orlix/core/BremaEnvironmentConfigurator.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/core/Environment.h"
#include "orlix/device/RegisterDevicePlugin.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/driver/sim/SimPlugin.h"

#include <benchmark/benchmark.h>
#include <log4cplus/logger.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string kConfig = std::string(ORLIX_CONFIG_DIR) + "/sim_bus_api";

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

bool openConfiguration()
{
    return OXB_Open(kConfig.c_str(), nullptr) == 0;
}

Orx::IAxisInterface* drive()
{
    return Orx::IAxisInterface::NameServer.lookup("Drive");
}

dev_hdl driveHandle()
{
    return Orx::CApi::handleOf(static_cast<Orx::INameServedObject*>(drive()));
}

Orx::IDeviceInterface* driveDevice()
{
    return dynamic_cast<Orx::IDeviceInterface*>(drive());
}

// The first opening set up the built-in logging; its console appender would
// print every refused handle.
void muteConsole()
{
    log4cplus::SharedAppenderPtr appender =
        log4cplus::Logger::getInstance("DiagLogger").getAppender("DiagDebugLog");
    if (appender)
        appender->setThreshold(log4cplus::OFF_LOG_LEVEL);
}

void BM_IsSimulated_C(benchmark::State& state)
{
    const dev_hdl handle = driveHandle();
    for (auto _ : state)
        benchmark::DoNotOptimize(OXB_IsSimulated(handle));
}
BENCHMARK(BM_IsSimulated_C);

void BM_IsSimulated_Cpp(benchmark::State& state)
{
    Orx::IDeviceInterface* device = driveDevice();
    for (auto _ : state)
        benchmark::DoNotOptimize(device->isSimulated());
}
BENCHMARK(BM_IsSimulated_Cpp);

// A handle as events hand it out: the device's own address, found among the
// devices of the configuration.
void BM_IsSimulated_C_EventHandle(benchmark::State& state)
{
    const dev_hdl handle = Orx::CApi::handleOf(driveDevice());
    for (auto _ : state)
        benchmark::DoNotOptimize(OXB_IsSimulated(handle));
}
BENCHMARK(BM_IsSimulated_C_EventHandle);

void BM_GetDevName_C(benchmark::State& state)
{
    const dev_hdl handle = driveHandle();
    char name[32];
    for (auto _ : state) {
        benchmark::DoNotOptimize(OXB_GetDevName(handle, name, sizeof name));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GetDevName_C);

void BM_GetDevName_Cpp(benchmark::State& state)
{
    Orx::IDeviceInterface* device = driveDevice();
    for (auto _ : state)
        benchmark::DoNotOptimize(device->getName().data());
}
BENCHMARK(BM_GetDevName_Cpp);

void BM_InvalidHandle_C(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(OXB_IsSimulated(0));
}
BENCHMARK(BM_InvalidHandle_C);

// Opening closes the configuration that is open; both sides time that too.
void BM_Open_C(benchmark::State& state)
{
    for (auto _ : state) {
        const auto begin = Clock::now();
        const long result = OXB_Open(kConfig.c_str(), nullptr);
        state.SetIterationTime(seconds(Clock::now() - begin));
        if (result != 0)
            state.SkipWithError("OXB_Open failed");
    }
}
BENCHMARK(BM_Open_C)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_Open_Cpp(benchmark::State& state)
{
    for (auto _ : state) {
        const auto begin = Clock::now();
        Orx::CEnvironment* environment = Orx::CEnvironment::getInstance();
        environment->disconnect();
        environment->shutdown();
        Orx::registerDevicePlugin();
        Orx::registerSimPlugin();
        Orx::CBremaEnvironmentConfigurator().configureEnvironment(kConfig);
        state.SetIterationTime(seconds(Clock::now() - begin));
    }
}
BENCHMARK(BM_Open_Cpp)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// OXB_Start less the one second it pauses on purpose.
void BM_Start_C(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        openConfiguration();
        state.ResumeTiming();
        const auto begin = Clock::now();
        const long result = OXB_Start();
        state.SetIterationTime(seconds(Clock::now() - begin) - 1.0);
        if (result != 0)
            state.SkipWithError("OXB_Start failed");
    }
}
BENCHMARK(BM_Start_C)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Start_Cpp(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        openConfiguration();
        state.ResumeTiming();
        const auto begin = Clock::now();
        Orx::CEnvironment* environment = Orx::CEnvironment::getInstance();
        environment->connect();
        environment->requestCommunicationStateChange(
            Orx::CCommunicationStateRequest(Orx::CCommunicationStateRequest::START));
        state.SetIterationTime(seconds(Clock::now() - begin));
    }
}
BENCHMARK(BM_Start_Cpp)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!openConfiguration()) {
        std::fprintf(stderr, "cannot open %s\n", kConfig.c_str());
        return 1;
    }
    muteConsole();
    const int result = OrxBench::runWithRatios(
        argc, argv,
        {{"BM_IsSimulated_C", "BM_IsSimulated_Cpp"},
         {"BM_IsSimulated_C_EventHandle", "BM_IsSimulated_Cpp"},
         {"BM_GetDevName_C", "BM_GetDevName_Cpp"},
         {"BM_InvalidHandle_C", "BM_IsSimulated_C"},
         {"BM_Open_C/iterations:20/manual_time", "BM_Open_Cpp/iterations:20/manual_time"},
         {"BM_Start_C/iterations:5/manual_time", "BM_Start_Cpp/iterations:5/manual_time"}});
    OXB_Close();
    return result;
}
