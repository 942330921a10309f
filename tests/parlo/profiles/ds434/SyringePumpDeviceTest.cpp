// The master-side CiA 434 syringe pump against the pump twin on the
// simulated bus: doses by process data and by SDO, the toggle bits of both
// command words, the waits, the device events of status changes, the
// syringe parameters and the pump's I/O.
#include "parlo/device/DeviceEvent.h"
#include "parlo/profiles/ds434/EmcyErrCode.h"
#include "parlo/profiles/ds434/IoInterface.h"
#include "parlo/profiles/ds434/SyringePumpDevice.h"
#include "parlo/sdo/SDOClient.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/profiles/ProfileNetwork.h"
#include "tests/support/parlo/FrameText.h"
#include "tests/support/parlo/TestPumpSlave.h"
#include "zub/PollingTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Zub;
using Zub::DS434Pump::CIoInterface;
using Zub::DS434Pump::CSyringePumpDevice;
using ParloTest::CTestPumpSlave;

namespace {

using Accesses = std::vector<std::string>;

// The twin's PDOs: FSA status, pump status and dosed volume in TxPDO 0,
// the I/O in TxPDO 1; volume and flow together in RxPDO 0, the control
// word, the operation command, and the valve with the outputs in the others.
int mapPumpPdos(CTestPumpSlave& twin)
{
    // Each mapping is tried only while the earlier ones returned 0, so the result is that of the
    // first failure, or 0.
    int result = twin.mapTxPdo(0, {{0x6002, 0}, {0x2082, 1}, {0x6042, 1}});
    if (result == 0)
        result = twin.mapTxPdo(1, {{0x2044, 0}, {0x2046, 1}, {0x2046, 2}});
    // Two values of four bytes fill the frame. Sharing it means that the pump gets volume and flow
    // together and cannot pair a new volume with an old flow.
    if (result == 0)
        result = twin.mapRxPdo(0, {{0x6050, 0}, {0x6052, 0}});
    if (result == 0)
        result = twin.mapRxPdo(1, {{0x6001, 0}});
    // The operation command has a PDO of its own, so that it can follow the values it acts on as a
    // separate frame.
    if (result == 0)
        result = twin.mapRxPdo(2, {{0x6010, 0}});
    if (result == 0)
        result = twin.mapRxPdo(3, {{0x6064, 0}, {0x2045, 0}});
    return result;
}

// Puts the pump device and its twin on one simulated bus. A test calls bringUp() first, then
// enable() if it needs operation commands, and checks the master's frames, the twin's records and
// the events. Both helpers clear the sent frames at their end, so accesses() shows the test's own
// traffic.
class SyringePumpDeviceTest : public ParloTest::ProfileNetworkTest
{
protected:
    void SetUp() override
    {
        ParloTest::ProfileNetworkTest::SetUp();
        twin = &addTwin<CTestPumpSlave>();
        // The twin is initialised before its PDOs are mapped, and the mapping is complete before a
        // test joins the network.
        twin->init();
        ASSERT_EQ(mapPumpPdos(*twin), 0);
        pump = &makeProfile<CSyringePumpDevice>();
        pump->setEventListener(&events);
    }

    // Joined as the master node joins it; started when asked, so that
    // process data flow.
    void bringUp(bool operational)
    {
        ASSERT_EQ(joinNetwork(), 0);
        // Without the start the node stays pre-operational, no process data flow, and the device
        // falls back to SDO for its commands and reads.
        if (operational)
            startNode(*twin);
        sent.clear();
    }
    // The FSA to Idle, then to direct execution, as the pump driver enables.
    void enable()
    {
        // Each command waits for its state, because command 6 has no effect before the pump is in
        // Idle. Afterwards the device has already read 6001h and used both values of its toggle
        // bit, so tests of the first read do without this helper.
        ASSERT_EQ(pump->executeFSACommand(DS434::FSA_CMD_IDLE), 0);
        ASSERT_EQ(pump->waitForFSAStatus(DS434::FSA_STATE_IDLE, GENEROUS_WAIT_MS), 0);
        ASSERT_EQ(pump->executeFSACommand(DS434::FSA_CMD_DIRECT_EXECUTION), 0);
        ASSERT_EQ(pump->waitForFSAStatus(DS434::FSA_STATE_DIRECT_EXECUTION, GENEROUS_WAIT_MS), 0);
        sent.clear();
    }
    std::vector<std::string> framesWithId(unsigned int id)
    {
        return ParloTest::frameTexts(sent.framesWithId(id));
    }
    // Where the first frame with that id is among the master's frames.
    std::ptrdiff_t positionOf(unsigned int id)
    {
        // Works on a copy of the frames and gives the index of the first match, or -1 when there
        // is none. Check that the frame exists before comparing positions, since -1 is less than
        // any index.
        const std::vector<CCANMsg> frames = sent.frames();
        for (std::size_t i = 0; i < frames.size(); ++i)
            if (frames[i].getID() == id)
                return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
    ParloTest::CEventRecorder events;
    CTestPumpSlave* twin = nullptr;
    CSyringePumpDevice* pump = nullptr;
};

} // namespace

TEST_F(SyringePumpDeviceTest, DoseOnAnOperationalNodeSendsVolumeAndFlowInOneFrame)
{
    bringUp(true);
    enable();
    EXPECT_EQ(pump->doseRelative(-250, 40), 0);
    // Little-endian: -250 is FFFFFF06h and goes out as 06 FF FF FF, and 40 is 28h.
    EXPECT_EQ(framesWithId(0x205), std::vector<std::string>{"205#06 FF FF FF 28 00 00 00"});
    // 4040h is the relative dose 40h with toggle bit 14 set, as the pump's word held 0 before.
    EXPECT_EQ(framesWithId(0x405), std::vector<std::string>{"405#40 40"});
    // In the other order the pump would start with the volume and flow of an earlier dose.
    EXPECT_LT(positionOf(0x205), positionOf(0x405)) << "the command follows";
    // The prefix W605 covers both 6050h and 6052h; rfind() with position 0 tests just the start of
    // the text.
    for (const std::string& access : accesses())
        EXPECT_TRUE(access.rfind("W605", 0) != 0) << access << ": no SDO for volume or flow";
    EXPECT_TRUE(events.waitFor(EVENT_MOVE_STARTED));
    {
        CObjDicAccessGuard guard(twin->objectDictionary());
        EXPECT_EQ(twin->recording().dosingVolume, -250);
        EXPECT_EQ(twin->recording().dosingFlow, 40u);
    }

    // The stop waits until the pump shows that it stopped.
    EXPECT_EQ(pump->stopDosage(), 0);
    EXPECT_TRUE(events.waitFor(EVENT_TARGET_REACHED));
    // The stop, 42h, carries bit 14 clear, since the dose before it had it set.
    EXPECT_EQ(twin->executed(), (std::vector<unsigned short>{0x4040, 0x0042}));
}

TEST_F(SyringePumpDeviceTest, DoseOnAPreoperationalNodeWritesBySdoInOrder)
{
    bringUp(false);
    enable();
    EXPECT_EQ(pump->doseAbsolute(1000, 50), 0);
    const Accesses all = accesses();
    ASSERT_GE(all.size(), 5u);
    // Only the start of the list is compared, because the wait for pumping may read 2082h more
    // than once. The values come before the command: 1000 is 3E8h and 50 is 32h. 6010h is read for
    // its toggle bit just before the first operation command.
    EXPECT_EQ(Accesses(all.begin(), all.begin() + 5),
              (Accesses{"W6050/00=000003E8", "W6052/00=00000032", "R6010/00", "W6010/00=4041", "R2082/01"}));
    EXPECT_EQ(twin->executed(), std::vector<unsigned short>{0x4041});
}

TEST_F(SyringePumpDeviceTest, APumpThatNeverDosesTimesOutWithEverythingWritten)
{
    bringUp(false);
    enable();
    // The pump accepts the command but never shows that it is pumping, so the wait inside
    // doseRelative() runs to its end.
    twin->setNeverDoses(true);
    ParloTest::CDiagCapture diag;
    const std::uint64_t start = CPollingTimer::getMilliSec();
    EXPECT_EQ(pump->doseRelative(5, 10), -1633);
    EXPECT_GE(CPollingTimer::getMilliSec() - start, 1000u) << "not before its deadline";
    EXPECT_EQ(diag.countContaining("Return code "), 0) << "a time-out is not reported";
    // The error concerns the wait alone. A caller that gets -1633 has to expect that the command
    // was executed, and a repeat would be a second dose command.
    EXPECT_EQ(twin->executed(), std::vector<unsigned short>{0x4040});
    CObjDicAccessGuard guard(twin->objectDictionary());
    EXPECT_EQ(twin->recording().dosingVolume, 5);
    EXPECT_EQ(twin->recording().dosingFlow, 10u);
}

TEST_F(SyringePumpDeviceTest, AStopOnAnIdlePumpReadsTheStatusOnce)
{
    bringUp(false);
    enable();
    EXPECT_EQ(pump->stopDosage(), 0);
    // The first status read already shows a pump at rest, so the wait ends without another one.
    EXPECT_EQ(accesses(), (Accesses{"R6010/00", "W6010/00=4042", "R2082/01"}));
}

TEST_F(SyringePumpDeviceTest, CommandsContinueTheDevicesToggleBits)
{
    bringUp(false);
    ASSERT_EQ(pump->executeFSACommand(DS434::FSA_CMD_IDLE), 0);
    ASSERT_EQ(pump->executeFSACommand(DS434::FSA_CMD_DIRECT_EXECUTION), 0);
    EXPECT_EQ(pump->waitForFSAStatus(DS434::FSA_STATE_DIRECT_EXECUTION, GENEROUS_WAIT_MS), 0);
    // The device's word is 0 at first: bit 7 flips to 1 for 81h and back to 0 for 06h. Later
    // commands use the cached word, so 6001h is read once.
    EXPECT_EQ(accesses(), (Accesses{"R6001/00", "W6001/00=81", "W6001/00=06", "R6002/00"}))
        << "read once; the first command with bit 7 set, the next with it clear";

    {
        CObjDicAccessGuard guard(twin->objectDictionary());
        // Set in the twin before the first operation command, since the device reads the word at
        // that point and keeps it.
        twin->recording().directCommand = DS434::COperationCommand(0xC000);
    }
    sent.clear();
    EXPECT_EQ(pump->doseAbsolute(1, 1), 0);
    EXPECT_EQ(pump->initPump(), 0);
    const Accesses all = accesses();
    EXPECT_EQ(std::count(all.begin(), all.end(), "R6010/00"), 1);
    // Bit 14 of C000h flips to give 8000h, and command 41h makes it 8041h. The next command flips
    // the bit again for C033h, and bit 15 is carried along unchanged.
    EXPECT_EQ(std::count(all.begin(), all.end(), "W6010/00=8041"), 1) << "C000h and command 41h";
    // The write is the last access: initPump() does not wait for the pump to start.
    EXPECT_EQ(all.back(), "W6010/00=C033");
    EXPECT_EQ(twin->executed(), (std::vector<unsigned short>{0x8041, 0xC033}));
}

TEST_F(SyringePumpDeviceTest, AFailedReadOfTheWordsBeforeTheFirstCommand)
{
    bringUp(false);
    // Both refusals are in place before the first command, as a word that was read once would not
    // be read again.
    twin->setReadRefused(0x6001, 0, true);
    twin->setReadRefused(0x6010, 0, true);
    EXPECT_EQ(pump->executeFSACommand(DS434::FSA_CMD_IDLE), 0) << "the FSA command goes on";
    ASSERT_EQ(pump->executeFSACommand(DS434::FSA_CMD_DIRECT_EXECUTION), 0);
    ParloTest::CDiagCapture diag;
    EXPECT_EQ(pump->initPump(), -convAbortToErrCode(0x08000020u));
    EXPECT_EQ(diag.countContaining("Return code "), 1);
    // The two words differ here. After the failed read, the FSA command goes on as if the word
    // were 0 and does not read it again, while the operation command gives up with the error of
    // the read.
    EXPECT_EQ(accesses(), (Accesses{"R6001/00", "W6001/00=81", "W6001/00=06", "R6010/00"}))
        << "no operation command written";

    twin->setReadRefused(0x6010, 0, false);
    sent.clear();
    EXPECT_EQ(pump->initPump(), 0);
    // The failed read left nothing in the cache, so the word is read now, and 33h goes out with
    // bit 14 set.
    EXPECT_EQ(accesses(), (Accesses{"R6010/00", "W6010/00=4033"}));
}

// The cache keeps the word of a refused write, so the next command flips
// the toggle bit back to the one the pump still holds: the pump takes that
// command for the old one and ignores it.
TEST_F(SyringePumpDeviceTest, AFailedCommandWriteKeepsTheNewWord)
{
    bringUp(false);
    ASSERT_EQ(pump->executeFSACommand(DS434::FSA_CMD_IDLE), 0);
    // Outside direct execution the pump refuses operation commands.
    EXPECT_EQ(pump->initPump(), -1054);
    ASSERT_EQ(pump->executeFSACommand(DS434::FSA_CMD_DIRECT_EXECUTION), 0);
    // Returns 0 although nothing runs: 0033h has the same bit 14 as the 0 in the pump. The result
    // tells that the write was accepted, not that the command was executed.
    EXPECT_EQ(pump->initPump(), 0);
    EXPECT_EQ(accesses(), (Accesses{"R6001/00", "W6001/00=81", "R6010/00", "W6010/00=4033", "W6001/00=06",
                                    "W6010/00=0033"}));
    EXPECT_TRUE(twin->executed().empty());
}

TEST_F(SyringePumpDeviceTest, AnFSAStateOf16OrMoreIsNeverReached)
{
    bringUp(false);
    // The largest state, 15, can be waited for with success; 16 simply runs into the time-out, the
    // same -1633 as for a dose.
    EXPECT_EQ(pump->waitForFSAStatus(16, 20), -1633);
    EXPECT_EQ(pump->waitForFSAStatus(15, 20), 0) << "the twin's state after boot";
}

TEST_F(SyringePumpDeviceTest, StatusChangesBecomeDeviceEvents)
{
    bringUp(true);
    events.clear();

    twin->raiseFSAError();
    ASSERT_TRUE(events.waitFor(EVENT_FAULT));
    events.clear();
    // Leaving Error for Idle gives two events. The test waits for the second, so that both are
    // recorded when the list is compared.
    twin->clearFSAError();
    ASSERT_TRUE(events.waitFor(EVENT_DISABLED));
    EXPECT_EQ(events.events(), (std::vector<int>{EVENT_FAULT_RESET, EVENT_DISABLED})) << "7 to 1";

    twin->forceFSAState(DS434::FSA_STATE_CONFIG);
    // The master has to see state 2 before the next change. Otherwise the twin could pass through
    // it unnoticed, and the events would describe another transition.
    ASSERT_TRUE(OrxTest::waitFor([&] {
        DS434::CStatusWord status;
        return pump->readFSAStatus(status) == 0 && status.FSAState() == DS434::FSA_STATE_CONFIG;
    }));
    events.clear();
    twin->forceFSAState(DS434::FSA_STATE_IDLE);
    ASSERT_TRUE(events.waitFor(EVENT_DISABLED));
    twin->forceFSAState(DS434::FSA_STATE_DIRECT_EXECUTION);
    ASSERT_TRUE(events.waitFor(EVENT_ENABLED));
    EXPECT_EQ(events.events(), (std::vector<int>{EVENT_DISABLED, EVENT_ENABLED})) << "2 to 1 to 8";

    events.clear();
    // Both bits rise in one status: bit 0 gives the homing event and bit 1 the start of the move.
    // Going on to 01h clears bit 1 alone, which reports the end of the move.
    twin->setPumpStatus(0x03);
    ASSERT_TRUE(events.waitFor(EVENT_MOVE_STARTED));
    twin->setPumpStatus(0x01);
    ASSERT_TRUE(events.waitFor(EVENT_TARGET_REACHED));
    EXPECT_EQ(events.events(), (std::vector<int>{EVENT_HOMING_ATTAINED, EVENT_MOVE_STARTED, EVENT_TARGET_REACHED}))
        << "the calibration bit first";

    events.clear();
    twin->setAccumulatedVolume(120);
    ASSERT_TRUE(events.waitFor(EVENT_ACTUAL_POSITION_CHANGED));
    int volume = 0;
    EXPECT_EQ(pump->readAccumulatedVolume(volume), 0);
    EXPECT_EQ(volume, 120);
    EXPECT_EQ(events.events(), std::vector<int>{EVENT_ACTUAL_POSITION_CHANGED});
}

TEST_F(SyringePumpDeviceTest, SyringeParametersGoOverAsAFraction)
{
    bringUp(false);
    ASSERT_EQ(pump->executeFSACommand(DS434::FSA_CMD_IDLE), 0);
    sent.clear();
    EXPECT_EQ(pump->writeSyringeParameters(0.0785, 5000), 0);
    // The factor is sent as a numerator over 1000000000 (3B9ACA00h): 0.0785 gives 78500000, which
    // is 04ADD0A0h. The same fraction goes to 6023h and then to 6022h, and 5000 follows as 1388h.
    EXPECT_EQ(accesses(), (Accesses{"W6023/01=04ADD0A0", "W6023/02=3B9ACA00", "W6022/01=04ADD0A0",
                                    "W6022/02=3B9ACA00", "W6028/00=00001388"}));
    EXPECT_EQ(twin->read(0x6022, 1), 78500000u);

    sent.clear();
    // The product is 4294967295.5. Its fraction is dropped, which leaves FFFFFFFFh; rounding up
    // would no longer fit in 32 bits.
    EXPECT_EQ(pump->writeSyringeParameters(4.2949672955, 10), 0) << "the largest numerator";
    EXPECT_EQ(twin->read(0x6023, 1), 4294967295u);
}

TEST_F(SyringePumpDeviceTest, AFactorBeyond32BitsIsRefusedUnsent)
{
    bringUp(false);
    ASSERT_EQ(pump->executeFSACommand(DS434::FSA_CMD_IDLE), 0);
    sent.clear();
    // 4.294967296 gives exactly 2 to the power of 32, one more than fits. NaN is false in every
    // ordered comparison, so a range check has to be written in a way that refuses it as well.
    for (double factor : {4.3, 4.294967296, 1e12, -0.1, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()}) {
        // A new capture for each factor, so that the count of 1 holds for each refusal on its own.
        ParloTest::CDiagCapture diag;
        EXPECT_EQ(pump->writeSyringeParameters(factor, 5000), -513) << factor;
        EXPECT_EQ(diag.countContaining("Return code "), 1);
    }
    // The factor is checked before the first write, so the pump is not left with half of a new
    // fraction.
    EXPECT_EQ(framesSent(), 0u) << "nothing written";
    EXPECT_EQ(twin->read(0x6023, 1), 1u);
}

TEST_F(SyringePumpDeviceTest, ValveValuesAndLimits)
{
    bringUp(false);
    enable();
    {
        CObjDicAccessGuard guard(twin->objectDictionary());
        twin->recording().valvePositionCount = 3;
        twin->recording().maximumFlow = 900;
        twin->recording().minimumFlowAcceleration = 4;
    }
    EXPECT_EQ(pump->switchValveToPosition(3), 0);
    EXPECT_EQ(pump->initValve(2, 7), 0);
    unsigned int value = 0;
    EXPECT_EQ(pump->readMaximumFlow(value), 0);
    EXPECT_EQ(value, 900u);
    EXPECT_EQ(pump->readMinimumFlowAcceleration(value), 0);
    EXPECT_EQ(value, 4u);
    EXPECT_EQ(pump->writeFlowAcceleration(30), 0);
    EXPECT_EQ(pump->writeActuatorPositionCounter(-8), 0);
    int position = 0;
    EXPECT_EQ(pump->readActuatorPositionCounter(position), 0);
    EXPECT_EQ(position, -8);
    const Accesses all = accesses();
    // Parameters go before the command that uses them: position 3 to 6064h, then 50h with bit 14
    // set. For the valve initialisation 2 and 7 are written first, then 32h with the bit clear
    // again.
    EXPECT_EQ(Accesses(all.begin(), all.begin() + 6), (Accesses{"W6064/00=03", "R6010/00", "W6010/00=4050",
                                                                "W6060/01=02", "W2085/00=07", "W6010/00=0032"}));
    EXPECT_EQ(twin->executed(), (std::vector<unsigned short>{0x4050, 0x0032}));
    EXPECT_STREQ(pump->getEmcyErrMsg(0xF011), DS434Pump::EmcyErrCode::toString(0xF011));
}

// The pump's I/O interface.

TEST_F(SyringePumpDeviceTest, OutputsAreReadOnceAndKept)
{
    bringUp(false);
    CIoInterface* io = pump->ioInterface();
    ASSERT_NE(io, nullptr);
    {
        CObjDicAccessGuard guard(twin->objectDictionary());
        twin->recording().digitalOutputs = 0x30;
    }
    unsigned int outputs = 0;
    EXPECT_EQ(io->readDigOutputs(outputs), 0);
    EXPECT_EQ(outputs, 0x30u);
    // Comes from the kept word. After the first read, a change that the pump makes to its outputs
    // by itself would not show here.
    EXPECT_EQ(io->readDigOutputs(outputs), 0);
    EXPECT_EQ(accesses(), Accesses{"R2045/00"});

    EXPECT_EQ(io->writeDigOutputs(0x5), 0);
    EXPECT_EQ(twin->digitalOutputs(), 0x5u);
    sent.clear();
    EXPECT_EQ(io->readDigOutputs(outputs), 0);
    EXPECT_EQ(outputs, 0x5u);
    EXPECT_EQ(framesSent(), 0u) << "no bus access";

    // A refused write keeps the word.
    twin->setWriteRefused(0x2045, 0, true);
    // Unlike the cached operation command, the output word is replaced only when the write
    // succeeds, so it still matches the 5 in the pump.
    EXPECT_LT(io->writeDigOutputs(0x7), 0);
    EXPECT_EQ(io->readDigOutputs(outputs), 0);
    EXPECT_EQ(outputs, 0x5u);
}

TEST_F(SyringePumpDeviceTest, AFailedFirstOutputReadCountsTheOutputsAsKnown)
{
    bringUp(false);
    CIoInterface* io = pump->ioInterface();
    twin->setReadRefused(0x2045, 0, true);
    unsigned int outputs = 0xFF;
    // The failed read gives an error and sets the output to 0, and that 0 is kept. The next call
    // returns it with success and without a bus access, so only the first result tells of the
    // failure.
    EXPECT_LT(io->readDigOutputs(outputs), 0);
    EXPECT_EQ(outputs, 0u);
    twin->setReadRefused(0x2045, 0, false);
    EXPECT_EQ(io->readDigOutputs(outputs), 0);
    EXPECT_EQ(outputs, 0u);
    EXPECT_EQ(accesses(), Accesses{"R2045/00"});
}

TEST_F(SyringePumpDeviceTest, InputsAndAnalogChannels)
{
    bringUp(false);
    CIoInterface* io = pump->ioInterface();
    twin->setDigitalInputs(0x9);
    twin->setAnalogInput(1, -70);
    unsigned int inputs = 0;
    EXPECT_EQ(io->readDigInputs(inputs), 0);
    EXPECT_EQ(inputs, 0x9u);
    short value = 0;
    EXPECT_EQ(io->readAnalogIn(1, value), 0);
    EXPECT_EQ(value, -70);
    // Channels count from 0 and sub-indices from 1, so channel 1 is read from 2046h sub 2.
    EXPECT_EQ(accesses(), (Accesses{"R2044/00", "R2046/02"}));

    sent.clear();
    ParloTest::CDiagCapture diag;
    // There are two channels, so 2 is the first invalid one. The assertion is logged and turned
    // into -513, and no frame is sent.
    EXPECT_EQ(io->readAnalogIn(2, value), -513);
    EXPECT_EQ(diag.count("Assertion failed: AnalogInChannel < 2"), 1);
    EXPECT_EQ(framesSent(), 0u);
}

TEST_F(SyringePumpDeviceTest, InputChangesReachTheListeners)
{
    bringUp(true);
    CIoInterface* io = pump->ioInterface();
    ParloTest::CEventRecorder digital;
    ParloTest::CEventRecorder analog;
    io->setDigitalInEventListener(&digital);
    io->setAnalogInEventListener(&analog);

    twin->setAnalogInput(1, 12);
    // The event number holds the channel times 256 plus 1: channel 1 gives 257, channel 0 gives 1.
    ASSERT_TRUE(analog.waitFor(257));
    twin->setDigitalInputs(0x1);
    ASSERT_TRUE(digital.waitFor(1));
    twin->setAnalogInput(0, 3);
    ASSERT_TRUE(analog.waitFor(1));
    EXPECT_EQ(analog.events(), (std::vector<int>{257, 1}));
    EXPECT_EQ(digital.events(), std::vector<int>{1});

    // One frame: the digital input is handled before the analog one.
    io->setDigitalInEventListener(nullptr);
    analog.clear();
    twin->setDigitalInputs(0x2);
    twin->setAnalogInput(1, 13);
    // The analog event shows that the frame has been handled, the digital input included. Without
    // this wait, the missing digital event would prove nothing.
    ASSERT_TRUE(analog.waitFor(257));
    EXPECT_EQ(digital.events(), std::vector<int>{1}) << "without a listener a change does nothing";
    // Both recorders are locals, so the interface must let go of them before the test returns.
    io->setAnalogInEventListener(nullptr);
}
