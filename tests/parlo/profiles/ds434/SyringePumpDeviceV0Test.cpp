// The older CiA 434 pump against the pump twin with the older FSA: the
// pumping bit in 2082h sub 0, pumping-bit numbers outside the status byte,
// the initialisation state, and what it ignores.
#include "parlo/device/DeviceEvent.h"
#include "parlo/profiles/ds434/SyringePumpDeviceV0.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/profiles/ProfileNetwork.h"
#include "tests/support/parlo/TestPumpSlave.h"

#include <gtest/gtest.h>

using namespace Zub;
using Zub::DS434Pump::CSyringePumpDeviceV0;
using ParloTest::CTestPumpSlave;

namespace {

using Accesses = std::vector<std::string>;

class SyringePumpDeviceV0Test : public ParloTest::ProfileNetworkTest
{
protected:
    void SetUp() override
    {
        ParloTest::ProfileNetworkTest::SetUp();
        twin = &addTwin<CTestPumpSlave>(true);
        twin->init();
        // The inputs come with the dosed volume, whose event shows that the
        // frame was handled.
        ASSERT_EQ(twin->mapTxPdo(0, {{0x6002, 0}, {0x2082, 0}}), 0);
        ASSERT_EQ(twin->mapTxPdo(1, {{0x2044, 0}, {0x6042, 1}}), 0);
        ASSERT_EQ(twin->mapRxPdo(0, {{0x6050, 0}, {0x6052, 0}}), 0);
        ASSERT_EQ(twin->mapRxPdo(1, {{0x6001, 0}}), 0);
        ASSERT_EQ(twin->mapRxPdo(2, {{0x6010, 0}}), 0);
        pump = &makeProfile<CSyringePumpDeviceV0>();
        pump->setEventListener(&events);
    }

    void bringUp(bool operational)
    {
        ASSERT_EQ(joinNetwork(), 0);
        if (operational)
            startNode(*twin);
        // Starting the node can already bring events, so these are cleared along with the frames.
        events.clear();
        sent.clear();
    }
    // Enabling as the older pump's driver does: non-operating, then direct
    // execution.
    void enable()
    {
        // The older machine ignores command 6 in Idle, hence the extra step through non-operating.
        // Each wait makes sure that the next command finds the state it needs.
        ASSERT_EQ(pump->executeFSACommand(DS434::FSA_CMD_IDLE), 0);
        ASSERT_EQ(pump->waitForFSAStatus(DS434::FSA_STATE_IDLE, GENEROUS_WAIT_MS), 0);
        ASSERT_EQ(pump->executeFSACommand(DS434::FSA_CMD_NON_OPERATING), 0);
        ASSERT_EQ(pump->waitForFSAStatus(DS434::FSA_STATE_NON_OPERATING, GENEROUS_WAIT_MS), 0);
        ASSERT_EQ(pump->executeFSACommand(DS434::FSA_CMD_DIRECT_EXECUTION), 0);
        ASSERT_EQ(pump->waitForFSAStatus(DS434::FSA_STATE_DIRECT_EXECUTION, GENEROUS_WAIT_MS), 0);
        events.clear();
        sent.clear();
    }
    // The twin in that FSA state, and the master's image showing it.
    void showFSAState(unsigned char state)
    {
        // Forcing the twin is not enough: the device judges the end of an initialisation run by
        // the FSA state it knows. Without the wait, a pump status sent next could be judged
        // against the old state.
        twin->forceFSAState(state);
        ASSERT_TRUE(OrxTest::waitFor([&] {
            DS434::CStatusWord status;
            return pump->readFSAStatus(status) == 0 && status.FSAState() == state;
        }));
    }

    ParloTest::CEventRecorder events;
    CTestPumpSlave* twin = nullptr;
    CSyringePumpDeviceV0* pump = nullptr;
};

} // namespace

TEST_F(SyringePumpDeviceV0Test, DosesWaitForTheGivenBitOfSubZero)
{
    bringUp(false);
    enable();
    // The third argument is the number of the pumping bit in the status byte; bit 0 is the mask
    // 01h that the twin shows below.
    EXPECT_EQ(pump->doseRelative(30, 3, 0), 0);
    EXPECT_EQ(twin->pumpStatus(), 0x01);
    bool pumping = false;
    EXPECT_EQ(pump->readPumpingState(pumping), 0);
    EXPECT_TRUE(pumping);
    EXPECT_EQ(pump->continueDosingChangeFlow(6), 0);
    EXPECT_EQ(pump->stopDosage(), 0);
    EXPECT_EQ(pump->readPumpingState(pumping), 0);
    EXPECT_FALSE(pumping);
    const Accesses all = accesses();
    EXPECT_EQ(std::count(all.begin(), all.end(), "R2082/01"), 0) << "sub 0 only";
    // Three commands with bit 14 flipping each time: 40h with it set, the flow change 4Fh with it
    // clear, and the stop 42h with it set again.
    EXPECT_EQ(twin->executed(), (std::vector<unsigned short>{0x4040, 0x004F, 0x4042}));

    twin->setPumpStatus(0x04);
    DS434Pump::CStatusWord status;
    EXPECT_EQ(pump->readPumpStatus(status), 0);
    EXPECT_EQ(static_cast<unsigned char>(status), 0x04);
}

TEST_F(SyringePumpDeviceV0Test, PumpingBitsOutsideTheStatusByteAreRefusedUnsent)
{
    bringUp(false);
    enable();
    // 8 is the first number past the byte and -1 the last one before it; -32768 is the smallest
    // short.
    for (short bit : {9, -1, 8, 31, -32768}) {
        ParloTest::CDiagCapture diag;
        EXPECT_EQ(pump->doseAbsolute(10, 1, bit), -513) << bit;
        EXPECT_EQ(pump->doseRelative(10, 1, bit), -513) << bit;
        // One report for each of the two refused calls. The number is checked before volume and
        // flow are written.
        EXPECT_EQ(diag.countContaining("Return code "), 2);
    }
    EXPECT_EQ(framesSent(), 0u) << "nothing written";
    EXPECT_TRUE(twin->executed().empty());
    // Bit 7 is the last one of the byte.
    twin->setPumpStatus(0x80);
    // The twin already shows 80h, the mask of bit 7, so the wait for pumping can end.
    EXPECT_EQ(pump->doseAbsolute(10, 1, 7), 0);
    EXPECT_EQ(twin->executed(), std::vector<unsigned short>{0x4041});
}

TEST_F(SyringePumpDeviceV0Test, AFailedPumpingStateReadGivesFalse)
{
    bringUp(false);
    twin->setPumpStatus(0x01);
    twin->setReadRefused(0x2082, 0, true);
    // Starts as true, so that the false below must come from the failed call. False together with
    // an error does not mean that the pump has stopped.
    bool pumping = true;
    EXPECT_EQ(pump->readPumpingState(pumping), -convAbortToErrCode(0x08000020u));
    EXPECT_FALSE(pumping);
}

TEST_F(SyringePumpDeviceV0Test, TheEndOfTheInitialisationRunDecidesTheState)
{
    bringUp(true);
    enable();
    EXPECT_EQ(pump->initializationState(), CSyringePumpDeviceV0::NOT_INITIALIZED);
    EXPECT_EQ(pump->initPump(), 0);
    // The state is set by the accepted command itself, before any status shows the run.
    EXPECT_EQ(pump->initializationState(), CSyringePumpDeviceV0::INITIALIZING);
    ASSERT_TRUE(events.waitFor(EVENT_MOVE_STARTED)) << "the run shows as pumping";
    EXPECT_FALSE(pump->isPumpInitialized());

    // Bits other than the pumping bit change nothing.
    events.clear();
    // Bit 0 stays set while bits 1 and 2 rise. No event is expected from that, so the test polls
    // the status to know that the change has arrived.
    twin->setPumpStatus(0x07);
    ASSERT_TRUE(OrxTest::waitFor([&] {
        DS434Pump::CStatusWord status;
        return pump->readPumpStatus(status) == 0 && static_cast<unsigned char>(status) == 0x07;
    }));
    EXPECT_EQ(pump->initializationState(), CSyringePumpDeviceV0::INITIALIZING);

    // The pumping bit falls while the FSA is in configuration: initialised.
    showFSAState(DS434::FSA_STATE_CONFIG);
    // 07h to 06h drops bit 0 alone. That falling edge ends the run, and the FSA state at that
    // moment decides the outcome.
    twin->setPumpStatus(0x06);
    ASSERT_TRUE(events.waitFor(EVENT_TARGET_REACHED));
    EXPECT_TRUE(pump->isPumpInitialized());
    EXPECT_EQ(events.events(), std::vector<int>{EVENT_TARGET_REACHED}) << "no calibration event here";

    // A second run that ends with the FSA in Error: not initialised.
    showFSAState(DS434::FSA_STATE_DIRECT_EXECUTION);
    EXPECT_EQ(pump->initPump(), 0);
    EXPECT_EQ(pump->initializationState(), CSyringePumpDeviceV0::INITIALIZING);
    ASSERT_TRUE(events.waitFor(EVENT_MOVE_STARTED));
    showFSAState(DS434::FSA_STATE_ERROR);
    events.clear();
    twin->setPumpStatus(0x00);
    ASSERT_TRUE(events.waitFor(EVENT_TARGET_REACHED));
    // The second run replaces the result of the first: a pump that was initialised loses that
    // state when a new run ends in Error.
    EXPECT_EQ(pump->initializationState(), CSyringePumpDeviceV0::NOT_INITIALIZED);
    EXPECT_FALSE(pump->isPumpInitialized());
}

// The listener is told of the run's end from the thread that decides the
// state: asked right then, the pump already knows how the run ended.
TEST_F(SyringePumpDeviceV0Test, AListenerToldOfTheRunsEndSeesItsOutcome)
{
    // Records what initializationState() returns from inside the callback. The mutex guards the
    // list, which the notifying thread fills while the test reads copies of it through seen().
    struct CStateAtEnd : Zub::IEventListener
    {
        void deviceEvent(int event) override
        {
            if (event != EVENT_TARGET_REACHED)
                return;
            std::lock_guard<std::mutex> lock(mutex);
            states.push_back(pump->initializationState());
        }
        std::vector<int> seen()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return states;
        }
        CSyringePumpDeviceV0* pump = nullptr;
        std::mutex mutex;
        std::vector<int> states;
    } listener;
    // Set before the listener is registered, since a callback would use the pointer at once.
    listener.pump = pump;
    bringUp(true);
    enable();
    pump->setEventListener(&listener);
    for (unsigned char fsa : {DS434::FSA_STATE_CONFIG, DS434::FSA_STATE_ERROR}) {
        showFSAState(DS434::FSA_STATE_DIRECT_EXECUTION);
        ASSERT_EQ(pump->initPump(), 0);
        // The master has to see the pumping bit set first. If the twin went back to 00h too early,
        // there would be no falling edge and no event.
        ASSERT_TRUE(OrxTest::waitFor([&] {
            DS434Pump::CStatusWord status;
            return pump->readPumpStatus(status) == 0 && static_cast<unsigned char>(status) == 0x01;
        }));
        showFSAState(fsa);
        twin->setPumpStatus(0x00);
        // One entry is expected after the run that ends in configuration and two after the one
        // that ends in Error, so each run reports its end once.
        ASSERT_TRUE(OrxTest::waitFor([&] { return listener.seen().size() == (fsa == DS434::FSA_STATE_CONFIG ? 1u : 2u); }));
    }
    EXPECT_EQ(listener.seen(),
              (std::vector<int>{CSyringePumpDeviceV0::INITIALIZED, CSyringePumpDeviceV0::NOT_INITIALIZED}));
    // The listener is a local object, so the device is given the fixture's recorder again before
    // the test returns.
    pump->setEventListener(&events);
}

TEST_F(SyringePumpDeviceV0Test, AFailedInitCommandLeavesTheState)
{
    bringUp(false);
    // Outside direct execution the pump refuses the command.
    EXPECT_EQ(pump->initPump(), -1054);
    EXPECT_EQ(pump->initializationState(), CSyringePumpDeviceV0::NOT_INITIALIZED);
}

TEST_F(SyringePumpDeviceV0Test, InputChangesAreIgnored)
{
    bringUp(true);
    twin->setDigitalInputs(0x3);
    twin->setAccumulatedVolume(55);
    // The volume is mapped behind the inputs in the same PDO, so its event shows that the input
    // change has been through the handler as well.
    ASSERT_TRUE(events.waitFor(EVENT_ACTUAL_POSITION_CHANGED));
    EXPECT_EQ(events.events(), std::vector<int>{EVENT_ACTUAL_POSITION_CHANGED}) << "2044h handled first, ignored";
}
