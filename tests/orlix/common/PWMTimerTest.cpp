// Tests of the software PWM timer: validation, duty cycles, phase timing and
// pulse trains. Phase timing runs on a clock that the test steps to each due
// time the timer arms: every switch then carries the exact time of its
// alarm, however late the machine runs the timer's thread, and a phase armed
// long, short or lost shows in those times.
#include "orlix/common/PWMTimer.h"

#include "tests/support/LogCapture.h"
#include "tests/support/SteppedAlarmClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Orx::CPWMTimer;
using OrxTest::CSteppedAlarmClock;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Switch
{
    bool on;
    // When it came on the stepped clock, in ms since the clock was made
    // (CTimedPWM only).
    long long at_ms;

    bool operator==(const Switch& other) const { return on == other.on && at_ms == other.at_ms; }
};

std::ostream& operator<<(std::ostream& out, const Switch& s)
{
    return out << (s.on ? "on@" : "off@") << s.at_ms;
}

class CRecorder : public Orx::IPWMAlarmHandler
{
public:
    // The switches carry the time of this clock; none: 0.
    explicit CRecorder(const CSteppedAlarmClock* clock = nullptr) : m_clock(clock) {}

    void onCycleDurationExpired(CPWMTimer* timer) override { record(true, timer); }
    void onOnDurationExpired(CPWMTimer* timer) override { record(false, timer); }

    // From the timer's thread as an alarm is over (CTimedPWM only).
    void alarmEnded()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_alarms;
        m_changed.notify_all();
    }

    // The handler of the n-th switch (from 1) waits until release().
    void holdAtSwitch(size_t n)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holdAt = n;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holdAt = 0;
        m_changed.notify_all();
    }

    // Waits until at least n switches were recorded.
    bool waitFor(size_t n, std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_switches.size() >= n; });
    }
    // Waits until at least n alarms were over.
    bool waitForAlarms(size_t n, std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_alarms >= n; });
    }

    std::vector<Switch> switches() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_switches;
    }

    CPWMTimer* lastTimer() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_timer;
    }

private:
    void record(bool on, CPWMTimer* timer)
    {
        const long long at_ms =
            m_clock ? std::chrono::duration_cast<std::chrono::milliseconds>(m_clock->sinceStart()).count() : 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_switches.push_back({on, at_ms});
        m_timer = timer;
        m_changed.notify_all();
        const size_t n = m_switches.size();
        m_changed.wait(lock, [&] { return m_holdAt != n; });
    }

    const CSteppedAlarmClock* m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_holdAt = 0;
    size_t m_alarms = 0;
    std::vector<Switch> m_switches;
    CPWMTimer* m_timer = nullptr;
};

// A PWM timer on a stepped clock that tells its recorder when each alarm is
// over.
class CTimedPWM : public CPWMTimer
{
public:
    CTimedPWM(std::shared_ptr<CSteppedAlarmClock> clock, CRecorder* recorder)
        : CPWMTimer(recorder, nullptr), m_recorder(recorder)
    {
        setClock(std::move(clock));
    }
    CTimedPWM(unsigned int cycle_ms, unsigned int on_ms, std::shared_ptr<CSteppedAlarmClock> clock,
              CRecorder* recorder)
        : CPWMTimer(cycle_ms, on_ms, recorder, nullptr), m_recorder(recorder)
    {
        setClock(std::move(clock));
    }
    ~CTimedPWM() override { stopAndWaitForAlarms(); }

    bool alarm() override
    {
        // Read first: nothing of the timer is touched once its alarm is over.
        CRecorder* recorder = m_recorder;
        const bool result = CPWMTimer::alarm();
        recorder->alarmEnded();
        return result;
    }

private:
    CRecorder* m_recorder;
};

// Moves the clock to the next due time the timer armed, late by lateness,
// and waits until the timer's n-th alarm (from 1) is over.
::testing::AssertionResult stepToAlarm(CSteppedAlarmClock& clock, CRecorder& recorder, size_t n,
                                       Clock::duration lateness = Clock::duration::zero())
{
    const auto due = clock.waitForSleeper();
    if (!due)
        return ::testing::AssertionFailure() << "no alarm armed before alarm " << n;
    clock.advanceTo(*due + lateness);
    if (!recorder.waitForAlarms(n))
        return ::testing::AssertionFailure() << "alarm " << n << " did not come at its due time";
    return ::testing::AssertionSuccess();
}

// Waits until the timer's thread has ended.
bool waitUntilStopped(const CPWMTimer& timer, std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = Clock::now() + timeout;
    while (timer.isStarted()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

void expectRangeError(const std::function<void()>& call, const std::string& text)
{
    OrxTest::CLogCapture log("ExceptionLogger");
    try {
        call();
        ADD_FAILURE() << "no exception, expected: " << text;
    } catch (const std::range_error& e) {
        EXPECT_EQ(e.what(), text);
    }
    EXPECT_EQ(log.count("Exception std::range_error thrown: " + text), 1);
}

TEST(PWMTimerTest, StartRefusesMissingDurations)
{
    CPWMTimer timer;
    expectRangeError([&] { timer.start(); }, "Cycle duration [0ms] not allowed");
    EXPECT_FALSE(timer.isStarted());

    // On-duration above the cycle, given to the constructor, is refused by start.
    CPWMTimer inverted(100, 200, nullptr, nullptr);
    expectRangeError([&] { inverted.start(); }, "Cycle duration [100] less than on-duration[200].");
    EXPECT_FALSE(inverted.isStarted());
}

TEST(PWMTimerTest, NamesItselfWhenBuiltWithDurations)
{
    CPWMTimer timer(500, 100, nullptr, nullptr);
    EXPECT_EQ(timer.name(), "Orx::CPWMTimer");
    EXPECT_EQ(timer.cycleDuration_ms(), 500u);
    EXPECT_EQ(timer.onDuration_ms(), 100u);
    EXPECT_EQ(timer.getInterval(), 400u);  // an off phase comes first
}

TEST(PWMTimerTest, SettersValidateAgainstTheOtherDuration)
{
    CPWMTimer timer;
    timer.setCycleDuration(500);
    expectRangeError([&] { timer.setOnDuration(600); },
                     "Cycle duration [500] less than on-duration[600].");
    EXPECT_EQ(timer.onDuration_ms(), 0u);
    timer.setOnDuration(500);  // equal passes
    EXPECT_EQ(timer.onDuration_ms(), 500u);

    timer.setOnDuration(300);
    expectRangeError([&] { timer.setCycleDuration(200); },
                     "Cycle duration [200] less than on-duration[300].");
    EXPECT_EQ(timer.cycleDuration_ms(), 500u);
    expectRangeError([&] { timer.setCycleDuration(0); }, "Cycle duration [0ms] not allowed");
    EXPECT_EQ(timer.cycleDuration_ms(), 500u);
}

TEST(PWMTimerTest, DutyCycle)
{
    const struct
    {
        const char* name;
        unsigned cycle;
        unsigned percent;
        bool safe;
        unsigned expectedOn;
    } cases[] = {
        {"quarter", 1000, 25, false, 250},
        {"full", 1000, 100, false, 1000},
        {"zero", 1000, 0, false, 0},
        {"limited", 1000, 150, true, 1000},
        {"limited huge", 1000, std::numeric_limits<unsigned>::max(), true, 1000},
        {"truncated", 10, 33, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPWMTimer timer;
        timer.setCycleDuration(c.cycle);
        if (c.safe)
            timer.safeSetPWMDutyCycle(c.percent);
        else
            timer.setPWMDutyCycle(c.percent);
        EXPECT_EQ(timer.onDuration_ms(), c.expectedOn);
    }

    CPWMTimer timer;
    timer.setCycleDuration(1000);
    timer.setOnDuration(100);
    expectRangeError([&] { timer.setPWMDutyCycle(150); },
                     "Cycle duration [1000] less than on-duration[1500].");
    // 4294968 * 1000 wraps in 32 bits to 704 (7 ms); it must fail instead.
    expectRangeError([&] { timer.setPWMDutyCycle(4294968); },
                     "Cycle duration [1000] less than on-duration[42949680].");
    EXPECT_EQ(timer.onDuration_ms(), 100u);
}

TEST(PWMTimerTest, PulseTrainSwitchesAndStopsItself)
{
    auto clock = std::make_shared<CSteppedAlarmClock>();
    CRecorder recorder(clock.get());
    CTimedPWM timer(clock, &recorder);
    timer.triggerPulse(100, 3, 400);
    EXPECT_EQ(timer.cycleDuration_ms(), 500u);
    EXPECT_EQ(timer.onDuration_ms(), 100u);

    // The first on phase begins at once; each later switch one phase after
    // the one before.
    ASSERT_TRUE(recorder.waitForAlarms(1));
    for (size_t n = 2; n <= 6; ++n)
        ASSERT_TRUE(stepToAlarm(*clock, recorder, n));
    ASSERT_TRUE(waitUntilStopped(timer));
    EXPECT_EQ(recorder.switches(), (std::vector<Switch>{{true, 0}, {false, 100}, {true, 500}, {false, 600},
                                                        {true, 1000}, {false, 1100}}));
    EXPECT_EQ(recorder.lastTimer(), &timer);
}

TEST(PWMTimerTest, RunsOnAndOffPhasesOfEveryCycle)
{
    auto clock = std::make_shared<CSteppedAlarmClock>();
    CRecorder recorder(clock.get());
    CTimedPWM timer(200, 50, clock, &recorder);
    timer.start();
    // The third alarm comes 5 ms late: the phase it begins counts from it.
    for (size_t n = 1; n <= 6; ++n)
        ASSERT_TRUE(stepToAlarm(*clock, recorder, n, n == 3 ? 5ms : 0ms));
    timer.stop();

    // An off phase of cycle - on comes first, then on 50 / off 150 alternate.
    EXPECT_EQ(recorder.switches(), (std::vector<Switch>{{true, 150}, {false, 200}, {true, 355}, {false, 405},
                                                        {true, 555}, {false, 605}}));
}

TEST(PWMTimerTest, NewDurationsApplyFromTheNextPhase)
{
    auto clock = std::make_shared<CSteppedAlarmClock>();
    CRecorder recorder(clock.get());
    CTimedPWM timer(clock, &recorder);
    timer.setCycleDuration(100);
    timer.setOnDuration(20);
    // The durations change while the first on phase of 20 ms runs: its
    // switch is held until they are set.
    recorder.holdAtSwitch(1);
    timer.start();
    ASSERT_TRUE(recorder.waitFor(1));
    timer.setCycleDuration(400);
    timer.setOnDuration(300);
    recorder.release();
    for (size_t n = 2; n <= 5; ++n)
        ASSERT_TRUE(stepToAlarm(*clock, recorder, n));
    timer.stop();
    // The running on phase keeps its 20 ms; from the next phase on the new
    // values rule: off 100, on 300.
    EXPECT_EQ(recorder.switches(),
              (std::vector<Switch>{{true, 0}, {false, 20}, {true, 120}, {false, 420}, {true, 520}}));
}

TEST(PWMTimerTest, StoppedDuringOnPhaseRestartsWithSwitchOff)
{
    CRecorder recorder;
    CPWMTimer timer(&recorder, nullptr);
    timer.setCycleDuration(1000);
    timer.setOnDuration(500);
    // Stopped while the switch-on runs: the on phase has begun and cannot
    // end before the stop, however late this thread runs.
    recorder.holdAtSwitch(1);
    timer.start();
    ASSERT_TRUE(recorder.waitFor(1));
    timer.stop();
    recorder.release();
    ASSERT_TRUE(waitUntilStopped(timer));
    EXPECT_EQ(recorder.switches().size(), 1u);

    timer.start();
    ASSERT_TRUE(recorder.waitFor(2));
    timer.stop();
    const std::vector<Switch> s = recorder.switches();
    EXPECT_TRUE(s[0].on);
    EXPECT_FALSE(s[1].on);
}

TEST(PWMTimerTest, SwitchesOutsideTheProcessWideAlarmLock)
{
    CRecorder recorder;
    CPWMTimer timer(&recorder, nullptr);
    Zub::CAlarmTimer::alarmLock().lock();
    timer.triggerPulse(10, 1, 10);
    const bool switched = recorder.waitFor(2);
    Zub::CAlarmTimer::alarmLock().unlock();
    EXPECT_TRUE(switched);
    EXPECT_TRUE(waitUntilStopped(timer));
}

// Counts the phase changes of a timer without handler.
class CCountingTimer : public CPWMTimer
{
public:
    using CPWMTimer::CPWMTimer;
    // The alarms call the overrides below.
    ~CCountingTimer() override { stopAndWaitForAlarms(); }
    std::atomic<int> ons{0};
    std::atomic<int> offs{0};

protected:
    void onCycleDurationExpired() override
    {
        CPWMTimer::onCycleDurationExpired();
        ++ons;
    }
    void onOnDurationExpired() override
    {
        CPWMTimer::onOnDurationExpired();
        ++offs;
    }
};

TEST(PWMTimerTest, RunsWithoutHandler)
{
    CCountingTimer timer;
    timer.triggerPulse(10, 2, 10);
    ASSERT_TRUE(waitUntilStopped(timer));
    EXPECT_EQ(timer.ons.load(), 2);
    EXPECT_EQ(timer.offs.load(), 2);
}

// Blocks in its first switch-on until released, then reads the timer.
class CSlowHandler : public Orx::IPWMAlarmHandler
{
public:
    void onCycleDurationExpired(CPWMTimer* timer) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_entered)
            return;
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released; });
        // The timer is being destroyed meanwhile; it must still be whole.
        m_cycleSeen = timer->cycleDuration_ms();
        m_done = true;
    }
    void onOnDurationExpired(CPWMTimer*) override {}

    bool waitEntered()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_entered; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    bool done() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_done;
    }
    unsigned cycleSeen() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_cycleSeen;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
    bool m_done = false;
    unsigned m_cycleSeen = 0;
};

TEST(PWMTimerTest, DestructorWaitsForARunningHandler)
{
    CSlowHandler handler;
    auto timer = std::make_unique<CPWMTimer>(&handler, nullptr);
    timer->setCycleDuration(1000);
    timer->setOnDuration(500);
    timer->start();
    ASSERT_TRUE(handler.waitEntered());

    // Released well after the alarm timer's own stop has given up waiting.
    std::thread releaser([&] {
        std::this_thread::sleep_for(300ms);
        handler.release();
    });
    timer.reset();
    EXPECT_TRUE(handler.done());
    EXPECT_EQ(handler.cycleSeen(), 1000u);
    releaser.join();
}

// Destroys its timer from the switch-on.
class CSelfDestroyingHandler : public Orx::IPWMAlarmHandler
{
public:
    std::unique_ptr<CPWMTimer> timer;
    std::mutex mutex;
    std::condition_variable destroyed;
    bool gone = false;

    void onCycleDurationExpired(CPWMTimer*) override
    {
        std::unique_ptr<CPWMTimer> doomed;
        {
            std::lock_guard<std::mutex> lock(mutex);
            doomed = std::move(timer);
        }
        doomed.reset();
        std::lock_guard<std::mutex> lock(mutex);
        gone = true;
        destroyed.notify_all();
    }
    void onOnDurationExpired(CPWMTimer*) override {}
};

TEST(PWMTimerTest, HandlerMayDestroyItsTimer)
{
    CSelfDestroyingHandler handler;
    {
        std::lock_guard<std::mutex> lock(handler.mutex);
        handler.timer = std::make_unique<CPWMTimer>(&handler, nullptr);
        handler.timer->triggerPulse(10, 0, 10);
    }
    std::unique_lock<std::mutex> lock(handler.mutex);
    EXPECT_TRUE(handler.destroyed.wait_for(lock, 10s, [&] { return handler.gone; }));
    EXPECT_EQ(handler.timer, nullptr);
}

TEST(PWMTimerTest, RefusedPulseTrainChangesNothing)
{
    CPWMTimer timer;
    timer.setCycleDuration(500);
    timer.setOnDuration(100);
    expectRangeError([&] { timer.triggerPulse(0, 3, 0); }, "Cycle duration [0ms] not allowed");
    expectRangeError(
        [&] { timer.triggerPulse(std::numeric_limits<unsigned>::max(), 1, 1); },
        "Cycle duration [4294967296] exceeds the longest cycle duration [4294967295].");
    EXPECT_EQ(timer.cycleDuration_ms(), 500u);
    EXPECT_EQ(timer.onDuration_ms(), 100u);
    EXPECT_FALSE(timer.isStarted());
}

} // namespace
