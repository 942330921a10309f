// Lateness of alarm-timer alarms against their grid (start + k * period), at
// 1 ms and 10 ms periods, beside a plain sleep_until thread that keeps the
// same grid in the same process at the same time; and 20 timers due together
// with 200 us handlers against 20 plain threads that share one mutex.
// Figures are counters in microseconds; "ratio_" counters divide a figure by
// its baseline. The processor time each alarm costs its thread (wake-up,
// locks, the call) is given beside the baseline thread's too: on a loaded
// machine it is steadier than the lateness. Run under "chrt -f <prio>" to
// measure a real-time policy.
#include "zub/AlarmHandler.h"
#include "zub/AlarmTimer.h"

#include <benchmark/benchmark.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// Mean lateness of the last tenth minus that of the first: grows with drift.
double drift(const std::vector<double>& lateness)
{
    const std::size_t tenth = std::max<std::size_t>(1, lateness.size() / 10);
    double first = 0;
    double last = 0;
    for (std::size_t i = 0; i < tenth; ++i) {
        first += lateness[i];
        last += lateness[lateness.size() - 1 - i];
    }
    return (last - first) / static_cast<double>(tenth);
}

// Processor time of the calling thread.
double threadCpuMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

void busyFor(std::chrono::microseconds work)
{
    const auto end = Clock::now() + work;
    while (Clock::now() < end) {
    }
}

class CDoneFlag
{
public:
    void set()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
        m_cv.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_done; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
};

// Records the lateness of each alarm against the grid from the start time.
class CLatenessRecorder : public Zub::IAlarmHandler
{
public:
    CLatenessRecorder(Clock::time_point start, Clock::duration period, unsigned int alarms,
                      std::chrono::microseconds work = std::chrono::microseconds(0))
        : m_start(start), m_period(period), m_alarms(alarms), m_work(work)
    {
        m_lateness.reserve(alarms);
    }

    bool processAlarm(Zub::CAlarmTimer*) override
    {
        const auto due = m_start + m_period * static_cast<long>(m_lateness.size() + 1);
        m_lateness.push_back(micros(Clock::now() - due));
        busyFor(m_work);
        if (m_lateness.size() == 1)
            m_firstCpu = threadCpuMicros();
        if (m_lateness.size() == m_alarms) {
            m_cpuPerAlarm = m_alarms > 1 ? (threadCpuMicros() - m_firstCpu) / (m_alarms - 1) : 0;
            m_done.set();
            return Zub::CAlarmTimer::STOP_TIMER;
        }
        return Zub::CAlarmTimer::RUN_TIMER;
    }

    // The grid base: read right before the timer's start().
    void setStart(Clock::time_point start) { m_start = start; }
    void waitDone() { m_done.wait(); }
    const std::vector<double>& lateness() const { return m_lateness; }
    // Processor time of the timer thread from one alarm to the next.
    double cpuPerAlarm() const { return m_cpuPerAlarm; }

private:
    Clock::time_point m_start;
    Clock::duration m_period;
    unsigned int m_alarms;
    std::chrono::microseconds m_work;
    std::vector<double> m_lateness;
    double m_firstCpu = 0;
    double m_cpuPerAlarm = 0;
    CDoneFlag m_done;
};

// Baseline: a thread that sleeps until each point of the grid.
std::vector<double> sleepUntilLateness(Clock::time_point start, Clock::duration period, unsigned int alarms,
                                       double& cpuPerAlarm)
{
    std::vector<double> lateness;
    lateness.reserve(alarms);
    double firstCpu = 0;
    for (unsigned int k = 1; k <= alarms; ++k) {
        const auto due = start + period * static_cast<long>(k);
        std::this_thread::sleep_until(due);
        lateness.push_back(micros(Clock::now() - due));
        if (k == 1)
            firstCpu = threadCpuMicros();
    }
    cpuPerAlarm = alarms > 1 ? (threadCpuMicros() - firstCpu) / (alarms - 1) : 0;
    return lateness;
}

void BM_AlarmTimerLateness(benchmark::State& state)
{
    const auto periodMs = static_cast<unsigned int>(state.range(0));
    const auto alarms = static_cast<unsigned int>(state.range(1));
    const auto period = std::chrono::milliseconds(periodMs);
    std::vector<double> timer;
    std::vector<double> baseline;
    double timerDrift = 0;
    double timerCpu = 0;
    double baselineCpu = 0;
    for (auto _ : state) {
        CLatenessRecorder recorder(Clock::now(), period, alarms);
        Zub::CAlarmTimer alarmTimer(periodMs, 0, &recorder);
        std::vector<double> plain;
        // Each grid starts where its thread is asked to start: the baseline
        // thread's before it is created, the timer's at start().
        const auto start = Clock::now();
        std::thread beside([&] { plain = sleepUntilLateness(start, period, alarms, baselineCpu); });
        recorder.setStart(Clock::now());
        alarmTimer.start();
        recorder.waitDone();
        beside.join();
        timer.insert(timer.end(), recorder.lateness().begin(), recorder.lateness().end());
        baseline.insert(baseline.end(), plain.begin(), plain.end());
        timerDrift = drift(recorder.lateness());
        timerCpu = recorder.cpuPerAlarm();
    }
    const double median = percentile(timer, 0.5);
    const double p99 = percentile(timer, 0.99);
    const double baseMedian = percentile(baseline, 0.5);
    const double baseP99 = percentile(baseline, 0.99);
    state.counters["median_us"] = median;
    state.counters["p99_us"] = p99;
    state.counters["base_median_us"] = baseMedian;
    state.counters["base_p99_us"] = baseP99;
    state.counters["ratio_median"] = baseMedian > 0 ? median / baseMedian : 0;
    state.counters["ratio_p99"] = baseP99 > 0 ? p99 / baseP99 : 0;
    state.counters["drift_us"] = timerDrift;
    state.counters["cpu_per_alarm_us"] = timerCpu;
    state.counters["base_cpu_per_alarm_us"] = baselineCpu;
    state.counters["ratio_cpu"] = baselineCpu > 0 ? timerCpu / baselineCpu : 0;
}

BENCHMARK(BM_AlarmTimerLateness)
    ->Args({1, 2000})
    ->Args({10, 300})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

constexpr int kTogether = 20;
constexpr auto kHandlerWork = std::chrono::microseconds(200);

// 20 timers of one period, due together; each handler works 200 us under
// the alarm lock. Baseline: 20 threads on the same grid sharing one mutex
// around the same work.
void BM_TimersDueTogether(benchmark::State& state)
{
    const auto period = std::chrono::milliseconds(10);
    const unsigned int alarms = static_cast<unsigned int>(state.range(0));
    std::vector<double> timer;
    std::vector<double> baseline;
    for (auto _ : state) {
        {
            const auto start = Clock::now();
            std::vector<std::unique_ptr<CLatenessRecorder>> recorders;
            std::vector<std::unique_ptr<Zub::CAlarmTimer>> timers;
            for (int i = 0; i < kTogether; ++i) {
                recorders.push_back(std::make_unique<CLatenessRecorder>(start, period, alarms, kHandlerWork));
                timers.push_back(std::make_unique<Zub::CAlarmTimer>(10, 0, recorders.back().get()));
            }
            for (int i = 0; i < kTogether; ++i) {
                recorders[i]->setStart(Clock::now());
                timers[i]->start();
            }
            for (auto& r : recorders) {
                r->waitDone();
                timer.insert(timer.end(), r->lateness().begin(), r->lateness().end());
            }
        }
        {
            const auto start = Clock::now();
            std::mutex shared;
            std::vector<std::vector<double>> lateness(kTogether);
            std::vector<std::thread> threads;
            for (int i = 0; i < kTogether; ++i) {
                threads.emplace_back([&, i] {
                    for (unsigned int k = 1; k <= alarms; ++k) {
                        const auto due = start + period * static_cast<long>(k);
                        std::this_thread::sleep_until(due);
                        std::lock_guard<std::mutex> lock(shared);
                        lateness[i].push_back(micros(Clock::now() - due));
                        busyFor(kHandlerWork);
                    }
                });
            }
            for (auto& t : threads)
                t.join();
            for (auto& l : lateness)
                baseline.insert(baseline.end(), l.begin(), l.end());
        }
    }
    const double p99 = percentile(timer, 0.99);
    const double baseP99 = percentile(baseline, 0.99);
    state.counters["median_us"] = percentile(timer, 0.5);
    state.counters["p99_us"] = p99;
    state.counters["base_median_us"] = percentile(baseline, 0.5);
    state.counters["base_p99_us"] = baseP99;
    state.counters["ratio_p99"] = baseP99 > 0 ? p99 / baseP99 : 0;
}

BENCHMARK(BM_TimersDueTogether)->Arg(100)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    log4cplus::Initializer logging;
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
    int policy = SCHED_OTHER;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &policy, &param);
    std::printf("scheduling policy of the benchmark thread: %s, priority %d\n",
                policy == SCHED_FIFO ? "SCHED_FIFO" : policy == SCHED_RR ? "SCHED_RR" : "normal",
                param.sched_priority);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
