// Worker threads, recursive mutex and guard, sync event and the program path.
#include "zub/ApplicationPath.h"
#include "zub/Diag.h"
#include "zub/Guard.h"
#include "zub/Mutex.h"
#include "zub/SyncEvent.h"
#include "zub/Thread.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <log4cplus/loggingmacros.h>

#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Zub::CGuard;
using Zub::CMutex;
using Zub::CSyncEvent;
using Zub::CThread;

namespace {

constexpr unsigned int kLongWait = 10000;   // generous: never reached when all is well

// Name under which CLogCapture finds the current diagnostics logger.
std::string diagLoggerName()
{
    const std::string name = Zub::Diag::diagLogger().getName();
    return name == "root" ? std::string() : name;
}

std::string threadLine(std::uint64_t id, const std::string& name, const char* what)
{
    return "THREAD: ID: " + std::to_string(id) + " " + name + " " + what;
}

// Runs a function as its body; by default loops on the run flag.
class CFunctionThread : public CThread
{
public:
    using Body = std::function<void(CFunctionThread&)>;

    CFunctionThread(const char* name, int priority, Body body)
        : CThread(name, priority), m_body(std::move(body))
    {
    }
    ~CFunctionThread() override
    {
        // Owners stop the body before the object goes away.
        requestStop();
        waitForCompletion(kLongWait);
    }

    void run() override { m_body(*this); }

private:
    Body m_body;
};

// Loops on isActive() and counts passes; reports its own thread id.
struct CLoopState
{
    CSyncEvent entered;
    std::atomic<int> passes{0};
    std::atomic<int> runs{0};
    std::atomic<std::uint64_t> idSeenInBody{0};
};

CFunctionThread::Body loopBody(CLoopState& state)
{
    return [&state](CFunctionThread& self) {
        state.idSeenInBody = CThread::currentThreadId();
        ++state.runs;
        state.entered.set();
        while (self.isActive()) {
            ++state.passes;
            CThread::sleep(1);
        }
    };
}

} // namespace

TEST(ThreadTest, NeverStartedThreadFinishesAtOnceWithIdZero)
{
    OrxTest::CLogCapture log(diagLoggerName());
    CLoopState state;
    {
        CFunctionThread thread("Idle thread", 3, loopBody(state));
        EXPECT_FALSE(thread.isActive());
        EXPECT_EQ(0u, thread.getId());
        EXPECT_TRUE(thread.waitForCompletion(0));
    }
    EXPECT_EQ(0, state.runs.load());
    EXPECT_EQ(1, log.count(threadLine(0, "Idle thread", "finished")));
    EXPECT_EQ(0, log.countContaining("start"));
    EXPECT_EQ(0, log.countContaining("terminate"));
}

TEST(ThreadTest, StartRunsBodyUntilStopRequested)
{
    OrxTest::CLogCapture log(diagLoggerName());
    CLoopState state;
    std::uint64_t id = 0;
    {
        CFunctionThread thread("Worker", 3, loopBody(state));
        thread.start();
        EXPECT_TRUE(thread.isActive());
        ASSERT_TRUE(state.entered.wait(kLongWait));

        id = thread.getId();
        EXPECT_NE(0u, id);
        EXPECT_EQ(state.idSeenInBody.load(), id);
        EXPECT_NE(CThread::currentThreadId(), id);
        EXPECT_FALSE(thread.waitForCompletion(0));
        EXPECT_TRUE(thread.isActive());

        thread.requestStop();
        EXPECT_FALSE(thread.isActive());
        EXPECT_TRUE(thread.waitForCompletion(kLongWait));
        EXPECT_EQ(1, state.runs.load());
        EXPECT_EQ(id, thread.getId());
    }
    EXPECT_EQ(1, log.count(threadLine(id, "Worker", "start")));
    EXPECT_EQ(1, log.count(threadLine(id, "Worker", "finished")));
    EXPECT_EQ(0, log.countContaining("terminate"));
}

TEST(ThreadTest, BodyReturningClearsRunFlagAndThreadCanBeStartedAgain)
{
    std::atomic<int> runs{0};
    CFunctionThread thread("Once", 3, [&runs](CFunctionThread&) { ++runs; });

    thread.start();
    ASSERT_TRUE(thread.waitForCompletion(kLongWait));
    EXPECT_FALSE(thread.isActive());
    EXPECT_EQ(1, runs.load());

    thread.start();
    ASSERT_TRUE(thread.waitForCompletion(kLongWait));
    EXPECT_FALSE(thread.isActive());
    EXPECT_EQ(2, runs.load());
}

TEST(ThreadTest, StartWhileRunningDoesNotStartASecondBody)
{
    CLoopState state;
    CFunctionThread thread("Twice", 3, loopBody(state));
    thread.start();
    ASSERT_TRUE(state.entered.wait(kLongWait));
    thread.start();
    thread.requestStop();
    ASSERT_TRUE(thread.waitForCompletion(kLongWait));
    EXPECT_EQ(1, state.runs.load());
}

namespace {

// What a body found of its own thread's scheduling.
struct CScheduling
{
    int policy = -1;
    int priority = -1;
};

// The policy and priority a thread of the given priority finds on its own
// thread, started from the calling thread; false when its body did not run
// to its end within the limit. A thread at idle priority runs only while
// nothing else wants the processor: on a busy machine that can take long,
// hence the wide limit.
bool runAtPriority(int priority, CScheduling& found)
{
    constexpr unsigned int kIdleWait = 60000;
    // Shared with the body, which may still run after a failed wait.
    struct Probe
    {
        std::atomic<bool> ran{false};
        int policy = -1;
        sched_param param{};
    };
    auto probe = std::make_shared<Probe>();
    auto thread = std::make_unique<CFunctionThread>("Prio", priority, [probe](CFunctionThread&) {
        if (pthread_getschedparam(pthread_self(), &probe->policy, &probe->param) == 0)
            probe->ran = true;
    });
    thread->start();
    if (!thread->waitForCompletion(priority == 0 ? kIdleWait : kLongWait)) {
        // Left behind: destroying it would wait for the body without end.
        thread.release();
        return false;
    }
    found.policy = probe->policy;
    found.priority = probe->param.sched_priority;
    return probe->ran.load();
}

} // namespace

// Idle runs under SCHED_IDLE; every other priority keeps the policy of the
// thread that started it.
TEST(ThreadTest, EveryPriorityRuns)
{
    int ownPolicy = -1;
    sched_param ownParam{};
    ASSERT_EQ(0, pthread_getschedparam(pthread_self(), &ownPolicy, &ownParam));
    for (int priority = 0; priority <= 7; ++priority) {
        SCOPED_TRACE(priority);
        CScheduling found;
        ASSERT_TRUE(runAtPriority(priority, found)) << "the body did not run to its end";
        EXPECT_EQ(priority == 0 ? SCHED_IDLE : ownPolicy, found.policy);
    }
}

// Under a real-time policy priorities 1 to 6 are spread over its range in
// their order, and inherit keeps the starting thread's priority. Checked from
// a thread of this test put under SCHED_FIFO, which needs real-time rights.
TEST(ThreadTest, PrioritiesRiseInTheirOrderUnderARealTimePolicy)
{
    const int low = sched_get_priority_min(SCHED_FIFO);
    const int high = sched_get_priority_max(SCHED_FIFO);
    bool refused = false;
    std::vector<CScheduling> found(8);
    std::vector<bool> ran(8, false);
    std::thread starter([&] {
        sched_param param{};
        param.sched_priority = low;
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0) {
            refused = true;
            return;
        }
        for (int priority = 1; priority <= 7; ++priority) {
            ran[priority] = runAtPriority(priority, found[priority]);
            if (!ran[priority])
                return;
        }
    });
    starter.join();
    if (refused) {
        // The normal policy has a single priority: every priority from 1 to 6
        // runs at it, and there is no order to check.
        GTEST_SKIP() << "no real-time rights (SCHED_FIFO refused): the order of priorities 1 to 6 goes "
                        "unchecked, as they all run at the one priority of the normal policy";
    }
    int previous = low - 1;
    for (int priority = 1; priority <= 6; ++priority) {
        SCOPED_TRACE(priority);
        ASSERT_TRUE(ran[priority]) << "the body did not run to its end";
        EXPECT_EQ(SCHED_FIFO, found[priority].policy);
        EXPECT_GT(found[priority].priority, previous);
        EXPECT_LE(found[priority].priority, high);
        previous = found[priority].priority;
    }
    ASSERT_TRUE(ran[7]);
    EXPECT_EQ(SCHED_FIFO, found[7].policy);
    EXPECT_EQ(low, found[7].priority);
}

TEST(ThreadTest, NameIsCopiedAndLongLogLinesAreCut)
{
    OrxTest::CLogCapture log(diagLoggerName());
    char name[] = "Borrowed";
    const std::string longName(300, 'n');
    {
        CFunctionThread borrowed(name, 3, [](CFunctionThread&) {});
        std::strcpy(name, "Changed!");
        CFunctionThread longNamed(longName.c_str(), 3, [](CFunctionThread&) {});
    }
    EXPECT_EQ(1, log.count(threadLine(0, "Borrowed", "finished")));
    EXPECT_EQ(0, log.countContaining("Changed!"));

    const std::string full = threadLine(0, longName, "finished");
    EXPECT_EQ(1, log.count(full.substr(0, 255)));
}

// The system shows the thread under its name, cut to the 15 characters the
// kernel keeps.
TEST(ThreadTest, TheSystemShowsTheThreadUnderItsName)
{
    const auto shownName = [] {
        std::ifstream comm("/proc/thread-self/comm");
        std::string shown;
        std::getline(comm, shown);
        return shown;
    };
    for (const std::string& name : {std::string("CAN Dispatch"), std::string("NodeLifeTimer_Node_12")}) {
        std::string shown;
        {
            CFunctionThread thread(name.c_str(), 3, [&](CFunctionThread&) { shown = shownName(); });
            thread.start();
            ASSERT_TRUE(thread.waitForCompletion(kLongWait));
        }
        EXPECT_EQ(name.substr(0, 15), shown);
    }
}

TEST(ThreadTest, ExceptionInBodyEndsOnlyTheThread)
{
    OrxTest::CLogCapture log(diagLoggerName());
    CFunctionThread thread("Thrower", 3, [](CFunctionThread&) {
        throw std::runtime_error("body failed");
    });
    thread.start();
    ASSERT_TRUE(thread.waitForCompletion(kLongWait));
    EXPECT_FALSE(thread.isActive());
    EXPECT_EQ(1, log.countContaining("body failed"));
}

namespace {

// State of a body that ignores its run flag; shared with the body so the
// body never touches its (already destroyed) thread object.
struct CStubbornState
{
    CSyncEvent entered;
    CSyncEvent release;
    CSyncEvent left;
};

class CStubbornThread : public CThread
{
public:
    explicit CStubbornThread(std::shared_ptr<CStubbornState> state)
        : CThread("Stubborn", 3), m_state(std::move(state))
    {
    }
    void run() override
    {
        std::shared_ptr<CStubbornState> state = m_state;
        state->entered.set();
        state->release.wait(kLongWait);
        state->left.set();
    }

private:
    std::shared_ptr<CStubbornState> m_state;
};

} // namespace

TEST(ThreadTest, BodyIgnoringRunFlagIsLoggedAsTerminatedAndWaitedFor)
{
    OrxTest::CLogCapture log(diagLoggerName());
    auto state = std::make_shared<CStubbornState>();
    auto thread = std::make_unique<CStubbornThread>(state);
    thread->start();
    ASSERT_TRUE(state->entered.wait(kLongWait));
    const std::uint64_t id = thread->getId();
    const std::string terminateLine = threadLine(id, "Stubborn", "terminate");

    CSyncEvent destroyed;
    const auto before = std::chrono::steady_clock::now();
    std::thread destroyer([&] {
        thread.reset();
        destroyed.set();
    });
    const auto deadline = before + std::chrono::milliseconds(kLongWait);
    while (log.count(terminateLine) == 0 && std::chrono::steady_clock::now() < deadline)
        CThread::sleep(5);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(90));
    EXPECT_EQ(1, log.count(terminateLine));

    // Not cancelled, and the object is not freed under the running body.
    EXPECT_FALSE(state->left.wait(0));
    EXPECT_FALSE(destroyed.wait(50));
    state->release.set();
    EXPECT_TRUE(destroyed.wait(kLongWait));
    destroyer.join();
    EXPECT_TRUE(state->left.wait(0));
    EXPECT_EQ(1, log.count(terminateLine));
    EXPECT_EQ(0, log.countContaining("finished"));
}

namespace {

// Relies on the base destructor alone to stop its loop.
class CPlainLoopThread : public CThread
{
public:
    explicit CPlainLoopThread(CSyncEvent& entered)
        : CThread("Plain loop", 3), m_entered(entered)
    {
    }
    void run() override
    {
        m_entered.set();
        while (isActive())
            CThread::sleep(1);
    }

private:
    CSyncEvent& m_entered;
};

// Deletes itself as the last act of its body.
class CSelfDeletingThread : public CThread
{
public:
    explicit CSelfDeletingThread(CSyncEvent& done)
        : CThread("Self deleting", 3), m_done(done)
    {
    }
    void run() override
    {
        CSyncEvent& done = m_done;
        delete this;
        done.set();
    }

private:
    CSyncEvent& m_done;
};

} // namespace

TEST(ThreadTest, DestructorStopsLoopingBodyAndLogsFinished)
{
    OrxTest::CLogCapture log(diagLoggerName());
    CSyncEvent entered;
    auto thread = std::make_unique<CPlainLoopThread>(entered);
    thread->start();
    ASSERT_TRUE(entered.wait(kLongWait));
    const std::uint64_t id = thread->getId();
    thread.reset();
    EXPECT_EQ(1, log.count(threadLine(id, "Plain loop", "start")));
    EXPECT_EQ(1, log.count(threadLine(id, "Plain loop", "finished")));
    EXPECT_EQ(0, log.countContaining("terminate"));
}

TEST(ThreadTest, BodyMayDeleteItsOwnObject)
{
    OrxTest::CLogCapture log(diagLoggerName());
    CSyncEvent done;
    const auto before = std::chrono::steady_clock::now();
    (new CSelfDeletingThread(done))->start();
    ASSERT_TRUE(done.wait(kLongWait));
    // It must not wait the grace period for itself.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(kLongWait));
    const auto deadline = before + std::chrono::milliseconds(kLongWait);
    while (log.countContaining("Self deleting finished") == 0
           && std::chrono::steady_clock::now() < deadline)
        CThread::sleep(5);
    EXPECT_EQ(1, log.countContaining("Self deleting finished"));
    EXPECT_EQ(0, log.countContaining("terminate"));
}

TEST(ThreadTest, SleepPausesAtLeastTheGivenTime)
{
    const auto before = std::chrono::steady_clock::now();
    CThread::sleep(20);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));
}

TEST(ThreadTest, CurrentThreadIdDiffersBetweenThreads)
{
    const std::uint64_t mine = CThread::currentThreadId();
    EXPECT_EQ(mine, CThread::currentThreadId());
    std::uint64_t other = 0;
    std::thread([&other] { other = CThread::currentThreadId(); }).join();
    EXPECT_NE(0u, other);
    EXPECT_NE(mine, other);
}

TEST(MutexTest, NestedGuardsReleaseOtherThreadOnlyAfterLastUnlock)
{
    CMutex mutex;
    CSyncEvent tryLock;
    CSyncEvent acquired;
    std::thread other;
    {
        CGuard outer(mutex);
        {
            CGuard inner(&mutex);   // recursive: must not block
            other = std::thread([&] {
                tryLock.set();
                CGuard guard(mutex);
                acquired.set();
            });
            ASSERT_TRUE(tryLock.wait(kLongWait));
        }
        // Still held once by this thread.
        EXPECT_FALSE(acquired.wait(50));
    }
    EXPECT_TRUE(acquired.wait(kLongWait));
    other.join();
}

TEST(MutexTest, LockAndUnlockPairsAndGuardsExcludeEachOther)
{
    CMutex mutex;
    long counter = 0;   // deliberately not atomic: only the mutex protects it
    constexpr int kThreads = 4;
    constexpr int kRounds = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&mutex, &counter, t] {
            for (int i = 0; i < kRounds; ++i) {
                if (t % 2 == 0) {
                    CGuard guard(mutex);
                    ++counter;
                } else {
                    mutex.lock();
                    mutex.lock();
                    ++counter;
                    mutex.unlock();
                    mutex.unlock();
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(static_cast<long>(kThreads) * kRounds, counter);
}

// Each thread sees only its own hold, through every nesting level.
TEST(MutexTest, IsHeldByCurrentThreadUntilTheLastUnlock)
{
    CMutex mutex;
    const auto heldElsewhere = [&mutex] {
        bool held = true;
        std::thread([&] { held = mutex.isHeldByCurrentThread(); }).join();
        return held;
    };
    EXPECT_FALSE(mutex.isHeldByCurrentThread());
    mutex.lock();
    {
        CGuard inner(mutex);
        EXPECT_TRUE(mutex.isHeldByCurrentThread());
        EXPECT_FALSE(heldElsewhere());
    }
    EXPECT_TRUE(mutex.isHeldByCurrentThread());
    EXPECT_FALSE(heldElsewhere());
    mutex.unlock();
    EXPECT_FALSE(mutex.isHeldByCurrentThread());

    // Another thread's hold, seen from both sides.
    CSyncEvent locked;
    CSyncEvent done;
    bool heldThere = false;
    std::thread other([&] {
        CGuard guard(mutex);
        heldThere = mutex.isHeldByCurrentThread();
        locked.set();
        done.wait(kLongWait);
    });
    ASSERT_TRUE(locked.wait(kLongWait));
    EXPECT_TRUE(heldThere);
    EXPECT_FALSE(mutex.isHeldByCurrentThread());
    done.set();
    other.join();
    EXPECT_FALSE(mutex.isHeldByCurrentThread());
}

TEST(MutexTest, GuardOnNullMutexDoesNothing)
{
    CGuard guard(static_cast<CMutex*>(nullptr));
    SUCCEED();
}

TEST(SyncEventTest, SetStaysSignalledUntilReset)
{
    CSyncEvent event;
    EXPECT_FALSE(event.wait(0));

    EXPECT_TRUE(event.set());
    EXPECT_TRUE(event.wait(0));
    EXPECT_TRUE(event.wait(0));
    EXPECT_TRUE(event.wait(kLongWait));
    EXPECT_TRUE(event.wait());

    EXPECT_TRUE(event.reset());
    EXPECT_FALSE(event.wait(0));
}

TEST(SyncEventTest, WaitTimesOutWhenNotSignalled)
{
    CSyncEvent event;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.wait(50));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(45));
}

TEST(SyncEventTest, SetFromAnotherThreadWakesWaiters)
{
    CSyncEvent event;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] { if (event.wait(kLongWait)) ++woken; });
    waiters.emplace_back([&] { if (event.wait()) ++woken; });
    std::thread setter([&] { CThread::sleep(10); event.set(); });
    setter.join();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(3, woken.load());
}

TEST(SyncEventTest, PulseReleasesWaitersAndLeavesEventCleared)
{
    CSyncEvent event;
    constexpr int kWaiters = 3;
    std::atomic<int> released{0};
    std::atomic<int> timedOut{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            if (event.wait(kLongWait))
                ++released;
            else
                ++timedOut;
        });
    }
    // A waiter that is not yet waiting misses a pulse, so pulse until all
    // have been released.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongWait);
    while (released + timedOut < kWaiters && std::chrono::steady_clock::now() < deadline) {
        EXPECT_TRUE(event.pulse());
        CThread::sleep(5);
    }
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(kWaiters, released.load());
    EXPECT_FALSE(event.wait(0));
}

TEST(SyncEventTest, PulseWithoutWaitersIsLost)
{
    CSyncEvent event;
    event.set();
    EXPECT_TRUE(event.pulse());
    EXPECT_FALSE(event.wait(0));
    event.pulse();
    EXPECT_FALSE(event.wait(20));
}

// A waiter that sees the event signalled may destroy it at once; the
// signalling thread must not touch it afterwards (the sanitizer builds
// report the use of a destroyed condition variable otherwise).
TEST(SyncEventTest, WaiterMayDestroyTheEventAsSoonAsItIsSignalled)
{
    for (int round = 0; round < 200; ++round) {
        auto* event = new CSyncEvent;
        std::atomic<bool> waiting{false};
        std::thread waiter([&] {
            waiting = true;
            if (event->wait(kLongWait))
                delete event;
        });
        while (!waiting)
            std::this_thread::yield();
        event->set();
        waiter.join();
    }
}

TEST(ApplicationPathTest, FileIsFolderSeparatorAndExecutableName)
{
    const std::string file = Zub::getApplicationFilePath();
    const std::string dir = Zub::getApplicationDirPath();
    ASSERT_FALSE(file.empty());
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ('/', file.front());
    EXPECT_NE('/', dir.back());
    EXPECT_EQ(dir + "/zub_tests", file);

    char resolved[PATH_MAX];
    ASSERT_NE(nullptr, ::realpath("/proc/self/exe", resolved));
    EXPECT_EQ(std::string(resolved), file);

    struct stat info;
    ASSERT_EQ(0, ::stat(dir.c_str(), &info));
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}
