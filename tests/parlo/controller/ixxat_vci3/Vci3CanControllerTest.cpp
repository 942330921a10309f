/*
 * Runs the VCI3 driver on the virtual CAN network: alone, in pairs, below the CANopen bus class
 * and bridged to a simulated controller. Devices are registered before an open, because the driver
 * picks one of those present by device name or by dialog. Tables cover this selection, the start
 * steps that can fail, the line status bits and the mapping of driver results to library codes.
 * Many tests open again after a failure or a close, which works only if the device was released.
 * The fixture empties the network around each test, so no device carries over.
 */
#include "parlo/controller/ixxat_vci3/Vci3CanController.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/CANMsg.h"
#include "parlo/controller/DriverLibrary.h"
#include "platform/can/net/VirtualCanNet.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/controller/DriverTestSupport.h"
#include "tests/parlo/ParloFakes.h"
#include "tests/support/parlo/VirtualCanBridge.h"
#include "parlo/controller/sim/SimCanBus.h"
#include "parlo/controller/sim/SimCanController.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using Zub::CCANMsg;
using Zub::CVci3CanController;

using ParloTest::readOne;

// The devices share the number 7 and the type 0, so tests tell them apart by hardware id and by
// the order in which they were added.
int64_t addDevice(const char* hwid, const char* description = "USB-to-CAN V2")
{
    return ParloTest::addVirtualInterface(VCAN_KIND_VCI3, hwid, 7, 0, description);
}

class Vci3Test : public ParloTest::CVirtualCanTest
{
};

TEST_F(Vci3Test, NewControllerDefaults)
{
    CVci3CanController c;
    unsigned int readMs = 0, writeMs = 0;
    c.getTimeouts(readMs, writeMs);
    // Shorter than the 100 ms a plain controller starts with; the write timeout is the same.
    EXPECT_EQ(10u, readMs);
    EXPECT_EQ(500u, writeMs);
    EXPECT_EQ(Zub::BAUDRATE_500K, c.getBaudRate());
    EXPECT_EQ("Error - device driver not open.", c.getDeviceInfo());
    // Closing, asking for the state and reading are all allowed before an open. The read answers
    // -790, as on a quiet bus, whereas a write on a closed controller gives -791.
    EXPECT_EQ(0, c.close());
    EXPECT_EQ(0u, c.getState());
    CCANMsg msg;
    EXPECT_EQ(-790, c.readEvent(msg, nullptr));
}

TEST_F(Vci3Test, OpensSendsAndReceivesWithoutItsOwnEcho)
{
    addDevice("HW000001");
    addDevice("HW000002");
    CVci3CanController first, second;
    // With two devices present a name is needed to avoid the dialog: can0 is the device added
    // first, can1 the second.
    first.setDeviceName("can0");
    second.setDeviceName("can1");
    ASSERT_EQ(0, first.open(Zub::BAUDRATE_250K));
    ASSERT_EQ(0, second.open(Zub::BAUDRATE_250K));
    EXPECT_TRUE(first.isOpen());
    EXPECT_EQ(1, first.isHwAvailable());

    CCANMsg out(0x181, 3, Zub::CAN_DATA_FRAME, Zub::CAN_ID_29BIT);
    out[0] = 1;
    out[2] = 3;
    // The flag concerns the sender alone. The receiver must get the frame without it.
    out.enableSelfReception(true);
    ASSERT_EQ(0, first.writeMsg(out));
    CCANMsg in;
    ASSERT_EQ(0, readOne(second, in));
    EXPECT_EQ(0x181u, in.getID());
    EXPECT_TRUE(in.isExtended());
    EXPECT_FALSE(in.isSelfReceptionFlagSet());
    EXPECT_EQ(3, in.getDataLen());
    EXPECT_EQ(3, in[2]);

    ASSERT_EQ(0, second.writeMsg(CCANMsg(0x7FF, 0, Zub::CAN_REMOTE_FRAME)));
    ASSERT_EQ(0, readOne(first, in));
    EXPECT_TRUE(in.isRTR());
    EXPECT_EQ(0x7FFu, in.getID());
    // No echo of its own frame.
    EXPECT_EQ(-790, first.readEvent(in, nullptr));
    // The capture shows the frame as it went over the network, whatever the receiving driver made
    // of it. The extended mark is kept here, while the VCI2 driver does not pass it on.
    vcan_frame captured;
    ASSERT_EQ(VCAN_OK, vcanCapture(&captured, 1000));
    EXPECT_EQ(0x181u, captured.id);
    EXPECT_EQ(1, captured.extended);
}

TEST_F(Vci3Test, TwoBusesCarryFramesBothWays)
{
    addDevice("HW000001");
    addDevice("HW000002");
    // Declared before the buses that use them, so they are destroyed after them.
    CVci3CanController ca, cb;
    ca.setDeviceName("can0");
    cb.setDeviceName("can1");
    Zub::CCANopenBus a, b;
    a.setController(&ca);
    b.setController(&cb);
    ParloTest::CRecordingListener onA(0x1A1), onB(0x1B1);
    a.addListener(onA);
    b.addListener(onB);
    ASSERT_EQ(0, a.connectToNetwork(Zub::BAUDRATE_500K));
    ASSERT_EQ(0, b.connectToNetwork(Zub::BAUDRATE_500K));
    // Each bus sends the identifier the other one listens for. The lengths 1 and 2 differ, so the
    // last check can tell the two frames apart.
    ASSERT_EQ(0, a.writeMsg(CCANMsg(0x1B1, 1)));
    ASSERT_EQ(0, b.writeMsg(CCANMsg(0x1A1, 2)));
    EXPECT_TRUE(OrxTest::waitFor([&] { return onA.count() == 1 && onB.count() == 1; }));
    // The listeners were declared after the buses and are destroyed before them, so the buses are
    // closed while the listeners still exist.
    a.close();
    b.close();
    EXPECT_EQ(2, onA.frames()[0].getDataLen());
}

TEST_F(Vci3Test, BusOnTheDriverTalksToABusOnASimulatedController)
{
    addDevice("HW000001");
    Zub::CSimCanBus simBus;
    std::unique_ptr<Zub::CSimCanController> simController(new Zub::CSimCanController(&simBus));
    // Joins the simulated bus to the virtual network, so a frame sent on one side can reach a
    // controller on the other.
    ParloTest::CVirtualCanBridge bridge(&simBus);
    CVci3CanController vci;
    Zub::CCANopenBus onVci, onSim;
    onVci.setController(&vci);
    onSim.setController(simController.get());
    ParloTest::CRecordingListener heardByVci(0x201), heardBySim(0x181);
    onVci.addListener(heardByVci);
    onSim.addListener(heardBySim);
    // Listens on the sending side for the very identifier that side sends. A frame handed back by
    // the bridge would raise this count above 0.
    ParloTest::CRecordingListener echoAtVci(0x181);
    onVci.addListener(echoAtVci);
    ASSERT_EQ(0, onVci.connectToNetwork(Zub::BAUDRATE_500K));
    ASSERT_EQ(0, onSim.connectToNetwork(Zub::BAUDRATE_500K));
    ASSERT_EQ(0, onVci.writeMsg(CCANMsg(0x181, 1)));
    ASSERT_EQ(0, onSim.writeMsg(CCANMsg(0x201, 2)));
    EXPECT_TRUE(OrxTest::waitFor([&] { return heardByVci.count() == 1 && heardBySim.count() == 1; }));
    // Both buses are closed before the counts are checked for the last time, since a returned
    // frame might otherwise still be on its way.
    onVci.close();
    onSim.close();
    // The bridge dropped its echo: the frame did not come back.
    EXPECT_EQ(0u, echoAtVci.count());
    EXPECT_EQ(1u, heardByVci.count());
    EXPECT_EQ(1u, heardBySim.count());
}

// One way to choose a device, with its expected outcome. A null openedHwid means that the
// controller must stay closed.
struct SelectCase
{
    const char* name;
    int devices;
    const char* deviceName;
    int dialogAnswer;
    int result;
    const char* openedHwid; // null when not opened
    const char* logged;     // null when nothing in particular
};

class Vci3SelectTest : public Vci3Test, public ::testing::WithParamInterface<SelectCase>
{
};

TEST_P(Vci3SelectTest, SelectsTheDevice)
{
    const SelectCase& c = GetParam();
    // Sets the upper limit for the devices column: a row may ask for three devices at most.
    static const char* const kHwids[] = {"HW000001", "HW000002", "HW000003"};
    for (int i = 0; i < c.devices; ++i)
        addDevice(kHwids[i]);
    vcanSetDialogAnswer(c.dialogAnswer);
    ParloTest::CDiagCapture log;
    CVci3CanController controller;
    controller.setDeviceName(c.deviceName);
    EXPECT_EQ(c.result, controller.open(Zub::BAUDRATE_125K)) << c.name;
    EXPECT_EQ(c.openedHwid != nullptr, controller.isOpen()) << c.name;
    // A result of 0 would not tell which device was opened; the hardware id in the device info
    // does.
    if (c.openedHwid) {
        EXPECT_NE(std::string::npos, controller.getDeviceInfo().find(std::string("Unique Hardware ID: ") + c.openedHwid))
            << c.name;
    }
    if (c.logged) {
        EXPECT_EQ(1, log.countContaining(c.logged)) << c.name;
    }
    // Whatever the outcome, nothing stays held: the next attempt may open.
    controller.close();
    // Without a device no open can succeed, so the second attempt is left out. Otherwise a new
    // controller must be able to open the first device, even if the row before had used it.
    if (c.devices > 0) {
        vcanSetDialogAnswer(0);
        CVci3CanController again;
        again.setDeviceName("can0");
        EXPECT_EQ(0, again.open(Zub::BAUDRATE_125K)) << c.name;
    }
}

// The number after can counts the devices from 0 in the order they were added, so can1 opens
// HW000002. It may be hexadecimal: can0x1 is also 1. With two devices, can5 runs past the end of
// the list and gives -519. The dialog answer counts from 0 as well, and -1 cancels with -512. A
// name without can does not prevent a single device from being opened.
INSTANTIATE_TEST_SUITE_P(
    Paths, Vci3SelectTest,
    ::testing::Values(
        SelectCase{"single device, no name", 1, "", 0, 0, "HW000001", nullptr},
        SelectCase{"single device, name without can", 1, "usb", 0, 0, "HW000001", nullptr},
        SelectCase{"two devices, dialog picks the second", 2, "", 1, 0, "HW000002", nullptr},
        SelectCase{"two devices, dialog cancelled", 2, "", -1, -512, nullptr, nullptr},
        SelectCase{"can1 opens the second", 2, "can1", 0, 0, "HW000002", nullptr},
        SelectCase{"can5 exhausts the list", 2, "can5", 0, -519, nullptr, nullptr},
        SelectCase{"can0x1 reads hexadecimal", 2, "can0x1", 0, 0, "HW000002", nullptr},
        SelectCase{"no hardware", 0, "", 0, -785, nullptr,
                   "ERR: PARLO_EDLL_HW_NOT_FOUND - VCIENUMDEVICENEXT() returned e001000f"}));

// One driver function that fails during open, the result open must return and the line it must
// log.
struct StepFailure
{
    const char* function;
    int result;
    const char* logged;
};

class Vci3OpenStepTest : public Vci3Test, public ::testing::WithParamInterface<StepFailure>
{
};

TEST_P(Vci3OpenStepTest, FailureIsReportedAndReleasesWhatWasOpened)
{
    addDevice("HW000001");
    const StepFailure& c = GetParam();
    // Only one call fails, so the second open below runs through all the steps.
    vcanForceResult(c.function, 0xE0010001, 1);
    ParloTest::CDiagCapture log;
    CVci3CanController controller;
    EXPECT_EQ(c.result, controller.open(Zub::BAUDRATE_500K)) << c.function;
    EXPECT_FALSE(controller.isOpen());
    EXPECT_EQ(1, log.count(c.logged)) << c.function;
    // A failed attempt that kept the device would stand in the way here, because a device in use
    // cannot be opened again. The later the failing step, the more there is to release.
    EXPECT_EQ(0, controller.open(Zub::BAUDRATE_500K)) << c.function;
}

// Every row forces the same driver result, so the difference comes from the step. Opening the
// device, the channel or the control and reading the device info give -786. Opening the device
// list and the steps that set up or start something give -789.
INSTANTIATE_TEST_SUITE_P(
    Steps, Vci3OpenStepTest,
    ::testing::Values(
        StepFailure{"vciEnumDeviceOpen", -789, "ERR: PARLO_EDLL_CFG - VCIENUMDEVICEOPEN(&hEnum) returned e0010001"},
        StepFailure{"vciDeviceOpen", -786, "ERR: PARLO_EDLL_HW_NOT_AVAILABLE - VCIDEVICEOPEN() returned e0010001"},
        StepFailure{"vciDeviceGetInfo", -786, "ERR: PARLO_EDLL_HW_NOT_AVAILABLE - VCIDEVICEGETINFO() returned e0010001"},
        StepFailure{"canChannelOpen", -786, "ERR: PARLO_EDLL_HW_NOT_AVAILABLE - CANCHANNELOPEN() returned e0010001"},
        StepFailure{"canChannelInitialize", -789, "ERR: PARLO_EDLL_CFG - CANCHANNELINITIALIZE() returned e0010001"},
        StepFailure{"canChannelActivate", -789, "ERR: PARLO_EDLL_CFG - CANCHANNELACTIVATE() returned e0010001"},
        StepFailure{"canControlOpen", -786, "ERR: PARLO_EDLL_HW_NOT_AVAILABLE - CANCONTROLOPEN() returned e0010001"},
        StepFailure{"canControlInitialize", -789, "ERR: PARLO_EDLL_CFG - CANCONTROLINITIALIZE() returned e0010001"},
        StepFailure{"canControlSetAccFilter", -789,
                    "ERR: PARLO_EDLL_CFG - CANCONTROLSETACCFILTER() returned e0010001"},
        StepFailure{"canControlStart", -789, "ERR: PARLO_EDLL_CFG - CANCONTROLSTART() returned e0010001"}));

TEST_F(Vci3Test, SecondOpenIsBusyAndRecordsTheRate)
{
    addDevice("HW000001");
    ParloTest::CProgressTexts listener;
    CVci3CanController controller;
    controller.setInitMsgListener(&listener);
    ASSERT_EQ(0, controller.open(Zub::BAUDRATE_500K));
    // The second open is refused and the controller stays open, but the requested rate is
    // recorded: getBaudRate then gives 125K although the device was started with 500K. The single
    // text also shows that the first open reported none to the listener.
    EXPECT_EQ(-16, controller.open(Zub::BAUDRATE_125K));
    EXPECT_EQ(std::vector<std::string>{"Driver already initialized"}, listener.texts);
    EXPECT_EQ(Zub::BAUDRATE_125K, controller.getBaudRate());
    EXPECT_TRUE(controller.isOpen());
}

TEST_F(Vci3Test, DeviceInUseByAnotherControllerCannotOpen)
{
    addDevice("HW000001");
    CVci3CanController first, second;
    ASSERT_EQ(0, first.open(Zub::BAUDRATE_500K));
    // One controller holds the device for itself, and only its close lets the other one in.
    EXPECT_EQ(-786, second.open(Zub::BAUDRATE_500K));
    first.close();
    EXPECT_EQ(0, second.open(Zub::BAUDRATE_500K));
}

TEST_F(Vci3Test, DeviceInfoLines)
{
    addDevice("HW123456", "IXXAT USB-to-CAN");
    CVci3CanController controller;
    ASSERT_EQ(0, controller.open(Zub::BAUDRATE_500K));
    int64_t objectId = 0;
    // The network hands out the object id, so the test looks it up and builds the expected last
    // line from it.
    ASSERT_EQ(VCAN_OK, vcanFindInterface("HW123456", &objectId));
    EXPECT_EQ("Device Name: IXXAT USB-to-CAN\n"
              "Driver Version: 3.5.4.4711\n"
              "Hardware Version: 1.2.7.0\n"
              "Unique Hardware ID: HW123456\n"
              "Vci Object ID: " +
                  std::to_string(objectId) + "\n",
              controller.getDeviceInfo());
}

TEST_F(Vci3Test, WriteErrors)
{
    addDevice("HW000001");
    ParloTest::CDiagCapture log;
    CVci3CanController controller;
    // A write needs an open controller. The refusal is also logged, unlike the quiet -790 of a
    // read.
    EXPECT_EQ(-791, controller.writeMsg(CCANMsg(0x1, 0)));
    EXPECT_EQ(1, log.count("ERR: ERR_PARLO_DLL_NOT_INITIALIZED - !isOpen()"));
    ASSERT_EQ(0, controller.open(Zub::BAUDRATE_500K));
    const struct
    {
        unsigned int forced;
        int result;
        const char* detail;
    } cases[] = {{0xE0010013, -770, "ERR: VCI_E_TXQUEUE_FULL"},
                 {0xE001000B, -793, "ERR: VCI_E_TIMEOUT"},
                 {0xE0010004, -788, "ERR: PARLO_EDLL - VCI3 returned e0010004"}};
    // A failed write logs two lines, one with the function and the raw result and one with its
    // meaning. For 0xE0010013 the first ends in "returned e0010013" and the second names the full
    // queue, which the caller sees as -770.
    for (const auto& c : cases) {
        log.clear();
        vcanForceResult("canChannelSendMessage", c.forced, 1);
        EXPECT_EQ(c.result, controller.writeMsg(CCANMsg(0x1, 0)));
        char first[64];
        // The text has 33 characters before the number and %x adds up to 8, so 64 bytes are enough
        // with the terminator.
        std::snprintf(first, sizeof first, "CANCHANNELSENDMESSAGE() returned %x", c.forced);
        EXPECT_EQ(1, log.count(first));
        EXPECT_EQ(1, log.count(c.detail));
    }
}

TEST_F(Vci3Test, BusOffFillsTheTransmitBufferThenTimesOut)
{
    addDevice("HW000001");
    addDevice("HW000002");
    CVci3CanController a, b;
    a.setDeviceName("can0");
    b.setDeviceName("can1");
    // The short write timeout of 20 ms keeps the test quick when a write finds no room.
    a.setTimeouts(10, 20);
    ASSERT_EQ(0, a.open(Zub::BAUDRATE_500K));
    ASSERT_EQ(0, b.open(Zub::BAUDRATE_500K));
    vcanSetBusOff("HW000001", 1);
    // The status word is set apart from the bus-off condition. It is this 0x10 that getState turns
    // into 0x01 below.
    vcanSetStatusWord("HW000001", 0x10);
    int result = 0;
    int sent = 0;
    // With the bus off nothing leaves the transmit buffer, so each write fills it further: 512
    // succeed and the 513th returns -770. The limit of 1000 ends the loop if no write should ever
    // fail.
    while ((result = a.writeMsg(CCANMsg(0x5, 0))) == 0 && sent < 1000)
        ++sent;
    EXPECT_EQ(512, sent);
    EXPECT_EQ(-770, result);
    EXPECT_EQ(0x01u, a.getState());
    CCANMsg in;
    EXPECT_EQ(-790, b.readEvent(in, nullptr));
}

TEST_F(Vci3Test, ReadErrorIsMappedAndStoredAsDetail)
{
    addDevice("HW000001");
    ParloTest::CDiagCapture log;
    CVci3CanController controller;
    ASSERT_EQ(0, controller.open(Zub::BAUDRATE_500K));
    // The caller gets the mapped code -800, while the detail keeps the raw driver result for a
    // closer diagnosis.
    vcanForceResult("canChannelReadMessage", 0xE0010014, 1);
    CCANMsg msg;
    unsigned int detail = 0;
    EXPECT_EQ(-800, controller.readEvent(msg, &detail));
    EXPECT_EQ(0xE0010014u, detail);
    // At TRACE (hardware-error details are traced) and at ERROR.
    EXPECT_EQ(2, log.count("canChannelReadMessage() returned e0010014"));
}

TEST_F(Vci3Test, HardwareFilterPassesOnlyListedIdentifiersUntilReopened)
{
    addDevice("HW000001");
    addDevice("HW000002");
    CVci3CanController tx, rx;
    tx.setDeviceName("can0");
    rx.setDeviceName("can1");
    ASSERT_EQ(0, tx.open(Zub::BAUDRATE_500K));
    ASSERT_EQ(0, rx.open(Zub::BAUDRATE_500K));
    // The first filter ends the state in which everything passes. 0x281 is added and removed
    // again, so it has to be blocked like an identifier that was never listed.
    ASSERT_EQ(0, rx.addRxFilter(0x181));
    ASSERT_EQ(0, rx.addRxFilter(0x281));
    ASSERT_EQ(0, rx.removeRxFilter(0x281));
    for (unsigned int id : {0x180u, 0x281u, 0x181u})
        ASSERT_EQ(0, tx.writeMsg(CCANMsg(id, 0)));
    // Carries the accepted identifier but is a remote frame, and must not pass either: the entry
    // lets through data frames only.
    ASSERT_EQ(0, tx.writeMsg(CCANMsg(0x181, 0, Zub::CAN_REMOTE_FRAME)));
    CCANMsg in;
    ASSERT_EQ(0, readOne(rx, in));
    // 0x180 and 0x281 were sent earlier, so finding 0x181 first shows that both were dropped.
    EXPECT_EQ(0x181u, in.getID());
    EXPECT_FALSE(in.isRTR());
    EXPECT_EQ(-790, rx.readEvent(in, nullptr));

    // The filter does not outlive a close: 0x180, blocked before, gets through after the
    // reopening.
    rx.close();
    ASSERT_EQ(0, rx.open(Zub::BAUDRATE_500K));
    ASSERT_EQ(0, tx.writeMsg(CCANMsg(0x180, 0)));
    ASSERT_EQ(0, readOne(rx, in));
    EXPECT_EQ(0x180u, in.getID());
    // Not open: the hardware filter cannot be set.
    rx.close();
    EXPECT_EQ(-791, rx.addRxFilter(0x300));
}

// A status word set on the device and the state getState must make of it.
struct StateCase
{
    uint32_t line;
    unsigned int state;
};

class Vci3StateTest : public Vci3Test, public ::testing::WithParamInterface<StateCase>
{
};

TEST_P(Vci3StateTest, MapsLineStatusBits)
{
    addDevice("HW000001");
    CVci3CanController controller;
    ASSERT_EQ(0, controller.open(Zub::BAUDRATE_500K));
    vcanSetStatusWord("HW000001", GetParam().line);
    EXPECT_EQ(GetParam().state, controller.getState());
}

// The bits are translated one by one and then joined. 0x1E consists of 0x02, 0x04, 0x08 and 0x10,
// which give 0x18, 0x60, 0x400 and 0x01, together 0x479. The bit 0x01 adds nothing to the state.
INSTANTIATE_TEST_SUITE_P(Bits, Vci3StateTest,
                         ::testing::Values(StateCase{0x00, 0x00}, StateCase{0x02, 0x18}, StateCase{0x04, 0x60},
                                           StateCase{0x08, 0x400}, StateCase{0x10, 0x01},
                                           StateCase{0x1E, 0x479}, StateCase{0x01, 0x00}));

TEST_F(Vci3Test, ReceiveOverrunShowsInTheState)
{
    addDevice("HW000001");
    CVci3CanController controller;
    ASSERT_EQ(0, controller.open(Zub::BAUDRATE_500K));
    vcan_frame frame = {};
    frame.id = 0x10;
    // No one reads meanwhile, so the frames pile up until the receive buffer overruns. The state
    // then shows 0x08 although no line status was set.
    for (int i = 0; i < 2049; ++i)
        ASSERT_EQ(VCAN_OK, vcanInject(&frame));
    EXPECT_EQ(0x08u, controller.getState());
}

TEST_F(Vci3Test, UnpluggedHardwareIsReportedOnceAndReopenedWhenBack)
{
    addDevice("HW000001");
    addDevice("HW000002");
    CVci3CanController tx, rx;
    tx.setDeviceName("can0");
    rx.setDeviceName("can1");
    ASSERT_EQ(0, tx.open(Zub::BAUDRATE_500K));
    // The rate differs from the default of 500K, so the last check proves that the reopening kept
    // the rate of this open. The virtual network passes frames between the two different rates.
    ASSERT_EQ(0, rx.open(Zub::BAUDRATE_125K));
    ParloTest::CDiagCapture log;
    ASSERT_EQ(VCAN_OK, vcanRemoveInterface("HW000002"));
    CCANMsg in;
    // The loss is reported by one read only; after that the controller answers like one on a quiet
    // bus until the device returns.
    EXPECT_EQ(-802, readOne(rx, in));
    EXPECT_EQ(1, log.count("VCI CAN hardware removed"));
    EXPECT_EQ(-790, rx.readEvent(in, nullptr));

    ASSERT_GT(vcanReplugInterface("HW000002"), 0);
    // The test does not call open again. It only keeps reading, and the controller takes the
    // device back into use by itself.
    ASSERT_TRUE(OrxTest::waitFor([&] {
        rx.readEvent(in, nullptr);
        return log.count("VCI CAN hardware added") == 1;
    }));
    ASSERT_EQ(0, tx.writeMsg(CCANMsg(0x333, 0)));
    ASSERT_EQ(0, readOne(rx, in));
    EXPECT_EQ(0x333u, in.getID());
    EXPECT_EQ(Zub::BAUDRATE_125K, rx.getBaudRate());
}

TEST_F(Vci3Test, ResultMapping)
{
    // Several driver results share a code: 1, 0xE001001B and 0x80000000 all give -768. An open
    // step may report its own code instead of this mapping: 0xE0010001 is -789 here, yet a failing
    // vciDeviceOpen returns -786 for it.
    const struct
    {
        unsigned int vci;
        int sdk;
    } cases[] = {{0, 0},           {1, -768},          {0xE0010001, -789}, {0xE0010003, -12}, {0xE0010005, -785},
                 {0xE0010008, -512}, {0xE001000A, -13}, {0xE001000B, -793}, {0xE001000C, -16}, {0xE001000D, -311},
                 {0xE001000F, -519}, {0xE0010010, -791}, {0xE0010011, -517}, {0xE0010012, -790},
                 {0xE0010013, -770}, {0xE0010014, -800}, {0xE0010016, -520}, {0xE0010018, -200},
                 {0xE001001A, -782}, {0xE001001B, -768}, {0x80000000, -768}};
    for (const auto& c : cases)
        EXPECT_EQ(c.sdk, CVci3CanController::mapResult(c.vci)) << std::hex << c.vci;
}

TEST_F(Vci3Test, MissingLibraryGives785)
{
    OrxTest::CTempDir empty;
    Zub::CDriverLibrary::setDriverFolder(empty.path());
    {
        ParloTest::CDiagCapture log;
        CVci3CanController controller;
        // The library is looked for as early as the constructor, so the line is in the log before
        // open is called. The capture must therefore exist before the controller.
        EXPECT_EQ(1, log.count("ERR: PARLO_EDLL_HW_NOT_FOUND - !Vci3LoadLib()"));
        EXPECT_EQ(-785, controller.open(Zub::BAUDRATE_500K));
        EXPECT_EQ(0, controller.isHwAvailable());
    }
    Zub::CDriverLibrary::setDriverFolder("");
}

TEST_F(Vci3Test, MissingFunctionGives782WithoutCallingTheLibrary)
{
    addDevice("HW000001");
    // The new folder is built from the current one, so that has to be read before it is replaced.
    // The library in it counts as incomplete and gives -782, where a missing one gives -785.
    const std::string folder = Zub::CDriverLibrary::driverFolder() + "/partial";
    Zub::CDriverLibrary::setDriverFolder(folder);
    {
        CVci3CanController controller;
        EXPECT_EQ(-782, CVci3CanController::loadLib());
        // The failed loadLib is still paired with a freeLib before the controller tries to open.
        CVci3CanController::freeLib();
        EXPECT_EQ(-782, controller.open(Zub::BAUDRATE_500K));
        EXPECT_FALSE(controller.isOpen());
        EXPECT_EQ(0, controller.isHwAvailable());
    }
    Zub::CDriverLibrary::setDriverFolder("");
}

TEST_F(Vci3Test, NameWithAPathIsNotLoaded)
{
    // The driver folder comes from the process; file names are fixed plain
    // names, so only the folder decides where a library comes from.
    Zub::CDriverLibrary binding("../libvcinpl.so", nullptr, 0);
    // The name is refused at acquire and not in the constructor, and nothing is loaded afterwards.
    EXPECT_EQ(Zub::CDriverLibrary::NOT_FOUND, binding.acquire());
    EXPECT_FALSE(binding.isLoaded());
    // A path into a subfolder is refused too, not only one that leads upwards.
    Zub::CDriverLibrary nested("sub/libvcinpl.so", nullptr, 0);
    EXPECT_EQ(Zub::CDriverLibrary::NOT_FOUND, nested.acquire());
}

TEST_F(Vci3Test, BusWithoutControllerUsesTheDefaultAndOwnsIt)
{
    {
        Zub::CCANopenBus bus;
        // The bus has to create a controller to try the connection. When that fails it must not
        // keep it, so the pointer is null again.
        EXPECT_EQ(-785, bus.connectToNetwork(Zub::BAUDRATE_500K));
        EXPECT_EQ(nullptr, bus.CANController());
    }
    addDevice("HW000001");
    Zub::CCANopenBus bus;
    // Setting null has the same effect as setting no controller: the bus picks the default when it
    // connects.
    bus.setController(nullptr);
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    ASSERT_NE(nullptr, dynamic_cast<CVci3CanController*>(bus.CANController()));
    EXPECT_EQ(0, bus.close());
    // The bus freed its own controller and chooses again next time (ASan
    // reports a leak otherwise).
    EXPECT_EQ(nullptr, bus.CANController());
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    EXPECT_EQ(0, bus.close());
}

TEST_F(Vci3Test, FactoryNames)
{
    std::unique_ptr<Zub::ICANController> byName(Zub::ICANController::createController("CVci3CanController"));
    std::unique_ptr<Zub::ICANController> byEmpty(Zub::ICANController::createController(""));
    // dynamic_cast turns a null pointer into null, so these checks also fail if the factory
    // returns nothing.
    EXPECT_NE(nullptr, dynamic_cast<CVci3CanController*>(byName.get()));
    EXPECT_NE(nullptr, dynamic_cast<CVci3CanController*>(byEmpty.get()));
    EXPECT_EQ(nullptr, Zub::ICANController::createController("cvci3cancontroller"));
}

} // namespace
