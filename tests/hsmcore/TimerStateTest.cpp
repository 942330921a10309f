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

    // Starts the machine, waits until ms passed since Waiting was entered,
    // and steps aside.
    void enterAndStepAsideAfter(int ms)
    {
        ASSERT_TRUE(h.start());
        ASSERT_TRUE(OrxTest::waitFor([&] { return entries.load() == 1; }, 10s));
        const qint64 entry = enteredAt.load();
        ASSERT_TRUE(OrxTest::waitFor([&] { return clock.elapsed() - entry >= ms; }, 10s));
        h.run([&] { toAside->trigger(); });
        ASSERT_TRUE(h.waitActive(aside));
    }

    void reenter()
    {
        h.run([&] { back->trigger(); });
        ASSERT_TRUE(OrxTest::waitFor([&] { return entries.load() == 2; }, 10s));
    }

    // Long enough that stepping aside comes well before the timeout even on
    // a loaded machine.
    static constexpr int kInterval = 3000;
    // Two millisecond clocks compared: each may round down by one.
    static constexpr int kRounding = 2;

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
    build(kInterval, CTimerState::PAUSE_TIMER);
    // Left after 40 % of the interval: at most 60 % is kept.
    ASSERT_NO_FATAL_FAILURE(enterAndStepAsideAfter(kInterval * 4 / 10));
    const int kept = leftAtExit.load();
    EXPECT_LE(kept, kInterval * 6 / 10 + kRounding);
    bool pausedWhileAside = false;
    h.run([&] { pausedWhileAside = waiting->timer().isPaused() && waiting->timer().isActive(); });
    EXPECT_TRUE(pausedWhileAside);

    // Re-entered: the count goes on from what was kept, then times out.
    ASSERT_NO_FATAL_FAILURE(reenter());
    EXPECT_LE(leftAtEntry.load(), kept);
    const qint64 secondEntry = enteredAt.load();
    ASSERT_TRUE(h.waitActive(expired));
    // A timer never fires early: the second visit lasted the time kept.
    EXPECT_GE(expiredAt.load() - secondEntry, leftAtEntry.load() - kRounding);
}

TEST_F(TimerStateTest, StoppedTimerTimesTheFullIntervalOnReentry)
{
    build(kInterval, CTimerState::STOP_TIMER);
    ASSERT_NO_FATAL_FAILURE(enterAndStepAsideAfter(kInterval / 2));
    EXPECT_EQ(leftAtExit.load(), 0);

    ASSERT_NO_FATAL_FAILURE(reenter());
    EXPECT_GT(leftAtEntry.load(), kInterval / 2);
    h.run([&] { waiting->resetTimer(); });
}

TEST_F(TimerStateTest, ResetDropsTheTimeSpent)
{
    build(kInterval, CTimerState::PAUSE_TIMER);
    ASSERT_NO_FATAL_FAILURE(enterAndStepAsideAfter(kInterval / 2));
    ASSERT_LE(leftAtExit.load(), kInterval / 2 + kRounding);

    h.run([&] { waiting->resetTimer(); });
    ASSERT_NO_FATAL_FAILURE(reenter());
    EXPECT_GT(leftAtEntry.load(), kInterval / 2);
}

} // namespace
