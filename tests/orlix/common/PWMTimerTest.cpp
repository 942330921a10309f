// Tests of the software PWM timer: validation, duty cycles, phase timing and
// pulse trains.
#include "orlix/common/PWMTimer.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Orx::CPWMTimer;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Generous bounds: alarms never come early (allowing for clock granularity),
// but may come late on a loaded machine.
constexpr long kEarly = 5;
constexpr long kLate = 250;

struct Switch
{
    bool on;
    long at_ms;  // since the recorder's start
};

class CRecorder : public Orx::IPWMAlarmHandler
{
public:
    void onCycleDurationExpired(CPWMTimer* timer) override { record(true, timer); }
    void onOnDurationExpired(CPWMTimer* timer) override { record(false, timer); }

    void restartClock()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_start = Clock::now();
    }

    // Waits until at least n switches were recorded.
    bool waitFor(size_t n, std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_switches.size() >= n; });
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
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start);
        m_switches.push_back({on, static_cast<long>(elapsed.count())});
        m_timer = timer;
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Clock::time_point m_start = Clock::now();
    std::vector<Switch> m_switches;
    CPWMTimer* m_timer = nullptr;
};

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
    CRecorder recorder;
    CPWMTimer timer(&recorder, nullptr);
    recorder.restartClock();
    timer.triggerPulse(100, 3, 400);
    EXPECT_EQ(timer.cycleDuration_ms(), 500u);
    EXPECT_EQ(timer.onDuration_ms(), 100u);

    ASSERT_TRUE(recorder.waitFor(6));
    ASSERT_TRUE(waitUntilStopped(timer));
    const std::vector<Switch> s = recorder.switches();
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(recorder.lastTimer(), &timer);
    const long expectedAt[] = {0, 100, 500, 600, 1000, 1100};
    for (size_t i = 0; i < s.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s[i].on, i % 2 == 0);
        // Each phase is measured from the switch that began it, so no switch
        // comes before its place in the train. A switch stamped late by a
        // delayed handler shortens the next gap as stamped, so the lower
        // bound is checked on the time since the start, not on the gap.
        EXPECT_GE(s[i].at_ms, expectedAt[i] - kEarly);
        if (i > 0) {
            EXPECT_LE(s[i].at_ms - s[i - 1].at_ms, expectedAt[i] - expectedAt[i - 1] + kLate);
        }
    }
    EXPECT_LE(s[0].at_ms, kLate);  // the first on phase begins at once
}

TEST(PWMTimerTest, RunsOnAndOffPhasesOfEveryCycle)
{
    CRecorder recorder;
    CPWMTimer timer(200, 50, &recorder, nullptr);
    recorder.restartClock();
    timer.start();
    ASSERT_TRUE(recorder.waitFor(6));
    timer.stop();
    const std::vector<Switch> s = recorder.switches();

    // An off phase of cycle - on comes first, then on 50 / off 150 alternate.
    ASSERT_GE(s.size(), 6u);
    EXPECT_TRUE(s[0].on);
    EXPECT_GE(s[0].at_ms, 150 - kEarly);
    for (size_t i = 1; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s[i].on, i % 2 == 0);
        const long gap = s[i].at_ms - s[i - 1].at_ms;
        const long expected = s[i].on ? 150 : 50;
        EXPECT_GE(gap, expected - kEarly);
        EXPECT_LE(gap, expected + kLate);
    }
}

TEST(PWMTimerTest, NewDurationsApplyFromTheNextPhase)
{
    CRecorder recorder;
    CPWMTimer timer(&recorder, nullptr);
    timer.setCycleDuration(100);
    timer.setOnDuration(20);
    timer.start();
    ASSERT_TRUE(recorder.waitFor(1));  // on phase running
    timer.setCycleDuration(400);
    timer.setOnDuration(300);
    ASSERT_TRUE(recorder.waitFor(5));
    timer.stop();
    const std::vector<Switch> s = recorder.switches();
    // From the third switch on, the new values rule: on 300, off 100.
    for (size_t i = 3; i < 5; ++i) {
        SCOPED_TRACE(i);
        const long gap = s[i].at_ms - s[i - 1].at_ms;
        const long expected = s[i].on ? 100 : 300;
        EXPECT_GE(gap, expected - kEarly);
        EXPECT_LE(gap, expected + kLate);
    }
}

TEST(PWMTimerTest, StoppedDuringOnPhaseRestartsWithSwitchOff)
{
    CRecorder recorder;
    CPWMTimer timer(&recorder, nullptr);
    timer.setCycleDuration(1000);
    timer.setOnDuration(500);
    timer.start();
    ASSERT_TRUE(recorder.waitFor(1));
    timer.stop();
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
