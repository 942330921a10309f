/*
 * Feeds results to a conditional state on a running machine and checks that a result moves the
 * machine on only where a target was set for it. States and transitions are built on the test
 * thread; h.start() then hands the machine to its worker, so later evaluations go in through
 * h.run() and their outcome is polled for or read back through the harness.
 */
#include "hsmcore/ConditionalState.h"

#include "hsmcore/ManualTransition.h"
#include "hsmcore/StateMachine.h"
#include "tests/hsmcore/MachineHarness.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <QSignalTransition>

using OrxTest::CLogCapture;
using OrxTest::CMachineHarness;
using QtOrlix::CConditionalState;
using QtOrlix::CStateEx;

namespace {

TEST(ConditionalStateTest, ConditionWithoutTransitionOnlyEmits)
{
    CMachineHarness h;
    auto* decide = new CConditionalState(QStringLiteral("Decide"), h.machine);
    std::atomic<int> trues{0};
    QObject::connect(decide, &CConditionalState::signalTrue, [&] { ++trues; });
    h.machine->setInitialState(decide);
    ASSERT_TRUE(h.start());

    h.run([&] { decide->evaluateAndPostEvent(true); });
    EXPECT_EQ(trues.load(), 1);
    // A further pass through the worker gives an unwanted transition time to show before the state
    // is checked.
    h.run([] {});
    EXPECT_TRUE(h.isActive(decide));
}

TEST(ConditionalStateTest, SettingATargetAgainReplacesTheTransition)
{
    CLogCapture log("StateMachineLogger");
    CMachineHarness h;
    OrxTest::CProbe* probe = h.probe();
    auto* decide = new CConditionalState(QStringLiteral("Decide"), h.machine);
    auto* first = new CStateEx(QStringLiteral("First"), h.machine);
    auto* second = new CStateEx(QStringLiteral("Second"), h.machine);
    auto* no = new CStateEx(QStringLiteral("No"), h.machine);
    decide->setConditionTrueTarget(first, QStringLiteral("yes1"));
    QSignalTransition* yes = decide->setConditionTrueTarget(second, QStringLiteral("yes2"), probe,
                                                            SLOT(onTriggered()));
    QSignalTransition* noTransition = decide->setConditionFalseTarget(no, QStringLiteral("no"));
    // The second true target took the place of the first, so one transition per outcome is left,
    // not three.
    EXPECT_EQ(decide->transitions().size(), 2);
    EXPECT_TRUE(decide->transitions().contains(yes));
    EXPECT_TRUE(decide->transitions().contains(noTransition));
    EXPECT_EQ(yes->targetState(), second);
    // The way back to Decide lets one run try both outcomes: false to No, again to Decide, true to
    // Second.
    no->addManualTransition(decide, QStringLiteral("again"));
    h.machine->setInitialState(decide);
    ASSERT_TRUE(h.start());

    h.run([&] { decide->evaluateAndPostEvent(false); });
    ASSERT_TRUE(h.waitActive(no));
    h.run([&] { no->findChild<QtOrlix::CManualTransition*>()->trigger(); });
    ASSERT_TRUE(h.waitActive(decide));
    h.run([&] { decide->evaluateAndPostEvent(true); });
    ASSERT_TRUE(h.waitActive(second));
    EXPECT_FALSE(first->isActive());
    EXPECT_TRUE(h.waitRecorded("slot onTriggered"));
    // The 2 before signalTrue() is the prefix that Qt's SIGNAL macro puts in front of a signature.
    EXPECT_EQ(log.count("SignalTransition: Decide ----[yes2 Decide->2signalTrue()]----> Second"), 1);
}

} // namespace
