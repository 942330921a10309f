/*
 * Checks a state that calls a named method of a receiver when it is entered and then stays active
 * until a finished signal arrives or leave() is called. The fixture enters it through a signal
 * with three arguments, so the tests can tell from the probe's record which arguments reached the
 * method. The last test needs no machine: it covers the naming rule and a direct call of
 * execute().
 */
#include "hsmcore/FunctionState.h"

#include "hsmcore/ManualTransition.h"
#include "hsmcore/SignalTransitionEx.h"
#include "hsmcore/StateMachine.h"
#include "tests/hsmcore/MachineHarness.h"
#include "tests/support/QtMessageCapture.h"

#include <gtest/gtest.h>

using OrxTest::CMachineHarness;
using QtOrlix::CFunctionState;
using QtOrlix::CStateEx;

namespace {

// Ready -(probe fired(int,QString,double))-> Call -(finished)-> Done
class FunctionStateTest : public ::testing::Test
{
protected:
    // Must run before h.start(), while the states still belong to the test thread. Call gets two
    // transitions to Done, so both the finished signal and leave() take it there.
    void build(const char* method, const char* finishedSignal = SIGNAL(done()))
    {
        probe = h.probe();
        ready = new CStateEx(QStringLiteral("Ready"), h.machine);
        call = new CFunctionState(probe, method, finishedSignal, h.machine);
        done = new CStateEx(QStringLiteral("Done"), h.machine);
        ready->addSignalTransition(probe, SIGNAL(fired(int, QString, double)), call);
        call->addFinishedTransitionV2(done);
        call->addActivityFinishedTransition(done);
        h.machine->setInitialState(ready);
    }

    CMachineHarness h;
    OrxTest::CProbe* probe = nullptr;
    CStateEx* ready = nullptr;
    CFunctionState* call = nullptr;
    CStateEx* done = nullptr;
};

TEST_F(FunctionStateTest, EnteredBySignalPassesTheSignalArguments)
{
    build("take");
    EXPECT_EQ(call->objectName(), QStringLiteral("probe->take"));
    ASSERT_TRUE(h.start());
    h.run([&] { probe->emitFired(7, QStringLiteral("seven"), 0.5); });
    // std::to_string prints a double with six decimals, so 0.5 is recorded as 0.500000.
    EXPECT_TRUE(h.waitRecorded("take 7 seven 0.500000"));
    EXPECT_TRUE(h.isActive(call));

    // The finished signal of the sender leaves the state.
    h.run([&] { probe->emitDone(); });
    ASSERT_TRUE(h.waitActive(done));
}

TEST_F(FunctionStateTest, FixedArgumentsWinOverSignalArguments)
{
    build("take");
    // The signal still enters the state with 7, seven and 0.5, but the method must see 1, one and
    // 1.5.
    call->setArguments(1, QStringLiteral("one"), 1.5);
    ASSERT_TRUE(h.start());
    h.run([&] { probe->emitFired(7, QStringLiteral("seven"), 0.5); });
    EXPECT_TRUE(h.waitRecorded("take 1 one 1.500000"));
    EXPECT_EQ(h.record.count("take 7 seven 0.500000"), 0);
}

TEST_F(FunctionStateTest, FinishedSignalIsDisconnectedOnExit)
{
    build("take");
    ASSERT_TRUE(h.start());
    h.run([&] { probe->emitFired(0, QStringLiteral("x"), 0.0); });
    ASSERT_TRUE(h.waitRecorded("take 0 x 0.000000"));
    h.run([&] { call->leave(); });
    ASSERT_TRUE(h.waitActive(done));
    // The counter is connected only after Call has been left, so it can count nothing but a finish
    // caused by the done() sent below.
    std::atomic<int> finished{0};
    QObject::connect(call, &QState::finished, [&] { ++finished; });
    h.run([&] { probe->emitDone(); });
    EXPECT_EQ(finished.load(), 0);
}

TEST_F(FunctionStateTest, UnknownMethodWaitsForLeave)
{
    build("noSuchMethod");
    // Capturing starts after build(), so the warning must come from entering the state, not from
    // constructing it.
    OrxTest::CQtMessageCapture qtMessages;
    ASSERT_TRUE(h.start());
    h.run([&] { probe->emitFired(0, QString(), 0.0); });
    ASSERT_TRUE(h.waitActive(call));
    EXPECT_FALSE(qtMessages.all().empty());   // Qt's own invocation warning
    // The failed call does not end the state by itself; leave() is still a working way out.
    h.run([&] { call->leave(); });
    EXPECT_TRUE(h.waitActive(done));
}

TEST(FunctionStateNameTest, SeparateSenderAndGivenName)
{
    OrxTest::qtApplication();
    OrxTest::CEventRecord record;
    OrxTest::CProbe receiver(record, QStringLiteral("valve"));
    OrxTest::CProbe reporter(record, QStringLiteral("sensor"));
    CFunctionState named(&receiver, "step", &reporter, SIGNAL(done()), nullptr, QStringLiteral("Switch"));
    // Without a name of its own the state is called after the receiver and the method, not after
    // the sender: valve->stepA, not sensor->stepA.
    CFunctionState unnamed(&receiver, "stepA", &reporter, SIGNAL(done()));
    EXPECT_EQ(named.objectName(), QStringLiteral("Switch"));
    EXPECT_EQ(unnamed.objectName(), QStringLiteral("valve->stepA"));
    // Called directly, without a machine or an entry event, execute() still invokes the receiver's
    // method.
    named.execute();
    EXPECT_EQ(record.entries(), std::vector<std::string>{"step"});
    EXPECT_EQ(CFunctionState::maxArgumentCount, 10);
}

} // namespace
