// Cost of handing one event to the environment: queued (nobody listening) and
// read back, or delivered straight to one listener.
#include "orlix/common/Event.h"
#include "orlix/core/Environment.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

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
        environment->signalEvent(event);
        benchmark::DoNotOptimize(environment->readEventQueue(taken));
    }
    environment->shutdown();
}
BENCHMARK(BM_SignalAndReadQueuedEvent);

void BM_SignalEventToListener(benchmark::State& state)
{
    Orx::CEnvironment* environment = Orx::CEnvironment::getInstance();
    int heard = 0;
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

BENCHMARK_MAIN();
