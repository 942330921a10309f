/*
 * Checks a state that runs functions one after the other, each in a child state of its own. The
 * end of a step, by leave() or by the done() of its sender, starts the next step; the last step
 * leads to a final child, which finishes the sequence and lets the machine move on. One test
 * follows a whole run, one an empty sequence, and one inspects only the transitions between the
 * steps.
 */
#include "hsmcore/FunctionSequenceState.h"

#include "hsmcore/FinalStateEx.h"
#include "hsmcore/FunctionState.h"
#include "hsmcore/StateMachine.h"
#include "tests/hsmcore/MachineHarness.h"

#include <gtest/gtest.h>

#include <QAbstractTransition>

using OrxTest::CMachineHarness;
using QtOrlix::CFunctionSequenceState;
using QtOrlix::CFunctionState;
using QtOrlix::CStateEx;

namespace {

// Each step reports completion through the probe's done(); the second step
// reports through a separate sender.
TEST(FunctionSequenceStateTest, RunsStepsInOrderAndMovesOnAfterLeave)
{
    CMachineHarness h;
    OrxTest::CProbe* probe = h.probe();
    OrxTest::CProbe* reporter = h.probe(QStringLiteral("reporter"));
    auto* sequence = new CFunctionSequenceState(QStringLiteral("Sequence"), h.machine);
    auto* after = new CStateEx(QStringLiteral("After"), h.machine);
    CFunctionState* first = sequence->addFunction("stepA", probe, SIGNAL(done()));
    // stepB is still called on probe, but the done() that ends it has to come from reporter.
    CFunctionState* second = sequence->addFunction("stepB", probe, SIGNAL(done()), reporter);
    CFunctionState* third = sequence->addFunction("stepC", probe, SIGNAL(done()));
    sequence->addFinishedTransitionV2(after);
    EXPECT_EQ(sequence->initialState(), first);
    EXPECT_EQ(second->objectName(), QStringLiteral("probe->stepB"));
    h.machine->setInitialState(sequence);
    ASSERT_TRUE(h.start());

    ASSERT_TRUE(h.waitRecorded("stepA"));
    EXPECT_EQ(h.record.count("stepB"), 0);
    // The first step leaves itself: the second one starts.
    h.run([&] { first->leave(); });
    ASSERT_TRUE(h.waitRecorded("stepB"));
    EXPECT_EQ(h.record.count("stepC"), 0);
    // The second waits for its own sender; the receiver's done() is not it.
    h.run([&] { probe->emitDone(); });
    EXPECT_TRUE(h.isActive(second));
    h.run([&] { reporter->emitDone(); });
    ASSERT_TRUE(h.waitRecorded("stepC"));
    h.run([&] { probe->emitDone(); });
    ASSERT_TRUE(h.waitActive(after));
    EXPECT_FALSE(third->isActive());
    // The whole record is compared, so a step that ran twice or out of turn would fail here even
    // though After was reached.
    EXPECT_EQ(h.record.entries(), (std::vector<std::string>{"stepA", "stepB", "stepC"}));
}

TEST(FunctionSequenceStateTest, EmptySequenceFinishesAtOnce)
{
    CMachineHarness h;
    auto* sequence = new CFunctionSequenceState(QStringLiteral("Sequence"), h.machine);
    auto* after = new CStateEx(QStringLiteral("After"), h.machine);
    sequence->addFinishedTransitionV2(after);
    // With no function added, the initial state is already the final child, so entering the
    // sequence finishes it without any event from outside.
    auto* final = qobject_cast<QtOrlix::CFinalStateEx*>(sequence->initialState());
    ASSERT_NE(final, nullptr);
    EXPECT_EQ(final->objectName(), QStringLiteral("FunctionSequenceFinal"));
    h.machine->setInitialState(sequence);
    ASSERT_TRUE(h.start());
    EXPECT_TRUE(h.waitActive(after));
}

TEST(FunctionSequenceStateTest, OnlyTheLastStepLeadsToTheFinalState)
{
    // Only the wiring is examined, so the machine stays on the test thread and is not started. The
    // record is declared before the probe because the probe keeps a reference to it.
    OrxTest::qtApplication();
    OrxTest::CEventRecord record;
    OrxTest::CProbe probe(record);
    QtOrlix::CStateMachine machine;
    auto* sequence = new CFunctionSequenceState(QStringLiteral("Sequence"), &machine);
    CFunctionState* first = sequence->addFunction("stepA", &probe, SIGNAL(done()));
    CFunctionState* second = sequence->addFunction("stepB", &probe, SIGNAL(done()));
    // Each step has two ways out, and both must have the same target. Otherwise the step that
    // follows would depend on how this one ended.
    ASSERT_EQ(first->transitions().size(), 2);
    for (QAbstractTransition* t : first->transitions())
        EXPECT_EQ(t->targetState(), second);
    ASSERT_EQ(second->transitions().size(), 2);
    for (QAbstractTransition* t : second->transitions())
        EXPECT_EQ(t->targetState()->objectName(), QStringLiteral("FunctionSequenceFinal"));
}

} // namespace
