#include "hsmcore/StateWithDoActivity.h"

#include "hsmcore/ManualTransition.h"
#include "hsmcore/StateMachine.h"
#include "tests/hsmcore/MachineHarness.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtMessageCapture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStateMachine>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using OrxTest::CLogCapture;
using OrxTest::CMachineHarness;
using QtOrlix::CManualTransition;
using QtOrlix::CStateEx;
using QtOrlix::CStateMachine;
using QtOrlix::CStateWithDoActivity;

namespace {

const char* const kNotRegisteredWarning =
    "Added QStateWithDoActivity to QStateMachine - use QStateMachineWithDoActivities instead.";

// Pumping (with a do-activity) and Idle, switched by manual transitions.
class DoActivityTest : public ::testing::Test
{
protected:
    void build(int intervalMs)
    {
        pumping = new CStateWithDoActivity(QStringLiteral("Pumping"), h.machine, intervalMs);
        idle = new CStateEx(QStringLiteral("Idle"), h.machine);
        toIdle = pumping->addManualTransition(idle);
        toPumping = idle->addManualTransition(pumping);
        h.machine->setInitialState(pumping);
        QObject::connect(pumping, &CStateWithDoActivity::doActivity, [this] {
            std::lock_guard<std::mutex> lock(tickMutex);
            tickTimes.push_back(clock.elapsed());
        });
        QObject::connect(pumping, &CStateEx::entered, [this](QEvent*) { ++entries; });
        clock.start();
    }

    int ticks()
    {
        std::lock_guard<std::mutex> lock(tickMutex);
        return static_cast<int>(tickTimes.size());
    }

    CMachineHarness h;
    CStateWithDoActivity* pumping = nullptr;
    CStateEx* idle = nullptr;
    CManualTransition* toIdle = nullptr;
    CManualTransition* toPumping = nullptr;
    QElapsedTimer clock;
    std::mutex tickMutex;
    std::vector<qint64> tickTimes;
    std::atomic<int> entries{0};
};

TEST_F(DoActivityTest, TicksAtItsIntervalWhileActive)
{
    build(40);
    EXPECT_EQ(pumping->intervalMsecs(), 40);
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(OrxTest::waitFor([this] { return ticks() >= 4; }, 10s));

    // A timer never fires early: the fourth tick comes four intervals or
    // more after the clock started, which was before the state was entered.
    // (Late ticks may bunch up, so the gaps between ticks say nothing.)
    qint64 fourth = 0;
    {
        std::lock_guard<std::mutex> lock(tickMutex);
        fourth = tickTimes[3];
    }
    EXPECT_GE(fourth, 4 * 40 - 2);

    h.run([this] { toIdle->trigger(); });
    ASSERT_TRUE(h.waitActive(idle));
    const int afterExit = ticks();
    EXPECT_FALSE(OrxTest::waitFor([&] { return ticks() > afterExit; }, 200ms));
}

TEST_F(DoActivityTest, CrossThreadStopSilencesItAndReentryResumes)
{
    CLogCapture log("StateMachineLogger");
    build(20);
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(OrxTest::waitFor([this] { return ticks() >= 2; }, 10s));

    h.machine->stop();   // the test thread is not the machine's thread
    EXPECT_EQ(log.count("Pumping->stop()"), 1);
    ASSERT_TRUE(OrxTest::waitFor([&] { return h.stopped.load() == 1; }, 10s));
    // The queued timer stop ran in the machine's thread; a tick may come
    // until it has.
    ASSERT_TRUE(OrxTest::waitFor([&] { return log.count("Pumping->stopTimer()") == 1; }, 10s));
    const int atStop = ticks();
    EXPECT_FALSE(OrxTest::waitFor([&] { return ticks() > atStop; }, 200ms));

    // A restart enters Pumping again: entered() arrives and ticks resume.
    const int entriesBefore = entries.load();
    ASSERT_TRUE(h.start());
    EXPECT_TRUE(OrxTest::waitFor([&] { return entries.load() == entriesBefore + 1; }, 10s));
    EXPECT_TRUE(OrxTest::waitFor([&] { return ticks() >= atStop + 2; }, 10s));
}

TEST_F(DoActivityTest, DisablingWhileActiveStopsAtOnceEnablingWaitsForEntry)
{
    build(20);
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(OrxTest::waitFor([this] { return ticks() >= 1; }, 10s));

    h.run([this] { pumping->enableDoActivity(false); });
    const int afterDisable = ticks();
    EXPECT_FALSE(OrxTest::waitFor([&] { return ticks() > afterDisable; }, 150ms));

    // Re-enabled while inactive: nothing until the state is entered again.
    h.run([this] { toIdle->trigger(); });
    ASSERT_TRUE(h.waitActive(idle));
    h.run([this] { pumping->enableDoActivity(true); });
    EXPECT_FALSE(OrxTest::waitFor([&] { return ticks() > afterDisable; }, 150ms));
    h.run([this] { toPumping->trigger(); });
    EXPECT_TRUE(OrxTest::waitFor([&] { return ticks() > afterDisable; }, 10s));
}

TEST_F(DoActivityTest, DisabledStateStaysSilentOnEntry)
{
    build(20);
    pumping->enableDoActivity(false);
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(OrxTest::waitFor([this] { return entries.load() == 1; }, 10s));
    EXPECT_FALSE(OrxTest::waitFor([&] { return ticks() > 0; }, 150ms));
}

TEST_F(DoActivityTest, DoActivityCallsTheConnectedSlot)
{
    build(20);
    OrxTest::CProbe* probe = h.probe();
    pumping->setDoActivity(probe, SLOT(onDoActivity()));
    ASSERT_TRUE(h.start());
    EXPECT_TRUE(h.waitRecorded("slot onDoActivity", 2));
}

TEST(StateWithDoActivityTest, RegistersWithTheMachineThroughItsParents)
{
    CLogCapture log("StateMachineLogger");
    OrxTest::CQtMessageCapture qtMessages;
    OrxTest::qtApplication();
    CStateMachine machine;
    auto* outer = new CStateEx(QStringLiteral("Outer"), &machine);
    new CStateWithDoActivity(QStringLiteral("Nested"), QState::ParallelStates, outer, 100);
    EXPECT_EQ(log.count("Create Nested"), 1);
    EXPECT_EQ(log.count("Add DoActivity Nested"), 1);
    EXPECT_TRUE(qtMessages.all().empty());
}

TEST(StateWithDoActivityTest, OutsideAnExtendedMachineItWarnsAndIsNotStopped)
{
    CLogCapture log("StateMachineLogger");
    OrxTest::qtApplication();
    OrxTest::CQtMessageCapture qtMessages;

    // A nested parent not (yet) under an extended machine.
    CStateMachine machine;
    auto* detached = new QState;
    auto* nested = new CStateWithDoActivity(QStringLiteral("Nested"), detached, 100);
    machine.addState(detached);
    // Under a plain Qt machine.
    QStateMachine plain;
    new CStateWithDoActivity(QStringLiteral("InPlain"), &plain, 100);
    // Without a parent: nothing is written.
    CStateWithDoActivity orphan(QStringLiteral("Orphan"), nullptr, 100);

    EXPECT_EQ(qtMessages.count(kNotRegisteredWarning), 2);
    EXPECT_EQ(qtMessages.all().size(), 2u);
    EXPECT_EQ(log.countContaining("Add DoActivity"), 0);

    machine.stop();
    EXPECT_EQ(log.count("Nested->stop()"), 0);
    EXPECT_EQ(nested->machineEx(), &machine);
}

// A state destroyed in another thread than its timer's leaves the timer to
// be deleted in its own thread.
TEST(StateWithDoActivityTest, DestroyedAwayFromItsTimerThread)
{
    OrxTest::qtApplication();
    std::atomic<bool> timerGone{false};
    auto* state = new CStateWithDoActivity(QStringLiteral("Far"), nullptr, 100);
    QObject* timer = state->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    std::string timerName;
    QObject::connect(timer, &QObject::destroyed, [&](QObject* dying) {
        timerName = dying->objectName().toStdString();
        timerGone = true;
    });
    OrxTest::CQtWorker worker;
    worker.adopt(state);   // the worker owns state and timer now

    // Keep the worker busy in a job of ours while the test thread deletes
    // the state, so it touches neither until the deletion is done.
    std::mutex mutex;
    std::condition_variable changed;
    bool busy = false;
    bool deleted = false;
    std::thread holder([&] {
        worker.run([&] {
            std::unique_lock<std::mutex> lock(mutex);
            busy = true;
            changed.notify_all();
            changed.wait(lock, [&] { return deleted; });
        });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return busy; });
        delete state;
        deleted = true;
        changed.notify_all();
    }
    holder.join();
    EXPECT_TRUE(OrxTest::waitFor([&] { return timerGone.load(); }, 10s));
    EXPECT_EQ(timerName, "Far");
}

} // namespace
