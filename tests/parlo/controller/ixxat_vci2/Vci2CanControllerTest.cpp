/*
 * Runs the VCI2 driver on the virtual CAN network and checks opening, board selection, frame
 * transfer, result codes and closing. Boards have to be registered before the open that is to find
 * them. vcanSetDialogAnswer then plays the user at the selection dialog, and vcanForceResult makes
 * a named driver function return a chosen result. The tests compare the returned code with the
 * captured log, and several open again after a failure to show that nothing was left behind.
 */
#include "parlo/controller/ixxat_vci2/Vci2CanController.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/common/CANMsg.h"
#include "parlo/controller/DriverLibrary.h"
#include "platform/can/net/VirtualCanNet.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/controller/DriverTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>

namespace {

using Zub::CCANMsg;
using Zub::CVci2CanController;

using ParloTest::readOne;

int64_t addBoard(const char* name, uint32_t index, uint32_t type = 0x1A)
{
    return ParloTest::addVirtualInterface(VCAN_KIND_VCI2, name, index, type);
}

class Vci2Test : public ParloTest::CVirtualCanTest
{
};

TEST_F(Vci2Test, SingleBoardOpensWithoutDialogAndCarriesFrames)
{
    addBoard("B0", 0);
    // A bare VCI3 interface acts as the other node. It is driven through the port functions, so it
    // sees what the driver really puts on the network.
    vcan_identity other = {};
    other.kind = VCAN_KIND_VCI3;
    // The struct is zeroed and the last byte is left alone, so the text stays terminated.
    std::strncpy(other.hwid, "PEER", sizeof other.hwid - 1);
    const int64_t peerId = vcanAddInterface(&other);
    int peer = 0;
    ASSERT_EQ(VCAN_OK, vcanPortOpen(peerId, 16, 16, &peer));

    ParloTest::CProgressTexts progress;
    CVci2CanController c;
    c.setInitMsgListener(&progress);
    vcanSetDialogAnswer(-1); // a dialog would cancel
    ASSERT_EQ(0, c.open(Zub::BAUDRATE_250K));
    EXPECT_EQ((std::vector<std::string>{"Preparing bus interface hardware...", "Board initialized", "Hardware configured",
                                        "Driver initialized"}),
              progress.texts);
    EXPECT_EQ("Reading device info not supported for this CAN controller", c.getDeviceInfo());
    EXPECT_EQ(1, c.isHwAvailable());

    CCANMsg out(0x12345, 2, Zub::CAN_DATA_FRAME, Zub::CAN_ID_29BIT);
    out[0] = 0xAA;
    ASSERT_EQ(0, c.writeMsg(out));
    vcan_frame f;
    ASSERT_EQ(VCAN_OK, vcanPortReceive(peer, &f, 1000, nullptr));
    EXPECT_EQ(0x12345u, f.id);
    EXPECT_EQ(0, f.extended); // the extended flag is not passed
    // A remote frame carries no data, only the length it asks for, so the 3 must arrive together
    // with the remote mark.
    ASSERT_EQ(0, c.writeMsg(CCANMsg(0x22, 3, Zub::CAN_REMOTE_FRAME)));
    ASSERT_EQ(VCAN_OK, vcanPortReceive(peer, &f, 1000, nullptr));
    EXPECT_EQ(1, f.remote);
    EXPECT_EQ(3, f.len);

    // The opposite direction: a remote frame with an 11-bit identifier and a requested length of
    // 4.
    vcan_frame in = {0x181, 0, 1, 4, {}};
    ASSERT_EQ(VCAN_OK, vcanPortSend(peer, &in, 0));
    CCANMsg msg;
    ASSERT_EQ(0, readOne(c, msg));
    EXPECT_EQ(0x181u, msg.getID());
    EXPECT_TRUE(msg.isRTR());
    EXPECT_EQ(4, msg.getDataLen());
    vcanPortClose(peer);
}

TEST_F(Vci2Test, DialogWhenASecondBoardIsRegistered)
{
    addBoard("B0", 0);
    addBoard("B1", 1);
    {
        // With two boards open has to ask, and the answer -1 cancels the dialog. The block ends
        // this controller, so the next one starts without a chosen board.
        vcanSetDialogAnswer(-1);
        ParloTest::CDiagCapture log;
        CVci2CanController c;
        EXPECT_EQ(-512, c.open(Zub::BAUDRATE_500K));
        EXPECT_EQ(1, log.count("CAN Hardware selection dialog canceled or failed"));
    }
    vcanSetDialogAnswer(1);
    CVci2CanController c;
    ASSERT_EQ(0, c.open(Zub::BAUDRATE_500K));
    EXPECT_EQ(0, c.close());
    // The chosen board is remembered: no dialog the second time.
    vcanSetDialogAnswer(-1);
    EXPECT_EQ(0, c.open(Zub::BAUDRATE_500K));
    ParloTest::CProgressTexts progress;
    c.setInitMsgListener(&progress);
    // The controller is still open here. It takes the new rate without preparing the board again,
    // which is why only the last of the four start texts appears.
    EXPECT_EQ(0, c.open(Zub::BAUDRATE_125K));
    EXPECT_EQ(std::vector<std::string>{"Driver initialized"}, progress.texts);
    EXPECT_EQ(Zub::BAUDRATE_125K, c.getBaudRate());
}

TEST_F(Vci2Test, NoBoard)
{
    ParloTest::CDiagCapture log;
    CVci2CanController c;
    EXPECT_EQ(0, c.isHwAvailable());
    EXPECT_EQ(-785, c.open(Zub::BAUDRATE_500K));
    EXPECT_EQ(1, log.count("Vci2 CAN Hardware not found"));
}

// One start step to fail, the result open must then return and the line it must log.
struct StepCase
{
    const char* function;
    int result;
    const char* logged;
};

// Vci2Test already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class Vci2OpenStepTest : public Vci2Test, public ::testing::WithParamInterface<StepCase>
{
};

TEST_P(Vci2OpenStepTest, FailureReleasesTheBoard)
{
    addBoard("B0", 0);
    // The forcing lasts for one call, so the second open below meets the real function.
    vcanForceResult(GetParam().function, 0, 1);
    ParloTest::CDiagCapture log;
    CVci2CanController c;
    EXPECT_EQ(GetParam().result, c.open(Zub::BAUDRATE_500K));
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(1, log.count(GetParam().logged));
    EXPECT_EQ(0, c.open(Zub::BAUDRATE_500K));
}

// The same forced 0 is reported by step: a failing VCI_InitCan gives -786, the other four steps
// give -789.
INSTANTIATE_TEST_SUITE_P(
    Steps, Vci2OpenStepTest,
    ::testing::Values(StepCase{"VCI_InitCan", -786, "VCI_INITCAN() returned error 00000000"},
                      StepCase{"VCI_SetAccMask", -789, "VCI_SETACCMASK() returned error 00000000"},
                      StepCase{"VCI_ConfigQueue", -789, "VCI_CONFIGQUEUE() returned error 00000000"},
                      StepCase{"VCI_AssignRxQueObj", -789, "VCI_ASSIGNRXQUEOBJ() returned error 00000000"},
                      StepCase{"VCI_StartCan", -789, "VCI_STARTCAN() returned error 00000000"}));

TEST_F(Vci2Test, FailedPreparationForgetsTheBoard)
{
    addBoard("B0", 0);
    // The failure is reported with the same -785 as a missing board, and it must not stop the next
    // open on this controller.
    vcanForceResult("VCI2_PrepareBoard", -1, 1);
    CVci2CanController c;
    EXPECT_EQ(-785, c.open(Zub::BAUDRATE_500K));
    EXPECT_EQ(0, c.open(Zub::BAUDRATE_500K));
}

TEST_F(Vci2Test, ReadAndWriteResults)
{
    addBoard("B0", 0);
    ParloTest::CDiagCapture log;
    CVci2CanController c;
    EXPECT_EQ(-786, c.writeMsg(CCANMsg(0x1, 0)));
    EXPECT_EQ(1, log.count("ERR: PARLO_EDLL_HW_NOT_AVAILABLE"));
    ASSERT_EQ(0, c.open(Zub::BAUDRATE_500K));
    c.setTimeouts(30, 10);
    CCANMsg msg;
    // Starts at 99, so the 0 below proves that the read writes the detail even when no frame came.
    // With nothing to read, the call waits out the 30 ms set above.
    unsigned int detail = 99;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-790, c.readEvent(msg, &detail));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(0u, detail);

    const struct
    {
        int forced;
        int code;
    } reads[] = {{-5, -775}, {-3, -788}, {-2, -787}, {-1, -782}, {-9, -768}};
    // The caller gets the mapped code and the detail keeps the raw driver result. For -5 the read
    // returns -775 and the detail holds -5 converted to unsigned.
    for (const auto& r : reads) {
        vcanForceResult("VCI_ReadQueObj", r.forced, 1);
        EXPECT_EQ(r.code, c.readEvent(msg, &detail));
        EXPECT_EQ(static_cast<unsigned int>(r.forced), detail);
    }
    // For a transmit 0 is a failure and means a full queue. The mapping also differs from that of
    // a read: -3 gives -513 here and -788 above.
    const struct
    {
        int forced;
        int code;
        const char* text;
    } writes[] = {{0, -770, "ERR: PARLO_EDLL_TXFULL"}, {-6, -769, "ERR: PARLO_EDLL_HWERR"},
                  {-3, -513, "ERR: PARLO_EPARAM"}, {-9, -768, "ERR: PARLO_EDLL"}};
    for (const auto& w : writes) {
        log.clear();
        vcanForceResult("VCI_TransmitObj", w.forced, 1);
        EXPECT_EQ(w.code, c.writeMsg(CCANMsg(0x1, 1)));
        EXPECT_EQ(1, log.count(w.text));
    }
}

TEST_F(Vci2Test, OverrunIsReportedOnceThenFramesFollow)
{
    addBoard("B0", 0);
    CVci2CanController c;
    ASSERT_EQ(0, c.open(Zub::BAUDRATE_500K));
    vcan_frame f = {0x100, 0, 0, 0, {}};
    // Nothing is read meanwhile, so 1030 frames overrun the receive queue. The error comes out
    // once, ahead of the frames that were kept.
    for (int i = 0; i < 1030; ++i)
        vcanInject(&f);
    CCANMsg msg;
    EXPECT_EQ(-775, c.readEvent(msg, nullptr));
    EXPECT_EQ(0, c.readEvent(msg, nullptr));
    EXPECT_EQ(0x100u, msg.getID());
}

TEST_F(Vci2Test, CloseWhileAnotherControllerHoldsTheLibraryIsSuccess)
{
    addBoard("B0", 0);
    addBoard("B1", 1);
    CVci2CanController a, b;
    // Both controllers see two boards and ask, so different answers are needed to give them
    // different boards.
    vcanSetDialogAnswer(0);
    ASSERT_EQ(0, a.open(Zub::BAUDRATE_500K));
    vcanSetDialogAnswer(1);
    ASSERT_EQ(0, b.open(Zub::BAUDRATE_500K));
    // The other controller still uses the driver library at this point, and that must not turn
    // this close into an error.
    EXPECT_EQ(0, a.close());
    EXPECT_EQ(0, b.close());
}

TEST_F(Vci2Test, MissingLibraries)
{
    addBoard("B0", 0);
    OrxTest::CTempDir empty;
    // The folder is set for the class and not for one controller, so the test sets it again once
    // its controller is gone.
    Zub::CDriverLibrary::setDriverFolder(empty.path());
    {
        ParloTest::CDiagCapture log;
        CVci2CanController c;
        EXPECT_EQ(0, c.isHwAvailable());
        EXPECT_EQ(-768, c.open(Zub::BAUDRATE_500K));
        EXPECT_EQ(1, log.count("LoadXatLib() returned false"));
    }
    Zub::CDriverLibrary::setDriverFolder("");
}

TEST_F(Vci2Test, FactoryName)
{
    // The caller owns what the factory returns, hence the unique_ptr.
    std::unique_ptr<Zub::ICANController> c(Zub::ICANController::createController("CVci2CanController"));
    EXPECT_NE(nullptr, dynamic_cast<CVci2CanController*>(c.get()));
}

} // namespace
