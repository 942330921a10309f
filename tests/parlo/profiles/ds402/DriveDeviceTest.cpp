// The CiA 402 drive device against the twin drive: the device state machine
// (enable, disable, fault reset), the default PDOs, the operation modes set
// up from 6502h, status-word changes as device events, inputs and outputs.
#include "parlo/device/DeviceEvent.h"
#include "parlo/pdo/PdoList.h"
#include "parlo/pdo/RemoteRxPDO.h"
#include "parlo/pdo/SlaveRxPDO.h"
#include "parlo/pdo/SlaveTxPDO.h"
#include "parlo/profiles/ds402/EmcyErrCode.h"
#include "parlo/profiles/ds402/HomingMode.h"
#include "parlo/profiles/ds402/ProfilePositionMode.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace Zub;
using namespace Zub::DS402;
using ParloTest::CDs402TestDrive;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Gives each test a fresh network with a twin, but no drive yet: bringUp or addDrive makes it, so
// a test can prepare the twin first. Tests that need another drive class build a second, local
// bench.
class DriveDeviceTest : public ::testing::Test
{
protected:
    ParloTest::CDriveBench<> bench;
    // Refers into bench, so it has to stay declared after it: members are initialised in the order
    // of their declaration.
    CDs402TestDrive& twin = bench.twin();
};

// Exposes what the state-machine tests reach only through subclasses.
class CTestDrive : public CDriveDevice
{
public:
    using CDriveDevice::CDriveDevice;
    using CDriveDevice::clearDeviceFaultState;
};

} // namespace

TEST_F(DriveDeviceTest, EnableStepsThroughTheStatesAndIsConfirmedByTheTxPdo)
{
    CDriveDevice& drive = bench.bringUp();
    ASSERT_TRUE(bench.ready() && bench.operationalReached);
    // Drops the frames of the start-up, so that the search below finds only what the twin sent
    // from here on.
    bench.network.received().clear();

    EXPECT_EQ(drive.writeEnableState(), 0);
    // Switched on is left with the halt bit, so no pending motion starts.
    EXPECT_EQ(twin.controlWords(), (std::vector<std::uint16_t>{0x0006, 0x0007, 0x010F}));
    // 0x6F keeps bits 0 to 3, 5 and 6, which tell the states apart, and drops voltage, remote and
    // the other bits.
    EXPECT_EQ(twin.statusWord() & 0x6F, CDs402TestDrive::OPERATION_ENABLED);
    // 0x185 is the default identifier of the first TxPDO, 0x180 plus node 5. The status word is
    // mapped first and sent low byte first, so frame[0] holds all the state bits.
    bool sawEnabledPdo = false;
    for (const CCANMsg& frame : bench.network.received().framesWithId(0x185))
        sawEnabledPdo = sawEnabledPdo || (frame[0] & 0x6F) == CDs402TestDrive::OPERATION_ENABLED;
    EXPECT_TRUE(sawEnabledPdo) << "the enabled state came back as process data";
    bool enabled = false;
    EXPECT_EQ(drive.readEnabledState(enabled), 0);
    EXPECT_TRUE(enabled);
}

TEST_F(DriveDeviceTest, EnableOfAnEnabledDriveSendsNothingAndPollsOnce)
{
    CDriveDevice& drive = bench.bringUp();
    ASSERT_TRUE(bench.ready() && bench.setState(CDs402TestDrive::OPERATION_ENABLED));
    // Forgets the accesses of the start-up, since the check below expects an empty journal.
    twin.clearJournal();

    // Only a lower limit is checked, as a loaded machine may take longer but a poll cannot take
    // less.
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(drive.writeEnableState(), 0);
    EXPECT_GE(Clock::now() - start, milliseconds(50)) << "one poll of the process data";
    EXPECT_TRUE(twin.journal({0x6040, 0x6041}).empty()) << "no command and no SDO read";
}

TEST_F(DriveDeviceTest, DriveInFaultIsNeitherEnabledNorDisabled)
{
    CDriveDevice& drive = bench.bringUp();
    ASSERT_TRUE(bench.ready() && bench.setState(CDs402TestDrive::FAULT));
    // Set up after the drive is in fault, so the count of 2 below is one message for each of the
    // two refused calls.
    ParloTest::CDiagCapture diag;

    EXPECT_EQ(drive.writeEnableState(), -1604);
    EXPECT_EQ(drive.writeDisableState(), -1604);
    EXPECT_TRUE(twin.controlWords().empty());
    EXPECT_EQ(diag.count("Drive is in fault state"), 2);
    bool fault = false;
    EXPECT_EQ(drive.readFaultState(fault), 0);
    EXPECT_TRUE(fault);

    // A fault reaction still running blocks the enabling just like the fault itself, with the same
    // code and without a control word.
    ASSERT_TRUE(bench.setState(CDs402TestDrive::FAULT_REACTION_ACTIVE));
    EXPECT_EQ(drive.writeEnableState(), -1604);
    EXPECT_TRUE(twin.controlWords().empty());
}

TEST_F(DriveDeviceTest, DisableWritesDisableVoltageUnlessAlreadyDisabled)
{
    CDriveDevice& drive = bench.bringUp();
    ASSERT_TRUE(bench.ready() && bench.operationalReached);
    // The twin comes up in switch on disabled, so this call has nothing to do and still succeeds.
    EXPECT_EQ(drive.writeDisableState(), 0);
    EXPECT_TRUE(twin.controlWords().empty()) << "switch on disabled already";

    ASSERT_TRUE(bench.setState(CDs402TestDrive::OPERATION_ENABLED));
    EXPECT_EQ(drive.writeDisableState(), 0);
    // From operation enabled a single 0x0000, disable voltage, is enough: the drive does not step
    // back through switched on and ready.
    EXPECT_EQ(twin.controlWords(), std::vector<std::uint16_t>{0x0000});
    EXPECT_EQ(twin.statusWord() & 0x6F, CDs402TestDrive::SWITCH_ON_DISABLED);
}

TEST_F(DriveDeviceTest, FaultResetClearsAFault)
{
    CDriveDevice& drive = bench.bringUp();
    ASSERT_TRUE(bench.ready() && bench.setState(CDs402TestDrive::FAULT));

    EXPECT_EQ(drive.writeFaultReset(), 0);
    EXPECT_EQ(twin.controlWords(), std::vector<std::uint16_t>{0x0080});
    EXPECT_EQ(twin.statusWord() & 0x6F, CDs402TestDrive::SWITCH_ON_DISABLED);

    // A drive without fault is left alone.
    ASSERT_TRUE(bench.waitForImage());
    // Removes the 0x0080 of the first reset, otherwise the check for an empty list would see it.
    twin.clearJournal();
    EXPECT_EQ(drive.writeFaultReset(), 0);
    EXPECT_TRUE(twin.controlWords().empty());
}

TEST_F(DriveDeviceTest, AfterAFaultResetTheImageNoLongerShowsTheFault)
{
    CDriveDevice& drive = bench.bringUp();
    ASSERT_TRUE(bench.ready());
    // The status word's TxPDO goes at most every 200 ms: the one with the
    // reset follows well after the SDO read-back that confirms it.
    twin.TxPDO(0)->setInhibitTime_100us(2000);
    // The inhibit time is set before the fault, so the PDO that reports the fault already starts
    // the 200 ms during which the next one is held back.
    ASSERT_TRUE(bench.setState(CDs402TestDrive::FAULT));

    EXPECT_EQ(drive.writeFaultReset(), 0);
    // Starts as true, so a read that left the variable alone would fail the check. There is no
    // waitForImage before the read on purpose: an image that still lagged behind has to show here.
    bool fault = true;
    EXPECT_EQ(drive.readFaultState(fault), 0);
    EXPECT_FALSE(fault) << "the image shows the reset when the call returns";
    // An image with the old fault would make this return -1604, as it does for a drive in fault.
    EXPECT_EQ(drive.writeEnableState(), 0);
}

TEST_F(DriveDeviceTest, FaultThatStaysGivesMinus1607AfterThreeResets)
{
    CDriveDevice& drive = bench.bringUp();
    // The twin now stays in fault whatever it is sent, so each reset fails and the drive has to
    // give up by itself.
    twin.setFaultResettable(false);
    ASSERT_TRUE(bench.ready() && bench.setState(CDs402TestDrive::FAULT));
    ParloTest::CDiagCapture diag;

    EXPECT_EQ(drive.writeFaultReset(), -1607);
    EXPECT_EQ(twin.controlWords(), (std::vector<std::uint16_t>{0x0080, 0x0080, 0x0080}));
    // The message holds the code twice, as decimal and as the hexadecimal form of its amount:
    // 0x0647 = 1607.
    EXPECT_EQ(diag.countContaining("Return code  -1607 0x0647"), 1);
}

TEST_F(DriveDeviceTest, FaultReactionLongerThanTheWaitIsLeftAlone)
{
    CDriveDevice& drive = bench.bringUp();
    ASSERT_TRUE(bench.ready());
    // 30 s is far beyond the 500 ms the drive waits, so the reaction cannot end during the call.
    twin.forceFaultReaction(std::chrono::seconds(30));
    ASSERT_TRUE(bench.waitForImage());
    // The journal has to start empty here, because the reads of 6041h are counted exactly.
    twin.clearJournal();

    // The result is 0 although the reaction still runs, so 0 alone does not tell a caller that the
    // fault is gone.
    EXPECT_EQ(drive.writeFaultReset(), 0);
    EXPECT_TRUE(twin.controlWords().empty()) << "no fault reset while the reaction runs";
    // The wait read the status word by SDO, 500 / 50 + 1 times.
    EXPECT_EQ(twin.journal({0x6041}).size(), 11u);
}

TEST_F(DriveDeviceTest, FaultReactionThatEndsInTimeIsFollowedByTheReset)
{
    CDriveDevice& drive = bench.bringUp();
    ASSERT_TRUE(bench.ready());
    // 120 ms lies within the 500 ms wait, so the drive sees the reaction end in fault and then
    // sends exactly one reset.
    twin.forceFaultReaction(milliseconds(120));
    ASSERT_TRUE(bench.waitForImage());

    EXPECT_EQ(drive.writeFaultReset(), 0);
    EXPECT_EQ(twin.controlWords(), std::vector<std::uint16_t>{0x0080});
    EXPECT_EQ(twin.statusWord() & 0x6F, CDs402TestDrive::SWITCH_ON_DISABLED);
}

TEST_F(DriveDeviceTest, ClearDeviceFaultStateResetsUntilSwitchOnDisabled)
{
    // The fixture's bench holds a plain CDriveDevice, so the drive that makes
    // clearDeviceFaultState public needs its own.
    ParloTest::CDriveBench<CTestDrive> local;
    CTestDrive& drive = local.bringUp();
    ASSERT_TRUE(local.ready() && local.setState(CDs402TestDrive::FAULT));
    EXPECT_EQ(drive.clearDeviceFaultState(), 0);
    EXPECT_EQ(local.twin().controlWords(), std::vector<std::uint16_t>{0x0080});

    local.twin().setFaultResettable(false);
    ASSERT_TRUE(local.setState(CDs402TestDrive::FAULT));
    // Without this the reset of the first half would be counted too, giving 4 control words
    // instead of 3.
    local.twin().clearJournal();
    EXPECT_EQ(drive.clearDeviceFaultState(), -1607);
    EXPECT_EQ(local.twin().controlWords().size(), 3u);
}

TEST_F(DriveDeviceTest, HostDefinedPdosAreTheStatusAndControlWords)
{
    // Has to come before the join, where it is decided whether the mapping is taken from the
    // device or set by the host.
    bench.network.device().setInitPdoMappingFromDev(false);
    // The empty lists leave the twin's PDOs unmapped, so whatever is mapped afterwards was written
    // by the master. The node is not started yet.
    CDriveDevice& drive = bench.bringUp({}, {}, false);
    ASSERT_TRUE(bench.ready());

    CSlaveTxPDO* tx = twin.TxPDO(0);
    EXPECT_TRUE(tx->isValid());
    EXPECT_EQ(tx->mappedObjectCount(), 1);
    // A mapping entry is index, sub-index and length in bits: 0x6041, 0x00 and 0x10, the 16 bits
    // of the status word.
    EXPECT_EQ(tx->mappingValue(0), 0x60410010u);
    // The inhibit time counts in units of 100 us, so 100 units are 10 ms.
    EXPECT_EQ(tx->inhibitTime_100us(), 100) << "10 ms between two status words";
    CSlaveRxPDO* rx = twin.RxPDO(0);
    EXPECT_TRUE(rx->isValid());
    EXPECT_EQ(rx->mappedObjectCount(), 1);
    EXPECT_EQ(rx->mappingValue(0), 0x60400010u);
    EXPECT_EQ(drive.pdoList(CLogicalDevice::TX_PDO)->size(), 1);
    EXPECT_EQ(drive.pdoList(CLogicalDevice::RX_PDO)->size(), 1);

    // The control word now travels in the RxPDO.
    ASSERT_TRUE(bench.network.startNode());
    twin.clearJournal();
    EXPECT_EQ(drive.writeCtrlWord(CControlWord::SHUTDOWN, TRANSMIT_IMMEDIATELY), 0);
    // A PDO is not acknowledged: writeCtrlWord can return before the twin has the word.
    ASSERT_TRUE(OrxTest::waitFor([&] { return !twin.controlWords().empty(); }));
    for (const CDs402TestDrive::CAccess& access : twin.accesses()) {
        if (access.index == 0x6040) {
            EXPECT_TRUE(access.byPdo) << access.text();
        }
    }
    // The comparison of the whole list also shows that the word was sent once and not by SDO as
    // well.
    EXPECT_EQ(twin.journal({0x6040}), std::vector<std::string>{"W6040/00=0006"});
}

TEST_F(DriveDeviceTest, ConfiguredRxPdoMeansNoDefaultPdos)
{
    bench.network.device().setInitPdoMappingFromDev(false);
    CDriveDevice& drive = bench.addDrive();
    // Made before the join, so the drive already has an RxPDO when it decides on the default ones.
    // That single PDO also suppresses the default TxPDO, and its number 1 keeps it apart from
    // RxPDO 0, the default one.
    CRemoteRxPDO* configured = drive.createRemoteRxPDO(1);
    ASSERT_EQ(configured->mapProcessData(4, 0x607A, 0), 0);
    ASSERT_EQ(bench.network.join(), 0);

    EXPECT_EQ(drive.pdoList(CLogicalDevice::TX_PDO)->size(), 0);
    EXPECT_EQ(drive.pdoList(CLogicalDevice::RX_PDO)->size(), 1);
    EXPECT_EQ(twin.TxPDO(0)->mappedObjectCount(), 0);
    // The 4 bytes given to mapProcessData appear as 0x20, that is 32 bits.
    EXPECT_EQ(twin.RxPDO(1)->mappingValue(0), 0x607A0020u);
}

namespace {
// A drive whose RxPDO cannot be made.
class CDriveWithoutRxPdo : public CDriveDevice
{
public:
    using CDriveDevice::CDriveDevice;
    // Fails for every PDO number, which stands for a drive that cannot create the object.
    CRemoteRxPDO* createRemoteRxPDO(unsigned char) override { return nullptr; }
};
} // namespace

TEST_F(DriveDeviceTest, MissingDefaultRxPdoIsReportedNotUsed)
{
    ParloTest::CDriveBench<CDriveWithoutRxPdo> local;
    local.network.device().setInitPdoMappingFromDev(false);
    ParloTest::CDiagCapture diag;
    CDriveWithoutRxPdo& drive = local.bringUp({}, {}, false);
    // The missing PDO costs one diagnostic message but does not make the join fail.
    EXPECT_TRUE(local.ready());
    EXPECT_EQ(diag.count("Assertion failed: pRemoteRxPDO"), 1);
    EXPECT_EQ(drive.pdoList(CLogicalDevice::TX_PDO)->size(), 1) << "the status word PDO is there";
}

TEST_F(DriveDeviceTest, ModesComeFrom6502)
{
    // Set before bringUp, because the drive reads 6502h and makes its mode objects while it is
    // brought up.
    twin.setSupportedModes(CDs402TestDrive::MODES_PP | CDs402TestDrive::MODES_HM);
    CDriveDevice& drive = bench.bringUp();
    ASSERT_TRUE(bench.ready());

    EXPECT_TRUE(drive.isOperationModeSupported(1));
    EXPECT_TRUE(drive.isOperationModeSupported(6));
    EXPECT_FALSE(drive.isOperationModeSupported(3));
    ASSERT_NE(drive.profilePositionMode(), nullptr);
    EXPECT_EQ(drive.profilePositionMode()->typeId(), 1);
    ASSERT_NE(drive.homingMode(), nullptr);
    EXPECT_EQ(drive.homingMode()->typeId(), 6);
    // The accessors for one kind of mode return null when the drive lacks it, whereas
    // operationMode(id) returns the default object with type 0. Callers have to check the former
    // for null and the latter for its type.
    EXPECT_EQ(drive.velocityMode(), nullptr);
    EXPECT_EQ(drive.profileVelocityMode(), nullptr);
    EXPECT_EQ(drive.operationMode(3)->typeId(), 0) << "the default mode object";
    EXPECT_EQ(drive.operationMode(3), drive.operationMode(0));
    EXPECT_EQ(drive.operationMode(1), drive.profilePositionMode());
}

namespace {
// Records the order in which modes are made and initialised.
class CRecordingMode : public COperationMode
{
public:
    // Logs its creation. The log belongs to the drive and is held by reference, so a mode may
    // write to it only while that drive's members exist.
    CRecordingMode(CDriveDevice* drive, signed char id, std::vector<std::string>& log)
        : COperationMode(drive, id)
        , m_log(log)
    {
        m_log.push_back("create " + std::to_string(id));
    }
    // Logs its own id, which makes the order of the init calls visible next to that of the
    // creations.
    int init() override
    {
        m_log.push_back("init " + std::to_string(typeId()));
        return 0;
    }

private:
    std::vector<std::string>& m_log;
};

class CRecordingDrive : public CDriveDevice
{
public:
    // The base class and the log are complete before this body runs, so the mode made here can
    // already write its entry.
    explicit CRecordingDrive(CRemoteDevice* node)
        : CDriveDevice(node)
    {
        // Made here, as vendor drives do: it keeps its object.
        addOperationMode(std::make_unique<CRecordingMode>(this, 1, log));
        // Drops "create 1", so the log begins with what happens when the drive is brought up.
        log.clear();
        // Kept to compare the address later: an object replaced by another with the same id would
        // go unnoticed otherwise.
        constructorMode = operationMode(1);
    }
    // Makes a recording mode for any id, also for one that no profile mode uses, which is why
    // adding id 9 succeeds further down.
    COperationMode* createOperationMode(signed char id) override
    {
        return new CRecordingMode(this, id, log);
    }

    using CDriveDevice::addOperationMode;

    std::vector<std::string> log;
    COperationMode* constructorMode = nullptr;
};
} // namespace

TEST_F(DriveDeviceTest, ModesAreMadeInTheirOrderAndInitialisedByAscendingId)
{
    ParloTest::CDriveBench<CRecordingDrive> local;
    local.twin().setSupportedModes(CDs402TestDrive::MODES_PP | CDs402TestDrive::MODES_VL
                                   | CDs402TestDrive::MODES_PV | CDs402TestDrive::MODES_HM);
    CRecordingDrive& drive = local.bringUp({{0x6041, 0}}, {{0x6040, 0}}, false);
    ASSERT_TRUE(local.ready());
    // The twin supports modes 1, 2, 3 and 6. There is no "create 1", because that object exists
    // already, but "init 1" is there: modes made in the constructor are initialised together with
    // the others. The order of creation, 3, 6, 2, has no influence on the order of init.
    EXPECT_EQ(drive.log, (std::vector<std::string>{"create 3", "create 6", "create 2", "init 1", "init 2", "init 3",
                                                   "init 6"}));
    EXPECT_EQ(drive.operationMode(1), drive.constructorMode);
}

TEST_F(DriveDeviceTest, AddOperationModeRefusesDuplicatesAndNull)
{
    ParloTest::CDriveBench<CRecordingDrive> local;
    // Not joined: the constructor has already added mode 1, and that is all the duplicate checks
    // need.
    CRecordingDrive& adder = local.addDrive();
    EXPECT_EQ(adder.addOperationMode(1), -302);
    // Both ways to add, by id and by finished object, refuse an id that is taken with the same
    // code.
    EXPECT_EQ(adder.addOperationMode(std::make_unique<COperationMode>(&adder, 1)), -302);
    ParloTest::CDiagCapture diag;
    // The null pointer gives a different code, -22, and is reported as a failed assertion too.
    EXPECT_EQ(adder.addOperationMode(std::unique_ptr<COperationMode>()), -22);
    EXPECT_EQ(diag.count("Assertion failed: pOperationMode"), 1);
    EXPECT_EQ(adder.addOperationMode(9), 0) << "the recording drive makes every id";
}

TEST_F(DriveDeviceTest, ActualOperationModeThatCannotBeReadIsTheDefaultMode)
{
    CDriveDevice& drive = bench.bringUp({{0x6041, 0}}, {{0x6040, 0}}, false);
    ASSERT_TRUE(bench.ready());
    ASSERT_NE(drive.profilePositionMode(), nullptr);
    // 6061h is not in the TxPDO here, so the twin's object itself has to be read to learn the
    // mode.
    twin.setValue<signed char>(0x6061, 0, 1);
    EXPECT_EQ(drive.actualOperationMode(), drive.profilePositionMode());

    // The hook refuses reads of 6061h alone. The twin still holds mode 1 there, so a result of
    // type 0 comes from the failed read and not from the value.
    twin.setReadHook([](unsigned short index, unsigned char) { return index != 0x6061; });
    EXPECT_EQ(drive.actualOperationMode(), drive.operationMode(0));
    EXPECT_EQ(drive.actualOperationMode()->typeId(), 0) << "not the profile position object";
}

TEST_F(DriveDeviceTest, StatusWordChangesBecomeEventsInTheirOrder)
{
    // Switch on disabled with the quick stop bit set, in the image from the
    // start.
    twin.setRawStatusWord(0x0060);
    bench.bringUp();
    ASSERT_TRUE(bench.ready() && bench.operationalReached);

    // The first change compares against 0, not against the image: bit 5
    // going clear is no change then, and no quick stop event.
    twin.setRawStatusWord(0x0040);
    ASSERT_TRUE(bench.waitForImage());
    // 0x0040 to 0x0048 sets bit 3 alone. Its event marks the end of the step: a quick stop event
    // from the change before would stand ahead of it in the list.
    twin.setRawStatusWord(0x0048);
    ASSERT_TRUE(bench.events.waitFor(EVENT_FAULT));
    EXPECT_EQ(bench.events.events(), std::vector<int>{EVENT_FAULT});

    bench.events.clear();
    // From 0x0048, bit 10 gets set (target reached), bit 3 gets cleared (fault reset) and the
    // state becomes operation enabled. Bit 5 gets set as well, which gives no event.
    twin.setRawStatusWord(0x0637);
    ASSERT_TRUE(bench.events.waitFor(EVENT_ENABLED));
    EXPECT_EQ(bench.events.events(), (std::vector<int>{EVENT_TARGET_REACHED, EVENT_FAULT_RESET, EVENT_ENABLED}));

    // Operation enabled with target reached to fault, in one PDO. The
    // reads of 6061h that come after its four events belong to it.
    std::mutex mutex;
    int modeReads = 0;
    twin.setReadHook([&](unsigned short index, unsigned char) {
        // Reads made while the list is shorter belong to earlier changes and are not counted. The
        // counter is locked because the hook and the test can run in different threads.
        if (index == 0x6061 && bench.events.events().size() == 4) {
            std::lock_guard<std::mutex> lock(mutex);
            ++modeReads;
        }
        return true;
    });
    bench.events.clear();
    // 0x0637 to 0x0218 clears bit 10 (move started), sets bit 3 (fault), leaves operation enabled
    // (disabled) and clears bit 5 (quick stop). The quick stop event is the last, so waiting for
    // it gives the complete list.
    twin.setRawStatusWord(0x0218);
    ASSERT_TRUE(bench.events.waitFor(EVENT_QUICK_STOP_ACTIVE));
    EXPECT_EQ(bench.events.events(),
              (std::vector<int>{EVENT_MOVE_STARTED, EVENT_FAULT, EVENT_DISABLED, EVENT_QUICK_STOP_ACTIVE}));
    // The actual mode is looked up twice, each time reading 6061h.
    const auto reads = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return modeReads;
    };
    ASSERT_TRUE(OrxTest::waitFor([&] { return reads() >= 2; }));
    // That no third read follows can be shown only for a limited time, here 100 ms.
    EXPECT_FALSE(OrxTest::waitFor([&] { return reads() > 2; }, milliseconds(100)));
}

TEST_F(DriveDeviceTest, TargetReachedQuickStopAndTheBitsThatGiveNoEvent)
{
    bench.bringUp();
    ASSERT_TRUE(bench.ready() && bench.operationalReached);
    // Brings the word to a known start with bit 5 clear, so the first case below really sets that
    // bit. The event tells that the change has been handled.
    twin.setRawStatusWord(0x0007);
    ASSERT_TRUE(bench.events.waitFor(EVENT_DISABLED));

    // A status word and the events expected from the step to it, without the closing fault event.
    struct CCase
    {
        unsigned short statusWord;
        std::vector<int> events;
    };
    // Each step from the one before. Setting the fault bit closes each step,
    // so that the absence of other events shows.
    const CCase cases[] = {
        {0x0027, {}},                     // bit 5 set
        {0x0827, {EVENT_TARGET_REACHED}}, // bit 11 set, bit 10 unchanged
        {0x0027, {}},                     // bit 11 cleared
        {0x0427, {EVENT_TARGET_REACHED}}, // bit 10 set
        {0x0C27, {EVENT_TARGET_REACHED}}, // bit 11 set, bit 10 unchanged (set)
        {0x0027, {EVENT_MOVE_STARTED}},   // bits 10 and 11 cleared: bit 10 decides
        {0x0007, {EVENT_QUICK_STOP_ACTIVE}},
    };
    for (const CCase& c : cases) {
        bench.events.clear();
        twin.setRawStatusWord(c.statusWord);
        // Waits until the word has reached the master, so the fault bit comes as a second change
        // and the two are not merged into one PDO.
        ASSERT_TRUE(bench.waitForImage());
        twin.setRawStatusWord(static_cast<std::uint16_t>(c.statusWord | 0x0008));
        ASSERT_TRUE(bench.events.waitFor(EVENT_FAULT)) << std::hex << c.statusWord;
        std::vector<int> expected = c.events;
        expected.push_back(EVENT_FAULT);
        EXPECT_EQ(bench.events.events(), expected) << std::hex << c.statusWord;
        // Takes the fault bit back and waits for its event, so that the next case starts from its
        // predecessor's word and no late event falls into its list.
        twin.setRawStatusWord(c.statusWord);
        ASSERT_TRUE(bench.events.waitFor(EVENT_FAULT_RESET));
    }
}

TEST_F(DriveDeviceTest, HomingAttainedOnlyInHomingMode)
{
    // The mode is mapped next to the status word, so a change of the mode reaches the master by
    // process data too.
    CDriveDevice& drive = bench.bringUp({{0x6041, 0}, {0x6061, 0}});
    ASSERT_TRUE(bench.ready() && bench.operationalReached && drive.homingMode() != nullptr);
    ASSERT_TRUE(bench.setState(CDs402TestDrive::OPERATION_ENABLED));

    // In profile position mode bit 12 is the set-point acknowledge.
    twin.setValue<signed char>(0x6061, 0, 1);
    twin.setStatusBits(0x1000, true);
    ASSERT_TRUE(bench.waitForImage());
    // Bit 10 serves as a marker: bit 12 is in the image before it is set, so once its event is
    // there a homing event would have been recorded.
    twin.setStatusBits(0x0400, true);
    ASSERT_TRUE(bench.events.waitFor(EVENT_TARGET_REACHED));
    // Clears bits 12 and 10 together. Bit 12 has to be clear, so that setting it again in homing
    // mode is a change.
    twin.setStatusBits(0x1400, false);
    ASSERT_TRUE(bench.events.waitFor(EVENT_MOVE_STARTED));
    const std::vector<int> before = bench.events.events();
    EXPECT_EQ(std::count(before.begin(), before.end(), int(EVENT_HOMING_ATTAINED)), 0);

    // The mode is switched before bit 12 is set, since the mode decides what the bit means when it
    // arrives.
    twin.setValue<signed char>(0x6061, 0, 6);
    twin.setStatusBits(0x1000, true);
    EXPECT_TRUE(bench.events.waitFor(EVENT_HOMING_ATTAINED));
}

TEST_F(DriveDeviceTest, PositionAndInputChangesAreEvents)
{
    ASSERT_TRUE(bench.started);
    // Mapped before bringUp, because the master reads the twin's PDO configuration when the node
    // joins.
    ASSERT_EQ(twin.mapTxPdo(1, {{0x60FD, 0}}), 0);
    bench.bringUp({{0x6041, 0}, {0x6064, 0}});
    ASSERT_TRUE(bench.ready() && bench.operationalReached);
    bench.events.clear();
    twin.setValue<int>(0x6064, 0, 1234);
    EXPECT_TRUE(bench.events.waitFor(EVENT_ACTUAL_POSITION_CHANGED));
    twin.setValue<unsigned int>(0x60FD, 0, 0x10000);
    EXPECT_TRUE(bench.events.waitFor(EVENT_INPUT_CHANGED));

    // Events whose bit the mask leaves clear are not delivered.
    bench.drive().setEventFlags(CHasFlags<unsigned int>(0));
    bench.events.clear();
    twin.setValue<int>(0x6064, 0, 99);
    // Reading back 99 shows that the change has arrived, so the empty list below does not just
    // mean that it was checked too early.
    ASSERT_TRUE(OrxTest::waitFor([&] {
        int position = 0;
        return bench.drive().readActualPosition(position) == 0 && position == 99;
    }));
    EXPECT_TRUE(bench.events.events().empty());
}

TEST_F(DriveDeviceTest, ActualValuesInputsAndOutputs)
{
    CDriveDevice& drive = bench.bringUp();
    ASSERT_TRUE(bench.ready() && bench.operationalReached);
    twin.setValue<int>(0x6064, 0, -5000);
    twin.setValue<short>(0x6078, 0, -12);
    twin.setValue<int>(0x60F4, 0, 7);
    twin.setValue<int>(0x606C, 0, 321);
    // Bits 31 and 3 are set, so the reads of inputs 3 and 31 find them on and input 2 finds a
    // clear bit.
    twin.setValue<unsigned int>(0x60FD, 0, 0x80000008u);
    int position = 0;
    short current = 0;
    int following = 0;
    int velocity = 0;
    EXPECT_EQ(drive.readActualPosition(position), 0);
    EXPECT_EQ(position, -5000);
    EXPECT_EQ(drive.readActualCurrent(current), 0);
    EXPECT_EQ(current, -12);
    EXPECT_EQ(drive.readActualFollowingError(following), 0);
    EXPECT_EQ(following, 7);
    EXPECT_EQ(drive.readActualVelocity(velocity), 0) << "through the actual mode's object";
    EXPECT_EQ(velocity, 321);

    bool on = false;
    EXPECT_EQ(drive.readInput(3, on), 0);
    EXPECT_TRUE(on);
    EXPECT_EQ(drive.readInput(31, on), 0);
    EXPECT_TRUE(on);
    EXPECT_EQ(drive.readInput(2, on), 0);
    EXPECT_FALSE(on);

    twin.clearJournal();
    // Bit numbers run from 0 to 31. 32 is refused with -22 before anything goes onto the bus.
    EXPECT_EQ(drive.readInput(32, on), -22);
    EXPECT_EQ(drive.writeOutput(32, true), -22);
    EXPECT_TRUE(twin.journal().empty()) << "nothing sent for a bad bit number";

    EXPECT_EQ(drive.writeOutput(4, true), 0);
    // Output 4 is 1 << 4 = 0x10. Sub-index 2, the mask of outputs that may be driven, is written
    // before sub-index 1, which holds their levels.
    EXPECT_EQ(twin.journal({0x60FE}), (std::vector<std::string>{"W60FE/02=00000010", "W60FE/01=00000010"}));
    int limit = 0;
    EXPECT_EQ(drive.writeSoftwarePositionLimit(SOFTWARE_POSITION_LIMIT_MAX, 100000), 0);
    EXPECT_EQ(drive.readSoftwarePositionLimit(SOFTWARE_POSITION_LIMIT_MAX, &limit), 0);
    EXPECT_EQ(limit, 100000);
    // The read gives its result through a pointer, and null is refused with an error code.
    EXPECT_EQ(drive.readSoftwarePositionLimit(SOFTWARE_POSITION_LIMIT_MIN, nullptr), -22);
}

TEST_F(DriveDeviceTest, EmergencyTextsAreTheProfilesWithEveryEventEnabled)
{
    // No join here: the texts, the event mask and the delay are there as soon as the drive object
    // exists.
    CDriveDevice& drive = bench.addDrive();
    EXPECT_STREQ(drive.getEmcyErrMsg(0x7121), "Motor blocked");
    EXPECT_STREQ(drive.getEmcyErrMsg(0x7121), DS402::EmcyErrCode::toString(0x7121));
    // 0x7FF has its 11 lowest bits set, so a new drive delivers events until setEventFlags narrows
    // the mask.
    EXPECT_EQ(static_cast<unsigned int>(drive.eventFlags()), 0x7FFu);
    EXPECT_EQ(drive.stateCommandDelayMs(), 10u);
}
