/*
 * Checks that the timer is precise from construction and keeps ticking at its interval, driven on
 * a worker thread.
 */
#include "platform/timerkit/QtPreciseTimer.h"

#include "tests/support/QtWorker.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace std::chrono_literals;

TEST(QtPreciseTimerTest, IsAPreciseRepeatingTimer)
{
    OrxTest::CQtWorker worker;
    auto* timer = new QtOrlix::CQtPreciseTimer;
    EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
    std::atomic<int> ticks{0};
    QObject::connect(timer, &QTimer::timeout, [&] { ++ticks; });
    worker.adopt(timer);
    worker.run([&] {
        timer->setInterval(10);
        timer->setSingleShot(false);
        timer->start();
    });
    // Three ticks can only come from a repeating timer; a single shot would stop at one.
    EXPECT_TRUE(OrxTest::waitFor([&] { return ticks.load() >= 3; }, 10s));
    // The timer is deleted on its own thread, before the ticks its lambda refers to go out of
    // scope.
    worker.run([&] {
        EXPECT_EQ(timer->interval(), 10);
        timer->stop();
        delete timer;
    });
}
