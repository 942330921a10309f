// Lateness of alarm-timer alarms against their grid (start + k * period), at
// 1 ms and 10 ms periods. Reported as counters in microseconds: median, p99
// and max. The grid base is read just before start(), so the figures include
// the few microseconds that start() itself takes.
#include "zub/AlarmHandler.h"
#include "zub/AlarmTimer.h"

#include <benchmark/benchmark.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class CLatenessRecorder : public Zub::IAlarmHandler
{
public:
    CLatenessRecorder(Clock::time_point start, std::chrono::microseconds period, unsigned int alarms)
        : m_start(start), m_period(period), m_alarms(alarms)
    {
        m_lateness.reserve(alarms);
    }

    bool processAlarm(Zub::CAlarmTimer*) override
    {
        const auto now = Clock::now();
        const auto due = m_start + m_period * static_cast<long>(m_lateness.size() + 1);
        m_lateness.push_back(std::chrono::duration<double, std::micro>(now - due).count());
        if (m_lateness.size() == m_alarms) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
            m_cv.notify_all();
        }
        return Zub::CAlarmTimer::RUN_TIMER;
    }

    void waitDone()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_done; });
    }

    std::vector<double>& lateness() { return m_lateness; }

private:
    Clock::time_point m_start;
    std::chrono::microseconds m_period;
    unsigned int m_alarms;
    std::vector<double> m_lateness;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
};

void BM_AlarmTimerLateness(benchmark::State& state)
{
    const auto periodMs = static_cast<unsigned int>(state.range(0));
    const auto alarms = static_cast<unsigned int>(state.range(1));
    std::vector<double> all;
    for (auto _ : state) {
        const auto start = Clock::now();
        CLatenessRecorder recorder(start, std::chrono::milliseconds(periodMs), alarms);
        Zub::CAlarmTimer timer(periodMs, alarms, &recorder);
        timer.start();
        recorder.waitDone();
        timer.stop();
        all.insert(all.end(), recorder.lateness().begin(), recorder.lateness().end());
    }
    std::sort(all.begin(), all.end());
    auto at = [&](double fraction) {
        const auto index = static_cast<std::size_t>(fraction * static_cast<double>(all.size() - 1));
        return all[index];
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = all.back();
    state.counters["alarms"] = static_cast<double>(all.size());
}

BENCHMARK(BM_AlarmTimerLateness)
    ->Args({1, 2000})
    ->Args({10, 300})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    log4cplus::Initializer logging;
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
