/*
 * Checks the extended states, including the final and history variants: what they signal and log
 * on entry and exit, how their transitions are made and taken, and how the mix-in they share finds
 * its machine. Tests of behaviour run the machine in the harness's worker and watch it through the
 * event record, the log capture or the active flag. Tests of construction, casting and copying
 * keep the machine on the test thread and do not start it. Where a call is expected to be refused,
 * Qt's messages are captured and compared as well.
 */
#include "hsmcore/StateEx.h"

#include "hsmcore/FinalStateEx.h"
#include "hsmcore/HistoryStateEx.h"
#include "hsmcore/ManualTransition.h"
#include "hsmcore/SignalTransitionEx.h"
#include "hsmcore/StateMachine.h"
#include "tests/hsmcore/MachineHarness.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtMessageCapture.h"

#include <gtest/gtest.h>

#include <log4cplus/logger.h>

#include <QFinalState>
#include <QStateMachine>
#include <QVariant>

using namespace std::chrono_literals;
using OrxTest::CLogCapture;
using OrxTest::CMachineHarness;
using QtOrlix::CFinalStateEx;
using QtOrlix::CHistoryStateEx;
using QtOrlix::CManualTransition;
using QtOrlix::CStateEx;
using QtOrlix::CStateExInterface;
using QtOrlix::CStateMachine;

namespace {

// Machine -> Outer -> Inner, left for Other by a manual transition of Outer.
// Every signal of the visit is recorded in the order it arrives.
class StateExVisitTest : public ::testing::Test
{
protected:
    // The lambdas are connected without a context object, so they run directly in the thread that
    // emits, here the worker. That keeps the entries in the order of emission, and the lock in the
    // record makes them readable from the test thread.
    void SetUp() override
    {
        outer = new CStateEx(QStringLiteral("Outer"), h.machine);
        inner = new CStateEx(QStringLiteral("Inner"), outer);
        other = new CStateEx(QStringLiteral("Other"), h.machine);
        outer->setInitialState(inner);
        h.machine->setInitialState(outer);
        // The transition belongs to Outer, so it can be taken while Inner is the active child, and
        // it leaves both states.
        leaveOuter = outer->addManualTransition(other, QStringLiteral("leave"));

        auto& record = h.record;
        QObject::connect(h.machine, &CStateMachine::stateChangedInfo,
                         [&record](const QString& info) { record.add("info " + info.toStdString()); });
        // This is the signal of CStateEx that carries the event. Qt's own entered() is connected
        // separately below, so that the order of the two can be compared.
        QObject::connect(inner, &CStateEx::entered, [this](QEvent*) {
            h.record.add(std::string("entered ") + (inner->isActive() ? "active" : "inactive"));
        });
        QObject::connect(inner, &CStateEx::exited, [this](QEvent*) {
            h.record.add(std::string("exited ") + (inner->isActive() ? "active" : "inactive"));
        });
        // The machine reports every state through this signal; without the filter Outer and Other
        // would add entries too.
        QObject::connect(h.machine, &CStateMachine::stateEntered, [this](CStateEx* s) {
            if (s == inner)
                h.record.add("stateEntered");
        });
        QObject::connect(h.machine, &CStateMachine::stateExited, [this](CStateEx* s) {
            if (s == inner)
                h.record.add("stateExited");
        });
        QObject::connect(inner, &QAbstractState::entered, [this] { h.record.add("qt entered"); });
        QObject::connect(inner, &QAbstractState::exited, [this] { h.record.add("qt exited"); });
    }

    // Waits for "qt entered", the last entry that entering Inner adds, before it triggers the
    // exit. Exit entries can then not mix with those of the entry.
    void visitAndLeave()
    {
        ASSERT_TRUE(h.start());
        ASSERT_TRUE(h.waitRecorded("qt entered"));
        h.run([this] { leaveOuter->trigger(); });
        ASSERT_TRUE(h.waitActive(other));
    }

    // The states below are children of this harness's machine and are deleted with it in the
    // worker, so the fixture keeps plain pointers and frees nothing.
    CMachineHarness h;
    CStateEx* outer = nullptr;
    CStateEx* inner = nullptr;
    CStateEx* other = nullptr;
    CManualTransition* leaveOuter = nullptr;
};

TEST_F(StateExVisitTest, EntryAndExitRunInOrderAndLogThePath)
{
    CLogCapture log("StateMachineLogger");
    inner->setStateInfo(QStringLiteral("dosing"));
    visitAndLeave();

    // Each direction gives four entries: the info text, the state's own signal, the machine's
    // signal and Qt's signal. The active flag has already changed when the state's own signal
    // arrives, hence active on entry and inactive on exit.
    const std::vector<std::string> expected = {
        "info dosing", "entered active",  "stateEntered", "qt entered",
        "info dosing", "exited inactive", "stateExited",  "qt exited",
    };
    EXPECT_EQ(h.record.entries(), expected);

    const std::vector<std::string> lines = log.messages();
    // Gives the position of the first matching line. A line that is absent gives lines.size(), so
    // the counts are checked before the positions are compared.
    const auto at = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    EXPECT_EQ(log.count("Enter: Machine->Outer"), 1);
    EXPECT_EQ(log.count("Enter: Machine->Outer->Inner"), 1);
    EXPECT_EQ(log.count("Exit: Machine->Outer->Inner"), 1);
    EXPECT_EQ(log.count("Exit: Machine->Outer"), 1);
    // A parent is entered before its child and left after it.
    EXPECT_LT(at("Enter: Machine->Outer"), at("Enter: Machine->Outer->Inner"));
    EXPECT_LT(at("Exit: Machine->Outer->Inner"), at("Exit: Machine->Outer"));
    for (const OrxTest::CLogRecord& record : log.records()) {
        // rfind() with position 0 can match only at the start, which makes it a test for the
        // prefix. Other messages in the log may have any level.
        if (record.message.rfind("Enter: ", 0) == 0 || record.message.rfind("Exit: ", 0) == 0) {
            EXPECT_EQ(record.level, log4cplus::DEBUG_LOG_LEVEL) << record.message;
        }
    }
}

TEST_F(StateExVisitTest, StateWithoutInfoReportsNothing)
{
    visitAndLeave();
    // count() compares whole entries, so this looks for a report with no text after the prefix,
    // not for every entry that begins with it.
    EXPECT_EQ(h.record.count("info "), 0);
    EXPECT_EQ(h.record.count("qt exited"), 1);
}

TEST_F(StateExVisitTest, EmptyInfoIsReportedOnEntryAndExit)
{
    inner->setStateInfo(QStringLiteral(""));
    visitAndLeave();
    // One report comes from entering Inner and one from leaving it. Outer and Other have no info
    // and add none.
    EXPECT_EQ(h.record.count("info "), 2);
}

TEST_F(StateExVisitTest, QuietLoggerGetsNoPathLines)
{
    CLogCapture log("StateMachineLogger");
    // The path lines are logged at debug level, as the first visit test checks, so a logger set to
    // info drops them.
    log4cplus::Logger::getInstance("StateMachineLogger").setLogLevel(log4cplus::INFO_LOG_LEVEL);
    visitAndLeave();
    EXPECT_EQ(log.countContaining("Enter: "), 0);
    EXPECT_EQ(log.countContaining("Exit: "), 0);
}

TEST(StateExTest, EntrySlotOfTheParentAndEntryExitActivities)
{
    CMachineHarness h;
    OrxTest::CProbe* probe = h.probe();
    auto* outer = new CStateEx(QStringLiteral("Outer"), h.machine);
    // The entry slot is named without a receiver, so it is called on the parent: entering Inner
    // runs leave() on Outer.
    auto* inner = new CStateEx(QStringLiteral("Inner"), outer, SLOT(leave()));
    auto* done = new CStateEx(QStringLiteral("Done"), h.machine);
    outer->setInitialState(inner);
    outer->addActivityFinishedTransition(done, probe, SLOT(onTriggered()));
    done->setEntryActivity(probe, SLOT(onEvent(QEvent*)));
    outer->setExitActivity(probe, SLOT(onEvent(QEvent*)));
    h.machine->setInitialState(outer);
    ASSERT_TRUE(h.start());

    // Entering Inner calls Outer's leave(), whose activity-finished
    // transition takes the machine on to Done.
    ASSERT_TRUE(h.waitActive(done));
    // The order is exit, transition, entry: the first onEvent is Outer's exit activity,
    // onTriggered belongs to the transition, and the second onEvent is Done's entry activity.
    EXPECT_EQ(h.record.entries(),
              (std::vector<std::string>{"slot onEvent", "slot onTriggered", "slot onEvent"}));
}

TEST(StateExTest, FinishedTransitionsFollowFinalChildAndLeave)
{
    CMachineHarness h;
    auto* job = new CStateEx(QStringLiteral("Job"), h.machine);
    auto* step = new CStateEx(QStringLiteral("Step"), job);
    auto* end = new QFinalState(job);
    auto* next = new CStateEx(QStringLiteral("Next"), h.machine);
    job->setInitialState(step);
    step->addManualTransition(end, QStringLiteral("finish"));
    // One call makes a transition for each way of finishing: first for finished(), which a final
    // child causes, then for activityFinished(), which leave() causes. The checks below rely on
    // this order.
    const QList<QtOrlix::CSignalTransitionEx*> both = job->addFinishedTransitions(next);
    next->addManualTransition(job, QStringLiteral("back"));
    h.machine->setInitialState(job);
    // An ASSERT rather than an EXPECT, because the next lines index the list.
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[0]->signal(), QByteArray(SIGNAL(finished())));
    EXPECT_EQ(both[1]->signal(), QByteArray(SIGNAL(activityFinished())));
    ASSERT_TRUE(h.start());

    // A final child makes Job finish.
    h.run([&] { step->findChild<CManualTransition*>()->trigger(); });
    ASSERT_TRUE(h.waitActive(next));
    // leave() of Job takes its activity-finished transition.
    h.run([&] { next->findChild<CManualTransition*>()->trigger(); });
    // Going back enters Job at its initial child again, so Step is active and not the final child
    // that ended the first visit.
    ASSERT_TRUE(h.waitActive(step));
    h.run([&] { job->leave(); });
    ASSERT_TRUE(h.waitActive(next));
}

TEST(StateExTest, AddSignalTransitionRefusesWhatQtRefuses)
{
    OrxTest::qtApplication();
    OrxTest::CEventRecord record;
    OrxTest::CProbe probe(record);
    CStateMachine machine;
    auto* source = new CStateEx(QStringLiteral("Source"), &machine);
    auto* target = new CStateEx(QStringLiteral("Target"), &machine);
    // Created after the machine and its states, so that the exact comparison below sees only the
    // messages of the three calls.
    OrxTest::CQtMessageCapture qtMessages;

    EXPECT_EQ(source->addSignalTransition(&probe, nullptr, target), nullptr);
    EXPECT_EQ(source->addSignalTransition(&probe, SIGNAL(done()), nullptr), nullptr);
    EXPECT_EQ(source->addSignalTransition(&probe, SIGNAL(missing(int)), target), nullptr);
    // One message per refused call, in call order. The wording is that of QState::addTransition(),
    // so these expectations are tied to Qt's texts.
    EXPECT_EQ(qtMessages.all(), (std::vector<std::string>{
                                    "QState::addTransition: signal cannot be null",
                                    "QState::addTransition: cannot add transition to null state",
                                    "QState::addTransition: no such signal OrxTest::CProbe::missing(int)",
                                }));
    // A refused call must not leave a transition behind on the source state.
    EXPECT_TRUE(source->transitions().isEmpty());
}

TEST(StateExTest, AddSignalTransitionAcceptsUnnormalisedSignaturesAndNoSender)
{
    CMachineHarness h;
    OrxTest::CProbe* probe = h.probe();
    auto* source = new CStateEx(QStringLiteral("Source"), h.machine);
    auto* target = new CStateEx(QStringLiteral("Target"), h.machine);
    // The text is what SIGNAL() would yield, with its leading 2 but with extra spaces and const
    // references. Normalised it reads fired(int,QString,double), which matches the probe's signal.
    QtOrlix::CSignalTransitionEx* byText =
        source->addSignalTransition(probe, "2fired( int , const QString & , double )", target, probe,
                                    SLOT(onTriggered()));
    ASSERT_NE(byText, nullptr);
    // With no sender there is no class in which to look the signal up. The call succeeds, while an
    // unknown signal of a given sender returns null.
    EXPECT_NE(source->addSignalTransition(nullptr, "2whatever()", target), nullptr);
    h.machine->setInitialState(source);
    ASSERT_TRUE(h.start());

    h.run([&] { probe->emitFired(1, QStringLiteral("x"), 2.0); });
    ASSERT_TRUE(h.waitActive(target));
    EXPECT_TRUE(h.waitRecorded("slot onTriggered"));
}

TEST(StateExTest, RemoveStateDetachesAndWarnsOnNull)
{
    OrxTest::qtApplication();
    CStateMachine machine;
    auto* parent = new CStateEx(QStringLiteral("Parent"), &machine);
    auto* child = new CStateEx(QStringLiteral("Child"), parent);
    OrxTest::CQtMessageCapture qtMessages;
    parent->removeState(nullptr);
    EXPECT_EQ(qtMessages.count("CStateEx::removeState: cannot remove null state"), 1);
    parent->removeState(child);
    // Once detached, the state is no longer deleted by Parent, so the test has to delete it
    // itself.
    EXPECT_EQ(child->parent(), nullptr);
    delete child;
}

TEST(StateExTest, PostErrorEventOutsideAnExtendedMachineOnlyWarns)
{
    OrxTest::qtApplication();
    // A plain Qt machine is no extended machine, so the state has nowhere to post the event. The
    // warning has to name the state so that the culprit can be found.
    QStateMachine plain;
    auto* state = new CStateEx(QStringLiteral("Lonely"), &plain);
    OrxTest::CQtMessageCapture qtMessages;
    state->postErrorEvent();
    ASSERT_EQ(qtMessages.all().size(), 1u);
    EXPECT_NE(qtMessages.all()[0].find("Lonely"), std::string::npos);
}

TEST(StateExTest, ExtendedStatesCastToTheMixInByName)
{
    OrxTest::qtApplication();
    CStateMachine machine;
    auto* state = new CStateEx(QStringLiteral("S"), &machine);
    auto* final = new CFinalStateEx(QStringLiteral("F"), &machine);
    // The history state sits one level deeper than the others, so finding the machine from it has
    // to work through a parent state.
    auto* history = new CHistoryStateEx(QStringLiteral("H"), state);
    QObject* objects[] = {state, final, history};
    for (QObject* object : objects) {
        CStateExInterface* mixIn = qobject_cast<CStateExInterface*>(object);
        ASSERT_NE(mixIn, nullptr) << object->objectName().toStdString();
        // Casting by name must give the address of the mix-in part, which need not be the address
        // of the QObject itself. That is why the result is compared with mixIn and not with
        // object.
        EXPECT_EQ(object->qt_metacast("CStateExInterface"), static_cast<void*>(mixIn));
        EXPECT_EQ(mixIn->machineEx(), &machine);
    }
    QState plain;
    EXPECT_EQ(qobject_cast<CStateExInterface*>(&plain), nullptr);
}

TEST(StateExTest, MixInCopiesCarryAllFields)
{
    OrxTest::qtApplication();
    CStateMachine machine;
    // Lives on the stack although the machine is its parent. It is declared after the machine and
    // so destroyed first, which removes it from the machine's children before those are deleted.
    CStateEx state(QStringLiteral("S"), &machine);
    state.setStateInfo(QStringLiteral("info"));
    state.setStateUserData(QVariant(42));
    // Nothing set shows as a null string and an invalid QVariant, not as some default value.
    EXPECT_TRUE(CStateEx(QStringLiteral("T")).stateInfo().isNull());
    EXPECT_FALSE(CStateEx(QStringLiteral("T")).stateUserData().isValid());

    // The cast picks the mix-in part alone; a QObject could not be copied.
    CStateExInterface copy(static_cast<const CStateExInterface&>(state));
    EXPECT_EQ(copy.stateInfo(), QStringLiteral("info"));
    EXPECT_EQ(copy.stateUserData().toInt(), 42);
    EXPECT_EQ(copy.machineEx(), &machine);   // the state pointer came along

    CStateExInterface assigned(nullptr);
    EXPECT_EQ(assigned.machineEx(), nullptr);
    // The assignment also replaces the null state pointer, so a mix-in that had no machine now
    // finds one.
    assigned = copy;
    EXPECT_EQ(assigned.stateInfo(), QStringLiteral("info"));
    EXPECT_EQ(assigned.machineEx(), &machine);
}

TEST(StateExTest, HistoryParentIsExtendedOrNull)
{
    OrxTest::qtApplication();
    CStateMachine machine;
    auto* extended = new CStateEx(QStringLiteral("E"), &machine);
    auto* plain = new QState(&machine);
    auto* underExtended = new CHistoryStateEx(QStringLiteral("H1"), extended);
    // This constructor takes the history type before the parent. The parent is a plain QState, so
    // parentStateEx() has nothing extended to return.
    auto* underPlain = new CHistoryStateEx(QStringLiteral("H2"), QHistoryState::DeepHistory, plain);
    EXPECT_EQ(underExtended->parentStateEx(), extended);
    EXPECT_EQ(underPlain->parentStateEx(), nullptr);
    EXPECT_EQ(underPlain->historyType(), QHistoryState::DeepHistory);
}

TEST(StateExTest, HistoryStateReturnsToTheRememberedChild)
{
    CLogCapture log("StateMachineLogger");
    CMachineHarness h;
    auto* work = new CStateEx(QStringLiteral("Work"), h.machine);
    auto* first = new CStateEx(QStringLiteral("First"), work);
    auto* second = new CStateEx(QStringLiteral("Second"), work);
    auto* history = new CHistoryStateEx(QStringLiteral("History"), work);
    auto* pause = new CStateEx(QStringLiteral("Pause"), h.machine);
    work->setInitialState(first);
    CManualTransition* toSecond = first->addManualTransition(second);
    CManualTransition* toPause = work->addManualTransition(pause);
    // The target is the history state and not Work itself, so resuming leads to the child that was
    // active when Work was left.
    CManualTransition* resume = pause->addManualTransition(history);
    h.machine->setInitialState(work);
    ASSERT_TRUE(h.start());

    h.run([&] { toSecond->trigger(); });
    ASSERT_TRUE(h.waitActive(second));
    h.run([&] { toPause->trigger(); });
    ASSERT_TRUE(h.waitActive(pause));
    h.run([&] { resume->trigger(); });
    // Work's initial state is First. Finding Second active again therefore shows that the history
    // was used and not a fresh entry.
    ASSERT_TRUE(h.waitActive(second));
    EXPECT_FALSE(first->isActive());
    EXPECT_EQ(history->parentStateEx(), work);
}

TEST(StateExTest, FinalStateKeepsItsFlagAndEntryActivity)
{
    CLogCapture log("StateMachineLogger");
    CMachineHarness h;
    OrxTest::CProbe* probe = h.probe();
    auto* work = new CStateEx(QStringLiteral("Work"), h.machine);
    auto* end = new CFinalStateEx(QStringLiteral("End"), h.machine);
    work->addActivityFinishedTransition(end);
    end->setEntryActivity(probe, SLOT(onTriggered()));
    end->setStateInfo(QStringLiteral("done"));
    std::atomic<int> infos{0};
    QObject::connect(h.machine, &CStateMachine::stateChangedInfo, [&](const QString&) { ++infos; });
    h.machine->setInitialState(work);
    ASSERT_TRUE(h.start());
    EXPECT_FALSE(end->isActive());

    h.run([&] { work->leave(); });
    // Reaching a top-level final state ends the machine with finished(), not stopped(), so the
    // stop counter stays at 0. The state's own flag is read here, and it must remain set after the
    // machine has ended.
    ASSERT_TRUE(OrxTest::waitFor([&] { return h.stopped.load() == 0 && end->isActive(); }, 10s));
    EXPECT_TRUE(h.waitRecorded("slot onTriggered"));
    EXPECT_EQ(log.count("Enter: Machine->End"), 1);
    // Only End has an info text, and it is entered but not left, so exactly one report arrives.
    EXPECT_EQ(infos.load(), 1);
}

} // namespace
