// Tests of the alarm timer: cycle counts, the fixed grid, restart, stop from
// every side, the process-wide alarm lock and the default names. The grid is
// checked on a clock that the test steps to each due time the timer arms, so
// that what the timer armed is read exactly, however late its thread runs.
#include "zub/AlarmClock.h"
#include "zub/AlarmHandler.h"
#include "zub/AlarmTimer.h"
#include "zub/AlarmTimerManager.h"

#include "tests/support/Gate.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SteppedAlarmClock.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Zub::CAlarmTimer;

namespace {

using OrxTest::CSteppedAlarmClock;
using OrxTest::waitFor;

long long msSince(Clock::time_point start, Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t - start).count();
}

// Records the time of every alarm on the given clock and runs an optional
// action.
class CRecordingHandler : public Zub::IAlarmHandler
{
public:
    explicit CRecordingHandler(const Zub::CAlarmClock& clock = Zub::CAlarmClock::system()) : m_clock(clock) {}

    std::function<bool(CAlarmTimer*, int)> action;   // (timer, 1-based call number)

    bool processAlarm(CAlarmTimer* timer) override
    {
        int call;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_times.push_back(m_clock.now());
            call = static_cast<int>(m_times.size());
        }
        return action ? action(timer, call) : CAlarmTimer::RUN_TIMER;
    }

    int calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_times.size());
    }
    std::vector<Clock::time_point> times() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_times;
    }

private:
    const Zub::CAlarmClock& m_clock;
    mutable std::mutex m_mutex;
    std::vector<Clock::time_point> m_times;
};

// A timer on a clock of the test.
class CClockedTimer : public CAlarmTimer
{
public:
    CClockedTimer(unsigned int interval, unsigned int cycleCount, Zub::IAlarmHandler* handler,
                  std::shared_ptr<Zub::CAlarmClock> clock)
        : CAlarmTimer(interval, cycleCount, handler)
    {
        setClock(std::move(clock));
    }
    using CAlarmTimer::setClock;
};

// The due time the timer's thread sleeps towards next, in ms on the clock.
long long nextDue_ms(CSteppedAlarmClock& clock)
{
    const auto due = clock.waitForSleeper();
    return due ? std::chrono::duration_cast<std::chrono::milliseconds>(CSteppedAlarmClock::sinceStart(*due)).count()
               : -1;
}

// When the handler's alarms came, in ms on the stepped clock.
std::vector<long long> alarmTimes_ms(const CRecordingHandler& handler)
{
    std::vector<long long> times;
    for (const Clock::time_point t : handler.times())
        times.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(CSteppedAlarmClock::sinceStart(t)).count());
    return times;
}

class CCallbackTarget
{
public:
    std::atomic<int> calls{0};
    bool result = true;
    bool onAlarm()
    {
        ++calls;
        return result;
    }
};

// Whether a thread of this process carries the name (15 characters at most).
bool threadNamed(const std::string& name)
{
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(tasks)) {
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            found = true;
    }
    closedir(tasks);
    return found;
}

unsigned int numberOf(const CAlarmTimer& timer)
{
    const std::string prefix = "AlarmTimer ";
    const std::string name = timer.name();
    EXPECT_EQ(name.compare(0, prefix.size(), prefix), 0) << name;
    return static_cast<unsigned int>(std::stoul(name.substr(prefix.size())));
}

} // namespace

TEST(AlarmTimerTest, RunsExactlyTheCycleCountOnTheGridThenEnds)
{
    OrxTest::CLogCapture log("AlarmTimerLogger");
    CRecordingHandler handler;
    CAlarmTimer timer(50, 3, &handler);
    timer.setName("grid");
    EXPECT_FALSE(timer.isStarted());

    const auto start = Clock::now();
    timer.start();
    EXPECT_TRUE(timer.isStarted());
    ASSERT_TRUE(waitFor([&] { return !timer.isStarted(); }));

    const auto times = handler.times();
    ASSERT_EQ(times.size(), 3u);
    for (size_t k = 0; k < times.size(); ++k) {
        const long long due = 50 * static_cast<long long>(k + 1);
        EXPECT_GE(msSince(start, times[k]), due - 1) << "alarm " << k << " came early";
        EXPECT_LT(msSince(start, times[k]), due + 1000) << "alarm " << k;
    }
    EXPECT_EQ(log.count("Timer thread started for timer grid"), 1);
    EXPECT_EQ(log.count("Alarm for timer grid"), 3);
    EXPECT_EQ(log.count("Timer thread finished for timer grid"), 1);
}

// Each alarm is armed one interval after the due time of the one before,
// also when an alarm came late: the grid of the start holds.
TEST(AlarmTimerTest, ArmsEveryAlarmOnTheGridOfTheStart)
{
    auto clock = std::make_shared<CSteppedAlarmClock>();
    CRecordingHandler handler(*clock);
    CClockedTimer timer(50, 4, &handler, clock);
    timer.start();
    EXPECT_THROW(timer.setClock(nullptr), std::logic_error);
    // Moved to each due time, some of them late.
    const long long lateness_ms[] = {0, 7, 0, 30};
    std::vector<long long> dues;
    for (int k = 0; k < 4; ++k) {
        const long long due = nextDue_ms(*clock);
        ASSERT_GE(due, 0) << "alarm " << k << " armed";
        dues.push_back(due);
        clock->advanceTo(CSteppedAlarmClock::at(std::chrono::milliseconds(due + lateness_ms[k])));
        ASSERT_TRUE(waitFor([&] { return handler.calls() == k + 1; })) << "alarm " << k;
    }
    ASSERT_TRUE(waitFor([&] { return !timer.isStarted(); }));
    EXPECT_EQ(dues, (std::vector<long long>{50, 100, 150, 200}));
    EXPECT_EQ(alarmTimes_ms(handler), (std::vector<long long>{50, 107, 150, 230}));
}

// A clock whose sleep lasts until its gate opens, whatever wakes it; it
// tells whether a thread was still in its sleep when it was destroyed.
class CHeldAlarmClock : public Zub::CAlarmClock
{
public:
    struct CShared
    {
        OrxTest::CGate gate;
        std::atomic<int> sleeping{0};
        std::atomic<bool> destroyed{false};
        std::atomic<bool> destroyedWithASleeper{false};
    };

    explicit CHeldAlarmClock(std::shared_ptr<CShared> shared) : m_shared(std::move(shared)) {}
    ~CHeldAlarmClock() override
    {
        m_shared->destroyedWithASleeper = m_shared->sleeping.load() != 0;
        m_shared->destroyed = true;
    }

    Clock::time_point now() const override { return CSteppedAlarmClock::at(Clock::duration::zero()); }
    void sleepUntil(const std::atomic<std::uint32_t>&, std::uint32_t, Clock::time_point) override
    {
        // Nothing of this object is touched once the gate is passed.
        const std::shared_ptr<CShared> shared = m_shared;
        ++shared->sleeping;
        shared->gate.pass();
        --shared->sleeping;
    }
    void wake(std::atomic<std::uint32_t>&) override {}

private:
    const std::shared_ptr<CShared> m_shared;
};

// A stop that gives up waiting for the thread leaves the timer idle while
// the thread may still sleep on its clock; a clock set then must not end
// the old one under that thread.
TEST(AlarmTimerTest, AThreadAStopGaveUpOnKeepsTheClockItSleepsOn)
{
    auto shared = std::make_shared<CHeldAlarmClock::CShared>();
    auto clock = std::make_shared<CHeldAlarmClock>(shared);
    CRecordingHandler handler;
    CClockedTimer timer(50, 0, &handler, clock);
    timer.start();
    ASSERT_TRUE(shared->gate.waitForArrivals());
    // The thread stays in its sleep through the stop's grace period.
    timer.stop();
    ASSERT_FALSE(timer.isStarted());
    timer.setClock(nullptr);
    clock.reset();
    shared->gate.open();
    ASSERT_TRUE(waitFor([&] { return shared->destroyed.load(); }));
    EXPECT_FALSE(shared->destroyedWithASleeper.load());
    EXPECT_EQ(handler.calls(), 0);
}

TEST(AlarmTimerTest, EndlessTimerEndsWhenTheHandlerReturnsStop)
{
    OrxTest::CLogCapture log("AlarmTimerLogger");
    CRecordingHandler handler;
    handler.action = [](CAlarmTimer*, int call) { return call < 3; };
    CAlarmTimer timer(5, 0, &handler);
    timer.setName("endless");
    timer.start();
    ASSERT_TRUE(waitFor([&] { return !timer.isStarted(); }));
    EXPECT_EQ(handler.calls(), 3);
    EXPECT_EQ(log.count("Timer function for timer endless returned STOP_TIMER"), 1);
}

TEST(AlarmTimerTest, LateAlarmsCatchUpWithTheGridWithoutDrift)
{
    auto clock = std::make_shared<CSteppedAlarmClock>();
    CRecordingHandler handler(*clock);
    handler.action = [&](CAlarmTimer*, int call) {
        if (call == 1)
            clock->advanceBy(500ms);   // a handler that runs 500 ms
        return CAlarmTimer::RUN_TIMER;
    };
    CClockedTimer timer(50, 12, &handler, clock);
    timer.start();
    ASSERT_EQ(nextDue_ms(*clock), 50);
    clock->advanceBy(50ms);
    // Alarms 2 to 11 were all due (100 to 550 ms) when the first handler
    // returned at 550 ms: on the grid they follow it at once, and the next
    // is armed for 600 ms. A period restarted after a late alarm would arm
    // 600 ms after the first of them.
    ASSERT_EQ(nextDue_ms(*clock), 600);
    EXPECT_EQ(alarmTimes_ms(handler), (std::vector<long long>{50, 550, 550, 550, 550, 550, 550, 550, 550, 550, 550}));
    clock->advanceBy(50ms);
    ASSERT_TRUE(waitFor([&] { return !timer.isStarted(); }));
    EXPECT_EQ(alarmTimes_ms(handler).size(), 12u);
    EXPECT_EQ(alarmTimes_ms(handler).back(), 600);
}

TEST(AlarmTimerTest, StartOnARunningTimerRestartsThePeriodFromNow)
{
    auto clock = std::make_shared<CSteppedAlarmClock>();
    CRecordingHandler handler(*clock);
    CClockedTimer timer(50, 0, &handler, clock);
    timer.start();
    ASSERT_EQ(nextDue_ms(*clock), 50);
    clock->advanceBy(50ms);
    ASSERT_EQ(nextDue_ms(*clock), 100);
    // Restarted 30 ms after the alarm: the next comes 50 ms after the start,
    // not 20 ms later. Moved on to the old due time, the clock finds the
    // timer armed for the new one, and no alarm in between.
    clock->advanceBy(30ms);
    timer.start();
    clock->advanceBy(20ms);
    EXPECT_EQ(nextDue_ms(*clock), 130);
    EXPECT_EQ(handler.calls(), 1);
    clock->advanceBy(30ms);
    ASSERT_TRUE(waitFor([&] { return handler.calls() == 2; }));
    EXPECT_EQ(alarmTimes_ms(handler), (std::vector<long long>{50, 130}));
    timer.stop();
}

TEST(AlarmTimerTest, IdleTimerCanBeStartedAgainWithFreshCycles)
{
    CRecordingHandler handler;
    CAlarmTimer timer(5, 2, &handler);
    timer.start();
    ASSERT_TRUE(waitFor([&] { return !timer.isStarted(); }));
    EXPECT_EQ(handler.calls(), 2);
    timer.start();
    ASSERT_TRUE(waitFor([&] { return !timer.isStarted(); }));
    EXPECT_EQ(handler.calls(), 4);
}

TEST(AlarmTimerTest, StopFromAnotherThreadEndsTheTimer)
{
    OrxTest::CLogCapture log("AlarmTimerLogger");
    CRecordingHandler handler;
    CAlarmTimer timer(5, 0, &handler);
    timer.setName("stopped");
    timer.start();
    ASSERT_TRUE(waitFor([&] { return handler.calls() >= 2; }));
    EXPECT_EQ(timer.stop(), 0u);
    EXPECT_FALSE(timer.isStarted());
    const int calls = handler.calls();
    std::this_thread::sleep_for(50ms);   // ten intervals: no alarm may follow
    EXPECT_EQ(handler.calls(), calls);
    EXPECT_EQ(log.count("Stopping Timer stopped"), 1);
    // Whether the thread ended within the grace period depends on the
    // scheduler of a loaded machine; either way it is over or abandoned.
    EXPECT_EQ(log.count("Timer thread finished for timer stopped") +
                  log.count("Timer thread terminated for timer stopped"),
              1);

    EXPECT_EQ(timer.stop(), 0u);   // idle: only logs
    EXPECT_EQ(log.count("Stopping Timer stopped"), 2);
}

TEST(AlarmTimerTest, StopWakesAThreadSleepingTowardsItsFirstAlarm)
{
    // An hour's interval: only the stop can end the sleep of the thread,
    // whether stop() sees it end or gives up waiting for it.
    CRecordingHandler handler;
    CAlarmTimer timer(3600 * 1000, 0, &handler);
    timer.setName("hour-sleeper");
    timer.start();
    ASSERT_TRUE(waitFor([] { return threadNamed("hour-sleeper"); }));
    timer.stop();
    EXPECT_TRUE(waitFor([] { return !threadNamed("hour-sleeper"); }));
    EXPECT_EQ(handler.calls(), 0);
}

TEST(AlarmTimerTest, StopFromTheOwnHandlerEndsAfterThatHandler)
{
    CRecordingHandler handler;
    handler.action = [](CAlarmTimer* timer, int call) {
        if (call == 2)
            timer->stop();
        return CAlarmTimer::RUN_TIMER;
    };
    CAlarmTimer timer(5, 0, &handler);
    timer.start();
    ASSERT_TRUE(waitFor([&] { return !timer.isStarted(); }));
    EXPECT_EQ(handler.calls(), 2);
}

TEST(AlarmTimerTest, DeletingTheTimerFromItsOwnHandlerIsSafe)
{
    OrxTest::CLogCapture log("AlarmTimerLogger");
    CRecordingHandler handler;
    handler.action = [](CAlarmTimer* timer, int) {
        delete timer;
        return CAlarmTimer::RUN_TIMER;
    };
    auto* timer = new CAlarmTimer(5, 0, &handler);
    timer->setName("self-deleting");
    timer->start();
    ASSERT_TRUE(waitFor([&] { return log.count("Timer thread finished for timer self-deleting") == 1; }));
    EXPECT_EQ(handler.calls(), 1);
}

TEST(AlarmTimerTest, DestroyingARunningTimerEndsItsAlarms)
{
    OrxTest::CLogCapture log("AlarmTimerLogger");
    CRecordingHandler handler;
    auto timer = std::make_unique<CAlarmTimer>(5, 0, &handler);
    timer->setName("destroyed");
    timer->start();
    ASSERT_TRUE(waitFor([&] { return handler.calls() >= 2; }));
    timer.reset();
    const int calls = handler.calls();
    std::this_thread::sleep_for(50ms);   // ten intervals: no alarm may follow
    EXPECT_EQ(handler.calls(), calls);
    EXPECT_EQ(log.count("Stopping Timer destroyed"), 1);
    EXPECT_EQ(log.count("Timer thread finished for timer destroyed") +
                  log.count("Timer thread terminated for timer destroyed"),
              1);
}

TEST(AlarmTimerTest, StopThenStartInTheOwnHandlerKeepsTheTimerRunning)
{
    CRecordingHandler handler;
    handler.action = [](CAlarmTimer* timer, int call) {
        if (call == 2) {
            timer->stop();
            timer->start();
        }
        return CAlarmTimer::RUN_TIMER;
    };
    CAlarmTimer timer(5, 0, &handler);
    timer.start();
    ASSERT_TRUE(waitFor([&] { return handler.calls() >= 4; }));
    EXPECT_TRUE(timer.isStarted());
    timer.stop();
    EXPECT_FALSE(timer.isStarted());
}

TEST(AlarmTimerTest, RestartFromTheHandlerKeepsTheRemainingCycles)
{
    CRecordingHandler handler;
    handler.action = [](CAlarmTimer* timer, int) {
        timer->start();   // re-arms the period on every alarm, like a pulse train
        return CAlarmTimer::RUN_TIMER;
    };
    CAlarmTimer timer(5, 3, &handler);
    timer.start();
    ASSERT_TRUE(waitFor([&] { return handler.calls() >= 3 && !timer.isStarted(); }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(handler.calls(), 3);
}

TEST(AlarmTimerTest, HandlerRestartingItsTimerDoesNotUndoAStopFromOutside)
{
    CRecordingHandler handler;
    handler.action = [](CAlarmTimer* timer, int) {
        timer->start();   // re-arms itself on every alarm
        return CAlarmTimer::RUN_TIMER;
    };
    CAlarmTimer timer(2, 0, &handler);
    timer.start();
    ASSERT_TRUE(waitFor([&] { return handler.calls() >= 3; }));
    timer.stop();
    EXPECT_FALSE(timer.isStarted());
    const int calls = handler.calls();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(handler.calls(), calls);
}

namespace {

// Overrides the alarm itself, as the PWM timer does.
class COwnAlarmTimer : public CAlarmTimer
{
public:
    COwnAlarmTimer() : CAlarmTimer(5, 3) {}
    // The thread calls alarm() virtually: end it before this part goes.
    ~COwnAlarmTimer() override { stopAndWaitForAlarms(); }
    bool alarm() override
    {
        lockHeld = CAlarmTimer::alarmLock().isHeldByCurrentThread();
        ++calls;
        return RUN_TIMER;
    }
    std::atomic<int> calls{0};
    std::atomic<bool> lockHeld{false};
};

} // namespace

TEST(AlarmTimerTest, OverriddenAlarmRunsWithoutTheAlarmLock)
{
    COwnAlarmTimer timer;
    std::lock_guard<CAlarmTimer::CAlarmLock> lock(CAlarmTimer::alarmLock());
    timer.start();
    ASSERT_TRUE(waitFor([&] { return !timer.isStarted(); }));
    EXPECT_EQ(timer.calls.load(), 3);
    EXPECT_FALSE(timer.lockHeld.load());
}

namespace {

// What a blocking alarm saw, kept outside the timer so that it can be read
// after the timer is gone.
struct CAlarmProbe
{
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool finished = false;
    bool finishedBeforeDestruction = false;
    int seen = 0;
    int calls = 0;

    bool waitEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return entered; });
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
};

// Its alarm() blocks until released and then reads a member, like a subclass
// whose alarm uses its own state after a slow step.
class CBlockingAlarmTimer : public CAlarmTimer
{
public:
    explicit CBlockingAlarmTimer(CAlarmProbe& probe)
        : CAlarmTimer(5, 0), m_probe(probe), m_state(std::make_unique<int>(42))
    {
    }
    ~CBlockingAlarmTimer() override
    {
        stopAndWaitForAlarms();
        std::lock_guard<std::mutex> lock(m_probe.mutex);
        m_probe.finishedBeforeDestruction = m_probe.finished;
    }
    using CAlarmTimer::stopAndWaitForAlarms;

    bool alarm() override
    {
        std::unique_lock<std::mutex> lock(m_probe.mutex);
        ++m_probe.calls;
        m_probe.entered = true;
        m_probe.changed.notify_all();
        m_probe.changed.wait(lock, [&] { return m_probe.released; });
        m_probe.seen = *m_state;   // freed already if the destructor did not wait
        m_probe.finished = true;
        return RUN_TIMER;
    }

private:
    CAlarmProbe& m_probe;
    std::unique_ptr<int> m_state;
};

} // namespace

TEST(AlarmTimerTest, SubclassDestructorWaitsForItsAlarmBeyondTheGracePeriod)
{
    OrxTest::CLogCapture log("AlarmTimerLogger");
    CAlarmProbe probe;
    auto timer = std::make_unique<CBlockingAlarmTimer>(probe);
    timer->setName("blocking");
    timer->start();
    ASSERT_TRUE(probe.waitEntered());

    // Released once stop() has given up waiting for the thread.
    std::thread releaser([&] {
        waitFor([&] { return log.count("Timer thread terminated for timer blocking") == 1; }, 20s);
        probe.release();
    });
    timer.reset();
    releaser.join();
    std::lock_guard<std::mutex> lock(probe.mutex);
    EXPECT_TRUE(probe.finishedBeforeDestruction);
    EXPECT_EQ(probe.seen, 42);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(log.count("Timer thread terminated for timer blocking"), 1);
}

TEST(AlarmTimerTest, StopAndWaitForAlarmsEndsTheTimerForGood)
{
    CAlarmProbe probe;
    probe.released = true;   // alarms return at once
    CBlockingAlarmTimer timer(probe);
    timer.start();
    ASSERT_TRUE(probe.waitEntered());
    timer.stopAndWaitForAlarms();
    EXPECT_FALSE(timer.isStarted());
    int calls = 0;
    {
        std::lock_guard<std::mutex> lock(probe.mutex);
        calls = probe.calls;
    }
    // Not even a start may bring alarms back to an object being destroyed.
    timer.start();
    EXPECT_FALSE(timer.isStarted());
    std::this_thread::sleep_for(30ms);
    std::lock_guard<std::mutex> lock(probe.mutex);
    EXPECT_EQ(probe.calls, calls);
}

TEST(AlarmTimerTest, HandlerLeftRunningAfterStopCannotStartItsTimerAgain)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool release = false;
    bool restarted = false;
    CRecordingHandler handler;
    handler.action = [&](CAlarmTimer* timer, int) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait_for(lock, 10s, [&] { return release; });
        }
        timer->start();   // re-arms, as a pulse train does
        std::lock_guard<std::mutex> lock(mutex);
        restarted = true;
        changed.notify_all();
        return CAlarmTimer::RUN_TIMER;
    };
    CAlarmTimer timer(5, 0, &handler);
    timer.start();
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return entered; }));
    }
    timer.stop();   // gives up on the thread after its grace period
    {
        std::unique_lock<std::mutex> lock(mutex);
        release = true;
        changed.notify_all();
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return restarted; }));
    }
    // The stop from outside wins over the restart of the abandoned handler.
    EXPECT_FALSE(timer.isStarted());
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(handler.calls(), 1);
}

TEST(AlarmTimerTest, HandlerOverTheGracePeriodIsLeftToFinishAndNeverCalledAgain)
{
    OrxTest::CLogCapture log("AlarmTimerLogger");
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<bool> inHandler{false};
    CRecordingHandler handler;
    handler.action = [&](CAlarmTimer*, int) {
        inHandler = true;
        {
            std::unique_lock<std::mutex> lock(mutex);
            released.wait_for(lock, 10s, [&] { return release; });
        }
        // Last touch of this test's objects: nothing here may follow it.
        inHandler = false;
        return CAlarmTimer::RUN_TIMER;
    };
    auto timer = std::make_unique<CAlarmTimer>(5, 0, &handler);
    timer->setName("slow");
    timer->start();
    ASSERT_TRUE(waitFor([&] { return inHandler.load(); }));

    const auto before = Clock::now();
    timer->stop();
    EXPECT_GE(msSince(before, Clock::now()), 99);
    EXPECT_FALSE(timer->isStarted());
    EXPECT_EQ(log.count("Timer thread terminated for timer slow"), 1);

    // A new start builds a new thread while the old one is still busy.
    timer->start();
    EXPECT_TRUE(timer->isStarted());
    timer->stop();   // the new thread waits for the lock the old handler holds, and gives up
    EXPECT_EQ(log.count("Timer thread terminated for timer slow"), 1);

    // The timer goes away while its abandoned handler still runs; the thread
    // must not touch it afterwards.
    timer.reset();
    EXPECT_TRUE(inHandler.load());
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(waitFor([&] { return !inHandler.load(); }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(handler.calls(), 1);
}

// A handler that waits for a lock the stopping thread holds learns, once it
// has the lock, that its run is over, even when the timer was started again.
TEST(AlarmTimerTest, HandlerThatWaitedThroughAStopAndRestartSeesItsAlarmIsNotCurrent)
{
    std::mutex deviceLock;
    std::mutex resultMutex;
    std::vector<bool> current;   // isAlarmCurrent of each call, once it held deviceLock
    std::atomic<bool> waiting{false};
    CRecordingHandler handler;
    handler.action = [&](CAlarmTimer* timer, int) {
        EXPECT_TRUE(timer->isAlarmCurrent());
        waiting = true;
        std::lock_guard<std::mutex> device(deviceLock);
        std::lock_guard<std::mutex> lock(resultMutex);
        current.push_back(timer->isAlarmCurrent());
        return CAlarmTimer::STOP_TIMER;
    };
    CAlarmTimer timer(5, 0, &handler);
    EXPECT_FALSE(timer.isAlarmCurrent());   // not on the timer's thread
    {
        std::lock_guard<std::mutex> device(deviceLock);
        timer.start();
        ASSERT_TRUE(waitFor([&] { return waiting.load(); }));
        timer.stop();    // gives up on the waiting handler after 100 ms
        waiting = false;
        timer.start();   // a new run whose first alarm waits for the old handler
    }
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(resultMutex);
        return current.size() == 2;
    }));
    EXPECT_EQ(current, (std::vector<bool>{false, true}));
}

TEST(AlarmTimerTest, ThrowingHandlerIsLoggedAndTheTimerGoesOn)
{
    OrxTest::CLogCapture log("AlarmTimerLogger");
    CRecordingHandler handler;
    handler.action = [](CAlarmTimer*, int call) -> bool {
        if (call == 1)
            throw std::runtime_error("broken valve");
        return CAlarmTimer::RUN_TIMER;
    };
    CAlarmTimer timer(5, 3, &handler);
    timer.setName("throwing");
    timer.start();
    ASSERT_TRUE(waitFor([&] { return !timer.isStarted(); }));
    EXPECT_EQ(handler.calls(), 3);
    EXPECT_EQ(log.count("Exception in timer function for timer throwing: broken valve"), 1);
    EXPECT_FALSE(CAlarmTimer::alarmLock().isHeldByCurrentThread());
    EXPECT_TRUE(CAlarmTimer::alarmLock().try_lock());   // released despite the exception
    CAlarmTimer::alarmLock().unlock();
}

TEST(AlarmTimerTest, HandlersOfTwoTimersNeverOverlap)
{
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    auto overlapCheck = [&](CAlarmTimer*, int) {
        const int now = ++inside;
        int seen = maxInside.load();
        while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(30ms);
        --inside;
        return CAlarmTimer::RUN_TIMER;
    };
    CRecordingHandler first;
    CRecordingHandler second;
    first.action = overlapCheck;
    second.action = overlapCheck;
    CAlarmTimer a(10, 3, &first);
    CAlarmTimer b(10, 3, &second);
    a.start();
    b.start();
    ASSERT_TRUE(waitFor([&] { return !a.isStarted() && !b.isStarted(); }));
    EXPECT_EQ(first.calls(), 3);
    EXPECT_EQ(second.calls(), 3);
    EXPECT_EQ(maxInside.load(), 1);

    // The first handler of one timer ends before the other's begins.
    const auto t1 = first.times();
    const auto t2 = second.times();
    std::vector<Clock::time_point> all(t1.begin(), t1.end());
    all.insert(all.end(), t2.begin(), t2.end());
    std::sort(all.begin(), all.end());
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(all[i] - all[i - 1]).count(), 29);
}

TEST(AlarmTimerTest, HeldAlarmLockKeepsHandlersWaiting)
{
    CRecordingHandler handler;
    CAlarmTimer timer(5, 1, &handler);
    {
        std::lock_guard<CAlarmTimer::CAlarmLock> lock(CAlarmTimer::alarmLock());
        EXPECT_TRUE(CAlarmTimer::alarmLock().isHeldByCurrentThread());
        timer.start();
        std::this_thread::sleep_for(40ms);
        EXPECT_EQ(handler.calls(), 0);
    }
    ASSERT_TRUE(waitFor([&] { return handler.calls() == 1; }));
    EXPECT_FALSE(CAlarmTimer::alarmLock().isHeldByCurrentThread());
}

TEST(AlarmTimerTest, HandlerCanStopATimerWaitingForTheAlarmLock)
{
    OrxTest::CLogCapture log("AlarmTimerLogger");
    CRecordingHandler waiting;
    CAlarmTimer b(2, 0, &waiting);
    b.setName("waiting");
    std::atomic<long long> stopMs{-1};
    CRecordingHandler stopper;
    stopper.action = [&](CAlarmTimer*, int) {
        std::this_thread::sleep_for(30ms);   // b's thread is now waiting for the lock
        const auto before = Clock::now();
        b.stop();
        stopMs = msSince(before, Clock::now());
        return CAlarmTimer::STOP_TIMER;
    };
    CAlarmTimer a(5, 1, &stopper);
    {
        // Start both while holding the lock so that neither handler runs before both wait.
        std::lock_guard<CAlarmTimer::CAlarmLock> lock(CAlarmTimer::alarmLock());
        b.start();
        a.start();
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(waitFor([&] { return stopMs.load() >= 0; }));
    EXPECT_FALSE(b.isStarted());
    // b's thread gave up waiting for the lock instead of running out the grace period.
    EXPECT_EQ(log.count("Timer thread terminated for timer waiting"), 0);
}

TEST(AlarmTimerTest, HandlerTakesPrecedenceOverCallback)
{
    CRecordingHandler handler;
    CCallbackTarget target;
    CAlarmTimer timer(5, 2, &handler);
    timer.setAlarmCallback(cb::Callback0<bool>(&target, &CCallbackTarget::onAlarm));
    timer.start();
    ASSERT_TRUE(waitFor([&] { return !timer.isStarted(); }));
    EXPECT_EQ(handler.calls(), 2);
    EXPECT_EQ(target.calls.load(), 0);
}

TEST(AlarmTimerTest, CallbackRunsWithoutHandlerAndCanStopTheTimer)
{
    CCallbackTarget target;
    target.result = CAlarmTimer::STOP_TIMER;
    CAlarmTimer timer(5, 0);
    timer.setAlarmCallback(cb::Callback0<bool>(&target, &CCallbackTarget::onAlarm));
    timer.start();
    ASSERT_TRUE(waitFor([&] { return !timer.isStarted(); }));
    EXPECT_EQ(target.calls.load(), 1);

    // Cleared callback and no handler: each alarm keeps the timer running.
    timer.setAlarmCallback(cb::Callback0<bool>());
    timer.setCycleCount(3);
    timer.start();
    ASSERT_TRUE(waitFor([&] { return !timer.isStarted(); }));
    EXPECT_EQ(target.calls.load(), 1);
}

TEST(AlarmTimerTest, DirectAlarmCallRunsTheHandlerUnderTheLock)
{
    CRecordingHandler handler;
    bool lockHeld = false;
    handler.action = [&](CAlarmTimer*, int) {
        lockHeld = CAlarmTimer::alarmLock().isHeldByCurrentThread();
        return CAlarmTimer::STOP_TIMER;
    };
    CAlarmTimer timer(10, 1, &handler);
    timer.stop();
    EXPECT_EQ(timer.alarm(), CAlarmTimer::STOP_TIMER);
    EXPECT_EQ(handler.calls(), 1);
    EXPECT_TRUE(lockHeld);
    EXPECT_FALSE(CAlarmTimer::alarmLock().isHeldByCurrentThread());
}

TEST(AlarmTimerTest, IntervalZeroFiresWithoutPause)
{
    CRecordingHandler handler;
    CAlarmTimer timer(0, 200, &handler);
    timer.start();
    ASSERT_TRUE(waitFor([&] { return !timer.isStarted(); }));
    EXPECT_EQ(handler.calls(), 200);
}

TEST(AlarmTimerTest, CycleCountChangeAppliesToARunningTimer)
{
    CRecordingHandler handler;
    CAlarmTimer timer(5, 0, &handler);
    timer.start();
    ASSERT_TRUE(waitFor([&] { return handler.calls() >= 1; }));
    // Holding the alarm lock keeps the count still while it is read and
    // changed, however long this thread is held up: at most one alarm taken
    // before the change may still be on its way to the handler, and after
    // the change exactly two more follow.
    int beforeChange = 0;
    {
        std::lock_guard<CAlarmTimer::CAlarmLock> lock(CAlarmTimer::alarmLock());
        beforeChange = handler.calls();
        timer.setCycleCount(2);
    }
    ASSERT_TRUE(waitFor([&] { return !timer.isStarted(); }));
    EXPECT_GE(handler.calls(), beforeChange + 2);
    EXPECT_LE(handler.calls(), beforeChange + 3);
}

TEST(AlarmTimerTest, SettersAndNames)
{
    OrxTest::CLogCapture log("AlarmTimerLogger");
    std::unique_ptr<Zub::CAlarmTimerManager> manager(CAlarmTimer::createTimerManager());
    CAlarmTimer first(10, 0, nullptr, manager.get());
    CAlarmTimer second(10, 0, nullptr, manager.get());
    EXPECT_EQ(numberOf(second), numberOf(first) + 1);

    const std::string oldName = first.name();
    first.setName("valve");
    EXPECT_EQ(first.name(), "valve");
    EXPECT_EQ(log.count("Set name of " + oldName + " to valve"), 1);

    first.setInterval(25);
    EXPECT_EQ(first.getInterval(), 25u);
    EXPECT_FALSE(first.isDebugEnabled());
    first.enableDebug(true);
    EXPECT_TRUE(first.isDebugEnabled());
}

TEST(AlarmTimerTest, DefaultNumbersAreUniqueAcrossThreads)
{
    std::mutex mutex;
    std::set<unsigned int> numbers;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                CAlarmTimer timer(10, 1);
                const unsigned int number = numberOf(timer);
                std::lock_guard<std::mutex> lock(mutex);
                numbers.insert(number);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(numbers.size(), 100u);
}
