/*
 * Checks a single-shot timer that can be paused and continued: the interval, remaining time and
 * state it reports, and when its timeout comes. SetUp hands the timer to a worker thread; from
 * then on the tests reach it through worker.run() or the call() helpers, while the test thread
 * watches an atomic count of timeouts. Waits for a timeout that must come are long, those showing
 * that none comes are short.
 */
#include "platform/timerkit/PausableQTimer.h"

#include "tests/support/QtWorker.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <memory>

using QtOrlix::CPausableQTimer;
using namespace std::chrono_literals;

namespace {

// The timer lives in a worker thread with an event loop; every call to it is
// made on that thread.
class PausableQTimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        timer = new CPausableQTimer;
        // Without a context object the lambda runs on the thread that emits the signal, here the
        // worker. That is why timeouts is atomic.
        QObject::connect(timer, &CPausableQTimer::timeout, [this] { ++timeouts; });
        worker.adopt(timer);
    }

    void TearDown() override
    {
        // A running timer has to be stopped and deleted on its own thread. Doing it here also ends
        // the counting before the fixture's members are destroyed.
        worker.run([this] { delete timer; });
    }

    // Runs fn on the worker and brings its result back. fn writes to a local by reference, so this
    // relies on run() returning only after fn is done; R needs a default value.
    template <class R, class Fn>
    R call(Fn fn)
    {
        R result{};
        worker.run([&] { result = fn(); });
        return result;
    }

    bool isActive() { return call<bool>([this] { return timer->isActive(); }); }
    int remaining() { return call<int>([this] { return timer->remainingTime(); }); }

    // Starts the timer and waits on the test side until at least ms passed.
    void startAndLetRun(int intervalMs, int ms)
    {
        QElapsedTimer since;
        worker.run([&] {
            timer->setInterval(intervalMs);
            timer->start(CPausableQTimer::START_FULL_INTERVAL);
            // Started after the timer, so the timer has run at least as long as this clock shows:
            // when it reads 1200 ms, a 3000 ms timer has at most 1800 ms left.
            since.start();
        });
        ASSERT_TRUE(OrxTest::waitFor([&] { return since.elapsed() >= ms; }));
    }

    OrxTest::CQtWorker worker;
    CPausableQTimer* timer = nullptr;
    std::atomic<int> timeouts{0};
};

TEST_F(PausableQTimerTest, FullStartTimesOutOnceAndEndsInactive)
{
    worker.run([this] {
        timer->setInterval(30);
        timer->start(CPausableQTimer::START_FULL_INTERVAL);
    });
    EXPECT_EQ(call<int>([this] { return timer->interval(); }), 30);
    ASSERT_TRUE(OrxTest::waitFor([this] { return timeouts.load() == 1; }, 10s));
    EXPECT_FALSE(isActive());
    // An inactive timer reports 0 here, not the -1 that QTimer gives.
    EXPECT_EQ(remaining(), 0);
    // Single-shot: no second timeout follows.
    EXPECT_FALSE(OrxTest::waitFor([this] { return timeouts.load() > 1; }, 200ms));
}

TEST_F(PausableQTimerTest, PausedTimerIsArmedKeepsItsTimeAndContinues)
{
    startAndLetRun(3000, 1200);
    worker.run([this] { timer->pause(); });

    // Paused after at least 40 %: at most 60 % is left (give or take the
    // millisecond rounding of two clocks), and it stays put.
    const int left = remaining();
    EXPECT_LE(left, 1800 + 2);
    EXPECT_TRUE(isActive());
    EXPECT_TRUE(call<bool>([this] { return timer->isPaused(); }));
    EXPECT_FALSE(OrxTest::waitFor([this] { return timeouts.load() > 0; }, 100ms));
    EXPECT_EQ(remaining(), left);

    // Continuing counts down from what was kept, not from the interval.
    int leftAfterContinue = -1;
    // Both calls run in one go on the worker, so its event loop cannot deliver the timeout between
    // them.
    worker.run([&] {
        timer->start(CPausableQTimer::CONTINUE_PAUSED);
        leftAfterContinue = timer->remainingTime();
    });
    EXPECT_LE(leftAfterContinue, left);
    EXPECT_FALSE(call<bool>([this] { return timer->isPaused(); }));
    ASSERT_TRUE(OrxTest::waitFor([this] { return timeouts.load() == 1; }, 10s));
    EXPECT_FALSE(isActive());
}

TEST_F(PausableQTimerTest, FullStartOfAPausedTimerDropsTheKeptTime)
{
    startAndLetRun(3000, 1000);
    worker.run([this] { timer->pause(); });
    const int left = remaining();
    ASSERT_LE(left, 2000 + 2);

    const int afterFullStart = call<int>([this] {
        timer->start(CPausableQTimer::START_FULL_INTERVAL);
        return timer->remainingTime();
    });
    // At most about 2000 ms were kept, while a fresh start has nearly all of the 3000 ms ahead of
    // it.
    EXPECT_GT(afterFullStart, left);
    EXPECT_FALSE(call<bool>([this] { return timer->isPaused(); }));
    worker.run([this] { timer->stop(); });
}

TEST_F(PausableQTimerTest, StopDisarmsAndTheNextContinueRunsTheFullInterval)
{
    startAndLetRun(3000, 1000);
    worker.run([this] {
        timer->pause();
        timer->stop();
    });
    EXPECT_FALSE(isActive());
    EXPECT_EQ(remaining(), 0);

    // Nothing is kept after stop(): "continue" starts from the full interval.
    const int afterContinue = call<int>([this] {
        timer->start(CPausableQTimer::CONTINUE_PAUSED);
        return timer->remainingTime();
    });
    // At most 2000 ms were left at the pause, so more than that can only come from the full
    // interval.
    EXPECT_GT(afterContinue, 2000);
    worker.run([this] { timer->stop(); });
    EXPECT_FALSE(OrxTest::waitFor([this] { return timeouts.load() > 0; }, 100ms));
}

TEST_F(PausableQTimerTest, StoppedTimerNeverTimesOut)
{
    // Start and stop happen in one call on the worker, so the 20 ms timeout has no chance to be
    // delivered in between. The wait below is ten times the interval.
    worker.run([this] {
        timer->setInterval(20);
        timer->start(CPausableQTimer::START_FULL_INTERVAL);
        timer->stop();
    });
    EXPECT_FALSE(OrxTest::waitFor([this] { return timeouts.load() > 0; }, 200ms));
    EXPECT_FALSE(isActive());
}

TEST_F(PausableQTimerTest, PauseOfAnIdleTimerDoesNothing)
{
    worker.run([this] {
        timer->setInterval(5000);
        timer->pause();
    });
    EXPECT_FALSE(isActive());
    EXPECT_FALSE(call<bool>([this] { return timer->isPaused(); }));
    EXPECT_EQ(remaining(), 0);
}

// Modes other than "continue" start the full interval, even on a paused timer.
TEST_F(PausableQTimerTest, UnknownStartModeStartsTheFullInterval)
{
    startAndLetRun(3000, 1000);
    worker.run([this] { timer->pause(); });
    const int left = remaining();
    const int afterStart = call<int>([this] {
        // 7 stands for a mode the timer does not know.
        timer->start(static_cast<CPausableQTimer::eStartMode>(7));
        return timer->remainingTime();
    });
    EXPECT_GT(afterStart, left);
    EXPECT_TRUE(isActive());
    worker.run([this] { timer->stop(); });
}

TEST_F(PausableQTimerTest, NewIntervalAppliesFromTheNextFullStart)
{
    worker.run([this] {
        timer->setInterval(60000);
        timer->start(CPausableQTimer::START_FULL_INTERVAL);
        // Changes the interval of a running timer; the countdown of 60000 ms must go on unchanged,
        // which the remaining time below shows.
        timer->setInterval(10);
    });
    EXPECT_GT(remaining(), 10);
    worker.run([this] { timer->start(CPausableQTimer::START_FULL_INTERVAL); });
    EXPECT_TRUE(OrxTest::waitFor([this] { return timeouts.load() == 1; }, 10s));
}

// Callers connect the timeout by its signature text as well.
TEST_F(PausableQTimerTest, TimeoutIsConnectableBySignature)
{
    std::atomic<bool> sentinelGone{false};
    auto* sentinel = new QObject;
    QObject::connect(sentinel, &QObject::destroyed, [&] { sentinelGone = true; });
    // The text form is looked up at run time, so a wrong signature fails here and not in the
    // compiler. The sentinel deletes itself on the timeout, and its destroyed signal sets the
    // flag.
    ASSERT_TRUE(QObject::connect(timer, SIGNAL(timeout()), sentinel, SLOT(deleteLater())));
    worker.adopt(sentinel);
    worker.run([this] {
        timer->setInterval(10);
        timer->start(CPausableQTimer::START_FULL_INTERVAL);
    });
    EXPECT_TRUE(OrxTest::waitFor([&] { return sentinelGone.load(); }, 10s));
}

} // namespace
