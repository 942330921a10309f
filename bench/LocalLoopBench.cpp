// Local control loops on the timed loop processor.
//
// Lateness: each cycle's start against the grid t0 + k x Ts of its loop (t0
// the first expiry), at 10 ms and 1 ms for the conditional loop and at the
// PID loop's 20 ms floor, beside a plain sleep_until thread that keeps the
// same kind of grid in the same process at the same time. Figures (median,
// p99, max, in microseconds) are manual times, so the ratio lines compare
// them in their "real" column. Counters add the drift (mean lateness of the
// last tenth minus the first), how often a cycle running past its
// successor's point moved the grid, how many points a late wake-up skipped,
// and the wake-up delay against each cycle's own expiry.
//
// Processor time: process() of each loop with test elements beside a bare
// recursive-mutex lock around the same arithmetic; and the worker thread's
// processor time per 1 ms cycle beside the sleep_until thread's per wake-up
// (again in the "real" column).
#include "bench/RatioReporter.h"
#include "bench/TimingStats.h"
#include "orlix/common/PropertyTree.h"

#include "orlix/driver/local/controller/common/ILoopIn.h"
#include "orlix/driver/local/controller/common/ILoopOut.h"
#include "orlix/driver/local/controller/common/TimedLoopProcessor_p.h"
#include "orlix/driver/local/controller/controlloop/ConditionalControlLoop.h"
#include "orlix/driver/local/controller/controlloop/PIDControlLoop.h"
#include "orlix/driver/local/controller/controlloop/TwoLevelControlLoop.h"

#include <benchmark/benchmark.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using OrxBench::drift;
using OrxBench::micros;
using OrxBench::percentile;
using OrxBench::threadCpuMicros;

struct CSeries
{
    std::vector<double> lateness_us;
    // Start against the cycle's own expiry: the wake-up delay alone.
    std::vector<double> wakeUp_us;
    double cpuPerCycle_us = 0;
    // Cycles that ran past their successor's point and moved the grid.
    int regrids = 0;
    // Grid points passed over after a late wake-up.
    int skipped = 0;
};

// Input of the measured loop: notes when each cycle started (the loop reads
// its input first) and the worker's processor time, until it has enough.
class CStampingInput : public Orx::ILoopIn
{
public:
    explicit CStampingInput(std::size_t cycles)
        : m_cycles(cycles)
    {
        m_starts.reserve(cycles);
    }

    double readInputValue() override
    {
        if (m_starts.size() < m_cycles) {
            m_starts.push_back(Clock::now());
            if (m_starts.size() == 1)
                m_firstCpu = threadCpuMicros();
            if (m_starts.size() == m_cycles) {
                m_lastCpu = threadCpuMicros();
                std::lock_guard<std::mutex> lock(m_mutex);
                m_done = true;
                m_cv.notify_all();
            }
        }
        return 1.0;
    }

    void waitDone()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_done; });
    }

    // Read after the processor has stopped.
    const std::vector<Clock::time_point>& starts() const { return m_starts; }
    double cpuPerCycle() const { return (m_lastCpu - m_firstCpu) / static_cast<double>(m_cycles - 1); }

private:
    std::size_t m_cycles;
    std::vector<Clock::time_point> m_starts;
    double m_firstCpu = 0;
    double m_lastCpu = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
};

class CSink : public Orx::ILoopOut
{
public:
    void writeOutputValue(double value) override { benchmark::DoNotOptimize(value); }
};

class CBenchProcessor : public Orx::CTimedLoopProcessor
{
public:
    using Orx::CTimedLoopProcessor::d_func;
};

std::shared_ptr<Orx::IControlLoop> conditionalLoop(int sampleTime_ms)
{
    boost::property_tree::ptree tree;
    tree.put("Parameters.<xmlattr>.SampleTime_ms", sampleTime_ms);
    tree.put("Parameters.<xmlattr>.Setpoint", 40.0);
    tree.put("Parameters.<xmlattr>.LowerLimit", 0.0);
    tree.put("Parameters.<xmlattr>.UpperLimit", 100.0);
    tree.put("Parameters.<xmlattr>.Threshold", 5.0);
    tree.put("Parameters.<xmlattr>.U_Disabled", 0);
    return std::make_shared<Orx::CConditionalControlLoop>(tree);
}

std::shared_ptr<Orx::IControlLoop> pidLoop()
{
    auto loop = std::make_shared<Orx::CPIDControlLoop>();
    loop->setParameters(Orx::CPIDParameters({2.0, 1.0, 0.1, 10.0, 0.0, 100.0, -100.0, 0.0, 0.0, 20.0}, "bench"));
    loop->writeSetpoint(5.0);
    return loop;
}

std::vector<double> sleepUntilLateness(std::size_t cycles, Clock::duration period, double& cpuPerCycle)
{
    std::vector<double> lateness;
    lateness.reserve(cycles);
    const Clock::time_point t0 = Clock::now() + period;
    double firstCpu = 0;
    for (std::size_t k = 0; k < cycles; ++k) {
        const Clock::time_point due = t0 + period * static_cast<long>(k);
        std::this_thread::sleep_until(due);
        lateness.push_back(micros(Clock::now() - due));
        if (k == 0)
            firstCpu = threadCpuMicros();
    }
    cpuPerCycle = (threadCpuMicros() - firstCpu) / static_cast<double>(cycles - 1);
    return lateness;
}

struct CScenario
{
    CSeries loop;
    CSeries baseline;
};

// The loop on its processor and the baseline thread, side by side.
CScenario runScenario(std::shared_ptr<Orx::IControlLoop> loop, std::size_t cycles)
{
    const Clock::duration period = std::chrono::milliseconds(loop->sampleTime_ms());
    auto input = std::make_shared<CStampingInput>(cycles);
    loop->setInput(input);
    loop->setOutput(std::make_shared<CSink>());
    loop->setEnabled(true);

    CBenchProcessor processor;
    std::vector<Clock::time_point> expiries;
    expiries.reserve(cycles);
    int regrids = 0;
    processor.d_func()->rearmObserver = [&](const Orx::CLoopRearm& rearm) {
        if (expiries.size() < cycles)
            expiries.push_back(rearm.cycleExpiry);
        if ((rearm.nextExpiry - rearm.cycleExpiry) % period != Clock::duration::zero())
            ++regrids;
    };
    processor.addControlLoop(loop);

    CScenario result;
    std::thread beside([&] {
        result.baseline.lateness_us = sleepUntilLateness(cycles, period, result.baseline.cpuPerCycle_us);
    });
    processor.runControlLoops();
    input->waitDone();
    processor.stopControlLoops();
    beside.join();

    // Each cycle against the point of the grid t0 + k x Ts its expiry falls
    // on (or after, once a cycle has moved the grid). The last cycle may end
    // after the stop and tell no expiry.
    const auto& starts = input->starts();
    const Clock::time_point t0 = expiries.front();
    long previousPoint = -1;
    for (std::size_t i = 0; i < std::min(cycles, expiries.size()); ++i) {
        const long point = static_cast<long>((expiries[i] - t0) / period);
        result.loop.skipped += static_cast<int>(point - previousPoint - 1);
        previousPoint = point;
        result.loop.lateness_us.push_back(micros(starts[i] - (t0 + period * point)));
        result.loop.wakeUp_us.push_back(micros(starts[i] - expiries[i]));
    }
    result.loop.cpuPerCycle_us = input->cpuPerCycle();
    result.loop.regrids = regrids;
    return result;
}

const CScenario& scenario(const std::string& name)
{
    static std::map<std::string, CScenario> done;
    auto found = done.find(name);
    if (found != done.end())
        return found->second;
    CScenario result;
    if (name == "Conditional/10ms")
        result = runScenario(conditionalLoop(10), 1000);
    else if (name == "Conditional/1ms")
        result = runScenario(conditionalLoop(1), 10000);
    else
        result = runScenario(pidLoop(), 500);
    return done.emplace(name, std::move(result)).first->second;
}

const char* const kScenarios[] = {"Conditional/10ms", "Conditional/1ms", "PID/20ms"};

void reportFigure(benchmark::State& state, const std::string& name, bool baseline, const std::string& figure)
{
    const CSeries& series = baseline ? scenario(name).baseline : scenario(name).loop;
    double value = 0;
    if (figure == "median")
        value = percentile(series.lateness_us, 0.5);
    else if (figure == "p99")
        value = percentile(series.lateness_us, 0.99);
    else if (figure == "max")
        value = percentile(series.lateness_us, 1.0);
    else
        value = series.cpuPerCycle_us;
    for (auto _ : state)
        state.SetIterationTime(std::max(value, 1e-3) * 1e-6);
    if (figure == "median") {
        state.counters["drift_us"] = drift(series.lateness_us);
        state.counters["regrids"] = series.regrids;
        if (!baseline) {
            state.counters["skipped"] = series.skipped;
            state.counters["wake_median_us"] = percentile(series.wakeUp_us, 0.5);
            state.counters["wake_p99_us"] = percentile(series.wakeUp_us, 0.99);
        }
        state.counters["cycles"] = static_cast<double>(series.lateness_us.size());
    }
}

// process() of each loop with test elements, and the bare baseline.
class CVaryingInput : public Orx::ILoopIn
{
public:
    double readInputValue() override { return static_cast<double>(++m_count & 1023) * 0.1; }

private:
    unsigned m_count = 0;
};

void wire(Orx::IControlLoop& loop)
{
    loop.setInput(std::make_shared<CVaryingInput>());
    loop.setOutput(std::make_shared<CSink>());
    loop.setEnabled(true);
}

void BM_ProcessPID(benchmark::State& state)
{
    auto loop = pidLoop();
    wire(*loop);
    for (auto _ : state)
        loop->process();
}

void BM_ProcessConditional(benchmark::State& state)
{
    auto loop = conditionalLoop(10);
    wire(*loop);
    for (auto _ : state)
        loop->process();
}

void BM_ProcessTwoLevel(benchmark::State& state)
{
    boost::property_tree::ptree tree;
    tree.put("Parameters.<xmlattr>.SampleTime_ms", 10);
    tree.put("Parameters.<xmlattr>.Setpoint", 50.0);
    tree.put("Parameters.<xmlattr>.LowerThreshold", 2.0);
    tree.put("Parameters.<xmlattr>.UpperThreshold", 2.0);
    tree.put("Parameters.<xmlattr>.U_Up", 1);
    tree.put("Parameters.<xmlattr>.U_Down", 0);
    tree.put("Parameters.<xmlattr>.U_Disabled", 0.0);
    Orx::CTwoLevelControlLoop loop(tree);
    wire(loop);
    for (auto _ : state)
        loop.process();
}

struct CBare
{
    std::recursive_mutex mutex;
    unsigned count = 0;
    double last = std::nan("");
    double input() { return static_cast<double>(++count & 1023) * 0.1; }
    void write(double u)
    {
        if (u != last) {
            last = u;
            benchmark::DoNotOptimize(u);
        }
    }
};

void BM_BarePID(benchmark::State& state)
{
    CBare bare;
    const double k = 2.0, td = 0.1, dt = 0.02, limit = 10.0, maxU = 100.0, minU = -100.0;
    const double a0 = dt / 0.8, b = k * dt / 1.0, coefficient = -(k * td / dt), w = 5.0;
    double y = 0, i = 0;
    for (auto _ : state) {
        std::lock_guard<std::recursive_mutex> lock(bare.mutex);
        const double previous = y;
        y = bare.input();
        const double e = w - y;
        double d = (y - previous) * coefficient;
        if (limit < std::fabs(d))
            d = d >= 0 ? limit : -limit;
        const double v = d + k * e + i;
        double u = v;
        if (minU > v)
            u = minU;
        if (v > maxU)
            u = maxU;
        i = (u - v) * a0 + b * e + i;
        bare.write(u);
    }
}

void BM_BareConditional(benchmark::State& state)
{
    CBare bare;
    bool tripped = false;
    for (auto _ : state) {
        std::lock_guard<std::recursive_mutex> lock(bare.mutex);
        const double y = bare.input();
        double u;
        if (y > 100.0 || y < 0.0) {
            tripped = true;
            u = 0.0;
        } else if (!tripped || (y > 5.0 && y < 95.0)) {
            tripped = false;
            u = 40.0;
        } else {
            u = 0.0;
        }
        bare.write(u);
    }
}

void BM_BareTwoLevel(benchmark::State& state)
{
    CBare bare;
    double u = 0.0;
    for (auto _ : state) {
        std::lock_guard<std::recursive_mutex> lock(bare.mutex);
        if (u == 1.0 && bare.input() > 52.0) {
            u = 0.0;
            bare.write(u);
        }
        if (u == 0.0 && bare.input() < 48.0) {
            u = 1.0;
            bare.write(u);
        }
    }
}

BENCHMARK(BM_ProcessPID);
BENCHMARK(BM_BarePID);
BENCHMARK(BM_ProcessConditional);
BENCHMARK(BM_BareConditional);
BENCHMARK(BM_ProcessTwoLevel);
BENCHMARK(BM_BareTwoLevel);

void registerTimedFigures()
{
    for (const char* name : kScenarios) {
        const std::string loopKind = std::string(name).substr(0, std::string(name).find('/'));
        const std::string period = std::string(name).substr(loopKind.size() + 1);
        for (const char* figure : {"median", "p99", "max"}) {
            for (bool baseline : {false, true}) {
                const std::string title = std::string("Lateness/") + (baseline ? "SleepUntil" : loopKind) + "/"
                                        + period + "/" + figure;
                benchmark::RegisterBenchmark(title.c_str(), [=](benchmark::State& state) {
                    reportFigure(state, name, baseline, figure);
                })->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
            }
        }
    }
    for (bool baseline : {false, true}) {
        const std::string title = std::string("CpuPerCycle/") + (baseline ? "SleepUntil" : "Worker") + "/1ms";
        benchmark::RegisterBenchmark(title.c_str(), [=](benchmark::State& state) {
            reportFigure(state, "Conditional/1ms", baseline, "cpu");
        })->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    log4cplus::Initializer logging;
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
    registerTimedFigures();
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"BM_ProcessPID", "BM_BarePID"},
        {"BM_ProcessConditional", "BM_BareConditional"},
        {"BM_ProcessTwoLevel", "BM_BareTwoLevel"},
        {"CpuPerCycle/Worker/1ms/iterations:1/manual_time", "CpuPerCycle/SleepUntil/1ms/iterations:1/manual_time"},
    };
    for (const char* name : kScenarios) {
        const std::string loopKind = std::string(name).substr(0, std::string(name).find('/'));
        const std::string period = std::string(name).substr(loopKind.size() + 1);
        for (const char* figure : {"median", "p99", "max"}) {
            const std::string suffix = std::string("/") + period + "/" + figure + "/iterations:1/manual_time";
            pairs.emplace_back("Lateness/" + loopKind + suffix, "Lateness/SleepUntil" + suffix);
        }
    }
    return OrxBench::runWithRatios(argc, argv, pairs);
}
