/*
 * Exercises the USB-CANmodul driver against modules simulated by the virtual CAN net, so no
 * hardware is needed. A test first adds its modules and then opens controllers, each of which
 * takes a free module. Frames arrive from a second controller or by vcanInject, while
 * vcanForceResult makes a named driver call fail. The checks compare the returned codes and the
 * lines caught by a log capture, which must exist before the call that logs.
 */
#include "parlo/controller/systec_usbcan/SystecUsbCanController.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/CANMsg.h"
#include "parlo/controller/DriverLibrary.h"
#include "platform/can/net/VirtualCanNet.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/controller/DriverTestSupport.h"
#include "tests/parlo/ParloFakes.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using Zub::CCANMsg;
using Zub::CSystecUsbCanController;

using ParloTest::readOne;

// The serial string names the module to later vcan calls, while the serial number reported by the
// device is 900000 plus the number: device 3 shows 900003 in DeviceInfo.
int64_t addModule(const char* serial, uint32_t number, uint32_t productCode = 0x1122)
{
    return ParloTest::addVirtualInterface(VCAN_KIND_SYSTEC, serial, number, productCode, "", 900000u + number);
}

class SystecTest : public ParloTest::CVirtualCanTest
{
};

TEST_F(SystecTest, OpensSendsAndReceives)
{
    addModule("S1", 0);
    addModule("S2", 1);
    CSystecUsbCanController a, b;
    ASSERT_EQ(0, a.open(Zub::BAUDRATE_125K));
    ASSERT_EQ(0, b.open(Zub::BAUDRATE_125K));
    EXPECT_EQ(Zub::BAUDRATE_125K, a.getBaudRate());
    // Opening an open controller is refused with -16 and must leave the running bit rate alone.
    EXPECT_EQ(-16, a.open(Zub::BAUDRATE_500K));
    EXPECT_EQ(Zub::BAUDRATE_125K, a.getBaudRate());

    CCANMsg out(0x1234567, 2, Zub::CAN_DATA_FRAME, Zub::CAN_ID_29BIT);
    out[1] = 0x99;
    ASSERT_EQ(0, a.writeMsg(out));
    CCANMsg in;
    ASSERT_EQ(0, readOne(b, in));
    EXPECT_EQ(0x1234567u, in.getID());
    EXPECT_TRUE(in.isExtended());
    EXPECT_EQ(0x99, in[1]);
    ASSERT_EQ(0, b.writeMsg(CCANMsg(0x10, 0, Zub::CAN_REMOTE_FRAME)));
    ASSERT_EQ(0, readOne(a, in));
    EXPECT_TRUE(in.isRTR());
    EXPECT_EQ(0, a.close());
    // A second close succeeds too; only the write after it reports the closed device, with -791.
    EXPECT_EQ(0, a.close());
    EXPECT_EQ(-791, a.writeMsg(out));
}

TEST_F(SystecTest, IdleReadSleepsForTheReadTimeoutAndWakesForAFrame)
{
    addModule("S1", 0);
    CSystecUsbCanController c;
    ASSERT_EQ(0, c.open(Zub::BAUDRATE_500K));
    c.setTimeouts(50, 500);
    CCANMsg in;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-790, c.readEvent(in, nullptr));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

    // The time-out is far above the 4 s limit checked below, so an early return shows that the
    // frame ended the wait.
    c.setTimeouts(5000, 500);
    std::thread injector([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        vcan_frame f = {0x77, 0, 0, 1, {5}};
        vcanInject(&f);
    });
    start = std::chrono::steady_clock::now();
    // EXPECT rather than ASSERT: an early return would destroy the injector unjoined, and that
    // terminates the process.
    EXPECT_EQ(0, c.readEvent(in, nullptr));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
    injector.join();
    EXPECT_EQ(0x77u, in.getID());
}

TEST_F(SystecTest, OverrunWarningStillDeliversTheFrame)
{
    addModule("S1", 0);
    CSystecUsbCanController c;
    ASSERT_EQ(0, c.open(Zub::BAUDRATE_500K));
    vcan_frame f = {0x1, 0, 0, 0, {}};
    // Identifiers run from 1 to 0x700 and start again at 1: i = 1791 gives 0x700, i = 1792 gives
    // 1.
    for (int i = 0; i < 4097 + 16; ++i) {
        f.id = static_cast<uint32_t>(1 + i % 0x700);
        vcanInject(&f);
    }
    CCANMsg in;
    EXPECT_EQ(0, readOne(c, in));
    // Identifier 1 shows that the oldest frame was kept. Had the first 17 been pushed out, 18
    // would be read here.
    EXPECT_EQ(1u, in.getID());
}

TEST_F(SystecTest, FullTransmitBufferTimesOutWithOneDebugLine)
{
    addModule("S1", 0);
    CSystecUsbCanController c;
    ASSERT_EQ(0, c.open(Zub::BAUDRATE_500K));
    c.setTimeouts(10, 100);
    // 0x0B is the result that maps to -770. It is forced often enough to outlast the retries of
    // one 100 ms write.
    vcanForceResult("UcanWriteCanMsg", 0x0B, 1000);
    ParloTest::CDiagCapture log;
    // Reads go on while the writer waits for room.
    std::atomic<bool> writing{true};
    std::atomic<int> reads{0};
    // Counts finished reads whatever they return. Each may take 10 ms, so several fit into the
    // writer's 100 ms, unless the writer kept them out while it waits.
    std::thread reader([&] {
        CCANMsg in;
        while (writing) {
            c.readEvent(in, nullptr);
            ++reads;
        }
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-770, c.writeMsg(CCANMsg(0x1, 0)));
    // The deadline counts whole milliseconds.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
    writing = false;
    reader.join();
    EXPECT_EQ(1, log.count("CSystecUsbCanController::writeMsg() timeout"));
    EXPECT_GT(reads.load(), 1);
    vcanReset();
}

// One failing open: the driver call forced to fail, its raw result, the code open() must return
// for it and the text it must log.
struct ResultCase
{
    const char* function;
    unsigned char result;
    int code;
    const char* logged;
};

class SystecOpenFailureTest : public SystecTest, public ::testing::WithParamInterface<ResultCase>
{
};

TEST_P(SystecOpenFailureTest, IsLoggedMappedAndReleased)
{
    addModule("S1", 0);
    const ResultCase& c = GetParam();
    // Forced for one call only, so the second open below runs undisturbed. It succeeds only if the
    // failed one gave the module back; a module still held would give -786.
    vcanForceResult(c.function, c.result, 1);
    ParloTest::CDiagCapture log;
    CSystecUsbCanController controller;
    EXPECT_EQ(c.code, controller.open(Zub::BAUDRATE_500K));
    EXPECT_FALSE(controller.isOpen());
    EXPECT_EQ(1, log.count(c.logged));
    EXPECT_EQ(0, controller.open(Zub::BAUDRATE_500K));
}

// The first two cases fail while the module is claimed, the last two after that, when there is a
// claimed module to release. 0x13 has no name of its own and falls to the general -768.
INSTANTIATE_TEST_SUITE_P(
    Steps, SystecOpenFailureTest,
    ::testing::Values(
        ResultCase{"UcanInitHardwareEx", 0x05, -785, "UcanInitHardwareEx returned 5 0x0005 - USBCAN_ERR_ILLHW"},
        ResultCase{"UcanInitHardwareEx", 0x03, -786, "UcanInitHardwareEx returned 3 0x0003 - USBCAN_ERR_HWINUSE"},
        ResultCase{"UcanInitCanEx2", 0x09, -793, "UcanInitCanEx2 returned 9 0x0009 - USBCAN_ERR_TIMEOUT"},
        ResultCase{"UcanInitCanEx2", 0x13, -768, "UcanInitCanEx2 returned 19 0x0013 - unknown device error"}));

TEST_F(SystecTest, NoModuleAndModuleInUse)
{
    CSystecUsbCanController first, second;
    EXPECT_EQ(-785, first.open(Zub::BAUDRATE_500K));
    addModule("S1", 0);
    // The controller whose open just failed is used again: the failure must not keep it from
    // finding a module added later.
    ASSERT_EQ(0, first.open(Zub::BAUDRATE_500K));
    EXPECT_EQ(-786, second.open(Zub::BAUDRATE_500K));
}

TEST_F(SystecTest, ChangeBaudRateStaysOpen)
{
    addModule("S1", 0);
    CSystecUsbCanController c;
    EXPECT_EQ(-517, c.changeBaudRate(Zub::BAUDRATE_250K));
    ASSERT_EQ(0, c.open(Zub::BAUDRATE_500K));
    EXPECT_EQ(0, c.changeBaudRate(Zub::BAUDRATE_500K));
    EXPECT_EQ(0, c.changeBaudRate(Zub::BAUDRATE_250K));
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(Zub::BAUDRATE_250K, c.getBaudRate());
    ParloTest::CDiagCapture log;
    // 0x47 lies in the range that maps to -514. The refused rate must not be stored, so 250K is
    // still reported afterwards.
    vcanForceResult("UcanSetBaudrateEx", 0x47, 1);
    EXPECT_EQ(-514, c.changeBaudRate(Zub::BAUDRATE_1000K));
    EXPECT_EQ(1, log.count("UcanSetBaudrate returned 71 0x0047 - USBCAN_ERRCMD_ILLBDR"));
    EXPECT_EQ(Zub::BAUDRATE_250K, c.getBaudRate());
}

TEST_F(SystecTest, StateBits)
{
    addModule("S1", 0);
    ParloTest::CDiagCapture log;
    CSystecUsbCanController c;
    EXPECT_EQ(4u, c.getState());
    EXPECT_EQ(1, log.count("ERR: ERR_PARLO_DLL_NOT_INITIALIZED - !isOpen()"));
    ASSERT_EQ(0, c.open(Zub::BAUDRATE_500K));
    // Each status bit is set alone, then nearly all together. 0x05FF gives 0x10 | 0x08 | 0x60 |
    // 0x180 | 0x200 | 0x4000 | 0x04 = 0x43FC; 0x0020 adds nothing, and 0x0040 and 0x0080 repeat
    // the state bits of 0x0002 and 0x0001.
    const struct
    {
        uint32_t status;
        unsigned int state;
    } cases[] = {{0x0001, 0x10}, {0x0002, 0x08}, {0x0004, 0x60}, {0x0008, 0x180}, {0x0010, 0x200},
                 {0x0040, 0x08}, {0x0080, 0x10}, {0x0100, 0x4000}, {0x0400, 0x04}, {0x0020, 0x00},
                 {0x05FF, 0x43FC}};
    for (const auto& s : cases) {
        vcanSetStatusWord("S1", s.status);
        EXPECT_EQ(s.state, c.getState()) << std::hex << s.status;
    }
}

TEST_F(SystecTest, DeviceInfo)
{
    addModule("S1", 3);
    addModule("S2", 4, 0x2233);
    CSystecUsbCanController c, other;
    EXPECT_EQ("Error - device driver not open.", c.getDeviceInfo());
    ASSERT_EQ(0, c.open(Zub::BAUDRATE_500K));
    // Opened second, it gets device 4, since device 3 is taken; its product code 0x2233 is the
    // unknown one.
    ASSERT_EQ(0, other.open(Zub::BAUDRATE_500K));
    EXPECT_EQ("Firmware Version: V3.5r17\nDevice Number: 3\nSerial Number: 900003\nProduct Code: USB-CANmodul1\n",
              c.getDeviceInfo());
    EXPECT_NE(std::string::npos, other.getDeviceInfo().find("Product Code: Error - unknown or unsupported product\n"));
    // The firmware line is kept when the hardware info cannot be read; the error text takes the
    // place of the rest.
    vcanForceResult("UcanGetHardwareInfoEx2", 0x06, 1);
    EXPECT_EQ("Firmware Version: V3.5r17\nError reading hardware info", c.getDeviceInfo());
}

TEST_F(SystecTest, ResultMappingAndNames)
{
    // Values at the edges of the ranges matter most: 0x87 is still a warning and counts as
    // success, 0x88 is an error; 0x4C still gives -514, 0x4D the general -768.
    const struct
    {
        unsigned char r;
        int code;
    } cases[] = {{0x00, 0}, {0x80, 0}, {0x87, 0}, {0x88, -768}, {0x90, 0}, {0x92, 0}, {0x01, -12}, {0x02, -23},
                 {0x03, -786}, {0x04, -95}, {0x12, -95}, {0x05, -785}, {0x06, -9}, {0x07, -788}, {0x08, -16},
                 {0x09, -793}, {0x0A, -5}, {0x0B, -770}, {0x0C, -24}, {0x0D, -791}, {0x0E, -357}, {0x0F, -2},
                 {0x10, -22}, {0x11, -514}, {0x40, -514}, {0x4C, -514}, {0x4D, -768}, {0x13, -768}};
    for (const auto& c : cases)
        EXPECT_EQ(c.code, CSystecUsbCanController::mapResult(c.r)) << std::hex << int(c.r);
    EXPECT_STREQ("USBCAN_WARN_DLL_RXOVERRUN", CSystecUsbCanController::resultName(0x82));
    EXPECT_STREQ("unknown device error", CSystecUsbCanController::resultName(0x7F));
}

TEST_F(SystecTest, MissingLibraryGives794)
{
    OrxTest::CTempDir empty;
    // A constructor's library reference lasts for the process, so the
    // binding reloads from another folder only in a process where no
    // controller of this driver was built yet; CTest runs each test in a
    // process of its own.
    Zub::CDriverLibrary::setDriverFolder(empty.path());
    ParloTest::CDiagCapture log;
    const int result = CSystecUsbCanController::loadLib();
    // Restored before any check or skip, so that the temporary folder does not stay set.
    Zub::CDriverLibrary::setDriverFolder("");
    if (result == 0) {
        // Gives back the reference that the successful loadLib() took.
        CSystecUsbCanController::freeLib();
        GTEST_SKIP() << "the library binding was held by an earlier controller";
    }
    EXPECT_EQ(-794, result);
    EXPECT_EQ(1, log.count("ERR: ERR_PARLO_DLL_DEVICE_DRIVER - !LoadLib(USBCAN)"));
}

TEST_F(SystecTest, CallbackRacesReadsAndWrites)
{
    addModule("S1", 0);
    addModule("S2", 1);
    CSystecUsbCanController a, b;
    ASSERT_EQ(0, a.open(Zub::BAUDRATE_500K));
    ASSERT_EQ(0, b.open(Zub::BAUDRATE_500K));
    std::atomic<bool> stop{false};
    std::atomic<int> received{0};
    std::thread reader([&] {
        CCANMsg in;
        while (!stop)
            if (b.readEvent(in, nullptr) == 0)
                ++received;
    });
    // Writes on the controller that the reader thread is reading, while frames from the other one
    // keep coming in.
    std::thread echo([&] {
        while (!stop)
            b.writeMsg(CCANMsg(0x300, 0));
    });
    for (int i = 0; i < 500; ++i)
        a.writeMsg(CCANMsg(0x200, 1));
    // EXPECT, so that a failed wait still goes on to stop and join both threads.
    EXPECT_TRUE(OrxTest::waitFor([&] { return received.load() >= 500; }));
    stop = true;
    reader.join();
    echo.join();
}

TEST_F(SystecTest, BusWithoutControllerFallsBackToTheModule)
{
    addModule("S1", 0);
    Zub::CCANopenBus bus;
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    // The bus was given no controller, so connecting makes it choose one itself; the cast tells
    // which driver it took. After close() it has none again.
    EXPECT_NE(nullptr, dynamic_cast<CSystecUsbCanController*>(bus.CANController()));
    EXPECT_EQ(0, bus.close());
    EXPECT_EQ(nullptr, bus.CANController());
}

} // namespace
