// Cost of the locking and signalling primitives that guard every registry,
// error-text cache and queue of the SDK.
#include "zub/Guard.h"
#include "zub/Mutex.h"
#include "zub/SyncEvent.h"
#include "zub/Thread.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

void BM_GuardUncontended(benchmark::State& state)
{
    Zub::CMutex mutex;
    for (auto _ : state) {
        Zub::CGuard guard(mutex);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GuardUncontended);

void BM_GuardNested(benchmark::State& state)
{
    Zub::CMutex mutex;
    Zub::CGuard outer(mutex);
    for (auto _ : state) {
        Zub::CGuard inner(mutex);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GuardNested);

// Several benchmark threads share one mutex.
Zub::CMutex g_shared;
long g_counter = 0;

void BM_GuardContended(benchmark::State& state)
{
    for (auto _ : state) {
        Zub::CGuard guard(g_shared);
        ++g_counter;
    }
}
BENCHMARK(BM_GuardContended)->Threads(2)->Threads(4);

void BM_SyncEventSetWaitReset(benchmark::State& state)
{
    Zub::CSyncEvent event;
    for (auto _ : state) {
        event.set();
        benchmark::DoNotOptimize(event.wait(0));
        event.reset();
    }
}
BENCHMARK(BM_SyncEventSetWaitReset);

class CEmptyThread : public Zub::CThread
{
public:
    CEmptyThread() : Zub::CThread("Bench", 3) {}
    void run() override {}
};

void BM_ThreadStartToCompletion(benchmark::State& state)
{
    CEmptyThread thread;
    for (auto _ : state) {
        thread.start();
        benchmark::DoNotOptimize(thread.waitForCompletion(10000));
    }
}
BENCHMARK(BM_ThreadStartToCompletion);

} // namespace

BENCHMARK_MAIN();
