#include "hsmcore/TimerState.h"

#include "hsmcore/ManualTransition.h"
#include "hsmcore/StateMachine.h"
#include "platform/timerkit/PausableQTimer.h"
#include "tests/hsmcore/MachineHarness.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace std::chrono_literals;
using OrxTest::CMachineHarness;
using QtOrlix::CManualTransition;
using QtOrlix::CStateEx;
using QtOrlix::CTimerState;

namespace {

// Waiting (a timer state) -(time up)-> Expired; Waiting <-(manual)-> Aside.
// The timer's remaining time is read on the machine's thread right after
// each entry and exit.
class TimerStateTest : public ::testing::Test
{
protected:
    void build(int intervalMs, CTimerState::eStateExitTimerAction action)
    {
        waiting = new CTimerState(QStringLiteral("Waiting"), h.machine);
        waiting->setInterval(intervalMs);
        waiting->setExitTimerAction(action);
        expired = new CStateEx(QStringLiteral("Expired"), h.machine);
        aside = new CStateEx(QStringLiteral("Aside"), h.machine);
        waiting->addActivityFinishedTransition(expired);
        toAside = waiting->addManualTransition(aside);
        back = aside->addManualTransition(waiting);
        h.machine->setInitialState(waiting);
        QObject::connect(waiting, &CStateEx::entered, [this](QEvent*) {
            leftAtEntry = waiting->timer().remainingTime();
            enteredAt = clock.elapsed();
            ++entries;
        });
        QObject::connect(waiting, &CStateEx::exited, [this](QEvent*) {
            leftAtExit = waiting->timer().remainingTime();
            ++exits;
        });
        QObject::connect(expired, &CStateEx::entered, [this](QEvent*) { expiredAt = clock.elapsed(); });
        clock.start();
    }

    CMachineHarness h;
    CTimerState* waiting = nullptr;
    CStateEx* expired = nullptr;
    CStateEx* aside = nullptr;
    CManualTransition* toAside = nullptr;
    CManualTransition* back = nullptr;
    QElapsedTimer clock;
    std::atomic<int> leftAtEntry{-1};
    std::atomic<int> leftAtExit{-1};
    std::atomic<qint64> enteredAt{0};
    std::atomic<qint64> expiredAt{0};
    std::atomic<int> entries{0};
    std::atomic<int> exits{0};
};

TEST_F(TimerStateTest, LeavesItselfWhenTheTimeIsUp)
{
    build(50, CTimerState::STOP_TIMER);
    EXPECT_EQ(waiting->interval(), 50);
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.waitActive(expired));
    EXPECT_FALSE(waiting->timer().isActive());
}

TEST_F(TimerStateTest, PausedTimerContinuesWithTheRemainingTimeOnReentry)
{
    const int interval = 2000;
    build(interval, CTimerState::PAUSE_TIMER);
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(OrxTest::waitFor([&] { return entries.load() == 1; }, 10s));

    // Leave after 40 % of the interval: at most 60 % is kept (give or take
    // the millisecond rounding of two clocks).
    const qint64 firstEntry = enteredAt.load();
    ASSERT_TRUE(OrxTest::waitFor([&] { return clock.elapsed() - firstEntry >= interval * 4 / 10; }, 10s));
    h.run([&] { toAside->trigger(); });
    ASSERT_TRUE(h.waitActive(aside));
    const int kept = leftAtExit.load();
    EXPECT_LE(kept, interval * 6 / 10 + 2);
    bool pausedWhileAside = false;
    h.run([&] { pausedWhileAside = waiting->timer().isPaused() && waiting->timer().isActive(); });
    EXPECT_TRUE(pausedWhileAside);

    // Re-entered: the count goes on from what was kept, then times out.
    h.run([&] { back->trigger(); });
    ASSERT_TRUE(OrxTest::waitFor([&] { return entries.load() == 2; }, 10s));
    EXPECT_LE(leftAtEntry.load(), kept);
    const qint64 secondEntry = enteredAt.load();
    ASSERT_TRUE(h.waitActive(expired));
    // A timer never fires early: the second visit lasted the time kept.
    EXPECT_GE(expiredAt.load() - secondEntry, leftAtEntry.load() - 2);
}

TEST_F(TimerStateTest, StoppedTimerTimesTheFullIntervalOnReentry)
{
    const int interval = 2000;
    build(interval, CTimerState::STOP_TIMER);
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(OrxTest::waitFor([&] { return entries.load() == 1; }, 10s));
    const qint64 firstEntry = enteredAt.load();
    ASSERT_TRUE(OrxTest::waitFor([&] { return clock.elapsed() - firstEntry >= interval / 2; }, 10s));
    h.run([&] { toAside->trigger(); });
    ASSERT_TRUE(h.waitActive(aside));
    EXPECT_EQ(leftAtExit.load(), 0);

    h.run([&] { back->trigger(); });
    ASSERT_TRUE(OrxTest::waitFor([&] { return entries.load() == 2; }, 10s));
    EXPECT_GT(leftAtEntry.load(), interval / 2);
    h.run([&] { waiting->resetTimer(); });
}

TEST_F(TimerStateTest, ResetDropsTheTimeSpent)
{
    const int interval = 2000;
    build(interval, CTimerState::PAUSE_TIMER);
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(OrxTest::waitFor([&] { return entries.load() == 1; }, 10s));
    const qint64 firstEntry = enteredAt.load();
    ASSERT_TRUE(OrxTest::waitFor([&] { return clock.elapsed() - firstEntry >= interval / 2; }, 10s));
    h.run([&] { toAside->trigger(); });
    ASSERT_TRUE(h.waitActive(aside));
    ASSERT_LE(leftAtExit.load(), interval / 2 + 2);

    h.run([&] { waiting->resetTimer(); });
    h.run([&] { back->trigger(); });
    ASSERT_TRUE(OrxTest::waitFor([&] { return entries.load() == 2; }, 10s));
    EXPECT_GT(leftAtEntry.load(), interval / 2);
}

} // namespace
