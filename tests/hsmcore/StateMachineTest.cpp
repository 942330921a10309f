/*
 * Checks what the extended machine adds to Qt's: stopping the do-activity states along with
 * itself, posting an error event that states can react to, finding the extended machine of an
 * object, and choosing the logger its states write to. Most tests build states on the harness's
 * machine, start it in the worker and then poll, because stops and transitions complete there and
 * not in the calling thread. The last test stops a machine that was not started.
 */
#include "hsmcore/StateMachine.h"

#include "hsmcore/EventTransition.h"
#include "hsmcore/StateEx.h"
#include "hsmcore/StateWithDoActivity.h"
#include "tests/hsmcore/MachineHarness.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtMessageCapture.h"

#include <gtest/gtest.h>

#include <log4cplus/logger.h>

#include <QState>

using namespace std::chrono_literals;
using OrxTest::CLogCapture;
using OrxTest::CMachineHarness;
using QtOrlix::CStateEx;
using QtOrlix::CStateMachine;
using QtOrlix::CStateWithDoActivity;

TEST(StateMachineTest, StopWithoutDoActivitiesOnlyStopsTheMachineAndNotesIt)
{
    CLogCapture log("StateMachineLogger");
    CMachineHarness h;
    auto* idle = new CStateEx(QStringLiteral("Idle"), h.machine);
    h.machine->setInitialState(idle);
    ASSERT_TRUE(h.start());

    h.machine->stop();   // from the test thread
    EXPECT_TRUE(OrxTest::waitFor([&] { return h.stopped.load() == 1; }, 10s));
    EXPECT_EQ(log.count("Stopping all DoActivities"), 1);
    // Lines of the form "name->stop()" are written for do-activity states, and this machine has
    // none.
    EXPECT_EQ(log.countContaining("->stop()"), 0);
}

TEST(StateMachineTest, DoActivityStateAddedTwiceIsStoppedTwice)
{
    CLogCapture log("StateMachineLogger");
    OrxTest::CQtMessageCapture qtMessages;
    CMachineHarness h;
    auto* pumping = new CStateWithDoActivity(QStringLiteral("Pumping"), h.machine, 1000);
    // The state is already registered because the machine is its parent, so adding it again makes
    // a second entry. Each entry is logged once here and stopped once later.
    h.machine->addState(pumping);
    h.machine->setInitialState(pumping);
    EXPECT_EQ(log.count("Add DoActivity Pumping"), 2);
    ASSERT_TRUE(h.start());

    h.machine->stop();
    EXPECT_TRUE(OrxTest::waitFor([&] { return h.stopped.load() == 1; }, 10s));
    EXPECT_EQ(log.count("Pumping->stop()"), 2);
    // Polled, unlike the count above, because the timer lines may be logged later than the stop()
    // calls.
    EXPECT_TRUE(OrxTest::waitFor([&] { return log.count("Pumping->stopTimer()") == 2; }, 10s));
}

TEST(StateMachineTest, StopAllDoActivitiesKeepsTheMachineRunning)
{
    CLogCapture log("StateMachineLogger");
    CMachineHarness h;
    auto* pumping = new CStateWithDoActivity(QStringLiteral("Pumping"), h.machine, 1000);
    h.machine->setInitialState(pumping);
    ASSERT_TRUE(h.start());

    h.run([&] { h.machine->stopAllDoActivities(); });
    EXPECT_EQ(log.count("Pumping->stop()"), 1);
    // This note belongs to stop() of the machine; stopping only the activities must not write it.
    EXPECT_EQ(log.count("Stopping all DoActivities"), 0);
    EXPECT_TRUE(h.isActive(pumping));
    EXPECT_EQ(h.stopped.load(), 0);
}

TEST(StateMachineTest, ErrorEventTakesTheErrorTransition)
{
    CLogCapture log("StateMachineLogger");
    CMachineHarness h;
    auto* working = new CStateEx(QStringLiteral("Working"), h.machine);
    auto* failed = new CStateEx(QStringLiteral("Failed"), h.machine);
    working->addErrorEventTransition(failed, QStringLiteral("onError"));
    h.machine->setInitialState(working);
    std::atomic<int> posted{0};
    QObject::connect(h.machine, &CStateMachine::errorEventPosted, [&] { ++posted; });
    ASSERT_TRUE(h.start());

    h.machine->postErrorEvent();   // any thread may post
    // No wait is needed: the signal is emitted during the call, and the lambda, connected without
    // a context object, runs at once in the calling thread. The transition itself happens in the
    // worker and is waited for.
    EXPECT_EQ(posted.load(), 1);
    ASSERT_TRUE(h.waitActive(failed));
    EXPECT_FALSE(working->isActive());
    // The name given to the transition appears between the brackets, with source and target on
    // either side.
    EXPECT_EQ(log.count("Transition: Working ----[onError]----> Failed"), 1);
}

TEST(StateMachineTest, ErrorEventWithoutHandlerIsAnnouncedAndDiscarded)
{
    CMachineHarness h;
    auto* working = new CStateEx(QStringLiteral("Working"), h.machine);
    h.machine->setInitialState(working);
    std::atomic<int> posted{0};
    QObject::connect(h.machine, &CStateMachine::errorEventPosted, [&] { ++posted; });
    ASSERT_TRUE(h.start());

    h.run([&] { h.machine->postErrorEvent(); });
    EXPECT_EQ(posted.load(), 1);
    // The machine processes it and carries on in the same state.
    bool stillActive = false;
    bool running = false;
    // Both values are read in one call, so they describe the same moment in the machine's thread.
    h.run([&] {
        stillActive = h.machine->isStateActive(working);
        running = h.machine->isRunning();
    });
    EXPECT_TRUE(stillActive);
    EXPECT_TRUE(running);
}

TEST(StateMachineTest, ErrorSignalsAndExceptionsPostTheErrorEvent)
{
    CMachineHarness h;
    OrxTest::CProbe* probe = h.probe();
    auto* working = new CStateEx(QStringLiteral("Working"), h.machine);
    auto* failed = new CStateEx(QStringLiteral("Failed"), h.machine);
    // Each state leads to the other on an error event, so every posted event shows as a change of
    // state: the signal takes Working to Failed, the exception takes it back.
    working->addErrorEventTransition(failed);
    failed->addErrorEventTransition(working);
    h.machine->setInitialState(working);
    std::atomic<int> posted{0};
    QObject::connect(h.machine, &CStateMachine::errorEventPosted, [&] { ++posted; });
    h.machine->connectErrorSignal(probe, SIGNAL(failed()));
    ASSERT_TRUE(h.start());

    h.run([&] { Q_EMIT probe->failed(); });
    ASSERT_TRUE(h.waitActive(failed));
    h.run([&] { h.machine->handleException(probe, QStringLiteral("dispense")); });
    ASSERT_TRUE(h.waitActive(working));
    EXPECT_EQ(posted.load(), 2);

    h.machine->disconnectErrorSignal(probe, SIGNAL(failed()));
    h.run([&] { Q_EMIT probe->failed(); });
    // The count stays at the two earlier events, so the signal no longer reaches the machine once
    // it is disconnected.
    EXPECT_EQ(posted.load(), 2);
    EXPECT_TRUE(h.isActive(working));
}

TEST(StateMachineTest, MachineExFindsOnlyExtendedMachines)
{
    OrxTest::qtApplication();
    QStateMachine plain;
    auto* plainState = new QState(&plain);
    auto* extendedInPlain = new CStateEx(QStringLiteral("X"), &plain);
    EXPECT_EQ(CStateMachine::machineEx(plainState), nullptr);
    // Being an extended state is not enough; the machine it belongs to must be extended too.
    EXPECT_EQ(CStateMachine::machineEx(extendedInPlain), nullptr);
    EXPECT_EQ(extendedInPlain->machineEx(), nullptr);
    EXPECT_EQ(CStateMachine::machineEx(&plain), nullptr);
    EXPECT_EQ(CStateMachine::machineEx(nullptr), nullptr);

    CStateMachine machine;
    // A plain QState stands between Inner and the machine, and the lookup must pass through it.
    auto* outer = new QState(&machine);
    auto* inner = new CStateEx(QStringLiteral("Inner"), outer);
    EXPECT_EQ(CStateMachine::machineEx(&machine), &machine);
    EXPECT_EQ(CStateMachine::machineEx(inner), &machine);
    EXPECT_EQ(inner->machineEx(), &machine);
}

TEST(StateMachineTest, StateOfAnotherMachineIsNeverActive)
{
    CMachineHarness h;
    CMachineHarness other;
    auto* mine = new CStateEx(QStringLiteral("Mine"), h.machine);
    auto* theirs = new CStateEx(QStringLiteral("Theirs"), other.machine);
    h.machine->setInitialState(mine);
    other.machine->setInitialState(theirs);
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(other.start());
    EXPECT_TRUE(h.isActive(mine));
    // The question goes to the machine of h, which does not know this state. The next line asks
    // the state itself, and there it is active in its own machine.
    EXPECT_FALSE(h.isActive(theirs));
    EXPECT_TRUE(theirs->isActive());
}

TEST(StateMachineTest, StatesLogThroughTheLoggerTheMachineSelects)
{
    // Both loggers are captured, so the test can show that the line reached one and did not reach
    // the other as well.
    CLogCapture defaultLog("StateMachineLogger");
    CLogCapture pumpLog("DuoPumpLogger");
    CMachineHarness h;
    // Selected before the start, because the entry line of Idle is written as soon as the machine
    // runs.
    h.machine->setLogger(QStringLiteral("DuoPumpLogger"));
    auto* idle = new CStateEx(QStringLiteral("Idle"), h.machine);
    h.machine->setInitialState(idle);
    ASSERT_TRUE(h.start());

    EXPECT_TRUE(OrxTest::waitFor([&] { return pumpLog.count("Enter: Machine->Idle") == 1; }));
    EXPECT_EQ(defaultLog.countContaining("Enter: "), 0);
    EXPECT_EQ(h.machine->logger().getName(), "DuoPumpLogger");

    // The logger can also be given as an object instead of a name, and it can be changed while the
    // machine is running.
    h.machine->setLogger(log4cplus::Logger::getInstance("StateMachineLogger"));
    EXPECT_EQ(h.machine->logger().getName(), "StateMachineLogger");
}

TEST(StateMachineTest, DoActivityStateDeletedBeforeTheMachineIsSkippedByStop)
{
    CLogCapture log("StateMachineLogger");
    OrxTest::qtApplication();
    CStateMachine machine;
    auto* gone = new CStateWithDoActivity(QStringLiteral("Gone"), &machine, 100);
    new CStateWithDoActivity(QStringLiteral("Kept"), &machine, 100);
    // The machine registered this state when it was created, so stop() must cope with an entry
    // whose state no longer exists.
    delete gone;
    machine.stop();
    EXPECT_EQ(log.count("Gone->stop()"), 0);
    // The remaining state is still told to stop, although the machine was not started and an entry
    // before it has gone.
    EXPECT_EQ(log.count("Kept->stop()"), 1);
}
