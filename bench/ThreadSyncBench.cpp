// Cost of the locking and signalling primitives that guard every registry,
// error-text cache and queue of the SDK.
#include "zub/Guard.h"
#include "zub/Mutex.h"
#include "zub/SyncEvent.h"
#include "zub/Thread.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <mutex>

namespace {

void BM_GuardUncontended(benchmark::State& state)
{
    Zub::CMutex mutex;
    for (auto _ : state) {
        Zub::CGuard guard(mutex);
        // Makes the compiler assume memory is read and written while the lock is held, so the
        // guarded section is not treated as empty.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GuardUncontended);

// Baseline: the standard recursive mutex through a standard guard.
void BM_BaselineRecursiveMutexUncontended(benchmark::State& state)
{
    std::recursive_mutex mutex;
    for (auto _ : state) {
        std::lock_guard<std::recursive_mutex> guard(mutex);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BaselineRecursiveMutexUncontended);

void BM_GuardNested(benchmark::State& state)
{
    Zub::CMutex mutex;
    // Held for the whole run, so each inner guard times a second lock by the thread that already
    // owns the mutex. This relies on the mutex being recursive.
    Zub::CGuard outer(mutex);
    for (auto _ : state) {
        Zub::CGuard inner(mutex);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GuardNested);

// Several benchmark threads share one mutex.
Zub::CMutex g_shared;
// Needs no atomic: each increment happens under g_shared. Both sit outside the function because
// every benchmark thread runs it separately, and a local mutex would never be contended.
long g_counter = 0;

void BM_GuardContended(benchmark::State& state)
{
    for (auto _ : state) {
        Zub::CGuard guard(g_shared);
        ++g_counter;
    }
}
// Wall time counts here, since a thread blocked on the mutex uses little processor time. It also
// puts "/real_time" into the run name.
BENCHMARK(BM_GuardContended)->Threads(2)->Threads(4)->UseRealTime();

std::recursive_mutex g_stdShared;
long g_stdCounter = 0;

void BM_BaselineRecursiveMutexContended(benchmark::State& state)
{
    for (auto _ : state) {
        std::lock_guard<std::recursive_mutex> guard(g_stdShared);
        ++g_stdCounter;
    }
}
BENCHMARK(BM_BaselineRecursiveMutexContended)->Threads(2)->Threads(4)->UseRealTime();

void BM_SyncEventSetWaitReset(benchmark::State& state)
{
    Zub::CSyncEvent event;
    for (auto _ : state) {
        event.set();
        // The event is already set, so this times the signalled path without a second thread.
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
        // The same object is started again each iteration, so the wait must end before the next
        // start.
        thread.start();
        benchmark::DoNotOptimize(thread.waitForCompletion(10000));
    }
}
BENCHMARK(BM_ThreadStartToCompletion);

} // namespace

int main(int argc, char** argv)
{
    // Names must match the printed ones exactly, suffixes included: Threads(2) with UseRealTime
    // gives "/real_time/threads:2". A pair with an unknown name prints no ratio.
    return OrxBench::runWithRatios(
        argc, argv,
        {{"BM_GuardUncontended", "BM_BaselineRecursiveMutexUncontended"},
         {"BM_GuardContended/real_time/threads:2", "BM_BaselineRecursiveMutexContended/real_time/threads:2"},
         {"BM_GuardContended/real_time/threads:4", "BM_BaselineRecursiveMutexContended/real_time/threads:4"}});
}
