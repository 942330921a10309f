/*
 * Builds small state machines from conditional, event, manual and signal transitions and checks
 * which state becomes active and what the log records. Where a machine is run, states and
 * transitions are wired first and the initial state is set before the start. Events are then
 * posted and triggers fired through h.run, and the test waits for the resulting state or log
 * record before it checks the outcome. Log captures are created ahead of the harness, so they
 * cover the machine's whole life.
 */
#include "hsmcore/ConditionalTransition.h"
#include "hsmcore/EventTransition.h"
#include "hsmcore/ManualTransition.h"
#include "hsmcore/SignalTransitionEx.h"
#include "hsmcore/StateEx.h"
#include "hsmcore/StateMachine.h"
#include "tests/hsmcore/MachineHarness.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <QEvent>

#include <memory>

using namespace std::chrono_literals;
using OrxTest::CLogCapture;
using OrxTest::CMachineHarness;
using QtOrlix::CConditionalTransition;
using QtOrlix::CEventTransition;
using QtOrlix::CManualTransition;
using QtOrlix::CStateEx;

namespace {

TEST(TransitionsTest, CustomEventTypesAreDistinctUserTypes)
{
    // Qt sets aside User to MaxUser for application events, so a value below User could collide
    // with an event Qt itself sends to the machine.
    EXPECT_GE(CConditionalTransition::EventYes, int(QEvent::User));
    EXPECT_LE(CConditionalTransition::EventYes, int(QEvent::MaxUser));
    EXPECT_GE(CConditionalTransition::EventNo, int(QEvent::User));
    EXPECT_NE(CConditionalTransition::EventYes, CConditionalTransition::EventNo);
    // These two events are never posted, so the test has to delete them. An event given to
    // postEvent belongs to the machine instead.
    std::unique_ptr<QEvent> yes(CConditionalTransition::yesEvent());
    std::unique_ptr<QEvent> no(CConditionalTransition::noEvent());
    EXPECT_EQ(yes->type(), CConditionalTransition::EventYes);
    EXPECT_EQ(no->type(), CConditionalTransition::EventNo);
}

// Check -> (no) Rejected / (yes) Accepted; both lead back to Check.
TEST(TransitionsTest, ConditionalTransitionTargetFollowsEachEvent)
{
    CLogCapture log("StateMachineLogger");
    CMachineHarness h;
    auto* check = new CStateEx(QStringLiteral("Check"), h.machine);
    auto* accepted = new CStateEx(QStringLiteral("Accepted"), h.machine);
    auto* rejected = new CStateEx(QStringLiteral("Rejected"), h.machine);
    CConditionalTransition* decide = check->addConditionalTransition(accepted, rejected, QStringLiteral("decide"));
    // The target depends on the event that arrives, so there is none before the first yes or no.
    EXPECT_EQ(decide->targetState(), nullptr);
    CManualTransition* backFromRejected = rejected->addManualTransition(check);
    h.machine->setInitialState(check);
    ASSERT_TRUE(h.start());

    h.run([&] { h.machine->postEvent(CConditionalTransition::noEvent()); });
    ASSERT_TRUE(h.waitActive(rejected));
    // Counted without a further wait, so the record has to be written by the time Rejected is seen
    // active.
    EXPECT_EQ(log.count("Transition: Check ----[decide]----> Rejected"), 1);

    h.run([&] { backFromRejected->trigger(); });
    ASSERT_TRUE(h.waitActive(check));
    // The same transition object now takes its other branch, after its first run led to Rejected.
    // This shows that the target is chosen anew for each event and does not stick.
    h.run([&] { h.machine->postEvent(CConditionalTransition::yesEvent()); });
    ASSERT_TRUE(h.waitActive(accepted));
    EXPECT_EQ(log.count("Transition: Check ----[decide]----> Accepted"), 1);
    bool targetIsAccepted = false;
    // The target is read on the machine's thread, where it also changes, and handed back through a
    // local variable.
    h.run([&] { targetIsAccepted = decide->targetState() == accepted; });
    EXPECT_TRUE(targetIsAccepted);
}

TEST(TransitionsTest, EventTransitionIgnoresOtherEventTypes)
{
    CMachineHarness h;
    // registerEventType gives a new number on each call, so the types in this test match neither
    // each other nor the yes and no events.
    const int wanted = QEvent::registerEventType();
    const int unwanted = QEvent::registerEventType();
    auto* waiting = new CStateEx(QStringLiteral("Waiting"), h.machine);
    auto* done = new CStateEx(QStringLiteral("Done"), h.machine);
    auto* marker = new CStateEx(QStringLiteral("Marker"), h.machine);
    CEventTransition* transition = waiting->addEventTransition(wanted, done, QStringLiteral("wanted"));
    EXPECT_EQ(transition->eventType(), wanted);
    // A transition on the unwanted type to a marker shows the others were seen.
    const int seen = QEvent::registerEventType();
    waiting->addEventTransition(seen, marker);
    h.machine->setInitialState(waiting);
    ASSERT_TRUE(h.start());

    // The machine takes posted events in order. Once the last one has led to Marker, the three
    // before it have been examined; had one of them matched, Waiting would have been left for Done
    // and Marker would not be reached.
    h.run([&] { h.machine->postEvent(new QEvent(QEvent::Type(unwanted))); });
    h.run([&] { h.machine->postEvent(CConditionalTransition::yesEvent()); });
    h.run([&] { h.machine->postEvent(CConditionalTransition::noEvent()); });
    h.run([&] { h.machine->postEvent(new QEvent(QEvent::Type(seen))); });
    ASSERT_TRUE(h.waitActive(marker));
    EXPECT_FALSE(done->isActive());
}

TEST(TransitionsTest, EventTransitionForwardsItsEventToTheReceiver)
{
    CMachineHarness h;
    OrxTest::CProbe* probe = h.probe();
    const int type = QEvent::registerEventType();
    auto* a = new CStateEx(QStringLiteral("A"), h.machine);
    auto* b = new CStateEx(QStringLiteral("B"), h.machine);
    a->addEventTransition(type, b, QStringLiteral("go"), probe, SLOT(onEvent(QEvent*)));
    h.machine->setInitialState(a);
    ASSERT_TRUE(h.start());
    h.run([&] { h.machine->postEvent(new QEvent(QEvent::Type(type))); });
    ASSERT_TRUE(h.waitActive(b));
    // Waiting here means the slot need not have run by the moment B becomes active.
    EXPECT_TRUE(h.waitRecorded("slot onEvent"));
}

TEST(TransitionsTest, ManualTriggerFiresOnlyFromTheActiveSource)
{
    CLogCapture log("StateMachineLogger");
    CMachineHarness h;
    auto* a = new CStateEx(QStringLiteral("A"), h.machine);
    auto* b = new CStateEx(QStringLiteral("B"), h.machine);
    auto* c = new CStateEx(QStringLiteral("C"), h.machine);
    CManualTransition* fromB = b->addManualTransition(c, QStringLiteral("skip"));
    CManualTransition* fromA = a->addManualTransition(b, QStringLiteral("go"));
    h.machine->setInitialState(a);
    ASSERT_TRUE(h.start());

    // B is not active: the trigger has no effect, now or later.
    h.run([&] { fromB->trigger(); });
    // If the earlier trigger of fromB had been kept, entering B now would lead straight on to C.
    h.run([&] { fromA->trigger(); });
    ASSERT_TRUE(h.waitActive(b));
    // An empty job gives the machine's thread one more turn after B was entered, so that a
    // leftover trigger would show before the checks below.
    h.run([] {});
    EXPECT_TRUE(h.isActive(b));
    EXPECT_FALSE(c->isActive());
    // The brackets hold the transition's name, then sender and signal. A manual transition is its
    // own sender, hence "go" twice; the 2 is the prefix that Qt's SIGNAL macro puts before a
    // signature.
    EXPECT_EQ(log.count("SignalTransition: A ----[go go->2triggerSlotCalled()]----> B"), 1);
    EXPECT_EQ(log.countContaining("skip"), 0);
}

TEST(TransitionsTest, UnnamedAndTargetlessTransitionsLogEmptyNameAndZero)
{
    CLogCapture log("StateMachineLogger");
    CMachineHarness h;
    OrxTest::CProbe* probe = h.probe(QStringLiteral("pump"));
    const int type = QEvent::registerEventType();
    auto* a = new CStateEx(QStringLiteral("A"), h.machine);
    auto* b = new CStateEx(QStringLiteral("B"), h.machine);
    a->addTransition(new CEventTransition(type));                       // unnamed, no target
    auto* bySignal = new QtOrlix::CSignalTransitionEx(probe, SIGNAL(done()));   // unnamed
    bySignal->setTargetState(b);
    a->addTransition(bySignal);
    h.machine->setInitialState(a);
    ASSERT_TRUE(h.start());

    h.run([&] { h.machine->postEvent(new QEvent(QEvent::Type(type))); });
    // No state change marks a targetless transition, so the log record is the only thing to wait
    // for. The 0 stands where a target's name would be.
    ASSERT_TRUE(OrxTest::waitFor([&] { return log.count("Transition: A ----[]----> 0") == 1; }, 10s));
    EXPECT_TRUE(h.isActive(a));   // a targetless transition leaves nothing
    h.run([&] { probe->emitDone(); });
    ASSERT_TRUE(h.waitActive(b));
    // The empty name leaves just the blank that separates it from the sender, so the text starts
    // with "[ pump".
    EXPECT_EQ(log.count("SignalTransition: A ----[ pump->2done()]----> B"), 1);
}

TEST(TransitionsTest, TransitionsOutsideAMachineHaveNoExtendedMachine)
{
    OrxTest::qtApplication();
    CEventTransition loose(1234, QStringLiteral("loose"));
    EXPECT_EQ(loose.machineEx(), nullptr);
    EXPECT_EQ(loose.objectName(), QStringLiteral("loose"));
    // This machine is never started: machineEx() already answers once the state and its transition
    // sit below the machine.
    QtOrlix::CStateMachine machine;
    auto* state = new CStateEx(QStringLiteral("S"), &machine);
    CManualTransition* manual = state->addManualTransition(state, QStringLiteral("self"));
    EXPECT_EQ(manual->machineEx(), &machine);
    // The sender is the transition itself, which is why trigger() needs no outside object to emit
    // a signal.
    EXPECT_EQ(manual->senderObject(), manual);
    EXPECT_EQ(manual->sourceState(), state);
}

} // namespace
