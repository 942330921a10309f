// Cost of handing one event to the environment: queued (nobody listening) and
// read back, or delivered straight to one listener.
#include "orlix/common/Event.h"
#include "orlix/core/Environment.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <log4cplus/initializer.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Times two ways an event can travel through the environment singleton, with a standard-library
// baseline for one of them. One benchmark signals an event with no listener connected and reads it
// back from the environment's queue; another connects a counting listener first and then only
// signals. Both shut the environment down after their loop. The baseline pushes and pops the same
// kind of event through a locked deque, and main pairs it with the queued case for the ratio
// report.
class CBenchEvent : public Orx::CEvent
{
public:
    std::string toString() const override { return "bench event"; }
};

void BM_SignalAndReadQueuedEvent(benchmark::State& state)
{
    Orx::CEnvironment* environment = Orx::CEnvironment::getInstance();
    std::shared_ptr<Orx::CEvent> event = std::make_shared<CBenchEvent>();
    std::shared_ptr<Orx::CEvent> taken;
    for (auto _ : state) {
        // Signal and read alternate, so each pass takes back what it queued and the backlog does
        // not grow with the iteration count.
        environment->signalEvent(event);
        benchmark::DoNotOptimize(environment->readEventQueue(taken));
    }
    environment->shutdown();
}
BENCHMARK(BM_SignalAndReadQueuedEvent);

// Baseline: a standard mutex around a standard double-ended queue.
void BM_BaselineMutexDequeRoundTrip(benchmark::State& state)
{
    std::mutex mutex;
    std::deque<std::shared_ptr<Orx::CEvent>> queue;
    std::shared_ptr<Orx::CEvent> event = std::make_shared<CBenchEvent>();
    std::shared_ptr<Orx::CEvent> taken;
    for (auto _ : state) {
        {
            // Two separate lock scopes, because the environment is also entered twice per round
            // trip, once to signal and once to read.
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(event);
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken = std::move(queue.front());
            queue.pop_front();
        }
        benchmark::DoNotOptimize(taken);
    }
}
BENCHMARK(BM_BaselineMutexDequeRoundTrip);

void BM_SignalEventToListener(benchmark::State& state)
{
    Orx::CEnvironment* environment = Orx::CEnvironment::getInstance();
    int heard = 0;
    // The lambda holds a reference to the local counter, so no event may reach it after this
    // function returns.
    environment->eventOccurred().connect([&heard](std::shared_ptr<Orx::CEvent>) { ++heard; });
    std::shared_ptr<Orx::CEvent> event = std::make_shared<CBenchEvent>();
    for (auto _ : state) {
        environment->signalEvent(event);
    }
    benchmark::DoNotOptimize(heard);
    environment->shutdown();
}
BENCHMARK(BM_SignalEventToListener);

} // namespace

int main(int argc, char** argv)
{
    log4cplus::Initializer logging;
    return OrxBench::runWithRatios(argc, argv,
                                   {{"BM_SignalAndReadQueuedEvent", "BM_BaselineMutexDequeRoundTrip"}});
}
