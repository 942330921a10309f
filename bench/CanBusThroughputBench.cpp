// Frames from CCANopenBus::writeMsg on one simulated controller to the
// listeners of other buses on the same simulated CAN bus, the writer kept at
// most half a receive queue ahead of the slowest receiver: throughput for one
// listener, for ten listeners behind the receiving controller's software
// filter, for a fan-out to ten receiving buses, beside the controller of a
// closed bus, and the latency at a low rate. The baseline moves the same frames between two threads through a
// plain mutex and condition-variable queue, in the same process.
#include "parlo/bus/CANListener.h"
#include "parlo/bus/CANopenBus.h"
#include "parlo/common/CANMsg.h"
#include "parlo/controller/CANEventFilter.h"
#include "parlo/controller/sim/SimCanBus.h"
#include "parlo/controller/sim/SimCanController.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFramesPerIteration = 200000;

// Frames that reached a receiver, and when the last one did.
struct CArrivals
{
    void note()
    {
        lastAt.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
        received.fetch_add(1, std::memory_order_release);
    }
    std::atomic<long> received{0};
    std::atomic<long long> lastAt{0};
};

// Where a writer sleeps until its receivers have caught up, as the queue
// baseline's producer sleeps on its not-full condition: the listener whose
// frame brings the count of all arrivals to the writer's mark wakes it;
// while nobody waits, counting costs a listener one extra load. (A writer
// that yielded instead would hand its processor to whatever else runs there,
// for a whole time slice when the machine is busy.)
class CCatchUp
{
public:
    void counted()
    {
        const long all = m_all.fetch_add(1, std::memory_order_seq_cst) + 1;
        if (all < m_wakeAt.load(std::memory_order_seq_cst))
            return;
        // The first listener to reach the mark wakes the writer and takes the
        // mark down: those that count after it, until the writer runs again
        // (on one processor, the rest of a batch), pay no lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (all < m_wakeAt.load(std::memory_order_seq_cst))
            return;
        m_wakeAt.store(kNobodyWaits, std::memory_order_seq_cst);
        m_arrived.notify_one();
    }

    // Sleeps until done() holds. needed() is a lower bound of the arrivals
    // still missing: the writer is woken no earlier than that.
    void waitUntil(const std::function<bool()>& done, const std::function<long()>& needed)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!done()) {
            m_wakeAt.store(m_all.load(std::memory_order_seq_cst) + std::max(1L, needed()),
                           std::memory_order_seq_cst);
            // A listener that counted before the mark was set is seen here;
            // one that counts after it takes the mark down under the lock.
            if (done())
                break;
            m_arrived.wait(lock, [&] { return m_wakeAt.load(std::memory_order_seq_cst) == kNobodyWaits; });
        }
        m_wakeAt.store(kNobodyWaits, std::memory_order_seq_cst);
    }

private:
    static constexpr long kNobodyWaits = std::numeric_limits<long>::max();
    std::atomic<long> m_all{0};
    std::atomic<long> m_wakeAt{kNobodyWaits};
    std::mutex m_mutex;
    std::condition_variable m_arrived;
};

// Counts what arrives, as the queue baseline's consumer does: the rate
// benchmarks read no clock per frame on either side.
class CCountingListener : public Zub::CCANListener
{
public:
    CCountingListener(unsigned int canId, CCatchUp& catchUp) : CCANListener(canId, PDO), m_catchUp(catchUp) {}
    void processRxMsg(const Zub::CCANMsg&) override
    {
        received.fetch_add(1, std::memory_order_release);
        m_catchUp.counted();
    }
    std::atomic<long> received{0};

private:
    CCatchUp& m_catchUp;
};

// Notes when each frame arrives, for the latency benchmarks.
class CTimingListener : public Zub::CCANListener, public CArrivals
{
public:
    explicit CTimingListener(unsigned int canId) : CCANListener(canId, PDO) {}
    void processRxMsg(const Zub::CCANMsg&) override { note(); }
};

// Waits without spinning hard: the receiving threads need the cores.
void waitUntil(const std::function<bool()>& done)
{
    while (!done())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// Frames a writer may be ahead of the slowest receiver: half a receive queue.
constexpr long kWindow = 512;

// Sleeps until arrived() reaches target; an arrival still missing counts
// countedPerFrame arrivals at catchUp.
void waitForArrivals(CCatchUp& catchUp, const std::function<long()>& arrived, long target,
                     double countedPerFrame = 1.0)
{
    catchUp.waitUntil([&] { return arrived() >= target; },
                      [&] { return static_cast<long>(static_cast<double>(target - arrived()) * countedPerFrame); });
}

// Writes count frames, frames[i % size] in turn, never more than kWindow
// ahead of arrived() (counted from its value at the call): like a card on a
// real cable, a receiving controller loses what arrives while its queue is
// full, and a real cable's bit rate would pace the writer anyway.
void writePaced(Zub::CCANopenBus& writer, const std::vector<Zub::CCANMsg>& frames, long count,
                const std::function<long()>& arrived, CCatchUp& catchUp, double countedPerFrame = 1.0)
{
    const long before = arrived();
    const auto arrivedSince = [&] { return arrived() - before; };
    for (long i = 0; i < count; ++i) {
        if (i % (kWindow / 4) == 0)
            waitForArrivals(catchUp, arrivedSince, i - kWindow, countedPerFrame);
        writer.writeMsg(frames[static_cast<std::size_t>(i) % frames.size()]);
    }
}

// A writing bus and receiving buses on one simulated CAN bus. The writer's
// own controller rejects everything in software, so its dispatch thread only
// drops the frames the simulated bus hands back to it.
struct CNetwork
{
    explicit CNetwork(int receivers)
    {
        writerController.reset(new Zub::CSimCanController(&simBus));
        writerController->SwMsgFilter().setAcceptNone();
        writer.setController(writerController.get());
        for (int i = 0; i < receivers; ++i) {
            controllers.emplace_back(new Zub::CSimCanController(&simBus));
            buses.emplace_back(new Zub::CCANopenBus);
            buses.back()->setController(controllers.back().get());
        }
    }
    void connect()
    {
        writer.connectToNetwork(Zub::BAUDRATE_1000K);
        for (auto& bus : buses)
            bus->connectToNetwork(Zub::BAUDRATE_1000K);
    }
    ~CNetwork()
    {
        writer.close();
        for (auto& bus : buses)
            bus->close();
    }

    Zub::CSimCanBus simBus;
    std::unique_ptr<Zub::CSimCanController> writerController;
    std::vector<std::unique_ptr<Zub::CSimCanController>> controllers;
    Zub::CCANopenBus writer;
    std::vector<std::unique_ptr<Zub::CCANopenBus>> buses;
};

long totalReceived(const std::vector<std::unique_ptr<CCountingListener>>& listeners)
{
    long sum = 0;
    for (const auto& l : listeners)
        sum += l->received.load(std::memory_order_acquire);
    return sum;
}

long leastReceived(const std::vector<std::unique_ptr<CCountingListener>>& listeners)
{
    long least = listeners.front()->received.load(std::memory_order_acquire);
    for (const auto& l : listeners)
        least = std::min(least, l->received.load(std::memory_order_acquire));
    return least;
}

void BM_Baseline_MutexCondVarQueue(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable notEmpty;
    std::condition_variable notFull;
    std::deque<Zub::CCANMsg> queue;
    std::atomic<long> consumed{0};
    std::atomic<bool> stop{false};
    std::thread consumer([&] {
        Zub::CCANMsg msg;
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            notEmpty.wait(lock, [&] { return !queue.empty() || stop.load(); });
            if (queue.empty())
                return;
            msg = queue.front();
            queue.pop_front();
            lock.unlock();
            notFull.notify_one();
            consumed.fetch_add(1, std::memory_order_release);
        }
    });
    const Zub::CCANMsg frame(0x181, 8);
    long target = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFramesPerIteration; ++i) {
            std::unique_lock<std::mutex> lock(mutex);
            notFull.wait(lock, [&] { return queue.size() < 1024; });
            queue.push_back(frame);
            lock.unlock();
            notEmpty.notify_one();
        }
        target += kFramesPerIteration;
        waitUntil([&] { return consumed.load(std::memory_order_acquire) >= target; });
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    notEmpty.notify_one();
    consumer.join();
    state.SetItemsProcessed(state.iterations() * kFramesPerIteration);
}
BENCHMARK(BM_Baseline_MutexCondVarQueue)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OneProducerOneListener(benchmark::State& state)
{
    CNetwork net(1);
    CCatchUp catchUp;
    std::vector<std::unique_ptr<CCountingListener>> listeners;
    listeners.emplace_back(new CCountingListener(0x181, catchUp));
    net.buses[0]->addListener(*listeners[0]);
    net.connect();
    const std::vector<Zub::CCANMsg> frames{Zub::CCANMsg(0x181, 8)};
    long target = 0;
    for (auto _ : state) {
        const auto arrived = [&] { return totalReceived(listeners); };
        writePaced(net.writer, frames, kFramesPerIteration, arrived, catchUp);
        target += kFramesPerIteration;
        waitForArrivals(catchUp, arrived, target);
    }
    state.SetItemsProcessed(state.iterations() * kFramesPerIteration);
}
BENCHMARK(BM_OneProducerOneListener)->UseRealTime()->Unit(benchmark::kMillisecond);

// Twenty identifiers written in turn; the receiving controller's software
// filter lets the ten with listeners through.
void BM_TenListenersBehindSoftwareFilter(benchmark::State& state)
{
    CNetwork net(1);
    CCatchUp catchUp;
    std::vector<std::unique_ptr<CCountingListener>> listeners;
    for (unsigned int i = 0; i < 10; ++i) {
        listeners.emplace_back(new CCountingListener(0x181 + i, catchUp));
        net.buses[0]->addListener(*listeners.back());
        net.controllers[0]->SwMsgFilter().setMsgAccept(static_cast<unsigned short>(0x181 + i), true);
    }
    net.connect();
    std::vector<Zub::CCANMsg> frames;
    for (unsigned int i = 0; i < 20; ++i)
        frames.emplace_back(i % 2 == 0 ? 0x181 + i / 2 : 0x281 + i / 2, 8);
    long target = 0;
    for (auto _ : state) {
        // Every other frame is filtered out: twice what reached a listener
        // has arrived.
        writePaced(net.writer, frames, kFramesPerIteration, [&] { return 2 * totalReceived(listeners); }, catchUp,
                   0.5);
        target += kFramesPerIteration / 2;
        waitForArrivals(catchUp, [&] { return totalReceived(listeners); }, target);
    }
    // Written frames per second; half of them reach a listener.
    state.SetItemsProcessed(state.iterations() * kFramesPerIteration);
}
BENCHMARK(BM_TenListenersBehindSoftwareFilter)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FanOutToTenBuses(benchmark::State& state)
{
    CNetwork net(10);
    CCatchUp catchUp;
    std::vector<std::unique_ptr<CCountingListener>> listeners;
    for (auto& bus : net.buses) {
        listeners.emplace_back(new CCountingListener(0x181, catchUp));
        bus->addListener(*listeners.back());
    }
    net.connect();
    const std::vector<Zub::CCANMsg> frame{Zub::CCANMsg(0x181, 8)};
    const int frames = kFramesPerIteration / 10;
    long target = 0;
    for (auto _ : state) {
        // The slowest listener needs at least as many more arrivals as it lags.
        writePaced(net.writer, frame, frames, [&] { return leastReceived(listeners); }, catchUp);
        target += frames * 10L;
        waitForArrivals(catchUp, [&] { return totalReceived(listeners); }, target);
    }
    // Written frames per second; every one reaches ten listeners.
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["deliveries_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * frames * 10), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FanOutToTenBuses)->UseRealTime()->Unit(benchmark::kMillisecond);

// 2000 frames to one listener, with the controller of a closed bus beside it
// on the same cable (argument 1) or without (0, the baseline): a closed bus
// must cost the others nothing.
void BM_TwoThousandFramesBesideAClosedBus(benchmark::State& state)
{
    CNetwork net(1);
    Zub::CSimCanController closed(&net.simBus);
    CCatchUp catchUp;
    CCountingListener listener(0x181, catchUp);
    net.buses[0]->addListener(listener);
    net.connect();
    if (state.range(0) == 0)
        net.simBus.removeSimCanController(&closed);
    const std::vector<Zub::CCANMsg> frames{Zub::CCANMsg(0x181, 8)};
    long target = 0;
    for (auto _ : state) {
        const auto arrived = [&] { return listener.received.load(std::memory_order_acquire); };
        writePaced(net.writer, frames, 2000, arrived, catchUp);
        target += 2000;
        waitForArrivals(catchUp, arrived, target);
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_TwoThousandFramesBesideAClosedBus)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One frame about every millisecond: the median, 99th percentile and largest
// latency, and the processor time the process spent per frame, less what
// the measuring thread spent watching for the arrival and pausing.
template <class Send>
void measureLatency(benchmark::State& state, Send send, const CArrivals& arrivals)
{
    std::vector<double> samples;
    long seen = 0;
    double watching = 0;
    const double processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state) {
        for (int i = 0; i < 500; ++i) {
            const Clock::time_point start = Clock::now();
            send();
            const double watchStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            // Asleep while the frame travels, as a caller waiting for an
            // answer is: a watcher spinning meanwhile would take a processor
            // from the threads that carry the frame.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            while (arrivals.received.load(std::memory_order_acquire) == seen)
                std::this_thread::yield();
            ++seen;
            const Clock::time_point arrival(Clock::duration(arrivals.lastAt.load(std::memory_order_acquire)));
            samples.push_back(std::chrono::duration<double, std::micro>(arrival - start).count());
            watching += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - watchStart;
        }
    }
    const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    std::sort(samples.begin(), samples.end());
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[samples.size() * 99 / 100];
    state.counters["max_us"] = samples.back();
    state.counters["cpu_us_per_frame"] = (process - watching) * 1e6 / static_cast<double>(samples.size());
}

void BM_Baseline_LatencyMutexCondVar(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable notEmpty;
    std::deque<Zub::CCANMsg> queue;
    CArrivals arrivals;
    bool stop = false;
    std::thread consumer([&] {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            notEmpty.wait(lock, [&] { return !queue.empty() || stop; });
            if (queue.empty())
                return;
            queue.pop_front();
            lock.unlock();
            arrivals.note();
        }
    });
    measureLatency(
        state,
        [&] {
            {
                std::lock_guard<std::mutex> lock(mutex);
                queue.emplace_back(0x181, 8);
            }
            notEmpty.notify_one();
        }, arrivals);
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    notEmpty.notify_one();
    consumer.join();
}
BENCHMARK(BM_Baseline_LatencyMutexCondVar)->UseRealTime()->Iterations(4)->Unit(benchmark::kMillisecond);

// The same plain hand-off twice in a row, writer -> one thread -> another,
// as a frame crosses the simulated bus's thread and then the receiving
// bus's dispatch thread, each asleep when its frame comes.
void BM_Baseline_LatencyTwoHandOffs(benchmark::State& state)
{
    struct CHop
    {
        std::mutex mutex;
        std::condition_variable notEmpty;
        std::deque<Zub::CCANMsg> queue;
        bool stop = false;
        void put(const Zub::CCANMsg& msg)
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                queue.push_back(msg);
            }
            notEmpty.notify_one();
        }
        bool take(Zub::CCANMsg& msg)
        {
            std::unique_lock<std::mutex> lock(mutex);
            notEmpty.wait(lock, [&] { return !queue.empty() || stop; });
            if (queue.empty())
                return false;
            msg = queue.front();
            queue.pop_front();
            return true;
        }
        void finish()
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                stop = true;
            }
            notEmpty.notify_one();
        }
    };
    CHop first;
    CHop second;
    CArrivals arrivals;
    std::thread relay([&] {
        Zub::CCANMsg msg;
        while (first.take(msg))
            second.put(msg);
    });
    std::thread consumer([&] {
        Zub::CCANMsg msg;
        while (second.take(msg)) {
            arrivals.note();
        }
    });
    const Zub::CCANMsg frame(0x181, 8);
    measureLatency(
        state, [&] { first.put(frame); }, arrivals);
    first.finish();
    relay.join();
    second.finish();
    consumer.join();
}
BENCHMARK(BM_Baseline_LatencyTwoHandOffs)->UseRealTime()->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_LatencyWriteToProcessRx(benchmark::State& state)
{
    CNetwork net(1);
    CTimingListener listener(0x181);
    net.buses[0]->addListener(listener);
    net.connect();
    const Zub::CCANMsg frame(0x181, 8);
    measureLatency(
        state, [&] { net.writer.writeMsg(frame); }, listener);
}
BENCHMARK(BM_LatencyWriteToProcessRx)->UseRealTime()->Iterations(4)->Unit(benchmark::kMillisecond);

// A connected bus with nothing to carry: the processor time the whole
// process spends per second of quiet, after a burst of traffic (the
// dispatch threads still wake at their 10 ms read time-out).
void BM_IdleConnectedBus(benchmark::State& state)
{
    CNetwork net(1);
    CCatchUp catchUp;
    CCountingListener listener(0x181, catchUp);
    net.buses[0]->addListener(listener);
    net.connect();
    for (int i = 0; i < 1000; ++i)
        net.writer.writeMsg(Zub::CCANMsg(0x181, 8));
    waitForArrivals(catchUp, [&] { return listener.received.load(std::memory_order_acquire); }, 1000);
    double cpu = 0;
    for (auto _ : state) {
        const double start = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        cpu += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - start;
    }
    state.counters["cpu_ms_per_s"] = cpu * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IdleConnectedBus)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

// Each figure beside its plain baseline: frames per second and the CPU time
// of the writing thread per iteration (the same number of frames), and the
// median latency of one frame.
int main(int argc, char** argv)
{
    const std::string queue = "BM_Baseline_MutexCondVarQueue/real_time";
    OrxBench::CRatioReporter reporter({{"BM_OneProducerOneListener/real_time", queue},
                                       {"BM_TenListenersBehindSoftwareFilter/real_time", queue}});
    reporter.addCounterPairs({{"BM_OneProducerOneListener/real_time", queue, "items_per_second"},
                              {"BM_TenListenersBehindSoftwareFilter/real_time", queue, "items_per_second"},
                              {"BM_LatencyWriteToProcessRx/iterations:4/real_time",
                               "BM_Baseline_LatencyMutexCondVar/iterations:4/real_time", "median_us"},
                              {"BM_LatencyWriteToProcessRx/iterations:4/real_time",
                               "BM_Baseline_LatencyMutexCondVar/iterations:4/real_time", "p99_us"},
                              {"BM_LatencyWriteToProcessRx/iterations:4/real_time",
                               "BM_Baseline_LatencyMutexCondVar/iterations:4/real_time", "cpu_us_per_frame"},
                              {"BM_LatencyWriteToProcessRx/iterations:4/real_time",
                               "BM_Baseline_LatencyTwoHandOffs/iterations:4/real_time", "median_us"},
                              {"BM_LatencyWriteToProcessRx/iterations:4/real_time",
                               "BM_Baseline_LatencyTwoHandOffs/iterations:4/real_time", "cpu_us_per_frame"},
                              {"BM_Baseline_LatencyTwoHandOffs/iterations:4/real_time",
                               "BM_Baseline_LatencyMutexCondVar/iterations:4/real_time", "median_us"}});
    return OrxBench::runWithReporter(argc, argv, reporter);
}
